#include "graphics/objects/kv_graphicsstartup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

void KvEnableSharedGLContexts() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

QOpenGLContext* CreateSharedGLContext() {
  // the offscreen platform draws no OpenGL; asking it would only print warnings
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return nullptr;
  return QOpenGLContext::globalShareContext();
}

TkvGraphicsHooks& KvGraphicsHooks() {
  static TkvGraphicsHooks hooks;
  return hooks;
}

void GetOGLFontManager(bool initialise) {
  if (KvGraphicsHooks().FontManager) KvGraphicsHooks().FontManager(initialise);
}

void RegisterStandardObjects() {
  if (KvGraphicsHooks().StandardObjects) KvGraphicsHooks().StandardObjects();
}

void RegisterPropertyEditors() {
  if (KvGraphicsHooks().PropertyEditors) KvGraphicsHooks().PropertyEditors();
}

bool ReadSharedGLStrings(QString& version, QString& vendor, QString& renderer) {
  QOpenGLContext* shared = CreateSharedGLContext();
  if (!shared) return false;
  // a context of our own on a throw-away surface: the shared one may be current elsewhere
  QOpenGLContext context;
  context.setShareContext(shared);
  context.setFormat(shared->format());
  QOffscreenSurface surface;
  surface.setFormat(shared->format());
  surface.create();
  if (!context.create() || !context.makeCurrent(&surface)) return false;
  QOpenGLFunctions* gl = context.functions();
  const auto text = [gl](GLenum name) {
    return QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(name)));
  };
  version = text(GL_VERSION);
  vendor = text(GL_VENDOR);
  renderer = text(GL_RENDERER);
  context.doneCurrent();
  return true;
}
