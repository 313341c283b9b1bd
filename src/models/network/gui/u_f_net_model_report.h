#pragma once
// The report-order dialogs of the network models ("Отчёт"): the shared order dialog with
// each model's options frame. One of each for the program; see kv_net_dialog.

#include <QString>

#include "models/common/gui/kv_reportorderdialog.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

class TkvNetReportOptions;
class Tfr_net_model_report_;
class Tfr_net_ms_model_report_;

// The name first ("Имя отчёта не может быть пустым."), then the subsection's and the
// table's field checks.
void kv_net_add_order_checks(TkvSaveChecks& checks, TkvReportOrderDialog* dialog, TkvNetReportOptions* frame);

// What both models' dialogs do alike over their data class and options frame.
template <class Calc, class Frame>
class TkvNetOrderDialog : public TkvReportOrderDialog {
public:
  Calc* calc = nullptr;  // set by the caller before a show; not owned
  typename Calc::TOrder order;

  // The last show stored an order.
  bool accepted() const { return order_placed; }
  void execute_create() { show_create(); }
  void execute_copy() { show_copy(); }
  void execute_view() { show_view(); }

protected:
  TkvNetOrderDialog(const QString& name, int help, QWidget* parent);
  Frame* FFrame = nullptr;

  bool new_order() const override;
  QString calc_name() const override;
  void take_default_options() override;
  void take_chosen_order(QString& filename, bool& send_email) override;
  void show_options(bool read_only) override;
  TkvReportRangeControls range_controls() const override { return {}; }
  void add_order_checks(TkvSaveChecks& checks) override;
  void store_order(const QString& filename, bool send_email) override;
  bool insert_order() override;
};

class Tf_net_model_report : public TkvNetOrderDialog<Raraduru_net_model_calc, Tfr_net_model_report_> {
  Q_OBJECT
public:
  explicit Tf_net_model_report(QWidget* parent = nullptr);
  ~Tf_net_model_report() override;

  Tfr_net_model_report_* fr_net_model_report_1 = nullptr;
};

class Tf_net_ms_model_report : public TkvNetOrderDialog<Raraduru_net_ms_model_calc, Tfr_net_ms_model_report_> {
  Q_OBJECT
public:
  explicit Tf_net_ms_model_report(QWidget* parent = nullptr);
  ~Tf_net_ms_model_report() override;

  Tfr_net_ms_model_report_* fr_net_ms_model_report_1 = nullptr;
};

// The program's dialogs (main.cpp may make them; else the first editor that orders does).
extern Tf_net_model_report* f_net_model_report;
extern Tf_net_ms_model_report* f_net_ms_model_report;
