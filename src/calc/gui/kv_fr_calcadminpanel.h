#pragma once
// Where a calculation is stored, for the administrator page of the model editors: the
// user's id, the calculation's id, its path in the server tree and its folder's id, all
// read-only.

#include <QPointer>
#include <QWidget>

#include "calc/kv_calculation.h"

class QLabel;
class TFr_kv_Edit;

class TFr_kv_CalcAdminPanel : public QWidget {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CalcAdminPanel(QWidget* parent = nullptr);
  ~TFr_kv_CalcAdminPanel() override;

  QLabel* TitleLabel = nullptr;
  TFr_kv_Edit* UserID = nullptr;
  TFr_kv_Edit* CalcID = nullptr;
  TFr_kv_Edit* Path = nullptr;
  TFr_kv_Edit* ParentID = nullptr;

  // Not owned; none once the calculation is freed.
  TkvCalculation* Calculation() const { return FCalculation; }
  // A calculation is remembered and shown; none clears the rows.
  void SetCalculation(TkvCalculation* calculation);

  virtual void LoadFromCalculation(TkvCalculation* calculation);
  // Empties the rows (the user's id too) and forgets the calculation.
  virtual void Clear();

private:
  QPointer<TkvCalculation> FCalculation;
};
