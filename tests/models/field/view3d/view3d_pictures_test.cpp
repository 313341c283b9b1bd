// The 3D page's pictures under Xvfb against references: the axes alone, the free volume of
// rooms with a closed door whose membrane blinks (two phases of the test's clock), and a
// building with its detectors and the fire point.

#include "kv_view3d_fixture.h"

#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_sceneselection.h"
#include "models/field/drawing/kv_polsensors.h"
#include "support/kv_test_widgets.h"

namespace view3d_pictures_test {

using kvview3dtest::Tolerance;
using kvview3dtest::View3D;

// Blue X, green Y and red Z from the model's centre on black; the scene draws no cursor.
TEST_F(View3D, AxesAloneOnBlack) {
  ShowFrame(900, 660);
  Volume.reset(KvNewGraphic<kvview3dtest::TClockFreeVolume>(Map()));
  Frame->SetMap(Volume.get());
  TkvBounds box;
  box.Add({0, 0, 0});
  box.Add({8, 8, 6});
  View()->SetModelBounds(box);
  EXPECT_EQ(Scene()->GetBackgroundColor(), 0u);
  ASSERT_NE(Scene()->GetCursor(), nullptr);
  EXPECT_FALSE(Scene()->GetCursor()->GetVisible());
  ASSERT_NE(Scene()->GetSelection(), nullptr);
  EXPECT_FALSE(Scene()->GetSelection()->GetEnabled());
  EXPECT_EQ(Window()->GetWindowCursor(), KvCursorDefault);
  EXPECT_EQ(Window()->GetPopupMenu(), Frame->MenuMapSettings);
  // the plan view's scale ruler and 2D axes are not there
  ASSERT_NE(Scene()->GetOverlayRoot(), nullptr);
  EXPECT_EQ(Scene()->GetOverlayRoot()->GetChildCount(), 0);
  const QImage picture = Picture();
  EXPECT_GT(Count(picture, qRgb(0, 0, 255), 60), 20);
  EXPECT_GT(Count(picture, qRgb(0, 128, 0), 40), 20);
  EXPECT_GT(Count(picture, qRgb(255, 0, 0), 60), 20);
  // the rest is the black scene
  EXPECT_GT(Count(picture, qRgb(0, 0, 0), 0), picture.width() * picture.height() * 9 / 10);
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("view3d_axes"), Tolerance()));
}

// Four rooms with doors between them, the third door closed: its membrane is drawn with the
// blink factor of the clock's phase, so the two phases differ only there.
TEST_F(View3D, FreeVolumeWithAClosedDoorAtTwoBlinkPhases) {
  ShowFrame(900, 660);
  BindBuilding({1, 2, 2, 4, 3, false});
  ASSERT_GT(Volume->GetLinks()->Count(), 0);
  Volume->Tick = 500;  // a quarter: the brightest
  const QImage bright = Picture();
  ASSERT_FALSE(Volume->GetBlinkingTriangles().empty());
  EXPECT_DOUBLE_EQ(Volume->GetBlinkFactor(), 1.0);
  Volume->Tick = 1500;  // three quarters: the faintest
  const QImage faint = Picture();
  EXPECT_DOUBLE_EQ(Volume->GetBlinkFactor(), 0.25);
  EXPECT_NE(bright, faint);
  EXPECT_TRUE(kvtest::CompareWithReference(bright, QStringLiteral("view3d_freevolume_membrane_bright"), Tolerance()));
  EXPECT_TRUE(kvtest::CompareWithReference(faint, QStringLiteral("view3d_freevolume_membrane_faint"), Tolerance()));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// The generated building with its features, two detectors (smoke and heat) and the fire
// plane with its fire point.
TEST_F(View3D, DetectorsAndTheFirePoint) {
  ShowFrame(900, 660);
  kvtest::TPolBuilding building(Map());
  auto* smoke = static_cast<TkvPolSensor*>(building.Add("PolSensor", {{6, 2, 0}}));
  auto* heat = static_cast<TkvPolSensor*>(building.Add("PolSensor", {{6, 6, 0}}));
  heat->SetHeatSensor(true);
  ASSERT_NE(smoke, nullptr);
  BindBuilding({1, 2, 2, 4, 3, true});
  Volume->Tick = 0;
  const QImage picture = Picture();
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("view3d_detectors_firepoint"), Tolerance()));
  // without the fire plane and the detectors the picture loses them
  Volume->SetShowFirePlane(false);
  EXPECT_NE(Picture(), picture);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace view3d_pictures_test
