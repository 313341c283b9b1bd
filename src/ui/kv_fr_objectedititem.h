#pragma once
// Editor of one database row inside a scroll box; the base of the row editors. The
// save runs inside the row's update bracket, so the row reports its change once, after
// all fields are written.

#include "ui/kv_fr_objectedit.h"

class QScrollArea;
class QVBoxLayout;
class TkvDBItem;

class TFr_kv_DataBaseItemEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_DataBaseItemEdit(QWidget* parent = nullptr);

  // The scroll box; descendants put their controls into its widget.
  QScrollArea* Container() const { return FContainer; }
  QWidget* ContainerWidget() const;
  // The scroll box's rows, top to bottom without gaps, for editors that stack their fields.
  QVBoxLayout* ContainerRows();

  TkvDBItem* GetItem() const;
  void SetItem(TkvDBItem* item);

  virtual void LoadFromItem() {}
  virtual bool SaveToItem() { return false; }

  void LoadFromObject() override;
  bool SaveToObject() override;
  void BeginSave() override;
  void EndSave() override;

  // Scrolls by -(delta div 120) * 20 pixels; the wheel event counts as handled.
  void ContainerMouseWheel(int wheelDelta);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QScrollArea* FContainer;
  // The row whose bracket BeginSave opened (the object may change in between).
  TkvDBItem* FSavingItem = nullptr;
};
