// The 3D page's status of the hazard video as the user sees it: the label's text and colour,
// the restart button and the player for each calculation status and video stage; the
// restart against the stand-in (and a refused one changing nothing); the restart limit from
// the user's options; and a short video keeping the computational grid's interval and the
// player's time in step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "../drawing/kv_polserver_testutil.h"
#include "../video/kv_polvideoplayer_testutil.h"
#include "core/kv_application.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "kv_view3d_fixture.h"

#include "db/kv_query.h"
#include "models/field/calc/kv_pol3dgrid.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/ui/kv_fr_polvideonavigator.h"
#include "models/field/video/kv_polvideoplayer.h"
#include "ui/data/kv_useroptiontable.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_tools.h"

namespace view3d_videostatus_test {

const QString kSaving = QStringLiteral("Идет сохранение данных для ОФП 3D");
const QString kQueued = QStringLiteral("В очереди на создание ОФП 3D");
const QString kCreating = QStringLiteral("Идёт создание ОФП 3D");
const QString kFailed = QStringLiteral("Произошла ошибка при создании ОФП 3D");
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// What the user sees of the status: the label (empty: hidden) and its colour, the restart
// button and the player.
struct TShown {
  QString Label;
  QColor Colour;
  bool Restart = false;
  bool Player = false;
  bool operator==(const TShown& o) const {
    return Label == o.Label && (Label.isEmpty() || Colour == o.Colour) && Restart == o.Restart && Player == o.Player;
  }
};

std::ostream& operator<<(std::ostream& out, const TShown& s) {
  return out << "{label \"" << s.Label.toStdString() << "\" " << s.Colour.name().toStdString()
             << (s.Restart ? " restart" : "") << (s.Player ? " player" : "") << "}";
}

TShown Shown(Tfr_kv_PolMapView3D& frame) {
  TShown s;
  if (frame.LabelVideoStatus->isVisible()) {
    s.Label = frame.LabelVideoStatus->text();
    s.Colour = frame.LabelVideoStatus->palette().color(QPalette::WindowText);
  }
  s.Restart = frame.BtnRestartVideo->isVisible();
  s.Player = frame.Video->isVisible();
  return s;
}

kvInt Stage(int value) { return value == INT_MIN ? kvInt() : kvInt(value); }
constexpr int kNull = INT_MIN;

// The calculation's state put in as its editor would have it, then the editor's call.
void Apply(Tfr_kv_PolMapView3D& frame, TkvPolModel& model, int status, int video, int restarts, bool editing) {
  model.SetStatus(status == kNull ? kvInt() : kvInt(status));
  model.SetIdStageVideo(Stage(video));
  model.GetParams()->count_restart_video = Stage(restarts);
  model.SetEditMode(editing);
  frame.UpdateVideoStatus(&model);
}

using VideoStatus = kvview3dtest::View3D;

// Every row of the table on one frame in turn, so that each also hides what the one before
// showed. No user option is loaded: the limit is 1.
TEST_F(VideoStatus, LabelButtonAndPlayerFollowStatusAndVideoStage) {
  ShowFrame(900, 420);
  Frame->SetCalculation(Model.get());
  const struct {
    int status, video, restarts;
    bool editing;
    TShown shown;
  } cases[] = {
      // a finished calculation whose video failed: red, and a restart while fewer than the limit
      {3, 120, kNull, false, {kFailed, kRed, true, false}},
      {3, 120, 0, false, {kFailed, kRed, true, false}},
      {3, 120, 1, false, {kFailed, kRed, false, false}},
      {5, 100, 0, false, {kFailed, kRed, true, false}},
      {3, 99, 0, false, {}},
      // not finished: no restart
      {4, 120, 0, false, {kFailed, kRed, false, false}},
      {1, 150, 0, false, {kFailed, kRed, false, false}},
      // running: only the saving text, whatever the stage
      {7, kNull, 0, false, {kSaving, kBlue, false, false}},
      {7, 0, 0, false, {kSaving, kBlue, false, false}},
      {7, -3, 0, false, {kSaving, kBlue, false, false}},
      {7, 8, 0, false, {}},
      {7, 120, 0, false, {}},
      {7, 1, 0, false, {}},
      // the stages of a finished one
      {3, 1, 0, false, {kQueued, kBlue, false, false}},
      {3, 7, 0, false, {kCreating, kBlue, false, false}},
      {3, 8, 0, false, {QString(), QColor(), false, true}},
      {5, 8, 1, false, {QString(), QColor(), false, true}},
      {3, kNull, 0, false, {}},
      {3, 2, 0, false, {}},
      // never started, or in edit mode: nothing at all
      {0, 120, 0, false, {}},
      {kNull, 8, 0, false, {}},
      {3, 120, 0, true, {}},
      {3, 8, 0, true, {}},
      {7, kNull, 0, true, {}},
  };
  for (const auto& c : cases) {
    Apply(*Frame, *Model, c.status, c.video, c.restarts, c.editing);
    QApplication::processEvents();
    EXPECT_EQ(Shown(*Frame), c.shown) << "S=" << c.status << " V=" << c.video << " restarts=" << c.restarts
                                      << (c.editing ? " editing" : "");
    if (c.shown.Label.isEmpty() || !Frame->LabelVideoStatus->isVisible()) continue;
    // as painted: whole, and in its colour
    QLabel* label = Frame->LabelVideoStatus;
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
        << label->text().toStdString();
    EXPECT_GT(Count(label->grab().toImage().convertToFormat(QImage::Format_RGB32), c.shown.Colour.rgb(), 60), 20)
        << label->text().toStdString();
  }
  // the label is bold, the button's text as stored
  EXPECT_TRUE(Frame->LabelVideoStatus->font().bold());
  EXPECT_EQ(Frame->BtnRestartVideo->text(), QStringLiteral("Пересоздать ОФП 3D"));
  EXPECT_TRUE(Frame->BtnRestartVideo->font().bold());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

// Without a calculation everything goes, however it stood.
TEST_F(VideoStatus, NoCalculationHidesEverything) {
  ShowFrame(900, 420);
  Frame->SetCalculation(Model.get());
  Apply(*Frame, *Model, 3, 120, 0, false);
  ASSERT_EQ(Shown(*Frame), (TShown{kFailed, kRed, true, false}));
  Frame->UpdateVideoStatus(nullptr);
  EXPECT_EQ(Shown(*Frame), TShown{});
}

// A 60 s video of four cells, whatever its hazards show.
kvpolplayertest::VideoPlan ShortVideo() {
  kvpolplayertest::VideoPlan plan;
  plan.cells = {{0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, {0.5f, 1.5f, 0.5f}, {1.5f, 1.5f, 0.5f}};
  plan.ranges[kvpolvid::tidTemperature] = kvpolplayertest::ExampleTemperatures();
  plan.firstSecond = 0;
  plan.lastSecond = 59;
  plan.state = [](int second, int cell) {
    TkvPolCellData d{};
    d.temperature = uint8_t(1 + (second / 10 + cell) % 5);
    return d;
  };
  return plan;
}

// The field-model calculation of the stand-in behind the 3D page: a finished calculation
// whose video failed, its owner logged in, the page showing it.
class VideoStatusServer : public kvpoltest::PolCalcFileServer {
protected:
  VideoStatusServer() : kvpoltest::PolCalcFileServer({}) {}
  static void SetUpTestSuite() { KvInstallOGLGraphics(); }

  void SetUp() override {
    kvpoltest::PolCalcFileServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    kvpoltest::EnsureFontManager();
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    FInstalled = true;
    Scalar("INSERT INTO sh_computing_field.tbl_calcs_c (id, name, id_stage, id_stage_video, max_calc_time_second) "
           "VALUES ('" + FCalc + "', 'Поле', 3, 120, 60)");
    Scalar("UPDATE sh_computing.tbl_kv_files SET id_last_status = 3 WHERE id = '" + FCalc + "'");
    TkvApplication* app = KvApplication();
    FOldConnection = app->Connection();
    FOldOptions = app->UserOptions();
    FOldUser = app->UserId();
    FServices = true;
    app->SetConnectionService(FConnection.get());
    app->SetUserId(QString::fromStdString(FOwner));
    Model = std::make_unique<TkvPolModel>();
    Model->SetConnection(FConnection.get());
    Model->SetID(QString::fromStdString(FCalc));
    Model->GetParams()->ApplyDefaults();
    Model->GetMap()->GetFloors()->AddItem();
    Model->SetStatus(kvInt(3));
    Model->SetIdStage(kvInt(3));
    Model->SetIdStageVideo(kvInt(120));
    Frame = std::make_unique<Tfr_kv_PolMapView3D>();
    Frame->resize(1100, 480);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    Frame->SetCalculation(Model.get());
    Frame->UpdateVideoStatus(Model.get());
  }
  void TearDown() override {
    Frame.reset();
    Model.reset();
    if (!FVideoFile.isEmpty()) QFile::remove(FVideoFile);
    if (TkvApplication* app = KvApplicationIfExists(); app && FServices) {
      app->SetUserOptionsService(FOldOptions);
      app->SetConnectionService(FOldConnection);
      app->SetUserId(FOldUser);
    }
    Options.reset();
    if (FConn && FOptionMade) Scalar("DELETE FROM sh_systems.tbl_kv_user_option WHERE name = 'CC_FIELD_MAX_CNT_RESTART_VIDEO'");
    if (FConn && !FOwner.empty())
      Scalar("DELETE FROM sh_systems.tbl_kv_user_option_value WHERE id_user = '" + FOwner + "'");
    if (FInstalled) SetKvMessageAnswerer(FOldAnswerer);
    kvpoltest::PolCalcFileServer::TearDown();
  }

  // "stage/restarts" of the calculation's row on the server.
  std::string Row() {
    return Scalar("SELECT coalesce(id_stage_video::text, 'NULL') || '/' || coalesce(count_restart_video::text, 'NULL') "
                  "FROM sh_computing_field.tbl_calcs_c WHERE id = '" + FCalc + "'");
  }
  void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // The user's own limit of restarts, set as the schema's owner (the option made when the
  // server has none), then the user's options read as the login reads them.
  void LimitRestarts(int limit) {
    if (Scalar("SELECT count(*) FROM sh_systems.tbl_kv_user_option WHERE name = 'CC_FIELD_MAX_CNT_RESTART_VIDEO'") == "0") {
      Scalar("INSERT INTO sh_systems.tbl_kv_user_option (name, description, data_type, class_kv, default_val, "
             "write_user) VALUES ('CC_FIELD_MAX_CNT_RESTART_VIDEO', 'Пересозданий видео', 'INTEGER', 'min=0', '1', false)");
      FOptionMade = true;
    }
    Scalar("INSERT INTO sh_systems.tbl_kv_user_option_value (id_user, id_option, val) SELECT '" + FOwner +
           "', id, '" + std::to_string(limit) +
           "' FROM sh_systems.tbl_kv_user_option WHERE name = 'CC_FIELD_MAX_CNT_RESTART_VIDEO' "
           "ON CONFLICT (id_user, id_option) DO UPDATE SET val = excluded.val");
    if (!Options) {
      Options = std::make_unique<TkvUserOptionTable>();
      Options->SetConnection(FConnection.get());
      Options->SetUserId(QString::fromStdString(FOwner));
      Options->SetOperUserId(QString::fromStdString(FOwner));
      KvApplication()->SetUserOptionsService(Options.get());
    }
    if (Options->GetActive()) Options->Close();
    Options->Open(false);
  }

  // The finished video on disk, as after an earlier download, played on the test's clock.
  void PlayVideo() {
    Model->SetIdStageVideo(kvInt(8));
    Frame->UpdateVideoStatus(Model.get());
    ASSERT_EQ(Shown(*Frame), (TShown{QString(), QColor(), false, true}));
    ASSERT_TRUE(Frame->ActShow3dGrid->isVisible());
    FVideoFile = KvApplication()->DataFolder() + Model->ID() + QStringLiteral(".pmv");
    QFile file(FVideoFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kvpolplayertest::MakeVideo(ShortVideo()));
    file.close();
    Frame->Video->SetPlayerTimeSource([this] { return FNow; });
    QTest::mouseClick(Frame->Video->BtnPlay, Qt::LeftButton);
    ASSERT_EQ(Frame->Video->GetState(), TFr_kv_PolVideoNavigator::nsPlaying) << Errors.join("\n").toStdString();
  }
  // The player's clock moves ms on, one tick every 100 ms.
  void Advance(int ms) {
    for (int t = 0; t < ms; t += 100) {
      FNow += 100;
      if (TkvPolVideoPlayer* player = Frame->Video->GetPlayer()) player->Tick();
    }
  }
  // The interval chosen in the box and the one the grid draws, {-1, -1} for none.
  std::pair<double, double> Selected() const {
    auto* range = dynamic_cast<TkvPol3dGridRange*>(Frame->GridTimeIntervals->GetSelectedItem());
    return range ? std::make_pair(range->TIn, range->TOut) : std::make_pair(-1.0, -1.0);
  }
  std::pair<double, double> Drawn() const {
    TkvPol3dGridRange* range = Model->GetFreeVolume()->GetGrid()->GetRanges()->CurrentRange();
    return range && range->Loaded ? std::make_pair(range->TIn, range->TOut) : std::make_pair(-1.0, -1.0);
  }

  std::unique_ptr<TkvPolModel> Model;
  std::unique_ptr<Tfr_kv_PolMapView3D> Frame;
  std::unique_ptr<TkvUserOptionTable> Options;
  qint64 FNow = 1000000;
  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;
  QString FVideoFile;

private:
  TkvMessageAnswerer FOldAnswerer;
  bool FInstalled = false;
  bool FServices = false;
  TkvConnection* FOldConnection = nullptr;
  TkvUserOptionTable* FOldOptions = nullptr;
  QString FOldUser;
  bool FOptionMade = false;
};

// The click asks the server; the calculation's video is queued again there and here, one
// restart counted, and with the limit of 1 reached the button goes.
TEST_F(VideoStatusServer, RestartQueuesTheVideoOnTheServer) {
  ASSERT_EQ(Shown(*Frame), (TShown{kFailed, kRed, true, false}));
  ASSERT_EQ(Row(), "120/NULL");
  Click(Frame->BtnRestartVideo);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  EXPECT_EQ(Row(), "1/1");
  EXPECT_EQ(Model->GetIdStageVideo(), kvInt(1));
  EXPECT_EQ(Model->GetParams()->count_restart_video, kvInt(1));
  EXPECT_EQ(Shown(*Frame), (TShown{kQueued, kBlue, false, false}));
  // failed again: the limit is reached, no button
  Model->SetIdStageVideo(kvInt(120));
  Frame->UpdateVideoStatus(Model.get());
  EXPECT_EQ(Shown(*Frame), (TShown{kFailed, kRed, false, false}));
}

// The stages as the stand-in's computation gives them and the page reads them back: a held
// start runs (7) with no video saved yet; released, the calculation finishes (3) with its
// video made (8), and the player shows.
TEST_F(VideoStatusServer, StagesOfAStartThroughTheStandIn) {
  Scalar("UPDATE sh_computing.tbl_kv_files SET id_last_status = NULL WHERE id = '" + FCalc + "'");
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET id_stage = NULL, id_stage_video = NULL WHERE id = '" + FCalc + "'");
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + FCalc + "')");
  const auto readBack = [&] {
    TkvQuery query(nullptr, FConnection.get());
    query.ExecSQL(KvPolCalcIdPrelude(Model->ID()) + KvPolTIDPrelude(QString()));
    Model->GetParams()->LoadFromServer(&query);
    Frame->UpdateVideoStatus(Model.get());
  };
  readBack();
  EXPECT_EQ(Model->StatusValue(), 0);
  EXPECT_EQ(Shown(*Frame), TShown{});
  {
    TkvQuery query(nullptr, FConnection.get());
    query.ExecSQL(QStringLiteral("SELECT sh_computing_field.fn_calcs_start_u('%1', '127.0.0.1', '%2', 'CALC_START');")
                      .arg(QString::fromStdString(FOwner), QString::fromStdString(FCalc)));
  }
  readBack();
  EXPECT_EQ(Model->StatusValue(), 7);
  EXPECT_TRUE(Model->GetIdStageVideo().IsNull());
  EXPECT_EQ(Shown(*Frame), (TShown{kSaving, kBlue, false, false}));

  Scalar("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + FCalc + "'");
  EXPECT_EQ(Scalar("SELECT sh_computing_field.fn_stub_finish('" + FCalc + "')"), "3");
  readBack();
  EXPECT_EQ(Model->StatusValue(), 3);
  EXPECT_EQ(Model->GetIdStageVideo(), kvInt(8));
  EXPECT_EQ(Shown(*Frame), (TShown{QString(), QColor(), false, true}));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

// The grid asked for before the server has one: the message, nothing shown; asked again
// once the server has published it, it loads and shows.
TEST_F(VideoStatusServer, TheGridIsAskedForAgainAfterItsMessage) {
  Frame->ActShow3dGrid->trigger();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Данных о сетке расчёта нет.\n"))) << Errors[0].toStdString();
  EXPECT_FALSE(Model->GetFreeVolume()->GetShowGrid());
  EXPECT_FALSE(Frame->GridTimeIntervals->isVisibleTo(Frame.get()));
  Errors.clear();
  Scalar("SELECT sh_computing_field.fn_stub_fill_grid('" + FCalc + "')");
  Frame->ActShow3dGrid->trigger();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  EXPECT_TRUE(Model->GetFreeVolume()->GetShowGrid());
  EXPECT_TRUE(Frame->GridTimeIntervals->isVisibleTo(Frame.get()));
  EXPECT_EQ(Frame->GridMenuItem(), Frame->ActHide3dGrid);
}

// A user who may only read the calculation is refused: the server's text is shown and
// nothing changes, there or here.
TEST_F(VideoStatusServer, RefusedRestartChangesNothing) {
  const std::string reader = kvpoltest::NewId();
  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + FCalc + "', '" + reader +
         "', false)");
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-view3d-reader"));
  connection->SetSessionUser(QString::fromStdString(reader), QString::fromStdString(kvtest::RecordSessionKey(reader)));
  KvApplication()->SetConnectionService(connection.get());
  KvApplication()->SetUserId(QString::fromStdString(reader));
  Click(Frame->BtnRestartVideo);
  KvApplication()->SetConnectionService(FConnection.get());
  // the server's text, or the program's own for its code
  EXPECT_EQ(Errors.size(), 1);
  const QString shown = Errors.value(0);
  EXPECT_TRUE(shown.contains(QStringLiteral("CALC_CHANGE_DENIED: нет права пересоздать видео")) ||
              shown.contains(QStringLiteral("Расчет не может быть изменен")))
      << shown.toStdString();
  EXPECT_EQ(Row(), "120/NULL");
  EXPECT_EQ(Model->GetIdStageVideo(), kvInt(120));
  EXPECT_TRUE(Model->GetParams()->count_restart_video.IsNull());
  EXPECT_EQ(Shown(*Frame), (TShown{kFailed, kRed, true, false}));
  Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '" + reader + "'");
}

// The user's option sets the limit: 2 allows a second restart, 0 none at all.
TEST_F(VideoStatusServer, UserOptionSetsTheRestartLimit) {
  const struct {
    int limit, restarts;
    bool button;
  } cases[] = {{2, 1, true}, {2, 2, false}, {0, 0, false}, {3, 2, true}};
  for (const auto& c : cases) {
    LimitRestarts(c.limit);
    ASSERT_EQ(KvApplication()->UserOptions()->GetIntByKey(QStringLiteral("CC_FIELD_MAX_CNT_RESTART_VIDEO")), kvInt(c.limit));
    Model->GetParams()->count_restart_video = kvInt(c.restarts);
    Frame->UpdateVideoStatus(Model.get());
    EXPECT_EQ(Shown(*Frame), (TShown{kFailed, kRed, c.button, false})) << "limit " << c.limit << ", " << c.restarts;
  }
  // with 2 allowed and one made, the click goes through and the second one is the last
  LimitRestarts(2);
  Model->GetParams()->count_restart_video = kvInt(1);
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET count_restart_video = 1 WHERE id = '" + FCalc + "'");
  Frame->UpdateVideoStatus(Model.get());
  Click(Frame->BtnRestartVideo);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  EXPECT_EQ(Row(), "1/2");
  Model->SetIdStageVideo(kvInt(120));
  Frame->UpdateVideoStatus(Model.get());
  EXPECT_FALSE(Frame->BtnRestartVideo->isVisible());
}

// The video of a finished calculation with its grid on the server (ranges of 10 s up to
// 60 s): playing shows the grid and hides the model; the player's time picks the interval
// that holds it; an interval chosen moves the player to its start unless it holds the time.
TEST_F(VideoStatusServer, VideoAndGridIntervalKeepInStep) {
  Scalar("SELECT sh_computing_field.fn_stub_fill_grid('" + FCalc + "')");
  TkvPolFreeVolume* volume = Model->GetFreeVolume();
  TFr_kv_PolVideoNavigator& video = *Frame->Video;

  // playing: the grid is read and shown, the model hidden, both menu items swapped
  PlayVideo();
  EXPECT_TRUE(volume->GetShowGrid());
  EXPECT_FALSE(volume->GetShowModel());
  EXPECT_TRUE(Frame->GridTimeIntervals->isVisible());
  EXPECT_EQ(Frame->GridMenuItem(), static_cast<QAction*>(Frame->ActHide3dGrid));
  EXPECT_EQ(Frame->ModelMenuItem(), static_cast<QAction*>(Frame->ActShow3dModel));
  ASSERT_EQ(volume->GetGrid()->GetRanges()->GetCount(), 6);
  EXPECT_EQ(Frame->GridTimeIntervals->ComboBox()->count(), 6);

  // the clock moves the player into the second interval
  Advance(12000);
  ASSERT_EQ(video.GetCurrentSecond(), 12);
  EXPECT_EQ(Selected(), std::make_pair(10.0, 20.0));
  EXPECT_EQ(Drawn(), std::make_pair(10.0, 20.0));

  // paused, the user drags the track bar past the interval
  QTest::mouseClick(video.BtnPlay, Qt::LeftButton);
  ASSERT_EQ(video.GetState(), TFr_kv_PolVideoNavigator::nsPaused);
  video.TrackBar->setValue(33);
  EXPECT_EQ(video.GetCurrentSecond(), 33);
  EXPECT_EQ(Selected(), std::make_pair(30.0, 40.0));
  EXPECT_EQ(Drawn(), std::make_pair(30.0, 40.0));
  // a time on the border keeps the interval that holds it
  video.TrackBar->setValue(40);
  EXPECT_EQ(Selected(), std::make_pair(30.0, 40.0));

  // the user chooses the next interval: the player goes to its start
  QComboBox* box = Frame->GridTimeIntervals->ComboBox();
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(Selected(), std::make_pair(40.0, 50.0));
  EXPECT_EQ(Drawn(), std::make_pair(40.0, 50.0));
  EXPECT_EQ(video.GetCurrentSecond(), 40);
  EXPECT_FALSE(Frame->GetSyncing());
  // and back: 40 is in the interval before too, so the player stays
  QTest::keyClick(box, Qt::Key_Up);
  EXPECT_EQ(Selected(), std::make_pair(30.0, 40.0));
  EXPECT_EQ(Drawn(), std::make_pair(30.0, 40.0));
  EXPECT_EQ(video.GetCurrentSecond(), 40);
  // the first interval: to its start, where no hazard frame is shown
  QTest::keyClick(box, Qt::Key_Home);
  EXPECT_EQ(Selected(), std::make_pair(0.0, 10.0));
  EXPECT_EQ(video.GetCurrentSecond(), 0);

  // played on, the clock carries the interval along
  QTest::mouseClick(video.BtnPlay, Qt::LeftButton);
  ASSERT_EQ(video.GetState(), TFr_kv_PolVideoNavigator::nsPlaying);
  Advance(25000);
  EXPECT_EQ(video.GetCurrentSecond(), 25);
  EXPECT_EQ(Selected(), std::make_pair(20.0, 30.0));
  EXPECT_EQ(Drawn(), std::make_pair(20.0, 30.0));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  EXPECT_TRUE(Infos.isEmpty()) << Infos.join("\n").toStdString();
  video.ActStopExecute();
}

// Intervals that do not start on a whole second: the chosen one sends the player to its
// rounded start, which lies in the interval before; the player's move made under the guard
// leaves the user's choice as it is.
TEST_F(VideoStatusServer, ChosenIntervalStaysWhileThePlayerIsMoved) {
  Scalar("INSERT INTO sh_computing_field.tbl_sys_grid_s (id_calc, t_in, t_out) VALUES ('" + FCalc + "', 0, 10.4), ('" +
         FCalc + "', 10.4, 20.6), ('" + FCalc + "', 20.6, 59)");
  PlayVideo();
  TFr_kv_PolVideoNavigator& video = *Frame->Video;
  QTest::mouseClick(video.BtnPlay, Qt::LeftButton);
  ASSERT_EQ(video.GetState(), TFr_kv_PolVideoNavigator::nsPaused);
  video.TrackBar->setValue(25);
  ASSERT_EQ(Selected(), std::make_pair(20.6, 59.0));
  QTest::keyClick(Frame->GridTimeIntervals->ComboBox(), Qt::Key_Up);
  EXPECT_EQ(video.GetCurrentSecond(), 10);
  EXPECT_EQ(Selected(), std::make_pair(10.4, 20.6));
  EXPECT_EQ(Drawn(), std::make_pair(10.4, 20.6));
  EXPECT_FALSE(Frame->GetSyncing());
  // moved by the user, the same second picks the interval that holds it
  video.TrackBar->setValue(11);
  video.TrackBar->setValue(10);
  EXPECT_EQ(Selected(), std::make_pair(0.0, 10.4));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  video.ActStopExecute();
}

// The focus moving inside the page, or to another window (a dialog, the full screen form),
// leaves the video playing; another control of the page's window taking it stops the video.
TEST_F(VideoStatusServer, FocusLeavingThePageStopsTheVideo) {
  Scalar("SELECT sh_computing_field.fn_stub_fill_grid('" + FCalc + "')");
  PlayVideo();
  TFr_kv_PolVideoNavigator& video = *Frame->Video;
  Advance(5000);
  ASSERT_EQ(video.GetCurrentSecond(), 5);
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  layout->addWidget(Frame.get());
  auto* sibling = new QLineEdit(&host);
  layout->addWidget(sibling);
  // the fixture owns the frame: give it back before the host goes
  const std::unique_ptr<QWidget, void (*)(QWidget*)> release(Frame.get(), [](QWidget* w) { w->setParent(nullptr); });
  host.show();
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  Frame->GridTimeIntervals->ComboBox()->setFocus();
  QApplication::processEvents();
  video.TrackBar->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(video.TrackBar));
  EXPECT_EQ(video.GetState(), TFr_kv_PolVideoNavigator::nsPlaying);

  QLineEdit elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  elsewhere.setFocus();
  QApplication::processEvents();
  EXPECT_EQ(video.GetState(), TFr_kv_PolVideoNavigator::nsPlaying);

  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  sibling->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(video.GetState(), TFr_kv_PolVideoNavigator::nsIdle);
  EXPECT_EQ(video.GetPlayer(), nullptr);
  EXPECT_EQ(video.GetCurrentSecond(), -1);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

}  // namespace view3d_videostatus_test
