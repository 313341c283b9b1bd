#include "core/kv_rounding.h"

#include <cmath>

double KvRoundHalfEven(double value, int digits) {
  if (!std::isfinite(value)) return value;
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                       1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double scale = digits >= 0 && digits < 16 ? kPowers[digits] : std::pow(10.0, digits);
  const double scaled = value * scale;
  // a value too large for the scale has no digits left to round
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return value;
  // the default rounding mode: ties to even
  return std::nearbyint(scaled) / scale;
}

