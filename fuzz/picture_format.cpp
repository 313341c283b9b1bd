// Detects the picture kind of arbitrary bytes. The answer is PDF exactly when the bytes
// after leading blanks start with "%PDF-" in any letter case, else a raster picture
// with the probe's format, else the one unknown-format error; the stream's position is
// kept, and the answer is the same behind a prefix.

#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_images.h"
#include "graphics/objects/kv_pictures.h"
#include "platform/sysutils.h"

namespace fuzz_picture_format {

struct TAnswer {
  qint32 Kind = -1;  // -1: raised
  qint32 Raster = -1;
  bool operator==(const TAnswer& o) const { return Kind == o.Kind && Raster == o.Raster; }
};

TAnswer Detect(QByteArray bytes, qint64 pos) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  buffer.seek(pos);
  TAnswer a;
  try {
    a.Kind = DetectPictureFormat(&buffer, a.Raster);
  } catch (const Exception& e) {
    if (e.Message() != QStringLiteral("Программе не удалось распознать формат графического файла.")) abort();
    if (a.Raster != 0) abort();
    a.Kind = -1;
  }
  if (buffer.pos() != pos) abort();
  return a;
}

bool PdfSignature(const QByteArray& bytes) {
  qsizetype i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  return bytes.mid(i, 5).compare("%PDF-", Qt::CaseInsensitive) == 0;
}

}  // namespace fuzz_picture_format

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_picture_format;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const TAnswer a = Detect(bytes, 0);
  if (PdfSignature(bytes) != (a.Kind == KV_PICTURE_PDF)) abort();
  if (a.Kind == KV_PICTURE_PDF && a.Raster != 0) abort();
  if (a.Kind == KV_PICTURE_RASTER) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    qint32 format = 0, width = 0, height = 0;
    ProbeImage(&buffer, format, width, height, false);
    if (a.Raster != format || format < KV_IMAGE_BMP || format > KV_IMAGE_PNG) abort();
  }
  if (a.Kind != -1 && a.Kind != KV_PICTURE_RASTER && a.Kind != KV_PICTURE_PDF) abort();
  if (!(Detect(QByteArray("pre") + bytes, 3) == a)) abort();
  return 0;
}
