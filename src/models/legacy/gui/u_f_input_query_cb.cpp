/*
 * Asks for one text and one flag and hands them back through pointers the caller sets and keeps.
 * The caller also sets read_only before showing, because FormShow applies it to the edit, the flag
 * panel and the confirm button at each show. Pressing the confirm button checks the text, stores
 * both values and ends with 1, while every rejection ends with 2. Enter in the edit stores the
 * text alone, and that text stays in the caller's place even if the dialog is then rejected.
 */
#include "models/legacy/gui/u_f_input_query_cb.h"

#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tf_input_query_cb* f_input_query_cb = nullptr;

Tf_input_query_cb::Tf_input_query_cb(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("f_input_query_cb"));
  FCaption = QStringLiteral("Введите значение");
  setWindowTitle(FCaption);
  setFixedSize(KvScaled(317, this), KvScaled(116, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  e_value = new Tj_fr_gb_edit(this);
  e_value->setObjectName(QStringLiteral("e_value"));
  e_value->gb_caption->setTitle(QStringLiteral("Значение"));
  e_value->owner_form = this;
  layout->addWidget(e_value);
  p_cb = new QWidget(this);
  p_cb->setObjectName(QStringLiteral("p_cb"));
  auto* row = new QVBoxLayout(p_cb);
  row->setContentsMargins(KvScaled(12, this), 0, 0, 0);
  cb = new QCheckBox(QStringLiteral("Флаг"), p_cb);
  cb->setObjectName(QStringLiteral("cb"));
  row->addWidget(cb);
  layout->addWidget(p_cb);
  const Tj_dialog_strips strips = add_dialog_strips(this, layout, QStringLiteral("fr_YesNo"));
  fr_YesNo = strips.yes_no;
  fr_status_bar_1 = strips.status;
  fr_YesNo->bb_yes->setText(QStringLiteral("Ок"));
  connect(fr_YesNo->bb_yes, &QPushButton::clicked, this, [this] { bb_yesClick(); });
  connect(fr_YesNo->bb_no, &QPushButton::clicked, this, [this] { reject(); });
  // The filter sees the edit's key presses before the edit itself, which lets eventFilter catch
  // Enter there.
  e_value->e_text->installEventFilter(this);
  // The first instance claims the global pointer and later ones leave it alone; the destructor
  // clears it only when it points at itself.
  if (!f_input_query_cb) f_input_query_cb = this;
}

Tf_input_query_cb::~Tf_input_query_cb() {
  if (f_input_query_cb == this) f_input_query_cb = nullptr;
}

void Tf_input_query_cb::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void Tf_input_query_cb::FormShow() {
  fr_YesNo->bb_yes->setEnabled(!read_only);
  e_value->e_text->setReadOnly(read_only);
  p_cb->setEnabled(!read_only);
  e_value->e_text->setFocus(Qt::OtherFocusReason);
  // from the stored caption, so a form shown again does not grow the suffix twice
  setWindowTitle(read_only ? FCaption + QStringLiteral(" (только просмотр)") : FCaption);
}

void Tf_input_query_cb::bb_yesClick() {
  // A true check_value means the text was refused, so the dialog stays open and neither place is
  // written.
  if (read_only || e_value->check_value()) return;
  if (value_place) *value_place = e_value->e_text->text();
  if (flag_place) *flag_place = cb->isChecked();
  done(1);
}

// Qt sends Escape and the window's close button here too, so they give 2 instead of QDialog's
// usual 0.
void Tf_input_query_cb::reject() { done(2); }

bool Tf_input_query_cb::eventFilter(QObject* watched, QEvent* event) {
  // Enter stores the text in the caller's place; the dialog stays open for "Ок"
  if (watched == e_value->e_text && event->type() == QEvent::KeyPress &&
      legacy_key_code(static_cast<QKeyEvent*>(event)) == 13 && value_place && !read_only)
    *value_place = e_value->e_text->text();
  // The key is passed on after the store, so the edit still handles Enter itself.
  return QDialog::eventFilter(watched, event);
}
