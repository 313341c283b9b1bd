#include "graphics/objects/gui/kv_oglscenewidget.h"

#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglfont.h"

#include <QMenu>  // the window header holds a QPointer<QMenu>
#include <QOpenGLContext>

TkvOGLSceneWidget::TkvOGLSceneWidget(TkvSceneWindow* window, TkvOGLScene* scene) : QOpenGLWidget(window), FScene(scene) {
  setFormat(KvSceneSurfaceFormat(false));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

TkvOGLSceneWidget::~TkvOGLSceneWidget() {
  // the base destroys the context, whose signal must not reach this class any more
  if (context()) disconnect(context(), nullptr, this, nullptr);
  Unbind();
}

bool TkvOGLSceneWidget::MakeGLCurrent() {
  if (!context() || !isValid()) return false;
  makeCurrent();
  return QOpenGLContext::currentContext() == context();
}

void TkvOGLSceneWidget::Unbind() {
  if (!FScene || FScene->GetGLTarget() != this) return;
  // the scene makes the context current itself while it deletes its names
  FScene->SetGLTarget(nullptr);
}

void TkvOGLSceneWidget::initializeGL() {
  // a new top-level window gives the widget a new context: the old one's names go first
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { Unbind(); }, Qt::DirectConnection);
  if (FScene) FScene->SetGLTarget(this);
}

void TkvOGLSceneWidget::paintGL() {
  if (FScene) FScene->Redraw(true);
}

void KvInstallOGLGraphics() {
  KvSceneSurfaceFactory() = [](TkvSceneWindow* window, TkvScene* scene) -> QWidget* {
    auto* ogl = dynamic_cast<TkvOGLScene*>(scene);
    // offscreen there is no shared context and no OpenGL widget may be made
    if (!ogl || !CreateSharedGLContext()) return nullptr;
    return new TkvOGLSceneWidget(window, ogl);
  };
  KvGraphicsHooks().FontManager = [](bool install) {
    static TkvOGLFontManager* manager = nullptr;
    static bool installed = false;
    if (!manager) manager = new TkvOGLFontManager();
    if (install && !installed) {
      InstallAppFontManager(manager);
      installed = true;
    }
  };
}
