/*
 * Runs the modal form through which a report is ordered, leaving the order itself and its options
 * to a derived dialog. The constructor lays out the name, the e-mail box and the strips, and
 * set_options_frame later slips the model's frame between them. A show operation sets the mode
 * before exec, because the show event calls FormShow, which reads it to fill and lock the
 * controls. OK runs the checks, writes the controls into the order, sends it and closes only on
 * success.
 */
#include "models/common/gui/kv_reportorderdialog.h"

#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_savechecks.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

void kv_add_report_range_checks(TkvSaveChecks& checks, const TkvReportRangeControls& c) {
  // The lambdas hold their own copy of the control pointers, because they run in checks.run(),
  // after the struct passed in may be gone.
  const auto by_hand = [c] { return c.cb_includeTables->isChecked() && c.rb_table_set->isChecked(); };
  // The order of the chain matters: the sum rule converts texts that the three checks before it
  // have accepted. With step 10 and first second 50, a last second of 60 is refused (60 >= 60) and
  // 61 passes.
  checks.page(c.pages, c.th_data)
      .check_if(by_hand, c.e_tableStep)
      .check_if(by_hand, c.e_startSecond)
      .check_if(by_hand, c.e_endSecond)
      .refuse_if(
          [c, by_hand] {
            // the edits passed their checks: whole numbers (wide enough for any sum)
            return by_hand() && c.e_tableStep->e_text->text().toLongLong() +
                                        c.e_startSecond->e_text->text().toLongLong() >=
                                    c.e_endSecond->e_text->text().toLongLong();
          },
          [c] {
            // The captions are read from the frames when the refusal is shown, so the message
            // names the edits as the user sees them.
            return QStringLiteral("В действие отказано! Сумма полей '") + c.e_tableStep->gb_caption->title() +
                   QStringLiteral("' и '") + c.e_startSecond->gb_caption->title() +
                   QStringLiteral("' не может быть больше или равна полю '") + c.e_endSecond->gb_caption->title() +
                   QStringLiteral("'. Исправьте ошибку и повторите попытку.");
          },
          c.e_startSecond->e_text)
      .page(c.pages, c.th_chart)
      .check(c.e_roomCountOnChart);
}

TkvReportOrderDialog::TkvReportOrderDialog(const QString& name, int help_context, QWidget* parent)
    : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(QStringLiteral("Отчёт"));
  kv_set_help_context(this, help_context);
  resize(KvScaled(493, this), KvScaled(470, this));
  FLayout = new QVBoxLayout(this);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  p_main = new QWidget(this);
  p_main->setObjectName(QStringLiteral("p_main"));
  auto* top = new QVBoxLayout(p_main);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  e_filename = new Tj_fr_gb_edit(p_main);
  e_filename->setObjectName(QStringLiteral("e_filename"));
  e_filename->gb_caption->setTitle(QStringLiteral("Название отчёта"));
  top->addWidget(e_filename);
  p_send_email = new QWidget(p_main);
  p_send_email->setObjectName(QStringLiteral("p_send_email"));
  auto* row = new QVBoxLayout(p_send_email);
  row->setContentsMargins(KvScaled(8, this), 0, 0, 0);
  cb_send_email = new QCheckBox(QStringLiteral("Выслать отчёт на мой E-mail"), p_send_email);
  cb_send_email->setObjectName(QStringLiteral("cb_send_email"));
  row->addWidget(cb_send_email);
  top->addWidget(p_send_email);
  FLayout->addWidget(p_main);
  // The strips go in after p_main, so the stretch between them is the second item of the layout;
  // set_options_frame counts on that place.
  const Tj_dialog_strips strips = add_dialog_strips(this, FLayout, QStringLiteral("j_fr_bb_yes_no1"));
  j_fr_bb_yes_no1 = strips.yes_no;
  fr_status_bar_1 = strips.status;
  connect(j_fr_bb_yes_no1->bb_yes, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_yesClick(); });
  connect(j_fr_bb_yes_no1->bb_no, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_noClick(); });
}

// The frame goes in at index 1, which pushes the stretch to index 2, where it is looked up.
void TkvReportOrderDialog::set_options_frame(QWidget* frame) {
  // in place of the stretch add_dialog_strips left after the name
  FLayout->insertWidget(1, frame, 1);
  // The spacerItem test keeps a widget at that place from being removed. removeItem only takes the
  // item out of the layout, so it has to be deleted here.
  if (QLayoutItem* stretch = FLayout->itemAt(2); stretch && stretch->spacerItem()) {
    FLayout->removeItem(stretch);
    delete stretch;
  }
}

void TkvReportOrderDialog::set_mode(int32_t m) {
  mode = m;
  setWindowTitle(m == kModeCreate ? QStringLiteral("Создание заказа на отчёт")
                 : m == kModeCopy ? QStringLiteral("Копирование заказа на отчёт")
                                  : QStringLiteral("Просмотр заказа на отчёт"));
}

void TkvReportOrderDialog::show_create() {
  set_mode(kModeCreate);
  exec();
}

void TkvReportOrderDialog::show_copy() {
  set_mode(kModeCopy);
  exec();
}

int TkvReportOrderDialog::show_view() {
  set_mode(kModeView);
  return exec();
}

// This is the one place that calls FormShow, so a derived dialog that overrides it must call the
// base or the form keeps its old contents.
void TkvReportOrderDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TkvReportOrderDialog::FormShow() {
  // Cleared before anything else, so a showing that ends in Cancel can't report the order of an
  // earlier one.
  order_placed = false;
  QString filename;
  bool send_email = false;
  // The mode counts only when an order is chosen; a new order is editable whatever the mode.
  if (new_order()) {
    filename = calc_name();
    take_default_options();
    FReadOnly = false;
  } else {
    take_chosen_order(filename, send_email);
    FReadOnly = mode >= kModeView;
  }
  e_filename->e_text->setText(filename);
  cb_send_email->setChecked(send_email);
  // The options follow the order taken above, so this can't move ahead of the take_ calls.
  show_options(FReadOnly);
  j_fr_bb_yes_no1->bb_yes->setEnabled(!FReadOnly);
  e_filename->e_text->setReadOnly(FReadOnly);
  cb_send_email->setEnabled(!FReadOnly);
  if (FReadOnly)
    j_fr_bb_yes_no1->bb_no->setFocus(Qt::OtherFocusReason);
  else
    e_filename->e_text->setFocus(Qt::OtherFocusReason);
}

void TkvReportOrderDialog::j_fr_bb_yes_no1bb_yesClick() {
  // view mode never writes, even when OK is reached some other way
  if (FReadOnly) return;
  TkvSaveChecks checks;
  add_order_checks(checks);
  if (!checks.run()) return;
  // insert_order takes no arguments, so the name, e-mail and options have to be in the order
  // before it is sent.
  store_order(e_filename->e_text->text(), cb_send_email->isChecked());
  // On refusal the dialog stays open with the entries intact, and order_placed stays false.
  if (!insert_order()) return;
  order_placed = true;
  InformationMessageBox(KvApplicationTitle(), QStringLiteral("Заказ на отчёт успешно сохранён в БД Vizedavа."));
  accept();
}

void TkvReportOrderDialog::add_order_checks(TkvSaveChecks& checks) {
  // range_controls() returns a temporary that ends with this statement, while the checks run later
  // in the OK handler.
  kv_add_report_range_checks(checks, range_controls());
}

void TkvReportOrderDialog::j_fr_bb_yes_no1bb_noClick() { reject(); }
