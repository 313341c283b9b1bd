#pragma once
// Fixed sizes of frames were laid out for a small desktop font (DejaVu Sans 9 pt, the
// font the tests pin). One factor, from the font a widget really shows, scales every such
// size, so nothing is clipped at a larger desktop font; it is never below 1, so the laid
// out pixel rules hold exactly at the reference font.

class QWidget;

// The factor for `widget`'s font (the application's font when null).
double KvUiScale(const QWidget* widget = nullptr);
// `pixels` scaled by KvUiScale(widget), rounded.
int KvScaled(int pixels, const QWidget* widget = nullptr);
