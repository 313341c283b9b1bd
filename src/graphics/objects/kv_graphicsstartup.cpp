/*
 * Gives start-up code access to the process-wide shared OpenGL context and to hooks that run
 * registration steps. Driver values are read through a short-lived context that shares with the
 * global one, and two of them are kept in a static record that later queries return. Sharing has
 * to be enabled before the application object exists, and the limits hold their defaults until the
 * shared context is first requested or they are set by hand.
 */
#include "graphics/objects/kv_graphicsstartup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstring>

void KvEnableSharedGLContexts() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

namespace {

struct TSharedLimits {
  // Marks the limits as settled, so that a later request neither repeats the driver query nor
  // overwrites values set by hand.
  bool Read = false;
  bool Npot = false;
  qint32 MaxTextureSize = 0;
};

TSharedLimits& SharedLimits() {
  static TSharedLimits limits;
  return limits;
}

// Runs read with a context of the shared group current on a throw-away surface (the
// shared context itself may be current elsewhere); the previous context comes back.
bool WithSharedGroupContext(QOpenGLContext* shared, const std::function<void(QOpenGLFunctions* gl)>& read) {
  QOpenGLContext* previous = QOpenGLContext::currentContext();
  // The surface is saved with the context because makeCurrent needs both to restore the earlier
  // state.
  QSurface* previousSurface = previous ? previous->surface() : nullptr;
  QOpenGLContext context;
  context.setShareContext(shared);
  context.setFormat(shared->format());
  QOffscreenSurface surface;
  surface.setFormat(shared->format());
  surface.create();
  const bool ok = context.create() && context.makeCurrent(&surface);
  if (ok) {
    read(context.functions());
    // Released before the restore below and before the local surface and context are destroyed at
    // the end of the function.
    context.doneCurrent();
  }
  // Runs after a failed attempt too, so the caller gets its own context back either way.
  if (previous) previous->makeCurrent(previousSurface);
  return ok;
}

}  // namespace

QOpenGLContext* CreateSharedGLContext() {
  // the offscreen platform draws no OpenGL; asking it would only print warnings
  if (!QGuiApplication::instance() || QGuiApplication::platformName() == QLatin1String("offscreen")) return nullptr;
  QOpenGLContext* shared = QOpenGLContext::globalShareContext();
  TSharedLimits& limits = SharedLimits();
  if (shared && !limits.Read) {
    // Set before the attempt: if no context can be made current, the limits stay false and 0 and
    // later calls do not try again.
    limits.Read = true;
    WithSharedGroupContext(shared, [&limits](QOpenGLFunctions* gl) {
      limits.Npot = KvHasGLExtension(reinterpret_cast<const char*>(gl->glGetString(GL_EXTENSIONS)),
                                     "GL_ARB_texture_non_power_of_two");
      GLint size = 0;
      gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
      limits.MaxTextureSize = size;
    });
  }
  return shared;
}

bool KvSharedGLNpot() { return SharedLimits().Npot; }

qint32 KvSharedGLMaxTextureSize() { return SharedLimits().MaxTextureSize; }

void KvSetSharedGLLimits(bool npot, qint32 maxTextureSize) {
  SharedLimits() = {true, npot, maxTextureSize};
}

bool KvHasGLExtension(const char* extensions, const char* name) {
  if (!extensions || !*extensions || !name || !*name) return false;
  const char* found = std::strstr(extensions, name);
  if (!found) return false;
  // The match lies inside the text, so this index reaches at most the closing zero. For the name
  // "GL_A", the text "GL_AB" gives 'B' here and is refused, while "GL_A GL_C" gives a space and is
  // accepted.
  const char after = found[std::strlen(name)];
  return after == ' ' || after == '\0';
}

TkvGraphicsHooks& KvGraphicsHooks() {
  // Built on first use, so a hook can be installed even from another file's static initialiser.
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
  // The result is also false when a shared context exists but the temporary one cannot be made
  // current; the three strings are then left untouched.
  return WithSharedGroupContext(shared, [&](QOpenGLFunctions* gl) {
    const auto text = [gl](GLenum name) {
      return QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(name)));
    };
    version = text(GL_VERSION);
    vendor = text(GL_VENDOR);
    renderer = text(GL_RENDERER);
  });
}
