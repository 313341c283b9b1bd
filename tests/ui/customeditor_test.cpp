// The editor frame base: the row layout and the frame's own height, read-only and the
// extra button, validation, the binding protocol (loads never write back, a change
// reported during a write reloads once afterwards, a pending edit reaches the old
// property on a switch), the layout request up the parents, focus painting and the
// error hint.

#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_customeditor.h"

#include "core/kv_errorlist.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace customeditor_test {

// A property holding one text. "bad" is refused after the value was stored and reported
// (as a property of several objects may do); every write reports a change (kind 4).
class TestProperty : public TkvProperty {
public:
  // Held as plain data so a test can set it without any notification, which lets binding alone be
  // checked for loading it.
  QString Value;
  // Holds the texts passed to SetValueText, refused ones included. SetFromOutside does not add to
  // it, so an empty list proves that the editor wrote nothing back.
  QStringList Writes;
  bool ReadOnly = false;

  bool IsReadOnly() const override { return ReadOnly; }
  QString GetValueText() const override { return Value; }
  // The order matters: the text is recorded, stored and reported before the refusal is thrown.
  // After "bad" the caller gets an exception, yet Value is "bad" and the listeners have already
  // heard of it.
  void SetValueText(const QString& text) override {
    Writes.append(text);
    Value = text;
    // Reaches the bound editor while that editor is still inside its own SaveToProperty, which is
    // the case that forces it to put the reload off.
    Changed();
    if (text == QStringLiteral("bad")) throw Exception(QStringLiteral("Неверное значение"));
  }
  // A change made elsewhere.
  void SetFromOutside(const QString& text) {
    // Bypasses SetValueText so that Writes stays untouched and the change cannot be mistaken for
    // one the editor made.
    Value = text;
    Changed();
  }
};

// An editor with one line edit that commits like the text frames do: Enter or leaving
// the edit while DynamicEdit is on.
class TestEditor : public TFr_kv_CustomEditor {
public:
  // A base constructor cannot reach the ArrangeControls override, so the edit gets its first
  // placement from the Realign call here, once Edit exists.
  explicit TestEditor(QWidget* parent = nullptr) : TFr_kv_CustomEditor(parent) {
    Edit = new QLineEdit(this);
    // Routes the edit's events through eventFilter below before the edit handles them; without it
    // neither Return nor leaving the edit would commit.
    Edit->installEventFilter(this);
    Edit->show();
    Realign();
  }

  QLineEdit* Edit = nullptr;
  int NeededHeight = 17;  // what ArrangeControls answers
  // The area as it was offered, copied before Height is filled in, so tests can check the inner
  // rectangle the base worked out.
  TkvEditorArea LastArea;
  // Counts load attempts, including those that FailLoad makes throw, since it is raised first.
  // Tests reset it or compare differences.
  int Loads = 0;
  // Loads that ran inside a write. The binding tests expect 0, because such a load would replace
  // the text that is being saved.
  int LoadsWhileSaving = 0;
  // Whether the most recent load ran inside the update counter; it is overwritten by each load.
  bool LoadWasUpdating = false;
  // Makes the next loads throw after the counters were updated but before the edit's text is
  // touched.
  bool FailLoad = false;
  // The property to turn down, compared by address; the null default turns down no real property.
  TkvProperty* Refused = nullptr;

  // The text is not trimmed, so a single space already counts as a value.
  bool IsEmpty() const override { return Edit->text().isEmpty(); }

protected:
  // The base passes in Left, Top and Width and takes Height back as the answer. NeededHeight
  // stands in for what real controls would ask for, so a test steers the row height by setting it
  // and calling Realign.
  void ArrangeControls(TkvEditorArea& area) override {
    LastArea = area;
    // Edit is null until the first statement of the constructor has finished; a layout pass before
    // that leaves the offered area as it is.
    if (!Edit) return;
    DetachAlign(Edit);
    Edit->setGeometry(area.Left, area.Top, area.Width, NeededHeight);
    area.Height = NeededHeight;
  }
  // Can turn accept to false but does not set it to true, so the value the caller passed in stands
  // for other properties.
  void AcceptProperty(TkvProperty* property, bool& accept) override {
    if (property == Refused) accept = false;
  }
  void LoadFromProperty() override {
    ++Loads;
    if (Saving()) ++LoadsWhileSaving;
    LoadWasUpdating = IsUpdating();
    // Comes after the counters so a failed load is still counted, and before setText so the edit
    // keeps its old text.
    if (FailLoad) throw Exception(QStringLiteral("сбой"));
    Edit->setText(BoundProperty()->GetValueText());
  }
  // Lets the property's exception pass through; CommitValue has to clean up its own state when
  // that happens.
  void SaveToProperty() override { BoundProperty()->SetValueText(Edit->text()); }

  // Commits need DynamicEdit and a bound property; otherwise the events go straight to the base
  // filter. Return is swallowed after the commit, while FocusOut is committed and then passed on,
  // because the edit must still process losing the focus.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == Edit && DynamicEdit() && BoundProperty()) {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return) {
        CommitValue(true);
        // Keeps the key from the line edit, which would otherwise handle Return itself after the
        // commit.
        return true;
      }
      if (e->type() == QEvent::FocusOut) CommitValue(true);
    }
    return TFr_kv_CustomEditor::eventFilter(watched, e);
  }
};

// Counts the resize events it gets and, when told, answers the layout request.
class Container : public QWidget {
public:
  // With answers set, the container accepts the layout request and ends its way up; without it the
  // request is counted and left for the next parent.
  explicit Container(QWidget* parent = nullptr, bool answers = false) : QWidget(parent), FAnswers(answers) {}
  int Resizes = 0;
  int Requests = 0;

protected:
  // The layout request is handled here completely and does not reach QWidget::event; a resize is
  // counted and then handled as usual.
  bool event(QEvent* e) override {
    if (e->type() == TkvEditorLayoutRequestEvent::EventType()) {
      ++Requests;
      // The request must arrive unaccepted, or the sender could not tell whether this parent
      // answered it.
      EXPECT_FALSE(e->isAccepted());
      if (FAnswers) e->accept();
      return FAnswers;
    }
    if (e->type() == QEvent::Resize) ++Resizes;
    return QWidget::event(e);
  }

private:
  bool FAnswers;
};

// Focus events and keyboard focus need an active window, so the tests about focus go through here.
// A failed ASSERT returns from this helper but does not stop the calling test.
void ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// --- layout ---

TEST(CustomEditorLayout, StoredDefaults) {
  TestEditor editor;
  EXPECT_EQ(editor.Title()->text(), QStringLiteral("Наименование параметра:"));
  EXPECT_EQ(editor.GetTitleWidth(), 134);
  EXPECT_TRUE(editor.Title()->wordWrap());
  EXPECT_EQ(editor.Title()->alignment(), Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_TRUE(editor.Separator()->isHidden());
  EXPECT_EQ(editor.BottomLine()->height(), 2);
  EXPECT_EQ(editor.ControlsSpacing(), 5);
  EXPECT_EQ(editor.ErrorLevel(), elFatal);
  EXPECT_EQ(editor.ErrorLevelNull(), elFatal);
  EXPECT_EQ(editor.StatusColor(), QColor(255, 0, 0));
  EXPECT_EQ(editor.FocusColor(), QColor(200, 200, 200));
  const TInternalPadding& pad = editor.InternalPadding();
  EXPECT_EQ(QList<int>({pad.Left(), pad.Top(), pad.Right(), pad.Bottom()}), QList<int>({2, 2, 2, 2}));
  EXPECT_TRUE(editor.GetName().isEmpty());
  EXPECT_EQ(editor.GetControl(), &editor);
  // The title wraps, so the row height depends on the width, and a parent layout has to ask for it
  // by width.
  EXPECT_TRUE(editor.hasHeightForWidth());
}

// The title keeps the left part, the rest less the padding (and the button) is the
// inner area; the row is as tall as the controls need plus padding and bottom line,
// never lower than the title.
TEST(CustomEditorLayout, InnerAreaAndHeight) {
  TestEditor editor;
  editor.resize(400, editor.height());
  // Read once for the loop, since neither the title text nor its width of 134 changes between the
  // cases.
  const int titleHeight = editor.GetTitleHeight();
  // Without the title as a lower limit the rows would be 17+2+2+2=23, 66, 60+2+5+1=68, 64 without
  // the bottom line, and 1+2+2+2=7. The last case is there to let the title height win.
  struct Case {
    int needed;
    int padTop, padBottom;
    bool bottomLine;
  } cases[] = {{17, 2, 2, true}, {60, 2, 2, true}, {60, 5, 1, true}, {60, 2, 2, false}, {1, 2, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "needed " << c.needed << " padding " << c.padTop << "/" << c.padBottom);
    editor.BottomLine()->setVisible(c.bottomLine);
    editor.InternalPadding().SetTop(c.padTop);
    editor.InternalPadding().SetBottom(c.padBottom);
    editor.NeededHeight = c.needed;
    editor.Realign();
    // The bottom line adds its 2 pixels only while it is visible; the padding is added in either
    // case.
    const int expected = std::max(c.needed + (c.bottomLine ? 2 : 0) + c.padTop + c.padBottom, titleHeight);
    EXPECT_EQ(editor.height(), expected);
    EXPECT_EQ(editor.heightForWidth(editor.width()), expected);
    EXPECT_EQ(editor.LastArea.Left, 134 + 2);
    EXPECT_EQ(editor.LastArea.Top, c.padTop);
    // 400 less the title's 134 and 2 of padding on each side gives 262, starting at x=136. The
    // edit's rectangle below holds the same numbers.
    EXPECT_EQ(editor.LastArea.Width, 400 - 134 - 2 - 2);
    EXPECT_EQ(editor.Edit->geometry(), QRect(136, c.padTop, 400 - 138, c.needed));
    // The title stops above the bottom line: in a row of 66 it is 64 high, and with the line
    // hidden it fills the whole row.
    EXPECT_EQ(editor.Title()->geometry(), QRect(0, 0, 134, expected - (c.bottomLine ? 2 : 0)));
  }
  // the button takes the right end, and its own padding from the area
  editor.InternalPadding().SetAll(2, 2, 2, 2);
  editor.BottomLine()->show();
  QToolButton* button = editor.AddButton(QStringLiteral("..."), nullptr);
  EXPECT_EQ(button->height(), 22);
  // QRect::right() is the last pixel inside, hence the extra 1: with 2 of right padding the button
  // ends at pixel 397.
  EXPECT_EQ(button->geometry().right(), 400 - 2 - 1);
  EXPECT_EQ(button->y(), 2);
  // The 4 is the left and right padding, the final 2 the gap beside the button. A button 24 wide
  // would leave 400-134-4-24-2=236.
  EXPECT_EQ(editor.LastArea.Width, 400 - 134 - 4 - button->width() - 2);
  editor.NeededHeight = 5;
  editor.Realign();
  // The controls alone would need 5+2+4=11, but the button's 22 takes their place and gives 28,
  // unless the title is taller still.
  EXPECT_EQ(editor.height(), std::max(22 + 2 + 4, titleHeight)) << "the button is taller than the controls";
}

TEST(CustomEditorLayout, TitleHeightWrapsAndEmptyTitleUsesSampleText) {
  TestEditor editor;
  // Makes the controls ask for just 1+2+4=7 pixels, so that the title decides the row height
  // throughout this test.
  editor.NeededHeight = 1;
  const QFontMetrics fm(editor.Title()->font());

  editor.SetTitle(QString());
  EXPECT_EQ(editor.GetTitleHeight(), fm.height()) << "no extra 4 without a title";
  EXPECT_EQ(editor.height(), fm.height());

  editor.SetTitle(QStringLiteral("Короткое:"));
  const int oneLine = editor.height();
  EXPECT_EQ(oneLine, editor.Title()->heightForWidth(134) + 4);

  editor.SetTitle(QStringLiteral("Очень длинное наименование параметра, которое не помещается в одну строку:"));
  // Half a font height is enough to tell a second line from rounding, without relying on the exact
  // line spacing of the font.
  EXPECT_GT(editor.height(), oneLine + fm.height() / 2) << "a wrapped title makes the row taller";
  EXPECT_EQ(editor.height(), editor.Title()->heightForWidth(134) + 4);

  editor.SetTitleWidth(600);
  EXPECT_EQ(editor.height(), oneLine) << "wider title, one line again";
}

TEST(CustomEditorLayout, CaptionWidthFitsTheText) {
  TestEditor editor;
  editor.SetTitle(QStringLiteral("Высота:"));
  const int textWidth = QFontMetrics(editor.Title()->font()).horizontalAdvance(QStringLiteral("Высота:"));
  // A width of -1 asks for a fit: the text's advance plus 4. A text 50 wide gives a title of 54,
  // and the inner area then starts at 56.
  editor.SetCaptionWidth(-1);
  EXPECT_EQ(editor.GetCaptionWidth(), textWidth + 4);
  EXPECT_EQ(editor.Title()->width(), textWidth + 4);
  EXPECT_EQ(editor.LastArea.Left, textWidth + 4 + 2) << "the inner area follows the title";
  // A given width is used as it stands, without being widened to the text; the call applies it and
  // also returns it.
  EXPECT_EQ(editor.FitCaptionWidth(10), 10);
  EXPECT_EQ(editor.GetTitleWidth(), 10);
  editor.SetCaptionWidth(150);
  EXPECT_EQ(editor.Title()->width(), 150);
}

// In a box layout the parent picks the new height up; a parent that places its children
// itself gets a resize of its own size at once; without a parent the request waits.
TEST(CustomEditorLayout, ParentRealignsAfterTheHeightChanged) {
  QWidget boxed;
  auto* box = new QVBoxLayout(&boxed);
  box->setContentsMargins(0, 0, 0, 0);
  auto* inBox = new TestEditor;
  box->addWidget(inBox);
  box->addStretch();
  boxed.resize(400, 300);
  boxed.show();
  // Qt box layouts do their work through posted events, so the event loop has to run before
  // geometry is read, here and after Realign.
  QApplication::processEvents();
  inBox->NeededHeight = 50;
  inBox->Realign();
  QApplication::processEvents();
  EXPECT_EQ(inBox->geometry().height(), 50 + 2 + 4);
  EXPECT_EQ(inBox->width(), 400);

  Container manual;
  auto* placed = new TestEditor(&manual);
  // Building the editor already ran a layout pass, so the count is cleared to measure the next one
  // alone.
  manual.Resizes = 0;
  placed->NeededHeight = 40;
  placed->Realign();
  // Read without processing events, so the resize must have been sent directly. The container was
  // never shown, and Qt holds back its own resize events for hidden widgets.
  EXPECT_EQ(manual.Resizes, 1);

  TestEditor loose;
  loose.NeededHeight = 30;
  loose.Realign();
  // The height changed while there was no parent to tell, so the request is remembered; SetParent
  // below delivers it once and clears the flag.
  EXPECT_TRUE(loose.RealignParentPending());
  Container later;
  later.Resizes = 0;
  loose.SetParent(&later);
  EXPECT_FALSE(loose.RealignParentPending());
  EXPECT_EQ(later.Resizes, 1);
  // Needed for lifetime: later is destroyed before loose, and as its parent it would delete an
  // editor that lives on the stack.
  loose.SetParent(nullptr);
}

TEST(CustomEditorLayout, EmbeddingInACheckBoxFrame) {
  TestEditor owner;
  owner.NeededHeight = 17;
  owner.Realign();
  auto* inner = new TestEditor;
  inner->NeededHeight = 70;
  // Makes owner the parent and strips the inner editor's bottom line and its top and bottom
  // padding, so the row is not framed twice.
  inner->SetOwnerCheckBox(&owner);
  EXPECT_EQ(inner->parentWidget(), &owner);
  EXPECT_TRUE(inner->IsEmbedded());
  EXPECT_TRUE(inner->BottomLine()->isHidden());
  EXPECT_EQ(inner->InternalPadding().Top(), 0);
  EXPECT_EQ(inner->InternalPadding().Bottom(), 0);
  // The 2 is the owner's top padding; the inner editor has none of its own left.
  EXPECT_EQ(inner->y(), 2);
  EXPECT_EQ(inner->height(), std::max(70, inner->GetTitleHeight()));
  // The owner adds its own bottom line of 2 and padding of 4: an inner editor 70 high gives an
  // owner of 76.
  EXPECT_EQ(owner.height(), inner->height() + 2 + 4) << "the owner is as tall as the editor it holds";
  // Undoes the embedding and leaves the editor without a parent, so this test owns it again and
  // has to delete it.
  inner->SetOwnerCheckBox(nullptr);
  EXPECT_FALSE(inner->BottomLine()->isHidden());
  EXPECT_EQ(inner->parentWidget(), nullptr);
  delete inner;
}

// --- read-only and button ---

TEST(CustomEditorButton, FollowsReadOnlyAndKeepsTheLastHandler) {
  TestEditor editor;
  // Set before the button exists, so AddButton itself must look at the read-only state.
  editor.SetReadOnly(true);
  int first = 0, second = 0;
  QToolButton* button = editor.AddButton(QStringLiteral("..."), [&first] { ++first; });
  EXPECT_FALSE(button->isEnabled()) << "made while read-only";
  // A second call returns the same button and replaces its text and handler, so the click below
  // raises second and leaves first at 0.
  EXPECT_EQ(editor.AddButton(QStringLiteral("Выбрать"), [&second] { ++second; }), button);
  EXPECT_EQ(button->text(), QStringLiteral("Выбрать"));
  editor.SetReadOnly(false);
  // The button has to be enabled before click(), which does nothing on a disabled one.
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(editor.GetReadOnly());
  button->click();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  editor.SetReadOnly(true);
  EXPECT_FALSE(button->isEnabled());
}

// --- validation ---

TEST(CustomEditorValidation, RequiredEmptyAndReadOnly) {
  // Validation fails for a required, empty editor unless it is read-only and read-only editors are
  // skipped. The fourth row is the one where both of those hold; the last two lack a missing value
  // or the requirement.
  struct Case {
    bool required, empty, readOnly, skipReadOnly, valid;
  } cases[] = {
      {true, true, false, false, false}, {true, true, false, true, false}, {true, true, true, false, false},
      {true, true, true, true, true},    {true, false, false, false, true}, {false, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "required " << c.required << " empty " << c.empty << " readOnly "
                                    << c.readOnly << " skip " << c.skipReadOnly);
    TestEditor editor;
    editor.SetTitle(QStringLiteral("  Площадь: "));
    // The two levels differ on purpose, so the recorded level shows which of them was used.
    editor.SetErrorLevel(elError);
    editor.SetErrorLevelNull(elWarning);
    editor.SetRequired(c.required);
    editor.SetReadOnly(c.readOnly);
    editor.Edit->setText(c.empty ? QString() : QStringLiteral("1"));
    TkvErrorList errors;
    EXPECT_EQ(editor.Validate(&errors, c.skipReadOnly), c.valid);
    // The list is optional: without one the answer is the same and nothing is recorded, so the
    // count below is still at most 1.
    EXPECT_EQ(editor.Validate(nullptr, c.skipReadOnly), c.valid);
    ASSERT_EQ(errors.Count(), c.valid ? 0 : 1);
    if (!c.valid) {
      EXPECT_EQ(errors.GetItem(0)->Text(), QStringLiteral("Обязательное поле не содержит значения."));
      EXPECT_EQ(errors.GetItem(0)->SectionText(), QStringLiteral("Площадь"));
      EXPECT_EQ(errors.GetItem(0)->Level(), elWarning) << "the level for empty values";
      EXPECT_EQ(errors.GetItem(0)->Control(), &editor);
    }
  }
}

TEST(CustomEditorValidation, ValidationName) {
  // The title is trimmed first, then loses one trailing colon, and is not trimmed again. "  Высота
  // :  " becomes "Высота :" and then "Высота " with its space; "::" keeps one colon, and a colon
  // inside the text stays.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("Высота:"), QStringLiteral("Высота")},
      {QStringLiteral("  Высота :  "), QStringLiteral("Высота ")},
      {QStringLiteral("Высота"), QStringLiteral("Высота")},
      {QStringLiteral("Высота::"), QStringLiteral("Высота:")},
      {QStringLiteral("a:b"), QStringLiteral("a:b")},
      {QString(), QString()},
      {QStringLiteral(":"), QString()},
  };
  TestEditor editor;
  for (const auto& [title, name] : cases) {
    editor.SetTitle(title);
    EXPECT_EQ(editor.GetValidationName(), name) << title.toStdString();
  }
}

// Pages count by their tabs, hidden editors and editors marked to skip do not count,
// nothing stops at the first failure.
TEST(CustomEditorValidation, CheckDynamicControlsWalksPagesAndPanels) {
  QWidget form;
  auto* tabs = new QTabWidget(&form);
  QWidget* pages[3];
  for (int i = 0; i < 3; ++i) {
    // Made without a parent because addTab takes the page over, and with it the editors placed on
    // it.
    pages[i] = new QWidget;
    tabs->addTab(pages[i], QString::number(i));
  }
  tabs->setTabVisible(2, false);
  // Makes an empty required editor, which fails unless something excludes it; the returned pointer
  // lets a line below hide, skip or lock it. The parent owns the editor.
  auto required = [](QWidget* parent, const QString& title) {
    auto* e = new TestEditor(parent);
    e->SetTitle(title);
    e->SetRequired(true);
    return e;
  };
  required(pages[0], QStringLiteral("Текущая:"));
  auto* panel = new QWidget(pages[1]);
  required(panel, QStringLiteral("Скрытая страница:"));
  required(pages[2], QStringLiteral("Скрытая вкладка:"));
  required(&form, QStringLiteral("Прямо на форме:"));
  required(&form, QStringLiteral("Невидимая:"))->hide();
  required(&form, QStringLiteral("Пропущенная:"))->SetSkipValidation(true);
  required(&form, QStringLiteral("Только чтение:"))->SetReadOnly(true);
  auto* hiddenPanel = new QWidget(&form);
  required(hiddenPanel, QStringLiteral("На скрытой панели:"));
  hiddenPanel->hide();
  form.show();
  QApplication::processEvents();

  // Reduces the list to section names in their recorded order, so the comparisons below check the
  // order as well as the set.
  const auto names = [](const TkvErrorList& list) {
    QStringList result;
    for (int i = 0; i < list.Count(); ++i) result << list.GetItem(i)->SectionText();
    return result;
  };
  TkvErrorList errors;
  EXPECT_FALSE(CheckDynamicControls(&form, &errors, true, true));
  // Editors directly on the form come before those on pages, although the tab widget was created
  // first. The second page counts even though it is not the current one.
  EXPECT_EQ(names(errors), QStringList({"Прямо на форме", "Текущая", "Скрытая страница"}));

  TkvErrorList withReadOnly;
  EXPECT_FALSE(CheckDynamicControls(&form, &withReadOnly, false, false));
  // The third argument now lets read-only editors count, which adds "Только чтение"; the fourth
  // keeps the check off the pages.
  EXPECT_EQ(names(withReadOnly), QStringList({"Прямо на форме", "Только чтение"})) << "not recursive";

  // a container asked directly counts even when it is hidden itself
  EXPECT_FALSE(CheckDynamicControls(pages[2], nullptr, true, true));
  EXPECT_FALSE(CheckDynamicControls(hiddenPanel, nullptr, true, true));

  SetDynamicControlsReadOnly(&form, true, false);
  TkvErrorList afterLock;
  EXPECT_FALSE(CheckDynamicControls(&form, &afterLock, true, true));
  // "Прямо на форме" is gone because it is now read-only and the third argument skips such
  // editors; the recursive lock below silences the pages too.
  EXPECT_EQ(names(afterLock), QStringList({"Текущая", "Скрытая страница"})) << "only the direct editors were locked";
  SetDynamicControlsReadOnly(&form, true, true);
  EXPECT_TRUE(CheckDynamicControls(&form, nullptr, true, true));
  SetDynamicControlsReadOnly(&form, false, true);
  EXPECT_FALSE(CheckDynamicControls(&form, nullptr, true, true));
}

TEST(CustomEditorValidation, IsShownCountsTabsNotPageVisibility) {
  QWidget form;
  auto* tabs = new QTabWidget(&form);
  auto* current = new QWidget;
  auto* other = new QWidget;
  auto* hiddenTab = new QWidget;
  tabs->addTab(current, QStringLiteral("1"));
  tabs->addTab(other, QStringLiteral("2"));
  tabs->addTab(hiddenTab, QStringLiteral("3"));
  tabs->setTabVisible(2, false);
  auto* onCurrent = new TestEditor(current);
  auto* onOther = new TestEditor(other);
  auto* onHiddenTab = new TestEditor(hiddenTab);
  auto* panel = new QWidget(current);
  auto* onHiddenPanel = new TestEditor(panel);
  panel->hide();
  form.show();
  QApplication::processEvents();
  // This is why plain widget visibility will not do: an editor on a page that is not current would
  // look hidden although the user can reach it.
  ASSERT_TRUE(other->isHidden()) << "the tab widget hides pages not current";
  EXPECT_TRUE(onCurrent->IsShown());
  EXPECT_TRUE(onOther->IsShown());
  EXPECT_FALSE(onHiddenTab->IsShown());
  EXPECT_FALSE(onHiddenPanel->IsShown());
  form.hide();
  // A hidden form outweighs the tabs: even the editor on the current page no longer counts as
  // shown.
  EXPECT_FALSE(onCurrent->IsShown());
}

// --- binding ---

class CustomEditorBinding : public ::testing::Test {
protected:
  // The properties are declared before the editor, so the editor is destroyed first and can take
  // itself off properties that are still alive.
  TestProperty FProp;
  TestProperty FOther;
  std::unique_ptr<TestEditor> FEditor = std::make_unique<TestEditor>();
};

TEST_F(CustomEditorBinding, BindLoadsInsideTheUpdateCounterAndNeverWritesBack) {
  // Assigned directly, without a notification, so the single load counted below comes from the
  // binding.
  FProp.Value = QStringLiteral("12");
  FEditor->BindProperty(&FProp);
  EXPECT_EQ(FEditor->BoundProperty(), &FProp);
  EXPECT_TRUE(FProp.HasListener(FEditor.get()));
  EXPECT_EQ(FEditor->Edit->text(), QStringLiteral("12"));
  EXPECT_EQ(FEditor->Loads, 1);
  EXPECT_TRUE(FEditor->LoadWasUpdating);
  EXPECT_FALSE(FEditor->IsUpdating());
  FEditor->BindProperty(&FProp);
  // The same link made from the property's side; it must neither load again nor register the
  // editor twice.
  FProp.AddListener(FEditor.get());
  EXPECT_EQ(FEditor->Loads, 1) << "binding the same property again does nothing";

  FProp.SetFromOutside(QStringLiteral("13"));
  EXPECT_EQ(FEditor->Edit->text(), QStringLiteral("13"));
  EXPECT_TRUE(FProp.Writes.isEmpty()) << "loads never reach the property";

  FEditor->BindProperty(nullptr);
  EXPECT_EQ(FEditor->BoundProperty(), nullptr);
  EXPECT_EQ(FProp.ListenerCount(), 0);
  FProp.SetFromOutside(QStringLiteral("14"));
  EXPECT_EQ(FEditor->Edit->text(), QStringLiteral("13"));
}

TEST_F(CustomEditorBinding, OnlyValueKindsReload) {
  FEditor->BindProperty(&FProp);
  // Kinds 3, 4, 5 and 8 reload the editor and the others leave it alone; 9 and -1 check that
  // numbers outside the range are ignored.
  const struct {
    int kind;
    bool reloads;
  } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {5, true},
               {6, false}, {7, false}, {8, true},  {9, false}, {-1, false}};
  for (const auto& c : cases) {
    // Compared as a difference because binding and the earlier kinds have already raised the
    // counter.
    const int before = FEditor->Loads;
    FProp.Notify(c.kind);
    EXPECT_EQ(FEditor->Loads - before, c.reloads ? 1 : 0) << "kind " << c.kind;
  }
  // a notification naming another property is not ours
  const int before = FEditor->Loads;
  // Kind 4 would reload if FProp sent it, so it is the sender that makes the difference here.
  FEditor->PropertyNotify(&FOther, 4);
  EXPECT_EQ(FEditor->Loads, before);
}

TEST_F(CustomEditorBinding, DestroyingEitherSideLeavesNoListener) {
  FEditor->BindProperty(&FProp);
  FEditor.reset();
  EXPECT_EQ(FProp.ListenerCount(), 0);
  FProp.Changed();  // would reach a freed editor otherwise

  auto prop = std::make_unique<TestProperty>();
  TestEditor editor;
  editor.BindProperty(prop.get());
  // The property dies first this time and has to clear the editor's pointer, or the editor would
  // be left holding a freed one.
  prop.reset();
  EXPECT_EQ(editor.BoundProperty(), nullptr);
}

// A refused property stays unbound, also when the property adds the editor itself; it
// must then not keep the editor in its list.
TEST_F(CustomEditorBinding, RefusedPropertyKeepsNoListener) {
  FEditor->Refused = &FOther;
  FEditor->BindProperty(&FProp);
  // Switching releases FProp before AcceptProperty is asked about FOther, so a refusal leaves the
  // editor bound to nothing rather than to the old property.
  FEditor->BindProperty(&FOther);
  EXPECT_EQ(FEditor->BoundProperty(), nullptr) << "the old property is let go before asking";
  EXPECT_EQ(FProp.ListenerCount(), 0);
  // The property starts the binding itself here; the refusal must take the editor off its list
  // again.
  FOther.AddListener(FEditor.get());
  EXPECT_EQ(FOther.ListenerCount(), 0);
  FEditor.reset();
  // Would call into the destroyed editor if the refused property had kept it as a listener.
  FOther.Changed();
}

// A property the editor does not follow cannot unbind it by saying goodbye.
TEST_F(CustomEditorBinding, ForeignUnbindIsIgnored) {
  FEditor->BindProperty(&FProp);
  FEditor->UnbindProperty(&FOther);
  EXPECT_EQ(FEditor->BoundProperty(), &FProp);
  // Unbinding by the followed property works from both ends: the editor forgets it, and its
  // listener list is emptied.
  FEditor->UnbindProperty(&FProp);
  EXPECT_EQ(FEditor->BoundProperty(), nullptr);
  EXPECT_EQ(FProp.ListenerCount(), 0);
}

// The write reports a change: the editor reloads once, after the write. A frame never
// shown reloads right after; a shown one through the posted event.
TEST_F(CustomEditorBinding, ChangeDuringTheWriteReloadsOnceAfterwards) {
  FEditor->BindProperty(&FProp);
  FEditor->Edit->setText(QStringLiteral("5"));
  // Clears the load made by binding, so that the loads caused by the write are counted alone.
  FEditor->Loads = 0;
  // Runs SaveToProperty, SetValueText and Changed in turn. The notice arrives while Saving() is
  // true, so it is noted and the reload runs once the write has returned.
  FEditor->WriteValue();
  EXPECT_EQ(FProp.Writes, QStringList{QStringLiteral("5")});
  EXPECT_EQ(FEditor->Loads, 1);
  EXPECT_EQ(FEditor->LoadsWhileSaving, 0);
  EXPECT_FALSE(FEditor->ReloadPending());

  QWidget window;
  // Puts the editor into a shown window, which moves the put-off reload from right after the write
  // to a posted event.
  FEditor->SetParent(&window);
  window.show();
  QApplication::processEvents();
  FEditor->Edit->setText(QStringLiteral("6"));
  FEditor->Loads = 0;
  FEditor->CommitValue(true);
  EXPECT_EQ(FEditor->Loads, 0) << "not inside the write, not before the event";
  EXPECT_TRUE(FEditor->ReloadPending());
  // Must merge with the reload already due; together they give one load, not two.
  FProp.Notify(5);  // a second change while the reload is due
  QApplication::processEvents();
  // A second round, so that a further reload posted during the first would also show up in the
  // count.
  QApplication::processEvents();
  EXPECT_EQ(FEditor->Loads, 1);
  EXPECT_EQ(FEditor->LoadsWhileSaving, 0);
  EXPECT_FALSE(FEditor->ReloadPending());

  // the reload due is dropped when the editor is unbound before the event arrives
  FEditor->CommitValue(true);
  FEditor->BindProperty(nullptr);
  FEditor->Loads = 0;
  QApplication::processEvents();
  EXPECT_EQ(FEditor->Loads, 0);
  // The window is destroyed at the end of this test, before the fixture's unique_ptr; as the
  // parent it would delete the editor, and the pointer would then delete it again.
  FEditor->SetParent(nullptr);
}

TEST_F(CustomEditorBinding, FailuresRestoreTheCounterAndSavingFlag) {
  FEditor->BindProperty(&FProp);
  FEditor->Edit->setText(QStringLiteral("bad"));
  FEditor->Loads = 0;
  // The exception has to leave CommitValue, yet on the way out the saving flag is cleared and the
  // noted reload still runs, at once because this editor was never shown.
  EXPECT_THROW(FEditor->CommitValue(true), Exception);
  EXPECT_FALSE(FEditor->Saving());
  EXPECT_EQ(FEditor->Loads, 1) << "the change it reported before refusing is shown";
  EXPECT_EQ(FEditor->Edit->text(), QStringLiteral("bad"));

  FEditor->FailLoad = true;
  // The load runs straight from the notification, so its exception travels through the property to
  // whoever changed it; the update counter must be back at zero afterwards.
  EXPECT_THROW(FProp.Changed(), Exception);
  EXPECT_FALSE(FEditor->IsUpdating());
  FEditor->FailLoad = false;

  // Called without a matching begin; a count of -1 would upset the next pair of calls.
  FEditor->EndUpdate();
  EXPECT_EQ(FEditor->UpdateCount(), 0) << "never below zero";
}

// A user's edit in a DynamicEdit editor reaches the property on Enter, on leaving, and
// (to the old property) when the editor is switched to another one while focused.
TEST_F(CustomEditorBinding, DynamicEditCommits) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* editor = new TestEditor;
  auto* elsewhere = new QLineEdit;
  layout->addWidget(editor);
  layout->addWidget(elsewhere);
  ShowActive(&window);
  editor->SetDynamicEdit(true);
  FProp.Value = QStringLiteral("1");
  FOther.Value = QStringLiteral("other");
  editor->BindProperty(&FProp);

  editor->Edit->setFocus();
  // Selects the loaded "1" so that typing replaces it; otherwise the text would become "125".
  editor->Edit->selectAll();
  QTest::keyClicks(editor->Edit, QStringLiteral("25"));
  EXPECT_TRUE(FProp.Writes.isEmpty()) << "typing alone writes nothing";
  QTest::keyClick(editor->Edit, Qt::Key_Return);
  EXPECT_EQ(FProp.Writes, QStringList{QStringLiteral("25")});

  // The cursor is at the end of "25", so the key appends and the text becomes "250".
  QTest::keyClicks(editor->Edit, QStringLiteral("0"));
  elsewhere->setFocus();
  // Losing the focus is enough to commit: the edit's FocusOut passes through the event filter,
  // with no Return pressed.
  EXPECT_EQ(FProp.Writes, QStringList({QStringLiteral("25"), QStringLiteral("250")}));

  editor->Edit->setFocus();
  QTest::keyClicks(editor->Edit, QStringLiteral("7"));
  // The pending text must be saved before the new value is loaded into the same edit; in the other
  // order "2507" would be lost or written to FOther.
  editor->BindProperty(&FOther);
  EXPECT_EQ(FProp.Writes.last(), QStringLiteral("2507")) << "the pending edit went to the old property";
  EXPECT_TRUE(FOther.Writes.isEmpty());
  EXPECT_EQ(editor->Edit->text(), QStringLiteral("other"));

  // without DynamicEdit nothing is written on a switch
  editor->SetDynamicEdit(false);
  QTest::keyClicks(editor->Edit, QStringLiteral("!"));
  // With DynamicEdit off the typed "!" is dropped, and the edit is simply loaded from the new
  // property.
  editor->BindProperty(&FProp);
  EXPECT_TRUE(FOther.Writes.isEmpty());
  QApplication::processEvents();
  editor->BindProperty(nullptr);
}

// Kind 6 goes up the parents at once until one answers.
TEST(CustomEditorLayoutRequest, GoesUpUntilAnswered) {
  Container top(nullptr, true);
  auto* answering = new Container(&top, true);
  auto* silent = new Container(answering, false);
  auto* editor = new TestEditor(silent);
  TestProperty prop;
  editor->BindProperty(&prop);
  // Handled before Notify returns, so the counts can be read without running the event loop.
  prop.Notify(6);
  EXPECT_EQ(silent->Requests, 1);
  EXPECT_EQ(answering->Requests, 1);
  EXPECT_EQ(top.Requests, 0) << "answered below";
  EXPECT_EQ(editor->Loads, 1) << "a layout change is no value change";

  auto* unanswered = new TestEditor(new Container(nullptr, false));
  unanswered->PropertyNotify(&prop, 6);  // nobody answers: nothing happens
  // Deleting the container deletes the editor in it as well.
  delete unanswered->parentWidget();
}

// --- focus, painting, hint ---

TEST(CustomEditorPaint, FocusAndStatusFrames) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* editor = new TestEditor;
  auto* elsewhere = new QLineEdit;
  layout->addWidget(editor);
  layout->addWidget(elsewhere);
  window.resize(400, 100);
  ShowActive(&window);
  // Gives the focus to the other edit first, so the pixel below shows the plain background to
  // compare with.
  elsewhere->setFocus();
  QApplication::processEvents();
  const QColor face = editor->palette().color(QPalette::Window);
  EXPECT_FALSE(editor->Focused());
  EXPECT_EQ(editor->grab().toImage().pixelColor(1, 1), face);

  editor->Edit->setFocus();
  EXPECT_TRUE(editor->Focused());
  QImage focused = editor->grab().toImage();
  EXPECT_EQ(focused.pixelColor(1, 1), QColor(200, 200, 200)) << "the title area takes the focus colour";

  editor->SetDrawStatus(true);
  // Kept for the reference comparison at the end; it is taken before the colour changes, so it
  // shows the red frame together with the focus colour.
  QImage status = editor->grab().toImage();
  // Half the height above the 2-pixel bottom line, so the side pixels are read well away from the
  // corners.
  const int middle = (editor->height() - 2) / 2;
  EXPECT_EQ(status.pixelColor(0, middle), QColor(255, 0, 0));
  EXPECT_EQ(status.pixelColor(editor->width() - 1, middle), QColor(255, 0, 0));
  EXPECT_EQ(status.pixelColor(editor->width() / 2, 0), QColor(255, 0, 0));
  editor->SetStatusColor(QColor(0, 0, 255));
  EXPECT_EQ(editor->grab().toImage().pixelColor(0, middle), QColor(0, 0, 255));

  elsewhere->setFocus();
  EXPECT_FALSE(editor->Focused());
  editor->SetDrawStatus(false);
  EXPECT_EQ(editor->grab().toImage().pixelColor(0, middle), face);
  EXPECT_TRUE(kvtest::CompareWithReference(status, QStringLiteral("customeditor_status")));
}

TEST(CustomEditorHint, ShowsForThreeSecondsAndHides) {
  QWidget window;
  auto* editor = new TestEditor(&window);
  ShowActive(&window);
  editor->ShowErrorHint(QStringLiteral("Ограничение значения"), QStringLiteral("от 0 до 10"));
  EXPECT_TRUE(editor->ErrorHintVisible());
  // QToolTip holds one text for the whole application, so this reads what is on display and not
  // something kept in the editor.
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Ограничение значения")));
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("от 0 до 10")));
  editor->HideErrorHint();
  EXPECT_FALSE(editor->ErrorHintVisible());
  // The editor's own flag drops at once, but Qt takes the tooltip down after a short delay, so
  // this waits for up to a second.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 1000));

  editor->ShowErrorHint(QStringLiteral("a<b"), QStringLiteral("c&d"));
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("a&lt;b"))) << "texts are not markup";
  // Halfway through the three seconds the hint must still be there. The wait below allows 3000 ms
  // more, so hiding, due after about another 1500, has ample room on a slow machine.
  QTest::qWait(1500);
  EXPECT_TRUE(editor->ErrorHintVisible());
  EXPECT_TRUE(QTest::qWaitFor([editor] { return !editor->ErrorHintVisible(); }, 3000));
}

}  // namespace customeditor_test
