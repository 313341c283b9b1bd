#pragma once
// What text layout asks of whoever measures text: sizes and line metrics in drawing
// units. The font driver measures with the engine's glyph metrics; tests use fixed ones.

#include <QChar>

struct TkvTextSize {
  float Width = 0;
  float Height = 0;
  float Descent = 0;
  float Ascent = 0;
};

struct TkvLineMetrics {
  float Ascent = 0;
  float Descent = 0;
  float LineGap = 0;          // the font's external leading
  float InternalLeading = 0;
  float LineHeight = 0;       // the font's character height
};

class TkvTextSizeDriver {
public:
  virtual ~TkvTextSizeDriver() = default;
  // count characters from text; a null text or a count of 0 or less gives a zero size.
  virtual void MeasureText(const QChar* text, int count, TkvTextSize& size) = 0;
  virtual void GetLineMetrics(TkvLineMetrics& metrics) = 0;
};
