// Reads arbitrary bytes as the item stream of a map's markers. A count that the bytes left
// cannot hold is refused before any marker is made; a stream that reads is written again,
// and that must read and write back to the same bytes.

#include <cstdint>
#include <cstdlib>

#include "eteit_fuzz_model.h"
#include "graphics/engine/kv_graphicobject.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"

namespace {

// A map with one floor and its marker table, freed together.
struct TMarkerMap {
  TMarkerMap() : Map(KvNewGraphic<T_kv_EteIt_Map>()), Markers(TkvTable::Create<T_kv_EteItMarkerTable>(Map)) {
    Map->AddFloor(QStringLiteral("1"), 0);
  }
  ~TMarkerMap() {
    Markers.reset();
    TkvGraphicObject::Free(Map);
  }
  TMarkerMap(const TMarkerMap&) = delete;
  TMarkerMap& operator=(const TMarkerMap&) = delete;

  T_kv_EteIt_Map* Map;
  std::unique_ptr<T_kv_EteItMarkerTable> Markers;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TMarkerMap first;
  if (!kvfuzz::EteItRead(input, [&](QIODevice* stream) { first.Markers->LoadItems(stream); }))
    return 0;
  const QByteArray written = kvfuzz::EteItWritten([&](QIODevice* out) { first.Markers->SaveToStream(out); });
  TMarkerMap second;
  if (!kvfuzz::EteItRead(written, [&](QIODevice* stream) { second.Markers->LoadItems(stream); }) ||
      second.Markers->GetCount() != first.Markers->GetCount())
    abort();
  if (kvfuzz::EteItWritten([&](QIODevice* out) { second.Markers->SaveToStream(out); }) != written)
    abort();
  return 0;
}
