// The individual-flow calculation's local cache: 10,000 plots, 4,000 of them individual
// with 100 persons each, and 1,000,000 result records. The record with its three parts is
// written and read back; each against copying the same number of bytes in memory into a
// new buffer (goal: within 3×, the ratio is reported). Regenerating the persons of 10,000
// plots of 50 (goal: under 0.5 s); the same of plots whose tables were never asked for (as
// after a read), alone and with every plot's persons asked for after it.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/kv_cache.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

#include "kv_bench_coreapp.h"

namespace bench_models_eteit {

constexpr int PlotCount = 10000;
constexpr int IndividualPlots = 4000;
constexpr int PersonsEach = 100;
constexpr int ResultCount = 1000000;
constexpr int GeneratedEach = 50;

void EnsureApp() { kvbench::CoreApp(); }

QString CachePath() {
  // the copy it is measured against never touches a disk either
  const QString shm = QStringLiteral("/dev/shm");
  return QDir(shm).exists() ? shm : QDir::tempPath();
}

// A calculation with results: every plot's persons go into the "peoples" part.
class TCalculation {
public:
  TCalculation() : Dir(CachePath() + QStringLiteral("/kv_bench_eteit_XXXXXX")) {
    Cache.SetWorkPath(Dir.path());
    Bind(Model);
    Model.SetDefaults();
    T_kv_EteItPlotTable* plots = Model.Plots;
    plots->AutoNumbering = false;
    plots->BeginUpdate();
    int results = 0;
    // two or three each: 1,000,000 over 400,000 persons
    const int resultsPerPerson = ResultCount / (IndividualPlots * PersonsEach);
    const int persons = IndividualPlots * PersonsEach;
    const int extraEvery = persons / (ResultCount - resultsPerPerson * persons);
    for (int i = 0; i < PlotCount; ++i) {
      auto* plot = static_cast<T_kv_EteItPlot*>(plots->AddItem(false));
      plot->SetName(QString::number(i + 1));
      plot->IndexNo = i + 1;
      plot->GetPoints()->SetRect2D((i % 100) * 12.0, (i / 100) * 3.0, (i % 100) * 12.0 + 10, (i / 100) * 3.0 + 2);
      if (i >= IndividualPlots)
        continue;
      plot->set_peoples_manually = true;
      T_kv_PeopleTable* people = plot->GetPeople();
      people->AutoRespace = false;
      people->BeginUpdate();
      for (int k = 0; k < PersonsEach; ++k) {
        auto* person = static_cast<T_kv_People*>(people->AddItem(false));
        person->a = 0.4 + k * 0.001;
        person->i_id = i * PersonsEach + k;
        person->MakeOutcome().i_id_plot_begin = i + 1;
        person->MakeOutcome().i_id_plot_end = PlotCount;
        T_kv_PeopleResultTable* own = person->GetResults();
        const int count = resultsPerPerson + ((i * PersonsEach + k) % extraEvery == 0 ? 1 : 0);
        for (int r = 0; r < count; ++r, ++results) {
          auto* result = static_cast<T_kv_PeopleResult*>(own->AddItem(false));
          result->res_exit_time = 0.1 * r + k * 0.01;
          result->res_lag_time = 0.01 * r;
          result->res_transit_time = 0.5;
          result->i_id_plot = int64_t(i + 1 + r);
          result->i_id_people = int64_t(person->i_id.Value());
        }
      }
      people->EndUpdate();
      people->AutoRespace = true;
      plot->SyncPeopleCount(false, false);
    }
    plots->EndUpdate();
    Results = results;
  }
  void Bind(TkvEteItModel& model) {
    model.SetCache(&Cache);
    model.SetID(QStringLiteral("bench"));
    model.SetUseCache(true);
    model.SetStatus(kvInt(3));
  }
  QByteArray Save() {
    QBuffer record;
    record.open(QIODevice::ReadWrite);
    Model.SaveToCacheStream(&record);
    return record.data();
  }
  // The record and its three parts as they are stored.
  qint64 StoredBytes(const QByteArray& record) const {
    qint64 total = record.size();
    for (const QString& part : {TkvEteItModel::PlotsPart, TkvEteItModel::LinksPart, TkvEteItModel::PeoplePart}) {
      QString file, stamp, type;
      if (const_cast<T_kv_Cache&>(Cache).GetEntryInfo(QStringLiteral("bench") + part, file, stamp, type))
        total += QFileInfo(file).size();
    }
    return total;
  }

  QTemporaryDir Dir;
  T_kv_Cache Cache;
  TkvEteItModel Model;
  int Results = 0;
};

TCalculation& Calculation() {
  // kept to the end of the process: taking it apart is not what is measured; its cache
  // folder (in memory) goes at the exit
  static TCalculation* made = [] {
    EnsureApp();
    auto* calc = new TCalculation();
    static const QString folder = calc->Dir.path();
    std::atexit([] { QDir(folder).removeRecursively(); });
    return calc;
  }();
  return *made;
}

// Seconds per copy of `bytes` into a new buffer (a deep QByteArray copy: the new pages are
// faulted in as the cache's buffers and files are), the mean of a few; with `touched` into
// a buffer already in memory (the bare memcpy).
double CopySeconds(qint64 bytes, bool touched) {
  const QByteArray source(bytes, 'x');
  QByteArray target(touched ? bytes : 0, 'y');
  double total = 0;
  constexpr int Runs = 3;
  for (int i = 0; i < Runs; ++i) {
    const auto started = std::chrono::steady_clock::now();
    QByteArray fresh;
    if (!touched)
      fresh = QByteArray(bytes, Qt::Uninitialized);
    char* to = touched ? target.data() : fresh.data();
    std::memcpy(to, source.constData(), size_t(bytes));
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  return total / Runs;
}

void Report(benchmark::State& state, double seconds, qint64 bytes, int results) {
  const double perRun = seconds / double(state.iterations());
  state.counters["MB"] = double(bytes) / (1024.0 * 1024.0);
  state.counters["results"] = results;
  state.counters["ratio_to_copy"] = perRun / CopySeconds(bytes, false);
  state.counters["ratio_to_memcpy"] = perRun / CopySeconds(bytes, true);
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_CacheWrite(benchmark::State& state) {
  TCalculation& calc = Calculation();
  QByteArray record;
  double seconds = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    record = calc.Save();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  Report(state, seconds, calc.StoredBytes(record), calc.Results);
}

void BM_CacheRead(benchmark::State& state) {
  TCalculation& calc = Calculation();
  const QByteArray record = calc.Save();
  double seconds = 0;
  int results = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* target = new TkvEteItModel();
    calc.Bind(*target);
    QBuffer in;
    in.setData(record);
    in.open(QIODevice::ReadOnly);
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    const bool loaded = target->LoadFromCacheStream(&in);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.PauseTiming();
    if (!loaded)
      state.SkipWithError("the cache did not read back");
    results = 0;
    for (T_kv_People* person : target->People)
      if (T_kv_PeopleResultTable* own = person->FindResults())
        results += own->GetCount();
    delete target;
    state.ResumeTiming();
  }
  Report(state, seconds, calc.StoredBytes(record), results);
}

void AddGeneratedPlots(TkvEteItModel& model) {
  model.SetDefaults();
  model.Plots->AutoNumbering = false;
  for (int i = 0; i < PlotCount; ++i) {
    auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
    plot->SetName(QString::number(i + 1));
    plot->people_count = GeneratedEach;
  }
}

// With `look`, every plot's persons are asked for after the reset as well. With `fresh`,
// the plots are made anew before each reset and their tables were never asked for, as
// after a read: their persons wait to be made when first asked for.
void ResetPeople(benchmark::State& state, bool look, bool fresh) {
  EnsureApp();
  auto model = std::make_unique<TkvEteItModel>();
  AddGeneratedPlots(*model);
  for (auto _ : state) {
    state.PauseTiming();
    if (fresh) {
      model = std::make_unique<TkvEteItModel>();
      AddGeneratedPlots(*model);
    } else {
      for (int i = 0; i < PlotCount; ++i)
        model->Plots->GetEteItPlot(i)->GetPeople()->Clear();
    }
    state.ResumeTiming();
    for (int i = 0; i < PlotCount; ++i)
      model->Plots->GetEteItPlot(i)->ResetPeople();
    if (look)
      for (int i = 0; i < PlotCount; ++i)
        benchmark::DoNotOptimize(model->Plots->GetEteItPlot(i)->GetPeople()->GetCount());
  }
  state.counters["persons"] = double(PlotCount) * GeneratedEach;
  state.counters["person_bytes"] = double(sizeof(T_kv_People));
}

void BM_ResetPeople(benchmark::State& state) { ResetPeople(state, false, false); }
void BM_ResetPeopleOfReadPlots(benchmark::State& state) { ResetPeople(state, false, true); }
void BM_ResetPeopleOfReadPlotsAndLook(benchmark::State& state) { ResetPeople(state, true, true); }

BENCHMARK(BM_CacheWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CacheRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ResetPeople)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ResetPeopleOfReadPlots)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ResetPeopleOfReadPlotsAndLook)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace bench_models_eteit
