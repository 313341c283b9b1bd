#pragma once
// Expert-system calculations: a file of the working directory in which the server, driven
// by the knowledge base, asks a chain of questions and returns the results. The client
// keeps the text fields, runs the server's edit transaction, shows one question at a time,
// sends the answers and reads back the answered questions, object parameters and results.
// Four kinds: requirements (9), declaration (10), measures (11), calculations (14).
//
// Threads: LoadData, SaveData, BeginEditOnServer, CancelEditOnServer run as the framework's
// operations (on a TCalcThread in the background); NextQuestion, AnswerQuestion, the
// navigation, ExportToSystem and BuildResultHtml on the main thread.

#include <QString>
#include <QStringList>

#include "calc/kv_calculation.h"
#include "calc/kv_reportorders.h"
#include "core/kv_nullable.h"
#include "expert/kv_esquestion.h"
#include "expert/kv_esresults.h"

class TkvDynArray;

// What distinguishes the four kinds.
struct TkvEsKindInfo {
  int Code;
  QString TypeKey;     // "TF_CALC_ES_FSR"
  QString Caption;     // "«Vizedav-ЭК» (требования)"
  QString SchemaName;  // "sh_computing_es_fsr"
  QString SystemName;  // "es_fsr"
};
// Codes of the kinds.
enum : int { kvEsFsrCode = 9, kvEsFsdCode = 10, kvEsFsapCode = 11, kvEsCalcCode = 14 };
// The four kinds in code order.
const TkvEsKindInfo* EsKinds(int& count);
// Null for any other code / system name.
const TkvEsKindInfo* FindEsKind(int code);
const TkvEsKindInfo* FindEsKindBySystem(const QString& systemName);

// The report order of all four kinds: DOCX allowed.
class TkvEsReport : public TkvReport {
  Q_GADGET
public:
  Q_INVOKABLE explicit TkvEsReport(TCollection* collection = nullptr);
};

// The result page as a table, for its export to Word and Excel: the column captions and
// one row per line of the page (texts may hold HTML).
struct TkvEsResultRows {
  QStringList Captions;
  QList<QStringList> Rows;
};

class T_kv_ExpertSystem : public TkvCalculation {
  Q_OBJECT
public:
  // owner: the calculation collection (or null in tests).
  T_kv_ExpertSystem(QObject* owner, const TkvEsKindInfo& kind);
  ~T_kv_ExpertSystem() override;

  const TkvEsKindInfo& Kind() const { return FKind; }
  const QString& SchemaName() const { return FKind.SchemaName; }
  const QString& SystemName() const { return FKind.SystemName; }
  // The open edit transaction; empty outside one.
  const QString& EditTid() const { return FEditTid; }

  TEsQuestion* CurrentQuestion() const { return FCurrentQuestion.get(); }
  TEsObjectParamTable* ObjectParams() const { return FObjectParams; }
  TEsQuestionResultTable* QuestionResults() const { return FQuestionResults; }
  TEsResultTable* Results() const { return FResults; }

  bool HasReportParam() const { return FHasReportParam; }
  kvInt ReportMode() const { return FReportMode; }
  // The row was not found, or it is held by an open server transaction.
  bool Unavailable() const { return FUnavailable; }
  bool HasNextQuestion() const { return FHasNextQuestion; }
  // "after_calc_mode" and "report_format", kept and written back as read.
  const QString& AfterCalcModeText() const { return FAfterCalcModeText; }
  void SetAfterCalcModeText(const QString& text) { FAfterCalcModeText = text; }
  const QString& ReportFormat() const { return FReportFormat; }
  void SetReportFormat(const QString& text) { FReportFormat = text; }

  // ---- TkvCalculation -------------------------------------------------------------
  void GetFileType(TkvCalcTypeInfo& info) override;
  void CancelEditOnServer(TkvQuery* query) override;
  void ClearData() override;
  void BeginEditOnServer(TkvQuery* query) override;
  void LoadData(TkvQuery* query) override;
  void SaveData(TkvQuery* query) override;
  void StartOnServer(TkvQuery* query) override;
  const QMetaObject* GetReportClass() override;
  bool QueryStatus(TkvQuery* query, int& status) override;

  // ---- own operations -------------------------------------------------------------
  // Inside the save transaction, after fn_calcs_commit; nothing here.
  virtual void AfterSaveOnServer(TkvQuery* query) {}
  virtual bool CanExport() const { return true; }
  // Status 3 or 4.
  virtual bool HasResultPage() const;
  // The result page; empty when there is none.
  virtual QString BuildResultHtml() = 0;
  // The same page as rows; none when there is no page.
  virtual TkvEsResultRows BuildResultRows() { return {}; }
  // The answered questions as one HTML page (the read-only "Вопросы" tab): question
  // texts kept as HTML, answers through GetAnswerHtml; empty without answered questions.
  QString BuildAnsweredQuestionsHtml() const;

  // Asks for the next question (with the tid while editing) on a query of its own;
  // true when one came. Main thread.
  bool NextQuestion();
  // fn_function_exec then fn_get_next_question on query; fills the current question and
  // its context; HasNextQuestion follows.
  bool FetchNextQuestion(TkvQuery* query, bool useTid);
  // Sends the answer to the current question (fn_quest_result_iu, inside the transaction).
  void AnswerQuestion(const QString& answer);
  // Moving through the answered questions; see the questioning rules.
  bool GotoPreviousQuestion();
  bool GotoNextQuestion();
  bool GotoQuestionResult(const QString& id);
  void CopyQuestionResult(TEsQuestionResult* result);
  int GetQuestionPosition(TEsQuestionResult* result) const;
  TEsQuestionResult* FindLastQuestionResult() const;
  TEsQuestionResult* FindQuestionResult(int number) const;

  // Copies the calculation into another kind on the server as "<name> (экспорт из
  // <own caption>)"; false for an empty target or no row back. Notification 10 with the
  // new id. Main thread.
  bool ExportToSystem(const QString& targetSystem);

  // ---- SQL steps (each on the given query) -------------------------------------------
  QString FillTemplate(const QString& text, bool useTid) const;
  QString FillValuesTemplate(const QString& text, const QString& values) const;
  QString FillTemplateTid(const QString& withoutTid, const QString& withTid, bool useTid) const;
  void BeginEditTransaction(TkvQuery* query);
  void CommitEditTransaction(TkvQuery* query);
  void RollbackEditTransaction(TkvQuery* query);
  void UpdateCalc(TkvQuery* query);
  void FindErrors(TkvQuery* query);
  void SetTableSQL(bool useTid);
  void LoadResultTable();

protected:
  TkvEsKindInfo FKind;
  QString FEditTid;
  std::unique_ptr<TEsQuestion> FCurrentQuestion;
  TEsObjectParamTable* FObjectParams = nullptr;        // child object
  TEsQuestionResultTable* FQuestionResults = nullptr;  // child object
  TEsResultTable* FResults = nullptr;                  // child object
  bool FHasReportParam = false;
  kvInt FReportMode;
  bool FUnavailable = false;
  bool FHasNextQuestion = false;
  QString FAfterCalcModeText;
  QString FReportFormat;
};

// Requirements, declaration and measures: the result tree as a page.
class T_kv_EsDocumentModel : public T_kv_ExpertSystem {
  Q_OBJECT
public:
  using T_kv_ExpertSystem::T_kv_ExpertSystem;
  QString BuildResultHtml() override;
  // "№" and "Текст": an item's number and title, a clause's number and its lines.
  TkvEsResultRows BuildResultRows() override;

protected:
  // The page's title and the lines of one cited clause.
  virtual QString PageTitle() const = 0;
  virtual void AddPartLines(QStringList& lines, T_kv_FSRStructurePart* part) const = 0;

private:
  void AddResultLines(QStringList& lines, TEsResult* result, const QString& number) const;
  void AddResultRows(TkvEsResultRows& rows, TEsResult* result, const QString& number) const;
};

class T_kv_EsFsrModel : public T_kv_EsDocumentModel {
  Q_OBJECT
public:
  explicit T_kv_EsFsrModel(QObject* owner = nullptr);

protected:
  QString PageTitle() const override;
  void AddPartLines(QStringList& lines, T_kv_FSRStructurePart* part) const override;
};

class T_kv_EsFsdModel : public T_kv_EsDocumentModel {
  Q_OBJECT
public:
  explicit T_kv_EsFsdModel(QObject* owner = nullptr);

protected:
  QString PageTitle() const override;
  void AddPartLines(QStringList& lines, T_kv_FSRStructurePart* part) const override;
};

class T_kv_EsFsapModel : public T_kv_EsDocumentModel {
  Q_OBJECT
public:
  explicit T_kv_EsFsapModel(QObject* owner = nullptr);

protected:
  QString PageTitle() const override;
  void AddPartLines(QStringList& lines, T_kv_FSRStructurePart* part) const override;
};

// The calculations kind: plain result rows, fixed after saving ("Зафиксировать"), no export
// into another kind.
class TkvEsCalcModel : public T_kv_ExpertSystem {
  Q_OBJECT
public:
  explicit TkvEsCalcModel(QObject* owner = nullptr);
  void AfterSaveOnServer(TkvQuery* query) override;
  bool CanExport() const override { return false; }
  bool HasResultPage() const override;
  void FillReportRequest(TkvReport* report) override;
  QString BuildResultHtml() override;
  // "Наименование" and "Значение": the kind of calculation, the document, the object's
  // parameters and the results.
  TkvEsResultRows BuildResultRows() override;

private:
  // The value of a fixed parameter, or "Нет данных".
  QString FixedParamValue(const QString& id);
};

// The calculation of a kind code (9, 10, 11, 14) with the owner; null for another code.
// What the kind registry's MakeCalculation calls.
T_kv_ExpertSystem* MakeEsCalculation(int code, QObject* owner);

// Stores a calculator's values in the knowledge base in one exchange: the configuration
// line (tid and system name NULL when empty), then a delete per non-empty name of
// namesToDelete (may be null), then a set per value item. Raises "Не указан идентификатор
// расчёта." for an empty calcId. Names and values reach the server whole.
void SaveCalculatorConfig(const QString& calcId, const QString& tid, const QString& systemName,
                          const QStringList* namesToDelete, const TkvDynArray& values);
