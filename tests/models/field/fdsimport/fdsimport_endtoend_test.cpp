// An FDS calculation from its start on the stand-in to its imported results: the server
// gives the input text and the data table, the input is written and the stand-in solver
// (tests/models/field/fds/standin) runs on it, its device file is imported with status 3
// and reads back as the calculation's results.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "calc/kv_calcstatus.h"
#include "core/kv_question.h"
#include "db/kv_query.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polresultcritical.h"
#include "models/field/calc/kv_polresultofp.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/fds/kv_fdsmodel.h"
#include "models/field/fds/kv_fdsprograms.h"
#include "support/kv_test_env.h"
#include "../calc/kv_polcalc_server_testutil.h"

namespace fdsimport_endtoend_test {

using kvpoltest::Rect;

bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class FdsImportEndToEnd : public kvpoltest::PolCalcServer {
protected:
  FdsImportEndToEnd() : PolCalcServer(std::vector<const char*>{}) {}

  void SetUp() override {
    PolCalcServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Scalar("UPDATE sh_computing.tbl_kv_files SET i_id_file_type = 15 WHERE id = '" + FCalc + "'");
    FOldPath = qgetenv("PATH");
    // the stand-in solver alone: no terminal to open
    qputenv("PATH", (kvtest::SourceDir() + "/tests/models/field/fds/standin").toLocal8Bit());
    FOldQuestion = SetKvQuestionHandler([](const QString&, const QString&) { return false; });
  }
  void TearDown() override {
    if (!FCalc.empty()) QDir(KvFdsFolder(QString::fromStdString(FCalc), false)).removeRecursively();
    SetKvQuestionHandler(FOldQuestion);
    qputenv("PATH", FOldPath);
    PolCalcServer::TearDown();
  }

  std::unique_ptr<TkvFdsModel> NewFds() {
    auto model = std::make_unique<TkvFdsModel>();
    model->SetConnection(FConnection.get());
    model->SetID(QString::fromStdString(FCalc));
    return model;
  }
  void Load(TkvFdsModel* model) {
    model->ClearData();
    TkvQuery query(nullptr, model->Connection());
    model->LoadData(&query);
    model->EndLoad(true);
  }

  QByteArray FOldPath;
  TkvQuestionHandler FOldQuestion;
};

TEST_F(FdsImportEndToEnd, StartSolveImportReadBack) {
  QString hall, stair;
  {
    auto model = NewFds();
    model->SetVersion(1);
    model->SetDrawingScale(1.0);
    model->GetParams()->ApplyDefaults();
    model->GetParams()->max_calc_time_second = 4;
    model->GetMap()->GetFloors()->AddItem();
    auto* a = static_cast<TkvPolPlot*>(Add(model->GetMap(), "PolPlot", Rect(0, 0, 1, 1, 1)));
    a->SetName(QStringLiteral("Зал"));
    auto* b = static_cast<TkvPolPlot*>(Add(model->GetMap(), "PolPlot", Rect(5, 0, 6, 1, 1)));
    b->SetName(QStringLiteral("Лестница"));
    hall = a->GetID();
    stair = b->GetID();
    Save(model.get());
    TkvQuery query(nullptr, model->Connection());
    model->StartOnServer(&query);
  }

  auto model = NewFds();
  Load(model.get());
  ASSERT_EQ(model->StatusValue(), 7);
  ASSERT_FALSE(model->FdsFileIn().isEmpty());
  ASSERT_EQ(model->DataName(), QStringLiteral("sh_computing_fds.tbl_fds_calc_data"));

  const QString id = QString::fromStdString(FCalc);
  ASSERT_TRUE(KvRunFdsSolver(model.get()));
  EXPECT_TRUE(QFileInfo::exists(KvFdsInputPath(id)));
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(KvFdsSmvPath(id)); })) << "the stand-in solver never finished";
  ASSERT_TRUE(QFileInfo::exists(KvFdsCsvPath(id)));

  ASSERT_TRUE(KvImportFdsResults(model.get()));  // the editor's "save FDS results"
  EXPECT_EQ(Scalar("SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = '" + FCalc + "'"), "3");
  // the stand-in's first temperature device of the file reads 20 °C at 0 s, 293.15 K stored
  EXPECT_EQ(Scalar("SELECT round(min(temperature)::numeric, 2) FROM sh_computing_fds.tbl_fds_calc_data WHERE id_calc = '" +
                   FCalc + "'"),
            "293.15");

  Load(model.get());
  ASSERT_EQ(model->StatusValue(), 3);
  TkvPolModelResult* results = model->GetResults();
  ASSERT_NE(results, nullptr);
  TkvPolOfpTable* ofp = results->GetOfpTable();
  ofp->Load();
  ASSERT_GT(ofp->GetRows().GetCount(), 0);
  EXPECT_DOUBLE_EQ(ofp->GetRows().GetItem(0)->Temperature.Value(), 20);
  QStringList names;
  for (int i = 0; i < ofp->GetPlots()->GetCount(); ++i) names << ofp->GetPlots()->GetPlot(i)->GetName();
  names.sort();  // the results order sections by their critical times
  EXPECT_EQ(names, (QStringList{QStringLiteral("Зал"), QStringLiteral("Лестница")}));
  // second 0 to 4 for each section: the solver's rows each 0.5 s give every whole second
  EXPECT_EQ(Scalar("SELECT string_agg(DISTINCT fire_time_second::text, ',') FROM sh_computing_fds.tbl_fds_calc_data "
                   "WHERE id_calc = '" + FCalc + "'"),
            "0,1,2,3,4");
}

}  // namespace fdsimport_endtoend_test
