#pragma once
// The editor of a legend's display settings: its position, whether it shows the kinds of
// objects on the drawing or the entries of its list, and which entries are shown. The
// legend reaches the frame as a TkvGraphicEditTarget.

#include "ui/kv_fr_objectedit.h"

#include <memory>

class QRadioButton;
class TFr_kv_PointEdit;
class TkvCheckListBox;
class TkvLegend;
class TkvLegendPositionPoint;

class TFr_kv_LegendEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_LegendEdit(QWidget* parent = nullptr);
  ~TFr_kv_LegendEdit() override;

  TFr_kv_PointEdit* Position = nullptr;
  QRadioButton* BtnAutomaticMode = nullptr;
  QRadioButton* BtnFromListMode = nullptr;
  TkvCheckListBox* ItemsEdit = nullptr;
  TkvLegend* GetLegend() const;

  void LoadFromObject() override;
  bool SaveToObject() override;
  void ReadOnlyChanged() override;

private:
  std::unique_ptr<TkvLegendPositionPoint> FPoint;
};
