// The pool-fire hand-check formulas: hand-computed values of a gasoline spill in calm and in
// wind and of an oil product held by its banking, the formulas' edge cases, and rows that
// must fail and leave no values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/industrial/kv_indmodeltest.h"

namespace {

using Row = _T_KV_IA_CALC_BASE_LVG_;

void ExpectRel(double actual, double expected, const char* what) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-4) << what;
}

// 10 t of gasoline with no banking, spill coefficient 20, table row "Gasoline".
_T_KV_IA_CALC_ GasolineCalc(double wind) {
  _T_KV_IA_CALC_ calc;
  calc.average_wind_speed = wind;
  calc.air_density = 1.29;
  calc.temperature = 293.15;
  Row row;
  row.name = QStringLiteral("Р1");
  row.code = QStringLiteral("Р1-1");
  row.id_cs_type = 2;
  row.mass = 10000;
  row.density = 750;
  row.molar_mass = 95;
  row.normal_boiling_point = 373.15;
  row.heat_of_combustion = 43.7e6;
  row.vaporization_heat = 300e3;
  row.specific_heat = 2000;
  row.specific_burnout_speed = ia_null;  // calculated
  row.banking_height = ia_null;
  row.banking_area = 0;
  row.banking_neighbors_area = 0;
  row.banking_spill_coeff = 0;
  row.max_spill_area = ia_unlimited_spill_area;
  row.spill_coeff = 20;
  row.liquid_type = 2;
  calc.rows.push_back(row);
  return calc;
}

TEST(IndModelTestFormulas, GasolineInCalmMatchesHandValues) {
  _T_KV_IA_CALC_ calc = GasolineCalc(1);
  Row& row = calc.rows[0];
  ASSERT_TRUE(ia_calc_row(calc, row));
  ExpectRel(row.m_burn, 0.095, "m'");
  ExpectRel(row.ro_p, 3.1007, "ro_p");
  ExpectRel(row.F_pr, 266.67, "F");
  ExpectRel(row.d, 18.426, "d");
  ExpectRel(row.u_star, 0.56521, "u*");
  ExpectRel(row.L, 32.301, "L");
  ExpectRel(row.a, 3.5060, "a");
  ExpectRel(row.E_f, 49046, "Ef");
  EXPECT_EQ(row.cos0, 1.0);
  EXPECT_EQ(row.m_a_bank, 0.0);
  EXPECT_EQ(row.F_pr_bank, 0.0);
  EXPECT_NEAR(row.X, 44.96, 0.01);
  EXPECT_GT(row.R_safe, 0);
  EXPECT_LT(row.R_safe, row.X);

  Row probe = row;
  probe.error = false;
  T_kv_ia_view_factors f;
  double Fq = 0, tau = 0, q = 0;
  ia_irradiation(probe, 30, row.cos0, row.sin0, row.a, row.d, row.E_f, Fq, tau, q, &f);
  ASSERT_FALSE(probe.error);
  ExpectRel(f.Fv, 0.14016, "Fv");
  ExpectRel(f.Fh, 0.067311, "Fh");
  ExpectRel(tau, 0.98555, "tau");
  ExpectRel(q, 7515.6, "q");
}

TEST(IndModelTestFormulas, GasolineInWindTiltsTheFlame) {
  _T_KV_IA_CALC_ calc = GasolineCalc(5);
  Row& row = calc.rows[0];
  ASSERT_TRUE(ia_calc_row(calc, row));
  ExpectRel(row.u_star, 2.8260, "u*");
  ExpectRel(row.L, 38.494, "L");
  ExpectRel(row.cos0, 0.59486, "cos");
  EXPECT_NEAR(row.X, 65.28, 0.01);

  // beyond the tilted flame's reach
  Row probe;
  T_kv_ia_view_factors f;
  double Fq = 0, tau = 0, q = 0;
  ia_irradiation(probe, 45, row.cos0, row.sin0, row.a, row.d, row.E_f, Fq, tau, q, &f);
  ASSERT_FALSE(probe.error);
  ExpectRel(f.Fv, 0.17608, "Fv");
  ExpectRel(f.Fh, 0.14660, "Fh");
  ExpectRel(q, 10959, "q");
}

TEST(IndModelTestFormulas, OilProductStaysInItsBanking) {
  _T_KV_IA_CALC_ calc = GasolineCalc(1);
  Row& row = calc.rows[0];
  row.mass = 20000;
  row.density = 850;
  row.banking_height = 1;
  row.banking_area = 100;
  row.banking_neighbors_area = 20;
  row.banking_spill_coeff = 150;
  row.liquid_type = -1;
  row.jet_radiation_density = ia_null;
  row.is_oil_product = true;
  ASSERT_TRUE(ia_calc_row(calc, row));
  EXPECT_EQ(row.m_a, 0.0);
  EXPECT_EQ(row.m_a_bank, 20000.0);
  ExpectRel(row.F_pr_bank, 80, "F_bank");
  ExpectRel(row.F_pr, 80, "F");
  ExpectRel(row.d, 10.0925, "d");
  ExpectRel(row.E_f, 55744, "Ef");
}

// Rows that must stop: a view factor at the pool's edge, more neighbours than banking, no
// density, a liquefied gas that flashes off whole.
TEST(IndModelTestFormulas, FailingRowsLeaveNoValues) {
  {
    Row row;
    double Fq = 1, tau = 1, q = 1;
    T_kv_ia_view_factors f;
    ia_irradiation(row, 5, 1, 0, 3, 10, 50000, Fq, tau, q, &f);  // S = 1
    EXPECT_TRUE(row.error);
    EXPECT_EQ(q, ia_null);
    EXPECT_EQ(f.Fv, ia_null);
    double a = 7;
    ia_relative_flame_length(row, 10, 5, a);
    EXPECT_EQ(a, 7.0) << "a failed row's later formulas do nothing";
  }
  {
    Row row;
    double F = 0, Fb = 0;
    ia_spill_areas(row, 1, 100, 1e9, 120, 1000, 0, 800, 150, 20, F, Fb);
    EXPECT_TRUE(row.error);
    EXPECT_EQ(F, ia_null);
    EXPECT_EQ(Fb, ia_null);
  }
  {
    _T_KV_IA_CALC_ calc = GasolineCalc(1);
    calc.rows[0].banking_height = 1;
    calc.rows[0].banking_area = 50;
    calc.rows[0].banking_neighbors_area = 60;
    EXPECT_FALSE(ia_calc_row(calc, calc.rows[0]));
    EXPECT_EQ(calc.rows[0].d, ia_null);
    EXPECT_EQ(calc.rows[0].X, ia_null);
  }
  {
    _T_KV_IA_CALC_ calc = GasolineCalc(1);
    calc.rows[0].density = 0;
    EXPECT_FALSE(ia_calc_row(calc, calc.rows[0]));
    EXPECT_EQ(calc.rows[0].F_pr, ia_null);
  }
  {
    // propane at 20 °C flashes off beyond 0.35: nothing left to burn, the flame fails
    _T_KV_IA_CALC_ calc = GasolineCalc(1);
    Row& row = calc.rows[0];
    row.id_cs_type = 3;
    row.normal_boiling_point = 231.1;
    row.vaporization_heat = 300e3;
    row.specific_heat = 2500;  // 1 − e^(−0.517) ≈ 0.40
    row.liquid_type = 0;
    EXPECT_FALSE(ia_calc_row(calc, row));
    EXPECT_EQ(row.flash_share, 1.0);
    EXPECT_EQ(row.m_a, 0.0);
    EXPECT_EQ(row.d, 0.0);
    EXPECT_EQ(row.L, ia_null);
    EXPECT_EQ(row.u_star, ia_null);
    EXPECT_EQ(row.E_f, ia_null);
    EXPECT_EQ(row.X, ia_null);
  }
}

// A failure that leaves a finite result: arctan of a division by zero is pi/2, yet the row
// fails. Here E's denominator S − a·sinθ is exactly 0.
TEST(IndModelTestFormulas, FiniteResultOfAFailedStepStillFails) {
  Row row;
  double Fq = 0, tau = 0, q = 0;
  // S = 2, a = 2, sinθ = 1 (cosθ = 0 keeps C finite)
  ia_irradiation(row, 10, 0, 1, 2, 10, 50000, Fq, tau, q);
  EXPECT_TRUE(row.error);
  EXPECT_EQ(q, ia_null);
}

TEST(IndModelTestFormulas, EdgeCases) {
  struct Case {
    double d, Ef;
  } const table[] = {{5, 60000}, {10, 60000}, {15, 53500}, {50, 25000}, {70, 25000}};
  for (const Case& c : table) {
    Row row;
    double Ef = 0;
    ia_table_ef(row, 2, c.d, Ef);
    EXPECT_DOUBLE_EQ(Ef, c.Ef) << "d " << c.d;
  }
  {
    Row row;
    double share = 0;
    ia_flash_share(row, 2000, 300000, 393.15, 293.15, share);
    EXPECT_EQ(share, 1.0) << "0.4866 becomes exactly 1";
    ia_flash_share(row, 2000, 300000, 293.15, 393.15, share);
    EXPECT_LT(share, 0) << "below the boiling point the negative share is kept";
  }
  {
    Row row;
    double F = 0, Fb = 7;
    ia_spill_areas(row, ia_null, 100, 1e9, 120, 1000, 0, 800, 150, 20, F, Fb);
    EXPECT_FALSE(row.error);
    EXPECT_EQ(Fb, 0.0);
  }
  {
    // u* exactly 1: the wind branch with an upright flame
    Row row;
    double L = 0, c = 0, s = 0, u = 0;
    const double d = 10, ro_p = 3, m = 0.1;
    const double w = std::cbrt(ia_g * m * d / ro_p);
    ia_flame(row, w, m, d, ro_p, 1.29, L, c, s, &u);
    ASSERT_FALSE(row.error);
    EXPECT_NEAR(u, 1.0, 1e-12);
    if (u >= 1) {
      EXPECT_NEAR(L, 55 * d * std::pow(m / (std::sqrt(ia_g * d) * 1.29), 0.67), 1e-9);
      EXPECT_NEAR(c, 1.0, 1e-12);
    }
  }
  {
    // the optional blocks are reset even on a failed row
    Row row;
    row.error = true;
    double L = 3, c = 3, s = 3, u = 3;
    ia_flame(row, 1, 0.1, 10, 3, 1.29, L, c, s, &u);
    EXPECT_EQ(u, ia_null);
    EXPECT_EQ(L, 3.0);
    T_kv_ia_view_factors f;
    f.Fv = 1;
    double Fq = 2, tau = 2, q = 2;
    ia_irradiation(row, 30, 1, 0, 3, 10, 50000, Fq, tau, q, &f);
    EXPECT_EQ(f.Fv, ia_null);
    EXPECT_EQ(q, 2.0);
  }
}

// A step of the 4000 W/m² search that fails stops the row: its flux is no value to search
// on. Here the first step's distance puts the flame's tip exactly at S (0/0 in E).
TEST(IndModelTestFormulas, FailedSearchStepStopsTheRow) {
  Row row;
  row.d = 2;
  row.cos0 = 0;
  row.sin0 = 1;
  row.a = 1 + (40075000.0 - 1) / 2;  // S of the first midpoint
  row.E_f = 50000;
  EXPECT_FALSE(ia_find_distance(row));
  EXPECT_TRUE(row.error);
  EXPECT_EQ(row.X, ia_null);
  EXPECT_EQ(row.q, ia_null);
}

// Both searches end, whatever the inputs: NaN never converges.
TEST(IndModelTestFormulas, SearchesEndOnNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double Row::*field : {&Row::mass, &Row::spill_coeff, &Row::molar_mass}) {
    _T_KV_IA_CALC_ calc = GasolineCalc(1);
    calc.rows[0].*field = nan;
    ia_calc_row(calc, calc.rows[0]);  // must return
  }
  _T_KV_IA_CALC_ calc = GasolineCalc(nan);
  ia_calc_row(calc, calc.rows[0]);
  SUCCEED();
}

}  // namespace

namespace {

// Each formula with one input that is no number: the row fails and the outputs are the
// null marker, whichever branch the value would have taken (a NaN compares false).
TEST(IndModelTestFormulas, AnInputThatIsNoNumberFailsTheRow) {
  struct TCase {
    const char* Input;
    double (*Run)(Row& row, double v);  // the formula's first output
  };
  const TCase cases[] = {
      {"vapour density: molar mass", [](Row& r, double v) { double o = 0; ia_vapour_density(r, v, 373.15, o); return o; }},
      {"vapour density: boiling point", [](Row& r, double v) { double o = 0; ia_vapour_density(r, 95, v, o); return o; }},
      {"burnout rate: given rate", [](Row& r, double v) {
         double o = 0; ia_burnout_rate(r, v, 43.7e6, 300e3, 2000, 373.15, 293.15, o); return o; }},
      {"burnout rate: air temperature", [](Row& r, double v) {
         double o = 0; ia_burnout_rate(r, ia_null, 43.7e6, 300e3, 2000, 373.15, v, o); return o; }},
      {"flash share: air temperature", [](Row& r, double v) {
         double o = 0; ia_flash_share(r, 2000, 300e3, v, 231.1, o); return o; }},
      {"spill areas: banking height", [](Row& r, double v) {
         double o = 0, b = 0; ia_spill_areas(r, v, 100, 1e9, 0, 10, 10, 800, 1, 20, o, b); return o; }},
      {"spill areas: mass", [](Row& r, double v) {
         double o = 0, b = 0; ia_spill_areas(r, 0, 100, 1e9, 0, 0, v, 800, 1, 20, o, b); return o; }},
      {"effective diameter", [](Row& r, double v) { double o = 0; ia_effective_diameter(r, v, o); return o; }},
      {"flame: wind", [](Row& r, double v) {
         double L = 0, c = 0, s = 0; ia_flame(r, v, 0.05, 10, 3, 1.29, L, c, s, nullptr); return L; }},
      {"relative flame length", [](Row& r, double v) { double o = 0; ia_relative_flame_length(r, v, 10, o); return o; }},
      {"table emissive power: diameter", [](Row& r, double v) { double o = 0; ia_table_ef(r, 2, v, o); return o; }},
      {"emissive power: given power", [](Row& r, double v) {
         double o = 0; ia_emissive_power(r, -1, v, false, 10, 12, 0.05, 4.4e7, o); return o; }},
      {"emissive power: heat of combustion", [](Row& r, double v) {
         double o = 0; ia_emissive_power(r, -1, 0, false, 10, 12, 0.05, v, o); return o; }},
      {"irradiation: distance", [](Row& r, double v) {
         double Fq = 0, tau = 0, q = 0; ia_irradiation(r, v, 1, 0, 3, 10, 50000, Fq, tau, q); return q; }},
      {"irradiation: emissive power", [](Row& r, double v) {
         double Fq = 0, tau = 0, q = 0; ia_irradiation(r, 30, 1, 0, 3, 10, v, Fq, tau, q); return q; }},
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Input);
    Row fine;
    EXPECT_TRUE(std::isfinite(c.Run(fine, 50))) << "the case computes with a number";
    EXPECT_FALSE(fine.error);
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
      Row row;
      EXPECT_EQ(c.Run(row, v), ia_null) << v;
      EXPECT_TRUE(row.error) << v;
    }
  }
}

// The single-component branch by hand: a given power of 0 is no given power, an oil product
// by the pool's diameter, any other liquid by its flame.
TEST(IndModelTestFormulas, EmissivePowerWithoutTheTable) {
  struct TCase {
    double Given;
    bool Oil;
    double Expected;
  };
  const TCase cases[] = {
      {0, true, 140000 * std::exp(-1.44) + 20000 * (1 - std::exp(-1.44))},  // 48431.33…
      {0, false, 0.4 * 0.05 * 4.4e7 / (4 * 10.0 / 12 + 1)},                  // 203076.923…
      {55000, true, 55000},
      {55000, false, 55000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Given << (c.Oil ? " oil" : " liquid"));
    Row row;
    double Ef = 0;
    ia_emissive_power(row, -1, c.Given, c.Oil, 10, 12, 0.05, 4.4e7, Ef);
    EXPECT_FALSE(row.error);
    EXPECT_NEAR(Ef, c.Expected, 1e-6);
  }
  Row row;
  double Ef = 0;
  ia_emissive_power(row, -1, 0, true, 10, 12, 0.05, 4.4e7, Ef);
  EXPECT_NEAR(Ef, 48431.33, 0.01);
  ia_emissive_power(row, -1, 0, false, 10, 12, 0.05, 4.4e7, Ef);
  EXPECT_NEAR(Ef, 203076.923, 0.001);
}

}  // namespace
