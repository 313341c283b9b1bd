// The table-bound combo box frames: the choice kept apart from the table, the tool
// buttons' states, picking a row in the selection dialog (confirmed and cancelled), and
// the check-box variant.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include "db/kv_dbitem.h"
#include "db/kv_labeltreeitem.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"
#include "ui/kv_fr_dbtableview.h"

namespace dbcombobox_test {

// Runs the frames as live widgets over a three-row table and checks the link's choice, the combo
// box and the buttons against one another after each step. Rows owns the table and comes before
// the frames bound to it, so those frames are destroyed while their table still exists. Most tests
// call the frame directly. The dialog tests cannot, because BtnOpenTableClick returns only when
// the modal dialog has closed; a timer started beforehand acts on the dialog from inside that
// modal loop. What the callback finds comes back through captured variables, read after the click
// returns.
constexpr uint32_t MemoryOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

// Each row's id equals its name, so a test can compare an id or the box text with the same letter.
class Rows {
public:
  Rows() : FTable(TkvTable::Create<TkvTreeTable>(nullptr, MemoryOptions)) {
    for (const char* name : {"a", "b", "c"}) Add(QString::fromLatin1(name));
    // With no current row in the table, a choice seen in a frame cannot have come from the table's
    // current row.
    FTable->SetCurrent(nullptr);
  }
  TkvTable* T() const { return FTable.get(); }
  TkvDBItem* Add(const QString& name) {
    TkvDBItem* row = FTable->AddItem(false);
    row->SetID(name);
    row->SetName(name);
    return row;
  }
  // Looks the row up on each call, so no pointer is kept to a row that a test deletes.
  TkvDBItem* operator[](const QString& name) const { return FTable->FindByID(name); }

private:
  std::unique_ptr<TkvTable> FTable;
};

// Keeps the box order, so comparing the list checks the order as well as the content.
QStringList Items(QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

// Counts the frame's notifications of a changed choice.
class CountingCombo : public TFr_kv_DBComboBox {
public:
  int Changes = 0;

protected:
  void CurrentItemChanged() override { ++Changes; }
};

// GoogleTest builds a new fixture for each test, so rows deleted in one test are back in the next.
class DBComboBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    frame = std::make_unique<CountingCombo>();
    frame->SetTable(rows.T());
    // Binding already puts the choice on the first row; resetting here leaves only the changes a
    // test makes itself.
    frame->Changes = 0;
  }
  Rows rows;
  std::unique_ptr<CountingCombo> frame;
};

TEST_F(DBComboBoxTest, ChoiceIsTheFramesOwnNotTheTables) {
  EXPECT_EQ(Items(frame->ComboBox()), QStringList({"a", "b", "c"}));
  // a filled link starts on the first row, whatever the table's current row
  EXPECT_EQ(frame->GetSelectedId(), "a");
  EXPECT_EQ(frame->ComboBox()->currentIndex(), 0);

  TFr_kv_DBComboBox other;
  other.SetTable(rows.T());
  frame->SelectById("b");
  other.SelectById("c");
  EXPECT_EQ(frame->GetSelectedItem(), rows["b"]);
  EXPECT_EQ(frame->ComboBox()->currentText(), "b");
  EXPECT_EQ(other.GetSelectedId(), "c");
  EXPECT_EQ(rows.T()->Current(), nullptr);  // the table's current row is untouched
  // Only the frame's own move from a to b counts; the pick in the other frame on the same table
  // does not reach it.
  EXPECT_EQ(frame->Changes, 1);
  EXPECT_FALSE(frame->IsEmpty());

  // moving the table's current row moves neither frame
  rows.T()->SetCurrent(rows["a"]);
  EXPECT_EQ(frame->GetSelectedId(), "b");
  EXPECT_EQ(other.GetSelectedId(), "c");

  // a row of another table, and any row while no table is set, are refused
  Rows foreign;
  // The id "a" exists in both tables, so the refusal must go by the row itself and not by its id.
  EXPECT_FALSE(frame->SelectItem(foreign["a"]));
  EXPECT_EQ(frame->GetSelectedId(), "b");
  EXPECT_TRUE(frame->SelectItem(rows["c"]));
  EXPECT_EQ(frame->ComboBox()->currentIndex(), 2);
  TFr_kv_DBComboBox unbound;
  EXPECT_FALSE(unbound.SelectItem(rows["a"]));
  EXPECT_EQ(unbound.GetSelectedItem(), nullptr);

  // the user's pick reaches the link; the deselect button clears it
  frame->show();
  // The choice is c at index 2, so one step up gives index 1, row b. The table's current row stays
  // a.
  QTest::keyClick(frame->ComboBox(), Qt::Key_Up);
  EXPECT_EQ(frame->GetSelectedId(), "b");
  EXPECT_EQ(rows.T()->Current(), rows["a"]);
  // A click on a disabled button does nothing, so the test stops here and the later checks do not
  // fail for a misleading reason.
  ASSERT_TRUE(frame->BtnDeselect()->isEnabled());
  QTest::mouseClick(frame->BtnDeselect(), Qt::LeftButton);
  EXPECT_EQ(frame->GetSelectedItem(), nullptr);
  EXPECT_EQ(frame->ComboBox()->currentIndex(), -1);
  EXPECT_TRUE(frame->IsEmpty());
}

// Row b has a neighbour on each side; the choice goes forward to c, not back to a.
TEST_F(DBComboBoxTest, DeletedChosenRowMovesTheChoiceToANeighbour) {
  frame->SelectById("b");
  rows.T()->DeleteItemEx(rows["b"], TkvTable::dmFree, true, TkvTable::cmNoAsk);
  EXPECT_EQ(frame->GetSelectedId(), "c");
  EXPECT_EQ(frame->ComboBox()->currentText(), "c");
  EXPECT_EQ(Items(frame->ComboBox()), QStringList({"a", "c"}));
  // the last row gone: no choice, nothing to clear
  rows.T()->DeleteItemEx(rows["a"], TkvTable::dmFree, true, TkvTable::cmNoAsk);
  // Only c is left by now, so no neighbour can take over the choice.
  rows.T()->DeleteItemEx(rows["c"], TkvTable::dmFree, true, TkvTable::cmNoAsk);
  EXPECT_EQ(frame->GetSelectedItem(), nullptr);
  EXPECT_TRUE(frame->IsEmpty());
  EXPECT_FALSE(frame->BtnDeselect()->isEnabled());
}

// The table follows three rules: the open button needs only actions; deselect needs actions, no
// read-only and a chosen row; refresh needs actions, no read-only and a table. The second case
// shows the difference: with a table but no choice, deselect is off while refresh stays on.
TEST(DBComboBox, ButtonStatesFollowActionsReadOnlyChoiceAndTable) {
  struct Case {
    // These four are the inputs; the three below are the expected enabled states.
    bool actions, readOnly, chosen, table;
    bool deselect, open, refresh;
  } cases[] = {
      {true, false, true, true, true, true, true},
      {true, false, false, true, false, true, true},
      {true, true, true, true, false, true, false},  // read-only keeps the dialog reachable
      {false, false, true, true, false, false, false},
      {true, false, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    Rows rows;
    TFr_kv_DBComboBox frame;
    if (c.table) frame.SetTable(rows.T());
    // Binding has chosen the first row, so an unchosen case must clear it, and does so before
    // read-only or disabled actions are applied.
    if (!c.chosen) frame.BtnDeselectClick();
    frame.SetReadOnly(c.readOnly);
    frame.SetTableActionsEnabled(c.actions);
    const QString where = QStringLiteral("actions %1 readOnly %2 chosen %3 table %4")
                              .arg(c.actions)
                              .arg(c.readOnly)
                              .arg(c.chosen)
                              .arg(c.table);
    EXPECT_EQ(frame.BtnDeselect()->isEnabled(), c.deselect) << where.toStdString();
    EXPECT_EQ(frame.BtnOpenTable()->isEnabled(), c.open) << where.toStdString();
    EXPECT_EQ(frame.BtnRefresh()->isEnabled(), c.refresh) << where.toStdString();
    // The box depends on read-only alone: it stays enabled without a table and with actions off.
    EXPECT_EQ(frame.ComboBox()->isEnabled(), !c.readOnly) << where.toStdString();
  }
}

TEST(DBComboBox, HiddenButtonsNarrowTheToolBarAndWidenTheBox) {
  Rows rows;
  TFr_kv_DBComboBox frame;
  frame.SetTable(rows.T());
  frame.resize(418, frame.height());
  // Qt holds back the resize event of a widget that is not shown, so the layout is run by hand
  // before measuring.
  frame.Realign();
  const int panel = frame.ToolBarPanel()->width();
  const int box = frame.ComboBox()->width();
  frame.SetButtonsVisible(false, true, false);
  // Two of the three buttons are hidden and are taken to be as wide as the deselect button. With
  // 24-pixel buttons the panel would lose 48 pixels and the box gain the same 48.
  EXPECT_EQ(frame.ToolBarPanel()->width(), panel - 2 * frame.BtnDeselect()->width());
  EXPECT_EQ(frame.ComboBox()->width(), box + 2 * frame.BtnDeselect()->width());
  // the box never runs under the tool bar
  EXPECT_LE(frame.ComboBox()->geometry().right(), frame.ToolBarPanel()->geometry().left());
}

TEST(DBComboBox, OpenTableWithoutViewClassRaisesAndInactiveDoesNothing) {
  TFr_kv_DBComboBox unbound;
  // This frame has no view class either, so the missing table has to end the call before the class
  // is checked.
  EXPECT_NO_THROW(unbound.BtnOpenTableClick());
  Rows rows;
  TFr_kv_DBComboBox frame;
  frame.SetTable(rows.T());
  // Caught by hand so that the message can be compared, not just the exception type.
  try {
    frame.BtnOpenTableClick();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Не указан класс просмотра таблицы TableViewClass.");
  }
}

// The table view the dialog hosts, made by class.
class PickView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  // The frame is given only the meta-object, and Qt can construct through that only with an
  // invokable constructor.
  Q_INVOKABLE explicit PickView(QWidget* parent = nullptr) : TFr_kv_DataBaseTableView(parent) {}
};

// Acts on the selection dialog once it runs modally, then lets it close.
std::unique_ptr<QTimer> WhenDialogShows(const std::function<void(Tkv_DataBaseDialog*)>& act, bool* seen) {
  // The caller must hold the returned timer until the dialog has closed; destroying it ends the
  // polling.
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(10);
  auto tries = std::make_shared<int>(0);
  QTimer* t = timer.get();
  QObject::connect(t, &QTimer::timeout, [t, act, seen, tries] {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(QApplication::activeModalWidget());
    // Polls every 10 ms. Ticks 1 to 499 without a dialog return here; the 500th, after about five
    // seconds, goes on to stop the timer and leaves seen false.
    if (!dialog && ++*tries < 500) return;
    // Stopped before acting, so that a further tick cannot run the action a second time.
    t->stop();
    if (!dialog) return;
    *seen = true;
    act(dialog);
  });
  timer->start();
  return timer;
}

class DBComboBoxDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    frame.SetTable(rows.T());
    frame.TableViewClass = &PickView::staticMetaObject;
    frame.ComboBox()->show();
    frame.SelectById("a");
    // Hooked up after the first selection, so the setup's own pick is not counted.
    frame.Link()->OnChange = [this](QComboBox*) { ++changes; };
    changes = 0;
  }
  // Picks the row in the dialog's view, then confirms or cancels.
  void Pick(const QString& id, bool confirm) {
    bool seen = false;
    auto timer = WhenDialogShows(
        [this, id, confirm](Tkv_DataBaseDialog* dialog) {
          auto* view = qobject_cast<TFr_kv_DataBaseTableView*>(dialog->View());
          ASSERT_NE(view, nullptr);
          EXPECT_EQ(view->GetSelectedItem(), rows["a"]);  // the frame's choice is shown
          EXPECT_TRUE(view->SelectItem(rows[id]));
          if (confirm)
            dialog->GetYesButton()->click();
          else
            dialog->GetNoButton()->click();
          // If the button did not close the dialog, this ends the modal loop, which would
          // otherwise keep the test waiting.
          if (dialog->isVisible()) dialog->reject();
        },
        &seen);
    frame.BtnOpenTableClick();
    EXPECT_TRUE(seen);
  }
  Rows rows;
  TFr_kv_DBComboBox frame;
  int changes = 0;
};

TEST_F(DBComboBoxDialogTest, ConfirmedPickBecomesTheChoice) {
  frame.DialogYesCaption = "Взять";
  // Copied inside the callback, while the dialog is certain to exist.
  QString yesCaption;
  bool seen = false;
  auto timer = WhenDialogShows(
      [&](Tkv_DataBaseDialog* dialog) {
        yesCaption = dialog->GetYesButton()->text();
        auto* view = qobject_cast<TFr_kv_DataBaseTableView*>(dialog->View());
        if (view) view->SelectItem(rows["c"]);
        dialog->GetYesButton()->click();
        if (dialog->isVisible()) dialog->reject();
      },
      &seen);
  frame.BtnOpenTableClick();
  ASSERT_TRUE(seen);
  EXPECT_EQ(yesCaption, "Взять");
  EXPECT_EQ(frame.GetSelectedId(), "c");
  EXPECT_EQ(frame.ComboBox()->currentText(), "c");
  // A lower bound: the test requires a notification but does not fix how many.
  EXPECT_GE(changes, 1);
}

// The view moves to b before the cancel, so this shows that a row picked in the dialog is not
// written to the frame until confirmed.
TEST_F(DBComboBoxDialogTest, CancelledPickKeepsThePreviousChoice) {
  Pick("b", false);
  EXPECT_EQ(frame.GetSelectedId(), "a");
  EXPECT_EQ(frame.ComboBox()->currentText(), "a");
  EXPECT_EQ(changes, 0);
}

TEST_F(DBComboBoxDialogTest, ReadOnlyFrameOpensTheDialogWithoutConfirm) {
  frame.SetReadOnly(true);
  // Starts true, so the check below passes only if the callback really read a disabled button.
  bool yesEnabled = true;
  bool seen = false;
  auto timer = WhenDialogShows(
      [&](Tkv_DataBaseDialog* dialog) {
        yesEnabled = dialog->GetYesButton()->isEnabled();
        dialog->reject();
      },
      &seen);
  frame.BtnOpenTableClick();
  ASSERT_TRUE(seen);
  EXPECT_FALSE(yesEnabled);
  EXPECT_EQ(frame.GetSelectedId(), "a");
}

TEST(DBComboBoxCheckBox, CheckedBoxStandsForNoRow) {
  Rows rows;
  TFr_kv_DBComboBoxCheckBox frame;
  frame.SetTable(rows.T());
  // Children of a frame that is not shown are invisible anyway; isHidden tells that the panel
  // itself was hidden.
  EXPECT_TRUE(frame.ToolBarPanel()->isHidden());
  frame.SelectById("b");
  EXPECT_EQ(frame.GetSelectedIdUnlessChecked(), "b");
  frame.SetChecked(true);
  EXPECT_TRUE(frame.IsChecked());
  // Checking masks the row without clearing it: this getter returns an empty id while
  // GetSelectedId still gives b.
  EXPECT_EQ(frame.GetSelectedIdUnlessChecked(), QString());
  EXPECT_EQ(frame.GetSelectedId(), "b");

  frame.SetCheckBoxCaptionFormat("все %s", "здания");
  EXPECT_EQ(frame.CheckBox()->text(), "все здания");

  frame.SetReadOnly(true);
  EXPECT_FALSE(frame.CheckBox()->isEnabled());
  EXPECT_FALSE(frame.ComboBox()->isEnabled());
  frame.SetReadOnly(false);
  EXPECT_TRUE(frame.CheckBox()->isEnabled());

  // one row: the box on the left, the check box after it, centred on the box
  frame.resize(523, frame.height());
  frame.Realign();
  const QRect box = frame.ComboBox()->geometry();
  const QRect check = frame.CheckBox()->geometry();
  EXPECT_LT(box.right(), check.left());
  EXPECT_LE(check.right(), frame.width());
  // Centres are whole pixels, so differing heights may round one pixel apart.
  EXPECT_NEAR(check.center().y(), box.center().y(), 1);
}

}  // namespace dbcombobox_test

#include "dbcombobox_test.moc"
