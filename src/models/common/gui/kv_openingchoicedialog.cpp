/*
 * Shows a modal table of openings and returns the one picked. choose() keeps the list, lets the
 * derived model fill the rows and blocks in exec(); OK turns the current grid row into an entry of
 * FListed. OK, exit and reject() all end in done(), which saves the form's size. The rows must be
 * filled in FListed's order, because row_to_index is used to look records up there.
 */
#include "models/common/gui/kv_openingchoicedialog.h"

#include <QGroupBox>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "models/legacy/gui/u_j_formsize.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

TkvOpeningChoiceDialog::TkvOpeningChoiceDialog(const char* name, int help, QWidget* parent) : QDialog(parent) {
  setObjectName(QLatin1String(name));
  setWindowTitle(QStringLiteral("Выбор проёма"));
  resize(KvScaled(744, this), KvScaled(252, this));
  kv_set_help_context(this, help);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  sg_embrasure = new Tj_fr_sg_control_(this);
  sg_embrasure->setObjectName(QStringLiteral("sg_embrasure"));
  sg_embrasure->gb()->setTitle(QStringLiteral("Список проёмов"));
  Tj_fr_sb_control_* bar = sg_embrasure->j_fr_sb_control_1;
  for (QToolButton* b : bar->buttons()) b->hide();
  bar->sb_ok->show();
  bar->sb_exit->show();
  bar->arrange_buttons();
  layout->addWidget(sg_embrasure, 1);
  fr_status_bar_1 = new Tfr_status_bar_(this);
  fr_status_bar_1->setObjectName(QStringLiteral("fr_status_bar_1"));
  layout->addWidget(fr_status_bar_1);
  TStringGrid* grid = sg_embrasure->sg();
  // Room columns 2 and 3 get their own painting before the control's usual drawing. row_to_index
  // counts records from 1, so a record number of 3 reads FListed[2]; the range check covers rows
  // that stand for no opening.
  grid->OnDrawCell = [this](TStringGrid* sender, int col, int row, const QRect& rect, TStringGridDrawState state) {
    int32_t first = -1, second = -1, fire = -1;
    if (row > 0 && (col == 2 || col == 3)) {
      const int k = sg_embrasure->row_to_index(row) - 1;
      if (k >= 0 && k < static_cast<int>(FListed.size()) && room_numbers(FListed[k], first, second, fire))
        kv_paint_opening_rooms(sender, col, row, rect, first, second, fire);
    }
    sg_embrasure->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
  };
  connect(bar->sb_ok, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_okClick(); });
  connect(bar->sb_exit, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_exitClick(); });
}

TkvOpeningChoiceDialog::~TkvOpeningChoiceDialog() = default;

int32_t TkvOpeningChoiceDialog::choose(const std::vector<int32_t>& openings) {
  // Reset first, so that closing without a choice returns -1 and not the pick of an earlier
  // showing.
  result_index = -1;
  FListed = openings;
  // a sort of an earlier showing maps rows that are gone
  sg_embrasure->row_map.clear();
  sg_embrasure->j_fr_sb_control_1->arrange_buttons();
  fill_rows(FListed);
  exec();
  return result_index;
}

void TkvOpeningChoiceDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, for instance on restoring a minimised
  // window; loading then would undo the user's current size.
  if (!e->spontaneous()) load_form_size(this);
}

void TkvOpeningChoiceDialog::j_fr_sb_control_1sb_okClick() {
  // the row's record, which after a sort is not the row's number
  const int k = sg_embrasure->row_to_index(-1) - 1;
  // With no valid current row the result stays -1, although the dialog still closes as accepted.
  if (k >= 0 && k < static_cast<int>(FListed.size())) result_index = FListed[k];
  sg_embrasure->j_fr_sg_search_1->hide();
  done(QDialog::Accepted);
}

void TkvOpeningChoiceDialog::j_fr_sb_control_1sb_exitClick() {
  sg_embrasure->j_fr_sg_search_1->hide();
  done(QDialog::Rejected);
}

void TkvOpeningChoiceDialog::done(int result) {
  save_form_size(this);
  sg_embrasure->j_fr_sg_search_1->hide();
  QDialog::done(result);
}

void TkvOpeningChoiceDialog::reject() { done(QDialog::Rejected); }
