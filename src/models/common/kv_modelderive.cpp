/*
 * Looks up a hazard code in a fixed table whose row position is the returned kind, so reordering
 * or inserting rows changes the kinds of existing codes.
 */
#include "models/common/kv_modelderive.h"

#include <iterator>

TkvHazardKind kv_hazard_kind(const QString& dff_name) {
  struct Row {
    const char* code;
    const char16_t* caption;
  };
  static const Row rows[] = {
      {"OFP_T", u"Температура"},
      {"OFP_DM", u"Оптическая плотность дыма"},
      {"OFP_O2", u"Парциальная плотность O2"},
      {"OFP_CO", u"Парциальная плотность CO"},
      {"OFP_CO2", u"Парциальная плотность CO2"},
      {"OFP_HCL", u"Парциальная плотность HCL"},
  };
  // "OFP_CO" matches at row 3 and gives kind 3.
  for (int32_t kind = 0; kind < static_cast<int32_t>(std::size(rows)); ++kind)
    if (dff_name == QLatin1String(rows[kind].code)) return {QString::fromUtf16(rows[kind].caption), kind};
  return {};
}
