/*
 * Fills questions, answered questions and object parameters from data-set rows by fixed column
 * names, copies them between items and finds them in their tables. The question texts stay as
 * read, and the readable answer is formatted from type, options and answer on each call. Both
 * tables are read-only and share one linear search that returns the first match or null. Question
 * numbers are checked while a row loads, which the lookups by number build on.
 */
#include "expert/kv_esquestion.h"

#include "core/kv_convert.h"
#include "db/kv_dataset.h"
#include "db/kv_sqltemplate.h"
#include "expert/kv_esanswertext.h"
#include "platform/sysutils.h"

namespace {

const QString sBadNumber = QStringLiteral("Таблица пройденных вопросов содержит ошибочный номер вопроса ");

// A stored boolean in the forms the server and the knowledge base write.
bool ReadBoolText(const QString& text, bool& value) {
  // The value is written only when the answer is true; on unreadable text the caller's variable
  // stays as it was.
  const QString t = text.trimmed().toLower();
  if (t == u"true" || t == u"t") {
    value = true;
    return true;
  }
  if (t == u"false" || t == u"f") {
    value = false;
    return true;
  }
  // Any nonzero number counts as true: "1" and "-1" give true, "0" gives false.
  int number = 0;
  if (!TryTextToInt(t, number)) return false;
  value = number != 0;
  return true;
}

// The cast is unchecked, so T must be the item class the table creates.
template <class T>
T* FindRow(const TkvTable* table, const std::function<bool(T*)>& match) {
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* row = static_cast<T*>(table->GetItem(i));
    if (match(row)) return row;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- T_kv_Question

T_kv_Question::T_kv_Question(TCollection* collection)
    : TkvDBItem(collection), FCalcInfo(std::make_unique<TkvCalcInfo>()) {}

T_kv_Question::~T_kv_Question() = default;

// The ID is left alone here too; TEsQuestion::Clear resets it itself.
void T_kv_Question::Clear() {
  QuestionText.clear();
  Answer.clear();
  AnswerOptions.clear();
  QuestionType.clear();
}

QString T_kv_Question::GetAnswerText() const {
  return FormatAnswerText(QuestionType, AnswerOptions, Answer, QStringLiteral("; "));
}

QString T_kv_Question::GetAnswerHtml() const { return FormatAnswerHtml(QuestionType, AnswerOptions, Answer); }

// A source of another class is ignored without an error. Neither the ID nor the calculation
// context is copied, so a caller that needs the ID has to set it separately.
void T_kv_Question::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_Question*>(source);
  if (!other) return;
  Answer = other->Answer;
  AnswerOptions = other->AnswerOptions;
  QuestionText = other->QuestionText;
  QuestionType = other->QuestionType;
}

// ---------------------------------------------------------------- the current question

void TEsQuestion::Clear() {
  T_kv_Question::Clear();
  SetID(QString());
  Number = -1;
  PositionState = qpCurrent;
}

// Answer, Number and PositionState keep their former values. An object that last held an answered
// question therefore needs Clear first, or the old answer would stand beside the new question.
void TEsQuestion::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("out_id_question")));
  QuestionText = dataSet->GetString(QStringLiteral("out_alg_show"));
  AnswerOptions = dataSet->GetString(QStringLiteral("out_alg_answers"));
  QuestionType = dataSet->GetString(QStringLiteral("out_question_type"));
}

// ---------------------------------------------------------------- answered questions

void TEsQuestionResult::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Answer = dataSet->GetString(QStringLiteral("result"));
  QuestionType = dataSet->GetString(QStringLiteral("r_questions_type"));
  QuestionText = dataSet->GetString(QStringLiteral("r_text_show"));
  AnswerOptions = dataSet->GetString(QStringLiteral("r_text_answer"));
  Number = dataSet->GetInt(QStringLiteral("num"));
  CurrentType = dataSet->GetString(QStringLiteral("c_questions_type"));
  CurrentText = dataSet->GetString(QStringLiteral("c_text_show"));
  CurrentOptions = dataSet->GetString(QStringLiteral("c_text_answer"));
  // The check comes last, so the fields are already filled when it raises. A null number is
  // refused like 0 or a negative one.
  if (Number.IsNull() || Number.Value() < 1) throw Exception(sBadNumber + Number.ToText());
}

// From a plain T_kv_Question only the four base texts arrive; the number and the current forms
// then stay unchanged.
void TEsQuestionResult::DoAssign(TkvDBItem* source) {
  T_kv_Question::DoAssign(source);
  auto* other = dynamic_cast<TEsQuestionResult*>(source);
  if (!other) return;
  Number = other->Number;
  CurrentType = other->CurrentType;
  CurrentText = other->CurrentText;
  CurrentOptions = other->CurrentOptions;
}

TEsQuestionResultTable::TEsQuestionResultTable(QObject* owner)
    : TkvCalculationTable(owner, DefaultOptions, &kvMakeDBItem<TEsQuestionResult>) {
  SetReadOnly(true);
}

TEsQuestionResult* TEsQuestionResultTable::FindLast() const {
  TEsQuestionResult* last = nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    TEsQuestionResult* row = Result(i);
    // The rows need not be in number order. The strict comparison keeps the earlier row on a tie:
    // with 3, 7, 7 the second row wins.
    if (!last || row->Number.Value() > last->Number.Value()) last = row;
  }
  return last;
}

TEsQuestionResult* TEsQuestionResultTable::FindNumber(int n) const {
  // Loaded rows are numbered from 1, so a negative n cannot hide a real match; 0 simply finds none
  // of them and gives null.
  if (n < 0) return FindLast();
  return FindRow<TEsQuestionResult>(this, [n](TEsQuestionResult* row) { return row->Number.Value() == n; });
}

TEsQuestionResult* TEsQuestionResultTable::FindID(const QString& id) const {
  return FindRow<TEsQuestionResult>(
      this, [&id](TEsQuestionResult* row) { return row->GetID().compare(id, Qt::CaseInsensitive) == 0; });
}

// ---------------------------------------------------------------- object parameters

void TEsObjectParam::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TEsObjectParam*>(source);
  if (!other) return;
  Description = other->Description;
  Value = other->Value;
  DataType = other->DataType;
  UserVisible = other->UserVisible;
}

void TEsObjectParam::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Description = dataSet->GetString(QStringLiteral("description"));
  Value = dataSet->GetString(QStringLiteral("value"));
  DataType = dataSet->GetString(QStringLiteral("data_type"));
  UserVisible = dataSet->GetBool(QStringLiteral("user_visible"));
  // Only a parameter declared BOOLEAN is rewritten, so "t" and "1" end up as the same text. A
  // BOOLEAN value that cannot be read keeps its stored form, and a "1" of another type stays "1".
  bool flag = false;
  if (DataType.compare(QStringLiteral("BOOLEAN"), Qt::CaseInsensitive) == 0 && ReadBoolText(Value, flag))
    Value = BoolToText(flag);
}

TEsObjectParamTable::TEsObjectParamTable(QObject* owner)
    : TkvCalculationTable(owner, DefaultOptions, &kvMakeDBItem<TEsObjectParam>) {
  SetReadOnly(true);
}

// Null means that no row has this ID, which callers must tell apart from a parameter with an empty
// value.
TEsObjectParam* TEsObjectParamTable::FindParam(const QString& id) const {
  return FindRow<TEsObjectParam>(
      this, [&id](TEsObjectParam* row) { return row->GetID().compare(id, Qt::CaseInsensitive) == 0; });
}
