// Loads arbitrary bytes into a pixel buffer, top-down at the image's own size and
// bottom-up into a texture-sized buffer. A load either raises, leaving the buffer
// empty, or gives a buffer of the asked size; the stream's position is kept either
// way. On a share of the inputs (compressing and decoding again costs more than the rest
// together) a loaded buffer saves as a PNG of the same size or raises, and only on that
// share are large pictures loaded at all.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_images.h"
#include "platform/sysutils.h"

#include "kv_fuzz_share.h"

namespace fuzz_image_load {

// Headers that claim more than this, yet stay within the engine's limit, are only
// probed: decoding them would be slow, not interesting.
constexpr qint64 MaxFuzzPixels = qint64(1) << 22;
// Pictures larger than this (a PNG refuses a million pixels' width) take a good part of a
// second under the sanitizers: only a share of them is decoded.
constexpr qint64 LargePixels = qint64(1) << 18;

void Load(QByteArray& bytes, qint32 width, qint32 height, qint32 drawWidth, qint32 drawHeight, bool bottomUp,
          bool save) {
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
  if (!save) return;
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
  const bool save = kvfuzz::InShare(data, size, 8);
  if (pixels > fuzz_image_load::LargePixels && !save) return 0;
  // Not every header tells its size before the pixels (a BMP of 5 x 16 million rows, a GIF
  // whose screen is larger than its picture): Qt's readers refuse to allocate more. Set after
  // the probe, which sets the engine's own limit the first time.
  QImageReader::setAllocationLimit(int(((save ? fuzz_image_load::MaxFuzzPixels : fuzz_image_load::LargePixels) * 4) >> 20));
  fuzz_image_load::Load(bytes, 0, 0, 0, 0, false, save);
  fuzz_image_load::Load(bytes, 64, 32, 50, 20, true, save);
  return 0;
}
