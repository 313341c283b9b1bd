#pragma once
// The questions of an expert-system calculation: a question as four texts with its
// calculation context, the question the user is looking at, the answered questions and
// the object parameters the server has set. The answer texts themselves are formed by
// kv_esanswertext.h.

#include <QString>

#include <memory>

#include "calc/kv_calcinfo.h"
#include "calc/kv_calculationtable.h"
#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"

class TkvDataSet;

// A question as texts: question HTML, type keyword (with an optional ":" restriction),
// answer options and answer. The context record is owned and survives Clear.
class T_kv_Question : public TkvDBItem {
public:
  explicit T_kv_Question(TCollection* collection = nullptr);
  ~T_kv_Question() override;

  TkvCalcInfo* CalcInfo() const { return FCalcInfo.get(); }
  QString Answer;
  QString AnswerOptions;
  QString QuestionText;  // HTML
  QString QuestionType;

  // Empties the four texts (the context stays).
  virtual void Clear();
  virtual bool IsEmpty() const { return QuestionText.isEmpty(); }

  // FormatAnswerText with "; " (the answered-questions grid).
  QString GetAnswerText() const;
  // FormatAnswerHtml (the answered-questions page); option texts and typed answers escaped.
  QString GetAnswerHtml() const;

  QString GetName() const override { return QuestionText; }
  QString GetDisplayName() const override { return QuestionText; }
  void DoAssign(TkvDBItem* source) override;

private:
  std::unique_ptr<TkvCalcInfo> FCalcInfo;
};

// Position states of the question shown (TEsQuestion::PositionState).
enum : int {
  qpCurrent = 0,   // the server's current, unanswered question
  qpFirst = 1,     // answered question number 1
  qpLast = 2,      // the answered question with the greatest number
  qpAnswered = 3,  // any other answered question
};

// The question the user is looking at: the server's current one, or a copy of an
// answered one while the user moves back through them.
class TEsQuestion : public T_kv_Question {
public:
  using T_kv_Question::T_kv_Question;
  int PositionState = qpCurrent;
  int Number = -1;  // -1 for the current question

  void Clear() override;
  // "out_id_question", "out_alg_show", "out_alg_answers", "out_question_type".
  void LoadFromDataSet(TkvDataSet* dataSet) override;
};

// One answered question, a row of vw_kv_quest_result_c/_t.
class TEsQuestionResult : public T_kv_Question {
public:
  using T_kv_Question::T_kv_Question;
  kvInt Number;  // "num", from 1
  // The knowledge base's present form of the question, as read.
  QString CurrentType;     // "c_questions_type"
  QString CurrentText;     // "c_text_show"
  QString CurrentOptions;  // "c_text_answer"

  // Raises "Таблица пройденных вопросов содержит ошибочный номер вопроса N" for num < 1.
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  void DoAssign(TkvDBItem* source) override;
};

class TEsQuestionResultTable : public TkvCalculationTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TEsQuestionResultTable(QObject* owner = nullptr);
  TEsQuestionResult* Result(int index) const { return static_cast<TEsQuestionResult*>(GetItem(index)); }
  // The greatest number (the first of equal ones); null for an empty table.
  TEsQuestionResult* FindLast() const;
  // The first with number n; a negative n gives FindLast.
  TEsQuestionResult* FindNumber(int n) const;
  TEsQuestionResult* FindID(const QString& id) const;
};

// An object parameter the expert system has set.
class TEsObjectParam : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Description;
  QString Value;     // "Да"/"Нет" for a BOOLEAN that reads as one
  QString DataType;
  bool UserVisible = true;

  QString GetName() const override { return Description; }
  QString GetDisplayName() const override { return Description; }
  void DoAssign(TkvDBItem* source) override;
  // "id", "description", "value", "data_type", "user_visible".
  void LoadFromDataSet(TkvDataSet* dataSet) override;
};

class TEsObjectParamTable : public TkvCalculationTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TEsObjectParamTable(QObject* owner = nullptr);
  TEsObjectParam* Param(int index) const { return static_cast<TEsObjectParam*>(GetItem(index)); }
  TEsObjectParam* FindParam(const QString& id) const;
};

// Object parameters with a fixed meaning.
inline const QString kvEsParamReportMode = QStringLiteral("e59e30ef-ae52-41f2-b4fd-e6b4e9351096");
inline const QString kvEsParamCalcKind = QStringLiteral("5fbf88c4-c721-4ffd-80af-40233c36273e");
inline const QString kvEsParamNormDocument = QStringLiteral("f4d9a3c9-6ce2-42f3-8490-de56f26f74d6");
