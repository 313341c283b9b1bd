/*
 * Fits pictures to the texture limits, keeps their pixels in FBuffer and moves them into an OpenGL
 * texture. LoadImage settles the sizes and fills the buffer; Upload creates the name and frees the
 * pixels, after which SaveImage has to read them back from OpenGL. The OpenGL work runs under a
 * TkvGLCurrent for the shared group, so it needs no paint in progress. The limits come from the
 * shared context's values unless KvSetGLTextureLimits has set others.
 */
#include "graphics/objects/opengl/kv_ogltexture.h"

#include <QIODevice>

#include <GL/gl.h>

#include <optional>

#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "platform/sysutils.h"

namespace kv_ogltexture_impl {

// Limits above this count as this: textures stay within what every driver draws fast.
constexpr qint32 kTextureCap = 4096;

std::optional<TkvGLTextureLimits>& SetLimits() {
  static std::optional<TkvGLTextureLimits> limits;
  return limits;
}

qint32 TextureLimit() {
  const qint32 m = KvGLTextureLimits().MaxTextureSize;
  // A reported 0 or 8192 both give 4096, while 2048 stays.
  return m >= 1 && m <= kTextureCap ? m : kTextureCap;
}

// Restores the binding and the pixel-store value it found.
class TTextureBinding {
public:
  // The context may be one that is in the middle of a paint, so its state must be put back.
  // Declare this after the TkvGLCurrent: the destructor calls OpenGL and has to run while the
  // context is still current.
  explicit TTextureBinding(GLenum alignmentName) : FAlignmentName(alignmentName) {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &FBinding);
    glGetIntegerv(FAlignmentName, &FAlignment);
  }
  ~TTextureBinding() {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(FBinding));
    glPixelStorei(FAlignmentName, FAlignment);
  }

private:
  GLenum FAlignmentName;
  GLint FBinding = 0;
  GLint FAlignment = 4;
};

}  // namespace kv_ogltexture_impl

using namespace kv_ogltexture_impl;

TkvGLTextureLimits KvGLTextureLimits() {
  if (const std::optional<TkvGLTextureLimits>& set = SetLimits()) return *set;
  return TkvGLTextureLimits{KvSharedGLNpot(), KvSharedGLMaxTextureSize()};
}

void KvSetGLTextureLimits(const TkvGLTextureLimits* limits) {
  if (limits)
    SetLimits() = *limits;
  else
    SetLimits().reset();
}

// --- Size functions

bool PowerOfTwoBounds(qint32 size, qint32& lower, qint32& upper) {
  // 300 gives 256 and 512 with false; an exact 256 gives 128 and 256 with true.
  if (size <= 1) {
    lower = upper = 1;
    return size == 1;
  }
  lower = upper = 1;
  while (upper < size) {
    lower = upper;
    upper *= 2;
  }
  return size == upper;
}

// The result goes strictly above size where the limit allows: with a limit of 4096, 300 and 256
// both give 512, but 4096 stays 4096.
qint32 NextPow2(qint32 size, qint32 limit) {
  if (size <= 1) return size;
  qint32 result = 1;
  while (result <= size && result * 2 <= limit) result *= 2;
  return result;
}

void ShrinkToFit(qint32& width, qint32& height, qint32 maxWidth, qint32 maxHeight) {
  if (maxWidth >= width && maxHeight >= height) return;
  // One factor for both sides keeps the proportions: 8192 x 2048 under 4096 gives k = 2 and 4096 x
  // 1024.
  const float k = float(qMax(width, height)) / float(qMax(maxWidth, maxHeight));
  width = qint32(width / k);
  height = qint32(height / k);
}

void ShrinkToMaxTexture(qint32& width, qint32& height) {
  const qint32 m = TextureLimit();
  ShrinkToFit(width, height, m, m);
}

void FitTextureSize(qint32& width, qint32& height, bool roundUp) {
  ShrinkToMaxTexture(width, height);
  if (KvGLTextureLimits().NonPowerOfTwo) return;
  qint32 lower = 0, upper = 0;
  if (!PowerOfTwoBounds(width, lower, upper)) width = roundUp ? upper : lower;
  if (!PowerOfTwoBounds(height, lower, upper)) height = roundUp ? upper : lower;
}

// --- TkvOGLTexture

TkvOGLTexture::~TkvOGLTexture() {
  // a name left by an owner that did not release would stay in the shared group for good
  DeleteName();
}

// The limit is applied before the rounding to powers of two, and the picture's own size is
// refitted last, against the final texture size. FWidth and FHeight must be set beforehand.
void TkvOGLTexture::ComputeTextureSize() {
  FTexWidth = FWidth;
  FTexHeight = FHeight;
  const qint32 m = TextureLimit();
  if (m < FTexWidth || m < FTexHeight) FitToSize(m, m, true, FTexWidth, FTexHeight);
  if (!KvGLTextureLimits().NonPowerOfTwo) {
    FTexWidth = NextPow2(FTexWidth, m);
    FTexHeight = NextPow2(FTexHeight, m);
  }
  if (FTexWidth != FWidth || FTexHeight != FHeight) FitToSize(FTexWidth, FTexHeight, false, FWidth, FHeight);
}

bool TkvOGLTexture::LoadImage(QIODevice* stream) {
  ComputeTextureSize();
  const bool loaded = LoadBitmapFromStream(FBuffer, stream, FTexWidth, FTexHeight, FWidth, FHeight, true);
  // The share of the texture the picture covers: 384 of 512 gives 0.75.
  if (FWidth < FTexWidth) FUScale = double(FWidth) / FTexWidth;
  if (FHeight < FTexHeight) FVScale = double(FHeight) / FTexHeight;
  return loaded;
}

void TkvOGLTexture::Upload() {
  if (FBuffer.IsEmpty()) return;
  TkvGLCurrent current{TkvGLCurrent::TShared{}};
  if (!current.IsActive()) return;
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return;
  FHandle = name;
  ++KvGLNameCounts().Textures;
  {
    TTextureBinding binding(GL_UNPACK_ALIGNMENT);
    glBindTexture(GL_TEXTURE_2D, name);
    // The default minifying filter expects mipmaps; with only level 0 loaded the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // OpenGL's default of 4 would misread tightly packed rows: 5 pixels of 3 bytes take 15 bytes,
    // but 16 would be stepped over.
    glPixelStorei(GL_UNPACK_ALIGNMENT, FBuffer.Align > 1 ? FBuffer.Align : 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, FBuffer.Width, FBuffer.Height, 0, GL_BGR, GL_UNSIGNED_BYTE, FBuffer.Bits);
  }
  // glTexImage2D has copied the pixels. Only the bits are freed, because SaveImage still needs the
  // buffer's dimensions and alignment; the early returns above keep the pixels for another
  // attempt.
  FBuffer.FreeBits();
}

void TkvOGLTexture::SaveImage(QIODevice* stream, qint32 format) {
  if (FTexWidth == 0 || FTexHeight == 0) return;
  // not uploaded yet: the pixels are still here, no context needed
  if (!FBuffer.IsEmpty()) {
    SaveBitmapToStream(FBuffer, stream, FWidth, FHeight, format, true);
    return;
  }
  if (GetHandle() == 0) return;
  TkvBitmap pixels;
  {
    // a save for PDF output runs outside any paint
    TkvGLCurrent current{TkvGLCurrent::TShared{}};
    if (!current.IsActive())
      throw Exception(QStringLiteral("Изображение текстуры недоступно: нет контекста OpenGL."));
    // Same layout as the uploaded buffer, so the rows glGetTexImage writes match the memory
    // allocated.
    if (!pixels.Allocate(FBuffer.Width, FBuffer.Height, FBuffer.BytesPerPixel, FBuffer.Align))
      throw Exception(QStringLiteral("Недостаточно памяти для изображения текстуры."));
    TTextureBinding binding(GL_PACK_ALIGNMENT);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(FHandle));
    glPixelStorei(GL_PACK_ALIGNMENT, FBuffer.Align > 1 ? FBuffer.Align : 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, pixels.Bits);
  }
  SaveBitmapToStream(pixels, stream, FWidth, FHeight, format, true);
}

void TkvOGLTexture::DeleteName() {
  if (FHandle == 0) return;
  // a drawing closed with its tab releases its pictures while no context is current
  TkvGLCurrent current{TkvGLCurrent::TShared{}};
  // Without a context FHandle stays set and the count unchanged, since the name still exists.
  if (!current.IsActive()) return;
  const GLuint name = static_cast<GLuint>(FHandle);
  glDeleteTextures(1, &name);
  --KvGLNameCounts().Textures;
  FHandle = 0;
}

void TkvOGLTexture::Release() {
  DeleteName();
  FBuffer.Reset();
  FTexWidth = 0;
  FTexHeight = 0;
  TkvTexture::Release();
}

// After an upload the buffer is empty but the handle is not, so both are tested.
bool TkvOGLTexture::IsEmpty() { return FHandle == 0 && FBuffer.IsEmpty(); }
