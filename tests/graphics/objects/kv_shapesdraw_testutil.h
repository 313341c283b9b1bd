#pragma once
// A pbuffer-backed OpenGL scene for pixel tests of drawn objects under Xvfb: 400 x 200
// pixels over (-10, -5) .. (10, 5), 20 pixels per unit, y up; pixel (200, 100) is the origin.

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kvshapesdraw {

// Before the application object: the scenes share their textures.
inline const bool KShareContexts = [] {
  KvEnableSharedGLContexts();
  return true;
}();

inline bool HasGL() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

class ShapesDraw : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HasGL()) GTEST_SKIP() << "no OpenGL on this platform (run under Xvfb with xcb)";
    ASSERT_TRUE(Target.Create(nullptr, 400, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, 200));
    Scene.SetGLTarget(&Target);
    Scene.SetViewportSize(400, 200);
    Scene.SetExtents2D(20, 10);
    Scene.SetBackgroundColor(0xFFFFFF);
    Root = KvNewGraphic<TkvGraphicObject>();
    Scene.SetModelObject(Root);
  }
  void TearDown() override {
    if (!Root) return;
    Scene.SetModelObject(nullptr);
    Scene.SetGLTarget(nullptr);
    TkvGraphicObject::Free(Root);
  }
  template <class T>
  T* Add() {
    T* o = KvNewGraphic<T>(Root);
    o->SetParent(Root);
    return o;
  }
  QImage Picture() {
    EXPECT_TRUE(Target.MakeCurrent());
    Scene.Paint();
    return KvReadFramebuffer(400, 200);
  }
  static int Column(double x) { return int(200 + x * 20); }
  static int Row(double y) { return int(100 - y * 20); }
  static bool Near(QRgb c, QRgb expected, int tolerance) {
    return std::abs(qRed(c) - qRed(expected)) <= tolerance && std::abs(qGreen(c) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(c) - qBlue(expected)) <= tolerance;
  }
  // Pixels of the colour within a tolerance in the rectangle [x0, x1] x [y0, y1].
  static int CountNear(const QImage& picture, QRgb colour, int tolerance, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(picture.height() - 1, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(picture.width() - 1, x1); ++x)
        if (Near(picture.pixel(x, y), colour, tolerance)) ++n;
    return n;
  }

  TkvPBuffer Target;
  TkvOGLScene Scene;
  TkvGraphicObject* Root = nullptr;
};

}  // namespace kvshapesdraw
