// The 3D object model: face ranges and side faces, extrusion, edge and face splits that
// neighbours share, triangulation into the vertex table and the exported arrays.

#include "graphics/objects/solids/kv_model3d.h"

#include "graphics/engine/kv_geometry_testutil.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_points.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace kv_model3d_test {

using kvgeomtest::Near;
using kvtest::ErrorOf;

// A face's outline (or triangles) as base-vertex numbers, "t" for a vertex that is in the
// table only.
std::string Indices(const TkvObject3dModel& m, const TkvMdlVertexList& list) {
  std::string s;
  for (TkvMdlVertex* v : list.Items()) {
    if (!s.empty()) s += ' ';
    const int i = m.BaseVertices()->IndexOf(v);
    s += i < 0 ? std::string("t") : std::to_string(i);
  }
  return s;
}

void AddBase(TkvObject3dModel& m, std::initializer_list<TPoint3> points) {
  for (const TPoint3& p : points) m.BaseVertices()->AddVertex(p);
}

TEST(Model3d, FaceRangesRunEitherWayAndABadIndexLeavesNoFace) {
  TkvObject3dModel m;
  AddBase(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  EXPECT_EQ(m.Faces()->AddFaceRange(0, 1, TPoint3(0, 0, 1)), nullptr);
  TkvMdlFace* down = m.Faces()->AddFaceRange(3, 0, TPoint3(0, 0, -1));
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(Indices(m, down->Vertices), "3 2 1 0");
  EXPECT_EQ(down->Normal, TPoint3(0, 0, -1));
  EXPECT_EQ(ErrorOf([&] { m.Faces()->AddFaceRange(1, 4, TPoint3()); }),
            QStringLiteral("Индекс 4 выходит за пределы границ."));
  const quint16 bad[] = {0, 1, 7};
  EXPECT_NE(ErrorOf([&] { m.Faces()->AddFaceByIndices(3, bad, TPoint3()); }), QStringLiteral("<no error>"));
  EXPECT_EQ(m.Faces()->Count(), 1);
  EXPECT_EQ(m.Faces()->AddFaceByIndices(2, bad, TPoint3()), nullptr);
}

TEST(Model3d, PrismSharesItsVertexObjectsBetweenFaces) {
  TkvPoints outline;
  for (const TPoint3& p : {TPoint3(0, 0, 0), TPoint3(0, 2, 0), TPoint3(3, 2, 0), TPoint3(3, 0, 0)})
    outline.AddPoint(p);  // clockwise: the rings are reversed
  TkvObject3dModel m;
  m.BuildPrism(&outline, 5);
  ASSERT_EQ(m.BaseVertices()->Count(), 8);
  ASSERT_EQ(m.Faces()->Count(), 6);
  EXPECT_EQ(m.BaseVertices()->Get(0)->GetPoint(), TPoint3(3, 0, 0));
  EXPECT_EQ(m.BaseVertices()->Get(4)->GetPoint(), TPoint3(3, 0, 5));
  EXPECT_EQ(Indices(m, m.Faces()->Get(0)->Vertices), "0 1 2 3");
  EXPECT_EQ(Indices(m, m.Faces()->Get(1)->Vertices), "4 5 6 7");
  // AddSideFaces (4, 0, 4): the last side closes both rings
  EXPECT_EQ(Indices(m, m.Faces()->Get(5)->Vertices), "3 0 4 7");
  EXPECT_TRUE(Near(m.Faces()->Get(2)->Normal, TPoint3(1, 0, 0)));
  // one vertex object, three faces: moving it moves every corner
  TkvMdlVertex* corner = m.BaseVertices()->Get(0);
  int uses = 0;
  for (int f = 0; f < m.Faces()->Count(); ++f) uses += m.Faces()->Get(f)->Vertices.IndexOf(corner) >= 0;
  EXPECT_EQ(uses, 3);
  corner->Offset(0, 0, -1);
  EXPECT_EQ(m.Faces()->Get(5)->Vertices.Get(1)->GetPoint(), TPoint3(3, 0, -1));
  m.Clear();
  EXPECT_EQ(m.VertexTable()->Count() + m.BaseVertices()->Count() + m.Faces()->Count(), 0);
}

TEST(Model3d, ExtrudeRaisesAnOpenLineIntoTriangulatedWalls) {
  TkvObject3dModel m;
  AddBase(m, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}});
  m.Extrude(-1, 3, 2.0);
  m.Extrude(0, 0, 2.0);
  m.Extrude(0, 3, 0.0);
  EXPECT_EQ(m.BaseVertices()->Count(), 3);
  m.Extrude(0, 3, 2.0);
  ASSERT_EQ(m.BaseVertices()->Count(), 6);
  EXPECT_EQ(m.BaseVertices()->Get(5)->GetPoint(), TPoint3(4, 3, 2));
  ASSERT_EQ(m.Faces()->Count(), 2);
  EXPECT_EQ(Indices(m, m.Faces()->Get(0)->Vertices), "0 1 4 3");
  EXPECT_EQ(Indices(m, m.Faces()->Get(0)->Triangles), "0 1 4 4 3 0");
  EXPECT_EQ(Indices(m, m.Faces()->Get(1)->Triangles), "1 2 5 5 4 1");
  EXPECT_TRUE(Near(m.Faces()->Get(1)->Normal, TPoint3(1, 0, 0)));
}

// Two squares sharing the edge 1-2: face 0 = 0 1 2 3, face 1 = 1 4 5 2 (the shared edge
// is face 1's closing edge).
struct TwoSquares : ::testing::Test {
  TkvObject3dModel M;
  void SetUp() override {
    AddBase(M, {{0, 4, 0}, {0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, -4, 0}, {4, -4, 0}});
    M.Faces()->AddFaceRange(0, 3, TPoint3(0, 0, 1));
    const quint16 second[] = {1, 4, 5, 2};
    M.Faces()->AddFaceByIndices(4, second, TPoint3(0, 0, 1));
  }
  std::string Face(int f) { return Indices(M, M.Faces()->Get(f)->Vertices); }
};

TEST_F(TwoSquares, EdgeSplitsReachTheNeighbourAndAZeroOffsetDoesNothing) {
  TkvMdlFace* face = M.Faces()->Get(0);
  EXPECT_EQ(face->AddEdgeVertex(1, 0, 0, 0), nullptr);
  EXPECT_EQ(M.BaseVertices()->Count(), 6);

  TkvMdlVertex* v = face->AddEdgeVertex(1, 2, 0, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(M.BaseVertices()->Get(6), v);
  EXPECT_EQ(v->GetPoint(), TPoint3(2, 0, 0));
  EXPECT_EQ(Face(0), "0 1 6 2 3");
  EXPECT_EQ(Face(1), "1 4 5 2 6");

  // with the split the square keeps its outline and the edge's triangle is a new face
  TkvMdlFace* made = face->AddEdgeFace(2, 1, -1, 0);  // edge 6-2, outwards
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Face(0), "0 1 6 2 3");
  EXPECT_EQ(Indices(M, made->Vertices), "6 7 2");
  EXPECT_EQ(Face(1), "1 4 5 2 7 6");
  EXPECT_TRUE(Near(made->Normal, TPoint3(0, 0, 1)));
  EXPECT_EQ(M.Faces()->Count(), 3);
}

TEST_F(TwoSquares, FaceSplitsKeepTheEndsInBothParts) {
  TkvMdlFace* face = M.Faces()->Get(0);
  face->Normal = TPoint3(0, 0, 7);
  TkvMdlFace* made = face->SplitFace(0, 2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Indices(M, made->Vertices), "0 1 2");
  EXPECT_EQ(Face(0), "0 2 3");
  EXPECT_EQ(made->Normal, TPoint3(0, 0, 7));
  EXPECT_EQ(face->SplitFace(1, 0), nullptr);  // a triangle
  EXPECT_EQ(face->SplitFace(1, 1), nullptr);
  // a run past the end wraps
  made = M.Faces()->Get(1)->SplitFace(3, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Indices(M, made->Vertices), "2 1 4");
  EXPECT_EQ(Face(1), "4 5 2");
  EXPECT_NE(ErrorOf([&] { face->SplitFace(0, 5); }), QStringLiteral("<no error>"));
  TkvMdlFace loose;
  loose.Vertices.Assign({M.BaseVertices()->Get(0), M.BaseVertices()->Get(1), M.BaseVertices()->Get(2)});
  EXPECT_EQ(ErrorOf([&] { loose.SplitFace(0, 2); }), QStringLiteral("Не установлена таблица граней"));
  EXPECT_EQ(ErrorOf([&] { loose.AddEdgeVertex(0, 1, 0, 0); }), QStringLiteral("Не установлена таблица граней"));
  TkvMdlBaseVertices orphan;
  EXPECT_EQ(ErrorOf([&] { orphan.AddVertex(0, 0, 0); }), QStringLiteral("Не установлена таблица вершин"));
}

TEST(Model3d, ConcaveFaceGivesFourTrianglesOfItsOwnVertices) {
  TkvObject3dModel m;
  AddBase(m, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}});
  m.Faces()->AddFaceRange(0, 5, TPoint3(0, 0, 1));
  m.Triangulate();
  const TkvMdlVertexList& t = m.Faces()->Get(0)->Triangles;
  ASSERT_EQ(t.Count(), 12);
  EXPECT_EQ(m.VertexTable()->Count(), 6);
  double area = 0;
  for (int k = 0; k < 12; k += 3) {
    const TPoint3 a = t.Get(k)->GetPoint(), b = t.Get(k + 1)->GetPoint(), c = t.Get(k + 2)->GetPoint();
    area += TriangleArea(a, b, c);
    // wound about the face's normal (GLU may leave a sliver of no area along a diagonal)
    if (TriangleArea(a, b, c) > 0) {
      EXPECT_TRUE(Near(TriangleNormal(a, b, c), TPoint3(0, 0, 1)));
    }
  }
  EXPECT_NEAR(area, 3.0, 1e-12);
}

TEST(Model3d, TriangulationVerticesGoIntoTheTableOnly) {
  // a bow tie: GLU makes the crossing point
  TkvObject3dModel m;
  AddBase(m, {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
  m.Faces()->AddFaceRange(0, 3, TPoint3(0, 0, 1));
  m.Triangulate();
  EXPECT_EQ(m.BaseVertices()->Count(), 4);
  ASSERT_EQ(m.VertexTable()->Count(), 5);
  TkvMdlVertex* cross = m.VertexTable()->Get(4);
  EXPECT_TRUE(Near(cross->GetPoint(), TPoint3(1, 1, 0)));
  const std::string triangles = Indices(m, m.Faces()->Get(0)->Triangles);
  EXPECT_EQ(std::count(triangles.begin(), triangles.end(), 't'), 2) << triangles;  // one vertex, both triangles
  EXPECT_EQ(m.Faces()->Get(0)->Vertices.Count(), 4);
}

TEST(Model3d, NonFiniteVerticesRaiseAndNonFiniteNormalsAreLeftToGLU) {
  TkvObject3dModel m;
  AddBase(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  m.Faces()->AddFaceRange(0, 2, TPoint3(0, 0, 1));
  m.Triangulate();
  ASSERT_EQ(m.Faces()->Get(0)->Triangles.Count(), 3);
  m.BaseVertices()->Get(1)->SetX(std::numeric_limits<double>::quiet_NaN());
  EXPECT_NE(ErrorOf([&] { m.Triangulate(); }), QStringLiteral("<no error>"));
  EXPECT_EQ(m.Faces()->Get(0)->Triangles.Count(), 3);

  // a normal that overflowed (huge coordinates) is not handed on: GLU finds the plane
  m.BaseVertices()->Get(1)->SetX(1);
  m.Faces()->Get(0)->Normal = TPoint3(std::numeric_limits<double>::quiet_NaN(), 0, 0);
  m.Faces()->Get(0)->Triangles.Clear();
  m.Triangulate();
  EXPECT_EQ(m.Faces()->Get(0)->Triangles.Count(), 3);
}

// Triangles as sets of index triples turned to start at their smallest index, winding kept.
std::set<std::vector<int>> TriangleSet(const TkvArray<quint16>& indices, int first, int count) {
  std::set<std::vector<int>> s;
  for (int k = first; k < first + count; k += 3) {
    std::vector<int> t = {indices[k], indices[k + 1], indices[k + 2]};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    s.insert(t);
  }
  return s;
}

TEST(Model3d, PrismWithScriptExportsTheHandComputedArrays) {
  TkvPoints outline;  // counter-clockwise: the rings keep the outline's order
  for (const TPoint3& p : {TPoint3(0, 0, 0), TPoint3(4, 0, 0), TPoint3(0, 3, 0)}) outline.AddPoint(p);
  TkvObject3dModel m;
  m.BuildPrism(&outline, 2);
  m.RunScript(QStringLiteral("СместитьВершину(5, 0, 0, 1);\nРазрезатьГрань(2, 0, 2);\n"));
  m.Triangulate();
  TkvArray<TPoint3> points;
  TkvArray<quint16> indices;
  points.Add(TPoint3(9, 9, 9));
  indices.Add(99);
  m.ExportMesh(points, indices);

  const TPoint3 expected[] = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {0, 0, 2}, {4, 0, 2}, {0, 3, 3}};
  ASSERT_EQ(points.GetCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(points[i], expected[i]) << i;
  // bottom (normal down), top, the sides 0 1 4 3 cut into 0 1 4 + 0 4 3, 1 2 5 4, 2 0 3 5
  ASSERT_EQ(indices.GetCount(), 3 * (1 + 1 + 1 + 2 + 2 + 1));
  EXPECT_EQ(TriangleSet(indices, 0, 3), (std::set<std::vector<int>>{{0, 2, 1}}));
  EXPECT_EQ(TriangleSet(indices, 3, 3), (std::set<std::vector<int>>{{3, 4, 5}}));
  EXPECT_EQ(TriangleSet(indices, 6, 3), (std::set<std::vector<int>>{{0, 4, 3}}));  // face 2 after the cut
  const auto side1 = TriangleSet(indices, 9, 6), side2 = TriangleSet(indices, 15, 6);
  EXPECT_TRUE(side1 == (std::set<std::vector<int>>{{1, 2, 5}, {1, 5, 4}}) ||
              side1 == (std::set<std::vector<int>>{{1, 2, 4}, {2, 5, 4}}));
  EXPECT_TRUE(side2 == (std::set<std::vector<int>>{{0, 3, 5}, {0, 5, 2}}) ||
              side2 == (std::set<std::vector<int>>{{0, 3, 2}, {2, 3, 5}}));
  EXPECT_EQ(TriangleSet(indices, 21, 3), (std::set<std::vector<int>>{{0, 1, 4}}));  // the cut-off part
}

TEST(Model3d, ExportRefusesMoreVerticesThanSixteenBitIndicesReach) {
  TkvObject3dModel m;
  AddBase(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  m.Faces()->AddFaceRange(0, 2, TPoint3(0, 0, 1));
  m.Triangulate();
  for (int i = 3; i < TkvObject3dModel::MaxExportVertices; ++i) m.VertexTable()->AddXYZ(i, 0, 0);
  // the last vertex is a corner: its index must come out as 65535, not wrapped
  m.Faces()->Get(0)->Triangles.Put(2, m.VertexTable()->Get(TkvObject3dModel::MaxExportVertices - 1));
  TkvArray<TPoint3> points;
  TkvArray<quint16> indices;
  m.ExportMesh(points, indices);
  EXPECT_EQ(points.GetCount(), 65536);
  EXPECT_EQ(indices[2], 65535);

  m.Faces()->Get(0)->Triangles.Put(2, m.VertexTable()->AddXYZ(-1, -1, 0));
  EXPECT_EQ(ErrorOf([&] { m.ExportMesh(points, indices); }),
            QStringLiteral("3D-модель содержит 65537 вершин, а выгрузить можно не более 65536 (16-битные индексы)."));
  EXPECT_EQ(points.GetCount(), 0);
  EXPECT_EQ(indices.GetCount(), 0);
}


// The outline list against a plain vector: insertions anywhere, in runs and jumps, with
// reads, writes and searches between them, give the same list.
TEST(Model3d, VertexListKeepsItsOrderWhereverVerticesGoIn) {
  std::vector<TkvMdlVertex> pool(64);
  struct Run {
    int Index;   // where the run's first vertex goes; -1: read the whole list through Items
    int Stride;  // each next one goes this much further
    int Count;
  };
  const std::vector<std::vector<Run>> cases = {
      {{0, 0, 20}},                                    // always at the front
      {{0, 0, 3}, {1, 0, 20}},                         // always after the first
      {{0, 1, 2}, {2, 1, 15}},                         // walking forwards
      {{0, 2, 6}, {10, -1, 6}},                        // walking backwards
      {{0, 0, 12}, {5, 0, 3}, {-1, 0, 1}, {1, 0, 4}, {16, 0, 2}, {-1, 0, 1}, {0, 0, 2}, {22, 0, 1}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    TkvMdlVertexList list;
    std::vector<TkvMdlVertex*> expected;
    size_t next = 0;
    for (const Run& run : cases[c]) {
      if (run.Index < 0) {
        EXPECT_EQ(list.Items(), expected) << c;
        continue;
      }
      for (int r = 0; r < run.Count; ++r) {
        const int index = std::min(run.Index + r * run.Stride, int(expected.size()));
        TkvMdlVertex* v = &pool[next++ % pool.size()];
        list.Insert(index, v);
        expected.insert(expected.begin() + index, v);
        ASSERT_EQ(list.Count(), int(expected.size())) << c;
        for (int i = 0; i < list.Count(); ++i) ASSERT_EQ(list.Get(i), expected[size_t(i)]) << c << ' ' << i;
      }
    }
    EXPECT_EQ(list.IndexOf(expected[5]), 5) << c;
    list.Put(1, &pool[63]);
    expected[1] = &pool[63];
    list.Add(&pool[62]);
    expected.push_back(&pool[62]);
    EXPECT_EQ(list.Get(list.Count() - 1), &pool[62]) << c;
    EXPECT_EQ(list.Items(), expected) << c;
    EXPECT_NE(ErrorOf([&] { list.Get(list.Count()); }), QStringLiteral("<no error>"));
    EXPECT_NE(ErrorOf([&] { list.Insert(list.Count() + 1, &pool[0]); }), QStringLiteral("<no error>"));
  }
}

// A pasted script of thousands of added vertices: each line costs a bounded number of
// moved outline slots, however long the face has grown (a list that shifts its tail on
// every insertion moves about lines² / 2 of them).
TEST(Model3d, LongRunsOfAddedVerticesMoveFewOutlineSlots) {
  struct Case {
    const char* Line;  // %1: the line's number
    int Lines;
  };
  const Case cases[] = {
      {"ДобавитьВершину(0, 0, 0.001, 0, 0)", 20000},       // always the first edge
      {"ДобавитьВершину(0, %1, 0, 0, 0.001)", 20000},      // walking along the face
      {"ДобавитьГрань(2, 0, 0, -0.001, 0)", 5000},         // new faces off one side edge
  };
  for (const Case& c : cases) {
    TkvPoints square;
    for (const TPoint3& p : {TPoint3(0, 0, 0), TPoint3(4, 0, 0), TPoint3(4, 4, 0), TPoint3(0, 4, 0)})
      square.AddXYZ(p.X, p.Y, p.Z);
    TkvObject3dModel m;
    m.BuildPrism(&square, 3);
    QString script;
    for (int k = 0; k < c.Lines; ++k) script += QString::fromUtf8(c.Line).replace(QStringLiteral("%1"), QString::number(k)) + u'\n';
    m.RunScript(script);
    EXPECT_EQ(m.BaseVertices()->Count(), 8 + c.Lines) << c.Line;
    int64_t moved = 0;
    for (int f = 0; f < m.Faces()->Count(); ++f) moved += m.Faces()->Get(f)->Vertices.MovedSlots();
    EXPECT_LT(moved, 8 * int64_t(c.Lines)) << c.Line;
  }
}

}  // namespace kv_model3d_test
