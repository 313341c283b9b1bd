// The video navigator against the stand-in and its web application, driven as a user
// does: a video not on disk is downloaded (play disabled meanwhile, sizes and percents in
// the labels), then plays to its last second and pauses on a clock of the test's own; a
// video rebuilt from the server's tables plays at the speed chosen before; another model
// leaves a running download behind for good.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "../video/kv_polvideo_server_testutil.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "core/kv_question.h"
#include "core/kv_textutils.h"
#include "db/kv_http.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/ui/kv_fr_polvideolegend.h"
#include "models/field/ui/kv_fr_polvideonavigator.h"
#include "models/field/video/kv_polvideofile.h"
#include "models/field/video/kv_polvideofire.h"
#include "models/field/video/kv_polvideoplayer.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "support/kv_web_stub.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_tools.h"

namespace polvideonavigator_server_test {

class PolVideoNavigatorServer : public kvpolvidservertest::PolVideoServer {
 protected:
  void SetUp() override {
    kvpolvidservertest::PolVideoServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    QString error;
    FWeb = std::make_unique<kvtest::WebStub>(FParams);
    ASSERT_TRUE(FWeb->Start(&error)) << error.toStdString();
    FPreviousQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      FDownloadQuestions << text;
      return true;
    });
    FPreviousAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FYes));
    FInstalled = true;
    TkvApplication* app = KvApplication();
    FPreviousURL = app->ServerURL();
    app->SetServerURL(FWeb->BaseUrl());
    app->SetConnectionService(FConnection.get());
    app->SetDownloadMasterService(&FMaster);
    Model.SetID(QString::fromStdString(FCalc));
    Model.GetParams()->ApplyDefaults();
    Navigator = std::make_unique<TFr_kv_PolVideoNavigator>();
    Navigator->SetPlayerTimeSource([this] { return FNow; });
    Navigator->resize(800, Navigator->height());
    Navigator->show();
    Navigator->SetModel(&Model);
    Navigator->OnStateChange = [this](TFr_kv_PolVideoNavigator*, int state) { States.push_back(state); };
    Navigator->OnSecondChange = [this](TFr_kv_PolVideoNavigator*, int second) { Seconds.push_back(second); };
  }
  void TearDown() override {
    Navigator.reset();
    if (TkvApplication* app = KvApplicationIfExists()) {
      app->SetServerURL(FPreviousURL);
      app->SetConnectionService(nullptr);
      app->SetDownloadMasterService(nullptr);
    }
    if (FInstalled) {
      SetKvQuestionHandler(FPreviousQuestion);
      SetKvMessageAnswerer(FPreviousAnswerer);
    }
    QFile::remove(Target());
    kvpolvidservertest::PolVideoServer::TearDown();
  }

  QString Target() const { return KvApplicationIfExists() ? KvApplication()->DataFolder() + Model.ID() + ".pmv" : QString(); }

  // Serves the event loop until done (30 s at most).
  static bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > 30000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      ServeMainThreadHandOffs();
      QThread::msleep(2);
    }
    return true;
  }
  // The players' clock moves ms on, one tick every 100 ms.
  void Advance(int ms) {
    for (int t = 0; t < ms; t += 100) {
      FNow += 100;
      if (TkvPolVideoPlayer* player = Navigator->GetPlayer()) player->Tick();
    }
  }
  void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // play, stop, pause, stop downloading, settings, hazard, legend, track bar
  std::vector<bool> Enabled() const {
    const TFr_kv_PolVideoNavigator& n = *Navigator;
    return {n.ActPlay->isEnabled(),       n.ActStop->isEnabled(),       n.ActPause->isEnabled(),
            n.ActStopDownloading->isEnabled(), n.ActSettings->isEnabled(), n.OFP->isEnabled(),
            n.ActShowLegend->isEnabled(), n.TrackBar->isEnabled()};
  }

  TKvData FPictures;
  std::unique_ptr<kvtest::WebStub> FWeb;
  TkvDownloadMaster FMaster;
  TkvPolModel Model;
  std::unique_ptr<TFr_kv_PolVideoNavigator> Navigator;
  std::vector<int> States, Seconds;
  qint64 FNow = 1000000;
  QStringList FDownloadQuestions, FErrors, FInfos, FQuestions;
  bool FYes = true;
  bool FInstalled = false;
  TkvQuestionHandler FPreviousQuestion;
  TkvMessageAnswerer FPreviousAnswerer;
  QString FPreviousURL;
};

TEST_F(PolVideoNavigatorServer, DownloadDisablesPlayAndShowsItsProgress) {
  Fill();
  TFr_kv_PolVideoNavigator& n = *Navigator;
  Click(n.BtnPlay);
  ASSERT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsDownloading);
  ASSERT_EQ(FDownloadQuestions.size(), 1);
  EXPECT_TRUE(FDownloadQuestions[0].startsWith("Вы действительно хотите загрузкить файл видео размером "));
  EXPECT_EQ(States, std::vector<int>{1});
  EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false, true, true, true, false, false}));
  EXPECT_FALSE(n.BtnPlay->isEnabled());
  EXPECT_EQ(n.BtnStop->Action(), n.ActStopDownloading);
  EXPECT_TRUE(n.BtnStop->isEnabled());
  EXPECT_TRUE(n.TrackBar->isHidden());
  ASSERT_NE(n.GetProgressBar(), nullptr);
  EXPECT_TRUE(n.GetProgressBar()->isVisible());
  // a second press does nothing while the first download runs
  Click(n.BtnPlay);
  EXPECT_EQ(FDownloadQuestions.size(), 1);
  n.ActPlayExecute();
  EXPECT_EQ(FDownloadQuestions.size(), 1);

  // what the download tells, as it tells it
  n.PolVideoDownloadMessage(kvPolVideoMsgProgress, 2500000, 1000000);
  EXPECT_EQ(n.LabelMaxTime->text(), FormatFileSize(2500000));
  EXPECT_EQ(n.LabelCurrentTime->text(), FormatFileSize(1000000));
  EXPECT_EQ(n.GetProgressBar()->maximum(), 2500000);
  EXPECT_EQ(n.GetProgressBar()->value(), 1000000);
  const int widest = n.LabelCurrentTime->fontMetrics().horizontalAdvance(QStringLiteral("0000.0 МБ"));
  EXPECT_GE(n.LabelCurrentTime->maximumWidth(), widest);
  EXPECT_LE(n.LabelCurrentTime->maximumWidth(), widest + 8);
  // the width holds for a shorter size
  n.PolVideoDownloadMessage(kvPolVideoMsgProgress, 2500000, 10);
  EXPECT_GE(n.LabelCurrentTime->maximumWidth(), widest);
  n.PolVideoDownloadMessage(kvPolVideoMsgUnpackStart, 0, 0);
  EXPECT_EQ(n.LabelMaxTime->text(), "100%");
  EXPECT_EQ(n.LabelCurrentTime->text(), "0%");
  EXPECT_EQ(n.LabelCurrentTime->maximumWidth(), n.LabelMaxTime->maximumWidth());
  EXPECT_EQ(n.GetProgressBar()->maximum(), 100);
  n.PolVideoDownloadMessage(kvPolVideoMsgUnpackPercent, 37, 0);
  EXPECT_EQ(n.LabelCurrentTime->text(), "37%");
  EXPECT_EQ(n.GetProgressBar()->value(), 37);

  // stopping asks first; No lets the download go on
  FYes = false;
  Click(n.BtnStop);
  EXPECT_EQ(FQuestions, QStringList{"Выдействительно хотите прервать загрузкц файла?"});
  EXPECT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsDownloading);

  // the end opens the downloaded video and plays it
  ASSERT_TRUE(WaitFor([&] { return n.GetState() == TFr_kv_PolVideoNavigator::nsPlaying; }));
  EXPECT_EQ(n.GetProgressBar(), nullptr);
  EXPECT_FALSE(n.TrackBar->isHidden());
  EXPECT_TRUE(QFile::exists(Target()));
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join("\n").toStdString();
  EXPECT_TRUE(FInfos.isEmpty()) << FInfos.join("\n").toStdString();
}

TEST_F(PolVideoNavigatorServer, DownloadedVideoPlaysToItsEndAndPauses) {
  Fill();
  TFr_kv_PolVideoNavigator& n = *Navigator;
  Click(n.BtnPlay);
  ASSERT_TRUE(WaitFor([&] { return n.GetState() == TFr_kv_PolVideoNavigator::nsPlaying; }));
  // playing is stored twice (before and after the player starts): both are told
  EXPECT_EQ(States, (std::vector<int>{1, 0, 2, 2}));
  TkvPolVideoPlayer* player = n.GetPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(n.IsPlaying());
  EXPECT_TRUE(n.HasVideo());
  EXPECT_EQ(player->GetModel(), &Model);
  EXPECT_EQ(player->GetOFPHandler(), n.GetHandlers()[0]);
  EXPECT_EQ(player->GetParent(), static_cast<TkvGraphicObject*>(Model.GetFreeVolume()));
  // the web application's video has a flame front: the fire starts hidden
  EXPECT_GT(n.GetVideoFile()->GetFireFrontTable().GetCount(), 0);
  EXPECT_FALSE(n.ActShowFire->isChecked());
  EXPECT_FALSE(player->GetFire()->GetVisible());
  EXPECT_EQ(n.LabelMaxTime->text(), "00:59");
  EXPECT_EQ(n.TrackBar->minimum(), 0);
  EXPECT_EQ(n.TrackBar->maximum(), 59);
  EXPECT_EQ(Enabled(), (std::vector<bool>{false, true, true, false, true, true, true, true}));
  EXPECT_EQ(n.BtnPlay->Action(), n.ActPause);

  Seconds.clear();
  States.clear();
  Advance(70000);
  EXPECT_EQ(States, std::vector<int>{3});
  EXPECT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsPaused);
  EXPECT_TRUE(player->IsPaused());
  EXPECT_EQ(n.GetCurrentSecond(), 59);
  EXPECT_EQ(n.TrackBar->value(), 59);
  EXPECT_EQ(n.LabelCurrentTime->text(), "00:59");
  std::vector<int> every;
  // the first second came with the start, before the clock ran
  for (int s = player->GetFile()->GetFirstSecond() + 1; s <= 59; ++s) every.push_back(s);
  EXPECT_EQ(Seconds, every);
  EXPECT_EQ(n.BtnPlay->Action(), n.ActPlay);

  // play from the last second starts again at the first
  Click(n.BtnPlay);
  EXPECT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsPlaying);
  EXPECT_EQ(n.GetCurrentSecond(), 0);
  EXPECT_EQ(n.LabelCurrentTime->text(), "00:00");

  // the settings button opens its menu once there is a player
  QWidget* popup = nullptr;
  QTimer::singleShot(0, [&] {
    popup = QApplication::activePopupWidget();
    if (popup) popup->close();
  });
  QTest::mouseClick(n.BtnSettings, Qt::LeftButton, Qt::NoModifier, QPoint(4, n.BtnSettings->height() / 2));
  EXPECT_EQ(popup, static_cast<QWidget*>(n.NavigatorMenu));

  // the legend of the hazard shown: ranges 1 .. 15 of the stand-in's 16
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* legend = qobject_cast<TkvFormPolVideoLegend*>(QApplication::activeModalWidget());
    ASSERT_NE(legend, nullptr);
    shown = true;
    EXPECT_EQ(legend->LabelOFPName->text(), "Температура");
    EXPECT_EQ(legend->Ranges->count(), 15);
    QTest::mouseClick(legend->ButtonBar->bb_no, Qt::LeftButton);
  });
  n.ActShowLegend->trigger();
  EXPECT_TRUE(shown);

  Seconds.clear();
  Click(n.BtnStop);
  EXPECT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsIdle);
  EXPECT_EQ(n.GetVideoFile(), nullptr);
  EXPECT_EQ(n.GetPlayer(), nullptr);
  EXPECT_EQ(Seconds, std::vector<int>{-1});
  EXPECT_EQ(n.LabelCurrentTime->text(), "00:00");
  EXPECT_EQ(n.LabelMaxTime->text(), "00:00");
  EXPECT_FALSE(n.TrackBar->isEnabled());
  EXPECT_EQ(n.GetCurrentSecond(), -1);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join("\n").toStdString();
}

TEST_F(PolVideoNavigatorServer, RebuiltVideoShowsFireAndPlaysAtTheSpeedChosenBefore) {
  Fill();
  {
    // on disk but damaged: opening builds it again from the server's tables
    QFile damaged(Target());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("damaged");
  }
  Model.GetParams()->dx = 0.5;
  Model.GetParams()->dy = 0.25;
  Model.GetParams()->dz = 2.0;
  TFr_kv_PolVideoNavigator& n = *Navigator;
  n.ActSpeed50->trigger();  // from the menu, before playing
  Click(n.BtnPlay);
  ASSERT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsPlaying);
  EXPECT_TRUE(FDownloadQuestions.isEmpty());
  TkvPolVideoPlayer* player = n.GetPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(n.GetVideoFile()->GetFireFrontTable().GetCount(), 0);
  EXPECT_TRUE(n.ActShowFire->isChecked());
  EXPECT_TRUE(player->GetFire()->GetVisible());
  EXPECT_FLOAT_EQ(player->GetSpeed(), 0.5f);
  EXPECT_EQ(player->GetCellSize(0), 0.5);
  EXPECT_EQ(player->GetCellSize(1), 0.25);
  EXPECT_EQ(player->GetCellSize(2), 2.0);

  // half speed: a second of the video takes two
  const int start = player->GetSecond();
  Advance(1900);
  EXPECT_EQ(player->GetSecond(), start);
  Advance(100);
  EXPECT_EQ(player->GetSecond(), start + 1);
  Advance(2000);
  EXPECT_EQ(player->GetSecond(), start + 2);

  // the switches reach the player
  n.ActShowFire->trigger();
  EXPECT_FALSE(player->GetFire()->GetVisible());
  n.ActShowOnlyCriticalOFP->trigger();
  EXPECT_TRUE(player->GetShowOnlyCritical());
  n.ActSpeed200->trigger();
  EXPECT_FLOAT_EQ(player->GetSpeed(), 2.0f);
  QTest::keyClick(n.OFP->ComboBox(), Qt::Key_Down);
  QTest::keyClick(n.OFP->ComboBox(), Qt::Key_Down);
  EXPECT_EQ(n.OFP->GetItemIndex(), 2);
  EXPECT_EQ(player->GetOFPHandler(), n.GetHandlers()[2]);

  // paused, the 3D view moves the time
  Click(n.BtnPlay);
  EXPECT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsPaused);
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false, false, true, true, true, true}));
  n.SetSecond(30);
  EXPECT_EQ(n.GetCurrentSecond(), 30);
  EXPECT_EQ(n.TrackBar->value(), 30);
  EXPECT_EQ(n.LabelCurrentTime->text(), "00:30");
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&n), QStringLiteral("polvideo_navigator_paused")));
  // and so does the user on the track bar
  n.TrackBar->setValue(12);
  EXPECT_EQ(n.GetCurrentSecond(), 12);
  EXPECT_EQ(n.LabelCurrentTime->text(), "00:12");
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join("\n").toStdString();
}

TEST_F(PolVideoNavigatorServer, NoVideoOnTheServerSaysSo) {
  // nothing computed for the calculation: no video to fetch
  Click(Navigator->BtnPlay);
  EXPECT_EQ(Navigator->GetState(), TFr_kv_PolVideoNavigator::nsIdle);
  EXPECT_EQ(Navigator->GetDownload(), nullptr);
  EXPECT_EQ(Navigator->GetProgressBar(), nullptr);
  EXPECT_TRUE(FDownloadQuestions.isEmpty());
  EXPECT_EQ(FInfos, QStringList{"Отсутствуют данные для отображения."});
  EXPECT_TRUE(States.empty());
}

TEST_F(PolVideoNavigatorServer, ClosingTheNavigatorFreesItsDownload) {
  Fill();
  const QDir data(KvApplication()->DataFolder());
  const QStringList before = data.entryList(QDir::Files);
  Click(Navigator->BtnPlay);
  ASSERT_EQ(Navigator->GetState(), TFr_kv_PolVideoNavigator::nsDownloading);
  Navigator.reset();
  QElapsedTimer settle;
  settle.start();
  WaitFor([&] { return settle.elapsed() > 1000; });
  // the download's own file is gone; the video stays only when it was whole in time
  QStringList after = data.entryList(QDir::Files);
  after.removeAll(Model.ID() + ".pmv");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join("\n").toStdString();
}

// Mend: another model takes the running download with it; its end, already on its way,
// neither plays nor starts a download of the new model's video.
TEST_F(PolVideoNavigatorServer, AnotherModelLeavesTheDownloadBehind) {
  Fill();
  TFr_kv_PolVideoNavigator& n = *Navigator;
  Click(n.BtnPlay);
  ASSERT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsDownloading);
  ASSERT_NE(n.GetDownload(), nullptr);
  // the download's messages so far stay queued, as they would behind a user's click
  TkvPolModel other;
  other.SetID(QStringLiteral("5b1f0c3e-0000-4000-8000-00000000b002"));
  n.SetModel(&other);
  EXPECT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsIdle);
  EXPECT_EQ(n.GetDownload(), nullptr);
  EXPECT_EQ(n.GetProgressBar(), nullptr);
  QElapsedTimer settle;
  settle.start();
  WaitFor([&] { return settle.elapsed() > 1500; });
  EXPECT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsIdle);
  EXPECT_EQ(n.GetVideoFile(), nullptr);
  EXPECT_EQ(FDownloadQuestions.size(), 1);
  EXPECT_TRUE(FInfos.isEmpty()) << FInfos.join("\n").toStdString();
  n.SetModel(nullptr);
}

}  // namespace polvideonavigator_server_test
