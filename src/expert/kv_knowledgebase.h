#pragma once
// The knowledge base: one object for the whole program that makes each of its tables on
// first use, bound to the main connection, and leads the question-and-answer runs.
// Main thread only (a loader thread may open the tables; the table layer hands the list
// changes over to the main thread). The base and its tables are made on the main thread
// whichever thread asks for them first.

#include <QObject>
#include <QString>

class TkvQuery;
class TkvTable;
class T_kv_LabelTable;
class T_kv_LabelLinkTable;
class T_kv_VariableTable;
class TkvFunctionTable;
class T_kv_KBQuestionTable;
class T_kv_KBQuestion;
class T_kv_ExpertSolutionTable;
class T_kv_TestExpertTable;
class T_kv_FSRStructureTable;
class T_kv_FSRStructurePart;
class T_kv_ReportPartTable;

class TKnowledgeBase : public QObject {
  Q_OBJECT
public:
  explicit TKnowledgeBase(QObject* owner = nullptr);
  ~TKnowledgeBase() override;

  T_kv_LabelTable* Labels();
  T_kv_LabelLinkTable* LabelLinks();
  // Either member of a twin pair makes both.
  T_kv_VariableTable* Variables();
  T_kv_VariableTable* LabelVariables();
  TkvFunctionTable* Functions();
  TkvFunctionTable* LabelFunctions();
  T_kv_KBQuestionTable* Questions();
  T_kv_KBQuestionTable* LabelQuestions();
  T_kv_ExpertSolutionTable* ExpertSolutions();
  T_kv_ExpertSolutionTable* LabelExpertSolutions();
  T_kv_TestExpertTable* TestExperts();
  T_kv_FSRStructureTable* Documents();
  T_kv_ReportPartTable* ReportParts();

  // Whether a table was made already (without making it).
  bool HasLabelVariables() const { return FLabelVariables; }

  // After a tree node was deleted: when it was the label's last node, the label-mode
  // variable, question and solution tables forget that label and the no-label list.
  void LabelUnlinked(TkvTable* table, const QString& labelID, bool lastLink);
  // The next question of a run into `question` (cleared first); false when the run has
  // none. A failure leaves its message in the question and raises it again.
  bool GetNextQuestion(T_kv_KBQuestion* question, TkvQuery* query, bool showError, const QString& tid,
                       const QString& calcId, const QString& systemName);
  void SaveAnswer(const QString& systemName, const QString& calcId, bool showError, const QString& answer,
                  const QString& questionId, const QString& tid);
  // The part named in "(doc_part,<id>)" inside the text, or none.
  T_kv_FSRStructurePart* FindDocumentPart(const QString& text);

private:
  T_kv_LabelTable* FLabels = nullptr;
  T_kv_LabelLinkTable* FLabelLinks = nullptr;
  T_kv_VariableTable* FVariables = nullptr;
  T_kv_VariableTable* FLabelVariables = nullptr;
  TkvFunctionTable* FFunctions = nullptr;
  TkvFunctionTable* FLabelFunctions = nullptr;
  T_kv_KBQuestionTable* FQuestions = nullptr;
  T_kv_KBQuestionTable* FLabelQuestions = nullptr;
  T_kv_ExpertSolutionTable* FSolutions = nullptr;
  T_kv_ExpertSolutionTable* FLabelSolutions = nullptr;
  T_kv_TestExpertTable* FTestExperts = nullptr;
  T_kv_FSRStructureTable* FDocuments = nullptr;
  T_kv_ReportPartTable* FReportParts = nullptr;
};

// The one knowledge base, made on the first call as a child of the application object.
TKnowledgeBase* KnowledgeBase();
// Frees it with its tables (tests; the application object frees it at the end).
void FreeKnowledgeBase();
