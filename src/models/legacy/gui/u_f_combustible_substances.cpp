/*
 * Shows the combustible-load catalogue in a grid and hands back the load the user picks. The
 * constructor embeds the list frame and shows its choose button; each showing goes through
 * FormShow, which fills the grid, moves to the catalogue's current record and resets selected.
 * Choosing stores the record's index in both current and selected before the dialog closes, so the
 * caller reads selected afterwards.
 */
#include "models/legacy/gui/u_f_combustible_substances.h"

#include "models/legacy/gui/u_fr_combustible_substances.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/gui/u_j_formsize.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

Tf_combustible_substances* f_combustible_substances = nullptr;

Tf_combustible_substances::Tf_combustible_substances(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("f_combustible_substances"));
  setWindowTitle(QStringLiteral("Горючие нагрузки для НВЭ"));
  resize(KvScaled(730, this), KvScaled(471, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  fr_combustible_substances_1 = new Tfr_combustible_substances_(this);
  fr_combustible_substances_1->setObjectName(QStringLiteral("fr_combustible_substances_1"));
  layout->addWidget(fr_combustible_substances_1);
  Tj_fr_sb_control_* bar = fr_combustible_substances_1->bar();
  bar->sb_ok->show();
  // The bar is arranged again because one more button is now visible.
  bar->arrange_buttons();
  connect(bar->sb_ok, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_okClick(); });
  if (!f_combustible_substances) f_combustible_substances = this;
}

Tf_combustible_substances::~Tf_combustible_substances() {
  if (f_combustible_substances == this) f_combustible_substances = nullptr;
}

void Tf_combustible_substances::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void Tf_combustible_substances::FormShow() {
  load_form_size(this);
  Tfr_combustible_substances_* frame = fr_combustible_substances_1;
  // made before the login: the rights are read again on every showing
  frame->bar()->sb_insert->setEnabled(combustible_rights().insert);
  frame->bar()->arrange_buttons();
  frame->fill_grid();
  const int current = combustible_substances ? combustible_substances->current : -1;
  // Record 0 is at grid position 1, below the header. Record 4 therefore needs position 5, which
  // exists only if RowCount() is at least 6.
  if (current >= 0 && frame->has_data() && current + 1 < frame->grid()->RowCount())
    frame->sg_combustible_substances->select_index(current + 1);
  // Forgets the choice of an earlier showing, so closing without the choose button leaves -1.
  selected = -1;
}

void Tf_combustible_substances::j_fr_sb_control_1sb_okClick() {
  Tfr_combustible_substances_* frame = fr_combustible_substances_1;
  if (!frame->has_data() || !combustible_substances) {
    legacy_error_box(QStringLiteral("В действие отказано!  Выберите горючую нугрузку, которую хотите использовать."));
    return;
  }
  // the record of the row, which after a sort is not the row's number
  const int index = frame->sg_combustible_substances->row_to_index(-1) - 1;
  // Both are set before done(), because the caller goes on as soon as the modal loop ends.
  combustible_substances->current = index;
  selected = index;
  done(1);
}

void Tf_combustible_substances::done(int result) {
  // Choosing and cancelling both pass here, so the size is stored either way.
  save_form_size(this);
  QDialog::done(result);
}

void Tf_combustible_substances::reject() { done(2); }
