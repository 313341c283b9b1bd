#pragma once
// Measures text for the layout with a font's glyph metrics, in drawing units.

#include "graphics/engine/kv_textsize.h"

#include <memory>

class TkvFont;
class TkvTextSizeCalc;

class TkvTextCalcDriverFont : public TkvTextSizeDriver {
public:
  // font: not owned; may be set later.
  explicit TkvTextCalcDriverFont(TkvFont* font = nullptr);
  ~TkvTextCalcDriverFont() override;

  // No font raises.
  void MeasureText(const QChar* text, int count, TkvTextSize& size) override;
  void GetLineMetrics(TkvLineMetrics& metrics) override;

  TkvFont* GetFont() const { return FFont; }
  void SetFont(TkvFont* font) { FFont = font; }

private:
  TkvFont* FFont;
  std::unique_ptr<TkvTextSizeCalc> FSizeCalc;
};
