#pragma once
// The save checks the older models' fire pages share: the name, the fire room, the load
// and where the load lies on the fire room's floor; the fire time limit; a field that is
// either empty (the empirical dependencies) or a positive number.

#include <QString>

#include <functional>

class QRadioButton;
class QWidget;
class Tfr_gb_edit_cb_;
class Tj_fr_gb_cb_;
class Tj_fr_gb_edit;
class TkvSaveChecks;

struct TkvFirePageControls {
  Tj_fr_gb_edit* e_name = nullptr;
  Tj_fr_gb_cb_* cb_name_fire_placement = nullptr;
  Tj_fr_gb_cb_* cb_name_combustible_substance = nullptr;
  QRadioButton* rb_geom_comb_subst_is_all_placement = nullptr;
  QRadioButton* rb_geom_comb_subst_is_spill_square = nullptr;
  QRadioButton* rb_geom_comb_subst_is_w_l = nullptr;
  QRadioButton* rb_geom_comb_subst_is_radius = nullptr;
  Tj_fr_gb_edit* e_s = nullptr;
  Tj_fr_gb_edit* e_r = nullptr;
  Tj_fr_gb_edit* e_l = nullptr;
  Tj_fr_gb_edit* e_w = nullptr;
};

// The fire room's floor; an area that is not > 0 means the width × length rectangle.
struct TkvRoomFloor {
  double width = 0;
  double length = 0;
  double area = 0;
};

// Appends: the name's check; the fire room by name (room answers false for none); the
// load by name; a placement mode chosen; then the spill area, the circle or the rectangle
// of the chosen mode checked and kept within the floor. room and load_known run at check
// time; the floor found stays in *floor for later steps (the flame height).
void kv_add_fire_page_checks(TkvSaveChecks& checks, const TkvFirePageControls& c,
                             std::function<bool(const QString& name, TkvRoomFloor& floor)> room,
                             std::function<bool(const QString& name)> load_known, TkvRoomFloor* floor);

// The maximum fire time: longer than 1800 s is refused without the user's access flag.
void kv_add_fire_time_limit_check(TkvSaveChecks& checks, Tfr_gb_edit_cb_* edit);

// Empty passes; anything but a positive number is refused with the empirical-dependency
// message naming the field's caption.
void kv_add_empty_or_positive_check(TkvSaveChecks& checks, Tfr_gb_edit_cb_* edit);

// The refusal text of the checks: "В действие отказано! " + what + the common tail.
QString kv_refusal_text(const QString& what);
// An edit's number; NaN when its text does not read as one (a refusal then fails safe).
double kv_edit_number(const QWidget* line_edit);
