#include "graphics/objects/tess/kv_tesselator.h"

#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_points.h"
#include "platform/sysutils.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <iterator>
#include <limits>
#include <set>

namespace kv_tesselator_test {

// Sum of the triangle areas of the triangle list.
double TriangleListArea(const TkvTesselator& t) {
  double area = 0;
  for (int i = 0; i + 2 < t.GetVertexCount(); i += 3)
    area += TriangleArea(TkvTesselator::TessVertexToPoint3(t.GetVertex(i)),
                         TkvTesselator::TessVertexToPoint3(t.GetVertex(i + 1)),
                         TkvTesselator::TessVertexToPoint3(t.GetVertex(i + 2)));
  return area;
}

// Shoelace area of a contour in xy.
double ContourArea(const TkvTessVertexList& c) {
  double a = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const TkvTessVertex* p = c[i];
    const TkvTessVertex* q = c[(i + 1) % c.size()];
    a += p->X * q->Y - q->X * p->Y;
  }
  return std::fabs(a) / 2;
}

void AddContour(TkvTesselator& t, std::initializer_list<TPoint3> points, void* data = nullptr) {
  t.BeginContour();
  for (const TPoint3& p : points) t.AddVertexV(p, data);
  t.EndContour();
}

TkvArray<TPoint3> Square(double x, double y, double size) {
  TkvArray<TPoint3> a;
  a.Add({x, y, 0});
  a.Add({x + size, y, 0});
  a.Add({x + size, y + size, 0});
  a.Add({x, y + size, 0});
  return a;
}

TEST(KvTesselator, SquareGivesTwoTrianglesOnAPoolOfFour) {
  TkvTesselator t;
  t.SetWindingRule(GLU_TESS_WINDING_NONZERO);
  ASSERT_TRUE(t.TessellateArray(Square(0, 0, 1)));
  EXPECT_EQ(t.ResultMode(), TkvTesselator::ResultTriangles);
  EXPECT_EQ(t.GetVertexCount(), 6);
  EXPECT_EQ(t.GetPoolCount(), 4);
  EXPECT_EQ(t.ResultPoints().GetCount(), 6);
  TkvArray<unsigned short> indices;
  t.GetIndices(indices);
  ASSERT_EQ(indices.GetCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[i], t.GetVertex(i)->Index);
  EXPECT_EQ(std::set<unsigned short>(indices.begin(), indices.end()), (std::set<unsigned short>{0, 1, 2, 3}));
  EXPECT_DOUBLE_EQ(TriangleListArea(t), 1.0);
  TkvArray<TPoint2F> flat;
  t.GetVertexPoints2F(flat);
  ASSERT_EQ(flat.GetCount(), 4);
  EXPECT_EQ(flat[2].X, 1.0f);
  EXPECT_EQ(flat[2].Y, 1.0f);
}

// Without the edge-flag callback GLU would hand a convex polygon out as a fan, which the
// begin callback refuses.
TEST(KvTesselator, ConvexPolygonComesAsIndependentTriangles) {
  TkvArray<TPoint3> ring;
  for (int i = 0; i < 12; ++i) ring.Add({std::cos(i * M_PI / 6), std::sin(i * M_PI / 6), 0});
  TkvTesselator t;
  ASSERT_TRUE(t.TessellateArray(ring));
  EXPECT_EQ(t.GetVertexCount(), 30);
  EXPECT_NEAR(TriangleListArea(t), 3.0, 1e-12);
}

TEST(KvTesselator, TooFewPointsChangeNothing) {
  TkvTesselator t;
  TkvArray<TPoint3> two;
  two.Add({0, 0, 0});
  two.Add({1, 0, 0});
  EXPECT_FALSE(t.TessellateArray(two));
  TkvPoints points;
  points.AddXYZ(0, 0, 0);
  points.AddXYZ(1, 1, 0);
  EXPECT_FALSE(t.TessellatePoints(&points, false));
  EXPECT_EQ(t.GetPoolCount(), 0);
  EXPECT_EQ(t.GetVertexCount(), 0);
  EXPECT_EQ(t.ResultMode(), TkvTesselator::ResultNone);
  EXPECT_FALSE(t.HasContours());
}

TEST(KvTesselator, PointsCarryTheirItemsInEitherOrder) {
  TkvPoints points;
  points.SetRect2D(0, 1, 1, 0);
  for (bool reverse : {false, true}) {
    TkvTesselator t;
    ASSERT_TRUE(t.TessellatePoints(&points, reverse));
    ASSERT_EQ(t.GetPoolCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.GetPoolVertex(i)->Data, points[reverse ? 3 - i : i]) << reverse;
    EXPECT_DOUBLE_EQ(TriangleListArea(t), 1.0);
  }
}

// Two overlapping squares in boundary-only mode: one union contour through two points
// the tessellator made (no data), then triangles covering exactly that union.
TEST(KvTesselator, BoundaryOnlyUnionThenTriangles) {
  int marker = 0;
  TkvTesselator t;
  t.SetWindingRule(GLU_TESS_WINDING_NONZERO);
  t.SetBoundaryOnly(true);
  t.BeginPolygon();
  AddContour(t, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, &marker);
  AddContour(t, {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}}, &marker);
  t.EndPolygon();
  ASSERT_EQ(t.GetContourCount(), 1);
  EXPECT_EQ(t.GetVertexCount(), 0);
  const TkvTessVertexList& contour = t.GetContour(0);
  EXPECT_EQ(contour.size(), 8u);
  int made = 0;
  for (const TkvTessVertex* v : contour) {
    if (v->Data) continue;
    ++made;
    const bool atCrossing = (v->X == 2 && v->Y == 1) || (v->X == 1 && v->Y == 2);
    EXPECT_TRUE(atCrossing) << v->X << ' ' << v->Y;
  }
  EXPECT_EQ(made, 2);
  EXPECT_DOUBLE_EQ(ContourArea(contour), 7.0);

  t.SetBoundaryOnly(false);
  ASSERT_TRUE(t.TriangulateContours());
  EXPECT_EQ(t.GetContourCount(), 1);
  EXPECT_DOUBLE_EQ(TriangleListArea(t), 7.0);
  // no new records: the triangles use the contour's
  EXPECT_EQ(t.GetPoolCount(), 10);
}

TEST(KvTesselator, RebuildFromKeepsTheSourceData) {
  int marker = 0;
  TkvTesselator source;
  source.SetBoundaryOnly(true);
  source.BeginPolygon();
  AddContour(source, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, &marker);
  source.EndPolygon();
  ASSERT_EQ(source.GetContourCount(), 1);

  TkvTesselator copy;
  copy.RebuildFrom(source, true, 1e-9);
  EXPECT_EQ(source.GetContour(0).size(), 4u);  // thinned in the source itself
  EXPECT_EQ(copy.GetPoolCount(), 4);
  for (int i = 0; i < copy.GetPoolCount(); ++i) EXPECT_EQ(copy.GetPoolVertex(i)->Data, &marker);
  EXPECT_DOUBLE_EQ(TriangleListArea(copy), 4.0);
}

// A bow tie crosses itself at (1, 1): the tessellator asks for a record there. A record
// of an earlier polygon at or near that point is reused under the merge tolerance
// (inclusive), else a new one without data is made.
TEST(KvTesselator, BowTieIntersectionFollowsTheMergeTolerance) {
  const struct {
    TPoint3 Earlier;
    double Tolerance;
    bool Reused;
  } cases[] = {
      {{1, 1, 0}, 0, true},                                    // exactly equal
      {{1, 1.5, 0}, 0, false},                                 // 0 reuses only equal records
      {{1, 1.5, 0}, 0.5, true},                                // the tolerance itself counts
      {{1, 1.5, 0}, 0.25, false}, {{1.5, 1, 0.5}, 0.5, true},  // every axis within
  };
  for (const auto& c : cases) {
    int marker = 0;
    TkvTesselator t;
    t.SetMergeTolerance(c.Tolerance);
    t.BeginPolygon();
    AddContour(t, {c.Earlier, c.Earlier + TPoint3(5, 0, 0), c.Earlier + TPoint3(5, 5, 0)}, &marker);
    t.EndPolygon();
    const int before = t.GetPoolCount();
    int input = 0;
    t.BeginPolygon();
    AddContour(t, {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, &input);
    t.EndPolygon();
    EXPECT_EQ(t.GetVertexCount(), 9) << c.Tolerance;  // the earlier triangle's 3, the bow tie's 6
    int atCrossing = 0;
    bool reused = false;
    for (int i = 3; i < t.GetVertexCount(); ++i) {
      const TkvTessVertex* v = t.GetVertex(i);
      if (v->Index < before) {
        reused = true;
        EXPECT_EQ(v->Data, &marker);
      } else if (!v->Data) {
        ++atCrossing;
        EXPECT_EQ(TkvTesselator::TessVertexToPoint3(v), TPoint3(1, 1, 0));
      }
      if (v->Data != &input) {
        EXPECT_TRUE(v->Data == nullptr || c.Reused);
      }
    }
    EXPECT_EQ(reused, c.Reused) << c.Earlier.Y << ' ' << c.Tolerance;
    EXPECT_EQ(t.GetPoolCount(), before + 4 + (c.Reused ? 0 : 1)) << c.Tolerance;
    EXPECT_EQ(atCrossing, c.Reused ? 0 : 2);  // each wing has a corner at the crossing
  }
}

// A thread's lent tessellator comes back as a new one, whatever the last lease set or left
// open: the same polygons give what a new wrapper gives. Two overlapping squares of the
// same turn: the odd rule leaves out their overlap, non-zero keeps it; boundary-only,
// tolerance, normal and merge tolerance must not carry over either.
TEST(KvTesselator, LentTessellatorComesBackAsNew) {
  const auto overlap = [](TkvTesselator& t) {
    t.BeginPolygon();
    AddContour(t, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    AddContour(t, {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
    t.EndPolygon();
  };
  TkvTesselator fresh;
  overlap(fresh);
  ASSERT_DOUBLE_EQ(TriangleListArea(fresh), 6.0);
  const TkvTesselator* lent = nullptr;
  {
    TkvTessLease first;
    lent = &*first;
    first->SetWindingRule(GLU_TESS_WINDING_NONZERO);
    first->SetBoundaryOnly(true);
    first->SetTolerance(0.5);
    first->SetNormal({0, 0, -1});
    first->SetMergeTolerance(10);
    overlap(*first);
    EXPECT_EQ(first->GetContourCount(), 1);
    // left in an open contour
    first->BeginPolygon();
    first->BeginContour();
    first->AddVertex(nullptr, 0, 0, 0);
  }
  TkvTessLease again;
  EXPECT_EQ(&*again, lent);  // the same one, reused
  EXPECT_EQ(again->GetPoolCount(), 0);
  EXPECT_FALSE(again->HasContours());
  EXPECT_EQ(again->MergeTolerance(), 0);
  overlap(*again);
  EXPECT_FALSE(again->HasContours());
  ASSERT_EQ(again->GetVertexCount(), fresh.GetVertexCount());
  for (int i = 0; i < fresh.GetVertexCount(); ++i)
    EXPECT_EQ(TkvTesselator::TessVertexToPoint3(again->GetVertex(i)), TkvTesselator::TessVertexToPoint3(fresh.GetVertex(i)));
  // a lease taken while one is out gets another
  TkvTessLease nested;
  EXPECT_NE(&*nested, &*again);
}

// Two bow ties: four edges cross at (1, 1), which gets one record.
TEST(KvTesselator, CrossingsAtOnePointShareOneRecord) {
  TkvTesselator t;
  t.SetWindingRule(GLU_TESS_WINDING_NONZERO);
  t.BeginPolygon();
  AddContour(t, {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
  AddContour(t, {{1, -1, 0}, {1, 3, 0}, {-1, 1, 0}, {3, 1, 0}});
  t.EndPolygon();
  int atCentre = 0;
  // GLU weighs the neighbours in single precision
  for (int i = 0; i < t.GetPoolCount(); ++i)
    if (TkvTesselator::TessVertexToPoint3(t.GetPoolVertex(i)).SameValue(TPoint3(1, 1, 0), 1e-6)) ++atCentre;
  EXPECT_EQ(atCentre, 1);
  EXPECT_GT(t.GetVertexCount(), 0);
}

// Simplify drops points on the line through their neighbours, only from contours of 4
// points and more, never below a triangle, and checks the closing corner at the start.
TEST(KvTesselator, SimplifyDropsCollinearPoints) {
  const struct {
    std::vector<TPoint3> In;
    std::vector<TPoint3> Out;
  } cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 3, 0}}, {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}}},
      {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}},
      // the first point lies on the closing edge
      {{{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}, {{2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}},
      // the last point lies between its neighbours (found after the wrap)
      {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 1, 0}}, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}},
      // three points on a line stay
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
  };
  for (const auto& c : cases) {
    std::vector<TkvTessVertex> records(c.In.size());
    TkvTessVertexList contour;
    for (size_t i = 0; i < c.In.size(); ++i) {
      records[i].X = c.In[i].X;
      records[i].Y = c.In[i].Y;
      records[i].Z = c.In[i].Z;
      contour.push_back(&records[i]);
    }
    TkvTesselator::SimplifyContour(contour, 1e-9);
    std::vector<TPoint3> out;
    for (const TkvTessVertex* v : contour) out.push_back(TkvTesselator::TessVertexToPoint3(v));
    EXPECT_EQ(out, c.Out) << c.In.size();
  }
}

// A non-finite coordinate never reaches GLU: the wrapper raises its own error, closes
// the polygon and works on afterwards.
TEST(KvTesselator, NonFiniteVertexRaisesTheTessellationError) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const TPoint3 bad[] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}};
  for (const TPoint3& p : bad) {
    TkvTesselator t;
    TkvArray<TPoint3> polygon = Square(0, 0, 1);
    polygon.Add(p);
    try {
      t.TessellateArray(polygon);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8("Недопустимые координаты вершины тесселяции"))) << e.what();
    }
    EXPECT_EQ(t.GetPoolCount(), 4);    // the bad point made no record
    EXPECT_EQ(t.GetVertexCount(), 0);  // the abandoned polygon gave nothing
    t.Clear();
    ASSERT_TRUE(t.TessellateArray(Square(0, 0, 1)));
    EXPECT_EQ(t.GetVertexCount(), 6);
  }
}

class TkvFailingTesselator : public TkvTesselator {
public:
  int FailAt = -1;
  int Seen = 0;

protected:
  void OnVertex(double x, double y, double z) override {
    if (Seen++ == FailAt) throw Exception(QString::fromUtf8("Сбой в обработчике вершины"));
    TkvTesselator::OnVertex(x, y, z);
  }
};

// An exception of a callback is held until GLU returns: the rest of the polygon does
// nothing, the same exception comes out of EndPolygon, the wrapper works on.
TEST(KvTesselator, CallbackErrorsComeOutAfterTheGluCall) {
  TkvFailingTesselator t;
  t.FailAt = 1;
  try {
    t.TessellateArray(Square(0, 0, 1));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Сбой в обработчике вершины"));
  }
  EXPECT_EQ(t.Seen, 2);  // nothing after the failing vertex
  EXPECT_EQ(t.ResultPoints().GetCount(), 1);
  t.Clear();
  t.FailAt = -1;
  ASSERT_TRUE(t.TessellateArray(Square(0, 0, 1)));
  EXPECT_EQ(t.ResultPoints().GetCount(), 6);

  // a GLU error (a coordinate beyond GLU's limit) comes out in Russian, not in GLU's English
  TkvTesselator g;
  TkvArray<TPoint3> huge = Square(0, 0, 1);
  *huge.ItemPtr(2) = TPoint3(1e200, 1, 0);
  try {
    g.TessellateArray(huge);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Ошибка тесселяции: координата вершины слишком велика."));
  }
  g.Clear();
  ASSERT_TRUE(g.TessellateArray(Square(0, 0, 1)));
  EXPECT_EQ(g.GetVertexCount(), 6);
}

// Every GLU error the tessellator can meet reads in Russian, each its own text.
TEST(KvTesselator, GluErrorsHaveRussianTexts) {
  const GLenum codes[] = {GLU_TESS_MISSING_BEGIN_POLYGON, GLU_TESS_MISSING_BEGIN_CONTOUR, GLU_TESS_MISSING_END_POLYGON,
                          GLU_TESS_MISSING_END_CONTOUR,   GLU_TESS_COORD_TOO_LARGE,       GLU_TESS_NEED_COMBINE_CALLBACK,
                          GLU_OUT_OF_MEMORY,              GLU_INVALID_ENUM};
  QStringList texts;
  for (const GLenum code : codes) {
    SCOPED_TRACE(code);
    const QString text = KvTessErrorText(code);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Ошибка тесселяции"))) << text.toStdString();
    const GLubyte* glu = gluErrorString(code);
    if (glu) {
      EXPECT_FALSE(text.contains(QString::fromLatin1(reinterpret_cast<const char*>(glu)))) << text.toStdString();
    }
    texts << text;
  }
  texts.removeDuplicates();
  EXPECT_EQ(texts.size(), int(std::size(codes)));
  EXPECT_TRUE(KvTessErrorText(GLU_INVALID_ENUM).contains(QString::number(GLU_INVALID_ENUM)));
}

// 16-bit indices: a pool of 65536 records numbers them all; one more raises instead of
// wrapping round to wrong triangles.
TEST(KvTesselator, IndicesPast65536RecordsRaise) {
  for (int n : {65536, 65537}) {
    TkvArray<TPoint3> ring;
    ring.SetCapacity(n);
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      ring.Add({std::cos(a), std::sin(a), 0});
    }
    TkvTesselator t;
    ASSERT_TRUE(t.TessellateArray(ring));
    ASSERT_EQ(t.GetPoolCount(), n);
    TkvArray<unsigned short> indices;
    if (n == 65536) {
      t.GetIndices(indices);
      ASSERT_EQ(indices.GetCount(), t.GetVertexCount());
      bool sawLast = false;
      for (int i = 0; i < indices.GetCount(); ++i) {
        ASSERT_EQ(t.GetPoolVertex(indices[i]), t.GetVertex(i));
        sawLast = sawLast || indices[i] == 65535;
      }
      EXPECT_TRUE(sawLast);
    } else {
      try {
        t.GetIndices(indices);
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8("Слишком много вершин тесселяции (65537)"))) << e.what();
      }
    }
  }
}

// Contours emptied by Clear are kept for the next polygons: a smaller outline after larger
// ones holds only its own points, as on a new tessellator.
TEST(KvTesselator, OutlinesAfterLargerOnesHoldOnlyTheirOwnPoints) {
  const auto outline = [](TkvTesselator& t, std::initializer_list<std::initializer_list<TPoint3>> contours) {
    t.Clear();
    t.BeginPolygon();
    for (const auto& c : contours) AddContour(t, c);
    t.EndPolygon();
    std::vector<std::vector<TPoint3>> result;
    for (const TkvTessVertexList& c : t.Contours()) {
      result.emplace_back();
      for (const TkvTessVertex* v : c) result.back().push_back(TkvTesselator::TessVertexToPoint3(v));
    }
    return result;
  };
  const auto small = [&outline](TkvTesselator& t) { return outline(t, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}); };
  TkvTesselator fresh;
  fresh.SetBoundaryOnly(true);
  const auto expected = small(fresh);
  ASSERT_EQ(expected.size(), 1u);
  ASSERT_EQ(expected[0].size(), 3u);
  TkvTesselator used;
  used.SetBoundaryOnly(true);
  const auto large = outline(used, {{{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {2, 2, 0}, {0, 1, 0}},
                                    {{10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}},
                                    {{20, 0, 0}, {21, 0, 0}, {21, 1, 0}}});
  ASSERT_EQ(large.size(), 3u);
  EXPECT_EQ(small(used), expected);
  EXPECT_EQ(outline(used, {}), decltype(expected){});
  EXPECT_EQ(small(used), expected);
}

}  // namespace kv_tesselator_test
