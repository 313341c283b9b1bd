// The 3D model's primitive lists without a server: merged vertices, the verified lookups,
// faces built from triangles and the rule that a triangle held by a face is never freed.

#include "models/field/primitives/kv_polconsts.h"
#include "models/field/primitives/kv_polprims.h"

#include "db/kv_dbfieldtext.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace polprims_test {

using kvtest::ErrorOf;

// Counter GUIDs, so that identities are known in advance.
class CounterGUIDs {
public:
  // The ids run from ...0001 upward in the order they are made. The source captures this object,
  // so the destructor has to take it away again, also when a test ends early.
  CounterGUIDs() {
    SetNewGUIDTextSource([this] { return QStringLiteral("00000000-0000-0000-0000-%1").arg(++FNext, 12, 10, QLatin1Char('0')); });
  }
  ~CounterGUIDs() { SetNewGUIDTextSource(nullptr); }

private:
  int FNext = 0;
};

TEST(PolPrims, VerticesMergeOnlyWithinAMillionth) {
  TkvPolVertexTable vertices;
  TkvPolDBVertex* a = vertices.AddVertex({1, 2, 3}, true);
  // Both differences are 1e-7, inside the 1e-6 tolerance, so the existing vertex comes back and
  // the list does not grow. The 1e-5 on the next line is outside it.
  EXPECT_EQ(vertices.AddVertex({1 + 1e-7, 2, 3 - 1e-7}, true), a);
  EXPECT_NE(vertices.AddVertex({1 + 1e-5, 2, 3}, true), a);
  EXPECT_NE(vertices.AddVertex({1, 2, 3}, false), a) << "the caller's flag off";
  // Merging needs both flags: the caller's was off in the call above, the table's is off from here
  // on.
  vertices.Merge = false;
  EXPECT_NE(vertices.AddVertex({1, 2, 3}, true), a) << "the table's flag off";
  // The first vertex plus the three calls that did not merge. The call that returned a added
  // nothing.
  ASSERT_EQ(vertices.Count(), 4);
  for (int i = 0; i < vertices.Count(); ++i) EXPECT_EQ(vertices[i]->IID, i);
}

// Index and identity both right, identity wrong, index wrong, out of range, missing.
TEST(PolPrims, VerifiedLookupsTakeAPositionOnlyWhenItsIdentityAgrees) {
  CounterGUIDs guids;
  TkvPolVertexTable vertices;
  // The GUID is asked for right away so that the ids follow the list: the vertex at position 3
  // gets ...0004.
  for (int i = 0; i < 5; ++i) vertices.AddVertex({double(i), 0, 0}, false)->GetGUID();
  TkvPolDBVertex* third = vertices[3];
  TkvPolDBVertex* fourth = vertices[4];
  // The cases share one table and damage is not undone, so their order matters: the one that
  // changes an IID stands last.
  struct {
    const char* what;
    std::function<void()> damage;
    int index;
    TkvPolDBVertex* guidOf;
    TkvPolDBVertex* expected;
  } const cases[] = {
      {"both right", [] {}, 3, third, third},
      {"identity found elsewhere", [] {}, 3, fourth, fourth},
      {"out of range", [] {}, 17, fourth, fourth},
      // the position wins no more: a link would name the wrong vertex
      {"position holds another number", [&] { third->IID = 5; }, 3, fourth, fourth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    EXPECT_EQ(vertices.FindVertex(c.index, c.guidOf->GetGUID()), c.expected);
  }
  // The counter writes decimal digits only, so it cannot produce this id. With the id nowhere in
  // the list, FindVertex raises an error even though position 1 exists, while FindVertexByID
  // answers an empty id with null.
  const TGUID missing = TextToGUID(QStringLiteral("00000000-0000-0000-0000-00000000ffff"));
  EXPECT_EQ(ErrorOf([&] { vertices.FindVertex(1, missing); }),
            "Не удалось найти вершину: (Index: 1 ID: '00000000-0000-0000-0000-00000000ffff')");
  EXPECT_EQ(vertices.FindVertexByID(QString()), nullptr);
  EXPECT_EQ(vertices.FindVertexByID(fourth->GetIDText()), fourth);

  TkvPolTriangleTable triangles;
  TkvPolDBTriangle* t0 = triangles.AddTriangle(vertices[0], vertices[1], vertices[2], 0);
  TkvPolDBTriangle* t1 = triangles.AddTriangle(vertices[1], vertices[2], vertices[3], 0);
  EXPECT_EQ(triangles.AddTriangle(vertices[1], nullptr, vertices[3], 0), nullptr);
  // Stored in capitals and looked up in small letters below, so the comparison of ids must ignore
  // case.
  t0->SetIDText(QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001"));
  t1->SetIDText(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000002"));
  EXPECT_EQ(triangles.FindTriangle(0, QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001")), t0);
  // Position 0 holds t0, whose id differs, so the id wins and the search finds t1 elsewhere.
  EXPECT_EQ(triangles.FindTriangle(0, t1->IDText()), t1);
  EXPECT_EQ(ErrorOf([&] { triangles.FindTriangle(1, QStringLiteral("x")); }), "Не удалось найти треугольник: (Index: 1 ID:x)");
  // an id never made matches nothing
  auto* fresh = triangles.AddTriangle(vertices[0], vertices[1], vertices[3], 0);
  // At this point fresh has no id yet. An empty search text must not match its empty id; GetIDText
  // then makes one, after which it can be found.
  EXPECT_EQ(triangles.FindTriangleByID(QString()), nullptr);
  EXPECT_FALSE(fresh->GetIDText().isEmpty());
  EXPECT_EQ(triangles.FindTriangleByID(fresh->IDText()), fresh);
}

TEST(PolPrims, FacesTakeTypeNormalAndOrientationFromTheirFirstTriangle) {
  TkvPolVertexTable vertices;
  auto v = [&](double x, double y, double z) { return vertices.AddVertex({x, y, z}, false); };
  // Declared ahead of the faces and so destroyed after them. A face lets go of its triangles when
  // it is destroyed, and the list may not free one that is still held.
  TkvPolTriangleTable triangles;
  // The normal is the cross product of the edges from a to b and from a to c. In the last case (0,
  // 1, 0) x (-0.8, 0, 0.6) = (0.6, 0, 0.8), neither level nor upright, hence inclined.
  struct {
    const char* what;
    TPoint3 a, b, c;
    int32_t orientation;
  } const cases[] = {
      {"normal (0, 0, -1): horizontal", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, TkvPolFace::pfoHorizontal},
      {"normal (1, 0, 0): vertical", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, TkvPolFace::pfoVertical},
      {"normal (0.6, 0, 0.8): inclined", {0, 0, 0}, {0, 1, 0}, {-0.8, 0, 0.6}, TkvPolFace::pfoInclined},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TkvPolFace face;
    auto* t = triangles.AddTriangle(v(c.a.X, c.a.Y, c.a.Z), v(c.b.X, c.b.Y, c.b.Z), v(c.c.X, c.c.Y, c.c.Z), 2);
    face.AddTriangle(t);
    EXPECT_EQ(face.Orientation, c.orientation);
    EXPECT_EQ(face.TriangleType, 2);
    EXPECT_EQ(t->GetFace(), &face);
  }
  // a second type makes the face's type -1; a held triangle joins no second face
  TkvPolFace face;
  auto* first = triangles.AddTriangle(v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), 1);
  auto* second = triangles.AddTriangle(v(1, 0, 0), v(1, 1, 0), v(0, 1, 0), 2);
  face.AddTriangle(first);
  face.AddTriangle(second);
  // The first triangle set the type to 1; the second has type 2, so no single type describes the
  // face any more.
  EXPECT_EQ(face.TriangleType, -1);
  TkvPolFace other;
  EXPECT_EQ(ErrorOf([&] { other.AddTriangle(first); }), "Треугольник связан с гранью");
  // The refusal does not depend on which face asks: even the face that already holds the triangle
  // may not add it twice.
  EXPECT_EQ(ErrorOf([&] { face.AddTriangle(first); }), "Треугольник связан с гранью");
  // a replaced triangle is free again
  auto* third = triangles.AddTriangle(v(2, 0, 0), v(3, 0, 0), v(2, 1, 0), 1);
  face.ReplaceTriangle(0, third);
  EXPECT_EQ(first->GetFace(), nullptr);
  EXPECT_EQ(third->GetFace(), &face);
  EXPECT_EQ(face.TriangleType, -1) << "orientation, type and normal stay";
}

TEST(PolPrims, ATriangleHeldByAFaceIsNeverFreed) {
  TkvPolVertexTable vertices;
  // Both are held by pointers so that the test itself decides which goes first, the list or the
  // face.
  auto triangles = std::make_unique<TkvPolTriangleTable>();
  auto* t = triangles->AddTriangle(vertices.AddVertex({0, 0, 0}, false), vertices.AddVertex({1, 0, 0}, false),
                                   vertices.AddVertex({0, 1, 0}, false), 0);
  auto face = std::make_unique<TkvPolFace>();
  face->AddTriangle(t);
  EXPECT_EQ(ErrorOf([&] { triangles->Clear(); }), "Треугольник связан с гранью");
  // The check comes before any freeing, so a refused Clear leaves the list whole and t can still
  // be used below.
  EXPECT_EQ(triangles->Count(), 1) << "nothing freed";
  // the face freed first lets go of its triangles (ASan: no access to a freed face)
  face.reset();
  EXPECT_EQ(t->GetFace(), nullptr);
  triangles->Clear();
  EXPECT_EQ(triangles->Count(), 0);
}

TEST(PolPrims, TypeDescriptionIsCachedUntilTheTypeChanges) {
  TkvPolDBTriangle triangle;
  triangle.SetType(pttSurface);
  const TkvPolTriangleTypeInfo* wall = triangle.GetTypeInfo();
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->Type, pttSurface);
  triangle.SetType(pttSurface);
  EXPECT_EQ(triangle.GetTypeInfo(), wall);
  triangle.SetType(pttOutside);
  EXPECT_EQ(triangle.GetTypeInfo()->Type, pttOutside);
  // An unknown type is accepted when it is set; the error comes when its description is asked for.
  // The description cached for the earlier type must not be returned here.
  triangle.SetType(12345);
  EXPECT_EQ(ErrorOf([&] { triangle.GetTypeInfo(); }), "Не удалось получить информацию о типе треугольника 12345");
}

TEST(PolPrims, DistanceRangeBetweenOutlineAndPoints) {
  TkvPolVertexTable vertices;
  TkvPolFace face;
  double low = 0, high = 0;
  std::vector<TkvPoint*> points;
  // With nothing to measure, both bounds come back as 1e30 in place of the zeros set above, so a
  // caller can recognise an empty result.
  EXPECT_EQ(face.GetDistanceRange(&points, low, high), TkvPolFace::pfoInclined);
  EXPECT_EQ(low, 1e30);
  EXPECT_EQ(high, 1e30);
  face.Outline.Add(vertices.AddVertex({0, 0, 0}, false));
  face.Outline.Add(vertices.AddVertex({3, 0, 0}, false));
  TkvPoint p;
  p.SetPoint({0, 4, 0});
  points.push_back(&p);
  face.GetDistanceRange(&points, low, high);
  // The distances are squared. The point (0, 4, 0) lies 4 from the first corner, giving 16, and 5
  // from the second, giving 9 + 16 = 25.
  EXPECT_EQ(low, 16);
  EXPECT_EQ(high, 25);
  // A null list counts as an empty one, and the earlier 16 is overwritten and not kept.
  EXPECT_EQ(face.GetDistanceRange(nullptr, low, high), TkvPolFace::pfoInclined);
  EXPECT_EQ(low, 1e30);
}

}  // namespace polprims_test
