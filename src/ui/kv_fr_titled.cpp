/*
 * Builds a frame of nested parts: a centre panel, a group box in it and a caption panel in the
 * box. The outer layout sizes only the centre panel; the box and the container are placed by hand
 * in LayoutTitle, which the event filter calls whenever the panel or the box is resized or asks
 * for a new layout. Descendants put their control into the container's own layout, where it covers
 * the caption.
 */
#include "ui/kv_fr_titled.h"
#include "ui/kv_uiscale.h"

#include <QEvent>
#include <QGroupBox>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>

TkvCaptionPanel::TkvCaptionPanel(QWidget* parent) : QFrame(parent) {}

void TkvCaptionPanel::SetCaption(const QString& value) {
  if (FCaption == value)
    return;
  FCaption = value;
  update();
}

void TkvCaptionPanel::paintEvent(QPaintEvent* e) {
  // Qt paints a parent before its children, so a child that fills the panel hides this caption
  // without any switch.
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
  // The stretch of 1 gives the centre panel the height left over by bars added to the same layout.
  FLayout->addWidget(CenterPanel, 1);
  TitleControl = new QGroupBox(QStringLiteral("Заголовок"), CenterPanel);
  TitleControl->setObjectName(QStringLiteral("TitleControl"));
  Container = new TkvCaptionPanel(TitleControl);
  Container->setObjectName(QStringLiteral("Container"));
  Container->SetCaption(QStringLiteral("Нет данных"));
  // Descendants reach this layout through Container->layout(), so it must exist once the
  // constructor is done.
  auto* inner = new QVBoxLayout(Container);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  CenterPanel->installEventFilter(this);
  TitleControl->installEventFilter(this);
  resize(KvScaled(300, this), KvScaled(200, this));
}

// Both widgets are destroyed later by the QWidget base, so their last events must not reach this
// filter.
TFr_kv_TitledControl::~TFr_kv_TitledControl() {
  CenterPanel->removeEventFilter(this);
  TitleControl->removeEventFilter(this);
}

QString TFr_kv_TitledControl::GetTitle() const { return TitleControl->title(); }

void TFr_kv_TitledControl::SetTitle(const QString& value) { TitleControl->setTitle(value); }

// Unscaled example: a 300 x 200 centre panel gives a box of 288 x 193 at (6, 1). If the caption
// ends at 15, top is max(13, 16) = 16 and the container gets 274 x 170 at (7, 16). Resizing the
// box here can call this method again through the filter; the second pass sets the same geometry,
// so it ends there.
void TFr_kv_TitledControl::LayoutTitle() {
  auto s = [this](int pixels) { return KvScaled(pixels, this); };
  TitleControl->setGeometry(s(6), s(1), CenterPanel->width() - s(12), CenterPanel->height() - s(7));
  // The container starts below the box's caption: the laid-out 13 pixels were the height
  // of a smaller font's caption, and the container would cover the descenders of this one.
  QStyleOptionGroupBox option;
  option.initFrom(TitleControl);
  option.text = TitleControl->title();
  option.textAlignment = TitleControl->alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect caption = TitleControl->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, TitleControl);
  const int top = std::max(s(13), caption.bottom() + 1);
  Container->setGeometry(s(7), top, TitleControl->width() - s(14), TitleControl->height() - s(7) - top);
}

bool TFr_kv_TitledControl::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == CenterPanel || watched == TitleControl) &&
      (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
    LayoutTitle();
  return QWidget::eventFilter(watched, e);
}
