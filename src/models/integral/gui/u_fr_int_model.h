#pragma once
// The integral fire model's editor frame: one calculation in view mode (a pool's frame) or
// in edit mode (the working directory's own frame in the write panel).

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

#include "db/kv_dbfiletable.h"
#include "models/common/gui/kv_editorpanels.h"
#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/common/gui/kv_schemecommands.h"

enum class TkvItemAction;
class QLabel;
class QRadioButton;
class QRect;
class QVBoxLayout;
class QScrollArea;
class QTabWidget;
class QTimer;
class TStringGrid;
class QWidget;
class Raraduru_int_model_calc;
class QChartView;
class QCheckBox;
class Tfr_gb_edit_cb_;
class Tfr_int_model_report_;
class Tfr_shared_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_cb_;
class Tj_fr_gb_clb_;
class Tj_fr_sg_control_;
struct _RARADURU_INT_MODEL_PLACEMENT_;
struct _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS;
class Tj_fr_gb_edit;
class Tj_fr_gb_richedit_;
class Tj_fr_sb_control_;
class Tj_fr_sg_search_;

// The object behind each item of the dynamics page's room list: the room and the colour
// of its series (the item's mark).
struct T_int_DataProp {
  int32_t room_index = -1;
  QColor series_color;
};

class Tfr_int_model_ : public TkvLegacyEditorFrame, public TkvSchemeCommands {
  Q_OBJECT
public:
  explicit Tfr_int_model_(QWidget* parent = nullptr);
  ~Tfr_int_model_() override;

  std::unique_ptr<Raraduru_int_model_calc> calc;
  TFileChanges file_changes;
  QString id_parent;
  bool read_controls = false;
  bool filling = false;
  bool rooms_shown = false;
  bool data_loaded = false;
  bool data_table_filled = false;
  bool charts_dirty = false;
  bool gl_shema_fresh = false;

  Tj_fr_bb_yes_no* bb_yes_no = nullptr;
  QWidget* p_main = nullptr;
  QWidget* p_placement_group = nullptr;
  QTabWidget* pc_int_model = nullptr;
  QWidget *th_calc = nullptr, *th_placement = nullptr, *th_embrasure = nullptr, *th_shema = nullptr,
          *th_data_ofp = nullptr, *th_data_res = nullptr, *th_event = nullptr, *th_error = nullptr,
          *th_files_report_options = nullptr, *th_shared = nullptr;
  QTabWidget* pc_calc = nullptr;
  QWidget *th_fire = nullptr, *th_const = nullptr, *th_ofp_const = nullptr, *th_report = nullptr;
  QTabWidget* pc_data_ofp = nullptr;
  QWidget *th_data = nullptr, *th_t = nullptr, *th_dm = nullptr, *th_o2 = nullptr, *th_co = nullptr,
          *th_co2 = nullptr, *th_hcl = nullptr;
  Tj_fr_gb_clb_* clp_placement = nullptr;
  // the hazard-dynamics table, the rooms no hazard reaches, and one chart per hazard
  Tj_fr_sg_control_* sg_data = nullptr;
  TStringGrid* sg_not_data = nullptr;
  QChartView *c_t = nullptr, *c_dm = nullptr, *c_o2 = nullptr, *c_co = nullptr, *c_co2 = nullptr, *c_hcl = nullptr;
  Tj_fr_gb_edit* e_name = nullptr;
  Tj_fr_gb_richedit_* re_description = nullptr;
  // the edits with a default box, by page
  Tfr_gb_edit_cb_ *e_mass_combust_subst_m2 = nullptr, *e_adiabat_value = nullptr;
  Tfr_gb_edit_cb_ *e_begin_temperature = nullptr, *e_atmospheric_temperature = nullptr,
                  *e_pressure_at_zero = nullptr, *e_specific_heat_isobaric = nullptr, *e_heat_loss_coeff = nullptr,
                  *e_completeness_combustion_coeff = nullptr, *e_min_oxygen_concentration = nullptr,
                  *e_count_step = nullptr, *e_max_calc_time_second = nullptr, *e_extraction_vent_delay = nullptr,
                  *e_forced_vent_delay = nullptr;
  Tfr_gb_edit_cb_ *e_critical_temperature = nullptr, *e_reflection_coeff = nullptr,
                  *e_visibility_threshold = nullptr, *e_max_smoke_visibility_distance = nullptr,
                  *e_critical_o2 = nullptr, *e_critical_co2 = nullptr, *e_critical_hcl = nullptr,
                  *e_critical_co = nullptr;
  Tj_fr_gb_edit *e_extraction_ventilation_time = nullptr, *e_forced_ventilation_time = nullptr;
  QWidget* p_cb_is_linear_speed_crop2_10min = nullptr;
  QCheckBox* cb_is_linear_speed_crop2_10min = nullptr;
  QWidget* p_after_calc_mode = nullptr;
  Tfr_int_model_report_* fr_int_model_report_1 = nullptr;
  QRadioButton *rb_after_calc_mode_NOTIFY = nullptr, *rb_after_calc_mode_FULL = nullptr,
               *rb_after_calc_mode_NOTSEND = nullptr;
  Tfr_shared_* fr_shared_1 = nullptr;
  Tj_fr_gb_cb_* cb_name_fire_placement = nullptr;
  QCheckBox* FirePlacementContainsAUP = nullptr;
  Tj_fr_gb_cb_* cb_name_combustible_substance = nullptr;
  // the chosen load's properties (caption, value)
  QWidget* p_combustible_substance = nullptr;
  QLabel *l_type = nullptr, *l_v_caption = nullptr, *l_v = nullptr, *l_q = nullptr, *l_psi_ud = nullptr,
         *l_dm = nullptr, *l_o2 = nullptr, *l_co2 = nullptr, *l_co = nullptr, *l_hcl = nullptr;
  QWidget* p_combustible_substance_geom = nullptr;
  QRadioButton *rb_geom_comb_subst_is_all_placement = nullptr, *rb_geom_comb_subst_is_spill_square = nullptr,
               *rb_geom_comb_subst_is_w_l = nullptr, *rb_geom_comb_subst_is_radius = nullptr;
  QWidget *p_l = nullptr, *p_w = nullptr, *p_r = nullptr, *p_s = nullptr;
  Tj_fr_gb_edit *e_l = nullptr, *e_w = nullptr, *e_r = nullptr, *e_s = nullptr;
  Tj_fr_sg_control_* sg_placement = nullptr;
  Tj_fr_sg_control_* sg_embrasure = nullptr;
  Tj_fr_sg_control_* sg_sub_embrasure = nullptr;  // the openings of the current room
  Tj_fr_sg_control_* sg_data_res = nullptr;
  Tj_fr_sg_control_* sg_event = nullptr;
  Tj_fr_sg_control_* sg_error = nullptr;
  Tj_fr_sg_control_* sg_files_report_options = nullptr;
  // the scheme page: the save bar, the room and opening bars, the picture and its search
  Tj_fr_sb_control_ *sb_save_shema = nullptr, *sb_placement_shema = nullptr, *sb_embrasure_shema = nullptr;
  QScrollArea* sb_shema = nullptr;
  QLabel* i_shema = nullptr;
  Tj_fr_sg_search_* shema_search = nullptr;
  // the scheme view; made on the scheme page's first need by the view factory (none: the
  // page shows the bars only)
  QWidget* gl_shema = nullptr;
  // the catalogue's load_time at the last refill of the load list
  uint32_t combustible_stamp = 0;
  int32_t select_cell_count = 0;
  QTimer* Timer1 = nullptr;
  // The section title no longer follows the name: the user gave it a text of its own.
  // Apart from `filling`, which only silences the change handlers while the frame fills.
  bool title_locked = false;
  // per optional room column (supply, exhaust, heat level, heat threshold, smoke level,
  // smoke threshold): some room has a value
  bool room_col_has_data[6] = {};

  // The room and opening lists (u_fr_int_model_lists.cpp).
  void sg_placement_select();
  void fill_rooms();
  void sg_embrasure_select();
  void sg_sub_embrasure_select();
  // The placement choices that fit the chosen load and fire room, and their edits.
  void update_geometry_choices();
  void rb_geom_comb_subst_Click();
  // The validation messages and the report orders.
  void sg_error_select();
  void fill_reports();
  // The room of the room list's current row, through the sort map; null without one.
  _RARADURU_INT_MODEL_PLACEMENT_* current_room();
  // The room chosen on the scheme; null without one (also for a chosen link whose index
  // names no room).
  _RARADURU_INT_MODEL_PLACEMENT_* selected_room();

  // The result pages (u_fr_int_model_results.cpp): the dynamics page, read on its first
  // showing; the hazard times (НВЭ) and the events.
  std::vector<T_int_DataProp> placement_props;
  void sg_data_select();
  void j_fr_clb_1clbClickCheck();
  void sg_data_res_select();
  void sg_event_select();
  void clear_chart(QChartView* chart);
  void sg_data_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);
  void sg_data_res_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);
  // The most rooms checked when the list is built.
  static constexpr int kCheckedRooms = 15;

  // The inputs into the calculation (while read_controls), then the messages.
  void controls_to_data();
  // The load's and fire room's choices and the load's properties.
  void show_combustible_properties();
  void refill_combustible_list();
  void Timer1Timer();
  void cb_name_combustible_substancecbChange();
  void cb_name_combustible_substancesb_updateClick();
  void cb_name_fire_placementcbChange();
  void FirePlacementContainsAUPClick();
  // The report's section title and last second follow the name and the fire time.
  void e_namee_textChange();
  void e_sectionTitlee_textExit();
  void e_max_calc_time_seconde_textChange();
  void pc_calcChange();
  // Fire room and openings to the street in their colours.
  void sg_placement_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);
  void sg_embrasure_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);
  void sg_sub_embrasure_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);

  // The room and opening actions of the lists (u_fr_int_model_actions.cpp). Each sets the
  // calculation's selection, runs the shared dialog and refreshes the lists after it.
  void sb_placement_insertClick();
  void sb_placement_updateClick();
  void sb_placement_deleteClick();
  void sb_placement_copyClick();
  void sb_placement_viewClick();
  void sb_placement_set_fire_Click();
  void sb_sub_embrasure_insertClick();
  void sb_sub_embrasure_updateClick();
  void sb_sub_embrasure_deleteClick();
  void sb_sub_embrasure_copyClick();
  void sb_sub_embrasure_viewClick();
  void sb_embrasure_insertClick();
  void sb_embrasure_updateClick();
  void sb_embrasure_deleteClick();
  void sb_embrasure_copyClick();
  void sb_embrasure_viewClick();
  // The frame's own messages: kRefillMessage refills the load list.
  static constexpr int kRefillMessage = 1025;
  void Dispatch(int message);
  // a refill is on its way (the timer posts no second one before it ran)
  bool refill_posted = false;

  // The scheme page (u_fr_int_model_scheme.cpp).
  void show_scheme() override;
  void refresh_scheme_if_needed(bool force);
  void update_scheme_buttons() override;
  int32_t selected_kind() const;
  int32_t selected_index() const;

  // The scheme page's commands on the integral model (u_fr_int_model_scheme_actions.cpp).
  QWidget* scheme_view_widget() const override;
  int32_t& scheme_selected_kind() override;
  int32_t& scheme_selected_index() override;
  int32_t scheme_room_count() const override;
  int32_t scheme_opening_count() const override;
  int32_t scheme_link_of(int32_t opening) const override;
  int32_t scheme_next_opening(int32_t link, int32_t start) const override;
  int32_t scheme_choose_opening() override;
  void scheme_run_room_list(TkvItemAction action) override;
  void scheme_run_room_insert() override;
  void scheme_run_opening_list(TkvItemAction action) override;
  void scheme_run_opening_insert() override;
  bool scheme_is_built() const override;
  void scheme_mark_changed() override;
  void scheme_set_current_room(int32_t room) override;
  void scheme_room_updated() override;
  void scheme_room_copied() override;
  bool scheme_read_only() const override;
  QString scheme_calc_name() const override;
  TkvSchemeData& scheme_data() override;
  QImage& scheme_picture() override;
  void scheme_draw_picture() override;

  void open(const QString& id, const TFileChanges& stamps) override;
  void edit_calc(const QString& id, const QString& parent_id, const TFileChanges& stamps) override;
  void forget_stamps() override;

  // pc_int_model, pc_calc, pc_data_ofp pages and the room-list width.
  int ui_state_count() const override { return 4; }
  QVector<int32_t> ui_state() const override;
  void apply_ui_state(const QVector<int32_t>& values) override;
  // Another frame is shown: only the shown one keeps a scheme picture.
  void taken_down() override;

  // The edits' check messages and the report frame's go to the main form (the two-box
  // edits get none: the save checks them itself).
  void set_owner_form(QWidget* form) override;
  void fill_controls();
  void pc_int_modelChange();
  // Save and cancel of the Yes/No bar: both end the edit (u_fr_int_model_save.cpp).
  void bb_yes_nobb_yesClick();
  void bb_yes_nobb_noClick();
  // The input checks of the save, in order, each on its page; false at the first refusal.
  bool save_checks();
  // The control the last refused save check focused; null after checks that passed.
  QWidget* refused_control = nullptr;
  void calc_controlbb_startClick();
  void calc_controlbb_exportClick();
  // The report orders' bar.
  void sg_files_report_options_insert_Click();
  void sg_files_report_options_delete_Click();
  void sg_files_report_options_select_Click();
  void sg_files_report_options_getClick();
  void sg_files_report_options_copy_Click();
  void sg_files_report_options_view_Click();
  // The order of the orders list's current row; -1 without one.
  int32_t current_order();
  // An order's download address at the server's web application.
  static QString report_download_url(const QString& server, const _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS& order);

  // Room-list width limits of the dynamics page (pixels before scaling).
  static constexpr int kPlacementListWidth = 100;
  static constexpr int kPlacementListMaxWidth = 2000;

private:
  // the panel of the rb_after_calc_mode_* radios
  TkvAfterCalcMode after_calc;
  void build_lists();
  // The opening rows of the given openings (indices into the calculation's), with the
  // columns nobody uses dropped.
  void fill_openings(Tj_fr_sg_control_* list, const std::vector<int32_t>& indices);
  // The fire room's and the street's colours in the room columns of an opening's row.
  void paint_opening_cell(TStringGrid* grid, int col, int row, const QRect& rect, int32_t opening);
  // the openings the attached list shows, in its fill order
  std::vector<int32_t> FSubOpenings;
  void build_scheme_page();
  void build_combustible_panel(QWidget* page, QVBoxLayout* layout);
  // the room list's width as last set or dragged (a hidden splitter lays out nothing)
  int FPlacementWidth = 0;
  // view mode: the load, retried while the user answers Yes; false after Cancel
  bool load_for_view();
  void end_edit();
  // The bars and buttons of the save, start, export and orders.
  void connect_save_actions();
  void connect_result_pages();
  void connect_room_actions();
  // The opening actions on the opening list (attached false) or on the current room's
  // openings.
  void opening_action(bool attached, TkvItemAction action);
  // A new room (insert or copy) is ticked in both report room lists.
  void keep_report_rooms();
  void fill_dynamics_table();
  void draw_charts();
  // The limit of orders per calculation, with its message; false when reached.
  bool below_order_limit();
  // The report dialog in mode for the current order (-1: new); the tree reloads after it
  // unless only viewed.
  void run_report_dialog(int32_t mode);
};
