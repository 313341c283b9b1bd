#pragma once
// The main of benchmarks whose objects need an application object (scenes are QObjects
// and may queue their redraws).

#include <QCoreApplication>

#include <benchmark/benchmark.h>

template <class TApp = QCoreApplication>
int KvBenchMainWithApp(int argc, char** argv) {
  TApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
