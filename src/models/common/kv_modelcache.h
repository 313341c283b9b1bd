#pragma once
// Local cache files of the older fire models: one file per part of a calculation (inputs,
// results, time series, report orders), headed by the server's change stamp of that part.
// A file is read whole into memory and parsed with every count and length checked against
// the bytes left, so a short or damaged file is a miss and nothing is allocated from a bad
// count. A file is built in memory and written through a temporary file and a rename; a
// file that cannot be written is skipped.

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <variant>

#include "models/common/kv_modelfields.h"
#include "models/common/kv_scheme.h"

enum class TkvCachePart : uint8_t { Cpe, Res, Data, Report };

inline constexpr char kv_cache_tag_int[] = "_TF_CALC_OFP_INT_";
inline constexpr char kv_cache_tag_zone[] = "_TF_CALC_OFP_ZONE_";

// folder + exe_version + tag + "CPE"/"RES"/"DATA"/"REPORT" + "_" + id; empty when the id is
// no GUID text or the folder is empty (a name is never made from an arbitrary id).
QString kv_cache_file_name(const QString& folder, const char* tag, TkvCachePart part, const QString& id);

// Parses the bytes of one file; every read raises Exception "Ошибка чтения данных" when the
// bytes run out or hold what no writer of these files puts there: a non-finite number or a
// text with U+0000 (the models never hold one, the server cannot send one).
class TkvCacheReader {
public:
  explicit TkvCacheReader(const QByteArray& bytes);

  QString text();
  // An 8-bit text (read_ansi_string): int32 byte count, then the bytes.
  QByteArray ansi();
  double real();
  // A number as stored, non-finite ones included: only for a value the model derives and
  // keeps as it came out.
  double real_as_held();
  int32_t int32();
  bool flag();
  // A record count: raises for a negative count or one whose records, at min_record_bytes
  // each, cannot fit in the bytes left.
  int32_t count(int64_t min_record_bytes);
  // Raises when bytes are left after the last value.
  void expect_end() const;
  int64_t left() const { return FBytes.size() - FPos; }

  // The cached fields of a record in cache order; the numbers named in `as_held` are read
  // with real_as_held().
  template <class R>
  void fields(const TkvFieldTable<R>& table, R& record, std::initializer_list<double R::*> as_held = {}) {
    for (const auto* f : table.cache_fields())
      std::visit(
          [&](auto member) {
            using T = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, QString>) record.*member = text();
            else if constexpr (std::is_same_v<T, double>)
              record.*member = std::find(as_held.begin(), as_held.end(), member) != as_held.end() ? real_as_held()
                                                                                                   : real();
            else if constexpr (std::is_same_v<T, int32_t>) record.*member = int32();
            else record.*member = flag();
          },
          f->member);
  }

private:
  const char* take(int64_t n);

  // The stream the toolkit's text readers take, over the same bytes; opened once, as a
  // stream per text costs more than the text.
  QIODevice& stream();

  const QByteArray& FBytes;
  int64_t FPos = 0;
  QBuffer FStream;
};

// Builds the bytes of one file.
class TkvCacheWriter {
public:
  void text(const QString& value);
  void ansi(const QByteArray& value);
  void real(double value);
  void int32(int32_t value);
  void flag(bool value);

  template <class R>
  void fields(const TkvFieldTable<R>& table, const R& record) {
    for (const auto* f : table.cache_fields())
      std::visit(
          [&](auto member) {
            using T = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, QString>) text(record.*member);
            else if constexpr (std::is_same_v<T, double>) real(record.*member);
            else if constexpr (std::is_same_v<T, int32_t>) int32(record.*member);
            else flag(record.*member);
          },
          f->member);
  }

  const QByteArray& bytes() const { return FBytes; }

private:
  QByteArray FBytes;
};

// The fewest bytes a record of the table takes in a file (a text at least its count).
template <class R>
int64_t kv_cache_min_bytes(const TkvFieldTable<R>& table) {
  int64_t n = 0;
  for (const auto* f : table.cache_fields()) {
    switch (f->kind) {
      case TkvFieldKind::Real: n += 8; break;
      case TkvFieldKind::Flag: n += 1; break;
      default: n += 4; break;
    }
  }
  return n;
}

// The leading text of a file; empty for a missing, short or damaged file.
QString kv_cache_read_stamp(const QString& file_name);
// Reads the whole file and runs `read` on its bytes; false (a miss) for a missing file or
// when `read` raised.
bool kv_cache_read_file(const QString& file_name, const std::function<void(TkvCacheReader&)>& read);
// Builds the bytes with `write`, then writes them through a temporary file and a rename,
// creating the folder; false when the file cannot be written (the old file stays).
bool kv_cache_write_file(const QString& file_name, const std::function<void(TkvCacheWriter&)>& write);

// The scheme block (canvas records and picture size; the layout is not stored).
void kv_cache_write_scheme(TkvCacheWriter& w, const TkvSchemeData& scheme);
// Reads the block and replaces the whole scheme with it (the layout part empty, link hit
// boxes recomputed); a block that raises leaves the scheme as it was.
void kv_cache_read_scheme(TkvCacheReader& r, TkvSchemeData& scheme);

// Report orders: both models' order records share these member names.
inline constexpr int64_t kv_cache_order_min_bytes = 5 * 4 + 1 + 4 + 4 + 4;
template <class Order>
void kv_cache_write_order(TkvCacheWriter& w, const Order& o) {
  w.text(o.id);
  w.text(o.data);
  w.text(o.status);
  w.text(o.filename);
  w.text(o.filepath);
  w.flag(o.send_email);
  w.int32(o.size);
  w.int32(o.generation_time);
  w.text(o.oper_date);
}
template <class Order>
void kv_cache_read_order(TkvCacheReader& r, Order& o) {
  o.id = r.text();
  o.data = r.text();
  o.status = r.text();
  o.filename = r.text();
  o.filepath = r.text();
  o.send_email = r.flag();
  o.size = r.int32();
  o.generation_time = r.int32();
  o.oper_date = r.text();
}
