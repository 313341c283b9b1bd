#include "graphics/engine/kv_gformat.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>

const TkvFormatSettings& KvGraphicFormatSettings() { return ProgramFormatSettings(); }

QString KvgFloatToStr(double x) { return FloatToText(x); }

QString KvgFloatToStrRounded(double x, int digits) {
  // a positive digits value counts decimals just as a negative one does
  const int places = std::abs(digits);
  if (!std::isfinite(x) || places > 300) return FloatToText(x);
  const double factor = std::pow(10.0, places);
  const double scaled = x * factor;
  if (!std::isfinite(scaled)) return FloatToText(x);
  // halves to even, as the run-time library's rounding does
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(scaled);
  std::fesetround(mode);
  return FloatToText(rounded / factor);
}

double KvgStrToFloat(const QString& text) { return TextToFloat(text); }
