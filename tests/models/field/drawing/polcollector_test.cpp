// The geometry collector: duplicate vertices found through the grid (also across cell
// borders and the box's edge), vertices, triangles and faces of solids with their links,
// a second collection that only links, the errors and locks released on every path, and
// many threads collecting at once.

#include "models/field/drawing/kv_polcollector.h"
#include "models/field/primitives/kv_pollinks.h"
#include "support/kv_test_errors.h"

#include "db/kv_dbitem.h"
#include "graphics/engine/kv_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace polcollector_test {

using kvtest::ErrorOf;

class TSolidRow : public TkvDBItem {
public:
  explicit TSolidRow(const QString& name, const QString& id) : FName(name) { SetID(id); }
  QString GetName() const override { return FName; }

private:
  QString FName;
};

TkvBounds Box(const TPoint3& min, const TPoint3& max) {
  TkvBounds bounds;
  bounds.Min = min;
  bounds.Max = max;
  bounds.Empty = false;
  return bounds;
}

// A solid as the modeller hands it over: vertices, triangles over them, faces over both.
struct TModSolid {
  TkvVertexList Vertices;
  TkvTriangleList Triangles;
  std::vector<TkvPolFace*> Faces;

  // Faces the face table took are its own.
  ~TModSolid() {
    for (TkvPolFace* face : Faces)
      if (face->New) delete face;
    Triangles.Clear(true);
    Vertices.Clear(true);
  }
  TkvModVertex* Vertex(const TPoint3& p) {
    auto* v = new TkvModVertex();
    Vertices.AddAt(v, p);
    return v;
  }
  TkvModTriangle* Triangle(int a, int b, int c, qint32 type = 1) {
    auto* t = new TkvModTriangle();
    t->SetType(type);
    Triangles.AddTriangle(t, Vertices[a], Vertices[b], Vertices[c]);
    return t;
  }
  // One new face over the given triangles, its outline the given vertices.
  TkvPolFace* Face(std::initializer_list<int> outline, std::initializer_list<int> triangles) {
    auto* face = new TkvPolFace();
    face->New = true;
    for (int i : outline) face->Outline.Add(Vertices[i]);
    for (int i : triangles) face->AddTriangle(static_cast<TkvPolTriangle*>(Triangles[i]));
    Faces.push_back(face);
    return face;
  }
  // A unit square at (x, y, z): four vertices, two triangles, one face.
  static std::unique_ptr<TModSolid> Square(double x, double y, double z) {
    auto solid = std::make_unique<TModSolid>();
    solid->Vertex({x, y, z});
    solid->Vertex({x + 1, y, z});
    solid->Vertex({x + 1, y + 1, z});
    solid->Vertex({x, y + 1, z});
    solid->Triangle(0, 1, 2);
    solid->Triangle(0, 2, 3);
    solid->Face({0, 1, 2, 3}, {0, 1});
    return solid;
  }
};

class PolCollector : public ::testing::Test {
protected:
  void SetUp() override {
    Triangles.VertexTable = &Vertices;
    Faces.VertexTable = &Vertices;
    Collector.SetVertexTable(&Vertices);
    Collector.TriangleTable = &Triangles;
    Collector.FaceTable = &Faces;
  }
  // The faces go first: the triangle table refuses to free triangles a face holds.
  TkvPolVertexTable Vertices;
  TkvPolTriangleTable Triangles;
  TkvPolFaceTable Faces{QStringLiteral("kv")};
  TkvPolDataCollector Collector;
  TSolidRow Row{QStringLiteral("Стена 1"), QStringLiteral("{0b7c6a55-3f0e-4c1a-9a55-6f3c2d1e0a01}")};
};

// ---------------------------------------------------------------- duplicate search

// Cells of 1 m in a 16 m cube unless a case says otherwise; x = 1 is a cell border.
struct TLookupCase {
  const char* what;
  bool active;
  TkvBounds bounds;
  std::vector<TPoint3> points;
  // The vertex number each lookup gives.
  std::vector<int> vertices;
};

TEST_F(PolCollector, EqualPointsWithin1e6BecomeOneVertexWhereverTheyLieAgainstTheGrid) {
  const TkvBounds cube = Box({0, 0, 0}, {16, 16, 16});
  const TkvBounds flat = Box({0, 0, 2}, {16, 16, 2});
  const TkvBounds point = Box({3, 3, 3}, {3, 3, 3});
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kBucket = 16.0 / 1048576;
  const TLookupCase cases[] = {
      {"inactive: the table's own merging", false, cube, {{1, 1, 1}, {1 + 5e-7, 1, 1}, {1, 2, 1}}, {0, 0, 1}},
      {"5e-7 apart in one cell", true, cube, {{0.5, 0.5, 0.5}, {0.5 + 5e-7, 0.5, 0.5}}, {0, 0}},
      {"5e-7 apart across a cell border", true, cube, {{1 - 2.5e-7, 0.5, 0.5}, {1 + 2.5e-7, 0.5, 0.5}}, {0, 0}},
      {"across a border on every axis", true, cube, {{1 - 3e-7, 2 - 3e-7, 3 - 3e-7}, {1 + 3e-7, 2 + 3e-7, 3 + 3e-7}},
       {0, 0}},
      {"2e-6 apart across a border stay two", true, cube, {{1 - 1e-6, 0.5, 0.5}, {1 + 1e-6, 0.5, 0.5}}, {0, 1}},
      {"outside the box, merged in sector 0", true, cube, {{20, 5, 5}, {20, 5 + 5e-7, 5}, {-3, 5, 5}}, {0, 0, 1}},
      {"just outside the box and just inside", true, cube, {{16 + 3e-7, 8, 8}, {16 - 2e-7, 8, 8}, {16 + 3e-7, 8, 8}},
       {0, 0, 0}},
      {"just inside the box and just outside", true, cube, {{8, -2e-7, 8}, {8, 3e-7, 8}}, {0, 0}},
      {"the maximum corner and a point below it", true, cube, {{16, 16, 16}, {16 - 5e-7, 16, 16 - 5e-7}}, {0, 0}},
      {"flat drawing: on the plane", true, flat, {{0.5, 0.5, 2}, {0.5 + 5e-7, 0.5, 2}, {0.5, 0.5, 3}}, {0, 0, 1}},
      {"flat drawing: just off the plane", true, flat, {{4, 4, 2}, {4, 4, 2 + 4e-7}, {4, 4, 2 - 4e-7}}, {0, 0, 0}},
      // The search's buckets are 16 / 2^20 m here: three of them in, inside the first cell.
      {"5e-7 apart across a search bucket", true, cube,
       {{3 * kBucket - 2.5e-7, 0.5, 0.5}, {3 * kBucket + 2.5e-7, 0.5, 0.5}}, {0, 0}},
      {"far outside, and not a number", true, cube,
       {{1e300, 1, 1}, {1e300, 1, 1}, {kNaN, 1, 1}, {kNaN, 1, 1}, {1, 1, kNaN}, {-1e300, 1, 1}},
       {0, 0, 1, 2, 3, 4}},
      {"a box without extent: one sector", true, point, {{3, 3, 3}, {3 + 5e-7, 3, 3}, {9, 9, 9}}, {0, 0, 1}},
      // Two vertices 1.4e-6 apart on both sides of a border, then a point between them.
      {"the earliest-added of two candidates", true, cube,
       {{1 + 7e-7, 0.5, 0.5}, {1 - 7e-7, 0.5, 0.5}, {1, 0.5, 0.5}}, {0, 1, 0}},
      {"the earliest-added, other order", true, cube, {{1 - 7e-7, 0.5, 0.5}, {1 + 7e-7, 0.5, 0.5}, {1, 0.5, 0.5}},
       {0, 1, 0}},
  };
  for (const TLookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    Vertices.Clear();
    if (c.active)
      Collector.InitSearchVolume(c.bounds);
    else
      Collector.ClearSearchVolume();
    ASSERT_EQ(c.points.size(), c.vertices.size());
    for (size_t i = 0; i < c.points.size(); ++i)
      EXPECT_EQ(Collector.FindOrAddVertexLocked(c.points[i])->IID, c.vertices[i]) << "point " << i;
    EXPECT_EQ(Vertices.Count(), *std::max_element(c.vertices.begin(), c.vertices.end()) + 1);
  }
  Collector.ClearSearchVolume();
}

TEST_F(PolCollector, GridCellsSectorZeroAndTheMaximumCorner) {
  struct TGridCase {
    const char* what;
    TkvBounds bounds;
    int counts[3];
    int sectors;
    TPoint3 point;
    int sector;
  };
  const TGridCase cases[] = {
      {"minimum corner: first cell", Box({0, 0, 0}, {16, 32, 8}), {16, 16, 16}, 4097, {0, 0, 0}, 1},
      // x cell 3, y cell 2 (of 2 m), z cell 5 (of 0.5 m)
      {"inner cell", Box({0, 0, 0}, {16, 32, 8}), {16, 16, 16}, 4097, {3.5, 4.5, 2.6}, 2 * 16 + 3 * 256 + 5 + 1},
      {"maximum corner: last cell", Box({0, 0, 0}, {16, 32, 8}), {16, 16, 16}, 4097, {16, 32, 8}, 4096},
      {"outside: sector 0", Box({0, 0, 0}, {16, 32, 8}), {16, 16, 16}, 4097, {16.001, 1, 1}, 0},
      {"flat: z has one cell", Box({0, 0, 5}, {16, 16, 5}), {16, 16, 1}, 257, {16, 16, 5}, 15 + 15 * 16 + 1},
      {"no extent: sector 0 only", Box({1, 1, 1}, {1, 1, 1}), {1, 1, 1}, 1, {1, 1, 1}, 0},
  };
  for (const TGridCase& c : cases) {
    SCOPED_TRACE(c.what);
    Collector.InitSearchVolume(c.bounds);
    const TkvPolCollectorVolume& volume = Collector.SearchVolume();
    EXPECT_TRUE(volume.IsActive());
    EXPECT_EQ(volume.SectorCount(), c.sectors);
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(volume.CellCount(axis), c.counts[axis]);
    EXPECT_EQ(volume.SectorOf(c.point), c.sector);
    TkvPolDBVertex* vertex = Collector.FindOrAddVertexLocked(c.point);
    ASSERT_EQ(volume.Sector(c.sector).Count(), 1);
    EXPECT_EQ(volume.Sector(c.sector).Vertex(0), vertex);
  }
  Collector.ClearSearchVolume();
  EXPECT_FALSE(Collector.SearchVolume().IsActive());
  EXPECT_EQ(Collector.SearchVolume().SectorCount(), 0);
}

// The drawing clears its vertex table before every collection: the grid must forget the
// vertices it was given, also once it has grown (ASan sees a lookup reaching a freed one).
TEST_F(PolCollector, ASecondCollectionStartsFromAnEmptyGrid) {
  const TkvBounds cube = Box({0, 0, 0}, {16, 16, 16});
  std::vector<TPoint3> points = {{0.5, 0.5, 0.5}, {1 - 2e-7, 3, 3}, {1 + 2e-7, 3, 3}, {20, 0, 0}, {16, 16, 16}};
  for (int i = 0; i < 800; ++i) points.emplace_back(0.01 * i, 7, 7);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Vertices.Clear();
    Collector.InitSearchVolume(cube);
    std::vector<int> got;
    for (const TPoint3& p : points) got.push_back(Collector.FindOrAddVertexLocked(p)->IID);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 5), (std::vector<int>{0, 1, 1, 2, 3}));
    EXPECT_EQ(got.back(), 803);
    EXPECT_EQ(Vertices.Count(), 804);
    // Once more with the grid full: every point finds its vertex.
    for (size_t i = 0; i < points.size(); ++i) ASSERT_EQ(Collector.FindOrAddVertexLocked(points[i])->IID, got[i]);
  }
  Collector.ClearSearchVolume();
}

// Thousands of vertices, pairs of them 1.4e-6 apart: every lookup between a pair still
// finds the earlier of the two after the search has grown many times.
TEST_F(PolCollector, LookupsStayRightAsTheSearchGrows) {
  Collector.InitSearchVolume(Box({0, 0, 0}, {16, 16, 16}));
  std::vector<TPoint3> firsts;
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 60; ++j) firsts.emplace_back(0.25 * i + 1e-3, 0.25 * j, 4 + 1e-4 * (i % 7));
  std::vector<TkvPolDBVertex*> earlier;
  for (size_t k = 0; k < firsts.size(); ++k) {
    const TPoint3 p = firsts[k] + TPoint3(k % 2 ? 1.4e-6 : 0, 0, 0);
    const TPoint3 q = firsts[k] + TPoint3(k % 2 ? 0 : 1.4e-6, 0, 0);
    earlier.push_back(Collector.FindOrAddVertexLocked(p));
    ASSERT_NE(Collector.FindOrAddVertexLocked(q), earlier.back()) << k;
  }
  ASSERT_EQ(Vertices.Count(), int(2 * firsts.size()));
  for (size_t k = 0; k < firsts.size(); ++k)
    ASSERT_EQ(Collector.FindOrAddVertexLocked(firsts[k] + TPoint3(7e-7, 3e-7, -3e-7)), earlier[k]) << k;
  EXPECT_EQ(Vertices.Count(), int(2 * firsts.size()));
  Collector.ClearSearchVolume();
}

TEST_F(PolCollector, OutlinesWithTheSearchOffGetVerticesOfTheirOwnAndOrderedLinks) {
  Collector.InitSearchVolume(Box({0, 0, 0}, {10, 10, 3}));
  TkvPoints square;
  for (const TPoint3& p : std::vector<TPoint3>{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}) square.AddPoint(p);
  TkvPolVertexLinkTable first;
  TkvPolVertexLinkTable second;
  TkvPolVertexLinkTable shared;
  {
    TkvPolDuplicateSearchOff off(&Collector);
    EXPECT_FALSE(Collector.DuplicateSearch);
    Collector.AddOutlineVertices(&Row, &square, &first);
    Collector.AddOutlineVertices(&Row, &square, &second);
  }
  EXPECT_TRUE(Collector.DuplicateSearch);
  EXPECT_EQ(Vertices.Count(), 8);
  ASSERT_EQ(first.Count(), 4);
  ASSERT_EQ(second.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(first[i]->Ordinal, i);
    EXPECT_EQ(first[i]->PrimitiveIndex, i);
    EXPECT_EQ(second[i]->PrimitiveIndex, 4 + i);
    EXPECT_EQ(first[i]->ObjectID, Row.GetID());
    EXPECT_EQ(first[i]->PrimitiveID, Vertices[i]->GetIDText());
  }
  // With the search on, a point of an outline is the earliest vertex there.
  Collector.AddOutlineVertices(&Row, &square, &shared);
  EXPECT_EQ(Vertices.Count(), 8);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shared[i]->PrimitiveIndex, i);
  // Nothing for none.
  Collector.AddOutlineVertices(&Row, nullptr, &shared);
  TkvPoints empty;
  Collector.AddOutlineVertices(&Row, &empty, &shared);
  EXPECT_EQ(shared.Count(), 4);

  // The switch comes back also when the collection raises.
  TkvPolDataCollector bare;
  bare.DuplicateSearch = true;
  EXPECT_EQ(ErrorOf([&] {
              TkvPolDuplicateSearchOff off(&bare);
              bare.AddOutlineVertices(&Row, &square, nullptr);
            }),
            "TkvPolDataCollector: Не указана таблица вершин.");
  EXPECT_TRUE(bare.DuplicateSearch);
  Collector.ClearSearchVolume();
}

// ---------------------------------------------------------------- solids

TEST_F(PolCollector, SolidsShareVerticesAndASecondCollectionOnlyLinks) {
  Collector.InitSearchVolume(Box({0, 0, 0}, {16, 16, 16}));
  // Two squares sharing the edge x = 1 (given 5e-7 off to one side).
  auto left = TModSolid::Square(0, 0, 0);
  auto right = TModSolid::Square(1 + 5e-7, 0, 0);
  TkvPolTriangleLinkTable triangleLinks;
  TkvPolTriangleLinkTable again;
  TkvPolFaceLinkTable faceLinks;
  TSolidRow other{QStringLiteral("Стена 2"), QStringLiteral("{0b7c6a55-3f0e-4c1a-9a55-6f3c2d1e0a02}")};

  for (TModSolid* solid : {left.get(), right.get()}) {
    TkvDBItem* object = solid == left.get() ? static_cast<TkvDBItem*>(&Row) : &other;
    Collector.AddVertices(&solid->Vertices);
    Collector.AddTriangles(object, &solid->Triangles, &triangleLinks);
    Collector.AddFaces(object, &solid->Faces, &faceLinks);
  }
  EXPECT_EQ(Vertices.Count(), 6);
  auto db = [](TkvVertex* v) { return static_cast<TkvModVertex*>(v)->DBVertex; };
  EXPECT_EQ(db(left->Vertices[1]), db(right->Vertices[0]));
  EXPECT_EQ(db(left->Vertices[2]), db(right->Vertices[3]));
  ASSERT_EQ(Triangles.Count(), 4);
  ASSERT_EQ(Faces.Count(), 2);
  ASSERT_EQ(triangleLinks.Count(), 4);
  ASSERT_EQ(faceLinks.Count(), 2);

  // The face now holds the stored vertices and triangles, which carry its id; the
  // modelling triangles are free again.
  TkvPolFace* face = Faces[1];
  EXPECT_EQ(face, right->Faces[0]);
  EXPECT_FALSE(face->New);
  EXPECT_EQ(face->IID, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(face->Outline[i], db(right->Vertices[i]));
  for (int i = 0; i < 2; ++i) {
    auto* modelled = static_cast<TkvModTriangle*>(right->Triangles[i]);
    EXPECT_EQ(face->Triangles[i], modelled->DBTriangle);
    EXPECT_EQ(modelled->DBTriangle->FaceID, face->IDText());
    EXPECT_EQ(modelled->DBTriangle->GetFace(), face);
    EXPECT_EQ(modelled->GetFace(), nullptr);
    EXPECT_EQ(modelled->DBTriangle->V1(), db(modelled->V1()));
  }
  EXPECT_EQ(faceLinks[1]->ObjectID, other.GetID());
  EXPECT_EQ(faceLinks[1]->PrimitiveID, face->IDText());
  EXPECT_EQ(triangleLinks[2]->ObjectID, other.GetID());
  EXPECT_EQ(triangleLinks[2]->PrimitiveIndex, 2);

  // Collected again: no new vertex, triangle or face, only links.
  Collector.AddVertices(&right->Vertices);
  Collector.AddTriangles(&other, &right->Triangles, &again);
  Collector.AddFaces(&other, &right->Faces, &faceLinks);
  EXPECT_EQ(Vertices.Count(), 6);
  EXPECT_EQ(Triangles.Count(), 4);
  EXPECT_EQ(Faces.Count(), 2);
  EXPECT_EQ(faceLinks.Count(), 2);
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again[0]->PrimitiveID, triangleLinks[2]->PrimitiveID);
  EXPECT_EQ(again[1]->PrimitiveID, triangleLinks[3]->PrimitiveID);

  // A re-typed triangle is stored again.
  auto* retyped = static_cast<TkvModTriangle*>(right->Triangles[0]);
  retyped->SetType(retyped->Type());
  EXPECT_NE(retyped->DBTriangle, nullptr);
  retyped->SetType(2);
  EXPECT_EQ(retyped->DBTriangle, nullptr);
  Collector.AddTriangles(&other, &right->Triangles, nullptr);
  ASSERT_EQ(Triangles.Count(), 5);
  EXPECT_EQ(retyped->DBTriangle, Triangles[4]);
  EXPECT_EQ(Triangles[4]->Type(), 2);
  Collector.ClearSearchVolume();
}

// Vertices, triangles and links made ahead (a stock) are what the collection files: the same
// rows as one that allocates them, also when a vertex is found instead of added, when the
// stock's links are of another link table, and when the stock was filled before a retyping
// and meets more new triangles than it holds. What a collection leaves is freed.
TEST_F(PolCollector, AStockedCollectionStoresTheSameRowsAsAPlainOne) {
  struct TRun {
    TkvPolVertexTable Vertices;
    TkvPolTriangleTable Triangles;
    TkvPolFaceTable Faces{QStringLiteral("kv")};
    TkvPolDataCollector Collector;
    TkvPolTriangleLinkTable Links;
    TkvPolTriangleLinkTable Again;
    QStringList Rows;

    explicit TRun(bool stocked, TkvDBItem* left, TkvDBItem* right) {
      Triangles.VertexTable = &Vertices;
      Faces.VertexTable = &Vertices;
      Collector.SetVertexTable(&Vertices);
      Collector.TriangleTable = &Triangles;
      Collector.FaceTable = &Faces;
      Collector.InitSearchVolume(Box({0, 0, 0}, {16, 16, 16}));
      auto a = TModSolid::Square(0, 0, 0);
      auto b = TModSolid::Square(1 + 5e-7, 0, 0);
      const auto collect = [&](TkvDBItem* object, TModSolid& solid, TkvPolTriangleLinkTable* links,
                               TkvPolTriangleLinkTable* stockLinks) {
        TkvPolCollectorStock stock;
        if (stocked) stock.Fill(&solid.Vertices, &solid.Triangles, stockLinks);
        Collector.AddVertices(&solid.Vertices, stocked ? &stock : nullptr);
        Collector.AddTriangles(object, &solid.Triangles, links, stocked ? &stock : nullptr);
      };
      collect(left, *a, &Links, &Links);
      collect(right, *b, &Links, &Links);
      // links of another table in stock; then a stock filled before two triangles were retyped
      collect(right, *b, &Again, &Links);
      TkvPolCollectorStock early;
      if (stocked) early.Fill(&b->Vertices, &b->Triangles, nullptr);
      for (int i = 0; i < 2; ++i) b->Triangles[i]->SetType(5);
      Collector.AddTriangles(right, &b->Triangles, &Again, stocked ? &early : nullptr);
      Collector.ClearSearchVolume();
      for (int i = 0; i < Vertices.Count(); ++i) {
        const TPoint3 p = Vertices[i]->GetPoint();
        Rows << QStringLiteral("v %1 %2 %3 %4").arg(Vertices[i]->IID).arg(p.X).arg(p.Y).arg(p.Z);
      }
      for (int i = 0; i < Triangles.Count(); ++i) {
        TkvPolDBTriangle* t = Triangles[i];
        Rows << QStringLiteral("t %1 %2 %3 %4 %5")
                    .arg(t->IID)
                    .arg(static_cast<TkvPolDBVertex*>(t->V1())->IID)
                    .arg(static_cast<TkvPolDBVertex*>(t->V2())->IID)
                    .arg(static_cast<TkvPolDBVertex*>(t->V3())->IID)
                    .arg(t->Type());
      }
      for (TkvPolTriangleLinkTable* table : {&Links, &Again})
        for (int i = 0; i < table->Count(); ++i) {
          TkvPolDBLink* link = (*table)[i];
          EXPECT_EQ(link->PrimitiveID, Triangles[link->PrimitiveIndex]->IDText());
          Rows << QStringLiteral("l %1 %2 %3").arg(table == &Links ? 0 : 1).arg(link->ObjectID).arg(link->PrimitiveIndex);
        }
    }
  };
  TSolidRow other{QStringLiteral("Стена 2"), QStringLiteral("{0b7c6a55-3f0e-4c1a-9a55-6f3c2d1e0a02}")};
  const TRun plain(false, &Row, &other);
  const TRun stocked(true, &Row, &other);
  ASSERT_EQ(plain.Rows.size(), 6 + 6 + 4 + 4);
  EXPECT_EQ(stocked.Rows, plain.Rows);
}

// Each failure raises its text and leaves no lock held: another thread takes all three.
TEST_F(PolCollector, FailuresRaiseTheirTextsAndReleaseTheLocks) {
  TkvPolDataCollector bare;
  auto locksFree = [](const TkvPolDataCollector& collector) {
    bool free = false;
    std::thread([&] { free = collector.LocksFree(); }).join();
    return free;
  };
  const QString name = QStringLiteral("ClassName: polcollector_test::TSolidRow; Name: Стена 1");
  struct TFailure {
    const char* what;
    std::function<void(TkvPolDataCollector&)> action;
    bool bareCollector;
    QString message;
  };
  auto solid = TModSolid::Square(2, 2, 2);
  const std::vector<TFailure> failures = {
      {"no vertex table: vertices", [&](TkvPolDataCollector& c) { c.AddVertices(&solid->Vertices); }, true,
       "TkvPolDataCollector: Не указана таблица вершин."},
      {"no vertex table: a point", [&](TkvPolDataCollector& c) { c.FindOrAddVertexLocked({1, 1, 1}); }, true,
       "TkvPolDataCollector: Не указана таблица вершин."},
      {"no triangle table", [&](TkvPolDataCollector& c) { c.AddTriangles(&Row, &solid->Triangles, nullptr); }, true,
       "TkvPolDataCollector: Не указана таблица треугольников."},
      {"no face table", [&](TkvPolDataCollector& c) { c.AddFaces(&Row, &solid->Faces, nullptr); }, true,
       "TkvPolDataCollector: Не указана таблица граней."},
      {"a triangle over a vertex not collected",
       [&](TkvPolDataCollector& c) { c.AddTriangles(&Row, &solid->Triangles, nullptr); }, false,
       "Ошибка сбора треугольников 3D модели (" + name + ")."},
      {"a face over a vertex not collected", [&](TkvPolDataCollector& c) { c.AddFaces(&Row, &solid->Faces, nullptr); },
       false, "Ошибка сбора граней 3D модели (" + name + "; Error: Вершины нет в БД)."},
  };
  for (const TFailure& f : failures) {
    SCOPED_TRACE(f.what);
    TkvPolDataCollector& collector = f.bareCollector ? bare : Collector;
    EXPECT_EQ(ErrorOf([&] { f.action(collector); }), f.message);
    ASSERT_TRUE(locksFree(collector));
  }
  EXPECT_EQ(Triangles.Count(), 0);
  EXPECT_EQ(Faces.Count(), 0);

  // Vertices collected, triangles not: the face raises at its first triangle.
  Collector.AddVertices(&solid->Vertices);
  EXPECT_EQ(ErrorOf([&] { Collector.AddFaces(&Row, &solid->Faces, nullptr); }), "Треугольника нет в БД.");
  ASSERT_TRUE(locksFree(Collector));
  EXPECT_EQ(Faces.Count(), 0);
  // Then collected in order, the same face goes in whole.
  Collector.AddTriangles(&Row, &solid->Triangles, nullptr);
  Collector.AddFaces(&Row, &solid->Faces, nullptr);
  EXPECT_EQ(Faces.Count(), 1);
  EXPECT_EQ(Faces[0]->Triangles[1], Triangles[1]);
  ASSERT_TRUE(locksFree(Collector));
}

// ---------------------------------------------------------------- threads

// Build threads collect solids at once, as the modeller's actions do: each shared point is
// one vertex, every row is numbered once, and every thread sees the same vertices.
TEST_F(PolCollector, ThreadsCollectingTheSamePointsAtOnceGetOneVertexEach) {
  constexpr int kThreads = 8;
  constexpr int kSide = 20;
  for (bool active : {true, false}) {
    SCOPED_TRACE(active ? "grid" : "table merging");
    Faces.ReleaseAllTriangles();
    Faces.Clear();
    Triangles.Clear();
    Vertices.Clear();
    if (active)
      Collector.InitSearchVolume(Box({0, 0, 0}, {kSide, kSide, 0}));
    else
      Collector.ClearSearchVolume();
    // Every thread the same grid of unit squares, each thread in its own order; the points
    // lie on cell borders, some moved by 4e-7.
    std::vector<std::vector<std::unique_ptr<TModSolid>>> solids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y) {
          const double shift = (x + t) % 3 == 0 ? 4e-7 : (x + t) % 3 == 1 ? -4e-7 : 0;
          solids[t].push_back(TModSolid::Square(x + shift, y, 0));
        }
      std::shuffle(solids[t].begin(), solids[t].end(), std::mt19937(unsigned(t + 1)));
    }
    std::vector<std::thread> threads;
    std::vector<TkvPolTriangleLinkTable> links(kThreads);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (auto& solid : solids[t]) {
          Collector.AddVertices(&solid->Vertices);
          Collector.AddTriangles(&Row, &solid->Triangles, &links[size_t(t)]);
          Collector.AddFaces(&Row, &solid->Faces, nullptr);
        }
      });
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(Vertices.Count(), (kSide + 1) * (kSide + 1));
    EXPECT_EQ(Triangles.Count(), kThreads * kSide * kSide * 2);
    EXPECT_EQ(Faces.Count(), kThreads * kSide * kSide);
    for (int i = 0; i < Vertices.Count(); ++i) ASSERT_EQ(Vertices[i]->IID, i);
    for (int i = 0; i < Triangles.Count(); ++i) ASSERT_EQ(Triangles[i]->IID, i);
    for (int i = 0; i < Faces.Count(); ++i) ASSERT_EQ(Faces[i]->IID, i);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(links[size_t(t)].Count(), kSide * kSide * 2);
    // The same corner has the same stored vertex in every thread's solids.
    std::vector<TkvPolDBVertex*> corner((kSide + 1) * (kSide + 1), nullptr);
    for (auto& perThread : solids)
      for (auto& solid : perThread)
        for (TkvVertex* v : solid->Vertices.Items()) {
          TkvPolDBVertex* stored = static_cast<TkvModVertex*>(v)->DBVertex;
          ASSERT_NE(stored, nullptr);
          TkvPolDBVertex*& expected = corner[size_t(std::lround(v->GetX()) * (kSide + 1) + std::lround(v->GetY()))];
          if (!expected) expected = stored;
          ASSERT_EQ(stored, expected);
        }
  }
  Collector.ClearSearchVolume();
}

}  // namespace polcollector_test
