/*
 * Builds a dialog's button bar and keeps the buttons equally wide as the bar changes size. The
 * constructors create the buttons, and a resize goes through the virtual ArrangeButtons, which
 * hands the bar's own set of buttons to SpreadControls. AddDialogButtonBar places such a bar in a
 * dialog and connects its clicks.
 */
#include "ui/kv_fr_buttonsyesno.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kv_uiscale.h"

void SpreadControls(int width, const std::vector<QWidget*>& controls, int gap, int margin, int top) {
  int n = 0;
  for (QWidget* c : controls) {
    c->move(c->x(), top);
    // isHidden is the control's own flag; isVisible would be false for every control until the
    // dialog is shown, and nothing would be spread.
    if (!c->isHidden())
      ++n;
  }
  // Also keeps the division below from dividing by zero.
  if (n == 0)
    return;
  // Width 200 with gap and margin 2 gives two controls (200 - 4 - 2) / 2 = 97 each, at 2 and 101.
  // A remainder stays unused at the right.
  const int w = (width - 2 * margin - gap * (n - 1)) / n;
  int left = margin;
  for (QWidget* c : controls) {
    if (c->isHidden())
      continue;
    c->setGeometry(left, top, w, c->height());
    left += w + gap;
  }
}

TFr_kv_ButtonsYesNo::TFr_kv_ButtonsYesNo(QWidget* parent) : QWidget(parent) {
  setFixedHeight(KvScaled(25, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Panel = new QWidget(this);
  Panel->setObjectName(QStringLiteral("Panel"));
  layout->addWidget(Panel);
  BtnYes = new QPushButton(QStringLiteral("Сохранить"), Panel);
  BtnYes->setObjectName(QStringLiteral("BtnYes"));
  BtnYes->setGeometry(KvScaled(2, this), KvScaled(2, this), KvScaled(97, this), KvScaled(21, this));
  BtnNo = new QPushButton(QStringLiteral("Отмена"), Panel);
  BtnNo->setObjectName(QStringLiteral("BtnNo"));
  BtnNo->setGeometry(KvScaled(101, this), KvScaled(2, this), KvScaled(97, this), KvScaled(21, this));
  // Push buttons in a QDialog are auto-default, so Enter in a text box could otherwise click one.
  for (QPushButton* b : {BtnYes, BtnNo})
    b->setAutoDefault(false);
  // A virtual call in a constructor runs this class's version, so a derived bar must arrange again
  // once its own button exists.
  ArrangeButtons();
}

TFr_kv_ButtonsYesNo* AddDialogButtonBar(QWidget* dialog, std::function<void()> onYes, std::function<void()> onNo) {
  // The dialog must not have a layout yet, because Qt does not replace an existing one.
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  auto* buttons = new TFr_kv_ButtonsYesNo(dialog);
  buttons->setObjectName(QStringLiteral("Buttons"));
  QObject::connect(buttons->BtnYes, &QPushButton::clicked, dialog, std::move(onYes));
  QObject::connect(buttons->BtnNo, &QPushButton::clicked, dialog, std::move(onNo));
  layout->addWidget(buttons);
  return buttons;
}

void TFr_kv_ButtonsYesNo::ArrangeButtons() {
  const int gap = KvScaled(2, this);
  SpreadControls(width(), {BtnYes, BtnNo}, gap, gap, gap);
}

void TFr_kv_ButtonsYesNo::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Panel->resize(width(), height());
  ArrangeButtons();
}

TFr_kv_ButtonsYesNo2::TFr_kv_ButtonsYesNo2(QWidget* parent) : TFr_kv_ButtonsYesNo(parent) {
  BtnYes2 = new QPushButton(QStringLiteral("Сохранить"), Panel);
  BtnYes2->setObjectName(QStringLiteral("BtnYes2"));
  BtnYes2->setAutoDefault(false);
  BtnYes2->resize(KvScaled(97, this), KvScaled(21, this));
  ArrangeButtons();
}

void TFr_kv_ButtonsYesNo2::ArrangeButtons() {
  const int gap = KvScaled(2, this);
  // The list order is the order from left to right.
  SpreadControls(width(), {BtnYes, BtnYes2, BtnNo}, gap, gap, gap);
}
