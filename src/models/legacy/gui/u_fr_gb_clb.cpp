/*
 * Nests a check list in a group box in a panel and refits all three whenever the frame changes
 * size.
 */
#include "models/legacy/gui/u_fr_gb_clb.h"

#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_uiscale.h"

#include <QFrame>
#include <QGroupBox>

Tj_fr_gb_clb_::Tj_fr_gb_clb_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_gb_clb"));
  resize(KvScaled(320, this), KvScaled(180, this));
  p_gb = new QFrame(this);
  p_gb->setObjectName(QStringLiteral("p_gb"));
  gb = new QGroupBox(p_gb);
  gb->setObjectName(QStringLiteral("gb"));
  j_fr_clb_1 = new Tj_fr_clb_(gb);
  j_fr_clb_1->setObjectName(QStringLiteral("j_fr_clb_1"));
  FrameResize();
}

// Works from the outside in: the group box is sized from the panel and the list from the group
// box, so each needs its parent's new size first.
void Tj_fr_gb_clb_::FrameResize() {
  p_gb->setGeometry(rect());
  size_group_box_in_bevel_panel(p_gb, gb);
  size_frame_in_group_box(gb, j_fr_clb_1);
}

void Tj_fr_gb_clb_::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FrameResize();
}
