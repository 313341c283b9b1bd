// Reads arbitrary bytes as the individual-flow link table's item stream over a calculation
// with three plots numbered 0, 1 and 2 (the first byte chooses the model data version, and
// so the passage widths' rule). A count that the bytes left cannot hold is refused before
// any link is made; the links that attach to the plots are written again, and that must read
// and write back to the same bytes.

#include <cstdint>
#include <cstdlib>

#include "eteit_fuzz_model.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"

namespace {

// Fixed ids: the links name their plots by them.
const char* const kPlotIds[] = {"00000000-0000-0000-0000-0000000000a0", "00000000-0000-0000-0000-0000000000a1",
                                "00000000-0000-0000-0000-0000000000a2"};

void AddPlots(TkvEteItModel& model, int version) {
  model.model_version_data = version;
  model.SetDefaults();
  for (int i = 0; i < 3; ++i) {
    auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
    plot->SetID(QString::fromLatin1(kPlotIds[i]));
    plot->GetPoints()->SetRect2D(i * 6, i * 2, i * 6 + 4, i * 2 + 3);
  }
  RenumberIndexedItems(model.Plots, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const int version = data[0] & 1;
  const QByteArray input(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  auto load = [version](const QByteArray& bytes, TkvEteItModel& model) {
    AddPlots(model, version);
    return kvfuzz::EteItRead(bytes, [&](QIODevice* stream) {
      kv_eteit::LoadItemStream(model.Links, stream, T_kv_EteItPlotLink::MinStreamBytes);
    });
  };
  TkvEteItModel first;
  if (!load(input, first))
    return 0;
  for (int i = 0; i < first.Links->GetCount(); ++i)
    if (!first.Links->GetEteItLink(i)->HasBothPlots())
      abort();
  const QByteArray written = kvfuzz::EteItWritten([&](QIODevice* out) { first.Links->SaveToStream(out); });
  TkvEteItModel second;
  if (!load(written, second) || second.Links->GetCount() != first.Links->GetCount())
    abort();
  if (kvfuzz::EteItWritten([&](QIODevice* out) { second.Links->SaveToStream(out); }) != written)
    abort();
  return 0;
}
