/*
 * Builds a strip of buttons and labels at design positions, then hides and shifts them according
 * to LastStatus. ArrangeControls settles what shows and where the export button stands, and
 * PlaceLabels then lines the labels up to the right of that button. When the owner changes a text
 * later, p_main gets a layout request, and the event filter sizes and places the labels again
 * without changing what shows. Positions are kept in design pixels and go through KvScaled at each
 * use.
 */
#include "shell/plugin/kv_fr_nve_calc_control.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/kv_uiscale.h"

namespace kv_fr_nve_calc_control_impl {

// Design positions, scaled when used.
constexpr int kWidth = 535;
constexpr int kHeight = 43;
// The start button covers 2 + 113 = 115 pixels, so the export button begins one pixel after it.
constexpr int kStartLeft = 116;  // of the export button beside the start button
constexpr int kLeft = 2;
// PlaceLabels counts this offset and the ones below from the right edge of the export button; the
// constructor uses them as plain left positions until the labels are first placed.
constexpr int kStatusCaption = 8;
constexpr int kValue = 94;
constexpr int kFireCaption = 17;
constexpr int kCalcCaption = 177;
constexpr int kCalcValue = 257;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int left, int width) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  QFont font = button->font();
  font.setBold(true);
  button->setFont(font);
  // A top of 2 and a height of 39 leave 2 of the strip's 43 pixels free below the button.
  button->setGeometry(KvScaled(left, parent), KvScaled(2, parent), KvScaled(width, parent), KvScaled(39, parent));
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, bool value) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  if (value) label->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
  label->move(KvScaled(left, parent), KvScaled(top, parent));
  label->adjustSize();
  return label;
}

void SetShown(QWidget* w, bool shown) {
  // isHidden tells whether the widget itself is hidden, whatever its ancestors do, so the
  // comparison also holds before the strip is on screen.
  if (w->isHidden() == shown) w->setVisible(shown);
}

void SetLeft(QWidget* w, int left) {
  if (w->x() != left) w->move(left, w->y());
}

}  // namespace kv_fr_nve_calc_control_impl

Tu_fr_nve_calc_control_::Tu_fr_nve_calc_control_(QWidget* owner) : QFrame(owner) {
  using namespace kv_fr_nve_calc_control_impl;
  setObjectName(QStringLiteral("u_fr_nve_calc_control_"));
  resize(KvScaled(kWidth, this), KvScaled(kHeight, this));
  setFixedHeight(KvScaled(kHeight, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  p_main = new QWidget(this);
  p_main->setObjectName(QStringLiteral("p_main"));
  p_main->setFixedHeight(KvScaled(kHeight, this));
  layout->addWidget(p_main);
  layout->addStretch(1);

  bb_start = MakeButton(p_main, "bb_start", QStringLiteral("Рассчитать"), kLeft, 113);
  bb_start->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  bb_export = MakeButton(p_main, "bb_export", QStringLiteral("<экспорт>"), kStartLeft, 178);
  bb_help = MakeButton(p_main, "bb_help", QStringLiteral("Помощь"), 392, 97);
  bb_help->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  l_last_status_caption = MakeLabel(p_main, "l_last_status_caption", QStringLiteral("Статус расчёта:"), 8, 6, false);
  l_last_status = MakeLabel(p_main, "l_last_status", QString(), kValue, 6, true);
  l_fire_time_second_caption =
      MakeLabel(p_main, "l_fire_time_second_caption", QStringLiteral("Время пожара:"), kFireCaption, 21, false);
  l_fire_time_second = MakeLabel(p_main, "l_fire_time_second", QString(), kValue, 21, true);
  l_calc_time_second_caption =
      MakeLabel(p_main, "l_calc_time_second_caption", QStringLiteral("Время расчёта:"), kCalcCaption, 21, false);
  l_calc_time_second = MakeLabel(p_main, "l_calc_time_second", QString(), kCalcValue, 21, true);

  bb_export->setVisible(true);
  // ArrangeControls never touches the help button, so it stays hidden unless the owner shows it.
  bb_help->setVisible(false);
  // p_main is watched because it is the labels' parent and has no layout of its own that would
  // size and place them.
  p_main->installEventFilter(this);
}

QSize Tu_fr_nve_calc_control_::sizeHint() const {
  using namespace kv_fr_nve_calc_control_impl;
  return {KvScaled(kWidth, this), KvScaled(kHeight, this)};
}

bool Tu_fr_nve_calc_control_::eventFilter(QObject* watched, QEvent* event) {
  // a label whose text changed asks its parent for a new layout
  if (watched == p_main && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
    // Sizes come first, since PlaceLabels works from the labels' widths. Handling Show as well
    // picks up texts that were set while p_main was not visible.
    FitLabels();
    PlaceLabels();
  }
  return QFrame::eventFilter(watched, event);
}

void Tu_fr_nve_calc_control_::FitLabels() {
  for (QLabel* label : {l_last_status_caption, l_last_status, l_fire_time_second_caption, l_fire_time_second,
                        l_calc_time_second_caption, l_calc_time_second})
    if (label->size() != label->sizeHint()) label->adjustSize();
}

void Tu_fr_nve_calc_control_::ArrangeControls() {
  using namespace kv_fr_nve_calc_control_impl;
  const auto scaled = [this](int pixels) { return KvScaled(pixels, this); };
  QWidget* const times[] = {l_fire_time_second_caption, l_fire_time_second, l_calc_time_second_caption,
                            l_calc_time_second};
  FitLabels();
  // Before the first start there is nothing to report: the export button makes room for the start
  // button, and with all six labels hidden there is no need to place them.
  if (LastStatus == 0 || LastStatus == -1) {
    SetShown(bb_start, true);
    SetLeft(bb_export, scaled(kStartLeft));
    SetShown(l_last_status, false);
    SetShown(l_last_status_caption, false);
    for (QWidget* w : times) SetShown(w, false);
    return;
  }
  SetShown(bb_start, false);
  SetLeft(bb_export, scaled(kLeft));
  SetShown(l_last_status, true);
  SetShown(l_last_status_caption, true);
  // Codes 1, 2 and 7 show the status alone; every other code that gets this far shows both times
  // too.
  const bool unfinished = LastStatus == 1 || LastStatus == 2 || LastStatus == 7;
  for (QWidget* w : times) SetShown(w, !unfinished);
  // Has to come last: it reads the export button's position and the hidden flags set above.
  PlaceLabels();
}

void Tu_fr_nve_calc_control_::PlaceLabels() {
  using namespace kv_fr_nve_calc_control_impl;
  const auto scaled = [this](int pixels) { return KvScaled(pixels, this); };
  if (l_last_status->isHidden()) return;
  // With the export button at 2 and 178 wide, x is 180 at scale 1, which puts the status caption
  // at 188 and the values at 274 or further right.
  const int x = bb_export->isHidden() ? scaled(kLeft) : bb_export->x() + bb_export->width();
  const bool times = !l_fire_time_second->isHidden();
  // the design positions suit the design font; a wider font moves a value past its caption
  const int gap = scaled(4);
  const auto after = [gap](const QWidget* w) { return w->x() + w->width() + gap; };
  SetLeft(l_last_status_caption, x + scaled(kStatusCaption));
  // The status and the fire time share one left edge, the furthest that either caption demands. A
  // status caption at 188 that is 100 wide ends, with the gap, at 292, so the values move from 274
  // to 292.
  int values = std::max(x + scaled(kValue), after(l_last_status_caption));
  if (times) {
    SetLeft(l_fire_time_second_caption, x + scaled(kFireCaption));
    values = std::max(values, after(l_fire_time_second_caption));
  }
  // Set only now, because the fire time caption may have pushed the common edge further right.
  SetLeft(l_last_status, values);
  if (!times) return;
  SetLeft(l_fire_time_second, values);
  // Placed from left to right, as each step measures from the label just moved. The second gap
  // sets this caption further from the fire time than a value stands from its own caption.
  SetLeft(l_calc_time_second_caption, std::max(x + scaled(kCalcCaption), after(l_fire_time_second) + gap));
  SetLeft(l_calc_time_second, std::max(x + scaled(kCalcValue), after(l_calc_time_second_caption)));
}
