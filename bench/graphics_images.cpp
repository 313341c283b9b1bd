// The image helpers on photo- and texture-sized pictures: probing a 6000 × 4000 JPEG
// against decoding it (goal: the probe at least 50 times faster), and loading a
// 4096 × 4096 PNG into a bottom-up texture buffer against a plain QImage load of the
// same bytes (goal: at most 1.5 times as long); the decoding step alone shows what
// the drawing into the buffer adds.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include "graphics/engine/kv_images.h"

namespace bench_graphics_images {

// Smooth shading with a fine grid over it, like a scanned plan: neither flat nor noise.
QByteArray Encoded(int w, int h, const char* format) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const bool grid = x % 64 == 0 || y % 64 == 0;
      line[x] = grid ? qRgb(20, 20, 20) : qRgb((x * 255) / w, (y * 255) / h, ((x ^ y) >> 4) & 0xFF);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(image);
  return bytes;
}

const QByteArray& Jpeg() {
  static const QByteArray bytes = Encoded(6000, 4000, "jpeg");
  return bytes;
}

const QByteArray& Png() {
  static const QByteArray bytes = Encoded(4096, 4096, "png");
  return bytes;
}

void BM_ProbeJpeg(benchmark::State& state) {
  QByteArray bytes = Jpeg();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  qint32 format = 0, width = 0, height = 0;
  for (auto _ : state) {
    ProbeImage(&buffer, format, width, height, true);
    benchmark::DoNotOptimize(width);
  }
  if (format != KV_IMAGE_JPEG || width != 6000 || height != 4000) state.SkipWithError("wrong probe");
}
BENCHMARK(BM_ProbeJpeg)->Unit(benchmark::kMicrosecond);

void BM_DecodeJpeg(benchmark::State& state) {
  const QByteArray& bytes = Jpeg();
  for (auto _ : state) {
    const QImage image = QImage::fromData(bytes, "jpeg");
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_LoadBitmapPng(benchmark::State& state) {
  QByteArray bytes = Png();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TkvBitmap bitmap;
  for (auto _ : state) {
    if (!LoadBitmapFromStream(bitmap, &buffer, 0, 0, 0, 0, true)) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(bitmap.Bits);
  }
}
BENCHMARK(BM_LoadBitmapPng)->Unit(benchmark::kMillisecond);

// The decoding step alone, through the helpers' reader.
void BM_DecodeImagePng(benchmark::State& state) {
  QByteArray bytes = Png();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  for (auto _ : state) {
    buffer.seek(0);
    const QImage image = DecodeImage(&buffer);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_DecodeImagePng)->Unit(benchmark::kMillisecond);

void BM_QImageLoadPng(benchmark::State& state) {
  const QByteArray& bytes = Png();
  for (auto _ : state) {
    const QImage image = QImage::fromData(bytes, "png");
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_QImageLoadPng)->Unit(benchmark::kMillisecond);

}  // namespace bench_graphics_images
