#pragma once
// The knowledge-base workspace: the labels tree filters the four lists (variables,
// expert solutions, questions, functions); beside each list the labels of its current
// entry, loaded in the background; a fifth page plays stored test runs.

#include <QString>
#include <QWidget>

#include <memory>

class QSplitter;
class QTabWidget;
class TDownloadTablesThread;
class TFr_kv_DataBaseTableView;
class TFr_kv_KnowledgeBaseExpertSolutionTableView;
class TFr_kv_KnowledgeBaseFunctionTableView;
class TFr_kv_KnowledgeBaseLabelsTreeView;
class TFr_kv_KnowledgeBaseOwnerLabelsTableView;
class TFr_kv_KnowledgeBaseQuestionTableView;
class TFr_kv_KnowledgeBaseTestExperts;
class TFr_kv_KnowledgeBaseVariableTableView;

class TFr_kv_KnowledgeBaseView : public QWidget {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseView(QWidget* parent = nullptr);
  ~TFr_kv_KnowledgeBaseView() override;

  // The request groups of the loader, one per list.
  static inline const QString VariableGroup = QStringLiteral("VARIABLE_LABELS");
  static inline const QString FunctionGroup = QStringLiteral("FUNCTION_LABELS");
  static inline const QString QuestionGroup = QStringLiteral("QUESTION_LABELS");
  static inline const QString SolutionGroup = QStringLiteral("ES_LABELS");

  TFr_kv_KnowledgeBaseLabelsTreeView* Labels = nullptr;
  QSplitter* Splitter = nullptr;
  QTabWidget* Tabs = nullptr;
  QWidget* TabVariables = nullptr;
  QWidget* TabExpertSolutions = nullptr;
  QWidget* TabQuestion = nullptr;
  QWidget* TabFunctions = nullptr;
  QWidget* TabTest = nullptr;
  TFr_kv_KnowledgeBaseVariableTableView* Variables = nullptr;
  TFr_kv_KnowledgeBaseOwnerLabelsTableView* VariableLabels = nullptr;
  TFr_kv_KnowledgeBaseExpertSolutionTableView* ExpertSolutions = nullptr;
  TFr_kv_KnowledgeBaseOwnerLabelsTableView* ExpertSolutionLabels = nullptr;
  TFr_kv_KnowledgeBaseQuestionTableView* Questions = nullptr;
  TFr_kv_KnowledgeBaseOwnerLabelsTableView* QuestionLabels = nullptr;
  TFr_kv_KnowledgeBaseFunctionTableView* Functions = nullptr;
  TFr_kv_KnowledgeBaseOwnerLabelsTableView* FunctionLabels = nullptr;
  TFr_kv_KnowledgeBaseTestExperts* TestExperts = nullptr;

  TDownloadTablesThread* Loader() const { return FLoader.get(); }

  // Loads the label tree unless it is loaded (once, right after the workspace is made).
  void OpenLabels();
  // Loads the list of the active page unless it is loaded; nothing on the test page.
  void OpenActiveTab();
  void TabsChange();
  void LabelChanged();
  void VariableChanged();
  void FunctionChanged();
  void QuestionChanged();
  void ExpertSolutionChanged();

private:
  // The list's current entry shows its labels beside it; they load in the background.
  void EntryChanged(TFr_kv_DataBaseTableView* list, TFr_kv_KnowledgeBaseOwnerLabelsTableView* labels,
                    const QString& group);
  void FollowCurrent(TFr_kv_DataBaseTableView* list, void (TFr_kv_KnowledgeBaseView::*changed)());

  std::unique_ptr<TDownloadTablesThread> FLoader;
  bool FDestroying = false;
};

// The frame of the main menu's knowledge-base item, its label tree loaded.
QWidget* MakeKnowledgeBasePage(QWidget* tab);
