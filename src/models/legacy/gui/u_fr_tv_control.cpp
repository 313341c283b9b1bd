/*
 * Stacks a button bar over a titled tree and lets the tree's key presses drive the bar as well.
 * The tree is watched through an event filter, which passes on the key's legacy code and leaves
 * the event itself unconsumed, so the tree still navigates by keyboard.
 */
#include "models/legacy/gui/u_fr_tv_control.h"

#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_tv.h"
#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_uiscale.h"

#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

Tj_fr_tv_control_::Tj_fr_tv_control_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_tv_control"));
  resize(KvScaled(320, this), KvScaled(220, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  j_fr_sb_control_1 = new Tj_fr_sb_control_(this);
  j_fr_sb_control_1->setObjectName(QStringLiteral("j_fr_sb_control_1"));
  j_fr_gb_tv_1 = new Tj_fr_gb_tv_(this);
  j_fr_gb_tv_1->setObjectName(QStringLiteral("j_fr_gb_tv_1"));
  layout->addWidget(j_fr_sb_control_1);
  layout->addWidget(j_fr_gb_tv_1, 1);
  j_fr_sb_control_1->arrange_buttons();
  // This must follow the creation of j_fr_gb_tv_1, which tree_view() dereferences.
  tree_view()->installEventFilter(this);
}

QTreeWidget* Tj_fr_tv_control_::tree_view() const { return j_fr_gb_tv_1->j_fr_tv_1->tv; }

bool Tj_fr_tv_control_::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_view() && event->type() == QEvent::KeyPress)
    j_fr_sb_control_1->dispatch_key(legacy_key_code(static_cast<QKeyEvent*>(event)));
  return QWidget::eventFilter(watched, event);
}
