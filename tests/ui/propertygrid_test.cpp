// The configurator's alignment bracket, layout requests up the parents, the row class
// registry and the property grid writing what the user types into its property.

#include "ui/kv_inplacepropedit.h"
#include "ui/kv_multylinetextpropertyitem.h"
#include "ui/kv_propedittext.h"
#include "ui/kv_propertygrid.h"
#include "ui/kv_propertyitem.h"
#include "ui/kv_propitemclassfactory.h"
#include "ui/kv_uiconfigurator.h"

#include "core/kv_property.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "platform/sysutils.h"
#include "ui/kv_msgbox.h"

#include <QApplication>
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
  QVBoxLayout* Layout = new QVBoxLayout(&Panel);
  TkvUIConfigurator Config;
  TkvUIRootControl* Root = nullptr;
  void SetUp() override {
    Root = Config.RootControls()->Add();
    Root->SetControl(&Panel);
  }
  bool Suspended() const { return !Panel.updatesEnabled() && !Layout->isEnabled(); }
};

TEST_F(TConfiguratorFixture, NestedBracketsLockOnceAndOnlyOutermostEndUnlocks) {
  Config.BeginUpdate();
  Config.BeginUpdate();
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
  Config.BeginUpdate();
  EXPECT_TRUE(Suspended());
  Config.EndUpdate();
}

TEST_F(TConfiguratorFixture, UpdateRunsTheStepInsideTheBracketAndUnlocksWhenItRaises) {
  int calls = 0;
  Config.SetOnUpdate([&](TkvUIConfigurator*) {
    ++calls;
    EXPECT_TRUE(Suspended());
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
  root->SetControl(&a);
  EXPECT_FALSE(a.updatesEnabled());
  QWidget b;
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
  int Answer = 0;
  int Asked = 0;

protected:
  bool event(QEvent* e) override {
    if (e->type() == TkvLayoutRequestEvent::EventType()) {
      ++Asked;
      static_cast<TkvLayoutRequestEvent*>(e)->SetResult(Answer);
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
  EXPECT_TRUE(RequestParentLayout(child, true));
  EXPECT_EQ(child->Asked, 1);
  EXPECT_EQ(middle->Asked, 1);
  EXPECT_EQ(top.Asked, 1);
  // Without walking up, only the control itself is asked.
  EXPECT_FALSE(RequestParentLayout(child, false));
  EXPECT_EQ(middle->Asked, 1);

  // A control without a window is skipped, its parent asked.
  auto* lonely = new TAnswering(&top);
  lonely->setAttribute(Qt::WA_DontShowOnScreen);
  ASSERT_FALSE(lonely->testAttribute(Qt::WA_WState_Created));
  lonely->Answer = 1;
  EXPECT_TRUE(RequestParentLayout(lonely, true));
  EXPECT_EQ(lonely->Asked, 0);
  EXPECT_EQ(top.Asked, 2);
  EXPECT_FALSE(RequestParentLayout(nullptr, true));
}

// --- property model ---

class TTextProperty : public TkvProperty {
public:
  QString Value;
  bool Locked = false;
  int Writes = 0;
  QString GetValueText() const override { return Value; }
  bool IsReadOnly() const override { return Locked; }
  void SetValueText(const QString& text) override {
    if (text.contains(QLatin1Char('#'))) throw Exception(QStringLiteral("Недопустимое значение"));
    ++Writes;
    Value = text;
    Changed();
  }
};
class TDerivedProperty : public TTextProperty {};
class TOtherProperty : public TkvProperty {};

const TkvPropClass TextClass{"TTextProperty", nullptr, &KvPropIsInstance<TTextProperty>};
const TkvPropClass DerivedClass{"TDerivedProperty", &TextClass, &KvPropIsInstance<TDerivedProperty>};

// Rows that say which factory made them.
class TTaggedItem : public TkvPropertyItem {
public:
  TTaggedItem(TkvPropertyItems* owner, int tag) : TkvPropertyItem(owner), Tag(tag) {}
  int Tag;
};
TkvPropItemFactory Tagged(int tag) {
  return [tag](TkvPropertyItems* owner) { return new TTaggedItem(owner, tag); };
}
int TagOf(const TkvPropItemClassFactory& f, const TkvProperty* p, const QString& kind) {
  TkvPropertyItems rows(nullptr);
  auto* item = dynamic_cast<TTaggedItem*>(f.CreateItem(p, kind, &rows));
  return item ? item->Tag : 0;
}

TEST(PropItemClassFactory, ClassBeatsKindAndNearestClassWins) {
  TkvPropItemClassFactory f;
  TTextProperty text;
  TDerivedProperty derived;
  TOtherProperty other;
  f.Register(nullptr, QStringLiteral("mltext"), Tagged(1));
  f.Register(&TextClass, QString(), Tagged(2));
  f.Register(&DerivedClass, QString(), Tagged(3));
  struct {
    const TkvProperty* Property;
    const char* Kind;
    int Tag;
  } cases[] = {
      {&text, "", 2},         {&text, "MLTEXT", 2},   {&derived, "", 3},
      {&other, "MlText", 1},  {&other, "color", 0},   {nullptr, "mltext", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TagOf(f, c.Property, QString::fromLatin1(c.Kind)), c.Tag) << c.Kind;
}

TEST(PropItemClassFactory, RegisteringReplacesDescendantsAndSameKindOnly) {
  TkvPropItemClassFactory f;
  TDerivedProperty derived;
  TOtherProperty other;
  f.Register(&DerivedClass, QString(), Tagged(1));
  f.Register(nullptr, QStringLiteral("mltext"), Tagged(2));
  f.Register(nullptr, QStringLiteral("color"), Tagged(5));
  f.Register(&TextClass, QStringLiteral("MLTEXT"), Tagged(3));  // drops the descendant and "mltext"
  EXPECT_EQ(f.Count(), 2);
  EXPECT_EQ(TagOf(f, &derived, QString()), 3);
  EXPECT_EQ(TagOf(f, &other, QStringLiteral("mltext")), 3);
  EXPECT_EQ(TagOf(f, &other, QStringLiteral("color")), 5);
  // Registering an ancestor's record again does not drop a sibling registered by kind.
  f.Register(&DerivedClass, QString(), Tagged(4));
  EXPECT_EQ(TagOf(f, &derived, QString()), 4);
  EXPECT_EQ(f.Count(), 3);
  // Ignored: no factory, or neither class nor kind.
  f.Register(&TextClass, QString(), TkvPropItemFactory());
  f.Register(nullptr, QString(), Tagged(9));
  EXPECT_EQ(f.Count(), 3);
}

TEST(PropertyItem, ForgetsItsPropertyWhenThePropertyGoes) {
  TkvPropertyItems rows(nullptr);
  auto* item = new TkvPropertyItem(&rows);
  {
    TTextProperty p;
    item->SetProperty(&p);
    EXPECT_EQ(p.ListenerCount(), 1);
  }
  EXPECT_EQ(item->Property(), nullptr);
  EXPECT_EQ(item->ValueText(), QString());
}

// --- the grid ---

struct TGridFixture : ::testing::Test {
  std::unique_ptr<TkvPropertyGrid> Grid = std::make_unique<TkvPropertyGrid>();
  TTextProperty Name;
  TTextProperty Notes;
  QStringList Errors;
  TkvMessageAnswerer Saved;

  void SetUp() override {
    Saved = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&,
                                        QMessageBox::StandardButtons) {
      Errors << text;
      return int(QMessageBox::Ok);
    });
    RegisterMultiLineTextEditor();
    Name.Value = QStringLiteral("Корпус 1");
    Notes.Value = QStringLiteral("строка 1\nстрока 2");
    Grid->AddProperty(QStringLiteral("Имя"), &Name);
    Grid->AddProperty(QStringLiteral("Примечание"), &Notes, QStringLiteral("mltext"));
    Grid->resize(400, 200);
    Grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Grid.get()));
  }
  void TearDown() override { SetKvMessageAnswerer(Saved); }

  QLineEdit* EditorLine() {
    auto* editor = qobject_cast<TkvPropEditText*>(Grid->InplaceEditor());
    return editor ? editor->Edit() : nullptr;
  }
  // Latin text only: the test library types characters through their key codes.
  void Type(const QString& text) {
    QLineEdit* line = EditorLine();
    line->selectAll();
    QTest::keyClicks(line, text);
  }
};

TEST_F(TGridFixture, TypedTextReachesThePropertyOnEnterAndTheRowShowsIt) {
  Grid->EditRow(0);
  ASSERT_NE(EditorLine(), nullptr);
  EXPECT_EQ(EditorLine()->text(), QStringLiteral("Корпус 1"));
  Type(QStringLiteral("Sklad"));
  EXPECT_EQ(Name.Writes, 0);  // nothing written before the commit
  QTest::keyClick(EditorLine(), Qt::Key_Return);
  EXPECT_EQ(Name.Writes, 1);
  EXPECT_EQ(Name.Value, QStringLiteral("Sklad"));
  EXPECT_EQ(Grid->topLevelItem(0)->text(1), QStringLiteral("Sklad"));

  // Escape brings the property's value back and writes nothing.
  Type(QStringLiteral("Other"));
  QTest::keyClick(EditorLine(), Qt::Key_Escape);
  EXPECT_EQ(EditorLine()->text(), QStringLiteral("Sklad"));
  EXPECT_EQ(Name.Writes, 1);

  // A change made elsewhere shows in the row and in the open editor.
  Name.SetValueText(QStringLiteral("Цех"));
  EXPECT_EQ(Grid->topLevelItem(0)->text(1), QStringLiteral("Цех"));
  EXPECT_EQ(EditorLine()->text(), QStringLiteral("Цех"));
}

TEST_F(TGridFixture, RefusedValueIsReportedAndKeptForCorrection) {
  Grid->EditRow(0);
  Type(QStringLiteral("ab#c"));
  QTest::keyClick(EditorLine(), Qt::Key_Return);
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Недопустимое значение")});
  EXPECT_EQ(Name.Value, QStringLiteral("Корпус 1"));
  EXPECT_EQ(EditorLine()->text(), QStringLiteral("ab#c"));
}

TEST_F(TGridFixture, ReadOnlyPropertyGetsAReadOnlyEditorAndIsNeverWritten) {
  Name.Locked = true;
  Grid->EditRow(0);
  EXPECT_TRUE(EditorLine()->isReadOnly());
  QTest::keyClick(EditorLine(), Qt::Key_Return);
  EXPECT_EQ(Name.Writes, 0);
}

TEST_F(TGridFixture, CurrentRowGetsTheEditorAndAVanishedPropertyLeavesAnEmptyRow) {
  Grid->setCurrentItem(Grid->topLevelItem(1));
  EXPECT_EQ(Grid->EditedRow(), 1);
  EXPECT_EQ(EditorLine()->text(), Notes.Value);
  {
    auto gone = std::make_unique<TTextProperty>();
    gone->Value = QStringLiteral("x");
    Grid->AddProperty(QStringLiteral("Временное"), gone.get());
    EXPECT_EQ(Grid->topLevelItem(2)->text(1), QStringLiteral("x"));
  }
  EXPECT_EQ(Grid->Row(2)->Property(), nullptr);
  EXPECT_EQ(Grid->topLevelItem(2)->text(1), QString());
  Grid->EditRow(2);
  QTest::keyClicks(EditorLine(), QStringLiteral("y"));
  QTest::keyClick(EditorLine(), Qt::Key_Return);  // nowhere to write: nothing happens
  Grid->ClearProperties();
  EXPECT_EQ(Grid->RowCount(), 0);
  EXPECT_EQ(Grid->InplaceEditor(), nullptr);
}

// Answers the multi-line dialog once it is up: puts `text` into its memo and
// confirms, or cancels; what the memo held on arrival goes to `seen`.
void AnswerMemoDialog(bool confirm, const QString& text, QString* seen) {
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
  ASSERT_NE(dynamic_cast<TkvMultyLineTextPropertyItem*>(Grid->Row(1)), nullptr);
  EXPECT_EQ(dynamic_cast<TkvMultyLineTextPropertyItem*>(Grid->Row(0)), nullptr);
  Grid->EditRow(1);
  QToolButton* button = Grid->InplaceEditor()->EllipsisButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("..."));
  EXPECT_EQ(Grid->InplaceEditor()->AddEllipsisButton(), button);  // added once

  // Typed into the in-place editor and committed.
  Type(QStringLiteral("one line"));
  QTest::keyClick(EditorLine(), Qt::Key_Enter);
  EXPECT_EQ(Notes.Value, QStringLiteral("one line"));
  EXPECT_EQ(Notes.Writes, 1);

  // The button's dialog starts from the property's text; confirmed lines reach it.
  QString seen;
  AnswerMemoDialog(true, QStringLiteral("первая\nвторая"), &seen);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(seen, QStringLiteral("one line"));
  EXPECT_EQ(Notes.Value, QStringLiteral("первая\nвторая"));
  EXPECT_EQ(Notes.Writes, 2);
  EXPECT_EQ(EditorLine()->text(), Notes.Value);
  EXPECT_EQ(Grid->topLevelItem(1)->text(1), Notes.Value);

  // A cancelled dialog changes nothing.
  AnswerMemoDialog(false, QStringLiteral("не то"), &seen);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(Notes.Value, QStringLiteral("первая\nвторая"));
  EXPECT_EQ(Notes.Writes, 2);

  // A refused text from the dialog is reported, the property keeps its value.
  AnswerMemoDialog(true, QStringLiteral("#"), &seen);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Недопустимое значение")});
  EXPECT_EQ(Notes.Writes, 2);

  // The editor sits in the value cell of its row, its button at the right end.
  QApplication::processEvents();
  const QRect cell = Grid->visualItemRect(Grid->topLevelItem(1));
  const QRect editor(Grid->InplaceEditor()->mapTo(Grid->viewport(), QPoint(0, 0)), Grid->InplaceEditor()->size());
  EXPECT_TRUE(cell.contains(editor.center()));
  EXPECT_GT(editor.left(), Grid->columnWidth(0) - 2);
  EXPECT_TRUE(button->isVisible());
  EXPECT_GT(button->mapTo(Grid->InplaceEditor(), QPoint(0, 0)).x(), EditorLine()->geometry().right());
  EXPECT_TRUE(kvtest::CompareWithReference(Grid->grab().toImage(), QStringLiteral("propertygrid")));
}

}  // namespace propertygrid_test
