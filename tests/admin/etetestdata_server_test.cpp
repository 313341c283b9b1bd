// The viewers' statements as the client role against the stand-in server: a calculation
// of the test's own user with a plot, a neighbour and people in a table named after its id
// (read through the server's checked function), and a debug field calculation's slice.

#include "admin/kv_etetestdata.h"

#include <QUuid>

#include <gtest/gtest.h>

#include "db/kv_query.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace etetestdata_server_test {

using namespace kvetetest;

// Each test gets a calculation under fresh random ids, written by plain statements through Scalar.
// The statements under test are then read back through FConnection, which is bound to the
// calculation's own user, so the builders and readers of kvetetest are checked against real rows.
class EteViewerServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base SetUp only leaves that function, so it has to be asked
    // for here before anything is written.
    if (IsSkipped() || HasFatalFailure()) return;
    FId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FUser = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::string id = FId.toStdString();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + id + "', '" +
           FUser.toStdString() + "', 'Просмотр', 8)");
    Scalar("INSERT INTO sh_computing_ete_it.tbl_calcs_c (id, acad_data) VALUES ('" + id +
           "', '{\"Units\":1,\"Scale\":1000,\"x\":0}')");
    // Number and key run in opposite order: plot 7 has i_id 40 and plot 8 has i_id 10, so sorting
    // by number or by insertion would give 7 before 8. Plot 9 has oper_type 3 and must not be
    // listed.
    Scalar("INSERT INTO sh_computing_ete_it.tbl_plots_c (id_calc, autocad_data, number, i_id, oper_type) VALUES "
           "('" + id + "', '{\"P\":[{\"n\":0,\"a\":1000,\"b\":2000},{\"n\":1,\"a\":3000,\"b\":2000}],\"JoinSide\":1}', 7, 40, 0),"
           "('" + id + "', '{\"P\":[{\"n\":0,\"a\":5,\"b\":5}]}', 8, 10, 0),"
           "('" + id + "', '{\"P\":[]}', 9, 50, 3)");
    Scalar("SELECT sh_computing_ete_it_part.fn_kv_people_table('" + id + "')");
    // Three rows belong to key 40 and one, at second 1, to key 10. That last row would add a
    // second to the result if people were not filtered by plot.
    Scalar("INSERT INTO sh_computing_ete_it_part.\"tbl_sys_people_data_" + id +
           "\" (evac_time_second, x, log_time, i_id_plots) VALUES (0.2, 1.5, 0, 40), (0.7, 2.5, 1, 40), (3.1, 4, 0, 40), "
           "(1, 9, 0, 10)");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("viewer test"));
    // The session is for FUser, the same id_user that the calculation's row in tbl_kv_files
    // carries.
    FConnection->SetSessionUser(FUser, QString::fromStdString(kvtest::RecordSessionKey(FUser.toStdString())));
  }
  void TearDown() override {
    // FId stays empty when SetUp stopped early, and then there is nothing to drop. Otherwise the
    // rows go in the reverse of the order they were made, the people table first.
    if (FConn && !FId.isEmpty()) {
      const std::string id = FId.toStdString();
      Scalar("DROP TABLE IF EXISTS sh_computing_ete_it_part.\"tbl_sys_people_data_" + id + "\"");
      Scalar("DELETE FROM sh_computing_ete_it.tbl_plots_c WHERE id_calc = '" + id + "'");
      Scalar("DELETE FROM sh_computing_ete_it.tbl_calcs_c WHERE id = '" + id + "'");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'");
    }
    FConnection.reset();
    DbTest::TearDown();
  }

  QString FId, FUser;
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(EteViewerServerTest, PlotsInKeyOrderAndThePeopleOfTheChosenPlotBySecond) {
  TkvQuery calc(nullptr, FConnection.get());
  calc.ExecSQL(CalcSQL(FId));
  ASSERT_FALSE(calc.Eof());
  const double scale = ReadScale(calc.GetString(QStringLiteral("acad_data")));
  EXPECT_DOUBLE_EQ(scale, 1000.0);

  TkvQuery plots(nullptr, FConnection.get());
  plots.ExecSQL(PlotsSQL(FId));
  QStringList numbers;
  TPlotOutline chosen;
  while (!plots.Eof()) {
    numbers << plots.GetString(QStringLiteral("number"));
    // Plot 7 comes second in the list but has key 40. The outline reader gets only the drawing
    // text, so the key is copied into IId separately for the people statement.
    if (numbers.last() == QStringLiteral("7")) {
      chosen = ReadOutline(plots.GetString(QStringLiteral("autocad_data")), scale);
      chosen.IId = plots.GetString(QStringLiteral("i_id")).toInt();
    }
    plots.Next();
  }
  EXPECT_EQ(numbers, (QStringList{QStringLiteral("8"), QStringLiteral("7")}));  // by i_id, the deleted one left out
  // At scale 1000 a point is multiplied by 10 / 1000: a = 1000, b = 2000 becomes x = 20, y = 10,
  // and a = 3000 becomes y = 30.
  ASSERT_EQ(chosen.IntPoints, (QVector<QPoint>{QPoint(20, 10), QPoint(20, 30)}));

  // the people of the plot's own key, not of its place in the list
  TkvQuery people(nullptr, FConnection.get());
  people.ExecSQL(PeopleSQL(FId, chosen.IId));
  QVector<TPeopleRow> rows;
  while (!people.Eof()) {
    rows.push_back({people.GetString(QStringLiteral("evac_time_second")), people.GetString(QStringLiteral("x")),
                    people.GetString(QStringLiteral("log_time"))});
    people.Next();
  }
  const auto seconds = GroupBySecond(rows);
  // Times 0.2 and 0.7 both fall in second 0 and 3.1 in second 3. Seconds without people get no
  // key.
  EXPECT_EQ(seconds.keys(), (QList<int>{0, 3}));
  EXPECT_EQ(seconds.value(0).size(), 2);
  EXPECT_EQ(seconds.lastKey(), 3);  // the track bar's end
}

}  // namespace etetestdata_server_test
