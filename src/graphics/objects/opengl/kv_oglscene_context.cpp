#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglscene.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>

TkvGLNameCounts& KvGLNameCounts() {
  static TkvGLNameCounts counts;
  return counts;
}

namespace {

// The context that deletes and reads shared names when no context of the group is
// current; it and its surface are children of the application and go with it.
struct THelper {
  QPointer<QOpenGLContext> Context;
  QPointer<QOffscreenSurface> Surface;
};

QOpenGLContext* HelperContext(QOpenGLContext* shared, QOffscreenSurface*& surface) {
  static THelper helper;
  if (!helper.Context || !helper.Surface) {
    delete helper.Context.data();
    delete helper.Surface.data();
    auto* made = new QOffscreenSurface(nullptr, QCoreApplication::instance());
    made->setFormat(shared->format());
    made->create();
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setShareContext(shared);
    context->setFormat(shared->format());
    if (!context->create()) {
      delete context;
      delete made;
      return nullptr;
    }
    helper.Context = context;
    helper.Surface = made;
  }
  surface = helper.Surface.data();
  return helper.Context.data();
}

}  // namespace

TkvGLCurrent::TkvGLCurrent(TkvOGLScene* scene) {
  IkvGLTarget* target = scene ? scene->GetGLTarget() : nullptr;
  QOpenGLContext* context = target ? target->GLContext() : nullptr;
  if (!context) return;
  QOpenGLContext* current = QOpenGLContext::currentContext();
  if (current == context) {
    // already current (a paint, a hit test): the bound frame stays as it is
    FActive = true;
    return;
  }
  FPrevious = current;
  FPreviousSurface = current ? current->surface() : nullptr;
  if (!target->MakeGLCurrent()) {
    if (FPrevious) FPrevious->makeCurrent(FPreviousSurface);
    FPrevious = nullptr;
    return;
  }
  FMade = context;
  FActive = true;
}

TkvGLCurrent::TkvGLCurrent(TShared) {
  if (!QCoreApplication::instance()) return;  // after the application: no context is left
  QOpenGLContext* shared = CreateSharedGLContext();
  if (!shared) return;
  QOpenGLContext* current = QOpenGLContext::currentContext();
  if (current && QOpenGLContext::areSharing(current, shared)) {
    FActive = true;
    return;
  }
  QOffscreenSurface* surface = nullptr;
  QOpenGLContext* helper = HelperContext(shared, surface);
  if (!helper) return;
  FPrevious = current;
  FPreviousSurface = current ? current->surface() : nullptr;
  if (!helper->makeCurrent(surface)) {
    if (FPrevious) FPrevious->makeCurrent(FPreviousSurface);
    FPrevious = nullptr;
    return;
  }
  FMade = helper;
  FActive = true;
}

TkvGLCurrent::~TkvGLCurrent() {
  if (!FMade) return;
  if (FPrevious)
    FPrevious->makeCurrent(FPreviousSurface);
  else
    FMade->doneCurrent();
}
