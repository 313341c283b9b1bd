#include "ui/kv_sqlhighlighter.h"

#include <QColor>
#include <QFont>

namespace kv_sqlhighlighter_impl {

bool IsWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// End of the number starting at `i` (digits, one point, exponent).
int ScanNumber(const QString& text, int i) {
  const int n = static_cast<int>(text.size());
  while (i < n && IsDigit(text[i])) ++i;
  if (i < n && text[i] == u'.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i;
  }
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    int j = i + 1;
    if (j < n && (text[j] == u'+' || text[j] == u'-')) ++j;
    if (j < n && IsDigit(text[j])) {
      i = j;
      while (i < n && IsDigit(text[i])) ++i;
    }
  }
  return i;
}

// Position after the closing quote of a literal whose body starts at `i`, or -1 when the
// line ends inside it. A doubled quote stands for one quote.
int ScanQuoted(const QString& text, int i, QChar quote) {
  const int n = static_cast<int>(text.size());
  while (i < n) {
    if (text[i] == quote) {
      if (i + 1 < n && text[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return -1;
}

}  // namespace kv_sqlhighlighter_impl

T_kv_SQLHighlighter::T_kv_SQLHighlighter(QObject* owner) : QSyntaxHighlighter(owner) {
  SetKeywords(DefaultKeywords());
  FFormats[tkKeyword].setForeground(QColor(0, 0, 160));
  FFormats[tkKeyword].setFontWeight(QFont::Bold);
  FFormats[tkString].setForeground(QColor(163, 21, 21));
  FFormats[tkComment].setForeground(QColor(0, 128, 0));
  FFormats[tkComment].setFontItalic(true);
  FFormats[tkNumber].setForeground(QColor(9, 134, 88));
}

const QStringList& T_kv_SQLHighlighter::DefaultKeywords() {
  static const QStringList words = {
      "ABORT", "ALL", "ALTER", "ANALYZE", "AND", "ANY", "ARRAY", "AS", "ASC", "ASYMMETRIC", "BEGIN", "BETWEEN",
      "BIGINT", "BOOLEAN", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CAST", "CHAR", "CHARACTER", "CHECK",
      "COALESCE", "COLLATE", "COLUMN", "COMMENT", "COMMIT", "CONFLICT", "CONSTRAINT", "COPY", "CREATE", "CROSS",
      "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DECLARE",
      "DEFAULT", "DEFERRABLE", "DELETE", "DESC", "DISTINCT", "DO", "DOUBLE", "DROP", "ELSE", "END", "EXCEPT",
      "EXCEPTION", "EXECUTE", "EXISTS", "EXPLAIN", "EXTRACT", "FALSE", "FETCH", "FILTER", "FIRST", "FLOAT",
      "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GRANT", "GREATEST", "GROUP", "HAVING", "IF", "ILIKE", "IN",
      "INDEX", "INNER", "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISNULL", "JOIN",
      "KEY", "LANGUAGE", "LAST", "LATERAL", "LEADING", "LEAST", "LEFT", "LIKE", "LIMIT", "LOOP", "NATURAL",
      "NOT", "NOTHING", "NOTNULL", "NULL", "NULLIF", "NULLS", "NUMERIC", "OFFSET", "ON", "ONLY", "OR", "ORDER",
      "OUT", "OUTER", "OVER", "PARTITION", "PERFORM", "PRECISION", "PRIMARY", "PROCEDURE", "RAISE", "REAL",
      "RECURSIVE", "REFERENCES", "RETURN", "RETURNING", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "ROW", "ROWS",
      "SCHEMA", "SELECT", "SEQUENCE", "SESSION_USER", "SET", "SETOF", "SIMILAR", "SMALLINT", "SOME", "TABLE",
      "TEMP", "TEMPORARY", "TEXT", "THEN", "TIME", "TIMESTAMP", "TO", "TRAILING", "TRANSACTION", "TRIGGER",
      "TRUE", "TRUNCATE", "TYPE", "UNION", "UNIQUE", "UPDATE", "USING", "VALUES", "VARCHAR", "VARIADIC",
      "VARYING", "VIEW", "WHEN", "WHERE", "WHILE", "WINDOW", "WITH", "WITHOUT"};
  return words;
}

QStringList T_kv_SQLHighlighter::Keywords() const {
  QStringList list(FKeywords.begin(), FKeywords.end());
  list.sort();
  return list;
}

void T_kv_SQLHighlighter::SetKeywords(const QStringList& words) {
  FKeywords.clear();
  AddKeywords(words);
}

void T_kv_SQLHighlighter::AddKeywords(const QStringList& words) {
  for (const QString& w : words) {
    const QString word = w.trimmed().toUpper();
    if (!word.isEmpty()) FKeywords.insert(word);
  }
  rehighlight();
}

QTextCharFormat T_kv_SQLHighlighter::GetFormat(TTokenKind kind) const {
  if (kind < 0 || kind >= tkTokenKindCount) return {};
  return FFormats[kind];
}

void T_kv_SQLHighlighter::SetFormat(TTokenKind kind, const QTextCharFormat& format) {
  if (kind < 0 || kind >= tkTokenKindCount) return;
  FFormats[kind] = format;
  rehighlight();
}

T_kv_SQLHighlighter::TTokenKind T_kv_SQLHighlighter::WordKind(const QString& word) const {
  return IsKeyword(word) ? tkKeyword : tkText;
}

void T_kv_SQLHighlighter::Paint(int start, int length, TTokenKind kind) {
  if (length <= 0 || kind == tkText) return;
  const QTextCharFormat format = GetFormat(kind);
  if (format.isValid() && !format.properties().isEmpty()) setFormat(start, length, format);
}

void T_kv_SQLHighlighter::highlightBlock(const QString& text) {
  using namespace kv_sqlhighlighter_impl;
  const int n = static_cast<int>(text.size());
  int i = 0;
  int state = previousBlockState();
  if (state < 0) state = bsNone;

  // Finish what the previous line left open.
  if (state == bsComment) {
    const int close = static_cast<int>(text.indexOf(QLatin1String("*/")));
    if (close < 0) {
      Paint(0, n, tkComment);
      setCurrentBlockState(bsComment);
      return;
    }
    i = close + 2;
    Paint(0, i, tkComment);
  } else if (state == bsString) {
    const int end = ScanQuoted(text, 0, u'\'');
    if (end < 0) {
      Paint(0, n, tkString);
      setCurrentBlockState(bsString);
      return;
    }
    i = end;
    Paint(0, i, tkString);
  }

  while (i < n) {
    const QChar c = text[i];
    if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
      Paint(i, n - i, tkComment);
      break;
    }
    if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
      const int close = static_cast<int>(text.indexOf(QLatin1String("*/"), i + 2));
      if (close < 0) {
        Paint(i, n - i, tkComment);
        setCurrentBlockState(bsComment);
        return;
      }
      Paint(i, close + 2 - i, tkComment);
      i = close + 2;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      const int end = ScanQuoted(text, i + 1, c);
      const TTokenKind kind = c == u'\'' ? tkString : tkQuotedName;
      if (end < 0) {
        Paint(i, n - i, kind);
        // A name does not run over lines; a string literal does.
        setCurrentBlockState(c == u'\'' ? bsString : bsNone);
        return;
      }
      Paint(i, end - i, kind);
      i = end;
      continue;
    }
    if (IsDigit(c) || (c == u'.' && i + 1 < n && IsDigit(text[i + 1]))) {
      const int end = ScanNumber(text, i);
      Paint(i, end - i, tkNumber);
      i = end;
      continue;
    }
    if (IsWordStart(c)) {
      int end = i + 1;
      while (end < n && IsWordChar(text[end])) ++end;
      Paint(i, end - i, WordKind(text.mid(i, end - i)));
      i = end;
      continue;
    }
    if (IsWordChar(c)) {
      // Digits or "$" glued to a word (parameters such as $1) stay plain.
      while (i < n && IsWordChar(text[i])) ++i;
      continue;
    }
    ++i;
  }
  setCurrentBlockState(bsNone);
}
