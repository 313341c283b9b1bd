// The properties panel's set for a selection: every selected object fills a set of its
// own (12 properties each) and merges it into the panel's set, which ends with 12
// combined properties over all objects. Run for 250, 1,000 and 4,000 objects to show
// that the time grows linearly.
// BM_MergeSelection: filling and merging, then grouping; the set is cleared outside the
// timing. BM_ClearMerged: clearing the merged set.

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_propinfo.h"
#include "graphics/engine/kv_stdprops.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class TBenchLine : public TkvGraphicObject {
public:
  TBenchLine() {
    GetPoints()->AddXYZ(0, 0, 0);
    GetPoints()->AddXYZ(1, 1, 0);
  }
  quint32 GetColor() const override { return FColor; }
  void SetColor(quint32 color) override { FColor = color; }
  float GetLineWeight() const override { return FWeight; }
  void SetLineWeight(float weight) override { FWeight = weight; }

  void CreateProperties(TkvPropertySet* set) override {
    new TkvStringProperty(
        set, [this](const QString& s) { SetName(s); }, [this] { return GetName(); }, &KVG_PROP_NAME, this);
    new TkvPropertyColor(set, this);
    new TkvPropertyLineWeight(set, this);
    new TkvFloatProperty(
        set, [this](float w) { FWidth = w; }, [this] { return FWidth; }, &KVG_PROP_LWIDTH, this);
    new TkvPropertyPrintStyle(set, this);
    const KVG_PROP* begin[] = {&KVG_PROP_BEGINX, &KVG_PROP_BEGINY, &KVG_PROP_BEGINZ};
    const KVG_PROP* end[] = {&KVG_PROP_ENDX, &KVG_PROP_ENDY, &KVG_PROP_ENDZ};
    for (int c = 0; c < 3; ++c) {
      new TkvPropertyVertexComponent(set, begin[c], c, GetPoint(0));
      new TkvPropertyVertexComponent(set, end[c], c, GetPoint(1));
    }
    new TkvPropertyRotation(set, GetRotation());
  }

private:
  quint32 FColor = 0x0000FF;
  float FWeight = 0.25f;
  float FWidth = 1;
};

struct TSelection {
  explicit TSelection(int count) {
    for (int i = 0; i < count; ++i) Objects.push_back(KvNewGraphic<TBenchLine>());
  }
  ~TSelection() {
    for (TkvGraphicObject* o : Objects) TkvGraphicObject::Free(o);
  }
  void Merge(TkvPropertySet& set) {
    TkvPropertySet one;
    for (TkvGraphicObject* o : Objects) {
      one.Clear();
      o->CreateProperties(&one);
      set.Merge(&one);
    }
    set.BuildGroups();
  }
  std::vector<TkvGraphicObject*> Objects;
};

void BM_MergeSelection(benchmark::State& state) {
  TSelection selection(int(state.range(0)));
  TkvPropertySet set;
  for (auto _ : state) {
    selection.Merge(set);
    state.PauseTiming();
    if (set.GetCount() != 12) state.SkipWithError("expected 12 combined properties");
    set.Clear();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.counters["ns_per_object"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MergeSelection)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ClearMerged(benchmark::State& state) {
  TSelection selection(int(state.range(0)));
  TkvPropertySet set;
  for (auto _ : state) {
    state.PauseTiming();
    selection.Merge(set);
    state.ResumeTiming();
    set.Clear();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ClearMerged)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
