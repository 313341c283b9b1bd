#include "shell/mainwindow/kv_startappdialog.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/mainwindow/kv_fr_about.h"
#include "ui/kv_uiscale.h"

TKvStartAppDialog::TKvStartAppDialog(QWidget* owner)
    : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("KvStartAppDialog"));
  setCursor(Qt::BusyCursor);
  // it never takes input
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("PanelCenter"));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  outer->addWidget(panel);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(KvScaledMargins(2, 6, 2, 2, this));
  Label1 = new QLabel(QStringLiteral("Запуск приложения"), panel);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  QFont font = Label1->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 12.0 / 11.0);
  Label1->setFont(font);
  QPalette grey = Label1->palette();
  grey.setColor(QPalette::WindowText, Qt::gray);
  Label1->setPalette(grey);
  layout->addWidget(Label1);
  About = new Tfr_about_(panel);
  About->setObjectName(QStringLiteral("About"));
  layout->addWidget(About, 1);
  setMinimumWidth(qMax(KvScaled(483, this), sizeHint().width()));
}

TKvStartAppDialog*& KvStartAppDialog() {
  static TKvStartAppDialog* dialog = nullptr;
  return dialog;
}
