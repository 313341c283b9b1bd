#include "models/common/paint/kv_emf.h"

#include <uemf.h>

#include <QSaveFile>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kDpi = 96;
constexpr int32_t kPelsPerMeter = 3780;  // 96 per inch

// The growing file in memory; libuemf's own start opens a FILE, which QSaveFile replaces.
class TkvEmfBuffer {
 public:
  TkvEmfBuffer() {
    FTrack.chunk = 1u << 16;
    FTrack.allocated = FTrack.chunk;
    FTrack.buf = static_cast<char*>(std::malloc(FTrack.allocated));
  }
  ~TkvEmfBuffer() { std::free(FTrack.buf); }
  TkvEmfBuffer(const TkvEmfBuffer&) = delete;
  TkvEmfBuffer& operator=(const TkvEmfBuffer&) = delete;

  bool append(char* record) {
    return record && FTrack.buf && emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), &FTrack, U_REC_FREE) == 0;
  }
  EMFTRACK* track() { return &FTrack; }
  // The header's totals, known only at the end.
  QByteArray finish(uint32_t handles) {
    auto* header = reinterpret_cast<U_EMRHEADER*>(FTrack.buf);
    header->nBytes = static_cast<uint32_t>(FTrack.used);
    header->nRecords = FTrack.records;
    header->nHandles = static_cast<uint16_t>(handles);
    header->nPalEntries = FTrack.PalEntries;
    return QByteArray(FTrack.buf, static_cast<qsizetype>(FTrack.used));
  }

 private:
  EMFTRACK FTrack{};
};

}  // namespace

QByteArray kv_emf_picture(const QImage& picture) {
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  const int32_t w = rgba.width(), h = rgba.height();
  TkvEmfBuffer emf;
  const U_RECTL bounds = rectl_set(pointl_set(0, 0), pointl_set(w - 1, h - 1));
  // the frame in hundredths of a millimetre
  const U_RECTL frame = rectl_set(pointl_set(0, 0), pointl_set(w * 2540 / kDpi, h * 2540 / kDpi));
  // a reference device of exactly 96 pixels per inch: 960 pixels over 254 millimetres
  if (!emf.append(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(960, 960), sizel_set(254, 254), 0)))
    return {};
  char* px = nullptr;
  uint32_t cb_px = 0;
  PU_RGBQUAD ct = nullptr;
  int num_ct = 0;
  if (w > 0 && h > 0) {
    // the image's rows are copied (its scan lines may be padded)
    QByteArray rows(static_cast<qsizetype>(w) * h * 4, Qt::Uninitialized);
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(rows.data() + static_cast<ptrdiff_t>(y) * w * 4, rgba.constScanLine(y), static_cast<size_t>(w) * 4);
    if (RGBA_to_DIB(&px, &cb_px, &ct, &num_ct, rows.constData(), w, h, w * 4, U_BCBM_COLOR24, 0, U_ROW_ORDER_INVERT) !=
        0)
      return {};
    const U_BITMAPINFOHEADER bmih =
        bitmapinfoheader_set(w, h, 1, U_BCBM_COLOR24, U_BI_RGB, cb_px, kPelsPerMeter, kPelsPerMeter, 0, 0);
    PU_BITMAPINFO bmi = bitmapinfo_set(bmih, ct);
    const bool ok = emf.append(U_EMRSTRETCHDIBITS_set(bounds, pointl_set(0, 0), pointl_set(w, h), pointl_set(0, 0),
                                                      pointl_set(w, h), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, cb_px, px));
    std::free(bmi);
    std::free(px);
    std::free(ct);
    if (!ok) return {};
  }
  if (!emf.append(U_EMREOF_set(0, nullptr, emf.track()))) return {};
  return emf.finish(1);
}

bool kv_emf_save_picture(const QString& path, const QImage& picture, QString* error) {
  const QByteArray bytes = kv_emf_picture(picture);
  QSaveFile file(path);
  if (bytes.isEmpty()) {
    if (error) *error = QStringLiteral("Не удалось построить метафайл.");
    return false;
  }
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
