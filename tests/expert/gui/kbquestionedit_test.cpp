// The knowledge-base question editor against the stand-in: the question preview as the
// server evaluates it (or its error), the answer preview rebuilt only when the type
// changes, the deployed question's confirmation, the red rows of the question and
// variable lists, and a variable renamed through the toolbar while the editor is open.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

#include "core/gui/kv_data.h"
#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_fr_kbfunctionstoolbar.h"
#include "expert/gui/kv_fr_kbquestionedit.h"
#include "expert/gui/kv_fr_kbvariableedit.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_knowledgebase.h"
#include "kbgui_fixture.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_fr_tabbed.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_htmlview.h"

namespace kbquestionedit_test {

// Drives the question editor over questions and variables seeded through the fixture, then checks
// what the previews, the lists and the server's rows show. A test usually loads a question with
// OpenQuestion and hands it to Edit, which builds and shows the editor; tabs are then clicked,
// texts typed and types picked as a user would. The question belongs to the knowledge base's table
// and not to the editor, so TearDown destroys the editor before the base class cleans up. The test
// of the lists needs no editor and calls the grids' colour callback directly.
class KbQuestionEdit : public kbguitest::KbGuiTest {
protected:
  void TearDown() override {
    Editor.reset();
    kbguitest::KbGuiTest::TearDown();
  }
  // Empties the label filter, then refreshes an active table or opens an inactive one, so that
  // rows just inserted on the server are found. The result belongs to the table and is null for an
  // unknown id; it should be fetched again after a reload and not kept.
  T_kv_KBQuestion* OpenQuestion(const QString& id) {
    T_kv_KBQuestionTable* questions = KnowledgeBase()->Questions();
    questions->SetLabel(QString());
    if (questions->GetActive())
      questions->Refresh();
    else
      questions->Open(false);
    return static_cast<T_kv_KBQuestion*>(questions->FindByID(id));
  }
  // Waits until the window is exposed, because the focus, key and mouse events that follow need a
  // window on screen. A failed wait returns from this helper only, not from the test.
  void Edit(T_kv_KBQuestion* question) {
    Editor = std::make_unique<TFr_kv_KnowledgeBaseQuestionEdit>();
    Editor->resize(1100, 800);
    Editor->SetItem(question);
    Editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor.get()));
  }
  // In these tests index 0 is the text page and index 1 the preview. The check at the end catches
  // a click that missed its tab.
  static void ClickTab(TFr_kv_MemoTabbedEdit* memo, int index) {
    QTabBar* bar = memo->Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    ASSERT_EQ(memo->Tabs()->currentIndex(), index);
  }
  // The old text is removed and the new one entered by key events, so the editor sees the change
  // the way it sees a user's typing.
  static void Retype(QPlainTextEdit* text, const QString& value) {
    text->setFocus();
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Delete);
    kbguitest::TypeText(text, value);
  }
  // The type chosen with the keyboard, as a user goes through the closed list.
  void ChooseType(const QString& code) {
    // Finds the position of the code among the items' data, goes to the first entry with Home and
    // presses Down that many times: an entry at index 3 takes three presses. In a closed list each
    // press already changes the selection, so the editor passes through the types in between
    // before it reaches the wanted one.
    QComboBox* box = Editor->TypeEdit->ComboBox();
    int target = -1;
    for (int i = 0; i < box->count(); ++i)
      if (box->itemData(i).toString() == code) target = i;
    ASSERT_GE(target, 0) << code.toStdString();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < target; ++i) QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(Editor->GetTypeCode(), code);
  }

  std::unique_ptr<TFr_kv_KnowledgeBaseQuestionEdit> Editor;
};

TEST_F(KbQuestionEdit, QuestionPreviewShowsTheServersTextOrItsError) {
  const QString id = MakeQuestion(1, QStringLiteral("'<b>Этажей</b> в здании?'"), QStringLiteral("EDIT_INT"));
  T_kv_KBQuestion* question = OpenQuestion(id);
  ASSERT_NE(question, nullptr);
  Edit(question);
  TFr_kv_MemoTabbedEdit* show = Editor->AlgShow;
  EXPECT_EQ(show->GetText(), QStringLiteral("'<b>Этажей</b> в здании?'"));
  EXPECT_EQ(show->HtmlView(), nullptr);  // nothing evaluated before the page is opened

  struct Case {
    const char* What;
    QString Text;
    QString Shown;
  };
  // The doubled quotes of an SQL literal come out single, so 'Здание ''А''' shows Здание 'А'. The
  // stored question keeps its b tags as markup, while an error message is escaped: its a<b has to
  // arrive as a&lt;b, or the rest would be read as a tag.
  const Case cases[] = {
      {"the stored text", QString(), QStringLiteral("<b>Этажей</b> в здании?")},
      {"a literal with a doubled quote", QStringLiteral("'Здание ''А'''"), QStringLiteral("Здание 'А'")},
      {"a failing text gives its message, escaped", QStringLiteral("RAISE нет переменной a<b"),
       QStringLiteral("нет переменной a&lt;b")},
      {"plain text comes back as it is", QStringLiteral("Высота?"), QStringLiteral("Высота?")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A null text means the stored one is left alone; an empty but non-null text would be typed.
    // The return to page 0 is needed because the case before left the preview open, and opening
    // page 1 again shows the new text's result.
    if (!c.Text.isNull()) {
      ClickTab(show, 0);
      Retype(show->TextEditor(), c.Text);
    }
    ClickTab(show, 1);
    ASSERT_NE(show->HtmlView(), nullptr);
    // Searched for and not compared as a whole, since the page may hold markup around the text.
    EXPECT_TRUE(show->HtmlView()->HTMLText().contains(c.Shown)) << show->HtmlView()->HTMLText().toStdString();
  }
  EXPECT_TRUE(BoxErrors.isEmpty());  // a failing text raises nothing
}

TEST_F(KbQuestionEdit, AnswerPreviewIsRebuiltOnlyWhenTheTypeChanges) {
  MakeVariable(T("этажность"));  // for the toolbar of the picture
  const QString id = MakeQuestion(1, T("Сколько?"), QStringLiteral("EDIT_INT: >0"), QString());
  T_kv_KBQuestion* question = OpenQuestion(id);
  ASSERT_NE(question, nullptr);
  Edit(question);
  EXPECT_EQ(Editor->GetTypeCode(), QStringLiteral("EDIT_INT: >0"));
  EXPECT_EQ(Editor->AnswerPreview(), nullptr);
  TFr_kv_MemoTabbedEdit* answers = Editor->AlgAnswers;

  ClickTab(answers, 1);
  // A QPointer turns null when its object is deleted, which is how the test sees that an old
  // control is gone; a raw pointer would be left dangling.
  QPointer<TAnswerView> first = Editor->AnswerPreview();
  ASSERT_TRUE(dynamic_cast<TAnswerEditInt*>(first.data()));
  // The type code carries the restriction after its colon: "EDIT_INT: >0" gives an integer edit
  // restricted to ">0".
  EXPECT_EQ(first->Restriction(), QStringLiteral(">0"));
  EXPECT_TRUE(first->isVisibleTo(Editor.get()));

  // the type changed while the preview shows: a new control of the new type
  ChooseType(QStringLiteral("RADIO_GROUP"));
  QPointer<TAnswerView> radio = Editor->AnswerPreview();
  EXPECT_TRUE(first.isNull());  // freed, not kept aside
  ASSERT_TRUE(dynamic_cast<TAnswerRadioGroup*>(radio.data()));

  // new options with the type unchanged: the same control, given the new text
  ClickTab(answers, 0);
  Retype(answers->TextEditor(), QStringLiteral("Да\nНет\nНе знаю"));
  ClickTab(answers, 1);
  // The same address shows that the control was kept, and its three options come from the three
  // typed lines.
  EXPECT_EQ(Editor->AnswerPreview(), radio.data());
  EXPECT_EQ(radio->Options(), QStringLiteral("Да\nНет\nНе знаю"));
  EXPECT_EQ(static_cast<TAnswerRadioGroup*>(radio.data())->OptionList().size(), 3);

  // back to the first type: nothing of the old control is reused
  ChooseType(QStringLiteral("EDIT_INT: >0"));
  EXPECT_TRUE(radio.isNull());
  ASSERT_TRUE(dynamic_cast<TAnswerEditInt*>(Editor->AnswerPreview()));

  // a change while the text page shows waits for the preview
  ClickTab(answers, 0);
  ChooseType(QStringLiteral("EDIT_DATE"));
  // The chosen type and the preview's type differ for a while: ChooseType has confirmed EDIT_DATE,
  // but the control behind the text page is still the integer edit. Opening the preview brings
  // them together.
  EXPECT_EQ(Editor->AnswerPreviewType(), QStringLiteral("EDIT_INT: >0"));
  ClickTab(answers, 1);
  EXPECT_TRUE(dynamic_cast<TAnswerDate*>(Editor->AnswerPreview()));
  EXPECT_EQ(Editor->AnswerPreviewType(), QStringLiteral("EDIT_DATE"));

  QDir().mkpath(QStringLiteral("/work/briefs/shots-kb84b"));
  Editor->AlgShow->Tabs()->setCurrentIndex(1);
  kvtest::Snapshot(Editor.get()).save(QStringLiteral("/work/briefs/shots-kb84b/question_edit.png"));
}

TEST_F(KbQuestionEdit, DeployedQuestionIsWrittenOnlyWhenConfirmed) {
  const QString id = MakeQuestion(2, T("Внедрён?"), QStringLiteral("EDIT"));
  // The refused pass runs first, so the text to compare with is still the original when the
  // question is loaded again for the accepted one.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "yes" : "no");
    T_kv_KBQuestion* question = OpenQuestion(id);
    ASSERT_NE(question, nullptr);
    // Set on the loaded row in each pass, since OpenQuestion may have reloaded it, and before
    // Edit, which shows it in IsUsed.
    question->InUse = true;
    Edit(question);
    EXPECT_TRUE(Editor->IsUsed->GetChecked());
    Retype(Editor->AlgShow->TextEditor(), T("Изменён"));
    // Cleared so that the count of one and index 0 refer to this pass's Save alone.
    BoxQuestions.clear();
    Yes = confirm;
    EXPECT_EQ(Editor->Save(false), confirm);
    ASSERT_EQ(BoxQuestions.size(), 1);
    EXPECT_TRUE(BoxQuestions[0].startsWith(QStringLiteral("Данная сущность уже внедрена")));
    EXPECT_EQ(question->AlgShow, confirm ? T("Изменён") : T("Внедрён?"));
    // The editor lets go of the question before the next pass refreshes the table under it.
    Editor.reset();
  }
}

TEST_F(KbQuestionEdit, ListsPaintFaultyQuestionsAndUnusedVariablesWhiteOnRed) {
  // The two variables differ in one respect: the name of this one occurs in the text of the first
  // question below.
  const QString used = MakeVariable(T("этажность"));
  const QString unused = MakeVariable(T("забытая"));
  const QString good = MakeQuestion(1, T("Сколько этажей? ") + T("этажность"), QStringLiteral("EDIT_INT"));
  // The fourth argument makes this question faulty: a text that starts with RAISE fails when it is
  // evaluated.
  const QString faulty = MakeQuestion(2, T("Сломан"), QStringLiteral("EDIT"), QStringLiteral("RAISE нет данных"));

  // Calls the colour callback with black on white to start from and returns the brush and font
  // colours it leaves, so "plain" means the callback changed nothing. The 0 is the cell state with
  // no flags set; the selected case further down passes gdSelected in its place.
  auto colours = [](TFr_kv_DataBaseTableView* view, TkvDBItem* item) {
    TGridColors colors{QColor(Qt::white), QColor(Qt::black)};
    TDBGridItem* row = view->GetDataLink()->FindRow(item);
    EXPECT_NE(row, nullptr);
    view->GetGrid()->OnGetCellBrushColor(view->GetGrid(), 0, nullptr, row, colors);
    return std::make_pair(colors.BrushColor, colors.FontColor);
  };
  const auto red = std::make_pair(QColor(Qt::red), QColor(Qt::white));
  const auto plain = std::make_pair(QColor(Qt::white), QColor(Qt::black));

  TFr_kv_KnowledgeBaseQuestionTableView questions;
  T_kv_KBQuestionTable* questionTable = KnowledgeBase()->Questions();
  questionTable->SetLabel(QString());
  questions.SetTable(questionTable);
  questions.OpenTable();
  TkvDBItem* fresh = questionTable->AddItem(false);  // a new, unsaved one
  ASSERT_NE(questionTable->FindByID(good), nullptr);
  EXPECT_EQ(colours(&questions, questionTable->FindByID(good)), plain);
  EXPECT_EQ(colours(&questions, questionTable->FindByID(faulty)), red);
  EXPECT_EQ(colours(&questions, fresh), plain);
  // the selected row keeps the selection's colours
  TGridColors selected{QColor(Qt::blue), QColor(Qt::white)};
  questions.GetGrid()->OnGetCellBrushColor(questions.GetGrid(), gdSelected, nullptr,
                                           questions.GetDataLink()->FindRow(questionTable->FindByID(faulty)), selected);
  EXPECT_EQ(selected.BrushColor, QColor(Qt::blue));
  TDBGridItem* faultyRow = questions.GetDataLink()->FindRow(questionTable->FindByID(faulty));
  EXPECT_EQ(faultyRow->SubItems()->ToStringList(),
            (QStringList{"2", "Нет", T("Сломан"), QStringLiteral("Окно ввода"), QString(), "RAISE нет данных", QString()}));
  // The check state agrees with the row's yes/no text: Нет goes with unchecked here, Да with
  // checked for the variable below.
  EXPECT_EQ(faultyRow->State(), kvsiUnchecked);

  TFr_kv_KnowledgeBaseVariableTableView variables;
  T_kv_VariableTable* variableTable = KnowledgeBase()->Variables();
  variables.SetTable(variableTable);
  variables.OpenTable();
  // No question mentions this variable either, yet it stays plain: a row not saved so far is not
  // painted red.
  TkvDBItem* freshVariable = variableTable->AddItem(false);
  EXPECT_EQ(colours(&variables, variableTable->FindByID(used)), plain);
  EXPECT_EQ(colours(&variables, variableTable->FindByID(unused)), red);
  EXPECT_EQ(colours(&variables, freshVariable), plain);
  TDBGridItem* usedRow = variables.GetDataLink()->FindRow(variableTable->FindByID(used));
  EXPECT_EQ(usedRow->SubItems()->ToStringList(),
            (QStringList{"Да", T("этажность"), "INTEGER", "NULL", QString(), QString()}));
  EXPECT_EQ(usedRow->State(), kvsiChecked);
}

// Renaming a variable resets the question table; the question being edited must stay
// alive until the editor lets it go (ASan reports the freed row otherwise).
TEST_F(KbQuestionEdit, VariableRenamedThroughTheToolbarWhileTheQuestionIsEdited) {
  const QString variableID = MakeVariable(T("высота"));
  const QString id = MakeQuestion(3, T("Высота? fn_get_int('") + T("высота") + QStringLiteral("')"),
                                  QStringLiteral("EDIT_FLOAT"));
  T_kv_KBQuestion* question = OpenQuestion(id);
  ASSERT_NE(question, nullptr);
  Edit(question);
  T_kv_KBQuestionTable* questions = KnowledgeBase()->Questions();
  // The open editor counts as one row edit on the question table. While it lasts, the reset caused
  // by the rename is only marked as pending.
  EXPECT_EQ(questions->RowEditCount(), 1);

  // Keeps the two handlers in order: 0 before the table dialog, 1 once the outer handler has it, 2
  // when the inner one renames, 3 when control is back in the outer one. A handler called again
  // for the same dialog finds another step and returns, and a final 3 proves that the whole
  // sequence ran.
  int step = 0;
  // a watcher's timer does not fire again while its handler runs the nested dialog: one
  // for the table dialog, one for the variable's editor inside it
  kbguitest::ModalWatcher inner([&](QWidget* modal) {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
    auto* edit = dialog ? qobject_cast<TFr_kv_KnowledgeBaseVariableEdit*>(dialog->Editor()) : nullptr;
    if (!edit || step != 1) return;
    step = 2;
    edit->VarName->Edit()->selectAll();
    kbguitest::TypeText(edit->VarName->Edit(), T("высота_м"));
    QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
  });
  kbguitest::ModalWatcher outer([&](QWidget* modal) {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
    auto* view = dialog ? qobject_cast<TFr_kv_KnowledgeBaseVariableTableView*>(dialog->View()) : nullptr;
    if (!view || step != 0) return;
    step = 1;
    EXPECT_TRUE(view->SelectItem(KnowledgeBase()->Variables()->FindByID(variableID)));
    // Opens the variable's editor and comes back once it has closed, so the inner handler runs in
    // the middle of this line and step is already 2 on the next.
    view->BtnEdit->click();
    if (step == 2) step = 3;
    // Leaving the table dialog with No does not undo the rename, which the Yes of the inner dialog
    // has already written.
    dialog->GetNoButton()->click();
  });
  Editor->ToolBar->BtnEditVariablesTable->click();
  ASSERT_EQ(step, 3);
  EXPECT_EQ(Q(QStringLiteral("SELECT name FROM sh_knowledge_base.tbl_environment_variables_c WHERE id = '%1'")
                  .arg(variableID)),
            T("высота_м"));
  EXPECT_TRUE(questions->ResetPending());
  // the edited row is still there, and is written
  ASSERT_EQ(Editor->GetItem(), question);
  Retype(Editor->AlgShow->TextEditor(), T("Высота? fn_get_int('") + T("высота_м") + QStringLiteral("')"));
  // The editor passes its text to the row, and the test then posts the row; both work on the
  // question object that an immediate reset would have freed.
  ASSERT_TRUE(Editor->Save(false));
  ASSERT_TRUE(question->Post());
  EXPECT_EQ(Q(QStringLiteral("SELECT alg_show FROM sh_knowledge_base.tbl_questions_c WHERE id = '%1'").arg(id)),
            T("Высота? fn_get_int('") + T("высота_м") + QStringLiteral("')"));
  // the waiting reset runs when the editor goes
  Editor.reset();
  // Letting go of the last edited row runs the reset at once, with no event loop needed. It leaves
  // the table closed, so question must not be used from here on.
  EXPECT_FALSE(questions->ResetPending());
  EXPECT_FALSE(questions->GetActive());
  EXPECT_TRUE(inner.Errors.isEmpty()) << inner.Errors.join('\n').toStdString();
  EXPECT_TRUE(outer.Errors.isEmpty()) << outer.Errors.join('\n').toStdString();
}

}  // namespace kbquestionedit_test
