/*
 * Measures text and reads line metrics from a font's glyph data, scaled to drawing units. Both
 * queries multiply raw metrics by the same factor, the font data's scale times the font's height,
 * so their results can be combined. The size calculator is kept between calls and reset before
 * each run.
 */
#include "graphics/engine/kv_textcalcdriver.h"

#include "graphics/engine/kv_fontdata.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gconsts.h"
#include "platform/sysutils.h"

TkvTextCalcDriverFont::TkvTextCalcDriverFont(TkvFont* font)
    : FFont(font), FSizeCalc(std::make_unique<TkvTextSizeCalc>()) {}

TkvTextCalcDriverFont::~TkvTextCalcDriverFont() = default;

void TkvTextCalcDriverFont::MeasureText(const QChar* text, int count, TkvTextSize& size) {
  // Cleared first, so empty text or a font without a character map yields a zero size.
  size = TkvTextSize();
  if (!text || count <= 0) return;
  if (!FFont) throw Exception(QString::fromUtf8(KVG_ERR_UNKNOWN_FONT));
  TkvFontData* data = FFont->FontData();
  FSizeCalc->Reset();
  TkvCMap* map = data->GetCMap();
  if (!map) return;
  const float k = data->GetScale() * FFont->GetHeight();
  FSizeCalc->Enumerate(map, text, count);
  size.Width = FSizeCalc->GetMaxWidth() * k;
  size.Height = FSizeCalc->GetMaxHeight() * k;
  size.Descent = FSizeCalc->GetMaxDescent() * k;
  size.Ascent = FSizeCalc->GetMaxAscent() * k;
}

void TkvTextCalcDriverFont::GetLineMetrics(TkvLineMetrics& metrics) {
  if (!FFont) throw Exception(QString::fromUtf8(KVG_ERR_UNKNOWN_FONT));
  // Cleared after the font check, so a missing font leaves the caller's metrics untouched.
  metrics = TkvLineMetrics();
  TkvFontData* data = FFont->FontData();
  const TkvTextMetric* tm = data->GetTextMetric();
  if (!tm) return;
  const float k = data->GetScale() * FFont->GetHeight();
  metrics.Ascent = float(tm->Ascent) * k;
  metrics.Descent = float(tm->Descent) * k;
  metrics.LineGap = float(tm->ExternalLeading) * k;
  metrics.InternalLeading = float(tm->InternalLeading) * k;
  metrics.LineHeight = float(tm->Height) * k;
}
