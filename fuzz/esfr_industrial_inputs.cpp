// The industrial fire-risk calculator's inputs text as the knowledge base returns it:
// nothing may crash, the formulas take what was read (or refuse a broken number), and
// what is written back reads back the same.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <QString>

#include "expert/kv_esfrindustrial.h"
#include "platform/sysutils.h"
#include "ui/data/kv_dynvalue.h"

namespace fuzz_esfr_industrial_inputs {

using namespace kvfr;

QString Written(const TkvFRIndustrialInputs& in) {
  TkvDynArray array;
  array.SetSkipEmpty(true);
  WriteIndustrialValues(in, nullptr, false, array);
  return array.GetNameValueText();
}

void Exercise(const QString& text) {
  const TkvFRIndustrialInputs first = ReadIndustrialInputsText(text);
  if (first.AUPTType < 1 || first.AUPTType > 3 || first.TimeMode < 0 || first.TimeMode > 2) std::abort();
  try {
    const TkvFRIndustrialResults r = CalculateIndustrialRisk(IndustrialData(first));
    (void)r;
  } catch (const Exception&) {
    // a number text that is none: the frame reports it
  }
  // the first write normalises the numbers; from then on a write reads back unchanged
  const QString once = Written(first);
  const QString twice = Written(ReadIndustrialInputsText(once));
  if (Written(ReadIndustrialInputsText(twice)) != twice) std::abort();
}

}  // namespace fuzz_esfr_industrial_inputs

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_esfr_industrial_inputs::Exercise(
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return 0;
}
