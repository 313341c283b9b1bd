/*
 * Supplies the conversions TkvFieldTable calls once it has resolved a field's member type: server
 * text to numbers, values to SQL literals, and values to and from the cache stream.
 */
#include "models/common/kv_modelfields.h"

#include <cmath>
#include <limits>

#include "core/kv_streamio.h"

namespace kv_fields {

double read_real(const QString& text, bool is_null, double null_value) {
  return is_null ? null_value : str_to_float(text);
}

int32_t truncate_int(double value) {
  // NaN would pass both range tests below and reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  // The bounds are tested as doubles before the cast, because casting an out-of-range double is
  // undefined. So −2.9 gives −2, and a null_value of −1e300 gives −2147483648.
  if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(t);
}

QString sql_text_arg(const QString& value, TkvSaveForm form) {
  switch (form) {
    case TkvSaveForm::Id: return sql_id(value);
    case TkvSaveForm::Quoted: return sql_text(value);
    case TkvSaveForm::None: return QString();
    default: return sql_text(value);
  }
}
QString sql_real_arg(double value) { return float_to_sql(value); }
QString sql_int_arg(int32_t value) { return QString::number(value); }
QString sql_flag_arg(bool value) { return bool_to_str_upper(value); }

// Each writer here must match its reader below in width and encoding, since write_cache puts out
// no field names or types between values.
void write_text(QIODevice* stream, const QString& value) { write_string(stream, value); }
void write_real(QIODevice* stream, double value) { TkvStreamIO(stream).WriteDouble(value); }
void write_int(QIODevice* stream, int32_t value) { TkvStreamIO(stream).WriteInt32(value); }
void write_flag(QIODevice* stream, bool value) { TkvStreamIO(stream).WriteBool(value); }
QString read_text(QIODevice* stream) { return read_string(stream); }
double read_real_raw(QIODevice* stream) { return TkvStreamIO(stream).ReadDouble(); }
int32_t read_int(QIODevice* stream) { return TkvStreamIO(stream).ReadInt32(); }
bool read_flag(QIODevice* stream) { return TkvStreamIO(stream).ReadBool(); }

}  // namespace kv_fields
