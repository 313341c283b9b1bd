// The wrapping layout: items left to right, a new row where the width ends, hidden items
// skipped, and a height for each width that matches what it lays out.

#include "ui/kv_flowlayout.h"

#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

namespace kv_flowlayout_test {

struct FlowCase {
  int Width;
  int Rows;
};

class FlowLayout : public ::testing::TestWithParam<FlowCase> {
protected:
  // five 40x20 items with 2 px between them and 1 px margins
  void SetUp() override {
    Panel = std::make_unique<QWidget>();
    Flow = new TkvFlowLayout(Panel.get(), 2, 3);
    Flow->setContentsMargins(1, 1, 1, 1);
    for (int i = 0; i < 5; ++i) {
      auto* item = new QWidget(Panel.get());
      item->setFixedSize(40, 20);
      Flow->addWidget(item);
      Items.push_back(item);
    }
  }
  std::unique_ptr<QWidget> Panel;
  TkvFlowLayout* Flow = nullptr;
  std::vector<QWidget*> Items;
};

TEST_P(FlowLayout, WrapsAtTheWidth) {
  const FlowCase c = GetParam();
  EXPECT_EQ(Flow->RowCount(c.Width), c.Rows);
  const int height = Flow->heightForWidth(c.Width);
  EXPECT_EQ(height, 2 + c.Rows * 20 + (c.Rows - 1) * 3);
  Flow->setGeometry(QRect(0, 0, c.Width, height));
  // each item inside the area, none overlapping the next, rows top to bottom
  int rows = 1;
  for (size_t i = 0; i < Items.size(); ++i) {
    const QRect r = Items[i]->geometry();
    EXPECT_TRUE(QRect(1, 1, c.Width - 2, height - 2).contains(r) || r.width() > c.Width - 2) << i;
    if (i == 0) continue;
    const QRect before = Items[i - 1]->geometry();
    if (r.y() == before.y())
      EXPECT_EQ(r.x(), before.right() + 1 + 2) << i;
    else {
      EXPECT_EQ(r.x(), 1) << i;
      EXPECT_EQ(r.y(), before.bottom() + 1 + 3) << i;
      ++rows;
    }
  }
  EXPECT_EQ(rows, c.Rows);
}

INSTANTIATE_TEST_SUITE_P(Widths, FlowLayout,
                         ::testing::Values(FlowCase{210, 1},   // 5*40 + 4*2 + 2 fits exactly
                                           FlowCase{209, 2},   // one pixel short: the last wraps
                                           FlowCase{126, 2},   // three to a row
                                           FlowCase{125, 3},   // two to a row
                                           FlowCase{30, 5}));  // narrower than one: one to a row

TEST_F(FlowLayout, HiddenItemsTakeNoPlace) {
  Items[1]->hide();
  Items[3]->hide();
  EXPECT_EQ(Flow->RowCount(126), 1);
  EXPECT_EQ(Flow->sizeHint(), QSize(3 * 40 + 2 * 2 + 2, 22));
  EXPECT_EQ(Flow->minimumSize(), QSize(42, 22));
  // nothing shown: no rows, only the margins
  for (QWidget* item : Items) item->hide();
  EXPECT_EQ(Flow->RowCount(100), 0);
  EXPECT_EQ(Flow->heightForWidth(100), 2);
}

}  // namespace kv_flowlayout_test
