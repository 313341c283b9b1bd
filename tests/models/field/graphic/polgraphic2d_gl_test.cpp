// The plan graphics of every kind through the OpenGL scene under Xvfb: plain, selected and
// as the picking pass sees them, compared with reference pictures; a plan with every kind as
// a screenshot; and the drawing settings' sizes arriving in the graphics by message 100.

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "graphics/objects/kv_hatching.h"
#include "graphics/objects/kv_shapesdraw_testutil.h"
#include "graphics/objects/opengl/kv_oglfonts_testutil.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "support/kv_test_widgets.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace polgraphic2d_gl_test {

// OpenGL scenes draw text only with the OpenGL font manager, and a program installs one
// manager: it goes in before any test of the program asks for one.
class TOGLFonts : public ::testing::Environment {
public:
  // Without OpenGL the picture tests have nothing to draw on, so the manager is installed only
  // when HasGL() says so.
  void SetUp() override {
    if (kvshapesdraw::HasGL()) kvtest::EnsureOGLFontManager();
  }
};
// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment, so nothing here deletes it, and calls its
// SetUp ahead of the first test.
const auto* const KOGLFonts = ::testing::AddGlobalTestEnvironment(new TOGLFonts);

// The map is released through TkvGraphicObject::Free and not by a plain delete.
struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};

// Corners run (x1, y1), (x2, y1), (x2, y2), (x1, y2) at z 0, and the first one is not repeated at
// the end.
std::vector<TPoint3> Rect(double x1, double y1, double x2, double y2) {
  return {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
}

// The drawing itself is the scene's model: 400 x 200 pixels over (-10, -5) .. (10, 5).
class PolPlanPicture : public kvshapesdraw::ShapesDraw {
protected:
  // The function-local static makes the class registration run once for the whole program, at the
  // first test that is not skipped. It must precede Add, which creates objects by their class key.
  void SetUp() override {
    ShapesDraw::SetUp();
    if (IsSkipped()) return;
    static const bool once = [] {
      KvgRegisterEngineClasses();
      return true;
    }();
    (void)once;
  }

public:
  // An object of the kind as the editor makes it, named, volumes 3 m high.
  TkvPolDBGItem* Add(const char* key, const std::vector<TPoint3>& outline, const char* name = "Объект") {
    // Add is public because the functions in KindCases are not members of the fixture and reach it
    // through a reference. The cast to TkvPolVolume doubles as a test of the kind: only volumes
    // get the height of 3, the others pass by.
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    auto* row = dynamic_cast<TkvPolDBGItem*>(KvDBGraphicOf(Map->CreateObject(desc))->GetDBItem());
    row->SetOutline(outline, 1);
    if (auto* volume = dynamic_cast<TkvPolVolume*>(row)) volume->SetHeight(3);
    row->SetName(QString::fromUtf8(name));
    return row;
  }

protected:
  // Sizes are recalculated before the message goes out, so the graphics read current values. The
  // pointer is converted to the TkvMapSettings base first, as receivers take it by that type. Only
  // objects already in the map get the message, so call this after the last Add.
  void Apply() {
    Settings.RecalcSizes();
    TkvGraphicMessage message;
    message.Msg = KVG_MSG_SETTINGS_CHANGED;
    message.Data = static_cast<TkvMapSettings*>(&Settings);
    Map->BroadcastMessage(message);
  }
  // The drawing shown only for its picture: a scene without window paints at every change.
  QImage Shot(bool picking = false) {
    // The map is the scene's model just for this one picture. Root goes back in afterwards because
    // the map belongs to this fixture and dies before the base class's scene, which must not keep
    // pointing to it. Monochrome is the picking pass and is switched off again for the next
    // picture.
    Scene.SetModelObject(Map.get());
    Scene.SetMonochrome(picking);
    const QImage picture = Picture();
    Scene.SetMonochrome(false);
    Scene.SetModelObject(Root);
    return picture;
  }

  std::unique_ptr<TkvPolMap, TFreeMap> Map{KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test"))};
  TkvPolMapSettings Settings{nullptr};
};

// One object of a kind in the middle of the view.
struct TKindCase {
  // It serves both as the test's name suffix and as part of the reference picture's file name, so
  // it must be unique and hold only letters, digits and underscores.
  const char* name;
  // A function and not a finished object, since the object needs the map of the fixture that runs
  // the test.
  std::function<TkvPolDBGItem*(PolPlanPicture&)> make;
};

class PolKindPicture : public PolPlanPicture, public ::testing::WithParamInterface<TKindCase> {};

TkvPolDBGItem* MakeVentilation(PolPlanPicture& t, const char* key, const std::vector<TPoint3>& outline, int type,
                               int face) {
  // The cast is unchecked, so key must name a ventilation class. In the cases below type 1 is
  // supply and type 2 exhaust.
  auto* vent = static_cast<TkvPolVentilation*>(t.Add(key, outline));
  vent->SetTypeID(type);
  vent->SetOperatingFace(face);
  return vent;
}

// A sensor has one point; (0, 0) is the middle of the view, pixel (200, 100).
TkvPolDBGItem* MakeSensor(PolPlanPicture& t, bool heat) {
  auto* sensor = static_cast<TkvPolSensor*>(t.Add("PolSensor", {{0, 0, 0}}));
  sensor->SetHeatSensor(heat);
  return sensor;
}

// The view shows 20 pixels to a unit, so the 8 x 6 room covers 160 x 120 pixels and leaves a
// margin for its label and selection marks. The vertical kinds take an open line of points, not a
// closed rectangle.
const TKindCase KindCases[] = {
    {"room", [](PolPlanPicture& t) { return t.Add("PolRoom", Rect(-4, -3, 4, 3)); }},
    {"opening",
     [](PolPlanPicture& t) {
       auto* opening =
           static_cast<TkvPolEmbrasure*>(t.Add("PolEmbrasure", Rect(-1, -3, 1, 3)));
       opening->SetAlwaysOpen(false);
       return opening;
     }},
    {"removed_volume",
     [](PolPlanPicture& t) { return t.Add("PolRemVolume", Rect(-4, -3, 4, 3)); }},
    {"plot", [](PolPlanPicture& t) { return t.Add("PolPlot", Rect(-4, -3, 4, 3)); }},
    {"fire_plane",
     [](PolPlanPicture& t) {
       TkvPolDBGItem* plane = t.Add("PolFirePlane", Rect(-4, -3, 4, 3));
       // The point lies off the plane's centre, so the picture shows that its mark follows
       // FirePoint and not the middle of the outline.
       static_cast<TkvPolFirePlane*>(plane)->FirePoint = TPoint3(0, -1, 0);
       return plane;
     }},
    {"vent_supply_down", [](PolPlanPicture& t) { return MakeVentilation(t, "PolVentHoriz", Rect(-3, -3, 3, 3), 1, 0); }},
    {"vent_exhaust_down",
     [](PolPlanPicture& t) { return MakeVentilation(t, "PolVentHoriz", Rect(-3, -3, 3, 3), 2, 0); }},
    {"vent_vertical",
     [](PolPlanPicture& t) { return MakeVentilation(t, "PolVentVert", {{-4, -2, 0}, {4, -2, 0}, {4, 3, 0}}, 1, 2); }},
    {"sensor_heat", [](PolPlanPicture& t) { return MakeSensor(t, true); }},
    {"sensor_smoke", [](PolPlanPicture& t) { return MakeSensor(t, false); }},
    {"wall_horizontal",
     [](PolPlanPicture& t) { return t.Add("PolWallHoriz", Rect(-4, -1, 4, 1)); }},
    {"wall_vertical",
     [](PolPlanPicture& t) {
       return t.Add("PolWallVert", {{-4, -3, 0}, {-4, 3, 0}, {4, 3, 0}});
     }},
};

// The sizes are applied after the object exists, or its graphic would not get them. The selection
// is taken back before the last picture, so the picking pass is compared for an unselected object.
TEST_P(PolKindPicture, PlainSelectedAndPicked) {
  TkvPolDBGItem* row = GetParam().make(*this);
  Apply();
  const QString name = QStringLiteral("polgraphic2d_%1").arg(QLatin1String(GetParam().name));
  EXPECT_TRUE(kvtest::CompareWithReference(Shot(), name + QStringLiteral("_plain")));
  row->GetGraphic()->SetSelected(true);
  EXPECT_TRUE(kvtest::CompareWithReference(Shot(), name + QStringLiteral("_selected")));
  row->GetGraphic()->SetSelected(false);
  EXPECT_TRUE(kvtest::CompareWithReference(Shot(true), name + QStringLiteral("_picked")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PolKindPicture, ::testing::ValuesIn(KindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PolPlanPicture, APlanWithEveryKind) {
  Add("PolRoom", Rect(-9.5, -4.5, -1, 4.5), "Зал");
  Add("PolRoom", Rect(-1, -4.5, 9.5, 4.5), "Склад");
  // The rooms meet at x = -1 and the opening reaches from -1.3 to -0.7, across their common wall.
  auto* opening = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure", Rect(-1.3, -1, -0.7, 1), "Дверь 1"));
  opening->SetAlwaysOpen(false);
  Add("PolRemVolume", Rect(-9, 2.5, -7, 4), "Колонна");
  Add("PolPlot", Rect(-6, -4, -3, -2), "Замер");
  // The fire plane gets its outline point by point through the graphic object, and its row is then
  // fetched from the map. The fire point (2.5, -3) lies inside the rectangle.
  TkvGraphicObject* plane = Map->CreateObject({QStringLiteral("PolFirePlane")});
  for (const TPoint3& p : Rect(1, -4, 4, -1)) plane->GetPoints()->AddXYZ(p.X, p.Y, p.Z);
  Map->GetFirePlane()->FirePoint = TPoint3(2.5, -3, 0);
  static_cast<TkvPolVentilation*>(Add("PolVentHoriz", Rect(5, 1, 7, 3), "Приток"))->SetTypeID(1);
  auto* exhaust = static_cast<TkvPolVentilation*>(Add("PolVentVert", {{5, -4, 0}, {9, -4, 0}}, "Вытяжка"));
  exhaust->SetTypeID(2);
  static_cast<TkvPolSensor*>(Add("PolSensor", {{-5, 0, 0}}))->SetHeatSensor(true);
  Add("PolSensor", {{-3, 0, 0}});
  Add("PolWallHoriz", Rect(1, 2, 4, 2.5), "Шкаф");
  Add("PolWallVert", {{-9, -1, 0}, {-7, -1, 0}}, "Перегородка");
  Apply();
  EXPECT_TRUE(kvtest::CompareWithReference(Shot(), QStringLiteral("polgraphic2d_plan")));
}

// The hatch step is scale x hatching x 0.5 but at least 0.01, the arrow scale is scale x
// ventilation x 0.5, and the label height is scale x 0.5. In the last case that gives 1.0, 3.0 and
// 1.0.
TEST_F(PolPlanPicture, TheSettingsSizesReachTheGraphicsWithTheHatchMinimum) {
  auto* plot = static_cast<TkvPolHatchedPolyLine*>(Add("PolPlot", Rect(-4, -3, 4, 3))->GetGraphic());
  auto* vent = static_cast<TkvPolVerticalVentilationGraphic*>(Add("PolVentVert", {{-4, 0, 0}, {4, 0, 0}})->GetGraphic());
  struct {
    double scale, hatching, ventilation;
    double step, arrows;
  } const cases[] = {
      {1.0, 1.0, 1.0, 0.5, 0.5},
      // 2 x 0.001 x 0.5 is below the least step
      {2.0, 0.001, 1.0, 0.01, 1.0},
      {2.0, 1.0, 3.0, 1.0, 3.0},
  };
  // The same two graphics go through all cases, so each message must replace the sizes and not
  // multiply the earlier ones: the step goes from 0.01 back up to 1.0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Settings.SetScale(c.scale);
    Settings.Scales().SetHatching(c.hatching);
    Settings.Scales().SetVentilation(c.ventilation);
    Apply();
    EXPECT_DOUBLE_EQ(plot->GetHatching()->GetStep(), c.step);
    EXPECT_DOUBLE_EQ(vent->GetArrowScale(), c.arrows);
    EXPECT_FLOAT_EQ(plot->GetLabel()->GetFontHeight(), float(c.scale * 0.5));
  }
}

}  // namespace polgraphic2d_gl_test
