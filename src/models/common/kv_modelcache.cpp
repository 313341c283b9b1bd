/*
 * Turns the parts of a calculation into flat byte sequences, stores them as files and parses them
 * back. A write callback fills a TkvCacheWriter in memory before the disk is touched; on reading,
 * the whole file is loaded and a TkvCacheReader walks it from front to back. Numbers are
 * little-endian and no value carries a tag, so reader and writer must visit the same values in the
 * same order. A check that fails raises Exception, which kv_cache_read_file turns into false.
 */
#include "models/common/kv_modelcache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <new>

#include "core/kv_guid.h"
#include "core/kv_sharedtexts.h"
#include "models/legacy/u_j_functions.h"
#include "platform/sysutils.h"

namespace kv_modelcache_impl {

// The word becomes part of the file name, so changing one makes the files already stored under it
// unfindable.
const char* part_name(TkvCachePart part) {
  switch (part) {
    case TkvCachePart::Cpe: return "CPE";
    case TkvCachePart::Res: return "RES";
    case TkvCachePart::Data: return "DATA";
    case TkvCachePart::Report: return "REPORT";
  }
  return "";
}

[[noreturn]] void raise_read() { throw Exception(kvsReadError); }

}  // namespace kv_modelcache_impl

namespace kvmci = kv_modelcache_impl;

QString kv_cache_file_name(const QString& folder, const char* tag, TkvCachePart part, const QString& id) {
  if (folder.isEmpty() || !IsGUIDText(id)) return QString();
  QString name = folder;
  // "cache" and "cache/" lead to the same file name.
  if (!name.endsWith(QLatin1Char('/'))) name += QLatin1Char('/');
  // With exe_version in the name, files stored under a different value of it are not found rather
  // than parsed with another layout.
  return name + exe_version + QLatin1String(tag) + QLatin1String(kvmci::part_name(part)) + QLatin1Char('_') + id;
}

// --- Reader

const char* TkvCacheReader::take(int64_t n) {
  // Comparing with left() needs no sum that could overflow, and a refused read leaves FPos where
  // it was. A negative n would move the position backwards.
  if (n < 0 || n > left()) kvmci::raise_read();
  const char* p = FBytes.constData() + FPos;
  FPos += n;
  return p;
}

// FBytes is a reference, not a copy: the caller's array must outlive the reader, so a temporary
// must not be passed.
TkvCacheReader::TkvCacheReader(const QByteArray& bytes) : FBytes(bytes) {}

QIODevice& TkvCacheReader::stream() {
  if (!FStream.isOpen()) {
    // fromRawData wraps the bytes without copying them, which holds as long as the array behind
    // FBytes stays alive and unchanged.
    FStream.setData(QByteArray::fromRawData(FBytes.constData(), FBytes.size()));
    FStream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  // Numbers read through take() move FPos alone, so the stream has to catch up before a text;
  // between two adjacent stream reads the seek is spared.
  if (FStream.pos() != FPos) FStream.seek(FPos);
  return FStream;
}

QString TkvCacheReader::text() {
  if (left() < 4) kvmci::raise_read();
  // Only a peek at the count: FPos stays before it, because read_string reads the count again from
  // the stream.
  if (qFromLittleEndian<int32_t>(FBytes.constData() + FPos) == 0) {
    FPos += 4;  // most texts of a series are empty: spare the stream for them
    return QString();
  }
  // read_string refuses a negative count or one past the end before it allocates
  QIODevice& in = stream();
  QString value = read_string(&in);
  // Carries the stream's position back, otherwise the next number would be read from the start of
  // this text.
  FPos = in.pos();
  if (value.contains(QChar(u'\0'))) kvmci::raise_read();
  return value;
}

QByteArray TkvCacheReader::ansi() {
  if (left() < 4) kvmci::raise_read();
  // Unlike text(), an empty value takes the stream too; the position is handed back in the same
  // way.
  QIODevice& in = stream();
  QByteArray value = read_ansi_string(&in);
  FPos = in.pos();
  if (value.contains('\0')) kvmci::raise_read();
  return value;
}

double TkvCacheReader::real_as_held() {
  // The bit pattern is copied, not converted, so NaN and infinities come back exactly as written.
  const uint64_t bits = qFromLittleEndian<uint64_t>(take(8));
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

double TkvCacheReader::real() {
  const double value = real_as_held();
  if (!std::isfinite(value)) kvmci::raise_read();
  return value;
}

int32_t TkvCacheReader::int32() { return qFromLittleEndian<int32_t>(take(4)); }

// Any byte other than zero counts as true, though the writer puts only 1 or 0.
bool TkvCacheReader::flag() { return *take(1) != 0; }

int32_t TkvCacheReader::count(int64_t min_record_bytes) {
  const int32_t n = int32();
  if (n < 0) kvmci::raise_read();
  // Dividing avoids a product that might overflow. With 100 bytes left and 60-byte records, 100 /
  // 60 gives 1, so a count of 2 is refused. A min_record_bytes of 0 or less skips this check.
  if (min_record_bytes > 0 && static_cast<int64_t>(n) > left() / min_record_bytes) kvmci::raise_read();
  return n;
}

// Belongs after the last read of a file; it catches a file longer than the layout its reader
// expects.
void TkvCacheReader::expect_end() const {
  if (left() != 0) kvmci::raise_read();
}

// --- Writer

void TkvCacheWriter::text(const QString& value) {
  // Null and empty texts are both stored as a bare zero count, the form TkvCacheReader::text()
  // handles without its stream; both come back as a null QString.
  if (value.isEmpty()) {
    int32(0);
    return;
  }
  QBuffer stream(&FBytes);
  // Append starts each new buffer at the end of FBytes; without it the text would be written from
  // position 0 over earlier values.
  stream.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
  write_string(&stream, value);
}

void TkvCacheWriter::ansi(const QByteArray& value) {
  if (value.isEmpty()) {
    int32(0);
    return;
  }
  QBuffer stream(&FBytes);
  stream.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
  write_ansi_string(&stream, value);
}

// Stores any bit pattern, non-finite ones included. Such a value makes the file a miss later
// unless its reader takes it with real_as_held().
void TkvCacheWriter::real(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  char le[8];
  qToLittleEndian(bits, le);
  FBytes.append(le, 8);
}

void TkvCacheWriter::int32(int32_t value) {
  char le[4];
  qToLittleEndian(value, le);
  FBytes.append(le, 4);
}

void TkvCacheWriter::flag(bool value) { FBytes.append(value ? '\1' : '\0'); }

// --- Files

QString kv_cache_read_stamp(const QString& file_name) {
  // only the head: a stale series file is not read to learn that it is stale
  if (file_name.isEmpty()) return QString();
  QFile file(file_name);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  try {
    // Works only when the write callback put the stamp first, with text().
    return read_string(&file);
  } catch (const Exception&) {
    return QString();
  }
}

bool kv_cache_read_file(const QString& file_name, const std::function<void(TkvCacheReader&)>& read) {
  if (file_name.isEmpty()) return false;
  QFile file(file_name);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // read, not mapped: one copy costs less than the page faults and the unmapping of a
  // file read once, and a file cut by another program cannot fault under the reader
  const QByteArray bytes = file.readAll();
  // readAll returns what it got before an error without reporting it, so the error state has to be
  // asked for.
  if (file.error() != QFileDevice::NoError) return false;
  try {
    TkvCacheReader reader(bytes);
    // Values the callback stored before it raised stay in its target; a target that must not end
    // up half filled has to be read aside, as kv_cache_read_scheme does.
    read(reader);
    return true;
  } catch (const Exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    // A count can pass its checks and still ask for more memory than there is; that is a miss as
    // well.
    return false;
  }
}

bool kv_cache_write_file(const QString& file_name, const std::function<void(TkvCacheWriter&)>& write) {
  if (file_name.isEmpty()) return false;
  TkvCacheWriter writer;
  // Runs before the folder or file is touched, so an exception from the callback reaches the
  // caller with the disk unchanged.
  write(writer);
  const QString folder = QFileInfo(file_name).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  QSaveFile file(file_name);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray& bytes = writer.bytes();
  // A short write, such as on a full disk, drops the temporary file; the target is replaced only
  // by commit().
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// --- Scheme block

namespace kv_modelcache_impl {

// Four numbers in a fixed order, 16 bytes; line end points and text positions go through it too.
void write_rect(TkvCacheWriter& w, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  w.int32(left);
  w.int32(top);
  w.int32(right);
  w.int32(bottom);
}

void read_rect(TkvCacheReader& r, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
  left = r.int32();
  top = r.int32();
  right = r.int32();
  bottom = r.int32();
}

void write_description(TkvCacheWriter& w, const _TCANVAS_DESCRIPTION_& d) {
  w.text(d.symbol);
  w.text(d.text);
  write_rect(w, d.symbol_left, d.symbol_top, d.symbol_right, d.symbol_bottom);
  w.int32(d.symbol_x);
  w.int32(d.symbol_y);
  // Colours are unsigned but share the int32 form: 4278190080 is stored as -16777216, and the cast
  // in read_description restores it.
  w.int32(static_cast<int32_t>(d.fill_color));
  w.int32(static_cast<int32_t>(d.font_color));
  w.int32(static_cast<int32_t>(d.back_color));
  write_rect(w, d.text_x, d.text_y, d.text_right, d.text_bottom);
}

// Must mirror write_description value by value; a swapped pair of numbers would pass unnoticed, as
// nothing in the bytes names them.
void read_description(TkvCacheReader& r, _TCANVAS_DESCRIPTION_& d) {
  d.symbol = r.text();
  d.text = r.text();
  read_rect(r, d.symbol_left, d.symbol_top, d.symbol_right, d.symbol_bottom);
  d.symbol_x = r.int32();
  d.symbol_y = r.int32();
  d.fill_color = static_cast<uint32_t>(r.int32());
  d.font_color = static_cast<uint32_t>(r.int32());
  d.back_color = static_cast<uint32_t>(r.int32());
  read_rect(r, d.text_x, d.text_y, d.text_right, d.text_bottom);
}

// Fewest bytes of each record of the block (texts their count alone).
constexpr int64_t kLegendItemBytes = 2 * 4 + 13 * 4;
// A caption count, two caption numbers and two rects: 4 + 40 = 44 bytes. Adjust these sizes with
// the records: one set too large makes count() refuse good files.
constexpr int64_t kLevelBytes = 4 + 10 * 4;
// Links hold no text, so 24 bytes is their exact size and not just a minimum.
constexpr int64_t kLinkBytes = 6 * 4;
constexpr int64_t kObjectBytes = 4 + 10 * 4;
// Bound for object centres, 16777216 either way; two centres within it differ by at most 33554432,
// far inside int32.
constexpr int32_t kMaxPixel = 1 << 24;

}  // namespace kv_modelcache_impl

void kv_cache_write_scheme(TkvCacheWriter& w, const TkvSchemeData& s) {
  const TkvSchemeTable& t = s.legends;
  const int32_t legend_count = static_cast<int32_t>(t.items.size());
  // The legend count stands before the title and table rect, not directly before its rows; the
  // reader takes it at the same place.
  w.int32(legend_count);
  w.text(t.title);
  w.int32(t.title_x);
  w.int32(t.title_y);
  kvmci::write_rect(w, t.table_left, t.table_top, t.table_right, t.table_bottom);
  for (const TkvSchemeTableRow& row : t.items) {
    w.text(row.number_text);
    w.text(row.name_text);
    kvmci::write_rect(w, row.number_left, row.number_top, row.number_right, row.number_bottom);
    w.int32(row.number_x);
    w.int32(row.number_y);
    w.int32(row.is_fire);
    w.int32(row.name_x);
    w.int32(row.name_y);
    kvmci::write_rect(w, row.cell_left, row.cell_top, row.cell_right, row.cell_bottom);
  }
  // Counts are taken from the vectors, not from the scheme's own counter fields.
  w.int32(static_cast<int32_t>(s.canvas_level.size()));
  for (const _TCANVAS_LEVEL_& level : s.canvas_level) {
    w.text(level.caption);
    w.int32(level.caption_x);
    w.int32(level.caption_y);
    kvmci::write_rect(w, level.line_x1, level.line_y1, level.line_x2, level.line_y2);
    kvmci::write_rect(w, level.area_left, level.area_top, level.area_right, level.area_bottom);
  }
  w.int32(static_cast<int32_t>(s.canvas_link.size()));
  for (const _TCANVAS_LINK_& link : s.canvas_link) {
    w.int32(link.n_embresure);
    w.int32(link.style);
    w.int32(link.count_x);
    w.int32(link.count_y);
    w.int32(link.object1);
    w.int32(link.object2);
  }
  w.int32(static_cast<int32_t>(s.canvas_object.size()));
  for (const _TCANVAS_OBJECT_& object : s.canvas_object) {
    w.text(object.caption);
    w.int32(object.kind);
    kvmci::write_rect(w, object.rect_left, object.rect_top, object.rect_right, object.rect_bottom);
    w.int32(object.caption_x);
    w.int32(object.caption_y);
    w.int32(object.center_x);
    w.int32(object.center_y);
    w.int32(object.room_index);
  }
  // The descriptions carry no count: the reader takes as many as a fresh TkvSchemeData holds, so
  // both sides must have the same number.
  for (const _TCANVAS_DESCRIPTION_& d : s.description1) kvmci::write_description(w, d);
  for (const _TCANVAS_DESCRIPTION_& d : s.description2) kvmci::write_description(w, d);
  w.text(s.label.caption);
  w.int32(s.label.spare1);
  w.int32(s.label.spare2);
  kvmci::write_rect(w, s.label.caption_x, s.label.caption_y, s.label.caption_right, s.label.caption_bottom);
  w.int32(s.scheme_height);
  w.int32(s.scheme_width);
}

void kv_cache_read_scheme(TkvCacheReader& r, TkvSchemeData& scheme) {
  // read aside: a block that raises half way leaves the scheme as it was
  TkvSchemeData s;
  TkvSchemeTable& t = s.legends;
  // Checked while the title is still unread, so the bound is slightly loose, yet it keeps the
  // resize below within what the file's size allows.
  const int32_t legend_count = r.count(kvmci::kLegendItemBytes);
  t.title = r.text();
  t.title_x = r.int32();
  t.title_y = r.int32();
  kvmci::read_rect(r, t.table_left, t.table_top, t.table_right, t.table_bottom);
  t.items.resize(static_cast<size_t>(legend_count));
  // The counter is set from the same number that sizes the vector, so the two agree; levels, links
  // and objects below do likewise.
  t.count = legend_count;
  for (TkvSchemeTableRow& row : t.items) {
    row.number_text = r.text();
    row.name_text = r.text();
    kvmci::read_rect(r, row.number_left, row.number_top, row.number_right, row.number_bottom);
    row.number_x = r.int32();
    row.number_y = r.int32();
    row.is_fire = r.int32();
    row.name_x = r.int32();
    row.name_y = r.int32();
    kvmci::read_rect(r, row.cell_left, row.cell_top, row.cell_right, row.cell_bottom);
  }
  s.n_canvas_level = r.count(kvmci::kLevelBytes);
  s.canvas_level.resize(static_cast<size_t>(s.n_canvas_level));
  for (_TCANVAS_LEVEL_& level : s.canvas_level) {
    level.caption = r.text();
    level.caption_x = r.int32();
    level.caption_y = r.int32();
    kvmci::read_rect(r, level.line_x1, level.line_y1, level.line_x2, level.line_y2);
    kvmci::read_rect(r, level.area_left, level.area_top, level.area_right, level.area_bottom);
  }
  s.n_canvas_link = r.count(kvmci::kLinkBytes);
  s.canvas_link.resize(static_cast<size_t>(s.n_canvas_link));
  for (_TCANVAS_LINK_& link : s.canvas_link) {
    link.n_embresure = r.int32();
    link.style = r.int32();
    link.count_x = r.int32();
    link.count_y = r.int32();
    link.object1 = r.int32();
    link.object2 = r.int32();
  }
  s.n_canvas_object = r.count(kvmci::kObjectBytes);
  s.canvas_object.resize(static_cast<size_t>(s.n_canvas_object));
  for (_TCANVAS_OBJECT_& object : s.canvas_object) {
    object.caption = r.text();
    object.kind = r.int32();
    kvmci::read_rect(r, object.rect_left, object.rect_top, object.rect_right, object.rect_bottom);
    object.caption_x = r.int32();
    object.caption_y = r.int32();
    object.center_x = r.int32();
    object.center_y = r.int32();
    object.room_index = r.int32();
  }
  for (_TCANVAS_DESCRIPTION_& d : s.description1) kvmci::read_description(r, d);
  for (_TCANVAS_DESCRIPTION_& d : s.description2) kvmci::read_description(r, d);
  s.label.caption = r.text();
  s.label.spare1 = r.int32();
  s.label.spare2 = r.int32();
  kvmci::read_rect(r, s.label.caption_x, s.label.caption_y, s.label.caption_right, s.label.caption_bottom);
  // Height comes before width, as in the writer.
  s.scheme_height = r.int32();
  s.scheme_width = r.int32();
  // the hit boxes of the links are not stored: they follow from the objects' centres
  // (a centre far outside any picture comes from a damaged file and gets none)
  const auto on_picture = [](const _TCANVAS_OBJECT_& o) {
    return o.center_x >= -kvmci::kMaxPixel && o.center_x <= kvmci::kMaxPixel && o.center_y >= -kvmci::kMaxPixel &&
           o.center_y <= kvmci::kMaxPixel;
  };
  // All or nothing: a single centre out of bounds leaves every link without a recomputed box. This
  // has to wait until here because links are stored before the objects whose centres they need.
  if (std::all_of(s.canvas_object.begin(), s.canvas_object.end(), on_picture))
    for (_TCANVAS_LINK_& link : s.canvas_link) kv_scheme_link_hit_box(link, s.canvas_object);

  scheme = std::move(s);
}
