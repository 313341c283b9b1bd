#pragma once
// The room dialog of the older models (integral and zone): one modal form per model, kept
// for the run so that a new room starts from what the dialog showed last. The base builds
// the controls, fills them, keeps the detector heights with the room height and runs the
// save checks of kv_dialogrules.h; the model's form gives the help contexts, the size and
// the access to its calculation's rooms.

#include <QSize>

#include <cstdint>

#include "models/common/gui/kv_dialogparts.h"
#include "models/common/kv_dialogrules.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class Tfr_gb_edit_cb_;
class Tfr_status_bar_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_edit;

// Help contexts of the form and of its sections, its object name and client size.
struct TkvRoomDialogSetup {
  const char* object_name;  // "f_int_model_placement"
  QSize client;             // 620 x 620
  int help_form, help_name, help_size, help_floor, help_work_zone, help_illumination, help_vent, help_detectors;
};

// The model's defaults the dialog offers.
struct TkvRoomDefaults {
  int32_t free_volume_percent = 80;
  double work_zone_level = 1.7;
  double start_illumination = 33.9445;
  double ofp_t = 70.0;
  double ofp_nu = 0.2;
};

class TkvRoomDialog : public TkvItemDialog {
  Q_OBJECT
public:
  // The detector heights were set apart from the room height (cleared at every show).
  bool h_ofp_t_own = false;
  bool h_ofp_nu_own = false;

  Tj_fr_gb_edit *e_name = nullptr, *e_floor_level = nullptr;
  QGroupBox* gb_area_or_length = nullptr;
  QRadioButton *rb_rectangle = nullptr, *rb_area = nullptr;
  Tj_fr_gb_edit *e_length = nullptr, *e_width = nullptr, *e_area = nullptr, *e_height = nullptr;
  Tfr_gb_edit_cb_* e_free_volume_percent = nullptr;
  QGroupBox* gb_work_zone = nullptr;
  QRadioButton *rb_work_zone_level = nullptr, *rb_calcule_work_zone_level = nullptr;
  Tfr_gb_edit_cb_* e_work_zone_level = nullptr;
  Tj_fr_gb_edit *e_platform_height = nullptr, *e_level_difference = nullptr;
  Tfr_gb_edit_cb_* e_start_illumination = nullptr;
  Tj_fr_gb_edit *e_vent_in_consumption_coeff = nullptr, *e_vent_out_consumption_coeff = nullptr;
  QRadioButton *rb_is_old_in_cc_unit_t = nullptr, *rb_is_old_in_cc_unit_f = nullptr;
  QRadioButton *rb_is_old_out_cc_unit_t = nullptr, *rb_is_old_out_cc_unit_f = nullptr;
  QWidget *p_ofp_t2_exist = nullptr, *p_ofp_nu_exist = nullptr;
  QCheckBox *cb_ofp_t2_exist = nullptr, *cb_ofp_nu_exist = nullptr;
  Tj_fr_gb_edit *e_h_ofp_t2 = nullptr, *e_h_ofp_nu = nullptr;
  Tfr_gb_edit_cb_ *e_ofp_t2 = nullptr, *e_ofp_nu = nullptr;

  // Each sets its caption and mode, shows the form modally and returns when it closes.
  void show_create();
  void show_edit();
  void show_copy();
  void show_view();

  // The form's handlers (public for the model forms and tests).
  void FormShow() override;
  void rb_rectangleClick();
  void rb_areaClick();
  void rb_work_zone_levelClick();
  void rb_calcule_work_zone_levelClick();
  void cb_ofp_t2_existClick();
  void cb_ofp_nu_existClick();
  void e_heighte_textChange();
  void e_h_ofp_t2e_textExit();
  void e_h_ofp_nue_textExit();
  void j_fr_bb_yes_no1bb_yesClick();
  void j_fr_bb_yes_no1bb_noClick();

  // The controls' values as the save checks read them (captions as shown).
  TkvRoomForm form_values() const;
  TkvRoomCaptions captions() const;
  // The control a check's refusal focuses.
  QWidget* control_of(TkvRoomField field) const;

protected:
  TkvRoomDialog(const TkvRoomDialogSetup& setup, QWidget* parent);

  // The calculation's placement_index.
  virtual int32_t room_index() const = 0;
  virtual void set_room_index(int32_t index) = 0;
  virtual TkvRoomValues read_room(int32_t index) const = 0;
  // find_placement_by_name(name, except) >= 0.
  virtual bool room_name_taken(const QString& name, int32_t except) const = 0;
  // Index -1: add a room; else reset that room. Then write values, relink (update_links),
  // rename the room in its openings' names when old_name is not empty and differs
  // (kv_rename_room_in_opening) and clear scheme_built. Returns the room's index.
  virtual int32_t store_room(int32_t index, const TkvRoomValues& values, const QString& old_name) = 0;
  virtual TkvRoomDefaults room_defaults() const = 0;


private:
  void apply_form(const TkvRoomForm& form);
  void set_editable(bool editable);
  // FormShow is filling: the focus it moves is no user's exit from an edit.
  bool FShowing = false;
  // the item the showing is for, as FormShow found it
  int32_t FShownIndex = -1;
};
