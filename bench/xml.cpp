// The XML writer and reader on a generated document of about 50 MB (elements, attributes,
// Cyrillic text, a few entities), against pugixml on the same bytes in the same run. After
// the runs it prints each of our times as a multiple of pugixml's, and the heap a loaded
// document takes as a multiple of the file's size.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/kv_xmldocument.h"
#include "core/kv_xmlreader.h"
#include "core/kv_xmlwriter.h"

namespace bench_xml {

constexpr qint64 kTargetBytes = 50LL * 1024 * 1024;
constexpr int kItems = 165000;  // gives about 50 MB with indentation

struct ItemData {
  QString Id, Caption, Name, Area;
};

// The texts are made once, so that the writer's runs measure the writer only.
const std::vector<ItemData>& Items() {
  static const std::vector<ItemData> items = [] {
    const QString names[] = {QStringLiteral("Складское помещение"), QStringLiteral("Коридор"),
                             QStringLiteral("Лестничная клетка"), QStringLiteral("Офис")};
    std::vector<ItemData> out;
    out.reserve(kItems);
    for (int n = 0; n < kItems; ++n)
      out.push_back({QString::number(n), names[n % 4] + QStringLiteral(" №") + QString::number(n),
                     names[n % 4] + QStringLiteral(" на отметке +") + QString::number(n % 50) + QStringLiteral(".000"),
                     QString::number(12.5 + n % 1000 * 0.25)});
    return out;
  }();
  return items;
}

void WriteItems(TkvXMLWriter& w) {
  const QString table = QStringLiteral("RudodedTable"), itemsTag = QStringLiteral("Items"),
                item = QStringLiteral("Item"), id = QStringLiteral("id"), kind = QStringLiteral("kind"),
                room = QStringLiteral("room"), caption = QStringLiteral("caption"), name = QStringLiteral("Name"),
                area = QStringLiteral("Area"), note = QStringLiteral("Note"), flags = QStringLiteral("Flags"),
                noteText = QStringLiteral("Пожарная нагрузка: древесина & бумага, высота < 3 м");
  w.StartElement(table);
  w.StartElement(itemsTag);
  for (const ItemData& d : Items()) {
    w.StartElement(item);
    w.WriteAttribute(id, d.Id);
    w.WriteAttribute(kind, room);
    w.WriteAttribute(caption, d.Caption);
    w.StartElement(name);
    w.WriteText(d.Name);
    w.EndElement();
    w.StartElement(area);
    w.WriteText(d.Area);
    w.EndElement();
    w.StartElement(note);
    w.WriteText(noteText);
    w.EndElement();
    w.StartElement(flags);
    w.EndElement();
    w.EndElement();
  }
  w.EndElement();
  w.EndElement();
}

const QByteArray& Document() {
  static const QByteArray bytes = [] {
    QByteArray out;
    out.reserve(kTargetBytes + (1 << 20));
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    TkvXMLWriter w;
    w.SetWritePreamble(false);
    w.SetFormatting(true);
    w.BeginDocument(&buffer);
    WriteItems(w);
    w.EndDocument();
    return out;
  }();
  return bytes;
}

// A streaming reader that asks for no texts: values and texts stay the UTF-8 slices the
// reader hands out, as a reader that converts numbers or compares names would use them.
class NullReader : public TkvCustomXMLReader {
public:
  ~NullReader() override { Close(); }
  qint64 Events = 0;

protected:
  void DoStartElement(TkvXMLReaderNode*) override { ++Events; }
  void DoAttributeUtf8(TkvXMLReaderNode*, const QString&, const char*, qsizetype) override { ++Events; }
  void DoTextUtf8(TkvXMLReaderNode*, const char*, qsizetype) override { ++Events; }
};

// One that takes every text and value as a QString.
class TextReader : public TkvCustomXMLReader {
public:
  ~TextReader() override { Close(); }
  qint64 Events = 0;

protected:
  void DoStartElement(TkvXMLReaderNode*) override { ++Events; }
  void DoAttribute(TkvXMLReaderNode*, const TData&) override { ++Events; }
  void DoText(TkvXMLReaderNode*, const QString&) override { ++Events; }
};

struct StringWriter : pugi::xml_writer {
  std::string Out;
  void write(const void* data, size_t size) override { Out.append(static_cast<const char*>(data), size); }
};

void KvWriterStream(benchmark::State& state) {
  Items();
  QByteArray out;
  out.reserve(kTargetBytes + (1 << 20));
  for (auto _ : state) {
    out.resize(0);  // keeps the memory: page faults would be measured otherwise
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    TkvXMLWriter w;
    w.SetWritePreamble(false);
    w.SetFormatting(true);
    w.BeginDocument(&buffer);
    WriteItems(w);
    w.EndDocument();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * out.size());
}
BENCHMARK(KvWriterStream)->Unit(benchmark::kMillisecond);

void KvDocumentSave(benchmark::State& state) {
  TkvXMLDocument doc;
  QByteArray in = Document();
  QBuffer source(&in);
  source.open(QIODevice::ReadOnly);
  doc.LoadFromStream(&source);
  doc.SetFormatted(true);
  QByteArray out;
  out.reserve(kTargetBytes + (1 << 20));
  for (auto _ : state) {
    out.resize(0);  // keeps the memory: page faults would be measured otherwise
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    doc.SaveToStream(&buffer);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * out.size());
}
BENCHMARK(KvDocumentSave)->Unit(benchmark::kMillisecond);

void PugiSave(benchmark::State& state) {
  pugi::xml_document doc;
  const QByteArray& in = Document();
  doc.load_buffer(in.constData(), size_t(in.size()));
  size_t size = 0;
  StringWriter writer;
  writer.Out.reserve(size_t(kTargetBytes) + (1 << 20));
  for (auto _ : state) {
    writer.Out.clear();
    doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    size = writer.Out.size();
    benchmark::DoNotOptimize(writer.Out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(PugiSave)->Unit(benchmark::kMillisecond);

void KvDocumentLoad(benchmark::State& state) {
  QByteArray in = Document();
  for (auto _ : state) {
    QBuffer source(&in);
    source.open(QIODevice::ReadOnly);
    TkvXMLDocument doc;
    if (!doc.LoadFromStream(&source)) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(doc.Root());
  }
  state.SetBytesProcessed(state.iterations() * in.size());
}
BENCHMARK(KvDocumentLoad)->Unit(benchmark::kMillisecond);

template <typename Reader>
void StreamRead(benchmark::State& state) {
  QByteArray in = Document();
  for (auto _ : state) {
    QBuffer source(&in);
    source.open(QIODevice::ReadOnly);
    Reader reader;
    if (!reader.LoadFromStream(&source)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(reader.Events);
  }
  state.SetBytesProcessed(state.iterations() * in.size());
}

void KvStreamRead(benchmark::State& state) { StreamRead<NullReader>(state); }
BENCHMARK(KvStreamRead)->Unit(benchmark::kMillisecond);

void KvStreamReadText(benchmark::State& state) { StreamRead<TextReader>(state); }
BENCHMARK(KvStreamReadText)->Unit(benchmark::kMillisecond);

void PugiLoad(benchmark::State& state) {
  const QByteArray& in = Document();
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_buffer(in.constData(), size_t(in.size()))) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(state.iterations() * in.size());
}
BENCHMARK(PugiLoad)->Unit(benchmark::kMillisecond);

// Keeps the mean real time of every benchmark that ran, in milliseconds.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> Times;

  void ReportRuns(const std::vector<Run>& report) override {
    ConsoleReporter::ReportRuns(report);
    for (const Run& run : report) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const double ms = run.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      Sums[run.run_name.function_name] += ms;
      Counts[run.run_name.function_name] += 1;
      Times[run.run_name.function_name] = Sums[run.run_name.function_name] / Counts[run.run_name.function_name];
    }
  }

private:
  std::map<std::string, double> Sums;
  std::map<std::string, int> Counts;
};

void PrintRatios(const std::map<std::string, double>& times) {
  const struct {
    const char* Ours;
    const char* Theirs;
    double Goal;
  } ratios[] = {{"KvDocumentLoad", "PugiLoad", 2.5},
                {"KvStreamRead", "PugiLoad", 1.5},
                {"KvStreamReadText", "PugiLoad", 0},
                {"KvDocumentSave", "PugiSave", 1.5},
                {"KvWriterStream", "PugiSave", 1.5}};
  for (const auto& r : ratios) {
    const auto ours = times.find(r.Ours), theirs = times.find(r.Theirs);
    if (ours == times.end() || theirs == times.end() || theirs->second <= 0) continue;
    if (r.Goal > 0)
      std::printf("ratio %s/%s = %.2f (goal <= %.1f)\n", r.Ours, r.Theirs, ours->second / theirs->second, r.Goal);
    else
      std::printf("ratio %s/%s = %.2f (every text and value made a QString)\n", r.Ours, r.Theirs,
                  ours->second / theirs->second);
  }
}

double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd);
}

// The heap a loaded document holds, as a multiple of the file's size. The input is a copy
// of its own, let go after the load, so that a document keeping the input is charged for it.
// Measured before the runs: memory the loader keeps for reuse would hide it afterwards.
std::string MeasureMemory() {
  const QByteArray& file = Document();
  const double size = double(file.size());
  double ours = 0, theirs = 0;
  {
    const double before = HeapInUse();
    TkvXMLDocument doc;
    {
      QByteArray in(file.constData(), file.size());
      QBuffer source(&in);
      source.open(QIODevice::ReadOnly);
      if (!doc.LoadFromStream(&source)) std::printf("document not loaded\n");
    }
    ours = (HeapInUse() - before) / size;
  }
  {
    const double before = HeapInUse();
    pugi::xml_document doc;
    {
      const QByteArray in(file.constData(), file.size());
      if (!doc.load_buffer(in.constData(), size_t(in.size()))) std::printf("pugixml: not loaded\n");
    }
    theirs = (HeapInUse() - before) / size;
  }
  char line[128];
  std::snprintf(line, sizeof line, "document memory: ours %.2f x file, pugixml %.2f x file (goal <= 4)\n", ours, theirs);
  return line;
}

}  // namespace bench_xml

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string memory = bench_xml::MeasureMemory();
  bench_xml::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  bench_xml::PrintRatios(reporter.Times);
  std::fputs(memory.c_str(), stdout);
  return 0;
}
