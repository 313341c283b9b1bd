#pragma once
// The object-edit frame that shows the controls of a dynamic control (its object) in a
// scroll box. The controls keep their own values; the frame only lends them a parent
// while it shows them.

#include "ui/kv_fr_objectedit.h"

#include <QPointer>

class QScrollArea;
class IkvDynamicControl;

class TFr_kv_DynValuesEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_DynValuesEdit(QWidget* parent = nullptr);
  // Lets the object go first.
  ~TFr_kv_DynValuesEdit() override;

  QScrollArea* Container = nullptr;
  // The scroll box's inner panel: the controls' parent.
  QWidget* ContainerPanel() const { return FPanel; }
  // The object's control interface; null without an object.
  IkvDynamicControl* DynamicControl() const;

  // Raises the interface message for an object that is no dynamic control.
  void SetObject(const TkvEditObject& object) override;
  void LoadFromObject() override {}
  bool SaveToObject() override { return true; }
  void ReadOnlyChanged() override;

private:
  QWidget* FPanel = nullptr;
  IkvDynamicControl* FDynamicControl = nullptr;
  QPointer<QObject> FDynamicObject;
};
