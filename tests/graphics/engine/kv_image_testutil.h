#pragma once
// Test pictures whose every row and column has its own colour, encoded in memory.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cstdlib>

namespace kvimgtest {

// Red counts columns, green counts rows: any shift, flip or swap shows.
inline QRgb ColourAt(int x, int y) { return qRgb((x * 2) & 0xFF, (y * 5) & 0xFF, 77); }

inline QImage Picture(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, ColourAt(x, y));
  return image;
}

inline QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.write(image);
  return bytes;
}

inline QImage Decoded(const QByteArray& bytes) { return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32); }

// A 3 × 2 GIF (Qt writes none).
inline QByteArray Gif3x2() { return QByteArray::fromBase64("R0lGODlhAwACAIAAAP8AAAAA/ywAAAAAAwACAAACBESIECkAOw=="); }

// The largest difference of any channel of any pixel; -1 for different sizes.
inline int MaxDiff(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max(
          {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

// A buffer pixel (blue, green, red in memory) as a colour.
inline QRgb BufferPixel(const uchar* bits, int stride, int row, int col) {
  const uchar* p = bits + qint64(row) * stride + col * 3;
  return qRgb(p[2], p[1], p[0]);
}

}  // namespace kvimgtest
