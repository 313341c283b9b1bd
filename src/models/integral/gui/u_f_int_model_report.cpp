/*
 * Fills the report-order dialog's hooks with the integral model's data. One order travels between
 * calc, the inherited order field and the options frame: loaded from the defaults or from a stored
 * report, shown for editing, then read back and inserted into the calculation.
 */
#include "models/integral/gui/u_f_int_model_report.h"

#include "models/common/gui/kv_helddialog.h"
#include "models/common/gui/kv_modeldialogs.h"
#include "models/integral/gui/u_fr_int_model_report.h"

Tf_int_model_report::Tf_int_model_report(QWidget* parent)
    : TkvReportOrderDialog(QStringLiteral("f_int_model_report"), 1079, parent) {
  fr_int_model_report_1 = new Tfr_int_model_report_(this);
  fr_int_model_report_1->setObjectName(QStringLiteral("fr_int_model_report_1"));
  set_options_frame(fr_int_model_report_1);
}

// A negative report_index stands for a new order, and so does a missing calc.
bool Tf_int_model_report::new_order() const { return !calc || calc->report_index < 0; }

QString Tf_int_model_report::calc_name() const { return calc ? calc->params.name : QString(); }

void Tf_int_model_report::take_default_options() {
  if (calc) calc->report_format_default(order.report_options);
}

// Needs new_order() to be false: calc and report_index are used here without a check.
void Tf_int_model_report::take_chosen_order(QString& filename, bool& send_email) {
  const auto& chosen = calc->reports[calc->report_index];
  order.filename = chosen.filename;
  order.send_email = chosen.send_email;
  order.report_options = chosen.report_options;
  filename = order.filename;
  send_email = order.send_email;
}

void Tf_int_model_report::show_options(bool read_only) {
  fr_int_model_report_1->read_only = read_only;
  fr_int_model_report_1->set_owner_form(this);
  fr_int_model_report_1->fill(order.report_options, calc);
}

TkvReportRangeControls Tf_int_model_report::range_controls() const { return fr_int_model_report_1->range_controls(); }

// Has to run before insert_order, which passes on this same order field. The frame's options reach
// it only through store.
void Tf_int_model_report::store_order(const QString& filename, bool send_email) {
  order.filename = filename;
  order.send_email = send_email;
  fr_int_model_report_1->store(order.report_options);
}

bool Tf_int_model_report::insert_order() { return calc && calc->insert_report_options(order); }

Tf_int_model_report* int_model_report_dialog(QWidget* owner) {
  return kv_held_dialog<Tf_int_model_report>(&TkvModelDialogs::f_int_model_report, owner);
}
