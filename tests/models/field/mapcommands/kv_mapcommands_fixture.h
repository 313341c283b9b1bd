#pragma once
// The map-view frame under Xvfb (xcb) over a field-model drawing of its own with two floors
// (levels 0 and 3, the first current), showing (-15, -15) .. (15, 15): commands started as
// the plan editor starts them, mouse and keys at drawing coordinates, message boxes and
// questions answered and recorded, beeps counted.

#include "../drawing/kv_polmap_testutil.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_polmapcommands.h"
#include "support/kv_test_messages.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QTest>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace kvmapcmdtest {

// Refusals of the commands below, counted instead of sounded (read after the command is gone).
inline int GBeeps = 0;

template <class C>
class TBeepCounting : public C {
public:
  using C::C;
  void Beep() override { ++GBeeps; }
};

// What a creator saw and was told, kept beyond the creator (which dies with its command).
struct TCreatorLog {
  int Created = 0;
  int Cancelled = 0;
  bool Destroyed = false;
  std::vector<TPoint3> Points;
  TkvPolLayer* LastEditFloor = nullptr;
};

class TRecordingCreator : public TkvPolObjectCreator {
public:
  explicit TRecordingCreator(TCreatorLog* log, bool closed = true, int minPoints = 3, int maxPoints = 0) : FLog(log) {
    Closed = closed;
    MinPoints = minPoints;
    MaxPoints = maxPoints;
  }
  ~TRecordingCreator() override { FLog->Destroyed = true; }
  void CreateObject(TkvPolCustomAddObjectCommand* command) override {
    ++FLog->Created;
    FLog->Points = command->OutlinePoints();
    FLog->LastEditFloor = command->GetDrawing()->GetLastEdit().GetFloor();
  }
  void Cancelled() override { ++FLog->Cancelled; }

private:
  TCreatorLog* FLog;
};

class MapCommandsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    KvgRegisterEngineClasses();
  }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
    GBeeps = 0;
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    Map.reset(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test")));
    Ground = AddFloor(0, QStringLiteral("Этаж 1"));
    Upper = AddFloor(3, QStringLiteral("Этаж 2"));
    Map->GetFloors()->SetCurrent(Ground);
    View = std::make_unique<Tfr_kv_MapView>();
    View->resize(400, 430);
    View->SetMap(Map.get());
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    View->activateWindow();
    QApplication::processEvents();
    Scene()->SetExtents2D(30, 30);
    TkvPoint centre;
    centre.SetXYZ(0, 0, 0);
    Scene()->SetCenterPoint(&centre);
    Window()->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    View.reset();
    Map.reset();
    SetKvMessageAnswerer(FOldAnswerer);
  }

  TkvPolLayer* AddFloor(double level, const QString& name) {
    auto* floor = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
    floor->SetLevel(level);
    floor->SetName(name);
    return floor;
  }

  // Started as the editor starts it: bound to the drawing, then run by the frame.
  template <class C>
  C* Start(C* command) {
    command->SetDrawing(Map.get());
    View->SetGraphicCommand(command);
    return command;
  }
  // Only a running command may be read: an ended one is destroyed.
  bool Running(const TkvGraphicCommand* command) const { return command && View->GetGraphicCommand() == command; }

  TkvScene* Scene() const { return View->GetScene(); }
  TkvSceneWindow* Window() const { return View->GetSceneWindow(); }
  // A click lands within a pixel or so.
  double Pixel() const { return 1.5 * Scene()->PixelsToScene(1.0); }
  QString Prompt() const { return View->CommandHintLabel->text().section(QLatin1Char('\r'), 0, 0); }

  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    Scene()->SceneToScreen(&p, window);
    return window;
  }
  void MoveTo(double x, double y) {
    const QPoint at = At(x, y);
    QMouseEvent event(QEvent::MouseMove, at, Window()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &event);
    QApplication::processEvents();
  }
  void ClickAt(double x, double y) {
    MoveTo(x, y);
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, At(x, y));
    QApplication::processEvents();
  }
  // The scene as its OpenGL child shows it after a paint.
  QImage Picture() {
    Scene()->Redraw(true);
    QApplication::processEvents();
    auto* surface = qobject_cast<QOpenGLWidget*>(Window()->GetSurfaceChild());
    if (!surface) {
      ADD_FAILURE() << "the scene window has no OpenGL child";
      return QImage();
    }
    return surface->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  QRgb PixelAt(const QImage& picture, double x, double y) const {
    const QPoint at = Window()->GetSurfaceChild()->mapFrom(Window(), At(x, y));
    return picture.pixel(at);
  }
  void Escape() {
    QTest::keyClick(Window(), Qt::Key_Escape);
    QApplication::processEvents();
  }

  std::unique_ptr<TkvPolMap, kvpoltest::TFreeMap> Map;
  TkvPolLayer* Ground = nullptr;
  TkvPolLayer* Upper = nullptr;
  std::unique_ptr<Tfr_kv_MapView> View;
  QStringList Errors;
  QStringList Infos;
  QStringList Questions;
  bool AnswerYes = true;

private:
  TkvMessageAnswerer FOldAnswerer;
};

inline void ExpectNear(const TPoint3& p, double x, double y, double z, double tolerance) {
  EXPECT_NEAR(p.X, x, tolerance);
  EXPECT_NEAR(p.Y, y, tolerance);
  EXPECT_NEAR(p.Z, z, 1e-9);
}

}  // namespace kvmapcmdtest
