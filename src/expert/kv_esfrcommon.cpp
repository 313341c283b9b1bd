#include "expert/kv_esfrcommon.h"

#include <algorithm>
#include <cmath>

namespace kvfr {

namespace common_impl {
// Two results that differ only by float noise count as the same number.
constexpr double RelativeNoise = 1e-12;
}  // namespace common_impl

TkvRiskVerdict CompareRiskWithNorm(double risk) {
  if (std::abs(risk - NormativeRisk) <= common_impl::RelativeNoise * NormativeRisk) return TkvRiskVerdict::Equal;
  // NaN is no compliance
  if (risk < NormativeRisk) return TkvRiskVerdict::Below;
  return TkvRiskVerdict::Above;
}

QString RiskConclusionText(TkvRiskVerdict verdict) {
  switch (verdict) {
    case TkvRiskVerdict::Below:
      return QStringLiteral(
          "Расчётная величина индивидуального пожарного риска меньше нормативного значения 1e-6 и соответствует "
          "требуемым значениям.");
    case TkvRiskVerdict::Equal:
      return QStringLiteral(
          "Расчётная величина индивидуального пожарного риска равна нормативному значению 1e-6 и соответствует "
          "требуемым значениям.");
    case TkvRiskVerdict::Above: break;
  }
  return QStringLiteral(
      "Расчётная величина индивидуального пожарного риска больше нормативного значения 1e-6 и не соответствует "
      "требуемым значениям.");
}

double RoundFitDown3(double value) {
  if (!std::isfinite(value)) return value;
  const double scaled = value * 1000.0;
  const double nearest = std::round(scaled);
  // 1252.285 may arrive as 1252284.9999999998: that is still the step 1252.285
  if (std::abs(scaled - nearest) <= common_impl::RelativeNoise * std::max(1.0, std::abs(scaled))) return nearest / 1000.0;
  return std::floor(scaled) / 1000.0;
}

}  // namespace kvfr
