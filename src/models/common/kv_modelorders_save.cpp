/*
 * Computes the save arguments that no single field holds, together with the new ids and the
 * refusal texts; the save template places the computed values in its slots.
 */
#include "models/common/kv_modelorders_save.h"

#include <QUuid>

namespace kv_save_sql {

QString new_id() { return guid_to_str(TextToGUID(QUuid::createUuid().toString(QUuid::WithoutBraces))); }

// Operands 20, 3 and 80 with divisor 100 give 4800 / 100 = 48.
QString product_sql(std::initializer_list<double> operands, double divisor, TNumberTexts& numbers) {
  double value = 1.0;
  bool first = true;
  for (const double d : operands) {
    if (d == legacy_null_double) return null_text;
    value = first ? d : value * d;
    first = false;
  }
  return numbers.text(value / divisor);
}

// Width with length wins over radius, and radius over spill. With w = 2, l = 0, radius = 1.5 only
// out4[2] is set; with nothing positive all four stay NULL.
void load_geometry(double w, double l, double radius, double spill, QString* out4) {
  for (int i = 0; i < 4; ++i) out4[i] = null_text;
  if (w > 0 && l > 0) {
    out4[0] = float_to_sql(w);
    out4[1] = float_to_sql(l);
  } else if (radius > 0) {
    out4[2] = float_to_sql(radius);
  } else if (spill > 0) {
    out4[3] = float_to_sql(spill);
  }
}

// Any temperature from absolute zero up counts as set: 70 gives NULL whatever the close time. At
// -300, a close time of 0 is still written and -1 gives NULL.
QString close_time(double opening_temperature, double close_time, TNumberTexts& numbers) {
  if (opening_temperature >= -273.15) return null_text;
  return close_time >= 0 ? numbers.text(close_time) : null_text;
}

QString no_fire_room_text() {
  return QStringLiteral("В действие отказано! Не выбрано помещение, в котором возник пожар. "
                        "Выберите помещение очага пожара и повторите попытку.");
}

QString no_load_text() {
  return QStringLiteral("В действие отказано! Не выбрана горючая нагрузка. "
                        "Выберите горючую нагрузку и повторите попытку.");
}

QString no_first_room_text(const QString& opening_name) {
  return QStringLiteral("В действие отказано! У проёма '") + opening_name +
         QStringLiteral("' не задано первое помещение. Исправьте ошибку и повторите попытку.");
}

}  // namespace kv_save_sql
