#pragma once
// The older editors' "Параметры горючей нагрузки": the labels of the chosen combustible
// load (type and speed, Q, Ψ, Dm and the gas yields), shown from the catalogue before the
// calculation ran and from the calculation's own stored values after.

#include <cstdint>

class QComboBox;
class QGroupBox;
class Raraduru_combustible_substances;
class QLabel;
class QWidget;
class Tj_fr_gb_cb_;
struct _RARADURU_COMBUSTIBLE_SUBSTANCE_;

// Unset values hold the marker −1e300; V −1 marks a liquid.
struct TkvCombustibleValues {
  double q = -1e300;
  double lin_speed = -1e300;
  double psi_ud = -1e300;
  double dm = -1e300;
  double o2 = -1e300;
  double co = -1e300;
  double co2 = -1e300;
  double hcl = -1e300;
};

struct TkvCombustibleLabels {
  QLabel* l_type = nullptr;
  QLabel* l_v_caption = nullptr;
  QLabel* l_v = nullptr;
  QLabel* l_q = nullptr;
  QLabel* l_psi_ud = nullptr;
  QLabel* l_dm = nullptr;
  QLabel* l_o2 = nullptr;
  QLabel* l_co2 = nullptr;
  QLabel* l_co = nullptr;
  QLabel* l_hcl = nullptr;
};

// The nine caption and value pairs, three a row, into the box (which gets its layout).
TkvCombustibleLabels kv_build_combustible_labels(QGroupBox* box);
// A catalogue entry's values; an extinguishing installation halves the burn-out rate Ψ, as
// the save stores it.
TkvCombustibleValues kv_combustible_values(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& load, bool extinguished);
// V ≥ 0: "Твёрдая" with the speed; V −1: "Жидкая", the speed hidden; otherwise "-" in both.
// Each other value as a number, "-" when unset.
void kv_show_combustible_values(const TkvCombustibleLabels& labels, const TkvCombustibleValues& values);

// "Горючая нагрузка" with its catalogue refill button shown, over the labels in "Параметры
// горючей нагрузки"; made under page, not placed.
struct TkvCombustiblePanel {
  QWidget* p_combustible_substance = nullptr;
  Tj_fr_gb_cb_* cb_name_combustible_substance = nullptr;
  TkvCombustibleLabels labels;
};
TkvCombustiblePanel kv_build_combustible_panel(QWidget* page);

// The catalogue dialog over combo's load (noted as the catalogue's current), then combo
// refilled from the catalogue, quietly, with the dialog's choice or else the noted load;
// the catalogue's load_time after.
uint32_t kv_refill_from_catalogue(QComboBox* combo, Raraduru_combustible_substances& list);
