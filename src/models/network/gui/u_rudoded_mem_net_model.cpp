/*
 * Ties the two network frames to the shell's legacy calculation mechanism. Each pool is the common
 * editor pool over one frame type, and registering a kind stores a record whose callbacks build an
 * editor or a pool when the shell asks.
 */
#include "models/network/gui/u_rudoded_mem_net_model.h"

#include "models/common/gui/kv_legacykindadapter.h"
#include "shell/plugin/kv_calckinds.h"

// an empty folder: the network model keeps no per-calculation state
Raraduru_mem_net_model::Raraduru_mem_net_model(QWidget* owner)
    : TkvLegacyEditorPool<Tfr_net_model_>(owner, QString(), QString()) {}

Raraduru_mem_net_ms_model::Raraduru_mem_net_ms_model(QWidget* owner)
    : TkvLegacyEditorPool<Tfr_net_ms_model_>(owner, QString(), QString()) {}

namespace {

template <class TFrame, class TPool>
void register_kind(int code, const QString& type, const QString& caption) {
  // The callbacks capture nothing, because the frame and pool types are fixed by the template, so
  // the record stays usable after this call returns. The pool belongs to its adapter.
  TkvLegacyCalcKind kind;
  kind.Code = code;
  kind.TypeName = type;
  kind.Caption = caption;
  kind.MakeEditor = [](QWidget* owner) -> IkvLegacyCalcEditor* { return new TkvLegacyEditorAdapter<TFrame>(owner); };
  kind.MakePool = [](QWidget* host) -> IkvLegacyCalcPool* {
    return new TkvLegacyPoolAdapter<TPool>(std::make_unique<TPool>(host));
  };
  RegisterKvLegacyCalcKind(kind);
}

}  // namespace

void RegisterNetModelKind() {
  register_kind<Tfr_net_model_, Raraduru_mem_net_model>(5, QStringLiteral("TF_CALC_NET"), QStringLiteral("Vizedav-ЭВ"));
}

void RegisterNetMsModelKind() {
  register_kind<Tfr_net_ms_model_, Raraduru_mem_net_ms_model>(6, QStringLiteral("TF_CALC_NET_MS"),
                                                               QStringLiteral("Vizedav-ЭВ+"));
}
