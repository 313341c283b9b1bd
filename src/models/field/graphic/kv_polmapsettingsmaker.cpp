/*
 * Gives map drawings their settings through one shared maker, and opens those settings either with
 * defaults or from the cache under the calculation's key.
 */
#include "models/field/graphic/kv_polmapsettingsmaker.h"

#include "models/field/drawing/kv_polmap.h"
#include "models/field/graphic/kv_polmapsettings.h"

namespace {

class TkvPolMapSettingsMaker final : public IkvPolMapSettingsMaker {
public:
  std::unique_ptr<TkvMapSettings> Create(TkvPolMap* map) override { return std::make_unique<TkvPolMapSettings>(map); }
  void Open(TkvMapSettings* settings, const QString& calcId, bool isNew) override {
    auto* own = dynamic_cast<TkvPolMapSettings*>(settings);
    if (!own) return;
    if (isNew) {
      own->LoadDefaults();
      own->SetKey(calcId);
    } else {
      own->SetKey(calcId);
      own->LoadFromCache();
    }
  }
};

}  // namespace

void InstallKvPolMapSettings() {
  // Static, because TkvPolMap receives a bare address that has to stay valid after this function
  // returns.
  static TkvPolMapSettingsMaker maker;
  TkvPolMap::SetSettingsMaker(&maker);
}
