/*
 * Calculates a pool fire for one row: the spilled mass and substance data give the pool area, the
 * flame's shape and emissive power, and from these the heat flux at a distance. ia_calc_row runs
 * the formulas in a fixed order, each working on fields that earlier ones left in the row. A
 * formula returns at once when row.error is set and writes ia_null to its outputs when it fails,
 * so calls can be chained and checked once at the end. Two bisections follow; ia_find_safe_radius
 * starts from the X and q left by ia_find_distance and must run after it.
 */
#include "models/industrial/kv_indmodeltest.h"

#include <cfenv>
#include <cmath>
#include <initializer_list>

#include "models/common/kv_modelcheck.h"

namespace kv_indmodeltest_impl {

constexpr int FailureFlags = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

// Watches the floating-point exception flags over one formula: a finite result can still
// come from a failed step (arctan of a division by zero is finite). Underflow is no failure.
class TIaFpWatch {
public:
  // The flags are sticky and belong to the thread, so old ones must be cleared before the formula
  // starts. A second watch made inside a formula would wipe what the first had gathered, so a
  // formula that hands over to another does so before making its own.
  TIaFpWatch() { std::feclearexcept(FailureFlags); }
  TIaFpWatch(const TIaFpWatch&) = delete;
  TIaFpWatch& operator=(const TIaFpWatch&) = delete;
  // The outputs are written through references before this is asked, so the arithmetic has
  // happened by then.
  bool Failed() const { return std::fetestexcept(FailureFlags) != 0; }
};

// Also the fate of an input that is no number: a quiet NaN raises no flag and slips through
// the formulas' comparisons, so each formula fails the row on one before it starts.
void Fail(_T_KV_IA_CALC_BASE_LVG_& row, std::initializer_list<double*> outputs) {
  // Outputs already calculated are overwritten too, so a failed row does not show a plausible
  // half-result.
  for (double* out : outputs) *out = ia_null;
  row.error = true;
}

// Fails the row when the watch saw an arithmetic failure.
void Settle(_T_KV_IA_CALC_BASE_LVG_& row, const TIaFpWatch& watch, std::initializer_list<double*> outputs) {
  if (watch.Failed()) Fail(row, outputs);
}

constexpr double Pi = 3.141592653589793;
constexpr double InvPi = 0.3183098861837907;
constexpr double Euler = 2.718281828459045;

// Surface emissive power of burning liquids, W/m², by liquid type and pool diameter.
constexpr double TableDiameters[5] = {10, 20, 30, 40, 50};
// Rows are liquid types 0 to 3 and columns follow TableDiameters; ia_table_ef relies on both sizes
// in its range check and loops.
constexpr double TableEf[4][5] = {{220000, 180000, 150000, 130000, 120000},
                                  {80000, 63000, 50000, 43000, 40000},
                                  {60000, 47000, 35000, 28000, 25000},
                                  {40000, 32000, 25000, 21000, 18000}};

// Bisection steps are far fewer than this for any finite input (40,075 km down to 1 cm
// takes 32); the bound only ends a search that NaN keeps from converging.
constexpr int MaxSearchSteps = 200;

}  // namespace kv_indmodeltest_impl

using namespace kv_indmodeltest_impl;

void ia_vapour_density(_T_KV_IA_CALC_BASE_LVG_& row, double M, double Tb, double& ro_p) {
  if (row.error) return;
  if (kv_nonfinite(M, Tb)) return Fail(row, {&ro_p});
  TIaFpWatch watch;
  // The bracket scales the molar volume 22.413 from 273.15 K to the boiling point. For M = 100 and
  // Tb = 373.15 it is 1.367, giving 100 / 30.64 = 3.26.
  ro_p = M / ((((Tb - 273.15) * 0.00367) + 1) * 22.413);
  Settle(row, watch, {&ro_p});
}

void ia_burnout_rate(_T_KV_IA_CALC_BASE_LVG_& row, double m_given, double Hc, double Lv, double Cp, double Tb,
                     double Ta, double& m_burn) {
  if (row.error) return;
  if (kv_nonfinite(m_given, Hc, Lv, Cp, Tb, Ta)) return Fail(row, {&m_burn});
  TIaFpWatch watch;
  // the same factor as the substance's own burnout speed: J/kg over J/kg gives g/(m²·s)
  m_burn = m_given >= 0 ? m_given : 0.001 * Hc / (Lv + Cp * (Tb - Ta));
  Settle(row, watch, {&m_burn});
}

void ia_flash_share(_T_KV_IA_CALC_BASE_LVG_& row, double Cp, double Lv, double Ta, double Tb, double& share) {
  if (row.error) return;
  if (kv_nonfinite(Cp, Lv, Ta, Tb)) return Fail(row, {&share});
  TIaFpWatch watch;
  share = 1 - std::exp(-Cp * (Ta - Tb) / Lv);
  // From 0.35 up the whole mass counts as flashed. With Cp = 2000 and Lv = 400000, an excess of 40
  // degrees gives 0.18 and is kept, while 100 degrees gives 0.39 and becomes 1.
  if (share >= 0.35) share = 1;
  Settle(row, watch, {&share});
}

void ia_spill_areas(_T_KV_IA_CALC_BASE_LVG_& row, double banking_height, double banking_area, double max_spill_area,
                    double neighbors_area, double mass_bank, double mass_out, double density, double banking_coeff,
                    double spill_coeff, double& F_pr, double& F_pr_bank) {
  if (row.error) return;
  if (kv_nonfinite(banking_height, banking_area, max_spill_area, neighbors_area, mass_bank, mass_out, density,
              banking_coeff, spill_coeff))
    return Fail(row, {&F_pr, &F_pr_bank});
  TIaFpWatch watch;
  if (banking_height > 0) {
    const double free = banking_area - neighbors_area;
    // Neighbours larger than the banked area leave no room for a pool, so the row fails instead of
    // going on with a negative area.
    if (free < 0) return Fail(row, {&F_pr, &F_pr_bank});
    const double area = banking_coeff * mass_bank / density;
    F_pr_bank = area <= free ? area : free;
  } else {
    F_pr_bank = 0;
  }
  const double area = spill_coeff * mass_out / density;
  // F_pr is the total, with the banked part included. If 800 m² are free and the banked liquid
  // would cover 900, F_pr_bank is 800; if the liquid outside would cover 200 but max_spill_area is
  // 150, F_pr is 950.
  F_pr = (area <= max_spill_area ? area : max_spill_area) + F_pr_bank;
  Settle(row, watch, {&F_pr, &F_pr_bank});
}

void ia_effective_diameter(_T_KV_IA_CALC_BASE_LVG_& row, double F, double& d) {
  if (row.error) return;
  if (kv_nonfinite(F)) return Fail(row, {&d});
  TIaFpWatch watch;
  // Diameter of the circle with the same area: 78.54 m² gives 10 m. A zero area passes here with d
  // = 0, and ia_flame then fails the row on its division by zero.
  d = std::sqrt(4 * F / Pi);
  Settle(row, watch, {&d});
}

void ia_flame(_T_KV_IA_CALC_BASE_LVG_& row, double w, double m_burn, double d, double ro_p, double ro_a, double& L,
              double& cos0, double& sin0, double* u_star) {
  // Cleared before the error check, so a row that had already failed does not keep an old value.
  if (u_star) *u_star = ia_null;
  if (row.error) return;
  if (kv_nonfinite(w, m_burn, d, ro_p, ro_a)) return Fail(row, {&L, &cos0, &sin0});
  TIaFpWatch watch;
  const double u = w / std::pow(ia_g * m_burn * d / ro_p, 0.3333333333333333);
  const double base = m_burn / (std::sqrt(ia_g * d) * ro_a);
  // From u = 1 the wind tilts the flame, and below that it stands upright with cos0 = 1 and sin0 =
  // 0. At u = 4, cos0 is 0.5, a tilt of 60 degrees. Since u is at least 1 in the first branch,
  // cos0 stays within the domain of acos.
  if (u >= 1) {
    L = 55 * d * std::pow(base, 0.67) * std::pow(u, 0.21);
    cos0 = std::pow(u, -0.5);
  } else {
    L = 42 * d * std::pow(base, 0.61);
    cos0 = 1;
  }
  sin0 = std::sin(std::acos(cos0));
  if (u_star) *u_star = u;
  if (watch.Failed()) {
    Fail(row, {&L, &cos0, &sin0});
    if (u_star) *u_star = ia_null;
  }
}

void ia_relative_flame_length(_T_KV_IA_CALC_BASE_LVG_& row, double L, double d, double& a) {
  if (row.error) return;
  if (kv_nonfinite(L, d)) return Fail(row, {&a});
  TIaFpWatch watch;
  a = 2 * L / d;
  Settle(row, watch, {&a});
}

void ia_table_ef(_T_KV_IA_CALC_BASE_LVG_& row, int32_t table_row, double d, double& Ef) {
  if (row.error) return;
  if (table_row < 0 || table_row > 3 || kv_nonfinite(d)) return Fail(row, {&Ef});
  TIaFpWatch watch;
  int i = 0;
  // Finds the largest tabulated diameter not above d; below 10 m the index stays 0.
  for (int k = 4; k >= 0; --k)
    if (TableDiameters[k] <= d) {
      i = k;
      break;
    }
  int j = i;
  // A second column is needed just between two tabulated diameters; outside the table the end
  // value is held. For row 0, d = 25 gives 5 * (150000 - 180000) / 10 + 180000 = 165000, while d =
  // 7 gives 220000 and d = 60 gives 120000.
  if (d != TableDiameters[i] && d > 10 && i < 4) j = i + 1;
  const double* values = TableEf[table_row];
  if (i == j)
    Ef = values[i];
  else
    Ef = (d - TableDiameters[i]) * (values[j] - values[i]) / (TableDiameters[j] - TableDiameters[i]) + values[i];
  Settle(row, watch, {&Ef});
}

void ia_emissive_power(_T_KV_IA_CALC_BASE_LVG_& row, int32_t table_row, double Ef_given, bool oil, double L, double d,
                       double m_burn, double Hc, double& Ef) {
  if (row.error) return;
  // The table has priority over a given power and the oil formula. Leaving before the number check
  // means that an unusable Ef_given does not fail a row that does not need it.
  if (table_row >= 0) return ia_table_ef(row, table_row, d, Ef);
  if (kv_nonfinite(Ef_given, L, d, m_burn, Hc)) return Fail(row, {&Ef});
  TIaFpWatch watch;
  if (Ef_given > 0) {
    Ef = Ef_given;
  } else if (oil) {
    const double decay = std::pow(Euler, -0.12 * d);
    // Slides from 140000 for a tiny pool towards 20000 for a very wide one; d = 10 gives about
    // 56100.
    Ef = 140 * 1000 * decay + 20 * 1000 * (1 - decay);
  } else {
    Ef = 0.4 * m_burn * Hc / (4 * L / d + 1);
  }
  Settle(row, watch, {&Ef});
}

void ia_irradiation(_T_KV_IA_CALC_BASE_LVG_& row, double X, double cos0, double sin0, double a, double d, double Ef,
                    double& Fq, double& tau, double& q, T_kv_ia_view_factors* factors) {
  if (factors) *factors = T_kv_ia_view_factors();
  if (row.error) return;
  if (kv_nonfinite(X, cos0, sin0, a, d, Ef)) return Fail(row, {&Fq, &tau, &q});
  TIaFpWatch watch;
  // Distance in pool radii. X must be greater than d / 2: at the edge S is 1 and D is 0, so 1 / D
  // raises a flag, and closer in the square root of a negative number does.
  const double S = 2 * X / d;
  const double A = std::sqrt((S + 1) * (S + 1) + a * a - 2 * a * (S + 1) * sin0);
  const double B = std::sqrt((S - 1) * (S - 1) + a * a - 2 * a * (S - 1) * sin0);
  const double C = std::sqrt((S * S - 1) * cos0 * cos0 + 1);
  const double D = std::sqrt((S - 1) / (S + 1));
  const double E = a * cos0 / (S - a * sin0);
  const double F = std::sqrt(S * S - 1);
  const double G = std::atan((a * S - F * F * sin0) / (F * C)) + std::atan(F * F * sin0 / (F * C));
  const double AB = A * B;
  const double atanADB = std::atan(A * D / B);
  // the second term weighted by E: the vertical view factor of a tilted cylinder (k = 1 is not)
  const double Fv = InvPi * (-E * std::atan(D) +
                             E * (((S + 1) * (S + 1) + a * a - 2 * S * (1 + a * sin0)) / AB) * atanADB +
                             (cos0 / C) * G);
  const double Fh = InvPi * (std::atan(1 / D) + (sin0 / C) * G -
                             (((S + 1) * (S + 1) + a * a - 2 * (S + 1 + a * S * sin0)) / AB) * atanADB);
  Fq = std::sqrt(Fv * Fv + Fh * Fh);
  // Share of the heat that passes through the air, counted from the pool's edge: 1 at the edge and
  // about 0.50 after 1000 m.
  tau = std::exp((X - 0.5 * d) * (-0.0007));
  q = Ef * Fq * tau;
  if (factors) *factors = {S, A, B, C, D, E, F, Fv, Fh};
  if (watch.Failed()) {
    Fail(row, {&Fq, &tau, &q});
    if (factors) *factors = T_kv_ia_view_factors();
  }
}

namespace kv_indmodeltest_impl {

void KeepFactors(_T_KV_IA_CALC_BASE_LVG_& row, const T_kv_ia_view_factors& f) {
  // S is stored in b, and the other names differ from their neighbours by case alone: row.D is a
  // view factor term but row.d the pool diameter, row.A a term but row.a the relative flame
  // length.
  row.b = f.S;
  row.A = f.A;
  row.B = f.B;
  row.C = f.C;
  row.D = f.D;
  row.E = f.E;
  row.F = f.F;
  row.Fv = f.Fv;
  row.Fh = f.Fh;
}

}  // namespace kv_indmodeltest_impl

bool ia_calc_row(const _T_KV_IA_CALC_& calc, _T_KV_IA_CALC_BASE_LVG_& row) {
  ia_burnout_rate(row, row.specific_burnout_speed, row.heat_of_combustion, row.vaporization_heat, row.specific_heat,
                  row.normal_boiling_point, calc.temperature, row.m_burn);
  ia_vapour_density(row, row.molar_mass, row.normal_boiling_point, row.ro_p);
  if (row.error) return false;

  row.m_spill = row.mass;
  // m_spill keeps the full spilled mass, while m_a is reduced below as vapour and banked liquid
  // are taken out.
  row.m_a = row.m_spill;
  if (row.id_cs_type == 3) {
    ia_flash_share(row, row.specific_heat, row.vaporization_heat, calc.temperature, row.normal_boiling_point,
                   row.flash_share);
    if (row.error) return false;
    row.m_flash = row.m_a * row.flash_share;
    row.m_a -= row.m_flash;
    if (!(row.m_a > 0)) row.m_a = 0;
  }
  // Written as a negation so that NaN is caught along with zero and negative values, before
  // density is used for the bank's capacity and as a divisor.
  if (!(row.density > 0)) {
    row.error = true;
    return false;
  }

  if (row.banking_height > 0) {
    // Mass the bank can hold. With 1000 m² less 200 for neighbours, height 1 and density 800 it is
    // 640000; of 700000 spilled, 60000 then goes over. A negative capacity is not stopped here,
    // but ia_spill_areas fails the row on it.
    const double capacity = (row.banking_area - row.banking_neighbors_area) * row.banking_height * row.density;
    if (capacity > row.m_a) {
      row.m_a_bank = row.m_a;
      row.m_a = 0;
    } else {
      row.m_a_bank = capacity;
      row.m_a -= capacity;
    }
  } else {
    row.m_a_bank = 0;
  }
  ia_spill_areas(row, row.banking_height, row.banking_area, row.max_spill_area, row.banking_neighbors_area,
                 row.m_a_bank, row.m_a, row.density, row.banking_spill_coeff, row.spill_coeff, row.F_pr,
                 row.F_pr_bank);
  ia_effective_diameter(row, row.F_pr, row.d);
  ia_flame(row, calc.average_wind_speed, row.m_burn, row.d, row.ro_p, calc.air_density, row.L, row.cos0, row.sin0,
           &row.u_star);
  ia_relative_flame_length(row, row.L, row.d, row.a);
  ia_emissive_power(row, row.liquid_type, row.jet_radiation_density, row.is_oil_product, row.L, row.d, row.m_burn,
                    row.heat_of_combustion, row.E_f);
  if (row.error) return false;

  if (!ia_find_distance(row)) return false;
  ia_find_safe_radius(row);
  return true;
}

bool ia_find_distance(_T_KV_IA_CALC_BASE_LVG_& row) {
  if (row.error) return false;
  double lo = row.d / 2;
  double hi = 40075000;
  // Halfway is about 20,000 km, where the exponent of tau is near -14000 and the result underflows
  // to zero. This is why the watch must not count underflow as a failure.
  double mid = lo + (hi - lo) / 2;
  for (int step = 0;; ++step) {
    T_kv_ia_view_factors factors;
    ia_irradiation(row, mid, row.cos0, row.sin0, row.a, row.d, row.E_f, row.Fq, row.tau, row.q, &factors);
    KeepFactors(row, factors);
    // a failed step leaves no flux to search on
    if (row.error) return false;
    const double delta = row.q - 4000;
    // Accepts a flux just under the limit, above 3999.99 and up to 4000, but not one over it.
    // Otherwise a flux that is too high moves the search outwards and one that is too low moves it
    // inwards.
    if (-0.01 < delta && delta <= 0) break;
    if (delta > 0)
      lo = mid;
    else
      hi = mid;
    mid = lo + (hi - lo) / 2;
    if (std::fabs(hi - mid) <= 0.01 || step >= MaxSearchSteps) break;
  }
  // When the width test ended the loop, this midpoint was not evaluated itself: q, tau and the
  // view factors belong to a point at most about 0.01 m away.
  row.X = mid;
  return true;
}

void ia_find_safe_radius(_T_KV_IA_CALC_BASE_LVG_& row) {
  double lo = row.d / 2;
  double hi = row.X;
  double mid = lo + (hi - lo) / 2;
  for (int step = 0;; ++step) {
    // x is the way from the tried position out to X. q keeps its value from the distance search,
    // so Pr changes with x alone: a position further out shortens x and lowers Pr.
    row.x = row.X - mid;
    row.Pr = std::log(std::pow(row.q * 0.001, 1.3333333333333333) * (row.x / 5 + 5)) * 2.56 - 12.8;
    const double delta = row.Pr - 2.67;
    // Stops at a Pr above 2.66 and up to 2.67. With q = 4000 that needs x of about 307 m; if X
    // lies closer than that to the pool's edge, Pr stays lower and the search closes in on d / 2.
    if (-0.01 < delta && delta <= 0) break;
    if (delta > 0)
      lo = mid;
    else
      hi = mid;
    mid = lo + (hi - lo) / 2;
    if (std::fabs(hi - mid) <= 0.01 || step >= MaxSearchSteps) break;
  }
  // Gives back the last position for which x and Pr were calculated, so the three fields agree
  // even when the width test ended the loop.
  row.R_safe = row.X - row.x;
}
