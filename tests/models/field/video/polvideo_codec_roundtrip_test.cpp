// Random cell states written through the codec decode back equal at every second,
// whether rebuilt from the block's start or continued from the second before.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <random>

#include "kv_polvideo_testutil.h"
#include "models/field/video/kv_polvideofile.h"

using namespace kvpolvidtest;

struct PolVideoRoundTripScenario {
  unsigned seed;
  int cells;
  int seconds;
  double change;  // share of cells that change in a second
};

void PrintTo(const PolVideoRoundTripScenario& s, std::ostream* os) {
  *os << s.cells << " cells, " << s.seconds << " seconds, seed " << s.seed;
}

class PolVideoCodecRoundTrip : public ::testing::TestWithParam<PolVideoRoundTripScenario> {};

TEST_P(PolVideoCodecRoundTrip, EverySecondDecodesBackEqual) {
  const PolVideoRoundTripScenario sc = GetParam();
  std::mt19937 rng(sc.seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> range(0, 15), comp(-127, 127);

  std::vector<TkvPolCellData> now(size_t(sc.cells));
  for (int i = 0; i < sc.cells; ++i) now[size_t(i)] = State(i);
  std::map<int, std::vector<TkvPolCellData>> expected;  // state after each written second

  const QByteArray file = WriteGrid(sc.cells, [&](TkvPolVidFileWriter& w) {
    int second = int(unit(rng) * 3);
    for (int k = 0; k < sc.seconds; ++k) {
      for (int i = 0; i < sc.cells; ++i) {
        if (unit(rng) >= sc.change) continue;
        TkvPolCellData s = now[size_t(i)];
        uint8_t* f = &s.temperature;
        // a few fields at a time, sometimes back to zero, sometimes a cell added twice
        const int n = 1 + int(unit(rng) * 4);
        for (int j = 0; j < n; ++j) {
          const int field = int(unit(rng) * 10);
          f[field] = unit(rng) < 0.2 ? 0 : uint8_t(field < 7 ? range(rng) : comp(rng));
        }
        if (unit(rng) < 0.05) {
          TkvPolCellData first = s;
          first.temperature = uint8_t(range(rng));
          ASSERT_TRUE(w.AddCell(second, &first));
        }
        ASSERT_TRUE(w.AddCell(second, &s));
        now[size_t(i)] = s;
      }
      expected[second] = now;
      // mostly the next second; sometimes a skipped second or a longer gap
      const double r = unit(rng);
      second += r < 0.8 ? 1 : (r < 0.95 ? 2 : 7);
    }
  });

  Folder folder;
  TkvPolVideoFile video;
  video.SetFileName(folder.Save(file));
  ASSERT_TRUE(video.OpenFile());
  ASSERT_EQ(video.GetFirstSecond(), expected.begin()->first);
  ASSERT_EQ(video.GetLastSecond(), expected.rbegin()->first);
  const TkvPolFrameBlockTable& blocks = video.GetFrameBlockTable();
  auto inBlock = [&](int s) {
    for (int i = 0; i < blocks.GetCount(); ++i)
      if (blocks.Items()[i].first_second <= s && s <= blocks.Items()[i].last_second) return true;
    return false;
  };
  for (int i = 0; i < blocks.GetCount(); ++i) EXPECT_LE(blocks.Items()[i].frame_count, 10);

  TkvPolCellDataTable fresh, continued;
  int checked = 0;
  int previous = -1;
  for (int s = video.GetFirstSecond() - 1; s <= video.GetLastSecond() + 1; ++s) {
    SCOPED_TRACE(s);
    const bool ok = video.GetCellState(&fresh, s, -1);
    ASSERT_EQ(ok, inBlock(s));
    if (!ok) {
      previous = -1;
      continue;
    }
    const auto& want = std::prev(expected.upper_bound(s))->second;
    ASSERT_EQ(fresh.GetCount(), sc.cells);
    for (int i = 0; i < sc.cells; ++i) ASSERT_TRUE(SameState(fresh.Items()[i], want[size_t(i)])) << "cell " << i;
    ASSERT_TRUE(video.GetCellState(&continued, s, previous));
    for (int i = 0; i < sc.cells; ++i) ASSERT_TRUE(SameState(continued.Items()[i], want[size_t(i)])) << "cell " << i;
    previous = s;
    ++checked;
  }
  EXPECT_GE(checked, sc.seconds);
}

INSTANTIATE_TEST_SUITE_P(PolVideoRandom, PolVideoCodecRoundTrip,
                         ::testing::Values(PolVideoRoundTripScenario{1, 700, 40, 0.05},
                                           PolVideoRoundTripScenario{2, 300, 35, 0.4},
                                           PolVideoRoundTripScenario{3, 70000, 12, 0.002},
                                           PolVideoRoundTripScenario{4, 1, 25, 0.5}),
                         [](const ::testing::TestParamInfo<PolVideoRoundTripScenario>& info) {
                           return "Cells" + std::to_string(info.param.cells) + "Seed" + std::to_string(info.param.seed);
                         });
