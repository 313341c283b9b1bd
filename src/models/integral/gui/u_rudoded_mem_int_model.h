#pragma once
// The pool of open integral-model editors of one shell view (working directory, shared
// files), and the kind's registration with the shell.

#include <QString>

#include "models/common/gui/kv_legacyeditorpool.h"
#include "models/integral/gui/u_fr_int_model.h"

inline const QString kv_int_ui_state_tag = QStringLiteral("_TF_CALC_OFP_INT_size_");

class Raraduru_mem_int_model : public TkvLegacyEditorPool<Tfr_int_model_> {
public:
  // folder: where the UI-state files go; empty: the application's Data folder.
  explicit Raraduru_mem_int_model(QWidget* owner, const QString& folder = QString());
};

// Registers code 1 ("TF_CALC_NET_IM") with the shell: the editor and the pool above.
void RegisterIntModelKind();
