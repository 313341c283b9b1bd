/*
 * Turns stored option lists and answers into text and HTML. ParseAnswerOptions is the base: it
 * splits the options and also the answer, which for option types is itself a list of numbers.
 * AnswerOptionNumbers keeps the numbers that fit the option count, and the two formatters use them
 * to pick texts or mark inputs. An unclosed braced list raises from the parser through these
 * callers.
 */
#include "expert/kv_esanswertext.h"

#include "platform/sysutils.h"
#include "ui/data/kv_htmlhelper.h"

namespace {

const QString kBadOptions = QStringLiteral("Ошибка в исходных данных:\r\n");

bool IsBlank(QChar c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; }
bool IsSeparator(QChar c) { return c == u',' || IsBlank(c); }

// Plain lines as a string list takes them: CR, LF or CR LF end a line, and a last line
// break adds no empty option.
void SplitLines(const QString& text, QStringList& list) {
  int start = 0;
  const int n = static_cast<int>(text.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    list.append(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) list.append(text.mid(start));
}

}  // namespace

// Leading apostrophes and blanks are skipped only to look for the brace; without one the whole
// text, those characters included, is split into lines. In {"a, b", c} the quotes protect the
// comma, so the options are "a, b" and "c", while {} gives none. Text after the closing brace is
// ignored.
void ParseAnswerOptions(const QString& text, QStringList& list) {
  list.clear();
  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n && (text[i] == u'\'' || IsBlank(text[i]))) ++i;
  if (i >= n || text[i] != u'{') {
    SplitLines(text, list);
    return;
  }
  while (i < n && (text[i] == u'{' || IsBlank(text[i]))) ++i;
  for (;;) {
    if (i >= n) throw Exception(kBadOptions + text);
    if (text[i] == u'}') return;
    if (text[i] == u'"') {
      // a quoted item ends at a quote that a separator, "}" or the end follows
      int j = i + 1;
      while (j < n && !(text[j] == u'"' && (j + 1 >= n || IsSeparator(text[j + 1]) || text[j + 1] == u'}'))) ++j;
      // A quote inside the item stays when other text follows it directly: "5"x" yields 5"x.
      list.append(text.mid(i + 1, j - i - 1));
      // Without an end quote the item runs to the end of the text, and the next round raises the
      // error.
      i = j < n ? j + 1 : n;
    } else {
      int j = i;
      while (j < n && !IsSeparator(text[j]) && text[j] != u'}') ++j;
      // Blanks separate just as commas do, so {a b} holds two options; an option with a space
      // needs quotes.
      list.append(text.mid(i, j - i));
      i = j;
    }
    while (i < n && IsSeparator(text[i])) ++i;
  }
}

QStringList ParseAnswerOptionsList(const QString& text) {
  QStringList list;
  ParseAnswerOptions(text, list);
  return list;
}

QString AnswerOptionsToText(const QString& text) {
  QString result;
  for (const QString& option : ParseAnswerOptionsList(text)) result += option + QStringLiteral("\r\n");
  return result;
}

bool IsOptionAnswerType(const QString& type) {
  return type.compare(QStringLiteral("RADIO_GROUP"), Qt::CaseInsensitive) == 0 ||
         type.compare(QStringLiteral("CHECK_GROUP"), Qt::CaseInsensitive) == 0;
}

QList<int> AnswerOptionNumbers(const QString& answer, int optionCount) {
  QList<int> numbers;
  for (const QString& item : ParseAnswerOptionsList(answer)) {
    bool ok = false;
    const int number = item.trimmed().toInt(&ok);
    // With two options {3,1} gives just 1, and {1,1} gives 1 twice, as repeats are kept.
    if (ok && number >= 1 && number <= optionCount) numbers.append(number);
  }
  return numbers;
}

QString FormatAnswerText(const QString& type, const QString& options, const QString& answer,
                         const QString& separator) {
  if (!IsOptionAnswerType(type)) return answer;
  const QStringList list = ParseAnswerOptionsList(options);
  QStringList chosen;
  // The numbers are already limited to 1 up to the list's size, so number - 1 is a valid index.
  for (int number : AnswerOptionNumbers(answer, static_cast<int>(list.size()))) chosen.append(list[number - 1]);
  return chosen.join(separator);
}

QString FormatAnswerHtml(const QString& type, const QString& options, const QString& answer) {
  if (!IsOptionAnswerType(type)) return QStringLiteral("<b>") + TextToHTML(answer) + QStringLiteral("</b>");
  const bool radio = type.compare(QStringLiteral("RADIO_GROUP"), Qt::CaseInsensitive) == 0;
  const QString input = radio ? QStringLiteral("<input type=\"radio\" disabled=\"disabled\"")
                              : QStringLiteral("<input type=\"checkbox\" disabled=\"disabled\"");
  const QStringList list = ParseAnswerOptionsList(options);
  const QList<int> chosen = AnswerOptionNumbers(answer, static_cast<int>(list.size()));
  QString html = QStringLiteral("<form>\r\n");
  for (int i = 0; i < list.size(); ++i) {
    const QString text = TextToHTML(list[i]);
    // Option numbers count from 1 while i starts at 0.
    if (chosen.contains(i + 1))
      html += input + QStringLiteral("checked=\"checked\"><b>") + text + QStringLiteral("</b></br>\r\n");
    else
      html += input + QStringLiteral(">") + text + QStringLiteral("</br>\r\n");
  }
  html += QStringLiteral("</form>\r\n");
  return html;
}
