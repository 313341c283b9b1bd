#pragma once
// The room fire model's editor frame: one calculation in view mode (a pool's frame) or in
// edit mode (the working directory's own frame in the write panel), with the load grid
// over the combustible-load catalogue, the results and the report orders.

#include <QString>

#include <cstdint>
#include <memory>

#include "db/kv_dbfiletable.h"
#include "models/common/gui/kv_editorpanels.h"
#include "models/common/gui/kv_legacyeditorframe.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTimer;
class QWidget;
class Raraduru_6m_model_calc;
class TStringGrid;
class Tfr_6m_model_report_;
class Tfr_gb_edit_cb_;
class Tfr_shared_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_edit;
class Tj_fr_gb_richedit_;
class Tj_fr_sg_control_;

class Tfr_6m_model_ : public TkvLegacyEditorFrame {
  Q_OBJECT
public:
  explicit Tfr_6m_model_(QWidget* parent = nullptr);
  ~Tfr_6m_model_() override;

  std::unique_ptr<Raraduru_6m_model_calc> calc;
  // The stamps the calculation was opened with (TFileChanges order).
  TFileChanges stamps;
  QString parent_id;
  // read_only of the base is the view mode.
  bool loading = false;
  bool dirty = false;
  bool all_selected = false;
  int clicked_col = 0;
  int clicked_row = 0;
  // The catalogue's load counter the load grid was filled from.
  uint32_t catalogue_tick = 0;

  QWidget* p_main = nullptr;
  Tj_fr_bb_yes_no* bb_yes_no = nullptr;
  QTabWidget* pc_6m_model = nullptr;
  QWidget *th_calc = nullptr, *th_data_res = nullptr, *th_error = nullptr, *th_files_report_options = nullptr,
          *th_shared = nullptr;
  QTabWidget* pc_calc = nullptr;
  QWidget *th_fire = nullptr, *th_comb = nullptr, *th_report = nullptr;
  QTimer* Timer1 = nullptr;

  // page "Параметры пожара"
  Tj_fr_gb_edit* e_name = nullptr;
  Tj_fr_gb_richedit_* re_description = nullptr;
  QGroupBox* gb_area_or_length = nullptr;
  QRadioButton *rb_rectangle = nullptr, *rb_area = nullptr;
  QWidget *p_length = nullptr, *p_width = nullptr, *p_area = nullptr, *p_height = nullptr,
          *p_free_volume_percent = nullptr;
  Tj_fr_gb_edit *e_length = nullptr, *e_width = nullptr, *e_area = nullptr, *e_height = nullptr;
  Tfr_gb_edit_cb_* e_free_volume_percent = nullptr;
  QGroupBox* gb_work_zone = nullptr;
  QRadioButton *rb_work_zone_level = nullptr, *rb_calcule_work_zone_level = nullptr;
  QWidget *p_platform_height = nullptr, *p_level_difference = nullptr;
  Tj_fr_gb_edit *e_platform_height = nullptr, *e_level_difference = nullptr;
  Tfr_gb_edit_cb_ *e_work_zone_level = nullptr, *e_begin_temperature = nullptr, *e_heat_loss_coeff = nullptr,
                  *e_reflection_coeff = nullptr, *e_start_illumination = nullptr,
                  *e_max_smoke_visibility_distance = nullptr, *e_specific_heat_isobaric_flue_gas = nullptr;

  // page "Параметры горючих нагрузок"
  QCheckBox* FirePlacementContainsAUP = nullptr;
  QWidget* p_luquid_square = nullptr;
  QWidget* p_cb_is_linear_speed_crop2_10min = nullptr;
  QCheckBox* cb_is_linear_speed_crop2_10min = nullptr;
  QWidget* p_spill_square = nullptr;
  Tj_fr_gb_edit* e_spill_square = nullptr;
  QWidget* p_fire_type = nullptr;
  QRadioButton *rb_fire_type_radial = nullptr, *rb_fire_type_both_way = nullptr;
  QWidget* p_fire_zone = nullptr;
  Tj_fr_gb_edit* e_fire_zone = nullptr;
  Tj_fr_sg_control_* sg_combustible_substances = nullptr;

  // page "Уведомления и отчёты"
  QWidget* p_after_calc_mode = nullptr;
  QRadioButton *rb_after_calc_mode_NOTIFY = nullptr, *rb_after_calc_mode_FULL = nullptr,
               *rb_after_calc_mode_NOTSEND = nullptr;
  Tfr_6m_model_report_* fr_6m_model_report_1 = nullptr;

  // results, errors, orders, access
  QLabel *combustible_substance_label = nullptr, *critical_time_label = nullptr, *critical_factor_label = nullptr;
  Tj_fr_sg_control_* sg_data_res = nullptr;
  QWidget* p_can_decrase = nullptr;
  Tj_fr_sg_control_* sg_error = nullptr;
  Tj_fr_sg_control_* sg_files_report_options = nullptr;
  Tfr_shared_* fr_shared_1 = nullptr;

  void open(const QString& id, const TFileChanges& stamps) override;
  void edit_calc(const QString& id, const QString& parent_id, const TFileChanges& stamps) override;
  void forget_stamps() override;

  void fill_controls();
  // Controls into the data class while dirty (never while loading), then the validation.
  void collect_inputs();
  void sg_error_select();
  void bb_yes_nobb_yesClick();
  void bb_yes_nobb_noClick();
  void calc_controlbb_startClick();
  void rb_rectangleClick();
  void rb_work_zone_levelClick();
  void rb_fire_type_Click();
  void e_areae_textChange();
  void e_length_or_width_textChange();
  void e_spill_squaree_textChange();
  // Fire time of the strip: "%.2d:%.2d:%.2d" up to 1800 s, else "более 1800".
  static QString fire_time_text(double seconds);

  // The load grid and the results (u_fr_6m_model_loads.cpp).
  void build_load_grid_header();
  void fill_load_grid();
  void refresh_load_grid() { fill_load_grid(); }
  void collect_selected_loads();
  void update_load_kinds();
  void sync_select_all();
  void show_results();
  // The catalogue record of a load-grid row through the sort map; -1 outside the records.
  int32_t load_record(int row);
  void sg_comb_Click();
  void sg_comb_DblClick();
  void sg_comb_MouseUp(const QPoint& at);
  void sg_comb_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect);
  void sg_data_res_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect);
  void j_fr_sb_control_1sb_insertClick();
  void j_fr_sb_control_1sb_updateClick();
  void j_fr_sb_control_1sb_deleteClick();
  void j_fr_sb_control_1sb_viewClick();
  void j_fr_sb_control_1sb_dop1Click();
  void Timer1Timer();

  // The report orders (u_fr_6m_model_report.cpp).
  void fill_report_grid();
  // The order of the report grid's current row through the sort map; -1 without one.
  int32_t current_order();
  void sg_files_report_options_insert_Click();
  void sg_files_report_options_view_Click();
  void sg_files_report_options_delete_Click();
  void sg_files_report_options_getClick();

protected:
  // The load grid's double clicks: the cell is taken first, and the header's selection cell
  // (which the grid keeps to itself) toggles every mark.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // the panel of the rb_after_calc_mode_* radios
  TkvAfterCalcMode after_calc;
  void build_pages();
  void build_load_grid();
  void build_result_grids();
  // view mode: the load, retried while the user answers Yes; false after Cancel
  bool load_for_view();
  void set_read_only_state();
  // after a selection change of the load grid: kinds, header mark, copy
  void loads_changed();
  // Marks the changed calculation's end of edit to the host.
  void close_editor();
  bool FRefreshPosted = false;
};

// The boxes of the room editor and its order dialog: an error or an information, one OK.
void room_error_box(const QString& text);
void room_information(const QString& text);
