// The import of the solver's device file into an FDS calculation running on the stand-in:
// the hazard rows and critical times it writes and the status 3, read back as results; what
// is sent for files without values; the rollback of a failed upload; the refusals.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "db/kv_query.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polresultcritical.h"
#include "models/field/calc/kv_polresultofp.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/fds/kv_fdsimport.h"
#include "support/kv_client_session.h"
#include "support/kv_db_connection.h"
#include "support/kv_statement_log.h"
#include "../calc/kv_polcalc_server_testutil.h"

namespace fdsimport_server_test {

using kvpoltest::NewId;
using kvpoltest::Rect;

const QString kSchema = QStringLiteral("sh_computing_fds");
const QString kDataTable = QStringLiteral("sh_computing_fds.tbl_fds_calc_data");
const QString kResTable = QStringLiteral("sh_computing_fds.tbl_sys_calc_data_res");

// An FDS calculation that counts the data notifications.
class TCountingModel : public TkvPolModel {
public:
  TCountingModel() : TkvPolModel(nullptr, kSchema) {}
  int DataChanged = 0;
  void Notify(int code, void* data) override {
    if (code == cnDataChanged) ++DataChanged;
    TkvPolModel::Notify(code, data);
  }
};

class FdsImportServer : public kvpoltest::PolCalcServer {
protected:
  FdsImportServer() : PolCalcServer(std::vector<const char*>{}) {}

  void SetUp() override {
    PolCalcServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // an FDS calculation at 7, as its start leaves it
    Scalar("UPDATE sh_computing.tbl_kv_files SET i_id_file_type = 15 WHERE id = '" + FCalc + "'");
    Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + FCalc + "', 7)");
    Model = std::make_unique<TCountingModel>();
    Model->SetConnection(FConnection.get());
    Model->SetID(QString::fromStdString(FCalc));
    Model->SetVersion(1);
    Model->SetDrawingScale(1.0);
    Model->GetParams()->ApplyDefaults();
    Model->GetMap()->GetFloors()->AddItem();
  }
  void TearDown() override {
    Model.reset();
    PolCalcServer::TearDown();  // the rows go with the file entry
  }

  // A measurement section of the drawing; its id.
  QString Section(const QString& name, double x = 0) {
    auto* plot = static_cast<TkvPolPlot*>(Add(Model->GetMap(), "PolPlot", Rect(x, 0, x + 1, 1, 1)));
    plot->SetName(name);
    return plot->GetID();
  }
  QString WriteDevc(const QString& names, const std::vector<QString>& rows) {
    QString text = QStringLiteral("s,C\n") + names + QLatin1Char('\n');
    for (const QString& row : rows) text += row + QLatin1Char('\n');
    const QString path = FDir.filePath(QStringLiteral("%1_devc.csv").arg(QString::fromStdString(FCalc)));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    return path;
  }
  bool Import(const QString& path, const QString& dataName = kDataTable) {
    return KvFdsImportResults(Model.get(), dataName, kResTable, path);
  }
  std::string Status() {
    return Scalar("SELECT coalesce(id_last_status, 0) FROM sh_computing.tbl_kv_files WHERE id = '" + FCalc + "'");
  }
  std::string Rows(const char* table = "tbl_fds_calc_data") {
    return Scalar(std::string("SELECT count(*) FROM sh_computing_fds.") + table + " WHERE id_calc = '" + FCalc + "'");
  }
  // The stored rows "second:temperature/o2" of a section, in their order.
  std::string Dynamics(const QString& plot) {
    return Scalar("SELECT string_agg(fire_time_second || ':' || round(temperature::numeric, 2) || '/' || "
                  "coalesce(round(o2::numeric, 3)::text, '-'), ' ' ORDER BY ord) FROM sh_computing_fds.tbl_fds_calc_data "
                  "WHERE id_calc = '" + FCalc + "' AND id_plot = '" + plot.toStdString() + "'");
  }
  std::unique_ptr<TkvPolModelResult> Results() {
    auto results = std::make_unique<TkvPolModelResult>(kSchema);
    results->SetConnection(FConnection.get());
    results->SetModel(Model.get());
    results->SetMap(Model->GetMap());
    return results;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TCountingModel> Model;
};

// Two sections, two temperature and two O2 devices in the first: the larger temperature and
// the smaller O2 reach the server, 20 °C as 293.15 K; both sections reach a critical value,
// so the rows after the later of their first critical seconds stay behind.
TEST_F(FdsImportServer, ImportsTheWorstValuesUpToTheCut) {
  const QString hall = Section(QStringLiteral("Зал"));
  const QString stair = Section(QStringLiteral("Лестница"), 5);
  const QString names = QStringLiteral("Time,DEVC_PLOT(%1)_T_1,DEVC_PLOT(%1)_T_2,DEVC_PLOT(%1)_O2_1,DEVC_PLOT(%1)_O2_2,"
                                       "DEVC_PLOT(%2)_T_1")
                            .arg(hall, stair);
  // hall: 71 °C at 1 s (critical 70); stair: 75 °C at 2 s; 0.5-s rows
  // the hall's O2 falls below 0.226 only at 3 s, after the cut
  const QString path = WriteDevc(names, {"0.0,20,15,0.25,0.249,20", "0.5,20,15,0.25,0.249,20",
                                          "1.0,71,30,0.24,0.245,20", "1.5,71,30,0.24,0.245,20",
                                          "2.0,72,30,0.23,0.235,75", "2.5,72,30,0.23,0.235,75",
                                          "3.0,90,30,0.10,0.235,90", "3.5,90,30,0.10,0.235,90"});
  kvtest::StatementLog log;
  ASSERT_TRUE(Import(path));
  EXPECT_EQ(Status(), "3");
  EXPECT_EQ(Dynamics(hall), "0:293.15/0.249 1:344.15/0.240 2:345.15/0.230");
  EXPECT_EQ(Dynamics(stair), "0:293.15/- 1:293.15/- 2:348.15/-");
  EXPECT_EQ(Scalar("SELECT string_agg(dff_name || '@' || fire_time_sec, ' ' ORDER BY ord) FROM "
                   "sh_computing_fds.tbl_sys_calc_data_res WHERE id_calc = '" + FCalc + "'"),
            "OFP_T@1 OFP_T@2");
  EXPECT_EQ(Scalar("SELECT time_change_res IS NOT NULL FROM sh_computing.tbl_kv_files WHERE id = '" + FCalc + "'"), "t");
  EXPECT_EQ(Model->DataChanged, 1);
  // one transaction: the writes between BEGIN and COMMIT
  ASSERT_GE(log.Sql.size(), 2);
  EXPECT_TRUE(log.Sql.front().startsWith(QStringLiteral("BEGIN")));
  EXPECT_TRUE(log.Sql.back().startsWith(QStringLiteral("COMMIT")));

  // read back as any result: °C and the critical times by section
  auto results = Results();
  TkvPolOfpTable* ofp = results->GetOfpTable();
  ofp->Load();
  ASSERT_EQ(ofp->GetRows().GetCount(), 6);
  EXPECT_DOUBLE_EQ(ofp->GetRows().GetItem(0)->Temperature.Value(), 20);
  TkvPolCalcResultData* critical = results->GetCalcResultData();
  critical->Load();
  ASSERT_EQ(critical->GetRows().GetCount(), 2);
  EXPECT_EQ(critical->GetRows().GetItem(0)->Plot, static_cast<TkvPolPlot*>(Model->GetMap()->GetPlots()->FindByID(hall)));
  EXPECT_DOUBLE_EQ(critical->GetRows().GetItem(0)->Time.Value(), 1);
}

// One section never reaches a critical value: every second goes.
TEST_F(FdsImportServer, NoCutWhileASectionStaysBelow) {
  const QString hall = Section(QStringLiteral("Зал"));
  Section(QStringLiteral("Тихий"), 5);  // no device at all
  const QString path = WriteDevc(QStringLiteral("Time,DEVC_PLOT(%1)_T_1").arg(hall), {"0,20", "1,80", "2,90", "3,95"});
  ASSERT_TRUE(Import(path));
  EXPECT_EQ(Dynamics(hall), "0:293.15/- 1:353.15/- 2:363.15/- 3:368.15/-");
  EXPECT_EQ(Rows("tbl_sys_calc_data_res"), "1");
  EXPECT_EQ(Status(), "3");
}

// Mend: a file whose devices name no section used to finish the calculation with no
// results; now nothing is sent and the status stays 7. Files without rows alike.
TEST_F(FdsImportServer, NothingToSendKeepsTheCalculationRunning) {
  const QString hall = Section(QStringLiteral("Зал"));
  struct TCase {
    const char* Name;
    QString Names;
    std::vector<QString> Rows;
  } cases[] = {
      {"no DEVC_PLOT column", QStringLiteral("Time,HRR,TEMP_1"), {"0,1,20", "1,2,30"}},
      {"no data row", QStringLiteral("Time,DEVC_PLOT(%1)_T_1").arg(hall), {}},
      {"1e12 s", QStringLiteral("Time,DEVC_PLOT(%1)_T_1").arg(hall), {"0,20", "1e12,20"}},
      {"negative time", QStringLiteral("Time,DEVC_PLOT(%1)_T_1").arg(hall), {"-3,20", "0,20"}},
      {"span over a day", QStringLiteral("Time,DEVC_PLOT(%1)_T_1").arg(hall), {"0,20", "90000,20"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = WriteDevc(c.Names, c.Rows);
    kvtest::StatementLog log;
    EXPECT_FALSE(Import(path));
    EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Status(), "7");
    EXPECT_EQ(Model->DataChanged, 0);
  }
}

TEST_F(FdsImportServer, HeaderErrorsSendNothing) {
  const QString hall = Section(QStringLiteral("Зал"));
  struct TCase {
    QString Column;
    const char* Message;
  } cases[] = {
      {QStringLiteral("DEVC_PLOT[%1]_T_1").arg(hall), "Найден ошибочный символ"},
      {QStringLiteral("DEVC_PLOT(%1_T_1").arg(hall), "Ошибка в строке заголовка"},
      {QStringLiteral("DEVC_PLOT(%1)_VIS_1").arg(hall), "Неизвестный тип ОФП 'VIS'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    const QString path = WriteDevc(QStringLiteral("Time,") + c.Column, {"0,20", "1,30"});
    kvtest::StatementLog log;
    try {
      Import(path);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().toStdString(), c.Message);
    }
    EXPECT_TRUE(log.Sql.isEmpty());
  }
  EXPECT_EQ(Status(), "7");
}

// Mend: the table name comes from the server and becomes part of the COPY statement: only
// schema.table of plain identifiers passes, quoted; anything else raises before a statement.
TEST_F(FdsImportServer, DataNameMustBeAPlainTableName) {
  const QString hall = Section(QStringLiteral("Зал"));
  const QString path = WriteDevc(QStringLiteral("Time,DEVC_PLOT(%1)_T_1").arg(hall), {"0,20", "1,30"});
  for (const char* name : {"tbl_fds_calc_data", "sh_computing_fds.tbl_fds_calc_data (id_calc) FROM STDIN; DROP TABLE x;--",
                           "sh_computing_fds.tbl fds", "a.b.c", "\"sh_computing_fds\".\"tbl_fds_calc_data\"", "",
                           "sh_computing_fds.", "1sh.tbl", "sh_computing_fds.tbl_fds_calc_data;"}) {
    SCOPED_TRACE(name);
    kvtest::StatementLog log;
    EXPECT_THROW(Import(path, QString::fromUtf8(name)), Exception);
    EXPECT_TRUE(log.Sql.isEmpty());
  }
  EXPECT_EQ(Status(), "7");
  EXPECT_EQ(KvFdsQuotedTableName(QStringLiteral("SH_Computing_FDS.Tbl_Fds_Calc_Data")).toStdString(),
            "\"sh_computing_fds\".\"tbl_fds_calc_data\"");
  ASSERT_TRUE(Import(path, QStringLiteral("SH_Computing_FDS.Tbl_Fds_Calc_Data")));  // folded as unquoted
  EXPECT_EQ(Rows(), "2");
}

// A COPY block that the server refuses after earlier blocks went through: everything is
// rolled back, the status stays 7, the message comes through, the handle stays usable.
TEST_F(FdsImportServer, FailedCopyRollsBack) {
  const QString hall = Section(QStringLiteral("Зал"));
  std::vector<QString> rows;
  for (int t = 0; t <= 5000; ++t) rows.push_back(QStringLiteral("%1,20,20").arg(t));
  // the section only in the file is no uuid: its rows follow the hall's 5001 in the last block
  const QString path = WriteDevc(QStringLiteral("Time,DEVC_PLOT(%1)_T_1,DEVC_PLOT(кухня)_T_1").arg(hall), rows);
  try {
    Import(path);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().indexOf(QStringLiteral("uuid")), -1) << e.Message().toStdString();
  }
  EXPECT_EQ(Rows(), "0");
  EXPECT_EQ(Status(), "7");
  EXPECT_EQ(Model->DataChanged, 0);

  const QString good = WriteDevc(QStringLiteral("Time,DEVC_PLOT(%1)_T_1").arg(hall), {"0,20", "1,30"});
  EXPECT_TRUE(Import(good));
  EXPECT_EQ(Rows(), "2");
  EXPECT_EQ(Status(), "3");
}

// The upload and the status call refuse a user who may not write the calculation.
TEST_F(FdsImportServer, OtherUserIsRefused) {
  const QString hall = Section(QStringLiteral("Зал"));
  const QString path = WriteDevc(QStringLiteral("Time,DEVC_PLOT(%1)_T_1").arg(hall), {"0,20", "1,30"});
  const std::string other = NewId();
  const std::string key = kvtest::RecordSessionKey(other);
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-fdsimport-other"));
  connection->SetSessionUser(QString::fromStdString(other), QString::fromStdString(key));
  Model->SetConnection(connection.get());
  KvApplication()->SetUserId(QString::fromStdString(other));
  try {
    Import(path);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().indexOf(QStringLiteral("CALC_CHANGE_DENIED")), -1) << e.Message().toStdString();
  }
  // the status function alone, outside the import
  EXPECT_THROW(KvFdsSetServerStatus(Model.get(), 3), Exception);
  Model->SetConnection(FConnection.get());
  KvApplication()->SetUserId(QString::fromStdString(FOwner));
  EXPECT_EQ(Rows(), "0");
  EXPECT_EQ(Status(), "7");
}

// The client role may only insert into the result tables, never read or change them.
TEST_F(FdsImportServer, ClientRoleOnlyInserts) {
  kvtest::TClientSession owner(FParams);
  owner.ActAs(FOwner, true);
  for (const char* table : {"tbl_fds_calc_data", "tbl_sys_calc_data_res"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(owner.Exec(std::string("SELECT count(*) FROM sh_computing_fds.") + table).substr(0, 6), "!42501");
    EXPECT_EQ(owner.Exec(std::string("DELETE FROM sh_computing_fds.") + table).substr(0, 6), "!42501");
  }
  // a row of another calculation than var.id_calc is refused by the upload's check, before
  // any key of the table could
  const std::string refused =
      owner.Exec("SET var.id_calc = '" + FCalc + "'; SET var.oper_id_user = '" + FOwner +
                 "'; SET var.oper_ip = '127.0.0.1'; INSERT INTO sh_computing_fds.tbl_fds_calc_data (id_calc) "
                 "VALUES ('" + NewId() + "')");
  EXPECT_NE(refused.find("CALC_CHANGE_DENIED"), std::string::npos) << refused;
}

}  // namespace fdsimport_server_test
