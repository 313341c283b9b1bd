// Answer options as the knowledge base stores them: nothing may crash, a refused list
// names the whole text, and options written back as a quoted list read back the same.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QString>
#include <QStringList>

#include "expert/kv_esanswertext.h"
#include "platform/sysutils.h"

namespace fuzz_es_answer_options {

void Exercise(const QString& text) {
  QStringList options;
  try {
    ParseAnswerOptions(text, options);
  } catch (const Exception& e) {
    if (e.Message() != QStringLiteral("Ошибка в исходных данных:\r\n") + text) std::abort();
    return;
  }
  // every option quoted, unless a quote in it could end the item early
  QStringList quoted;
  for (const QString& option : options) {
    if (option.contains(u'"')) return;
    quoted << u'"' + option + u'"';
  }
  const QString written = u'{' + quoted.join(u',') + u'}';
  if (ParseAnswerOptionsList(written) != options) std::abort();
  (void)AnswerOptionsToText(text);
}

}  // namespace fuzz_es_answer_options

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_es_answer_options::Exercise(
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return 0;
}
