// The public-building fire-risk arithmetic without widgets: hand-computed buildings, the
// evacuation start defaults, the fitted presence time, the non-evacuation scenarios with
// their text form, and the stored inputs written and read back.

#include <gtest/gtest.h>

#include <cmath>

#include "expert/kv_esfrcalculatorconsts.h"
#include "expert/kv_esfrcommon.h"
#include "expert/kv_esfrsocial.h"
#include "expert/kv_esfrsocialconsts.h"
#include "ui/data/kv_dynvalue.h"

namespace esfrsocial_test {

using namespace kvfr;

// Looks up Qп by exact row name, walking the table until a row whose name starts with the
// terminating zero. An unknown name is a non-fatal failure and gives 0, so the calling test runs
// on with a frequency of 0.
double FrequencyOf(const QString& name) {
  for (const TkvFRBuildingType* row = PublicBuildingTypes; row->Name[0]; ++row)
    if (QString::fromUtf16(row->Name) == name) return row->FireFrequency;
  ADD_FAILURE() << "no building type " << name.toStdString();
  return 0;
}

// The allowed error scales with the expected value, because the risks compared here go down to
// about 1e-8, where a fixed tolerance such as 1e-6 would accept almost anything. For an expected 0
// the tolerance is 0 too, so zeros are checked with EXPECT_DOUBLE_EQ instead.
void ExpectRelative(double actual, double expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance) << "expected " << expected;
}

// The returned pointer refers to the row inside the list, so a test can read the calculated fields
// from it after the calculation has filled them. ScenarioRows uses it after a further row was
// added, so adding must not move the rows already there.
TkvFRCScenario* AddScenario(TkvFRCScenarios& list, const QString& name, int people, int notEvacuated) {
  TkvFRCScenario* s = list.Add();
  s->Name = name;
  s->PeopleCount = people;
  s->NotEvacuated = notEvacuated;
  return s;
}

// Each table is read up to a row whose first character is zero, as FrequencyOf does; without that
// closing row these loops would run past the end. The counts pin the table sizes, so adding or
// removing a row means changing the number here.
TEST(EsFRSocial, TablesAreWholeAndEnded) {
  int classes = 0;
  while (FunctionalClasses[classes].Code[0]) ++classes;
  EXPECT_EQ(classes, 23);
  int types = 0;
  while (PublicBuildingTypes[types].Name[0]) ++types;
  EXPECT_EQ(types, 20);
  int kinds = 0;
  while (PublicObjectKinds[kinds].Name[0]) ++kinds;
  EXPECT_EQ(kinds, 15);
  // the last kind carries a blank, a tab and the digit 4 at its end
  EXPECT_TRUE(QString::fromUtf16(PublicObjectKinds[14].Name).endsWith(QStringLiteral("Ф4 \t4")));
  EXPECT_EQ(PublicObjectKinds[14].Category, 3);
  EXPECT_DOUBLE_EQ(FrequencyOf(QStringLiteral("Музеи")), 0.0138);
}

// The hand-computed buildings (checked independently of this code).
TEST(EsFRSocial, HandComputedBuildings) {
  {
    // Kпз = 1 − (1 − 0.8 × 0.8)² = 1 − 0.1296 = 0.8704. P = 0.0138 × (1 − 0.9) × (1 − 0.999) ×
    // 0.1296 = 1.78848e-7, and 12 hours of 24 halve it to 8.9424e-8.
    SCOPED_TRACE("Ф2.1, museums, all four systems complying at their defaults, 12 h");
    TkvFRSocialInputs in;
    in.ClassCode = QStringLiteral("Ф2.1");
    in.FireFrequency = FrequencyOf(QStringLiteral("Музеи"));
    in.KAup = 0.9;
    in.KSps = in.KSoue = in.KPdz = 0.8;
    in.HoursPerDay = 12;
    const TkvFRSocialResults r = CalculateSocialRisk(in, nullptr, 0);
    ExpectRelative(r.ProtectionFactor, 0.8704);
    EXPECT_DOUBLE_EQ(r.EvacuationProbability, 0.999);
    ExpectRelative(r.PotentialRisk, 1.78848e-7);
    ExpectRelative(r.IndividualRisk, 8.9424e-8);
    EXPECT_EQ(CompareRiskWithNorm(r.IndividualRisk), TkvRiskVerdict::Below);
    // 2.4e-5 / P is far above a day
    EXPECT_DOUBLE_EQ(FitHoursPerDay(r.PotentialRisk), 24);
  }
  {
    SCOPED_TRACE("evacuation probability calculated: tр 2, tнэ 3, tбл 4, tск 5");
    EXPECT_NEAR(CalculatedEvacuationProbability(2, 3, 4, 5), 0.4, 1e-12);
    // t = 3.2 reaches tр + tнэ: 0.999; a crowd longer than 6 minutes: 0
    EXPECT_DOUBLE_EQ(CalculatedEvacuationProbability(1, 2, 4, 6), 0.999);
    // A 6.5-minute crowd gives 0 although t = 3.2 lies between 2 and 5 and would otherwise give
    // 0.4. In the next check t = 3.2 has not even reached tр = 4.
    EXPECT_DOUBLE_EQ(CalculatedEvacuationProbability(2, 3, 4, 6.5), 0);
    EXPECT_DOUBLE_EQ(CalculatedEvacuationProbability(4, 3, 4, 0), 0);
  }
  // Shared by the next two blocks, so that the scenario is the one thing that differs between
  // their results.
  TkvFRSocialInputs f13;
  f13.ClassCode = QStringLiteral("Ф1.3");
  f13.FireFrequency = FrequencyOf(QStringLiteral("Дома жилые многоквартирные"));
  f13.KSps = 0.8;
  f13.KSoue = 0.8;
  f13.HoursPerDay = 12;
  f13.Dislocation = f13.PrimaryMeans = f13.EvacuationPath = true;
  {
    SCOPED_TRACE("Ф1.3, flats, СПС and СОУЭ, the three flags, no scenario");
    const TkvFRSocialResults r = CalculateSocialRisk(f13, nullptr, 0);
    // KPdz is left unset, so Kпз = 1 − 0.36 × 1 = 0.64. The individual risk of this class uses
    // neither Kпз nor the 12 hours: with Qп = 0.026 it is 0.026 × (1 − 0.999) × (1 − 0.9991) =
    // 2.34e-8.
    ExpectRelative(r.ProtectionFactor, 0.64);
    ExpectRelative(r.Rescue, 0.9991);
    // The percent of people who may stay behind before the risk meets the norm of 1e-6: 0.026 ×
    // 0.0009 × (1 − 0.999 × (1 − x)) = 1e-6 gives x = 0.041777, and the whole percent is 4.
    EXPECT_NEAR(r.Percent, 4.1777, 1e-4);
    EXPECT_EQ(r.MaxNotEvacuatedPercent, 4);
    ExpectRelative(r.IndividualRisk, 2.34e-8);
    EXPECT_EQ(CompareRiskWithNorm(r.IndividualRisk), TkvRiskVerdict::Below);
  }
  {
    SCOPED_TRACE("the same with a scenario of 10 people, 2 not evacuating");
    TkvFRCScenarios scenarios;
    TkvFRCScenario* s = AddScenario(scenarios, QStringLiteral("Спальня"), 10, 2);
    const TkvFRSocialResults r = CalculateSocialRisk(f13, &scenarios, 1);
    // Pэ,i = 0.999 × (1 − 2 / 10) = 0.7992. The scenario's value replaces 0.999 in the building's
    // risk: 0.026 × 0.0009 × 0.2008 = 4.69872e-6.
    ExpectRelative(s->EvacuationProbability.Value(), 0.7992);
    // 4 percent of 10 people is 0.4, which is no whole person.
    EXPECT_EQ(s->MaxNotEvacuated.Value(), 0);
    ExpectRelative(r.IndividualRisk, 4.69872e-6);
    ExpectRelative(r.EvacuationProbability, 0.7992);
    EXPECT_EQ(CompareRiskWithNorm(r.IndividualRisk), TkvRiskVerdict::Above);
  }
  {
    SCOPED_TRACE("Ф1.1, pre-school, nothing ticked");
    TkvFRSocialInputs in;
    in.ClassCode = QStringLiteral("ф1.1");  // the class code compares ignoring case
    in.FireFrequency = FrequencyOf(QStringLiteral("Дошкольные образовательные организации"));
    const TkvFRSocialResults r = CalculateSocialRisk(in, nullptr, 0);
    EXPECT_DOUBLE_EQ(r.Rescue, 0);
    // With no flag the rescue factor is 0, so 0.0013 × 0.001 = 1.3e-6 is over the norm even with
    // nobody left behind. Solving for the permitted percent gives about −0.023, which is held at
    // 0.
    ExpectRelative(r.IndividualRisk, 1.3e-6);
    EXPECT_EQ(r.MaxNotEvacuatedPercent, 0);
    EXPECT_DOUBLE_EQ(r.Percent, 0);
    EXPECT_EQ(CompareRiskWithNorm(r.IndividualRisk), TkvRiskVerdict::Above);
  }
  {
    SCOPED_TRACE("Ф1.4 counts b = 0.75 without any flag");
    TkvFRSocialInputs in;
    in.ClassCode = QStringLiteral("Ф1.4");
    in.FireFrequency = 0.0019;
    const TkvFRSocialResults r = CalculateSocialRisk(in, nullptr, 0);
    // The factor left in the risk below is 1 − 0.75 = 0.25.
    EXPECT_DOUBLE_EQ(r.PrimaryMeans, 0.75);
    ExpectRelative(r.IndividualRisk, 0.0019 * 0.001 * 0.25);
  }
}

TEST(EsFRSocial, PercentIsBoundedAndFitRoundsDown) {
  TkvFRSocialInputs in;
  in.ClassCode = QStringLiteral("Ф1.1");
  // a frequency below the norm's: x far above 100
  in.FireFrequency = 1e-7;
  // With Qп = 1e-7 the risk stays under 1e-6 even if nobody evacuates. The equation gives about
  // 1001 percent, so the result has to be capped to remain a share of the people.
  EXPECT_EQ(CalculateSocialRisk(in, nullptr, 0).MaxNotEvacuatedPercent, 100);
  // P = 7e-6: 24e-6 / P = 3.42857.. reads 3.428; 3.429 would give R = 1.000125e-6, over the norm
  const double hours = FitHoursPerDay(7e-6);
  EXPECT_DOUBLE_EQ(hours, 3.428);
  // 7e-6 × 3.428 / 24 is about 9.998e-7. Rounding to the nearest thousandth would give 3.429 and
  // break the norm, which is why the fit must cut off instead.
  EXPECT_NE(CompareRiskWithNorm(7e-6 * hours / 24), TkvRiskVerdict::Above);
  EXPECT_EQ(CompareRiskWithNorm(7e-6 * 3.429 / 24), TkvRiskVerdict::Above);
}

TEST(EsFRSocial, EvacuationStartDefaults) {
  // category 2 (education): 3 minutes for types I-II, 1.5 for III-V
  EXPECT_DOUBLE_EQ(EvacuationStartByCategory(2, 1), 3.0);
  EXPECT_DOUBLE_EQ(EvacuationStartByCategory(2, 3), 1.5);
  EXPECT_DOUBLE_EQ(EvacuationStartByCategory(3, 5), 0.5);
  EXPECT_DOUBLE_EQ(EvacuationStartByCategory(0, 2), 3.0);
  // Type 0 lies below the range I-V and must throw rather than quietly take one of the default
  // times.
  EXPECT_THROW(EvacuationStartByCategory(1, 0), std::exception);
  EXPECT_DOUBLE_EQ(FireRoomStartTime(1000), 0.25);
}

TEST(EsFRSocial, ScenarioRows) {
  TkvFRCScenarios list;
  TkvFRCScenario* none = AddScenario(list, QStringLiteral("a"), 0, 0);
  TkvFRCScenario* ten = AddScenario(list, QStringLiteral("b"), 10, 2);
  CalculateScenarios(list, 2, 35, 0.5, 0.01);
  // Ni = 0: Pэ,i 0, Nнеэв,max,i 0, Qв,i = (1 − Pсп)·Qп
  EXPECT_DOUBLE_EQ(none->EvacuationProbability.Value(), 0);
  EXPECT_EQ(none->MaxNotEvacuated.Value(), 0);
  EXPECT_DOUBLE_EQ(none->Risk.Value(), 0.5 * 0.01);
  // 35 percent of 10 people is 3.5, cut down to 3: rounding up would permit more people than the
  // percent does.
  EXPECT_EQ(ten->MaxNotEvacuated.Value(), 3);
  const TkvFRScenarioMaxima maxima = CalculateScenarios(list, 2, 250, 0.5, 0.01);
  // 250 percent would be 25 people, so the number is held at the 10 the row has.
  EXPECT_EQ(ten->MaxNotEvacuated.Value(), 10);
  // Each maximum is taken on its own and they may come from different rows: the risk 0.005 from
  // the empty row, the probability 0.7992 from the row of ten, whose own risk is 0.005 × 0.2008 =
  // 0.001004.
  EXPECT_DOUBLE_EQ(maxima.Risk, 0.5 * 0.01);
  ExpectRelative(maxima.EvacuationProbability, 0.7992);
  // only the shown scenarios count
  EXPECT_DOUBLE_EQ(CalculateScenarios(list, 1, 0, 0, 0.01).EvacuationProbability, 0);
}

TEST(EsFRSocial, ScenarioTextRoundTripsAndSkipsBadEntries) {
  TkvFRCScenarios list;
  list.Add();  // fresh: name, two empty counts and "0" for both doubles
  EXPECT_EQ(ScenariosToText(list, 1), QStringLiteral("{{\"\",\"\",\"\",\"0\",\"0\"}}"));

  list.Clear();
  // Holds the characters the list text itself is built from (quotes, comma, braces) besides an
  // apostrophe, a line break and a percent sign, so a name written without escaping would split
  // the entry.
  const QString awkward = QStringLiteral("Палата \"1\", {этаж} 'А'\r\nвторая строка 100%");
  AddScenario(list, awkward, 12, 3)->Risk = 2.5e-7;
  AddScenario(list, QStringLiteral("hidden"), 4, 0);
  const QString text = ScenariosToText(list, 1);  // the count limits what is written
  TkvFRCScenarios back;
  ASSERT_EQ(ScenariosFromText(back, text), 1);
  EXPECT_EQ(back[0]->Name, awkward);
  EXPECT_EQ(back[0]->PeopleCount.Value(), 12);
  EXPECT_EQ(back[0]->NotEvacuated.Value(), 3);
  EXPECT_DOUBLE_EQ(back[0]->Risk.Value(), 2.5e-7);
  // The permitted number is not among the five stored values, so it stays null after reading until
  // the scenarios are calculated again.
  EXPECT_TRUE(back[0]->MaxNotEvacuated.IsNull());

  // the second entry has four values, the third a bad count, the fourth is no list
  const QString mixed = QStringLiteral(
      "{{\"a\",\"1\",\"0\",\"0\",\"0\"},{\"b\",\"1\",\"0\",\"0\"},{\"c\",\"x\",\"0\",\"0\",\"0\"},\"plain\","
      "{\"d\",\"NULL\",\"\",\"\",\"0.5\"}}");
  // A bad entry is dropped by itself and reading goes on with the next. The row read before is
  // gone too: the list now starts with "a".
  ASSERT_EQ(ScenariosFromText(back, mixed), 2);
  EXPECT_EQ(back[0]->Name, QStringLiteral("a"));
  EXPECT_EQ(back[1]->Name, QStringLiteral("d"));
  // Both NULL and an empty text read as a null value and keep the entry, unlike the "x" above,
  // which is no number and costs the whole entry.
  EXPECT_TRUE(back[1]->PeopleCount.IsNull());
  EXPECT_TRUE(back[1]->EvacuationProbability.IsNull());
  // an unmatched brace keeps what was read before it
  EXPECT_EQ(ScenariosFromText(back, QStringLiteral("{{\"a\",\"1\",\"0\",\"0\",\"0\"}}}")), 1);
  EXPECT_EQ(ScenariosFromText(back, QString()), 0);
}

// The numbers are texts here, which is why the tests expect "0.7" and "4" back unchanged and not
// as parsed values.
TkvFRSocialState NonRescueState() {
  TkvFRSocialState s;
  s.ClassCode = QStringLiteral("Ф2.1");
  s.FireFrequency = QStringLiteral("0.04");
  s.SoueState = 1;
  s.SoueCoof = QStringLiteral("0.7");
  s.PeCalculate = true;
  s.EvacuationTime = QStringLiteral("2");
  s.SoueType = 3;
  s.EvacuationStart = QStringLiteral("4");
  s.HoursPerDay = QStringLiteral("12");
  s.ObjectKind = QStringLiteral("Общежитие");
  return s;
}

TEST(EsFRSocial, InputsTextKeepsTheObjectKindAndScenarioNames) {
  {
    SCOPED_TRACE("non-rescue class: the object kind chosen for the evacuation start is kept");
    TkvDynArray inputs;
    inputs.SetSkipEmpty(true);
    // The last argument selects the target: 0 writes the stored inputs, 1 the report. Null results
    // mean that nothing was calculated.
    WriteSocialValues(NonRescueState(), nullptr, inputs, 0);
    TkvDynArray read;
    // Goes through the text form rather than reading the array directly, so that the escaping of
    // names and values is covered as well.
    read.SetNameValueText(inputs.GetNameValueText());
    const TkvFRSocialState s = ReadSocialValues(read);
    EXPECT_EQ(s.ObjectKind, QStringLiteral("Общежитие"));
    EXPECT_EQ(s.SoueType, 3);
    EXPECT_TRUE(s.PeCalculate);
    EXPECT_EQ(s.EvacuationStart, QStringLiteral("4"));
    EXPECT_EQ(s.SoueCoof, QStringLiteral("0.7"));
    // no result went into the inputs
    EXPECT_TRUE(read.ValueByName(QString::fromUtf16(IdIndividualRisk)).isEmpty());
  }
  {
    SCOPED_TRACE("rescue class: scenario names with quotes, line breaks and percent signs");
    TkvFRCScenarios list;
    // The literal %0A looks like an encoded line feed; unless the percent sign itself survives the
    // text form, it would come back as a line break.
    const QString name = QStringLiteral("Корпус 'Б'\r\nэтаж 2 (100%0A)");
    AddScenario(list, name, 5, 1);
    TkvFRSocialState state;
    state.ClassCode = QStringLiteral("Ф1.1");
    state.ScenariesCount = 1;
    // The list text becomes one value inside the name-value text, so the scenario name passes
    // through two layers of quoting and both must be undone.
    state.ScenariesText = ScenariosToText(list, 1);
    state.FlagDislocation = true;
    TkvDynArray inputs;
    inputs.SetSkipEmpty(true);
    WriteSocialValues(state, nullptr, inputs, 0);
    TkvDynArray read;
    read.SetNameValueText(inputs.GetNameValueText());
    const TkvFRSocialState s = ReadSocialValues(read);
    EXPECT_EQ(s.ScenariesCount, 1);
    EXPECT_TRUE(s.FlagDislocation);
    TkvFRCScenarios back;
    ASSERT_EQ(ScenariosFromText(back, s.ScenariesText), 1);
    EXPECT_EQ(back[0]->Name, name);
    // the report keeps the list text as it is
    TkvDynArray report;
    report.SetSkipEmpty(true);
    WriteSocialValues(state, nullptr, report, 1);
    EXPECT_EQ(report.ValueByName(QString::fromUtf16(IdSocialScenarioList)), state.ScenariesText);
    // The flag is set in the state and was read back from the inputs above, yet the report must
    // not carry its key.
    EXPECT_TRUE(report.ValueByName(QString::fromUtf16(KeyDislocation)).isEmpty());
  }
}

TEST(EsFRSocial, ReportCarriesResultsOnlyAfterACalculation) {
  TkvFRSocialResults results;
  results.IndividualRisk = 8.9424e-8;
  results.PotentialRisk = 1.78848e-7;
  results.PresenceProbability = 0.5;
  results.EvacuationProbability = 0.999;
  TkvDynArray report;
  report.SetSkipEmpty(true);
  WriteSocialValues(NonRescueState(), &results, report, 1);
  // The report's number form has a capital E and no padding zero in the exponent.
  EXPECT_EQ(report.ValueByName(QString::fromUtf16(IdIndividualRisk)), QStringLiteral("8.9424E-8"));
  EXPECT_EQ(report.ValueByName(QString::fromUtf16(IdPresenceProbability)), QStringLiteral("0.5"));
  // input-only keys stay out of the report
  EXPECT_TRUE(report.ValueByName(QString::fromUtf16(KeyCalculatePe)).isEmpty());
  TkvDynArray failed;
  failed.SetSkipEmpty(true);
  // The same state and target with null results: the result keys must be empty, so that a failed
  // calculation does not show zeros as if they were risks.
  WriteSocialValues(NonRescueState(), nullptr, failed, 1);
  EXPECT_TRUE(failed.ValueByName(QString::fromUtf16(IdIndividualRisk)).isEmpty());
  EXPECT_TRUE(failed.ValueByName(QString::fromUtf16(IdSocialKpz)).isEmpty());
}

}  // namespace esfrsocial_test
