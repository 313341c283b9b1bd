/*
 * Drives a check list, and the frame that adds a select-all box to it, with simulated mouse, key
 * and wheel events, then compares item states and handler calls. The first fixture shows a bare
 * list of three items and logs its OnCheckClick reports. The second shows the frame, where item
 * changes reach the select-all box after a pause, while a click on that box goes straight to the
 * items. Both fixtures wait for their window to be exposed before a test body runs, as clicks are
 * aimed at item rectangles.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <utility>
#include <vector>

#include "platform/sysutils.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_msgbox.h"

namespace checklistbox_test {

using Clicks = std::vector<std::pair<int, bool>>;

class CheckListBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    box = std::make_unique<TkvCheckListBox>();
    box->resize(300, 200);
    box->addItems({QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Третий")});
    box->OnCheckClick = [this](TkvCheckListBox* sender, int index, bool checked) {
      EXPECT_EQ(sender, box.get());
      clicks.emplace_back(index, checked);
    };
    box->show();
    // A failed ASSERT here makes GoogleTest skip the test body, so no click is sent to an
    // unexposed list.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  }
  void ClickCheck(int index) { QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->CheckRect(index).center()); }
  // Aims 20 pixels past the check column: with a column 18 wide, x is the item's left edge plus
  // 38.
  void ClickText(int index) {
    const QRect r = box->visualItemRect(box->item(index));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(r.left() + box->GetCheckWidth() + 20, r.center().y()));
  }
  std::vector<int> States() const {
    std::vector<int> s;
    for (int i = 0; i < box->count(); ++i) s.push_back(box->GetState(i));
    return s;
  }

  std::unique_ptr<TkvCheckListBox> box;
  // Reports in the order they came, from user clicks and code alike; tests clear it between steps
  // to compare only the latest ones.
  Clicks clicks;
};

TEST_F(CheckListBoxTest, ClickOnCheckColumnTogglesClickOnTextOnlySelects) {
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 0}));
  ASSERT_GT(box->GetCheckWidth(), 4);
  ClickCheck(1);
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(clicks, (Clicks{{1, true}}));
  ClickText(2);
  EXPECT_EQ(box->ItemIndex(), 2);
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(clicks.size(), 1u);
  // a double click is two clicks: press, release, press, double click, release
  const QPoint at = box->CheckRect(1).center();
  QTest::mousePress(box->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, at);
  QTest::mousePress(box->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
  // The double click adds two reports, off and on again, so item 1 ends checked as it began.
  EXPECT_EQ(clicks, (Clicks{{1, true}, {1, false}, {1, true}}));
  // the space key toggles the current item
  box->SetItemIndex(0);
  QTest::keyClick(box.get(), Qt::Key_Space);
  EXPECT_EQ(States(), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(box->ItemIndex(), 0);
}

TEST_F(CheckListBoxTest, VetoStopsTheUserButNotTheCode) {
  std::vector<int> asked;
  // Refuses every request and notes who was asked, so a click and the space key can both be shown
  // to pass through here.
  box->OnCanCheck = [&](TkvCheckListBox*, int index, bool& canCheck) {
    asked.push_back(index);
    canCheck = false;
  };
  ClickCheck(0);
  box->SetItemIndex(2);
  QTest::keyClick(box.get(), Qt::Key_Space);
  EXPECT_EQ(asked, (std::vector<int>{0, 2}));
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(clicks.empty());

  box->SetChecked(0, true);
  box->SetChecked(0, true);  // no change, no event
  // Item 0 is already checked, so only items 1 and 2 change and report.
  box->CheckAll(true);
  EXPECT_EQ(States(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(clicks, (Clicks{{0, true}, {1, true}, {2, true}}));
  // Still the two user attempts: changes made by code do not ask OnCanCheck.
  EXPECT_EQ(asked.size(), 2u);
  clicks.clear();
  // The second argument is the item to spare: from 1,1,1 the states become 0,1,0, with reports for
  // 0 and 2 only.
  box->SetAllChecked(false, 1);
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(clicks, (Clicks{{0, false}, {2, false}}));
}

TEST_F(CheckListBoxTest, RadioModeKeepsAtMostOneChecked) {
  box->SetChecked(0, true);
  box->SetChecked(2, true);
  EXPECT_EQ(box->GetRadioIndex(), -1);  // not in radio mode
  clicks.clear();
  // Entering radio mode clears all checks, even though one could have stayed, and reports each
  // item cleared.
  box->SetCheckMode(kvmRadioButton);
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(clicks, (Clicks{{0, false}, {2, false}}));
  clicks.clear();

  ClickCheck(1);
  ClickCheck(2);
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 1}));
  // The old item is reported as cleared before the new one is reported as checked; handlers may
  // see a moment with none checked.
  EXPECT_EQ(clicks, (Clicks{{1, true}, {1, false}, {2, true}}));
  clicks.clear();
  ClickCheck(2);  // the checked item does not react
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(box->GetRadioIndex(), 2);

  box->SetRadioIndex(0);
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(clicks, (Clicks{{2, false}, {0, true}}));

  try {
    // Checking all would break the one-checked rule, so it raises and leaves the states alone;
    // clearing all is allowed below.
    box->CheckAll(true);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Объект находится в режиме радио группы"));
  }
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0}));
  box->CheckAll(false);
  EXPECT_EQ(box->GetRadioIndex(), -1);
}

TEST_F(CheckListBoxTest, IndexOutsideTheItems) {
  // With three items the valid indexes are 0 to 2, so these are the nearest misses on both sides;
  // the message carries the index.
  for (int index : {-1, 3}) {
    try {
      (void)box->GetState(index);
      FAIL() << index;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    EXPECT_THROW(box->SetChecked(index, true), Exception);
    EXPECT_THROW(box->SetValueText(index, QStringLiteral("x")), Exception);
    box->ToggleCheck(index);  // ignored
  }
  EXPECT_TRUE(clicks.empty());
}

TEST_F(CheckListBoxTest, WheelMovesTheCurrentItemOneNotchOneItem) {
  struct Case {
    int from;
    int delta;
    int to;
  } cases[] = {
      {0, -120, 1}, {1, 120, 0}, {0, -360, 2}, {2, -120, 2}, {0, 240, 0}, {1, -60, 1}, {-1, -120, 0},
  };
  // A notch is 120 and a negative delta moves down. From 0, -360 is three notches but stops at the
  // last item, 2; half a notch (-60) moves nothing; with no current item (-1), a notch down picks
  // item 0.
  for (const auto& c : cases) {
    box->SetItemIndex(c.from);
    const QPointF pos = box->viewport()->rect().center();
    QWheelEvent wheel(pos, box->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box->viewport(), &wheel);
    EXPECT_EQ(box->ItemIndex(), c.to) << c.from << " " << c.delta;
  }
}

TEST_F(CheckListBoxTest, ValuesStayWithTheirItems) {
  const int added = box->AddValueItem(QStringLiteral("Алфавит"), QStringLiteral("v-a"));
  EXPECT_EQ(added, 3);
  box->SetItemData(0, 42);
  box->SetChecked(0, true);
  EXPECT_EQ(box->GetItemData(1), 0);
  EXPECT_EQ(box->GetValueText(1), QString());
  // reordering and a change of the frame keep every item's values
  box->sortItems();
  box->setFrameShape(QFrame::NoFrame);
  ASSERT_EQ(box->item(0)->text(), QStringLiteral("Алфавит"));
  EXPECT_EQ(box->GetValueText(0), QStringLiteral("v-a"));
  // Looked up by text because sorting moved it: the new item went to the top, so this one went
  // from row 0 to row 2.
  const int first = static_cast<int>(box->row(box->findItems(QStringLiteral("Первый"), Qt::MatchExactly).value(0)));
  EXPECT_EQ(box->GetItemData(first), 42);
  EXPECT_TRUE(box->IsChecked(first));
  // takeItem hands the item over to the caller, who must delete it; three of the four remain.
  delete box->takeItem(first);
  EXPECT_EQ(box->count(), 3);
}

TEST_F(CheckListBoxTest, WrappedItemsGrowAndFollowTheWidth) {
  QString longText;
  for (int i = 0; i < 30; ++i) longText += QStringLiteral("слово ");
  box->addItem(longText);
  const int shortHeight = box->visualItemRect(box->item(0)).height();
  const int wideHeight = box->visualItemRect(box->item(3)).height();
  EXPECT_GE(shortHeight, box->ItemHeight());
  EXPECT_GT(wideHeight, shortHeight * 2);
  box->resize(150, 200);
  // Lets events pending after the resize run before the height is measured again.
  QApplication::processEvents();
  const int narrowHeight = box->visualItemRect(box->item(3)).height();
  EXPECT_GT(narrowHeight, wideHeight);
  box->SetWordWrap(false);
  // Without wrapping the long text takes a single line, so its item is as tall as a short one.
  EXPECT_EQ(box->visualItemRect(box->item(3)).height(), shortHeight);
}

// ---------------------------------------------------------------------------------------

class CheckListFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    frame = std::make_unique<TFr_kv_ChekListBox>();
    for (int i = 0; i < 3; ++i) frame->ListBox->addItem(QStringLiteral("Пункт %1").arg(i));
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // Brings the select-all box in line with the items at once, without the pause.
    frame->UpdateCheckAll();
  }
  void ClickCheck(int index) {
    QTest::mouseClick(frame->ListBox->viewport(), Qt::LeftButton, {}, frame->ListBox->CheckRect(index).center());
  }
  std::unique_ptr<TFr_kv_ChekListBox> frame;
};

TEST_F(CheckListFrameTest, SelectAllFollowsTheItemsAfterThePause) {
  EXPECT_EQ(frame->CheckAll->text(), QStringLiteral("Выбрать/отменить всё"));
  EXPECT_EQ(frame->CheckAll->checkState(), Qt::Unchecked);
  ClickCheck(0);
  QTest::qWait(250);
  ClickCheck(1);
  // The second click starts the pause anew; counted from the first click, the update might already
  // have come.
  QTest::qWait(300);  // 550 ms after the first click, 300 after the last: not yet
  EXPECT_EQ(frame->CheckAll->checkState(), Qt::Unchecked);
  EXPECT_TRUE(frame->CheckAllUpdatePending());
  // Two of three items checked give the grey state; the third, below, makes it fully checked.
  QTRY_COMPARE_WITH_TIMEOUT(frame->CheckAll->checkState(), Qt::PartiallyChecked, 1000);
  ClickCheck(2);
  QTRY_COMPARE_WITH_TIMEOUT(frame->CheckAll->checkState(), Qt::Checked, 1000);
  EXPECT_FALSE(frame->CheckAllUpdatePending());
}

TEST_F(CheckListFrameTest, ClickingSelectAllChecksOrUnchecksEveryItem) {
  // With no pause, one processEvents is enough for the box to follow an item click.
  frame->CheckAllDelay = 0;
  std::vector<Qt::CheckState> told;
  // Leaves the bool untouched, so the frame goes on to change the items itself.
  frame->OnCheckAll = [&](TFr_kv_ChekListBox*, Qt::CheckState state, bool&) { told.push_back(state); };
  ClickCheck(1);
  QApplication::processEvents();
  ASSERT_EQ(frame->CheckAll->checkState(), Qt::PartiallyChecked);
  QTest::mouseClick(frame->CheckAll, Qt::LeftButton);  // grayed -> all
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame->ListBox->IsChecked(i)) << i;
  QTest::mouseClick(frame->CheckAll, Qt::LeftButton);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame->ListBox->IsChecked(i)) << i;
  QApplication::processEvents();
  EXPECT_EQ(frame->CheckAll->checkState(), Qt::Unchecked);
  // Only the two clicks on the box are told; its turn to grey after the item click did not call
  // the handler.
  EXPECT_EQ(told, (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked}));

  // a handler that takes it over leaves the items alone
  frame->OnCheckAll = [&](TFr_kv_ChekListBox*, Qt::CheckState, bool& handled) { handled = true; };
  // The box was unchecked, so this click asks for all items to be checked; item 0 staying clear
  // shows the handler was obeyed.
  QTest::mouseClick(frame->CheckAll, Qt::LeftButton);
  EXPECT_FALSE(frame->ListBox->IsChecked(0));
}

TEST_F(CheckListFrameTest, ReadOnlyRefusesItemClicks) {
  frame->SetReadOnly(true);
  EXPECT_FALSE(frame->CheckAll->isEnabled());
  ClickCheck(0);
  EXPECT_FALSE(frame->ListBox->IsChecked(0));
  // Read-only stops the user's clicks, not SetChecked, so an owner can still load values.
  frame->ListBox->SetChecked(0, true);  // code still may
  EXPECT_TRUE(frame->ListBox->IsChecked(0));
  frame->SetReadOnly(false);
  EXPECT_TRUE(frame->CheckAll->isEnabled());
  ClickCheck(1);
  EXPECT_TRUE(frame->ListBox->IsChecked(1));
}

TEST_F(CheckListFrameTest, SelectAllOnARadioListSaysWhyAndShowsTheRealState) {
  QStringList shown;
  // Answers the message in place of a user and keeps its text; the former answerer is held so it
  // can be put back.
  const TkvMessageAnswerer old = SetKvMessageAnswerer(
      [&](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
        shown << text;
        return static_cast<int>(QMessageBox::Ok);
      });
  frame->ListBox->SetCheckMode(kvmRadioButton);
  frame->ListBox->SetChecked(1, true);
  frame->UpdateCheckAll();
  ASSERT_EQ(frame->CheckAll->checkState(), Qt::PartiallyChecked);
  QTest::mouseClick(frame->CheckAll, Qt::LeftButton);
  // Put back before the checks, as the lambda refers to this test's local list.
  SetKvMessageAnswerer(old);
  EXPECT_EQ(shown, QStringList{QStringLiteral("Объект находится в режиме радио группы")});
  // The click had no effect on the items, so the box must return to grey: one of three is still
  // checked.
  EXPECT_EQ(frame->CheckAll->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(frame->ListBox->GetRadioIndex(), 1);
}

}  // namespace checklistbox_test
