// The player's scales: line alpha and length by velocity range, and the hazard colours
// made from the base and critical values by FindRange and FillGradient.

#include <gtest/gtest.h>

#include <cmath>

#include "kv_polvideoplayer_testutil.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/video/kv_polvideoplayer.h"

using namespace kvpolplayertest;

namespace {

// These tests check the player's tables in two ways. PolVideoPlayerScales opens a generated video
// file, puts a player on it and reads the alpha, size and colour tables that the player builds.
// The band cases leave the player out: TFixedHandler supplies the two limits and BuildColors fills
// a vector straight from a file, while FindRange runs on a bare table. Handlers get their model
// either from the player or by SetModel, and need it before they are asked for critical values.
// Those values are then kept, so parameters must be set first.
struct Rgb255 {
  int r, g, b;
  bool operator==(const Rgb255&) const = default;
};

// as the legend turns a colour into a window colour: each channel × 255, truncated
Rgb255 Window(const TkvColorF& c) { return {int(c.r * 255), int(c.g * 255), int(c.b * 255)}; }
// gradient steps are float fractions: compared rounded
Rgb255 Rounded(const TkvColorF& c) {
  // Truncating would turn a step that lands just under 75 into 74; rounding absorbs the float
  // error.
  return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

// GoogleTest finds this operator through the argument's namespace and prints both colours with it
// when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Rgb255& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A handler with the base and critical values a case asks for.
class TFixedHandler : public TkvPolOFPHandlerTemperature {
public:
  TFixedHandler(kvDouble base, kvDouble critical, bool ascending)
      : FBase(base), FCritical(critical), FAscending(ascending) {}
  // Replaces the lookup in the model's parameters, so a case can place the limits anywhere, and
  // either of them may be null.
  void GetCriticalValues(kvDouble& base, kvDouble& critical) override {
    base = FBase;
    critical = FCritical;
  }
  bool IsAscending() const override { return FAscending; }

private:
  kvDouble FBase, FCritical;
  bool FAscending;
};

}  // namespace

class PolVideoPlayerScales : public ::testing::Test {
protected:
  // Returns void because ASSERT_TRUE can only be used in a void function.
  void Open(VideoPlan plan) {
    // A case that is only about ranges need not name cells; it gets these two.
    if (plan.cells.empty()) plan.cells = {{0, 0, 0}, {1, 0, 0}};
    ASSERT_TRUE(OpenVideo(folder, video, plan));
    player = KvNewGraphic<TkvPolVideoPlayer>(&video);
  }
  // Runs before the fixture's members are destroyed, so the player goes while the video it points
  // to still exists. In tests that never call Open, the pointer is still null here.
  void TearDown() override { TkvGraphicObject::Free(player); }

  kvpolvidtest::Folder folder;
  TkvPolVideoFile video;
  TkvPolModel model;
  TkvPolVideoPlayer* player = nullptr;
};


TEST_F(PolVideoPlayerScales, FourVelocityRangesGiveQuarterSteps) {
  VideoPlan plan;
  // With four ranges, entry i gets (i + 1) / 4, so the slowest range has 0.25 and the fastest 1.
  plan.ranges[kvpolvid::tidVelocity] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
  Open(plan);
  // Half of the cell's side of 2 is 1, so the expected lengths equal the alphas.
  player->SetCellSize(2, 3, 4);  // base half length 1
  player->BuildScales();
  const std::vector<float> expected = {0.25f, 0.5f, 0.75f, 1.0f};
  ASSERT_EQ(player->GetAlphaTable().size(), 5u);
  ASSERT_EQ(player->GetSizeTable().size(), 5u);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(player->GetAlphaTable()[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(player->GetSizeTable()[i], expected[i] * player->GetBaseHalfLength()) << i;
  }
  // the entry past the ranges: the full length at full opacity
  EXPECT_EQ(player->GetAlphaTable()[4], 1.0f);
  EXPECT_EQ(player->GetSizeTable()[4], 1.0f);
}

// Settled: without velocity ranges every line has the full length and is seen (alpha 0
// would hide them all).
TEST_F(PolVideoPlayerScales, NoVelocityRangesGiveFullLengthAndOpacity) {
  // With no ranges the tables hold just the entry past them; its length is half the cell side of
  // 1, which is 0.5.
  Open(VideoPlan{});
  player->SetCellSize(1, 1, 1);
  player->BuildScales();
  ASSERT_EQ(player->GetAlphaTable().size(), 1u);
  EXPECT_EQ(player->GetAlphaTable()[0], 1.0f);
  EXPECT_EQ(player->GetSizeTable()[0], 0.5f);
}

TEST_F(PolVideoPlayerScales, TemperatureExampleColours) {
  VideoPlan plan;
  plan.ranges[kvpolvid::tidTemperature] = ExampleTemperatures();
  Open(plan);
  model.GetParams()->begin_temperature_internal.SetValue(36.85);  // 310 K
  model.GetParams()->critical_temperature.SetValue(126.85);       // 400 K
  TkvPolOFPHandlerTemperature handler;
  // The handler is given no model directly: the player passes its own on.
  player->SetModel(&model);
  player->SetOFPHandler(&handler);
  EXPECT_DOUBLE_EQ(handler.BaseValue().Value(), 310);
  EXPECT_DOUBLE_EQ(handler.CriticalValue().Value(), 400);
  const std::vector<TkvColorF>& colors = player->GetColors();
  const std::vector<Rgb255> expected = {{0, 0, 200}, {0, 0, 200}, {255, 255, 150}, {255, 255, 0}, {255, 0, 0}};
  ASSERT_EQ(colors.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Window(colors[i]), expected[i]) << "entry " << i;
    EXPECT_EQ(colors[i].a, 1.0f);
  }
  // The handler is a local and dies before TearDown frees the player, so it is detached first.
  player->SetOFPHandler(nullptr);
}

// Bands by FindRange and FillGradient on the example's ranges, ascending and descending.
TEST_F(PolVideoPlayerScales, ColourBands) {
  struct Case {
    const char* name;
    kvDouble base, critical;
    bool ascending;
    bool gradient;
    std::vector<TkvPolRange> ranges;
    std::vector<Rgb255> expected;
  };
  // A default kvDouble is null and stands for a limit that is not set.
  const kvDouble none;
  // Neighbours share a bound, and the scan direction decides which one gets it: ascending, 4 falls
  // in {3, 4} at index 3; descending, it falls in {4, 5} at index 4.
  const std::vector<TkvPolRange> six = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
  // Entry 0 stays plain blue in every case, and the bands start at index 1, or at the last index
  // when descending. With limits 3 and 5, blue covers 1 to 2, yellow 3 to 4 and red what is left,
  // 5. A band of a single entry takes the end colour of its gradient.
  const Case cases[] = {
      {"neither value in a range: all blue", none, none, true, true, ExampleTemperatures(),
       {{0, 0, 200}, {0, 0, 200}, {0, 0, 200}, {0, 0, 200}, {0, 0, 200}}},
      {"base only: blue band, then red from the next", 310.0, none, true, true, ExampleTemperatures(),
       {{0, 0, 200}, {0, 0, 200}, {255, 80, 80}, {255, 40, 40}, {255, 0, 0}}},
      // three entries from light yellow (at from) to yellow (at i2)
      {"critical only: yellow band from index 1", none, 400.0, true, true, ExampleTemperatures(),
       {{0, 0, 200}, {255, 255, 150}, {255, 255, 75}, {255, 255, 0}, {255, 0, 0}}},
      {"gradient off: every band its own colour", 2.0, 4.0, true, false, six,
       {{0, 0, 200}, {0, 0, 200}, {255, 255, 0}, {255, 255, 0}, {255, 0, 0}, {255, 0, 0}}},
      {"blue band over two entries", 3.0, 5.0, true, true, six,
       {{0, 0, 200}, {80, 80, 250}, {0, 0, 200}, {255, 255, 150}, {255, 255, 0}, {255, 0, 0}}},
      // descending: a smaller value is more dangerous, bands from the last index down
      {"descending", 4.0, 2.0, false, true, six,
       {{0, 0, 200}, {255, 0, 0}, {255, 255, 0}, {255, 255, 150}, {0, 0, 200}, {80, 80, 250}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new handler for each case, because a handler keeps its critical values once computed.
    TFixedHandler handler(c.base, c.critical, c.ascending);
    handler.SetModel(&model);
    handler.SetGradient(c.gradient);
    VideoPlan plan;
    plan.ranges[kvpolvid::tidTemperature] = c.ranges;
    TkvPolVideoFile file;
    kvpolvidtest::Folder own;
    plan.cells = {{0, 0, 0}};
    ASSERT_TRUE(OpenVideo(own, file, plan));
    std::vector<TkvColorF> colors;
    // True even when neither limit is set: the result tells that the file has ranges, not that a
    // band was found.
    EXPECT_TRUE(handler.BuildColors(file, colors));
    // Must stop the test on a mismatch, as the loop below indexes both vectors by one counter.
    ASSERT_EQ(colors.size(), c.expected.size());
    for (size_t i = 0; i < colors.size(); ++i) EXPECT_EQ(Rounded(colors[i]), c.expected[i]) << "entry " << i;
  }
}

// FindRange returns the position it found and moves the index one step beyond it, where the next
// band starts. On a miss it returns -1 and leaves the index alone.
TEST_F(PolVideoPlayerScales, FindRangeScansAndLeavesTheIndex) {
  TkvPolRangeTable table;
  const std::vector<TkvPolRange> ranges = ExampleTemperatures();
  // The count comes first, since the copy writes into the table's own items.
  table.SetCount(int(ranges.size()));
  std::copy(ranges.begin(), ranges.end(), table.Items());
  struct Case {
    kvDouble value;
    int step, start, result, index;
  };
  // 310 from index 1 is found at 1 and leaves 2; 400 from 2 is found at 3 and leaves 4. 1000 is
  // found at the last entry, 4, and leaves 5, past the end, from where a further scan finds
  // nothing. A step of -1 leaves the index below the find: 2 gives 1.
  const Case cases[] = {
      {310.0, 1, 1, 1, 2},   {400.0, 1, 2, 3, 4},  {305.0, 1, 1, -1, 1}, {kvDouble(), 1, 1, -1, 1},
      {1000.0, 1, 1, 4, 5},  {1000.0, 1, 5, -1, 5}, {305.0, -1, 4, 2, 1}, {600.0, -1, 4, -1, 4},
  };
  for (const Case& c : cases) {
    // A copy, because FindRange changes the index it is given.
    int index = c.start;
    EXPECT_EQ(TkvPolOFPHandler::FindRange(table, c.value, c.step, index), c.result)
        << c.value.Value() << " from " << c.start;
    EXPECT_EQ(index, c.index) << c.value.Value() << " from " << c.start;
  }
}

TEST_F(PolVideoPlayerScales, EmptyRangeTableGivesNoColours) {
  VideoPlan plan;
  plan.ranges[kvpolvid::tidTemperature] = ExampleTemperatures();
  Open(plan);
  // The file has temperature ranges only, so the table this handler looks up is empty.
  TkvPolOFPHandlerO2 handler;
  player->SetModel(&model);
  player->SetOFPHandler(&handler);
  // Starts with one colour, so that an empty vector afterwards proves BuildColors cleared it.
  std::vector<TkvColorF> colors{TkvColorF{}};
  EXPECT_FALSE(handler.BuildColors(video, colors));
  EXPECT_TRUE(colors.empty());
  EXPECT_TRUE(player->GetColors().empty());
  player->SetOFPHandler(nullptr);
}

TEST_F(PolVideoPlayerScales, CriticalValuesNeedAModel) {
  TkvPolOFPHandlerTemperature handler;
  try {
    handler.CriticalValue();
    // Reached only if nothing was thrown; FAIL records the failure and leaves the test.
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Не установлен расчёт."));
  }
}

// Critical values of each handler from the model's parameters, once per handler.
TEST_F(PolVideoPlayerScales, HandlersTakeTheirCriticalValues) {
  VideoPlan plan;
  // Oxygen falls as danger grows, so its ranges run downwards. The expected base of 0.23 is the
  // start of the first one; no parameter set here holds it.
  plan.ranges[kvpolvid::tidO2] = {{0.23, 0.21}, {0.21, 0.18}};
  Open(plan);
  TkvPolModelParams* p = model.GetParams();
  p->critical_o2.SetValue(0.2);
  p->critical_co2.SetValue(0.11);
  p->critical_co.SetValue(0.0012);
  p->critical_hcl.SetValue(2.3e-5);
  // Parameters are in Celsius and handlers answer in kelvin: 70 + 273.15 = 343.15.
  p->critical_temperature.SetValue(70);
  player->SetModel(&model);
  TkvPolOFPHandlerTemperature temperature;
  TkvPolOFPHandlerO2 o2;
  TkvPolOFPHandlerCO2 co2;
  TkvPolOFPHandlerCO co;
  TkvPolOFPHandlerHCL hcl;
  TkvPolOFPHandlerDM dm;
  struct Case {
    TkvPolOFPHandler* handler;
    const char* caption;
    kvDouble base, critical;
    bool ascending;
  };
  const Case cases[] = {
      {&temperature, "Температура", 311.15, 343.15, true},
      {&o2, "Парциальная плотность O2", 0.23, 0.2, false},
      {&co2, "Парциальная плотность CO2", kvDouble(), 0.11, true},
      {&co, "Парциальная плотность CO", kvDouble(), 0.0012, true},
      {&hcl, "Парциальная плотность HCL", kvDouble(), 2.3e-5, true},
      // a drawing without measurement sections has no smoke limit
      {&dm, "Оптическая плотность дыма", kvDouble(), kvDouble(), true},
  };
  // Still in time, because no handler has been asked for its values yet: 38 + 273.15 = 311.15.
  p->begin_temperature_internal.SetValue(38);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    player->SetOFPHandler(c.handler);
    EXPECT_EQ(c.handler->GetModel(), &model);
    EXPECT_EQ(c.handler->GetCaption(), QString::fromUtf8(c.caption));
    EXPECT_EQ(c.handler->IsAscending(), c.ascending);
    // Null is compared on its own, and the numbers only where the case expects one.
    EXPECT_EQ(c.handler->BaseValue().IsNull(), c.base.IsNull());
    if (!c.base.IsNull()) {
      EXPECT_NEAR(c.handler->BaseValue().Value(), c.base.Value(), 1e-9);
    }
    EXPECT_EQ(c.handler->CriticalValue().IsNull(), c.critical.IsNull());
    if (!c.critical.IsNull()) {
      EXPECT_NEAR(c.handler->CriticalValue().Value(), c.critical.Value(), 1e-9);
    }
  }
  // kept once computed
  p->critical_co2.SetValue(0.5);
  EXPECT_NEAR(co2.CriticalValue().Value(), 0.11, 1e-12);
  player->SetOFPHandler(nullptr);
}
