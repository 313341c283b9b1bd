// The equipment classifier against the stand-in server, as the client role: the order
// of its entries, the manual entry, the typical situations handed to their classes and
// the application-wide getter.

#include "models/industrial/kv_indclassifier.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"

namespace indclassifier_test {

const QString Schema = QStringLiteral("sh_computing_industrial_accident");

// The tests share one real table, so a fixture works inside its own block of a hundred ids
// starting at FBase, and rows are named by their offset in that block. The advisory lock is taken
// before the first insert and given back after the last delete.
class IndClassifierTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns from that function alone, so it has to
    // be asked for here. FBase then stays 0, which tells TearDown that no lock was taken.
    if (IsSkipped() || HasFatalFailure())
      return;
    // the classifier is one table for everyone: its tests take turns
    Sql(QStringLiteral("SELECT pg_advisory_lock(80129)"));
    // Process 12345 gets 100000 + 12345 * 100 = 1334500 and so the ids 1334500 to 1334599. The
    // modulo keeps the highest id at 2099999, well inside an int.
    FBase = 100000 + static_cast<int>(getpid() % 20000) * 100;
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("industrial classifier tests"));
  }
  void TearDown() override {
    // The application goes before FConnection, because a classifier it owns may have been pointed
    // at that connection by a test.
    if (KvApplicationIfExists())
      FreeKvApplication();
    SetKvApplicationServiceFactory(nullptr);
    if (FConn && FBase) {
      // The rows go while the lock is still held, so the next test to get it does not meet them.
      RemoveOwnRows();
      Sql(QStringLiteral("SELECT pg_advisory_unlock(80129)"));
    }
    FConnection.reset();
    DbTest::TearDown();
  }

  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  // Situations are matched by their own id or by their class id, so one whose class was not
  // inserted is removed as well. Offsets must stay within 0 to 99, or the rows outlive the test.
  void RemoveOwnRows() {
    Sql(QStringLiteral("DELETE FROM %1.tbl_sys_model_situations WHERE id BETWEEN %2 AND %3 "
                       "OR id_equipment_description BETWEEN %2 AND %3").arg(Schema).arg(FBase).arg(FBase + 99));
    Sql(QStringLiteral("DELETE FROM %1.tbl_sys_equipment_description WHERE id BETWEEN %2 AND %3")
            .arg(Schema).arg(FBase).arg(FBase + 99));
  }
  // The offset serves as number and as name, so offset 9 reads back as "Класс 9". is_reservoir is
  // left NULL for the test that expects a null flag.
  void InsertEntry(int offset, bool manual) {
    Sql(QStringLiteral("INSERT INTO %1.tbl_sys_equipment_description (id, number, name, equipment_defaults, is_manual, "
                       "is_reservoir) VALUES (%2, '%3', 'Класс %3', 'spill_coeff=0.8', %4, NULL)")
            .arg(Schema).arg(FBase + offset).arg(offset).arg(manual ? "true" : "false"));
  }
  // The values text is pasted in as it stands and must hold exactly four SQL literals: opening
  // diameter, outflow, frequency and for_diameter. The situation's offset and classOffset count
  // from the same FBase but belong to different tables.
  void InsertSituation(int offset, int classOffset, const QString& type, const QString& values) {
    Sql(QStringLiteral("INSERT INTO %1.tbl_sys_model_situations (id, id_equipment_description, type, opening_diameter, "
                       "outflow, frequency, for_diameter) VALUES (%2, %3, '%4', %5)")
            .arg(Schema).arg(FBase + offset).arg(FBase + classOffset).arg(type, values));
  }
  // The table merely borrows FConnection, so the caller must let it go before TearDown resets the
  // connection.
  std::unique_ptr<T_kv_EquipmentClassefierTable> Load() {
    auto table = TkvTable::Create<T_kv_EquipmentClassefierTable>();
    table->SetConnection(FConnection.get());
    table->Open(false);
    return table;
  }
  // The offsets of this test's entries in table order.
  std::vector<int> OwnOrder(const T_kv_EquipmentClassefierTable* table) const {
    // Entries outside the block belong to the database itself and are passed over, so the expected
    // order does not depend on them.
    std::vector<int> order;
    for (int i = 0; i < table->GetCount(); ++i) {
      const int id = table->GetEntry(i)->Id.Value();
      if (id >= FBase && id < FBase + 100)
        order.push_back(id - FBase);
    }
    return order;
  }

  std::unique_ptr<TkvConnection> FConnection;
  int FBase = 0;
};

// Manual entries first, by id among themselves, then the rest by id; the manual entry
// is the first manual one the server sent.
TEST_F(IndClassifierTest, ManualEntriesComeFirstThenTheRestById) {
  const struct {
    std::vector<std::pair<int, bool>> rows;  // offset, manual, in the order written
    std::vector<int> order;
  } cases[] = {
      {{{5, false}, {2, false}, {9, true}}, {9, 2, 5}},
      {{{7, true}, {3, false}, {4, true}}, {4, 7, 3}},
      {{{6, false}, {1, false}}, {1, 6}},
      {{{8, false}}, {8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order));
    // The cases share one id block; without this the rows of the case before would show up in
    // OwnOrder.
    RemoveOwnRows();
    for (const auto& [offset, manual] : c.rows)
      InsertEntry(offset, manual);
    // The log starts after the inserts and is compared before the next query of the test, so it
    // shows what the load sent.
    kvtest::StatementLog log;
    auto table = Load();
    // One statement brings the situations of all classes together; a query per class would make
    // this list longer.
    EXPECT_EQ(log.Sql, (QStringList{QStringLiteral("SELECT * FROM %1.tbl_sys_equipment_description;").arg(Schema),
                                    QStringLiteral("SELECT * FROM %1.vw_kv_sys_model_situations;").arg(Schema)}));
    EXPECT_EQ(OwnOrder(table.get()), c.order);
    // every manual entry stands before every other one
    bool other = false;
    // The flag stays set from the first entry that is not manual. The loop covers the whole table,
    // entries from outside the block included.
    for (int i = 0; i < table->GetCount(); ++i) {
      const bool manual = table->GetEntry(i)->IsManual.Value();
      EXPECT_FALSE(manual && other) << "manual entry after others at " << i;
      other = other || !manual;
    }
    // The question goes to the whole table, since a manual entry from outside the block may come
    // first. The manual entry need not be the first in table order: with 7, 3, 4 written and 7 and
    // 4 manual, the server can send 7 first while the table begins with 4.
    const QString firstManual = QString::fromStdString(
        Sql(QStringLiteral("SELECT id FROM %1.tbl_sys_equipment_description WHERE is_manual LIMIT 1").arg(Schema)));
    if (firstManual.isEmpty()) {
      EXPECT_EQ(table->ManualEntry(), nullptr);
    } else {
      ASSERT_NE(table->ManualEntry(), nullptr);
      EXPECT_EQ(table->ManualEntry()->GetID(), firstManual);
    }
    T_kv_EquipmentClassefier* last = FindClassefierById(table.get(), FBase + c.order.back());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetDisplayName(), QStringLiteral("Класс %1").arg(c.order.back()));
    EXPECT_EQ(last->GetID(), QString::number(FBase + c.order.back()));
    // Offset 99 lies in the block but is not inserted by any case, so the lookup has to answer
    // null.
    EXPECT_EQ(FindClassefierById(table.get(), FBase + 99), nullptr);
  }
}

// Each typical situation goes to its class in the view's order, a class nobody has
// drops its own; a reload builds them anew rather than adding to them.
TEST_F(IndClassifierTest, TypicalSituationsGoToTheirClassesAndAreReadAnewOnReload) {
  InsertEntry(1, false);
  InsertEntry(2, true);
  // Written as 13, 11, 12 and expected back as 11, 12, 13, so the order of insertion cannot pass
  // for the view's order.
  InsertSituation(13, 1, QStringLiteral("Opening"), QStringLiteral("0.1, 0.8, 1.2e-5, 200"));
  InsertSituation(11, 1, QStringLiteral("Opening"), QStringLiteral("0.025, 0.8, 8.8e-5, 50"));
  InsertSituation(12, 1, QStringLiteral("CompleteDestruction"), QStringLiteral("NULL, 0.62, NULL, NULL"));
  InsertSituation(14, 2, QStringLiteral("SurfaceFire"), QStringLiteral("NULL, NULL, 2.5e-5, NULL"));
  // No entry has offset 42. The counts of 3 and 1 below show that this row reaches neither class.
  InsertSituation(15, 42, QStringLiteral("Opening"), QStringLiteral("0.1, 0.8, 1e-6, NULL"));
  auto table = Load();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1)
      table->Refresh();
    // Looked up again in both rounds, so that no pointer is carried across Refresh.
    T_kv_EquipmentClassefier* reservoir = FindClassefierById(table.get(), FBase + 1);
    T_kv_EquipmentClassefier* manual = FindClassefierById(table.get(), FBase + 2);
    ASSERT_NE(reservoir, nullptr);
    ASSERT_NE(manual, nullptr);
    T_kv_EquipmentSituationTable* situations = reservoir->Situations();
    // A reload that added to the old list would give 6 in the second round.
    ASSERT_EQ(situations->GetCount(), 3);
    EXPECT_TRUE(situations->IsActive());
    // A default kvDouble is null, so a NULL column has to arrive as null and not as 0.
    const struct {
      int id;
      const char* type;
      kvDouble opening, outflow, frequency, forDiameter;
    } expected[] = {
        {11, "Opening", 0.025, 0.8, 8.8e-5, 50.0},
        {12, "CompleteDestruction", kvDouble(), 0.62, kvDouble(), kvDouble()},
        {13, "Opening", 0.1, 0.8, 1.2e-5, 200.0},
    };
    for (int i = 0; i < 3; ++i) {
      const T_kv_EquipmentSituation* s = situations->GetSituation(i);
      EXPECT_EQ(s->Id, kvInt(FBase + expected[i].id));
      EXPECT_EQ(s->IdEquipmentDescription, kvInt(FBase + 1));
      EXPECT_EQ(s->Type, QLatin1String(expected[i].type));
      EXPECT_EQ(s->OpeningDiameter, expected[i].opening);
      EXPECT_EQ(s->Outflow, expected[i].outflow);
      EXPECT_EQ(s->Frequency, expected[i].frequency);
      EXPECT_EQ(s->ForDiameter, expected[i].forDiameter);
      // The number of a situation is held in its Id field; the text id of the item stays empty.
      EXPECT_TRUE(const_cast<T_kv_EquipmentSituation*>(s)->GetID().isEmpty());
    }
    ASSERT_EQ(manual->Situations()->GetCount(), 1);
    EXPECT_EQ(manual->Situations()->GetSituation(0)->Type, QStringLiteral("SurfaceFire"));
    EXPECT_EQ(reservoir->EquipmentDefaults, QStringLiteral("spill_coeff=0.8"));
    EXPECT_TRUE(reservoir->IsReservoir.IsNull());
    // The manual entry 2 stands before 1 although its id is higher.
    EXPECT_EQ(OwnOrder(table.get()), (std::vector<int>{2, 1}));
  }
}

// The getter makes the classifier once, on the main connection, owned by the
// application: freed with it, made anew for the next one.
TEST_F(IndClassifierTest, TheGetterMakesOneClassifierPerApplication) {
  InsertEntry(3, false);
  T_kv_EquipmentClassefierTable* first = GetEquipmentClassefierTable();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetEquipmentClassefierTable(), first);
  EXPECT_EQ(first->Connection(), KvApplication()->Connection());
  // The getter hands out a closed table; loading is left to the caller.
  EXPECT_FALSE(first->IsActive());
  // A QPointer turns null when its object is destroyed, so it can be asked after the application
  // is gone without touching freed memory.
  QPointer<T_kv_EquipmentClassefierTable> watch(first);
  FreeKvApplication();
  EXPECT_TRUE(watch.isNull());
  T_kv_EquipmentClassefierTable* next = GetEquipmentClassefierTable();
  ASSERT_NE(next, nullptr);
  // The new classifier is moved to the test's connection to find the row inserted above. TearDown
  // then frees the application, and this table with it, before that connection.
  next->SetConnection(FConnection.get());
  next->Open(false);
  EXPECT_NE(FindClassefierById(next, FBase + 3), nullptr);
}

}  // namespace indclassifier_test
