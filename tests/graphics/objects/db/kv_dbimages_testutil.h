#pragma once
// Pictures made on the spot and a memory-only table of underlay rows.

#include "db/kv_table.h"
#include "graphics/engine/kv_images.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <memory>

namespace kvdbimgtest {

// An encoded picture of the size in a readable buffer.
inline std::unique_ptr<QBuffer> Picture(const char* format, int width, int height, int quality = -1) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, ((x ^ y) * 3) & 255));
  auto buffer = std::make_unique<QBuffer>();
  buffer->open(QIODevice::ReadWrite);
  image.save(buffer.get(), format, quality);
  buffer->seek(0);
  return buffer;
}

inline QByteArray PictureBytes(const char* format, int width, int height, int quality = -1) {
  return Picture(format, width, height, quality)->data();
}

inline std::unique_ptr<TkvTable> ImageTable() {
  return TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual),
                                    &kvMakeDBItem<TkvDBImageItem>);
}

// Format and size of what the image keeps.
struct TProbe {
  qint32 Format = 0, Width = 0, Height = 0;
};
inline TProbe ProbeData(TkvDBImage* image) {
  TProbe probe;
  QIODevice* data = image->GetDataStream();
  data->seek(0);
  ProbeImage(data, probe.Format, probe.Width, probe.Height, false);
  return probe;
}

inline QByteArray DataOf(TkvDBImage* image) {
  QIODevice* data = image->GetDataStream();
  data->seek(0);
  const QByteArray bytes = data->readAll();
  data->seek(0);
  return bytes;
}

}  // namespace kvdbimgtest
