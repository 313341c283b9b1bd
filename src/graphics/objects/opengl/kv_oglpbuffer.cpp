#include "graphics/objects/opengl/kv_oglpbuffer.h"

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSaveFile>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "docs/pdf/kv_pdfimage.h"
#include "graphics/engine/kv_scene.h"
#include "platform/sysutils.h"

const char* const KV_PBUFFER_ERR_DRIVER =
    "Ошибка инициализации системы сохранения чертежа.\r\nПопробуйте обновить драйверы графического адаптера.";
const char* const KV_PBUFFER_ERR_SIZE =
    "Ошибка инициализации системы сохранения чертежа.\r\nПопробуйте уменьшить размер изображения.";
const char* const KV_PBUFFER_ERR_EMPTY_SIZE =
    "Невозможно сохранить чертёж в изображение размером %d x %d точек: ширина и высота должны быть не меньше 1.";

namespace kv_oglpbuffer_impl {

constexpr int kTries = 5;

TkvPBuffer::TRefusal& Refusal() {
  static TkvPBuffer::TRefusal refusal;
  return refusal;
}

// 0.85 of a side in integers: the tries are the same on every machine.
qint32 Shrunk(qint32 side) { return static_cast<qint32>(static_cast<qint64>(side) * 85 / 100); }

[[noreturn]] void RaiseEmptySize(qint32 width, qint32 height) {
  throw Exception(Format(QString::fromUtf8(KV_PBUFFER_ERR_EMPTY_SIZE), {width, height}));
}

// Whatever is current at construction (a context with its surface, or none) is current
// again on the way out: the pbuffer's work switches contexts (TkvGLCurrent restores only
// what it switched itself).
class TCurrentKeeper {
public:
  TCurrentKeeper() : FContext(QOpenGLContext::currentContext()) {
    if (FContext) FSurface = FContext->surface();
  }
  TCurrentKeeper(const TCurrentKeeper&) = delete;
  TCurrentKeeper& operator=(const TCurrentKeeper&) = delete;
  ~TCurrentKeeper() {
    if (FContext && FSurface) {
      if (QOpenGLContext::currentContext() != FContext || FContext->surface() != FSurface) FContext->makeCurrent(FSurface);
    } else if (QOpenGLContext* current = QOpenGLContext::currentContext()) {
      current->doneCurrent();
    }
  }

private:
  QOpenGLContext* FContext;
  QSurface* FSurface = nullptr;
};

}  // namespace kv_oglpbuffer_impl

using namespace kv_oglpbuffer_impl;

// --- TkvPBuffer

TkvPBuffer::TkvPBuffer() = default;

TkvPBuffer::~TkvPBuffer() { Release(); }

void TkvPBuffer::SetRefusal(const TRefusal& refusal) { Refusal() = refusal; }

bool TkvPBuffer::Create(QOpenGLContext* share, qint32 width, qint32 options, qint32 height) {
  if (width < 1 || height < 1) return false;
  if (Exists()) return true;
  // the offscreen platform has no OpenGL: asking it for a context only prints warnings
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) throw Exception(QString::fromUtf8(KV_PBUFFER_ERR_DRIVER));
  TCurrentKeeper keeper;
  const QSurfaceFormat format = KvSceneSurfaceFormat(true);
  FSurface = std::make_unique<QOffscreenSurface>();
  FSurface->setFormat(format);
  FSurface->create();
  FContext = std::make_unique<QOpenGLContext>();
  FContext->setFormat(format);
  FContext->setShareContext(share ? share : QOpenGLContext::globalShareContext());
  if (!FSurface->isValid() || !FContext->create() || !FContext->makeCurrent(FSurface.get()) ||
      !QOpenGLFramebufferObject::hasOpenGLFramebufferObjects()) {
    Release();
    throw Exception(QString::fromUtf8(KV_PBUFFER_ERR_DRIVER));
  }
  for (int attempt = 0; attempt < kTries && width > 0 && height > 0; ++attempt) {
    if (TryFramebuffer(width, height, options)) break;
    width = Shrunk(width);
    height = Shrunk(height);
  }
  if (!FFramebuffer) {
    Release();
    throw Exception(QString::fromUtf8(KV_PBUFFER_ERR_SIZE));
  }
  FWidth = FFramebuffer->width();
  FHeight = FFramebuffer->height();
  return true;
}

bool TkvPBuffer::TryFramebuffer(qint32 width, qint32 height, qint32 options) {
  if (Refusal() && Refusal()(width, height)) return false;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
  if (limit > 0 && (width > limit || height > limit)) return false;
  QOpenGLFramebufferObjectFormat fboFormat;
  // stencil comes only packed with depth on most drivers
  if (options & pboAlphaStencil)
    fboFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
  else if (options & pboDepth)
    fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
  fboFormat.setInternalTextureFormat((options & pboAlphaStencil) ? GL_RGBA8 : GL_RGB8);
  auto framebuffer = std::make_unique<QOpenGLFramebufferObject>(width, height, fboFormat);
  if (!framebuffer->isValid()) return false;
  FFramebuffer = std::move(framebuffer);
  return true;
}

void TkvPBuffer::Release() {
  if (FContext) {
    TCurrentKeeper keeper;
    // the framebuffer's names live in our context: delete them there
    if (FFramebuffer && FSurface && FContext->isValid() && FContext->makeCurrent(FSurface.get())) FFramebuffer.reset();
    FFramebuffer.reset();
    if (QOpenGLContext::currentContext() == FContext.get()) FContext->doneCurrent();
  }
  FFramebuffer.reset();
  FContext.reset();
  FSurface.reset();
  FWidth = 0;
  FHeight = 0;
}

GLuint TkvPBuffer::GLFramebuffer() const { return FFramebuffer ? FFramebuffer->handle() : 0; }

bool TkvPBuffer::MakeCurrent() {
  if (!Exists() || !FContext->makeCurrent(FSurface.get())) return false;
  return FFramebuffer->bind();
}

// --- Drawing into a picture

void KvDrawToImage(QImage& bitmap, const QSize& viewport, QOpenGLContext* share,
                   const std::function<void(TkvPBuffer& buffer)>& draw) {
  qint32 width = bitmap.width();
  qint32 height = bitmap.height();
  if (width == 0 && height == 0) {
    width = viewport.width();
    height = viewport.height();
  }
  // a side below 1 makes no pbuffer: the picture would keep its old content and look saved
  if (width < 1 || height < 1) RaiseEmptySize(width, height);
  TCurrentKeeper keeper;
  TkvPBuffer buffer;
  if (!buffer.Create(share, width, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, height) || !buffer.MakeCurrent())
    throw Exception(QString::fromUtf8(KV_PBUFFER_ERR_DRIVER));
  glViewport(0, 0, buffer.GetWidth(), buffer.GetHeight());
  draw(buffer);
  // the drawing may have made another context current
  if (!buffer.MakeCurrent()) throw Exception(QString::fromUtf8(KV_PBUFFER_ERR_DRIVER));
  glFinish();
  bitmap = KvReadFramebuffer(buffer.GetWidth(), buffer.GetHeight());
}

QImage KvReadFramebuffer(qint32 width, qint32 height) {
  QImage image(width, height, QImage::Format_RGB888);
  if (image.isNull()) throw Exception(QStringLiteral("Недостаточно памяти для изображения %1 x %2 точек.").arg(width).arg(height));
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // QImage rows are padded to 4 bytes, as OpenGL's by default: one read fills it
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.bits());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  // OpenGL's rows start at the bottom
  image.mirror(false, true);
  return image;
}

void KvSaveImageToJPG(const QImage& image, const QString& fileName, int quality) {
  const QImage rgb = image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
  QByteArray bytes;
  QString message;
  if (rgb.isNull() || !KvEncodeJpegRgb(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(), quality, bytes, message))
    throw Exception(QStringLiteral("Ошибка сохранения изображения JPEG: %1").arg(message));
  QSaveFile file(fileName);
  // a short write (a full disk, a size limit) is not always reported by the write itself:
  // the written size is checked before the file replaces the old one
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
      file.size() != bytes.size() || !file.commit()) {
    const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("файл записан не полностью");
    file.cancelWriting();
    throw Exception(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, reason));
  }
}
