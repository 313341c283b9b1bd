#pragma once
// Knowledge-base variables and the values of a test run: their row editors and lists.

#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"

class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class TFr_kv_MemoEdit;
class TkvDataLink;
class TkvErrorList;

class TFr_kv_KnowledgeBaseVariableEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseVariableEdit(QWidget* parent = nullptr);
  TFr_kv_Edit* VarName = nullptr;
  TFr_kv_ComboBox* DataType = nullptr;
  TFr_kv_CheckBoxedEdit* DefaultValue = nullptr;
  TFr_kv_Edit* Sort = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  TFr_kv_CheckBox* UseInQuestions = nullptr;
  TFr_kv_CheckBox* UseInExperts = nullptr;
  TFr_kv_CheckBox* UserVisible = nullptr;

  void LoadFromObject() override;
  // Name and type through their setters (a change marks the variable renamed); the
  // usage flags are the server's.
  bool SaveToObject() override;
  void ReadOnlyChanged() override;
};

class TFr_kv_KnowledgeBaseVariableTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseVariableTableView(QWidget* parent = nullptr);
  void LoadGridItem(QObject* sender, TDBGridItem* row) override;
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  // A stored variable used neither in questions nor in expert solutions.
  static bool IsUnused(TkvDBItem* item);
};

class TFr_kv_KnowledgeBaseValueEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseValueEdit(QWidget* parent = nullptr);
  ~TFr_kv_KnowledgeBaseValueEdit() override;
  TFr_kv_KnowledgeBaseVariableTableView* Variables = nullptr;
  TFr_kv_CheckBoxedEdit* Filter = nullptr;
  TFr_kv_Edit* SelectedVariable = nullptr;
  TFr_kv_ComboBox* Value = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  void ReadOnlyChanged() override;
  void FilterChanged();
  void FilterModeChanged();
  // Whether the filter lets the variable through.
  bool Passes(TkvDBItem* item) const;

private:
  void ShowSelectedVariable();
};

class TFr_kv_KnowledgeBaseValuesTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseValuesTableView(QWidget* parent = nullptr);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};
