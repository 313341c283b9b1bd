// The rebuild of a field-model solid: a prism from a 200-point outline, then its stored
// 500-line script replayed (moves of vertices, edges and faces, edge cuts that reach the
// bottom face, added vertices and faces, face cuts), then triangulation and export.
// The prism alone is measured too, so the script's share is the difference.

#include <benchmark/benchmark.h>

#include <QString>

#include <cmath>

#include "graphics/engine/kv_points.h"
#include "graphics/objects/solids/kv_model3d.h"

namespace bench_graphics_model3d {

constexpr int kOutline = 200;

void Outline(TkvPoints& points) {
  for (int i = 0; i < kOutline; ++i) {
    const double a = 2 * 3.141592653589793 * i / kOutline;
    const double r = 50 + 5 * std::sin(9 * a);
    points.AddXYZ(r * std::cos(a), r * std::sin(a), 0);
  }
}

// Side faces are 2 .. 201; every line is valid, so the whole script runs.
QString Script(int lines) {
  QString s;
  for (int k = 0; k < lines; ++k) {
    const int side = 2 + (k * 37) % kOutline;
    const int v = (k * 53) % (2 * kOutline);
    switch (k % 6) {
      case 0: s += QStringLiteral("СместитьВершину(%1, 0.01, 0, 0.02);\n").arg(v); break;
      case 1:
        s += QStringLiteral("СместитьВершины(0, 0, 0.001, %1, %2, %3);\n").arg(v).arg((v + 1) % 400).arg((v + 7) % 400);
        break;
      case 2: s += QStringLiteral("РазрезатьРебро(%1, 0, 50%);\n").arg(side); break;
      case 3: s += QStringLiteral("ДобавитьВершину(%1, 1, 0, 0, 0.1);\n").arg(side); break;
      case 4: s += QStringLiteral("СместитьРебро(%1, 2, 0, 0, 0.05);\n").arg(side); break;
      default: s += QStringLiteral("СместитьГрань(%1, 0, 0, 0.001);\n").arg(side); break;
    }
  }
  return s;
}

void BM_BuildPrism(benchmark::State& state) {
  TkvPoints outline;
  Outline(outline);
  TkvObject3dModel model;
  for (auto _ : state) {
    model.BuildPrism(&outline, 3);
    benchmark::DoNotOptimize(model.Faces()->Count());
  }
}
BENCHMARK(BM_BuildPrism)->Unit(benchmark::kMicrosecond);

void BM_BuildAndReplayScript(benchmark::State& state) {
  TkvPoints outline;
  Outline(outline);
  const QString script = Script(int(state.range(0)));
  TkvObject3dModel model;
  for (auto _ : state) {
    model.BuildPrism(&outline, 3);
    model.RunScript(script);
    benchmark::DoNotOptimize(model.BaseVertices()->Count());
  }
  // every line must have run: the cuts and added vertices are all there
  if (model.BaseVertices()->Count() != 2 * kOutline + 2 * ((state.range(0) + 3) / 6))
    state.SkipWithError("the script stopped early");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildAndReplayScript)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_TriangulateAndExport(benchmark::State& state) {
  TkvPoints outline;
  Outline(outline);
  TkvObject3dModel model;
  model.BuildPrism(&outline, 3);
  model.RunScript(Script(500));
  TkvArray<TPoint3> points;
  TkvArray<quint16> indices;
  for (auto _ : state) {
    model.Triangulate();
    model.ExportMesh(points, indices);
    benchmark::DoNotOptimize(indices.GetCount());
  }
  state.counters["triangles"] = indices.GetCount() / 3;
}
BENCHMARK(BM_TriangulateAndExport)->Unit(benchmark::kMicrosecond);


// Long scripts as a user may paste them: vertices added again and again into one edge
// of the bottom face (which the neighbouring side face shares), vertices added walking
// along the face, and a vertex moved line after line. Each must cost the same per line
// whatever the length.
enum TLongScript { lsSameEdge, lsWalkingEdge, lsMoves };

QString LongScript(TLongScript kind, int lines) {
  QString s;
  s.reserve(lines * 40);
  for (int k = 0; k < lines; ++k) {
    switch (kind) {
      case lsSameEdge: s += QStringLiteral("ДобавитьВершину(0, 0, 0.001, 0, 0)\n"); break;
      case lsWalkingEdge: s += QStringLiteral("ДобавитьВершину(0, %1, 0, 0, 0.001)\n").arg(k); break;
      case lsMoves: s += QStringLiteral("СместитьВершину(%1, 0.001, 0, 0)\n").arg(k % (2 * kOutline)); break;
    }
  }
  return s;
}

void BM_LongScript(benchmark::State& state) {
  TkvPoints outline;
  Outline(outline);
  const auto kind = TLongScript(state.range(0));
  const int lines = int(state.range(1));
  const QString script = LongScript(kind, lines);
  TkvObject3dModel model;
  for (auto _ : state) {
    model.BuildPrism(&outline, 3);
    model.RunScript(script);
    benchmark::DoNotOptimize(model.BaseVertices()->Count());
  }
  const int added = kind == lsMoves ? 0 : lines;
  if (model.BaseVertices()->Count() != 2 * kOutline + added) state.SkipWithError("the script stopped early");
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_LongScript)
    ->ArgsProduct({{lsSameEdge, lsWalkingEdge, lsMoves}, {20000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace bench_graphics_model3d
