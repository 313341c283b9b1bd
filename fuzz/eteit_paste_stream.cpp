// Reads arbitrary bytes as the individual-flow drawing's clipboard block, pasted onto the
// work floor of a calculation that already has one plot. Counts the bytes cannot hold are
// refused before any row is made; a paste that succeeds leaves every pasted plot on the
// floor, new, and every surviving link with both of its plots.

#include <cstdint>
#include <cstdlib>

#include "eteit_fuzz_model.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  kvfuzz::TEteItModelPtr model = std::make_unique<TkvEteItModel>();
  model->SetDefaults();
  T_kv_EteIt_Map* map = model->Map;
  map->AddPlot()->SetName(QStringLiteral("1"));
  bool pasted = false;
  const bool read = kvfuzz::EteItRead(bytes, [&](QIODevice* stream) { pasted = map->LoadObjectsFromStream(stream, nullptr); });
  if (!read) return 0;
  if (!pasted) std::abort();
  T_kv_PlotTable* plots = model->Plots;
  for (int i = 1; i < plots->GetCount(); ++i) {
    T_kv_Plot* plot = plots->GetPlot(i);
    if (plot->GetLayer() != map->GetWorkLayer() || !plot->HasState(TkvDBItem::isNew)) std::abort();
  }
  for (int i = 0; i < model->Links->GetCount(); ++i)
    if (!model->Links->GetLink(i)->HasBothPlots()) std::abort();
  for (int i = 0; i < map->GetMarkers()->GetCount(); ++i)
    if (map->GetMarkers()->GetMarker(i)->GetFloor() != map->GetWorkLayer()) std::abort();
  return 0;
}
