// The map-view frame under Xvfb (xcb): selecting all and deleting 10,000 lines in one undo
// block, undoing that block (goal: each under 1 s, the undo at most twice the delete),
// pasting 1,000 copied lines into a drawing that makes lines, and a non-live move of 10,000
// selected lines by the move command.

#include "core/kv_history.h"
#include "core/kv_question.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/kv_lines.h"

#include <QAction>
#include <QApplication>

#include <benchmark/benchmark.h>

#include "kv_bench_gl.h"

#include <chrono>
#include <memory>

namespace bench_graphics_mapview {

// The widgets' application with contexts shared with the global one; every question answered yes.
bool App() {
  SetKvQuestionHandler([](const QString&, const QString&) { return true; });
  return kvbench::SharedGLApp<QApplication>();
}

class TLineMap : public TkvMap {
public:
  using TkvMap::TkvMap;
  TkvGraphicObject* CreateObjectForTypeKey(const QString& typeKey) override {
    return typeKey == FLineKey ? KvNewGraphic<TkvLine>(this) : nullptr;
  }
  QString FLineKey;
};

// A frame over a drawing of count lines in a grid of 100 columns.
struct TFixture {
  explicit TFixture(int count) {
    View = std::make_unique<Tfr_kv_MapView>();
    Map = KvNewGraphic<TLineMap>(nullptr);
    for (int i = 0; i < count; ++i) {
      TkvLine* line = KvNewGraphic<TkvLine>(Map);
      line->GetPoints()->SetCount(2);
      line->GetPoints()->GetItem(0)->SetPoint(TPoint3(i % 100, i / 100, 0));
      line->GetPoints()->GetItem(1)->SetPoint(TPoint3(i % 100 + 0.5, i / 100 + 0.5, 0));
      line->SetParent(Map);
      if (i == 0) Map->FLineKey = line->GetTypeKey();
    }
    View->SetMap(Map);
  }
  ~TFixture() {
    View.reset();
    TkvGraphicObject::Free(Map);
  }
  std::unique_ptr<Tfr_kv_MapView> View;
  TLineMap* Map = nullptr;
};

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SelectAllDelete10000(benchmark::State& state) {
  double SelectMs = 0;
  if (!App()) {
    state.SkipWithError("no shared OpenGL context: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    TFixture f(10000);
    const auto start = std::chrono::steady_clock::now();
    f.View->ActSelectAll->trigger();
    const double select = Seconds(start);
    f.View->DeleteObjects(nullptr);
    state.SetIterationTime(Seconds(start));
    SelectMs += select * 1000;
    if (f.Map->GetChildCount() != 0 || f.View->GetMapHistory()->GetItems()->GetUndoCount() != 1)
      state.SkipWithError("not deleted in one undo block");
  }
  // the part of the time that selecting all takes (the engine makes every object's handles)
  state.counters["select_ms"] = benchmark::Counter(SelectMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SelectAllDelete10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoDelete10000(benchmark::State& state) {
  if (!App()) {
    state.SkipWithError("no shared OpenGL context: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    TFixture f(10000);
    f.View->ActSelectAll->trigger();
    f.View->DeleteObjects(nullptr);
    const auto start = std::chrono::steady_clock::now();
    f.View->ActUndo->trigger();
    state.SetIterationTime(Seconds(start));
    if (f.Map->GetChildCount() != 10000) state.SkipWithError("not undone");
  }
}
BENCHMARK(BM_UndoDelete10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Paste1000(benchmark::State& state) {
  if (!App()) {
    state.SkipWithError("no shared OpenGL context: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    TFixture f(1000);
    f.View->ActSelectAll->trigger();
    f.View->ActCopy->trigger();
    const auto objects = TMapClipboard::Instance().Objects();
    const auto start = std::chrono::steady_clock::now();
    f.View->PasteObjects(objects, false, 0);
    state.SetIterationTime(Seconds(start));
    if (f.Map->GetChildCount() != 2000) state.SkipWithError("not pasted");
  }
}
BENCHMARK(BM_Paste1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// From the move action to the target click: picking the selection, the base point, the
// move and its one undo item. The presses go to the command as the scene window hands them.
void BM_MoveNonLive10000(benchmark::State& state) {
  if (!App()) {
    state.SkipWithError("no shared OpenGL context: run under xvfb-run");
    return;
  }
  double startMs = 0, placeMs = 0, undoMs = 0;
  for (auto _ : state) {
    TFixture f(10000);
    f.View->ActSelectAll->trigger();
    const auto start = std::chrono::steady_clock::now();
    f.View->ActMoveObjects->trigger();
    auto* command = dynamic_cast<TkvCommandMoveObjects*>(f.View->GetGraphicCommand());
    if (!command || command->HotChange || command->GetObjectCount() != 10000) {
      state.SkipWithError("the move did not start non-live with the selection");
      break;
    }
    const double started = Seconds(start);
    command->Button = mbLeft;
    command->ScenePoint = TPoint3(0, 0, 0);
    command->MouseDown();
    command->ScenePoint = TPoint3(3, 2, 0);
    command->MouseMove();
    const auto place = std::chrono::steady_clock::now();
    command->MouseDown();
    const double placed = Seconds(place);
    state.SetIterationTime(Seconds(start));
    startMs += started * 1000;
    placeMs += placed * 1000;
    TkvGraphicObject* first = f.Map->GetChild(0);
    if (first->GetPoints()->GetItem(0)->GetX() != 3 || f.View->GetMapHistory()->GetItems()->GetUndoCount() != 1)
      state.SkipWithError("not moved in one undo step");
    f.View->EndCommand();
    const auto undo = std::chrono::steady_clock::now();
    f.View->ActUndo->trigger();
    undoMs += Seconds(undo) * 1000;
  }
  state.counters["start_ms"] = benchmark::Counter(startMs, benchmark::Counter::kAvgIterations);
  state.counters["place_ms"] = benchmark::Counter(placeMs, benchmark::Counter::kAvgIterations);
  state.counters["undo_ms"] = benchmark::Counter(undoMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MoveNonLive10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_graphics_mapview
