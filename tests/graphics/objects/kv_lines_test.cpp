// The line objects call by call on a recording scene: the band of a thick line, weights,
// opacity, angles, properties and handles; polyline fills, outlines, lengths and areas;
// the thick polyline's union of rectangles and round joints; the 2D polygon; the many
// segments of a PDF page, past 65,536 points too.

#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_propmodel.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_lines.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

#include "kv_objectscene_testutil.h"
#include "kv_test_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace kv_lines_test {

using kvscenetest::RecordedPrimitive;
using kvscenetest::RecordingScene;
using kvtest::ErrorOf;

// Keeps the segments DrawPrimitive is given, resolved through its vertices and indices.
class SegmentScene : public RecordingScene {
public:
  // The base call comes first, so the log and the counts see the array like any other primitive.
  // Then the indices are read in pairs, each pair one segment; vertices are taken as two floats
  // apiece, so point a starts at v[2 * a]. Triangle arrays pass through here as well, and their
  // pairs mean nothing as segments.
  void DrawPrimitive(TkvPrimitiveArray* array) override {
    RecordingScene::DrawPrimitive(array);
    const auto* v = static_cast<const float*>(array->GetVertices());
    // The bound i + 1 keeps the pair inside the index array; an odd index left at the end is
    // dropped.
    for (int i = 0; i + 1 < array->GetIndexCount(); i += 2) {
      const int a = array->GetIndices()[i], b = array->GetIndices()[i + 1];
      // Checked before the vertices are read. A failed ASSERT leaves this function alone: the test
      // goes on with the segments kept so far.
      ASSERT_LT(a, array->GetVertexCount());
      ASSERT_LT(b, array->GetVertexCount());
      Segments.push_back({TPoint2(v[2 * a], v[2 * a + 1]), TPoint2(v[2 * b], v[2 * b + 1])});
    }
  }
  // Filled draw after draw and not emptied by this class, so a test clears it just before the draw
  // it measures.
  std::vector<std::pair<TPoint2, TPoint2>> Segments;
};

class LinesTest : public kvobjecttest::ObjectSceneTest<SegmentScene> {
protected:
  // Builds an outline of class T from its points, repeated ones included: four points with the
  // last two equal stay four vertices. The closed option is set last, and nothing is drawn or
  // cached yet.
  template <class T>
  T* MakeOutline(std::initializer_list<TPoint3> points, bool closed) {
    T* o = Make<T>();
    for (const TPoint3& p : points) o->GetPoints()->AddPoint(p);
    o->SetOption(goClosed, closed);
    return o;
  }
};

// Works on a line that already has its two points, as a new one does: it moves them and adds none.
// The line comes back so that making and placing it fit in one expression.
TkvLine* SetEnds(TkvLine* line, const TPoint3& a, const TPoint3& b) {
  line->GetPoint(0)->SetPoint(a);
  line->GetPoint(1)->SetPoint(b);
  return line;
}

// --- TkvLine

TEST_F(LinesTest, ThickLineIsABandOfTwoTrianglesHalfTheThicknessEachSide) {
  // The line runs along x and climbs from z = 0 to z = 2. Half of the 0.5 thickness goes to either
  // side in y, while z must come from the end a corner belongs to and not from the offset.
  TkvLine* line = SetEnds(Make<TkvLine>(), {0, 0, 0}, {10, 0, 2});
  line->SetThickness(0.5f);
  line->NeedPen()->SetAlpha(100);
  Draw(line);
  ASSERT_EQ(Scene.Primitives.size(), 1u);
  const RecordedPrimitive& band = Scene.Primitives[0];
  EXPECT_EQ(band.Kind, kvpTriangles);
  // Six corners for two triangles that share the diagonal from (10, 0.25) to (0, -0.25). X and Y
  // carry the computed offset and are compared with a tolerance, Z is copied from the ends and
  // must match exactly.
  const std::vector<TPoint3> expected = {{0, 0.25, 0}, {10, 0.25, 2}, {0, -0.25, 0}, {10, 0.25, 2}, {10, -0.25, 2}, {0, -0.25, 0}};
  ASSERT_EQ(band.Vertices.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(band.Vertices[i].X, expected[i].X, 1e-12) << i;
    EXPECT_NEAR(band.Vertices[i].Y, expected[i].Y, 1e-12) << i;
    EXPECT_EQ(band.Vertices[i].Z, expected[i].Z) << i;
  }
  // opaque whatever the pen's alpha; the stored opacity keeps it
  EXPECT_TRUE(Scene.Log.contains("SetPenColor 000000 255"));
  EXPECT_EQ(Scene.Count("SetBlending"), 0);
  // An alpha of 100 reads back as the opacity 100 / 255, about 0.392, though the band itself went
  // out with 255.
  EXPECT_DOUBLE_EQ(line->GetOpacity(), 100 / 255.0);
  ASSERT_TRUE(line->GetBandOffset().has_value());
  // a change drops the cached offset; the next band follows the new direction
  line->GetPoint(1)->SetPoint(TPoint3(0, 10, 0));
  // Moving an end must empty the cache at once, before any draw. Along +x the first corner lay at
  // y = +0.25, to the left of the direction; along +y the left side is -x, hence -0.25 in the next
  // band.
  EXPECT_FALSE(line->GetBandOffset().has_value());
  Draw(line);
  EXPECT_NEAR(Scene.Primitives[0].Vertices[0].X, -0.25, 1e-12);
  // a point has a band without area
  line->GetPoint(1)->SetPoint(TPoint3(0, 0, 0));
  // With both ends equal there is no direction to take a normal from. The offset has to come out
  // as zero and not as NaN, so all six corners fall on the point itself.
  Draw(line);
  for (const TPoint3& p : Scene.Primitives[0].Vertices) EXPECT_EQ(p, TPoint3(0, 0, 0));
}

TEST_F(LinesTest, LineWidthIsTheWeightInMillimetresElseThePenWidth) {
  // The line has no thickness, so it takes the plain path: one pair of vertices whose width comes
  // from the pen until a weight above zero replaces it.
  TkvLine* line = SetEnds(Make<TkvLine>(), {0, 0, 0}, {1, 1, 0});
  line->NeedPen()->SetWidth(3);
  Draw(line);
  EXPECT_TRUE(Scene.Log.contains("SetLineWidth 3"));
  line->SetLineWeight(0.5f);
  Draw(line);
  // 0.5 mm at 96 dots per inch
  EXPECT_NEAR(Scene.LineWidth, 0.5 * 96 / 25.4, 1e-3);
  ASSERT_EQ(Scene.Primitives.size(), 1u);
  EXPECT_EQ(Scene.Primitives[0].Kind, kvpLines);
  EXPECT_EQ(Scene.Primitives[0].Vertices.size(), 2u);
  EXPECT_TRUE(Scene.Log.contains("SetLineStipple 00ffff 1"));
  // A negative weight is stored as 0 and raises nothing, which brings the pen width back into
  // force.
  line->SetLineWeight(-2);
  EXPECT_EQ(line->GetLineWeight(), 0);
}

TEST_F(LinesTest, ThicknessSettingScalingAndChanges) {
  TkvLine* line = SetEnds(Make<TkvLine>(), {0, 0, 0}, {10, 0, 0});
  // A negative thickness is clamped to 0 as well, and 0 means a plain line instead of a band.
  line->SetThickness(-1);
  EXPECT_EQ(line->GetThickness(), 0);
  Draw(line);
  EXPECT_EQ(Scene.Primitives[0].Kind, kvpLines);
  line->SetThickness(1.5f);
  // The thickness follows the X factor alone: 1.5 * 2 = 3, where the Y factor would have given
  // 4.5. The ends scale by axis, so x = 10 becomes 20.
  line->Scale(TPoint3(2, 3, 1), false);
  EXPECT_EQ(line->GetThickness(), 3.0f);
  EXPECT_EQ(line->GetPoint(1)->GetPoint(), TPoint3(20, 0, 0));
  // setters change only on a new value
  int changes = 0;
  // Counts the change notices. Count stays null until the line is made, so notices sent during its
  // creation are not counted, and the base still does its own work.
  struct TCounted : TkvLine {
    int* Count = nullptr;
    void DoChanged() override {
      if (Count) ++*Count;
      TkvLine::DoChanged();
    }
  };
  auto* counted = Make<TCounted>();
  counted->Count = &changes;
  // These three are the values a new line already has, so the count must stay at 0. The three
  // setters after them each bring a new value, which makes exactly 3.
  counted->SetThickness(0);
  counted->SetLineWeight(0);
  counted->SetPrintStyle(0);
  EXPECT_EQ(changes, 0);
  counted->SetPrintStyle(-1);
  counted->SetThickness(2);
  counted->SetLineWeight(1);
  EXPECT_EQ(changes, 3);
}

TEST_F(LinesTest, AngleAndLength) {
  struct TCase {
    TPoint3 A, B;
    double Angle;
  };
  // Angles are in degrees, counter-clockwise from +x, and stay non-negative: straight down is 270
  // and not -90. From (1, 1) to (0, 0) the direction is (-1, -1), hence 225. Two equal ends have
  // no direction and give 0.
  const TCase cases[] = {
      {{0, 0, 0}, {1, 0, 0}, 0},  {{0, 0, 0}, {0, 1, 0}, 90},   {{0, 0, 0}, {-1, 0, 0}, 180},
      {{0, 0, 0}, {0, -1, 0}, 270}, {{1, 1, 0}, {0, 0, 0}, 225}, {{2, 2, 0}, {2, 2, 0}, 0},
  };
  for (const TCase& c : cases) {
    TkvLine* line = SetEnds(Make<TkvLine>(), c.A, c.B);
    EXPECT_NEAR(line->GetAngle(), c.Angle, 1e-9) << c.B.X << " " << c.B.Y;
  }
  // The length counts z too: the differences 3, 4 and 12 give 13.
  EXPECT_DOUBLE_EQ(SetEnds(Make<TkvLine>(), {1, 2, 3}, {4, 6, 15})->GetLength(), 13);
}

TEST_F(LinesTest, CustomLineDrawsWithItsPenAsSeparateSegments) {
  // Unlike the band of a thick line, this class sends the pen's own alpha to the scene: 128 and
  // not 255. The alpha is set before the colour, so setting a colour must leave it alone.
  auto* line = Make<TkvCustomLine>();
  line->GetPoint(1)->SetPoint(TPoint3(5, 5, 0));
  line->NeedPen()->SetAlpha(128);
  line->NeedPen()->SetWidth(2);
  line->SetColor(0x0000FF);
  Draw(line);
  EXPECT_TRUE(Scene.Log.contains("SetPenColor 0000ff 128"));
  EXPECT_TRUE(Scene.Log.contains("SetLineWidth 2"));
  ASSERT_EQ(Scene.Primitives.size(), 1u);
  EXPECT_EQ(Scene.Primitives[0].Kind, kvpLines);
  EXPECT_EQ(line->GetColor(), 0x0000FFu);
}

TEST_F(LinesTest, PropertiesInOrder) {
  // Six different coordinates, so that a property bound to the wrong end or axis shows up in its
  // text.
  TkvLine* line = SetEnds(Make<TkvLine>(), {1, 2, 3}, {4, 5, 6});
  line->SetThickness(0.75f);
  TkvPropertySet set;
  line->CreateProperties(&set);
  QStringList keys;
  for (int i = 0; i < set.GetCount(); ++i) keys << set.GetProperty(i)->GetPropInfo()->Key;
  EXPECT_EQ(keys, (QStringList{"color", "lweight", "lwidth", "print_style", "beginx", "beginy", "beginz", "endx", "endy",
                               "endz"}));
  EXPECT_EQ(set.FindByKey("lwidth")->GetValueText(), "0.75");
  // The text goes through the object's own setter, so -3 is clamped to 0 just as in a direct call.
  // Writing endy changes that one coordinate and leaves x = 4 and z = 6.
  set.FindByKey("lwidth")->SetValueText("-3");
  EXPECT_EQ(line->GetThickness(), 0);
  set.FindByKey("endy")->SetValueText("9");
  EXPECT_EQ(line->GetPoint(1)->GetPoint(), TPoint3(4, 9, 6));
  EXPECT_EQ(set.FindByKey("beginz")->GetValueText(), "3");

  TkvPropertySet custom;
  Make<TkvCustomLine>()->CreateProperties(&custom);
  EXPECT_EQ(custom.GetCount(), 6);

  auto* pline = Make<TkvPolyLineEx>();
  TkvPropertySet plineSet;
  pline->CreateProperties(&plineSet);
  keys.clear();
  for (int i = 0; i < plineSet.GetCount(); ++i) keys << plineSet.GetProperty(i)->GetPropInfo()->Key;
  EXPECT_EQ(keys, (QStringList{"color", "lweight", "lwidth", "print_style"}));
  // The same key means the thickness on a line and the width on a thick polyline, which has no
  // begin and end properties because its vertex count is open.
  plineSet.FindByKey("lwidth")->SetValueText("2");
  EXPECT_EQ(pline->GetWidth(), 2.0f);
}

TEST_F(LinesTest, HandlesOfLinesAndPolylines) {
  struct TCase {
    const char* Name;
    TkvGraphicObject* Object;
    int Points, Segments;
    bool Follow;
  };
  auto* line = Make<TkvLine>();
  line->GetPoint(1)->SetPoint(TPoint3(3, 0, 0));
  // The last two vertices coincide. Closed, the outline has four sides, but the one between the
  // copies has no length and gets no segment handle: four point handles, three segment handles.
  auto* square = MakeOutline<TkvPolyLineEx>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}, true);
  auto* plain = MakeOutline<TkvPolyLine>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  const TCase cases[] = {{"line", line, 2, 1, false}, {"closed pline", square, 4, 3, true}, {"open polyline", plain, 3, 2, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TKvHandleContainer* handles = Scene.GetHandles();
    handles->Clear();
    // The container's default is switched off, so a handle that follows the cursor was told to by
    // its object. Here that is the thick polyline and neither of the others.
    handles->SetDefaultFollowCursor(false);
    c.Object->CreateHandles(handles);
    int points = 0, segments = 0;
    for (int i = 0; i < handles->Count(); ++i) {
      TKvGraphicHandle* h = handles->Handle(i);
      if (dynamic_cast<TKvPointHandle*>(h)) ++points;
      if (dynamic_cast<TKvMoveLineHandle*>(h)) ++segments;
      EXPECT_EQ(h->GetFollowCursor(), c.Follow) << i;
    }
    EXPECT_EQ(points, c.Points);
    EXPECT_EQ(segments, c.Segments);
    // the line's segment handle comes first, the polylines' vertices
    ASSERT_GT(handles->Count(), 0);
    // The order matters as well as the counts: a line puts its segment handle at index 0, while
    // index 0 of a polyline is not one.
    EXPECT_EQ(dynamic_cast<TKvMoveLineHandle*>(handles->Handle(0)) != nullptr, c.Object == line);
    handles->Clear();
  }
}

// --- TkvPolyLine

// Counts the fill builds.
class TCountingPolyLine : public TkvPolyLine {
public:
  int Builds = 0;

protected:
  bool BuildFill() override {
    // Counted before the base runs, so an attempt that builds nothing counts too.
    ++Builds;
    return TkvPolyLine::BuildFill();
  }
};

TEST_F(LinesTest, FillIsBuiltOnceSettledAndRetriedWhileItCannotBe) {
  struct TCase {
    const char* Name;
    std::initializer_list<TPoint3> Points;
    bool Closed, Brush;
    int BuildsAfterThreeDraws;
    size_t FillPoints;
  };
  // Closed with a brush is settled after one attempt, even when two points leave nothing to fill.
  // Without one of the two the fill is tried again at each draw, so three draws make three
  // attempts. The square gives two triangles, which is 6 fill points.
  const TCase cases[] = {
      {"closed square with brush", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, true, true, 1, 6},
      {"closed, two points, brush: nothing to fill", {{0, 0, 0}, {2, 0, 0}}, true, true, 1, 0},
      {"open with brush: retried", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, false, true, 3, 0},
      {"closed without brush: retried", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, true, false, 3, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* p = MakeOutline<TCountingPolyLine>(c.Points, c.Closed);
    if (c.Brush) p->NeedBrush()->SetColor(0x00FF00);
    for (int i = 0; i < 3; ++i) Draw(p);
    EXPECT_EQ(p->Builds, c.BuildsAfterThreeDraws);
    // The scene holds the last draw alone: the square leaves 6 fill points here after three draws,
    // not 18. They also show that a fill built once is still drawn later.
    size_t filled = 0;
    for (const RecordedPrimitive& prim : Scene.Primitives)
      if (prim.Kind == kvpTriangles) filled += prim.Vertices.size();
    EXPECT_EQ(filled, c.FillPoints);
    // the outline always
    ASSERT_FALSE(Scene.Primitives.empty());
    // The outline is the last primitive, so it lies over the fill, and it gets its vertices once:
    // a closed one is a loop and does not repeat its first point.
    EXPECT_EQ(Scene.Primitives.back().Kind, c.Closed ? kvpLineLoop : kvpLineStrip);
    EXPECT_EQ(Scene.Primitives.back().Vertices.size(), c.Points.size());
    // a geometry change lets it build again
    const int before = p->Builds;
    // Moving a vertex makes a settled fill due again. One draw then adds exactly one attempt,
    // whether the case was settled or still retrying.
    p->GetPoint(0)->SetPoint(TPoint3(-1, 0, 0));
    Draw(p);
    EXPECT_EQ(p->Builds, before + 1);
  }
}

TEST_F(LinesTest, TranslucentPenOrBrushBlendsAndTheOutlineStaysOpaque) {
  auto* p = MakeOutline<TkvPolyLine>({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, true);
  p->SetColor(0x123456);
  p->NeedPen()->SetAlpha(128);
  Draw(p);
  // Blending has to be on before the first call that draws and off again after the last, or it
  // would leak into the next object. A translucent pen is enough to switch it on, although the
  // outline goes out with alpha 255.
  EXPECT_EQ(Scene.Log.first(), "SetBlending 1");
  EXPECT_EQ(Scene.Log.last(), "SetBlending 0");
  EXPECT_TRUE(Scene.Log.contains("SetPenColor 123456 255"));
  EXPECT_TRUE(Scene.Log.contains("SetLineWidth 1"));
  // a translucent fill under an opaque outline
  p->NeedPen()->SetAlpha(255);
  p->NeedBrush()->SetColor(0x00FF00);
  p->GetBrush()->SetAlpha(100);
  Draw(p);
  // A missing entry gives -1. The assertion rules that out for the fill, and an outline index
  // greater than the fill's then proves both its presence and its place after the fill.
  const int fill = int(Scene.Log.indexOf("SetBrushColor 00ff00 100"));
  const int outline = int(Scene.Log.indexOf("SetPenColor 123456 255"));
  ASSERT_GE(fill, 0);
  EXPECT_GT(outline, fill);
  EXPECT_EQ(Scene.Log.first(), "SetBlending 1");
  // opaque: no blending; a disabled pen draws no outline
  p->GetBrush()->SetAlpha(255);
  p->GetPen()->SetEnabled(false);
  Draw(p);
  EXPECT_EQ(Scene.Count("SetBlending"), 0);
  EXPECT_EQ(Scene.Count("SetPenColor"), 0);
  // the colour: pen, else brush, else none
  EXPECT_EQ(p->GetColor(), 0x123456u);
  // Taking the pen away and then the brush walks down the fallback: the pen's colour, the brush's,
  // then KvClNone. A disabled pen still supplies the colour, as the check before this line shows.
  p->SetPen(nullptr);
  EXPECT_EQ(p->GetColor(), 0x00FF00u);
  p->SetBrush(nullptr);
  EXPECT_EQ(p->GetColor(), KvClNone);
}

TEST_F(LinesTest, LengthAndAreaFollowTheGeometry) {
  auto* p = MakeOutline<TkvPolyLine>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
  EXPECT_DOUBLE_EQ(p->GetLength(), 4);
  // The sign of the area depends on the direction of the points, so the size alone is compared.
  EXPECT_DOUBLE_EQ(std::abs(p->GetArea()), 1);
  p->SetOption(goClosed, false);
  // Tells the outline that its cached measures are out of date after the option changed. Open, it
  // loses the closing side, 4 - 1 = 3, and has no area.
  p->GeometryChanged();
  EXPECT_DOUBLE_EQ(p->GetLength(), 3);
  EXPECT_EQ(p->GetArea(), 0);
  p->SetOption(goClosed, true);
  p->GetPoint(2)->SetPoint(TPoint3(2, 2, 0));
  // With the third vertex at (2, 2) the sides are 1, then sqrt(5) from (1, 0), sqrt(5) on to (0,
  // 1), and the closing side 1.
  EXPECT_DOUBLE_EQ(p->GetLength(), 1 + 2 * std::sqrt(5.0) + 1);
}

// Keeps what an export hands over.
class TExport : public TkvGeometryConsumer {
public:
  void ExportPolyline(const TPoint3* points, qint32 count, bool closed) override {
    // The points are copied out of the range, so they can be compared after the export has
    // returned.
    Polylines.push_back({std::vector<TPoint3>(points, points + count), closed});
  }
  void ExportPolygon(const TPoint3*, qint32) override {}
  void ExportColor(quint32 color) override { Colors.push_back(color); }
  void ExportSegment(const TPoint3&, const TPoint3&) override {}
  std::vector<std::pair<std::vector<TPoint3>, bool>> Polylines;
  std::vector<quint32> Colors;
};

TEST_F(LinesTest, PolylineExportsItsPointsThroughItsTransformThenItsChildren) {
  auto* p = MakeOutline<TkvPolyLine>({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}, true);
  p->SetColor(0x0000FF);
  p->GetPosition()->SetXYZ(10, 20, 0);
  auto* child = KvNewGraphic<TkvPolyLine>(p);
  // Being a child puts the polyline under its parent's position: its own (5, 5, 5) must come out
  // as (15, 25, 5).
  child->SetParent(p);
  child->GetPoints()->AddXYZ(5, 5, 5);
  child->SetColor(0x00FF00);
  TExport out;
  p->ExportTo(&out, nullptr);
  // The parent comes first, then the child, and an outline of a single vertex is handed over too.
  // Closing belongs to the outline itself: the child stays open under a closed parent.
  ASSERT_EQ(out.Polylines.size(), 2u);
  EXPECT_EQ(out.Polylines[0].first, (std::vector<TPoint3>{{10, 20, 0}, {11, 20, 0}, {11, 22, 0}}));
  EXPECT_TRUE(out.Polylines[0].second);
  EXPECT_EQ(out.Polylines[1].first, (std::vector<TPoint3>{{15, 25, 5}}));
  EXPECT_FALSE(out.Polylines[1].second);
  EXPECT_EQ(out.Colors, (std::vector<quint32>{0x0000FF, 0x00FF00}));
}

// --- TkvPolyLineEx

std::set<std::pair<long, long>> Rounded(const TkvArray<TPoint3>& points) {
  // Corners in thousandths of a unit, as a set: rounding absorbs the noise of the computed
  // offsets, and neither the order nor a repeated corner matters. The point (0, 1) becomes (0,
  // 1000).
  std::set<std::pair<long, long>> out;
  for (const TPoint3& p : points) out.insert({std::lround(p.X * 1000), std::lround(p.Y * 1000)});
  return out;
}

TEST_F(LinesTest, ThickPolylineOfOneVertexWithACapIsADisc) {
  auto* p = MakeOutline<TkvPolyLineEx>({{3, 4, 1}}, false);
  p->SetWidth(2);
  p->SetStartCap(1);
  p->SetColor(0xFF0000);
  Draw(p);
  ASSERT_EQ(p->GetOutlines().size(), 1u);
  EXPECT_EQ(p->GetOutlines()[0].GetCount(), 50);
  // Half the width of 2 is the radius, so all 50 corners lie at distance 1 from (3, 4).
  for (const TPoint3& q : p->GetOutlines()[0]) EXPECT_NEAR(std::hypot(q.X - 3, q.Y - 4), 1, 1e-9);
  EXPECT_EQ(p->GetBandFill().GetCount() % 3, 0);
  // A simple polygon of n corners splits into n - 2 triangles: 50 corners give 48, of three points
  // each.
  EXPECT_EQ(p->GetBandFill().GetCount(), 48 * 3);
  // band filled with the line colour, then the loop
  EXPECT_TRUE(Scene.Log.contains("SetBrushColor ff0000 255"));
  ASSERT_EQ(Scene.Primitives.size(), 2u);
  EXPECT_EQ(Scene.Primitives[0].Kind, kvpTriangles);
  EXPECT_EQ(Scene.Primitives[1].Kind, kvpLineLoop);
  // without the cap nothing at all
  p->SetStartCap(0);
  Draw(p);
  EXPECT_TRUE(p->GetOutlines().empty());
  EXPECT_TRUE(Scene.Primitives.empty());
}

TEST_F(LinesTest, ThickPolylineIsTheUnionOfRectanglesAndJoints) {
  // an L: two rectangles and the round joint make one outline
  auto* p = MakeOutline<TkvPolyLineEx>({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false);
  p->SetWidth(2);
  Draw(p);
  ASSERT_EQ(p->GetOutlines().size(), 1u);
  const auto corners = Rounded(p->GetOutlines()[0]);
  // The flat ends in thousandths: (0, 1) and (0, -1) at the start, (9, 10) and (11, 10) at the
  // finish. Without caps the band stops level with its end vertices.
  for (std::pair<long, long> c : {std::pair<long, long>{0, 1000}, {0, -1000}, {9000, 10000}, {11000, 10000}})
    EXPECT_TRUE(corners.count(c)) << c.first << " " << c.second;
  // nothing beyond half the width from the path
  for (const TPoint3& q : p->GetOutlines()[0]) {
    // The distance to the first leg. Past its flat start the value 1e9 means out of reach, so a
    // corner there fails unless the other leg covers it; past x = 10 it is measured from the joint
    // at (10, 0), which is round. The second leg mirrors this. For (0, 1) the two are 1 and 10,
    // and the smaller is within half the width.
    const double toFirst = q.X < 0 ? 1e9 : q.X > 10 ? std::hypot(q.X - 10, q.Y) : std::abs(q.Y);
    const double toSecond = q.Y < 0 ? std::hypot(q.X - 10, q.Y) : q.Y > 10 ? 1e9 : std::abs(q.X - 10);
    EXPECT_LE(std::min(toFirst, toSecond), 1 + 1e-9) << q.X << " " << q.Y;
  }
  // a closed square of width 2: an outer and an inner outline
  auto* square = MakeOutline<TkvPolyLineEx>({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, true);
  square->SetWidth(2);
  Draw(square);
  // The band around the square leaves a hole in the middle, and its edge counts as an outline of
  // its own.
  EXPECT_EQ(square->GetOutlines().size(), 2u);
  // two equal vertices without caps: no rectangle, no outline
  auto* dot = MakeOutline<TkvPolyLineEx>({{1, 1, 0}, {1, 1, 0}}, false);
  dot->SetWidth(2);
  Draw(dot);
  EXPECT_TRUE(dot->GetOutlines().empty());
  EXPECT_EQ(dot->GetBandFill().GetCount(), 0);
}

TEST_F(LinesTest, ThickPolylineRebuildsOnlyAfterChangesAndSwallowsFailures) {
  auto* p = MakeOutline<TkvPolyLineEx>({{0, 0, 0}, {10, 0, 0}}, false);
  p->SetWidth(1);
  Draw(p);
  ASSERT_EQ(p->GetOutlines().size(), 1u);
  // The copy shares the array's storage, so equal begin pointers after the next draw mean that
  // nothing was rebuilt. Holding it also keeps the old storage alive, so a new array cannot turn
  // up at the same address by chance.
  const TkvArray<TPoint3> first = p->GetOutlines()[0];
  Draw(p);
  // the same arrays: not rebuilt
  EXPECT_EQ(p->GetOutlines()[0].begin(), first.begin());
  // The width takes the X factor, 1 * 2 = 2. The outlines must be gone at once, before a draw,
  // since they belong to the old size.
  p->Scale(TPoint3(2, 3, 1), false);
  EXPECT_EQ(p->GetWidth(), 2.0f);
  EXPECT_TRUE(p->GetOutlines().empty());
  // a point the tessellator refuses: nothing built, nothing raised, drawn as nothing
  p->GetPoint(1)->SetPoint(TPoint3(std::nan(""), 0, 0));
  EXPECT_NO_THROW(Draw(p));
  EXPECT_TRUE(p->GetOutlines().empty());
  // width 0 is the plain polyline again
  p->GetPoint(1)->SetPoint(TPoint3(5, 0, 0));
  p->SetWidth(-4);
  EXPECT_EQ(p->GetWidth(), 0);
  Draw(p);
  ASSERT_EQ(Scene.Primitives.size(), 1u);
  EXPECT_EQ(Scene.Primitives[0].Kind, kvpLineStrip);
}

// --- TkvPolygon2D

TEST_F(LinesTest, PolygonIsTriangulatedAtTheNextDraw) {
  auto* polygon = Make<TkvPolygon2D>();
  polygon->SetColor(0x0000FF);
  TkvArray<TPoint2F> points;
  for (TPoint2F p : {TPoint2F{0, 0}, TPoint2F{4, 0}, TPoint2F{4, 4}}) points.Add(p);
  polygon->SetPoints(points);
  // SetPoints stores the points and leaves the triangulation to the draw, so there are no indices
  // yet.
  EXPECT_EQ(polygon->GetIndices().GetCount(), 0);
  Draw(polygon);
  EXPECT_EQ(std::vector<unsigned short>(polygon->GetIndices().begin(), polygon->GetIndices().end()),
            (std::vector<unsigned short>{0, 1, 2}));
  EXPECT_TRUE(Scene.Log.contains("SetBrushColor 0000ff 255"));
  EXPECT_TRUE(Scene.Log.contains("DrawPrimitive 4 3 2 3"));
  points.Add(TPoint2F{0, 4});
  polygon->SetPoints(points);
  Draw(polygon);
  // Four corners make two triangles. The old three indices must be replaced, not kept or added to.
  EXPECT_EQ(polygon->GetIndices().GetCount(), 6);
  // two points: nothing to draw
  polygon->SetPoints(TkvArray<TPoint2F>(points, 0, 2));
  Draw(polygon);
  EXPECT_EQ(Scene.Count("DrawPrimitive"), 0);
}

// --- TkvMultiLine2D

TkvArray<TPoint2F> Points2F(std::initializer_list<TPoint2F> list) {
  TkvArray<TPoint2F> a;
  for (TPoint2F p : list) a.Add(p);
  return a;
}

TkvArray<quint16> Indices(std::initializer_list<quint16> list) {
  TkvArray<quint16> a;
  for (quint16 i : list) a.Add(i);
  return a;
}

std::vector<qint32> PointIndices(const TkvMultiLine2D* lines) {
  std::vector<qint32> out;
  // Asks for each index as a position among all points of the object, not as the number within its
  // batch that AddLines was given.
  for (int i = 0; i < lines->GetIndexCount(); ++i) out.push_back(lines->GetPointIndex(i));
  return out;
}

TEST_F(LinesTest, MultiLineBatches) {
  auto* lines = Make<TkvMultiLine2D>();
  // one point or one index: nothing, no error
  lines->AddLines(Points2F({{0, 0}}), Indices({0, 0}));
  lines->AddLines(Points2F({{0, 0}, {1, 1}}), Indices({0}));
  EXPECT_EQ(lines->GetPointCount(), 0);
  EXPECT_EQ(lines->GetGroups().GetCount(), 0);
  // two batches refer each to its own points
  lines->AddLines(Points2F({{0, 0}, {1, 0}, {1, 1}}), Indices({0, 1, 1, 2}));
  // Both batches pass 0, 1, 1, 2. The second starts after three points, so its indices resolve to
  // 3, 4, 4, 5.
  lines->AddLines(Points2F({{5, 5}, {6, 5}, {6, 6}}), Indices({0, 1, 1, 2}));
  EXPECT_EQ(lines->GetPointCount(), 6);
  EXPECT_EQ(PointIndices(lines), (std::vector<qint32>{0, 1, 1, 2, 3, 4, 4, 5}));
  ASSERT_EQ(lines->GetGroups().GetCount(), 2);
  EXPECT_EQ(lines->GetGroups()[1].FirstPoint, 3);
  EXPECT_EQ(lines->GetGroups()[1].IndexCount, 4);
  EXPECT_EQ(lines->GetBounds().Max, TPoint3(6, 6, 0));
  // a bad index: the message, nothing added
  EXPECT_EQ(ErrorOf([&] { lines->AddLines(Points2F({{0, 0}, {1, 1}}), Indices({0, 1, 1, 2})); }),
            "Передан ошибочный индекс 2 (позиция 3)");
  EXPECT_EQ(lines->GetPointCount(), 6);
  EXPECT_EQ(lines->GetIndexCount(), 8);
  EXPECT_EQ(lines->GetGroups().GetCount(), 2);
  lines->Clear();
  EXPECT_EQ(lines->GetPointCount(), 0);
  EXPECT_EQ(lines->GetIndexCount(), 0);
  EXPECT_EQ(lines->GetGroups().GetCount(), 0);
}

TEST_F(LinesTest, MultiLineOfTwentyIndicesIsDrawnVertexByVertexAboveThroughTheArray) {
  // Ten pairs are 20 indices, the largest count still drawn vertex by vertex; eleven pairs are 22
  // and take the array. The two ways leave different traces: recorded vertices for the first, a
  // DrawPrimitive entry without them for the second.
  for (int pairs : {10, 11}) {
    SCOPED_TRACE(pairs);
    auto* lines = Make<TkvMultiLine2D>();
    TkvArray<TPoint2F> points;
    TkvArray<quint16> indices;
    for (int i = 0; i < 2 * pairs; ++i) {
      points.Add(TPoint2F{float(i), float(i % 2)});
      indices.Add(quint16(i));
    }
    lines->AddLines(points, indices);
    Draw(lines);
    if (pairs == 10) {
      EXPECT_EQ(Scene.Count("DrawPrimitive"), 0);
      ASSERT_EQ(Scene.Primitives.size(), 1u);
      EXPECT_EQ(Scene.Primitives[0].Vertices.size(), 20u);
      EXPECT_EQ(Scene.Primitives[0].Vertices[19], TPoint3(19, 1, 0));
    } else {
      EXPECT_TRUE(Scene.Log.contains("DrawPrimitive 1 22 2 22"));
      EXPECT_TRUE(Scene.Primitives.empty());
    }
  }
}

// A PDF page of 70,000 points, added as the import does, a path at a time: every segment
// is drawn, and offered to the snap, between its own two points.
TEST_F(LinesTest, MultiLinePastSixteenBitIndicesKeepsEverySegmentOnItsPoints) {
  auto* lines = Make<TkvMultiLine2D>();
  constexpr int kPoints = 70000;
  // 35,000 batches of two points, each with the indices 0 and 1. A position kept in 16 bits would
  // wrap: 66,000 would turn into 464 and join a segment to points from the start of the page.
  for (int i = 0; i < kPoints; i += 2) {
    // segment k from (k, 0) to (k, 1)
    const float k = float(i / 2);
    lines->AddLines(Points2F({{k, 0}, {k, 1}}), Indices({0, 1}));
  }
  ASSERT_EQ(lines->GetPointCount(), kPoints);
  Scene.Segments.clear();
  Draw(lines);
  ASSERT_EQ(Scene.Segments.size(), size_t(kPoints / 2));
  for (size_t k = 0; k < Scene.Segments.size(); ++k) {
    const auto& [a, b] = Scene.Segments[k];
    if (a.X != double(k) || b.X != double(k) || a.Y != 0 || b.Y != 1) {
      ADD_FAILURE() << "segment " << k << " drawn from (" << a.X << ", " << a.Y << ") to (" << b.X << ", " << b.Y << ")";
      // One report is enough; a wrong offset would otherwise fail for thousands of segments.
      break;
    }
  }
  EXPECT_EQ(lines->GetPointIndex(kPoints - 1), kPoints - 1);
  EXPECT_EQ(lines->GetPointIndex(2 * 33000), 2 * 33000);

  // one batch that fills most of a run, and one that must start another: drawn through
  // the array in two calls, each segment ending on its own batch's last point
  auto* two = Make<TkvMultiLine2D>();
  TkvArray<TPoint2F> big;
  big.SetCount(60000);
  for (int i = 0; i < 60000; ++i) *big.ItemPtr(i) = TPoint2F{float(i), float(i % 7)};
  TkvArray<quint16> bigIndices;
  // Eleven pairs make 22 indices, enough to be drawn through the array. Each pair ends on 59999,
  // the batch's last point, which still fits in 16 bits.
  for (int i = 0; i < 11; ++i) {
    bigIndices.Add(quint16(i));
    bigIndices.Add(59999);
  }
  two->AddLines(big, bigIndices);
  // The second batch starts at point 60000 and ends at 119999, past what a 16-bit index can reach,
  // so it needs a run of its own. Index 22 is its first and resolves to 60000 + 0, index 43 its
  // last, 60000 + 59999.
  two->AddLines(big, bigIndices);
  EXPECT_EQ(two->GetPointIndex(1), 59999);
  EXPECT_EQ(two->GetPointIndex(22), 60000);
  EXPECT_EQ(two->GetPointIndex(43), 119999);
  Scene.Segments.clear();
  Draw(two);
  EXPECT_EQ(Scene.Count("DrawPrimitive"), 2);
  ASSERT_EQ(Scene.Segments.size(), 22u);
  for (size_t k = 0; k < Scene.Segments.size(); ++k) {
    // Both batches hold the same points, so the starts repeat after eleven segments: segment 13
    // starts at x = 2. The end is at x = 59999 in both.
    EXPECT_EQ(Scene.Segments[k].first.X, double(k % 11)) << k;
    EXPECT_EQ(Scene.Segments[k].second.X, 59999) << k;
  }
}

TEST_F(LinesTest, MultiLineSnapsToPointsAndSegmentsOfLaterRuns) {
  auto* lines = Make<TkvMultiLine2D>();
  lines->SetOption(goSnapToPoints, true);
  TkvArray<TPoint2F> filler;
  filler.SetCount(40000);
  for (int i = 0; i < 40000; ++i) *filler.ItemPtr(i) = TPoint2F{-100, -100};
  // The filler points all sit at (-100, -100), far from the cursor. Two batches of 40,000 push the
  // next one to point 80,000, so a wrapped index would land on filler and find nothing near.
  lines->AddLines(filler, Indices({0, 1}));
  lines->AddLines(filler, Indices({0, 1}));
  // the last batch lies past 65,536 points: a horizontal segment at y = 3
  lines->AddLines(Points2F({{-5, 3}, {5, 3}}), Indices({0, 1}));
  lines->GetBounds();
  TkvCustomCursorSnap snap;
  snap.ActivateClient(&snap);
  // The cursor is 0.2 below the segment y = 3 and 4.5 or more from its ends, so the expected hit
  // is the foot of the perpendicular, (0.5, 3). Candidates are collected between BeginSnap and
  // FinishSnap, and the result is read afterwards.
  ASSERT_TRUE(snap.BeginSnap(TPoint3(0.5, 2.8, 0), 0, 0, 0.5));
  lines->CollectSnapPoints(&snap);
  snap.FinishSnap();
  ASSERT_TRUE(snap.HasSnap());
  EXPECT_NEAR(snap.GetFoundPoint().X, 0.5, 1e-9);
  EXPECT_NEAR(snap.GetFoundPoint().Y, 3, 1e-9);
}

}  // namespace kv_lines_test
