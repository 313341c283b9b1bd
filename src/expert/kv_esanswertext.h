#pragma once
// The text forms of an expert-system question's answer options and answers: the options
// list ("{"a, b", c}" or plain lines), the answer shown as text (the answered-questions
// table) and as HTML (the answered-questions page). Option texts and typed answers are
// the user's and the knowledge base's plain text: the HTML form escapes them.

#include <QString>
#include <QStringList>

// Fills list (cleared first) with the options, numbered from 1 in list order. A braced
// list without its closing "}" raises "Ошибка в исходных данных:\r\n" + the text.
void ParseAnswerOptions(const QString& text, QStringList& list);
QStringList ParseAnswerOptionsList(const QString& text);
// The parsed options, each followed by a line break.
QString AnswerOptionsToText(const QString& text);

// True for the two option types ("RADIO_GROUP", "CHECK_GROUP", ignoring case).
bool IsOptionAnswerType(const QString& type);
// The 1-based option numbers an option answer names ("{3,1}" or "2"), in answer order;
// items that are no number within 1..optionCount are dropped.
QList<int> AnswerOptionNumbers(const QString& answer, int optionCount);

// Option types: the texts of the chosen options joined by separator, in answer order;
// any other type: the answer itself.
QString FormatAnswerText(const QString& type, const QString& options, const QString& answer, const QString& separator);
// Option types: a disabled form with every option, the chosen ones checked and bold;
// any other type: the answer in bold.
QString FormatAnswerHtml(const QString& type, const QString& options, const QString& answer);
