// The OpenGL scene's two pictures: the model rendered off-screen at any size, and the
// shown frame saved as a JPEG file.

#include "graphics/objects/opengl/kv_oglscene.h"

#include <QImage>
#include <QOpenGLExtraFunctions>

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "platform/sysutils.h"

void TkvOGLScene::DrawTo(QImage& bitmap) {
  TkvGraphicObject* model = GetModelObject();
  const QSize viewport{qint32(GetWidth()), qint32(GetHeight())};
  KvDrawToImage(bitmap, viewport, nullptr, [&](TkvPBuffer& buffer) {
    // declared after the buffer it draws into: its names go first
    TkvOGLScene scene;
    scene.SetBackgroundColor(GetBackgroundColor());
    scene.SetDimensionMode(GetDimensionMode());
    scene.SetGLTarget(&buffer);
    scene.BeginUpdate();
    scene.SetViewportSize(buffer.GetWidth(), buffer.GetHeight());
    scene.SetExtents(GetExtents().X, GetExtents().Y, GetExtents().Z);
    scene.SetCenterPoint(GetCenterPoint());
    // drawn, not bound: binding would take the drawing (and its selection) from this scene
    scene.SetOnDraw([model](TkvScene* target) { target->DrawTree(model); });
    scene.ZoomToObject(model);
    const bool pending = scene.IsRedrawPending();
    scene.EndUpdate();
    if (!pending) scene.Redraw(true);
  });
}

void TkvOGLScene::SaveCurrentViewToJPG(const QString& fileName) {
  TkvGLCurrent current(this);
  if (!current.IsActive() || !GetGLTarget())
    throw Exception(QStringLiteral("Нет изображения вида для сохранения в файл \"%1\".").arg(fileName));
  Barrier();
  const QSize size = GetGLTarget()->GLFrameSize();
  QImage image;
  {
    // the shown frame lives in the target's framebuffer, whatever is bound now
    QOpenGLExtraFunctions* gl = ExtraFunctions();
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, GetGLTarget()->GLFramebuffer());
    try {
      image = KvReadFramebuffer(size.width(), size.height());
    } catch (...) {
      gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
      throw;
    }
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
  }
  KvSaveImageToJPG(image, fileName);
}
