#pragma once
// The OpenGL texture of raster pictures: the picture is decoded into a 24-bit buffer
// within the driver's limits (the maximum size, power-of-two sides where the driver
// needs them), uploaded on the first request for its name, and read back for saving.
// Every GL call runs in a context of the shared group: outside a paint the texture makes
// one current itself and restores what was current.

#include "graphics/engine/kv_images.h"
#include "graphics/engine/kv_texture.h"

// The driver's limits the textures follow: those read from the shared context at
// start-up (KvSharedGLNpot, KvSharedGLMaxTextureSize), unless others were set.
struct TkvGLTextureLimits {
  // GL_ARB_texture_non_power_of_two listed.
  bool NonPowerOfTwo = false;
  // GL_MAX_TEXTURE_SIZE; 0 until read.
  qint32 MaxTextureSize = 0;
};
TkvGLTextureLimits KvGLTextureLimits();
// Limits of another driver (tests); null goes back to the shared context's.
void KvSetGLTextureLimits(const TkvGLTextureLimits* limits);

// --- Size functions

// For size <= 1 both bounds are 1 and the result is size == 1. Otherwise upper is the
// first power of two not below size and lower the one before; the result is size == upper.
bool PowerOfTwoBounds(qint32 size, qint32& lower, qint32& upper);
// The smallest power of two above size (256 gives 512), the doubling stopping before one
// above limit; size <= 1 is returned as it is.
qint32 NextPow2(qint32 size, qint32 limit);
// Shrinks by the larger side's ratio when either side does not fit.
void ShrinkToFit(qint32& width, qint32& height, qint32 maxWidth, qint32 maxHeight);
// Into the texture limit, counted as 4096 when it is not within 1..4096.
void ShrinkToMaxTexture(qint32& width, qint32& height);
// The limit, then power-of-two sides (up or down) where the driver needs them.
void FitTextureSize(qint32& width, qint32& height, bool roundUp);

// --- TkvOGLTexture

class TkvOGLTexture : public TkvTexture {
public:
  TkvOGLTexture() = default;
  // Deletes a name still held (owners release first; a forgotten one would leak).
  ~TkvOGLTexture() override;

  // Makes the name from the buffer and frees the pixels; nothing for an empty buffer or
  // without a context of the shared group.
  void Upload() override;
  // Decodes the stream into the buffer at the texture size; the scales follow.
  bool LoadImage(QIODevice* stream) override;
  // The image part, from the buffer while it has its pixels, else read back from the
  // texture; format 0 is JPEG.
  void SaveImage(QIODevice* stream, qint32 format) override;
  void Release() override;
  bool IsEmpty() override;

  // The texture size from the image size (Width, Height), which becomes the size the
  // image is drawn at.
  void ComputeTextureSize();

  const TkvBitmap& GetBuffer() const { return FBuffer; }
  qint32 GetTexWidth() const { return FTexWidth; }
  qint32 GetTexHeight() const { return FTexHeight; }

private:
  void DeleteName();

  TkvBitmap FBuffer;
  qint32 FTexWidth = 0;
  qint32 FTexHeight = 0;
};
