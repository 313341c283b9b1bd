#pragma once
// Hand-check formulas of the pool fire of a liquid spilled from a reservoir or container:
// every intermediate value of one accident situation kept in one row, so the developer can
// compare them with what the server computed. No database, no widgets.
//
// -1e300 marks "no value" in and out. A formula does nothing once its row has failed; a
// division by zero, an overflow or an invalid operation anywhere inside a formula fails the
// row and leaves -1e300 in that formula's outputs.

#include <QString>

#include <cstdint>
#include <vector>

inline constexpr double ia_null = -1e300;
// A spill outside a banking with no limit of its own.
inline constexpr double ia_unlimited_spill_area = 17098242000000.0;

// One accident situation: (in) read from the server, (out) computed.
struct _T_KV_IA_CALC_BASE_LVG_ {
  bool error = false;
  // the view factor at the last distance tried (out)
  double b = ia_null, A = ia_null, B = ia_null, C = ia_null, D = ia_null, E = ia_null, F = ia_null;
  double Fv = ia_null, Fh = ia_null;
  double x = ia_null;   // distance used in the probit function, m
  double Pr = ia_null;  // probit
  double u_star = ia_null;
  double m_spill = ia_null, m_flash = ia_null;
  double cos0 = ia_null, sin0 = ia_null;
  double a = ia_null;  // relative flame length 2L/d
  QString name;        // (in) site-plan object
  QString code;        // (in) situation
  int32_t id_cs_type = -1;
  double mass = ia_null;
  double banking_area = ia_null, banking_neighbors_area = ia_null;
  double max_spill_area = ia_null;
  double banking_spill_coeff = ia_null, spill_coeff = ia_null;
  double density = ia_null, molar_mass = ia_null, normal_boiling_point = ia_null;
  double banking_height = ia_null;
  bool is_oil_product = false;
  int32_t liquid_type = -1;  // emissive-power table row, -1 none
  double jet_radiation_density = ia_null;   // W/m²
  double specific_burnout_speed = ia_null;  // kg/(m²·s), -1e300: calculate
  double heat_of_combustion = ia_null, vaporization_heat = ia_null, specific_heat = ia_null;
  double F_pr = ia_null, flash_share = ia_null, m_burn = ia_null, m_a = ia_null, m_a_bank = ia_null;
  double F_pr_bank = ia_null, d = ia_null, E_f = ia_null, L = ia_null, ro_p = ia_null;
  double Fq = ia_null, tau = ia_null, q = ia_null;
  double X = ia_null;       // distance of 4000 W/m², m
  double R_safe = ia_null;  // safe radius for a person, m
};

// One calculation's pool-fire rows.
struct _T_KV_IA_CALC_ {
  QString id;
  std::vector<_T_KV_IA_CALC_BASE_LVG_> rows;
  double average_wind_speed = ia_null;
  double air_density = ia_null;
  double prob_heat_wave = ia_null;
  double temperature = ia_null;  // K
};

// The optional view-factor block of ia_irradiation: S, A, B, C, D, E, F, Fv, Fh.
struct T_kv_ia_view_factors {
  double S = ia_null, A = ia_null, B = ia_null, C = ia_null, D = ia_null, E = ia_null, F = ia_null;
  double Fv = ia_null, Fh = ia_null;
};

inline constexpr double ia_g = 9.81;  // m/s²

void ia_vapour_density(_T_KV_IA_CALC_BASE_LVG_& row, double M, double Tb, double& ro_p);
void ia_burnout_rate(_T_KV_IA_CALC_BASE_LVG_& row, double m_given, double Hc, double Lv, double Cp, double Tb,
                     double Ta, double& m_burn);
void ia_flash_share(_T_KV_IA_CALC_BASE_LVG_& row, double Cp, double Lv, double Ta, double Tb, double& share);
void ia_spill_areas(_T_KV_IA_CALC_BASE_LVG_& row, double banking_height, double banking_area, double max_spill_area,
                    double neighbors_area, double mass_bank, double mass_out, double density, double banking_coeff,
                    double spill_coeff, double& F_pr, double& F_pr_bank);
void ia_effective_diameter(_T_KV_IA_CALC_BASE_LVG_& row, double F, double& d);
void ia_flame(_T_KV_IA_CALC_BASE_LVG_& row, double w, double m_burn, double d, double ro_p, double ro_a, double& L,
              double& cos0, double& sin0, double* u_star = nullptr);
void ia_relative_flame_length(_T_KV_IA_CALC_BASE_LVG_& row, double L, double d, double& a);
void ia_table_ef(_T_KV_IA_CALC_BASE_LVG_& row, int32_t table_row, double d, double& Ef);
void ia_emissive_power(_T_KV_IA_CALC_BASE_LVG_& row, int32_t table_row, double Ef_given, bool oil, double L, double d,
                       double m_burn, double Hc, double& Ef);
void ia_irradiation(_T_KV_IA_CALC_BASE_LVG_& row, double X, double cos0, double sin0, double a, double d, double Ef,
                    double& Fq, double& tau, double& q, T_kv_ia_view_factors* factors = nullptr);

// Every formula of one row in order, then the distance of 4000 W/m² and the safe radius;
// false when the row stopped early (its remaining values stay -1e300).
bool ia_calc_row(const _T_KV_IA_CALC_& calc, _T_KV_IA_CALC_BASE_LVG_& row);
// The distance of 4000 W/m² by bisection from the pool's edge out to 40,075 km (X, the view
// factors, Fq, tau, q); false, X left empty, when a step fails.
bool ia_find_distance(_T_KV_IA_CALC_BASE_LVG_& row);
// The safe radius by bisection between the pool's edge and X, from the flux the distance
// search left (x, Pr, R_safe).
void ia_find_safe_radius(_T_KV_IA_CALC_BASE_LVG_& row);
