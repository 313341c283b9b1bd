/*
 * Runs the zone model's report order through the shared order dialog. The working copy is the
 * member order: it is filled either with default options or from the chosen stored order, shown in
 * the options frame, read back by store_order and then sent by insert_order. The stored orders in
 * calc are not edited in place.
 */
#include "models/zone/gui/u_f_zon_model_report.h"

#include "models/common/gui/kv_helddialog.h"
#include "models/zone/gui/u_fr_zon_model_report.h"

Tf_zon_model_report::Tf_zon_model_report(QWidget* parent)
    : TkvReportOrderDialog(QStringLiteral("f_zon_model_report"), 1112, parent) {
  fr_zon_model_report_1 = new Tfr_zon_model_report_(this);
  fr_zon_model_report_1->setObjectName(QStringLiteral("fr_zon_model_report_1"));
  set_options_frame(fr_zon_model_report_1);
}

// A missing calculation counts as a new order, which keeps take_chosen_order, where calc is used
// without a check, for a chosen stored order only.
bool Tf_zon_model_report::new_order() const { return !calc || calc->report_order_index < 0; }

QString Tf_zon_model_report::calc_name() const { return calc ? calc->param.name : QString(); }

void Tf_zon_model_report::take_default_options() {
  // the defaults, not the calculation's own options
  if (calc) calc->report_format_default(order.format);
}

// Needs a calculation and a valid report_order_index, the state in which new_order returns false.
// The options are copied, so later changes in the dialog don't reach the stored order.
void Tf_zon_model_report::take_chosen_order(QString& filename, bool& send_email) {
  const _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS& chosen = calc->report_orders[calc->report_order_index];
  order.filename = chosen.filename;
  order.send_email = chosen.send_email;
  order.format = chosen.format;
  filename = order.filename;
  send_email = order.send_email;
}

void Tf_zon_model_report::show_options(bool read_only) {
  // The mode and the owner form are set before load_format, so the frame already knows them when
  // it fills its controls.
  fr_zon_model_report_1->read_only = read_only;
  fr_zon_model_report_1->set_owner_form(this);
  fr_zon_model_report_1->load_format(order.format, calc);
}

TkvReportRangeControls Tf_zon_model_report::range_controls() const { return fr_zon_model_report_1->range_controls(); }

// Has to run before insert_order, which sends the member order and doesn't look at the controls.
void Tf_zon_model_report::store_order(const QString& filename, bool send_email) {
  order.filename = filename;
  order.send_email = send_email;
  fr_zon_model_report_1->save_format(order.format);
}

bool Tf_zon_model_report::insert_order() { return calc && calc->insert_report_options(order); }

Tf_zon_model_report* zon_model_report_dialog(QWidget* owner) {
  return kv_held_dialog<Tf_zon_model_report>(&TkvModelDialogs::f_zon_model_report, owner);
}
