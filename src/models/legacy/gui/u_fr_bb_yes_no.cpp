/*
 * Lays out the button strip of the dialogs and adds it, with the status strip, below a dialog's
 * own content. The strip places its buttons by hand, so arrange runs on every resize and must also
 * be called after a button is shown or hidden, which alone does not resize the strip.
 */
#include "models/legacy/gui/u_fr_bb_yes_no.h"

#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_uiscale.h"

#include "models/legacy/gui/u_fr_status_bar.h"

#include <QPushButton>
#include <QVBoxLayout>

Tj_fr_bb_yes_no::Tj_fr_bb_yes_no(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_bb_yes_no"));
  setFixedHeight(KvScaled(25, this));
  resize(KvScaled(297, this), KvScaled(25, this));
  p_bb = new QWidget(this);
  p_bb->setObjectName(QStringLiteral("p_bb"));
  bb_yes = new QPushButton(QStringLiteral("Сохранить"), p_bb);
  bb_yes->setObjectName(QStringLiteral("bb_yes"));
  bb_no = new QPushButton(QStringLiteral("Отмена"), p_bb);
  bb_no->setObjectName(QStringLiteral("bb_no"));
  const int margin = KvScaled(2, this), h = KvScaled(21, this);
  bb_yes->setGeometry(margin, margin, KvScaled(97, this), h);
  bb_no->setGeometry(KvScaled(101, this), margin, KvScaled(97, this), h);
  // Enter in an edit of the dialog must not press a button behind the form's back
  for (QPushButton* b : {bb_yes, bb_no}) b->setAutoDefault(false);
}

void Tj_fr_bb_yes_no::arrange() {
  p_bb->setGeometry(rect());
  // isHidden reports only an explicit hide; isVisible would also be false for both buttons while
  // the dialog is not yet on screen.
  if (bb_yes->isHidden()) {
    const int margin = KvScaled(2, this);
    // With a margin of 2 and a strip 297 wide, the lone button becomes 293 wide.
    bb_no->setGeometry(margin, bb_no->y(), p_bb->width() - 2 * margin, bb_no->height());
    return;
  }
  split_two_buttons(p_bb, bb_yes, bb_no);
}

void Tj_fr_bb_yes_no::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  arrange();
}

Tj_dialog_strips add_dialog_strips(QWidget* dialog, QVBoxLayout* layout, const QString& yes_no_name) {
  // The stretch takes the spare height and keeps both strips at the bottom edge, so the dialog's
  // own widgets must be in the layout before this call.
  layout->addStretch(1);
  auto* yes_no = new Tj_fr_bb_yes_no(dialog);
  yes_no->setObjectName(yes_no_name);
  layout->addWidget(yes_no);
  auto* status = new Tfr_status_bar_(dialog);
  status->setObjectName(QStringLiteral("fr_status_bar_1"));
  layout->addWidget(status);
  return {yes_no, status};
}
