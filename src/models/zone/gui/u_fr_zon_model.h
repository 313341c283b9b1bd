#pragma once
// The zone fire model's editor frame: one calculation in view mode (a pool's frame) or in
// edit mode (the working directory's own frame in the write panel).

#include <QColor>
#include <QString>

#include <array>
#include <memory>
#include <vector>

#include "db/kv_dbfiletable.h"
#include "models/common/gui/kv_combustiblepanel.h"
#include "models/common/gui/kv_editorpanels.h"
#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/common/gui/kv_schemecommands.h"
#include "models/zone/gui/u_fr_zon_model_tables.h"

class QChartView;
class QCheckBox;
class QLabel;
class QRadioButton;
class QTimer;
class QVBoxLayout;
class TStringGrid;
class QTabWidget;
class QWidget;
class Raraduru_zon_model_calc;
class Tfr_gb_edit_cb_;
class Tfr_shared_;
class Tf_zon_model_embrasure;
class Tf_zon_model_placement;
class Tfr_zon_model_report_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_cb_;
class Tj_fr_gb_clb_;
class Tj_fr_gb_edit;
class Tj_fr_gb_richedit_;
class Tj_fr_sb_control_;
class Tj_fr_sg_control_;
class Tj_fr_sg_search_;

enum class TkvItemAction;
struct _RARADURU_ZON_MODEL_PLACEMENT_;

// An entry of the hazard-dynamics room list: the room's index among the calculation's
// rooms and the colour its series share on every chart.
struct T_zon_DataProp {
  int32_t room_index = -1;
  QColor series_color;
};

class Tfr_zon_model_ : public TkvLegacyEditorFrame, public TkvSchemeCommands {
  Q_OBJECT
public:
  explicit Tfr_zon_model_(QWidget* parent = nullptr);
  ~Tfr_zon_model_() override;

  std::unique_ptr<Raraduru_zon_model_calc> calc;
  TFileChanges change_stamps;
  QString parent_id;
  bool placements_loaded = false;
  bool data_loaded = false;
  bool data_table_built = false;
  bool charts_dirty = false;
  bool keep_section_title = false;
  bool write_back = false;
  bool scheme_ready = false;
  TzonPlacementColumns placement_column_flags;
  // the room list's width beside the hazard dynamics, as the UI state keeps it
  int32_t placement_list_width = 0;

  Tj_fr_bb_yes_no* bb_yes_no = nullptr;
  QWidget* p_main = nullptr;
  QWidget* p_placement_group = nullptr;
  QTabWidget* pc_zon_model = nullptr;
  QWidget *th_calc = nullptr, *th_placement = nullptr, *th_embrasure = nullptr, *th_shema = nullptr,
          *th_data_ofp = nullptr, *th_data_res = nullptr, *th_event = nullptr, *th_error = nullptr,
          *th_files_report_options = nullptr, *th_shared = nullptr;
  QTabWidget* pc_calc = nullptr;
  QWidget *th_fire = nullptr, *th_const = nullptr, *th_ofp_const = nullptr, *th_report = nullptr;
  QTabWidget* pc_data_ofp = nullptr;
  // the hazard charts: temperature, smoke density, O2, CO, CO2, HCl, smoke layer height
  std::array<QChartView*, 7> charts{};
  QChartView* c_zd = nullptr;
  Tj_fr_gb_clb_* clp_placement = nullptr;
  Tj_fr_gb_edit* e_name = nullptr;
  Tj_fr_gb_richedit_* re_description = nullptr;
  Tj_fr_gb_cb_* cb_name_fire_placement = nullptr;
  QCheckBox* FirePlacementContainsAUP = nullptr;
  QWidget* p_combustible_substance = nullptr;
  Tj_fr_gb_cb_* cb_name_combustible_substance = nullptr;
  // l_type, l_v_caption, l_v, l_q, l_psi_ud, l_dm, l_o2, l_co2, l_co, l_hcl
  TkvCombustibleLabels substance_labels;
  QWidget* p_combustible_substance_geom = nullptr;
  QRadioButton *rb_geom_comb_subst_is_all_placement = nullptr, *rb_geom_comb_subst_is_radius = nullptr,
               *rb_geom_comb_subst_is_spill_square = nullptr, *rb_geom_comb_subst_is_w_l = nullptr;
  QWidget *p_l = nullptr, *p_w = nullptr, *p_r = nullptr, *p_s = nullptr;
  Tj_fr_gb_edit *e_l = nullptr, *e_w = nullptr, *e_r = nullptr, *e_s = nullptr;
  QCheckBox* cb_is_linear_speed_crop2_10min = nullptr;
  QWidget* p_after_calc_mode = nullptr;
  QRadioButton *rb_after_calc_mode_NOTIFY = nullptr, *rb_after_calc_mode_FULL = nullptr,
               *rb_after_calc_mode_NOTSEND = nullptr;
  Tfr_zon_model_report_* fr_zon_model_report_1 = nullptr;
  Tj_fr_sg_control_* sg_placement = nullptr;
  Tj_fr_sg_control_* sg_sub_embrasure = nullptr;
  Tj_fr_sg_control_* sg_embrasure = nullptr;
  Tj_fr_sg_control_* sg_error = nullptr;
  Tj_fr_sg_control_* sg_files_report_options = nullptr;
  Tfr_shared_* fr_shared_1 = nullptr;
  // results: hazard dynamics, НВЭ and events
  Tj_fr_sg_control_* sg_data = nullptr;
  Tj_fr_sg_control_* sg_data_res = nullptr;
  Tj_fr_sg_control_* sg_event = nullptr;
  // the item objects of clp_placement, in list order
  std::vector<T_zon_DataProp> placement_props;
  // the scheme page: its bars, the picture stand-in, the room search; the view comes from
  // the scheme-view factory (none: the bars only)
  QWidget* p_sb_shema = nullptr;
  Tj_fr_sb_control_* sb_placement_shema = nullptr;
  Tj_fr_sb_control_* sb_embrasure_shema = nullptr;
  Tj_fr_sb_control_* sb_save_shema = nullptr;
  QLabel* i_shema = nullptr;
  Tj_fr_sg_search_* scheme_search = nullptr;
  QWidget* scheme_view = nullptr;
  // Compares the catalogue's load count every second; a change refills the load list on
  // the next turn of the event loop.
  QTimer* Timer1 = nullptr;
  uint32_t substances_tick = 0;
  // A refill is on its way: later ticks post none until it ran.
  bool substances_refill_posted = false;
  int32_t select_cell_count = 0;
  // The parameter edits with a default box, in the order of the table they come from.
  std::vector<Tfr_gb_edit_cb_*> parameter_edits;
  Tj_fr_gb_edit* e_forced_ventilation_time = nullptr;
  Tj_fr_gb_edit* e_extraction_ventilation_time = nullptr;

  void open(const QString& id, const TFileChanges& stamps) override;
  void edit_calc(const QString& id, const QString& parent_id, const TFileChanges& stamps) override;
  void forget_stamps() override;
  // The main form on which the edits show their refusals (the completeness edit checks
  // itself on save) and the report frame's.
  void set_owner_form(QWidget* form) override;

  // pc_zon_model, pc_calc, pc_data_ofp pages and the room-list width.
  int ui_state_count() const override { return 4; }
  QVector<int32_t> ui_state() const override;
  void apply_ui_state(const QVector<int32_t>& values) override;

  void load_controls();
  // The fire-load placements the chosen substance allows (a liquid spills, a solid burns
  // in a circle or a rectangle; unknown: the whole room).
  void update_geom_comb_subst_modes();
  void rb_geom_comb_subst_Click();
  void pc_zon_modelChange();
  void bb_yes_nobb_noClick();
  // Save: the checks in order, each on its field's page (the first refusal ends it there),
  // the copy of the controls, the report options, then the calculation to the server.
  void bb_yes_nobb_yesClick();
  // Errors refuse the start, remarks ask first.
  void calc_controlbb_startClick();
  void calc_controlbb_exportClick();
  void sg_files_report_options_insert_Click();
  void sg_files_report_options_copy_Click();
  void sg_files_report_options_view_Click();
  void sg_files_report_options_delete_Click();
  void sg_files_report_options_getClick();
  void sg_files_report_options_select_Click();
  // The field a refused save focused (null after a save that passed its checks).
  QWidget* refused_control = nullptr;

  // The load's values in the labels: the catalogue's before the calculation ran (Ψ halved
  // with an extinguishing installation), the stored ones after.
  void show_substance_params();
  // Refills the load list from the catalogue (view mode: the stored name only) and notes
  // the catalogue's load count.
  void fill_substances();
  void Timer1Timer();
  void cb_name_combustible_substancecbChange();
  void cb_name_combustible_substancesb_updateClick();
  void cb_name_fire_placementcbChange();
  void FirePlacementContainsAUPClick();
  // The report's section title follows the name until the user typed another one; its last
  // second follows the longest fire while it stands at its default.
  void e_namee_textChange();
  void e_sectionTitlee_textExit();
  void e_max_calc_time_seconde_textChange();
  // Copies the controls into the calculation while write_back is set, then validates and
  // refreshes the errors page.
  void controls_to_calc();
  void sg_error_select();
  void fill_report_orders();
  // Rooms table, fire-room list, openings of the selected room; all openings.
  void sg_placement_select();
  void sg_embrasure_select();
  void sg_sub_embrasure_select();
  void sg_placement_Click();
  // The grid asks before the row moves: the refill runs on the next turn.
  void sg_placement_SelectCell(int col);
  void sg_placement_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);
  void sg_embrasure_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);
  void sg_sub_embrasure_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);
  // Builds the scheme when needed (in view mode the input cache file is rewritten with it)
  // and shows it in the view when the factory makes one.
  void show_scheme() override;
  void show_scheme_if_needed(bool force);
  void update_scheme_buttons() override;

  // The scheme tab's commands on the zone model (u_fr_zon_model_scheme.cpp).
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
  // The bars' buttons by mode: editing ones only in edit mode.
  void arrange_bars();
  // The room in the selected row of the rooms table, through its sort map; -1 none.
  int32_t selected_placement() const;
  // The room the scheme has selected; none for a selected link or nothing.
  const _RARADURU_ZON_MODEL_PLACEMENT_* scheme_selected_placement() const;

  // Rooms and openings through the shared forms, then the lists, errors and report rooms.
  void sb_placement_insertClick();
  void sb_placement_updateClick();
  void sb_placement_deleteClick();
  void sb_placement_copyClick();
  void sb_placement_viewClick();
  void sb_placement_set_fire_Click();
  void sb_embrasure_insertClick();
  void sb_embrasure_updateClick();
  void sb_embrasure_deleteClick();
  void sb_embrasure_copyClick();
  void sb_embrasure_viewClick();
  void sb_sub_embrasure_insertClick();
  void sb_sub_embrasure_updateClick();
  void sb_sub_embrasure_deleteClick();
  void sb_sub_embrasure_copyClick();
  void sb_sub_embrasure_viewClick();
  Tfr_gb_edit_cb_* parameter_edit(const char* name) const;

  // The result pages: the dynamics are read from the server on first showing (a failed
  // read is tried again on the next one), the table built once per load, the charts
  // redrawn after a load or a change of the checked rooms.
  void sg_data_select();
  void j_fr_clb_1clbClickCheck();
  void sg_data_res_select();
  void sg_event_select();
  void clear_chart(QChartView* chart);
  void sg_data_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);
  void sg_data_res_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);

  static constexpr int kPlacementListWidth = 100;
  static constexpr int kPlacementListMaxWidth = 2000;

private:
  // the panel of the rb_after_calc_mode_* radios
  TkvAfterCalcMode after_calc;
  bool load_for_view();
  void end_edit();
  void apply_mode();
  void build_inputs(QWidget* page, QVBoxLayout* layout);
  void build_lists();
  void build_scheme_page();
  void build_result_pages();
  void connect_commands();
  bool save_checks();
  // The selected report order through the list's sort map; -1 none.
  int32_t current_order();
  bool below_order_limit();
  void run_report_dialog(int32_t mode);
  void fill_data_table();
  void draw_charts();
  // The rooms table, fire-room list and what follows them (load_controls step 1).
  void fill_placements();
  // The opening of a colouring rule's row (the sub-list maps through the selected room).
  void paint_opening_cells(TStringGrid* sender, int col, int row, const QRect& rect, int32_t opening);
  void connect_room_commands();
  Tf_zon_model_placement* placement_form();
  Tf_zon_model_embrasure* embrasure_form();
  // The selected room as placement_index; else the action's refusal, false.
  bool room_chosen(TkvItemAction action);
  // The selected opening of list (all openings or the room's) as embrasure_index.
  bool opening_chosen(Tj_fr_sg_control_* list, TkvItemAction action);
  void opening_command(Tj_fr_sg_control_* list, TkvItemAction action);
  void openings_changed();
  // A room was added: the report's chosen rooms take it unless all are chosen.
  void placement_added_to_report();
};
