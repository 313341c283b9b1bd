// The public-building formulas at their edges, hand-computed: unequal system coefficients
// in Кпз, and the evacuation probability where t meets tр + tнэ and tск meets 6 minutes.

#include <gtest/gtest.h>

#include "expert/kv_esfrsocial.h"

namespace esfrsocial_bounds_test {

using namespace kvfr;

TEST(EsFRSocialBounds, ProtectionFactorPairsTheAlarmWithEachSystem) {
  struct Case {
    double Sps, Soue, Pdz, Kpz;
  };
  // Кпз = 1 − (1 − Kобн·Kсоуэ)(1 − Kобн·Kпдз)
  const Case cases[] = {
      {0.8, 0.5, 0.8, 0.784},   // 1 − 0.6 × 0.36
      {0.8, 0.8, 0.5, 0.784},   // the same with СОУЭ and ПДЗ swapped
      {0.5, 0.8, 0.8, 0.64},    // 1 − 0.6 × 0.6
      {0.0, 0.8, 0.8, 0.0},     // no alarm: nothing counts
      {1.0, 0.5, 0.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Sps << "/" << c.Soue << "/" << c.Pdz);
    EXPECT_NEAR(ProtectionFactor(c.Sps, c.Soue, c.Pdz), c.Kpz, 1e-12);
  }
  // and through the whole calculation: P = Qп × (1 − Рэ) × (1 − Кпз)
  TkvFRSocialInputs in;
  in.ClassCode = QStringLiteral("Ф3.1");
  in.FireFrequency = 0.04;
  in.KSps = 0.8;
  in.KSoue = 0.5;
  in.KPdz = 0.8;
  in.HoursPerDay = 24;
  const TkvFRSocialResults r = CalculateSocialRisk(in, nullptr, 0);
  EXPECT_NEAR(r.ProtectionFactor, 0.784, 1e-12);
  EXPECT_NEAR(r.PotentialRisk, 0.04 * 0.001 * 0.216, 1e-15);
}

TEST(EsFRSocialBounds, EvacuationProbabilityAtItsEdges) {
  struct Case {
    const char* What;
    double Tr, Tne, Tbl, Tsk, Pe;
  };
  const Case cases[] = {
      // t = 0.8 × 4 = 3.2 between tр 2 and tр + tнэ 5: (3.2 − 2) / 3
      {"crowd of exactly 6 minutes still counts", 2, 3, 4, 6, 0.4},
      {"a crowd just over 6 minutes does not", 2, 3, 4, 6.01, 0},
      // t = 0.8 × 5 = 4 = tр + tнэ
      {"t reaching tр + tнэ exactly", 2, 2, 5, 0, 0.999},
      {"t reaching tр + tнэ with a 6-minute crowd", 2, 2, 5, 6, 0.999},
      {"t just short of tр + tнэ", 2, 2, 4.99, 0, (0.8 * 4.99 - 2) / 2},
      {"t equal to tр", 4, 2, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_NEAR(CalculatedEvacuationProbability(c.Tr, c.Tne, c.Tbl, c.Tsk), c.Pe, 1e-12);
  }
}

}  // namespace esfrsocial_bounds_test
