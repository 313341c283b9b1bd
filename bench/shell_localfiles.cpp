// The local file explorer on a folder of 10,000 files of which 1,000 are calculations
// (.krrtef): the time from SetPath to the folder's calculation rows being in the tree (the
// filter applied), each time with a fresh explorer whose model has not seen the folder.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "kv_bench_app.h"
#include "shell/workdir/kv_fr_localfileexplorer.h"

namespace bench_shell_localfiles {

constexpr int Files = 10000;
constexpr int Calculations = 1000;

const QTemporaryDir& Folder() {
  static QTemporaryDir* dir = [] {
    auto* made = new QTemporaryDir;
    for (int i = 0; i < Files; ++i) {
      const bool calc = i % (Files / Calculations) == 0;
      QFile file(made->filePath(QStringLiteral("Файл %1%2").arg(i).arg(calc ? ".krrtef" : ".dat")));
      file.open(QIODevice::WriteOnly);
    }
    return made;
  }();
  return *dir;
}

void BM_ListLargeFolder(benchmark::State& state) {
  kvbench::OffscreenApp(true);
  const QString path = QDir::cleanPath(Folder().path());
  for (auto _ : state) {
    auto explorer = std::make_unique<TFr_kv_LocalFileExplorer>();
    explorer->resize(300, 600);
    explorer->show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    explorer->SetPath(path);
    const QModelIndex index = explorer->Model()->index(path);
    while (explorer->Model()->rowCount(index) < Calculations && timer.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state.SetIterationTime(std::chrono::duration<double>(timer.nsecsElapsed() / 1e9).count());
    if (explorer->Model()->rowCount(index) != Calculations) state.SkipWithError("the rows did not come");
    benchmark::DoNotOptimize(explorer->Tree()->currentIndex());
  }
  state.SetItemsProcessed(state.iterations() * Files);
}
BENCHMARK(BM_ListLargeFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace bench_shell_localfiles
