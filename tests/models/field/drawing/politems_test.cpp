// The bases of the drawing's objects: generated names, outlines from stored vertices,
// levels relative to the current floor, the 3D invalidation of adds and deletes, the
// solid and the 3D symbol owned by their object, volume bounds and the kinds' graphics.

#include "kv_politems_testutil.h"
#include "models/field/drawing/kv_polsolid.h"
#include "support/kv_test_errors.h"

#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_pens.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace politems_test {

using kvpoltest::AddRow;
using kvpoltest::MakeTable;
using kvpoltest::Rect;
using kvpoltest::TLineRow;
using kvpoltest::TMapHost;
using kvpoltest::TRoomRow;
using kvtest::ErrorOf;

class PolItems : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kvpoltest::EnsureFontManager(); }
  void Delete(TkvPolMapTable* table, TkvDBItem* row) { table->DeleteItemEx(row, TkvTable::dmFree, true, TkvTable::cmNoAsk); }
  TMapHost Host;
  std::unique_ptr<TkvPolMapTable> Rooms = MakeTable<TRoomRow>(&Host, QStringLiteral("Этаж"));
};

// ---------------------------------------------------------------- names

TEST_F(PolItems, GeneratedNamesCountFromTheRowsAndSkipTakenOnesInAnyCase) {
  std::vector<TkvDBItem*> rows;
  auto add = [&] {
    rows.push_back(Rooms->AddItem());
    return rows.back()->GetName();
  };
  EXPECT_EQ(add(), "Этаж 1");
  EXPECT_EQ(add(), "Этаж 2");
  EXPECT_EQ(add(), "Этаж 3");
  // three rows again after deleting the second: " 3" is taken, so " 4"
  Delete(Rooms.get(), rows[1]);
  EXPECT_EQ(add(), "Этаж 4");
  // a name in other letters counts as taken
  rows[0]->SetName(QStringLiteral("этаж 4"));
  rows[3]->SetName(QStringLiteral("ЭТАЖ 5"));
  EXPECT_EQ(add(), "Этаж 6");
  // without a base the name is the number alone
  Rooms->SetUniqueNameBase(QString());
  EXPECT_EQ(add(), "5");
  EXPECT_EQ(Rooms->FindByName(QStringLiteral("этаж 6")), rows[4]);
}

// Every way a row takes or loses a name keeps the generated names right: compared after
// each step with a scan of the rows.
TEST_F(PolItems, GeneratedNamesFollowEveryWayARowIsNamedOrLeaves) {
  auto other = MakeTable<TRoomRow>(&Host, QStringLiteral("Этаж"));
  auto scanned = [&](TkvPolMapTable* table) {
    const QString prefix = table->GetUniqueNameBase() + QLatin1Char(' ');
    for (int n = table->GetCount();; ++n)
      if (!table->FindByName(prefix + QString::number(n))) return prefix + QString::number(n);
  };
  std::vector<TkvPolDBGItem*> rows;
  for (int i = 0; i < 6; ++i) rows.push_back(static_cast<TkvPolDBGItem*>(Rooms->AddItem()));
  struct {
    const char* what;
    std::function<void()> action;
  } const steps[] = {
      {"renamed in other letters", [&] { rows[0]->SetName(QStringLiteral("ЭТАЖ 7")); }},
      {"named anew", [&] { rows[1]->SetName(QStringLiteral("Этаж 8")); rows[1]->AssignUniqueName(); }},
      {"deleted, kept for undo", [&] { Rooms->DeleteItemEx(rows[2], TkvTable::dmKeep, true, TkvTable::cmNoAsk); }},
      // named, while away, as the table's next name once it is back
      {"restored", [&] {
         rows[2]->SetName(QStringLiteral("Этаж %1").arg(Rooms->GetCount() + 1));
         Rooms->RestoreDeleted(rows[2], 1);
       }},
      {"deleted again", [&] { Rooms->DeleteItemEx(rows[2], TkvTable::dmKeep, true, TkvTable::cmNoAsk); }},
      {"freed", [&] { Delete(Rooms.get(), rows[3]); }},
      {"moved out with its name", [&] { rows[4]->SetCollection(other->Items()); }},
      {"moved back", [&] {
         rows[4]->SetName(QStringLiteral("этаж %1").arg(Rooms->GetCount() + 1));
         rows[4]->SetCollection(Rooms->Items());
       }},
      {"renamed away from a taken name", [&] { rows[0]->SetName(QStringLiteral("x")); }},
      {"cleared", [&] { Rooms->Clear(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.action();
    EXPECT_EQ(Rooms->MakeUniqueName(), scanned(Rooms.get()));
    EXPECT_EQ(other->MakeUniqueName(), scanned(other.get()));
  }
}

// Rows that join as a file is read name no generated name; the first name asked for then
// counts every name the rows took, and the names follow every change after it.
TEST_F(PolItems, GeneratedNamesCountTheNamesOfRowsReadBefore) {
  const auto scanned = [&] {
    const QString prefix = Rooms->GetUniqueNameBase() + QLatin1Char(' ');
    for (int n = Rooms->GetCount();; ++n)
      if (!Rooms->FindByName(prefix + QString::number(n))) return prefix + QString::number(n);
  };
  std::vector<TkvPolDBGItem*> rows;
  for (int i = 0; i < 4; ++i) {
    auto* row = static_cast<TkvPolDBGItem*>(Rooms->Items()->AddItem());
    row->InLoad([&] { row->SetName(QStringLiteral("этаж %1").arg(4 + i)); });
    rows.push_back(row);
  }
  EXPECT_EQ(Rooms->MakeUniqueName(), scanned());
  EXPECT_EQ(Rooms->MakeUniqueName(), QStringLiteral("Этаж 8"));
  rows[1]->SetName(QStringLiteral("x"));
  EXPECT_EQ(Rooms->MakeUniqueName(), QStringLiteral("Этаж 5"));
  Delete(Rooms.get(), rows[0]);
  EXPECT_EQ(Rooms->MakeUniqueName(), QStringLiteral("Этаж 3"));
  EXPECT_EQ(Rooms->MakeUniqueName(), scanned());
}

// Rows found by id through the table's index answer as a scan of the rows does, after
// every way a row takes, changes or loses its id, and after the rows move.
TEST_F(PolItems, RowsFoundByIDFollowEveryWayARowGetsOrLosesItsID) {
  auto other = MakeTable<TRoomRow>(&Host);
  std::vector<TkvDBItem*> rows;
  for (int i = 0; i < 6; ++i) {
    rows.push_back(Rooms->AddItem());
    rows.back()->SetID(QStringLiteral("room-%1").arg(i));
  }
  QStringList ids = {QStringLiteral("room-0"), QStringLiteral("ROOM-1"), QStringLiteral("absent"), QString()};
  const auto known = [&](TkvDBItem* row) {
    ids << row->GetID();
    return row;
  };
  const auto check = [&](TkvPolMapTable* table) {
    // several rounds: the first lookups after a change scan, later ones use the index
    for (int round = 0; round < 3; ++round)
      for (const QString& id : ids) EXPECT_EQ(table->FindByID(id), table->TkvTable::FindByID(id)) << id.toStdString();
  };
  check(Rooms.get());
  struct {
    const char* what;
    std::function<void()> action;
  } const steps[] = {
      {"given another id", [&] { rows[0]->SetID(QStringLiteral("renamed")); ids << QStringLiteral("renamed"); }},
      {"added with its own id", [&] { known(Rooms->AddItem()); }},
      {"id cleared: a new one made on request", [&] { rows[1]->ClearID(); known(rows[1]); }},
      {"two rows with one id", [&] { rows[3]->SetID(QStringLiteral("room-2")); }},
      {"the first of the two deleted, kept for undo",
       [&] { Rooms->DeleteItemEx(rows[2], TkvTable::dmKeep, true, TkvTable::cmNoAsk); }},
      {"restored behind the second", [&] { Rooms->RestoreDeleted(rows[2], 4); }},
      {"the order turned round", [&] { Rooms->Items()->Exchange(0, Rooms->GetCount() - 1); }},
      {"freed", [&] { Delete(Rooms.get(), rows[4]); }},
      {"moved to another table", [&] {
         rows[5]->SetCollection(other->Items());
         EXPECT_EQ(static_cast<TkvPolDBGItem*>(rows[5])->GetPolTable(), other.get());
       }},
      {"renamed there", [&] { rows[5]->SetID(QStringLiteral("away")); ids << QStringLiteral("away"); }},
      {"moved back", [&] {
         rows[5]->SetCollection(Rooms->Items());
         EXPECT_EQ(static_cast<TkvPolDBGItem*>(rows[5])->GetPolTable(), Rooms.get());
       }},
      {"cleared", [&] { Rooms->Clear(); }},
      {"filled again", [&] { for (int i = 0; i < 3; ++i) known(Rooms->AddItem())->SetID(QStringLiteral("room-%1").arg(i)); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.action();
    check(Rooms.get());
    check(other.get());
  }
  EXPECT_EQ(Rooms->FindByID(QStringLiteral("room-1")), Rooms->GetItem(1));
  // at the stored index letter case aside, elsewhere by the exact id
  EXPECT_EQ(Rooms->FindByIndexOrID(1, QStringLiteral("ROOM-1")), Rooms->GetItem(1));
  EXPECT_EQ(Rooms->FindByIndexOrID(2, QStringLiteral("room-1")), Rooms->GetItem(1));
  EXPECT_EQ(Rooms->FindByIndexOrID(7, QStringLiteral("ROOM-1")), nullptr);
}

// Enough rows that ids share their first places in the index and runs wrap round its end:
// every id, shared ones and absent ones answer as the scan does, also after rows moved.
TEST_F(PolItems, RowsFoundByIDAmongManyWithSharedIDs) {
  QStringList ids = {QStringLiteral("absent"), QString()};
  for (int i = 0; i < 300; ++i) {
    const QString id = QStringLiteral("row-%1").arg(i % 7 == 0 ? i / 7 : i);
    Rooms->AddItem()->SetID(id);
    ids << id;
  }
  const auto check = [&] {
    for (int round = 0; round < 3; ++round)
      for (const QString& id : ids) EXPECT_EQ(Rooms->FindByID(id), Rooms->TkvTable::FindByID(id)) << id.toStdString();
  };
  check();
  for (int i = 0; i < 150; i += 3) Rooms->Items()->Exchange(i, 299 - i);
  check();
  Rooms->GetItem(10)->SetID(QStringLiteral("row-1"));
  ids << QStringLiteral("row-10");
  check();
}

// ---------------------------------------------------------------- outlines and levels

TEST_F(PolItems, OutlinesFromStoredVerticesTakeTheScaleAndTheZOffset) {
  const double scales[][2] = {{0, 1}, {-2, 1}, {2, 2}, {0.5, 0.5}};
  for (const auto& s : scales) {
    Rooms->SetOutlineScale(s[0]);
    EXPECT_EQ(Rooms->GetOutlineScale(), s[1]) << s[0];
  }
  struct {
    const char* what;
    kvDouble zOffset;
    double scale;
    TPoint3 second;
  } const cases[] = {
      {"null offset keeps z", kvDouble(), 1, {4, 0, 1}},
      {"offset 3 raises the outline", kvDouble(3.0), 1, {4, 0, 4}},
      {"scale applies to x and y only", kvDouble(-1.0), 2, {8, 0, 0}},
      {"scale 0 counts as 1", kvDouble(), 0, {4, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* row = static_cast<TkvPolDBGItem*>(Rooms->AddItem());
    row->SetZOffset(c.zOffset);
    row->SetOutline(Rect(0, 0, 4, 3, 1), c.scale);
    TkvPoints* points = row->GetGraphic()->GetPoints();
    ASSERT_EQ(points->Count(), 4);
    EXPECT_EQ(points->GetItem(1)->GetPoint(), c.second);
    EXPECT_FALSE(row->IsLoading());
  }
}

TEST_F(PolItems, LevelsMoveTheOutlineAndCountFromTheCurrentFloor) {
  auto* row = AddRow(Rooms.get(), {{0, 0, 1}, {4, 0, 2}, {4, 3, 1.5}});
  Host.CurrentLevel = 3;
  struct {
    const char* what;
    std::function<void()> action;
    double level;
    double aboveFloor;
  } const cases[] = {
      {"as drawn", [] {}, 1, -2},
      {"level 5", [&] { row->SetLevel(5); }, 5, 2},
      {"0.5 above floor 3", [&] { row->SetLevelAboveFloor(0.5); }, 3.5, 0.5},
      {"floor moved to 1", [&] { Host.CurrentLevel = 1; }, 3.5, 2.5},
      {"0 above floor 1", [&] { row->SetLevelAboveFloor(0); }, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.action();
    EXPECT_DOUBLE_EQ(row->GetLevel(), c.level);
    EXPECT_DOUBLE_EQ(row->GetLevelAboveFloor(), c.aboveFloor);
  }
  // the outline moves as a whole
  TkvPoints* points = row->GetGraphic()->GetPoints();
  EXPECT_DOUBLE_EQ(points->GetItem(1)->GetPoint().Z - points->GetItem(0)->GetPoint().Z, 1);

  // a row outside a drawing's table has no floor to count from
  auto lonely = MakeTable<TRoomRow>(nullptr);
  auto* stray = AddRow(lonely.get(), Rect(0, 0, 1, 1));
  EXPECT_EQ(ErrorOf([&] { stray->GetLevelAboveFloor(); }), "Для объекта Объект 1 не установлен чертёж.");
  EXPECT_EQ(ErrorOf([&] { stray->SetLevelAboveFloor(1); }), "Для объекта Объект 1 не установлен чертёж.");
  EXPECT_EQ(ErrorOf([&] { lonely->CheckMap(); }), "Таблица не связана с чертежом.");
  EXPECT_EQ(ErrorOf([&] { Rooms->CheckMap(); }), "<no error>");
}

// ---------------------------------------------------------------- the drawing's 3D model

TEST_F(PolItems, ChangesInvalidateTheDrawingsModel) {
  TkvPolDBGItem* row = nullptr;
  struct {
    const char* what;
    std::function<void()> action;
    int invalidations;
  } const cases[] = {
      {"add", [&] { row = static_cast<TkvPolDBGItem*>(Rooms->AddItem()); }, 1},
      {"script", [&] { row->SetBuild3DScript(QStringLiteral("extrude 3")); }, 1},
      {"same script", [&] { row->SetBuild3DScript(QStringLiteral("extrude 3")); }, 0},
      {"geometry", [&] { row->GetGraphic()->GetPoints()->AddXYZ(1, 1, 0); }, 1},
      {"delete", [&] { Delete(Rooms.get(), row); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = Host.Invalidations;
    Host.LastRebuild = false;
    c.action();
    EXPECT_EQ(Host.Invalidations - before, c.invalidations);
    if (c.invalidations) {
      EXPECT_TRUE(Host.LastRebuild);
    }
  }
}

TEST_F(PolItems, TablesWithoutLinksRefuseToLinkAndRenumberRows) {
  EXPECT_EQ(ErrorOf([&] { Rooms->AutoLink(); }),
            "Для таблицы TkvPolMapTable механизм автоматического связывания не реализован");
  EXPECT_EQ(ErrorOf([&] { Rooms->ClearLinks(); }), "Для таблицы TkvPolMapTable механизм автоматического связей");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Rooms->AddItem()->GetIntValue(), -1);
  Rooms->GetItem(0)->SetIntValue(2);
  Rooms->Renumber();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Rooms->GetItem(i)->GetIntValue(), i);
  auto* row = static_cast<TkvPolDBGItem*>(Rooms->GetItem(0));
  EXPECT_EQ(ErrorOf([&] { row->GetLabelTypeCode(); }), "Для класса kvpoltest::TRoomRow не указан идентификатор класса объекта");
  // A volume builds its solid; an object of no kind cannot.
  auto lines = MakeTable<TLineRow>(&Host, QStringLiteral("Линия"));
  auto* line = static_cast<TkvPolDBGItem*>(lines->AddItem());
  EXPECT_EQ(ErrorOf([&] { line->PrepareSolid(line->GetSolid(), true); }), "Создание 3D графики не реализовано.");
  EXPECT_EQ(ErrorOf([&] { row->PrepareSolid(nullptr, true); }), "<no error>");
}

// ---------------------------------------------------------------- owned solid and 3D symbol

TEST_F(PolItems, AnObjectAndItsSolidLetGoOfEachOtherWhicheverGoesFirst) {
  auto* a = static_cast<TkvPolDBGItem*>(Rooms->AddItem());
  auto* b = static_cast<TkvPolDBGItem*>(Rooms->AddItem());

  // made on first use, named after its object
  TkvPolOwnedSolidObject* solid = a->GetSolid();
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(a->GetSolid(), solid);
  EXPECT_EQ(solid->GetOwnerItem(), a);
  EXPECT_EQ(solid->GetDisplayName(), "Этаж 1");

  // the solid goes first: the object has none and makes a new one
  TkvGraphicObject::Free(solid);
  EXPECT_EQ(a->CurrentSolid(), nullptr);
  solid = a->GetSolid();
  EXPECT_EQ(solid->GetOwnerItem(), a);

  // handed to another object: the first has none, the other's own is freed
  TkvWeakRef<TkvGraphicObject> displaced(b->GetSolid());
  solid->SetOwnerItem(b);
  EXPECT_EQ(a->CurrentSolid(), nullptr);
  EXPECT_EQ(b->CurrentSolid(), solid);
  EXPECT_EQ(displaced.Get(), nullptr);

  // let go of: a free-standing solid, the object without one
  solid->SetOwnerItem(nullptr);
  EXPECT_EQ(b->CurrentSolid(), nullptr);
  EXPECT_EQ(solid->GetDisplayName(), solid->TkvGraphicObject::GetDisplayName());
  TkvGraphicObject::Free(solid);

  // the object goes first: its solid goes with it
  TkvWeakRef<TkvGraphicObject> owned(b->GetSolid());
  Delete(Rooms.get(), b);
  EXPECT_EQ(owned.Get(), nullptr);
}

class TSymbolRow : public TRoomRow {
public:
  using TRoomRow::TRoomRow;

protected:
  TkvGraphicObject* CreateGraphic3D() override { return KvNewGraphic<TkvPolGraphic3D>(this); }
};

TEST_F(PolItems, AThreeDSymbolNeedsItsObjectAndLeavesItCleanly) {
  EXPECT_EQ(ErrorOf([] { KvNewGraphic<TkvPolGraphic3D>(nullptr); }), "Для графического объекта не указан владелец.");
  auto symbols = MakeTable<TSymbolRow>(&Host);
  auto* row = static_cast<TkvPolDBGItem*>(symbols->AddItem());
  auto* symbol = static_cast<TkvPolGraphic3D*>(row->GetGraphic3D());
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->GetOwnerItem(), row);
  TkvGraphicObject::Free(symbol);
  EXPECT_EQ(row->CurrentGraphic3D(), nullptr);
  TkvWeakRef<TkvGraphicObject> again(row->GetGraphic3D());
  ASSERT_NE(again.Get(), nullptr);
  Delete(symbols.get(), row);
  EXPECT_EQ(again.Get(), nullptr);
  // the base makes none
  EXPECT_EQ(static_cast<TkvPolDBGItem*>(Rooms->AddItem())->GetGraphic3D(), nullptr);
}

// ---------------------------------------------------------------- volumes and graphics

TEST_F(PolItems, AVolumesBoundsReachUpByItsHeight) {
  auto* room = static_cast<TRoomRow*>(AddRow(Rooms.get(), Rect(0, 0, 4, 3, 2)));
  const double heights[] = {2.5, 0, 3};
  for (double h : heights) {
    SCOPED_TRACE(h);
    room->SetHeight(h);
    const TkvBounds& bounds = room->GetGraphic()->GetBounds();
    EXPECT_DOUBLE_EQ(bounds.Min.Z, 2);
    EXPECT_DOUBLE_EQ(bounds.Max.Z, 2 + h);
    EXPECT_DOUBLE_EQ(room->GetVolume(), 12 * h);
  }
  EXPECT_DOUBLE_EQ(room->GetArea(), 12);
  // the height is a row value the graphic does not overwrite
  EXPECT_DOUBLE_EQ(room->GetHeight(), 3);
}

// A height given before there is an outline (a row being read, or not yet in a table) is
// no stale bound of the outline set later, even with the empty bounds asked for between;
// the row still takes the height as a change.
TEST_F(PolItems, AHeightSetBeforeTheOutlineBoundsItOnceSet) {
  const struct {
    const char* What;
    bool Loading;
    bool InTable;
    bool AskBounds;
  } cases[] = {
      {"read into a row of the table", true, true, false},
      {"read, the empty bounds asked first", true, true, true},
      {"a row not yet in a table", false, false, false},
      {"not in a table, the empty bounds asked first", false, false, true},
      {"an edit of a row in the table", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<TRoomRow> loose;
    TRoomRow* room = nullptr;
    if (c.InTable) {
      room = static_cast<TRoomRow*>(Rooms->AddItem());
    } else {
      loose = std::make_unique<TRoomRow>();
      room = loose.get();
    }
    if (c.AskBounds) EXPECT_TRUE(room->GetGraphic()->GetBounds().Empty);
    if (c.Loading) room->BeginLoad();
    room->SetHeight(2.5);
    room->SetOutline(Rect(0, 0, 4, 3, 1), 1);
    if (c.Loading) room->EndLoad();
    if (!c.Loading) EXPECT_TRUE(room->HasState(TkvDBItem::isModified));
    const TkvBounds& set = room->GetGraphic()->GetBounds();
    EXPECT_DOUBLE_EQ(set.Min.Z, 1);
    EXPECT_DOUBLE_EQ(set.Max.Z, 3.5);
    // and with the outline there every later height moves the bounds at once
    room->SetHeight(4);
    EXPECT_DOUBLE_EQ(room->GetGraphic()->GetBounds().Max.Z, 5);
    EXPECT_DOUBLE_EQ(room->GetVolume(), 48);
    if (c.InTable) Delete(Rooms.get(), room);
  }
}

template <class G>
TkvPolGraphic2D* Make() {
  return KvNewGraphic<G>(nullptr);
}

TEST_F(PolItems, EachKindsGraphicCarriesItsKeyCaptionOutlineAndLabel) {
  struct {
    TkvPolGraphic2D* (*make)();
    const char* key;
    const char* caption;
    int32_t flag;
    bool closed;
    bool label;
    quint32 pen;
  } const cases[] = {
      {&Make<TkvPolRoomGraphic>, "PolRoom", "Помещение", pkfRoom, true, true, 23230},
      {&Make<TkvPolEmbrasureGraphic>, "PolEmbrasure", "Проём", pkfEmbrasure, true, true, 255},
      {&Make<TkvPolDoor>, "PolDoor", "Дверь", 0, false, true, 0xFF0000},
      {&Make<TkvPolRemovedVolumeGraphic>, "PolRemVolume", "Удалённый объём", pkfRemVolume, true, true, 0x8000},
      {&Make<TkvPolPlotGraphic>, "PolPlot", "Участок замера", pkfPlot, true, true, 0xFF0000},
      {&Make<TkvPolFirePlaneGraphic>, "PolFirePlane", "Плоскость пожара", pkfFirePlane, true, false, 0x3FFF},
      {&Make<TkvPolHorisontalVentilationGraphic>, "PolVentHoriz", "Горизонтальная вентиляция", pkfVentilation, true,
       true, 65280},
      {&Make<TkvPolVerticalVentilationGraphic>, "PolVentVert", "Вертикальная вентиляция", pkfVentilation, false, true,
       65280},
      {&Make<TkvPolSensorGraphic>, "PolSensor", "Извещатель", pkfSensor, false, false, 0},
      {&Make<TkvPolHorisontalWallGraphic>, "PolWallHoriz", "Горизонтальная стена", pkfWall, true, true, 0},
      {&Make<TkvPolVerticalWallGraphic>, "PolWallVert", "Вертикальная стена", pkfWall, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TkvPolGraphic2D* graphic = c.make();
    EXPECT_EQ(graphic->GetClassKey(), c.key);
    EXPECT_EQ(graphic->GetClassCaption(), c.caption);
    EXPECT_EQ(graphic->GetKindFlag(), c.flag);
    EXPECT_EQ(graphic->HasOption(goClosed), c.closed);
    EXPECT_EQ(graphic->GetPenColor(), c.pen);
    EXPECT_EQ(graphic->GetLabel() != nullptr, c.label);
    if (TkvPolText* label = graphic->GetLabel()) {
      EXPECT_EQ(label->GetParent(), graphic);
      EXPECT_TRUE(label->HasOption(goService));
      EXPECT_FALSE(label->HasOption(goInParentBounds));
      EXPECT_TRUE(label->GetFollowsObject());
    }
    TkvGraphicObject::Free(graphic);
  }
}

TEST_F(PolItems, AFollowingLabelSitsAtTheCentreAndAPlacedOneKeepsItsPlace) {
  auto* room = static_cast<TRoomRow*>(AddRow(Rooms.get(), Rect(0, 0, 4, 2)));
  room->SetHeight(3);
  TkvPolText* label = static_cast<TkvPolGraphic2D*>(room->GetGraphic())->GetLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetPosition()->GetPoint(), TPoint3(2, 1, 1.5));
  label->SetFollowsObject(false);
  label->GetPosition()->SetPoint(TPoint3(10, 10, 0));
  room->SetOutline(Rect(0, 0, 8, 8, 1), 1);
  EXPECT_EQ(label->GetPosition()->GetPoint(), TPoint3(10, 10, 2.5));
  label->SetFollowsObject(true);
  room->SetOutline(Rect(0, 0, 8, 8, 1), 2);
  EXPECT_EQ(label->GetPosition()->GetPoint(), TPoint3(8, 8, 2.5));
}

TEST_F(PolItems, TheFloorLegendNeedsADrawing) {
  EXPECT_EQ(ErrorOf([] { KvNewGraphic<TkvPolMapLayersInfo>(nullptr); }), "Объект должен принадлежать чертежу.");
  auto* map = KvNewGraphic<TkvMap>(nullptr);
  auto* info = KvNewGraphic<TkvPolMapLayersInfo>(map);
  EXPECT_EQ(info->GetParent(), map);
  EXPECT_TRUE(info->HasOption(goService));
  TkvGraphicObject::Free(map);
}

}  // namespace politems_test
