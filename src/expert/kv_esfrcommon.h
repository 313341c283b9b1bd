#pragma once
// What both fire-risk calculators share in judging a result: the comparison of the
// individual risk with the normative 1e-6, its conclusion text, and the rounding of a
// fitted input (hours, days) so that the fitted value never reads as over the norm.

#include <QString>

namespace kvfr {

inline constexpr double NormativeRisk = 1e-6;

enum class TkvRiskVerdict { Below, Equal, Above };

// Equal only within float noise (relative 1e-12); a risk a little over the norm is over.
TkvRiskVerdict CompareRiskWithNorm(double risk);
// Below and Equal comply.
inline bool RiskComplies(TkvRiskVerdict verdict) { return verdict != TkvRiskVerdict::Above; }
// "Расчётная величина индивидуального пожарного риска меньше/больше/равна ..."
QString RiskConclusionText(TkvRiskVerdict verdict);
// Down to three decimals; a value short of the next step only by float noise keeps that
// step. NaN and the infinities come back unchanged.
double RoundFitDown3(double value);

}  // namespace kvfr
