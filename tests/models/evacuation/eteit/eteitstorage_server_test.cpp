// The individual-flow calculation's own load and save against the stand-in, as the client
// role: a new calculation written and read back, later saves that send only what changed,
// a full rewrite after a failed save and after another user's change, the report settings
// kept through a read and a save, the calculation step the user may set, ids that stay
// one value, a saved version, and the load on the calculation's own thread.

#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"

#include "calc/kv_calcsnapshot.h"
#include "calc/kv_calcthread.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/kv_pictures.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"

#include "kv_eteit_chain.h"

#include <QBuffer>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace eteitstorage_server_test {

using eteit_chain::TBytesPicture;

const QByteArray kPdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// How many statements of the log hold the mark.
int Sent(const QStringList& log, const QString& mark) { return int(log.filter(mark).size()); }
// The first statement of the log holding the mark; -1 for none.
int At(const QStringList& log, const QString& mark) {
  for (int i = 0; i < log.size(); ++i)
    if (log[i].contains(mark)) return i;
  return -1;
}

using eteit_chain::TModelPtr;

class EteItStorageServer : public kvtest::DbTest {
protected:
  static void SetUpTestSuite() {
    KvgRegisterEngineClasses();
    KvSetPictureCreator(KV_PICTURE_PDF, [] { return KvNewGraphic<TBytesPicture>(); });
  }
  static void TearDownTestSuite() { KvSetPictureCreator(KV_PICTURE_PDF, nullptr); }

  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FUser = NewId();
    FCalc = NewId();
    KvApplication()->SetUserId(QString::fromStdString(FUser));
    FConnection = MakeConnection();
    if (!KvApplication()->UserAccess()) {
      FAccess = std::make_unique<TkvUserAccess>(nullptr);
      KvApplication()->SetUserAccessService(FAccess.get());
    }
    FStepFlag = KvApplication()->UserAccess()->RetIModelCalcStep;
  }
  void TearDown() override {
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    if (KvApplicationIfExists()) {
      if (KvApplication()->UserAccess()) KvApplication()->UserAccess()->RetIModelCalcStep = FStepFlag;
      if (FAccess) KvApplication()->SetUserAccessService(nullptr);
      KvApplication()->SetUserId(QString());
    }
    FModels.clear();
    FConnection.reset();
    if (FConn && !FUser.empty()) {
      DropCalc();
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "'");
    }
    kvtest::DbTest::TearDown();
  }

  // Another calculation of the same user; the models made so far are gone.
  void Renew() {
    FModels.clear();
    DropCalc();
    FCalc = NewId();
  }
  void DropCalc() {
    for (const char* table : {"tbl_kv_floors_c", "tbl_calc_floors_imgs_c", "tbl_calc_imgs_floors_links_c"})
      Scalar(std::string("DELETE FROM sh_computing_ete_it.") + table + " WHERE id_calc = '" + FCalc + "'");
    Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + FCalc + "'");
  }

  std::unique_ptr<TkvConnection> MakeConnection() {
    auto connection =
        kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-eteitstorage-%1").arg(getpid()));
    connection->SetSessionUser(QString::fromStdString(FUser), QString::fromStdString(kvtest::RecordSessionKey(FUser)));
    return connection;
  }

  TkvEteItModel* NewModel() {
    FModels.emplace_back(new TkvEteItModel());
    TkvEteItModel* model = FModels.back().get();
    model->SetID(QString::fromStdString(FCalc));
    model->SetConnection(FConnection.get());
    return model;
  }

  // The chain (kv_eteit_chain.h) with a marker and an underlay picture on its floor.
  TkvEteItModel* NewCalculation() {
    TkvEteItModel* model = NewModel();
    eteit_chain::FillChain(model, QStringLiteral("Эвакуация"));
    TkvEteItLayer* floor = model->Map->GetEteItFloor(0);
    auto* marker = static_cast<T_kv_EteItMarker*>(model->Map->GetMarkers()->AddItem(false));
    marker->SetMarkerType(T_kv_EteItMarker::mkFirePoint);
    marker->SetFloor(floor);
    marker->SetSize(1, 1);
    auto* image = static_cast<T_kv_EteItImage*>(model->Map->GetImages()->AddItem(false));
    QBuffer source;
    source.setData(kPdf);
    source.open(QIODevice::ReadOnly);
    image->GetImage()->ImportFromStream(&source, false);
    image->SetLayer(floor);
    return model;
  }

  // The save as the framework runs it, on this thread; the statements it sent.
  QStringList Save(TkvEteItModel* model) {
    kvtest::StatementLog log;
    model->PrepareSave();
    TkvQuery query(nullptr, model->Connection());
    model->SaveData(&query);
    model->SetIsNew(false);
    return log.Sql;
  }
  // The load as the framework runs it, on this thread.
  TkvEteItModel* Load(const QString& tid = QString()) {
    TkvEteItModel* model = NewModel();
    model->SetTID(tid);
    model->BeginLoad();
    TkvQuery query(nullptr, model->Connection());
    model->LoadData(&query);
    model->EndLoad(true);
    model->SetIsNew(false);
    return model;
  }

  std::string Count(const std::string& table, const std::string& where = "true") {
    return Scalar("SELECT count(*) FROM sh_computing_ete_it." + table + " WHERE id_calc = '" + FCalc + "' AND " +
                  where);
  }
  // Every bulk row of the calculation, and those of them written with their operator.
  std::string Rows() {
    return Count("tbl_plots_c") + "/" + Count("tbl_plots_links_c") + "/" + Count("tbl_people_c") + "/" +
           Count("tbl_calc_floors_imgs_c", "bin IS NOT NULL") + "/" + Count("tbl_calc_floors_markers_c");
  }
  std::string Operators() {
    const std::string op = "oper_id_user = '" + FUser + "'";
    return Count("tbl_plots_c", op) + "/" + Count("tbl_plots_links_c", op) + "/" + Count("tbl_people_c", op);
  }
  void TouchStamps() {
    Scalar("UPDATE sh_computing_ete_it.tbl_calcs_c SET people_od = people_od + interval '1 second' WHERE id = '" +
           FCalc + "'");
  }

  std::string FUser, FCalc;
  bool FStepFlag = false;
  std::unique_ptr<TkvUserAccess> FAccess;
  std::unique_ptr<TkvConnection> FConnection;
  std::vector<TModelPtr> FModels;
};

// A new calculation is not cleared, its row goes before the write check; read back it has
// its plots, links, persons, floor, marker and picture.
TEST_F(EteItStorageServer, NewCalculationIsWrittenAndReadBack) {
  TkvEteItModel* model = NewCalculation();
  const QStringList sent = Save(model);
  EXPECT_EQ(Sent(sent, "fn_kv_calc_clear_d"), 0) << sent.join('\n').toStdString();
  // the row and the write check go in one text
  ASSERT_GE(At(sent, "fn_kv_calcs_iu"), 0);
  const QString opening = sent[At(sent, "fn_kv_calcs_iu")];
  EXPECT_GT(opening.indexOf("fn_kv_calc_before_iu"), opening.indexOf("fn_kv_calcs_iu")) << opening.toStdString();
  EXPECT_EQ(Sent(sent, "fn_kv_od_u"), 1);
  EXPECT_EQ(Sent(sent, "fn_create_tid"), 1);
  EXPECT_EQ(Rows(), "3/2/2/1/1");
  EXPECT_EQ(Operators(), "3/2/2");
  EXPECT_FALSE(model->SaveFailed);

  TkvEteItModel* read = Load();
  EXPECT_EQ(read->Name(), QStringLiteral("Эвакуация"));
  ASSERT_EQ(read->Plots->GetCount(), 3);
  EXPECT_EQ(read->Links->GetCount(), 2);
  EXPECT_EQ(read->Map->GetFloorCount(), 1);
  EXPECT_EQ(read->Map->GetEteItFloor(0)->GetIdentifier(), model->Map->GetEteItFloor(0)->GetIdentifier());
  EXPECT_EQ(read->Map->GetMarkers()->GetCount(), 1);
  EXPECT_EQ(read->Map->GetImages()->GetCount(), 1);
  T_kv_EteItPlot* first = read->Plots->GetEteItPlot(0);
  EXPECT_EQ(first->GetName(), QStringLiteral("1"));
  EXPECT_TRUE(first->set_peoples_manually);
  ASSERT_EQ(first->GetPeople()->GetCount(), 2);
  EXPECT_EQ(first->GetPeople()->GetPeople(1)->Name(), QStringLiteral("Человек 2"));
  EXPECT_FALSE(read->Plots->GetEteItPlot(1)->set_peoples_manually);
  EXPECT_EQ(read->Plots->GetEteItPlot(1)->GetPeople()->GetCount(), 3);
  EXPECT_EQ(read->plots_od.isEmpty(), false);
}

// Saves after the first send only what changed: an edited plot, a deleted link, a new
// person; a save with nothing changed writes no stamp, and neither is ever a full one.
TEST_F(EteItStorageServer, LaterSavesSendOnlyWhatChanged) {
  TkvEteItModel* model = NewCalculation();
  Save(model);
  model->Plots->GetEteItPlot(2)->SetName(QStringLiteral("3-Д"));
  model->Links->DeleteItem(model->Links->GetItem(1), false);
  auto* person = static_cast<T_kv_People*>(model->Plots->GetEteItPlot(0)->GetPeople()->AddItem(false));
  person->x = kvDouble(3.0);
  QStringList sent = Save(model);
  const QString all = sent.join('\n');
  EXPECT_EQ(Sent(sent, "fn_kv_calc_clear_d"), 0) << all.toStdString();
  EXPECT_EQ(Sent(sent, "fn_kv_plots_iu"), 1) << all.toStdString();
  EXPECT_EQ(Sent(sent, "fn_kv_plots_links_d"), 1) << all.toStdString();
  EXPECT_EQ(Sent(sent, "fn_kv_od_u"), 1);
  EXPECT_EQ(Rows(), "3/1/3/1/1");
  EXPECT_EQ(Scalar("SELECT number FROM sh_computing_ete_it.tbl_plots_c WHERE id_calc = '" + FCalc + "' AND i_id = 2"),
            "3-Д");

  // the stamps the last save moved are the model's now
  sent = Save(model);
  EXPECT_EQ(Sent(sent, "fn_kv_calc_clear_d"), 0) << sent.join('\n').toStdString();
  EXPECT_EQ(Sent(sent, "fn_kv_od_u"), 0) << sent.join('\n').toStdString();
  EXPECT_EQ(Sent(sent, "fn_kv_calc_after_iu"), 1);
  EXPECT_EQ(Sent(sent, "fn_create_tid"), 1);
  EXPECT_EQ(Rows(), "3/1/3/1/1");
}

// After a failed save and after another user's change every row is written anew behind
// the clear: with its calculation and operator, the picture with its bytes; the plots are
// numbered from 0 again. The save after that is an incremental one.
TEST_F(EteItStorageServer, FullRewriteAfterFailureAndAfterAnotherChange) {
  enum class TCause { Failure, OtherUser };
  for (const TCause cause : {TCause::Failure, TCause::OtherUser}) {
    SCOPED_TRACE(int(cause));
    TkvEteItModel* model = NewCalculation();
    Save(model);
    const std::string stored = Rows();
    T_kv_EteItPlot* last = model->Plots->GetEteItPlot(2);
    last->IndexNo = kvInt(7);
    last->SetState(TkvDBItem::isModified, true);
    if (cause == TCause::Failure) {
      // a row the server refuses after the calculation row and the floors went
      const QString id = last->GetID();
      last->SetID(QStringLiteral("not-an-id"));
      EXPECT_THROW(Save(model), std::exception);
      EXPECT_TRUE(model->SaveFailed);
      TPGHandle* handle = FConnection->FindHandle(0, nullptr);
      ASSERT_NE(handle, nullptr);
      EXPECT_FALSE(handle->InTransaction);
      EXPECT_EQ(Rows(), stored);
      last->SetID(id);
    } else {
      TouchStamps();
    }
    QStringList sent = Save(model);
    ASSERT_EQ(Sent(sent, "fn_kv_calc_clear_d"), 1) << sent.join('\n').toStdString();
    // cleared behind the write check, before the row
    const QString opening = sent[At(sent, "fn_kv_calc_clear_d")];
    EXPECT_LT(opening.indexOf("fn_kv_calc_before_iu"), opening.indexOf("fn_kv_calc_clear_d"));
    EXPECT_LT(opening.indexOf("fn_kv_calc_clear_d"), opening.indexOf("fn_kv_calcs_iu"));
    EXPECT_FALSE(model->SaveFailed);
    EXPECT_EQ(Rows(), "3/2/2/1/1");
    EXPECT_EQ(Operators(), "3/2/2");
    EXPECT_EQ(Scalar("SELECT string_agg(i_id::text, ',' ORDER BY i_id) FROM sh_computing_ete_it.tbl_plots_c "
                     "WHERE id_calc = '" + FCalc + "'"),
              "0,1,2");
    sent = Save(model);
    EXPECT_EQ(Sent(sent, "fn_kv_calc_clear_d"), 0) << sent.join('\n').toStdString();
    EXPECT_EQ(Rows(), "3/2/2/1/1");
    Renew();
  }
}

// The report settings are read with the row: a save of a calculation read from the
// server writes back what it read.
TEST_F(EteItStorageServer, ReportSettingsSurviveAReadAndASave) {
  TkvEteItModel* model = NewCalculation();
  model->ReportFormat.sectionNumber = QStringLiteral("3.4 <раздел> & \"прочее\"");
  model->ReportFormat.isPrintPeopleTable = true;
  Save(model);
  TkvEteItModel* read = Load();
  EXPECT_EQ(read->ReportFormat.sectionNumber, model->ReportFormat.sectionNumber);
  EXPECT_TRUE(read->ReportFormat.isPrintPeopleTable);
  Save(read);
  TkvEteItModel* again = Load();
  EXPECT_EQ(again->ReportFormat.sectionNumber, model->ReportFormat.sectionNumber);
  EXPECT_TRUE(again->ReportFormat.isPrintPeopleTable);
}

// Persons go in one binary COPY: names a text form would have to quote and places that
// need every digit come back as written, from a new calculation's save and from a whole
// rewrite behind the clear.
TEST_F(EteItStorageServer, PersonsComeBackAsWrittenFromEveryKindOfSave) {
  TkvEteItModel* model = NewCalculation();
  T_kv_PeopleTable* people = model->Plots->GetEteItPlot(0)->GetPeople();
  const struct {
    QString Name;
    double X;
  } persons[] = {{QStringLiteral("O'Brien, \"Боб\""), 1.0 / 3}, {QStringLiteral("строка\r\nвторая"), 0.1 + 0.2},
                 {QStringLiteral("\\N"), 2.0 / 7}, {QStringLiteral(" C:\\dir\\x41 "), 1e-9}};
  for (const auto& p : persons) {
    auto* person = static_cast<T_kv_People*>(people->AddItem(false));
    person->SetNameText(p.Name);
    person->x = kvDouble(p.X);
  }
  const auto expectRead = [&] {
    T_kv_PeopleTable* read = Load()->Plots->GetEteItPlot(0)->GetPeople();
    ASSERT_EQ(read->GetCount(), people->GetCount());
    for (int k = 0; k < people->GetCount(); ++k) {
      T_kv_People* written = people->GetPeople(k);
      SCOPED_TRACE(written->Name().toStdString());
      const auto* back = static_cast<T_kv_People*>(read->FindByID(written->GetID()));
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->Name(), written->Name());
      EXPECT_EQ(back->x.Value(), written->x.Value());
    }
  };
  Save(model);
  expectRead();
  model->FullSaveNeeded = true;
  const QStringList sent = Save(model);
  EXPECT_EQ(Sent(sent, "fn_kv_calc_clear_d"), 1) << sent.join('\n').toStdString();
  EXPECT_EQ(Rows(), "3/2/6/1/1");
  expectRead();
}

// The step is the user's only with the step flag; everyone else calculates with 0.0001.
TEST_F(EteItStorageServer, CalculationStepFollowsTheUsersFlag) {
  struct TCase {
    bool Flag;
    const char* Stored;
  };
  for (const TCase& tc : {TCase{false, "0.0001"}, TCase{true, "0.25"}}) {
    SCOPED_TRACE(tc.Flag);
    KvApplication()->UserAccess()->RetIModelCalcStep = tc.Flag;
    TkvEteItModel* model = NewCalculation();
    model->count_step = kvDouble(0.25);
    Save(model);
    EXPECT_EQ(Scalar("SELECT count_step FROM sh_computing_ete_it.tbl_calcs_c WHERE id = '" + FCalc + "'"), tc.Stored);
    Renew();
  }
}

// An id holding a quote stays one value in every statement: nothing after it runs.
TEST_F(EteItStorageServer, AnIdIsNeverMoreThanOneValue) {
  TkvEteItModel* model = NewModel();
  model->SetID(QString::fromStdString(FCalc + "';SET var.eteit_probe='1"));
  TkvQuery query(nullptr, model->Connection());
  EXPECT_THROW(model->LoadData(&query), std::exception);
  EXPECT_THROW(model->ServerDataChanged(&query), std::exception);
  query.ExecSQL(QStringLiteral("SELECT coalesce(current_setting('var.eteit_probe', true), '') AS probe;"));
  EXPECT_EQ(query.GetString(QStringLiteral("probe")), QString());
}

// Each save leaves a version; the first one reads back as it was saved, and the current
// data are read again afterwards on the same handle.
TEST_F(EteItStorageServer, ASavedVersionLoadsByItsTid) {
  TkvEteItModel* model = NewCalculation();
  Save(model);
  model->Plots->GetEteItPlot(0)->SetName(QStringLiteral("1-А"));
  Save(model);
  TkvEteItModel* current = Load();
  TkvCalcDataSnapShotTable* versions = current->Snapshots();
  ASSERT_EQ(versions->GetCount(), 2);
  // newest first
  const QString first = versions->GetItem(1)->GetID();
  TkvEteItModel* old = Load(first);
  EXPECT_TRUE(old->TID().isEmpty());
  ASSERT_EQ(old->Plots->GetCount(), 3);
  EXPECT_EQ(old->Plots->GetEteItPlot(0)->GetName(), QStringLiteral("1"));
  TkvEteItModel* again = Load();
  EXPECT_EQ(again->Plots->GetEteItPlot(0)->GetName(), QStringLiteral("1-А"));
}

// The calculation's own load runs on its thread; the drawing refuses every other thread,
// so the load reaches it only through the hand-offs: a load that did otherwise would fail.
TEST_F(EteItStorageServer, TheLoadOnItsOwnThreadFillsTheDrawing) {
  TkvEteItModel* stored = NewCalculation();
  Save(stored);
  TkvEteItModel* model = NewModel();
  std::vector<QString> errors;
  SetCalcErrorPresenter([&](const QString& caption, const QString& text) { errors.push_back(caption + "|" + text); });
  model->Load(true);
  ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
  SetCalcErrorPresenter(nullptr);
  ASSERT_TRUE(errors.empty()) << errors.front().toStdString();
  EXPECT_EQ(model->State(), csReady);
  ASSERT_EQ(model->Map->GetFloorCount(), 1);
  TkvEteItLayer* floor = model->Map->GetEteItFloor(0);
  EXPECT_EQ(floor->GetIdentifier(), stored->Map->GetEteItFloor(0)->GetIdentifier());
  ASSERT_EQ(model->Plots->GetCount(), 3);
  EXPECT_EQ(model->Plots->GetEteItPlot(0)->GetLayer(), floor);
  EXPECT_EQ(model->Map->GetImages()->GetImage(0)->GetLayer(), floor);
  EXPECT_EQ(model->Map->GetLoadCount(), 0);
  EXPECT_EQ(model->Plots->GetEteItPlot(1)->GetPeople()->GetCount(), 3);
}

// The save's own thread only reads: the passage widths it writes are worked out before,
// on this thread, where the drawing lives.
TEST_F(EteItStorageServer, TheSaveOnItsOwnThreadWritesWorkedOutWidths) {
  TkvEteItModel* model = NewCalculation();
  TkvEteItOutWidth* passage = TkvEteItOutWidth::Of(model->Links->GetEteItLink(0));
  ASSERT_NE(passage, nullptr);
  ASSERT_TRUE(passage->IsWidthUndefined());
  model->SetState(csReady);
  std::vector<QString> errors;
  SetCalcErrorPresenter([&](const QString& caption, const QString& text) { errors.push_back(caption + "|" + text); });
  model->Save(true);
  // worked out before the thread started: from here on both threads only read it
  EXPECT_FALSE(passage->IsWidthUndefined());
  ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
  SetCalcErrorPresenter(nullptr);
  ASSERT_TRUE(errors.empty()) << errors.front().toStdString();
  EXPECT_FALSE(model->SaveFailed);
  EXPECT_EQ(Rows(), "3/2/2/1/1");
  EXPECT_EQ(Count("tbl_plots_links_c", "b_min IS NOT NULL"), "2");
  EXPECT_EQ(Scalar("SELECT b_min FROM sh_computing_ete_it.tbl_plots_links_c WHERE id = '" +
                   model->Links->GetItem(0)->GetID().toStdString() + "'"),
            QString::number(passage->WidthValue().Value(), 'g', 15).toStdString());
}

}  // namespace eteitstorage_server_test
