#include "db/kv_sqlstatements.h"

namespace {

bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; }
bool IsIdentChar(QChar c) { return IsIdentStart(c) || c.isDigit() || c == QLatin1Char('$'); }

// The position after a "--" or (nested) "/* */" comment starting at i; i when none starts there.
qsizetype SkipComment(const QString& s, qsizetype i) {
  const qsizetype n = s.size();
  if (i + 1 >= n) return i;
  if (s[i] == QLatin1Char('-') && s[i + 1] == QLatin1Char('-')) {
    while (i < n && s[i] != QLatin1Char('\n') && s[i] != QLatin1Char('\r')) ++i;
    return i;
  }
  if (s[i] != QLatin1Char('/') || s[i + 1] != QLatin1Char('*')) return i;
  int depth = 1;
  i += 2;
  while (i < n && depth > 0) {
    if (s[i] == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
      ++depth;
      i += 2;
    } else if (s[i] == QLatin1Char('*') && i + 1 < n && s[i + 1] == QLatin1Char('/')) {
      --depth;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

// Walks the text once; OnParam(start, end, number) for each reference, OnEnd(pos) for each
// top-level ";" and once at the end.
template <class TParam, class TEnd>
void WalkSQL(const QString& s, TParam onParam, TEnd onEnd) {
  const qsizetype n = s.size();
  qsizetype i = 0;
  auto prevIsIdent = [&](qsizetype at) { return at > 0 && IsIdentChar(s[at - 1]); };
  while (i < n) {
    const QChar c = s[i];
    if (c == QLatin1Char('\'')) {
      // E'...' lets a backslash escape the quote; a plain literal does not
      const bool escapes = i > 0 && (s[i - 1] == QLatin1Char('E') || s[i - 1] == QLatin1Char('e')) && !prevIsIdent(i - 1);
      ++i;
      while (i < n) {
        if (escapes && s[i] == QLatin1Char('\\')) {
          i += 2;
          continue;
        }
        if (s[i] == QLatin1Char('\'')) {
          if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      ++i;
    } else if (c == QLatin1Char('"')) {
      ++i;
      while (i < n) {
        if (s[i] == QLatin1Char('"')) {
          if (i + 1 < n && s[i + 1] == QLatin1Char('"')) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      ++i;
    } else if (const qsizetype after = SkipComment(s, i); after != i) {
      i = after;
    } else if (c == QLatin1Char('$') && !prevIsIdent(i)) {
      qsizetype j = i + 1;
      if (j < n && s[j].isDigit()) {
        int number = 0;
        while (j < n && s[j].isDigit()) {
          number = number < 100000000 ? number * 10 + s[j].digitValue() : number;
          ++j;
        }
        onParam(i, j, number);
        i = j;
        continue;
      }
      // a dollar quote: $$ or $tag$ with a tag that cannot start with a digit
      while (j < n && s[j] != QLatin1Char('$') && (IsIdentStart(s[j]) || s[j].isDigit())) ++j;
      if (j < n && s[j] == QLatin1Char('$')) {
        const QString tag = s.mid(i, j - i + 1);
        const qsizetype close = s.indexOf(tag, j + 1);
        i = close < 0 ? n : close + tag.size();
      } else {
        ++i;
      }
    } else if (c == QLatin1Char(';')) {
      onEnd(i);
      ++i;
    } else {
      ++i;
    }
  }
  onEnd(n);
}

// Blanks and comments only.
bool IsEmptyStatement(const QString& s) {
  bool empty = true;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n && empty) {
    if (s[i].isSpace()) {
      ++i;
    } else if (const qsizetype after = SkipComment(s, i); after != i) {
      i = after;
    } else {
      empty = false;
    }
  }
  return empty;
}

}  // namespace

QList<TkvSQLStatement> SplitSQLStatements(const QString& text) {
  QList<TkvSQLStatement> result;
  qsizetype start = 0;
  qsizetype copied = 0;  // text before this is in `current`
  TkvSQLStatement current;
  WalkSQL(
      text,
      [&](qsizetype from, qsizetype to, int number) {
        qsizetype local = current.Params.indexOf(number);
        if (local < 0) {
          current.Params.append(number);
          local = current.Params.size() - 1;
        }
        current.Text += QStringView(text).mid(copied, from - copied);
        current.Text += QLatin1Char('$') + QString::number(local + 1);
        copied = to;
      },
      [&](qsizetype end) {
        current.Text += QStringView(text).mid(copied, end - copied);
        if (!IsEmptyStatement(current.Text)) result.append(std::move(current));
        current = TkvSQLStatement();
        start = end + 1;
        copied = start;
      });
  return result;
}

bool SQLHasParamRefs(const QString& text) {
  bool found = false;
  WalkSQL(text, [&](qsizetype, qsizetype, int) { found = true; }, [](qsizetype) {});
  return found;
}

// convert_from answers in the collation "C" (that of its encoding name), under which lower()
// leaves Cyrillic letters as they are: the value takes the database's own collation.
QString SQLBoundText(int number) {
  return QStringLiteral("convert_from($%1, 'UTF8') COLLATE \"default\"").arg(number);
}
