#pragma once
// The read-only view of one legislation document: its name and description.

#include "ui/kv_fr_objectedititem.h"

class TFr_kv_Edit;
class TFr_kv_MemoEdit;

class TFr_kv_LowSfodListEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_LowSfodListEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_MemoEdit* DescriptionMemo = nullptr;

  void LoadFromItem() override;
  void ReadOnlyChanged() override;
};
