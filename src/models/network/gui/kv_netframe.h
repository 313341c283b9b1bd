#pragma once
// The editor frame both network models share: one calculation in view mode (a pool's frame)
// or in edit mode (the working directory's own frame in the write panel), with its inputs,
// the segment grid, the validation messages and the file's access list. The two models'
// frames differ in their look (help contexts, pages, columns, export targets) and in what
// their data classes hold.

#include <QString>
#include <qnamespace.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "db/kv_dbfiletable.h"
#include "models/common/gui/kv_editorpanels.h"
#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/network/kv_netresults.h"

class QAction;
class QCheckBox;
class QComboBox;
class QRect;
class TStringGrid;
class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QToolButton;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;
class Raraduru_net_model_calc;
class TFr_kv_MobilityRadioGroup;
class TkvMobilityGroup;
class Tfr_gb_edit_cb_;
class Tfr_shared_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_edit;
class Tj_fr_gb_richedit_;
class Tj_fr_sb_control_;
class Tj_fr_sg_control_;
class Tj_fr_sg_search_;
class Tf_net_model_plot;
class Tfr_net_model_report_;
class Tfr_net_ms_model_report_;
template <class Calc>
class TkvNetChildrenPane;

// An item of the export menu: the data class's export mode and the file type the user must
// be allowed.
struct TkvNetExportItem {
  const char* name;
  QString caption;
  int32_t mode;
  int file_type;  // TkvUserAccess::TFileType
};

struct TkvNetFrameLook {
  const char* frame_name;
  const char* pages_name;
  bool multi_stream = false;
  int pages_help, calc_help, settings_help, report_help, sources_help, chart_help, results_help, error_help,
      orders_help, total_help, analysis_help;
  int name_help, notes_help, projection_help, after_calc_help, save_help, start_help, export_help, pane_help;
  int segments_width;
  std::vector<TkvNetExportItem> exports;
};

template <class Calc>
class TkvNetFrame : public TkvLegacyEditorFrame {
public:
  TkvNetFrame(const TkvNetFrameLook& look, QWidget* parent);
  ~TkvNetFrame() override;

  const TkvNetFrameLook look;
  std::unique_ptr<Calc> calc;
  // The stamps the calculation was opened with (TFileChanges order).
  TFileChanges stamps;
  QString folder_id;
  // Controls into the calculation before validating (a new calculation, the save).
  bool take_inputs = false;
  // Set while the worker loads and while the controls are filled: nothing reads the
  // calculation, and a change of the checked group converts no segment.
  bool loading = false;
  // Whether the last load asked for the results (multi-stream: only with "Результаты" active).
  bool results_asked = false;

  QWidget* p_main = nullptr;
  Tj_fr_bb_yes_no* bb_yes_no = nullptr;
  QWidget* p_has_crowd = nullptr;
  QLabel *i_warning = nullptr, *l_warning = nullptr;
  QTabWidget* pc_net_model = nullptr;
  QWidget *th_calc = nullptr, *th_sources = nullptr, *th_acad = nullptr, *th_chart = nullptr, *th_data_res = nullptr,
          *th_error = nullptr, *th_files_report_options = nullptr, *th_shared = nullptr;
  QTabWidget* pc_calc = nullptr;
  QWidget *th_calc_settings = nullptr, *th_report = nullptr;
  QTabWidget* pc_res = nullptr;
  QWidget *th_total = nullptr, *th_analysis = nullptr;
  QCheckBox* cb_show_by_seconds = nullptr;
  // "Показать все скопления ...": on "Анализ" (network) or "Итог" (multi-stream)
  QCheckBox* cb_show_all_crowds = nullptr;
  // The result views (kv_netframe_results.cpp). Network: routes with their maximum time and
  // the segments with people ("Итог"), the routes and the selected route's segments ("Анализ").
  Tj_fr_sg_control_ *sg_data_res_max_time = nullptr, *sg_data_res_intermediate = nullptr,
                    *sg_data_res_routes = nullptr, *sg_data_res_plots = nullptr;
  // Multi-stream: the summary ("Итог"), a segment's exit streams and the selected stream's
  // composition ("Анализ"); cb_plot's entries carry their segment's index.
  Tj_fr_sg_control_ *sg_summary_routes = nullptr, *sg_exit_streams = nullptr, *sg_stream_comp = nullptr;
  QComboBox* cb_plot = nullptr;
  TkvNetRouteRows route_rows;
  bool results_loaded = false;
  bool results_dirty = false;
  // Stream rows shown by the multi-stream grids, in fill order (the row maps lead to them).
  std::vector<int32_t> summary_rows, exit_stream_rows, composition_rows;
  // Routes and segment results shown by the network "Итог" grids, in fill order.
  std::vector<int32_t> max_time_rows, intermediate_rows;
  // The route of each route grid row, in fill order.
  std::vector<const _RARADURU_net_model_RESULT_*> routes_shown;
  // cb_plot lists the segments of the results read last.
  bool plots_listed = false;

  Tj_fr_gb_edit* e_name = nullptr;
  Tj_fr_gb_richedit_* re_description = nullptr;
  Tfr_gb_edit_cb_* e_people_projection = nullptr;
  QGroupBox* gb_mobility = nullptr;
  TFr_kv_MobilityRadioGroup* MobilityGroups = nullptr;

  QWidget* p_after_calc_mode = nullptr;
  QRadioButton *rb_after_calc_mode_NOTIFY = nullptr, *rb_after_calc_mode_FULL = nullptr,
               *rb_after_calc_mode_NOTSEND = nullptr;

  QWidget* p_plots = nullptr;
  QLabel* l_no_data = nullptr;
  Tj_fr_sg_control_* sg_plots = nullptr;
  QLabel* l_people_total = nullptr;
  // the inflowing-segment pane beside the grid (fr_net_model_childrens_1 / fr_net_ms_model_childrens_1)
  TkvNetChildrenPane<Calc>* childrens = nullptr;
  QWidget* p_childrens = nullptr;
  // Repeated selection events of one row in an inner column: up to two are absorbed (the
  // counter is shared by the segment grid and the result grids).
  int select_skip = 0;
  int select_row = -1;
  const Tj_fr_sg_control_* select_grid = nullptr;
  // True when the event repeats the last one acted on and is to be ignored.
  bool absorb_selection(const Tj_fr_sg_control_* grid, int col, int row);

  Tj_fr_sg_control_* sg_error = nullptr;
  Tj_fr_sg_control_* sg_files_report_options = nullptr;
  // The calculation's own report options under "Уведомления и отчёты"
  // (fr_net_model_report_1 / fr_net_ms_model_report_1).
  using TReportFrame = std::conditional_t<std::is_same_v<Calc, Raraduru_net_model_calc>, Tfr_net_model_report_,
                                          Tfr_net_ms_model_report_>;
  TReportFrame* fr_report = nullptr;
  // False while the editor itself fills the embedded segment list.
  bool plots_guard = false;
  Tfr_shared_* fr_shared_1 = nullptr;

  QMenu* pm_export = nullptr;
  // in the order of look.exports
  std::vector<QAction*> export_items;

  void open(const QString& id, const TFileChanges& stamps) override;
  void edit_calc(const QString& id, const QString& parent_id, const TFileChanges& stamps) override;
  void forget_stamps() override;
  void set_owner_form(QWidget* form) override;

  void fill_controls();
  void fill_segment_grid();
  void refresh_segment_row(int row, int index);
  void show_people_total();
  void collect_and_validate();
  void sg_error_select();
  void mobility_group_can_change(TkvMobilityGroup* current, TkvMobilityGroup* next, bool& can_change);
  void mobility_group_changed();
  void bb_yes_nobb_yesClick();
  void bb_yes_nobb_noClick();
  void calc_controlbb_startClick();
  // Export into another model by the data class's mode; a new id goes to the host.
  void export_to(int32_t mode);
  // Positive people counts only: -1 is an unset count.
  int32_t people_total() const;

  // The segment grid's actions (the scheme's bar calls them too).
  void sg_plots_SelectCell(int col, int row);
  void sg_plots_viewClick();
  void sg_plots_updateClick();
  void sg_plots_insertClick();
  void sg_plots_copyClick();
  void sg_plots_deleteClick();
  void sg_plots_DblClick();
  void sg_childrens_insertClick();
  void sg_childrens_deleteClick();
  void sg_childrens_SelectCell(int col, int row);
  // The report orders (kv_netframe_reports.cpp).
  void fill_report_grid();
  // The order of the report grid's current row through the sort map; -1 without one.
  int32_t current_order();
  void sg_files_report_options_insert_Click();
  void sg_files_report_options_copy_Click();
  void sg_files_report_options_view_Click();
  void sg_files_report_options_delete_Click();
  void sg_files_report_options_getClick();
  void sg_files_report_options_select_Click();
  // The address order index's file is downloaded from.
  QString report_url(const QString& server, int32_t index) const;
  // The embedded options' segment list: the segments' report marks in editing, the stored
  // choice (checked) in view mode.
  void th_selected_plotsShow();
  void fr_report_lv_plotsChange(QTreeWidgetItem* item);
  // The embedded options frame shows the calculation's options.
  void show_report_options();

  // The "Схема" tab (kv_netframe_scheme.cpp): the save and segment bars, the image panel
  // shown while there is no segment, the scheme panel (made on first need; none offscreen)
  // and the search bar over the segment grid.
  QWidget* p_sb_plots_shema = nullptr;
  Tj_fr_sb_control_* sb_save_shema = nullptr;
  Tj_fr_sb_control_* sb_plots_shema = nullptr;
  QWidget* p_shema = nullptr;
  QLabel* i_shema = nullptr;
  QScrollBar *sb_v = nullptr, *sb_h = nullptr;
  QWidget* p_sb_h = nullptr;
  QWidget* scheme_panel = nullptr;
  Tj_fr_sg_search_* j_fr_sg_search_1 = nullptr;
  // the image's size when its bitmap was last resized
  int image_width = 0, image_height = 0;

  // The scheme bar by the read-only flag and the save button after an open or an edit.
  void scheme_opened();
  // Brings the tab up to date; lays the scheme out anew only after a change (modified flag).
  void refresh_scheme();
  void th_chartShow();
  // The bar follows the scheme's selection.
  void scheme_highlight_changed();
  // Ctrl with N E D C O I F clicks the bar's button (its handler checks what it needs).
  void scheme_key(int key, Qt::KeyboardModifiers modifiers);
  void sb_plots_shemasb_findClick();
  void search_found();
  void sb_plots_shemasb_saveClick();
  void p_shemaResize();
  void sb_Change() {}
  // Makes the grid row of the segment picked on the scheme current; false without one.
  bool select_scheme_segment_row();
  void sb_plots_shemasb_insertClick();
  void sb_plots_shemasb_updateClick();
  void sb_plots_shemasb_copyClick();
  void sb_plots_shemasb_deleteClick();
  void sb_plots_shemasb_viewClick();
  void sb_plots_shemasb_dop1Click();
  void i_shemaDblClick();

  // The crowd warning: a click opens the results with every long crowd shown (the check
  // box checked and its click run); hovering underlines the text.
  void l_warningClick();
  void l_warningMouseEnter();
  void l_warningMouseLeave();
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The result views.
  bool results_page_shown() const;
  void cb_show_over_6_minClick();
  void cb_show_by_secondsClick();
  void fill_results();
  void sg_routes_SelectCell(int col, int row);
  void sg_routes_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);
  void sg_res_plots_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state);
  void pc_net_ms_modelChange();
  void cb_plotChange();
  void fill_exit_streams();
  void sg_exit_streams_SelectCell(int col, int row);
  void sg_summary_routesDblClick();
  // Orange for a crowding-time cell of 6 minutes or more (multi-stream grids, col: that column).
  void crowd_DrawCell(Tj_fr_sg_control_* grid, int crowd_col, TStringGrid* sender, int col, int row, const QRect& rect,
                      unsigned state);
  // The calculation's results were read (again): the multi-stream marks and the segment list.
  void results_read();

  // Index into the ordinary list of the grid's current row; -1 when none or the grid is hidden.
  int32_t selected_segment_index();
  // The most segments one copy may add.
  static constexpr int64_t max_copies = 10000;

private:
  TkvAfterCalcMode after_calc;
  void build_pages();
  void build_segments_page();
  void build_results_pages();
  void build_export_menu();
  bool load_calc(const QString& id, bool results);
  void set_read_only_state();
  // Converts the segments the checked group may not use; true when any changed.
  bool convert_segment_types();
  void close_editor();
  void connect_segment_actions();
  void build_report_options(QVBoxLayout* layout);
  void connect_report_actions();
  void run_report_dialog(int32_t mode);
  void fill_plot_dialog(Tf_net_model_plot* d, const typename Calc::TPlot* s);
  // Shows the dialog until the number is free (skip: the segment that may keep its own);
  // false on Cancel.
  bool edit_until_unique(Tf_net_model_plot* d, bool ordinary_only, const typename Calc::TPlot* skip);
  void segments_changed();
  // A pane button of the editor: the pane's action on the grid's segment, then the refresh.
  void run_pane_action(void (TkvNetChildrenPane<Calc>::*action)());
  void build_scheme_page();
  // A scheme button's grid action on the picked segment's row, then (refresh) the tab.
  void run_scheme_action(QToolButton* button, void (TkvNetFrame::*action)(), bool refresh);
};

// Type name of a code 0 to 5, the stored code text for any other.
QString kv_net_type_text(int32_t type_index, const QString& code);
// A segment number that is a whole number (the legacy integer test), its value taken from the
// trimmed text.
bool kv_net_int_number(const QString& number, int& value);

// The projection's allowed range as the save's message writes it.
QString kv_net_projection_range_message();

// The boxes of the network editors: an error or an information, one OK.
void net_error_box(const QString& text);
void net_information(const QString& text);
