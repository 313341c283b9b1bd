#pragma once
// The integral model's report options: three pages of controls that show one options
// record and write the controls back into it (the editor's report page and the report
// dialog each hold one).

#include <QString>
#include <QWidget>

#include "models/common/gui/kv_reportorderdialog.h"

class QCheckBox;
class QListWidget;
class QRadioButton;
class QTabWidget;
class Raraduru_int_model_calc;
class Tfr_gb_edit_cb_;
class Tj_fr_gb_clb_;
class Tj_fr_gb_edit;
struct _RARADURU_INT_MODEL_REPORT_FORMAT_;

class Tfr_int_model_report_ : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_int_model_report_(QWidget* parent = nullptr);

  bool read_only = false;
  bool table_all = false;
  bool chart_all = false;
  QString table_ids;
  QString chart_ids;
  Raraduru_int_model_calc* calc = nullptr;  // not owned

  QTabWidget* pc_level_options = nullptr;
  QWidget *th_main = nullptr, *th_tables = nullptr, *th_charts = nullptr;
  Tj_fr_gb_edit *e_sectionTitle = nullptr, *e_sectionNumber = nullptr;
  QWidget* p_methodic = nullptr;
  QCheckBox* cb_methodicSection = nullptr;
  QRadioButton *rb_isMethodicGost_t = nullptr, *rb_isMethodicGost_f = nullptr;
  QCheckBox *cb_showSchema = nullptr, *cb_includeCombustibleData = nullptr, *cb_showSertificate = nullptr;
  QWidget* p_file_format = nullptr;
  QRadioButton *rb_fileFormat_doc = nullptr, *rb_fileFormat_docx = nullptr;
  QWidget* p_tables = nullptr;
  QCheckBox* cb_includeTables = nullptr;
  QWidget* gb_table_settings = nullptr;
  QRadioButton *rb_table_auto = nullptr, *rb_table_set = nullptr;
  QWidget* p_table_set = nullptr;
  Tfr_gb_edit_cb_ *e_tableStep = nullptr, *e_startSecond = nullptr, *e_endSecond = nullptr;
  Tj_fr_gb_clb_* clb_placement_table = nullptr;
  QWidget* p_charts = nullptr;
  QCheckBox* cb_includeChart = nullptr;
  QWidget* p_chart_set = nullptr;
  Tfr_gb_edit_cb_* e_roomCountOnChart = nullptr;
  QWidget* p_chart_boxes = nullptr;
  QCheckBox *cb_showTemperatureChart = nullptr, *cb_showDmChart = nullptr, *cb_showO2Chart = nullptr,
            *cb_showCoChart = nullptr, *cb_showCo2Chart = nullptr, *cb_showHClChart = nullptr;
  Tj_fr_gb_clb_* clb_placement_chart = nullptr;

  void set_owner_form(QWidget* form);
  void fill(const _RARADURU_INT_MODEL_REPORT_FORMAT_& o, Raraduru_int_model_calc* calculation);
  void store(_RARADURU_INT_MODEL_REPORT_FORMAT_& o);
  void fill_room_lists();
  // The controls the order and save checks read (tables and charts pages).
  TkvReportRangeControls range_controls() const;

  void cb_methodicSectionClick();
  void cb_includeTablesClick();
  void rb_table_rb_table_changeClick();
  void cb_includeChartClick();
  void clb_placement_tableClickCheck();
  void clb_placement_ChartClickCheck();

private:
  // read_only: the items go back to the stored choice; else the choice follows the items
  void list_click(QListWidget* list, bool& all, QString& ids);
  void fill_list(QListWidget* list, bool all, const QString& ids);
  int max_calc_time() const;
  bool FListsFilling = false;
};
