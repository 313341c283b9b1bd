/*
 * Turns SQL templates into finished statement texts. The row builders at the end replace the table
 * and field names by plain text replacement, then put in the id and the values. Row ids take
 * another path: a small lexer follows quotes, comments and dollar-quoted strings up to the
 * variable, and IDSpan picks the form of the id from the state found there. TSQLTemplateParser
 * uses the same lexer in a single left-to-right walk, so text already put in is never scanned for
 * variables. A variable must be filled before the walk goes on, unless it proves to be the tag of
 * a dollar-quoted string.
 */
#include "db/kv_sqltemplate.h"

#include "core/kv_textutils.h"

#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_dbitem.h"
#include "platform/sysutils.h"

namespace kv_sqltemplate_impl {

// ASCII only, unlike QChar::isLetterOrNumber: a Cyrillic letter ends a name here.
bool IsNameChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// The form of this program's variables: upper-case letters, digits and underscores.
bool IsUpperName(QStringView name) {
  if (name.isEmpty()) return false;
  for (QChar c : name) {
    const char16_t u = c.unicode();
    if (!((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_')) return false;
  }
  return true;
}

// There is no length limit and leading zeros pass, so "007" goes into plain text as 007. The empty
// text is not a number, which leaves the empty id to the NULL case of IDSpan.
bool IsDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c.unicode() < u'0' || c.unicode() > u'9') return false;
  return true;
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

// text[start] is '$'. When a dollar-quoted string opens there, the index after its
// closing tag; otherwise -1. Upper-case tags have the variables' form: they count only
// when upperToo.
qsizetype DollarQuoteEnd(const QString& text, qsizetype start, bool upperToo) {
  // Worked example: in "$t$ab$t$" with start 0 the opening tag ends at 2, the search from 3 finds
  // the twin at 5, and the result is 5 + 3 = 8.
  const qsizetype len = text.size();
  if (start > 0 && IsNameChar(text[start - 1])) return -1;  // "a$b$" is one identifier
  qsizetype end = start + 1;
  while (end < len && IsNameChar(text[end])) ++end;
  if (end >= len || text[end] != QLatin1Char('$')) return -1;
  const QStringView name = QStringView(text).mid(start + 1, end - start - 1);
  if (!name.isEmpty() && name.front().isDigit()) return -1;  // "$1" is a parameter
  if (!upperToo && IsUpperName(name)) return -1;
  const QStringView tag = QStringView(text).mid(start, end - start + 1);
  // Searching from end + 1 keeps the opening tag from matching itself. The comparison is
  // case-sensitive, so "$a$" is not closed by "$A$".
  const qsizetype close = text.indexOf(tag, end + 1);
  return close < 0 ? -1 : close + tag.size();
}

// The caller must pass i < text.size(). State describes the place before text[i] on entry and the
// place before the returned index on return, so a caller may read it between steps to learn what
// surrounds the next character.
qsizetype TSQLLexer::Step(const QString& text, qsizetype i) {
  const qsizetype len = text.size();
  const QChar c = text[i];
  const QChar next = i + 1 < len ? text[i + 1] : QChar();
  switch (State) {
    case Plain:
      if (c == QLatin1Char('\'')) {
        // The E counts as an escape prefix only when it stands alone: in "E'a" it does, in
        // "typeE'a" it is the end of a name. LiteralStart points at the quote, not at the E.
        const bool escaped = i > 0 && (text[i - 1] == QLatin1Char('E') || text[i - 1] == QLatin1Char('e')) &&
                             (i < 2 || !IsNameChar(text[i - 2]));
        State = escaped ? EQuote : Quote;
        LiteralStart = i;
        return i + 1;
      }
      if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        State = LineComment;
        return i + 2;
      }
      if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        State = BlockComment;
        Depth = 1;
        return i + 2;
      }
      if (c == QLatin1Char('$')) {
        // Upper-case tags are not stepped over here, because "$VALUES$" may be a variable that the
        // caller still has to see.
        const qsizetype end = DollarQuoteEnd(text, i, false);
        if (end >= 0) return end;
        return next == QLatin1Char('$') ? i + 2 : i + 1;  // a lone "$$" stays text
      }
      return i + 1;
    case Quote:
    case EQuote:
      // A backslash takes the next character with it, so \' does not end the literal. At the end
      // of the text the result may lie one past the size; the callers loop on i < len and copy
      // from their own position, so this does no harm.
      if (State == EQuote && c == QLatin1Char('\\')) return i + 2;
      if (c == QLatin1Char('\'')) {
        // A doubled quote is one quote character inside the literal, and the state stays as it is.
        if (next == QLatin1Char('\'')) return i + 2;
        State = Plain;
      }
      return i + 1;
    case LineComment:
      if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) State = Plain;
      return i + 1;
    case BlockComment:
      if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        ++Depth;
        return i + 2;
      }
      if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
        if (--Depth == 0) State = Plain;
        return i + 2;
      }
      return i + 1;
  }
  return i + 1;
}

// The id where a variable stands at text[start, end): Text replaces text[From, To),
// which takes in the template's quotes when they enclose just the variable.
struct TIDSpan {
  qsizetype From;
  qsizetype To;
  QString Text;
};

// The span widens over the quotes only when the variable fills the whole literal. In
// "id='$ITEM_ID$'" the quote is at 3, the variable covers 4 to 13 and text[13] is the closing
// quote, so [3, 14) is replaced. If another quote follows text[13], the two are an escaped quote
// and the literal goes on, so the last case applies. Literals with the E prefix always go to the
// last case.
TIDSpan IDSpan(const QString& text, qsizetype start, qsizetype end, const TSQLLexer& lexer, const QString& id) {
  const qsizetype len = text.size();
  if (lexer.State == TSQLLexer::Quote && lexer.LiteralStart == start - 1 && end < len &&
      text[end] == QLatin1Char('\'') && !(end + 1 < len && text[end + 1] == QLatin1Char('\'')))
    return {start - 1, end + 1, SQLTextLiteral(id)};
  if (lexer.State == TSQLLexer::Plain)
    return {start, end, id.isEmpty() ? sqlNull : IsDigits(id) ? id : QuoteSQLString(id)};
  // inside a longer literal or a comment nothing may end it
  if (!id.isEmpty() && !IsCheckedSQLID(id)) throw Exception(Format(sqlsBadItemID, {id}));
  return {start, end, id};
}

// ReplaceSQLID; forFormat doubles the percent signs of what it puts in, so that a
// Format run afterwards leaves the id as it was.
QString ReplaceIDs(const QString& sqlTemplate, const QString& variable, const QString& id, bool forFormat) {
  // An empty variable would match at every index without moving i, and the loop would never end.
  if (variable.isEmpty()) return sqlTemplate;
  TSQLLexer lexer;
  QString result;
  const qsizetype len = sqlTemplate.size();
  qsizetype pos = 0;
  qsizetype i = 0;
  while (i < len) {
    // The match is tried only where the lexer stops. It steps over a whole dollar-quoted string at
    // once, so a variable inside one is not replaced.
    if (!QStringView(sqlTemplate).mid(i).startsWith(variable, Qt::CaseInsensitive)) {
      i = lexer.Step(sqlTemplate, i);
      continue;
    }
    TIDSpan span = IDSpan(sqlTemplate, i, i + variable.size(), lexer, id);
    if (span.From < i) lexer.State = TSQLLexer::Plain;  // the literal took the closing quote
    if (forFormat) span.Text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    result += QStringView(sqlTemplate).mid(pos, span.From - pos);
    result += span.Text;
    pos = i = span.To;
  }
  result += QStringView(sqlTemplate).mid(pos);
  return result;
}

// The id and the values of an update in one pass, so that neither is searched for the
// other's variable.
QString FillIDAndValues(const QString& text, const QString& id, const QString& values) {
  // With no "$VALUES$" the values go in through "%s". The id goes in first, with its percent signs
  // doubled, because Format reads the text afterwards: a%b is put in as a%%b and comes out as a%b.
  if (!ContainsVariable(text, sqlvValues)) return Format(ReplaceIDs(text, sqlvItemID, id, true), {values});
  // The parser's Replace raises on an empty value, so empty values are taken out by plain
  // replacement before the id goes in.
  if (values.isEmpty()) return ReplaceIDs(ReplaceSQLVariable(text, sqlvValues, values), sqlvItemID, id, false);
  TSQLTemplateParser parser(text);
  while (parser.Next()) {
    const QString variable = parser.Variable();
    if (variable.compare(sqlvItemID, Qt::CaseInsensitive) == 0)
      parser.ReplaceID(id);
    else if (variable.compare(sqlvValues, Qt::CaseInsensitive) == 0)
      parser.Replace(values);
    else
      parser.Replace(variable);  // not this builder's
  }
  return parser.GetResult();
}

}  // namespace kv_sqltemplate_impl

QString ReplaceSQLVariable(const QString& sqlTemplate, const QString& variable, const QString& value, bool quote,
                           bool nullIfEmpty) {
  if (variable.isEmpty()) return sqlTemplate;
  QString v = value;
  // NULL must stay a keyword, so quoting is switched off; otherwise the column would get the text
  // 'NULL'.
  if (v.isEmpty() && nullIfEmpty) {
    v = sqlNull;
    quote = false;
  }
  if (quote) v = QuoteSQLString(v);
  QString result = sqlTemplate;
  result.replace(variable, v, Qt::CaseInsensitive);
  return result;
}

// TSQLTemplateParser reacts only to dollar signs and never stops at "%INTERF_ID%", so a template
// with this variable needs this separate call.
void ReplaceInterfaceID(QString& text, const QString& interfaceID) {
  text = ReplaceSQLID(text, sqlvInterfID, interfaceID);
}

// Such an id holds no quote, backslash, line break, slash or asterisk, so it can end neither a
// literal nor a comment it is put into. The empty id is not a checked one; callers that allow it
// test for it themselves.
bool IsCheckedSQLID(const QString& id) {
  if (id.isEmpty()) return false;
  for (QChar c : id) {
    const char16_t u = c.unicode();
    if (!(kv_sqltemplate_impl::IsNameChar(c) || u == u'-')) return false;
  }
  return true;
}

QString ReplaceSQLID(const QString& sqlTemplate, const QString& variable, const QString& id) {
  return kv_sqltemplate_impl::ReplaceIDs(sqlTemplate, variable, id, false);
}

QString FormatSQLID(const QString& sqlTemplate, const QString& id) {
  using namespace kv_sqltemplate_impl;
  TSQLLexer lexer;
  const qsizetype len = sqlTemplate.size();
  qsizetype i = 0;
  while (i < len) {
    if (sqlTemplate[i] == QLatin1Char('%') && i + 1 < len) {
      const QChar next = sqlTemplate[i + 1];
      // "%%" is a percent sign for Format, not the start of a placeholder: in "%%s" the s is plain
      // text.
      if (next == QLatin1Char('%')) {
        i += 2;
        continue;
      }
      if (next == QLatin1Char('s') || next == QLatin1Char('S')) {
        const TIDSpan span = IDSpan(sqlTemplate, i, i + 2, lexer, id);
        // The template's quotes are cut out together with the placeholder and a bare "%s" takes
        // their place, so "id='%s'" becomes "id=%s" and the finished literal brings its own
        // quotes. The id is passed as an argument, so its percent signs are not read as format
        // text.
        return Format(sqlTemplate.left(span.From) + QStringLiteral("%s") + sqlTemplate.mid(span.To), {span.Text});
      }
    }
    i = lexer.Step(sqlTemplate, i);
  }
  // no plain "%s" ("%0:s" and the like): where it stands is not known, so only a checked id
  if (!id.isEmpty() && !IsCheckedSQLID(id)) throw Exception(Format(sqlsBadItemID, {id}));
  return Format(sqlTemplate, {id});
}

QString SQLVariableValue(const QStringList& list, const QString& name) {
  return NameValueOf(list, name);
}

TSQLTemplateParser::TSQLTemplateParser(const QString& sqlTemplate) : FTemplate(sqlTemplate) {}

void TSQLTemplateParser::RaiseVariable() const {
  throw Exception(Format(sqlsUnknownVariable, {FVariable}) + QStringLiteral("\r\n\r\n") + FTemplate);
}

qsizetype TSQLTemplateParser::PendingDollarQuoteEnd() const {
  using namespace kv_sqltemplate_impl;
  // Inside a literal or a comment a dollar sign opens nothing. The lexer has not moved over the
  // variable, so State still describes the place where it starts.
  if (FLexer.State != TSQLLexer::Plain) return -1;
  return DollarQuoteEnd(FTemplate, FVarStart, true);
}

bool TSQLTemplateParser::Next() {
  using namespace kv_sqltemplate_impl;
  // The variable of the last call was left unfilled. This is an error unless the same tag follows
  // later in plain text, in which case the whole dollar-quoted string is copied as it is.
  if (Pending()) {
    const qsizetype end = PendingDollarQuoteEnd();
    if (end < 0) RaiseVariable();
    // nobody fills it and its twin follows: it opens a dollar-quoted string
    FResult += QStringView(FTemplate).mid(FVarStart, end - FVarStart);
    FPos = end;
    FVariable.clear();
  }
  if (FDone) return false;
  const qsizetype len = FTemplate.size();
  qsizetype i = FPos;
  while (i < len) {
    if (FTemplate[i] == QLatin1Char('$')) {
      qsizetype end = i + 1;
      while (end < len && IsNameChar(FTemplate[end])) ++end;
      const bool closed = end < len && FTemplate[end] == QLatin1Char('$');
      if (closed && end > i + 1) {
        // In plain text a tag such as "$fn$" with a later twin is left to the lexer, which steps
        // over the string. Without a twin, or inside a literal, it is reported as a variable like
        // an upper-case one.
        const bool dollarQuote = FLexer.State == TSQLLexer::Plain &&
                                 !IsUpperName(QStringView(FTemplate).mid(i + 1, end - i - 1)) &&
                                 DollarQuoteEnd(FTemplate, i, false) >= 0;
        if (!dollarQuote) {
          // FResult gets the text before the variable and FPos moves behind it, but the lexer
          // stays in front. Whatever replaces the variable is not lexed, so quotes in a value do
          // not change the state for the rest of the template.
          FResult += QStringView(FTemplate).mid(FPos, i - FPos);
          FVariable = FTemplate.mid(i, end - i + 1);
          FVarStart = i;
          FPos = end + 1;
          return true;
        }
      } else if (FLexer.State != TSQLLexer::Plain) {
        i = closed ? end + 1 : end;  // "$$" and "$5.00" in literals and comments
        continue;
      }
    }
    i = FLexer.Step(FTemplate, i);  // steps over a whole dollar-quoted string
  }
  FResult += QStringView(FTemplate).mid(FPos);
  FPos = len;
  FDone = true;
  return false;
}

// An empty value counts as an unknown variable and raises. Use ReplaceID where empty is allowed:
// it gives '' or NULL.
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

void TSQLTemplateParser::ReplaceID(const QString& id) {
  using namespace kv_sqltemplate_impl;
  if (!Pending()) return;
  // FPos is the index just behind the variable, as Next left it.
  const TIDSpan span = IDSpan(FTemplate, FVarStart, FPos, FLexer, id);
  if (span.From < FVarStart) {
    // Next has already copied the opening quote to FResult, and the literal from IDSpan brings its
    // own. The closing quote is skipped through FPos, so the lexer has to be set back to plain
    // text by hand.
    FResult.chop(FVarStart - span.From);  // the template's opening quote
    FLexer.State = TSQLLexer::Plain;
  }
  FResult += span.Text;
  FPos = span.To;
  FVariable.clear();
}

QString TSQLTemplateParser::GetResult() const {
  if (Pending()) {
    // The method is const and cannot move on, so when the pending variable opens a dollar-quoted
    // string, the rest of the template is added unchanged from there.
    if (PendingDollarQuoteEnd() < 0) RaiseVariable();
    return FResult + FTemplate.mid(FVarStart);
  }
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
  // The names text is built only when the template asks for it. With an empty table name "$TABLE$"
  // stays in the result.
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
  return FillIDAndValues(text, itemID, fields->GetValuesText());
}

QString BuildDeleteSQLForID(const QString& tableName, const QString& sqlTemplate, const QString& itemID) {
  using namespace kv_sqltemplate_impl;
  if (sqlTemplate.isEmpty()) throw Exception(sqlsNoDeleteSQL);
  // Without this return an empty id would give a statement comparing with NULL or ''; callers get
  // no statement at all instead.
  if (itemID.isEmpty()) return QString();
  QString text = sqlTemplate;
  if (!tableName.isEmpty()) text = ReplaceSQLVariable(text, sqlvTable, tableName);
  if (ContainsVariable(text, sqlvItemID)) return ReplaceSQLID(text, sqlvItemID, itemID);
  return FormatSQLID(text, itemID);
}

QString BuildUpdateSQL(const QString& tableName, const QString& sqlTemplate, TkvDBItem* item,
                       const TkvDBFields* fields) {
  if (sqlTemplate.isEmpty()) throw Exception(sqlsNoUpdateSQL);
  // A missing row gives the empty id, which goes in as NULL or ''. With no fields the row is not
  // asked for its id, since the result is empty anyway.
  return BuildUpdateSQLForID(tableName, sqlTemplate, item && fields ? item->GetID() : QString(), fields);
}

QString BuildDeleteSQL(const QString& tableName, const QString& sqlTemplate, TkvDBItem* item) {
  if (sqlTemplate.isEmpty()) throw Exception(sqlsNoDeleteSQL);
  return BuildDeleteSQLForID(tableName, sqlTemplate, item ? item->GetID() : QString());
}

// Names are compared in exact case with their dollar signs, and the first match in the list wins.
// A variable that is not listed stays pending, so the next step raises unless it opens a
// dollar-quoted string. Empty values are allowed.
QString FillSQLLiterals(const QString& sqlTemplate, std::initializer_list<std::pair<QString, QString>> values) {
  TSQLTemplateParser parser(sqlTemplate);
  while (parser.Next()) {
    for (const auto& [variable, value] : values) {
      if (parser.Variable() == variable) {
        parser.ReplaceID(value);
        break;
      }
    }
  }
  return parser.GetResult();
}
