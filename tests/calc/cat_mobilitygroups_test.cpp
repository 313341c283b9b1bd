// The mobility-group catalogue without a server: group numbers, pass flags, names, the
// smallest and largest id kept after a load, and the cache file the offline start reads.

#include "calc/kv_cat_mobilitygroups.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "kv_test_mobilitygroups.h"
#include "support/kv_test_errors.h"

namespace cat_mobilitygroups_test {

using kvtest::ErrorOf;
using kvtest::GroupIds;
using kvtest::GroupRow;

QString BadId(int id) {
  return QStringLiteral("Ошибочный идентификатор группы мобильности %1 (Допустимые значения от 1 до 32).").arg(id);
}

TEST(MobilityGroup, ValidIdsAreOneToThirtyTwo) {
  for (int id : {1, 2, 31, 32})
    EXPECT_EQ(ValidateGroupID(id), id);
  for (int id : {0, -1, 33, 40})
    EXPECT_EQ(ErrorOf([id] { ValidateGroupID(id); }), BadId(id));
}

TEST(MobilityGroup, NewGroupPassesEverywhereAndTakesAValidNumber) {
  TkvMobilityGroupTable table;
  table.Open(true);
  auto* group = static_cast<TkvMobilityGroup*>(table.AddItem());
  EXPECT_EQ(group->GroupID, 0);
  for (const kvBool* flag : {&group->PassHorizontal, &group->PassDoorway, &group->PassStairsDown,
                             &group->PassStairsUp, &group->PassRampDown, &group->PassRampUp}) {
    EXPECT_FALSE(flag->IsNull());
    EXPECT_TRUE(flag->Value());
  }
  EXPECT_FALSE(group->HasState(TkvDBItem::isModified));

  group->SetGroupID(0);  // the same number changes nothing
  EXPECT_FALSE(group->HasState(TkvDBItem::isModified));
  group->SetGroupID(1);
  EXPECT_EQ(group->GroupID, 1);
  EXPECT_TRUE(group->HasState(TkvDBItem::isModified));
  EXPECT_EQ(group->GetID(), QString());  // the text id is the stored one, none yet

  EXPECT_EQ(ErrorOf([&] { group->SetGroupID(40); }), BadId(40));
  EXPECT_EQ(group->GroupID, 1);
}

TEST(MobilityGroup, PlotTypesFollowThePassFlags) {
  TkvMobilityGroup group;
  // ramps up only; the stairs-down flag unknown
  group.PassRampUp = true;
  group.PassRampDown = false;
  group.PassStairsDown.SetNull();
  group.PassDoorway = false;
  const struct {
    int type;
    bool can;
  } cases[] = {{-1, false}, {0, true}, {1, false}, {2, false}, {3, true}, {4, true}, {5, false}, {6, true}, {7, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(TkvMobilityGroup::CanUsePlotType(c.type, &group), c.can) << c.type;
    EXPECT_FALSE(TkvMobilityGroup::CanUsePlotType(c.type, nullptr)) << c.type;
  }
  // the record form answers for the record's code
  for (const PlotTypeRec& rec : PlotTypeList())
    EXPECT_EQ(TkvMobilityGroup::CanUsePlotType(rec, &group), TkvMobilityGroup::CanUsePlotType(rec.Code, &group))
        << rec.Key.toStdString();
}

TEST(MobilityGroup, DisplayNameAddsTheDescriptionOnlyWhenThereIsOne) {
  TkvMobilityGroup group;
  group.ShortName = QStringLiteral("М4");
  EXPECT_EQ(group.GetDisplayName(), QStringLiteral("М4"));
  group.Description = QStringLiteral("Инвалиды на креслах-колясках");
  EXPECT_EQ(group.GetDisplayName(), QStringLiteral("М4 - Инвалиды на креслах-колясках"));
  EXPECT_EQ(group.GetName(), QStringLiteral("М4"));
}

class MobilityGroupCacheTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  void TearDown() override {
    if (KvApplicationIfExists())
      FreeKvApplication();
  }
  QString CacheFile() const { return FDir.filePath(QStringLiteral("MobGroups.kvc")); }

  QTemporaryDir FDir;
};

// The ids in between need not exist: 5 lies between 1 and 9.
TEST_F(MobilityGroupCacheTest, ValidIdsSpanTheSmallestToTheLargest) {
  TkvMobilityGroupTable table;
  EXPECT_EQ(table.MinID(), -1);
  EXPECT_EQ(table.MaxID(), -1);
  EXPECT_EQ(table.FirstGroup(), nullptr);
  kvtest::LoadGroupsFromCache(&table, CacheFile(),
                              {{9, QStringLiteral("М9"), {}, 0.5, 1},
                               {1, QStringLiteral("М1"), QStringLiteral("Без ограничений"), 0.1, 2},
                               {2, QStringLiteral("М2"), {}, {}, 3}});
  ASSERT_EQ(GroupIds(&table), (QList<int>{9, 1, 2}));
  EXPECT_EQ(table.MinID(), 1);
  EXPECT_EQ(table.MaxID(), 9);
  ASSERT_NE(table.FirstGroup(), nullptr);
  EXPECT_EQ(table.FirstGroup()->GroupID, 1);
  EXPECT_EQ(table.DefaultGroup(), table.FirstGroup());

  const struct {
    int id;
    bool valid;
    int corrected;
  } cases[] = {{5, true, 5}, {1, true, 1}, {9, true, 9}, {12, false, 1}, {0, false, 1}, {-1, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(table.IsValidID(c.id), c.valid);
    kvInt id(c.id);
    table.CorrectID(id);
    EXPECT_EQ(id.Value(), c.corrected);
  }
  EXPECT_EQ(table.FindByID(5), nullptr);
  EXPECT_EQ(table.GetShortName(5), QString());
  EXPECT_EQ(table.GetShortName(2), QStringLiteral("М2"));
  EXPECT_EQ(table.GetNameByID(9), QStringLiteral("М9"));
  EXPECT_EQ(table.FindByID(QStringLiteral("9")), table.GetItem(0));  // the text id is the number
  EXPECT_EQ(table.GetGroup(1)->GetDisplayName(), QStringLiteral("М1 - Без ограничений"));
  EXPECT_TRUE(table.GetItem(2)->FDef.IsNull());
  EXPECT_DOUBLE_EQ(table.GetItem(0)->FDef.Value(), 0.5);

  // closed, the table keeps no row it freed
  table.Close();
  EXPECT_EQ(table.FirstGroup(), nullptr);
  EXPECT_EQ(table.MinID(), -1);
  EXPECT_EQ(table.MaxID(), -1);
  EXPECT_FALSE(table.IsValidID(1));
}

// A group deleted without a reload does not stay the first group.
TEST_F(MobilityGroupCacheTest, DeletingTheFirstGroupMovesTheSmallestId) {
  TkvMobilityGroupTable table;
  kvtest::LoadGroupsFromCache(&table, CacheFile(), {{3, QStringLiteral("М3")}, {2, QStringLiteral("М2")}});
  table.SetOptions(table.Options() | (1u << TkvTable::toVirtual));  // no server behind the delete
  ASSERT_EQ(table.FirstGroup(), table.GetItem(1));
  table.DeleteItem(table.GetItem(1), false);
  ASSERT_EQ(GroupIds(&table), QList<int>{3});
  EXPECT_EQ(table.FirstGroup(), table.GetItem(0));
  EXPECT_EQ(table.MinID(), 3);
}

// Nulls survive the cache file: an unknown flag stays unknown (and reads as "cannot pass").
TEST_F(MobilityGroupCacheTest, CacheKeepsEveryFieldAndNulls) {
  GroupRow row{4, QStringLiteral("М4"), QStringLiteral("На креслах-колясках"), 0.96, 7,
                 {true, std::nullopt, false, false, true, std::nullopt}};
  TkvMobilityGroupTable table;
  kvtest::LoadGroupsFromCache(&table, CacheFile(), {row});
  ASSERT_EQ(table.GetCount(), 1);
  TkvMobilityGroup* group = table.GetItem(0);
  EXPECT_EQ(group->ShortName, row.ShortName);
  EXPECT_EQ(group->Description, row.Description);
  EXPECT_DOUBLE_EQ(group->FDef.Value(), 0.96);
  EXPECT_EQ(group->Sort, 7);
  const kvBool* flags[] = {&group->PassHorizontal, &group->PassDoorway, &group->PassStairsDown,
                           &group->PassStairsUp,   &group->PassRampDown, &group->PassRampUp};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(flags[i]->IsNull(), !row.Flags[i].has_value());
    EXPECT_EQ(flags[i]->Value(), row.Flags[i].value_or(false));
  }
  EXPECT_FALSE(TkvMobilityGroup::CanUsePlotType(1, group));
  EXPECT_FALSE(TkvMobilityGroup::CanUsePlotType(4, group));
  EXPECT_TRUE(TkvMobilityGroup::CanUsePlotType(5, group));
}

// A cache with a group outside 1..32 is dropped: the offline table stays empty.
TEST_F(MobilityGroupCacheTest, CacheWithABadGroupIsDropped) {
  TkvMobilityGroupTable table;
  kvtest::LoadGroupsFromCache(&table, CacheFile(), {{1, QStringLiteral("М1")}, {40, QStringLiteral("М40")}});
  EXPECT_EQ(table.GetCount(), 0);
  EXPECT_EQ(table.MinID(), -1);
  EXPECT_FALSE(QFile::exists(CacheFile()));
}

// Offline the accessor reads the cache file of the work root; without one it stays empty
// and never reaches for a server.
TEST_F(MobilityGroupCacheTest, OfflineAccessorReadsTheCacheFileOrStaysEmpty) {
  TkvApplication* app = KvApplication();
  ASSERT_FALSE(app->Online());
  TkvMobilityGroupTable* table = GetMobilityGroups(false);
  EXPECT_EQ(table->CacheFileName(), app->WorkRoot() + QStringLiteral("MobGroups.kvc"));
  EXPECT_FALSE(table->IsActive());
  table->SetCacheFileName(CacheFile());
  EXPECT_EQ(GetMobilityGroups(true), table);
  EXPECT_FALSE(table->IsActive());
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(table->MaxID(), -1);

  kvtest::WriteGroupsCache(CacheFile(), {{2, QStringLiteral("М2")}, {1, QStringLiteral("М1")}});
  GetMobilityGroups(true);
  EXPECT_TRUE(table->IsActive());
  EXPECT_EQ(GroupIds(table), (QList<int>{2, 1}));
  EXPECT_EQ(table->MinID(), 1);

  QPointer<TkvMobilityGroupTable> watch(table);
  FreeKvApplication();
  EXPECT_TRUE(watch.isNull());
}

// A model loaded in the background may be the first to ask: the table is still made on
// the main thread (with the application's services) and loaded on the worker.
TEST_F(MobilityGroupCacheTest, FirstUseOnAWorkerMakesTheTableOnTheMainThread) {
  KvApplication();
  kvtest::WriteGroupsCache(CacheFile(), {{1, QStringLiteral("М1")}, {4, QStringLiteral("М4")}});
  TkvMobilityGroupTable* made = nullptr;
  std::thread worker([&] {
    made = GetMobilityGroups(false);
    made->SetCacheFileName(CacheFile());
    GetMobilityGroups(true);
  });
  JoinServing(worker);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made, GetMobilityGroups(false));
  EXPECT_TRUE(made->MadeOnMainThread());
  EXPECT_EQ(made->thread(), QThread::currentThread());
  EXPECT_EQ(GroupIds(made), (QList<int>{1, 4}));
}

// The program's factory makes the main connection with the application; the catalogue
// tables come later and are freed before it.
class ConnectionFactory : public TkvAppServiceFactory {
public:
  void CreateConnection(TkvApplication& app) override {
    Connection = app.Adopt(new TkvConnection());
    app.SetConnectionService(Connection);
  }
  QPointer<TkvConnection> Connection;
};

TEST_F(MobilityGroupCacheTest, TablesAreFreedWithTheApplicationBeforeTheMainConnection) {
  ConnectionFactory factory;
  SetKvApplicationServiceFactory(&factory);
  KvApplication();
  SetKvApplicationServiceFactory(nullptr);
  ASSERT_FALSE(factory.Connection.isNull());
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  EXPECT_EQ(groups->Connection(), factory.Connection.data());
  std::vector<QString> freed;
  for (QObject* table : std::initializer_list<QObject*>{groups, GetPlotTypes()})
    QObject::connect(table, &QObject::destroyed, [&, name = QString::fromLatin1(table->metaObject()->className())] {
      freed.push_back(name + (factory.Connection ? QStringLiteral(" before") : QStringLiteral(" after")));
    });
  FreeKvApplication();
  EXPECT_TRUE(factory.Connection.isNull());
  EXPECT_EQ(freed, (std::vector<QString>{QStringLiteral("T_kv_PlotTypeTable before"),
                                         QStringLiteral("TkvMobilityGroupTable before")}));
}

}  // namespace cat_mobilitygroups_test
