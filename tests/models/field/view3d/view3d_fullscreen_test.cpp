// Full screen: the button posts the request, the frame moves into a borderless maximized
// modal form, Esc brings it back to its place in the editor's page (a layout's slot or a
// tab) with its scene still drawn; and the saved screenshot of the frame.

#include "kv_view3d_fixture.h"

#include "models/field/calc/kv_polmodelparams.h"
#include "support/kv_test_widgets.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace view3d_fullscreen_test {

using kvview3dtest::Tolerance;
using kvview3dtest::View3D;

// The host's children go before the fixture's frame would: the frame leaves the host first.
struct TDetach {
  QWidget* Frame;
  ~TDetach() {
    if (Frame) Frame->setParent(nullptr);
  }
};

struct TFullScreenSeen {
  bool Shown = false;
  bool Frameless = false;
  bool Maximized = false;
  bool FrameInside = false;
  bool FullScreen = false;
  QString RestoreHint;
  int DrawnPixels = 0;
};

TEST_F(View3D, FullScreenAndEscBackToTheEditorsPage) {
  for (const bool asTab : {false, true}) {
    SCOPED_TRACE(asTab ? "a tab of a page control" : "a slot of a layout");
    QWidget host;
    host.resize(1000, 700);
    auto* layout = new QVBoxLayout(&host);
    QTabWidget* tabs = nullptr;
    Frame = std::make_unique<Tfr_kv_PolMapView3D>();
    TDetach detach{Frame.get()};
    if (asTab) {
      tabs = new QTabWidget(&host);
      tabs->addTab(new QLabel(QStringLiteral("план")), QStringLiteral("2D"));
      tabs->addTab(Frame.get(), QStringLiteral("3D"));
      tabs->addTab(new QLabel(QStringLiteral("отчёт")), QStringLiteral("Отчёт"));
      tabs->setCurrentIndex(1);
      tabs->setTabToolTip(1, QStringLiteral("трёхмерный вид"));
      layout->addWidget(tabs);
    } else {
      layout->addWidget(new QLabel(QStringLiteral("выше")));
      layout->addWidget(Frame.get(), 1);
      layout->addWidget(new QLabel(QStringLiteral("ниже")));
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    BindBuilding({1, 2, 2, 4, 3, false});
    const QImage before = Picture();
    const QRect geometry = Frame->geometry();
    // the editor takes a page change for the user leaving the 3D page (the video stops)
    int pageChanges = 0;
    if (tabs) QObject::connect(tabs, &QTabWidget::currentChanged, [&] { ++pageChanges; });
    // nor does the move into the form count as the focus leaving the frame
    Window()->setFocus();

    TFullScreenSeen seen;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!form || !form->isVisible()) return;
      poll.stop();
      kvtest::FailIfStillOpen(form, QStringLiteral("full-screen form"), 20000);
      seen.Shown = form == Frame->GetFullScreenForm();
      seen.Frameless = form->windowFlags().testFlag(Qt::FramelessWindowHint);
      seen.Maximized = form->windowState().testFlag(Qt::WindowMaximized);
      seen.FrameInside = Frame->window() == form;
      seen.FullScreen = Frame->GetFullScreen();
      seen.RestoreHint = Frame->BtnScreenSize->toolTip();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
      QTest::qWait(50);
      const QImage inside = Picture();
      seen.DrawnPixels = inside.width() * inside.height() - Count(inside, qRgb(0, 0, 0), 0);
      // the focus may be in the scene, which takes Esc itself
      Window()->setFocus();
      QTest::keyClick(Window(), Qt::Key_Escape);
    });
    poll.start();
    QTest::mouseClick(Frame->BtnScreenSize, Qt::LeftButton);
    // the request is posted: nothing moved yet
    EXPECT_FALSE(Frame->GetFullScreen());
    EXPECT_EQ(Frame->ScreenMenuItem(), Frame->ActRestoreScreen);
    for (int i = 0; i < 200 && !seen.Shown; ++i) QTest::qWait(20);
    QApplication::processEvents();

    EXPECT_TRUE(seen.Shown);
    EXPECT_TRUE(seen.Frameless);
    EXPECT_TRUE(seen.Maximized);
    EXPECT_TRUE(seen.FrameInside);
    EXPECT_TRUE(seen.FullScreen);
    EXPECT_EQ(seen.RestoreHint, QStringLiteral("Восстановить размер окна (Esc)"));
    EXPECT_GT(seen.DrawnPixels, 1000);
    // back in its place, unchanged
    EXPECT_FALSE(Frame->GetFullScreen());
    EXPECT_EQ(Frame->GetFullScreenForm(), nullptr);
    EXPECT_EQ(Frame->window(), &host);
    if (asTab) {
      EXPECT_EQ(tabs->count(), 3);
      EXPECT_EQ(tabs->indexOf(Frame.get()), 1);
      EXPECT_EQ(tabs->tabText(1), QStringLiteral("3D"));
      EXPECT_EQ(tabs->currentIndex(), 1);
      EXPECT_EQ(tabs->tabToolTip(1), QStringLiteral("трёхмерный вид"));
      EXPECT_EQ(pageChanges, 0);
    } else {
      EXPECT_EQ(layout->indexOf(Frame.get()), 1);
      EXPECT_EQ(layout->stretch(1), 1);
    }
    QApplication::processEvents();
    EXPECT_TRUE(Frame->isVisible());
    EXPECT_EQ(Frame->geometry(), geometry);
    EXPECT_EQ(Frame->ScreenMenuItem(), Frame->ActFullScreen);
    EXPECT_EQ(Frame->BtnScreenSize->toolTip(), QStringLiteral("Развернуть на весь экран"));
    EXPECT_TRUE(Frame->BtnScreenSize->text().isEmpty());
    // the scene draws as before: its OpenGL resources came along
    EXPECT_TRUE(kvtest::DiffImages(Picture(), before, Tolerance()).Differing <= before.width() * before.height() / 500);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    // the restore action outside full screen changes nothing
    Frame->ActRestoreScreenExecute();
    EXPECT_EQ(Frame->ScreenMenuItem(), Frame->ActFullScreen);
    detach.Frame = nullptr;
    Frame->setParent(nullptr);
    Frame.reset();
  }
}

// The frame as the editor shows it after a failed preparation of the video: the red text and
// the restart button in its tool bar, the model and its lists.
TEST_F(View3D, FrameScreenshot) {
  ShowFrame(1000, 720);
  kvInt value;
  value.SetValue(3);
  Model->SetStatus(value);
  Model->SetIdStage(value);
  value.SetValue(120);
  Model->SetIdStageVideo(value);
  Frame->SetCalculation(Model.get());
  // the drawing through a free volume on the test's clock: the membranes blink at a set phase
  BindBuilding({1, 2, 2, 4, 3, true});
  Volume->Tick = 500;
  Frame->UpdateVideoStatus(Model.get());
  ASSERT_TRUE(Frame->LabelVideoStatus->isVisible());
  EXPECT_TRUE(Frame->BtnRestartVideo->isVisible());
  EXPECT_EQ(Frame->LabelVideoStatus->text(), QStringLiteral("Произошла ошибка при создании ОФП 3D"));
  EXPECT_EQ(Frame->LabelVideoStatus->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  Picture();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Frame.get()), QStringLiteral("view3d_frame"), Tolerance()));
  QStringList clipped = kvtest::ClippedTexts(Frame->ToolBarPanel);
  EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
  // the player in the tool bar instead fits too
  value.SetValue(8);
  Model->SetIdStageVideo(value);
  Frame->UpdateVideoStatus(Model.get());
  kvtest::Snapshot(Frame.get());
  ASSERT_TRUE(Frame->Video->isVisible());
  clipped = kvtest::ClippedTexts(Frame->ToolBarPanel);
  EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
}

}  // namespace view3d_fullscreen_test
