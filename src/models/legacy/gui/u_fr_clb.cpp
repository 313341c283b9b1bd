#include "models/legacy/gui/u_fr_clb.h"

#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

// A panel whose caption shows only while its content is hidden.
QLabel* make_no_data_panel(QWidget* parent, const QString& name) {
  auto* panel = new QLabel(QStringLiteral("Нет данных"), parent);
  panel->setObjectName(name);
  panel->setAlignment(Qt::AlignCenter);
  // the look is the caption's own: the list or tree inside keeps the usual font
  panel->setStyleSheet(QStringLiteral("QLabel#%1 { color: #800000; font-weight: bold; }").arg(name));
  auto* outer = new QVBoxLayout(parent);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
  return panel;
}

Tj_fr_clb_::Tj_fr_clb_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_clb"));
  resize(KvScaled(320, this), KvScaled(160, this));
  p_clb = make_no_data_panel(this, QStringLiteral("p_clb"));
  auto* inner = new QVBoxLayout(p_clb);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  p_sel_all = new QWidget(p_clb);
  p_sel_all->setObjectName(QStringLiteral("p_sel_all"));
  auto* strip = new QVBoxLayout(p_sel_all);
  strip->setContentsMargins(KvScaled(3, this), KvScaled(1, this), 0, KvScaled(1, this));
  cb_all = new QCheckBox(QStringLiteral("Выбрать/отменить всё"), p_sel_all);
  cb_all->setObjectName(QStringLiteral("cb_all"));
  cb_all->setChecked(true);
  strip->addWidget(cb_all);
  inner->addWidget(p_sel_all);
  clb = new QListWidget(p_clb);
  clb->setObjectName(QStringLiteral("clb"));
  inner->addWidget(clb, 1);
  // a state set by code counts as a click, as the models expect
  connect(cb_all, &QCheckBox::toggled, this, [this] { cb_allClick(); });
}

void Tj_fr_clb_::cb_allClick() {
  const bool empty = clb->count() == 0;
  if (!empty) {
    const Qt::CheckState state = cb_all->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < clb->count(); ++i) clb->item(i)->setCheckState(state);
  }
  clb->setHidden(empty);
  p_sel_all->setHidden(empty);
  if (!clb->isHidden() && OnClickCheck) OnClickCheck();
}
