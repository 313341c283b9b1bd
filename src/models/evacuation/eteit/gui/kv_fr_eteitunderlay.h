#pragma once
// The editor of one underlay picture of the individual-flow drawing: its name and the
// further floors it is drawn on (all of them, or those ticked; never its own).

#include "ui/kv_fr_objectedititem.h"

class TFr_kv_CheckBox;
class TFr_kv_Edit;
class TFr_kv_TitledCheckListBox;

class TFr_kv_EteItImageEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_EteItImageEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_CheckBox* AlwaysDraw = nullptr;
  TFr_kv_TitledCheckListBox* DrawLayers = nullptr;
  // The picture's own floor, never edited here.
  TFr_kv_Edit* Layer = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};
