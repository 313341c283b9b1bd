#pragma once
// The expert-solution editor (description, truth check, result and algorithm, with the
// server's verdicts) and the list of expert solutions.

#include "expert/gui/kv_fr_kbalgorithmedit.h"
#include "ui/kv_fr_dbtableview.h"

class TFr_kv_MemoEdit;
class T_kv_ExpertSolution;

class TFr_kv_KnowledgeBaseExpertSolutionItemEdit : public TFr_kv_KnowledgeBaseAlgorithmEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseExpertSolutionItemEdit(QWidget* parent = nullptr);

  TFr_kv_MemoEdit* Description = nullptr;
  TFr_kv_EditSQL* AlgIn = nullptr;
  TFr_kv_EditSQL* AlgOut = nullptr;
  TFr_kv_EditSQL* AlgExec = nullptr;
  TFr_kv_CheckBox* AlgOutError = nullptr;
  TFr_kv_CheckBox* AlgInError = nullptr;
  TFr_kv_CheckBox* AlgExecError = nullptr;

  T_kv_ExpertSolution* GetSolution() const;
  // An expert-solution result of a test run opens its solution.
  void BeforeSetObject(TkvEditObject& object) override;
  void LoadFromItem() override;
  // A deployed solution asks first; No writes nothing and answers false.
  bool SaveToItem() override;
};

class TFr_kv_KnowledgeBaseExpertSolutionTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseExpertSolutionTableView(QWidget* parent = nullptr);
  void LoadGridItem(QObject* sender, TDBGridItem* row) override;
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  static bool IsFaulty(TkvDBItem* item);
};
