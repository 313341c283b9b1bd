#pragma once
// The off-screen surface drawings are rendered into for image export: a framebuffer
// object in a context of its own that shares names with the process's shared context.
// It keeps the pbuffer's interface: a size the driver refuses is retried smaller, and
// the caller uses the size it got.

#include "graphics/objects/opengl/kv_oglscene.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QImage;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

// The two messages of a failed creation.
extern const char* const KV_PBUFFER_ERR_DRIVER;
extern const char* const KV_PBUFFER_ERR_SIZE;
// A picture side below 1 cannot be rendered.
extern const char* const KV_PBUFFER_ERR_EMPTY_SIZE;

// A target of an OpenGL scene (the temporary scene of DrawTo draws into it).
class TkvPBuffer : public IkvGLTarget {
public:
  // Options bit 0: 8 alpha and 8 stencil bits; bit 1: 24 depth bits.
  static constexpr qint32 pboAlphaStencil = 1;
  static constexpr qint32 pboDepth = 2;
  // Answers true to refuse a size, as a driver out of memory would.
  using TRefusal = std::function<bool(qint32 width, qint32 height)>;

  TkvPBuffer();
  TkvPBuffer(const TkvPBuffer&) = delete;
  TkvPBuffer& operator=(const TkvPBuffer&) = delete;
  virtual ~TkvPBuffer();

  // False for a side below 1; true at once when it exists. Otherwise up to five tries,
  // each refused one at 0.85 of the sides; raises KV_PBUFFER_ERR_DRIVER without
  // off-screen rendering and KV_PBUFFER_ERR_SIZE when every try was refused. share:
  // the context whose names it shares (null: the process's shared context). The
  // current context is kept.
  bool Create(QOpenGLContext* share, qint32 width, qint32 options, qint32 height);
  void Release();
  bool Exists() const { return FFramebuffer != nullptr; }

  // The pbuffer's context current with its framebuffer bound.
  bool MakeCurrent();
  // IkvGLTarget
  QOpenGLContext* GLContext() const override { return FContext.get(); }
  bool MakeGLCurrent() override { return MakeCurrent(); }
  GLuint GLFramebuffer() const override;
  QSize GLFrameSize() const override { return QSize(FWidth, FHeight); }

  QOpenGLContext* GetContext() const { return FContext.get(); }
  QOffscreenSurface* GetSurface() const { return FSurface.get(); }
  QOpenGLFramebufferObject* GetFramebuffer() const { return FFramebuffer.get(); }
  // The size it got, 0 × 0 before Create.
  qint32 GetWidth() const { return FWidth; }
  qint32 GetHeight() const { return FHeight; }

  // Stands in for a driver's refusal (tests); an empty one leaves the driver's limits.
  static void SetRefusal(const TRefusal& refusal);

private:
  bool TryFramebuffer(qint32 width, qint32 height, qint32 options);

  std::unique_ptr<QOffscreenSurface> FSurface;
  std::unique_ptr<QOpenGLContext> FContext;
  std::unique_ptr<QOpenGLFramebufferObject> FFramebuffer;
  qint32 FWidth = 0;
  qint32 FHeight = 0;
};

// Renders a picture off-screen: a 0 × 0 picture takes the viewport's size; a side below
// 1 raises KV_PBUFFER_ERR_EMPTY_SIZE and leaves the picture as it was. draw runs with
// the pbuffer current and draws one frame at its size; the frame is read back into a
// 24-bit picture of that size (smaller than asked when the driver refused). The context
// current before is current again on every way out.
void KvDrawToImage(QImage& bitmap, const QSize& viewport, QOpenGLContext* share,
                   const std::function<void(TkvPBuffer& buffer)>& draw);

// The bound framebuffer's width × height pixels at the origin as a 24-bit picture, top
// row first; a current context is needed.
QImage KvReadFramebuffer(qint32 width, qint32 height);

// JPEG quality of saved views: line drawings stay sharp.
constexpr int KV_VIEW_JPEG_QUALITY = 90;
// Encodes a picture as a JPEG file through a temporary file renamed into place; raises
// with a Russian message when the file cannot be written.
void KvSaveImageToJPG(const QImage& image, const QString& fileName, int quality = KV_VIEW_JPEG_QUALITY);
