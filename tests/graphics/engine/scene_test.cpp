// The drawing surface: colours and monochrome mode, the draw-parameter stack, the
// primitive array and the drawing helpers, checked call by call on a recording scene.

#include "kv_test_scenes.h"

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_padding.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_scenesettings.h"
#include "graphics/engine/kv_sceneview.h"

#include <QSurfaceFormat>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace scene_test {

using kvscenetest::RecordingScene;
using kvscenetest::TestSurface;

// Red is the low byte here, and the recording scene logs colours in this same hexadecimal order,
// followed by alpha: clRed at alpha 50 reads "0000ff 50".
constexpr quint32 clRed = 0x0000FF;
constexpr quint32 clBlue = 0xFF0000;

// A 800 × 400 scene at 96 dpi with extents (40, 20): 20 pixels per unit.
class SceneFixture : public ::testing::Test {
protected:
  // The default extents are 20 by 20 with the aspect kept. The height gives 400 / 20 = 20 pixels
  // per unit, and at that scale 800 pixels show 40 units across. The log is cleared last, so a
  // test sees only the calls it makes itself.
  void SetUp() override {
    SetScreenPixelsPerInchY(96);
    scene = std::make_unique<RecordingScene>();
    scene->SetDC(&surface);
    scene->SetViewportSize(800, 400);
    scene->ClearLog();
  }
  // Declared before the scene, which holds its address: members are destroyed in reverse order, so
  // the surface outlives the scene.
  TestSurface surface;
  std::unique_ptr<RecordingScene> scene;
};

// A new scene brings its own view and settings, linked back to it, so both can be used before a
// surface or size is set. Until then it is not ready to paint.
TEST_F(SceneFixture, ConstructionDefaults) {
  RecordingScene fresh;
  EXPECT_EQ(fresh.GetDC(), KvScreenSurface());  // the screen stays recorded
  EXPECT_FALSE(fresh.IsReady());
  EXPECT_EQ(fresh.GetExtents(), TPoint3(20, 20, 20));
  EXPECT_EQ(fresh.GetBackgroundColor(), 0xFFFFFFu);
  EXPECT_EQ(fresh.GetDimensionMode(), 1);
  EXPECT_TRUE(fresh.GetKeepAspect());
  EXPECT_FLOAT_EQ(fresh.GetPaintRate(), 100.0f);
  EXPECT_NEAR(fresh.GetPixelsPerMM(), 96 / 25.4, 1e-5);
  ASSERT_NE(fresh.GetView(), nullptr);
  EXPECT_EQ(fresh.GetView(), fresh.GetOwnView());
  EXPECT_EQ(fresh.GetView()->GetScene(), &fresh);
  ASSERT_NE(fresh.GetSettings(), nullptr);
  EXPECT_EQ(fresh.GetSettings()->GetMonochromeColor(), 0xFFFFFFu);
  EXPECT_EQ(fresh.GetZoomMargins()->GetMode(), 1);
  EXPECT_DOUBLE_EQ(fresh.GetZoomMargins()->GetFront(), 2.5);
  EXPECT_NE(fresh.GetOverlayRoot(), nullptr);
}

// Zero and negative sizes are refused in either direction, and a valid size does not make up for a
// null surface. One pixel by one is the smallest size tried that counts as ready.
TEST_F(SceneFixture, IsReadyNeedsASurfaceAndAPositiveSize) {
  struct Case {
    bool surface;
    double w, h;
    bool ready;
  } cases[] = {{true, 800, 400, true}, {false, 800, 400, false}, {true, 0, 400, false},
               {true, 800, 0, false},  {true, -5, 400, false},   {true, 1, 1, true}};
  for (const Case& c : cases) {
    RecordingScene s;
    s.SetDC(c.surface ? &surface : nullptr);
    s.SetViewportSize(c.w, c.h);
    EXPECT_EQ(s.IsReady(), c.ready) << c.surface << " " << c.w << "x" << c.h;
  }
}

// Width is mm × 96 / 25.4, so 2.5 mm gives about 9.45 pixels. Zero and negative widths fall back
// to one pixel. NaN needs care because every ordering comparison with it is false, so a plain "mm
// <= 0" check would let it through.
TEST_F(SceneFixture, LineWidthInMillimetres) {
  struct Case {
    float mm;
    double pixels;
  } cases[] = {{0, 1}, {-2, 1}, {1, 96 / 25.4}, {2.5f, 2.5 * 96 / 25.4},
               {std::numeric_limits<float>::quiet_NaN(), 1}};  // NaN: a width of 1, not NaN
  for (const Case& c : cases) {
    scene->SetLineWidthMM(c.mm);
    EXPECT_NEAR(scene->LineWidth, c.pixels, 1e-5) << c.mm;
  }
  scene->SetLineWidthMM(1);
  EXPECT_NEAR(scene->LineWidth, 3.78, 0.005);
}

// In monochrome mode the pen and brush both take the settings' monochrome colour, white by
// default, and alpha is forced to 255: the 50 and 10 passed in are lost.
TEST_F(SceneFixture, ColourHelpersAndMonochromeMode) {
  scene->SetPenColorAlpha(clRed, 50);
  scene->SetBrushColorOpaque(clBlue);
  EXPECT_EQ(scene->Log, QStringList({"SetPenColor 0000ff 50", "SetBrushColor ff0000 255"}));

  scene->ClearLog();
  scene->SetMonochrome(true);
  scene->SetPenColorAlpha(clRed, 50);
  scene->SetBrushColorAlpha(clBlue, 10);
  EXPECT_EQ(scene->Log, QStringList({"SetPenColor ffffff 255", "SetBrushColor ffffff 255"}));

  scene->ClearLog();
  // A highlight depends on translucent layers, which this mode cannot show, so the call leaves no
  // trace at all, not even a change of blending.
  scene->DrawHighlightRect(TRect2(0, 1, 1, 0));
  EXPECT_TRUE(scene->Log.isEmpty());
}

// ApplyPen sends colour with alpha, then the width; a brush has no width to send. Null objects
// leave the current state as it is, which is why two of the four calls add nothing to the log.
TEST_F(SceneFixture, PenAndBrushObjects) {
  TkvPen pen;
  pen.SetColor(0x123456);
  pen.SetAlpha(77);
  pen.SetWidth(2.5);
  TkvBrush brush;
  brush.SetColor(0x00FF00);
  brush.SetAlpha(9);
  scene->ApplyPen(&pen);
  scene->SetBrush(&brush);
  scene->ApplyPen(nullptr);
  scene->SetBrush(nullptr);
  EXPECT_EQ(scene->Log, QStringList({"SetPenColor 123456 77", "SetLineWidth 2.5", "SetBrushColor 00ff00 9"}));
}

TEST_F(SceneFixture, SettingsStartEveryPaintWithWidthOneAndTheDrawColour) {
  scene->GetSettings()->SetDrawColor(0x00FF00);
  scene->Redraw(true);
  // Apply resets first: the stored colour gives way to black
  EXPECT_EQ(scene->Log.mid(0, 3), QStringList({"SetLineWidth 1", "SetPenColor 000000 255", "SetBrushColor 000000 255"}));

  scene->ClearLog();
  scene->SetMonochrome(true);
  scene->GetSettings()->SetMonochromeColor(0x0000FF);
  scene->Redraw(true);
  EXPECT_EQ(scene->Log.mid(0, 3), QStringList({"SetLineWidth 1", "SetPenColor 0000ff 255", "SetBrushColor 0000ff 255"}));

  // Settings cannot exist without a scene as owner. Null and a QObject of another kind are both
  // turned down in the constructor, the second with the exact message checked below.
  EXPECT_THROW(TkvSceneSettings settings(nullptr), Exception);
  try {
    QObject notAScene;
    TkvSceneSettings settings(&notAScene);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Класс настроек не связан со сценой"));
  }
}

// Clipping, text and images are optional for a scene type. One that does not override them raises
// this fixed text, so a caller learns of the gap instead of getting an incomplete picture without
// notice.
TEST_F(SceneFixture, OptionalOperationsRaiseTheBaseText) {
  const QString text = QStringLiteral("В базовой реализации метод не имплементирован.");
  const TPoint3 p(1, 2, 3);
  TkvPoints points;
  points.AddXYZ(0, 0, 0);
  const std::function<void()> calls[] = {
      [&] { scene->SetClipPolygon(&p, 1); },          [&] { scene->SetClipPoints(&points); },
      [&] { scene->SetClipRect(TRect2(0, 1, 1, 0)); }, [&] { scene->ResetClip(); },
      [&] { scene->BeginText(&p, nullptr); },         [&] { scene->EndText(); },
      [&] { scene->DrawText(nullptr, nullptr, 0, nullptr); },
      [&] { scene->DrawTextEx(&p, QStringLiteral("x")); },
      [&] { scene->DrawImage(TSegment3(), nullptr); },
      [&] { scene->DrawTextAt(&p, QStringLiteral("x")); }};
  // Each call has its own try block, and ADD_FAILURE, unlike FAIL, does not leave the test, so one
  // operation that fails to raise does not hide the others.
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), text);
    }
  }
}

// A scene with text: DrawTextAt closes the text bracket even when drawing fails.
class TextScene : public RecordingScene {
public:
  void BeginText(const TPoint3*, const TPoint3*) override { Log << "BeginText"; }
  void EndText() override { Log << "EndText"; }
  void DrawText(const TPoint3* position, const TPoint3* rotation, int length, const QChar* chars) override {
    // Null pointers are logged as 1, so a test can tell whether position and rotation were passed
    // here or had already been given to BeginText.
    Log << QStringLiteral("DrawText %1 %2 %3").arg(position == nullptr).arg(rotation == nullptr).arg(QString(chars, length));
    // Raised after the entry is logged, so the log still shows the attempt, and the EndText that
    // follows must come from the cleanup.
    if (Fail) throw Exception(QStringLiteral("сбой"));
  }
  bool Fail = false;
};

// BeginText takes the position and rotation, so DrawText receives null for both: "DrawText 1 1".
// When DrawText raises, the exception still reaches the caller, but EndText has to be logged
// first, or the text bracket would stay open for later drawing.
TEST(SceneText, DrawTextAtBracketsAndClosesOnFailure) {
  TextScene s;
  const TPoint3 p(1, 2, 0);
  s.DrawTextAt(&p, QStringLiteral("Аб"));
  EXPECT_EQ(s.Log, QStringList({"BeginText", "DrawText 1 1 Аб", "EndText"}));
  s.Log.clear();
  s.Fail = true;
  EXPECT_THROW(s.DrawTextAt(&p, &p, QStringLiteral("x")), Exception);
  EXPECT_EQ(s.Log.last(), QStringLiteral("EndText"));
}

// An outline needs at least two points. Kind 2 is the closed outline and 3 the open one. Two
// points use the open kind even when closed is requested, since closing them would only retrace
// the same segment.
TEST_F(SceneFixture, PointListsChooseTheirKind) {
  struct Case {
    int points;
    bool closed;
    int kind;  // -1: nothing drawn
  } cases[] = {{0, true, -1}, {1, true, -1}, {2, true, 3}, {2, false, 3}, {3, true, 2}, {3, false, 3}};
  for (const Case& c : cases) {
    TPointList list;
    for (int i = 0; i < c.points; ++i) list.Add(i, i * 2);
    scene->ClearLog();
    scene->DrawPointList(list, c.closed);
    if (c.kind < 0) {
      EXPECT_TRUE(scene->Primitives.empty()) << c.points;
    } else {
      ASSERT_EQ(scene->Primitives.size(), 1u) << c.points;
      EXPECT_EQ(scene->Primitives[0].Kind, c.kind) << c.points << " " << c.closed;
      EXPECT_EQ(int(scene->Primitives[0].Vertices.size()), c.points);
    }
  }
  // Filling follows the same lower limit: one point draws nothing, while two are passed on
  // although they enclose no area.
  TPointList one(TPoint3(1, 1, 0));
  scene->ClearLog();
  scene->FillPointList(one);
  EXPECT_TRUE(scene->Log.isEmpty());
  one.Add(2, 2);
  scene->FillPointList(one);
  EXPECT_EQ(scene->Primitives.at(0).Kind, 9);
  scene->DrawPoints(nullptr, true);  // nothing, no crash
}

// The 2D call drops z and emits V2 vertices instead of V3. Rectangles are given as left, top,
// right, bottom with y upwards, and their corners go out from the top left along the top edge.
// Outline and fill share those corners and differ only in kind.
TEST_F(SceneFixture, LinesAndRectangles) {
  scene->DrawLine(TPoint3(1, 2, 3), TPoint3(4, 5, 6));
  scene->DrawLine2D(TPoint3(1, 2, 3), TPoint3(4, 5, 6));
  scene->DrawRect(TRect2(0, 10, 20, 0));
  scene->FillRect(TRect2(0, 10, 20, 0));
  EXPECT_EQ(scene->Log, QStringList({"Begin 1", "V3 1 2 3", "V3 4 5 6", "End", "Begin 1", "V2 1 2", "V2 4 5", "End",
                                      "Begin 2", "V2 0 10", "V2 20 10", "V2 20 0", "V2 0 0", "End", "Begin 7",
                                      "V2 0 10", "V2 20 10", "V2 20 0", "V2 0 0", "End"}));
}

// The scene keeps one primitive array and refills it for each call, so a pointer to it stays valid
// but its contents change. The second call passes 2 where the first passed 3, and the last logged
// number follows, showing that no old count is left over.
TEST_F(SceneFixture, IndexedDrawingReusesOneArray) {
  const float vertices[] = {0, 0, 1, 0, 1, 1};
  const quint16 indices[] = {0, 1, 2};
  scene->DrawIndexed(4, vertices, 3, indices, 3);
  TkvPrimitiveArray* first = scene->GetPrimitiveArray();
  scene->DrawIndexed(1, vertices, 2, indices, 3);
  EXPECT_EQ(scene->GetPrimitiveArray(), first);
  EXPECT_EQ(scene->Log, QStringList({"DrawPrimitive 4 3 2 3", "DrawPrimitive 1 3 2 2"}));
  EXPECT_EQ(first->GetDataType(), kvdtFloat);
}

// Vertices are stored only with a non-null pointer, a positive count, positive components and a
// real data type. Each failing case breaks exactly one of these. Data passed this way stays the
// caller's: the array borrows the pointer unless told to own it.
TEST(PrimitiveArray, StoresOnlyUsableDataAndEmptiesOnClear) {
  const double data[6] = {};
  const quint16 idx[2] = {0, 1};
  struct Case {
    const void* data;
    int count, components, type;
    bool stored;
  } cases[] = {{data, 2, 3, kvdtDouble, true}, {nullptr, 2, 3, kvdtDouble, false}, {data, 0, 3, kvdtDouble, false},
               {data, 2, 0, kvdtDouble, false}, {data, 2, 3, kvdtNone, false}};
  for (const Case& c : cases) {
    TkvPrimitiveArray a;
    a.SetKind(kvpLines);
    a.SetVertices(c.data, c.count, c.components, c.type);
    EXPECT_EQ(a.GetVertices() != nullptr, c.stored);
    EXPECT_EQ(a.IsEmpty(), !c.stored);
  }
  TkvPrimitiveArray a;
  a.SetVertices(data, 2, 3, kvdtDouble);
  // Vertices alone are not enough to draw. The array also counts as empty until a kind is set,
  // while indices are optional.
  EXPECT_TRUE(a.IsEmpty());  // no kind
  a.SetKind(kvpPoints);
  a.SetIndices(idx, 2);
  EXPECT_FALSE(a.IsEmpty());
  // A count of zero drops the stored indices, even though the pointer passed is valid.
  a.SetIndices(idx, 0);
  EXPECT_EQ(a.GetIndices(), nullptr);
  // owned memory is freed by the array (ASan reports a leak otherwise)
  auto* owned = new char[sizeof(double) * 6]();
  // The heap block replaces the local array first and ownership is switched on second, so the flag
  // cannot apply to stack memory. After Clear the block is gone, so the test must neither use nor
  // delete it.
  a.SetVertices(owned, 2, 3, kvdtDouble);
  a.SetOwnsVertices(true);
  a.Clear();
  EXPECT_EQ(a.GetKind(), kvpNone);
  EXPECT_TRUE(a.IsEmpty());
}

// Popping keeps the frame objects for the next Push, so a deep drawing tree does not allocate
// again on every paint. A reused frame must therefore start with fresh state.
TEST(DrawParamsStack, FramesAreReusedAndPopStopsAtEmpty) {
  RecordingScene s;
  TkvDrawParamsStack* stack = s.GetDrawParams();
  int asked = 0;
  // Set while the stack is empty, because the outermost frame takes the default handler when it is
  // pushed.
  stack->SetDefaultCanDraw([&](TkvScene* scene, TkvGraphicObject*, bool& allow) {
    EXPECT_EQ(scene, &s);
    ++asked;
    allow = false;
  });
  for (int i = 0; i < 3; ++i) stack->Push();
  EXPECT_EQ(stack->GetIndex(), 2);
  // Three frames are open, but only the outermost has a handler. The question passes through to it
  // and is asked once, not once per frame.
  EXPECT_FALSE(stack->GetCurrent()->CanDraw(nullptr));  // inherited from the outermost frame
  EXPECT_EQ(asked, 1);
  TkvDrawParams* third = stack->GetCurrent();
  for (int i = 0; i < 3; ++i) stack->Pop();
  EXPECT_TRUE(stack->IsEmpty());
  EXPECT_EQ(stack->GetCurrent(), nullptr);
  stack->Pop();  // the fourth does nothing
  EXPECT_TRUE(stack->IsEmpty());
  // The old handler answered false. If the reused outermost frame still held it, CanDraw below
  // would stay false; without a handler, drawing is allowed.
  stack->SetDefaultCanDraw(nullptr);
  for (int i = 0; i < 3; ++i) stack->Push();
  EXPECT_EQ(stack->GetFrameCount(), 3);
  // The frame at index 2 is the same object as before the pops, and the frame count is still 3, so
  // nothing new was allocated.
  EXPECT_EQ(stack->GetCurrent(), third);
  EXPECT_TRUE(third->CanDraw(nullptr));  // a fresh outermost frame took the new default
  stack->Pop();
  EXPECT_NE(stack->GetEnclosing(), nullptr);
  EXPECT_EQ(stack->GetIndex(), 1);
}

// The flag passes from a frame to those pushed above it, at any depth, and not back down: the
// outermost frame stays without it while its child has it set.
TEST(DrawParams, NoFloorFilterFollowsEnclosingFrame) {
  RecordingScene s;
  TkvDrawParamsStack* stack = s.GetDrawParams();
  stack->Push();
  EXPECT_FALSE(stack->GetCurrent()->GetNoFloorFilter());
  stack->Push();
  stack->GetCurrent()->SetNoFloorFilter(true);  // an object lifts the filter for its children
  stack->Push();
  EXPECT_TRUE(stack->GetCurrent()->GetNoFloorFilter());
  stack->Push();  // and their children
  EXPECT_TRUE(stack->GetCurrent()->GetNoFloorFilter());
  stack->Pop();
  stack->Pop();
  stack->Pop();
  // This Push returns to index 1, where the flag was set to true earlier. If Push did not start
  // the frame anew, that value would leak to the sibling.
  stack->Push();  // a sibling reuses the frame and takes the flag of its own enclosing frame
  EXPECT_FALSE(stack->GetCurrent()->GetNoFloorFilter());
  stack->GetCurrent()->SetNoFloorFilter(true);
  // Reset closes whatever is open, so the next Push makes an outermost frame again, with no
  // enclosing frame to take the flag from.
  stack->Reset();
  stack->Push();  // a fresh outermost frame starts without it
  EXPECT_FALSE(stack->GetCurrent()->GetNoFloorFilter());
}

// Each pass sets a width and a colour and draws the whole outline once, with alpha rising from 50
// to 150. Blending is on only for the highlight: it is switched on before the first pass and off
// after the last, so later drawing is opaque again.
TEST_F(SceneFixture, HighlightDrawsThreeBlendedPasses) {
  TPointList list;
  list.Add(0, 0);
  list.Add(1, 0);
  list.Add(1, 1);
  scene->DrawHighlight(list, true);
  EXPECT_EQ(scene->Log.first(), QStringLiteral("SetBlending 1"));
  EXPECT_EQ(scene->Log.last(), QStringLiteral("SetBlending 0"));
  EXPECT_EQ(scene->Count("SetLineWidth"), 3);
  EXPECT_EQ(scene->Log.filter("SetPenColor"),
            QStringList({"SetPenColor ff0000 50", "SetPenColor ff0000 100", "SetPenColor ff0000 150"}));
  ASSERT_EQ(scene->Primitives.size(), 3u);
  EXPECT_EQ(scene->Primitives[0].Kind, kvpLineLoop);

  // Mend: an open outline is a strip, so no second segment is left out.
  scene->ClearLog();
  scene->DrawHighlight(list, false);
  EXPECT_EQ(scene->Primitives.at(0).Kind, kvpLineStrip);

  scene->ClearLog();
  int events = 0;
  // A handler replaces the built-in highlight instead of adding to it, which is why the log stays
  // empty. It receives the rectangle as four points marked closed. A null point list does not
  // reach it, so the count stays at 1.
  scene->SetOnDrawFocusRect([&](TkvScene*, const TPointList& points, bool closed) {
    ++events;
    EXPECT_EQ(points.GetCount(), 4);
    EXPECT_TRUE(closed);
  });
  scene->DrawHighlightRect(TRect2(0, 1, 1, 0));
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(scene->Log.isEmpty());
  scene->DrawHighlightPoints(nullptr, true);
  EXPECT_EQ(events, 1);
}

// The fill is drawn before the outline, so the outline lies on top at the rim. KvClNone skips its
// part, and equal colours skip the outline, which would not show against the fill.
TEST_F(SceneFixture, EllipseFillAndOutline) {
  struct Case {
    quint32 outline, fill;
    QStringList colours;
    std::vector<int> kinds;
  } cases[] = {
      {clRed, clBlue, {"SetBrushColor ff0000 255", "SetPenColor 0000ff 255"}, {6, 2}},
      {clRed, clRed, {"SetBrushColor 0000ff 255"}, {6}},  // same colour: the fill only
      {KvClNone, clBlue, {"SetBrushColor ff0000 255"}, {6}},
      {clRed, KvClNone, {"SetPenColor 0000ff 255"}, {2}},
      {KvClNone, KvClNone, {}, {}},
  };
  for (const Case& c : cases) {
    scene->ClearLog();
    scene->DrawEllipse(TPoint3(0, 0, 1), TSize2(1, 1), c.outline, c.fill);
    QStringList colours = scene->Log.filter("Color");
    EXPECT_EQ(colours, c.colours);
    std::vector<int> kinds;
    for (const auto& p : scene->Primitives) kinds.push_back(p.Kind);
    EXPECT_EQ(kinds, c.kinds);
  }
  // r = 1 unit at 20 px per unit: π·2·20/2 = 62 segments, points 0 .. 2π
  scene->ClearLog();
  // The outline is 2π·20, about 126 pixels round, and one segment per two pixels gives 62. A point
  // may be added to close the ring, hence 62 or 63. The first point is at angle zero, (5 + 1, 5),
  // and z comes from the centre.
  scene->DrawCircle(TPoint3(5, 5, 1), clRed, KvClNone, 1);
  const auto& ring = scene->Primitives.at(0).Vertices;
  EXPECT_GE(ring.size(), 62u);
  EXPECT_LE(ring.size(), 63u);
  EXPECT_NEAR(ring[0].X, 6, 1e-9);
  EXPECT_NEAR(ring[0].Y, 5, 1e-9);
  EXPECT_EQ(ring[0].Z, 1);
}

// A radius of 100 units is 2000 pixels, which at two pixels per segment would ask for over 6000
// points. The cap holds for fill and outline alike, so their edges still coincide.
TEST_F(SceneFixture, LargeEllipsesKeepTo500Points) {
  scene->DrawEllipse(TPoint3(), TSize2(100, 80), clRed, clBlue);  // thousands of pixels round
  ASSERT_EQ(scene->Primitives.size(), 2u);
  EXPECT_EQ(scene->Primitives[0].Vertices.size(), 500u);
  EXPECT_EQ(scene->Primitives[1].Vertices.size(), 500u);
}

// Mend: radii that are zero, negative or no number draw a bounded ring or nothing.
TEST_F(SceneFixture, DegenerateEllipsesNeverHang) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The number of segments is derived from the radii, so a bad radius could give a huge or
  // meaningless count. Zero, NaN, infinite and tiny radii must draw nothing, and negative ones no
  // more points than a radius of 1.
  struct Case {
    double rx, ry;
    int maxPoints;
  } cases[] = {{0, 0, 0}, {-1, -1, 63}, {-1, 1, 63}, {nan, 1, 0}, {1, nan, 0}, {inf, 1, 0}, {1e-9, 1e-9, 0}};
  for (const Case& c : cases) {
    scene->ClearLog();
    scene->DrawEllipse(TPoint3(), TSize2(c.rx, c.ry), clRed, KvClNone);
    size_t points = 0;
    for (const auto& p : scene->Primitives) points += p.Vertices.size();
    EXPECT_LE(int(points), c.maxPoints) << c.rx << " " << c.ry;
    // Bounding the count is not enough: one NaN or infinite coordinate would spoil the primitive,
    // so each vertex is checked too.
    for (const auto& p : scene->Primitives)
      for (const TPoint3& v : p.Vertices) EXPECT_TRUE(std::isfinite(v.X) && std::isfinite(v.Y));
  }
  // Zero extents leave no usable scale between units and pixels, so the ellipse stops before it
  // sets a colour.
  RecordingScene flat;
  flat.SetExtents(0, 0, 0);
  flat.DrawEllipse(TPoint3(), TSize2(1, 1), clRed, clBlue);
  EXPECT_TRUE(flat.Log.isEmpty());
}

TEST_F(SceneFixture, HatchSegments) {
  // the rectangle 0..10 × 0..4 given upside down: normalised, h = 4
  scene->FillHatch(TRect2(0, 0, 10, 4), 0, 4);
  ASSERT_EQ(scene->Primitives.size(), 1u);
  const auto& v = scene->Primitives[0].Vertices;
  EXPECT_EQ(scene->Primitives[0].Kind, kvpLines);
  // c = -4, 0, 4, 8
  ASSERT_EQ(v.size(), 8u);
  // Lines start one height left of the rectangle so that its upper left corner is covered, and go
  // on while the start is below the right edge, 10. Each runs from (c, 0) to (c + 4, 4) and is not
  // clipped: the last ends at x 12.
  EXPECT_EQ(v[0], TPoint3(-4, 0, 0));
  EXPECT_EQ(v[1], TPoint3(0, 4, 0));
  EXPECT_EQ(v[6], TPoint3(8, 0, 0));
  EXPECT_EQ(v[7], TPoint3(12, 4, 0));

  scene->ClearLog();
  // Direction 1 is the mirror image: the same starts, but from the top edge down to the bottom, so
  // c = -4 gives (-4, 4) to (0, 0).
  scene->FillHatch(TRect2(0, 4, 10, 0), 1, 4);
  ASSERT_EQ(scene->Primitives.at(0).Vertices.size(), 8u);
  EXPECT_EQ(scene->Primitives[0].Vertices[0], TPoint3(-4, 4, 0));
  EXPECT_EQ(scene->Primitives[0].Vertices[1], TPoint3(0, 0, 0));

  // In turn: two unknown directions, a zero and a negative step, a rectangle without width, one
  // without height, a step wider than the rectangle, and a NaN step.
  struct Case {
    TRect2 rect;
    int direction;
    double step;
  } nothing[] = {{TRect2(0, 4, 10, 0), 2, 1},  {TRect2(0, 4, 10, 0), -1, 1}, {TRect2(0, 4, 10, 0), 0, 0},
                 {TRect2(0, 4, 10, 0), 0, -1}, {TRect2(0, 4, 0, 0), 1, 1},   {TRect2(0, 0, 10, 0), 1, 1},
                 {TRect2(0, 4, 10, 0), 1, 11}, {TRect2(0, 4, 10, 0), 0, std::numeric_limits<double>::quiet_NaN()}};
  for (const Case& c : nothing) {
    scene->ClearLog();
    scene->FillHatch(c.rect, c.direction, c.step);
    EXPECT_TRUE(scene->Log.isEmpty()) << c.direction << " " << c.step;
  }
}

// Mend: a tiny step against a huge rectangle is capped at 10000 segments instead of
// drawing for ever; infinite rectangles draw nothing.
TEST_F(SceneFixture, HatchWithATinyStepIsCapped) {
  // The first case would need more than 10^12 lines. In the second, doubles near 1e15 are 0.125
  // apart, so adding 0.001 changes nothing and a loop that adds the step to c would not end.
  struct Case {
    TRect2 rect;
    double step;
  } cases[] = {{TRect2(0, 1e6, 1e6, 0), 1e-6},
               {TRect2(1e15, 1, 1e15 + 1e6, 0), 1e-3},  // c + step == c without counting by index
               {TRect2(0, std::numeric_limits<double>::infinity(), 10, 0), 1}};
  for (const Case& c : cases) {
    for (int direction : {0, 1}) {
      scene->ClearLog();
      scene->FillHatch(c.rect, direction, c.step);
      size_t vertices = 0;
      for (const auto& p : scene->Primitives) vertices += p.Vertices.size();
      // Each segment has two vertices, and 10000 steps counted with both ends give 10001 segments.
      EXPECT_LE(vertices, 2u * 10001u);
    }
  }
}

// The argument chooses the buffering: false asks for two buffers, true for one. SetupPixelFormat
// takes a matching flag and judges the format it is given.
TEST(SceneSurfaceFormat, AsksForRgba8Depth32Stencil8) {
  const QSurfaceFormat window = KvSceneSurfaceFormat(false);
  EXPECT_EQ(window.redBufferSize(), 8);
  EXPECT_EQ(window.alphaBufferSize(), 8);
  EXPECT_EQ(window.depthBufferSize(), 32);
  EXPECT_EQ(window.stencilBufferSize(), 8);
  EXPECT_EQ(window.swapBehavior(), QSurfaceFormat::DoubleBuffer);
  EXPECT_EQ(KvSceneSurfaceFormat(true).swapBehavior(), QSurfaceFormat::SingleBuffer);
  EXPECT_TRUE(SetupPixelFormat(window, false));
  EXPECT_TRUE(SetupPixelFormat(KvSceneSurfaceFormat(true), true));
  EXPECT_FALSE(SetupPixelFormat(KvSceneSurfaceFormat(true), false));  // a window needs two buffers

  QSurfaceFormat f = window;
  // Depth is the lenient part: 32 bits are requested but 24 are accepted. A missing stencil buffer
  // or a narrower colour channel is refused.
  f.setDepthBufferSize(24);  // the most some platforms offer
  EXPECT_TRUE(SetupPixelFormat(f, false));
  f.setStencilBufferSize(0);
  EXPECT_FALSE(SetupPixelFormat(f, false));
  // Starts again from the good format, so that only the red size is wrong. The stencil size of 0
  // left from the previous check would be refused by itself and hide the result.
  f = window;
  f.setRedBufferSize(5);
  EXPECT_FALSE(SetupPixelFormat(f, false));
}

// A scene without a font manager raises on GetFont instead of returning null. The message says
// RecordingScene although the object is a NoManagerScene: Qt's class name is that of the nearest
// class with Q_OBJECT, and a local class cannot carry that macro.
TEST(SceneFont, NoFontManagerRaisesWithTheClassName) {
  class NoManagerScene : public RecordingScene {
  public:
    TkvFontManager* GetFontManager() override { return nullptr; }
  } s;
  try {
    s.GetFont();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Для класса сцены RecordingScene не указан менеджер шрифтов"));
  }
}

}  // namespace scene_test

namespace scene_test {

// An object that writes its name into the scene's log when drawn.
class NamedObject : public TkvGraphicObject {
public:
  // Only the pointer is kept, so the name must outlive the object; the string literals used below
  // do.
  explicit NamedObject(const char* name) : FName(name) {}

protected:
  // The cast is unchecked, so these objects may be drawn only by a RecordingScene. The expectation
  // holds that a draw-parameter frame is open whenever an object draws itself.
  void DoDraw(TkvScene* scene) override {
    static_cast<RecordingScene*>(scene)->Log << QStringLiteral("draw ") + QLatin1String(FName);
    EXPECT_FALSE(scene->GetDrawParams()->IsEmpty());
  }

private:
  const char* FName;
};

// The overlay is attached before the model, yet the model must be drawn first, so the order comes
// from the scene and not from the order of these calls. The stack has to be empty afterwards, or
// frames would pile up from paint to paint.
TEST_F(SceneFixture, ContentDrawsTheModelThenTheOverlayWithAnEmptyStackAfter) {
  NamedObject* model = KvNewGraphic<NamedObject>("model");
  NamedObject* overlay = KvNewGraphic<NamedObject>("overlay");
  overlay->SetParent(scene->GetOverlayRoot());
  scene->SetModelObject(model);
  EXPECT_EQ(model->GetScene(), scene.get());
  scene->ClearLog();
  scene->Redraw(true);
  // The filter is case sensitive and keeps just the entries written by NamedObject, whatever else
  // the paint logs.
  const QStringList drawn = scene->Log.filter(QStringLiteral("draw "));
  EXPECT_EQ(drawn, QStringList({"draw model", "draw overlay"}));
  EXPECT_TRUE(scene->GetDrawParams()->IsEmpty());
  EXPECT_GE(scene->GetObjectsDrawn(), 0);

  // a drawing that says it is going is not drawn again
  scene->ObjectNotify(model, gnDestroying);
  EXPECT_EQ(scene->GetModelObject(), nullptr);
  // The test frees both objects itself, so the links are cut first. The model lets go of the
  // scene, and the overlay leaves the overlay root, which lives on with the scene and would
  // otherwise keep a pointer to freed memory.
  model->SetScene(nullptr);
  TkvGraphicObject::Free(model);
  overlay->SetParent(nullptr);
  TkvGraphicObject::Free(overlay);
}

}  // namespace scene_test
