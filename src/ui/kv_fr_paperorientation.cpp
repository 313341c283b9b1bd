/*
 * Offers portrait or landscape as two radio buttons, each under a small outline of the sheet. The
 * buttons share a container of their own, and GetOrientation reads the choice straight from them,
 * so no separate state has to be kept in step.
 */
#include "ui/kv_fr_paperorientation.h"
#include "ui/kv_uiscale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace kv_fr_paperorientation_impl {
// Sizes are given unscaled and scaled here; swapping them turns 30 by 42 into the landscape 42 by
// 30.
QFrame* Sheet(QWidget* parent, int width, int height) {
  auto* shape = new QFrame(parent);
  shape->setFrameShape(QFrame::Box);
  shape->setFixedSize(KvScaled(width, parent), KvScaled(height, parent));
  return shape;
}
}  // namespace kv_fr_paperorientation_impl

TFr_kv_PaperOrientation::TFr_kv_PaperOrientation(QWidget* parent)
    : QFrame(parent),
      FTitle(new QLabel(QStringLiteral("Ориентация:"), this)),
      FVertical(new QRadioButton(QStringLiteral("Книжная"))),
      FHorizontal(new QRadioButton(QStringLiteral("Альбомная"))) {
  using kv_fr_paperorientation_impl::Sheet;
  resize(KvScaled(468, this), KvScaled(91, this));
  FTitle->setObjectName(QStringLiteral("Title"));
  FTitle->setAlignment(Qt::AlignRight | Qt::AlignTop);
  FTitle->setWordWrap(true);
  FVertical->setObjectName(QStringLiteral("Vertical"));
  FHorizontal->setObjectName(QStringLiteral("Horizontal"));
  FVertical->setChecked(true);

  auto* container = new QWidget(this);
  container->setObjectName(QStringLiteral("Container"));
  auto* grid = new QGridLayout(container);
  grid->addWidget(Sheet(container, 30, 42), 0, 0, Qt::AlignCenter);
  grid->addWidget(Sheet(container, 42, 30), 0, 1, Qt::AlignCenter);
  // Qt makes radio buttons exclusive among those with the same parent, so both must go into this
  // container, apart from other radio buttons on the form.
  FVertical->setParent(container);
  FHorizontal->setParent(container);
  grid->addWidget(FVertical, 1, 0);
  grid->addWidget(FHorizontal, 1, 1);
  // The empty third column takes the spare width and keeps the two choices together.
  grid->setColumnStretch(2, 1);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FTitle);
  layout->addWidget(container, 1);
}

int TFr_kv_PaperOrientation::GetOrientation() const { return FVertical->isChecked() ? 0 : 1; }
