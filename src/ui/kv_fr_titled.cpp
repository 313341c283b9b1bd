#include "ui/kv_fr_titled.h"

#include <QEvent>
#include <QGroupBox>
#include <QPainter>
#include <QVBoxLayout>

TkvCaptionPanel::TkvCaptionPanel(QWidget* parent) : QFrame(parent) {}

void TkvCaptionPanel::SetCaption(const QString& value) {
  if (FCaption == value)
    return;
  FCaption = value;
  update();
}

void TkvCaptionPanel::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (FCaption.isEmpty())
    return;
  QPainter painter(this);
  QFont f = font();
  f.setBold(true);
  painter.setFont(f);
  painter.setPen(QColor(128, 0, 0));
  painter.drawText(rect(), Qt::AlignCenter, FCaption);
}

TFr_kv_TitledControl::TFr_kv_TitledControl(QWidget* parent) : QWidget(parent) {
  FLayout = new QVBoxLayout(this);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  CenterPanel = new QWidget(this);
  CenterPanel->setObjectName(QStringLiteral("CenterPanel"));
  FLayout->addWidget(CenterPanel, 1);
  TitleControl = new QGroupBox(QStringLiteral("Заголовок"), CenterPanel);
  TitleControl->setObjectName(QStringLiteral("TitleControl"));
  Container = new TkvCaptionPanel(TitleControl);
  Container->setObjectName(QStringLiteral("Container"));
  Container->SetCaption(QStringLiteral("Нет данных"));
  auto* inner = new QVBoxLayout(Container);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  CenterPanel->installEventFilter(this);
  TitleControl->installEventFilter(this);
  resize(300, 200);
}

TFr_kv_TitledControl::~TFr_kv_TitledControl() {
  CenterPanel->removeEventFilter(this);
  TitleControl->removeEventFilter(this);
}

QString TFr_kv_TitledControl::GetTitle() const { return TitleControl->title(); }

void TFr_kv_TitledControl::SetTitle(const QString& value) { TitleControl->setTitle(value); }

void TFr_kv_TitledControl::LayoutTitle() {
  TitleControl->setGeometry(6, 1, CenterPanel->width() - 12, CenterPanel->height() - 7);
  Container->setGeometry(7, 13, TitleControl->width() - 14, TitleControl->height() - 20);
}

bool TFr_kv_TitledControl::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == CenterPanel || watched == TitleControl) &&
      (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
    LayoutTitle();
  return QWidget::eventFilter(watched, e);
}
