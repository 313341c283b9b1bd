// The SQL highlighter: colouring a document of 10,000 lines (about 400 KB) of PL/pgSQL
// from scratch, the scanner alone over the same lines, and rebuilding the word table
// with the twelve access-function templates and 5,000 variable names.

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include "kv_bench_app.h"

#include "ui/kv_sqlhighlighter.h"

namespace bench_ui_sqlhighlighter {

constexpr int Lines = 10000;

const QStringList& Templates() {
  static const QStringList list = [] {
    QStringList t;
    for (const char* type : {"bool", "int", "float", "str", "date"}) {
      t << QStringLiteral("fn_get_%1('$VAR_NAME$')").arg(QLatin1String(type));
      t << QStringLiteral("fn_set_%1('$VAR_NAME$', <значение>)").arg(QLatin1String(type));
    }
    t << QStringLiteral("fn_is_deff('$VAR_NAME$')")
      << QStringLiteral("fn_get_doc_part('<документ>', '<часть>', '$VAR_NAME$')");
    return t;
  }();
  return list;
}

QStringList VariableNames(int count) {
  QStringList names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) names << QStringLiteral("Var_Room_%1_Count").arg(i);
  return names;
}

// A function body repeated: declarations, calls of the access functions, a query,
// strings and comments, a block comment over three lines.
const QString& Text() {
  static const QString text = [] {
    static const char* const body[] = {
        "declare",
        "  n integer := 0; s text; r record;",
        "begin",
        "  -- число этажей и помещений",
        "  n := fn_get_int('var_room_%1_count') + coalesce(x, 0); -- помещения этажа %1",
        "  perform fn_set_int('var_room_%1_count', n * 2);",
        "  if fn_get_bool('no_such_%1') then -- нет такой переменной, она подчёркнута",
        "    select \"Name\", t.area into r from tbl_rooms t",
        "     where t.id = %1 and t.floor >= 2.5 and t.name <> 'Склад';",
        "  end if;",
        "  /* a block comment",
        "     over three lines %1",
        "  */ s := 'text ''%1'' -- not a comment';",
        "  raise exception 'Ошибка %' , n using errcode = 'data_exception';",
        "exception when division_by_zero then return null;",
        "end;",
    };
    QString t;
    int line = 0;
    for (int block = 0; line < Lines; ++block)
      for (const char* l : body) {
        if (line++ >= Lines) break;
        t += QString::fromUtf8(l).replace(QLatin1String("%1"), QString::number(block)) + QLatin1Char('\n');
      }
    t.chop(1);
    return t;
  }();
  return text;
}

void SetUpHighlighter(T_kv_SQLHighlighter& h) {
  h.SetVarNamesExArgName(QStringLiteral("$VAR_NAME$"));
  h.SetFunctionNames(Templates());
  h.SetVariableNamesEx(VariableNames(500));
}

// The whole document coloured again, as after a list change.
void BM_HighlightDocument(benchmark::State& state) {
  kvbench::OffscreenApp();
  QTextDocument doc;
  doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
  doc.setPlainText(Text());
  T_kv_SQLHighlighter h;
  SetUpHighlighter(h);
  h.Attach(&doc);
  for (auto _ : state) h.rehighlight();
  state.counters["lines"] = doc.blockCount();
  state.counters["KB"] = double(Text().toUtf8().size()) / 1024.0;
}
BENCHMARK(BM_HighlightDocument)->Unit(benchmark::kMillisecond);

// The scanner alone over the same lines.
void BM_ScanLines(benchmark::State& state) {
  T_kv_SQLHighlighter h;
  SetUpHighlighter(h);
  const QStringList lines = Text().split(QLatin1Char('\n'));
  std::int64_t tokens = 0;
  for (auto _ : state) {
    T_kv_SQLHighlighter::TRangeState range = T_kv_SQLHighlighter::rsUnknown;
    for (const QString& line : lines) {
      h.SetLine(line, range);
      for (h.Next(); !h.GetEol(); h.Next()) ++tokens;
      range = h.GetRange();
    }
  }
  benchmark::DoNotOptimize(tokens);
  state.SetBytesProcessed(state.iterations() * Text().size() * 2);
}
BENCHMARK(BM_ScanLines)->Unit(benchmark::kMillisecond);

// "Rebuild all variable names" with 5,000 names (no document attached).
void BM_RebuildWordTable(benchmark::State& state) {
  T_kv_SQLHighlighter h;
  h.SetVarNamesExArgName(QStringLiteral("$VAR_NAME$"));
  h.SetFunctionNames(Templates());
  const QStringList names = VariableNames(int(state.range(0)));
  for (auto _ : state) h.SetVariableNamesEx(names);
  state.counters["words"] = h.WordCount();
}
BENCHMARK(BM_RebuildWordTable)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace bench_ui_sqlhighlighter
