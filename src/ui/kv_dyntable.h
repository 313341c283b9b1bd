#pragma once
// The "table" dynamic control: a grid of rows whose values are edited one row at a
// time in a dialog built from the nested "form" description.

#include "ui/kv_dyncontrol.h"
#include "ui/kv_fr_table.h"

#include <QString>

#include <memory>

class TkvDynamicControl;
class TkvDynArray;
class TkvDynValue;
class TkvXMLNode;

class TkvDynTable : public TFr_kv_TableControl, public IkvDynamicControl, public IkvDynamicEdit {
  Q_OBJECT
public:
  explicit TkvDynTable(QWidget* parent = nullptr);
  ~TkvDynTable() override;

  TkvToolButton* BtnAddRow = nullptr;
  TkvToolButton* BtnDelete = nullptr;
  TkvToolButton* BtnEditItem = nullptr;
  TkvToolButton* BtnView = nullptr;

  // IkvDynamicControl
  QWidget* GetControl() override;
  QString GetTitle() const override;
  void SetTitle(const QString& title) override;
  QString GetName() const override;
  void SetName(const QString& name) override;
  QWidget* GetParentControl() const override;
  void SetParent(QWidget* parent) override;
  void LoadDescription(TkvXMLNode* description) override;

  // IkvDynamicEdit
  void SaveValue(TkvDynValue* item) override;
  void LoadValue(TkvDynValue* item) override;
  void ResetValue() override;

  // Null until a description with columns is loaded.
  TkvDynamicControl* RowEditor() const { return FRowEditor.get(); }
  // One array per grid row, in row order.
  TkvDynArray* RowValues() const { return FRowValues.get(); }

  void ActAddExecute(TkvAction* sender);
  void EditRow(TkvAction* sender);
  void ActDeleteExecute(TkvAction* sender);
  void ActEditUpdate(TkvAction* sender);
  void ActDeleteUpdate(TkvAction* sender);

  void Update() override;

private:
  // Grid rows first: they point at the row values.
  void ClearRows();
  // Each grid row keeps its row value as Data, so a sorted grid still edits the right one.
  void AddGridRow(TkvDynValue* rowValue);
  void FillGridRow(TGridItem* item, TkvDynValue* rowValue);
  void RebuildGridRows();
  int SelectedIndex() const;

  std::unique_ptr<TkvDynamicControl> FRowEditor;
  QString FName;
  std::unique_ptr<TkvDynArray> FRowValues;
};
