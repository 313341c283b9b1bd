// Reads arbitrary bytes as a calculation's cache entry. A stream that loads is written
// again: reading that must give the same fields.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "calc/kv_calculation.h"
#include "core/kv_streamio.h"
#include "platform/sysutils.h"

namespace fuzz_calc_cache_stream {

// Feeds the input to LoadFromCacheStream and, if that returns true, saves the result and loads it
// into a second object for comparison. Param is the one field this class adds; the ID, name and
// description compared with it come from the base class. Both objects are made with new and given
// back through Free.
class Calc : public TkvCalculation {
public:
  QString Param;
  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = 42;
    info.Key = QStringLiteral("TF_FUZZ");
  }
  void SaveCacheData(QIODevice* stream) override { TkvStreamIO(stream).WriteText(Param); }
  bool LoadCacheData(QIODevice* stream) override {
    Param = TkvStreamIO(stream).ReadText();
    return true;
  }
};

void Free(Calc* calc) { TkvCalculation::Free(calc); }

}  // namespace fuzz_calc_cache_stream

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_calc_cache_stream;
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  auto* calc = new Calc;
  QBuffer in;
  in.setData(input);
  in.open(QIODevice::ReadOnly);
  bool loaded = false;
  try {
    loaded = calc->LoadFromCacheStream(&in);
  } catch (const Exception&) {
    Free(calc);
    return 0;
  }
  if (loaded) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    calc->SaveToCacheStream(&out);
    // Only the first load is guarded: an Exception while saving or rereading escapes and ends the
    // run, because these bytes were written by the calculation, not taken from the input.
    auto* copy = new Calc;
    QBuffer again;
    again.setData(out.data());
    again.open(QIODevice::ReadOnly);
    if (!copy->LoadFromCacheStream(&again) || copy->ID() != calc->ID() || copy->Name() != calc->Name() ||
        copy->Description() != calc->Description() || copy->Param != calc->Param)
      abort();
    Free(copy);
  }
  Free(calc);
  return 0;
}
