// The grey third state of the check-box frame: set only by program, counted as checked,
// and left for good by the user's clicks.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include <memory>
#include <vector>

#include "ui/kv_fr_checkbox.h"

namespace checkbox_grey_test {

TEST(CheckBoxGrey, ProgramSetsGreyClicksLeaveIt) {
  auto frame = std::make_unique<TFr_kv_CheckBox>();
  frame->resize(100, 30);
  frame->show();
  QCheckBox* box = frame->CheckBox();
  std::vector<bool> updating;
  QObject::connect(box, &QCheckBox::stateChanged, [&](int) { updating.push_back(frame->IsUpdating()); });

  frame->SetState(Qt::PartiallyChecked);
  EXPECT_EQ(frame->GetState(), Qt::PartiallyChecked);
  EXPECT_TRUE(frame->GetChecked());
  EXPECT_EQ(updating, std::vector<bool>{true});

  const auto click = [&] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); };
  const Qt::CheckState afterClicks[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
  for (Qt::CheckState expected : afterClicks) {
    click();
    EXPECT_EQ(frame->GetState(), expected);
  }
  EXPECT_EQ(updating.size(), 5u);
  EXPECT_FALSE(updating.back());

  // grey, then checked or cleared by program
  for (bool value : {true, false}) {
    frame->SetState(Qt::PartiallyChecked);
    frame->SetChecked(value);
    EXPECT_EQ(frame->GetState(), value ? Qt::Checked : Qt::Unchecked);
    click();
    EXPECT_EQ(frame->GetState(), value ? Qt::Unchecked : Qt::Checked);
  }
}

}  // namespace checkbox_grey_test
