// The OpenGL scheme views: one frame of a 500-room integral scheme with the glyphs already
// cached (the view at zoom 1 showing the picture's top left, and at zoom 0.5), and the
// glyphs of one size for the Cyrillic alphabet (with the digits, at the network labels'
// size 7) built from cold. Needs OpenGL: run under
// Xvfb with QT_QPA_PLATFORM=xcb.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

#include "kv_bench_gl.h"
#include "kv_bench_glview.h"
#include "models/common/paint/kv_glyphcache.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/integral/gui/u_gl_int_model.h"
#include "models/integral/u_rudoded_int_model.h"

namespace bench_models_scheme_gl {

// 500 rooms on 5 floors: each joined to the next, every fifth to the street, every
// seventh to the room ten further on; Cyrillic names.
Raraduru_int_model_calc& calc() {
  static const std::unique_ptr<Raraduru_int_model_calc> c = [] {
    auto made = std::make_unique<Raraduru_int_model_calc>();
    kv_scheme_srand(62);
    for (int i = 0; i < 500; ++i) {
      const int32_t r = made->add_placements(1);
      made->placements[r].name = QStringLiteral("Помещение №%1 (склад 50м²)").arg(i + 1);
      made->placements[r].floor_level = 3.0 * (i / 100);
    }
    const auto join = [&](int a, int b) {
      const int32_t e = made->add_embrasures(1);
      made->embrasures[e].placement1_number = made->placements[a].number;
      made->embrasures[e].placement2_number = b >= 0 ? made->placements[b].number : -1;
    };
    for (int i = 0; i < 500; ++i) {
      if (i % 100 != 99) join(i, i + 1);
      if (i % 5 == 0) join(i, -1);
      if (i % 7 == 0 && i % 100 < 90) join(i, i + 10);
    }
    made->update_links();
    made->scheme_build();
    made->scheme_legend();
    return made;
  }();
  return *c;
}

void BM_SchemeViewFrame(benchmark::State& state) {
  if (!kvbench::SharedGLApp<QApplication>()) {
    state.SkipWithError("no OpenGL (run under Xvfb with QT_QPA_PLATFORM=xcb)");
    return;
  }
  Raraduru_int_model_calc& c = calc();
  kvbench::TFramedView<TGL_int_model> view(nullptr, c.scheme, {});
  view.resize(1600, 1000);
  view.show();
  QApplication::processEvents();
  // zoom 0.5: ten notches down at the top left
  kvbench::WheelAtOrigin(view, -static_cast<int>(state.range(0)));
  view.frame();  // the glyphs of the sizes shown
  for (auto _ : state) view.frame();
  state.counters["rooms"] = c.placement_count();
  state.counters["zoom"] = view.zoom();
  state.counters["picture_w"] = c.scheme.scheme_width;
  state.counters["picture_h"] = c.scheme.scheme_height;
}
BENCHMARK(BM_SchemeViewFrame)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

// Arguments: the glyph size, and 1 to take the digits too (the network scheme's labels).
void BM_CyrillicGlyphsCold(benchmark::State& state) {
  QString letters = state.range(1) != 0 ? QStringLiteral("0123456789") : QString();
  for (char16_t c = u'А'; c <= u'я'; ++c) letters += QChar(c);
  letters += QStringLiteral("Ёё");
  const auto size = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<TkvGlyphCache>(QStringLiteral("Tahoma"));
    cache->glyph(U'0', 20, false);  // the face opened: not the glyphs' cost
    state.ResumeTiming();
    for (QChar ch : letters) benchmark::DoNotOptimize(cache->glyph(ch.unicode(), size, false));
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  state.counters["glyphs"] = static_cast<double>(letters.size());
}
BENCHMARK(BM_CyrillicGlyphsCold)->Args({12, 0})->Args({7, 1})->Unit(benchmark::kMillisecond);

}  // namespace bench_models_scheme_gl
