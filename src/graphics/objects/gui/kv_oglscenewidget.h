#pragma once
// The OpenGL child of a scene window: it shows an OpenGL scene, drawing it in paintGL into
// the widget's framebuffer, and is the scene's target while its context lives. The window
// around it keeps the focus and gets the mouse events.

#include "graphics/objects/opengl/kv_oglscene.h"

#include <QOpenGLWidget>
#include <QPointer>

class TkvSceneWindow;

class TkvOGLSceneWidget : public QOpenGLWidget, public IkvGLTarget {
public:
  TkvOGLSceneWidget(TkvSceneWindow* window, TkvOGLScene* scene);
  // Unbinds the scene with the context current, so its names go in that context.
  ~TkvOGLSceneWidget() override;

  TkvOGLScene* GetScene() const { return FScene.data(); }

  // IkvGLTarget
  QOpenGLContext* GLContext() const override { return context(); }
  bool MakeGLCurrent() override;
  GLuint GLFramebuffer() const override { return defaultFramebufferObject(); }
  QSize GLFrameSize() const override { return size() * devicePixelRatio(); }

protected:
  void initializeGL() override;
  void paintGL() override;

private:
  void Unbind();

  QPointer<TkvOGLScene> FScene;
};

// The OpenGL drawing of the program: scene windows show OpenGL scenes in an OpenGL child
// where the platform has OpenGL (the raster path elsewhere, as offscreen), and the main
// window's first show installs the OpenGL font manager (once; a second request only
// answers). Called once before the main window.
void KvInstallOGLGraphics();
