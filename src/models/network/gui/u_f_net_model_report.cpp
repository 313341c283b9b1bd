/*
 * Fills the hooks of the shared order dialog for both network models through one template. The
 * member order carries the data: it is loaded from the model's defaults or from the chosen saved
 * order, shown in the options frame, filled again by store_order and handed to the model by
 * insert_order. The caller must set calc before a show. The two concrete classes add their size,
 * names and help number, and register the first instance of each.
 */
#include "models/network/gui/u_f_net_model_report.h"

#include <QLineEdit>

#include "models/common/gui/kv_savechecks.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/network/gui/u_fr_net_model_report.h"
#include "ui/kv_uiscale.h"

Tf_net_model_report* f_net_model_report = nullptr;
Tf_net_ms_model_report* f_net_ms_model_report = nullptr;

void kv_net_add_order_checks(TkvSaveChecks& checks, TkvReportOrderDialog* dialog, TkvNetReportOptions* frame) {
  QLineEdit* name = dialog->e_filename->e_text;
  // The lambda reads the name when the checks run, not when they are set up, so the line edit must
  // still exist then.
  checks.refuse_if([name] { return name->text().isEmpty(); }, QStringLiteral("Имя отчёта не может быть пустым."), name)
      .check(frame->e_subSectionNumber)
      .check(frame->e_tabNumber);
}

template <class Calc, class Frame>
TkvNetOrderDialog<Calc, Frame>::TkvNetOrderDialog(const QString& name, int help, QWidget* parent)
    : TkvReportOrderDialog(name, help, parent) {
  // The frame is a child of the dialog, so Qt deletes it along with the dialog.
  FFrame = new Frame(this);
  set_options_frame(FFrame);
}

template <class Calc, class Frame>
bool TkvNetOrderDialog<Calc, Frame>::new_order() const {
  // An order counts as new without a model or when report_index points to no saved order. A false
  // result thus guarantees what take_chosen_order needs.
  return !calc || !calc->reports.valid(calc->report_index);
}

template <class Calc, class Frame>
QString TkvNetOrderDialog<Calc, Frame>::calc_name() const {
  return calc ? calc->name : QString();
}

template <class Calc, class Frame>
void TkvNetOrderDialog<Calc, Frame>::take_default_options() {
  // Resetting first keeps the name and options of an earlier show out of the new order.
  order = {};
  if (calc) calc->report_format_default(order.options);
}

template <class Calc, class Frame>
void TkvNetOrderDialog<Calc, Frame>::take_chosen_order(QString& filename, bool& send_email) {
  // There is no check here: calc must be set and report_index valid, as when new_order gives
  // false.
  const auto& chosen = calc->reports[calc->report_index];
  order = {};
  // Three fields are taken over; whatever else a saved order holds stays at its initial value in
  // the copy.
  order.filename = chosen.filename;
  order.send_email = chosen.send_email;
  order.options = chosen.options;
  filename = order.filename;
  send_email = order.send_email;
}

template <class Calc, class Frame>
void TkvNetOrderDialog<Calc, Frame>::show_options(bool read_only) {
  FFrame->read_only = read_only;
  FFrame->set_owner_form(this);
  // The choice is made at compile time: a frame with a calc member also receives the model, the
  // other takes the options alone. The read-only flag and the owner form are set before either
  // call.
  if constexpr (requires { FFrame->calc; }) FFrame->show_options(order.options, calc);
  else FFrame->show_options(order.options);
}

template <class Calc, class Frame>
void TkvNetOrderDialog<Calc, Frame>::add_order_checks(TkvSaveChecks& checks) {
  kv_net_add_order_checks(checks, this, FFrame);
  // This check is compiled in only for a frame that offers chosen_without_id, and it is added
  // after the name and number checks.
  if constexpr (requires { FFrame->chosen_without_id(); }) {
    // a chosen segment the server does not know yet cannot be named in the order
    checks.refuse_if([this] { return FFrame->chosen_without_id() != nullptr; }, QStringLiteral("ID участка - пустой."),
                     FFrame->lv_plots);
  }
}

template <class Calc, class Frame>
void TkvNetOrderDialog<Calc, Frame>::store_order(const QString& filename, bool send_email) {
  order.filename = filename;
  order.send_email = send_email;
  FFrame->read_options(order.options);
}

template <class Calc, class Frame>
bool TkvNetOrderDialog<Calc, Frame>::insert_order() {
  // Gives false without a model. The order is passed as it stands, so store_order has to have
  // filled it before.
  return calc && calc->insert_report_options(order);
}

// The template bodies live in this source file, so a further model needs its own line here or its
// dialog will not link.
template class TkvNetOrderDialog<Raraduru_net_model_calc, Tfr_net_model_report_>;
template class TkvNetOrderDialog<Raraduru_net_ms_model_calc, Tfr_net_ms_model_report_>;

Tf_net_model_report::Tf_net_model_report(QWidget* parent)
    : TkvNetOrderDialog(QStringLiteral("f_net_model_report"), 1298, parent) {
  resize(KvScaled(576, this), KvScaled(483, this));
  // The base constructor has already made the frame; this is a second, typed pointer to the same
  // object, not another frame.
  fr_net_model_report_1 = FFrame;
  FFrame->setObjectName(QStringLiteral("fr_net_model_report_1"));
  if (!f_net_model_report) f_net_model_report = this;
}

Tf_net_model_report::~Tf_net_model_report() {
  if (f_net_model_report == this) f_net_model_report = nullptr;
}

Tf_net_ms_model_report::Tf_net_ms_model_report(QWidget* parent)
    : TkvNetOrderDialog(QStringLiteral("f_net_ms_model_report"), 1348, parent) {
  resize(KvScaled(589, this), KvScaled(407, this));
  fr_net_ms_model_report_1 = FFrame;
  FFrame->setObjectName(QStringLiteral("fr_net_ms_model_report_1"));
  if (!f_net_ms_model_report) f_net_ms_model_report = this;
}

Tf_net_ms_model_report::~Tf_net_ms_model_report() {
  if (f_net_ms_model_report == this) f_net_ms_model_report = nullptr;
}
