/*
 * Builds a thin strip holding a status bar with one label, the F1 help hint, stretched over its
 * whole width.
 */
#include "models/legacy/gui/u_fr_status_bar.h"

#include "ui/kv_uiscale.h"

#include <QLabel>

#include <algorithm>
#include <QStatusBar>
#include <QVBoxLayout>

Tfr_status_bar_::Tfr_status_bar_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fr_status_bar"));
  // Provisional: the last statement raises it if the status bar, with its label in place, asks for
  // more, so a hint of 22 against 18 gives 22.
  setFixedHeight(KvScaled(18, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  sb_form = new QStatusBar(this);
  sb_form->setObjectName(QStringLiteral("sb_form"));
  sb_form->setSizeGripEnabled(false);
  auto* panel = new QLabel(QStringLiteral("Для вызова справки нажмите F1"), sb_form);
  panel->setMinimumWidth(KvScaled(50, this));
  sb_form->addWidget(panel, 1);
  layout->addWidget(sb_form);
  // the strip's stored height, or what its text needs at the desktop's font
  setFixedHeight(std::max(KvScaled(18, this), sb_form->sizeHint().height()));
}
