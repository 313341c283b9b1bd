// The industrial fire-risk calculator without its frame: the hand-computed cases from
// the fire frequency to the individual risk, the route probability, the judgement
// against the norm (no snapping to it), the fits that never overshoot, and the inputs
// text as the knowledge base keeps it.

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <limits>

#include "expert/kv_esfrcalculatorconsts.h"
#include "expert/kv_esfrcommon.h"
#include "expert/kv_esfrindustrial.h"
#include "platform/sysutils.h"
#include "ui/data/kv_dynvalue.h"

namespace esfr_industrial_test {

using namespace kvfr;

// Relative agreement to the digits the hand computation kept.
::testing::AssertionResult Near(double actual, double expected, double relative = 1e-8) {
  // The allowed gap scales with the expected value, so risks near 1e-8 are held to the same number
  // of digits as frequencies near 0.1. An expected value of 0 leaves no gap at all, and a NaN
  // result fails because the comparison is false.
  if (std::abs(actual - expected) <= relative * std::abs(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << actual << ", expected " << expected;
}

QString T(const char16_t* text) { return QString::fromUtf16(text); }

TEST(EsFRIndustrial, HandComputedCasesFromFrequencyToRisk) {
  // F 2000 m², food industry, no systems, Pэп 0.999, no exits (Pдв 0.001), 2000 h a year
  double frequency = 0;
  ASSERT_TRUE(IndustrialFireFrequency(2000, QStringLiteral("Здания пищевой, табачной промышленности"), frequency));
  EXPECT_TRUE(Near(frequency, 0.105198775));
  TkvFRIndustrialData a;
  a.FireFrequency = frequency;
  a.OutputProbability = 0.001;
  a.HoursPer = 2000;
  const TkvFRIndustrialResults ra = CalculateIndustrialRisk(a);
  // No protection system leaves the factor at 0, so the damage probability is simply 1 − 0.999001
  // = 0.000999.
  EXPECT_DOUBLE_EQ(ra.ProtectionFactor, 0);
  // Route and exits combine as independent chances to get out: 1 − (1 − 0.999)·(1 − 0.001) =
  // 0.999001. The route probability is not set above, so the default in the data must supply the
  // 0.999.
  EXPECT_TRUE(Near(ra.EvacuationProbability, 0.999001));
  EXPECT_TRUE(Near(ra.DamageProbability, 0.000999));
  // Frequency times damage probability: 0.105198775 · 0.000999. The individual risk below then
  // takes the share of the year spent at work, 2000 / 8766.
  EXPECT_TRUE(Near(ra.PotentialRisk, 1.05093576e-4));
  EXPECT_TRUE(Near(ra.IndividualRisk, 2.39775442e-5));
  EXPECT_EQ(CompareRiskWithNorm(ra.IndividualRisk), TkvRiskVerdict::Above);
  const TkvFRFit fit = FitIndustrialHours(ra.PotentialRisk, 0, 0);
  ASSERT_TRUE(fit.Done);
  // The hours that bring this potential risk down to the norm: 1e-6 · 8766 / 1.05093576e-4 =
  // 83.4114, cut to three decimals.
  EXPECT_DOUBLE_EQ(fit.Value, 83.411);

  // F 500 m², power station, exits 0.03, АУП kind 1 (0.95), СПС 0.8, 8 h on 247 days
  ASSERT_TRUE(IndustrialFireFrequency(500, QStringLiteral("Электростанции"), frequency));
  EXPECT_TRUE(Near(frequency, 0.011));
  TkvFRIndustrialData b;
  b.FireFrequency = frequency;
  // Kinds are counted from 1 but the table from 0, so kind 1 is entry 0.
  b.AUPT = AUPTTypes[0].Value;
  b.SPS = 0.8;
  b.OutputProbability = 0.03;
  // Mode 1 multiplies hours per day by days per year, here 8 · 247 = 1976 hours; in mode 0 the
  // hours already cover the whole year.
  b.TimeMode = 1;
  b.HoursPer = 8;
  b.DaysPerYear = 247;
  const TkvFRIndustrialResults rb = CalculateIndustrialRisk(b);
  // Systems combine by their chances of failing: 1 − (1 − 0.95)·(1 − 0.8) = 0.99. The damage
  // probability is the 0.00097 who do not get out times the remaining 0.01, which gives 9.7e-6.
  EXPECT_TRUE(Near(rb.ProtectionFactor, 0.99));
  EXPECT_TRUE(Near(rb.EvacuationProbability, 0.99903));
  EXPECT_TRUE(Near(rb.DamageProbability, 9.7e-6));
  EXPECT_TRUE(Near(rb.PotentialRisk, 1.067e-7));
  EXPECT_TRUE(Near(rb.IndividualRisk, 2.40519279e-8));
  EXPECT_EQ(CompareRiskWithNorm(rb.IndividualRisk), TkvRiskVerdict::Below);
}

TEST(EsFRIndustrial, AreaChoosesTheTableAtThousandSquareMetres) {
  double frequency = -1;
  // 1000 m² still counts by the workshops, 1000.01 by the purposes
  EXPECT_FALSE(IndustrialLargeArea(1000));
  EXPECT_TRUE(IndustrialLargeArea(1000.01));
  EXPECT_TRUE(IndustrialFireFrequency(1000, T(IndustrialWorkshops[0].Text), frequency));
  EXPECT_TRUE(Near(frequency, 0.022));
  // The same workshop name that was found at 1000 m² must be refused here: past the limit the
  // lookup goes to the other table and does not fall back to the first.
  EXPECT_FALSE(IndustrialFireFrequency(1000.01, T(IndustrialWorkshops[0].Text), frequency));
  EXPECT_TRUE(IndustrialFireFrequency(1000.01, T(IndustrialPurposes[7].Text), frequency));
  // The purposes use a power law of the area, while the workshop figures grow in proportion to it
  // (0.011 at 500 m² and 0.022 at 1000 m² above).
  EXPECT_TRUE(Near(frequency, 0.0084 * std::pow(1000.01, 0.41)));
  EXPECT_FALSE(IndustrialFireFrequency(500, QStringLiteral("Нет такого"), frequency));
}

TEST(EsFRIndustrial, RouteProbabilityByTimes) {
  struct Case {
    double Tr, Tbl, Tne, Pep;
  } cases[] = {
      {1.6, 2, 0, 0.999},   // tр = 0.8·tбл: equality counts as in time
      {1, 2, 0, 0.999},     //
      {1.7, 2, 0, 0.001},   // tр > 0.8·tбл
      {1, 2.5, 2, 0.5},     // (2 − 1) / 2
      {1, 5, 2, 0.999},     // tр + tнэ ≤ t
      {3, 2.5, 2, 0.001},   // tр ≥ t
  };
  // In the rows t stands for 0.8·tбл. In the first one tр + tнэ ≤ t and tр ≥ t hold together (1.6
  // against 1.6), so the in-time test has to win; checked the other way round, the row would give
  // 0.001.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Tr << " " << c.Tbl << " " << c.Tne);
    EXPECT_DOUBLE_EQ(IndustrialRouteProbability(c.Tr, c.Tbl, c.Tne), c.Pep);
  }
  // Comparisons with NaN are false, so a broken time could slip past the range checks into the
  // interpolation. It has to end at the worst probability instead.
  EXPECT_DOUBLE_EQ(IndustrialRouteProbability(std::nan(""), 2, 0), 0.001);
  // With a warning system the start is its two times added, 1.5 + 0.25. Without one those times
  // are ignored and the fire object's text decides: 0.5 for the fire floor, 2 for other text.
  EXPECT_DOUBLE_EQ(IndustrialEvacuationStartDefault(true, 1.5, 0.25, QString()), 1.75);
  EXPECT_DOUBLE_EQ(IndustrialEvacuationStartDefault(false, 1.5, 0.25, QStringLiteral("Этаж пожара")), 0.5);
  EXPECT_DOUBLE_EQ(IndustrialEvacuationStartDefault(false, 1.5, 0.25, QStringLiteral("Другое")), 2);
}

// A result just over the norm is over it: no window of 1e-8 around 1e-6 reads "равна".
TEST(EsFRIndustrial, RiskIsJudgedWithoutSnappingToTheNorm) {
  // The rows pin the tolerance from both sides: a relative excess of 1e-13 still counts as equal,
  // one of 5e-9 no longer does. NaN must come out as above the norm, so that a failed calculation
  // never reads as compliant.
  struct Case {
    double Risk;
    TkvRiskVerdict Verdict;
  } cases[] = {
      {1e-6, TkvRiskVerdict::Equal},
      {1e-6 * (1 + 1e-13), TkvRiskVerdict::Equal},  // float noise only
      {1.000000005e-6, TkvRiskVerdict::Above},      // once snapped to 1e-6
      {1.009e-6, TkvRiskVerdict::Above},            // 0.9 % over, once snapped as well
      {0.995e-6, TkvRiskVerdict::Below},
      {1.02e-6, TkvRiskVerdict::Above},
      {0, TkvRiskVerdict::Below},
      {std::numeric_limits<double>::quiet_NaN(), TkvRiskVerdict::Above},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Risk);
    EXPECT_EQ(CompareRiskWithNorm(c.Risk), c.Verdict);
  }
  EXPECT_TRUE(RiskConclusionText(TkvRiskVerdict::Above).contains(QStringLiteral("больше нормативного значения 1e-6 и не соответствует")));
  EXPECT_TRUE(RiskConclusionText(TkvRiskVerdict::Equal).contains(QStringLiteral("равна нормативному значению 1e-6 и соответствует")));
  EXPECT_TRUE(RiskConclusionText(TkvRiskVerdict::Below).contains(QStringLiteral("меньше нормативного значения 1e-6 и соответствует")));
  EXPECT_TRUE(RiskComplies(TkvRiskVerdict::Equal));
  EXPECT_FALSE(RiskComplies(TkvRiskVerdict::Above));
}

// Fitted hours and days never give a risk over the norm.
TEST(EsFRIndustrial, FitsRoundDownAndNeverOvershoot) {
  // This is 8766 / 7, the yearly hours for a potential risk of 7e-6, which the fit below must
  // reproduce.
  EXPECT_DOUBLE_EQ(RoundFitDown3(1252.2857142857), 1252.285);
  EXPECT_DOUBLE_EQ(RoundFitDown3(3.4289), 3.428);
  // Scaling by 1000 can land a hair below the whole number in binary, and a bare floor would then
  // lose a full step and return 1252.284.
  EXPECT_DOUBLE_EQ(RoundFitDown3(1252.285), 1252.285);  // a step stays the step
  EXPECT_DOUBLE_EQ(RoundFitDown3(0.1 + 0.2), 0.3);
  const TkvFRFit hours = FitIndustrialHours(7e-6, 0, 0);
  ASSERT_TRUE(hours.Done);
  EXPECT_DOUBLE_EQ(hours.Value, 1252.285);
  for (double p : {7e-6, 3e-7, 1.05093576e-4, 2.2e-5, 9.1e-4}) {
    SCOPED_TRACE(p);
    for (int mode : {0, 1, 2}) {
      const TkvFRFit fit = FitIndustrialHours(p, mode, 250);
      ASSERT_TRUE(fit.Done);
      // The fitted value is put back through the forward calculation, so an error shared by
      // rounding and mode handling shows up as a risk over the norm. For 3e-7 the cap limits the
      // hours and the risk stays below 1e-6.
      const double risk = IndustrialHoursPerYear(mode, fit.Value, 250) / HoursPerYearMax * p;
      EXPECT_NE(CompareRiskWithNorm(risk), TkvRiskVerdict::Above) << "mode " << mode << ": " << risk;
    }
    const TkvFRFit days = FitIndustrialDays(p, 1, 7);
    ASSERT_TRUE(days.Done);
    EXPECT_LE(days.Value * 7 / HoursPerYearMax * p, 1e-6 * (1 + 1e-12));
  }
  // caps
  EXPECT_DOUBLE_EQ(FitIndustrialHours(1e-12, 0, 0).Value, 8766);
  // A risk of 1e-12 would allow billions of hours, so these results come purely from the caps: 24
  // hours a day, 40 a shift, 365.25 days a year.
  EXPECT_DOUBLE_EQ(FitIndustrialHours(1e-12, 1, 300).Value, 24);
  EXPECT_DOUBLE_EQ(FitIndustrialHours(1e-12, 2, 300).Value, 40);
  EXPECT_DOUBLE_EQ(FitIndustrialDays(1e-12, 1, 8).Value, 365.25);
  // nothing to fit, or no divisor
  EXPECT_FALSE(FitIndustrialHours(0, 0, 0).Done);
  // A zero risk is no user mistake, so the fit ends without a message. A missing or negative
  // divisor also leaves it undone but says which field to fill in, worded by mode.
  EXPECT_TRUE(FitIndustrialHours(0, 0, 0).Error.isEmpty());
  EXPECT_EQ(FitIndustrialHours(1e-4, 1, 0).Error, QStringLiteral("Укажите количество рабочих дней в году."));
  EXPECT_EQ(FitIndustrialHours(1e-4, 2, -1).Error, QStringLiteral("Укажите количество рабочих смен в году."));
  EXPECT_EQ(FitIndustrialDays(1e-4, 1, 0).Error, QStringLiteral("Укажите количество рабочих часов в день."));
  EXPECT_EQ(FitIndustrialDays(1e-4, 2, 0).Error, QStringLiteral("Укажите количество рабочих часов в смену."));
  EXPECT_FALSE(FitIndustrialDays(1e-4, 2, 0).Done);
}

TEST(EsFRIndustrial, TotalHoursOverTheYearAreRefused) {
  // 40 · 300 = 12000 hours. The limit itself is inclusive, as 24 · 365.25 = 8766 shows below.
  EXPECT_EQ(IndustrialTotalHoursError(2, 40, 300),
            QStringLiteral("Общее количество рабочих часов в год (12000.00) превышает максимально допустимое значение "
                           "(8766.00)."));
  EXPECT_TRUE(IndustrialTotalHoursError(1, 24, 365.25).isEmpty());  // 8766 itself is allowed
  EXPECT_TRUE(IndustrialTotalHoursError(0, 9000, 300).isEmpty());   // the editor's range checks mode 0
}

TEST(EsFRIndustrial, EmptyOrBrokenNumbersInTheFormulas) {
  TkvFRIndustrialInputs in;
  // A decimal comma is accepted like a point, and an empty field counts as 0. The hours stay empty
  // for the throwing cases too, so the exception there can come only from the frequency.
  in.FireFrequency = QStringLiteral("0,5");
  in.HoursPer = QString();
  EXPECT_DOUBLE_EQ(IndustrialData(in).FireFrequency, 0.5);
  EXPECT_DOUBLE_EQ(IndustrialData(in).HoursPer, 0);
  in.FireFrequency = QStringLiteral("abc");
  EXPECT_THROW(IndustrialData(in), Exception);
  in.FireFrequency = QStringLiteral("INF");
  // Infinity can parse as a number, yet it would spread through the products of the risk formula,
  // so it is refused like plain text.
  EXPECT_THROW(IndustrialData(in), Exception);
}

// Several values differ on purpose from the defaults (kind 3 against 1, mode 2 against 0, no exits
// against exits), so a reader that drops one of these keys cannot pass the round trip by luck.
TkvFRIndustrialInputs ShiftInputs() {
  TkvFRIndustrialInputs in;
  in.Area = QStringLiteral("1500");
  in.ObjectType = T(IndustrialPurposes[2].Text);
  in.FireFrequency = QStringLiteral("0.4");
  in.HasAUPT = true;
  in.AUPTType = 3;
  in.AUPTCoof = QStringLiteral("0.5");
  in.HasSOUE = true;
  in.SOUECoof = QStringLiteral("0.7");
  in.HasOutputs = false;
  in.OutputProbability = QStringLiteral("0.001");
  in.CalculatePep = true;
  in.EvacuationTime = QStringLiteral("1.5");
  in.SOUEStartTime = QStringLiteral("0.5");
  in.SOUEInertTime = QStringLiteral("0.25");
  in.EvacuationStart = QStringLiteral("0.75");
  in.TimeBlockPath = QStringLiteral("4");
  in.TimeMode = 2;
  in.HoursPer = QStringLiteral("12");
  in.DaysPerYear = QStringLiteral("180");
  return in;
}

// Numbers are compared as the text typed, so "12" and "12.0" would differ. A field added to the
// inputs needs a line here, or the round trips will not notice its loss.
void ExpectSame(const TkvFRIndustrialInputs& a, const TkvFRIndustrialInputs& b) {
  EXPECT_EQ(a.CalculateFrequency, b.CalculateFrequency);
  EXPECT_EQ(a.Area, b.Area);
  EXPECT_EQ(a.ObjectType, b.ObjectType);
  EXPECT_EQ(a.FireFrequency, b.FireFrequency);
  EXPECT_EQ(a.HasAUPT, b.HasAUPT);
  EXPECT_EQ(a.AUPTType, b.AUPTType);
  EXPECT_EQ(a.AUPTCoof, b.AUPTCoof);
  EXPECT_EQ(a.HasSPS, b.HasSPS);
  EXPECT_EQ(a.SPSCoof, b.SPSCoof);
  EXPECT_EQ(a.HasSOUE, b.HasSOUE);
  EXPECT_EQ(a.SOUECoof, b.SOUECoof);
  EXPECT_EQ(a.HasPDZ, b.HasPDZ);
  EXPECT_EQ(a.HasOutputs, b.HasOutputs);
  EXPECT_EQ(a.OutputProbability, b.OutputProbability);
  EXPECT_EQ(a.CalculatePep, b.CalculatePep);
  EXPECT_EQ(a.EvacuationTime, b.EvacuationTime);
  EXPECT_EQ(a.SOUEStartTime, b.SOUEStartTime);
  EXPECT_EQ(a.SOUEInertTime, b.SOUEInertTime);
  EXPECT_EQ(a.FireObject, b.FireObject);
  EXPECT_EQ(a.EvacuationStart, b.EvacuationStart);
  EXPECT_EQ(a.TimeBlockPath, b.TimeBlockPath);
  EXPECT_EQ(a.TimeMode, b.TimeMode);
  EXPECT_EQ(a.HoursPer, b.HoursPer);
  EXPECT_EQ(a.DaysPerYear, b.DaysPerYear);
}

TEST(EsFRIndustrial, InputsTextKeepsTheShiftModeAndTheSystems) {
  const TkvFRIndustrialInputs in = ShiftInputs();
  TkvDynArray array;
  array.SetSkipEmpty(true);
  WriteIndustrialValues(in, nullptr, false, array);
  const QString text = array.GetNameValueText();
  EXPECT_TRUE(text.contains(QStringLiteral("Режим_времени=2\r\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("ТИП_АУПТ=3\r\n")));
  // The mode chooses the ids under which hours and days are stored. In shift mode nothing may
  // appear under the hours-per-year id.
  EXPECT_TRUE(text.contains(T(IdIndHoursPerShift) + QStringLiteral("=12\r\n")));
  EXPECT_TRUE(text.contains(T(IdIndShiftsPerYear) + QStringLiteral("=180\r\n")));
  EXPECT_FALSE(text.contains(T(IdIndHoursPerYear)));
  ExpectSame(ReadIndustrialInputsText(text), in);

  // without a warning system the fire object's text stands under the inertia id
  TkvFRIndustrialInputs noSoue = in;
  noSoue.HasSOUE = false;
  noSoue.SOUECoof.clear();
  noSoue.SOUEStartTime.clear();
  // The inertia id can carry either this time or the fire object's text. A time left here would
  // have no place in the stored text and could not come back equal.
  noSoue.SOUEInertTime.clear();
  noSoue.FireObject = QStringLiteral("Этаж пожара");
  TkvDynArray second;
  second.SetSkipEmpty(true);
  WriteIndustrialValues(noSoue, nullptr, false, second);
  EXPECT_EQ(second.ValueByName(T(IdIndSOUEInertTime)), QStringLiteral("Этаж пожара"));
  ExpectSame(ReadIndustrialInputsText(second.GetNameValueText()), noSoue);
}

TEST(EsFRIndustrial, ReportHoldsCaptionsAndResultsButNoStateKeys) {
  TkvFRIndustrialInputs in = ShiftInputs();
  in.Area.clear();  // an empty optional value is left out
  TkvFRIndustrialResults r;
  r.IndividualRisk = 2.5e-7;
  r.ProtectionFactor = 0.85;
  TkvDynArray report;
  report.SetSkipEmpty(true);
  WriteIndustrialValues(in, &r, true, report);
  EXPECT_EQ(report.ValueByName(T(IdIndAUPTKind)), T(AUPTTypes[2].Text));
  EXPECT_EQ(report.ValueByName(T(IdIndividualRisk)), QStringLiteral("2.5E-7"));
  EXPECT_EQ(report.ValueByName(T(IdIndProtectionFactor)), QStringLiteral("0.85"));
  // A false flag is still written as text; skipping empty values must not drop it.
  EXPECT_EQ(report.ValueByName(T(IdIndHasOutputs)), QStringLiteral("FALSE"));
  // The second argument comes back when the name is absent, which tells a value left out from one
  // stored empty.
  EXPECT_TRUE(report.ValueByName(T(IdIndArea), QStringLiteral("none")) == QStringLiteral("none"));
  for (int i = 0; i < report.Count(); ++i) {
    const QString name = report[i]->Name();
    // An id in the usual hyphenated form has 36 characters, while state keys such as ТИП_АУПТ are
    // shorter, so the length alone gives a stray key away.
    EXPECT_EQ(name.size(), 36) << name.toStdString();  // only variable ids, no state keys
  }
}

TEST(EsFRIndustrial, MissingOrBadKeysFallBackToDefaults) {
  const TkvFRIndustrialInputs empty = ReadIndustrialInputsText(QString());
  ExpectSame(empty, TkvFRIndustrialInputs());
  // Kind 7 and mode 9 lie outside their ranges and fall back to 1 and 0 without spoiling the valid
  // keys. The hours stand under the id that belongs to mode 0, so they must still be read after
  // the fallback. The last two lines, one without "=" and one without a name, are passed over.
  const TkvFRIndustrialInputs odd = ReadIndustrialInputsText(
      QStringLiteral("ВКЛ_АУПТ=TRUE\r\nТИП_АУПТ=7\r\nРежим_времени=9\r\n%1=12\r\nмусор без равенства\r\n=\r\n")
          .arg(T(IdIndHoursPerYear)));
  EXPECT_TRUE(odd.HasAUPT);
  EXPECT_EQ(odd.AUPTType, 1);
  EXPECT_EQ(odd.TimeMode, 0);
  EXPECT_EQ(odd.HoursPer, QStringLiteral("12"));
  EXPECT_TRUE(odd.HasOutputs);
  EXPECT_TRUE(odd.CalculateFrequency);
}

TEST(EsFRIndustrial, ClearingListsHoldTheirIdsInOrder) {
  const QStringList industrial = FillStringList(IndustrialVariableIds);
  const QStringList social = FillStringList(SocialVariableIds);
  // Sizes are asserted before the positions, since indexing a shorter list would be out of range.
  // Adding or removing an id means changing these counts.
  ASSERT_EQ(industrial.size(), 28);
  ASSERT_EQ(social.size(), 25);
  EXPECT_EQ(industrial.first(), T(IdIndividualRisk));
  EXPECT_EQ(industrial[9], T(IdIndOutputProbability));
  EXPECT_EQ(industrial.last(), T(IdIndHasOutputs));
  EXPECT_EQ(social.last(), T(IdSocialSOUEType));
  EXPECT_FALSE(social.contains(T(IdSocialKpz)));
  for (const QStringList* list : {&industrial, &social})
    for (const QString& id : *list) {
      EXPECT_EQ(id.size(), 36);
      // Counting is case-sensitive, so requiring lower case keeps the duplicate check below from
      // missing two spellings of one id.
      EXPECT_EQ(id, id.toLower());
      EXPECT_EQ(list->count(id), 1);
    }
  EXPECT_TRUE(FillStringList(nullptr).isEmpty());
  EXPECT_DOUBLE_EQ(DaysPerYearMax, 365.25);
}

}  // namespace esfr_industrial_test
