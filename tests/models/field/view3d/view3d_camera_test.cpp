// The 3D page's camera: the home orientation, the axes sized by the model, the reset by a
// double click in the scene and the fit to an object double-clicked in the lists.

#include "kv_view3d_fixture.h"

#include "graphics/engine/kv_geometry.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/ui/kv_fr_poltables.h"
#include "ui/kv_dbgrid.h"

#include <QTabWidget>

#include <cmath>

namespace view3d_camera_test {

using kvview3dtest::View3D;

// v turned by the column-major rotation matrix m.
TPoint3 Turned(const float* m, const TPoint3& v) {
  return {m[0] * v.X + m[4] * v.Y + m[8] * v.Z, m[1] * v.X + m[5] * v.Y + m[9] * v.Z,
          m[2] * v.X + m[6] * v.Y + m[10] * v.Z};
}

void ExpectNear(const TPoint3& actual, const TPoint3& expected, double tolerance = 1e-3) {
  EXPECT_NEAR(actual.X, expected.X, tolerance);
  EXPECT_NEAR(actual.Y, expected.Y, tolerance);
  EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

TkvBounds Box(const TPoint3& a, const TPoint3& b) {
  TkvBounds box;
  box.Add(a);
  box.Add(b);
  return box;
}

// The home rotation takes the model into eye space: it turns the camera's direction onto
// the eye's -z and its up onto +y; a reset after turning the camera comes back to it.
TEST(PolSceneView3D, HomeOrientationIsTheHomeRotation) {
  TkvPolSceneView3D view;
  TkvQuaternion q = TkvPolSceneView3D::HomeRotation();
  EXPECT_FLOAT_EQ(q.X, -0.41f);
  EXPECT_FLOAT_EQ(q.Y, 0.2f);
  EXPECT_FLOAT_EQ(q.Z, 0.39f);
  EXPECT_FLOAT_EQ(q.W, 0.8f);
  const double n = std::sqrt(double(q.X) * q.X + double(q.Y) * q.Y + double(q.Z) * q.Z + double(q.W) * q.W);
  q.Set(float(q.X / n), float(q.Y / n), float(q.Z / n), float(q.W / n));
  float m[16];
  q.ToMatrix(m);
  TkvOglCamera& camera = view.Camera();
  ExpectNear(Turned(m, camera.GetDirection()), TPoint3(0, 0, -1));
  ExpectNear(Turned(m, camera.GetUp()), TPoint3(0, 1, 0));

  const TPoint3 direction = camera.GetDirection(), up = camera.GetUp();
  camera.Orbit(30, -70);
  camera.Roll(15);
  ASSERT_GT((camera.GetDirection() - direction).Length(), 0.1);
  view.ResetCamera();
  ExpectNear(camera.GetDirection(), direction, 1e-9);
  ExpectNear(camera.GetUp(), up, 1e-9);
  ExpectNear(camera.GetTarget(), TPoint3(0, 0, 0), 1e-9);
}

// The axes are half the largest extent long, 10 when there is none; the camera looks at the
// box's centre, and a reset fits it there again.
TEST(PolSceneView3D, AxisLengthAndFitFollowTheModelBounds) {
  struct TCase {
    const char* name;
    TkvBounds bounds;
    double length;
    TPoint3 centre;
  };
  const TCase cases[] = {
      {"4 x 30 x 3", Box({0, 0, 0}, {4, 30, 3}), 15, {2, 15, 1.5}},
      {"tall", Box({-1, -1, 0}, {1, 1, 40}), 20, {0, 0, 20}},
      {"flat point", Box({5, 5, 0}, {5, 5, 0}), 10, {5, 5, 0}},
      {"empty", TkvBounds(), 10, {0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TkvPolSceneView3D view;
    view.SetModelBounds(c.bounds);
    EXPECT_DOUBLE_EQ(view.GetAxisLength(), c.length);
    ExpectNear(view.Camera().GetTarget(), c.centre, 1e-9);
    ExpectNear(view.GetModelOffset(), -c.centre, 1e-9);
    const TPoint3 home = view.Camera().GetDirection();
    view.Camera().PanBy({3, -4, 5});
    view.Camera().Yaw(30);
    const TPoint3 panned = view.Camera().GetTarget();
    view.ResetCamera();
    ExpectNear(view.Camera().GetDirection(), home, 1e-9);
    // with nothing to frame only the rotation goes home: the user's pan stays
    ExpectNear(view.Camera().GetTarget(), c.bounds.Empty ? panned : c.centre, 1e-9);
  }
}

// A room 4 m wide, 30 m deep and 3 m high, built into the free volume: axes 15 m long; with
// no drawing bound they keep 10 m.
TEST_F(View3D, AxesOfARealModelAndOfNone) {
  ShowFrame();
  EXPECT_DOUBLE_EQ(View()->GetAxisLength(), 10);
  Frame->FitCameraToModel(false);
  EXPECT_DOUBLE_EQ(View()->GetAxisLength(), 10);
  kvtest::TPolBuilding(Map()).Add("PolRoom", kvtest::TPolBuilding::Rect(0, 0, 4, 30, 0), 3);
  Volume.reset(KvNewGraphic<kvview3dtest::TClockFreeVolume>(Map()));
  Volume->BuildModel();
  Frame->SetMap(Volume.get());
  Frame->FitCameraToModel(false);
  EXPECT_DOUBLE_EQ(View()->GetAxisLength(), 15);
  ExpectNear(View()->Camera().GetTarget(), TPoint3(2, 15, 1.5));
}

// A double click in the scene brings the turned and moved camera home, fitted to the model.
TEST_F(View3D, DoubleClickInTheSceneResetsTheCamera) {
  ShowFrame();
  BindBuilding({1, 2, 1, 4, 3, false});
  TkvOglCamera& camera = View()->Camera();
  const TPoint3 direction = camera.GetDirection(), target = camera.GetTarget();
  const double distance = camera.GetDistance();
  camera.Orbit(40, 40);
  camera.PanBy({2, 2, 2});
  camera.SetDistance(distance * 3);
  // the first press into an unfocused scene only takes the focus
  Frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame.get()));
  Window()->setFocus();
  QTest::mouseDClick(Window(), Qt::LeftButton, {}, Window()->rect().center());
  QApplication::processEvents();
  ExpectNear(camera.GetDirection(), direction, 1e-9);
  ExpectNear(camera.GetTarget(), target, 1e-9);
  EXPECT_NEAR(camera.GetDistance(), distance, 1e-9);
}

// A double click on a row of a list fits the camera to that object and opens no editor; a
// row whose graphic has no points leaves the camera.
TEST_F(View3D, DoubleClickOnARowFitsTheCameraToItsObject) {
  ShowFrame(800, 500);
  BindBuilding({1, 2, 1, 4, 3, false});
  TFr_kv_PolRoomsTableView* rooms = Frame->RoomsView;
  ASSERT_EQ(Frame->TabsObjects->currentWidget(), rooms);
  T_kv_DataBaseGrid* grid = rooms->GetGrid();
  ASSERT_EQ(grid->model()->rowCount(), 2);
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    auto* room = dynamic_cast<TkvDBGItem*>(T_kv_DataBaseGrid::DBItemOf(grid->Items()->GetItem(row)));
    ASSERT_NE(room, nullptr);
    const TkvBounds bounds = room->GetGraphic()->GetBounds();
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    ExpectNear(View()->Camera().GetTarget(), (bounds.Min + bounds.Max) / 2, 1e-9);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace view3d_camera_test
