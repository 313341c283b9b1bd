/*
 * Checks how a tree of graphic objects is drawn, culled, refused and selected, and what remains
 * after a drawing fails. Most tests build a small tree under one root, draw it into a recording
 * scene and compare the order of the logged lines with the expected one. Shapes log themselves as
 * they draw, so the log shows both which objects were reached and where the matrix calls fell
 * between them. The last test instead paints a tree into a raster image and compares it pixel by
 * pixel with a picture made by QPainter.
 */
#include "graphics/engine/kv_drawparams.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_scene.h"
#include "support/kv_test_errors.h"

#include "kv_test_scenes.h"
#include "support/kv_test_env.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv_objectdraw_test {

using kvscenetest::RecordingScene;
using kvscenetest::TestSurface;
using kvtest::ErrorOf;

// Draws one line per point pair and logs its drawing into the scene's log.
class TShape : public TkvGraphicObject {
public:
  TShape(QString name, TkvGraphicObject* owner = nullptr) : TkvGraphicObject(owner), Tag(std::move(name)) {}
  QString ClassName() const override { return QStringLiteral("TShape"); }
  QString Tag;
  bool Fail = false;
  bool SawSelected = false;
  bool Refuse = false;

protected:
  // Refuse can only clear allow, never set it, and the base class is still asked afterwards.
  void DoCanDraw(TkvScene* scene, bool& allow) override {
    if (Refuse) allow = false;
    TkvGraphicObject::DoCanDraw(scene, allow);
  }
  void DoDraw(TkvScene* scene) override {
    // The cast holds only while shapes are drawn into a RecordingScene. Logging comes before the
    // throw, so a failing shape still leaves its line.
    static_cast<RecordingScene*>(scene)->Log << QStringLiteral("draw ") + Tag;
    // Sampled during the drawing because the scene may hide the selection for just that long;
    // reading it afterwards would give the stored state.
    SawSelected = GetSelected();
    if (Fail) throw std::runtime_error("no ink");
  }
};

// An 800 × 400 scene with extents (40, 20): visible from (-20, -10) to (20, 10), one
// pixel 0.05 units.
class ObjectDraw : public ::testing::Test {
protected:
  void SetUp() override {
    SetScreenPixelsPerInchY(96);
    Scene = std::make_unique<RecordingScene>();
    Scene->SetDC(&Surface);
    Scene->SetViewportSize(800, 400);
    Scene->SetExtents2D(40, 20);
    Root = KvNewGraphic<TShape>("root");
  }
  void TearDown() override { TkvGraphicObject::Free(Root); }
  // The parent is passed as owner and also given the child through InsertChild, so the returned
  // pointer is borrowed: tests never free it themselves.
  TShape* Add(TkvGraphicObject* parent, const QString& tag, std::initializer_list<TPoint3> points) {
    auto* o = KvNewGraphic<TShape>(tag, parent);
    parent->InsertChild(o);
    for (const TPoint3& p : points) o->GetPoints()->AddPoint(p);
    return o;
  }
  // Clears the log first, so after the call Scene->Log holds this one drawing, and tests can read
  // its other lines from there.
  QStringList Drawn() {
    Scene->ClearLog();
    Root->Draw(Scene.get());
    QStringList drawn;
    for (const QString& line : Scene->Log)
      if (line.startsWith("draw ")) drawn << line.mid(5);
    return drawn;
  }

  // Declared before Scene so that it is destroyed after it; the scene keeps the surface's address
  // from SetDC.
  TestSurface Surface;
  std::unique_ptr<RecordingScene> Scene;
  TShape* Root = nullptr;
};

TEST_F(ObjectDraw, CullingAgainstTheVisibleArea) {
  ASSERT_EQ(Scene->GetVisibleMin().X, -20);
  ASSERT_EQ(Scene->GetVisibleMin().Y, -10);
  Add(Root, "inside", {{0, 0, 0}, {1, 1, 0}});
  // The largest X, -20, equals the visible minimum, and mere contact counts as outside.
  Add(Root, "touching left edge", {{-30, 0, 0}, {-20, 1, 0}});
  // Reaches only 0.01 units into view, a fifth of a pixel, yet is drawn: the size test looks at
  // the whole bounds, 10.01 units wide, not at the visible part.
  Add(Root, "just over left edge", {{-30, 0, 0}, {-19.99, 1, 0}});
  Add(Root, "right of view", {{20, 0, 0}, {25, 1, 0}});
  Add(Root, "sub-pixel both ways", {{0, 0, 0}, {0.01, 0.01, 0}});
  // A fifth of a pixel wide but 5 units, or 100 pixels, high; being small in one direction is not
  // enough to be culled.
  Add(Root, "thin but long", {{0, 0, 0}, {0.01, 5, 0}});
  Add(Root, "at the origin", {{0, 0, 0}});  // empty bounds: never culled
  // Has no points of its own, yet is expected to be culled, unlike the empty object above: its
  // child's far-off points decide for it.
  TShape* group = Add(Root, "group outside", {});
  Add(group, "child outside", {{100, 100, 0}, {101, 101, 0}});

  Scene->SetCulling(false);
  // Root, its eight children and the one grandchild.
  EXPECT_EQ(Drawn().size(), 10);
  Scene->SetCulling(true);
  Root->SetCullByView(true);
  // The counter runs on across drawings, so only the difference belongs to the culled one.
  const int before = Scene->GetObjectsDrawn();
  EXPECT_EQ(Drawn(), (QStringList{"root", "inside", "just over left edge", "thin but long", "at the origin"}));
  EXPECT_TRUE(Root->GetCullByView());  // restored after the children
  EXPECT_EQ(Scene->GetObjectsDrawn() - before, 5);
}

TEST_F(ObjectDraw, TransformsBracketTheObjectAndItsChildren) {
  TShape* a = Add(Root, "a", {{0, 0, 0}});
  a->GetPosition()->SetXYZ(1, 2, 3);
  a->GetRotation()->SetXYZ(0, 45, 90);
  a->NeedScale()->SetXYZ(2, 2, 1);
  Add(a, "b", {{0, 0, 0}});
  Drawn();
  // The zero X rotation gives no Rotate line, and root and "b", without transforms, push no
  // matrix. "b" comes before PopMatrix, so it is drawn within the transforms of "a".
  const QStringList expected{"draw root", "PushMatrix", "Translate 1 2 3", "Rotate 45 0 1 0", "Rotate 90 0 0 1",
                             "Scale 2 2 1", "draw a", "draw b", "PopMatrix"};
  QStringList got;
  for (const QString& line : Scene->Log)
    if (line.startsWith("draw ") || line.startsWith("PushMatrix") || line.startsWith("PopMatrix") ||
        line.startsWith("Translate") || line.startsWith("Rotate") || line.startsWith("Scale"))
      got << line;
  EXPECT_EQ(got, expected);
}

TEST_F(ObjectDraw, RefusalsBlockersAndHiddenChildren) {
  TShape* hidden = Add(Root, "hidden", {});
  hidden->SetVisible(false);
  TShape* refused = Add(Root, "refused", {});
  refused->Refuse = true;
  // Never drawn although it refuses nothing itself: a refusal cuts off the whole branch, while
  // "shut" below still draws itself and loses only its children.
  Add(refused, "under refused", {});
  TShape* shut = Add(Root, "shut", {});
  shut->SetOption(goShowChildren, false);
  Add(shut, "under shut", {});
  // Asked about objects of this tree, which are all TShape; another kind of object here would make
  // the cast invalid.
  Scene->GetDrawParams()->SetDefaultCanDraw([](TkvScene*, TkvGraphicObject* o, bool& allow) {
    if (static_cast<TShape*>(o)->Tag == "vetoed") allow = false;
  });
  Add(Root, "vetoed", {});
  EXPECT_EQ(Drawn(), (QStringList{"root", "shut"}));
  EXPECT_TRUE(Scene->GetDrawParams()->IsEmpty());

  // A blocked object only remembers that it wants drawing.
  Root->BeginUpdate();
  EXPECT_TRUE(Drawn().isEmpty());
  EXPECT_TRUE(Root->IsRedrawPending());
  Root->EndUpdate();
}

TEST_F(ObjectDraw, MonochromeHidesTheSelectionWhileDrawing) {
  TShape* a = Add(Root, "a", {});
  a->SetSelected(true);
  Drawn();
  EXPECT_TRUE(a->SawSelected);
  Scene->SetMonochrome(true);
  Drawn();
  EXPECT_FALSE(a->SawSelected);
  EXPECT_TRUE(a->GetSelected());
  EXPECT_EQ(a->GetScene(), nullptr);  // the scene was only lent for the drawing
  EXPECT_FALSE(a->GetDrawing());
}

TEST_F(ObjectDraw, FailureNamesTheFailingObjectOnce) {
  TShape* a = Add(Root, "a", {});
  TShape* b = Add(a, "b", {});
  b->Fail = true;
  // Gives "b" a transform, so the failure happens between a push and its pop and the balance
  // checked below means something.
  b->GetPosition()->SetXYZ(1, 0, 0);
  // "b" lies two levels below root, yet neither "a" nor root adds its own prefix as the exception
  // passes through them.
  EXPECT_EQ(ErrorOf([&] { Root->Draw(Scene.get()); }), "TShape Draw:\r\nno ink");
  b->SetName("Стена");
  EXPECT_EQ(ErrorOf([&] { Root->Draw(Scene.get()); }), "TShape [Стена]  Draw:\r\nno ink");
  EXPECT_TRUE(Scene->GetDrawParams()->IsEmpty());
  EXPECT_EQ(Scene->Count("PushMatrix"), Scene->Count("PopMatrix"));
  EXPECT_FALSE(b->GetDrawing() || a->GetDrawing());
}

TEST_F(ObjectDraw, SelectInRectByModeAndScene) {
  TShape* layer = Add(Root, "layer", {});
  layer->SetSelectMode(3);
  TShape* in = Add(layer, "in", {{1, 1, 0}, {2, 2, 0}});
  // Runs from X -5 to 5 through the rectangle 0 to 3, so it is hit by crossing but not by
  // containment.
  TShape* across = Add(layer, "across", {{-5, 1.5, 0}, {5, 1.5, 0}});
  Add(layer, "out", {{10, 10, 0}, {11, 11, 0}});
  TShape* idle = Add(layer, "idle", {{1, 1, 0}, {2, 2, 0}});
  // Same points as "in", so only its mode 0 keeps it out of the hits.
  idle->SetSelectMode(0);

  std::vector<TkvGraphicObject*> hits;
  EXPECT_TRUE(layer->SelectInRect(Scene.get(), &hits, true, {0, 3, 3, 0}));
  EXPECT_EQ(hits, (std::vector<TkvGraphicObject*>{in}));
  hits.clear();
  layer->SelectInRect(Scene.get(), &hits, false, {0, 3, 3, 0});
  EXPECT_EQ(hits, (std::vector<TkvGraphicObject*>{in, across}));

  Scene->SetOnCanSelect([&](TkvScene*, TkvGraphicObject* o, bool& can) { can = o != across; });
  // Without a list to fill, the hits are selected directly.
  EXPECT_TRUE(layer->SelectInRect(Scene.get(), nullptr, false, {0, 3, 3, 0}));
  EXPECT_TRUE(in->GetSelected());
  EXPECT_FALSE(across->GetSelected());
  EXPECT_EQ(Root->GetSelectedCount(), 1);
}

// Draws its outline in its colour; filled when it has a brush.
class TOutline : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  quint32 Colour = 0;

protected:
  void DoDraw(TkvScene* scene) override {
    // The fill goes first so that the outline lies on top of it.
    if (GetBrush()) {
      scene->SetBrush(GetBrush());
      scene->FillPointList(GetPoints()->ToPointList());
    }
    scene->SetLineWidth(2);
    scene->SetPenColorOpaque(Colour);
    scene->DrawPoints(GetPoints(), HasOption(goClosed));
  }
};

// A small drawing painted through the raster test scene matches the same picture drawn
// directly with QPainter: a line, a filled square and a rotated, positioned child.
TEST(ObjectDrawRaster, TreeWithRotatedChildMatchesQPainter) {
  SetScreenPixelsPerInchY(96);
  kvscenetest::RasterScene scene(200, 100);
  // 20 × 10 units on 200 × 100 pixels make 10 pixels per unit.
  scene.ZoomToRect(TPoint3(0, 0, 0), TPoint3(20, 10, 0));
  auto* root = KvNewGraphic<TkvGraphicObject>();
  auto* line = KvNewGraphic<TOutline>(root);
  root->InsertChild(line);
  line->Colour = 0x0000FF;
  line->GetPoints()->AddXYZ(1, 1, 0);
  line->GetPoints()->AddXYZ(8, 1, 0);
  auto* square = KvNewGraphic<TOutline>(root);
  root->InsertChild(square);
  square->GetPoints()->SetRect2D(2, 8, 5, 4);
  square->SetOption(goClosed, true);
  square->NeedBrush()->SetColor(0x00A000);
  auto* frame = KvNewGraphic<TkvGraphicObject>(root);
  root->InsertChild(frame);
  // Draws nothing itself and only carries the transform. The child's offset (1, 0) turns by 90
  // degrees into (0, 1), which added to (10, 5) gives the start (10, 6).
  frame->GetPosition()->SetXYZ(10, 5, 0);
  frame->GetRotation()->SetXYZ(0, 0, 90);
  auto* turned = KvNewGraphic<TOutline>(frame);
  frame->InsertChild(turned);
  turned->GetPosition()->SetXYZ(1, 0, 0);
  turned->GetPoints()->AddXYZ(0, 0, 0);
  turned->GetPoints()->AddXYZ(4, 0, 0);  // drawn from (10, 6) to (10, 10)
  scene.SetModelObject(root);
  scene.Redraw(true);
  const QImage actual = scene.Image().convertToFormat(QImage::Format_RGB32);

  // Image rows grow downwards while scene Y grows upwards: (10, 8) becomes pixel (100, 20).
  const auto px = [](double x, double y) { return QPointF(x * 10, 100 - y * 10); };
  QImage reference(200, 100, QImage::Format_RGB32);
  reference.fill(Qt::white);
  {
    // Scoped so that the painter has finished with the image before it is saved and read.
    QPainter p(&reference);
    QPen pen(kvscenetest::ColorOf(0x0000FF), 2);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(px(1, 1), px(8, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(kvscenetest::ColorOf(0x00A000));
    p.drawPolygon(QPolygonF({px(2, 8), px(5, 8), px(5, 4), px(2, 4)}));
    // Black because the square and the turned line keep the default Colour 0.
    QPen black(Qt::black, 2);
    black.setCapStyle(Qt::FlatCap);
    black.setJoinStyle(Qt::MiterJoin);
    p.setPen(black);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({px(2, 8), px(5, 8), px(5, 4), px(2, 4)}));
    p.drawLine(px(10, 6), px(10, 10));
  }
  // Both pictures are saved before the comparison, so they are there to look at when it fails.
  const QString dir = kvtest::BinaryDir() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  actual.save(dir + QStringLiteral("/object_tree_raster.png"));
  reference.save(dir + QStringLiteral("/object_tree_raster_reference.png"));
  int differing = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const QRgb a = actual.pixel(x, y), r = reference.pixel(x, y);
      // A difference of up to 48 per channel is tolerated, which leaves room for edge smoothing;
      // at most 200 of the 20000 pixels, one percent, may exceed it.
      if (std::abs(qRed(a) - qRed(r)) > 48 || std::abs(qGreen(a) - qGreen(r)) > 48 || std::abs(qBlue(a) - qBlue(r)) > 48)
        ++differing;
    }
  EXPECT_LE(differing, 200) << differing << " pixels differ";
  EXPECT_EQ(actual.pixel(100, 20), qRgb(0, 0, 0));          // on the turned child, (10, 8)
  // Pixel (35, 40) is the point (3.5, 6), well away from the outline at X 2 to 5 and Y 4 to 8.
  EXPECT_EQ(actual.pixel(35, 40), kvscenetest::ColorOf(0x00A000).rgb());  // inside the square
  // The scene outlives the tree, so it must let go of root before root is freed.
  scene.SetModelObject(nullptr);
  TkvGraphicObject::Free(root);
}

}  // namespace kv_objectdraw_test
