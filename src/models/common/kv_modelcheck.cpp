#include "models/common/kv_modelcheck.h"

#include <QHash>

#include "core/kv_application.h"
#include "db/kv_useraccess.h"

std::vector<bool> kv_duplicate_names(const std::vector<QString>& names) {
  QHash<QString, int32_t> seen;
  seen.reserve(static_cast<qsizetype>(names.size()));
  for (const QString& name : names) ++seen[name];
  std::vector<bool> duplicate(names.size());
  for (size_t i = 0; i < names.size(); ++i) duplicate[i] = seen.value(names[i]) > 1;
  return duplicate;
}

TkvModelCalcFlags kv_model_calc_flags() {
  TkvModelCalcFlags flags;
  const TkvApplication* app = KvApplicationIfExists();
  const TkvUserAccess* access = app ? app->UserAccess() : nullptr;
  if (!access) return flags;
  flags.free_step = access->RetIModelCalcStep;
  flags.long_fire_time = access->RetIModelCalcMaxTime;
  return flags;
}
