// Floors: ranges that follow from the levels of all floors, membership of objects by
// their z extent, generated names and levels, drawn floors and the floor row.

#include "kv_polrooms_testutil.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polkinds.h"

#include "core/kv_convert.h"
#include "db/kv_dbfields.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>

namespace polfloors_test {

using kvpoltest::TMapHost;

constexpr double kInf = kvPolFloorUnbounded;

class PolFloors : public ::testing::Test {
protected:
  TkvPolLayer* Add(double level) {
    auto* floor = static_cast<TkvPolLayer*>(Floors->AddItem());
    floor->SetLevel(level);
    return floor;
  }
  void Delete(TkvDBItem* row, int mode = TkvTable::dmFree) {
    Floors->DeleteItemEx(row, mode, true, TkvTable::cmNoAsk);
  }
  static TkvBounds Z(double zmin, double zmax) {
    TkvBounds bounds;
    bounds.Min = TPoint3(0, 0, zmin);
    bounds.Max = TPoint3(1, 1, zmax);
    return bounds;
  }

  TMapHost Host;
  std::unique_ptr<TkvPolLayerTable> Floors = TkvTable::Create<TkvPolLayerTable>(&Host, QStringLiteral("sh_x"));
};

TEST_F(PolFloors, RangesAtLevelsAndWhatEachFloorHolds) {
  TkvPolLayer* floors[] = {Add(0), Add(3), Add(6)};
  const double expected[][2] = {{-kInf, 3}, {3, 6}, {6, kInf}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(floors[i]->GetLowerZ(), expected[i][0]) << i;
    EXPECT_EQ(floors[i]->GetUpperZ(), expected[i][1]) << i;
  }
  const struct {
    double ZMin, ZMax;
    bool On[3];
  } cases[] = {
      {3, 3, {false, true, false}},     // flat on a bound: the floor that starts there
      {2, 3, {true, false, false}},     // touching the next floor's level does not count
      {2.5, 3.5, {true, true, false}},  // across a level: both
      {-50, -50, {true, false, false}},  // the first floor reaches down without limit
      {6, 6, {false, false, true}},
      {5, 6, {false, true, false}},
      {1e5, 2e5, {false, false, true}},  // the last reaches up without limit
      {-1, 7, {true, true, true}},
  };
  for (const auto& c : cases)
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(floors[i]->Contains(Z(c.ZMin, c.ZMax), false), c.On[i]) << c.ZMin << ".." << c.ZMax << " floor " << i;
  EXPECT_EQ(Floors->FindFloorOf(nullptr, false), nullptr);
  EXPECT_EQ(floors[1]->GetDisplayName(),
            QStringLiteral("Этаж 2 (Уровень Z=%1 Диапазон Z: от %1 до %2)").arg(FloatToText(3), FloatToText(6)));
}

TEST_F(PolFloors, OneFloorIsUnboundedBothWays) {
  TkvPolLayer* floor = Add(0);
  EXPECT_EQ(floor->GetLowerZ(), -kInf);
  EXPECT_EQ(floor->GetUpperZ(), kInf);
  EXPECT_EQ(floor->GetDisplayName(), QStringLiteral("Этаж 1 (Уровень Z=0 Диапазон Z: от -∞ до +∞)"));
  // a floor of no table stands alone
  TkvPolLayer loose;
  loose.SetLevel(5);
  EXPECT_EQ(loose.GetLowerZ(), -kInf);
  EXPECT_TRUE(loose.Contains(Z(-7, -7), false));
}

TEST_F(PolFloors, NewFloorsAreNamedAndStackedOnThePreviousOne) {
  auto* first = static_cast<TkvPolLayer*>(Floors->AddItem());
  EXPECT_EQ(first->GetName(), "Этаж 1");
  EXPECT_EQ(first->GetLevel(), 0.0);
  EXPECT_TRUE(first->HasState(TkvDBItem::isAutoID));
  EXPECT_FALSE(first->GetID().isEmpty());
  auto* second = static_cast<TkvPolLayer*>(Floors->AddItem());
  EXPECT_EQ(second->GetName(), "Этаж 2");
  EXPECT_EQ(second->GetLevel(), 3.0);  // the previous level plus its room height
  second->Defaults.DefRoomHeight = 2.5;
  auto* third = static_cast<TkvPolLayer*>(Floors->AddItem());
  EXPECT_EQ(third->GetLevel(), 5.5);
  third->Defaults.DefRoomHeight.SetNull();  // counts as 0
  EXPECT_EQ(static_cast<TkvPolLayer*>(Floors->AddItem())->GetLevel(), 5.5);
  // four rows; the second goes: three rows plus the new one, and "Этаж 4" is taken
  Delete(second);
  EXPECT_EQ(Floors->AddItem()->GetName(), "Этаж 5");
  // a name in other letters is taken as well
  first->SetName(QStringLiteral("этаж 6"));
  EXPECT_EQ(Floors->AddItem()->GetName(), "Этаж 7");
}

TEST_F(PolFloors, LevelBelowThePreviousFloorSortsAtTheNextRangeRead) {
  TkvPolLayer* a = Add(0);
  TkvPolLayer* b = Add(3);
  TkvPolLayer* c = Add(6);
  EXPECT_EQ(c->GetLowerZ(), 6.0);
  c->SetLevel(1);
  EXPECT_TRUE(a->IsRangeDirty() && b->IsRangeDirty());
  EXPECT_EQ(b->GetUpperZ(), kInf);
  EXPECT_EQ(Floors->GetFloor(0), a);
  EXPECT_EQ(Floors->GetFloor(1), c);
  EXPECT_EQ(Floors->GetFloor(2), b);
  EXPECT_EQ(a->GetUpperZ(), 1.0);
  EXPECT_EQ(c->GetUpperZ(), 3.0);
  // a deleted floor's neighbours close the gap at once
  Delete(c);
  EXPECT_EQ(a->GetUpperZ(), 3.0);
}

TEST_F(PolFloors, DrawnFloorsAreAskedOneLevelDeep) {
  TkvPolLayer* a = Add(0);
  TkvPolLayer* b = Add(3);
  TkvPolLayer* c = Add(6);
  a->AddDrawnFloor(b);
  b->AddDrawnFloor(c);
  a->AddDrawnFloor(a);  // never itself
  a->AddDrawnFloor(b);  // nor twice
  EXPECT_EQ(a->GetDrawnFloors().size(), 1u);
  EXPECT_TRUE(a->Contains(Z(4, 4), true));
  EXPECT_FALSE(a->Contains(Z(4, 4), false));
  EXPECT_FALSE(a->Contains(Z(7, 7), true));  // c is b's, not a's
}

// A floor the others list among their drawn floors: the filter, the floor editor and the
// legend read those lists after the floor is gone.
TEST_F(PolFloors, DeletedFloorLeavesEveryDrawnFloorsList) {
  for (int mode : {int(TkvTable::dmFree), int(TkvTable::dmKeep)}) {
    Floors->Clear();
    TkvPolLayer* a = Add(0);
    TkvPolLayer* b = Add(3);
    TkvPolLayer* c = Add(6);
    a->AddDrawnFloor(b);
    c->AddDrawnFloor(b);
    c->AddDrawnFloor(a);
    b->AddDrawnFloor(a);
    Delete(b, mode);
    // a's own range now ends at 6: 7 is asked of its drawn floors
    EXPECT_FALSE(a->Contains(Z(7, 7), true)) << mode;
    EXPECT_FALSE(a->HasDrawnFloor(b)) << mode;
    EXPECT_TRUE(a->GetDrawnFloors().empty()) << mode;
    ASSERT_EQ(c->GetDrawnFloors().size(), 1u) << mode;
    EXPECT_EQ(c->GetDrawnFloors()[0], a);
  }
}

TEST_F(PolFloors, ImagesAndFloorsKnowEachOther) {
  TkvPolImageTable images(&Host, QString());
  images.AfterConstruction();
  auto* image = static_cast<TkvPolImage*>(images.AddItem());
  TkvPolLayer* a = Add(0);
  TkvPolLayer* b = Add(3);
  a->AddImage(image);
  b->AddImage(image);
  a->AddImage(image);
  EXPECT_EQ(image->GetFloors().size(), 2u);
  Delete(a);
  ASSERT_EQ(image->GetFloors().size(), 1u);
  EXPECT_EQ(image->GetFloors()[0], b);
  images.DeleteItemEx(image, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  EXPECT_TRUE(b->GetImages().empty());
  TkvPolLayer* other = Add(6);
  EXPECT_THROW(b->AddImage(other), std::exception);
  EXPECT_TRUE(b->GetImages().empty());
}

TEST_F(PolFloors, LastEditTakesTheFloorsDefaultsOnlyWhenTheFloorChanges) {
  TkvPolLayer* a = Add(0);
  a->Defaults.DefRoomHeight = 4.0;
  TkvPolLastEditData last;
  last.SetFloor(a);
  EXPECT_EQ(last.Values.DefRoomHeight, 4.0);
  last.Values.DefRoomHeight = 2.2;  // typed for one object, offered for the next
  last.SetFloor(a);
  EXPECT_EQ(last.Values.DefRoomHeight, 2.2);
  last.SetFloor(nullptr);
  EXPECT_EQ(last.Values, TkvPolGeometryValues());
}

TEST_F(PolFloors, RowFieldsInOrderAndBackThroughTheTableFile) {
  TkvPolLayer* a = Add(0);
  TkvPolLayer* b = Add(3.5);
  b->SetName(QStringLiteral("Подвал"));
  b->Defaults.DefEmbrasureHeight.SetNull();
  b->Defaults.DefPlotLevel = 1.2;
  TkvDBFields fields;
  b->WriteFields(&fields);
  EXPECT_EQ(fields.GetNamesText(), "id,level,name,id_origin_vertex,def_room_height,def_embrasure_z,"
                                   "def_embrasure_height,def_plot_level");
  EXPECT_TRUE(fields.FieldByName(QStringLiteral("id_origin_vertex"))->IsNull());

  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  Floors->SaveToXMLStream(&buffer);
  buffer.seek(0);
  auto copy = TkvTable::Create<TkvPolLayerTable>(&Host, QString());
  copy->LoadFromXMLStream(&buffer);
  ASSERT_EQ(copy->GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    TkvPolLayer* from = i == 0 ? a : b;
    TkvPolLayer* to = copy->GetFloor(i);
    EXPECT_EQ(to->GetID(), from->GetID());
    EXPECT_EQ(to->GetName(), from->GetName());
    EXPECT_EQ(to->GetLevel(), from->GetLevel());
    EXPECT_EQ(to->Defaults, from->Defaults) << i;
  }
  EXPECT_EQ(copy->GetFloor(0)->GetUpperZ(), 3.5);
}

TEST_F(PolFloors, MissingColumnsReadAsDefaultsAndNullLevelAsZero) {
  TkvPolLayer* b = Add(3.5);
  b->Defaults.DefRoomHeight = 4.0;
  b->Defaults.DefPlotLevel.SetNull();
  const TkvPolGeometryValues standard;
  const struct {
    const char* What;
    QSet<QString> Hidden;
    double Level;
    TkvPolGeometryValues Values;
  } cases[] = {
      {"all columns", {}, 3.5, {4.0, 0.0, 2.0, kvDouble()}},
      {"no defaults", {"def_room_height", "def_embrasure_z", "def_embrasure_height", "def_plot_level"}, 3.5, standard},
      {"no level", {"level"}, 0.0, {4.0, 0.0, 2.0, kvDouble()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    kvpoltest::TRowData row;
    b->WriteFields(row.Fields());
    row.Hidden = c.Hidden;
    auto* read = static_cast<TkvPolLayer*>(Floors->AddItem());
    read->LoadFrom(&row);
    EXPECT_EQ(read->GetID(), b->GetID());
    EXPECT_EQ(read->GetLevel(), c.Level);
    EXPECT_EQ(read->Defaults, c.Values);
    Delete(read);
  }
}

TEST_F(PolFloors, StatementsCarryTheSchema) {
  EXPECT_TRUE(Floors->IsVirtual());
  EXPECT_EQ(Floors->GetSQL()->Select(), "SELECT * FROM sh_x.vw_kv_layer_group;");
  EXPECT_EQ(Floors->GetSQL()->Insert(), "SELECT sh_x.fn_kv_layer_group_iu($VALUES$);");
  EXPECT_EQ(Floors->GetSQL()->Update(), Floors->GetSQL()->Insert());
}

}  // namespace polfloors_test
