// Accident situations: types and captions, defaults, codes, copies, the shared damage
// probabilities, the check of the outflow and the text each situation is saved with.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "core/kv_errorlist.h"
#include "core/kv_exception.h"
#include "db/kv_dbfields.h"
#include "models/industrial/kv_indclassifier.h"
#include "models/industrial/kv_indsituations.h"
#include "support/kv_test_errors.h"
#include "kv_indrows_testutil.h"

namespace kv_indsituations_test {

using kvindtest::TIndRow;
using kvindtest::TUserScope;
using kvindtest::UserID;

const QString SituationID = QStringLiteral("5a000000-0000-4000-8000-000000000001");
const QString ObjectID = QStringLiteral("0b000000-0000-4000-8000-0000000000b1");

std::unique_ptr<T_kv_SituationsTable> NewTable() { return TkvTable::Create<T_kv_SituationsTable>(); }

T_kv_Situation* AddRow(T_kv_SituationsTable* table) { return static_cast<T_kv_Situation*>(table->AddItem()); }

// The id as it stands, without letting GetID make one.
QString StoredID(T_kv_Situation* situation) {
  // With isAutoID off, GetID returns the stored id even when it is empty. The flag is then set
  // without looking at its earlier state, so a row that had it off leaves with it on.
  situation->SetState(TkvDBItem::isAutoID, false);
  const QString id = situation->GetID();
  situation->SetState(TkvDBItem::isAutoID, true);
  return id;
}

// Every double of its own value, so that a swapped column shows.
void FillDistinct(T_kv_Situation& s) {
  // Type and code go through their setters, the rest straight into the fields. DistinctText and
  // the reading test depend on these exact numbers, so a change here must be made there too.
  s.SetType(QStringLiteral("VapourLeak"));
  s.SetCode(QStringLiteral("Т3.2"));
  s.Multiplier = 2;
  s.SecondaryAccidentMass = 3;
  s.SafeRadiusHeatWaveNoWind = 4;
  s.SafeRadiusHorizontalJet = 5;
  s.SafeRadiusFlame = 6;
  s.SafeRadiusSplinters = 7;
  s.SafeRadiusFireball = 8;
  s.SafeRadiusPressure = 9;
  s.SafeRadiusHeatWave = 10;
  s.SafeRadiusVerticalJet = 11;
  s.SafeRadiusFlash = 12;
  s.SafeRadiusMaximum = 13;
  s.EquipmentRadiusShockwave = 14;
  s.EquipmentRadiusHeat = 15;
  s.VerticalJetWidth = 16;
  s.ConsumptionBeforeShutdown = 17;
  s.Outflow = 0.62;
  s.OpeningDiameter = 0.025;
  s.AccidentMass = 1500.5;
  s.Frequency = 1e-5;
  // Both flags differ from a new situation's, where IsOn is true and Standart is null, so a flag
  // that was not copied shows up.
  s.IsOn = false;
  s.Standart = true;
}

// What FillDistinct gives when saved. The order is the function's and not that of the fields:
// after the opening 0.025 and outflow 0.62 the radii run 10, 9, 8, 7, 6, 5, 11, and the last three
// are multiplier 2, no-wind radius 4 and secondary mass 3.
const QString DistinctText = QStringLiteral(
    "SELECT sh_computing_industrial_accident.fnw_situations_iu('0a000000-0000-4000-8000-0000000000a1',"
    "'5a000000-0000-4000-8000-000000000001','0b000000-0000-4000-8000-0000000000b1','Т3.2','VapourLeak',"
    "0.025,0.62,10,9,8,7,6,5,11,15,14,17,TRUE,1e-05,13,12,16,1500.5,FALSE,2,4,3);");

// A situation made without a table has to be usable at once: the type, three zero or unit figures
// and the outflow are filled, the remaining doubles stay null.
TEST(IndSituation, NewSituationHasTheDefaultsOfAnOpening) {
  T_kv_Situation s;
  EXPECT_EQ(s.Type(), QStringLiteral("Opening"));
  EXPECT_EQ(s.GetTypeCaption(), QStringLiteral("Отверстие"));
  EXPECT_EQ(s.GetDisplayName(), QStringLiteral("Отверстие"));
  EXPECT_EQ(s.Outflow, kvDouble(0.8));
  EXPECT_EQ(s.Multiplier, kvDouble(1.0));
  EXPECT_EQ(s.SecondaryAccidentMass, kvDouble(0.0));
  EXPECT_EQ(s.SafeRadiusHeatWaveNoWind, kvDouble(0.0));
  EXPECT_FALSE(s.IsOn.IsNull());
  EXPECT_TRUE(s.IsOn.Value());
  // Standart starts as null rather than false; the save test shows that it is still written as
  // FALSE.
  EXPECT_TRUE(s.Standart.IsNull());
  for (const kvDouble* v : {&s.SafeRadiusHorizontalJet, &s.SafeRadiusFlame, &s.SafeRadiusSplinters,
                            &s.SafeRadiusFireball, &s.SafeRadiusPressure, &s.SafeRadiusHeatWave,
                            &s.SafeRadiusVerticalJet, &s.SafeRadiusFlash, &s.SafeRadiusMaximum,
                            &s.EquipmentRadiusShockwave, &s.EquipmentRadiusHeat, &s.OpeningDiameter,
                            &s.AccidentMass, &s.VerticalJetWidth, &s.Frequency, &s.ConsumptionBeforeShutdown})
    EXPECT_TRUE(v->IsNull());
  EXPECT_EQ(s.DamageProbabilities.Length(), 0);
  // This flag lets GetID make an id when one is first asked for.
  EXPECT_TRUE(s.HasState(TkvDBItem::isAutoID));

  // required: what an edit frame bound to the value may not leave empty
  struct Required {
    const char* Name;
    // A reference, so the check reads the situation's own value and not a copy that might have
    // lost its limits.
    const kvDouble& Value;
    bool On;
  };
  const Required required[] = {
      {"multiplier", s.Multiplier, true},       {"secondary mass", s.SecondaryAccidentMass, true},
      {"no wind", s.SafeRadiusHeatWaveNoWind, true}, {"outflow", s.Outflow, true},
      {"opening", s.OpeningDiameter, true},      {"frequency", s.Frequency, true},
      {"flame", s.SafeRadiusFlame, false},       {"accident mass", s.AccidentMass, false},
  };
  // Being required is separate from being filled: the opening diameter and the frequency are
  // required although both start as null.
  for (const Required& r : required) EXPECT_EQ(r.Value.RangeCheck(), r.On) << r.Name;

  // the opening diameter: greater than zero, no practical maximum
  const TDoubleLimits* opening = s.OpeningDiameter.Limits();
  // Stops the test here, as the lines below go through the pointer.
  ASSERT_NE(opening, nullptr);
  // "Greater than zero" is expressed as an inclusive lower bound of 1e-300, which leaves 0.0
  // outside. Setting the bound to 0 would let zero in unless LowerInclusive changed with it.
  EXPECT_EQ(opening->Lower(), 1e-300);
  EXPECT_EQ(opening->Upper(), 1e300);
  EXPECT_TRUE(opening->LowerInclusive && opening->UpperInclusive);
  EXPECT_FALSE(opening->Contains(0.0));
  const TDoubleLimits* outflow = s.Outflow.Limits();
  ASSERT_NE(outflow, nullptr);
  // Unlike the opening diameter, the outflow may be exactly zero, and it has no upper bound at
  // all.
  EXPECT_TRUE(outflow->HasLower() && outflow->LowerInclusive);
  EXPECT_EQ(outflow->Lower(), 0.0);
  EXPECT_FALSE(outflow->HasUpper());
  EXPECT_TRUE(outflow->MessageText.isEmpty());
}

TEST(IndSituation, TypeKeepsTheKeyAsGivenCaptionAndOpeningFollowIgnoringCase) {
  struct Case {
    const char16_t* Key;
    const char16_t* Stored;
    const char16_t* Caption;
    // Whether this type needs an opening diameter, read back through RangeCheck.
    bool Opening;
  };
  // The key is stored in the letters it was given, while the caption and the opening rule are
  // found without regard to case: CIRCULARFIRE stays in capitals and still gets its caption. An
  // unknown key needs no opening, and an empty one turns into Opening.
  const Case cases[] = {
      {u"completedestruction", u"completedestruction", u"Полное разрушение", false},
      {u"CompleteDestruction", u"CompleteDestruction", u"Полное разрушение", false},
      {u"VentValvesFire", u"VentValvesFire", u"Пожар на дыхательной арматуре", false},
      {u"surfacefire", u"surfacefire", u"Пожар по всей поверхности", false},
      {u"CIRCULARFIRE", u"CIRCULARFIRE", u"Пожар в кольцевом зазоре", true},
      {u"vapourleak", u"vapourleak", u"Утечка паров", true},
      {u"Opening", u"Opening", u"Отверстие", true},
      {u"Взрыв", u"Взрыв", u"Взрыв", false},  // unknown: the key is its own caption
      {u"", u"Opening", u"Отверстие", true},
  };
  for (const Case& c : cases) {
    T_kv_Situation s;
    // Starting from a type without an opening forces SetType to switch the requirement on. From
    // the default Opening, the cases that expect true would pass even if it did nothing.
    s.SetType(QStringLiteral("SurfaceFire"));
    // Taken after the first SetType, so only the call under test could move it.
    const uint64_t tick = s.ChangeTick();
    s.SetType(QString::fromUtf16(c.Key));
    const QString key = QString::fromUtf16(c.Key);
    EXPECT_EQ(s.Type(), QString::fromUtf16(c.Stored)) << key.toStdString();
    EXPECT_EQ(s.GetTypeCaption(), QString::fromUtf16(c.Caption)) << key.toStdString();
    EXPECT_EQ(s.OpeningDiameter.RangeCheck(), c.Opening) << key.toStdString();
    EXPECT_EQ(s.ChangeTick(), tick) << "setting the type signals nothing";
  }
}

TEST(IndSituation, CodesFollowThePrefixAndRenumberingKeepsTheUsersCodes) {
  struct MakeCase {
    const char16_t* Prefix;
    int Index;
    const char16_t* Code;
  };
  // The index counts from zero and the code from one, so index 9 under "Т1" gives "Т1.10". An
  // empty prefix gives an empty code instead of ".1".
  const MakeCase makes[] = {{u"", 0, u""}, {u"Т1", 0, u"Т1.1"}, {u"Т1", 9, u"Т1.10"}, {u"Р-2", 2, u"Р-2.3"}};
  for (const MakeCase& m : makes)
    EXPECT_EQ(T_kv_SituationsTable::MakeCode(QString::fromUtf16(m.Prefix), m.Index), QString::fromUtf16(m.Code));

  auto table = NewTable();
  EXPECT_EQ(AddRow(table.get())->Code(), QString()) << "an empty prefix gives new rows no code";
  table->Clear();
  // Set on an empty table, so the five rows below take their codes when they are added.
  table->SetCodePrefix(QStringLiteral("Т1"), true);
  for (int i = 0; i < 5; ++i) AddRow(table.get());
  EXPECT_EQ(table->GetSituation(1)->Code(), QStringLiteral("Т1.2"));
  // Three kinds of edited row: a code of the user's own, a cleared code, and a code that is the
  // default of another row. The fifth row's own default would be "Т1.5".
  table->GetSituation(2)->SetCode(QStringLiteral("Мой код"));
  table->GetSituation(3)->SetCode(QString());
  table->GetSituation(4)->SetCode(QStringLiteral("Т1.2"));  // another row's default, not its own

  // With false only the prefix for later codes changes; the rows keep what they have.
  table->SetCodePrefix(QStringLiteral("Т2"), false);
  EXPECT_EQ(table->CodePrefix(), QStringLiteral("Т2"));
  EXPECT_EQ(table->GetSituation(0)->Code(), QStringLiteral("Т1.1")) << "no renumbering asked";

  // Puts the old prefix back without touching the rows. Renumbering recognises default codes by
  // the prefix in force before the call, so under "Т2" the codes "Т1.1" and "Т1.2" would look like
  // the user's own.
  table->SetCodePrefix(QStringLiteral("Т1"), false);
  table->SetCodePrefix(QStringLiteral("Т3"), true);
  // Rows 0 and 1 held their own defaults and row 3 was empty, so these three are renumbered. Row 4
  // keeps "Т1.2", because a code counts as default only when it fits the row's own position.
  const QStringList expected = {QStringLiteral("Т3.1"), QStringLiteral("Т3.2"), QStringLiteral("Мой код"),
                                QStringLiteral("Т3.4"), QStringLiteral("Т1.2")};
  for (int i = 0; i < table->GetCount(); ++i) EXPECT_EQ(table->GetSituation(i)->Code(), expected[i]) << i;
  // The sixth row is numbered by its position, whatever codes the rows before it carry.
  EXPECT_EQ(AddRow(table.get())->Code(), QStringLiteral("Т3.6"));
}

TEST(IndSituation, CopyFromKeepsOrForgetsTheIds) {
  auto source = NewTable();
  source->SetCodePrefix(QStringLiteral("Т1"), false);
  T_kv_Situation* first = AddRow(source.get());
  first->SetID(SituationID);
  FillDistinct(*first);
  // Gives the first row a block of probabilities, so that sharing can be checked in the copy.
  first->DamageProbabilities.SetLength(2);
  T_kv_Situation* second = AddRow(source.get());
  // A type no table of captions knows must come through the copy as its own caption.
  second->SetType(QStringLiteral("Непонятный"));
  // Asking for the id makes it. Without this call the second row would have nothing to keep or
  // forget.
  const QString secondID = second->GetID();

  for (const bool forget : {false, true}) {
    auto copy = NewTable();
    AddRow(copy.get());  // replaced, not kept
    // Attached after the row is added and before the copy, so the refreshes counted come from
    // CopyFrom.
    kvindtest::TChangedRows views(copy.get());
    copy->CopyFrom(source.get(), forget);
    ASSERT_EQ(copy->GetCount(), 2);
    EXPECT_GT(views.Refreshes, 0) << "the views hear of the new rows";
    T_kv_Situation* a = copy->GetSituation(0);
    T_kv_Situation* b = copy->GetSituation(1);
    if (forget) {
      // StoredID has to come before any GetID on these rows, since a plain GetID would make an id
      // and hide whether the old one was forgotten. It also leaves automatic ids on, which the
      // checks below need.
      EXPECT_EQ(StoredID(a), QString());
      EXPECT_EQ(StoredID(b), QString());
      // the save makes new ones
      EXPECT_TRUE(IsGUIDText(a->GetID()));
      EXPECT_NE(a->GetID(), SituationID);
      EXPECT_NE(b->GetID(), secondID);
    } else {
      EXPECT_EQ(StoredID(a), SituationID);
      EXPECT_EQ(StoredID(b), secondID);
    }
    // The code is copied and not made anew: the first row keeps "Т3.2", though its position under
    // the source's prefix would give "Т1.1".
    EXPECT_EQ(a->Code(), QStringLiteral("Т3.2"));
    EXPECT_EQ(a->Type(), QStringLiteral("VapourLeak"));
    EXPECT_EQ(a->GetTypeCaption(), QStringLiteral("Утечка паров"));
    // The requirement on the opening follows the copied type; the unknown type of the second row
    // has it switched off.
    EXPECT_TRUE(a->OpeningDiameter.RangeCheck());
    EXPECT_EQ(a->AccidentMass, kvDouble(1500.5));
    EXPECT_FALSE(a->IsOn.Value());
    // The copy holds the same block as the source row, even when the ids are forgotten.
    EXPECT_TRUE(a->DamageProbabilities.SharesWith(first->DamageProbabilities));
    EXPECT_EQ(b->Code(), QStringLiteral("Т1.2"));
    EXPECT_EQ(b->GetTypeCaption(), QStringLiteral("Непонятный"));
    EXPECT_FALSE(b->OpeningDiameter.RangeCheck());
  }

  auto emptied = NewTable();
  AddRow(emptied.get());
  // A null source is allowed and leaves the table empty.
  emptied->CopyFrom(nullptr, false);
  EXPECT_EQ(emptied->GetCount(), 0);
}

// The damage probabilities live in one block as long as a situation holds them: a copy
// that kept a plain pointer would read freed memory below, and two owners of one pointer
// would free it twice (both caught by the address sanitizer).
TEST(IndSituation, ProbabilitiesAreSharedByAssignAndFreedWithTheirLastHolder) {
  // On the heap, so that the first holder can be destroyed while others still use the block.
  auto source = std::make_unique<T_kv_Situation>();
  source->DamageProbabilities.SetLength(3);
  for (int i = 0; i < 3; ++i) {
    // Gives 0, 0.25 and 0.5, which are exact in binary, so the comparisons below need no
    // tolerance.
    source->DamageProbabilities[i].ProbFlash = 0.25f * static_cast<float>(i);
    // Null is an ordinary float value here, read back below as 1e10.
    source->DamageProbabilities[i].ProbHeatWave = TkvDamageProbability::NullValue;
  }
  T_kv_Situation target;
  target.AssignFrom(source.get());
  EXPECT_TRUE(target.DamageProbabilities.SharesWith(source->DamageProbabilities));
  // Two holders: the source and the target.
  EXPECT_EQ(target.DamageProbabilities.UseCount(), 2);

  auto table = NewTable();
  table->CopyFrom(nullptr, false);
  // A row in a table is the third holder; it lets go when the table is destroyed.
  AddRow(table.get())->AssignFrom(source.get());
  EXPECT_EQ(source->DamageProbabilities.UseCount(), 3);

  // The block must outlive the situation that made it, so the reads below go through the target
  // alone.
  source.reset();
  ASSERT_EQ(target.DamageProbabilities.Length(), 3);
  EXPECT_EQ(target.DamageProbabilities[2].ProbFlash, 0.5f);
  EXPECT_EQ(target.DamageProbabilities[1].ProbHeatWave, 1e10f);
  table.reset();
  // The source and the table's row are gone, and the target is the last holder.
  EXPECT_EQ(target.DamageProbabilities.UseCount(), 1);

  // a new length makes the holder's own block and keeps the first entries
  T_kv_Situation other;
  other.AssignFrom(&target);
  // Changing the length parts this holder from the others. Its new block takes over the three old
  // entries and the fourth starts at zero, while the target still sees three.
  other.DamageProbabilities.SetLength(4);
  EXPECT_FALSE(other.DamageProbabilities.SharesWith(target.DamageProbabilities));
  EXPECT_EQ(other.DamageProbabilities[2].ProbFlash, 0.5f);
  EXPECT_EQ(other.DamageProbabilities[3].ProbFlash, 0.0f);
  EXPECT_EQ(target.DamageProbabilities.Length(), 3);
}

TEST(IndSituation, ProbabilityArrayRaisesOutsideItsLength) {
  TkvDProbCollection probabilities;
  // Even index 0 is outside an empty collection.
  EXPECT_THROW(probabilities[0], KvExceptionInvalidIndex);
  probabilities.SetLength(2);
  // The const reference picks the reading operator, which has to check the index just as the
  // writing one does.
  const TkvDProbCollection& shown = probabilities;
  // One below the range, the length itself, and far beyond it.
  for (const int index : {-1, 2, 100}) {
    EXPECT_THROW(probabilities[index], KvExceptionInvalidIndex) << index;
    EXPECT_THROW(shown[index], KvExceptionInvalidIndex) << index;
  }
  EXPECT_NO_THROW(probabilities[1]);
  // Going back to zero is an ordinary length and raises nothing.
  probabilities.SetLength(0);
  EXPECT_EQ(probabilities.Length(), 0);

  TkvDamageProbability entry;
  // Writes by number and reads by name below, which ties the two together: factor 0 holds 1,
  // factor 6 holds 7 and factor 10 holds 11. Reordering the fields would break this.
  for (int i = 0; i < TkvDamageProbability::FactorCount; ++i) entry.Factor(i) = static_cast<float>(i + 1);
  EXPECT_EQ(entry.ProbPressureWaveOnCascade, 1.0f);
  EXPECT_EQ(entry.ProbFlame, 7.0f);
  EXPECT_EQ(entry.ProbHeatWave, 11.0f);
  // The column names follow the same numbering, so index 6 is the flame in both.
  EXPECT_EQ(QString::fromUtf16(TkvDamageProbability::FactorColumns[6]), QStringLiteral("prob_flame"));
  // The last factor is number 10, so 11 is the first index refused.
  EXPECT_THROW(entry.Factor(11), KvExceptionInvalidIndex);
}

TEST(IndSituation, ValidateReportsEachMissingOutflowInRowOrder) {
  auto table = NewTable();
  table->SetCodePrefix(QStringLiteral("Т1"), false);
  for (int i = 0; i < 3; ++i) AddRow(table.get());
  // The first and third rows lose their outflow and the second stays correct, which shows both
  // that rows are not skipped and that their order is kept.
  table->GetSituation(0)->Outflow.SetNull();
  table->GetSituation(2)->Outflow.SetNull();
  table->GetSituation(1)->Multiplier.SetNull();  // not checked here

  TkvErrorList plain;
  // Without a handler the errors carry text and level, and no control.
  table->Validate(&plain);
  ASSERT_EQ(plain.Count(), 2);
  EXPECT_EQ(plain.GetItem(0)->Text(), QStringLiteral("Для ситуации Т1.1 не указан коэффициент истечения."));
  EXPECT_EQ(plain.GetItem(1)->Text(), QStringLiteral("Для ситуации Т1.3 не указан коэффициент истечения."));
  EXPECT_EQ(plain.GetItem(0)->Level(), 4);
  EXPECT_EQ(plain.GetItem(0)->Control(), nullptr);
  EXPECT_EQ(plain.MaxLevel(), 4);

  void* opened = nullptr;
  TkvErrorList withGoTo;
  // The handler is given the owner of the error. It is kept in the error and called only when the
  // user goes there, so whatever the lambda captures must live as long as the list is used.
  table->Validate(&withGoTo, [&](void* owner) { opened = owner; });
  ASSERT_EQ(withGoTo.Count(), 2);
  TkvError* second = withGoTo.GetItem(1);
  EXPECT_EQ(second->Level(), 4);
  EXPECT_EQ(second->SectionText(), QStringLiteral("Ситуация Т1.3"));
  EXPECT_EQ(second->Text(), QStringLiteral("Для ситуации Т1.3 не указан коэффициент истечения."));
  // The owner is the situation itself, handed over as an untyped pointer; a handler has to know
  // what to cast it to.
  EXPECT_EQ(second->OwnerObject(), static_cast<void*>(table->GetSituation(2)));
  // Runs the handler with the third row, as the next line confirms.
  EXPECT_TRUE(second->GoToControl());
  EXPECT_EQ(opened, static_cast<void*>(table->GetSituation(2)));
}

TEST(IndSituation, SaveTextListsTheTwentySevenArgumentsInTheFunctionsOrder) {
  // The current user becomes the first argument of the statement, so it must be set before any
  // text is made.
  TUserScope user(UserID);
  struct Case {
    const char* What;
    // Applied after the id is set, to a new situation with its defaults.
    std::function<void(T_kv_Situation&)> Fill;
    QString Text;
  };
  // The second case shows how each kind of gap is written: null doubles and an empty code as NULL,
  // a null Standart as FALSE, while defaults such as the outflow 0.8 and the two zeros at the end
  // are sent as numbers.
  const Case cases[] = {
      {"every value its own", FillDistinct, DistinctText},
      // a cleared multiplier goes as NULL; null booleans as FALSE; an empty code as NULL
      {"new with a cleared multiplier", [](T_kv_Situation& s) { s.Multiplier.SetNull(); },
       QStringLiteral("SELECT sh_computing_industrial_accident.fnw_situations_iu('0a000000-0000-4000-8000-0000000000a1',"
                      "'5a000000-0000-4000-8000-000000000001','0b000000-0000-4000-8000-0000000000b1',NULL,'Opening',"
                      "NULL,0.8,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,FALSE,NULL,NULL,NULL,NULL,NULL,TRUE,"
                      "NULL,0,0);")},
  };
  for (const Case& c : cases) {
    T_kv_Situation s;
    s.SetID(SituationID);
    c.Fill(s);
    EXPECT_EQ(s.GetSaveStatement(ObjectID), c.Text) << c.What;
    // Making the statement also stores the object's id in the situation, so the call changes the
    // row it writes.
    EXPECT_EQ(s.ObjectID, ObjectID) << c.What;
  }

  T_kv_Situation s;
  TkvDBFields fields;
  // This situation never had an id; writing its fields is what makes one.
  s.WriteFields(&fields);
  // The function takes its arguments by position, so this order is a contract with the server. A
  // new column has to go to the place where the function expects it.
  const QStringList names = {
      "oper_id_user", "id", "id_object", "code", "type", "opening_diameter", "outflow", "safe_radius_heat_wave",
      "safe_radius_pressure", "safe_radius_fireball", "safe_radius_splinters", "safe_radius_flame",
      "safe_radius_horizontal_jet", "safe_radius_vertical_jet", "equipment_radius_heat",
      "equipment_radius_shockwave", "consumption_before_shutdown", "standart", "frequency", "safe_radius_maximum",
      "safe_radius_flash", "vertical_jet_width", "accident_mass", "is_on", "multiplier",
      "safe_radius_heat_wave_no_wind", "secondary_accident_mass"};
  EXPECT_EQ(kvindtest::FieldNames(fields), names);
  EXPECT_TRUE(IsGUIDText(fields.FieldByName(QStringLiteral("id"))->AsString())) << "the id is made by the save";
}

TEST(IndSituation, RowOfTheViewReadsBackIntoTheSameText) {
  TUserScope user(UserID);
  TIndRow row;
  TkvDBFields* f = row.Fields();
  // in the view's own column order
  f->SetUUID(QStringLiteral("id_object"), ObjectID);
  f->SetUUID(QStringLiteral("id"), SituationID);
  f->SetText(QStringLiteral("type"), QStringLiteral("VapourLeak"));
  f->SetText(QStringLiteral("code"), QStringLiteral("Т3.2"));
  // The view's order differs from the save function's, so the row can only be read correctly by
  // column name. The numbers are those of FillDistinct.
  const std::pair<const char*, double> doubles[] = {
      {"multiplier", 2},           {"secondary_accident_mass", 3},   {"safe_radius_heat_wave_no_wind", 4},
      {"safe_radius_horizontal_jet", 5}, {"safe_radius_flame", 6},   {"safe_radius_splinters", 7},
      {"safe_radius_fireball", 8}, {"safe_radius_pressure", 9},      {"safe_radius_heat_wave", 10},
      {"outflow", 0.62},           {"opening_diameter", 0.025},      {"accident_mass", 1500.5},
      {"vertical_jet_width", 16},  {"safe_radius_flash", 12},        {"safe_radius_maximum", 13},
      {"frequency", 1e-5},         {"consumption_before_shutdown", 17}, {"equipment_radius_shockwave", 14},
      {"equipment_radius_heat", 15}, {"safe_radius_vertical_jet", 11}};
  for (const auto& [column, value] : doubles) f->SetDouble(QString::fromLatin1(column), kvDouble(value));
  f->SetBoolean(QStringLiteral("is_on"), false);
  f->SetBoolean(QStringLiteral("standart"), true);

  auto table = NewTable();
  T_kv_Situation* s = AddRow(table.get());
  s->LoadFrom(&row);
  EXPECT_EQ(s->GetTypeCaption(), QStringLiteral("Утечка паров"));
  // Reading and writing together must give the text known from FillDistinct.
  EXPECT_EQ(s->GetSaveStatement(ObjectID), DistinctText);
  // each column into its own value
  T_kv_Situation expected;
  FillDistinct(expected);
  // The text alone is not enough: two columns swapped in reading and swapped again in writing
  // would cancel out. Comparing member by member finds that, and the name tells which one failed.
  const std::pair<const char*, kvDouble T_kv_Situation::*> members[] = {
      {"Multiplier", &T_kv_Situation::Multiplier},
      {"SecondaryAccidentMass", &T_kv_Situation::SecondaryAccidentMass},
      {"SafeRadiusHeatWaveNoWind", &T_kv_Situation::SafeRadiusHeatWaveNoWind},
      {"SafeRadiusHorizontalJet", &T_kv_Situation::SafeRadiusHorizontalJet},
      {"SafeRadiusFlame", &T_kv_Situation::SafeRadiusFlame},
      {"SafeRadiusSplinters", &T_kv_Situation::SafeRadiusSplinters},
      {"SafeRadiusFireball", &T_kv_Situation::SafeRadiusFireball},
      {"SafeRadiusPressure", &T_kv_Situation::SafeRadiusPressure},
      {"SafeRadiusHeatWave", &T_kv_Situation::SafeRadiusHeatWave},
      {"SafeRadiusVerticalJet", &T_kv_Situation::SafeRadiusVerticalJet},
      {"SafeRadiusFlash", &T_kv_Situation::SafeRadiusFlash},
      {"SafeRadiusMaximum", &T_kv_Situation::SafeRadiusMaximum},
      {"EquipmentRadiusShockwave", &T_kv_Situation::EquipmentRadiusShockwave},
      {"EquipmentRadiusHeat", &T_kv_Situation::EquipmentRadiusHeat},
      {"Outflow", &T_kv_Situation::Outflow},
      {"OpeningDiameter", &T_kv_Situation::OpeningDiameter},
      {"AccidentMass", &T_kv_Situation::AccidentMass},
      {"VerticalJetWidth", &T_kv_Situation::VerticalJetWidth},
      {"Frequency", &T_kv_Situation::Frequency},
      {"ConsumptionBeforeShutdown", &T_kv_Situation::ConsumptionBeforeShutdown}};
  for (const auto& [name, member] : members) EXPECT_EQ(s->*member, expected.*member) << name;
  EXPECT_EQ(s->Code(), expected.Code());
  EXPECT_EQ(s->ObjectID, ObjectID);

  // null columns give null values
  f->FieldByName(QStringLiteral("accident_mass"))->Clear();
  // Cleared after a first load has filled the values, so the second load must overwrite them with
  // null and not just skip null columns.
  f->FieldByName(QStringLiteral("frequency"))->Clear();
  s->LoadFrom(&row);
  EXPECT_TRUE(s->AccidentMass.IsNull());
  EXPECT_TRUE(s->Frequency.IsNull());
  // The columns left alone still load as before.
  EXPECT_EQ(s->VerticalJetWidth, kvDouble(16));
}

TEST(IndSituation, AssignFromCopiesEverythingAndSignalsTheChange) {
  T_kv_Situation source;
  source.SetID(SituationID);
  source.ObjectID = ObjectID;
  FillDistinct(source);
  auto table = NewTable();
  T_kv_Situation* target = AddRow(table.get());
  // Listens before the assignment, so every signal it causes is counted.
  kvindtest::TChangedRows changed(table.get());
  target->AssignFrom(&source);
  // One signal for the whole assignment, however many values were copied; a signal for each field
  // would make the views work many times over.
  ASSERT_EQ(changed.Rows.size(), 1u);
  EXPECT_EQ(changed.Rows[0], target);
  TUserScope user(UserID);
  // The text covers the fields, the type and the code at once; the object's id is passed in and so
  // is not tested by it.
  EXPECT_EQ(target->GetSaveStatement(ObjectID), DistinctText);
  EXPECT_EQ(StoredID(target), SituationID);

  // an id never asked for stays empty in the copy too
  T_kv_Situation fresh;
  // The target held a real id from the first assignment, and the empty one must replace it.
  // Neither side may have an id made for it during the copy.
  target->AssignFrom(&fresh);
  EXPECT_EQ(StoredID(target), QString());
  EXPECT_EQ(StoredID(&fresh), QString());
}

TEST(IndSituation, TypicalSituationGivesItsOpeningOutflowFrequencyAndType) {
  // Marks a null in the table below, since the columns are plain doubles; it is turned into a null
  // value and never stored as a number.
  constexpr double none = NAN;  // null
  struct Case {
    const char16_t* Type;
    double Opening, Outflow, Frequency;
    const char16_t* Caption;
    bool OpeningRequired;
  };
  // The opening and outflow are taken as given, -1 included, and the type goes by the rules of
  // SetType: case does not matter and an empty one means Opening.
  const Case cases[] = {
      {u"Opening", 0.1, 0.6, 1e-4, u"Отверстие", true},
      {u"CompleteDestruction", -1, 0.8, 3e-7, u"Полное разрушение", false},
      {u"vapourleak", 0.05, none, none, u"Утечка паров", true},  // nulls come as nulls
      {u"", none, 0.62, 2e-6, u"Отверстие", true},
  };
  for (const Case& c : cases) {
    T_kv_EquipmentSituation typical;
    typical.Type = QString::fromUtf16(c.Type);
    // A NaN leaves the field as it was made, which is null.
    for (auto [value, x] : {std::pair{&typical.OpeningDiameter, c.Opening}, std::pair{&typical.Outflow, c.Outflow},
                            std::pair{&typical.Frequency, c.Frequency}})
      if (!std::isnan(x)) *value = x;
    typical.ForDiameter = 200;
    typical.Id = 7;

    auto table = NewTable();
    table->SetCodePrefix(QStringLiteral("Т1"), false);
    T_kv_Situation* s = AddRow(table.get());
    // The old values differ from every case, so a value that was not replaced is seen. That
    // matters most for the nulls, which must wipe out the 9 and not be skipped.
    s->SetType(QStringLiteral("SurfaceFire"));
    s->OpeningDiameter = 9;
    s->Frequency = 9;
    s->Outflow = 9;
    s->Multiplier = 3;
    kvindtest::TChangedRows changed(table.get());
    ApplyTypicalSituation(&typical, s);
    const std::string what = QString::fromUtf16(c.Type).toStdString();
    EXPECT_EQ(s->OpeningDiameter, typical.OpeningDiameter) << what;
    // For the vapour leak both sides are null here, so the comparison counts two nulls as equal.
    EXPECT_EQ(s->Outflow, typical.Outflow) << what;
    EXPECT_EQ(s->Frequency, typical.Frequency) << what;
    EXPECT_EQ(s->GetTypeCaption(), QString::fromUtf16(c.Caption)) << what;
    EXPECT_EQ(s->OpeningDiameter.RangeCheck(), c.OpeningRequired) << what;
    // The multiplier and the code are not part of a typical situation and stay as the row had
    // them.
    EXPECT_EQ(s->Multiplier, kvDouble(3)) << what;
    EXPECT_EQ(s->Code(), QStringLiteral("Т1.1")) << what;
    // Four values change, yet the views are told once.
    EXPECT_EQ(changed.Rows.size(), 1u) << what << ": the situation signals the change";
  }
  T_kv_EquipmentSituation typical;
  // With no situation to fill the call does nothing.
  EXPECT_NO_THROW(ApplyTypicalSituation(&typical, nullptr));
}

}  // namespace kv_indsituations_test
