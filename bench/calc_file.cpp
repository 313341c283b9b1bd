// A calculation file with about 100 MB of model data: written and read as a table of 100,000
// rows (its XML form, through a temporary file) and as one binary stream. Reports MB/s of the
// data and the process's peak resident size so far (ru_maxrss, which only ever grows). Reading
// the table also reports the peak of the read alone against what its rows take in memory.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>
#include <zip.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "calc/kv_calcfile.h"
#include "calc/kv_calculation.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_table.h"

namespace bench_calc_file {

// Saves and loads calculations through small subclasses of the program's calculation and file
// classes, measuring time, file size and memory. Calc holds a table or a byte array, and Form
// moves what is set between it and a named entry of the file. Memory is seen in two ways: the peak
// of the whole process, and a peak that ResetPeak restarts so that one load can be judged alone.
// The last bench builds broken archives directly with libzip and prints how probing and loading
// each of them ends.
constexpr qint64 kBytes = 100LL * 1024 * 1024;
constexpr int kRows = 100000;
// 104,857,600 / 100,000 is cut to 1048 characters, so the table's text is slightly under kBytes.
// In memory a QString takes two bytes per character, about 200 MB for all rows.
constexpr int kTextChars = int(kBytes / kRows);

// Reading and writing have to use the same field names. The damaged table entries further down
// also use id and text as element names.
class Row : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Text;
  void ReadFields(TkvDataSet* dataSet) override {
    SetID(dataSet->GetString(QStringLiteral("id")));
    Text = dataSet->GetString(QStringLiteral("text"));
  }
  void WriteFields(TkvDBFields* fields) override {
    fields->SetText(QStringLiteral("id"), GetID());
    fields->SetText(QStringLiteral("text"), Text);
  }
};

// Options are bits numbered by the enum, so toVirtual is shifted into place and added to the
// defaults. The factory makes every item a Row, which the cast in FillTable relies on.
std::unique_ptr<TkvTable> NewTable() {
  return TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual), &kvMakeDBItem<Row>);
}

class Calc;

class Form : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;

protected:
  // The bodies of both methods stand after Calc, because their static_cast needs the complete
  // class.
  void WriteData() override;
  void ReadData() override;
};

// Table decides what a load looks for: when it is set, table.xml is read into it, otherwise
// data.bin goes into ReadBlob. It has to be set before LoadFromFile.
class Calc : public TkvCalculation {
public:
  std::unique_ptr<TkvTable> Table;  // written and read when set
  QByteArray Blob;                  // written when not empty
  QByteArray ReadBlob;
  bool ReadBack = false;
  // The damaged files name this same TF_BENCH type in their FileType element.
  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = 42;
    info.Key = QStringLiteral("TF_BENCH");
  }
  // The Form is created for this Calc, which makes the casts of Calculation() in WriteData and
  // ReadData valid.
  void CreateCalcFile(TkvCalcFile*& file) override { file = new Form(this); }
};

void Form::WriteData() {
  auto& calc = *static_cast<Calc*>(Calculation());
  if (calc.Table)
    AddTable(calc.Table.get(), QStringLiteral("table.xml"));
  if (!calc.Blob.isEmpty()) {
    // QBuffer reads from Blob itself, so the bench adds no second copy of the 100 MB.
    QBuffer buffer(&calc.Blob);
    buffer.open(QIODevice::ReadOnly);
    AddStream(&buffer, QStringLiteral("data.bin"));
  }
}

void Form::ReadData() {
  auto& calc = *static_cast<Calc*>(Calculation());
  if (calc.Table && !ReadTable(calc.Table.get(), QStringLiteral("table.xml")))
    std::abort();
  if (!calc.Table) {
    QBuffer buffer(&calc.ReadBlob);
    // ReadWrite does not empty the array, and writing starts at its beginning. BM_ReadStream
    // therefore clears ReadBlob before each load.
    buffer.open(QIODevice::ReadWrite);
    if (!ReadStream(QStringLiteral("data.bin"), &buffer))
      std::abort();
  }
}

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes.
  return double(usage.ru_maxrss) / 1024.0;
}

// A field of /proc/self/status in MB (VmRSS, VmHWM).
double StatusMB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The field is passed with its colon and has to start the line. In "VmRSS: 20480 kB" the number
  // is read after the name and one separator, and 20480 / 1024 gives 20. A field that is not found
  // gives 0.
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return std::strtod(line.c_str() + std::char_traits<char>::length(field) + 1, nullptr) / 1024.0;
  return 0;
}

// Starts a new peak (VmHWM) from the present resident size, after handing freed memory back.
void ResetPeak() {
  // Trimming comes first, since freed pages still held by the allocator would count in the new
  // starting size. Writing 5 to clear_refs then sets VmHWM to the present resident size, and the
  // temporary stream is closed by the end of the statement.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Large blocks are mapped outside the heap arenas and counted apart in hblkhd, so both figures are
// needed for what is in use.
double HeapMB() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Rows of varied text so the data does not compress to nothing.
void FillTable(TkvTable* table) {
  QString text(kTextChars, QLatin1Char('a'));
  uint32_t seed = 12345;
  for (int i = 0; i < kRows; ++i) {
    // Every seventh character changes, 150 of the 1048. The first write after a row has taken the
    // text detaches the string, so each row ends up with characters of its own and the memory
    // figures are real.
    for (int k = 0; k < kTextChars; k += 7) {
      seed = seed * 1664525u + 1013904223u;
      // The letter comes from the top byte because the low bits of such a generator repeat after a
      // few steps.
      text[k] = QChar(u'a' + (seed >> 24) % 26);
    }
    auto* row = static_cast<Row*>(table->AddItem());
    row->SetID(QString::number(i));
    row->Text = text;
  }
}

QByteArray MakeBlob() {
  QByteArray blob(kBytes, '\0');
  uint32_t seed = 777;
  // One byte in 16 gets noise, 6,553,600 in all.
  for (qint64 i = 0; i < kBytes; i += 16) {  // mostly zeros with some noise, like model arrays
    seed = seed * 1664525u + 1013904223u;
    blob[i] = char(seed >> 24);
  }
  return blob;
}

void Free(Calc* calc) { TkvCalculation::Free(calc); }

void BM_WriteTable(benchmark::State& state) {
  QTemporaryDir dir;
  auto* calc = new Calc;
  calc->Table = NewTable();
  FillTable(calc->Table.get());
  const QString path = dir.filePath(QStringLiteral("t.kvbench"));
  // Each round writes the same path again. The rate below counts the nominal kBytes, not the size
  // of the file.
  for (auto _ : state) calc->SaveToFile(path, true);
  state.SetBytesProcessed(state.iterations() * kBytes);
  state.counters["peak_rss_MB"] = PeakRssMB();
  state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
  Free(calc);
}

void BM_ReadTable(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("t.kvbench"));
  {
    // The writer is freed before the measuring starts, so its rows do not count in the base size
    // of the read.
    auto* writer = new Calc;
    writer->Table = NewTable();
    FillTable(writer->Table.get());
    writer->SaveToFile(path, true);
    Free(writer);
  }
  auto* calc = new Calc;
  calc->Table = NewTable();
  // The order matters: restart the peak, note the base, load, then read the peak before anything
  // else can raise it.
  ResetPeak();
  const double baseMB = StatusMB("VmRSS:");
  for (auto _ : state) calc->LoadFromFile(path);
  const double readPeakMB = StatusMB("VmHWM:");
  // Both rounds load into the same table, so this also shows that a load replaces the rows instead
  // of adding to them.
  if (calc->Table->GetCount() != kRows)
    std::abort();
  // what the loaded rows hold: the heap with them, less the heap without them
  const double loadedMB = HeapMB();
  // Closing drops the rows but keeps the table object, so the difference is the rows alone.
  calc->Table->Close();
  const double rowsMB = loadedMB - HeapMB();
  // With 210 MB of rows the goal is 452 MB. It is compared with the whole resident peak, base
  // included, and the outcome is only printed.
  const double goalMB = 2 * rowsMB + 32;
  state.SetBytesProcessed(state.iterations() * kBytes);
  state.counters["peak_rss_MB"] = PeakRssMB();
  state.counters["read_peak_MB"] = readPeakMB;
  state.counters["base_MB"] = baseMB;
  state.counters["rows_MB"] = rowsMB;
  state.counters["goal_MB"] = goalMB;
  state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
  std::printf("ReadTable: %d rows from a %.1f MB file; peak of the read %.0f MB (from %.0f MB), rows %.0f MB, "
              "goal peak <= 2 x rows + 32 MB = %.0f MB: %s\n",
              kRows, double(QFileInfo(path).size()) / (1024.0 * 1024.0), readPeakMB, baseMB, rowsMB, goalMB,
              readPeakMB <= goalMB ? "met" : "NOT met");
  Free(calc);
}

void BM_WriteStream(benchmark::State& state) {
  QTemporaryDir dir;
  auto* calc = new Calc;
  calc->Blob = MakeBlob();
  const QString path = dir.filePath(QStringLiteral("s.kvbench"));
  for (auto _ : state) calc->SaveToFile(path, true);
  state.SetBytesProcessed(state.iterations() * kBytes);
  state.counters["peak_rss_MB"] = PeakRssMB();
  Free(calc);
}

void BM_ReadStream(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("s.kvbench"));
  {
    auto* writer = new Calc;
    writer->Blob = MakeBlob();
    writer->SaveToFile(path, true);
    Free(writer);
  }
  auto* calc = new Calc;
  for (auto _ : state) {
    calc->ReadBlob.clear();
    calc->LoadFromFile(path);
  }
  // ReadBlob was cleared before the last load, so its size tells about that load alone.
  if (calc->ReadBlob.size() != kBytes)
    std::abort();
  state.SetBytesProcessed(state.iterations() * kBytes);
  state.counters["peak_rss_MB"] = PeakRssMB();
  Free(calc);
}

// Damaged files as they were met: a value or a text left open, then a gigabyte (deflated
// to about a megabyte). Each is probed as the explorer does and loaded; prints the time and
// the peak of each over what the process held before.
void WriteDamaged(const QString& path, const QByteArray& main, const QByteArray& tableHead, const QByteArray& mainHead,
                  char fill, qint64 mebibytes) {
  // The gigabyte never exists in memory: the same 1 MiB piece is listed once per mebibyte, 1024
  // times for a full run. The pieces are static and so built once.
  static const QByteArray kFill[2] = {QByteArray(1 << 20, 'a'), QByteArray(1 << 20, ' ')};
  const QByteArray& piece = kFill[fill == ' ' ? 1 : 0];
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  auto add = [&](const char* name, const QByteArray& head, bool run) {
    std::vector<zip_buffer_fragment_t> fragments{{reinterpret_cast<zip_uint8_t*>(const_cast<char*>(head.constData())),
                                                  zip_uint64_t(head.size())}};
    for (qint64 i = 0; run && i < mebibytes; ++i)
      fragments.push_back({reinterpret_cast<zip_uint8_t*>(const_cast<char*>(piece.constData())), zip_uint64_t(piece.size())});
    // The 0 leaves the bytes with the caller. libzip reads them only in zip_close, so the heads
    // and the piece have to live until then.
    zip_source_t* source = zip_source_buffer_fragment(zip, fragments.data(), fragments.size(), 0);
    const zip_int64_t index = zip_file_add(zip, name, source, 0);
    zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
  };
  // Without a mainHead the whole, well-formed main is written and no run follows. The table entry
  // is added only when it has a head.
  add("Calculation.xml", mainHead.isEmpty() ? main : mainHead, mainHead.size() > 0);
  if (!tableHead.isEmpty())
    add("table.xml", tableHead, true);
  // Compressing and writing happen here.
  if (zip_close(zip) != 0)
    std::abort();
}

void BM_RefuseDamaged(benchmark::State& state) {
  QTemporaryDir dir;
  // The root element is left open so that each head can continue it; main closes it with empty
  // Params.
  const QByteArray info = "<RudodedFile><FileInfo><FileType>TF_BENCH</FileType><Version>1.0</Version></FileInfo>";
  const QByteArray main = info + "<Params/></RudodedFile>";
  struct Case {
    const char* what;
    QByteArray mainHead;   // the identity part's start, then the run; none: `main` whole
    QByteArray tableHead;  // the table entry's start, then the run
    char fill;
    qint64 mebibytes = 1024;  // of the run
  } const cases[] = {
      {"Calculation.xml: open value, then 1 GiB of a", info + "<Params><p k=\"", "", 'a'},
      {"Calculation.xml: open value, then 1 GiB of blanks", info + "<Params><p k=\"", "", ' '},
      {"Calculation.xml: open text, then 1 GiB of a", info + "<Params><p>x", "", 'a'},
      {"Calculation.xml: open text, then 1 GiB of blanks", info + "<Params><p>x", "", ' '},
      {"Calculation.xml: open element, then 1 GiB of blanks", info + "<Params><p>", "", ' '},
      {"Calculation.xml: open FileType, then 1 GiB of a", "<RudodedFile><FileInfo><FileType>TF_", "", 'a'},
      // within the identity part's cap
      {"Calculation.xml: open value, then 48 MiB of a", info + "<Params><p k=\"", "", 'a', 48},
      {"Calculation.xml: open text, then 48 MiB of a", info + "<Params><p>x", "", 'a', 48},
      {"Calculation.xml: open element, then 48 MiB of blanks", info + "<Params><p>", "", ' ', 48},
      {"table: open value, then 1 GiB of a", "", "<RudodedTable><Item><id>1</id><text k=\"", 'a'},
      {"table: open text, then 1 GiB of a", "", "<RudodedTable><Item><id>1</id><text>x", 'a'},
  };
  for (auto _ : state) {
    for (const Case& c : cases) {
      // All cases use one path, and ZIP_TRUNCATE replaces the file of the case before.
      const QString path = dir.filePath(QStringLiteral("damaged.kvbench"));
      WriteDamaged(path, main, c.tableHead, c.mainHead, c.fill, c.mebibytes);
      const double fileMB = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
      ResetPeak();
      // Taken after the reset, so that peak minus base is what the probe itself added.
      double base = StatusMB("VmRSS:");
      auto started = std::chrono::steady_clock::now();
      QString probeError;
      try {
        TkvCalcFile::GetFileTypeOfFile(path);
      } catch (const std::exception&) {
        probeError = QStringLiteral("refused");
      }
      const double probeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const double probePeak = StatusMB("VmHWM:") - base;
      // A new calculation per case keeps a partly done load from reaching the next one. It is made
      // before the reset, so it counts in the base and not in the load.
      auto* calc = new Calc;
      calc->Table = NewTable();
      ResetPeak();
      base = StatusMB("VmRSS:");
      started = std::chrono::steady_clock::now();
      QString loadError = QStringLiteral("loaded");
      try {
        calc->LoadFromFile(path);
      } catch (const std::exception& e) {
        // The message is cut to 70 characters to keep the printed line short.
        loadError = QString::fromUtf8(e.what()).left(70);
      }
      const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const double loadPeak = StatusMB("VmHWM:") - base;
      Free(calc);
      std::printf("%s (%.1f MB file): probe %.2f s +%.0f MB %s; load %.2f s +%.0f MB: %s\n", c.what, fileMB, probeSeconds,
                  probePeak, probeError.isEmpty() ? "read" : "refused", loadSeconds, loadPeak, loadError.toUtf8().constData());
    }
  }
}

// Streams first: the table runs raise the peak for everything after them.
BENCHMARK(BM_WriteStream)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadStream)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteTable)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadTable)->Unit(benchmark::kMillisecond)->Iterations(2);
// One round covers all the cases; the results are in the printed lines, while the reported time
// also includes building the files.
BENCHMARK(BM_RefuseDamaged)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace bench_calc_file
