#pragma once
// The pool of open room-model editors of one shell view (working directory, shared files),
// and the kind's registration with the shell.

#include <QWidget>

#include "models/common/gui/kv_legacyeditorpool.h"
#include "models/room/gui/u_fr_6m_model.h"

// One frame per calculation id, at most one shown; no UI-state files.
class Raraduru_mem_6m_model : public TkvLegacyEditorPool<Tfr_6m_model_> {
public:
  explicit Raraduru_mem_6m_model(QWidget* owner);
};

// Registers code 4 ("TF_CRIT_TIME_6M") with the shell: the editor and the pool above.
void RegisterRoomModelKind();
