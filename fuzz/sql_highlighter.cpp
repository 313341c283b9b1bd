// The SQL highlighter's scanner over arbitrary UTF-8: every line is cut into tokens that
// follow each other without gaps, cover the line and end once; the range stays one of
// the four; the lines double as function templates and variable names (a faulty
// template raises the system's exception and nothing else).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

#include "platform/sysutils.h"
#include "ui/kv_sqlhighlighter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QStringList lines = text.split(QLatin1Char('\n'));

  T_kv_SQLHighlighter h;
  h.SetVarNamesExArgName(QStringLiteral("$VAR_NAME$"));
  try {
    h.SetFunctionNames(lines.mid(0, 16));
  } catch (const Exception&) {
    if (h.FunctionNames().size() >= qMin<qsizetype>(lines.size(), 16)) abort();
  }
  h.SetVariableNamesEx(lines.mid(0, 64));
  h.SetTableNames(lines.mid(0, 8));

  T_kv_SQLHighlighter::TRangeState range = T_kv_SQLHighlighter::rsUnknown;
  for (const QString& line : lines) {
    h.SetLine(line, range);
    int at = 0;
    for (h.Next(); !h.GetEol(); h.Next()) {
      if (h.GetTokenPos() != at || h.GetTokenLen() <= 0) abort();
      if (h.GetTokenID() == T_kv_SQLHighlighter::tkNull || h.GetTokenKind() < 0 ||
          h.GetTokenKind() >= T_kv_SQLHighlighter::tkTokenKindCount)
        abort();
      at += h.GetTokenLen();
      if (at > line.size()) abort();
    }
    if (at != line.size()) abort();
    range = h.GetRange();
    if (range < T_kv_SQLHighlighter::rsUnknown || range > T_kv_SQLHighlighter::rsConditionalComment) abort();
  }
  return 0;
}
