// The rooms list as the user sees it, its subgroup column shown, against a reference picture.

#include "kv_polobjedit_testutil.h"

#include "models/field/ui/kv_fr_poltables.h"
#include "support/kv_test_widgets.h"

#include <QCoreApplication>

namespace poltables_screens_test {

// Builds three rooms that fall into two connected groups, waits for the list to work out its
// subgroup column, then compares a snapshot with the reference picture.
class PolTableScreens : public kvpolobjtest::PolObjEdit {};

TEST_F(PolTableScreens, TheRoomsListInTwoSubgroups) {
  TkvPolRoom* hall = AddRoom(QStringLiteral("Холл"), 0, 0, 5, 5, 0);
  TkvPolRoom* office = AddRoom(QStringLiteral("Кабинет 12"), 5, 0, 10, 5, 0, 2.8);
  AddRoom(QStringLiteral("Склад"), 20, 0, 25, 5, 0.5, 4.25);
  // The door joins the first two rooms into one group, and the third stands apart at x = 20.
  auto* door =
      AddObject<TkvPolEmbrasure>("PolEmbrasure", kvpolobjtest::Rect(4.9, 2, 5.1, 3), QStringLiteral("Дверь"), 2);
  door->SetFirstRoom(hall);
  door->SetSecondRoom(office);
  TFr_kv_PolRoomsTableView view;
  view.SetTable(Map->GetRooms());
  view.resize(520, 220);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The column is decided in a deferred refresh, so an earlier snapshot could miss it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.RefreshCount() > 0 && !view.RefreshPending(); }));
  ASSERT_TRUE(view.SubgroupColumn->Visible());
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&view), QStringLiteral("field_poltables_rooms")));
  view.SetTable(nullptr);
}

}  // namespace poltables_screens_test
