#pragma once
// The literature catalogue: the editor of one reference, the catalogue view the main menu
// opens, and the calculation's literature tab, which ticks the chosen references of the
// shared catalogue (required ones always ticked and locked).

#include <QStringList>

#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"

class T_kv_CalcLiteratureTable;
class T_kv_Literature;
class TFr_kv_CheckBox;
class TFr_kv_MemoEdit;

class TFr_kv_LiteratureEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_LiteratureEdit(QWidget* parent = nullptr);

  TFr_kv_MemoEdit* NameEdit = nullptr;
  TFr_kv_CheckBox* Required = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};

class TFr_kv_LiteraturesTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_LiteraturesTableView(QWidget* parent = nullptr);

  // The row's state picture: checked for a required reference.
  virtual int GetItemState(T_kv_Literature* literature) const;
  void LoadGridItem(QObject* sender, TDBGridItem* row) override;
};

class TFr_kv_CalcLiteraturesEditNew : public TFr_kv_LiteraturesTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CalcLiteraturesEditNew(QWidget* parent = nullptr);
  ~TFr_kv_CalcLiteraturesEditNew() override;

  // Ids of the chosen references, in grid order after CollectChecked.
  const QStringList& Checked() const { return FChecked; }

  int GetItemState(T_kv_Literature* literature) const override;
  // Nothing for no row or a required one.
  void SetRowChecked(TGridItem* row, bool on);
  void CollectChecked(bool withRequired);
  void ApplyChecks();
  void LoadFromCalcLiterature(T_kv_CalcLiteratureTable* list);
  void SaveToCalcLiterature(T_kv_CalcLiteratureTable* list);
  // The row of a catalogue id; none when absent.
  TGridItem* RowOf(const QString& id) const;
  void ToggleRow(TGridItem* row);

  void ActAddItemExecute(TkvAction* sender);
  void ActDeleteItemExecute(TkvAction* sender);
  void ActEditItemExecute(TkvAction* sender);
  void UpdateCheckStateActions(TkvAction* sender);
  void UpdateActionState() override;

private:
  T_kv_Literature* CurrentLiterature() const;
  TGridItem* SelectedRow() const;

  QStringList FChecked;
};
