// The field-model calculation file of a building of about 20,000 objects on ten floors:
// opened against inflating its entries and parsing the XML ones alone, and written against
// deflating the same entry bytes into a ZIP with libzip alone. Each run measures its
// baseline outside the timed loop and reports the ratio (goal: 3 or less).

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/kv_xmldocument.h"
#include "kv_bench_field.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "../tests/support/kv_test_polbuilding.h"

namespace bench_field_file {

using TEntries = std::vector<std::pair<std::string, QByteArray>>;

struct TFreeModel {
  void operator()(TkvPolModel* model) const { TkvCalculation::Free(model); }
};
using TModelPtr = std::unique_ptr<TkvPolModel, TFreeModel>;

// Ten floors of 26 x 26 rooms with their doors, windows and the other kinds.
TModelPtr BuildModel(int& objects) {
  kvbench::EnsureFieldApp("bench_field_file");
  TModelPtr model(new TkvPolModel());
  kvtest::TPolBuildingPlan plan;
  plan.Floors = 10;
  plan.Columns = 26;
  plan.Rows = 26;
  kvtest::TPolBuilding(model->GetMap()).Build(plan);
  for (int f = 0; f < plan.Floors; ++f)
    static_cast<TkvPolLayer*>(model->GetMap()->GetFloors()->AddItem())->SetLevel(f * plan.FloorHeight);
  objects = 0;
  for (TkvPolMapTable* table : model->GetMap()->GetObjectTables()) objects += table->GetCount();
  return model;
}

// Every entry's bytes as stored, in the archive's order.
TEntries ReadEntries(const QString& path) {
  TEntries entries;
  int error = 0;
  zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
  if (!archive) std::abort();
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
    QByteArray bytes(qsizetype(stat.size), '\0');
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
    if (!file || zip_fread(file, bytes.data(), stat.size) != zip_int64_t(stat.size)) std::abort();
    zip_fclose(file);
    entries.emplace_back(stat.name, std::move(bytes));
  }
  zip_close(archive);
  return entries;
}

// The baseline of opening: every entry inflated, the XML ones parsed.
void InflateAndParse(const QString& path) {
  for (auto& [name, bytes] : ReadEntries(path)) {
    if (bytes.isEmpty() || name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TkvXMLDocument document;
    if (!document.LoadFromStream(&buffer)) std::abort();
  }
}

// The baseline of writing: the same bytes deflated into a new archive, renamed into place.
void Deflate(const TEntries& entries, const QString& path) {
  const QString temporary = path + QStringLiteral(".tmp");
  int error = 0;
  zip_t* archive = zip_open(temporary.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) std::abort();
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    // the level the calculation file deflates with
    if (!source || index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6) != 0)
      std::abort();
  }
  if (zip_close(archive) != 0) std::abort();
  QFile::remove(path);
  QFile::rename(temporary, path);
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

void Report(benchmark::State& state, const char* what, double seconds, double baseline, int objects,
            const QString& path) {
  state.counters["objects"] = objects;
  state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
  state.counters["baseline_ms"] = baseline * 1000;
  state.counters["ratio"] = seconds / baseline;
  std::printf("%s: %d objects, %.0f ms against %.0f ms alone: ratio %.2f (goal <= 3)\n", what, objects,
              seconds * 1000, baseline * 1000, seconds / baseline);
}

void BM_WriteFile(benchmark::State& state) {
  QTemporaryDir dir;
  int objects = 0;
  TModelPtr model = BuildModel(objects);
  const QString path = dir.filePath(QStringLiteral("building.krrtef"));
  model->SaveToFile(path, false);
  const TEntries entries = ReadEntries(path);
  const QString plain = dir.filePath(QStringLiteral("plain.zip"));
  const double baseline = Median([&] { Deflate(entries, plain); });
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    model->SaveToFile(path, false);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Report(state, "WriteFile", total / double(state.iterations()), baseline, objects, path);
}

void BM_OpenFile(benchmark::State& state) {
  QTemporaryDir dir;
  int objects = 0;
  const QString path = dir.filePath(QStringLiteral("building.krrtef"));
  {
    TModelPtr model = BuildModel(objects);
    model->SaveToFile(path, false);
  }
  const double baseline = Median([&] { InflateAndParse(path); });
  TModelPtr model;
  double total = 0;
  for (auto _ : state) {
    // into a new calculation, as the program opens a file: no drawing to clear first
    model.reset(new TkvPolModel());
    const auto start = std::chrono::steady_clock::now();
    model->LoadFromFile(path);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  int read = 0;
  for (TkvPolMapTable* table : model->GetMap()->GetObjectTables()) read += table->GetCount();
  if (read != objects) {
    std::fprintf(stderr, "%d objects read of %d\n", read, objects);
    std::abort();
  }
  Report(state, "OpenFile", total / double(state.iterations()), baseline, objects, path);
}

BENCHMARK(BM_WriteFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_field_file
