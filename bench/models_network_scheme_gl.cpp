// The network models' OpenGL scheme panel: one frame of a 5,000-segment scheme with the
// glyphs already cached, at zoom 1 (the sheet's top left) and zoom 0.2 (the labels' cold
// glyphs: bench_models_scheme_gl). Needs OpenGL: run under Xvfb (1600 × 1200) with
// QT_QPA_PLATFORM=xcb.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <random>

#include "kv_bench_gl.h"
#include "kv_bench_glview.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/network/gui/u_gl_net_model.h"
#include "models/network/u_rudoded_net_model.h"

namespace bench_models_network_scheme_gl {

constexpr int kSegments = 5000;

// 100 end segments, each the root of a tree of 50 segments whose parents are drawn at
// random among the segments of its tree before them; every seventh an opening, people in
// every third, crowds in every eleventh.
Raraduru_net_model_calc& calc() {
  static const std::unique_ptr<Raraduru_net_model_calc> c = [] {
    auto made = std::make_unique<Raraduru_net_model_calc>();
    std::mt19937 random(66);
    std::vector<std::unique_ptr<_RARADURU_NET_MODEL_PLOT_>> list;
    for (int i = 0; i < kSegments; ++i) {
      auto s = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
      s->id = QStringLiteral("s%1").arg(i);
      const int first = i - i % 50;
      if (i != first) s->id_parent = QStringLiteral("s%1").arg(first + int(random() % uint32_t(i - first)));
      s->number = QString::number(i + 1);
      s->type_index = i % 7 == 3 ? kv_net_opening_type : 0;
      s->people_count = i % 3 == 0 ? 10 : 0;
      s->crowd = i % 11 == 0;
      list.push_back(std::move(s));
    }
    made->set_segments(std::move(list));
    made->build_tree();
    return made;
  }();
  return *c;
}

void BM_NetSchemeFrame(benchmark::State& state) {
  if (!kvbench::SharedGLApp<QApplication>()) {
    state.SkipWithError("no OpenGL (run under Xvfb with QT_QPA_PLATFORM=xcb)");
    return;
  }
  TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
  Raraduru_net_model_calc& c = calc();
  kvbench::TFramedView<TGL_net_model> view(nullptr, c, {});
  view.resize(1600, 1200);
  view.show();
  QApplication::processEvents();
  // zoom 0.2: sixteen notches down at the top left
  kvbench::WheelAtOrigin(view, -static_cast<int>(state.range(0)));
  view.frame();  // the layout and the glyphs of the sizes shown
  for (auto _ : state) view.frame();
  state.counters["segments"] = c.count();
  state.counters["zoom"] = view.zoom();
  state.counters["sheet_w"] = view.layout().extents.width;
  state.counters["sheet_h"] = view.layout().extents.height;
}
BENCHMARK(BM_NetSchemeFrame)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);


}  // namespace bench_models_network_scheme_gl
