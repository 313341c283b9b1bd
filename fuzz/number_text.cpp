// Number and date texts as users type them: nothing may crash, and every number read
// must print back to a text that reads back to the same number.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QString>

#include "core/kv_convert.h"
#include "core/kv_nullable.h"
#include "core/kv_textutils.h"

namespace fuzz_number_text {

void CheckFloatRoundTrip(double d) {
  const QString text = FloatToText(d);
  double back = 0.0;
  if (!TryTextToFloat(text, back)) std::abort();
  if (std::isnan(d)) {
    if (!std::isnan(back)) std::abort();
    return;
  }
  if (std::isinf(d)) {
    if (back != d) std::abort();
    return;
  }
  // 15 significant digits: the text is stable, the value within its rounding
  if (FloatToText(back) != text) std::abort();
  if (std::fabs(back - d) > std::fabs(d) * 1e-14) std::abort();
  (void)FloatToShortText(d);
  (void)DateToText(d);
}

void Exercise(const QString& text) {
  double d = 0.0;
  if (TryTextToFloat(text, d)) CheckFloatRoundTrip(d);

  int i = 0;
  if (TryTextToInt(text, i)) {
    int back = 0;
    if (!TryTextToInt(QString::number(i), back) || back != i) std::abort();
  }
  int64_t i64 = 0;
  if (TryTextToInt64(text, i64)) {
    int64_t back = 0;
    if (!TryTextToInt64(QString::number(i64), back) || back != i64) std::abort();
  }

  const TDateTime date = TextToDate(text);
  if (date != 0.0 && TextToDate(DateToText(date)) != date) std::abort();

  try {
    kvInt v(3);
    v = text;
    if (!v.IsNull() && !v.SameAsText(v.ToText())) std::abort();
  } catch (const Exception&) {
  }
  try {
    kvInt64 v(int64_t(3));
    v = text;
    (void)v.ToText();
  } catch (const Exception&) {
  }
  try {
    kvDouble v(3.0);
    v = text;
    if (!v.IsNull()) CheckFloatRoundTrip(v.Value());
  } catch (const Exception&) {
  }
  (void)RemoveLineBreaks(text);
  (void)ToValidFileName(text);
  QChar key = text.isEmpty() ? QChar() : text.at(0);
  (void)NumberKeyFilter(key, nkfFloat);
}

}  // namespace fuzz_number_text

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_number_text::Exercise(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  if (size % 2 == 0 && size > 0) {
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, size);
    fuzz_number_text::Exercise(QString::fromStdU16String(units));
  }
  // the bytes as a raw double too, to reach NaN payloads, denormals and the extremes
  if (size >= sizeof(double)) {
    double d;
    std::memcpy(&d, data, sizeof d);
    fuzz_number_text::CheckFloatRoundTrip(d);
  }
  return 0;
}
