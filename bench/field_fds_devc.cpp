// The solver's device file of a one-hour fire, a row each 0.5 s and 1,200 devices (200
// sections with the six factors): parsed and reduced to sections, seconds and critical
// times against loading the same file and splitting its lines alone. Each run measures its
// baseline outside the timed loop and reports the ratio (goal: 3 or less).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "models/field/fds/kv_fdsdevicefile.h"

namespace bench_field_fds_devc {

constexpr int kSections = 200;
constexpr int kRows = 7201;  // 0 to 3,600 s

const char* const kFactors[kvFdsFactorCount] = {"T", "O2", "CO2", "CO", "HCL", "DM"};

// The file as the solver writes it: a units line, quoted names, numbers in its E form.
QByteArray BuildFile(std::vector<QString>& sections) {
  QByteArray text("s");
  for (int i = 0; i < kSections * kvFdsFactorCount; ++i) text += ",C";
  text += "\n\"Time\"";
  for (int s = 0; s < kSections; ++s) {
    sections.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces));
    for (const char* factor : kFactors)
      text += ",\"DEVC_PLOT(" + sections.back().toLatin1() + ")_" + factor + "_1\"";
  }
  text += '\n';
  char number[32];
  for (int r = 0; r < kRows; ++r) {
    const double t = r * 0.5;
    std::snprintf(number, sizeof number, "%.7E", t);
    text += number;
    for (int s = 0; s < kSections; ++s) {
      const double rise = t / 3600.0 * (1 + s % 7);
      const double values[kvFdsFactorCount] = {20 + 60 * rise, 0.23 - 0.02 * rise, 0.001 * rise, 0.0001 * rise,
                                               1e-06 * rise, 0.3 * rise};
      for (double v : values) {
        std::snprintf(number, sizeof number, ",%.7E", v);
        text += number;
      }
    }
    text += '\n';
  }
  return text;
}

// The baseline: the lines loaded and every one split into its values.
size_t SplitLines(const QString& path) {
  TkvFdsLines lines;
  lines.LoadFromFile(path);
  size_t values = 0;
  for (int i = 0; lines.Has(i); ++i) {
    const QString line = lines.Line(i);
    TkvFdsLineSplitter splitter(line);
    QStringView value;
    while (splitter.Next(value)) ++values;
  }
  return values;
}

bool ParseFile(const QString& path, const std::vector<QString>& sections) {
  TkvFDSResultParser parser(path);
  parser.CritT = 343.15;
  parser.CritO2 = 0.226;
  parser.CritCO2 = 0.11;
  parser.CritCO = 0.00116;
  parser.CritHCL = 2.3e-05;
  for (const QString& id : sections) parser.FindOrAddPlot(id)->CriticalDM = 0.5;
  return parser.Parse() && parser.Seconds.size() == 3601 && parser.Plots.size() == sections.size();
}

// The median of five runs, in seconds.
double Median(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

void BM_ParseDeviceFile(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("calc_devc.csv"));
  std::vector<QString> sections;
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(BuildFile(sections));
  }
  size_t values = 0;
  const double baseline = Median([&] { values = SplitLines(path); });
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!ParseFile(path, sections)) std::abort();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double seconds = total / double(state.iterations());
  state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
  state.counters["values"] = double(values);
  state.counters["baseline_ms"] = baseline * 1000;
  state.counters["ratio"] = seconds / baseline;
  std::printf("ParseDeviceFile: %.0f ms against %.0f ms splitting alone: ratio %.2f (goal <= 3)\n", seconds * 1000,
              baseline * 1000, seconds / baseline);
}

BENCHMARK(BM_ParseDeviceFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_field_fds_devc
