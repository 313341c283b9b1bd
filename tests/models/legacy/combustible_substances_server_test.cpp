// The older units' combustible-load catalogue against the stand-in server: load,
// insert (the new record current), update, remove, the missing-number and liquid
// conventions, unsafe texts and ids, and the failures.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QUuid>

#include <memory>
#include <string>

#include <unistd.h>

#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "support/kv_db_fixture.h"

namespace combustible_substances_server_test {

class CombustibleSubstancesTest : public kvtest::LegacyDbTest {
protected:
  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FPrefix = QStringLiteral("leg_cs_%1_").arg(getpid());
    ActAsCatalogueEditor();
    Cleanup();
    FList.db = FDb.get();
    set_decimal_separator(QLatin1Char(','));
  }
  void TearDown() override {
    if (FConn) Cleanup();
    set_decimal_separator(QLatin1Char('.'));
    kvtest::LegacyDbTest::TearDown();
  }
  void Cleanup() {
    Scalar(("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE name LIKE '" + FPrefix + "%'").toStdString());
  }
  std::string Column(const QString& column, const QString& id) {
    return Scalar(("SELECT coalesce(" + column + "::text, '<null>') FROM sh_computing.tbl_combustible_substance_c "
                   "WHERE id = '" + id + "'")
                      .toStdString());
  }
  int OwnRows() {
    return std::stoi(Scalar(
        ("SELECT count(*) FROM sh_computing.tbl_combustible_substance_c WHERE name LIKE '" + FPrefix + "%'")
            .toStdString()));
  }
  // Records of this test in the loaded list (other tests may write meanwhile).
  int OwnItems() const {
    int n = 0;
    for (int k = 0; k < FList.item_count; ++k) n += FList.items[k].name.startsWith(FPrefix) ? 1 : 0;
    return n;
  }
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ Record(const QString& name) {
    _RARADURU_COMBUSTIBLE_SUBSTANCE_ r;
    r.name = FPrefix + name;
    r.q = 13.8;
    r.lin_speed = 0.0108;
    r.psi_ud = 0.0145;
    r.dm = 270;
    r.l_o2 = 1.03;
    r.l_co = 0.0022;
    r.l_co2 = 0.203;
    r.l_hcl = 0.014;
    r.description = QStringLiteral("Источник: справочник");
    return r;
  }

  Raraduru_combustible_substances FList;
  QString FPrefix;
};

TEST_F(CombustibleSubstancesTest, InsertUpdateRemoveKeepTheWrittenRecordCurrent) {
  ASSERT_TRUE(FList.load());
  EXPECT_EQ(OwnItems(), 0);
  // texts that break SQL when pasted in raw
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ a = Record(QStringLiteral("Б сосна 'смола' \\ C:\\"));
  a.description = QStringLiteral("строка 1\nстрока 2 'в кавычках' \\n");
  ASSERT_TRUE(FList.insert(a)) << FBoxes.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(OwnItems(), 1);
  ASSERT_GE(FList.current, 0);
  const _RARADURU_COMBUSTIBLE_SUBSTANCE_ stored = FList.items[FList.current];
  EXPECT_EQ(stored.name, a.name);
  EXPECT_EQ(stored.description, a.description);
  EXPECT_DOUBLE_EQ(stored.q, 13.8);
  EXPECT_DOUBLE_EQ(stored.lin_speed, 0.0108);
  EXPECT_DOUBLE_EQ(stored.l_hcl, 0.014);
  EXPECT_TRUE(stored.write);
  EXPECT_EQ(stored.number, FList.current);
  EXPECT_EQ(FList.index_of_id(stored.id), FList.current);
  EXPECT_EQ(FList.index_of_number(stored.number), FList.current);

  // a second one sorts before it by name: the current index follows the view's order
  ASSERT_TRUE(FList.insert(Record(QStringLiteral("А первая"))));
  const int first = FList.current;
  EXPECT_EQ(FList.items[first].name, FPrefix + QStringLiteral("А первая"));
  EXPECT_EQ(FList.index_of_id(stored.id), first + 1);

  // update: the record's id names the load; it stays current under its new name
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ changed = FList.items[FList.index_of_id(stored.id)];
  changed.name = FPrefix + QStringLiteral("В ель");
  changed.psi_ud = 0.02;
  ASSERT_TRUE(FList.update(changed));
  EXPECT_EQ(FList.items[FList.current].id, stored.id);
  EXPECT_EQ(FList.items[FList.current].name, changed.name);
  EXPECT_DOUBLE_EQ(FList.items[FList.current].psi_ud, 0.02);
  EXPECT_EQ(OwnItems(), 2);

  // a refused write answers false and leaves the list as it was
  const int count = FList.item_count;
  const int current = FList.current;
  const uint32_t loaded = FList.load_time;
  changed.name = FPrefix + QStringLiteral("А первая");  // taken
  EXPECT_FALSE(FList.update(changed));
  EXPECT_EQ(FList.item_count, count);
  EXPECT_EQ(FList.current, current);
  EXPECT_FALSE(FList.insert(Record(QStringLiteral("А первая"))));
  EXPECT_EQ(FList.item_count, count);
  EXPECT_EQ(FList.load_time, loaded);  // not even reloaded

  // names: exact case, the own index excluded
  const QString name = FList.items[current].name;
  EXPECT_EQ(FList.index_of_name(name, current), -1);
  EXPECT_EQ(FList.index_of_name(name, -1), current);
  EXPECT_EQ(FList.index_of_name(name.toUpper(), -1), -1);

  FList.remove(stored.id);
  EXPECT_EQ(FList.current, -1);
  EXPECT_EQ(FList.index_of_id(stored.id), -1);
  EXPECT_EQ(OwnItems(), 1);
  EXPECT_EQ(OwnRows(), 1);
}

TEST_F(CombustibleSubstancesTest, MissingNumbersAndLiquids) {
  // a liquid whose speed is stored as NULL, and a load whose heat is not known
  Scalar(("INSERT INTO sh_computing.tbl_combustible_substance_c (name, q, lin_speed, psi_ud, id_user_owner) VALUES ('" +
          FPrefix + "жидкость', 43.6, NULL, 0.059, '" + id_user + "')")
             .toStdString());
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ unknown = Record(QStringLiteral("без теплоты"));
  unknown.q = -1e300;
  unknown.lin_speed = -7;  // any negative speed goes as -1
  ASSERT_TRUE(FList.insert(unknown));
  const _RARADURU_COMBUSTIBLE_SUBSTANCE_ u = FList.items[FList.current];
  EXPECT_EQ(u.q, -1e300);
  EXPECT_EQ(u.lin_speed, -1);
  EXPECT_EQ(Column(QStringLiteral("q"), u.id), "<null>");
  EXPECT_EQ(Column(QStringLiteral("lin_speed"), u.id), "-1");

  const int liquid = FList.index_of_name(FPrefix + QStringLiteral("жидкость"), -1);
  ASSERT_GE(liquid, 0);
  const _RARADURU_COMBUSTIBLE_SUBSTANCE_ l = FList.items[liquid];
  EXPECT_EQ(l.lin_speed, -1);
  EXPECT_EQ(l.dm, -1e300);
  EXPECT_DOUBLE_EQ(l.q, 43.6);
  // written back unchanged: the speed goes as -1, the missing numbers as NULL
  ASSERT_TRUE(FList.update(l));
  EXPECT_EQ(Column(QStringLiteral("lin_speed"), l.id), "-1");
  EXPECT_EQ(Column(QStringLiteral("dm"), l.id), "<null>");
  EXPECT_EQ(Column(QStringLiteral("q"), l.id), "43.6");
}

// Mended: a NULL speed is a liquid to this catalogue and a solid to the newer one, so the
// newer write refuses a solid without its speed; what either writes reads the same here.
TEST_F(CombustibleSubstancesTest, SpeedMeansTheSameInBothCatalogues) {
  const auto upsert = [&](const QString& name, const QString& speed) {
    return ("SELECT sh_computing.fn_kv_combustible_substance_iu('" + id_user + "'::uuid, '127.0.0.1'::inet, NULL, '" +
            FPrefix + name + "', 13.8, " + speed + ", 0.0145, 270, 1.03, 0.0022, 0.203, 0.014, NULL, 0, '')")
        .toStdString();
  };
  PGresult* refused = PQexec(FConn, upsert(QStringLiteral("без скорости"), QStringLiteral("NULL")).c_str());
  EXPECT_EQ(PQresultStatus(refused), PGRES_FATAL_ERROR);
  EXPECT_NE(std::string(PQresultErrorMessage(refused)).find("COMBUSTIBLE_SUBSTANCE_LIN_SPEED_EMPTY"), std::string::npos);
  PQclear(refused);
  Scalar(upsert(QStringLiteral("твёрдая"), QStringLiteral("0.0108")));
  Scalar(upsert(QStringLiteral("жидкая"), QStringLiteral("-1")));
  ASSERT_TRUE(FList.load());
  EXPECT_EQ(OwnItems(), 2);
  const int solid = FList.index_of_name(FPrefix + QStringLiteral("твёрдая"), -1);
  const int liquid = FList.index_of_name(FPrefix + QStringLiteral("жидкая"), -1);
  ASSERT_GE(solid, 0);
  ASSERT_GE(liquid, 0);
  EXPECT_DOUBLE_EQ(FList.items[solid].lin_speed, 0.0108);
  EXPECT_EQ(FList.items[liquid].lin_speed, -1);
}

// The server's view shows the catalogue only to a session that names its feature key,
// exactly as written; the load sends it.
TEST_F(CombustibleSubstancesTest, ViewShowsRowsOnlyUnderTheReferenceKey) {
  Scalar(("INSERT INTO sh_computing.tbl_combustible_substance_c (name, q) VALUES ('" + FPrefix + "ключ', 13.8)")
             .toStdString());
  const struct {
    const char* prelude;
    const char* rows;
  } cases[] = {
      {"", "0"},
      {"SET var.oper_key_ff = '';", "0"},
      {"SET var.oper_key_ff = 'FF_RET_IMODEL_CALC_STEP';", "0"},
      {"SET var.oper_key_ff = 'ff_reference';", "0"},
      {"SET var.oper_key_ff = 'FF_REFERENCE ';", "0"},
      {"SET var.oper_key_ff = 'FF_REFERENCE';", "1"},
  };
  for (const auto& c : cases) {
    PGresult* result = FDb->execute_query(
        QString::fromUtf8(c.prelude) +
        QStringLiteral("SELECT count(*) AS n FROM sh_computing.vw_combustible_substance_c WHERE name LIKE '") +
        FPrefix + QStringLiteral("%'"));
    ASSERT_NE(result, nullptr) << c.prelude;
    EXPECT_EQ(Tj_pg_db::get_value(result, QStringLiteral("n"), 0), QString::fromLatin1(c.rows)) << c.prelude;
    PQclear(result);
  }
  ASSERT_TRUE(FList.load());
  EXPECT_EQ(OwnItems(), 1);
}

// A number the older units cannot hold (the server's NaN) loads as missing instead of
// stopping the load.
TEST_F(CombustibleSubstancesTest, ServerNaNLoadsAsMissing) {
  Scalar(("INSERT INTO sh_computing.tbl_combustible_substance_c (name, q, dm) VALUES ('" + FPrefix +
          "nan', 'NaN', 'Infinity')")
             .toStdString());
  ASSERT_TRUE(FList.load());
  const int k = FList.index_of_name(FPrefix + QStringLiteral("nan"), -1);
  ASSERT_GE(k, 0);
  EXPECT_EQ(FList.items[k].q, -1e300);
  EXPECT_EQ(FList.items[k].dm, -1e300);
  EXPECT_FALSE(FList.items[k].write);  // nobody owns it
}

// Deliberate mend: ids and addresses enter SQL as quoted literals, so a hostile id
// cannot end the literal and run a statement of its own.
TEST_F(CombustibleSubstancesTest, MendHostileIdsStayInsideTheirLiteral) {
  ASSERT_TRUE(FList.insert(Record(QStringLiteral("соседняя"))));
  ASSERT_TRUE(FList.insert(Record(QStringLiteral("цель"))));
  const QString target = FList.items[FList.current].id;
  // a real id followed by a statement of its own
  const QString hostile = target +
                          QStringLiteral("'); DELETE FROM sh_computing.tbl_combustible_substance_c WHERE name LIKE '") +
                          FPrefix + QStringLiteral("%'; SELECT ('");
  FList.remove(hostile);
  EXPECT_EQ(OwnRows(), 2);
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ r = FList.items[FList.index_of_id(target)];
  r.id = hostile;
  EXPECT_FALSE(FList.update(r));
  EXPECT_EQ(OwnRows(), 2);
  EXPECT_TRUE(Raraduru_combustible_substances::update_sql(r).contains(target + QStringLiteral("''); DELETE")));
  ip = QStringLiteral("1.2.3.4'); DELETE FROM sh_computing.tbl_combustible_substance_c; SELECT ('");
  EXPECT_FALSE(FList.insert(Record(QStringLiteral("вторая"))));
  EXPECT_EQ(OwnRows(), 2);
  EXPECT_TRUE(Raraduru_combustible_substances::insert_sql(r).contains(QStringLiteral("'1.2.3.4''); DELETE")));
  id_user = QStringLiteral("u'); DELETE");
  // deliberate change: the E form, which no standard_conforming_strings setting reads otherwise
  EXPECT_TRUE(Raraduru_combustible_substances::load_sql().startsWith(QStringLiteral("SET var.oper_id_user = E'u''); DELETE';")));
}

TEST_F(CombustibleSubstancesTest, WithoutDatabaseObject) {
  Raraduru_combustible_substances list;
  list.items.resize(2);
  list.item_count = 2;
  list.current = 1;
  list.next_number = 5;
  EXPECT_FALSE(list.load());
  EXPECT_EQ(list.item_count, 0);
  EXPECT_EQ(list.current, -1);
  EXPECT_EQ(list.next_number, 0);
  EXPECT_FALSE(list.insert(Record(QStringLiteral("x"))));
  list.items.resize(1);
  list.item_count = 1;
  EXPECT_FALSE(list.update(Record(QStringLiteral("x"))));
  EXPECT_EQ(list.item_count, 0);
  list.remove(QStringLiteral("x"));  // nothing to do, nothing raised
  // a database object freed under the catalogue counts as none
  auto db = std::make_unique<Tj_pg_db>();
  list.db = db.get();
  db.reset();
  EXPECT_FALSE(list.load());
}

// Deliberate mend: a failed query is reported as a failed load (the list is empty and
// the load time new either way).
TEST_F(CombustibleSubstancesTest, MendFailedLoadAnswersFalse) {
  ASSERT_TRUE(FList.insert(Record(QStringLiteral("есть"))));
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  FDb->set_port(QString::number(probe.serverPort()));
  probe.close();
  FList.load_time = 0;
  EXPECT_FALSE(FList.load());
  EXPECT_EQ(FList.item_count, 0);
  EXPECT_EQ(FList.current, -1);
  EXPECT_NE(FList.load_time, 0u);
}

TEST_F(CombustibleSubstancesTest, StatementsFollowTheServerFunctionsArgumentOrder) {
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ r = Record(QStringLiteral("n"));
  r.id = QStringLiteral("c0000000-0000-4000-8000-000000000001");
  r.q = -1e300;
  r.lin_speed = -1;
  id_user = QStringLiteral("u1");
  ip = QStringLiteral("10.0.0.1");
  set_decimal_separator(QLatin1Char(','));  // numbers in SQL keep the point
  const QString values = QStringLiteral("'") + FPrefix +
                         QStringLiteral("n',NULL,-1,0.0145,270,1.03,0.0022,0.203,0.014,'Источник: справочник'");
  EXPECT_EQ(Raraduru_combustible_substances::insert_sql(r),
            QStringLiteral("SELECT sh_computing.fn_combustible_substance_i('u1','10.0.0.1',") + values +
                QStringLiteral(") AS id;"));
  EXPECT_EQ(Raraduru_combustible_substances::update_sql(r),
            QStringLiteral("SELECT sh_computing.fn_combustible_substance_u('u1','10.0.0.1','") + r.id +
                QStringLiteral("',") + values + QStringLiteral(") AS id;"));
  EXPECT_EQ(Raraduru_combustible_substances::remove_sql(r.id),
            QStringLiteral("SELECT sh_computing.fn_combustible_substance_d('u1','10.0.0.1','") + r.id +
                QStringLiteral("');"));
  EXPECT_EQ(Raraduru_combustible_substances::load_sql(),
            QStringLiteral("SET var.oper_id_user = 'u1';SET var.oper_key_ff = 'FF_REFERENCE';"
                           "SELECT * FROM sh_computing.vw_combustible_substance_c ORDER BY name;"));
}

}  // namespace combustible_substances_server_test
