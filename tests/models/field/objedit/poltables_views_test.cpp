// The lists of the drawing's objects: their columns and captions, the row texts, and the
// columns the rooms and openings lists show only when some row needs them, decided once
// per burst of row changes.

#include "kv_polobjedit_testutil.h"

#include "models/field/ui/kv_fr_polobjedit.h"
#include "models/field/ui/kv_fr_polobjembrasure.h"
#include "models/field/ui/kv_fr_polobjplot.h"
#include "models/field/ui/kv_fr_polobjsensor.h"
#include "models/field/ui/kv_fr_polobjvent.h"
#include "models/field/ui/kv_fr_poltables.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_gridview.h"

#include <QCoreApplication>

#include <memory>

namespace poltables_views_test {

using kvpolobjtest::Rect;

// Checks the table views that list the drawing's objects: their fixed setup, their row texts and
// the columns that appear only when the data calls for them. A view is bound with SetTable, which
// leaves a refresh pending, and the event loop then runs it. Tests therefore call Settle before
// reading column visibility or the refresh count, and the count shows that a burst of changes
// costs one pass. Tests that bind a table unbind it with SetTable(nullptr) before the view goes
// away. The last test goes through the modal editor and back to the row.
class PolTables : public kvpolobjtest::PolObjEdit {
 protected:
  static QStringList Row(TFr_kv_DataBaseTableView* view, int index) {
    // The name comes first in the texts, so in the rooms list index 3 is the subgroup. The row
    // must exist.
    return view->GetGrid()->Items()->GetItem(index)->SubItems()->ToStringList();
  }
  static void Settle() {
    // One pass may not be enough, since handling an event can post another.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Rooms A (0..5) and B (5..10) side by side: a door between them, one in A's outer wall
  // or one far from both.
  TkvPolEmbrasure* AddOpening(const QString& name, TkvPolRoom* from, TkvPolRoom* to) {
    // The outline matches the rooms given: across the shared wall at x = 5, across A's wall at y =
    // 0, or away at 20. A second room without a first would still get the shared wall.
    const std::vector<TPoint3> outline = to     ? Rect(4.9, 2, 5.1, 3)
                                         : from ? Rect(1, -0.1, 2, 0.1)
                                                : Rect(20, 20, 21, 21);
    auto* opening = AddObject<TkvPolEmbrasure>("PolEmbrasure", outline, name, 2);
    opening->SetFirstRoom(from);
    opening->SetSecondRoom(to);
    return opening;
  }
};

TEST_F(PolTables, EachListHasItsColumnsEditorAndCaptions) {
  // No table is bound in these cases, so the captions include the optional columns whether or not
  // they would be shown.
  const struct {
    std::unique_ptr<TFr_kv_DataBaseTableView> View;
    QStringList Columns;
    const QMetaObject* Editor;
    const char* Captions[3];
  } cases[] = {
      {std::make_unique<TFr_kv_PolRoomsTableView>(),
       {"Наименование", "Уровень\r\nZ, м", "Высота,\r\nм", "№ подгруппы"},
       &TFr_kv_PolRoomEdit::staticMetaObject,
       {"Добавление помещения", "Редактирование параметров помещения", "Просмотр параметров помещения"}},
      {std::make_unique<TFr_kv_PolEmbrasuresTableView>(),
       {"Наименование", "Уровень\r\nZ, м", "Высота,\r\nм", "Из помещения", "В помещение", "Время закрытия\r\nпроёма, с",
        "Температура разрушения\r\nстекла, °C"},
       &TFr_kv_PolEmbrasureEdit::staticMetaObject,
       {"Добавление проёма", "Редактирование параметров проёма", "Просмотр параметров проёма"}},
      {std::make_unique<TFr_kv_PolRemovedVolumesTableView>(),
       {"Наименование", "Уровень\r\nZ, м", "Высота,\r\nм"},
       &TFr_kv_PolRemovedVolumeEdit::staticMetaObject,
       {"Добавленипе удаляемого объёма", "Редактирование параметров удаляемого объёма",
        "Просмотр параметров удаляемого объёма"}},
      {std::make_unique<TFr_kv_PolPlotsTableView>(),
       {"Наименование", "Уровень\r\nZ, м"},
       &TFr_kv_PolPlotEdit::staticMetaObject,
       {"Добавление участка замера", "Редактирование участка замера", "Просмотр участка замера"}},
      {std::make_unique<TFr_kv_PolSensorTableView>(),
       {"Наименование", "Тип"},
       &TFr_kv_PolSensorEdit::staticMetaObject,
       {"", "Редактирование параметров извещателя", "Просмотр параметров извещателя"}},
      {std::make_unique<TFr_kv_PolVentilationTableView>(),
       {"Наименование", "Тип"},
       &TFr_kv_PolVentilationEdit::staticMetaObject,
       {"Добавление вентиляции", "Редактирование параметров вентиляции", "Просмотр параметров вентиляции"}},
      {std::make_unique<TFr_kv_PolWallsTableView>(),
       {"Наименование"},
       &TFr_kv_PolWallEdit::staticMetaObject,
       {"Добавление преграды", "Редактирование преграды", "Просмотр преграды"}},
  };
  for (const auto& c : cases) {
    const QString name = c.View->objectName();
    TGridColumns* columns = c.View->GetGrid()->Columns();
    QStringList captions;
    for (int i = 0; i < columns->Count(); ++i) captions << columns->GetItem(i)->Caption();
    EXPECT_EQ(captions, c.Columns) << name.toStdString();
    EXPECT_EQ(c.View->EditorClass, c.Editor) << name.toStdString();
    // The texts for adding, editing and viewing sit in slots 1 to 3 of EditCaptions, hence the
    // shift by one. The sensor list has an empty text for adding.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(c.View->EditCaptions[i + 1], QString::fromUtf8(c.Captions[i])) << name.toStdString();
  }
}

TEST_F(PolTables, TheSubgroupColumnComesWhenTheRoomsSplitIntoTwoGroups) {
  TkvPolRoom* a = AddRoom(QStringLiteral("Комната А"), 0, 0, 5, 5, 0);
  TkvPolRoom* b = AddRoom(QStringLiteral("Комната Б"), 5, 0, 10, 5, 0.5, 2.8);
  // The door makes both rooms one group, so there is nothing to tell apart and the column stays
  // hidden.
  TkvPolEmbrasure* door = AddOpening(QStringLiteral("Дверь"), a, b);
  TFr_kv_PolRoomsTableView view;
  view.SetTable(Map->GetRooms());
  view.resize(500, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  Settle();
  // Binding the table and showing the window together cost a single refresh.
  EXPECT_EQ(view.RefreshCount(), 1);
  EXPECT_FALSE(view.SubgroupColumn->Visible());
  ASSERT_EQ(view.GetGrid()->Items()->Count(), 2);
  EXPECT_EQ(Row(&view, 1), (QStringList{QStringLiteral("Комната Б"), "0.5", "2.8", ""}));

  // Taking the second room from the door cuts the only link, which leaves two groups of one room.
  // No refresh is asked for here: the list has to react to the opening's change by itself.
  door->SetSecondRoom(nullptr);
  Settle();
  EXPECT_EQ(view.RefreshCount(), 2);
  ASSERT_TRUE(view.SubgroupColumn->Visible());
  QStringList numbers{Row(&view, 0)[3], Row(&view, 1)[3]};
  // Sorted because the test does not care which room gets which number, only that the two differ.
  numbers.sort();
  EXPECT_EQ(numbers, (QStringList{"1", "2"}));
  view.SetTable(nullptr);
}

TEST_F(PolTables, AReloadOfManyRoomsRefreshesTheSubgroupsOnce) {
  // Each room is 1 wide and starts 2 after the last one, such as 0 to 1 and then 2 to 3. None
  // touch and there are no openings, so the rooms do not form a single group.
  for (int i = 0; i < 500; ++i) AddRoom(QStringLiteral("П%1").arg(i), i * 2, 0, i * 2 + 1, 1, 0);
  TFr_kv_PolRoomsTableView view;  // never shown: the refresh does not wait for a window
  view.SetTable(Map->GetRooms());
  // Binding only schedules the refresh. It has to run once for all 500 rows, not once per row.
  EXPECT_TRUE(view.RefreshPending());
  Settle();
  EXPECT_EQ(view.RefreshCount(), 1);
  EXPECT_FALSE(view.RefreshPending());
  EXPECT_TRUE(view.SubgroupColumn->Visible());
  view.ActRefreshTableExecute(nullptr);
  Settle();
  EXPECT_EQ(view.RefreshCount(), 2);
  // Two notices arrive before the event loop runs, so they merge into one refresh and the count
  // goes from 2 to 3, not 4.
  Map->GetRooms()->InvalidateGroupsAndNotify();
  Map->GetRooms()->InvalidateGroupsAndNotify();
  Settle();
  EXPECT_EQ(view.RefreshCount(), 3);
  view.SetTable(nullptr);
}

TEST_F(PolTables, OpeningRowsNameTheirRoomsAndTheOutside) {
  TkvPolRoom* a = AddRoom(QStringLiteral("Комната А"), 0, 0, 5, 5, 0);
  TkvPolRoom* b = AddRoom(QStringLiteral("Комната Б"), 5, 0, 10, 5, 0);
  AddOpening(QStringLiteral("Проём 1"), nullptr, nullptr);
  AddOpening(QStringLiteral("Проём 2"), a, nullptr);
  AddOpening(QStringLiteral("Проём 3"), a, b);
  TFr_kv_PolEmbrasuresTableView view;
  view.SetTable(Map->GetOpenings());
  Settle();
  // An opening with no rooms leaves both room cells empty. Once it has a first room, a missing
  // second one reads as the outside.
  const QStringList expected[] = {
      {"Проём 1", "0", "2", "", "", "-", "-"},
      {"Проём 2", "0", "2", "Комната А", "На улицу", "-", "-"},
      {"Проём 3", "0", "2", "Комната А", "Комната Б", "-", "-"},
  };
  ASSERT_EQ(view.GetGrid()->Items()->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Row(&view, i), expected[i]) << i;
  // always open, all of them: no optional column
  EXPECT_EQ(view.RefreshCount(), 1);
  EXPECT_FALSE(view.CloseTimeColumn->Visible());
  EXPECT_FALSE(view.GlassColumn->Visible());

  // Index 2 is the third opening, the door between A and B. One row with a closing time is enough
  // to bring up that column for the whole list, while the glass column stays hidden.
  auto* door = static_cast<TkvPolEmbrasure*>(Map->GetOpenings()->GetItem(2));
  door->SetAlwaysOpen(false);
  door->SetCloseTime(kvDouble(30));
  view.ActRefreshTableExecute(nullptr);
  Settle();
  EXPECT_TRUE(view.CloseTimeColumn->Visible());
  EXPECT_FALSE(view.GlassColumn->Visible());
  // Skipping the first five cells leaves the closing time and the glass temperature.
  EXPECT_EQ(Row(&view, 2).mid(5), (QStringList{"30", "-"}));
  view.SetTable(nullptr);
}

TEST_F(PolTables, TheRoomEditorOpensFromTheListAndItsSaveShowsInTheRow) {
  AddRoom(QStringLiteral("Холл"), 0, 0, 5, 5, 0);
  TkvPolRoom* office = AddRoom(QStringLiteral("Кабинет"), 5, 0, 10, 5, 0);
  TFr_kv_PolRoomsTableView view;
  view.SetTable(Map->GetRooms());
  view.resize(500, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // Row 1, column 0 is the second room, which becomes the one the edit action opens.
  kvpoluitest::ClickCell(view.GetGrid(), 1, 0);
  ASSERT_EQ(view.GetSelectedItem(), office);
  // Proves that the handler ran. Without it the test could pass over the checks inside a dialog
  // that never appeared.
  bool shown = false;
  // The handler has to be in place before the edit action, which does not return until the modal
  // dialog closes.
  kvpoluitest::WhenModal<Tkv_DataBaseDialog>([&](Tkv_DataBaseDialog* dialog) {
    shown = true;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Редактирование параметров помещения"));
    auto* editor = qobject_cast<TFr_kv_PolRoomEdit*>(dialog->Editor());
    if (!editor) {
      ADD_FAILURE() << "no room editor";
      // The dialog must be closed on this path too, or the modal loop would keep the test waiting.
      dialog->reject();
      return;
    }
    EXPECT_EQ(editor->PolObject(), office);
    Type(editor->VolumeHeight, QStringLiteral("3.5"));
    // The room is 5 by 5, so a height of 3.5 gives 25 * 3.5 = 87.5 before anything is saved.
    EXPECT_DOUBLE_EQ(Number(editor->Volume), 87.5);
    dialog->ButtonsYesClick();
  });
  view.ActEditItemExecute(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_DOUBLE_EQ(office->GetHeight(), 3.5);
  // The object has its new height at once, but the row text may follow later, so it is polled.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Row(&view, 1)[2] == QStringLiteral("3.5"); }));
  view.SetTable(nullptr);
}

}  // namespace poltables_views_test
