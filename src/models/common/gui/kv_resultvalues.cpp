/*
 * Rounds result numbers and writes times as text, passing unset and non-finite values through.
 */
#include "models/common/gui/kv_resultvalues.h"

#include <cmath>
#include <cstdint>

#include "models/legacy/u_j_functions.h"

double kv_round_to(double value, int digits) {
  if (value == legacy_null_double || !std::isfinite(value)) return value;
  // For 0.125 and 2 digits, 12.5 becomes 12 and the result is 0.12.
  const double scale = std::pow(10.0, digits);
  // the default rounding mode takes halves to the even neighbour
  return std::nearbyint(value * scale) / scale;
}

QString kv_seconds_text(double seconds) {
  if (seconds == legacy_null_double || !std::isfinite(seconds)) return QString();
  // 2.5 gives "2", 3.5 gives "4".
  return QString::number(static_cast<int64_t>(std::nearbyint(seconds)));
}
