// Solids built from outlines: closed, outward facing, with the expected volume.

#include "models/field/modeller/kv_polsolidmesh.h"

#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_points.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <map>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using Outline = std::vector<TPoint3>;

// The caller keeps ownership: the mesh is given the bare pointer, so the result has to outlive the
// call that uses it.
std::unique_ptr<TkvPoints> MakePoints(const Outline& points) {
  auto result = std::make_unique<TkvPoints>();
  for (const TPoint3& p : points) result->AddPoint(p);
  return result;
}

// Counter-clockwise seen from above when x1 < x2 and y1 < y2; Reversed gives the clockwise one.
Outline Rect(double x1, double y1, double x2, double y2, double z = 0) {
  return {{x1, y1, z}, {x2, y1, z}, {x2, y2, z}, {x1, y2, z}};
}

Outline Circle(int n, double r) {
  Outline out;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    out.push_back({r * std::cos(a), r * std::sin(a), 0});
  }
  return out;
}

// 16,500 teeth of 0.1 m above a 0.5 m strip: 33,002 points, no sliver triangles.
Outline Comb() {
  Outline out;
  // Two points a tooth and two for the base make 33,002; bottom and top together are 66,004 and so
  // pass the range of a 16-bit index.
  constexpr int teeth = 16500;
  for (int i = 0; i < teeth; ++i) {
    out.push_back({i * 0.1, 0.5, 0});
    out.push_back({i * 0.1 + 0.05, 1, 0});
  }
  // The last tip goes straight down to this corner without returning to y = 0.5. That cuts off a
  // sliver of 0.05 x 0.5 / 2, which the expected volume subtracts.
  out.push_back({teeth * 0.1, 0, 0});
  out.push_back({0, 0, 0});
  return out;
}

Outline Reversed(Outline o) {
  std::reverse(o.begin(), o.end());
  return o;
}

// Fails unless every edge is used once each way; returns the signed volume.
double ClosedVolume(const TkvPolSolidMesh& mesh) {
  // Keyed by vertex object and direction, so two vertices in the same place count as an open seam
  // even though no gap can be seen.
  std::map<std::pair<const TkvVertex*, const TkvVertex*>, int> edges;
  double volume = 0;
  for (TkvTriangle* t : mesh.Triangles().Items()) {
    for (int k = 0; k < 3; ++k) ++edges[{t->Vertex(k), t->Vertex((k + 1) % 3)}];
    TPoint3 c;
    c.Cross(t->V2()->GetPoint(), t->V3()->GetPoint());
    // Signed volume of the tetrahedron between the origin and the triangle. Over a closed surface
    // these add up to the enclosed volume, positive when the triangles face out.
    volume += t->V1()->GetPoint().Dot(c) / 6;
  }
  int bad = 0;
  for (const auto& [edge, count] : edges) {
    auto back = edges.find({edge.second, edge.first});
    // A neighbour with the same orientation runs the shared edge the other way. An edge used twice
    // in one direction, or without its opposite, means a hole, a doubled triangle or a flipped
    // one.
    if (count != 1 || back == edges.end() || back->second != 1) ++bad;
  }
  EXPECT_EQ(bad, 0) << "edges not used once each way";
  return volume;
}

double MinZ(const TkvPolSolidMesh& mesh) {
  // Returned unchanged for a mesh without vertices.
  double z = 1e300;
  for (TkvVertex* v : mesh.Vertices().Items()) z = std::min(z, v->GetZ());
  return z;
}

// The volume is the outline's area times the height, and it is expected to be positive whichever
// way round the outline is drawn.
struct ExtrudeCase {
  const char* name;
  Outline outline;
  double height;
  double volume;
  double tolerance;
};

TEST(PolSolidExtrude, ClosedOutwardWithTheOutlineVolume) {
  Outline nearDuplicate = Rect(0, 0, 4, 5);
  // Lies 1e-10 from the corner (4, 0), so the volume must remain that of the plain 4 x 5
  // rectangle.
  nearDuplicate.insert(nearDuplicate.begin() + 2, TPoint3(4, 1e-10, 0));
  // a bow-tie of two 2 x 1 triangles crossing at (1, 0.5), and a lobe of 0.0005 m² on a square
  const Outline bowTie = {{0, 0, 0}, {2, 1, 0}, {2, 0, 0}, {0, 1, 0}};
  const Outline smallLobe = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 10.01, 0}, {-0.1, 10.0, 0}, {0, 10, 0}};
  const Outline lShape = {{0, 0, 0}, {6, 0, 0}, {6, 2, 0}, {2, 2, 0}, {2, 6, 0}, {0, 6, 0}};
  // Expected volumes come from simple areas: the L is 6 x 2 + 2 x 4 = 20, the bow-tie 0.5 + 0.5 =
  // 1. For the small lobe the tolerance of 1e-9 would expose the extra 0.0005 if it were kept.
  const ExtrudeCase cases[] = {
      {"counter-clockwise square", Rect(0, 0, 10, 10), 3, 300, 1e-9},
      {"clockwise square", Reversed(Rect(0, 0, 10, 10)), 3, 300, 1e-9},
      {"raised L", lShape, 2.5, 20 * 2.5, 1e-9},
      {"near-duplicate point", nearDuplicate, 1, 20, 1e-9},
      {"self-crossing bow-tie", bowTie, 2, 2 * (0.5 + 0.5) * 0.5 * 2, 1e-9},
      {"small lobe dropped", smallLobe, 1, 100, 1e-9},
      {"past 65,536 prism points", Comb(), 2, 2 * (16500 * 0.1 * 0.5 + 16500 * 0.1 * 0.5 / 2 - 0.05 * 0.5 / 2), 1e-6},
  };
  for (const ExtrudeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TkvPolSolidMesh mesh;
    auto outline = MakePoints(c.outline);
    mesh.Extrude(outline.get(), c.height);
    ASSERT_GT(mesh.Triangles().Count(), 0);
    EXPECT_NEAR(ClosedVolume(mesh), c.volume, c.tolerance);
    // Extrude leaves the reference equal to the count it has just built, the starting point for
    // later growth checks.
    EXPECT_EQ(mesh.ReferenceTriangleCount, mesh.Triangles().Count());
    for (TkvTriangle* t : mesh.Triangles().Items()) EXPECT_TRUE(static_cast<TkvModTriangle*>(t)->Primary);
  }
}

// A figure-eight, drawn either way round, extrudes to one closed solid whose two lobes both
// face out: each lobe's own volume is its area times the height. GLU may hand a lobe back
// the other way round.
TEST(PolSolidExtrude, BothLobesOfAFigureEightFaceOut) {
  struct TCase {
    const char* Name;
    Outline Outline;
    double CrossingX;  // the lobes lie either side
    double LeftArea, RightArea;
  };
  // In the unequal case the lines y = x / 2 and y = 1 - x / 4 cross at x = 4/3. The left lobe has
  // base 1 and height 4/3, area 2/3; the right one has base 2 and height 8/3, area 8/3.
  const TCase cases[] = {
      {"equal lobes", {{0, 0, 0}, {2, 1, 0}, {2, 0, 0}, {0, 1, 0}}, 1, 0.5, 0.5},
      {"unequal lobes", {{0, 0, 0}, {4, 2, 0}, {4, 0, 0}, {0, 1, 0}}, 4.0 / 3, 2.0 / 3, 8.0 / 3},
  };
  const double height = 2;
  for (const TCase& c : cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Name << (reversed ? ", drawn the other way" : ""));
      TkvPolSolidMesh mesh;
      auto outline = MakePoints(reversed ? Reversed(c.Outline) : c.Outline);
      mesh.Extrude(outline.get(), height);
      // GLU places a crossing in single precision
      EXPECT_NEAR(ClosedVolume(mesh), (c.LeftArea + c.RightArea) * height, 1e-6);
      // Each lobe is a closed body of its own, so its triangles alone add up to its volume. A lobe
      // facing inwards would show here as a negative share.
      double left = 0, right = 0;
      for (TkvTriangle* t : mesh.Triangles().Items()) {
        TPoint3 cross;
        cross.Cross(t->V2()->GetPoint(), t->V3()->GetPoint());
        const double v = t->V1()->GetPoint().Dot(cross) / 6;
        // The centroid decides the side, because corners on the crossing line belong to both lobes
        // while a triangle's centroid lies strictly within its own side.
        const double x = (t->V1()->GetX() + t->V2()->GetX() + t->V3()->GetX()) / 3;
        (x < c.CrossingX ? left : right) += v;
      }
      EXPECT_NEAR(left, c.LeftArea * height, 1e-6);
      EXPECT_NEAR(right, c.RightArea * height, 1e-6);
    }
  }
}

TEST(PolSolidExtrude, NearDuplicatePointGivesOneVertex) {
  Outline outline = Rect(0, 0, 4, 5);
  outline.insert(outline.begin() + 1, TPoint3(1e-10, 0, 0));
  TkvPolSolidMesh mesh;
  auto points = MakePoints(outline);
  mesh.Extrude(points.get(), 1);
  // Four corners below and four above; the 12 triangles are 2 for the bottom, 2 for the top and 8
  // for the sides. A kept duplicate would raise both counts.
  EXPECT_EQ(mesh.Vertices().Count(), 8);
  EXPECT_EQ(mesh.Triangles().Count(), 12);
}

TEST(PolSolidExtrude, NothingForTooFewPointsOrNoHeight) {
  auto square = MakePoints(Rect(0, 0, 1, 1));
  auto two = MakePoints({{0, 0, 0}, {1, 0, 0}});
  TkvPolSolidMesh mesh;
  for (auto [outline, height] : {std::pair{square.get(), 0.0}, {square.get(), -1.0}, {two.get(), 1.0},
                                 {static_cast<TkvPoints*>(nullptr), 1.0}}) {
    // Fills the mesh first, so that the refused call must be seen to empty it, not merely to add
    // nothing.
    mesh.Extrude(square.get(), 1);
    mesh.Extrude(outline, height);
    EXPECT_TRUE(mesh.IsEmpty());
  }
}

TEST(PolSolidExtrude, ThroughCutsBecomeHoles) {
  struct Case {
    const char* name;
    std::vector<Outline> cuts;
    double removed;
  };
  // Removed area counts only what lies inside the 10 x 10 outline, and counts it once: the
  // overlapping holes take 4 + 4 - 1 = 7, and the hole over the edge takes 2 x 2 of its 4 x 2.
  const Case cases[] = {
      {"one hole", {Rect(2, 2, 4, 4)}, 4},
      {"overlapping holes joined", {Rect(2, 2, 4, 4), Reversed(Rect(3, 3, 5, 5))}, 7},
      {"hole over the edge", {Rect(8, 2, 12, 4)}, 4},
      {"two apart", {Rect(1, 1, 2, 2), Rect(6, 6, 9, 9)}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The outline lies at z = 5 and the cuts at z = 0, so the lowest point shows that the solid
    // stands at the outline's height.
    auto outline = MakePoints(Rect(0, 0, 10, 10, 5));
    std::vector<std::unique_ptr<TkvPoints>> cuts;
    TkvPolSolidMesh mesh;
    for (const Outline& cut : c.cuts) {
      cuts.push_back(MakePoints(cut));
      // The mesh gets bare pointers; the cuts vector owns the points and keeps them alive through
      // Extrude.
      mesh.ThroughCuts.push_back(cuts.back().get());
    }
    mesh.Extrude(outline.get(), 3);
    EXPECT_NEAR(ClosedVolume(mesh), (100 - c.removed) * 3, 1e-5);
    EXPECT_DOUBLE_EQ(MinZ(mesh), 5);
    // Extrude uses the cuts up, so they have to be set again before another extrusion.
    EXPECT_TRUE(mesh.ThroughCuts.empty());
  }
}

TEST(PolSolidArrays, DegenerateTrianglesDroppedAndBadIndexRaised) {
  TkvArray<TPoint3> points;
  for (TPoint3 p : {TPoint3(0, 0, 0), TPoint3(1, 0, 0), TPoint3(0, 1, 0), TPoint3(1e-7, 2, 0)}) points.Add(p);
  TkvArray<quint32> indices;
  // the second triangle spans 1e-7 m²
  for (quint32 i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.Add(i);
  TkvPolSolidMesh mesh;
  mesh.BuildFromArrays(points, indices);
  EXPECT_EQ(mesh.Triangles().Count(), 1);
  // The vertex used only by the dropped triangle is still there: dropping a triangle does not
  // remove its points.
  EXPECT_EQ(mesh.Vertices().Count(), 4);

  indices.Add(0);
  indices.Add(1);
  // With four points the highest valid index is 3, so this one is just past the end. The failed
  // build must also clear the triangle left by the build before it.
  indices.Add(4);
  EXPECT_NE(kvtest::ErrorOf([&] { mesh.BuildFromArrays(points, indices); }), "<no error>");
  EXPECT_TRUE(mesh.IsEmpty());
}

TEST(PolSolidArrays, IndicesPastSixteenBits) {
  TkvArray<TPoint3> points;
  points.SetCapacity(70001);
  for (int i = 0; i < 70000; ++i) points.Add(TPoint3(i, 0, 0));
  points.Add(TPoint3(0, 5, 0));
  TkvArray<quint32> indices;
  // Cut to 16 bits, 69999 would become 4463 and 70000 would become 4464. The triangle would then
  // use other points, which the X and Y checks below would notice.
  for (quint32 i : {0u, 69999u, 70000u}) indices.Add(i);
  TkvPolSolidMesh mesh;
  mesh.BuildFromArrays(points, indices);
  ASSERT_EQ(mesh.Triangles().Count(), 1);
  EXPECT_EQ(mesh.Triangles()[0]->V2()->GetX(), 69999);
  EXPECT_EQ(mesh.Triangles()[0]->V3()->GetY(), 5);
}

TEST(PolSolidModel, EngineModelShapes) {
  auto outline = MakePoints(Rect(0, 0, 4, 5));
  TkvPolSolidMesh mesh;
  mesh.UseModel = true;
  mesh.Extrude(outline.get(), 2);
  EXPECT_NEAR(ClosedVolume(mesh), 40, 1e-9);

  // Replaces the solid built above, so the sums below cover only the flat polygon, which must face
  // up at the given height.
  mesh.BuildPolygonAt(outline.get(), 1.5);
  double area = 0;
  for (TkvTriangle* t : mesh.Triangles().Items()) {
    EXPECT_NEAR(t->GetNormal().Z, 1, 1e-12);
    EXPECT_DOUBLE_EQ(t->V1()->GetZ(), 1.5);
    area += TriangleArea(t->V1()->GetPoint(), t->V2()->GetPoint(), t->V3()->GetPoint());
  }
  EXPECT_NEAR(area, 20, 1e-9);

  // An open line: two segments of 3 and 4 at height 2 give 4 triangles and an area of 14. Closing
  // it would add a third segment of length 5.
  auto line = MakePoints({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
  mesh.BuildWall(line.get(), 2);
  EXPECT_EQ(mesh.Triangles().Count(), 4);
  area = 0;
  for (TkvTriangle* t : mesh.Triangles().Items())
    area += TriangleArea(t->V1()->GetPoint(), t->V2()->GetPoint(), t->V3()->GetPoint());
  EXPECT_NEAR(area, 14, 1e-9);
}

TEST(PolSolidModel, ScriptErrorRaisedWithItsText) {
  auto outline = MakePoints(Rect(0, 0, 4, 5));
  struct Case {
    const char* script;
    const char* text;
  };
  // The three cases cover an unknown function, three arguments where four are expected, and a line
  // that does not parse as a call.
  const Case cases[] = {
      {"Неизвестно(1)", "Неизвестная функция"},
      {"СместитьВершину(0, 1, 2)", "Ошибочное количество аргументов 3, ожидается 4"},
      {"СместитьВершину 0", "Ошибка в строке скрипта"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TkvPolSolidMesh mesh;
    // The leading line break puts an empty line before the command, which must not stop the error
    // from being reported.
    mesh.CommandText = QStringLiteral("\n") + QString::fromUtf8(c.script);
    const QString error = kvtest::ErrorOf([&] { mesh.Extrude(outline.get(), 2); });
    EXPECT_TRUE(error.startsWith(TkvPolSolidMesh::BuildErrorPrefix)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.text))) << error.toStdString();
    EXPECT_TRUE(mesh.IsEmpty());
  }
  TkvPolSolidMesh moved;
  // Shifting vertex 4 by 1 along z must make the 4 x 5 x 2 box larger than 40, and ClosedVolume
  // checks that the surface is still closed.
  moved.CommandText = QStringLiteral("СместитьВершину(4, 0, 0, 1)");
  moved.Extrude(outline.get(), 2);
  EXPECT_GT(ClosedVolume(moved), 40);
}

// A mesh whose triangles carry database links and primary flags to be copied.
struct DBRows {
  // Owns the objects that the mesh's vertices and triangles point to; the mesh holds only bare
  // pointers to them.
  std::vector<std::unique_ptr<TkvPolDBVertex>> vertices;
  std::vector<std::unique_ptr<TkvPolDBTriangle>> triangles;
};

void Fill(TkvPolSolidMesh& mesh, DBRows& rows) {
  auto outline = MakePoints(Circle(300, 5));
  mesh.Extrude(outline.get(), 3);
  for (int i = 0; i < mesh.Vertices().Count(); ++i) {
    rows.vertices.push_back(std::make_unique<TkvPolDBVertex>());
    static_cast<TkvModVertex*>(mesh.Vertices()[i])->DBVertex = rows.vertices.back().get();
  }
  for (int i = 0; i < mesh.Triangles().Count(); ++i) {
    auto* t = static_cast<TkvModTriangle*>(mesh.Triangles()[i]);
    rows.triangles.push_back(std::make_unique<TkvPolDBTriangle>());
    t->DBTriangle = rows.triangles.back().get();
    // Clears the flag on triangles 0, 3, 6 and so on, since a mix of both values shows a copy that
    // sets one value throughout.
    t->Primary = i % 3 != 0;
  }
}

// Positions, database links and flags of each triangle in order.
using Corner = std::array<double, 3>;
using Signature = std::vector<std::tuple<Corner, Corner, Corner, void*, void*, bool>>;

Corner CornerOf(const TkvVertex* v) { return {v->GetX(), v->GetY(), v->GetZ()}; }

// Of the vertex links only the first corner's is recorded. Coordinates are compared exactly, so
// two signatures match only if the triangles also come in the same order.
Signature SignatureOf(const TkvPolSolidMesh& mesh) {
  Signature s;
  for (TkvTriangle* t : mesh.Triangles().Items()) {
    auto* m = static_cast<TkvModTriangle*>(t);
    s.emplace_back(CornerOf(t->V1()), CornerOf(t->V2()), CornerOf(t->V3()),
                   static_cast<TkvModVertex*>(t->V1())->DBVertex, m->DBTriangle, m->Primary);
  }
  return s;
}

TEST(PolSolidCopy, KeepsLinksAndNeverWritesTheSource) {
  DBRows rows;
  TkvPolSolidMesh mesh;
  mesh.VerticalOpening = false;
  Fill(mesh, rows);
  // Copying from the source before SaveSource has been called must raise this error, not return an
  // empty mesh.
  EXPECT_EQ(kvtest::ErrorOf([&] { mesh.CreateCopy(true); }), "Объект не содержит исходных данных");
  mesh.SaveSource();
  // A marker value: if copying numbered the source's vertices through Index, the 7 would be
  // overwritten and the last check would fail.
  for (TkvVertex* v : mesh.Vertices().Items()) static_cast<TkvModVertex*>(v)->Index = 7;
  // True copies the saved source, false the mesh as it is now; unchanged since SaveSource, both
  // must give the same triangles.
  for (bool fromSource : {true, false}) {
    auto copy = mesh.CreateCopy(fromSource);
    EXPECT_FALSE(copy->VerticalOpening);
    EXPECT_TRUE(SignatureOf(*copy) == SignatureOf(mesh));
    EXPECT_NEAR(ClosedVolume(*copy), ClosedVolume(mesh), 1e-9);
  }
  for (TkvVertex* v : mesh.Vertices().Items()) EXPECT_EQ(static_cast<TkvModVertex*>(v)->Index, 7);
}

// A source saved before the collection gave the keys takes them over item by item, as a
// source saved after it would; a mesh whose counts changed meanwhile is saved anew.
TEST(PolSolidCopy, ASourceSavedBeforeTheKeysTakesThemOver) {
  for (bool reshaped : {false, true}) {
    SCOPED_TRACE(reshaped ? "the mesh lost a triangle" : "the same mesh");
    DBRows early;
    TkvPolSolidMesh mesh;
    Fill(mesh, early);
    // Clears the links before saving, so the source is stored without keys, and new ones are given
    // to the mesh only afterwards.
    for (TkvVertex* v : mesh.Vertices().Items()) static_cast<TkvModVertex*>(v)->DBVertex = nullptr;
    for (TkvTriangle* t : mesh.Triangles().Items()) static_cast<TkvModTriangle*>(t)->DBTriangle = nullptr;
    mesh.SaveSource();
    // Makes the triangle counts differ, so the keys can no longer be matched item by item.
    if (reshaped) mesh.Triangles().Delete(0, true);
    DBRows keys;
    for (int i = 0; i < mesh.Vertices().Count(); ++i) {
      keys.vertices.push_back(std::make_unique<TkvPolDBVertex>());
      static_cast<TkvModVertex*>(mesh.Vertices()[i])->DBVertex = keys.vertices.back().get();
    }
    for (int i = 0; i < mesh.Triangles().Count(); ++i) {
      keys.triangles.push_back(std::make_unique<TkvPolDBTriangle>());
      static_cast<TkvModTriangle*>(mesh.Triangles()[i])->DBTriangle = keys.triangles.back().get();
    }
    mesh.RefreshSourceKeys();
    const Signature refreshed = SignatureOf(*mesh.CreateCopy(true));
    // Saving afresh gives the reference: the refreshed source must equal one saved with the keys
    // already in place.
    mesh.SaveSource();
    EXPECT_TRUE(refreshed == SignatureOf(*mesh.CreateCopy(true)));
    EXPECT_EQ(refreshed.size(), size_t(mesh.Triangles().Count()));
    // Element 4 is the triangle's database link, which was null when the source was first saved.
    for (const auto& corner : refreshed) EXPECT_NE(std::get<4>(corner), nullptr);
  }
}

TEST(PolSolidCopy, SixteenThreadsCopyingOneSourceEqualOneCopy) {
  DBRows rows;
  TkvPolSolidMesh mesh;
  Fill(mesh, rows);
  mesh.SaveSource();
  const Signature expected = SignatureOf(*mesh.CreateCopy(true));
  // Sized before the threads start, so the references they hold stay valid and each thread writes
  // only its own element.
  std::vector<Signature> results(16);
  {
    // The threads join when this vector leaves the inner scope, so the results are complete before
    // they are compared.
    std::vector<std::jthread> threads;
    for (Signature& result : results)
      threads.emplace_back([&mesh, &result] {
        // Even rounds copy the saved source and odd ones the mesh itself, so both ways run at the
        // same time on one shared object.
        for (int round = 0; round < 20; ++round) result = SignatureOf(*mesh.CreateCopy(round % 2 == 0));
      });
  }
  for (const Signature& result : results) EXPECT_TRUE(result == expected);
}

}  // namespace

