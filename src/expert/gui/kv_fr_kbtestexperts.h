#pragma once
// The knowledge base's test page: the stored test runs, the chosen run's values, its
// current question in the expert system's question view, and what the server found for
// it (expert-solution results and function results). An answer is stored as a value of
// the run, and everything is evaluated again.

#include <QWidget>

#include "calc/kv_calcinfo.h"
#include "ui/kv_fr_objectedititem.h"

class QSplitter;
class TFr_kv_DataBaseTableView;
class TFr_kv_Edit;
class TFr_kv_EsQuestionView;
class TFr_kv_KnowledgeBaseValuesTableView;
class TFr_kv_MemoEdit;
class TDBGridItem;
class T_kv_TestExpert;

class TFr_kv_KnowledgeBaseTestExpertEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseTestExpertEdit(QWidget* parent = nullptr);
  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};

class TFr_kv_KnowledgeBaseTestExperts : public QWidget {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseTestExperts(QWidget* parent = nullptr);
  ~TFr_kv_KnowledgeBaseTestExperts() override;

  TFr_kv_DataBaseTableView* Files = nullptr;
  QSplitter* Splitter = nullptr;
  QSplitter* CenterPanel = nullptr;
  TFr_kv_KnowledgeBaseValuesTableView* Values = nullptr;
  TFr_kv_EsQuestionView* QuestionView = nullptr;
  QSplitter* RightPanel = nullptr;
  TFr_kv_DataBaseTableView* ExpertResults = nullptr;
  TFr_kv_DataBaseTableView* Functions = nullptr;

  // The page was shown: the runs are loaded once; later the result rows are only
  // filled again from memory.
  void Activate();
  void RunChanged();
  void ShowCurrentQuestion();
  // "Ответить".
  void QuestionViewActSaveExecute();

  T_kv_TestExpert* CurrentRun() const;

private:
  void LoadFunctionRow(TDBGridItem* row);

  // what the question view's answer control was handed
  TkvCalcInfo FCalcInfo;
};
