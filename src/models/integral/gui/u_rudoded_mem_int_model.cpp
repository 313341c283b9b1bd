/*
 * Registers the integral model with the shell through two makers, one for a single editor and one
 * for a pool of them, each wrapped in an adapter.
 */
#include "models/integral/gui/u_rudoded_mem_int_model.h"

#include "core/kv_application.h"
#include "models/common/gui/kv_legacykindadapter.h"
#include "shell/plugin/kv_calckinds.h"

namespace {

// A given folder wins; otherwise the application's Data folder is used, or an empty string when
// there is no application object.
QString data_folder(const QString& folder) {
  if (!folder.isEmpty()) return folder;
  return KvApplication() ? KvApplication()->DataFolder() : QString();
}

}  // namespace

Raraduru_mem_int_model::Raraduru_mem_int_model(QWidget* owner, const QString& folder)
    : TkvLegacyEditorPool<Tfr_int_model_>(owner, kv_int_ui_state_tag, data_folder(folder)) {}

void RegisterIntModelKind() {
  TkvLegacyCalcKind kind;
  kind.Code = 1;
  kind.TypeName = QStringLiteral("TF_CALC_NET_IM");
  kind.Caption = QStringLiteral("Интегральная модель");
  kind.MakeEditor = [](QWidget* owner) -> IkvLegacyCalcEditor* {
    return new TkvLegacyEditorAdapter<Tfr_int_model_>(owner);
  };
  kind.MakePool = [](QWidget* host) -> IkvLegacyCalcPool* {
    return new TkvLegacyPoolAdapter<Raraduru_mem_int_model>(std::make_unique<Raraduru_mem_int_model>(host));
  };
  RegisterKvLegacyCalcKind(kind);
}
