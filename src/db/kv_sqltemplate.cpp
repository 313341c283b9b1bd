#include "db/kv_sqltemplate.h"

#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_dbitem.h"
#include "platform/sysutils.h"

namespace kv_sqltemplate_impl {

bool IsNameChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool ContainsVariable(const QString& text, const QString& variable) {
  return text.contains(variable, Qt::CaseInsensitive);
}

// Shared tail of the row statement builders: "$VALUES$" when the text has it, else the
// text's one "%s".
QString FillValuesOrFormat(const QString& text, const QString& values) {
  if (ContainsVariable(text, sqlvValues)) return ReplaceSQLVariable(text, sqlvValues, values);
  return Format(text, {values});
}

}  // namespace kv_sqltemplate_impl

QString ReplaceSQLVariable(const QString& sqlTemplate, const QString& variable, const QString& value, bool quote,
                           bool nullIfEmpty) {
  if (variable.isEmpty()) return sqlTemplate;
  QString v = value;
  if (v.isEmpty() && nullIfEmpty) {
    v = sqlNull;
    quote = false;
  }
  if (quote) v = QuoteSQLString(v);
  QString result = sqlTemplate;
  result.replace(variable, v, Qt::CaseInsensitive);
  return result;
}

void ReplaceInterfaceID(QString& text, const QString& interfaceID) {
  text = ReplaceSQLVariable(text, sqlvInterfID, interfaceID);
}

QString SQLVariableValue(const QStringList& list, const QString& name) {
  for (const QString& line : list) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
  }
  return QString();
}

TSQLTemplateParser::TSQLTemplateParser(const QString& sqlTemplate) : FTemplate(sqlTemplate) {}

void TSQLTemplateParser::RaiseVariable() const {
  throw Exception(Format(sqlsUnknownVariable, {FVariable}) + QStringLiteral("\r\n\r\n") + FTemplate);
}

bool TSQLTemplateParser::Next() {
  using kv_sqltemplate_impl::IsNameChar;
  if (Pending()) RaiseVariable();
  if (FDone) return false;
  const qsizetype len = FTemplate.size();
  qsizetype search = FPos;
  for (;;) {
    const qsizetype start = FTemplate.indexOf(QLatin1Char('$'), search);
    qsizetype end = start + 1;
    while (start >= 0 && end < len && IsNameChar(FTemplate[end])) ++end;
    if (start < 0 || end >= len) {
      // no further variable: the rest is plain text
      FResult += QStringView(FTemplate).mid(FPos);
      FPos = len;
      FDone = true;
      return false;
    }
    if (FTemplate[end] != QLatin1Char('$')) {
      search = end;  // "$5.00" and the like
      continue;
    }
    if (end == start + 1) {
      search = end + 1;  // "$$" stays in the text
      continue;
    }
    FResult += QStringView(FTemplate).mid(FPos, start - FPos);
    FVariable = FTemplate.mid(start, end - start + 1);
    FPos = end + 1;
    return true;
  }
}

void TSQLTemplateParser::Replace(const QString& value) {
  if (!Pending()) return;
  if (value.isEmpty()) RaiseVariable();
  FResult += value;
  FVariable.clear();
}

bool TSQLTemplateParser::ReplaceFrom(const QStringList* list) {
  if (!Pending() || !list) return false;
  const QString value = SQLVariableValue(*list, FVariable);
  if (value.isEmpty()) return false;
  Replace(value);
  return true;
}

QString TSQLTemplateParser::GetResult() const {
  if (Pending()) RaiseVariable();
  // a walk stopped early still gives the whole statement, never a cut one
  if (!FDone) return FResult + FTemplate.mid(FPos);
  return FResult;
}

QString BuildInsertSQL(const QString& tableName, const QString& sqlTemplate, const TkvDBFields* fields) {
  using namespace kv_sqltemplate_impl;
  if (sqlTemplate.isEmpty()) throw Exception(sqlsNoInsertSQL);
  if (!fields) return QString();
  QString text = sqlTemplate;
  if (!tableName.isEmpty()) text = ReplaceSQLVariable(text, sqlvTable, tableName);
  if (ContainsVariable(text, sqlvNames)) text = ReplaceSQLVariable(text, sqlvNames, fields->GetNamesText());
  return FillValuesOrFormat(text, fields->GetValuesText());
}

QString BuildUpdateSQLForID(const QString& tableName, const QString& sqlTemplate, const QString& itemID,
                            const TkvDBFields* fields) {
  using namespace kv_sqltemplate_impl;
  if (sqlTemplate.isEmpty()) throw Exception(sqlsNoUpdateSQL);
  if (!fields) return QString();
  QString text = sqlTemplate;
  if (!tableName.isEmpty()) text = ReplaceSQLVariable(text, sqlvTable, tableName);
  if (ContainsVariable(text, sqlvItemID)) text = ReplaceSQLVariable(text, sqlvItemID, itemID);
  return FillValuesOrFormat(text, fields->GetValuesText());
}

QString BuildDeleteSQLForID(const QString& tableName, const QString& sqlTemplate, const QString& itemID) {
  using namespace kv_sqltemplate_impl;
  if (sqlTemplate.isEmpty()) throw Exception(sqlsNoDeleteSQL);
  if (itemID.isEmpty()) return QString();
  QString text = sqlTemplate;
  if (!tableName.isEmpty()) text = ReplaceSQLVariable(text, sqlvTable, tableName);
  if (ContainsVariable(text, sqlvItemID)) return ReplaceSQLVariable(text, sqlvItemID, itemID);
  return Format(text, {itemID});
}

QString BuildUpdateSQL(const QString& tableName, const QString& sqlTemplate, TkvDBItem* item,
                       const TkvDBFields* fields) {
  if (sqlTemplate.isEmpty()) throw Exception(sqlsNoUpdateSQL);
  return BuildUpdateSQLForID(tableName, sqlTemplate, item && fields ? item->GetID() : QString(), fields);
}

QString BuildDeleteSQL(const QString& tableName, const QString& sqlTemplate, TkvDBItem* item) {
  if (sqlTemplate.isEmpty()) throw Exception(sqlsNoDeleteSQL);
  return BuildDeleteSQLForID(tableName, sqlTemplate, item ? item->GetID() : QString());
}
