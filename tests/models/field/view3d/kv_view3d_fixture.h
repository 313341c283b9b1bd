#pragma once
// The field model's 3D page under Xvfb (xcb): the frame shown in a window of its own over a
// calculation whose drawing a test fills, message boxes answered and recorded, and the
// scene's picture read from its OpenGL child.

#include "../drawing/kv_politems_testutil.h"
#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_fr_polmapview3d.h"
#include "models/field/ui/kv_polsceneview3d.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_polbuilding.h"
#include "support/kv_test_widgets.h"

#include <QApplication>
#include <QOpenGLWidget>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace kvview3dtest {

// The 3D pictures differ a little between drivers at edges.
inline kvtest::ImageTolerance Tolerance() {
  kvtest::ImageTolerance tolerance;
  tolerance.Channel = 24;
  tolerance.Fraction = 0.002;
  tolerance.MaxCluster = 12;
  return tolerance;
}

// The blink's clock is the test's.
class TClockFreeVolume : public TkvPolFreeVolume {
public:
  using TkvPolFreeVolume::TkvPolFreeVolume;
  qint64 Tick = 0;

protected:
  qint64 GetTickMs() const override { return Tick; }
};

struct TGraphicFree {
  void operator()(TkvGraphicObject* object) const { TkvGraphicObject::Free(object); }
};

class View3D : public ::testing::Test {
protected:
  static void SetUpTestSuite() { KvInstallOGLGraphics(); }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    kvpoltest::EnsureFontManager();
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    TkvPolFreeVolume::SetErrorPresenter([this](const QString& text) { Errors << text; });
    Model = std::make_unique<TkvPolModel>();
    Model->GetMap()->GetFloors()->AddItem();
  }
  void TearDown() override {
    Frame.reset();
    Volume.reset();
    Model.reset();
    TkvPolFreeVolume::SetErrorPresenter(nullptr);
    SetKvMessageAnswerer(FOldAnswerer);
  }

  // The frame in a window of the given size, shown.
  void ShowFrame(int width = 640, int height = 420) { ShowFrame(std::make_unique<Tfr_kv_PolMapView3D>(), width, height); }
  void ShowFrame(std::unique_ptr<Tfr_kv_PolMapView3D> frame, int width, int height) {
    Frame = std::move(frame);
    Frame->resize(width, height);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    QApplication::processEvents();
  }
  TkvPolMap* Map() const { return Model->GetMap(); }
  TkvScene* Scene() const { return Frame->GetScene(); }
  TkvSceneWindow* Window() const { return Frame->GetSceneWindow(); }
  TkvPolSceneView3D* View() const { return Frame->GetSceneView(); }

  // A drawing of the generated building, built by a free volume on the test's clock, which
  // the frame shows (no calculation: the pictures need only the drawing).
  void BindBuilding(const kvtest::TPolBuildingPlan& plan) {
    kvtest::TPolBuilding(Map()).Build(plan);
    Volume.reset(KvNewGraphic<TClockFreeVolume>(Map()));
    Volume->BuildModel();
    Frame->SetMap(Volume.get());
    Frame->FitCameraToModel(false);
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
  // Pixels near the colour (each channel within tolerance).
  static int Count(const QImage& image, QRgb colour, int tolerance = 40) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
            std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
          ++n;
      }
    return n;
  }

  std::unique_ptr<TkvPolModel> Model;
  std::unique_ptr<TClockFreeVolume, TGraphicFree> Volume;
  std::unique_ptr<Tfr_kv_PolMapView3D> Frame;
  QStringList Errors;
  QStringList Infos;
  QStringList Questions;
  bool AnswerYes = true;

private:
  TkvMessageAnswerer FOldAnswerer;
};

}  // namespace kvview3dtest
