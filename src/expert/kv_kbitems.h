#pragma once
// The labelled kinds of the knowledge base: environment variables and functions (with
// the data types and the call snippets the editors offer), the results of a function
// run, questions (with their answer types) and expert solutions.

#include <QString>
#include <QStringList>

#include "core/kv_nullable.h"
#include "expert/kv_kblabels.h"
#include "expert/kv_kbrows.h"

// ---------------------------------------------------------------- data types and snippets

struct TkvKBDataType {
  const char16_t* Name;
  const char16_t* Getter;
  const char16_t* Setter;
};
inline constexpr int KBDataTypeCount = 5;
extern const TkvKBDataType KBDataTypes[KBDataTypeCount];
inline const QString KBNullValue = QStringLiteral("NULL");
inline const QString KBVarName = QStringLiteral("$VAR_NAME$");
inline const QString KBIsDefinedSnippet = QStringLiteral("fn_is_deff('$VAR_NAME$')");
inline const QString KBDocPartSnippet = QStringLiteral("fn_get_doc_part('<документ>', '<часть>', '$VAR_NAME$')");

void FillDataTypes(QStringList* list);
// Twelve lines: getter and setter of each type, then the test and the document part;
// without arguments only each snippet's function name.
void FillFunctionSnippets(QStringList* list, bool withArguments);
QString SnippetFunctionName(const QString& snippet);

// ---------------------------------------------------------------- variables

class T_kv_Variable : public T_kv_LabelOwnedItem {
public:
  explicit T_kv_Variable(TCollection* collection = nullptr);
  QString DataType() const { return FDataType; }
  void SetDataType(const QString& type);
  QString GetName() const override { return FName; }
  QString GetDisplayName() const override { return FName; }
  void SetName(const QString& name) override;
  bool IdentityChanged() const { return FIdentityChanged; }
  void ClearIdentityChanged() { FIdentityChanged = false; }

  QString DefaultValue = KBNullValue;
  QString Description;
  kvDouble Sort;
  kvBool UsedInQuestions = true;
  kvBool UsedInSolutions = true;
  kvBool UserVisible = true;

  const TkvKBDataType* GetDataTypeEntry() const;
  QString FormatSnippet(const QString& snippet) const;
  QString IsDefinedSnippet() const { return FormatSnippet(KBIsDefinedSnippet); }
  QString GetterSnippet() const;
  QString SetterSnippet() const;

  void DoAssign(TkvDBItem* source) override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored rows), name, description, type, default (NULL marker as
  // SQL NULL), sort, visibility
  void WriteFields(TkvDBFields* fields) override;

private:
  QString FDataType;
  QString FName;
  bool FIdentityChanged = false;
};

class T_kv_VariableTable : public T_kv_LabelOwnedTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_VariableTable(QObject* owner = nullptr);
  T_kv_Variable* Variable(int index) const { return static_cast<T_kv_Variable*>(GetItem(index)); }
  void GetNames(QStringList* list) const;

protected:
  // A renamed or retyped variable makes the questions, solutions and functions reload.
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
};

// ---------------------------------------------------------------- functions

class TkvFunction : public T_kv_LabelOwnedItem {
public:
  explicit TkvFunction(TCollection* collection = nullptr);
  QString Name;
  QString Description;
  QString AlgIn;
  QString AlgExec;
  bool AlgInVerified = true;
  bool AlgExecVerified = true;
  bool InUse = false;
  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  void SetName(const QString& name) override;
  void DoAssign(TkvDBItem* source) override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, name, description, alg_in, alg_exec, then the id of a stored row
  void WriteFields(TkvDBFields* fields) override;
};

class TkvFunctionTable : public T_kv_LabelOwnedTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvFunctionTable(QObject* owner = nullptr);
  TkvFunction* FindFunction(const QString& name) const;
};

class TkvFunctionResult : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString FunctionID;
  bool IsAlgIn = false;
  QString ErrorCode;
  TkvFunction* GetFunction() const;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
};

class TkvFunctionResultTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvFunctionResultTable(QObject* owner = nullptr);
  TkvFunctionResult* Result(int index) const { return static_cast<TkvFunctionResult*>(GetItem(index)); }
  // Replaces the rows by the data set's remaining rows.
  void LoadRows(TkvDataSet* dataSet);
};

// ---------------------------------------------------------------- questions

struct TkvQuestionType {
  const char16_t* Code;
  const char16_t* Caption;
};
inline constexpr int QuestionTypeCount = 15;
// The fifteen types, then an entry with an empty code.
extern const TkvQuestionType QuestionTypes[QuestionTypeCount + 1];
void FillQuestionTypes(QStringList* list);
QString QuestionTypeCaption(const QString& code);
QString QuestionTypeBase(const QString& code);
QString QuestionTypeCondition(const QString& code);

class T_kv_KBQuestion : public T_kv_LabelOwnedItem {
public:
  explicit T_kv_KBQuestion(TCollection* collection = nullptr);
  QString Answer;
  QString AlgAnswers;
  QString AlgShow;
  QString QuestionType = QStringLiteral("EDIT");
  QString ErrorText;
  QString TextShow;
  QString AlgOut;
  QString AlgIn;
  kvDouble Sort;
  bool ShowVerified = true;
  bool AnswersVerified = true;
  bool InVerified = true;
  bool OutVerified = true;
  bool InUse = false;

  QString GetName() const override { return AlgShow; }
  QString GetDisplayName() const override { return AlgShow; }
  QString GetTypeCaption() const { return QuestionTypeCaption(QuestionType); }
  void Clear();
  bool IsEmpty() const { return AlgShow.isEmpty(); }
  void ReadNextQuestion(TkvDataSet* dataSet);
  void DoAssign(TkvDBItem* source) override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored rows), alg_in, alg_show, sort, type, alg_answers, alg_out
  void WriteFields(TkvDBFields* fields) override;
};

class T_kv_KBQuestionTable : public T_kv_LabelOwnedTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_KBQuestionTable(QObject* owner = nullptr);
  T_kv_KBQuestion* Question(int index) const { return static_cast<T_kv_KBQuestion*>(GetItem(index)); }
};

// ---------------------------------------------------------------- expert solutions

class T_kv_ExpertSolution : public T_kv_LabelOwnedItem {
public:
  explicit T_kv_ExpertSolution(TCollection* collection = nullptr);
  QString Description;
  QString AlgIn;
  QString AlgExec;
  QString AlgOut;
  bool InVerified = true;
  bool ExecVerified = true;
  bool OutVerified = true;
  bool InUse = false;
  QString GetName() const override { return Description; }
  QString GetDisplayName() const override { return Description; }
  void DoAssign(TkvDBItem* source) override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored rows), description, alg_in, alg_out, alg_exec
  void WriteFields(TkvDBFields* fields) override;
};

class T_kv_ExpertSolutionTable : public T_kv_LabelOwnedTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_ExpertSolutionTable(QObject* owner = nullptr);
  T_kv_ExpertSolution* Solution(int index) const { return static_cast<T_kv_ExpertSolution*>(GetItem(index)); }
};
