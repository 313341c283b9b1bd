// The frame the player recalculates for a second: which cells show a line, its half
// vector, level and alpha, and when it is recalculated at all.

#include <gtest/gtest.h>

#include "kv_polvideoplayer_testutil.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/video/kv_polvideoplayer.h"

using namespace kvpolplayertest;

namespace {

// Six cells along x; cell c has temperature level c (0 .. 5, 5 beyond the five ranges),
// velocity range c % 4 (9, beyond the four ranges, for cell 4) and u = 127 (w = -127 for
// cell 1).
VideoPlan SixCells() {
  VideoPlan plan;
  for (int c = 0; c < 6; ++c) plan.cells.push_back({float(c), 0, 0});
  plan.ranges[kvpolvid::tidTemperature] = ExampleTemperatures();
  plan.ranges[kvpolvid::tidVelocity] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
  plan.lastSecond = 2;
  plan.state = [](int, int c) {
    TkvPolCellData s{};
    s.temperature = uint8_t(c);
    s.velocity = uint8_t(c == 4 ? 9 : c % 4);
    s.u = 127;
    s.w = int8_t(c == 1 ? -127 : 0);
    return s;
  };
  return plan;
}

}  // namespace

class PolVideoPlayerFrame : public ::testing::Test {
protected:
  void SetUp() override {
    model.GetParams()->begin_temperature_internal.SetValue(36.85);
    model.GetParams()->critical_temperature.SetValue(126.85);
  }
  void Open(const VideoPlan& plan) {
    ASSERT_TRUE(OpenVideo(folder, video, plan));
    player = KvNewGraphic<TkvPolVideoPlayer>(&video);
    player->SetCellSize(1, 1, 1);
    player->SetModel(&model);
    player->SetOFPHandler(&handler);
    player->Play();
    player->SetSecond(1);
  }
  std::vector<int> Visible() const {
    std::vector<int> cells;
    const auto& frame = player->GetFrameCells();
    for (size_t i = 0; i < frame.size(); ++i)
      if (frame[i].visible) cells.push_back(int(i));
    return cells;
  }
  void TearDown() override {
    TkvGraphicObject::Free(player);
  }

  kvpolvidtest::Folder folder;
  TkvPolVideoFile video;
  TkvPolModel model;
  TkvPolOFPHandlerTemperature handler;
  TkvPolVideoPlayer* player = nullptr;
};


TEST_F(PolVideoPlayerFrame, CellsWithALevelShowALine) {
  Open(SixCells());
  ASSERT_TRUE(player->NeedsRecalculation());
  player->Recalculate();
  EXPECT_FALSE(player->NeedsRecalculation());
  EXPECT_FALSE(player->NothingToDraw());
  // level 0 shows nothing whatever its velocity; mend: level 5 has no range (damaged
  // data) and is left out instead of reading past the colours
  EXPECT_EQ(Visible(), (std::vector<int>{1, 2, 3, 4}));
  const TkvPolFrameCell& one = player->GetFrameCells()[1];
  EXPECT_EQ(one.level, 1);
  EXPECT_FLOAT_EQ(one.alpha, 0.5f);
  EXPECT_FLOAT_EQ(one.half[0], 0.25f);  // u 127 = 1.0 × size of velocity range 1 (0.5 × 0.5)
  EXPECT_FLOAT_EQ(one.half[1], 0.0f);
  EXPECT_FLOAT_EQ(one.half[2], -0.25f);
  EXPECT_EQ(one.centre, &video.GetCellTable().Item(1));
  ASSERT_NE(one.state, nullptr);
  EXPECT_EQ(one.state->cell_id, 1);
  const TkvPolFrameCell& three = player->GetFrameCells()[3];
  EXPECT_FLOAT_EQ(three.alpha, 1.0f);
  EXPECT_FLOAT_EQ(three.half[0], 0.5f);
  // mend: a velocity range past the tables takes their last entry instead of reading past them
  const TkvPolFrameCell& four = player->GetFrameCells()[4];
  EXPECT_FLOAT_EQ(four.alpha, 1.0f);
  EXPECT_FLOAT_EQ(four.half[0], 0.5f);
}

TEST_F(PolVideoPlayerFrame, CriticalOnlyHidesTheCellsBelow) {
  Open(SixCells());
  // critical 400 K: ranges [350, 400] and [400, 500] reach it
  player->SetShowOnlyCritical(true);
  EXPECT_TRUE(player->NeedsRecalculation());
  player->Recalculate();
  EXPECT_EQ(Visible(), (std::vector<int>{3, 4}));
  player->SetShowOnlyCritical(false);
  player->Recalculate();
  EXPECT_EQ(Visible(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(PolVideoPlayerFrame, EmptyRangeTableDrawsNothing) {
  VideoPlan plan = SixCells();
  plan.state = [](int, int c) {
    TkvPolCellData s{};
    s.o2 = uint8_t(c);  // levels without any O2 range
    s.u = 100;
    return s;
  };
  TkvPolOFPHandlerO2 o2;
  Open(plan);
  player->SetOFPHandler(&o2);
  player->Recalculate();
  EXPECT_TRUE(player->NothingToDraw());
  EXPECT_TRUE(Visible().empty());
  player->SetOFPHandler(nullptr);
}

// Recalculation only after a change of second, hazard, model, cell size or the
// critical-only flag; a second outside the file waits for the next draw.
TEST_F(PolVideoPlayerFrame, RecalculatedOnlyAfterAChange) {
  Open(SixCells());
  TkvPolOFPHandlerCO co;
  struct Step {
    const char* name;
    std::function<void()> change;
    bool recalculates;
  };
  const Step steps[] = {
      {"nothing", [] {}, false},
      {"same second", [&] { player->SetSecond(1); }, false},
      {"second", [&] { player->SetSecond(2); }, true},
      {"same cell size", [&] { player->SetCellSize(1, 1, 1); }, false},
      {"cell size", [&] { player->SetCellSize(2, 2, 2); }, true},
      {"critical-only", [&] { player->SetShowOnlyCritical(true); }, true},
      {"same critical-only", [&] { player->SetShowOnlyCritical(true); }, false},
      {"hazard", [&] { player->SetOFPHandler(&co); }, true},
      {"model", [&] { player->SetModel(&model); }, true},
  };
  player->Recalculate();
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(player->NeedsRecalculation(), step.recalculates) << step.name;
    player->Recalculate();
  }
  player->SetOFPHandler(nullptr);
  EXPECT_TRUE(player->GetFrameCells().empty());
}

TEST_F(PolVideoPlayerFrame, NothingWithoutModelHandlerOrSecond) {
  Open(SixCells());
  player->SetOFPHandler(nullptr);
  player->Recalculate();
  EXPECT_TRUE(player->NothingToDraw());
  EXPECT_TRUE(player->NeedsRecalculation());  // tried again at the next draw
  player->SetOFPHandler(&handler);
  player->SetModel(nullptr);
  player->Recalculate();
  EXPECT_TRUE(player->NeedsRecalculation());
  player->SetModel(&model);
  player->Recalculate();
  EXPECT_FALSE(player->NothingToDraw());
  player->Stop();
  EXPECT_TRUE(player->NothingToDraw());
  EXPECT_TRUE(player->GetFrameCells().empty());
}
