/*
 * Draws a waiting sign: a flickering flame inside a ring of sparks with a bright one running
 * round. While the timer runs, NextFrame steps FFrame, wraps it at FrameCount and asks for a
 * repaint. paintEvent works out the whole picture from FFrame and the widget's size, so nothing
 * else has to be kept between frames. Stop puts FFrame on a fixed resting frame.
 */
#include "ui/kv_waitanimation.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>

#include <cmath>

namespace kv_waitanimation_impl {

constexpr int SparkCount = 12;
constexpr double Pi = 3.14159265358979323846;

// The program's orange, with the flame's hot core and its darker edge.
const QColor Orange(0xec, 0x7a, 0x1c);
const QColor Core(0xff, 0xd8, 0x4a);
const QColor Edge(0xc4, 0x32, 0x16);

// A flame standing on the centre's bottom; sway (-1..1) leans its tip.
QPainterPath FlamePath(const QPointF& base, double height, double sway) {
  const double w = height * 0.36;
  const QPointF tip(base.x() + sway * w * 0.45, base.y() - height);
  QPainterPath path;
  path.moveTo(base);
  path.cubicTo(base.x() - w * 1.1, base.y() - height * 0.1, base.x() - w * 0.9, base.y() - height * 0.55,
               tip.x() - w * 0.1, tip.y());
  path.cubicTo(base.x() + w * 0.2, base.y() - height * 0.62, base.x() + w * 1.15, base.y() - height * 0.35, base.x(),
               base.y());
  path.closeSubpath();
  return path;
}

}  // namespace kv_waitanimation_impl

TkvWaitAnimation::TkvWaitAnimation(QWidget* parent) : QWidget(parent) {
  FTimer = new QTimer(this);
  FTimer->setInterval(FrameIntervalMs);
  connect(FTimer, &QTimer::timeout, this, [this] { NextFrame(); });
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TkvWaitAnimation::~TkvWaitAnimation() = default;

void TkvWaitAnimation::Start() {
  // Starting an active QTimer again would restart its interval, so repeated calls could hold back
  // the next frame.
  if (!FTimer->isActive()) FTimer->start();
}

void TkvWaitAnimation::Stop() {
  FTimer->stop();
  FFrame = StopFrame;
  update();
}

bool TkvWaitAnimation::Running() const { return FTimer->isActive(); }

QSize TkvWaitAnimation::sizeHint() const { return QSize(48, 48); }

void TkvWaitAnimation::NextFrame() {
  FFrame = (FFrame + 1) % FrameCount;
  ++FFramesShown;
  update();
}

void TkvWaitAnimation::paintEvent(QPaintEvent*) {
  using namespace kv_waitanimation_impl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Leaves 3 pixels free on each side: a 48 pixel widget gives 42. Widgets under 14 pixels draw
  // nothing.
  const double side = std::min(width(), height()) - 6.0;
  if (side < 8) return;
  const QPointF centre(width() / 2.0, height() / 2.0);
  const double phase = 2 * Pi * FFrame / FrameCount;

  // the ring: one bright spark runs round, the ones behind it fade
  const double ring = side / 2.0;
  const double spark = std::max(1.5, side / 14.0);
  // Multiplying before the integer division keeps the fraction; FFrame / FrameCount alone would be
  // 0 for every frame.
  const int lead = FFrame * SparkCount / FrameCount;
  p.setPen(Qt::NoPen);
  for (int i = 0; i < SparkCount; ++i) {
    // SparkCount is added because lead - i can be negative: lead 2 and i 5 give 9 sparks behind.
    const int behind = (lead - i + SparkCount) % SparkCount;
    QColor c = Orange;
    // The spark 3 behind gets 1 - 3/9, about 0.67; from 8 behind the floor of 0.15 holds, which
    // also keeps the alpha from going negative.
    c.setAlphaF(std::max(0.15, 1.0 - behind / double(SparkCount - 3)));
    p.setBrush(c);
    // The quarter turn back puts spark 0 at the top; y grows downwards, so the lead runs
    // clockwise.
    const double a = 2 * Pi * i / SparkCount - Pi / 2;
    p.drawEllipse(QPointF(centre.x() + (ring - spark) * std::cos(a), centre.y() + (ring - spark) * std::sin(a)),
                  spark, spark);
  }

  // the flame flickers: its height breathes and its tip sways
  const double flame = side * (0.52 + 0.05 * std::sin(phase * 3));
  const QPointF base(centre.x(), centre.y() + side * 0.26);
  QRadialGradient fire(QPointF(base.x(), base.y() - flame * 0.3), flame * 0.75);
  fire.setColorAt(0.0, Core);
  fire.setColorAt(0.5, Orange);
  fire.setColorAt(1.0, Edge);
  p.setBrush(fire);
  p.drawPath(FlamePath(base, flame, std::sin(phase * 2)));
  // the inner tongue
  p.setBrush(Core);
  p.drawPath(FlamePath(base, flame * 0.45, -0.6 * std::sin(phase * 2 + 1)));
}
