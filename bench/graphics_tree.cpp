// A drawing-sized object tree: 100 layers of 1,000 two-point objects.
// BM_BuildTree: time and heap bytes per object (made, linked, with its points).
// BM_BoundsAfterMove: one object's vertex moves, then the root's bounds are asked for;
// only that object's branch is recomputed.
// BM_FreeLayer: a layer that owns and shows N objects is freed (made outside the timing).

#include "graphics/engine/kv_graphicobject.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

constexpr int kLayers = 100;
constexpr int kPerLayer = 1000;
constexpr int kObjects = kLayers * kPerLayer;

size_t HeapInUse() { return mallinfo2().uordblks; }

// Time per object over every iteration.
benchmark::Counter PerObject(double objects, const benchmark::State& state) {
  return benchmark::Counter(objects * double(state.iterations()),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

TkvGraphicObject* BuildTree() {
  auto* root = KvNewGraphic<TkvGraphicObject>();
  for (int l = 0; l < kLayers; ++l) {
    auto* layer = KvNewGraphic<TkvGraphicObject>(root);
    root->InsertChild(layer);
    for (int i = 0; i < kPerLayer; ++i) {
      auto* o = KvNewGraphic<TkvGraphicObject>(layer);
      layer->InsertChild(o);
      TkvPoints* points = o->GetPoints();
      points->Add()->SetXYZ(i, l, 0);
      points->Add()->SetXYZ(i + 0.5, l + 0.5, 0);
    }
  }
  return root;
}

void BM_BuildTree(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    TkvGraphicObject* root = BuildTree();
    bytes = HeapInUse() - before;
    state.PauseTiming();
    TkvGraphicObject::Free(root);
    state.ResumeTiming();
  }
  state.counters["bytes_per_object"] = double(bytes) / kObjects;
  state.counters["ns_per_object"] = PerObject(kObjects, state);
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

void BM_BoundsAfterMove(benchmark::State& state) {
  TkvGraphicObject* root = BuildTree();
  root->GetBounds();
  int step = 0;
  for (auto _ : state) {
    TkvGraphicObject* layer = root->GetChild(step % kLayers);
    TkvGraphicObject* o = layer->GetChild((step * 7) % kPerLayer);
    o->GetPoint(1)->Offset(0.25, (step & 1) ? -0.25 : 0.25, 0);
    benchmark::DoNotOptimize(root->GetBounds());
    ++step;
  }
  TkvGraphicObject::Free(root);
}
BENCHMARK(BM_BoundsAfterMove)->Unit(benchmark::kMicrosecond);

// For scale: every object's bounds recomputed from the root.
void BM_BoundsWholeTree(benchmark::State& state) {
  TkvGraphicObject* root = BuildTree();
  for (auto _ : state) root->UpdateBounds(true);
  TkvGraphicObject::Free(root);
}
BENCHMARK(BM_BoundsWholeTree)->Unit(benchmark::kMillisecond);

void BM_FreeLayer(benchmark::State& state) {
  const int count = int(state.range(0));
  TkvGraphicObject* root = KvNewGraphic<TkvGraphicObject>();
  for (auto _ : state) {
    state.PauseTiming();
    auto* layer = KvNewGraphic<TkvGraphicObject>(root);
    root->InsertChild(layer);
    for (int i = 0; i < count; ++i) layer->InsertChild(KvNewGraphic<TkvGraphicObject>(layer));
    state.ResumeTiming();
    TkvGraphicObject::Free(layer);
  }
  TkvGraphicObject::Free(root);
  state.counters["ns_per_object"] = PerObject(count, state);
}
BENCHMARK(BM_FreeLayer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
