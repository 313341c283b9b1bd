// An answer shown as text and HTML: the input is a type choice, the options text and the
// answer (separated by a zero byte). Nothing may crash, and no option text or typed
// answer may bring markup of its own into the page.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QString>
#include <QStringList>

#include "expert/kv_esanswertext.h"
#include "platform/sysutils.h"

namespace fuzz_es_answer_format {

// The page without the tags the formatter writes itself: no "<" or ">" may remain.
bool OnlyOwnTags(QString html) {
  for (const char* tag : {"<input type=\"radio\" disabled=\"disabled\"checked=\"checked\">",
                          "<input type=\"checkbox\" disabled=\"disabled\"checked=\"checked\">",
                          "<input type=\"radio\" disabled=\"disabled\">", "<input type=\"checkbox\" disabled=\"disabled\">",
                          "<form>", "</form>", "<b>", "</b>", "</br>", "<br>"})
    html.remove(QString::fromUtf8(tag));
  return !html.contains(u'<') && !html.contains(u'>');
}

void Exercise(const uint8_t* data, size_t size) {
  if (size == 0) return;
  static const char* const types[] = {"RADIO_GROUP", "CHECK_GROUP", "radio_group", "EDIT", "EDIT_DATE", "DYNAMIC_FORM"};
  const QString type = QString::fromLatin1(types[data[0] % 6]);
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const qsizetype zero = rest.indexOf('\0');
  const QString options = QString::fromUtf8(zero < 0 ? rest : rest.left(zero));
  const QString answer = zero < 0 ? QString() : QString::fromUtf8(rest.mid(zero + 1));
  QString html;
  QString text;
  try {
    html = FormatAnswerHtml(type, options, answer);
    text = FormatAnswerText(type, options, answer, QStringLiteral("; "));
  } catch (const Exception& e) {
    if (!e.Message().startsWith(QStringLiteral("Ошибка в исходных данных:\r\n"))) std::abort();
    return;
  }
  if (!OnlyOwnTags(html)) std::abort();
  if (!IsOptionAnswerType(type)) {
    if (text != answer) std::abort();
    return;
  }
  const QStringList list = ParseAnswerOptionsList(options);
  if (html.count(QStringLiteral("<input")) != list.size()) std::abort();
  // the chosen texts are options, as many as the answer names
  const QList<int> chosen = AnswerOptionNumbers(answer, static_cast<int>(list.size()));
  QStringList expected;
  for (int n : chosen) expected << list[n - 1];
  if (text != expected.join(QStringLiteral("; "))) std::abort();
}

}  // namespace fuzz_es_answer_format

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_es_answer_format::Exercise(data, size);
  return 0;
}
