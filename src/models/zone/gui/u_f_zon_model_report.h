#pragma once
// The zone model's report-order dialog: one for the run, kept by the model dialogs'
// holder and made by the first editor frame that orders a report.

#include "models/common/gui/kv_reportorderdialog.h"
#include "models/zone/u_rudoded_zon_model.h"

class Tfr_zon_model_report_;

class Tf_zon_model_report : public TkvReportOrderDialog {
  Q_OBJECT
public:
  explicit Tf_zon_model_report(QWidget* parent = nullptr);

  Raraduru_zon_model_calc* calc = nullptr;  // set by the caller before a show; not owned
  _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS order;
  Tfr_zon_model_report_* fr_zon_model_report_1 = nullptr;

protected:
  bool new_order() const override;
  QString calc_name() const override;
  void take_default_options() override;
  void take_chosen_order(QString& filename, bool& send_email) override;
  void show_options(bool read_only) override;
  TkvReportRangeControls range_controls() const override;
  void store_order(const QString& filename, bool send_email) override;
  bool insert_order() override;
};

// The holder's dialog, made on first need (without a holder: a child of owner).
Tf_zon_model_report* zon_model_report_dialog(QWidget* owner);
