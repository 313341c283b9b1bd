/*
 * Describes calculation code 4 to the shell as a record with two factories, one for a single
 * editor and one for a pool of them, each result wrapped in an adapter to the shell's interface.
 */
#include "models/room/gui/u_rudoded_mem_6m_model.h"

#include "models/common/gui/kv_legacykindadapter.h"
#include "shell/plugin/kv_calckinds.h"

// an empty folder: the room model keeps no per-calculation state
Raraduru_mem_6m_model::Raraduru_mem_6m_model(QWidget* owner)
    : TkvLegacyEditorPool<Tfr_6m_model_>(owner, QString(), QString()) {}

void RegisterRoomModelKind() {
  TkvLegacyCalcKind kind;
  kind.Code = 4;
  kind.TypeName = QStringLiteral("TF_CRIT_TIME_6M");
  kind.Caption = QStringLiteral("Vizedav-ОП (для помещения высотой до 6м)");
  kind.MakeEditor = [](QWidget* owner) -> IkvLegacyCalcEditor* {
    return new TkvLegacyEditorAdapter<Tfr_6m_model_>(owner);
  };
  kind.MakePool = [](QWidget* host) -> IkvLegacyCalcPool* {
    // The pool passes into the adapter by unique_ptr.
    return new TkvLegacyPoolAdapter<Raraduru_mem_6m_model>(std::make_unique<Raraduru_mem_6m_model>(host));
  };
  RegisterKvLegacyCalcKind(kind);
}
