// The results' arithmetic without a server: rounding ties to even, the hazard captions,
// a section's shares and critical time from its rows, and the sections' order.

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

#include "models/field/calc/kv_polresultcritical.h"
#include "models/field/calc/kv_polresultofp.h"
#include "models/field/calc/kv_polresultpart.h"

namespace polresults_test {

TEST(PolResults, RoundsHalfToEven) {
  struct TCase {
    double Value;
    int Digits;
    double Expected;
  };
  // halves that doubles hold exactly
  const TCase cases[] = {
      {0.125, 2, 0.12}, {0.375, 2, 0.38}, {-0.125, 2, -0.12}, {2.5, 0, 2},     {3.5, 0, 4},
      {1.0625, 3, 1.062}, {299.99999999999994, 2, 300}, {0.00000001234, 8, 0.00000001}, {7, 4, 7},
  };
  for (const TCase& c : cases) EXPECT_DOUBLE_EQ(KvRoundHalfEven(c.Value, c.Digits), c.Expected) << c.Value;
}

TEST(PolResults, CaptionsByKeyInAnyCase) {
  EXPECT_EQ(FindOFPCaption(QStringLiteral("OFP_T")), QStringLiteral("Температура"));
  EXPECT_EQ(FindOFPCaption(QStringLiteral("ofp_hcl")), QStringLiteral("Парциальная плотность HCL"));
  EXPECT_EQ(FindOFPCaption(QStringLiteral("Ofp_Q")), QStringLiteral("Интенсивность теплового потока"));
  EXPECT_EQ(FindOFPCaption(QStringLiteral("OFP_DM")), QStringLiteral("Оптическая плотность дыма"));
  EXPECT_EQ(FindOFPCaption(QStringLiteral("OFP_X")), QString());
  EXPECT_EQ(FindOFPCaption(QString()), QString());
}

// While the largest share stays at or below 0.01 % a later smaller positive one replaces
// it; above, only a larger one does.
TEST(PolResults, SharesReplaceWhileTooSmallToCount) {
  TkvPolOfpPlot plot;
  const kvDouble critical = 70.0, initial = 20.0;
  plot.CheckFactor(10, 20.004, false, critical, initial);  // 0.008 %
  EXPECT_FALSE(plot.HasShare);
  EXPECT_NEAR(plot.MaxShare, 0.008, 1e-9);
  plot.CheckFactor(20, 20.002, false, critical, initial);  // 0.004 %: replaces
  EXPECT_NEAR(plot.MaxShare, 0.004, 1e-9);
  plot.CheckFactor(30, 30, false, critical, initial);  // 20 %
  EXPECT_TRUE(plot.HasShare);
  EXPECT_NEAR(plot.MaxShare, 20, 1e-9);
  plot.CheckFactor(40, 25, false, critical, initial);  // 10 %: kept at 20
  EXPECT_NEAR(plot.MaxShare, 20, 1e-9);
  EXPECT_FALSE(plot.CriticalReached);
  // falling: O2 from 0.273 towards 0.226, reached at or below
  plot.CheckFactor(50, 0.2495, true, 0.226, 0.273);  // 50 %
  EXPECT_NEAR(plot.MaxShare, 50, 1e-9);
  plot.CheckFactor(60, 0.226, true, 0.226, 0.273);
  EXPECT_TRUE(plot.CriticalReached);
  EXPECT_EQ(plot.CriticalTime, 60);
  // an earlier time still lowers the critical time; a null value or critical value counts nothing
  plot.CheckFactor(55, 80, false, critical, initial);
  EXPECT_EQ(plot.CriticalTime, 55);
  plot.CheckFactor(1, kvDouble(), false, critical, initial);
  plot.CheckFactor(1, 100, false, kvDouble(), initial);
  EXPECT_EQ(plot.CriticalTime, 55);
}

// Reached first (the earlier first), then the larger share, then the names.
TEST(PolResults, SectionsSortReachedThenShareThenName) {
  auto table = TkvTable::Create<TkvPolOfpPlotTable>();
  struct TCase {
    const char* Name;
    bool Reached;
    int64_t Time;
    double Share;
  };
  const TCase cases[] = {
      {"е", false, -1, 0},   {"Д", false, -1, 5},  {"г", true, 200, 0}, {"в", true, 100, 0},
      {"б", false, -1, 5},   {"а", true, 200, 90}, {"ж", false, -1, 0},
  };
  for (const TCase& c : cases) {
    auto* plot = static_cast<TkvPolOfpPlot*>(table->AddItem());
    plot->SetName(QString::fromUtf8(c.Name));
    plot->CriticalReached = c.Reached;
    plot->CriticalTime = c.Time;
    plot->MaxShare = c.Share;
  }
  table->Sort();
  QStringList names;
  for (int i = 0; i < table->GetCount(); ++i) names << table->GetPlot(i)->GetName();
  EXPECT_EQ(names, (QStringList{"в", "а", "г", "б", "Д", "е", "ж"}));
}

}  // namespace polresults_test
