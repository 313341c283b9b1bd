#include "ui/kv_inplacepropedit.h"

#include <QHBoxLayout>
#include <QToolButton>

TkvInplacePropEdit::TkvInplacePropEdit(QWidget* owner) : QWidget(owner), FLayout(new QHBoxLayout(this)) {
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
}

void TkvInplacePropEdit::SetItem(TkvPropertyItem* item) {
  FItem = item;
  LoadValue();
}

QToolButton* TkvInplacePropEdit::AddEllipsisButton() {
  if (FEllipsisButton) return FEllipsisButton;
  FEllipsisButton = new QToolButton(this);
  FEllipsisButton->setText(QStringLiteral("..."));
  FEllipsisButton->setFocusPolicy(Qt::NoFocus);
  FEllipsisButton->setAutoRaise(true);
  FLayout->addSpacing(2);
  FLayout->addWidget(FEllipsisButton);
  FLayout->addSpacing(2);
  connect(FEllipsisButton, &QToolButton::clicked, this, [this] {
    if (FOnButtonClick) FOnButtonClick(this);
  });
  return FEllipsisButton;
}
