// The windows a new user meets first stay on a small screen: the sign-up dialog, the login
// window and the main window (with the working directory open) on a 1366 × 768 screen at
// 144 dpi and on a 1016 × 700 one at 96. A screen is the offscreen platform's, set up for a
// process of its own: the test runs its cases again in a child process on each screen.
// Pictures go to the screenshots folder as screenfit_<screen>_*.png.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLockFile>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>

#include "core/gui/kv_appgui.h"
#include "core/kv_application.h"
#include "core/kv_appparams.h"
#include "shell/login/kv_f_login.h"
#include "shell/mainwindow/kv_f_main.h"
#include "shell/login/kv_f_registrform.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dialoghelpers.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_msgbox.h"

namespace mainform_test {
// The program's services and window layer (mainform_test.cpp).
void StartProgramLayers();
}  // namespace mainform_test

namespace screenfit_test {

// The smallest screens the program meets: at a large desktop font, and at the plain one.
struct TScreen {
  int Width, Height, Dpi;
};
constexpr TScreen Screens[] = {{1366, 768, 144}, {1016, 700, 96}};
const char* const ChildMark = "KV_SCREENFIT_CHILD";  // the index of the child's screen

bool InChild() { return qEnvironmentVariableIsSet(ChildMark); }

// The window lies inside the screen's work area, and so does every button it shows.
void ExpectOnScreen(QWidget* window, const QString& shot) {
  QApplication::processEvents();
  const QRect work = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_TRUE(work.contains(frame)) << shot.toStdString() << ": " << frame.x() << "," << frame.y() << " "
                                    << frame.width() << "x" << frame.height() << " on " << work.width() << "x"
                                    << work.height();
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(window) || b->window() != window) continue;
    const QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
    EXPECT_TRUE(window->rect().contains(r)) << shot.toStdString() << ": " << b->objectName().toStdString() << " "
                                            << b->text().toStdString() << " at " << r.x() << "," << r.y() << " "
                                            << r.width() << "x" << r.height();
  }
  kvtest::Snapshot(window).save(kvtest::ScreenshotDir() + QStringLiteral("/screenfit_") + shot + QStringLiteral(".png"));
}

// Centred on the work area, to the pixel the halving leaves.
void ExpectCentred(QWidget* window, const QString& shot) {
  const QRect work = window->screen()->availableGeometry();
  const QPoint offset = window->frameGeometry().center() - work.center();
  EXPECT_LE(std::abs(offset.x()), 1) << shot.toStdString();
  EXPECT_LE(std::abs(offset.y()), 1) << shot.toStdString();
}

// Runs this file's cases in a child on each small screen.
TEST(ScreenFit, WindowsFitSmallScreensAtLargeAndPlainFonts) {
  if (InChild()) GTEST_SKIP() << "the child runs the cases";
  // the children use the program's Data folder, as the main window's tests do (mainform_test.cpp)
  QLockFile serial(QDir::temp().filePath(QStringLiteral("kv_mainform_test.lock")));
  serial.setStaleLockTime(0);
  serial.lock();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (size_t i = 0; i < std::size(Screens); ++i) {
    const TScreen& screen = Screens[i];
    SCOPED_TRACE(QStringLiteral("%1 x %2 at %3 dpi").arg(screen.Width).arg(screen.Height).arg(screen.Dpi).toStdString());
    const QString config = dir.filePath(QStringLiteral("screen%1.json").arg(i));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, "
                              "\"width\": %1, \"height\": %2, \"logicalDpi\": %3, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(screen.Width)
                   .arg(screen.Height)
                   .arg(screen.Dpi)
                   .toUtf8());
    file.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QString::fromLatin1(ChildMark), QString::number(i));
    env.remove(QStringLiteral("KV_TEST_BATCH_DIR"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ScreenFitChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    if (!child.waitForFinished(240000)) {
      child.kill();
      child.waitForFinished();
      FAIL() << "the child did not end: " << child.readAll().toStdString();
    }
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 4 tests"))) << output.toStdString();
  }
}

class ScreenFitChild : public ::testing::Test {
protected:
  void SetUp() override {
    if (!InChild()) GTEST_SKIP() << "runs in the child of ScreenFit";
    mainform_test::StartProgramLayers();
    // no server here: what a window reports of it is closed, each after its own fit check
    FCloser.setInterval(20);
    QObject::connect(&FCloser, &QTimer::timeout, [this] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!modal || modal == FUnderTest || !modal->isVisible()) return;
      ExpectOnScreen(modal, FShot + QStringLiteral("report"));
      modal->reject();
    });
    FCloser.start();
    FOldAnswerer = SetKvMessageAnswerer([](TkvMessageKind, const QString&, const QString&,
                                           QMessageBox::StandardButtons) { return int(QMessageBox::No); });
    // Qt scales by dpi / 96: at 144 the windows see a screen of 911 × 512 of their pixels
    const TScreen& asked = Screens[qEnvironmentVariableIntValue(ChildMark)];
    FShot = QStringLiteral("%1x%2_").arg(asked.Width).arg(asked.Height);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->size(), QSize(qRound(asked.Width * 96.0 / asked.Dpi), qRound(asked.Height * 96.0 / asked.Dpi)));
    ASSERT_DOUBLE_EQ(screen->devicePixelRatio(), asked.Dpi / 96.0);
  }
  void TearDown() override {
    if (InChild()) SetKvMessageAnswerer(FOldAnswerer);
  }
  QTimer FCloser;
  QWidget* FUnderTest = nullptr;
  QString FShot;  // the screen's part of the pictures' names
  TkvMessageAnswerer FOldAnswerer;
};

TEST_F(ScreenFitChild, SignUpShowsItsButtons) {
  TF_kv_RegistrForm form;
  FUnderTest = &form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ExpectOnScreen(&form, FShot + QStringLiteral("signup"));
  EXPECT_TRUE(form.Buttons->BtnYes->isVisible());
  form.reject();
}

// Where it was kept, unless that place is off this screen (kept on a larger one) or was kept
// on another screen or at another scale, where its numbers meant another place: centred then.
TEST_F(ScreenFitChild, LoginIsCentredUnlessKeptOnThisScreen) {
  const QScreen* here = QGuiApplication::primaryScreen();
  const TkvPlacementScreen same = KvPlacementScreenOf(here);
  const TkvPlacementScreen otherScale{same.Work, same.Scale == 1 ? 1.5 : 1};  // the lead's 96 → 144 dpi
  const TkvPlacementScreen larger{QRect(0, 0, 1600, 1000), same.Scale};
  const struct {
    QPoint Kept;
    const TkvPlacementScreen* On;
    bool StaysThere;
  } cases[] = {{QPoint(20, 30), &same, true},
               {QPoint(1200, 700), &same, false},
               {QPoint(20, 30), &otherScale, false},
               {QPoint(20, 30), &larger, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1,%2 on %3 x %4 at %5")
                     .arg(c.Kept.x())
                     .arg(c.Kept.y())
                     .arg(c.On->Work.width())
                     .arg(c.On->Work.height())
                     .arg(c.On->Scale)
                     .toStdString());
    QWidget elsewhere;
    elsewhere.setGeometry(QRect(c.Kept, QSize(300, 200)));
    SaveFormPlacement(*KvApplication(), QStringLiteral("Tf_login"), &elsewhere);
    KvSavePlacementScreen(*KvApplication(), QStringLiteral("Tf_login"), *c.On);
    Tf_login form;
    FUnderTest = &form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ExpectOnScreen(&form, FShot + QStringLiteral("login"));
    if (c.StaysThere)
      EXPECT_LE((form.frameGeometry().topLeft() - c.Kept).manhattanLength(), 10);  // the frame aside
    else
      ExpectCentred(&form, FShot + QStringLiteral("login"));
    form.CloseExecute();
  }
}

// The welcome message of the first login, half the screen and centred, unless its place was
// kept on this screen: one kept at 96 dpi on the same desktop ran past the bottom at 144.
TEST_F(ScreenFitChild, WelcomeMessageCentredUnlessKeptOnThisScreen) {
  FCloser.stop();
  const QScreen* here = QGuiApplication::primaryScreen();
  const QRect work = here->availableGeometry();
  const TkvPlacementScreen same = KvPlacementScreenOf(here);
  const TkvPlacementScreen otherScale{same.Work, same.Scale == 1 ? 1.5 : 1};
  const QString key = QStringLiteral("KvDialog:Dialogs.Message.Html");
  const struct {
    const TkvPlacementScreen* On;
    bool StaysThere;
  } cases[] = {{&same, true}, {&otherScale, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.On->Scale);
    // kept low on the screen: on another scale the same numbers reach past its bottom
    QWidget elsewhere;
    elsewhere.setGeometry(QRect(QPoint(20, work.height() / 3), work.size() * 2 / 3));
    SaveFormPlacement(*KvApplication(), key, &elsewhere);
    KvSavePlacementScreen(*KvApplication(), key, *c.On);
    QRect shown;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!modal || !modal->isVisible()) return;
      poll.stop();
      ExpectOnScreen(modal, FShot + QStringLiteral("welcome"));
      shown = modal->frameGeometry();
      // centred by its own area, the frame round it
      const QPoint offset = modal->geometry().center() - work.center();
      if (!c.StaysThere) EXPECT_LE(offset.manhattanLength(), 10);
      modal->reject();
    });
    poll.start();
    bool dontShowAgain = false;
    ShowHtmlMessage(QStringLiteral("<p><b>Добро пожаловать!</b></p>"), &dontShowAgain);
    ASSERT_TRUE(shown.isValid());
    if (c.StaysThere)
      EXPECT_LE((shown.topLeft() - elsewhere.geometry().topLeft()).manhattanLength(), 40);  // the frame aside
    else
      EXPECT_LE(shown.height(), work.height() / 2 + 40);  // half the screen, with its frame
  }
  FCloser.start();
}

// Offline, so that the working directory opens at once; it is opened from the menu again.
TEST_F(ScreenFitChild, MainWindowWithTheWorkingDirectory) {
  KvApplication()->SetOfflineDirect(true);
  QFile::remove(Tf_kv_MainForm::TabsFilePath());
  QFile::remove(KvApplication()->DataFolder() + QStringLiteral("f_kv_MainForm_size"));
  auto form = std::make_unique<Tf_kv_MainForm>();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ASSERT_TRUE(form->Started());
  ExpectOnScreen(form.get(), FShot + QStringLiteral("main"));
  QAction* workDir = nullptr;
  for (QAction* top : form->menuBar()->actions())
    if (top->menu())
      for (QAction* item : top->menu()->actions())
        if (item->text() == QStringLiteral("Рабочий каталог")) workDir = item;
  ASSERT_NE(workDir, nullptr);
  workDir->trigger();
  QTest::qWait(100);
  ExpectOnScreen(form.get(), FShot + QStringLiteral("main_workdir"));
  // a page whose minimum is taller than the screen does not take the window past it
  auto* tabs = form->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  auto* tall = new QWidget;
  tall->setMinimumHeight(2000);
  tabs->setCurrentIndex(tabs->addTab(tall, QStringLiteral("Высокая страница")));
  QTest::qWait(100);
  ExpectOnScreen(form.get(), FShot + QStringLiteral("main_tall_page"));
  form->close();
  form.reset();
  KvApplication()->SetOfflineDirect(false);
}

}  // namespace screenfit_test
