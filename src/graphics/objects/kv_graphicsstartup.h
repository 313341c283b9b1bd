#pragma once
// What the program's start-up needs of the drawing layer: the one shared drawing context of
// the process and the registration steps of the drawing classes, which the drawing layer
// installs as hooks when it is built in.

#include <QString>

#include <functional>

class QOpenGLContext;

// Before the application object exists: lets every drawing context share its resources
// with the one global context.
void KvEnableSharedGLContexts();

// The process's shared drawing context, made on first call; null where the platform has
// none (offscreen) or sharing was not switched on before the application object was made.
// The first call with a context reads the two limits below from it.
QOpenGLContext* CreateSharedGLContext();
// Non-power-of-two textures (GL_ARB_texture_non_power_of_two listed) and
// GL_MAX_TEXTURE_SIZE of the shared context; false and 0 until it was read.
bool KvSharedGLNpot();
qint32 KvSharedGLMaxTextureSize();
// Stands in for the driver's values (tests of drivers without non-power-of-two textures);
// they count as read.
void KvSetSharedGLLimits(bool npot, qint32 maxTextureSize);
// An extension name in a GL_EXTENSIONS text: its first occurrence followed by a space or
// the end (a longer name that begins with it does not count).
bool KvHasGLExtension(const char* extensions, const char* name);

// The drawing layer's start-up steps; each does nothing until its hook is set.
struct TkvGraphicsHooks {
  std::function<void(bool initialise)> FontManager;
  std::function<void()> StandardObjects;
  std::function<void()> PropertyEditors;
};
TkvGraphicsHooks& KvGraphicsHooks();

// The font manager, made and (when asked) initialised through its hook.
void GetOGLFontManager(bool initialise);
// The standard drawing object classes with the class factory.
void RegisterStandardObjects();
// The property-editor item classes.
void RegisterPropertyEditors();

// GL_VERSION, GL_VENDOR and GL_RENDERER of the shared context; false (texts left empty)
// without one.
bool ReadSharedGLStrings(QString& version, QString& vendor, QString& renderer);
