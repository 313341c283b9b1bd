#pragma once
// The knowledge-base function editor (name, description, truth check and execution
// algorithm, with the server's verdicts) and the list of functions.

#include "expert/gui/kv_fr_kbalgorithmedit.h"
#include "ui/kv_fr_dbtableview.h"

class TFr_kv_Edit;
class TFr_kv_MemoEdit;
class TkvFunction;

class TFr_kv_KnowledgeBaseFunctionEdit : public TFr_kv_KnowledgeBaseAlgorithmEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseFunctionEdit(QWidget* parent = nullptr);

  static inline const QString DuplicateName = QStringLiteral("Функция с указанным именем уже существует.");

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  TFr_kv_EditSQL* AlgIn = nullptr;
  TFr_kv_EditSQL* AlgExec = nullptr;
  TFr_kv_CheckBox* AlgExecError = nullptr;
  TFr_kv_CheckBox* AlgInError = nullptr;

  TkvFunction* GetFunction() const;
  // A function result of a test run opens its function.
  void BeforeSetObject(TkvEditObject& object) override;
  void LoadFromItem() override;
  // A deployed function asks first; No writes nothing and answers false.
  bool SaveToItem() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  // Another function (not this row) with the name in any letter case, or none.
  TkvFunction* FindOtherByName(const QString& name) const;
};

class TFr_kv_KnowledgeBaseFunctionTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseFunctionTableView(QWidget* parent = nullptr);
  void LoadGridItem(QObject* sender, TDBGridItem* row) override;
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  // A stored row with an algorithm the server found faulty.
  static bool IsFaulty(TkvDBItem* item);
};
