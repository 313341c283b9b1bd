/*
 * Puts a headerless, non-editable tree on a "no data" panel and wraps it in a titled group box.
 * The wrapper's children are placed by hand, not by a layout, so its constructor and its resize
 * event run the same placement pass. That pass goes from panel to group box to tree frame, because
 * each step reads the size set by the step before.
 */
#include "models/legacy/gui/u_fr_tv.h"

#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_uiscale.h"

#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTreeWidget>
#include <QVBoxLayout>

Tj_fr_tv_::Tj_fr_tv_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_tv"));
  resize(KvScaled(320, this), KvScaled(160, this));
  p_tv = make_no_data_panel(this, QStringLiteral("p_tv"));
  auto* inner = new QVBoxLayout(p_tv);
  inner->setContentsMargins(0, 0, 0, 0);
  tv = new QTreeWidget(p_tv);
  tv->setObjectName(QStringLiteral("tv"));
  tv->setHeaderHidden(true);
  tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tv->setSelectionBehavior(QAbstractItemView::SelectRows);
  tv->setAllColumnsShowFocus(true);
  tv->setIndentation(19);
  inner->addWidget(tv);
}

Tj_fr_gb_tv_::Tj_fr_gb_tv_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_gb_tv"));
  resize(KvScaled(320, this), KvScaled(180, this));
  p_gb = new QFrame(this);
  p_gb->setObjectName(QStringLiteral("p_gb"));
  gb = new QGroupBox(p_gb);
  gb->setObjectName(QStringLiteral("gb"));
  j_fr_tv_1 = new Tj_fr_tv_(gb);
  j_fr_tv_1->setObjectName(QStringLiteral("j_fr_tv_1"));
  FrameResize();
}

void Tj_fr_gb_tv_::FrameResize() {
  p_gb->setGeometry(rect());
  size_group_box_in_bevel_panel(p_gb, gb);
  size_frame_in_group_box(gb, j_fr_tv_1);
  // The flag is still false while the constructor runs, so a caller that sets it sees the shift at
  // the next FrameResize.
  if (!below_caption) return;
  QStyleOptionGroupBox option;
  option.initFrom(gb);
  // An untitled box is measured with a sample text, which reserves room for a caption set later.
  option.text = gb->title().isEmpty() ? QStringLiteral("Ay") : gb->title();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.lineWidth = 1;
  const int below = gb->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, gb).bottom() + 1;
  QRect inner = j_fr_tv_1->geometry();
  // setTop moves the top edge and keeps the bottom, so the tree loses height: top 15 and height
  // 100 with below 20 gives height 95.
  if (inner.top() < below) {
    inner.setTop(below);
    j_fr_tv_1->setGeometry(inner);
  }
}

void Tj_fr_gb_tv_::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FrameResize();
}
