#pragma once
// The opening dialog of the older models (integral and zone): one modal form per model,
// kept for the run. The base builds the controls, offers the second rooms, proposes the
// name and the level, keeps the three level views in step and runs the save checks of
// kv_dialogrules.h; the model's form gives the help contexts, the size and the access to
// its calculation's rooms and openings.

#include <QSize>

#include <cstdint>
#include <vector>

#include "models/common/gui/kv_dialogparts.h"
#include "models/common/kv_dialogrules.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class Tfr_gb_edit_cb_;
class Tfr_status_bar_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_edit;

struct TkvOpeningDialogSetup {
  const char* object_name;  // "f_int_model_embrasure"
  QSize client;             // 457 x 581
  int help_form, help_rooms, help_name, help_orientation, help_size, help_slits, help_opening_temperature,
      help_close_time, help_level, help_buttons;
};

struct TkvOpeningDefaults {
  double door_consumption_coeff = 0.64;
  double window_consumption_coeff = 0.8;
  double opening_temperature = 350.0;
};

// A stored opening with the numbers of its rooms (values.placement*_number; a first
// room number that names no room leaves the first list without a choice).
using TkvStoredOpening = TkvOpeningValues;

class TkvOpeningDialog : public TkvItemDialog {
  Q_OBJECT
public:
  // The room to preselect in create mode (index into the rooms, -1 none); cleared by FormShow.
  int32_t start_placement = -1;
  // The chosen second room's index, -1 for the street or no choice.
  int32_t placement2_index = -1;
  bool name_own = false;
  bool level_own = false;
  bool level_sync = true;

  QWidget* p_placement = nullptr;
  QGroupBox* gb_placement = nullptr;
  QComboBox *cb_placement1 = nullptr, *cb_placement2 = nullptr;
  Tj_fr_gb_edit* e_name = nullptr;
  QGroupBox* gb_orintation = nullptr;
  QRadioButton *rb_gorison = nullptr, *rb_vertikal = nullptr;
  QGroupBox* gb_type = nullptr;
  QRadioButton *rb_window = nullptr, *rb_not_window = nullptr;
  QWidget *p_square = nullptr, *p_height = nullptr, *p_width = nullptr, *p_consumption_coeff = nullptr;
  Tj_fr_gb_edit *e_square = nullptr, *e_height = nullptr, *e_width = nullptr;
  Tfr_gb_edit_cb_* e_consumption_coeff = nullptr;
  QGroupBox* gb_ch = nullptr;
  QLabel* i_slit = nullptr;
  QLineEdit *e_slit_w1 = nullptr, *e_slit_h1 = nullptr, *e_slit_h2 = nullptr, *e_slit_w2 = nullptr;
  QWidget* p_opening_temperature = nullptr;
  Tfr_gb_edit_cb_* e_opening_temperature = nullptr;
  QGroupBox* gb_close_time = nullptr;
  QCheckBox* cb_close_time_null = nullptr;
  QLineEdit* e_close_time = nullptr;
  Tj_fr_gb_edit *e_level = nullptr, *e_level_placement1 = nullptr, *e_level_placement2 = nullptr;
  QWidget* p_level_placement2 = nullptr;

  // Each sets its caption and mode, shows the form modally and returns when it closes.
  void show_create(int32_t start_room);
  void show_edit();
  void show_copy();
  void show_view();

  // The automatic name, the default level of the lower edge, the level views in step.
  QString auto_name() const;
  double default_level() const;
  void sync_levels(int source);

  // Handlers (public for the model forms and tests).
  void FormShow() override;
  void cb_placement1Change();
  void cb_placement2Change();
  void rb_vertikalClick();
  void rb_not_windowClick();
  void cb_close_time_nullClick();
  void e_namee_textExit();
  void e_levele_textExit();
  void e_close_timeChange();
  void j_fr_bb_yes_no1bb_yesClick();
  void j_fr_bb_yes_no1bb_noClick();

  TkvOpeningForm form_values() const;
  TkvOpeningCaptions captions() const;
  QWidget* control_of(TkvOpeningField field) const;

protected:
  TkvOpeningDialog(const TkvOpeningDialogSetup& setup, QWidget* parent);

  // The calculation's rooms in order (name, number, geometry).
  virtual std::vector<TkvDialogRoom> dialog_rooms() const = 0;
  // The calculation's embrasure_index.
  virtual int32_t opening_index() const = 0;
  virtual void set_opening_index(int32_t index) = 0;
  virtual TkvStoredOpening read_opening(int32_t index) const = 0;
  // find_embrasure_by_name(name, except) >= 0.
  virtual bool opening_name_taken(const QString& name, int32_t except) const = 0;
  // Index -1: add an opening; else reset that one (its ids stay). Then write values,
  // relink (update_links) and clear scheme_built.
  virtual void store_opening(int32_t index, const TkvOpeningValues& values) = 0;
  virtual TkvOpeningDefaults opening_defaults() const = 0;


private:
  // The rooms as FormShow found them, and the first and second rooms named in the lists.
  std::vector<TkvDialogRoom> FRooms;
  std::vector<int32_t> FSecondChoices;
  const TkvDialogRoom* first_room() const;
  const TkvDialogRoom* second_room() const;
  void set_editable(bool editable);
  // FormShow is filling: the focus it moves is no user's exit from an edit.
  bool FShowing = false;
  // the item the showing is for, as FormShow found it
  int32_t FShownIndex = -1;
  // The index of the first room of that name (rooms of equal names resolve to the first).
  int32_t room_by_name(const QString& name) const;
};
