// Mouse moves through a three-level input-handler tree: a root, 4 handlers below it and
// 4 below each of those (21 handlers), each hook reading the event data.
// BM_MouseMove: plain moves. BM_MouseMoveCorrected: one leaf snaps the point on every
// move, so the corrected point is written up to the root and reaches the later leaves.

#include "graphics/engine/kv_inputhandler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kBranches = 4;
constexpr int kMoves = 1000000;

class TReader : public TkvInputHandler {
public:
  using TkvInputHandler::TkvInputHandler;
  double Sum = 0;
  bool Snaps = false;

protected:
  void DoMouseMove() override {
    Sum += ScenePoint.X + MousePos.x();
    if (Snaps) ScenePoint.X = std::floor(ScenePoint.X);
  }
};

std::unique_ptr<TReader> BuildTree(bool snapping) {
  auto root = std::make_unique<TReader>();
  for (int i = 0; i < kBranches; ++i) {
    auto* mid = new TReader(root.get());
    for (int j = 0; j < kBranches; ++j) new TReader(mid);
  }
  if (snapping) static_cast<TReader*>(root->GetChild(1)->GetChild(0))->Snaps = true;
  return root;
}

void RunMoves(benchmark::State& state, bool snapping) {
  const std::unique_ptr<TReader> root = BuildTree(snapping);
  int step = 0;
  for (auto _ : state) {
    root->MousePos = QPoint(step & 1023, step >> 10);
    root->ScenePoint = TPoint3(step * 0.5, step * 0.25, 0);
    root->MouseMove();
    ++step;
  }
  benchmark::DoNotOptimize(root->Sum);
  state.counters["ns_per_move"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MouseMove(benchmark::State& state) { RunMoves(state, false); }
BENCHMARK(BM_MouseMove)->Iterations(kMoves);

void BM_MouseMoveCorrected(benchmark::State& state) { RunMoves(state, true); }
BENCHMARK(BM_MouseMoveCorrected)->Iterations(kMoves);

}  // namespace
