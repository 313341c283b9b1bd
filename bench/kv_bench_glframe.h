#pragma once
// One frame of an OpenGL benchmark: a scene drawing a model on an off-screen pbuffer, zoomed
// to a rectangle, white behind; the shared context with the program's OpenGL fonts.

#include <GL/gl.h>

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "kv_bench_gl.h"

namespace kvbench {

// SharedGLApp with the OpenGL font manager installed once.
template <class TApp = QGuiApplication>
bool SharedGLAppWithFonts() {
  static const bool ready = [] {
    if (!SharedGLApp<TApp>()) return false;
    InstallAppFontManager(new TkvOGLFontManager());
    return true;
  }();
  return ready;
}

struct TGLFrame {
  TGLFrame(int width, int height) {
    Ready = Target.Create(nullptr, width, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, height);
    Scene.SetGLTarget(&Target);
    Scene.SetViewportSize(width, height);
    Scene.SetBackgroundColor(0xFFFFFF);
  }
  ~TGLFrame() {
    Scene.SetModelObject(nullptr);
    Scene.SetGLTarget(nullptr);
  }
  TGLFrame(const TGLFrame&) = delete;
  TGLFrame& operator=(const TGLFrame&) = delete;
  void Show(TkvGraphicObject* model, const TPoint3& low, const TPoint3& high) {
    Scene.SetModelObject(model);
    Scene.ZoomToRect(low, high);
  }
  void Draw() {
    Target.MakeCurrent();
    Scene.Paint();
    glFinish();
  }
  TkvPBuffer Target;
  TkvOGLScene Scene;
  bool Ready = false;
};

}  // namespace kvbench
