#pragma once
// The editor of one floor of the individual-flow drawing: its name and level. The floor
// combo box of the plots-map editor opens it on the floor's graphic edit target.

#include "ui/kv_fr_objectedit.h"

class TFr_kv_Edit;
class TkvEteItLayer;

class TFr_kv_EteIt_LayerEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_EteIt_LayerEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* LayerName = nullptr;
  TFr_kv_Edit* LayerZ = nullptr;

  // The target's graphic as a floor, or the checked-cast error.
  TkvEteItLayer* Floor() const;

  void LoadFromObject() override;
  bool SaveToObject() override;
  void ReadOnlyChanged() override;
};
