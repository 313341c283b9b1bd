// Reads arbitrary bytes as the damage-probability COPY of a site plan's load (binary COPY
// format, as the server sends it), rows bound to the plan's objects by id. Whatever the
// bytes, the read gives its groups or raises the read-step error; every row it keeps has
// a situation id that is a GUID and the object its id was found for. The same bytes go
// through the legend's stored state, the other text the load takes as it is.

#include <cstdint>
#include <cstdlib>

#include "core/kv_guid.h"
#include "db/kv_pqbinaryreader.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_map.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indmapio.h"
#include "platform/sysutils.h"

#include "kv_fuzz_graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static T_kv_IndastrialMap* plan = [] {
    // code labels and size texts take fonts through the application's font manager
    InstallAppFontManager(new TkvFontManager());
    KvgRegisterEngineClasses();
    KvRegisterIndastrialObjects();
    auto* made = KvNewGraphic<T_kv_IndastrialMap>();
    KvNewGraphic<T_kv_RiskPoint>(made)->SetParent(made);
    return made;
  }();
  T_kv_IndastrialObject* object = plan->Objects().front();

  TpqBinaryReader reader;
  reader.StartBuffer(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  // half the ids name an object of the plan, the others none
  const auto find = [object](const QString& id) { return id.at(0) < QLatin1Char('8') ? object : nullptr; };
  try {
    const TIndDamageGroups groups = IndReadDamageProbabilities(reader, find);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
      if (!IsGUIDText(it.key()) || it.value().empty()) abort();
      for (const TkvDamageProbability& row : it.value())
        if (row.Object != object) abort();
    }
  } catch (const Exception&) {
  }

  if (auto* legend = dynamic_cast<T_kv_Legend*>(plan->GetLegend()))
    legend->LoadState(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}
