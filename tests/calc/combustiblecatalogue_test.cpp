// The combustible-load catalogue without a server: the kind of a load, a model object's
// own copy with its ranges and checks, copying, the base-material link, the values the
// write call sends, the update reload's restore on failure, and the application-wide
// table's life.

#include "calc/kv_cat_combustiblesubstances.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"

namespace combustiblecatalogue_test {

// The kind has no field of its own: a negative LinSpeed makes a load a liquid, so the tests store
// this marker in the speed itself.
constexpr double Liquid = TkvCombustibleSubstance::LiquidLinSpeed;

// Every number of a load, solid by default, within the instance ranges.
void FillValid(TkvCombustibleSubstance& s) {
  // TSt, the description and the base material are left as the object was made. The speed set here
  // is a solid's, so a test that wants a liquid must store the marker after this call, or it is
  // overwritten.
  s.SetName(QStringLiteral("Древесина"));
  s.Q = 13.8e6;
  s.LinSpeed = 0.0108;
  s.PsiUd = 0.0145;
  s.Dm = 270;
  s.LO2 = 1.03;
  s.LCo = 0.0022;
  s.LCo2 = 0.203;
  s.LHcl = 0.014;
}

TEST(CombustibleSubstance, KindFollowsTheFlameSpeed) {
  const struct {
    const char* what;
    bool isNull;
    double speed;
    bool liquid;
  } cases[] = {
      {"null speed counts as solid", true, 0, false},
      {"stored liquid marker", false, -1, true},
      {"any negative speed", false, -0.5, true},
      {"zero speed", false, 0, false},
      {"positive speed", false, 0.0108, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TkvCombustibleSubstance s;
    // The null row relies on a new load starting with a null speed; the 0 in its table row is not
    // assigned.
    if (!c.isNull)
      s.LinSpeed = c.speed;
    EXPECT_EQ(s.IsLiquid(), c.liquid);
  }
}

TEST(CombustibleInstance, StartsWithZeroStabilisationTimeAndCheckedRanges) {
  TkvCombustibleInstance i;
  EXPECT_FALSE(i.TSt.IsNull());
  EXPECT_EQ(i.TSt.Value(), 0.0);
  EXPECT_FALSE(i.LinearSpeedHalved.IsNull());
  EXPECT_FALSE(i.LinearSpeedHalved.Value());
  EXPECT_TRUE(i.SourceID.isEmpty());
  // The eight physical values start null, unlike TSt, yet already carry a range of "0 or more"
  // with no upper bound: 0 passes, -0.01 does not.
  for (const kvDouble* v : {&i.Q, &i.LinSpeed, &i.PsiUd, &i.Dm, &i.LO2, &i.LCo, &i.LCo2, &i.LHcl}) {
    EXPECT_TRUE(v->IsNull());
    ASSERT_NE(v->Limits(), nullptr);
    EXPECT_TRUE(v->RangeCheck());
    EXPECT_TRUE(v->Limits()->Check);
    EXPECT_TRUE(v->Limits()->HasLower());
    EXPECT_EQ(v->Limits()->Lower(), 0.0);
    EXPECT_TRUE(v->Limits()->LowerInclusive);
    EXPECT_FALSE(v->Limits()->HasUpper());
    EXPECT_TRUE(v->Limits()->MessageText.isEmpty());
  }
  // a catalogue entry has no ranges of its own
  TkvCombustibleSubstance s;
  // Limits() is a null pointer here, so code that handles both kinds of object has to test it
  // before reading a range.
  EXPECT_EQ(s.Q.Limits(), nullptr);
  EXPECT_TRUE(s.TSt.IsNull());
}

// Mend: a liquid holds -1 under the range "0 or more"; the marker is no speed to check.
TEST(CombustibleInstance, LiquidValidatesCleanWhileItsMarkerIsOutsideTheSpeedRange) {
  // Each change is applied to a load that is valid as filled, so the expected count comes from
  // that change alone.
  const struct {
    const char* what;
    void (*change)(TkvCombustibleInstance&);
    int errors;
  } cases[] = {
      {"solid, every value set", [](TkvCombustibleInstance&) {}, 0},
      {"liquid with its -1 marker", [](TkvCombustibleInstance& i) { i.LinSpeed = Liquid; }, 0},
      {"liquid still checks the other values",
       [](TkvCombustibleInstance& i) {
         // The marker takes only the speed out of the check. PsiUd at -0.01 is still below its
         // lower bound of 0 and gives the single error.
         i.LinSpeed = Liquid;
         i.PsiUd = -0.01;
       },
       1},
      {"solid with a null speed", [](TkvCombustibleInstance& i) { i.LinSpeed.SetNull(); }, 1},
      {"zero is inside the range", [](TkvCombustibleInstance& i) { i.LHcl = 0.0; }, 0},
      {"negative heat and a missing smoke value",
       [](TkvCombustibleInstance& i) {
         // One value out of range and one missing: both are reported, so validation must go on
         // after the first error.
         i.Q = -1.0;
         i.Dm.SetNull();
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TkvCombustibleInstance i;
    FillValid(i);
    c.change(i);
    TkvErrorList errors;
    // The result has to agree with the list: true exactly when no error was added. The list is new
    // for each case, so its count needs no subtraction.
    EXPECT_EQ(i.Validate(&errors), c.errors == 0);
    EXPECT_EQ(errors.Count(), c.errors);
    for (int e = 0; e < errors.Count(); ++e)
      EXPECT_EQ(errors.GetItem(e)->Level(), 4);
    // Kind and range are tied together: the speed range is dropped only for a liquid. A null speed
    // counts as solid, so the range still applies and the missing value is an error.
    EXPECT_EQ(i.RangeApplies(i.LinSpeed), !i.IsLiquid());
  }
}

// Mend: a copy keeps the stabilisation time, and an instance its source and halving.
TEST(CombustibleSubstance, AssignItemCopiesEveryFieldAndSignalsAChange) {
  TkvCombustibleInstance source;
  FillValid(source);
  source.Description = QStringLiteral("Справочник");
  source.LinSpeed = Liquid;
  // 75 differs from the 0 an instance starts with, so a copy that dropped the field would be
  // noticed. The halving flag below is set to true for the same reason.
  source.TSt = 75.0;
  source.SetBaseMaterialID(QStringLiteral("d0000000-0000-4000-8000-000000000001"));
  source.SourceID = QStringLiteral("c0000000-0000-4000-8000-000000000002");
  source.LinearSpeedHalved = true;

  TkvCombustibleInstance copy;
  // The flag must be clear beforehand, otherwise finding it set after the copy would prove
  // nothing.
  ASSERT_FALSE(copy.HasState(TkvDBItem::isModified));
  copy.AssignItem(&source);
  EXPECT_TRUE(copy.HasState(TkvDBItem::isModified));
  EXPECT_EQ(copy.GetName(), source.GetName());
  EXPECT_EQ(copy.Description, source.Description);
  // Pointers to members of the base class work on both instances and let one loop compare the nine
  // numeric fields. A new numeric field has to be added to this list to be covered.
  for (auto field : {&TkvCombustibleSubstance::Q, &TkvCombustibleSubstance::LinSpeed, &TkvCombustibleSubstance::PsiUd,
                     &TkvCombustibleSubstance::Dm, &TkvCombustibleSubstance::LO2, &TkvCombustibleSubstance::LCo,
                     &TkvCombustibleSubstance::LCo2, &TkvCombustibleSubstance::LHcl, &TkvCombustibleSubstance::TSt})
    EXPECT_EQ(copy.*field, source.*field);
  EXPECT_EQ(copy.GetBaseMaterialID(), source.GetBaseMaterialID());
  EXPECT_EQ(copy.SourceID, source.SourceID);
  EXPECT_TRUE(copy.LinearSpeedHalved.Value());
  // the copy keeps its own ranges
  EXPECT_TRUE(copy.Q.RangeCheck());

  // a catalogue entry into an instance: the instance's own fields stay
  TkvCombustibleSubstance entry;
  FillValid(entry);
  // The copy holds 75 at this point. A null in the source must overwrite it, not be skipped as
  // "nothing to copy"; the empty base material id replaces the old one in the same way.
  entry.TSt.SetNull();
  copy.AssignItem(&entry);
  EXPECT_TRUE(copy.TSt.IsNull());
  EXPECT_TRUE(copy.GetBaseMaterialID().isEmpty());
  // A plain entry has no source id or halving flag to give, so assigning one must not reset these
  // two to their defaults.
  EXPECT_EQ(copy.SourceID, source.SourceID);
  EXPECT_TRUE(copy.LinearSpeedHalved.Value());

  TkvCombustibleMaterial wood;
  wood.SetName(QStringLiteral("Древесина"));
  wood.A = 0.85;
  wood.Mf = 162.1;
  TkvCombustibleMaterial other;
  other.AssignItem(&wood);
  EXPECT_EQ(other.GetName(), wood.GetName());
  EXPECT_EQ(other.A, wood.A);
  EXPECT_EQ(other.Mf, wood.Mf);
  EXPECT_TRUE(other.HasState(TkvDBItem::isModified));
}

TEST(CombustibleSubstance, BaseMaterialIdSignalsOnlyARealChange) {
  TkvCombustibleSubstance s;
  const QString id = QStringLiteral("d0000000-0000-4000-8000-000000000001");
  s.SetBaseMaterialID(id);
  EXPECT_TRUE(s.HasState(TkvDBItem::isModified));
  // The first assignment raised the flag, so it is cleared here; only then can the repeated
  // assignment show that an equal id raises nothing and leaves the change tick alone.
  s.SetState(TkvDBItem::isModified, false);
  const uint64_t tick = s.ChangeTick();
  s.SetBaseMaterialID(id);
  EXPECT_FALSE(s.HasState(TkvDBItem::isModified));
  EXPECT_EQ(s.ChangeTick(), tick);
  // outside a catalogue there is nothing to look the id up in
  EXPECT_EQ(s.GetMaterialTable(), nullptr);
  EXPECT_EQ(s.GetMaterial(), nullptr);
  s.SetName(s.GetName());
  EXPECT_FALSE(s.HasState(TkvDBItem::isModified));
}

TEST(CombustibleSubstance, GetMaterialLooksInTheRowsCatalogue) {
  auto catalogue = TkvTable::Create<TkvCombustibleSubstanceTable>();
  // a working copy of the catalogue reads no rows from anywhere
  std::unique_ptr<TkvTable> copy(catalogue->CreateCopy(nullptr, false));
  // The row is added through the general table type, so the cast relies on this catalogue creating
  // TkvCombustibleSubstance rows.
  auto* s = static_cast<TkvCombustibleSubstance*>(copy->AddItem(false, nullptr));
  ASSERT_NE(s, nullptr);
  s->SetBaseMaterialID(QStringLiteral("d0000000-0000-4000-8000-000000000001"));
  EXPECT_NE(s->GetCatalogue(), nullptr);
  EXPECT_NE(s->GetMaterialTable(), nullptr);
  // the materials are not loaded: nothing found, nothing cached
  EXPECT_EQ(s->GetMaterial(), nullptr);
}

TEST(CombustibleSubstance, WritesTheValuesInTheOrderOfTheServerCall) {
  TkvCombustibleSubstance s;
  FillValid(s);
  s.Q = 14e6;
  // Zero and absent must stay distinct on the way to the server: a TSt of 0 is sent as a value,
  // while the base material id that was never set goes out as null.
  s.TSt = 0.0;
  TkvDBFields fields;
  s.WriteFields(&fields);
  // Names and order are compared as one text, so moving a field in WriteFields fails here even
  // when every value is still written.
  EXPECT_EQ(fields.GetNamesText(), QStringLiteral("oper_id_user,oper_ip,id,name,q,lin_speed,psi_ud,dm,l_o2,l_co,"
                                                  "l_co2,l_hcl,id_base_mat_cs,t_st,description"));
  // the id is made on first use, and stays
  EXPECT_FALSE(s.GetID().isEmpty());
  EXPECT_EQ(fields.FieldByName(QStringLiteral("id"))->AsString(), s.GetID());
  EXPECT_EQ(fields.GetDouble(QStringLiteral("q")).Value(), 14e6);
  EXPECT_TRUE(fields.FieldByName(QStringLiteral("id_base_mat_cs"))->IsNull());
  EXPECT_FALSE(fields.FieldByName(QStringLiteral("t_st"))->IsNull());

  TkvCombustibleMaterial m;
  TkvDBFields materialFields;
  m.WriteFields(&materialFields);
  EXPECT_EQ(materialFields.GetNamesText(), QStringLiteral("id,name,a,mf"));
}

TEST(CombustibleSubstanceTable, TemplatesAndOptions) {
  auto table = TkvTable::Create<TkvCombustibleSubstanceTable>();
  EXPECT_EQ(table->TableName(), QStringLiteral("sh_computing.tbl_combustible_substance_c"));
  EXPECT_EQ(table->GetSQL()->Insert(), TkvCombustibleSubstanceTable::InsertSQL);
  // New and changed rows share one statement, so an edit to InsertSQL affects both paths.
  EXPECT_EQ(table->GetSQL()->Update(), TkvCombustibleSubstanceTable::InsertSQL);
  EXPECT_EQ(table->GetSQL()->Delete(), TkvCombustibleSubstanceTable::DeleteSQL);
  // filled by the first load
  EXPECT_TRUE(table->GetSQL()->Select().isEmpty());
  TkvCombustibleMaterialTable* materials = table->MaterialTable();
  ASSERT_NE(materials, nullptr);
  EXPECT_EQ(materials->TableName(), QStringLiteral("sh_computing_fds.tbl_base_mat_cs_c"));
  EXPECT_EQ(materials->GetSQL()->Select(), TkvCombustibleMaterialTable::SelectSQL);
  // The materials are only read through this table: it has a select from the start but no
  // statement for writing.
  EXPECT_TRUE(materials->GetSQL()->Insert().isEmpty());
  EXPECT_TRUE(materials->GetSQL()->Update().isEmpty());
  EXPECT_TRUE(materials->GetSQL()->Delete().isEmpty());
  for (TkvTable* t : {static_cast<TkvTable*>(table.get()), static_cast<TkvTable*>(materials)}) {
    // The whole option set is compared, so an extra option fails the test just as a missing one
    // does.
    EXPECT_EQ(t->Options(), TkvTable::DefaultOptions | (1u << TkvTable::toCache) | (1u << TkvTable::toEditAfterAdd) |
                                (1u << TkvTable::toRefreshAlways) | (1u << TkvTable::toCacheFile));
  }
  // One call on the catalogue also moves the material table's cache file. The folder is passed
  // with its closing slash.
  table->SetCacheFolder(QStringLiteral("/tmp/x/"));
  EXPECT_EQ(table->CacheFileName(), QStringLiteral("/tmp/x/SubstCat.kvc"));
  EXPECT_EQ(materials->CacheFileName(), QStringLiteral("/tmp/x/SubstMatCat.kvc"));
}

// A reload that fails still leaves the table reading the normal view, with the
// modification stamp asked again.
TEST(CombustibleSubstanceTable, ReloadForUpdateRestoresTemplateAndStampCheckWhenItFails) {
  // Declared outside the loop so that it outlives the tables that point to it.
  TkvConnection connection;
  connection.SetHost(QStringLiteral("127.0.0.1"));
  connection.SetPort(1);  // nothing listens there
  connection.SetDataBase(QStringLiteral("none"));
  connection.SetUserName(QStringLiteral("none"));
  // Two starting points: a table that was never loaded, whose select is empty, and one already on
  // the normal view. Each must get back exactly the text it had.
  for (const QString& before : {QString(), TkvCombustibleSubstanceTable::SelectSQL}) {
    SCOPED_TRACE(before.toStdString());
    auto table = TkvTable::Create<TkvCombustibleSubstanceTable>();
    table->SetConnection(&connection);
    if (!before.isEmpty())
      table->GetSQL()->SetSelect(before);
    EXPECT_ANY_THROW(table->ReloadForUpdate());
    EXPECT_EQ(table->GetSQL()->Select(), before);
    EXPECT_FALSE(table->HasOption(TkvTable::toNoModDate));
    EXPECT_FALSE(table->IsActive());
  }
}

class CombustibleCatalogueAppTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Asking through KvApplication() would create an application just to free it; a test may
    // already have freed its own.
    if (KvApplicationIfExists())
      FreeKvApplication();
  }
  QTemporaryDir FFolder;
};

TEST_F(CombustibleCatalogueAppTest, OneTableOwnedByTheApplication) {
  TkvApplication* app = KvApplication();
  // With false the table is handed out without being loaded, which is why it is still inactive
  // below.
  TkvCombustibleSubstanceTable* table = GetCombustibleSubstances(false);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(GetCombustibleSubstances(false), table);
  EXPECT_FALSE(table->IsActive());
  EXPECT_EQ(table->CacheFileName(), app->WorkRoot() + QStringLiteral("SubstCat.kvc"));
  EXPECT_EQ(table->MaterialTable()->CacheFileName(), app->WorkRoot() + QStringLiteral("SubstMatCat.kvc"));
  EXPECT_EQ(table->Connection(), app->Connection());

  // freed with the application; the next one makes a table of its own
  bool destroyed = false;
  // The signal is the only evidence used: once the application is freed, the table pointer dangles
  // and must not be read.
  QObject::connect(table, &QObject::destroyed, [&] { destroyed = true; });
  FreeKvApplication();
  EXPECT_TRUE(destroyed);
  KvApplication()->SetOffline(true);
  // The new pointer is not compared with the old one, since freed memory may be reused and equal
  // addresses would prove nothing.
  TkvCombustibleSubstanceTable* next = GetCombustibleSubstances(false);
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(next->IsActive());
  EXPECT_EQ(next->GetCount(), 0);
}

TEST_F(CombustibleCatalogueAppTest, OfflineWithoutCacheFilesStaysEmpty) {
  ASSERT_TRUE(FFolder.isValid());
  KvApplication()->SetOffline(true);
  // The folder has to be redirected before the loading call below, or the load would look for
  // cache files in the application's work root.
  GetCombustibleSubstances(false)->SetCacheFolder(FFolder.path() + QLatin1Char('/'));
  TkvCombustibleSubstanceTable* table = GetCombustibleSubstances(true);
  EXPECT_FALSE(table->IsActive());
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_FALSE(table->MaterialTable()->IsActive());
  // An offline load that found nothing must not leave cache files behind for either table.
  EXPECT_TRUE(QDir(FFolder.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace combustiblecatalogue_test
