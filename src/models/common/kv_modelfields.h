#pragma once
// Field tables of the older fire models' records: every field of a record once, in the
// order the record is described, with its server column, kind, the value a NULL column
// gives, its place in the local cache record and the form of its save argument. Server
// rows, cache files and save texts are driven from one table per record.

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

#include "models/legacy/u_j_functions.h"

class QIODevice;

enum class TkvFieldKind : uint8_t { Text, Real, Int, Flag };

// How a field is written as an argument of a save statement.
enum class TkvSaveForm : uint8_t {
  None,     // not sent
  Id,       // an id or key between single quotes
  Quoted,   // a text the user typed: quotes and backslashes doubled
  Number,   // float_to_sql: NULL for the marker
  Integer,  // int32 in decimal
  Bool,     // TRUE / FALSE
};

template <class R>
struct TkvField {
  using Member = std::variant<QString R::*, double R::*, int32_t R::*, bool R::*>;
  const char* column = nullptr;  // server column; the record's field of the same name
  TkvFieldKind kind = TkvFieldKind::Text;
  Member member;
  double null_value = legacy_null_double;  // reals and ints (truncated) read from a NULL column
  int cache_order = -1;                    // place in the record's cache entry; -1 not cached
  TkvSaveForm save = TkvSaveForm::None;
  bool from_server = true;                 // a column of the server row
};

template <class R>
TkvField<R> kv_text_field(const char* column, QString R::*member, int cache_order,
                          TkvSaveForm save = TkvSaveForm::Id, bool from_server = true) {
  return {column, TkvFieldKind::Text, member, 0.0, cache_order, save, from_server};
}
template <class R>
TkvField<R> kv_real_field(const char* column, double R::*member, int cache_order,
                          TkvSaveForm save = TkvSaveForm::Number, double null_value = legacy_null_double,
                          bool from_server = true) {
  return {column, TkvFieldKind::Real, member, null_value, cache_order, save, from_server};
}
template <class R>
TkvField<R> kv_int_field(const char* column, int32_t R::*member, int cache_order, double null_value,
                         TkvSaveForm save = TkvSaveForm::Integer, bool from_server = true) {
  return {column, TkvFieldKind::Int, member, null_value, cache_order, save, from_server};
}
template <class R>
TkvField<R> kv_flag_field(const char* column, bool R::*member, int cache_order,
                          TkvSaveForm save = TkvSaveForm::Bool, bool from_server = true) {
  return {column, TkvFieldKind::Flag, member, 0.0, cache_order, save, from_server};
}

// Conversions shared by every table (kv_modelfields.cpp).
namespace kv_fields {
// A numeric column's text: the NULL value for NULL, else str_to_float (raises
// EConvertError for a text that is no number).
double read_real(const QString& text, bool is_null, double null_value);
// The double truncated toward zero, clamped into int32.
int32_t truncate_int(double value);
// The literal of one save argument of the given form.
QString sql_text_arg(const QString& value, TkvSaveForm form);
QString sql_real_arg(double value);
QString sql_int_arg(int32_t value);
QString sql_flag_arg(bool value);
// Cache encodings (little-endian; texts as write_string); stream errors raise.
void write_text(QIODevice* stream, const QString& value);
void write_real(QIODevice* stream, double value);
void write_int(QIODevice* stream, int32_t value);
void write_flag(QIODevice* stream, bool value);
QString read_text(QIODevice* stream);
double read_real_raw(QIODevice* stream);
int32_t read_int(QIODevice* stream);
bool read_flag(QIODevice* stream);
}  // namespace kv_fields

template <class R>
class TkvFieldTable {
public:
  using Field = TkvField<R>;

  explicit TkvFieldTable(std::vector<Field> fields) : FFields(std::move(fields)) {
    for (const Field& f : FFields)
      if (f.cache_order >= 0) FCache.push_back(&f);
    std::stable_sort(FCache.begin(), FCache.end(),
                     [](const Field* a, const Field* b) { return a->cache_order < b->cache_order; });
  }
  TkvFieldTable(const TkvFieldTable&) = delete;
  TkvFieldTable& operator=(const TkvFieldTable&) = delete;

  const std::vector<Field>& fields() const { return FFields; }
  int count() const { return static_cast<int>(FFields.size()); }
  // Position of the column in the table, -1 when absent.
  int index_of(QStringView column) const {
    for (int i = 0; i < count(); ++i)
      if (column == QLatin1String(FFields[i].column)) return i;
    return -1;
  }
  const Field* find(QStringView column) const {
    const int i = index_of(column);
    return i < 0 ? nullptr : &FFields[i];
  }
  // The cached fields in cache order.
  const std::vector<const Field*>& cache_fields() const { return FCache; }

  // Every field its NULL value: texts empty, flags false, numbers null_value.
  void set_null(R& record) const {
    for (const Field& f : FFields) set_null(record, f);
  }
  static void set_null(R& record, const Field& f) {
    std::visit(
        [&](auto member) {
          using T = std::decay_t<decltype(record.*member)>;
          if constexpr (std::is_same_v<T, QString>) record.*member = QString();
          else if constexpr (std::is_same_v<T, double>) record.*member = f.null_value;
          else if constexpr (std::is_same_v<T, int32_t>) record.*member = kv_fields::truncate_int(f.null_value);
          else record.*member = false;
        },
        f.member);
  }

  // One server column: texts as given, numbers by str_to_float (NULL: null_value), ints
  // truncated toward zero, flags true only for "t".
  static void read_column(R& record, const Field& f, const QString& text, bool is_null) {
    std::visit(
        [&](auto member) {
          using T = std::decay_t<decltype(record.*member)>;
          if constexpr (std::is_same_v<T, QString>) record.*member = is_null ? QString() : text;
          else if constexpr (std::is_same_v<T, double>)
            record.*member = kv_fields::read_real(text, is_null, f.null_value);
          else if constexpr (std::is_same_v<T, int32_t>)
            record.*member = kv_fields::truncate_int(kv_fields::read_real(text, is_null, f.null_value));
          else record.*member = !is_null && text == QLatin1String("t");
        },
        f.member);
  }
  // Every server column of the table; `get(column, text)` gives the column's text and
  // returns true when it is NULL (or missing).
  template <class GetColumn>
  void read_row(R& record, GetColumn&& get) const {
    for (const Field& f : FFields) {
      if (!f.from_server) continue;
      QString text;
      const bool is_null = get(QLatin1String(f.column), text);
      read_column(record, f, text, is_null);
    }
  }

  // The field's save argument in its own form (None gives an empty text).
  static QString sql(const R& record, const Field& f) {
    if (f.save == TkvSaveForm::None) return QString();
    return std::visit(
        [&](auto member) -> QString {
          using T = std::decay_t<decltype(record.*member)>;
          if constexpr (std::is_same_v<T, QString>) return kv_fields::sql_text_arg(record.*member, f.save);
          else if constexpr (std::is_same_v<T, double>) return kv_fields::sql_real_arg(record.*member);
          else if constexpr (std::is_same_v<T, int32_t>) return kv_fields::sql_int_arg(record.*member);
          else return kv_fields::sql_flag_arg(record.*member);
        },
        f.member);
  }
  QString sql(const R& record, QStringView column) const {
    const Field* f = find(column);
    return f ? sql(record, *f) : QString();
  }

  // The cached fields in cache order (texts as write_string, doubles 8 bytes, ints 4,
  // flags 1).
  void write_cache(QIODevice* stream, const R& record) const {
    for (const Field* f : FCache)
      std::visit(
          [&](auto member) {
            using T = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, QString>) kv_fields::write_text(stream, record.*member);
            else if constexpr (std::is_same_v<T, double>) kv_fields::write_real(stream, record.*member);
            else if constexpr (std::is_same_v<T, int32_t>) kv_fields::write_int(stream, record.*member);
            else kv_fields::write_flag(stream, record.*member);
          },
          f->member);
  }
  void read_cache(QIODevice* stream, R& record) const {
    for (const Field* f : FCache)
      std::visit(
          [&](auto member) {
            using T = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, QString>) record.*member = kv_fields::read_text(stream);
            else if constexpr (std::is_same_v<T, double>) record.*member = kv_fields::read_real_raw(stream);
            else if constexpr (std::is_same_v<T, int32_t>) record.*member = kv_fields::read_int(stream);
            else record.*member = kv_fields::read_flag(stream);
          },
          f->member);
  }

private:
  std::vector<Field> FFields;
  std::vector<const Field*> FCache;
};
