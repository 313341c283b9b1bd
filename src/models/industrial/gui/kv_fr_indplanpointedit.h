#pragma once
// The editor of a risk point of the site plan: its name and code, and its position.

#include "ui/kv_fr_objectedit.h"

#include <memory>

class QTabWidget;
class TFr_kv_Edit;
class TFr_kv_PointEdit;
class TkvIndVertexPoint;
class T_kv_RiskPoint;

// "Объект \"%s\" не является точкой риска."
extern const char* const kvIndErrNotRiskPoint;

class TFr_kv_RiskPointEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_RiskPointEdit(QWidget* parent = nullptr);
  ~TFr_kv_RiskPointEdit() override;

  QTabWidget* PageControl = nullptr;
  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_Edit* Code = nullptr;
  TFr_kv_PointEdit* Position = nullptr;

  void LoadFromObject() override;
  bool SaveToObject() override;
  void ReadOnlyChanged() override;
  void CancelEdit() override;

private:
  std::unique_ptr<TkvIndVertexPoint> FVertex;
};
