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
QOpenGLContext* CreateSharedGLContext();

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
