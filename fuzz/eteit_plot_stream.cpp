// Reads arbitrary bytes as the individual-flow plot table's item stream, the first byte
// choosing a floor-based table or not. A count that the bytes left cannot hold is refused
// before any plot is made; a stream that reads is written again, and that must read and
// write back to the same bytes.

#include <cstdint>
#include <cstdlib>

#include "eteit_fuzz_model.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const bool floors = data[0] & 1;
  const QByteArray input(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  auto load = [floors](const QByteArray& bytes, TkvEteItModel& model) {
    model.Plots->FloorBased = floors;
    return kvfuzz::EteItRead(bytes, [&](QIODevice* stream) {
      kv_eteit::LoadItemStream(model.Plots, stream, T_kv_EteItPlot::MinStreamBytes);
    });
  };
  TkvEteItModel first;
  if (!load(input, first))
    return 0;
  const QByteArray written = kvfuzz::EteItWritten([&](QIODevice* out) { first.Plots->SaveToStream(out); });
  TkvEteItModel second;
  if (!load(written, second) || second.Plots->GetCount() != first.Plots->GetCount())
    abort();
  if (kvfuzz::EteItWritten([&](QIODevice* out) { second.Plots->SaveToStream(out); }) != written)
    abort();
  return 0;
}
