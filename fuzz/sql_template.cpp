// SQL templates from arbitrary UTF-8: filling variables never crashes or hangs, and a
// walk that puts every variable back in place gives the template unchanged.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

#include "db/kv_dbfields.h"
#include "db/kv_sqltemplate.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString tmpl = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

  static const QString names[] = {sqlvUserID, sqlvValues, sqlvTable, sqlvInterfID, QStringLiteral("$")};
  for (const QString& name : names) {
    const QString same = ReplaceSQLVariable(tmpl, name, name);
    if (same.compare(tmpl, Qt::CaseInsensitive) != 0) abort();
    ReplaceSQLVariable(tmpl, name, QStringLiteral("O'Brien\\"), true);
    ReplaceSQLVariable(tmpl, name, QString(), true, true);
  }

  // identity walk
  {
    TSQLTemplateParser p(tmpl);
    int count = 0;
    while (p.Next()) {
      const QString v = p.Variable();
      if (v.size() < 3 || !v.startsWith(QLatin1Char('$')) || !v.endsWith(QLatin1Char('$'))) abort();
      p.Replace(v);
      if (++count > tmpl.size()) abort();
    }
    if (p.GetResult() != tmpl) abort();
  }

  // filling from a list; unknown variables raise the system's exception
  try {
    const QStringList list = {QStringLiteral("$USER_ID$=u"), QStringLiteral("$a$=1"), QStringLiteral("$B$=")};
    TSQLTemplateParser p(tmpl);
    while (p.Next()) p.ReplaceFrom(list);
    p.GetResult();
  } catch (const Exception&) {
  }

  try {
    TkvDBFields f;
    f.SetText(QStringLiteral("a"), tmpl.left(20));
    f.SetInteger(QStringLiteral("b"), kvInt(1));
    BuildInsertSQL(QStringLiteral("t"), tmpl, &f);
  } catch (const Exception&) {
  }
  try {
    BuildDeleteSQLForID(QStringLiteral("t"), tmpl, QStringLiteral("7"));
  } catch (const Exception&) {
  }
  return 0;
}
