// The configurator's alignment bracket, layout requests up the parents, the row class
// registry and the property list editor: rows, column widths, in-place editors writing
// what the user types or chooses into the property.

#include "ui/kv_inplacepropedit.h"
#include "ui/kv_multylinetextpropertyitem.h"
#include "ui/kv_propeditcombo.h"
#include "ui/kv_propedittext.h"
#include "ui/kv_propertylisteditor.h"
#include "ui/kv_propertyitem.h"
#include "ui/kv_propitemclassfactory.h"
#include "ui/kv_uiconfigurator.h"

#include "core/kv_property.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "platform/sysutils.h"
#include "ui/kv_msgbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QDir>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTimer>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace propertygrid_test {

// --- configurator ---

struct TConfiguratorFixture : ::testing::Test {
  QWidget Panel;
  // Constructing the layout with Panel as parent installs it there and makes Panel its owner, so
  // the fixture never deletes it.
  QVBoxLayout* Layout = new QVBoxLayout(&Panel);
  TkvUIConfigurator Config;
  TkvUIRootControl* Root = nullptr;
  void SetUp() override {
    Root = Config.RootControls()->Add();
    Root->SetControl(&Panel);
  }
  // True only when painting and layout are both off. One of them coming back is enough to make it
  // false.
  bool Suspended() const { return !Panel.updatesEnabled() && !Layout->isEnabled(); }
};

TEST_F(TConfiguratorFixture, NestedBracketsLockOnceAndOnlyOutermostEndUnlocks) {
  Config.BeginUpdate();
  Config.BeginUpdate();
  // The root counts its own locks, not the brackets: two BeginUpdate calls still give it one lock,
  // which the second EndUpdate takes off.
  EXPECT_EQ(Root->LockCount(), 1);
  EXPECT_TRUE(Suspended());
  Config.EndUpdate();
  EXPECT_TRUE(Suspended());
  Config.EndUpdate();
  EXPECT_EQ(Root->LockCount(), 0);
  EXPECT_FALSE(Suspended());
  // An extra end neither goes negative nor unlocks a later bracket.
  Config.EndUpdate();
  EXPECT_EQ(Config.UpdateCount(), 0);
  // Had the surplus end taken the count to -1, this begin would only bring it back to 0 and the
  // panel would stay unlocked.
  Config.BeginUpdate();
  EXPECT_TRUE(Suspended());
  Config.EndUpdate();
}

TEST_F(TConfiguratorFixture, UpdateRunsTheStepInsideTheBracketAndUnlocksWhenItRaises) {
  int calls = 0;
  Config.SetOnUpdate([&](TkvUIConfigurator*) {
    ++calls;
    EXPECT_TRUE(Suspended());
    // The step leaves by an exception, so Update has to close its bracket on the way out and still
    // pass the exception to the caller.
    throw Exception(QStringLiteral("сбой"));
  });
  EXPECT_THROW(Config.Update(), Exception);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Config.UpdateCount(), 0);
  EXPECT_FALSE(Suspended());
}

TEST(UIConfigurator, UpdateWithoutRootsOnlyRaisesTheEvent) {
  TkvUIConfigurator config;
  int calls = 0;
  config.SetOnUpdate([&](TkvUIConfigurator* sender) {
    EXPECT_EQ(sender, &config);
    // Update opens its own bracket around the handler, so the count is already 1 here even though
    // there is no root to lock.
    EXPECT_EQ(sender->UpdateCount(), 1);
    ++calls;
  });
  config.Update();
  EXPECT_EQ(calls, 1);
}

TEST(UIConfigurator, RootLockedWithoutControlAndControlSwappedWhileLocked) {
  TkvUIConfigurator config;
  TkvUIRootControl* root = config.RootControls()->Add();
  config.BeginUpdate();  // nothing to lock yet
  QWidget a;
  // A control assigned inside an open bracket has to be locked at once, because the BeginUpdate
  // that would have locked it has already run.
  root->SetControl(&a);
  EXPECT_FALSE(a.updatesEnabled());
  QWidget b;
  // The swap must release the old control as well as lock the new one: EndUpdate later reaches
  // only the control the root holds then, and a would stay frozen.
  root->SetControl(&b);
  EXPECT_TRUE(a.updatesEnabled());
  EXPECT_FALSE(b.updatesEnabled());
  config.EndUpdate();
  EXPECT_TRUE(b.updatesEnabled());
}

// A widget that answers layout requests as told and counts them.
class TAnswering : public QWidget {
public:
  using QWidget::QWidget;
  // Zero counts as no answer and lets the walk continue to the parent; a nonzero value ends it.
  int Answer = 0;
  int Asked = 0;

protected:
  bool event(QEvent* e) override {
    if (e->type() == TkvLayoutRequestEvent::EventType()) {
      ++Asked;
      static_cast<TkvLayoutRequestEvent*>(e)->SetResult(Answer);
      // The event is reported as handled even when Answer is 0, so the caller has to judge by the
      // result stored in the event.
      return true;
    }
    return QWidget::event(e);
  }
};

TEST(RequestParentLayout, WalksUpPastSilentAndWindowlessParentsUntilOneAnswers) {
  TAnswering top;
  top.Answer = 1;
  auto* middle = new TAnswering(&top);  // answers 0: the walk goes on
  auto* child = new TAnswering(middle);
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  // The request goes child (0), middle (0), top (1), so each widget is asked once and the call
  // returns true.
  EXPECT_TRUE(RequestParentLayout(child, true));
  EXPECT_EQ(child->Asked, 1);
  EXPECT_EQ(middle->Asked, 1);
  EXPECT_EQ(top.Asked, 1);
  // Without walking up, only the control itself is asked.
  EXPECT_FALSE(RequestParentLayout(child, false));
  // The child answered 0 and its parent was not tried, so the count is still the 1 left by the
  // first walk.
  EXPECT_EQ(middle->Asked, 1);

  // A control without a window is skipped, its parent asked.
  auto* lonely = new TAnswering(&top);
  lonely->setAttribute(Qt::WA_DontShowOnScreen);
  // A child added to a parent that is already on screen gets no window until it is shown itself;
  // the rest of the test depends on that state.
  ASSERT_FALSE(lonely->testAttribute(Qt::WA_WState_Created));
  // Had lonely been asked, this answer would have ended the walk there. Its count of 0 and the
  // second request at top prove that it was passed over.
  lonely->Answer = 1;
  EXPECT_TRUE(RequestParentLayout(lonely, true));
  EXPECT_EQ(lonely->Asked, 0);
  EXPECT_EQ(top.Asked, 2);
  EXPECT_FALSE(RequestParentLayout(nullptr, true));
}

// --- property model ---

const KVG_PROP_GROUP TestGroup{"Общие", ""};
const KVG_PROP NameInfo{"name", "Имя", &TestGroup};
// Notes and Name are both TTextProperty objects in the grid tests, so this key alone gives Notes
// its multi-line row.
const KVG_PROP NotesInfo{"mltext", "Примечание", &TestGroup};
const KVG_PROP WidthInfo{"width", "Ширина", &TestGroup};
const KVG_PROP StyleInfo{"style", "Стиль", &TestGroup};

class TTextProperty : public TkvProperty {
public:
  explicit TTextProperty(const KVG_PROP* info = &NameInfo) : Info(info) {}
  const KVG_PROP* Info;
  QString Value;
  bool Locked = false;
  // Counts accepted writes only, which lets a test tell a value that was saved twice from one
  // saved once.
  int Writes = 0;
  const KVG_PROP* GetPropInfo() const override { return Info; }
  QString GetValueText() const override { return Value; }
  bool IsReadOnly() const override { return Locked; }
  void SetValueText(const QString& text) override {
    // A text with '#' plays the refused value. The exception comes before the counter and the
    // value are touched, so a failed write leaves both as they were.
    if (text.contains(QLatin1Char('#'))) throw Exception(QStringLiteral("Недопустимое значение"));
    ++Writes;
    Value = text;
    // Listeners are told only after Value holds the new text, so one that reads it back gets the
    // new value. Tests that assign Value directly skip this notification.
    Changed();
  }
};
// Adds nothing to its base; it exists to test how the factory treats a class and its ancestor.
class TDerivedProperty : public TTextProperty {};
class TOtherProperty : public TkvProperty {
public:
  // Shares the key "mltext" with the notes property but is no TTextProperty, so only a
  // registration by key can match it.
  const KVG_PROP* GetPropInfo() const override { return &NotesInfo; }
};

// A number: a text that is not one raises and writes nothing.
class TNumberProperty : public TkvProperty {
public:
  double Value = 1.5;
  int Writes = 0;
  const KVG_PROP* GetPropInfo() const override { return &WidthInfo; }
  QString GetValueText() const override { return QString::number(Value); }
  void SetValueText(const QString& text) override {
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The message carries the refused text, so a test can compare the reported error word for
    // word.
    if (!ok) throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    ++Writes;
    Value = value;
    Changed();
  }
};

// A choice of Count entries "Вариант <i>"; Current outside them is no entry.
class TChoiceProperty : public TkvProperty {
public:
  explicit TChoiceProperty(int count = 5) : Count(count) {}
  int Count;
  // Values outside 0 to Count - 1 are allowed: the value text is then empty and the list index -1.
  int Current = 1;
  int Writes = 0;
  const KVG_PROP* GetPropInfo() const override { return &StyleInfo; }
  // This key gives the row a combo box when neither the row nor an event supplies an editor.
  QString GetEditorKey() const override { return QString::fromUtf8(KvPropEditorSelect); }
  QString GetValueText() const override { return Current >= 0 && Current < Count ? Caption(Current) : QString(); }
  // Text is ignored on purpose here: a choice changes only through SelectIndex.
  void SetValueText(const QString&) override {}
  void FillValueList(QStringList* list, int& index) override {
    // The list may be null, in which case only the current index is filled in.
    if (list)
      for (int i = 0; i < Count; ++i) *list << Caption(i);
    // With 7 entries, a Current of 6 gives 6, while 99 gives -1, meaning that nothing is selected.
    index = Current >= 0 && Current < Count ? Current : -1;
  }
  void SelectIndex(const QStringList&, int index) override {
    // An index of -1 means no entry was chosen. Returning here keeps a value that is not in the
    // list from being overwritten.
    if (index < 0) return;
    ++Writes;
    Current = index;
    Changed();
  }
  static QString Caption(int i) { return QStringLiteral("Вариант %1").arg(i); }
};

const TkvPropClass TextClass{"TTextProperty", nullptr, &KvPropIsInstance<TTextProperty>};
// The second member names the ancestor class. Through this link a registration for TextClass can
// replace an earlier one for DerivedClass.
const TkvPropClass DerivedClass{"TDerivedProperty", &TextClass, &KvPropIsInstance<TDerivedProperty>};

// Rows that say which creator made them.
class TTaggedItem : public TkvPropertyItem {
public:
  TTaggedItem(TkvPropertyItems* owner, int tag) : TkvPropertyItem(owner), Tag(tag) {}
  int Tag;
};
TkvPropItemCreator Tagged(int tag) {
  // The row is made without an owner, so whoever calls the creator must take it over: TagOf
  // deletes it, a grid adds it to its rows. The tag is captured by value because the creator
  // outlives this call.
  return [tag](TkvPropertyListEditor*, TkvProperty*) { return new TTaggedItem(nullptr, tag); };
}
int TagOf(const TkvPropItemClassFactory& f, TkvProperty* p) {
  std::unique_ptr<TkvPropertyItem> item(f.CreateItem(nullptr, p));
  auto* tagged = dynamic_cast<TTaggedItem*>(item.get());
  // Zero stands both for no row at all and for a row that none of the tagged creators made, so
  // real tags start at 1.
  return tagged ? tagged->Tag : 0;
}

TEST(PropItemClassFactory, FirstEntryInOrderByClassOrAncestorOrKeyWins) {
  TkvPropItemClassFactory f;
  TTextProperty text;
  TDerivedProperty derived;
  TOtherProperty other;                            // key "mltext"
  TTextProperty notes(&NotesInfo);                 // a text property with the key "mltext"
  f.Register(nullptr, QStringLiteral("MLTEXT"), Tagged(1));
  f.Register(&TextClass, QString(), Tagged(2));
  f.Register(&DerivedClass, QString(), Tagged(3));  // not an ancestor of TextClass: both stay
  EXPECT_EQ(f.Count(), 3);
  struct {
    TkvProperty* Property;
    // The derived property gets 2, because the TextClass entry stands before its own. The notes
    // property matches the key entry and the TextClass entry and gets 1, the earlier one. "MLTEXT"
    // matches "mltext", so case does not count in keys.
    int Tag;
  } cases[] = {{&text, 2}, {&derived, 2}, {&other, 1}, {&notes, 1}, {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(TagOf(f, c.Property), c.Tag) << c.Tag;
}

TEST(PropItemClassFactory, RegisteringReplacesDescendantsAndTheSameKey) {
  TkvPropItemClassFactory f;
  TDerivedProperty derived;
  TOtherProperty other;
  f.Register(&DerivedClass, QString(), Tagged(1));
  f.Register(nullptr, QStringLiteral("color"), Tagged(2));
  f.Register(nullptr, QStringLiteral("mltext"), Tagged(5));
  // an ancestor's registration drops the descendant's; "COLOR" replaces "color"
  f.Register(&TextClass, QString(), Tagged(3));
  f.Register(nullptr, QStringLiteral("COLOR"), Tagged(4));
  // The order goes from derived, color, mltext to color, mltext, text and then to mltext, text,
  // COLOR: a replaced entry is removed and the new one goes to the end.
  ASSERT_EQ(f.Count(), 3);
  EXPECT_EQ(f.Entry(0).PropertyKey, QStringLiteral("mltext"));
  EXPECT_EQ(f.Entry(1).PropertyClass, &TextClass);
  EXPECT_EQ(f.Entry(2).PropertyKey, QStringLiteral("COLOR"));
  EXPECT_EQ(TagOf(f, &derived), 3);
  EXPECT_EQ(TagOf(f, &other), 5);
  // a descendant's registration leaves the ancestor's
  f.Register(&DerivedClass, QString(), Tagged(6));
  EXPECT_EQ(f.Count(), 4);
  // The new entry for DerivedClass stands behind the one for TextClass, which also matches and is
  // found first.
  EXPECT_EQ(TagOf(f, &derived), 3);
  // ignored: no creator, or neither class nor key
  f.Register(&TextClass, QString(), TkvPropItemCreator());
  f.Register(nullptr, QString(), Tagged(9));
  // A registration with an empty creator does not remove the existing TextClass entry either, so
  // all four remain.
  EXPECT_EQ(f.Count(), 4);
}

TEST(PropertyItem, ForgetsItsPropertyWhenThePropertyGoes) {
  TkvPropertyItems rows;
  // The row belongs to the collection passed here, so the test must not delete it.
  auto* item = new TkvPropertyItem(&rows);
  {
    TTextProperty p;
    item->SetProperty(&p);
    // The row listens to its property, and this is how it learns that the property is being
    // destroyed.
    EXPECT_EQ(p.ListenerCount(), 1);
  }
  // The property died at the end of the block. A pointer kept by the row would make ValueText read
  // a destroyed object.
  EXPECT_EQ(item->Property(), nullptr);
  EXPECT_EQ(item->ValueText(), QString());
}

// --- the grid ---

// Shows the window and gives `focus` the input focus in it.
void ShowFocused(QWidget* window, QWidget* focus) {
  window->show();
  window->activateWindow();
  // Focus takes effect only in an active window, so the wait has to come before setFocus. A failed
  // assertion here leaves this helper, not the calling test.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  focus->setFocus();
}

// A shown, focused grid of a text, a multi-line text, a number and a choice row.
struct TGridFixture : ::testing::Test {
  // Declared first and so destroyed last: the properties go while their rows still exist, which
  // works because a row drops a property that is destroyed.
  std::unique_ptr<TkvPropertyListEditor> Grid = std::make_unique<TkvPropertyListEditor>();
  TTextProperty Name;
  TTextProperty Notes{&NotesInfo};
  TNumberProperty Width;
  TChoiceProperty Style;
  QStringList Errors;
  TkvMessageAnswerer Saved;

  void SetUp() override {
    // The answerer is shared by the whole program and this one captures the fixture, so TearDown
    // must put the previous one back. Messages land in Errors and are answered with Ok at once.
    Saved = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&,
                                        QMessageBox::StandardButtons) {
      Errors << text;
      return int(QMessageBox::Ok);
    });
    // Must precede SetProperties: the class of a row is chosen when the row is created.
    RegisterMultiLineTextEditor();
    Name.Value = QStringLiteral("Корпус 1");
    Notes.Value = QStringLiteral("строка 1\nстрока 2");
    // This order fixes the row numbers used throughout: 0 Name, 1 Notes, 2 Width, 3 Style.
    Grid->SetProperties({&Name, &Notes, &Width, &Style});
    Grid->resize(400, Grid->GetRowsHeight());
    ShowFocused(Grid.get(), Grid.get());
  }
  void TearDown() override { SetKvMessageAnswerer(Saved); }

  QLineEdit* EditorLine() const {
    // Null both when no editor is open and when the open one is of another kind, as on the choice
    // row.
    auto* editor = qobject_cast<TkvPropEditText*>(Grid->Editor());
    return editor ? editor->Edit() : nullptr;
  }
  TkvPropComboBox* EditorCombo() const {
    auto* editor = qobject_cast<TkvPropEditCombo*>(Grid->Editor());
    return editor ? editor->ComboBox() : nullptr;
  }
  // Latin text only: the test library types characters through their key codes.
  void Type(const QString& text) {
    QLineEdit* line = EditorLine();
    ASSERT_NE(line, nullptr);
    // Without the selection the typed characters would be inserted into the old text instead of
    // replacing it.
    line->selectAll();
    QTest::keyClicks(line, text);
  }
  // Editors closed so far are really gone.
  int LiveEditors() {
    // Closed editors are deleted later, not at once, and an ordinary processEvents call from a
    // test does not carry out such deletions. They have to be sent explicitly before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return static_cast<int>(Grid->findChildren<TkvInplacePropEdit*>().size());
  }
};

TEST_F(TGridFixture, RowsFollowThePropertiesAndAnEmptyGridStillHasOneRow) {
  EXPECT_EQ(Grid->RowCount(), 4);
  EXPECT_EQ(Grid->model()->index(0, 0).data().toString(), QStringLiteral("Имя"));
  EXPECT_EQ(Grid->model()->index(2, 1).data().toString(), QStringLiteral("1.5"));
  // every row shows whole at the height the panel asks for
  EXPECT_EQ(Grid->CellRect(1, 3).bottom() + 1 + Grid->GridLineWidth() + 2 * Grid->frameWidth(),
            Grid->GetRowsHeight());
  Grid->Clear();
  EXPECT_EQ(Grid->GetItemCount(), 0);
  // An empty grid keeps one blank row, so GetItemCount, not RowCount, tells how many properties
  // there are.
  EXPECT_EQ(Grid->RowCount(), 1);
  EXPECT_EQ(Grid->Row(), 0);
  EXPECT_EQ(Grid->GetCurrentItem(), nullptr);
  Grid->UpdateEditor();  // nothing to edit on the empty row
  EXPECT_EQ(Grid->Editor(), nullptr);
  // three properties in one update: three rows, the row count set once at the end
  Grid->BeginUpdate();
  Grid->AddProperty(&Name);
  Grid->AddProperty(nullptr);
  Grid->AddProperty(&Width);
  Grid->AddProperty(&Style);
  // Still the single row of the empty grid, because the bracket is open. The null property adds no
  // row, so EndUpdate brings the count to 3 and Style lands on row 2.
  EXPECT_EQ(Grid->RowCount(), 1);
  Grid->EndUpdate();
  EXPECT_EQ(Grid->RowCount(), 3);
  EXPECT_EQ(Grid->GetItemAt(2)->Property(), &Style);
}

TEST(PropertyListEditor, ColumnsShareTheClientWidthLessTheGridLines) {
  TkvPropertyListEditor grid;
  EXPECT_EQ(grid.ColWidth(0), TkvPropertyListEditor::DefaultColWidth);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  const struct {
    // Two pixels go to the grid lines, the left column takes half of the rest rounded down and the
    // right one what remains: 301 - 2 = 299 gives 149 and 150, and 3 - 2 = 1 gives 0 and 1.
    int Client, Left, Right;
  } cases[] = {{301, 149, 150}, {300, 149, 149}, {302, 150, 150}, {3, 0, 1}};
  for (const auto& c : cases) {
    // Resizing sets the outer size, so the frame is added on both sides to make the client area
    // exactly c.Client wide.
    grid.resize(c.Client + 2 * grid.frameWidth(), 100);
    ASSERT_EQ(grid.viewport()->width(), c.Client);
    EXPECT_EQ(grid.ColWidth(0), c.Left) << c.Client;
    EXPECT_EQ(grid.ColWidth(1), c.Right) << c.Client;
  }
  // a column dragged wider is put back
  grid.setColumnWidth(0, 250);
  // The last case left a client width of 3, so 0 and 1 are the widths to return to.
  EXPECT_EQ(grid.ColWidth(0), 0);
  EXPECT_EQ(grid.ColWidth(1), 1);
}

TEST_F(TGridFixture, TypedValueAndEnterWritesAndMovesToTheNextRow) {
  Grid->SetRow(0);
  ASSERT_NE(EditorLine(), nullptr);
  EXPECT_EQ(Grid->EditorRow(), 0);
  EXPECT_EQ(EditorLine()->text(), QStringLiteral("Корпус 1"));
  // Opening an editor selects its whole text, so a user who starts typing replaces the value.
  EXPECT_EQ(EditorLine()->selectedText(), EditorLine()->text());
  EXPECT_TRUE(EditorLine()->hasFocus());
  // the editor covers the value cell
  EXPECT_EQ(Grid->Editor()->geometry(), Grid->CellRect(1, 0));
  Type(QStringLiteral("Sklad"));
  EXPECT_EQ(Name.Writes, 0);  // nothing written before Enter
  // Enter saves inside the key handler but only posts the move to the next row. That is why the
  // write is checked before processEvents and the row after it.
  QTest::keyClick(EditorLine(), Qt::Key_Return);
  EXPECT_EQ(Name.Writes, 1);
  EXPECT_EQ(Name.Value, QStringLiteral("Sklad"));
  QApplication::processEvents();
  EXPECT_EQ(Grid->Row(), 1);
  EXPECT_EQ(Grid->EditorRow(), 1);
  EXPECT_EQ(Name.Writes, 1);  // leaving the saved row writes it no second time
  EXPECT_EQ(EditorLine()->text(), Notes.Value);
  EXPECT_EQ(Grid->model()->index(0, 1).data().toString(), QStringLiteral("Sklad"));
}

TEST_F(TGridFixture, DownWritesByClosingTheEditorAndMovesUpGoesBack) {
  Grid->SetRow(2);
  Type(QStringLiteral("2.75"));
  // Unlike Enter, Down saves nothing by itself. It posts the move, and the value is written when
  // the move closes this editor.
  QTest::keyClick(EditorLine(), Qt::Key_Down);
  EXPECT_EQ(Width.Writes, 0);  // posted to the grid
  QApplication::processEvents();
  EXPECT_EQ(Width.Value, 2.75);
  EXPECT_EQ(Grid->Row(), 3);
  EXPECT_NE(EditorCombo(), nullptr);
  QTest::keyClick(EditorCombo(), Qt::Key_Up);
  QApplication::processEvents();
  EXPECT_EQ(Grid->Row(), 2);
  EXPECT_EQ(Style.Writes, 0);  // the arrow moved the grid, not the choice
  EXPECT_EQ(EditorLine()->text(), QStringLiteral("2.75"));
}

TEST_F(TGridFixture, EscapeBringsThePropertyTextBackAndOutsideChangesShow) {
  Grid->SetRow(0);
  Type(QStringLiteral("Other"));
  // Escape reloads the text and leaves the editor open; nothing is written.
  QTest::keyClick(EditorLine(), Qt::Key_Escape);
  EXPECT_EQ(EditorLine()->text(), QStringLiteral("Корпус 1"));
  Name.SetValueText(QStringLiteral("Цех"));
  QApplication::processEvents();
  EXPECT_EQ(EditorLine()->text(), QStringLiteral("Цех"));
  EXPECT_EQ(Grid->Row(), 0);
  // This one write is the direct SetValueText call above; neither the typed text nor the refresh
  // of the editor added another.
  EXPECT_EQ(Name.Writes, 1);
}

TEST_F(TGridFixture, RefusedValueOnEnterIsReportedAndKeptForCorrection) {
  Grid->SetRow(0);
  Type(QStringLiteral("ab#c"));
  // On Enter the exception stops at the editor: its text goes to the message answerer, the move is
  // not made and the refused text stays for correction.
  QTest::keyClick(EditorLine(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Недопустимое значение")});
  EXPECT_EQ(Name.Value, QStringLiteral("Корпус 1"));
  EXPECT_EQ(Grid->Row(), 0);
  EXPECT_EQ(EditorLine()->text(), QStringLiteral("ab#c"));
}

// Mend: the failed save raises, yet neither the editor nor its row is left behind.
TEST_F(TGridFixture, NumberRowRefusesTextRaisesAndLeavesNoEditor) {
  Grid->SetRow(2);
  Type(QStringLiteral("abc"));
  // Kept to examine the editor after it is closed. The object lives until its deferred deletion is
  // sent, so every check through this pointer must come before LiveEditors.
  TkvInplacePropEdit* failed = Grid->Editor();
  // Called from code, the move lets the failed save through to the caller, so nothing is added to
  // Errors here.
  EXPECT_THROW(Grid->SetRow(0), Exception);
  EXPECT_EQ(Width.Value, 1.5);
  EXPECT_EQ(Width.Writes, 0);
  EXPECT_EQ(Grid->Editor(), nullptr);
  EXPECT_EQ(Grid->EditorRow(), -1);
  EXPECT_EQ(failed->Item(), nullptr);
  EXPECT_EQ(failed->Property(), nullptr);
  EXPECT_FALSE(failed->isVisible());
  EXPECT_EQ(LiveEditors(), 0);
  EXPECT_EQ(Grid->GetItemCount(), 4);
  // The focus has to return to the grid, because an editor opens only while the grid has the
  // focus.
  EXPECT_TRUE(Grid->hasFocus());
  // the grid goes on: the next move opens an editor again
  Grid->SetRow(2);
  ASSERT_NE(EditorLine(), nullptr);
  EXPECT_EQ(EditorLine()->text(), QStringLiteral("1.5"));

  // by the keyboard the failure is reported, the same way nothing stays behind
  Type(QStringLiteral("abc"));
  QTest::keyClick(EditorLine(), Qt::Key_Down);
  QApplication::processEvents();
  // Exactly one message: the earlier failure was raised to the caller, and only this keyboard move
  // reports its own.
  EXPECT_EQ(Errors, QStringList{QStringLiteral("'abc' is not a valid floating point value")});
  // The row has moved on although the save failed, but no editor was opened on it.
  EXPECT_EQ(Grid->Row(), 3);
  EXPECT_EQ(Grid->Editor(), nullptr);
  EXPECT_EQ(LiveEditors(), 0);
  EXPECT_EQ(Width.Value, 1.5);
}

TEST_F(TGridFixture, ChoiceIsWrittenAtOnceAndTheWheelNeverReachesTheGrid) {
  Grid->SetRow(3);
  TkvPropComboBox* combo = EditorCombo();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(combo->count(), 5);
  // End jumps from entry 1 to the last one, 4, and the choice is written without Enter or leaving
  // the row.
  QTest::keyClick(combo, Qt::Key_End);
  EXPECT_EQ(Style.Current, 4);
  EXPECT_EQ(Style.Writes, 1);

  // the wheel over the closed box: no choice, no scrolling of the grid
  const auto wheel = [](QWidget* target, int delta) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A wheel event that its receiver ignores is passed on to the parent widget. The combo box
    // must therefore accept it even though it does nothing with it, or the grid would scroll.
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  };
  Grid->setFixedHeight(Grid->GetRowsHeight() / 2);  // the grid could scroll
  QApplication::processEvents();
  // Taken after the grid was made too low for its rows; at full height there would be nothing to
  // scroll and the later comparison would prove nothing.
  const int top = Grid->verticalScrollBar()->value();
  EXPECT_TRUE(wheel(combo, 120));
  EXPECT_TRUE(wheel(combo, -240));
  EXPECT_EQ(combo->currentIndex(), 4);
  EXPECT_EQ(Style.Current, 4);
  EXPECT_EQ(Style.Writes, 1);
  EXPECT_EQ(Grid->verticalScrollBar()->value(), top);

  // dropped down, one entry per notch, towards the user is down, kept inside the list
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(list->isVisible());
  // One notch is 120. From entry 4 this goes to 3, then 360 is three notches up to 0, and -120 is
  // one down to 1.
  EXPECT_TRUE(wheel(list->viewport(), 120));
  EXPECT_EQ(list->currentIndex().row(), 3);
  EXPECT_TRUE(wheel(list->viewport(), 360));
  EXPECT_EQ(list->currentIndex().row(), 0);
  EXPECT_TRUE(wheel(list->viewport(), -120));
  EXPECT_EQ(list->currentIndex().row(), 1);
  EXPECT_EQ(Style.Writes, 1);  // moving the highlight chooses nothing yet
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(Style.Current, 1);
  EXPECT_EQ(Style.Writes, 2);
}

TEST(PropertyListEditor, DropDownShowsAtMost25EntriesAndAValueOutsideTheListSelectsNone) {
  const struct {
    // At most 25 entries show at once, so 30 give 25 and 7 give 7. Current 99 among 7 entries and
    // -1 in an empty list both select nothing.
    int Count, Current, Visible, Selected;
  } cases[] = {{30, 2, 25, 2}, {7, 6, 7, 6}, {7, 99, 7, -1}, {0, -1, 0, -1}};
  for (const auto& c : cases) {
    TChoiceProperty choice(c.Count);
    choice.Current = c.Current;
    TkvPropertyListEditor grid;
    grid.AddProperty(&choice);
    ShowFocused(&grid, &grid);
    // Opens the editor on the current row without a move.
    grid.UpdateEditor();
    auto* editor = qobject_cast<TkvPropEditCombo*>(grid.Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ComboBox()->count(), c.Count);
    EXPECT_EQ(editor->ComboBox()->maxVisibleItems(), c.Visible) << c.Count;
    EXPECT_EQ(editor->ComboBox()->currentIndex(), c.Selected) << c.Current;
    // Closing with saving on still writes nothing in these cases, because the user changed no
    // choice.
    grid.CloseEditor(true);  // the unlisted value is not overwritten
    EXPECT_EQ(choice.Writes, 0);
    EXPECT_EQ(choice.Current, c.Current);
  }
}

TEST_F(TGridFixture, ReadOnlyDiscardsTheTypedTextAndOpensNoEditor) {
  Grid->SetRow(0);
  Type(QStringLiteral("Lost"));
  // Switching to read-only closes the editor without saving, whereas moving to another row would
  // have written the text.
  Grid->SetReadOnly(true);
  EXPECT_EQ(Grid->Editor(), nullptr);
  EXPECT_EQ(Name.Writes, 0);
  EXPECT_EQ(Name.Value, QStringLiteral("Корпус 1"));
  Grid->SetRow(1);
  EXPECT_EQ(Grid->Editor(), nullptr);
  Grid->SetReadOnly(false);
  Grid->SetRow(0);
  ASSERT_NE(EditorLine(), nullptr);
  // a read-only property gets a read-only editor and is never written
  Grid->SetRow(2);
  // The flag changes without a notification, so it is set while another row is current; the editor
  // opened next then finds it.
  Name.Locked = true;
  Grid->SetRow(0);
  EXPECT_TRUE(EditorLine()->isReadOnly());
  QTest::keyClick(EditorLine(), Qt::Key_Return);
  EXPECT_EQ(Name.Writes, 0);
}

TEST(PropertyListEditor, LeavingTheGridForAnotherControlSavesAndNoEditorOpensWithoutFocus) {
  TTextProperty name;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* grid = new TkvPropertyListEditor(&window);
  auto* other = new QLineEdit(&window);
  layout->addWidget(grid);
  layout->addWidget(other);
  grid->AddProperty(&name);
  ShowFocused(&window, grid);
  grid->SetRow(0);
  auto* editor = qobject_cast<TkvPropEditText*>(grid->Editor());
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor->Edit(), QStringLiteral("Saved"));
  // The save happens during this focus change, which is why the value is checked without
  // processing events first.
  other->setFocus();
  EXPECT_EQ(name.Value, QStringLiteral("Saved"));
  EXPECT_EQ(grid->Editor(), nullptr);
  grid->SetRow(0);  // the focus is elsewhere: no editor
  EXPECT_EQ(grid->Editor(), nullptr);
}

TEST_F(TGridFixture, EditorFollowsItsCellWhenTheGridScrolls) {
  std::vector<std::unique_ptr<TTextProperty>> more;
  for (int i = 0; i < 10; ++i) {
    more.push_back(std::make_unique<TTextProperty>());
    // The ten added rows follow the first four, so the last row is 13, far outside a grid cut to a
    // third of its height.
    Grid->AddProperty(more.back().get());
  }
  Grid->setFixedHeight(Grid->GetRowsHeight() / 3);
  QApplication::processEvents();
  Grid->SetRow(1);
  TkvInplacePropEdit* editor = Grid->Editor();
  ASSERT_TRUE(editor->isVisible());
  Grid->scrollTo(Grid->model()->index(13, 1));
  EXPECT_FALSE(editor->isVisible());
  // An editor whose cell scrolls out of sight is hidden, not closed, so text typed into it is not
  // lost and it reappears with the cell.
  EXPECT_EQ(Grid->Editor(), editor);
  Grid->scrollToTop();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->geometry(), Grid->CellRect(1, 1));
}

TEST_F(TGridFixture, EditorsComeFromTheRowTheEventsOrTheEditorKey) {
  Grid->SetRow(3);
  EXPECT_NE(qobject_cast<TkvPropEditCombo*>(Grid->Editor()), nullptr);
  Grid->SetRow(2);
  EXPECT_NE(qobject_cast<TkvPropEditText*>(Grid->Editor()), nullptr);
  // the grid's event when the row brings none
  TkvInplacePropEdit* made = nullptr;
  TkvPropertyItem* asked = nullptr;
  Grid->OnCreateEditor = [&](TkvPropertyListEditor* grid, TkvPropertyItem* item, TkvInplacePropEdit*& editor) {
    EXPECT_EQ(grid, Grid.get());
    asked = item;
    // The editor is returned through the reference parameter. It is created with the grid as
    // parent, and the grid then moves it into its viewport.
    editor = made = new TkvPropEditText(grid);
  };
  Grid->SetRow(3);
  EXPECT_EQ(asked, Grid->GetItemAt(3));
  EXPECT_EQ(Grid->Editor(), made);
  EXPECT_EQ(made->parentWidget(), Grid->viewport());
  // the row's own event comes first
  Grid->SetRow(2);
  Grid->GetItemAt(3)->OnCreateEditor = [](TkvPropertyListEditor* grid, TkvPropertyItem*, TkvInplacePropEdit*& editor) {
    editor = new TkvPropEditCombo(grid);
  };
  Grid->SetRow(3);
  // The grid's event is still set and would have made a text editor, so a combo box shows that the
  // row's event won.
  EXPECT_NE(qobject_cast<TkvPropEditCombo*>(Grid->Editor()), nullptr);
  // the grid's row event is asked before the registry
  Grid->OnCreateItem = [](TkvPropertyListEditor*, TkvProperty*, TkvPropertyItem*& item) {
    item = new TTaggedItem(nullptr, 7);
  };
  // Notes would get a multi-line row from the registry, so the tagged row proves that the event
  // was asked first. The grid then sets itself and the property on the new row.
  Grid->AddProperty(&Notes);
  auto* tagged = dynamic_cast<TTaggedItem*>(Grid->GetItemAt(4));
  ASSERT_NE(tagged, nullptr);
  EXPECT_EQ(tagged->Grid(), Grid.get());
  EXPECT_EQ(tagged->Property(), &Notes);
}

TEST_F(TGridFixture, VanishedPropertyLeavesAnEmptyRow) {
  {
    auto gone = std::make_unique<TTextProperty>();
    gone->Value = QStringLiteral("x");
    Grid->AddProperty(gone.get());
    EXPECT_EQ(Grid->model()->index(4, 1).data().toString(), QStringLiteral("x"));
    // Makes the row current, so that its property is destroyed while the grid stands on it.
    Grid->SetRow(4);
  }
  EXPECT_EQ(Grid->GetItemAt(4)->Property(), nullptr);
  EXPECT_EQ(Grid->model()->index(4, 1).data().toString(), QString());
  QApplication::processEvents();
  // The row without a property still offers a text editor, so both Enter and the later Clear must
  // cope with having no property to write to.
  Type(QStringLiteral("y"));
  QTest::keyClick(EditorLine(), Qt::Key_Return);  // nowhere to write: nothing happens
  Grid->Clear();
  EXPECT_EQ(Grid->RowCount(), 1);
  EXPECT_EQ(Grid->Editor(), nullptr);
}

// Answers the multi-line dialog once it is up: puts `text` into its memo and
// confirms, or cancels; what the memo held on arrival goes to `seen`.
void AnswerMemoDialog(bool confirm, const QString& text, QString* seen) {
  // Call this before the click that opens the dialog: the click returns only once the dialog is
  // closed, and the timer fires in the dialog's own event loop. The lambda copies its arguments
  // because this function has long returned by then; the target of `seen` must outlive the click.
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* memo = dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
    ASSERT_NE(memo, nullptr);
    *seen = memo->toPlainText();
    memo->setPlainText(text);
    if (confirm)
      dialog->accept();
    else
      dialog->reject();
  });
}

TEST_F(TGridFixture, MultiLineRowTypesInPlaceAndEditsAllLinesThroughItsButton) {
  ASSERT_NE(dynamic_cast<TkvMultyLineTextPropertyItem*>(Grid->GetItemAt(1)), nullptr);
  EXPECT_EQ(dynamic_cast<TkvMultyLineTextPropertyItem*>(Grid->GetItemAt(0)), nullptr);
  Grid->SetRow(1);
  QToolButton* button = Grid->Editor()->Button();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("..."));
  EXPECT_EQ(Grid->Editor()->AddButton(), button);  // added once

  // typed into the in-place editor and saved
  Type(QStringLiteral("one line"));
  QTest::keyClick(EditorLine(), Qt::Key_Enter);
  EXPECT_EQ(Notes.Value, QStringLiteral("one line"));
  EXPECT_EQ(Notes.Writes, 1);
  QApplication::processEvents();
  Grid->SetRow(1);
  // Enter moved the grid to the next row and closed the editor, so the old button pointer is no
  // longer valid and the new editor's button is fetched.
  button = Grid->Editor()->Button();

  // the button's dialog starts from the property's text; confirmed lines reach it
  QString seen;
  AnswerMemoDialog(true, QStringLiteral("первая\nвторая"), &seen);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(seen, QStringLiteral("one line"));
  EXPECT_EQ(Notes.Value, QStringLiteral("первая\nвторая"));
  EXPECT_EQ(Notes.Writes, 2);
  // The editor stays open during the dialog and is refreshed with the new lines.
  EXPECT_EQ(EditorLine()->text(), Notes.Value);

  // a cancelled dialog changes nothing
  AnswerMemoDialog(false, QStringLiteral("не то"), &seen);
  QTest::mouseClick(button, Qt::LeftButton);
  // The memo already held the new text when the dialog was cancelled, so this shows that only a
  // confirmed text is written.
  EXPECT_EQ(Notes.Writes, 2);

  // a refused text from the dialog is reported, the property keeps its value
  AnswerMemoDialog(true, QStringLiteral("#"), &seen);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Недопустимое значение")});
  EXPECT_EQ(Notes.Writes, 2);

  // the button sits at the right end of the value cell, with its 2-pixel margins
  QApplication::processEvents();
  const QRect cell = Grid->CellRect(1, 1);
  EXPECT_EQ(Grid->Editor()->geometry(), cell);
  // right() is the last pixel inside the button. The last pixel of the cell is at width - 1, and
  // the margin takes 2 more.
  EXPECT_EQ(button->geometry().right(), cell.width() - 1 - 2);
  EXPECT_EQ(button->geometry().top(), 2);
  EXPECT_GT(button->geometry().left(), EditorLine()->geometry().right());
  // The picture is taken after all the steps above, so a change to the values or the current row
  // in this test also changes what is compared.
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Grid.get()), QStringLiteral("propertygrid")));
}

TEST(PropertyListEditor, ButtonActionFailuresAreSwallowedAndTheValueReloaded) {
  TTextProperty name;
  name.Value = QStringLiteral("a");
  TkvPropertyListEditor grid;
  grid.AddProperty(&name);
  ShowFocused(&grid, &grid);
  grid.UpdateEditor();
  TkvInplacePropEdit* editor = grid.Editor();
  int clicks = 0;
  editor->AddButton();
  editor->OnButtonClick = [&](TkvInplacePropEdit* sender) {
    EXPECT_EQ(sender, editor);
    ++clicks;
    // Assigned directly, without notifying listeners, so the editor can learn of "b" only by
    // reloading.
    name.Value = QStringLiteral("b");
    throw Exception(QStringLiteral("сбой"));
  };
  QTest::mouseClick(editor->Button(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  // The exception does not come out of the click, and the editor still shows "a": a handler that
  // raises is followed by no reload.
  EXPECT_EQ(qobject_cast<TkvPropEditText*>(editor)->Edit()->text(), QStringLiteral("a"));
  // This handler returns normally and changes nothing, so the "b" shown afterwards comes from the
  // reload that follows a successful click.
  editor->OnButtonClick = [&](TkvInplacePropEdit*) { ++clicks; };
  QTest::mouseClick(editor->Button(), Qt::LeftButton);
  EXPECT_EQ(qobject_cast<TkvPropEditText*>(editor)->Edit()->text(), QStringLiteral("b"));
}

}  // namespace propertygrid_test
