/*
 * Builds enhanced metafiles in memory and writes them to disk. Records made by libuemf are
 * appended to one growing buffer, and the header at its start receives its totals when the buffer
 * is finished. One route turns a whole image into a single bitmap record. The other is a writer
 * whose header is made at construction, whose drawing calls add records with the current pen,
 * brush and font, and whose finish() closes the file once. Both routes give empty bytes on
 * failure, which the save function reports as an error.
 */
#include "models/common/paint/kv_emf.h"

#include <uemf.h>

#include <QSaveFile>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kDpi = 96;
// 96 / 0.0254 is 3779.53, rounded to the whole number a bitmap header takes.
constexpr int32_t kPelsPerMeter = 3780;  // 96 per inch

}  // namespace

// The growing file in memory; libuemf's own start opens a FILE, which QSaveFile replaces.
class TkvEmfBuffer {
 public:
  // Starts with 64 KiB; chunk is the least step by which libuemf enlarges the buffer. A failed
  // allocation is not reported here but makes append() return false.
  TkvEmfBuffer() {
    FTrack.chunk = 1u << 16;
    FTrack.allocated = FTrack.chunk;
    FTrack.buf = static_cast<char*>(std::malloc(FTrack.allocated));
  }
  ~TkvEmfBuffer() { std::free(FTrack.buf); }
  TkvEmfBuffer(const TkvEmfBuffer&) = delete;
  TkvEmfBuffer& operator=(const TkvEmfBuffer&) = delete;

  // False for a null record, which is how a libuemf builder reports failure. U_REC_FREE has the
  // record freed once it is copied, so the caller must not use it afterwards.
  bool append(char* record) {
    return record && FTrack.buf && emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), &FTrack, U_REC_FREE) == 0;
  }
  EMFTRACK* track() { return &FTrack; }
  // The header's totals, known only at the end.
  QByteArray finish(uint32_t handles) {
    // The header has to be the first record appended, since it is looked for at the very start of
    // the buffer.
    auto* header = reinterpret_cast<U_EMRHEADER*>(FTrack.buf);
    header->nBytes = static_cast<uint32_t>(FTrack.used);
    header->nRecords = FTrack.records;
    header->nHandles = static_cast<uint16_t>(handles);
    header->nPalEntries = FTrack.PalEntries;
    // The bytes are copied, so the result outlives this buffer.
    return QByteArray(FTrack.buf, static_cast<qsizetype>(FTrack.used));
  }

 private:
  EMFTRACK FTrack{};
};

// An empty image skips the bitmap record and still gives a metafile of header and end record.
QByteArray kv_emf_picture(const QImage& picture) {
  // This format fixes the byte order as red, green, blue, alpha on every platform, the order
  // RGBA_to_DIB reads.
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  const int32_t w = rgba.width(), h = rgba.height();
  TkvEmfBuffer emf;
  // Bounds include their last pixel, hence the minus one.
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
    // The stride is w * 4 because the copied rows have no padding. The rows are inverted because a
    // bitmap with a positive height is stored bottom row first. The 24-bit output drops alpha and
    // pads each row to four bytes: 3 pixels take 9 bytes and occupy 12.
    if (RGBA_to_DIB(&px, &cb_px, &ct, &num_ct, rows.constData(), w, h, w * 4, U_BCBM_COLOR24, 0, U_ROW_ORDER_INVERT) !=
        0)
      return {};
    const U_BITMAPINFOHEADER bmih =
        bitmapinfoheader_set(w, h, 1, U_BCBM_COLOR24, U_BI_RGB, cb_px, kPelsPerMeter, kPelsPerMeter, 0, 0);
    PU_BITMAPINFO bmi = bitmapinfo_set(bmih, ct);
    const bool ok = emf.append(U_EMRSTRETCHDIBITS_set(bounds, pointl_set(0, 0), pointl_set(w, h), pointl_set(0, 0),
                                                      pointl_set(w, h), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, cb_px, px));
    // The record carries its own copy of the bitmap header and pixels, so these blocks are freed
    // whether or not the append worked.
    std::free(bmi);
    std::free(px);
    std::free(ct);
    if (!ok) return {};
  }
  if (!emf.append(U_EMREOF_set(0, nullptr, emf.track()))) return {};
  return emf.finish(1);
}

bool kv_emf_save_picture(const QString& path, const QImage& picture, QString* error) {
  return kv_emf_save(path, kv_emf_picture(picture), error);
}

bool kv_emf_save(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  // Tested before the file is opened, so a metafile that could not be built never replaces an
  // existing file.
  if (bytes.isEmpty()) {
    if (error) *error = QStringLiteral("Не удалось построить метафайл.");
    return false;
  }
  // QSaveFile writes to a temporary file that takes the target's place only in commit(). A short
  // write counts as a failure, and leaving without a commit discards the temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

// --- Vector records

struct TkvEmfWriter::TState {
  TkvEmfBuffer Emf;
  EMFHANDLES* Handles = nullptr;
  bool Ok = true;
  bool Finished = false;
  uint32_t Pen = 0, Brush = 0, Font = 0;  // 0: a stock object (or none yet) is selected
  // False at the start although no pen has been made, so a first pen() of width 0 still writes its
  // selection.
  bool PenNull = false;
  QRgb PenColor = 0;
  int32_t PenWidth = -1;
  bool BrushHollow = false;
  QRgb BrushColor = 0;
  // Tells "no brush chosen yet" from a chosen one; without it the initial BrushColor would pass
  // for a brush already selected.
  bool HasBrush = false;
  QString FontFace;
  int32_t FontHeight = 0;

  // Takes ownership of the record. The first failure sticks: later records are freed unwritten, so
  // the drawing methods need not check and finish() gives the result.
  void add(char* record) {
    if (!Ok) {
      std::free(record);
      return;
    }
    Ok = Emf.append(record);
  }
  // Deletes a made object once it is no longer selected.
  void drop(uint32_t& handle) {
    // Handle 0 writes nothing, and the handle is cleared afterwards, so dropping twice is
    // harmless.
    if (handle) add(deleteobject_set(&handle, Handles));
    handle = 0;
  }
};

namespace {

// Goes through the channels because QRgb and a Windows colour hold red and blue in opposite order;
// alpha is lost.
U_COLORREF colorref(QRgb c) { return U_RGB(qRed(c), qGreen(c), qBlue(c)); }

// Needs at least one point, which the callers' count checks ensure. For a curve the control points
// are included, and they enclose it. Points (5,9) and (2,12) give left 2, top 9, right 5, bottom
// 12.
U_RECTL bounds_of(const QPoint* points, int32_t count) {
  int32_t l = points[0].x(), t = points[0].y(), r = l, b = t;
  for (int32_t i = 1; i < count; ++i) {
    l = std::min(l, points[i].x());
    r = std::max(r, points[i].x());
    t = std::min(t, points[i].y());
    b = std::max(b, points[i].y());
  }
  return rectl_set(pointl_set(l, t), pointl_set(r, b));
}

std::vector<U_POINTL> pointls(const QPoint* points, int32_t count) {
  std::vector<U_POINTL> out(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) out[static_cast<size_t>(i)] = pointl_set(points[i].x(), points[i].y());
  return out;
}

}  // namespace

TkvEmfWriter::TkvEmfWriter(int32_t width, int32_t height) : F(std::make_unique<TState>()) {
  const U_RECTL bounds = rectl_set(pointl_set(0, 0), pointl_set(width - 1, height - 1));
  // A width of 960 gives 25400 hundredths of a millimetre, the same 254 millimetres as the
  // reference device below.
  const U_RECTL frame = rectl_set(pointl_set(0, 0), pointl_set(width * 2540 / kDpi, height * 2540 / kDpi));
  F->add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(960, 960), sizel_set(254, 254), 0));
  if (emf_htable_create(128, 128, &F->Handles) != 0) F->Ok = false;
  F->add(U_EMRSETBKMODE_set(U_TRANSPARENT));
  F->add(U_EMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT | U_TA_NOUPDATECP));
}

TkvEmfWriter::~TkvEmfWriter() {
  if (F->Handles) emf_htable_free(&F->Handles);
}

void TkvEmfWriter::pen(QRgb color, int32_t width) {
  if (width <= 0) {
    if (F->PenNull) return;
    F->add(selectobject_set(U_NULL_PEN, F->Handles));
    F->drop(F->Pen);
    F->PenNull = true;
    return;
  }
  // PenNull must be tested too, because colour and width keep their old values while no pen is
  // selected. A repeated pen writes nothing; a changed one writes create, select and delete, in
  // that order, since a selected object must not be deleted.
  if (!F->PenNull && F->Pen && F->PenColor == color && F->PenWidth == width) return;
  uint32_t made = 0;
  F->add(createpen_set(&made, F->Handles, logpen_set(U_PS_SOLID, point_set(width, 0), colorref(color))));
  F->add(selectobject_set(made, F->Handles));
  F->drop(F->Pen);
  F->Pen = made;
  F->PenNull = false;
  F->PenColor = color;
  F->PenWidth = width;
}

void TkvEmfWriter::brush(QRgb color) {
  // The hollow test matters because clear_brush() leaves BrushColor as it was: red, hollow, red
  // again has to select a brush anew.
  if (F->HasBrush && !F->BrushHollow && F->BrushColor == color) return;
  uint32_t made = 0;
  F->add(createbrushindirect_set(&made, F->Handles, logbrush_set(U_BS_SOLID, colorref(color), 0)));
  F->add(selectobject_set(made, F->Handles));
  F->drop(F->Brush);
  F->Brush = made;
  F->HasBrush = true;
  F->BrushHollow = false;
  F->BrushColor = color;
}

void TkvEmfWriter::clear_brush() {
  if (F->HasBrush && F->BrushHollow) return;
  F->add(selectobject_set(U_NULL_BRUSH, F->Handles));
  F->drop(F->Brush);
  F->HasBrush = true;
  F->BrushHollow = true;
}

void TkvEmfWriter::font(const QString& face, int32_t pixel_height) {
  if (F->Font && F->FontFace == face && F->FontHeight == pixel_height) return;
  // The zero fill and the loop's limit of one unit less keep the name terminated: a face of 40
  // units is cut to 31.
  std::vector<uint16_t> name(U_LF_FACESIZE, 0);
  for (qsizetype i = 0; i < face.size() && i < U_LF_FACESIZE - 1; ++i) name[static_cast<size_t>(i)] = face[i].unicode();
  // A negative height asks for the em's height; a positive one would mean the whole cell.
  const U_LOGFONT lf = logfont_set(-pixel_height, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS,
                                   U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, name.data());
  uint32_t made = 0;
  F->add(extcreatefontindirectw_set(&made, F->Handles, reinterpret_cast<const char*>(&lf), nullptr));
  F->add(selectobject_set(made, F->Handles));
  F->drop(F->Font);
  F->Font = made;
  F->FontFace = face;
  F->FontHeight = pixel_height;
}

// Written on each call, with no check for an unchanged colour as pens and brushes have.
void TkvEmfWriter::text_color(QRgb color) { F->add(U_EMRSETTEXTCOLOR_set(colorref(color))); }

void TkvEmfWriter::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  F->add(U_EMRRECTANGLE_set(rectl_set(pointl_set(left, top), pointl_set(right, bottom))));
}

void TkvEmfWriter::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  F->add(U_EMRELLIPSE_set(rectl_set(pointl_set(left, top), pointl_set(right, bottom))));
}

void TkvEmfWriter::polyline(const QPoint* points, int32_t count) {
  if (count < 2) return;
  const std::vector<U_POINTL> p = pointls(points, count);
  F->add(U_EMRPOLYLINE_set(bounds_of(points, count), static_cast<uint32_t>(count), p.data()));
}

void TkvEmfWriter::polygon(const QPoint* points, int32_t count) {
  if (count < 3) return;
  const std::vector<U_POINTL> p = pointls(points, count);
  F->add(U_EMRPOLYGON_set(bounds_of(points, count), static_cast<uint32_t>(count), p.data()));
}

void TkvEmfWriter::bezier(const QPoint* points, int32_t count) {
  // Counts such as 4, 7 and 10 pass; 5 or 6 is ignored without failing the file.
  if (count < 4 || (count - 1) % 3 != 0) return;
  const std::vector<U_POINTL> p = pointls(points, count);
  F->add(U_EMRPOLYBEZIER_set(bounds_of(points, count), static_cast<uint32_t>(count), p.data()));
}

void TkvEmfWriter::text(int32_t x, int32_t y, const QString& text, const std::vector<uint32_t>& advances) {
  // A character outside the basic plane is two units and needs two advances. A mismatch skips the
  // text and leaves the file valid.
  if (text.isEmpty() || advances.size() != static_cast<size_t>(text.size())) return;
  std::vector<uint16_t> units(static_cast<size_t>(text.size()));
  std::vector<uint32_t> dx = advances;
  uint32_t width = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    units[static_cast<size_t>(i)] = text[i].unicode();
    width += advances[static_cast<size_t>(i)];
  }
  const U_RECTL none = rectl_set(pointl_set(0, 0), pointl_set(-1, -1));
  char* body = emrtext_set(pointl_set(x, y), static_cast<U_NUM_STR>(units.size()), 2, units.data(), U_ETO_NONE, none,
                           dx.data());
  // The body is only part of a record and does not pass through add(), so its failure is noted
  // here.
  if (!body) {
    F->Ok = false;
    return;
  }
  // With x 10 and advances 6, 7 and 5 the right edge is 28. The height is at least 1, even before
  // a font is chosen.
  const U_RECTL bounds =
      rectl_set(pointl_set(x, y), pointl_set(x + static_cast<int32_t>(width), y + std::max(F->FontHeight, 1)));
  F->add(U_EMREXTTEXTOUTW_set(bounds, U_GM_COMPATIBLE, 1.0f, 1.0f, reinterpret_cast<PU_EMRTEXT>(body)));
  std::free(body);
}

QByteArray TkvEmfWriter::finish() {
  if (F->Finished) return {};
  F->Finished = true;
  // stock objects back before the made ones go
  if (F->Pen) F->add(selectobject_set(U_NULL_PEN, F->Handles));
  if (F->Brush) F->add(selectobject_set(U_NULL_BRUSH, F->Handles));
  if (F->Font) F->add(selectobject_set(U_DEVICE_DEFAULT_FONT, F->Handles));
  F->drop(F->Pen);
  F->drop(F->Brush);
  F->drop(F->Font);
  F->add(U_EMREOF_set(0, nullptr, F->Emf.track()));
  if (!F->Ok) return {};
  // The header's count includes handle 0, which is reserved: a highest used slot of 3 gives 4.
  return F->Emf.finish(F->Handles ? F->Handles->peak + 1 : 1);
}
