// Reads arbitrary bytes as an underlay's draw_floors text over a drawing of three floors.
// Whatever the text, the list never holds the image's own floor nor one floor twice, and
// the floors' lists mirror it; the text written back parses to the same ids, and reading
// it again gives the same list.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "eteit_fuzz_model.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitmap.h"

namespace {

const char* const kFloorIds[] = {"00000000-0000-0000-0000-0000000000f0", "00000000-0000-0000-0000-0000000000f1",
                                 "o'floor"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QStringList ids = KvEteItParseFloorList(text);
  for (const QString& id : ids)
    if (id.isEmpty()) std::abort();
  if (KvEteItParseFloorList(KvEteItFloorListText(ids)) != ids) std::abort();

  TkvEteItModel model;
  T_kv_EteIt_Map* map = model.Map;
  map->ClearLayers();
  std::vector<TkvEteItLayer*> floors;
  for (int i = 0; i < 3; ++i) {
    floors.push_back(static_cast<TkvEteItLayer*>(map->AddFloor(QString::number(i), i * 3.0)));
    floors.back()->SetIdentifier(QString::fromLatin1(kFloorIds[i]));
  }
  auto* image = static_cast<T_kv_EteItImage*>(map->GetImages()->AddItem());
  image->SetLayer(floors[0]);
  image->SetDrawFloorsText(text);
  const std::vector<TkvEteItLayer*> listed = image->GetDrawLayers();
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i] == floors[0]) std::abort();
    for (size_t j = i + 1; j < listed.size(); ++j)
      if (listed[i] == listed[j]) std::abort();
  }
  for (TkvEteItLayer* floor : floors) {
    const bool inFloor = std::find(floor->GetImages().begin(), floor->GetImages().end(), image) != floor->GetImages().end();
    if (inFloor != image->HasDrawLayer(floor)) std::abort();
  }
  image->SetDrawFloorsText(image->GetDrawFloorsText());
  if (image->GetDrawLayers() != listed) std::abort();
  return 0;
}
