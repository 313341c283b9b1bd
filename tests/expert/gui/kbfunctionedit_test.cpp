// The functions toolbar and the function and expert-solution editors against the
// stand-in, driven with the mouse and keys: the list by category and filter, a pick
// inserted at the clicked text position (and nowhere else), the known and unknown
// variable names in the highlighter, the question before changing a deployed entry, the
// case-only duplicate name, the red rows, and a variable renamed through the toolbar's
// table dialog while the editor is open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>

#include "core/gui/kv_data.h"
#include "core/kv_errorlist.h"
#include "expert/gui/kv_categorybuttons.h"
#include "expert/gui/kv_fr_kbfunctionedit.h"
#include "expert/gui/kv_fr_kbfunctionstoolbar.h"
#include "expert/gui/kv_fr_kbsolutionedit.h"
#include "expert/gui/kbgui_fixture.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kbtestruns.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_sqlhighlighter.h"

namespace kbfunctionedit_test {

// Fixture that stores variables and functions under the test's tag, opens the editor on one row
// and drives it through window events. Rows go into the database first, Function() then loads the
// table and finds the row, and Open() shows the editor and narrows its toolbar to the tag. After
// that the tests pick toolbar items, click into the algorithms and save, checking the editor, the
// row object and the recorded message boxes. TearDown takes these down in reverse: the editor, the
// stored rows, then the knowledge base.
class KbFunctionEdit : public kbguitest::KbGuiTest {
protected:
  void SetUp() override {
    // The base creates its own picture data, but returns early after a skip or a fatal failure,
    // hence the null test that follows.
    kbguitest::KbGuiTest::SetUp();
    // the program's pictures (tool buttons, row states)
    if (!KvData()) FData = std::make_unique<TKvData>();
  }
  void TearDown() override {
    // The editor works on rows of the knowledge base's tables, so it has to go before the base
    // TearDown frees them. Override cursors form a stack, so the loop after this pops whatever a
    // test that stopped in the middle of a pick left behind.
    Editor.reset();
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    if (FConn) {
      // In the C++ literal the doubled backslash gives LIKE an escaped underscore. Unescaped, it
      // would match any character and could reach names that merely begin with the tag.
      Scalar("DELETE FROM sh_knowledge_base.tbl_environment_variables_c WHERE name LIKE '" +
             Tag.trimmed().toStdString() + "\\_%'");
      // These marks hold row ids and no name, so the tag cannot find them; the ids collected by
      // MarkInUse() do.
      for (const QString& id : FMarked)
        Scalar("DELETE FROM sh_knowledge_base.tbl_stub_kb_in_use WHERE id = '" + id.toStdString() + "'");
    }
    kbguitest::KbGuiTest::TearDown();
    FData.reset();
  }

  // Variable names carry the tag without its space: the highlighter reads them as one word.
  QString V(const QString& name) const { return Tag.trimmed() + QLatin1Char('_') + name; }
  // Returns the new row's id. A description of "=" stands for the variable's own full name, which
  // sets up the case where the description adds nothing. The values are pasted between single
  // quotes, so they must not contain one.
  QString AddVariable(const QString& name, const QString& type, const QString& description) {
    return Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name, data_type, description) "
                            "VALUES ('%1', '%2', '%3') RETURNING id")
                 .arg(V(name), type, description == QStringLiteral("=") ? V(name) : description));
  }
  // Returns the new row's id. Only the input algorithm can be chosen; alg_exec is the same for
  // each function, so a test that wants a faulty row passes a faulty algIn.
  QString AddFunction(const QString& name, const QString& algIn = QStringLiteral("PERFORM 1;")) {
    return Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_functions_c (name, description, alg_in, "
                            "alg_exec) VALUES ('%1', '', '%2', 'x := 1;') RETURNING id")
                 .arg(T(name), algIn));
  }
  void MarkInUse(const QString& id) {
    // Remembered before the insert, so that TearDown clears the mark however the insert ends.
    // Marking an id twice is harmless because of ON CONFLICT DO NOTHING.
    FMarked << id;
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_stub_kb_in_use (id) VALUES ('%1') ON CONFLICT DO NOTHING")
          .arg(id));
  }
  // Opens the table on first use and leaves an active one as it is, so the tests insert their rows
  // before the first call. The cast keeps a null result null, which is why callers check the
  // pointer.
  TkvFunction* Function(const QString& id) {
    TkvFunctionTable* table = KnowledgeBase()->Functions();
    if (!table->GetActive()) table->Open(false);
    return static_cast<TkvFunction*>(table->FindByID(id));
  }
  // The editor on the row, shown and active; the toolbar filtered to this test's rows.
  void Open(TkvDBItem* item) {
    // The ASSERTs below leave only this helper, so callers wrap Open() in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    Editor = std::make_unique<TFr_kv_KnowledgeBaseFunctionEdit>();
    Editor->resize(1100, 760);
    Editor->SetItem(item);
    Editor->show();
    Editor->activateWindow();
    // Mouse and key events are sent to the native window, so the test waits until it is exposed
    // and active before sending them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
    // With the tag as filter the toolbar holds this test's variables alone, which makes exact
    // category counts possible.
    Filter(Tag.trimmed());
  }
  // Replaces the filter by typing it key by key. QTest's key clicks need ASCII, so the text, tag
  // included, has to be ASCII.
  void Filter(const QString& text) {
    Editor->ToolBar->FilterText->clear();
    QTest::keyClicks(Editor->ToolBar->FilterText, text);
  }
  TkvCategoryButtons* Buttons() const { return Editor->ToolBar->Buttons; }
  // Null when the category is not listed or has no item with exactly this caption.
  TkvCategoryButtonItem* Button(const QString& category, const QString& caption) const {
    TkvButtonCategory* c = Buttons()->FindCategory(category);
    if (c)
      for (int i = 0; i < c->Count(); ++i)
        if (c->Item(i)->Caption == caption) return c->Item(i);
    return nullptr;
  }
  // Clicks go through the window, as the system delivers them (a grab takes them).
  QPoint InWindow(QWidget* widget, const QPoint& pos) const {
    // Goes through global coordinates, so scrolling and nesting are accounted for. It needs a
    // window opened by Open(), since windowHandle() is null until the native window exists.
    return Editor->windowHandle()->mapFromGlobal(widget->mapToGlobal(pos));
  }
  void ClickButton(TkvCategoryButtonItem* item) {
    // The rectangle is in canvas coordinates. It therefore stays valid when ensureVisible()
    // scrolls, while the window position is worked out after the scroll.
    const QRect r = Buttons()->ItemRect(item);
    ASSERT_FALSE(r.isEmpty());
    Buttons()->ensureVisible(r.center().x(), r.center().y());
    QTest::mouseClick(Editor->windowHandle(), Qt::LeftButton, {}, InWindow(Buttons()->Canvas(), r.center()));
  }
  void ClickAt(QWidget* widget, const QPoint& pos) {
    // The move comes first so that hover handling, such as the pick's cursor shape, sees the new
    // place before the button goes down.
    QTest::mouseMove(Editor->windowHandle(), InWindow(widget, pos));
    QTest::mouseClick(Editor->windowHandle(), Qt::LeftButton, {}, InWindow(widget, pos));
    QApplication::processEvents();
  }
  // The position counts characters from the start of the document, a line break being one. The
  // point lies on the text cursor just before that character, in viewport coordinates, so it must
  // be mapped from viewport() and not from the edit itself.
  static QPoint CharPoint(QPlainTextEdit* edit, int position) {
    QTextCursor cursor(edit->document());
    cursor.setPosition(position);
    return edit->cursorRect(cursor).center();
  }
  // Without an override this reports the arrow, so a missing cursor fails a comparison instead of
  // dereferencing null.
  static Qt::CursorShape Cursor() {
    return QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor;
  }

  std::unique_ptr<TFr_kv_KnowledgeBaseFunctionEdit> Editor;

private:
  // Ids given to MarkInUse(), whose marks TearDown deletes.
  QStringList FMarked;
  // Stays empty when KvData() already had an answer after the base SetUp.
  std::unique_ptr<TKvData> FData;
};

TEST_F(KbFunctionEdit, ToolbarListsEachVariableUnderItsAccessFunctionsAndFilters) {
  // The three types are written in different case on purpose: "integer" must still land under the
  // INTEGER functions.
  AddVariable(QStringLiteral("count_x"), QStringLiteral("integer"), QStringLiteral("Число объектов"));
  AddVariable(QStringLiteral("date_y"), QStringLiteral("DATE"), QStringLiteral("="));
  AddVariable(QStringLiteral("text_z"), QStringLiteral("TEXT"), QString());
  ASSERT_NO_FATAL_FAILURE(Open(Function(AddFunction(QStringLiteral("f")))));

  struct Row {
    const char* Category;
    QStringList Names;
  };
  const QString x = V(QStringLiteral("count_x")), y = V(QStringLiteral("date_y")), z = V(QStringLiteral("text_z"));
  // The expected categories in display order. fn_is_deff takes a variable of any of the three
  // types, the getters and setters take the one matching type, and fn_get_doc_part takes the date.
  const Row expected[] = {
      {"fn_is_deff", {x, y, z}},   {"fn_get_int", {x}},  {"fn_get_date", {y}}, {"fn_get_text", {z}},
      {"fn_set_int", {x}},         {"fn_set_date", {y}}, {"fn_set_text", {z}}, {"fn_get_doc_part", {y}},
  };
  // Fatal, because the loop below indexes the categories up to 7.
  ASSERT_EQ(Buttons()->CategoryCount(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(expected[i].Category);
    TkvButtonCategory* category = Buttons()->Category(i);
    EXPECT_EQ(category->Caption, QString::fromLatin1(expected[i].Category));
    EXPECT_FALSE(category->Collapsed);  // a filter shows every hit
    QStringList names;
    for (int k = 0; k < category->Count(); ++k) names << category->Item(k)->Caption;
    EXPECT_EQ(names, expected[i].Names);
  }
  const auto* info = static_cast<TFunctionInfo*>(Button(QStringLiteral("fn_get_doc_part"), y)->Data);
  // The variable's name is filled in, while the other arguments stay as placeholders in angle
  // brackets for the user to replace.
  EXPECT_EQ(info->Text, QStringLiteral("fn_get_doc_part('<документ>', '<часть>', '%1')").arg(y));
  EXPECT_EQ(info->FunctionName, QStringLiteral("fn_get_doc_part"));
  EXPECT_EQ(static_cast<TFunctionInfo*>(Button(QStringLiteral("fn_set_int"), x)->Data)->Text,
            QStringLiteral("fn_set_int('%1', <значение>)").arg(x));
  // the description shows only when it says more than the name
  EXPECT_EQ(Button(QStringLiteral("fn_get_int"), x)->Hint, x + QStringLiteral("\r\n\r\nОписание:\r\nЧисло объектов"));
  // Two ways to have nothing to add: date_y's description equals its name and text_z's is empty.
  // Both hints are the bare name.
  EXPECT_EQ(Button(QStringLiteral("fn_get_date"), y)->Hint, y);
  EXPECT_EQ(Button(QStringLiteral("fn_get_text"), z)->Hint, z);

  // any case, any part of the name
  Filter(V(QStringLiteral("COUNT")));
  // Just the integer variable matches, which leaves fn_is_deff, fn_get_int and fn_set_int;
  // categories without a hit disappear.
  ASSERT_EQ(Buttons()->CategoryCount(), 3);
  EXPECT_EQ(Buttons()->Category(1)->Caption, QStringLiteral("fn_get_int"));
  EXPECT_EQ(Buttons()->Category(2)->Caption, QStringLiteral("fn_set_int"));
  ASSERT_TRUE(Editor->ToolBar->ActClearFilterText->isEnabled());
  QTest::mouseClick(Editor->ToolBar->BtnClearFilterText, Qt::LeftButton);
  EXPECT_TRUE(Editor->ToolBar->FilterText->text().isEmpty());
  EXPECT_FALSE(Editor->ToolBar->ActClearFilterText->isEnabled());
  // At least 8 and not exactly 8, since without the filter variables from outside this test may
  // add categories.
  ASSERT_GE(Buttons()->CategoryCount(), 8);
  for (int i = 0; i < Buttons()->CategoryCount(); ++i) EXPECT_TRUE(Buttons()->Category(i)->Collapsed);
  // a click on a category opens it
  TkvButtonCategory* first = Buttons()->Category(0);
  QTest::mouseClick(Buttons()->Canvas(), Qt::LeftButton, {}, Buttons()->CategoryRect(first).center());
  EXPECT_FALSE(first->Collapsed);
}

TEST_F(KbFunctionEdit, PickGoesInAtTheClickedPositionOnlyIntoAWritableAlgorithm) {
  AddVariable(QStringLiteral("count_x"), QStringLiteral("INTEGER"), QString());
  TkvFunction* function = Function(AddFunction(QStringLiteral("f")));
  ASSERT_NE(function, nullptr);
  // Set on the row object, not stored; the editor shows what the object holds when it is opened.
  function->AlgIn = QStringLiteral("x := ;\ny := 2;");
  ASSERT_NO_FATAL_FAILURE(Open(function));
  const QString x = V(QStringLiteral("count_x"));
  QPlainTextEdit* algIn = Editor->AlgIn->SqlEditor();
  QPlainTextEdit* algExec = Editor->AlgExec->SqlEditor();
  const QString algInBefore = algIn->toPlainText(), algExecBefore = algExec->toPlainText();
  TkvCategoryButtonItem* getter = Button(QStringLiteral("fn_get_int"), x);
  ASSERT_NE(getter, nullptr);

  // a pick, moved over a target and elsewhere, then clicked after "x := "
  ClickButton(getter);
  // A click on a button inserts nothing yet. It leaves the item pending in Pick() until the next
  // click decides where it goes.
  ASSERT_EQ(Editor->ToolBar->Pick(), getter);
  EXPECT_EQ(Cursor(), Qt::ForbiddenCursor);
  EXPECT_FALSE(Editor->ToolBar->ActReloadTable->isEnabled());
  // Over a writable algorithm the cursor shows that the pick can be dropped; over the name field
  // it goes back to forbidden.
  QTest::mouseMove(Editor->windowHandle(), InWindow(algIn->viewport(), CharPoint(algIn, 3)));
  EXPECT_EQ(Cursor(), Qt::DragMoveCursor);
  QTest::mouseMove(Editor->windowHandle(), InWindow(Editor->NameEdit, QPoint(5, 5)));
  EXPECT_EQ(Cursor(), Qt::ForbiddenCursor);
  // "x := " is five characters, so position 5 lies between the space and the semicolon, and the
  // call has to appear exactly there.
  ClickAt(algIn->viewport(), CharPoint(algIn, 5));
  EXPECT_EQ(algIn->toPlainText(), QStringLiteral("x := fn_get_int('%1');\ny := 2;").arg(x));
  EXPECT_EQ(Editor->ToolBar->Pick(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Editor->ToolBar->ActReloadTable->isEnabled());
  QApplication::processEvents();
  EXPECT_TRUE(algIn->hasFocus());

  // Each End is a way to finish a pending pick that must clear the pick and its cursor and leave
  // both algorithms unchanged.
  struct Case {
    const char* What;
    std::function<void()> End;
  };
  const Case cases[] = {
      {"Escape", [&] { QTest::keyClick(Editor->windowHandle(), Qt::Key_Escape); }},
      {"a click on the name", [&] { ClickAt(Editor->NameEdit, QPoint(60, 8)); }},
      {"a click into the other algorithm, read-only",
       [&] {
         // The pick is made while the editor is writable, and it turns read-only before the click
         // lands in the algorithm.
         Editor->SetReadOnly(true);
         ClickAt(algExec->viewport(), CharPoint(algExec, 0));
       }},
      {"a rebuild", [&] { Editor->ToolBar->Rebuild(true); }},
  };
  // The baseline already contains the insertion made above; the cases must not add to it.
  const QString algInNow = algIn->toPlainText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Undoes the read-only state that the third case leaves behind, which would otherwise carry
    // over into the rebuild case.
    Editor->SetReadOnly(false);
    TkvCategoryButtonItem* item = Button(QStringLiteral("fn_is_deff"), x);
    ASSERT_NE(item, nullptr);
    ClickButton(item);
    ASSERT_NE(Editor->ToolBar->Pick(), nullptr);
    c.End();
    EXPECT_EQ(Editor->ToolBar->Pick(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(algIn->toPlainText(), algInNow);
    EXPECT_EQ(algExec->toPlainText(), algExecBefore);
  }
  // Shows that the first pick did change the text, so the unchanged texts in the loop are not
  // explained by picks that never insert.
  EXPECT_NE(algInBefore, algInNow);
}

TEST_F(KbFunctionEdit, KnownVariableIsBoldNavyAndAnUnknownOneRedUnderlined) {
  AddVariable(QStringLiteral("count_x"), QStringLiteral("INTEGER"), QString());
  TkvFunction* function = Function(AddFunction(QStringLiteral("f")));
  ASSERT_NE(function, nullptr);
  // The known name is put in upper case although it is stored in lower case, so the test also
  // covers matching without regard to case.
  const QString known = V(QStringLiteral("count_x")).toUpper(), unknown = V(QStringLiteral("nope"));
  function->AlgExec = QStringLiteral("x := fn_get_int('%1') + fn_get_int('%2');").arg(known, unknown);
  ASSERT_NO_FATAL_FAILURE(Open(function));
  T_kv_SQLHighlighter* highlighter = Editor->AlgExec->Highlighter();
  EXPECT_EQ(highlighter->VarNamesExArgName(), QStringLiteral("$VAR_NAME$"));
  EXPECT_EQ(highlighter->FunctionNames().size(), 12);
  EXPECT_TRUE(highlighter->VariableNamesEx().contains(V(QStringLiteral("count_x"))));
  QTextBlock block = Editor->AlgExec->SqlEditor()->document()->firstBlock();
  // A syntax highlighter keeps its colours in the block's layout, not in the document's character
  // formats, so they are read from there. The first range covering the start of the word counts. A
  // word without any range gets a default format, which fails the colour checks.
  auto formatAt = [&](const QString& word) {
    const int at = block.text().indexOf(word);
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
      if (range.start <= at && at < range.start + range.length) return range.format;
    return QTextCharFormat();
  };
  const QTextCharFormat knownFormat = formatAt(known), unknownFormat = formatAt(unknown);
  EXPECT_EQ(knownFormat.fontWeight(), QFont::Bold);
  EXPECT_EQ(knownFormat.foreground().color(), QColor(0, 0, 128));
  // fontUnderline() reports a plain single underline only, so the style is tested too, to catch a
  // wavy one.
  EXPECT_FALSE(knownFormat.fontUnderline() || knownFormat.underlineStyle() != QTextCharFormat::NoUnderline);
  EXPECT_EQ(unknownFormat.foreground().color(), QColor(Qt::red));
  EXPECT_TRUE(unknownFormat.fontUnderline() || unknownFormat.underlineStyle() != QTextCharFormat::NoUnderline);

  // An empty list means that no text in the editor is cut off.
  EXPECT_EQ(kvtest::ClippedTexts(Editor.get()), QStringList());
  const QString shots = kvtest::ScreenshotDir();
  QDir().mkpath(shots);
  // The picture is for looking at; nothing compares it or checks that it was saved.
  kvtest::Snapshot(Editor.get()).save(shots + QStringLiteral("/kb_function_edit.png"));
}

TEST_F(KbFunctionEdit, NothingIsClippedAtDesktopFontSizes) {
  AddVariable(QStringLiteral("count_x"), QStringLiteral("INTEGER"), QString());
  const QString id = AddFunction(QStringLiteral("f"));
  kvtest::AtDesktopFontSizes([&](double) {
    // The old editor goes first, so that each size is measured on one built entirely under that
    // font size. The function row itself is stored once and used again.
    Editor.reset();
    ASSERT_NO_FATAL_FAILURE(Open(Function(id)));
    EXPECT_EQ(kvtest::ClippedTexts(Editor.get()), QStringList());
  });
}

TEST_F(KbFunctionEdit, DeployedFunctionAsksFirstAndNoWritesNothing) {
  const QString id = AddFunction(QStringLiteral("deployed"));
  MarkInUse(id);
  const QString plainID = AddFunction(QStringLiteral("plain"));
  TkvFunction* function = Function(id);
  ASSERT_NE(function, nullptr);
  // Checks the starting point: without the mark on the row no question would be due.
  ASSERT_TRUE(function->InUse);
  ASSERT_NO_FATAL_FAILURE(Open(function));
  EXPECT_TRUE(Editor->IsUsed->GetChecked());
  const QString before = function->Name;
  // "No" runs first, while the row still has its old name; after a "Yes" the same new name could
  // no longer show that nothing was written.
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "Yes" : "No");
    // The message answerer was installed with this member, so setting it here decides the answer
    // to the next question.
    Yes = answer;
    BoxQuestions.clear();
    Editor->NameEdit->SetText(T(QStringLiteral("переименована")));
    // A refused question makes Save() return false and leaves the row's name alone, although the
    // editor already shows the new one. The editor stays open after either answer.
    EXPECT_EQ(Editor->Save(false), answer);
    ASSERT_EQ(BoxQuestions.size(), 1);
    EXPECT_EQ(BoxQuestions[0], kbsql::DeployedChange);
    EXPECT_EQ(function->Name, answer ? T(QStringLiteral("переименована")) : before);
    EXPECT_TRUE(Editor->isVisible());
  }
  // one not deployed saves without a question
  TkvFunction* plain = Function(plainID);
  ASSERT_NE(plain, nullptr);
  // The same editor moves on to another row, so this also shows that the question depends on the
  // current row and does not stick to the editor.
  Editor->SetItem(plain);
  BoxQuestions.clear();
  Editor->NameEdit->SetText(T(QStringLiteral("plain2")));
  EXPECT_TRUE(Editor->Save(false));
  EXPECT_TRUE(BoxQuestions.isEmpty());
  EXPECT_EQ(plain->Name, T(QStringLiteral("plain2")));
}

TEST_F(KbFunctionEdit, NamesDifferingOnlyInCaseAreRefused) {
  AddFunction(QStringLiteral("Calc_Risk"));
  TkvFunction* other = Function(AddFunction(QStringLiteral("other")));
  ASSERT_NE(other, nullptr);
  ASSERT_NO_FATAL_FAILURE(Open(other));
  struct Case {
    QString Name;
    bool Ok;
  };
  // Calc_Risk is taken, so both other spellings are refused. calc_risk2 merely starts with it and
  // passes, and "other" passes because the edited row must not count as its own duplicate.
  const Case cases[] = {{T(QStringLiteral("CALC_RISK")), false},
                        {T(QStringLiteral("calc_risk")), false},
                        {T(QStringLiteral("calc_risk2")), true},
                        {T(QStringLiteral("other")), true}};  // its own name
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    Editor->NameEdit->SetText(c.Name);
    // A new list for each case, so an error from an earlier name cannot be found again.
    TkvErrorList errors;
    EXPECT_EQ(Editor->CheckErrors(&errors), c.Ok);
    // The list is searched for the duplicate-name text, because other errors may stand in it too.
    bool found = false;
    for (int i = 0; i < errors.Count(); ++i)
      if (errors.GetItem(i)->Text() == TFr_kv_KnowledgeBaseFunctionEdit::DuplicateName) {
        found = true;
        EXPECT_EQ(errors.GetItem(i)->Level(), elFatal);
      }
    EXPECT_EQ(found, !c.Ok);
  }
}

TEST_F(KbFunctionEdit, FaultyStoredRowsAreWhiteOnRedAndDeployedOnesTicked) {
  const QString faulty = AddFunction(QStringLiteral("faulty"), QStringLiteral("RAISE нет такой функции"));
  const QString sound = AddFunction(QStringLiteral("sound"));
  // Marked before the table is opened, so that the mark is there when the rows are loaded.
  MarkInUse(sound);
  TkvFunctionTable* table = KnowledgeBase()->Functions();
  table->Open(false);
  TFr_kv_KnowledgeBaseFunctionTableView view;
  view.SetTable(table);
  view.resize(900, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // Its flag says unverified just like a faulty row's, so being stored is the only thing left to
  // tell them apart.
  TkvFunction fresh;  // not stored: never red
  fresh.AlgInVerified = false;
  T_kv_DataBaseGrid* grid = view.GetGrid();
  // Finds the grid row by database id, passing over grid items that are not data rows. Null if the
  // id is not shown.
  auto rowOf = [&](const QString& id) -> TDBGridItem* {
    for (int i = 0; i < grid->Items()->Count(); ++i) {
      auto* row = dynamic_cast<TDBGridItem*>(grid->Items()->GetItem(i));
      if (row && row->DBItem() && row->DBItem()->GetID() == id) return row;
    }
    return nullptr;
  };
  // Calls the grid's colour handler directly instead of reading painted pixels. The colours start
  // as black on white, so a row the handler leaves alone keeps those.
  auto colours = [&](TDBGridItem* row) {
    TGridColors c{QColor(Qt::white), QColor(Qt::black)};
    grid->OnGetCellBrushColor(grid, 0, grid->Columns()->GetItem(1), row, c);
    return c;
  };
  TDBGridItem* faultyRow = rowOf(faulty);
  TDBGridItem* soundRow = rowOf(sound);
  ASSERT_TRUE(faultyRow && soundRow);
  EXPECT_EQ(colours(faultyRow).BrushColor, QColor(Qt::red));
  EXPECT_EQ(colours(faultyRow).FontColor, QColor(Qt::white));
  EXPECT_NE(colours(soundRow).BrushColor, QColor(Qt::red));
  EXPECT_FALSE(TFr_kv_KnowledgeBaseFunctionTableView::IsFaulty(&fresh));
  EXPECT_EQ(faultyRow->State(), 2);
  EXPECT_EQ(soundRow->State(), 3);
  // The first column shows the deployed mark as the words for yes and no.
  EXPECT_EQ(soundRow->GetCellText(0), QStringLiteral("Да"));
  EXPECT_EQ(faultyRow->GetCellText(0), QStringLiteral("Нет"));

  // the editor ticks the faulty algorithm's box
  // opened from a test run's result of the function
  TkvFunctionResult result;
  // The result carries nothing but the function's id; the editor has to find the table's row from
  // it, and GetFunction() must return that very object.
  result.FunctionID = faulty;
  ASSERT_NO_FATAL_FAILURE(Open(&result));
  ASSERT_EQ(Editor->GetFunction(), Function(faulty));
  EXPECT_TRUE(Editor->AlgInError->GetChecked());
  EXPECT_FALSE(Editor->AlgExecError->GetChecked());
  EXPECT_FALSE(Editor->IsUsed->GetChecked());
  EXPECT_FALSE(Editor->AlgInError->CheckBox()->isEnabled());  // read-only box
}

// Mended: a variable renamed in the toolbar's table dialog used to reset the function
// table at once and free the row the open editor was working on.
TEST_F(KbFunctionEdit, RenamingAVariableWhileTheEditorIsOpenKeepsTheEditedRow) {
  const QString variableID = AddVariable(QStringLiteral("old_name"), QStringLiteral("INTEGER"), QString());
  const QString functionID = AddFunction(QStringLiteral("f"));
  TkvFunction* function = Function(functionID);
  ASSERT_NE(function, nullptr);
  ASSERT_NO_FATAL_FAILURE(Open(function));
  TkvFunctionTable* functions = KnowledgeBase()->Functions();
  // The open editor counts as one edit on the table. This count is what holds back a reset further
  // down.
  EXPECT_EQ(functions->RowEditCount(), 1);

  bool renamed = false;
  // The click on the table button does not return while the modal dialog is open, so the rename
  // has to come from a timer that fires inside the dialog's event loop. As a child of the editor
  // the timer is deleted with it.
  auto* poll = new QTimer(Editor.get());
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Stopped before the work starts, so that further ticks cannot rename a second time.
    poll->stop();
    // the row's save, as the dialog's own editor posts it
    auto* variable = static_cast<T_kv_Variable*>(Editor->ToolBar->Variables()->FindByID(variableID));
    // If the variable is not found or its Post() fails, renamed stays false and the ASSERT after
    // the click reports it.
    if (variable) {
      variable->SetName(V(QStringLiteral("new_name")));
      renamed = variable->Post();
    }
    // Closes the dialog in either case; otherwise the click below would never return and the test
    // would hang.
    dialog->reject();
  });
  poll->start();
  ASSERT_TRUE(Editor->ToolBar->ActEditVariablesTable->isEnabled());
  QTest::mouseClick(Editor->ToolBar->BtnEditVariablesTable, Qt::LeftButton);
  ASSERT_TRUE(renamed);

  // the row is still the editor's and still whole
  EXPECT_TRUE(functions->GetActive());
  // The rename asked for a reset of the functions, but with one row still being edited it only
  // waits, and the table stays active.
  EXPECT_TRUE(functions->ResetPending());
  EXPECT_EQ(Editor->GetFunction(), function);
  Editor->NameEdit->SetText(T(QStringLiteral("f2")));
  // Saving must work while the reset is pending, and it must write into the same row object as
  // before.
  EXPECT_TRUE(Editor->Save(false));
  EXPECT_EQ(function->Name, T(QStringLiteral("f2")));
  // the toolbar and the highlighters know the new name
  EXPECT_NE(Button(QStringLiteral("fn_get_int"), V(QStringLiteral("new_name"))), nullptr);
  EXPECT_TRUE(Editor->AlgIn->Highlighter()->VariableNamesEx().contains(V(QStringLiteral("new_name"))));

  // the waiting reset runs once the editor lets the row go
  Editor->SetItem(nullptr);
  // Letting go of the row brings the count from 1 to 0, which runs the reset and closes the table.
  // The function pointer must not be used from here on.
  EXPECT_EQ(functions->RowEditCount(), 0);
  EXPECT_FALSE(functions->ResetPending());
  EXPECT_FALSE(functions->GetActive());
}

TEST_F(KbFunctionEdit, ExpertSolutionEditorAsksForADeployedOneAndOpensFromItsResult) {
  // alg_in is faulty and alg_out sound, so the two error boxes checked below must differ.
  const QString id = Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_knowledge_c (description, alg_in, alg_out, "
                                      "alg_exec) VALUES ('%1', 'RAISE x', 'y', '') RETURNING id")
                           .arg(T(QStringLiteral("решение"))));
  MarkInUse(id);
  T_kv_ExpertSolutionTable* table = KnowledgeBase()->ExpertSolutions();
  table->Open(false);
  auto* solution = static_cast<T_kv_ExpertSolution*>(table->FindByID(id));
  ASSERT_NE(solution, nullptr);
  // A local object that is never shown, as no mouse or keys are needed. It is destroyed when the
  // test body ends, before TearDown frees the knowledge base.
  TFr_kv_KnowledgeBaseExpertSolutionItemEdit editor;
  // a result of a test run opens its solution
  T_kv_ExpertSolutionResult result;
  result.SolutionID = id;
  editor.SetObject(static_cast<TCollectionItem*>(&result));
  // The result names its solution by id, and the editor must end up on the table's own row, not on
  // a copy.
  ASSERT_EQ(editor.GetSolution(), solution);
  EXPECT_EQ(editor.Description->GetText(), T(QStringLiteral("решение")));
  EXPECT_TRUE(editor.AlgInError->GetChecked());
  EXPECT_FALSE(editor.AlgOutError->GetChecked());
  EXPECT_TRUE(editor.IsUsed->GetChecked());
  EXPECT_EQ(editor.ToolBar->Variables(), KnowledgeBase()->Variables());
  // Changes the editor's text alone; the row keeps "y" until a save is confirmed.
  editor.AlgOut->SetSQL(QStringLiteral("z"));
  Yes = false;
  EXPECT_FALSE(editor.Save(false));
  EXPECT_EQ(solution->AlgOut, QStringLiteral("y"));
  Yes = true;
  EXPECT_TRUE(editor.Save(false));
  EXPECT_EQ(solution->AlgOut, QStringLiteral("z"));
  // The list is not cleared between the two saves, so 2 means that each asked exactly once.
  EXPECT_EQ(BoxQuestions.size(), 2);
}

}  // namespace kbfunctionedit_test
