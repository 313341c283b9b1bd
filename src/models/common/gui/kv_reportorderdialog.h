#pragma once
// The report-order dialog both older models share: the report's name, the e-mail choice,
// the model's options frame, OK and Cancel. A new order starts from the defaults and the
// calculation's name, a copy from the chosen order, and view mode locks everything.

#include <QDialog>
#include <QString>

#include <cstdint>

class QCheckBox;
class QRadioButton;
class QShowEvent;
class QTabWidget;
class QVBoxLayout;
class Tfr_gb_edit_cb_;
class Tfr_status_bar_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_edit;
class TkvSaveChecks;

// The options frame's controls the order checks read (both models' frames have them).
struct TkvReportRangeControls {
  QTabWidget* pages = nullptr;
  QWidget* th_data = nullptr;   // "Таблицы динамики"
  QWidget* th_chart = nullptr;  // "Графики"
  QCheckBox* cb_includeTables = nullptr;
  QRadioButton* rb_table_set = nullptr;
  Tfr_gb_edit_cb_* e_tableStep = nullptr;
  Tfr_gb_edit_cb_* e_startSecond = nullptr;
  Tfr_gb_edit_cb_* e_endSecond = nullptr;
  Tfr_gb_edit_cb_* e_roomCountOnChart = nullptr;
};

// Appends the report options' checks: the tables page, then (tables included and set by
// hand) step, first and last second and the rule step + first < last (refused on the
// first second's edit); the charts page, then the room count.
void kv_add_report_range_checks(TkvSaveChecks& checks, const TkvReportRangeControls& c);

class TkvReportOrderDialog : public QDialog {
  Q_OBJECT
public:
  // name: the object name (f_int_model_report …); help_context of the form.
  TkvReportOrderDialog(const QString& name, int help_context, QWidget* parent = nullptr);

  static constexpr int32_t kModeCreate = 0;
  static constexpr int32_t kModeCopy = 2;
  static constexpr int32_t kModeView = 3;
  int32_t mode = kModeCreate;

  QWidget* p_main = nullptr;
  Tj_fr_gb_edit* e_filename = nullptr;
  QWidget* p_send_email = nullptr;
  QCheckBox* cb_send_email = nullptr;
  Tj_fr_bb_yes_no* j_fr_bb_yes_no1 = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;
  // Set by the last OK that placed an order (cleared by FormShow).
  bool order_placed = false;

  // Mode and caption for the mode ("Создание заказа на отчёт" …); the show operations
  // call it, then run the dialog modally.
  void set_mode(int32_t m);
  void show_create();
  void show_copy();
  int show_view();

  void FormShow();
  // OK: the checks, then the order to the server; the dialog closes only when it was placed.
  void j_fr_bb_yes_no1bb_yesClick();
  void j_fr_bb_yes_no1bb_noClick();

protected:
  // The derived dialog's options frame, placed between the name and the strips.
  void set_options_frame(QWidget* frame);
  void showEvent(QShowEvent* e) override;

  // The calculation's report_index is -1: a new order.
  virtual bool new_order() const = 0;
  virtual QString calc_name() const = 0;
  // order := default options (the name and e-mail are the base's).
  virtual void take_default_options() = 0;
  // order := the chosen order, all of it; its name and e-mail answered.
  virtual void take_chosen_order(QString& filename, bool& send_email) = 0;
  // The options frame: read_only, this dialog as its owner form, filled with the order.
  virtual void show_options(bool read_only) = 0;
  virtual TkvReportRangeControls range_controls() const = 0;
  // The checks OK runs before the order is stored: the range checks unless overridden.
  virtual void add_order_checks(TkvSaveChecks& checks);
  // The order's name, e-mail and options from the controls.
  virtual void store_order(const QString& filename, bool send_email) = 0;
  // The order to the server; false when refused (the reason has been shown).
  virtual bool insert_order() = 0;

private:
  QVBoxLayout* FLayout = nullptr;
  bool FReadOnly = false;
};
