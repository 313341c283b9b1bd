/*
 * Provides the pool of zone-model editors and registers the model with the shell as a calculation
 * kind that can make one editor or a whole pool.
 */
#include "models/zone/gui/u_rudoded_mem_zon_model.h"

#include "core/kv_application.h"
#include "models/common/gui/kv_legacykindadapter.h"
#include "models/zone/gui/kv_zonmodelkind.h"
#include "shell/plugin/kv_calckinds.h"

namespace {

// A given folder wins; without one and without an application the result is empty.
QString zon_data_folder(const QString& folder) {
  if (!folder.isEmpty()) return folder;
  return KvApplication() ? KvApplication()->DataFolder() : QString();
}

}  // namespace

Raraduru_mem_zon_model::Raraduru_mem_zon_model(QWidget* owner, const QString& folder)
    : TkvLegacyEditorPool<Tfr_zon_model_>(owner, kv_zon_ui_state_tag, zon_data_folder(folder)) {}

void RegisterZonModelKind() {
  TkvLegacyCalcKind kind;
  kind.Code = 2;
  kind.TypeName = QStringLiteral("TF_CALC_OFP_ZONE");
  kind.Caption = QStringLiteral("Зонная модель");
  kind.MakeEditor = [](QWidget* owner) -> IkvLegacyCalcEditor* {
    return new TkvLegacyEditorAdapter<Tfr_zon_model_>(owner);
  };
  kind.MakePool = [](QWidget* host) -> IkvLegacyCalcPool* {
    // No folder is passed, so this pool falls back to the application's data folder.
    return new TkvLegacyPoolAdapter<Raraduru_mem_zon_model>(std::make_unique<Raraduru_mem_zon_model>(host));
  };
  RegisterKvLegacyCalcKind(kind);
}
