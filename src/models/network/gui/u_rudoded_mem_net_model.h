#pragma once
// The pools of open network-model editors of one shell view (working directory, shared
// files), and the kind's registration with the shell.

#include <QWidget>

#include "models/common/gui/kv_legacyeditorpool.h"
#include "models/network/gui/u_fr_net_model.h"
#include "models/network/gui/u_fr_net_ms_model.h"

// One frame per calculation id, at most one shown; no UI-state files.
class Raraduru_mem_net_model : public TkvLegacyEditorPool<Tfr_net_model_> {
public:
  explicit Raraduru_mem_net_model(QWidget* owner);
};

class Raraduru_mem_net_ms_model : public TkvLegacyEditorPool<Tfr_net_ms_model_> {
public:
  explicit Raraduru_mem_net_ms_model(QWidget* owner);
};

// Registers code 5 ("TF_CALC_NET") with the shell: the editor and the pool above.
void RegisterNetModelKind();
// Registers code 6 ("TF_CALC_NET_MS").
void RegisterNetMsModelKind();
