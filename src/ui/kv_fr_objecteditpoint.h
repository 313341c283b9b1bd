#pragma once
// Editor of one vertex: its X and Y.

#include "ui/kv_fr_objectedit.h"

class TFr_kv_Edit;
class TkvPointBase;

class TFr_kv_PointEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_PointEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* XEdit() const { return FXEdit; }
  TFr_kv_Edit* YEdit() const { return FYEdit; }
  // The point being edited; none without one.
  TkvPointBase* Point() const;
  void SetPoint(TkvPointBase* point);

  // Coordinates are kept within +-1000000 (bounds included).
  static constexpr double CoordinateLimit = 1000000.0;

  void LoadFromObject() override;
  bool SaveToObject() override;
  void ReadOnlyChanged() override;
  void CancelEdit() override;
  bool CheckErrors(TkvErrorList* errorList) override;

private:
  TFr_kv_Edit* FXEdit;
  TFr_kv_Edit* FYEdit;
};
