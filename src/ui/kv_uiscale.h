#pragma once
// Fixed sizes of frames were laid out for a small desktop font (DejaVu Sans 9 pt at 96 dpi,
// the font the tests pin). One factor, from the font a widget really shows on its screen,
// scales every such size, so nothing is clipped at a larger desktop font or a screen of
// more dots per inch; it is never below 1, so the laid out pixel rules hold exactly at the
// reference font.

#include <QMargins>

class QFont;
class QPaintDevice;
class QWidget;

// The factor for `font` shown on `device` (the primary screen when null).
double KvUiScale(const QFont& font, const QPaintDevice* device);
// The factor for `widget`'s font on its screen (the application's font when null).
double KvUiScale(const QWidget* widget = nullptr);
// `pixels` scaled by KvUiScale(widget), rounded.
int KvScaled(int pixels, const QWidget* widget = nullptr);
// Layout margins laid out at the reference font, each scaled by KvUiScale(widget).
QMargins KvScaledMargins(int left, int top, int right, int bottom, const QWidget* widget = nullptr);
