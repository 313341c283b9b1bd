/*
 * Builds a live scene, window and drawing for each test and takes them down again. Tests put boxes
 * into the drawing with AddBox, turn scene coordinates into mouse pixels with Px, and read a box's
 * counter to see how often it was notified.
 */
#pragma once
// An OpenGL scene in a shown 200 × 200 scene window under Xvfb (xcb), showing
// (-100, -100) .. (100, 100) at one unit a pixel, with a drawing as its model.

#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_map.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglscene.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace kvmapviewtest {

// A filled axis-parallel rectangle, counting its change notifications.
class TBox : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  QString ClassName() const override { return QStringLiteral("TBox"); }
  // A plain field: assigning it runs no code, so Changes does not move by itself.
  TRect2 Rect{-10, -10, 10, 10};
  int Changes = 0;

protected:
  void DoDraw(TkvScene* scene) override {
    scene->SetBrushColorOpaque(0x0000FF);
    scene->FillRect(Rect);
  }
  // Two opposite corners are enough for an axis-parallel rectangle: the default gives (-10, -10)
  // and (10, 10).
  bool CalcPointsBounds(TkvBounds& bounds) override {
    bounds.Add(TPoint3(Rect.X1, Rect.Y1, 0));
    bounds.Add(TPoint3(Rect.X2, Rect.Y2, 0));
    return true;
  }
  void DoChanged() override { ++Changes; }
};

class OGLWindowFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() { KvInstallOGLGraphics(); }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "no shared OpenGL context: run under Xvfb with QT_QPA_PLATFORM=xcb";
    Scene = std::make_unique<TkvOGLScene>();
    Window = std::make_unique<TkvSceneWindow>();
    Window->resize(200, 200);
    Window->SetScene(Scene.get());
    Scene->SetBackgroundColor(0xFFFFFF);
    Scene->SetExtents2D(200, 200);
    Map = KvNewGraphic<TkvMap>(nullptr);
    Map->SetScene(Scene.get());
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->activateWindow();
    Window->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    Window.reset();
    // GoogleTest runs TearDown even when an assertion ended SetUp early, so Map may still be null
    // here. The drawing lets go of the scene before either is destroyed.
    if (Map) Map->SetScene(nullptr);
    TkvGraphicObject::Free(Map);
    Scene.reset();
  }

  // Window pixel of a scene point.
  static QPoint Px(double x, double y) { return QPoint(int(x + 100), int(100 - y)); }

  TBox* AddBox(const TRect2& rect) {
    TBox* box = KvNewGraphic<TBox>(Map);
    box->Rect = rect;
    box->SetParent(Map);
    return box;
  }

  std::unique_ptr<TkvOGLScene> Scene;
  std::unique_ptr<TkvSceneWindow> Window;
  TkvMap* Map = nullptr;
};

}  // namespace kvmapviewtest
