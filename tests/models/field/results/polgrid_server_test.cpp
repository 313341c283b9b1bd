// The computational grid against the stand-in: when it loads, its ranges and their names,
// the geometry read at a range's middle on first use, skipped rectangle rows, and a failed
// read that leaves the grid empty.

#include "kv_polgrid_testutil.h"

#include "models/field/primitives/kv_polconsts.h"
#include "platform/sysutils.h"
#include "support/kv_statement_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace polgrid_server_test {

using kvpolgridtest::PolGridServer;

int CountWith(const QStringList& log, const QString& part) {
  return int(std::count_if(log.begin(), log.end(), [&](const QString& s) { return s.contains(part); }));
}

TEST_F(PolGridServer, LoadsOnlyWithAStatus) {
  AddRange(0, 10);
  struct TCase {
    kvInt Status;
    bool Loads;
  };
  for (const TCase& c : {TCase{kvInt(), false}, TCase{kvInt(0), false}, TCase{kvInt(7), true}, TCase{kvInt(3), true}}) {
    SCOPED_TRACE(c.Status.IsNull() ? -1 : c.Status.Value());
    Grid()->Clear();
    Model->SetStatus(c.Status);
    EXPECT_EQ(Grid()->NeedsLoad(), c.Loads);
    kvtest::StatementLog log;
    EXPECT_EQ(Grid()->Load(), c.Loads);
    EXPECT_EQ(Grid()->IsLoaded(), c.Loads);
    EXPECT_EQ(Grid()->IsEmpty(), !c.Loads);
    if (!c.Loads) {
      EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join("\n").toStdString();
    }
  }
  // loaded: not read again
  kvtest::StatementLog log;
  EXPECT_FALSE(Grid()->NeedsLoad());
  EXPECT_FALSE(Grid()->Load());
  EXPECT_TRUE(log.Sql.isEmpty());
  EXPECT_EQ(Grid()->GetRanges()->GetCount(), 1);
}

TEST_F(PolGridServer, WithoutRowsStaysUnloadedAndTriesAgain) {
  EXPECT_FALSE(Grid()->Load());
  EXPECT_FALSE(Grid()->IsLoaded());
  EXPECT_TRUE(Grid()->IsEmpty());
  EXPECT_TRUE(Grid()->NeedsLoad());
  AddRange(0, 10);
  AddRange(10, 20);
  EXPECT_TRUE(Grid()->Load());
  EXPECT_TRUE(Grid()->IsLoaded());
  EXPECT_FALSE(Grid()->IsEmpty());
  EXPECT_EQ(Grid()->GetRanges()->GetCount(), 2);
  // the thread's shared handle of the read is given back
  EXPECT_EQ(FConnection->ConnectionsCount(), 0);
}

TEST_F(PolGridServer, RangeNamedAndReadAtItsMiddleOnce) {
  AddRange(0, 10.5);
  AddRange(10.5, 20);
  AddSquare(0, 10.5, 2, 0, 0, 1);      // active at 5.25
  AddSquare(5.25, 8, 2, 1, 0, 1);      // starts at the middle: not active
  AddSquare(0, 5.25, 2, 2, 0, 1);      // ends at the middle: not active
  AddSquare(10.5, 20, 2, 3, 0, 1);     // the next range's
  AddLine(0, 10.5, {0, 0, 0, 1, 1, 0});
  AddLine(0, 5, {0, 0, 0, 2, 2, 0});
  kvtest::StatementLog log;
  ASSERT_TRUE(Grid()->Load());
  TkvPol3dGridRangeTable* ranges = Grid()->GetRanges();
  ASSERT_EQ(ranges->GetCount(), 2);
  TkvPol3dGridRange* first = ranges->GetRange(0);
  EXPECT_EQ(first->GetDisplayName(), QStringLiteral("От 0 c до 10.5 c"));
  EXPECT_EQ(ranges->GetRange(1)->GetDisplayName(), QStringLiteral("От 10.5 c до 20 c"));
  // the table's load makes the first range current: its geometry comes with the list
  EXPECT_EQ(ranges->CurrentRange(), first);
  EXPECT_TRUE(first->Loaded);
  EXPECT_FALSE(ranges->GetRange(1)->Loaded);
  const QString rectsAt = QStringLiteral("tbl_sys_grid_rectangle_c WHERE id_calc = '%1' AND t_in < 5.25 AND t_out > 5.25;")
                              .arg(QString::fromStdString(FCalc));
  EXPECT_EQ(CountWith(log.Sql, rectsAt), 1) << log.Sql.join("\n").toStdString();
  EXPECT_EQ(CountWith(log.Sql, QStringLiteral("tbl_sys_grid_line_segment_c WHERE id_calc")), 1);
  ASSERT_EQ(first->Rects.size(), 1u);
  EXPECT_EQ(first->Rects[0]->Corners[0]->GetX(), 0);
  EXPECT_EQ(first->Rects[0]->Corners[3]->GetPoint(), TPoint3(1, 1, 0));
  ASSERT_EQ(first->Lines.size(), 1u);
  EXPECT_EQ(first->Lines[0]->Ends[1]->GetPoint(), TPoint3(1, 1, 0));
  EXPECT_EQ(Grid()->GetPoints()->GetCount(), 6);

  // back and forth: each range read once
  ranges->SetCurrentIndex(1);
  ranges->SetCurrentIndex(0);
  ranges->SetCurrentIndex(1);
  EXPECT_EQ(CountWith(log.Sql, QStringLiteral("tbl_sys_grid_rectangle_c")), 2);
  ASSERT_EQ(ranges->GetRange(1)->Rects.size(), 1u);
  EXPECT_EQ(ranges->GetRange(1)->Rects[0]->Corners[0]->GetX(), 3);
  EXPECT_EQ(Grid()->GetRects().size(), 2u);

  Grid()->Clear();
  EXPECT_TRUE(Grid()->IsEmpty());
  EXPECT_FALSE(Grid()->IsLoaded());
  EXPECT_EQ(Grid()->GetPoints()->GetCount(), 0);
  EXPECT_TRUE(Grid()->GetRects().empty());
  EXPECT_TRUE(Grid()->GetLines().empty());
}

TEST_F(PolGridServer, BoundsRoundedHalfToEvenAndBothContained) {
  // binary-exact ties at the fourth decimal
  AddRange(0.0625, 2.5625);
  AddRange(0.1875, 3.0001);
  ASSERT_TRUE(Grid()->Load());
  TkvPol3dGridRange* a = Grid()->GetRanges()->GetRange(0);
  TkvPol3dGridRange* b = Grid()->GetRanges()->GetRange(1);
  EXPECT_EQ(a->TIn, 0.062);
  EXPECT_EQ(a->TOut, 2.562);
  EXPECT_EQ(b->TIn, 0.188);
  EXPECT_EQ(b->TOut, 3.0);
  EXPECT_EQ(a->GetDisplayName(), QStringLiteral("От 0.062 c до 2.562 c"));
  for (double t : {0.062, 1.0, 2.562}) EXPECT_TRUE(a->Contains(t)) << t;
  for (double t : {0.0615, 2.5625}) EXPECT_FALSE(a->Contains(t)) << t;
}

TEST_F(PolGridServer, SkipsRectanglesWithoutADrawingType) {
  ASSERT_EQ(GetTriangleTypeInfo(99, false), nullptr);
  AddRange(0, 10);
  AddSquare(0, 10, -1, 0, 0, 1);
  AddSquare(0, 10, 99, 1, 0, 1);
  AddSquare(0, 10, 2, 2, 0, 1);
  AddSquare(0, 10, -1, 3, 0, 1);
  AddSquare(0, 10, 1, 4, 0, 1);
  ASSERT_TRUE(Grid()->Load());
  Grid()->GetRanges()->SetCurrentIndex(0);
  TkvPol3dGridRange* range = Grid()->GetRanges()->GetRange(0);
  std::vector<std::pair<int, double>> read;
  for (const TkvPolGridRect* rect : range->Rects) {
    read.emplace_back(rect->Type, rect->Corners[0]->GetX());
    EXPECT_EQ(rect->Description, GetTriangleTypeInfo(rect->Type, false));
  }
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::pair<int, double>>{{1, 4.0}, {2, 2.0}}));
  EXPECT_EQ(Grid()->GetPoints()->GetCount(), 8);
}

TEST_F(PolGridServer, FailedReadClearsAndRaisesTheServerMessage) {
  AddRange(0, 10);
  TkvPol3dGrid grid(QStringLiteral("sh_no_such_grid_schema"), nullptr);
  grid.SetModel(Model.get());
  QString message;
  try {
    grid.Load();
  } catch (const std::exception& e) {
    message = ExceptionMessage(e);
  }
  EXPECT_TRUE(message.contains(QStringLiteral("sh_no_such_grid_schema"))) << message.toStdString();
  EXPECT_TRUE(grid.IsEmpty());
  EXPECT_FALSE(grid.IsLoaded());
  EXPECT_TRUE(grid.NeedsLoad());
  EXPECT_EQ(FConnection->ConnectionsCount(), 0);
  // the grid of the model still reads
  EXPECT_TRUE(Grid()->Load());

  // no server at all: raised, nothing kept
  std::unique_ptr<TkvConnection> nowhere = NewConnection();
  nowhere->SetPort(1);
  Grid()->Clear();
  Model->SetConnection(nowhere.get());
  EXPECT_THROW(Grid()->Load(), std::exception);
  EXPECT_TRUE(Grid()->IsEmpty());
  EXPECT_FALSE(Grid()->IsLoaded());
  Model->SetConnection(FConnection.get());
}

// What the stand-in's running calculation publishes: 10-s ranges up to 300 s, each with a
// floor, a smoke layer and a row of no type, and the floor's lines.
TEST_F(PolGridServer, StandInComputationsGridReads) {
  EXPECT_EQ(Scalar("SELECT sh_computing_field.fn_stub_fill_grid('" + FCalc + "')"), "30");
  ASSERT_TRUE(Grid()->Load());
  TkvPol3dGridRangeTable* ranges = Grid()->GetRanges();
  ASSERT_EQ(ranges->GetCount(), 30);
  EXPECT_EQ(ranges->GetRange(29)->GetDisplayName(), QStringLiteral("От 290 c до 300 c"));
  ranges->SetCurrentIndex(29);
  TkvPol3dGridRange* last = ranges->CurrentRange();
  ASSERT_TRUE(last->Loaded);
  std::vector<int> types;
  for (const TkvPolGridRect* rect : last->Rects) types.push_back(rect->Type);
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<int>{0, 1}));
  EXPECT_EQ(last->Lines.size(), 10u);
  EXPECT_TRUE(last->Contains(290));
  EXPECT_TRUE(last->Contains(300));
}

}  // namespace polgrid_server_test
