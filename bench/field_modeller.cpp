// The field model's modeller: a room of a 1,000-point outline with 20 removed volumes
// cutting through it, extruded with its holes (goal: under 50 ms).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "graphics/engine/kv_points.h"
#include "models/field/modeller/kv_polsolidmesh.h"

namespace bench_field_modeller {

// A wavy ring of radius about 50 m; the holes sit on a circle of radius 25 m.
std::unique_ptr<TkvPoints> RoomOutline() {
  auto points = std::make_unique<TkvPoints>();
  for (int i = 0; i < 1000; ++i) {
    const double a = 2 * std::numbers::pi * i / 1000;
    const double r = 50 + std::sin(a * 40);
    points->AddXYZ(r * std::cos(a), r * std::sin(a), 0);
  }
  return points;
}

std::vector<std::unique_ptr<TkvPoints>> Holes() {
  std::vector<std::unique_ptr<TkvPoints>> holes;
  for (int i = 0; i < 20; ++i) {
    const double a = 2 * std::numbers::pi * i / 20;
    const double x = 25 * std::cos(a), y = 25 * std::sin(a);
    auto hole = std::make_unique<TkvPoints>();
    for (int k = 0; k < 12; ++k) {
      const double b = 2 * std::numbers::pi * k / 12;
      hole->AddXYZ(x + 2 * std::cos(b), y + 2 * std::sin(b), 0);
    }
    holes.push_back(std::move(hole));
  }
  return holes;
}

void BM_ExtrudeWithHoles(benchmark::State& state) {
  const auto outline = RoomOutline();
  const auto holes = Holes();
  TkvPolSolidMesh mesh;
  for (auto _ : state) {
    for (const auto& hole : holes) mesh.ThroughCuts.push_back(hole.get());
    mesh.Extrude(outline.get(), 3);
    benchmark::DoNotOptimize(mesh.Triangles().Count());
  }
  state.counters["triangles"] = mesh.Triangles().Count();
}
BENCHMARK(BM_ExtrudeWithHoles)->Unit(benchmark::kMillisecond);

}  // namespace bench_field_modeller

// Cuts, faces and merging: a 2,000-triangle volume subtracted from a 20,000-triangle room
// (goal: within 1.5 times splitting and classifying the same meshes alone); faces and
// merging over 10,000 and 100,000 triangles (goal: ten times the triangles in at most
// twelve times the time).

#include "models/field/modeller/kv_polcuts.h"
#include "models/field/modeller/kv_polfaces.h"

namespace bench_field_modeller {

// A box whose sides are k by k grids of primary triangles, normals outward.
void GridBox(TkvPolSolidMesh& mesh, const TPoint3& lo, const TPoint3& hi, int k) {
  const TPoint3 d{hi.X - lo.X, hi.Y - lo.Y, hi.Z - lo.Z};
  // Origin, u and v of each side, u x v outward.
  const TPoint3 sides[6][3] = {
      {lo, {0, d.Y, 0}, {d.X, 0, 0}},           {{lo.X, lo.Y, hi.Z}, {d.X, 0, 0}, {0, d.Y, 0}},
      {lo, {d.X, 0, 0}, {0, 0, d.Z}},           {{lo.X, hi.Y, lo.Z}, {0, 0, d.Z}, {d.X, 0, 0}},
      {lo, {0, 0, d.Z}, {0, d.Y, 0}},           {{hi.X, lo.Y, lo.Z}, {0, d.Y, 0}, {0, 0, d.Z}},
  };
  TkvArray<TPoint3> points;
  TkvArray<quint32> indices;
  for (const auto& side : sides) {
    const quint32 base = quint32(points.GetCount());
    for (int j = 0; j <= k; ++j)
      for (int i = 0; i <= k; ++i) {
        const double a = double(i) / k, b = double(j) / k;
        points.Add({side[0].X + a * side[1].X + b * side[2].X, side[0].Y + a * side[1].Y + b * side[2].Y,
                    side[0].Z + a * side[1].Z + b * side[2].Z});
      }
    const auto at = [&](int i, int j) { return base + quint32(j * (k + 1) + i); };
    for (int j = 0; j < k; ++j)
      for (int i = 0; i < k; ++i)
        for (quint32 index : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
          indices.Add(index);
  }
  mesh.BuildFromArrays(points, indices);
}

void MakeRoomAndVolume(TkvPolSolidMesh& room, TkvPolSolidMesh& volume) {
  GridBox(room, {0, 0, 0}, {10, 10, 3}, 41);         // 20,172 triangles
  GridBox(volume, {8.05, 2.05, 0.55}, {12.05, 4.05, 2.55}, 13);  // 2,028 triangles
}

void BM_SubtractVolume(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TkvPolSolidMesh room, volume;
    MakeRoomAndVolume(room, volume);
    state.ResumeTiming();
    TkvPolSolidCutter(room).Subtract(volume);
    benchmark::DoNotOptimize(room.Triangles().Count());
  }
}
BENCHMARK(BM_SubtractVolume)->Unit(benchmark::kMillisecond);

void BM_SplitAndClassifyAlone(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TkvPolSolidMesh room, volume;
    MakeRoomAndVolume(room, volume);
    state.ResumeTiming();
    TkvObject3D* a = room.GetObject3D();
    TkvObject3D* b = volume.GetObject3D();
    a->SplitBy(b);
    a->ClassifyAgainst(b);
    b->SplitBy(a);
    b->ClassifyAgainst(a);
    benchmark::DoNotOptimize(room.Triangles().Count());
  }
}
BENCHMARK(BM_SplitAndClassifyAlone)->Unit(benchmark::kMillisecond);

// Ridged n by n grid: faces of one facing a strip, as cuts leave them.
void RidgedGrid(TkvPolSolidMesh& mesh, int n) {
  TkvArray<TPoint3> points;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) points.Add({double(x), double(y), x % 3 == 1 ? 0.5 : 0});
  TkvArray<quint32> indices;
  const auto at = [n](int x, int y) { return quint32(y * (n + 1) + x); };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      for (quint32 index : {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)})
        indices.Add(index);
  mesh.BuildFromArrays(points, indices);
}

void BM_BuildFaces(benchmark::State& state) {
  const int n = int(std::lround(std::sqrt(double(state.range(0)) / 2)));
  for (auto _ : state) {
    state.PauseTiming();
    TkvPolSolidMesh mesh;
    RidgedGrid(mesh, n);
    state.ResumeTiming();
    TkvPolSolidCutter(mesh).BuildFaces();
    benchmark::DoNotOptimize(mesh.Faces.size());
  }
  state.counters["triangles"] = 2.0 * n * n;
}
BENCHMARK(BM_BuildFaces)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MergeTriangles(benchmark::State& state) {
  const int count = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TkvPolSolidMesh mesh;
    TkvArray<TPoint3> points;
    TkvArray<quint32> indices;
    for (int i = 0; i < count / 2; ++i) {
      const double x = 3.0 * (i % 1000), y = 3.0 * (i / 1000);
      for (TPoint3 p : {TPoint3{x + 1, y, 0}, TPoint3{x + 1, y + 1, 0}, TPoint3{x, y, 0}, TPoint3{x + 2, y, 0}})
        points.Add(p);
      const quint32 b = quint32(4 * i);
      for (quint32 index : {b, b + 1, b + 2, b + 1, b, b + 3}) indices.Add(index);
    }
    mesh.BuildFromArrays(points, indices);
    for (TkvTriangle* t : mesh.Triangles().Items()) static_cast<TkvModTriangle*>(t)->Primary = false;
    state.ResumeTiming();
    TkvPolSolidCutter(mesh).MergeTriangles();
    benchmark::DoNotOptimize(mesh.Triangles().Count());
  }
  state.counters["triangles"] = count;
}
BENCHMARK(BM_MergeTriangles)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace bench_field_modeller
