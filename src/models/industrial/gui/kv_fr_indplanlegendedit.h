#pragma once
// The display settings of the site plan's legend: its position, whether it lists the
// kinds present on the plan or its whole list, and which kinds it shows.

#include "ui/kv_fr_objectedit.h"

#include <memory>

class QRadioButton;
class TFr_kv_PointEdit;
class TkvCheckListBox;
class T_kv_Legend;
class TkvIndVertexPoint;

class TFr_kv_ia_LegendEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_ia_LegendEdit(QWidget* parent = nullptr);
  ~TFr_kv_ia_LegendEdit() override;

  TFr_kv_PointEdit* Position = nullptr;
  QRadioButton* BtnAutomaticMode = nullptr;
  QRadioButton* BtnFromListMode = nullptr;
  TkvCheckListBox* Types = nullptr;
  // The edited legend; none before a load.
  T_kv_Legend* GetLegend() const;

  void LoadFromObject() override;
  bool SaveToObject() override;
  void ReadOnlyChanged() override;

private:
  std::unique_ptr<TkvIndVertexPoint> FPoint;
};
