#pragma once
// A map view over a drawing of its own, with copy, cut and paste through the system
// clipboard in the drawing's clipboard format, so that two running programs exchange
// drawings. A paste is placed by one click and recorded as one step of the frame's undo
// history; copies and cuts record nothing.

#include "graphics/objects/gui/kv_fr_mapview.h"

class TkvMap;

class Tfr_kv_MapFileEdit : public Tfr_kv_MapView {
public:
  explicit Tfr_kv_MapFileEdit(QWidget* parent = nullptr);
  ~Tfr_kv_MapFileEdit() override;

  TkvMap* GetOwnMap() const { return FOwnMap; }

  void ActCopyExecute();
  void ActCutExecute();
  // False when nothing was started (no drawing, read-only, nothing readable).
  bool ActPasteExecute();
  void UpdateActions() override;

private:
  TkvMap* FOwnMap = nullptr;
};
