// The undo history with the engine's standard items and edit handles.
// BM_VertexBlockUndoRedo: one block of 10,000 vertex items undone and redone; the
//   undo_ms and redo_ms counters are each way (goal: under 10 ms).
// BM_LiveMovePointsDrag: a following move-points handle dragged over an object of
//   100,000 vertices; the time is per mouse move.
// BM_MixedUndoRedoCycles: 1,000 cycles of undo, redo and a new block of mixed items
//   (add, vertex, vertex move, set move and rotation, delete) over a bounded history;
//   heap_growth_bytes is the heap in use after the cycles minus before (flat: about 0).

#include "kv_bench_main.h"
#include "core/kv_history.h"
#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_historyitems.h"
#include "graphics/engine/kv_scene.h"

#include <benchmark/benchmark.h>

#include "kv_bench_scene.h"

#include <QCoreApplication>

#include <chrono>
#include <memory>

#include <malloc.h>

namespace {

using kvbench::TCountingScene;
using TClock = std::chrono::steady_clock;

size_t HeapInUse() { return mallinfo2().uordblks; }

double MsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// The root of a drawing with a history of its own; a move handle that follows the cursor.
class TRoot : public TkvGraphicObject {
public:
  TkvEditHistory* GetHistory() const override { return History.get(); }
  std::unique_ptr<TkvEditHistory> History = std::make_unique<TkvEditHistory>();
};

class TMovable : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  void CreateHandles(TKvHandleContainer* container) override { CreateMoveHandle(container, 1); }
};

template <class T>
T* AddObject(TkvGraphicObject* root, int points) {
  auto* object = KvNewGraphic<T>(root);
  root->InsertChild(object);
  TkvPoints* list = object->GetPoints();
  KvInUpdate(*list, [&] {
    for (int i = 0; i < points; ++i) list->AddXYZ(i, 0, 0);
  });
  return object;
}

void BM_VertexBlockUndoRedo(benchmark::State& state) {
  constexpr int kItems = 10000;
  TRoot* root = KvNewGraphic<TRoot>();
  TkvGraphicObject* object = AddObject<TkvGraphicObject>(root, kItems);
  TkvEditHistory* history = root->History.get();
  TkvHistoryBlock* block = history->BeginBlock();
  for (int i = 0; i < kItems; ++i) {
    TkvPoint* point = object->GetPoint(i);
    auto* item = new TkvSetVertexValue(history, point);
    point->SetValue(TPoint3(i, 1, 0));
    item->SetNewValue(point->GetPoint());
  }
  history->EndBlock(block, true);

  double undoMs = 0, redoMs = 0;
  for (auto _ : state) {
    TClock::time_point start = TClock::now();
    history->Undo();
    undoMs += MsSince(start);
    start = TClock::now();
    history->Redo();
    redoMs += MsSince(start);
  }
  state.counters["undo_ms"] = undoMs / double(state.iterations());
  state.counters["redo_ms"] = redoMs / double(state.iterations());
  TkvGraphicObject::Free(root);
}
BENCHMARK(BM_VertexBlockUndoRedo)->Unit(benchmark::kMillisecond);

void BM_LiveMovePointsDrag(benchmark::State& state) {
  TCountingScene scene;
  scene.SetDC(KvScreenSurface());
  scene.SetViewportSize(800, 800);
  TRoot* root = KvNewGraphic<TRoot>();
  scene.SetModelObject(root);
  auto* object = AddObject<TMovable>(root, 100000);
  object->SetSelected(true);
  TKvHandleContainer* handles = scene.GetHandles();
  TKvGraphicHandle* handle = handles->Handle(0);
  handles->CaptureHandle(handle, true);
  TPoint3 at = handle->GetPosition()->GetPoint();
  for (auto _ : state) {
    at.X += 0.5;
    handle->DragTo(at);
  }
  handle->Drop();
  handles->CaptureHandle(handle, false);
  state.counters["undo_steps"] = root->History->GetItems()->GetUndoCount();
  scene.SetModelObject(nullptr);
  TkvGraphicObject::Free(root);
}
BENCHMARK(BM_LiveMovePointsDrag)->Unit(benchmark::kMillisecond);

// One block of every standard item about a new object.
void RecordMixedBlock(TkvEditHistory* history, TkvGraphicObject* root, int step) {
  TkvHistoryBlockGuard guard(history, history->BeginBlock());
  TkvGraphicObject* object = AddObject<TkvGraphicObject>(root, 4);
  new TkvHistoryAddGraphic(history, object);
  TkvPoint* point = object->GetPoint(0);
  auto* vertex = new TkvSetVertexValue(history, point);
  point->SetValue(TPoint3(step, 0, 0));
  vertex->SetNewValue(point->GetPoint());
  auto* vertices = new TkvActionMoveVertices(history, object->GetPoints());
  vertices->SetOffset(TPoint3(1, 1, 0));
  object->GetPoints()->Offset(vertices->GetOffset());
  auto* move = new TkvHistoryMoveObjects(history);
  move->SetOffset(TPoint3(2, 0, 0));
  move->AddObject(object);
  object->Move(move->GetOffset(), true);
  auto* rotate = new TkvHistoryRotateObjects(history);
  rotate->SetAngle(15);
  rotate->AddObject(object);
  object->Rotate(TPoint3(), TPoint3(0, 0, 1), true, rotate->GetAngle());
  (new TkvActionDeleteGraphic(history, object))->Execute();
  guard.Close();
}

void MixedCycle(TkvEditHistory* history, TkvGraphicObject* root, int step) {
  for (int i = 0; i < 3; ++i) history->Undo();
  for (int i = 0; i < 2; ++i) history->Redo();
  // discards the one block still undone, and with it its added object
  RecordMixedBlock(history, root, step);
}

void BM_MixedUndoRedoCycles(benchmark::State& state) {
  constexpr int kCycles = 1000;
  TRoot* root = KvNewGraphic<TRoot>();
  TkvEditHistory* history = root->History.get();
  for (int i = 0; i < 20; ++i) RecordMixedBlock(history, root, i);
  // reach the steady state: list capacities and the allocator's pools
  for (int i = 0; i < 100; ++i) MixedCycle(history, root, i);
  double growth = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    for (int i = 0; i < kCycles; ++i) MixedCycle(history, root, i);
    growth = double(HeapInUse()) - double(before);
  }
  state.counters["heap_growth_bytes"] = growth;
  state.counters["undo_steps"] = history->GetItems()->GetUndoCount();
  state.counters["objects"] = root->GetOwnedCount();
  TkvGraphicObject::Free(root);
}
BENCHMARK(BM_MixedUndoRedoCycles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return KvBenchMainWithApp(argc, argv); }
