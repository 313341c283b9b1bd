#pragma once
// The pool of open zone-model editors of one shell view (working directory, shared files).

#include <QString>

#include "models/common/gui/kv_legacyeditorpool.h"
#include "models/zone/gui/u_fr_zon_model.h"

inline const QString kv_zon_ui_state_tag = QStringLiteral("_TF_CALC_OFP_ZON_size_");

class Raraduru_mem_zon_model : public TkvLegacyEditorPool<Tfr_zon_model_> {
public:
  // folder: where the UI-state files go; empty: the application's Data folder.
  explicit Raraduru_mem_zon_model(QWidget* owner, const QString& folder = QString());
};
