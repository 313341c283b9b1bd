/*
 * Reads a model script line by line and applies its commands to a TkvObject3dModel. ExecuteScript
 * cuts the text into lines, ParseScriptLine separates the name from the bracketed text,
 * SplitScriptArgs makes the argument list, and ExecuteCommand converts the arguments and edits
 * vertices and faces. Errors travel as exceptions up to RunScript, which swallows them. Nothing is
 * rolled back, so commands check their arguments and resulting positions before they touch the
 * model.
 */
#include "graphics/objects/solids/kv_script3d.h"

#include "core/kv_convert.h"
#include "core/kv_sharedtexts.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/objects/solids/kv_model3d.h"
#include "platform/sysutils.h"

#include <cmath>
#include <initializer_list>

namespace kv_script3d_impl {

const QString kBadLine = QStringLiteral("Ошибка в строке скрипта");
const QString kUnknownCommand = QStringLiteral("Неизвестная функция: '%s'");
const QString kArgCount = QStringLiteral("Ошибочное количество аргументов %d, ожидается %d");
const QString kZeroLengthEdge =
    QStringLiteral("Ребро %d грани %d имеет нулевую длину: место разреза можно задать только в процентах");

// Covers tab and the control characters, but not wider Unicode blanks such as the no-break space
// (160).
bool IsScriptBlank(QChar c) { return c.unicode() <= 32; }

// Blanks and control characters at both ends, as the script has always been read.
QString TrimScriptBlanks(const QString& s) {
  qsizetype first = 0, last = s.size();
  while (first < last && IsScriptBlank(s[first])) ++first;
  while (last > first && IsScriptBlank(s[last - 1])) --last;
  return s.mid(first, last - first);
}

// Latin letters compare in any case, every other character exactly.
bool SameCommandName(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The list is not range-checked here, so the argument count must be checked before this or the
// other Arg functions are called.
int ArgInt(const QStringList& args, int i) { return StrToIntStrict(args[i]); }

// "." is the only decimal separator; a non-finite number would reach the tessellator.
double ArgFloat(const QString& text) {
  double v = 0;
  // From a script line a comma can only arrive inside quotes, as in "1,5"; SplitScriptArgs ends an
  // unquoted argument there.
  if (text.contains(QLatin1Char(',')) || !TryTextToFloat(text, v) || !std::isfinite(v))
    throw EConvertError(Format(kvsNotAFloat, {text}));
  return v;
}
double ArgFloat(const QStringList& args, int i) { return ArgFloat(args[i]); }

TPoint3 ArgVector(const QStringList& args, int first) {
  return {ArgFloat(args, first), ArgFloat(args, first + 1), ArgFloat(args, first + 2)};
}

// Where a vertex would go; a coordinate that overflows is the same conversion error.
TPoint3 FinitePosition(const TPoint3& p) {
  // Two finite numbers can still add up to infinity, for example 1e308 + 1e308, so checking the
  // arguments alone is not enough.
  for (double c : {p.X, p.Y, p.Z})
    if (!std::isfinite(c)) throw EConvertError(Format(kvsNotAFloat, {FloatToText(c)}));
  return p;
}

// Run over the whole set before the first vertex moves, so that an edge or face is never left half
// moved.
void CheckFiniteMoves(const std::vector<TkvMdlVertex*>& vertices, const TPoint3& d) {
  for (TkvMdlVertex* v : vertices) FinitePosition(v->GetPoint() + d);
}

void MoveFinite(TkvMdlVertex* v, const TPoint3& d) {
  FinitePosition(v->GetPoint() + d);
  v->Offset(d);
}

// Lines split at CR, LF or CR LF.
QStringList ScriptLines(const QString& script) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = script.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = script[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines << script.mid(start, i - start);
    if (c == QLatin1Char('\r') && i + 1 < n && script[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  // A line end at the very end of the text starts no further line: "a", LF, LF, "b", LF gives
  // three lines, the second empty.
  if (start < n) lines << script.mid(start);
  return lines;
}

}  // namespace kv_script3d_impl

using namespace kv_script3d_impl;

bool ParseScriptLine(const QString& line, QString& name, QString& arguments, bool raise) {
  name.clear();
  arguments.clear();
  const QString text = TrimScriptBlanks(line);
  // A blank line is no error even with raise, which lets ExecuteScript skip it.
  if (text.isEmpty()) return false;
  const qsizetype open = text.indexOf(QLatin1Char('('));
  // The first closing bracket after the opening one ends the arguments; text behind it is ignored.
  const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(')'), open + 1);
  if (close < 0) {
    if (raise) throw Exception(kBadLine);
    return false;
  }
  // Taken as it stands up to the bracket: a blank between name and bracket stays in the name and
  // prevents a match.
  name = text.left(open);
  arguments = text.mid(open + 1, close - open - 1);
  return true;
}

bool SplitScriptArgs(const QString& text, QStringList& list, bool raise) {
  list.clear();
  const QChar quote = QLatin1Char('"'), comma = QLatin1Char(',');
  const qsizetype n = text.size();
  qsizetype p = 0;
  while (p < n && IsScriptBlank(text[p])) ++p;
  // Blanks separate arguments as well as commas do: 1 2,3 gives three items. Text that is empty or
  // blank gives an empty list, which counts as success.
  while (p < n) {
    QString item;
    if (text[p] == quote) {
      // quoted: up to the closing quote, a doubled quote standing for one
      for (++p; p < n; ++p) {
        if (text[p] != quote) {
          item += text[p];
        } else if (p + 1 < n && text[p + 1] == quote) {
          item += quote;
          ++p;
        } else {
          ++p;
          break;
        }
      }
    } else {
      const qsizetype from = p;
      while (p < n && !IsScriptBlank(text[p]) && text[p] != comma) ++p;
      item = text.mid(from, p - from);
    }
    // Quoted items are trimmed too, so a quoted blank ends up empty and is refused below.
    list << TrimScriptBlanks(item);
    while (p < n && IsScriptBlank(text[p])) ++p;
    if (p < n && text[p] == comma) {
      // A comma as the last character announces an item that is missing; the empty string added
      // for it makes the check below fail. Two commas in a row fail the same way.
      if (p + 1 == n) list << QString();
      do ++p;
      while (p < n && IsScriptBlank(text[p]));
    }
  }
  for (const QString& item : list)
    if (item.isEmpty()) {
      if (raise) throw Exception(kBadLine);
      return false;
    }
  return true;
}

void ScriptArgCountError(int given, int expected) { throw Exception(Format(kArgCount, {given, expected})); }

void CheckArgCount(const QStringList& list, int expected) {
  if (list.size() != expected) ScriptArgCountError(int(list.size()), expected);
}

void ExecuteScript(TkvObject3dModel& model, const QString& script, const TkvScriptProgress& progress) {
  if (script.isEmpty()) return;
  const QStringList lines = ScriptLines(script);
  const int total = int(lines.size());
  QString name, arguments;
  QStringList list;
  for (int i = 0; i < total; ++i) {
    if (progress && i % ScriptProgressStep == 0) progress(i, total);
    if (!ParseScriptLine(lines[i], name, arguments, true)) continue;
    SplitScriptArgs(arguments, list, true);
    // Carried out before the next line is parsed, so an error further down leaves the effect of
    // the earlier lines in place.
    model.ExecuteCommand(name, list);
  }
  // Not reached when a line raises, nor for an empty script.
  if (progress) progress(total, total);
}

// The rules for line ends must stay the same as in ScriptLines, or the count will differ from the
// total that ExecuteScript reports.
int ScriptLineCount(const QString& script) {
  // as ScriptLines splits, without making the lines
  int lines = 0;
  const qsizetype n = script.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = script[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    ++lines;
    if (c == QLatin1Char('\r') && i + 1 < n && script[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  return lines + (start < n ? 1 : 0);
}

void TkvObject3dModel::RunScript(const QString& script) {
  try {
    ExecuteScript(*this, script);
  } catch (...) {
    // a stored script is replayed on every rebuild: its first bad line ends it quietly
  }
}

void TkvObject3dModel::ExecuteCommand(const QString& name, const QStringList& args) {
  TkvMdlBaseVertices* base = FBaseVertices.get();
  TkvMdlFaceTable* faces = FFaces.get();
  const int count = int(args.size());
  if (SameCommandName(name, QStringLiteral("СместитьВершину"))) {
    CheckArgCount(args, 4);
    const int i = ArgInt(args, 0);
    const TPoint3 d = ArgVector(args, 1);
    MoveFinite(base->Get(i), d);
  } else if (SameCommandName(name, QStringLiteral("СместитьВершины"))) {
    if (count < 4) ScriptArgCountError(count, 4);
    const TPoint3 d = ArgVector(args, 0);
    // The offset comes first, then one or more base vertex indices. Vertices move as they are
    // read: a bad index leaves the earlier ones moved, and an index given twice moves its vertex
    // twice.
    for (int k = 3; k < count; ++k) MoveFinite(base->Get(ArgInt(args, k)), d);
  } else if (SameCommandName(name, QStringLiteral("СместитьРебро"))) {
    CheckArgCount(args, 5);
    const int f = ArgInt(args, 0), e = ArgInt(args, 1);
    const TPoint3 d = ArgVector(args, 2);
    TkvMdlVertex *p = nullptr, *q = nullptr;
    faces->Get(f)->GetEdge(e, &p, &q);
    // Both ends are checked before either moves.
    CheckFiniteMoves({p, q}, d);
    p->Offset(d);
    q->Offset(d);
  } else if (SameCommandName(name, QStringLiteral("СместитьГрань"))) {
    CheckArgCount(args, 4);
    const int f = ArgInt(args, 0);
    const TPoint3 d = ArgVector(args, 1);
    TkvMdlFace* face = faces->Get(f);
    CheckFiniteMoves(face->Vertices.Items(), d);
    for (TkvMdlVertex* v : face->Vertices.Items()) v->Offset(d);
  } else if (SameCommandName(name, QStringLiteral("РазрезатьРебро"))) {
    if (count != 3 && count != 4) ScriptArgCountError(count, 3);
    const int f = ArgInt(args, 0), e = ArgInt(args, 1);
    QString position = args[2];
    // A non-zero fourth argument measures the position from the edge's second vertex instead of
    // its first.
    const int fromEnd = count == 4 ? ArgInt(args, 3) : 0;
    const bool percent = position.endsWith(QLatin1Char('%'));
    if (percent) position.chop(1);
    const double value = ArgFloat(position);
    TkvMdlFace* face = faces->Get(f);
    TkvMdlVertex *p = nullptr, *q = nullptr;
    face->GetEdge(e, &p, &q);
    const TPoint3 start = (fromEnd != 0 ? q : p)->GetPoint();
    const TPoint3 end = (fromEnd != 0 ? p : q)->GetPoint();
    // On an edge of length 8, "25%" and "2" both give t = 0.25. A plain length needs the division
    // by the edge length, which is why a zero-length edge accepts percentages alone.
    double t = value / 100;
    if (!percent) {
      const double length = Distance(start, end);
      if (length == 0) throw Exception(Format(kZeroLengthEdge, {e, f}));
      t = value / length;
    }
    // A cut at or beyond an end of the edge is skipped without an error, and the script goes on.
    if (t <= 0 || t >= 1) return;
    const TPoint3 point = FinitePosition(start + (end - start) * t);
    // AddEdgeVertex expects the offset from the edge's first vertex, whichever end was measured
    // from. On an edge from 0 to 8, position 2 from the far end gives point 6 and offset 6.
    const TPoint3 d = FinitePosition(point - p->GetPoint());
    face->AddEdgeVertex(e, d.X, d.Y, d.Z);
  } else if (SameCommandName(name, QStringLiteral("РазрезатьГрань"))) {
    CheckArgCount(args, 3);
    const int f = ArgInt(args, 0), a = ArgInt(args, 1), b = ArgInt(args, 2);
    // An impossible cut yields null, which is ignored here: the command then changes nothing and
    // the script continues.
    faces->Get(f)->SplitFace(a, b);
  } else if (SameCommandName(name, QStringLiteral("ДобавитьВершину")) || SameCommandName(name, QStringLiteral("ДобавитьГрань"))) {
    CheckArgCount(args, 5);
    const int f = ArgInt(args, 0), e = ArgInt(args, 1);
    const TPoint3 d = ArgVector(args, 2);
    TkvMdlFace* face = faces->Get(f);
    TkvMdlVertex* p = nullptr;
    face->GetEdge(e, &p, nullptr);
    // Called for its exception alone, before the face is changed.
    FinitePosition(p->GetPoint() + d);
    if (SameCommandName(name, QStringLiteral("ДобавитьГрань"))) face->AddEdgeFace(e, d.X, d.Y, d.Z);
    else face->AddEdgeVertex(e, d.X, d.Y, d.Z);
  } else {
    throw Exception(Format(kUnknownCommand, {name}));
  }
}
