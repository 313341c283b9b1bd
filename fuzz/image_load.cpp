// Loads arbitrary bytes into a pixel buffer, top-down at the image's own size and
// bottom-up into a texture-sized buffer. A load either raises, leaving the buffer
// empty, or gives a buffer of the asked size; the stream's position is kept either
// way, and a loaded buffer saves as a PNG of the same size or raises.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_images.h"
#include "platform/sysutils.h"

namespace fuzz_image_load {

// Headers that claim more than this, yet stay within the engine's limit, are only
// probed: decoding them would be slow, not interesting.
constexpr qint64 MaxFuzzPixels = qint64(1) << 22;

void Load(QByteArray& bytes, qint32 width, qint32 height, qint32 drawWidth, qint32 drawHeight, bool bottomUp) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TkvBitmap bitmap;
  bool loaded = false;
  try {
    loaded = LoadBitmapFromStream(bitmap, &buffer, width, height, drawWidth, drawHeight, bottomUp);
  } catch (const Exception&) {
    if (!bitmap.IsEmpty()) abort();
  }
  if (buffer.pos() != 0) abort();
  if (!loaded) {
    if (!bitmap.IsEmpty()) abort();
    return;
  }
  if (bitmap.BytesPerPixel != 3 || bitmap.Stride % 4 != 0 || bitmap.Stride < bitmap.Width * 3 ||
      bitmap.Size != bitmap.Stride * bitmap.Height)
    abort();
  if ((width && bitmap.Width != width) || (height && bitmap.Height != height)) abort();
  QByteArray out;
  QBuffer sink(&out);
  sink.open(QIODevice::WriteOnly);
  try {
    SaveBitmapToStream(bitmap, &sink, bitmap.Width, bitmap.Height, KV_IMAGE_PNG, bottomUp);
  } catch (const Exception&) {
    return;  // PNG refuses some sizes (wider than a million pixels): reported, not written
  }
  if (QImage::fromData(out, "png").size() != QSize(bitmap.Width, bitmap.Height)) abort();
}

}  // namespace fuzz_image_load

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer probe(&bytes);
  probe.open(QIODevice::ReadOnly);
  qint32 format, width, height;
  ProbeImage(&probe, format, width, height, false);
  const qint64 pixels = qint64(width) * height;
  if (pixels > fuzz_image_load::MaxFuzzPixels && pixels <= KV_IMAGE_MAX_PIXELS) return 0;
  fuzz_image_load::Load(bytes, 0, 0, 0, 0, false);
  fuzz_image_load::Load(bytes, 64, 32, 50, 20, true);
  return 0;
}
