// The XML writer and reader on a generated document of about 50 MB (elements, attributes,
// Cyrillic text, a few entities), against pugixml on the same bytes. Each side of a pair
// runs in a fresh process of its own with the same warm-up, the two right after each other
// and in turns first, so that neither inherits the other's heap and caches and both see the
// same load on the machine. Each pair's ratio is the median over the rounds, of wall and of
// CPU time; the verdict goes by CPU time, which a busy machine sways far less (a process
// that shares its core waits for it at random). Then the heap a loaded document takes as a
// multiple of the file's size. With --benchmark_* options the cases run in this one process
// under Google Benchmark instead (for a profiler), and no verdict is given: what ran before
// sways each case.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <pugixml.hpp>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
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

// Set in a measuring process: the document the comparing process wrote, not made again.
QString DocumentPath;

const QByteArray& Document() {
  static const QByteArray bytes = [] {
    if (!DocumentPath.isEmpty()) {
      QFile file(DocumentPath);
      if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no document %s\n", qPrintable(DocumentPath));
        std::exit(2);
      }
      return file.readAll();
    }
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

// What a case needs is made before the clock starts; the action is what is timed.
using Action = std::function<void()>;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(3);
}

Action KvWriterStream() {
  Items();
  auto out = std::make_shared<QByteArray>();
  out->reserve(kTargetBytes + (1 << 20));
  return [out] {
    out->resize(0);  // keeps the memory: page faults would be measured otherwise
    QBuffer buffer(out.get());
    buffer.open(QIODevice::WriteOnly);
    TkvXMLWriter w;
    w.SetWritePreamble(false);
    w.SetFormatting(true);
    w.BeginDocument(&buffer);
    WriteItems(w);
    w.EndDocument();
    benchmark::DoNotOptimize(out->data());
  };
}

Action KvDocumentSave() {
  auto doc = std::make_shared<TkvXMLDocument>();
  QByteArray in = Document();
  QBuffer source(&in);
  source.open(QIODevice::ReadOnly);
  if (!doc->LoadFromStream(&source)) Fail("not loaded");
  doc->SetFormatted(true);
  auto out = std::make_shared<QByteArray>();
  out->reserve(kTargetBytes + (1 << 20));
  return [doc, out] {
    out->resize(0);
    QBuffer buffer(out.get());
    buffer.open(QIODevice::WriteOnly);
    doc->SaveToStream(&buffer);
    benchmark::DoNotOptimize(out->data());
  };
}

Action PugiSave() {
  auto doc = std::make_shared<pugi::xml_document>();
  const QByteArray& in = Document();
  if (!doc->load_buffer(in.constData(), size_t(in.size()))) Fail("pugixml: not loaded");
  auto writer = std::make_shared<StringWriter>();
  writer->Out.reserve(size_t(kTargetBytes) + (1 << 20));
  return [doc, writer] {
    writer->Out.clear();
    doc->save(*writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    benchmark::DoNotOptimize(writer->Out.data());
  };
}

Action KvDocumentLoad() {
  Document();
  return [] {
    QByteArray in = Document();
    QBuffer source(&in);
    source.open(QIODevice::ReadOnly);
    TkvXMLDocument doc;
    if (!doc.LoadFromStream(&source)) Fail("not loaded");
    benchmark::DoNotOptimize(doc.Root());
  };
}

template <typename Reader>
Action StreamRead() {
  Document();
  return [] {
    QByteArray in = Document();
    QBuffer source(&in);
    source.open(QIODevice::ReadOnly);
    Reader reader;
    if (!reader.LoadFromStream(&source)) Fail("not read");
    benchmark::DoNotOptimize(reader.Events);
  };
}

Action PugiLoad() {
  Document();
  return [] {
    const QByteArray& in = Document();
    pugi::xml_document doc;
    if (!doc.load_buffer(in.constData(), size_t(in.size()))) Fail("pugixml: not loaded");
    benchmark::DoNotOptimize(doc.first_child());
  };
}

const struct {
  const char* Name;
  Action (*Prepare)();
} kCases[] = {{"KvWriterStream", KvWriterStream},
              {"KvDocumentSave", KvDocumentSave},
              {"PugiSave", PugiSave},
              {"KvDocumentLoad", KvDocumentLoad},
              {"KvStreamRead", StreamRead<NullReader>},
              {"KvStreamReadText", StreamRead<TextReader>},
              {"PugiLoad", PugiLoad}};

// Each of ours against the pugixml case doing the same work (no goal: shown only).
const struct {
  const char* Ours;
  const char* Theirs;
  double Goal;
} kPairs[] = {{"KvDocumentLoad", "PugiLoad", 1.5},
              {"KvStreamRead", "PugiLoad", 1.0},
              {"KvStreamReadText", "PugiLoad", 0},
              {"KvDocumentSave", "PugiSave", 1.0},
              {"KvWriterStream", "PugiSave", 1.0}};

double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd);
}

// The heap a loaded document holds, as a multiple of the file's size. The input is a copy
// of its own, let go after the load, so that a document keeping the input is charged for it.
// Measured in a fresh process: memory a loader keeps for reuse would hide it afterwards.
void MeasureMemory() {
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
      if (!doc.LoadFromStream(&source)) Fail("document not loaded");
    }
    ours = (HeapInUse() - before) / size;
  }
  {
    const double before = HeapInUse();
    pugi::xml_document doc;
    {
      const QByteArray in(file.constData(), file.size());
      if (!doc.load_buffer(in.constData(), size_t(in.size()))) Fail("pugixml: not loaded");
    }
    theirs = (HeapInUse() - before) / size;
  }
  std::printf("document memory: ours %.2f x file, pugixml %.2f x file (goal <= 4)\n", ours, theirs);
}

double Milliseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The heap keeps what a warm-up touched, whichever library freed it: left to itself it hands
// large blocks back to the system, and a run that maps them again is timed for the page
// faults (tens of microseconds each on a virtual machine), not for its own work. Our
// document keeps its pool anyway, so only pugixml would pay them.
void KeepHeap() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

// The measuring process: one warm-up run, the same for every case, then `runs` timed ones,
// printed as "run <wall ms> <CPU ms>".
int MeasureCase(const std::string& name, int runs, bool systemHeap) {
  if (name == "Memory") {
    MeasureMemory();
    return 0;
  }
  if (!systemHeap) KeepHeap();
  for (const auto& c : kCases) {
    if (name != c.Name) continue;
    const Action action = c.Prepare();
    action();
    for (int i = 0; i < runs; ++i) {
      const double wall = Milliseconds(CLOCK_MONOTONIC), cpu = Milliseconds(CLOCK_PROCESS_CPUTIME_ID);
      action();
      std::printf("run %.3f %.3f\n", Milliseconds(CLOCK_MONOTONIC) - wall, Milliseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
    }
    return 0;
  }
  std::fprintf(stderr, "no case %s\n", name.c_str());
  return 1;
}

struct Sample {
  double Wall = 0, Cpu = 0;  // the fastest run's, in milliseconds
};

// Runs this program on one case in a process of its own; its output lines come back.
// --kv_system_heap: the measuring processes leave the heap's policy as it is.
bool SystemHeap = false;

std::vector<std::string> RunChild(const std::string& exe, const std::string& doc, const std::string& name, int runs) {
  const std::string command = "'" + exe + "' --kv_case=" + name + " --kv_doc='" + doc + "' --kv_runs=" + std::to_string(runs) +
                              (SystemHeap ? " --kv_system_heap" : "");
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) Fail("cannot start a measuring process");
  std::vector<std::string> lines;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) lines.emplace_back(line);
  if (pclose(pipe) != 0) {
    std::fprintf(stderr, "the measuring process of %s failed\n", name.c_str());
    std::exit(4);
  }
  return lines;
}

Sample Measure(const std::string& exe, const std::string& doc, const std::string& name, int runs) {
  Sample best{1e300, 1e300};
  for (const std::string& line : RunChild(exe, doc, name, runs)) {
    double wall = 0, cpu = 0;
    if (std::sscanf(line.c_str(), "run %lf %lf", &wall, &cpu) != 2) continue;
    best.Wall = std::min(best.Wall, wall);
    best.Cpu = std::min(best.Cpu, cpu);
  }
  if (best.Wall > 1e299) Fail("a measuring process gave no times");
  return best;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Compare(int rounds, int runs) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) Fail("cannot find this program");
  exe[n] = 0;
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/bench_xml-XXXXXX.xml"));
  if (!file.open() || file.write(Document()) != Document().size() || !file.flush()) Fail("cannot write the document");
  const std::string doc = file.fileName().toStdString();
  std::printf("document: %.1f MB; %d rounds, each side in a process of its own: 1 warm-up and %d timed runs, the "
              "fastest counts%s\n",
              double(Document().size()) / (1 << 20), rounds, runs,
              SystemHeap ? "; the heap returns memory to the system (page faults timed)" : "");
  std::fflush(stdout);

  constexpr size_t kPairCount = std::size(kPairs);
  std::vector<double> wallRatio[kPairCount], cpuRatio[kPairCount], oursWall[kPairCount], theirsWall[kPairCount];
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < kPairCount; ++i) {
      // in turns first, so that neither side always follows the other
      Sample ours, theirs;
      if ((r + i) % 2 == 0) {
        ours = Measure(exe, doc, kPairs[i].Ours, runs);
        theirs = Measure(exe, doc, kPairs[i].Theirs, runs);
      } else {
        theirs = Measure(exe, doc, kPairs[i].Theirs, runs);
        ours = Measure(exe, doc, kPairs[i].Ours, runs);
      }
      wallRatio[i].push_back(ours.Wall / theirs.Wall);
      cpuRatio[i].push_back(ours.Cpu / theirs.Cpu);
      oursWall[i].push_back(ours.Wall);
      theirsWall[i].push_back(theirs.Wall);
      std::printf("round %d: %s %.1f ms (CPU %.1f) / %s %.1f ms (CPU %.1f) = %.2f (CPU %.2f)\n", r + 1, kPairs[i].Ours,
                  ours.Wall, ours.Cpu, kPairs[i].Theirs, theirs.Wall, theirs.Cpu, wallRatio[i].back(), cpuRatio[i].back());
      std::fflush(stdout);
    }
  }
  for (size_t i = 0; i < kPairCount; ++i) {
    const auto [wallMin, wallMax] = std::minmax_element(wallRatio[i].begin(), wallRatio[i].end());
    const auto [cpuMin, cpuMax] = std::minmax_element(cpuRatio[i].begin(), cpuRatio[i].end());
    const double wall = Median(wallRatio[i]), cpu = Median(cpuRatio[i]);
    std::printf("ratio %s/%s = %.2f [%.2f..%.2f], CPU %.2f [%.2f..%.2f] (%.1f ms / %.1f ms)", kPairs[i].Ours,
                kPairs[i].Theirs, wall, *wallMin, *wallMax, cpu, *cpuMin, *cpuMax, Median(oursWall[i]),
                Median(theirsWall[i]));
    if (kPairs[i].Goal > 0)
      std::printf(" goal <= %.1f (CPU): %s\n", kPairs[i].Goal, cpu <= kPairs[i].Goal ? "met" : "NOT MET");
    else
      std::printf(" every text and value made a QString\n");
  }
  for (const std::string& line : RunChild(exe, doc, "Memory", 0)) std::fputs(line.c_str(), stdout);
  return 0;
}

// Every case under Google Benchmark in this process.
int RunInProcess(int argc, char** argv) {
  if (!SystemHeap) KeepHeap();
  // Google Benchmark's own options only
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (i == 0 || std::string(argv[i]).rfind("--kv_", 0) != 0) args.push_back(argv[i]);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  for (const auto& c : kCases) {
    benchmark::RegisterBenchmark(c.Name, [prepare = c.Prepare](benchmark::State& state) {
      const Action action = prepare();
      action();  // the same warm-up as a measuring process's
      for (auto _ : state) action();
      state.SetBytesProcessed(state.iterations() * Document().size());
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_xml

int main(int argc, char** argv) {
  std::string name;
  int rounds = 5, runs = 3;
  bool inProcess = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--kv_case=", 0) == 0) name = arg.substr(10);
    else if (arg.rfind("--kv_doc=", 0) == 0) bench_xml::DocumentPath = QString::fromStdString(arg.substr(9));
    else if (arg.rfind("--kv_runs=", 0) == 0) runs = std::max(1, std::atoi(arg.c_str() + 10));
    else if (arg.rfind("--kv_rounds=", 0) == 0) rounds = std::max(1, std::atoi(arg.c_str() + 12));
    else if (arg == "--kv_system_heap") bench_xml::SystemHeap = true;
    else if (arg.rfind("--benchmark", 0) == 0) inProcess = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--kv_rounds=N] [--kv_runs=N] [--kv_system_heap] | --benchmark_filter=... (Google "
                   "Benchmark, in this process, no verdict)\n",
                   argv[0]);
      return 1;
    }
  }
  if (!name.empty()) return bench_xml::MeasureCase(name, runs, bench_xml::SystemHeap);
  if (inProcess) return bench_xml::RunInProcess(argc, argv);
  return bench_xml::Compare(rounds, runs);
}
