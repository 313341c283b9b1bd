#pragma once
// What a zone-model report holds: section, methodical part, scheme, load tables, file
// format, hazard tables and charts with their rooms. Placed on the editor's "Уведомления
// и отчёты" tab and in the report order dialog.

#include <QWidget>

#include "models/common/gui/kv_reportorderdialog.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QTabWidget;
class Raraduru_zon_model_calc;
class Tfr_gb_edit_cb_;
class Tj_fr_gb_clb_;
class Tj_fr_gb_edit;
struct _RARADURU_ZON_MODEL_REPORT_FORMAT_;

class Tfr_zon_model_report_ : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_zon_model_report_(QWidget* parent = nullptr);

  // Shown only; set by the owner before load_format.
  bool read_only = false;
  bool all_tables = true;
  bool all_charts = true;
  QString table_keys;  // "(number)," per chosen room
  QString chart_keys;
  Raraduru_zon_model_calc* calc = nullptr;  // not owned

  QTabWidget* pc_level_options = nullptr;
  QWidget* th_main = nullptr;
  Tj_fr_gb_edit* e_sectionTitle = nullptr;
  Tj_fr_gb_edit* e_sectionNumber = nullptr;
  QWidget* p_methodicSection = nullptr;
  QCheckBox* cb_methodicSection = nullptr;
  QCheckBox* cb_showSchema = nullptr;
  QCheckBox* cb_includeCombustibleData = nullptr;
  QWidget* p_fileFormat = nullptr;
  QGroupBox* gb_fileFormat = nullptr;
  QRadioButton* rb_fileFormat_doc = nullptr;
  QRadioButton* rb_fileFormat_docx = nullptr;
  QWidget* th_data = nullptr;
  QWidget* p_includeTables = nullptr;
  QCheckBox* cb_includeTables = nullptr;
  QGroupBox* gb_properties_mode = nullptr;
  QRadioButton* rb_table_auto = nullptr;
  QRadioButton* rb_table_set = nullptr;
  QWidget* p_include_tables_true = nullptr;
  Tfr_gb_edit_cb_* e_startSecond = nullptr;
  Tfr_gb_edit_cb_* e_endSecond = nullptr;
  Tfr_gb_edit_cb_* e_tableStep = nullptr;
  Tj_fr_gb_clb_* clb_placement_table = nullptr;
  QWidget* th_chart = nullptr;
  QCheckBox* cb_includeChart = nullptr;
  QWidget* p_includeChart_true = nullptr;
  Tfr_gb_edit_cb_* e_roomCountOnChart = nullptr;
  QWidget* p_char_insert = nullptr;
  QCheckBox* cb_showTemperatureChart = nullptr;
  QCheckBox* cb_showDmChart = nullptr;
  QCheckBox* cb_showO2Chart = nullptr;
  QCheckBox* cb_showCoChart = nullptr;
  QCheckBox* cb_showCo2Chart = nullptr;
  QCheckBox* cb_showHClChart = nullptr;
  QCheckBox* cb_showSmokeLevelChart = nullptr;
  Tj_fr_gb_clb_* clb_placement_chart = nullptr;

  // Where the step and range edits show their check messages.
  void set_owner_form(QWidget* form);
  void load_format(const _RARADURU_ZON_MODEL_REPORT_FORMAT_& format, Raraduru_zon_model_calc* calculation);
  // The owner checks the edits first: a text that is not a whole number reads as 0.
  void save_format(_RARADURU_ZON_MODEL_REPORT_FORMAT_& format);
  void fill_placement_lists();

  void cb_includeTablesClick();
  void rb_table_rb_table_changeClick();
  void cb_includeChartClick();
  void pc_level_optionsChange();
  void clb_placement_tableClickCheck();
  void clb_placement_ChartClickCheck();

  // The controls the order and save checks read.
  TkvReportRangeControls range_controls() const;

  // The help context of the active page, as the page control carries it.
  int help_context() const;


private:
  // Off while lists are refilled: an item's check change is then no click.
  bool reacting = true;
};
