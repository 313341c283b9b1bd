#pragma once
// A hand-designed panel that can stand in a dynamic description: it answers the
// control, value and calculation-data interfaces with operations descendants override,
// and checks its editors like an object-edit frame does.

#include "ui/kv_dyncontrol.h"

#include <QFrame>
#include <QString>
#include <QStringList>

class TkvErrorList;

class Tfr_kv_DynamicControlFrame : public QFrame,
                                   public IkvDynamicControl,
                                   public IkvDynamicEdit,
                                   public IkvCalculationData {
  Q_OBJECT
public:
  Q_INVOKABLE explicit Tfr_kv_DynamicControlFrame(QWidget* parent = nullptr);
  ~Tfr_kv_DynamicControlFrame() override;

  // Checks the frame's editors (recursive, read-only ones skipped).
  virtual bool Validate(TkvErrorList* errorList);
  // Appends the entries above level 2 to the messages; true while none is above 2.
  bool CheckErrors(QStringList& messages);
  // Shows the problems, if any; true when there are none or the user may and does go on.
  bool ShowErrors();

  // IkvDynamicControl
  QWidget* GetControl() override { return this; }
  QString GetTitle() const override { return windowTitle(); }
  void SetTitle(const QString& title) override { setWindowTitle(title); }
  QString GetName() const override { return FName; }
  void SetName(const QString& name) override { FName = name; }
  QWidget* GetParentControl() const override { return parentWidget(); }
  void SetParent(QWidget* parent) override;
  void LoadDescription(TkvXMLNode*) override {}

  // IkvDynamicEdit
  void SaveValue(TkvDynValue*) override {}
  void LoadValue(TkvDynValue*) override {}
  void ResetValue() override {}

  // IkvCalculationData
  void LoadCalculationData(TkvCalculationDataRecord*) override {}
  void SaveCalculationData(TkvCalculationDataRecord*) override {}

private:
  QString FName;
};
