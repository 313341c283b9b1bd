// The table export's .xlsx against libxlsxwriter's constant-memory mode writing the same
// cells (100,000 rows x 10 columns), and its .docx of 5,000 rows x 8 columns. Each run
// reports the peak resident memory it added over the texts already in memory (run one
// benchmark per process, --benchmark_filter, for that figure to be its own).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <xlsxwriter.h>

#include "docs/kv_officeexport.h"
#include "docs/kv_officemodel.h"

namespace {

double PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

struct TTable {
  std::vector<QString> Captions;
  std::vector<std::vector<QString>> Rows;
  double Bytes = 0;  // UTF-16 payload of the texts
};

TTable MakeTable(int rows, int columns) {
  TTable t;
  for (int c = 0; c < columns; ++c) t.Captions.push_back(QStringLiteral("Столбец %1").arg(c + 1));
  t.Rows.resize(rows);
  for (int r = 0; r < rows; ++r) {
    t.Rows[r].reserve(columns);
    for (int c = 0; c < columns; ++c) {
      t.Rows[r].push_back(QStringLiteral("Помещение %1, значение %2").arg(r + 1).arg(c * 7 + r % 13));
      t.Bytes += t.Rows[r].back().size() * 2;
    }
  }
  return t;
}

template <class TExporter>
void RunExport(benchmark::State& state, int rows, int columns) {
  QTemporaryDir folder;
  SetKvOfficeExportFolder(folder.path());
  SetKvOfficeProbe([](const QString&) { return true; });
  SetKvOfficeOpener([](const QString& fileName) { QFile::remove(fileName); });
  TTable table = MakeTable(rows, columns);
  // The export's own copy of the texts (as it reads them from the grid) counts as texts.
  TExporter exporter;
  exporter.Title = QStringLiteral("Замер");
  exporter.SetTexts(table.Captions, table.Rows);
  const double before = PeakMB();
  bool first = true;
  for (auto _ : state) {
    state.PauseTiming();
    if (!first) exporter.SetTexts(table.Captions, table.Rows);
    first = false;
    state.ResumeTiming();
    exporter.DoExport();
    state.PauseTiming();
    for (const QString& f : QDir(folder.path()).entryList(QDir::Files)) QFile::remove(folder.path() + QLatin1Char('/') + f);
    state.ResumeTiming();
  }
  state.counters["texts_MB"] = table.Bytes / 1048576.0;
  state.counters["peak_added_MB"] = PeakMB() - before;
  SetKvOfficeExportFolder(QString());
  SetKvOfficeProbe({});
  SetKvOfficeOpener({});
}

void BM_ExcelExport100kx10(benchmark::State& state) { RunExport<T_kv_ExcelExport>(state, 100000, 10); }
void BM_WordExport5kx8(benchmark::State& state) { RunExport<T_kv_WordExport>(state, 5000, 8); }

// The same cells through libxlsxwriter, rows in order, inline strings, one text format.
void BM_LibXlsxWriterConstantMemory100kx10(benchmark::State& state) {
  QTemporaryDir folder;
  TTable table = MakeTable(100000, 10);
  std::vector<std::vector<std::string>> utf8(table.Rows.size());
  for (size_t r = 0; r < table.Rows.size(); ++r)
    for (const QString& s : table.Rows[r]) utf8[r].push_back(s.toStdString());
  const double before = PeakMB();
  const std::string file = (folder.path() + QStringLiteral("/lxw.xlsx")).toStdString();
  for (auto _ : state) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Vizedav");
    lxw_format* text = workbook_add_format(book);
    format_set_num_format_index(text, 49);
    format_set_border(text, LXW_BORDER_THIN);
    lxw_format* header = workbook_add_format(book);
    format_set_num_format_index(header, 49);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_text_wrap(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_bg_color(header, 0xD8D8D8);
    worksheet_write_string(sheet, 0, 0, "Замер", nullptr);
    for (int c = 0; c < 10; ++c) worksheet_write_string(sheet, 1, c, table.Captions[c].toStdString().c_str(), header);
    for (size_t r = 0; r < utf8.size(); ++r)
      for (size_t c = 0; c < utf8[r].size(); ++c)
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 2), static_cast<lxw_col_t>(c), utf8[r][c].c_str(), text);
    workbook_close(book);
  }
  state.counters["peak_added_MB"] = PeakMB() - before;
}

}  // namespace

BENCHMARK(BM_ExcelExport100kx10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordExport5kx8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibXlsxWriterConstantMemory100kx10)->Unit(benchmark::kMillisecond)->Iterations(3);
