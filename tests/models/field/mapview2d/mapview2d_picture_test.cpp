// The plan editor as the user sees it with a building on its floor: tool pages, floor
// chooser, lists and the plan.

#include "kv_mapview2d_fixture.h"

#include "support/kv_test_polbuilding.h"
#include "support/kv_test_widgets.h"

#include <QClipboard>

namespace mapview2d_picture_test {

using kvmapview2dtest::MapView2D;

TEST_F(MapView2D, EditorWithABuilding) {
  // a drawing copied by an earlier test would enable "Вставить" in the picture
  QApplication::clipboard()->clear();
  Map()->GetFloors()->SetCurrent(Ground);
  kvtest::TPolBuilding(Map()).Build({1, 3, 2, 4, 3, true});
  // and one more room drawn as the user draws it
  ShowArea(6, 4, 20);
  RunFromToolBar(Frame->ActAddRoomRect);
  AnswerDialog(true);
  ClickAll({{12.5, 0.5}, {15, 7.5}});
  ASSERT_EQ(DialogsShown, 1);
  Selection()->Clear();
  ShowArea(7, 4, 19);
  Scene()->Redraw(true);
  QApplication::processEvents();
  kvtest::ImageTolerance tolerance;
  tolerance.Channel = 24;
  tolerance.Fraction = 0.003;
  tolerance.MaxCluster = 16;
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Frame.get()), QStringLiteral("field_mapview2d_building"),
                                           tolerance));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace mapview2d_picture_test
