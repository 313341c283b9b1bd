// Building fire-risk inputs: the probability of evacuation and the individual risk the
// client computes, the text a set is saved with, reading a row and copies.

#include <gtest/gtest.h>

#include <cmath>

#include "db/kv_dbfields.h"
#include "kv_indrows_testutil.h"
#include "models/industrial/kv_indfirerisk.h"
#include "support/kv_test_errors.h"

namespace kv_indfirerisk_test {

using kvindtest::TIndRow;
using kvindtest::TUserScope;
using kvindtest::UserID;

// Fills T_kv_FireRisk objects by hand or from a prepared row and compares what they compute, send
// and copy with worked values. The three times lead to the evacuation probability;
// CalculateIndividualRisk leaves that probability, the combined effect of the systems and the
// resulting risk in the object's own fields. For saving, the same 28 values appear as named fields
// from WriteFields and as positional arguments in GetSaveStatement, so their order matters. Each
// test builds its own objects, and only the ids here are shared.
const QString RiskID = QStringLiteral("f0000000-0000-4000-8000-0000000000f1");
const QString BuildingID = QStringLiteral("0b000000-0000-4000-8000-0000000000b1");

// The expected values follow 1 - (1 - Pe) * (1 - Pd), where Pd is 0.03 with emergency exits and
// 0.001 without. Pe is (0.8 * Block - Evacuate) / Starts while people are still leaving: 0.8 * 100
// - 60 = 20, and 20 / 30 is two thirds. It is 0 once 0.8 * Block is no more than Evacuate, and
// 0.999 when 0.8 * Block reaches Evacuate + Starts, as 112.5 does exactly with 90.
TEST(IndFireRisk, EvacuationProbabilityCombinesTheRouteWithTheExits) {
  constexpr double none = NAN;  // a null input
  // Default stands for the switch that makes the result a flat 0.999, with neither the times nor
  // the exits taking part.
  struct Case {
    const char* What;
    double Block, Evacuate, Starts;
    bool Exits, Default;
    double Expected;
  };
  const Case cases[] = {
      {"blocked while leaving", 100, 60, 30, false, false, 1 - 0.999 * (1 - 20.0 / 30)},
      {"blocked while leaving, exits", 100, 60, 30, true, false, 1 - 0.97 * (1 - 20.0 / 30)},
      {"default", 100, 60, 30, false, true, 0.999},
      {"default whatever the exits", 10, 60, 30, true, true, 0.999},
      // Pe = 0 still goes through the combination with Pd
      {"blocked as the route ends", 75, 60, 30, false, false, 0.001},
      {"blocked as the route ends, exits", 75, 60, 30, true, false, 0.03},
      {"blocked before", 50, 60, 30, false, false, 0.001},
      {"blocked before, exits", 50, 60, 30, true, false, 0.03},
      {"out exactly in time", 112.5, 60, 30, false, false, 1 - 0.999 * 0.001},
      {"out in time, exits", 200, 60, 30, true, false, 1 - 0.97 * 0.001},
      {"no time to start", 100, 60, 0, false, false, 1 - 0.999 * 0.001},
      {"nothing entered counts as 0", none, none, none, false, false, 1 - 0.999 * 0.001},
      {"no route time", 100, none, 30, false, false, 1 - 0.999 * 0.001},
  };
  for (const Case& c : cases) {
    T_kv_FireRisk risk;
    // NAN leaves the field as constructed, so a null input stays distinct from the 0 that "no time
    // to start" really assigns.
    auto set = [](kvDouble& v, double x) {
      if (!std::isnan(x)) v = x;
    };
    set(risk.TimeToBlock, c.Block);
    set(risk.TimeToEvacuate, c.Evacuate);
    set(risk.TimeEvacuationStarts, c.Starts);
    risk.EmergencyExits = c.Exits;
    risk.DefaultEvacuationProbability = c.Default;
    // The tolerance has to stay this tight: the flat default 0.999 and the combined 1 - 0.999 *
    // 0.001 = 0.999001 differ by only 1e-6.
    EXPECT_NEAR(risk.GetEvacuationProbability(), c.Expected, 1e-12) << c.What;
  }
}

// By hand: Pe is 2/3, so evacuation gives 1 - 0.999 / 3 = 0.667. The two systems present give 1 -
// (1 - 0.8) * (1 - 0.9) = 0.98. The risk is the product of what remains, (1 - 0.667) * 0.04 * (1 -
// 0.98).
TEST(IndFireRisk, IndividualRiskCountsOnlyTheSystemsPresent) {
  T_kv_FireRisk risk;
  risk.TimeToBlock = 100;
  risk.TimeToEvacuate = 60;
  risk.TimeEvacuationStarts = 30;
  risk.HasSps = true;
  risk.ProbSps = 0.8;
  risk.HasAupt = true;
  risk.ProbAupt = 0.9;
  // Counting this effect despite the missing flag would raise ProbPz from 0.98 to 0.99, and
  // ProbPdz as well to 0.997.
  risk.ProbSoue = 0.5;  // set, but the system is absent
  risk.ProbPdz = 0.7;
  risk.ProbBuilding = 0.04;
  const double result = risk.CalculateIndividualRisk();
  // ProbEvacuation and ProbPz are results here, filled by the call above, so they can be read only
  // after it.
  EXPECT_NEAR(risk.ProbEvacuation.Value(), 0.667, 1e-12);
  EXPECT_NEAR(risk.ProbPz.Value(), 0.98, 1e-12);
  EXPECT_NEAR(result, 0.333 * 0.04 * 0.02, 1e-15);
  EXPECT_NEAR(result, 0.0002664, 1e-15);
  EXPECT_EQ(risk.IndRisk, kvDouble(result));
  EXPECT_FALSE(risk.ProbEvacuation.IsNull() || risk.ProbPz.IsNull() || risk.IndRisk.IsNull());

  // Pairs a system's presence flag with its effect through member pointers, so one loop can switch
  // each system on alone.
  struct System {
    const char* Name;
    kvBool T_kv_FireRisk::*Present;
    kvDouble T_kv_FireRisk::*Effect;
  };
  const System systems[] = {{"СОУЭ", &T_kv_FireRisk::HasSoue, &T_kv_FireRisk::ProbSoue},
                            {"ПДЗ", &T_kv_FireRisk::HasPdz, &T_kv_FireRisk::ProbPdz},
                            {"СПС", &T_kv_FireRisk::HasSps, &T_kv_FireRisk::ProbSps},
                            {"АУПТ", &T_kv_FireRisk::HasAupt, &T_kv_FireRisk::ProbAupt}};
  for (const System& s : systems) {
    for (const bool present : {false, true}) {
      T_kv_FireRisk one;
      // Fixes evacuation at 0.999 without any times, which leaves a factor of 0.001 in the risk.
      one.DefaultEvacuationProbability = true;
      one.ProbBuilding = 0.01;
      // With all effects set, a system counted without its flag would show: two at 0.3 give 1 -
      // 0.7 * 0.7 = 0.51 instead of 0.3.
      for (const System& other : systems) one.*other.Effect = 0.3;  // every effect set
      one.*s.Present = present;
      one.CalculateIndividualRisk();
      EXPECT_NEAR(one.ProbPz.Value(), present ? 0.3 : 0.0, 1e-12) << s.Name << present;
      // One system present gives 0.001 * 0.01 * 0.7 = 7e-6; none gives 1e-5, because ProbPz is
      // then 0 and reduces nothing.
      EXPECT_NEAR(one.IndRisk.Value(), 0.001 * 0.01 * (present ? 0.7 : 1.0), 1e-15) << s.Name << present;
    }
  }
}

TEST(IndFireRisk, SaveTextListsTheTwentyEightValuesInOrder) {
  // Supplies the operator id that goes out as the first argument; it comes from neither the object
  // nor the row.
  TUserScope user(UserID);
  T_kv_FireRisk risk;
  risk.SetID(RiskID);
  risk.IdObject = BuildingID;
  // Has no place in the saved text: the statement below is the same 28 arguments with no 3 among
  // them.
  risk.WarningSystemTypeIndex = 3;
  EXPECT_EQ(risk.GetSaveStatement(),
            QStringLiteral("SELECT sh_computing_industrial_accident.fnw_fire_risk_iu("
                           "'0a000000-0000-4000-8000-0000000000a1','f0000000-0000-4000-8000-0000000000f1',"
                           "'0b000000-0000-4000-8000-0000000000b1',FALSE,FALSE,FALSE,FALSE,NULL,0,0,NULL,NULL,NULL,"
                           "NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,FALSE,FALSE,FALSE)"));

  // every value its position: a row of the view goes out with each in its place
  TIndRow row;
  TkvDBFields* f = row.Fields();
  f->SetUUID(QStringLiteral("id"), RiskID);
  f->SetUUID(QStringLiteral("id_object"), BuildingID);
  f->SetText(QStringLiteral("prob_unit"), QStringLiteral("в год"));
  // Position is the one-based place of the value in the save call and also the number stored in
  // the column, so a misplaced value names itself in the text.
  struct Number {
    const char* Column;
    kvDouble T_kv_FireRisk::*Value;
    int Position;
  };
  const Number numbers[] = {
      {"ind_risk", &T_kv_FireRisk::IndRisk, 8},
      {"prob_aupt", &T_kv_FireRisk::ProbAupt, 11},
      {"prob_building", &T_kv_FireRisk::ProbBuilding, 12},
      {"prob_evacuation", &T_kv_FireRisk::ProbEvacuation, 13},
      {"prob_inside", &T_kv_FireRisk::ProbInside, 14},
      {"prob_pdz", &T_kv_FireRisk::ProbPdz, 15},
      {"prob_person", &T_kv_FireRisk::ProbPerson, 16},
      {"prob_pz", &T_kv_FireRisk::ProbPz, 17},
      {"prob_soue", &T_kv_FireRisk::ProbSoue, 18},
      {"prob_sps", &T_kv_FireRisk::ProbSps, 19},
      {"time_congestion", &T_kv_FireRisk::TimeCongestion, 21},
      {"time_evacuation_starts", &T_kv_FireRisk::TimeEvacuationStarts, 22},
      {"time_inside", &T_kv_FireRisk::TimeInside, 23},
      {"time_to_block", &T_kv_FireRisk::TimeToBlock, 24},
      {"time_to_evacuate", &T_kv_FireRisk::TimeToEvacuate, 25},
  };
  for (const Number& n : numbers) f->SetDouble(QString::fromLatin1(n.Column), kvDouble(n.Position));
  f->SetInteger(QStringLiteral("id_building_type"), kvInt(9));
  f->SetInteger(QStringLiteral("person_count"), kvInt(10));
  // Booleans cannot carry a position, so neighbouring flags differ instead: exchanging two
  // adjacent ones changes the text.
  const std::pair<const char*, bool> booleans[] = {
      {"has_aupt", true},         {"has_pdz", false},         {"has_soue", true},
      {"has_sps", false},         {"emergency_exits", true},  {"use_prob_person", false},
      {"default_evacuation_probability", true}};
  for (const auto& [name, value] : booleans) f->SetBoolean(QString::fromLatin1(name), value);
  T_kv_FireRisk read;
  read.LoadFrom(&row);
  const QString positions = QStringLiteral(
      "SELECT sh_computing_industrial_accident.fnw_fire_risk_iu('0a000000-0000-4000-8000-0000000000a1',"
      "'f0000000-0000-4000-8000-0000000000f1','0b000000-0000-4000-8000-0000000000b1',TRUE,FALSE,TRUE,FALSE,8,9,10,"
      "11,12,13,14,15,16,17,18,19,'в год',21,22,23,24,25,TRUE,FALSE,TRUE)");
  // The text alone would still match if two fields were crossed both on reading and on writing;
  // the checks by field below rule that out.
  EXPECT_EQ(read.GetSaveStatement(), positions);
  // each column into the value of its own name
  for (const Number& n : numbers) EXPECT_EQ(read.*n.Value, kvDouble(n.Position)) << n.Column;
  EXPECT_EQ(read.IdBuildingType, kvInt(9));
  EXPECT_EQ(read.PersonCount, kvInt(10));
  EXPECT_EQ(read.ProbUnit, QStringLiteral("в год"));
  EXPECT_EQ(read.IdObject, BuildingID);
  EXPECT_TRUE(read.HasAupt.Value() && read.HasSoue.Value() && read.EmergencyExits.Value() &&
              read.DefaultEvacuationProbability.Value());
  EXPECT_FALSE(read.HasPdz.Value() || read.HasSps.Value() || read.UsePersonProbability.Value());

  TkvDBFields fields;
  read.WriteFields(&fields);
  // The names must come in the order of the call's arguments, since the function receives its
  // values by position.
  EXPECT_EQ(kvindtest::FieldNames(fields),
            QStringList({"oper_id_user", "id", "id_object", "has_aupt", "has_pdz", "has_soue", "has_sps",
                         "ind_risk", "id_building_type", "person_count", "prob_aupt", "prob_building",
                         "prob_evacuation", "prob_inside", "prob_pdz", "prob_person", "prob_pz", "prob_soue",
                         "prob_sps", "prob_unit", "time_congestion", "time_evacuation_starts", "time_inside",
                         "time_to_block", "time_to_evacuate", "emergency_exits", "use_prob_person",
                         "default_evacuation_probability"}));
}

// Without IdObject no statement is built and an error is raised instead. A person count that is
// null or negative is no error: it goes out as 0.
TEST(IndFireRisk, WritingNeedsTheBuildingAndMendsThePersonCount) {
  T_kv_FireRisk orphan;
  EXPECT_EQ(kvtest::ErrorOf([&] { orphan.GetSaveStatement(); }),
            QStringLiteral("Для калькулятора пожарного риска не указан идентификатор объекта."));

  // Sent is the SQL text of the count, Kept the value left in the object once WriteFields has
  // returned.
  struct Case {
    const char* What;
    kvInt Count;
    const char16_t* Sent;
    int Kept;
  };
  const Case cases[] = {
      {"negative", kvInt(-5), u"0", 0},
      {"null", kvInt(), u"0", 0},
      {"zero", kvInt(0), u"0", 0},
      {"positive", kvInt(42), u"42", 42},
  };
  for (const Case& c : cases) {
    T_kv_FireRisk risk;
    risk.IdObject = BuildingID;
    risk.PersonCount = c.Count;
    TkvDBFields fields;
    risk.WriteFields(&fields);
    // A mended count still takes its place among the fields; dropping it would shift the arguments
    // after it.
    EXPECT_EQ(fields.Count(), 28) << c.What;
    EXPECT_EQ(fields.FieldByName(QStringLiteral("person_count"))->GetSQLValue(), QString::fromUtf16(c.Sent))
        << c.What;
    // WriteFields is not read-only for its object: after writing, a null count has become a real 0
    // there too.
    EXPECT_FALSE(risk.PersonCount.IsNull()) << c.What;
    EXPECT_EQ(risk.PersonCount.Value(), c.Kept) << c.What;
  }
}

TEST(IndFireRisk, NewSetDefaultsAndRanges) {
  T_kv_FireRisk risk;
  // A new set starts out with an automatic id, before any SetID.
  EXPECT_TRUE(risk.HasState(TkvDBItem::isAutoID));
  EXPECT_EQ(risk.PersonCount, kvInt(0));
  EXPECT_TRUE(risk.PersonCount.RangeCheck());
  // Stops the test here when there are no limits, as the next lines dereference the pointer.
  ASSERT_NE(risk.PersonCount.Limits(), nullptr);
  EXPECT_FALSE(risk.PersonCount.Limits()->Contains(-1));
  EXPECT_TRUE(risk.PersonCount.Limits()->Contains(0));
  EXPECT_EQ(risk.IdBuildingType, kvInt(0));
  EXPECT_TRUE(risk.IdBuildingType.RangeCheck());
  // kvBool can be null, so both halves are needed: a new set must hold a definite false, which is
  // saved as FALSE and not NULL.
  for (const kvBool* b : {&risk.HasAupt, &risk.HasPdz, &risk.HasSoue, &risk.HasSps,
                          &risk.DefaultEvacuationProbability, &risk.EmergencyExits, &risk.UsePersonProbability})
    EXPECT_TRUE(!b->IsNull() && !b->Value());
  // These start as null, meaning not entered, yet already carry the closed range 0 to 1, so 1.0 is
  // accepted and 1.01 is not.
  for (const kvDouble* p : {&risk.ProbPz, &risk.ProbSps, &risk.ProbPerson, &risk.ProbPdz, &risk.ProbEvacuation,
                            &risk.ProbBuilding, &risk.ProbAupt}) {
    EXPECT_TRUE(p->IsNull());
    ASSERT_NE(p->Limits(), nullptr);
    EXPECT_EQ(p->Limits()->Lower(), 0.0);
    EXPECT_EQ(p->Limits()->Upper(), 1.0);
    EXPECT_TRUE(p->Limits()->LowerInclusive && p->Limits()->UpperInclusive);
    EXPECT_TRUE(p->Limits()->Contains(1.0));
    EXPECT_FALSE(p->Limits()->Contains(1.01));
  }
}

// The target keeps what identifies it, its own id and building, so a copy cannot end up saved over
// the source.
TEST(IndFireRisk, AssignFromCopiesTheInputsAndResultsOnly) {
  T_kv_FireRisk source;
  source.SetID(RiskID);
  source.IdObject = BuildingID;
  source.ProbUnit = QStringLiteral("в год");
  source.TimeToBlock = 100;
  source.TimeCongestion = 4;
  source.IndRisk = 2e-6;
  source.PersonCount = 12;
  source.IdBuildingType = 3;
  source.HasPdz = true;
  source.UsePersonProbability = true;
  source.WarningSystemTypeIndex = 2;

  T_kv_FireRisk target;
  target.IdObject = QStringLiteral("0b000000-0000-4000-8000-0000000000b2");
  // Taken before the copy, because the automatic id is not known in advance.
  const QString targetID = target.GetID();
  target.AssignFrom(&source);
  EXPECT_EQ(target.GetID(), targetID);
  EXPECT_EQ(target.IdObject, QStringLiteral("0b000000-0000-4000-8000-0000000000b2"));
  // The source holds 2, so the 0 shows that this index is left out of the copy, just as it is left
  // out of the saved text.
  EXPECT_EQ(target.WarningSystemTypeIndex, 0);
  EXPECT_EQ(target.ProbUnit, QStringLiteral("в год"));
  EXPECT_EQ(target.TimeToBlock, kvDouble(100));
  EXPECT_EQ(target.TimeCongestion, kvDouble(4));
  EXPECT_EQ(target.IndRisk, kvDouble(2e-6));
  EXPECT_TRUE(target.ProbSps.IsNull());
  EXPECT_EQ(target.PersonCount, kvInt(12));
  EXPECT_EQ(target.IdBuildingType, kvInt(3));
  EXPECT_TRUE(target.HasPdz.Value());
  EXPECT_TRUE(target.UsePersonProbability.Value());

  // A null source is accepted and changes nothing: the values copied earlier remain.
  target.AssignFrom(nullptr);
  EXPECT_EQ(target.TimeToBlock, kvDouble(100));
}

}  // namespace kv_indfirerisk_test
