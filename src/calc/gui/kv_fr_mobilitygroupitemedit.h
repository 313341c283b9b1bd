#pragma once
// The editor of one mobility group in the catalogue's item dialog: its number, short name
// and description. The projection area, the sort key and the pass flags come from the
// server and are edited nowhere in the program.

#include "ui/kv_fr_objectedititem.h"

class TFr_kv_Edit;
class TFr_kv_MemoEdit;
class TkvMobilityGroup;

class TFr_kv_MobilityGroupItemEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_MobilityGroupItemEdit(QWidget* parent = nullptr);

  // The frame's size and title width at the program's scale.
  static constexpr int FrameWidth = 695;
  static constexpr int FrameHeight = 177;
  static constexpr int TitleWidth = 250;

  TFr_kv_Edit* GroupID = nullptr;
  TFr_kv_Edit* GroupName = nullptr;
  // Fills the rest of the frame.
  TFr_kv_MemoEdit* Description = nullptr;

  // None when the item is no group.
  TkvMobilityGroup* GetGroup() const;

  void LoadFromItem() override;
  // A number outside 1..32 raises the group's id message: the dialog stays open.
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};
