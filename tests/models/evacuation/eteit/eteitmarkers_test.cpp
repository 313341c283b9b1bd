// Markers of the individual-flow map without drawing: kinds and their graphics, the rows
// they read and write, the item stream, scaling, the diagonal hit test of a blocked path
// and the floor's markers deleted with it.

#include "models/evacuation/eteit/kv_eteitmarkers.h"

#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "graphics/engine/kv_edithandles.h"
#include "graphics/objects/kv_lines.h"
#include "support/kv_quiet_scene.h"
#include "support/kv_test_errors.h"

#include <QBuffer>

#include <memory>

#include <gtest/gtest.h>

namespace kv_eteitmarkers_test {

using kvtest::ErrorOf;

// A row in memory: what WriteFields puts in, ReadFields reads back.
class TMarkerRow : public TkvDataSet {
public:
  // The field list is made on its own, with no database behind it. With FetchRecord empty, nothing
  // refills the fields between a write and a read, so a test can also change single values in the
  // row before loading it.
  TkvDBFields* CreateFields() override { return new TkvDBFields(this); }
  void FetchRecord() override {}
};

// Gives each test a map with two floors and an empty marker table bound to that map. Tests use the
// second floor where a marker left on the wrong floor has to show.
class EteItMarkers : public ::testing::Test {
protected:
  void SetUp() override {
    Map = KvNewGraphic<T_kv_EteIt_Map>();
    First = Map->AddFloor(QStringLiteral("1"), 0);
    Second = Map->AddFloor(QStringLiteral("2"), 3);
    Markers = TkvTable::Create<T_kv_EteItMarkerTable>(Map);
  }
  void TearDown() override {
    // The table goes before the map because its markers' graphics hang in groups that belong to
    // the map's floors. Tables a test creates locally over the same map are destroyed even
    // earlier, when the test body ends.
    Markers.reset();
    TkvGraphicObject::Free(Map);
  }
  // The marker belongs to the table, so callers must not delete it. For a kind that has no
  // graphic, the point passed in is ignored.
  T_kv_EteItMarker* Add(int kind, T_kv_PlotsLayer* floor, const TPoint3& at, double sizeX, double sizeY) {
    auto* marker = static_cast<T_kv_EteItMarker*>(Markers->AddItem());
    marker->SetMarkerType(kind);
    marker->SetFloor(floor);
    marker->SetSize(sizeX, sizeY);
    // GetPosition raises when the kind has given no graphic, so the check lets tests add kinds 0
    // and 3 through the same helper.
    if (marker->GetGraphic()) marker->GetPosition()->SetPoint(at);
    return marker;
  }

  T_kv_EteIt_Map* Map = nullptr;
  T_kv_PlotsLayer* First = nullptr;
  T_kv_PlotsLayer* Second = nullptr;
  std::unique_ptr<T_kv_EteItMarkerTable> Markers;
};

TEST(EteItMarkerTable, WithoutMapRaises) {
  EXPECT_EQ(ErrorOf([] { T_kv_EteItMarkerTable table(nullptr, nullptr); }),
            QStringLiteral("Таблица маркеров должна быть связана с картой участков."));
}

// Kinds 0 and 3 are the neighbours on either side of the two drawable kinds. They still make a
// valid row, but without a graphic, and only asking for position or rotation raises.
TEST_F(EteItMarkers, KindsGiveTheirGraphicsOrNone) {
  struct Case {
    int Kind;
    const char* GraphicClass;
    const char* Name;
  };
  for (const Case& c : {Case{1, "TBlockedPathMarker", "Заблокированный путь"},
                        Case{2, "TFirePointMarker", "Точка возникновения пожара"}, Case{0, nullptr, nullptr},
                        Case{3, nullptr, nullptr}}) {
    SCOPED_TRACE(c.Kind);
    T_kv_EteItMarker* marker = Add(c.Kind, First, TPoint3(), 1, 1);
    if (c.GraphicClass) {
      ASSERT_NE(marker->GetGraphic(), nullptr);
      EXPECT_EQ(marker->GetGraphic()->ClassName(), QString::fromUtf8(c.GraphicClass));
      EXPECT_EQ(marker->GetDisplayName(), QString::fromUtf8(c.Name));
      EXPECT_EQ(marker->GetGraphic()->GetParent(), First->GetMarkersGroup());
    } else {
      EXPECT_EQ(marker->GetGraphic(), nullptr);
      EXPECT_EQ(ErrorOf([&] { marker->GetPosition(); }),
                QStringLiteral("Для маркера не удалось создать графический объект. Тип маркера %1").arg(c.Kind));
      // Both accessors must raise the same text. The line above has already pinned that text, so
      // two calls that both succeed cannot pass here.
      EXPECT_EQ(ErrorOf([&] { marker->GetRotation(); }), ErrorOf([&] { marker->GetPosition(); }));
      // The qualified call reaches the base class directly, which shows that a kind without a name
      // of its own falls back to the inherited display name.
      EXPECT_EQ(marker->GetDisplayName(), marker->TEteDBItem::GetDisplayName());
    }
  }
}

// Points are relative to the marker's centre, so sizes 4 by 2 give corners at ±2 and ±1. For the
// flag of 4 by 8 the cloth runs from y = 4 down to -2, three quarters of the height, and the notch
// lies midway at y = 1, x = 0.6.
TEST_F(EteItMarkers, ShapesFollowTheSizes) {
  T_kv_EteItMarker* cross = Add(1, First, TPoint3(), 4, 2);
  T_kv_EteItMarker* flag = Add(2, First, TPoint3(), 4, 8);
  const auto points = [](T_kv_EteItMarker* m) {
    std::vector<TPoint3> list;
    for (int i = 0; i < m->GetPointCount(); ++i) list.push_back(m->GetPoints()->GetItem(i)->GetPoint());
    return list;
  };
  EXPECT_EQ(points(cross), (std::vector<TPoint3>{{-2, -1, 0}, {-2, 1, 0}, {2, 1, 0}, {2, -1, 0}}));
  // pole foot, pole top, upper flag corner, the notch, lower flag corner, flag end at the pole
  EXPECT_EQ(points(flag),
            (std::vector<TPoint3>{{-2, -4, 0}, {-2, 4, 0}, {2, 4, 0}, {2 - 1.4, 4 - 3, 0}, {2, -2, 0}, {-2, -2, 0}}));
  // Resizing an existing marker has to rebuild its points: width 6 moves the first corner to x =
  // -3, while y stays at -1.
  cross->SetSize(6, 2);
  EXPECT_EQ(points(cross).front(), TPoint3(-3, -1, 0));
}

// The scale applies to the position as well as to the sizes: (1, 2, 5) times (2, 3, 1) gives (2,
// 6, 5), and 4 by 6 becomes 8 by 18. Point 1 is the left top corner in both kinds, so one expected
// value serves for both.
TEST_F(EteItMarkers, ScalingMovesAndResizes) {
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    T_kv_EteItMarker* marker = Add(kind, First, TPoint3(1, 2, 5), 4, 6);
    marker->GetGraphic()->Scale(TPoint3(2, 3, 1), false);
    EXPECT_EQ(marker->GetPosition()->GetPoint(), TPoint3(2, 6, 5));
    EXPECT_DOUBLE_EQ(marker->GetSizeX(), 8);
    EXPECT_DOUBLE_EQ(marker->GetSizeY(), 18);
    // the points stay in the marker's own coordinates: half the sizes
    EXPECT_EQ(marker->GetPoints()->GetItem(1)->GetPoint(), TPoint3(-4, 9, 0));
  }
}

// The blocked path is hit on its two diagonals, not on the area between them. The off-line case
// spans x 8.8 to 9.2 and y 10.2 to 10.6: there the rising line has y of at most 9.2 and the
// falling one of at least 10.8, so both miss it.
TEST_F(EteItMarkers, BlockedPathIsHitAcrossItsDiagonals) {
  T_kv_EteItMarker* marker = Add(1, First, TPoint3(10, 10, 0), 4, 4);
  TkvGraphicObject* graphic = marker->GetGraphic();
  struct Case {
    TRect2 Rect;
    bool Inside;
    bool Hit;
  };
  // drawn corners at (8, 8) .. (12, 12); the diagonals pass (11, 11) and (11, 9)
  for (const Case& c : {Case{{10.5, 11.5, 11.5, 10.5}, false, true},  // across the rising diagonal only
                        Case{{10.5, 9.5, 11.5, 8.5}, false, true},    // across the falling one only
                        Case{{11.5, 10.5, 10.5, 11.5}, false, true},  // drawn from the other corner
                        Case{{8.8, 10.6, 9.2, 10.2}, false, false},   // inside the square, off both lines
                        Case{{7.5, 12.5, 8.5, 11.5}, false, true},    // a corner inside
                        Case{{10.5, 11.5, 11.5, 10.5}, true, false},  // containment needs the whole
                        Case{{7, 13, 13, 7}, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.Rect.X1 << "," << c.Rect.Y1 << " " << c.Inside);
    EXPECT_EQ(graphic->HitTestRect(c.Rect, c.Inside), c.Hit);
  }
}

// The marker sits on the second floor and the copy is never given a floor, so the floor it ends up
// with can only come from id_floor in the row.
TEST_F(EteItMarkers, RowsReadBackWhatTheyWrite) {
  T_kv_EteItMarker* marker = Add(2, Second, TPoint3(1.5, -2, 3), 0.8, 1.2);
  marker->SetLegend(QStringLiteral("очаг"));
  marker->GetRotation()->SetPoint(TPoint3(0, 0, 30));
  TMarkerRow row;
  marker->WriteFields(row.Fields());
  QStringList names;
  for (int i = 0; i < row.Fields()->Count(); ++i) names << row.Fields()->Fields(i)->Name();
  // The order is compared too, so adding or moving a field in WriteFields means changing this
  // list.
  EXPECT_EQ(names, (QStringList{"id", "id_floor", "type", "legend", "pos_x", "pos_y", "pos_z", "size_x", "size_y",
                                "angle_x", "angle_y", "angle_z"}));
  // Identifiers are compared in lower case because the letter case may change on the way through a
  // UUID field.
  EXPECT_EQ(row.GetString("id_floor").toLower(), Second->GetIdentifier().toLower());

  auto* copy = static_cast<T_kv_EteItMarker*>(Markers->AddItem());
  copy->LoadFrom(&row);
  EXPECT_EQ(copy->GetID().toLower(), marker->GetID().toLower());
  EXPECT_EQ(copy->GetMarkerType(), 2);
  EXPECT_EQ(copy->GetFloor(), Second);
  EXPECT_EQ(copy->GetGraphic()->GetParent(), Second->GetMarkersGroup());
  EXPECT_EQ(copy->GetLegend(), QStringLiteral("очаг"));
  EXPECT_EQ(copy->GetPosition()->GetPoint(), TPoint3(1.5, -2, 3));
  EXPECT_EQ(copy->GetRotation()->GetPoint(), TPoint3(0, 0, 30));
  EXPECT_DOUBLE_EQ(copy->GetSizeX(), 0.8);
  EXPECT_DOUBLE_EQ(copy->GetSizeY(), 1.2);
}

TEST_F(EteItMarkers, RowOfAnUnknownKindIsLeftOut) {
  T_kv_EteItMarker* kept = Add(1, First, TPoint3(1, 1, 0), 2, 2);
  TMarkerRow row;
  kept->WriteFields(row.Fields());
  row.Fields()->SetSmallInt(QStringLiteral("type"), kvInt(3));
  // A fresh id keeps this row from being a second copy of the kept marker, so the kind is the only
  // reason for it to be dropped.
  row.Fields()->SetUUID(QStringLiteral("id"), QStringLiteral("{5B0E2A8C-3C1F-4E55-9B9A-0C6A4D1E7F21}"));
  auto* unknown = static_cast<T_kv_EteItMarker*>(Markers->AddItem());
  // Loading an unknown kind is not an error. The item stays in the table without a graphic until
  // DropRowsWithoutGraphic takes it out, so that call has to follow the load.
  EXPECT_EQ(ErrorOf([&] { unknown->LoadFrom(&row); }), QStringLiteral("<no error>"));
  Markers->DropRowsWithoutGraphic();
  ASSERT_EQ(Markers->GetCount(), 1);
  EXPECT_EQ(Markers->GetMarker(0), kept);
}

TEST_F(EteItMarkers, StreamReadKeepsTheFloor) {
  T_kv_EteItMarker* source = Add(1, First, TPoint3(4, 5, 6), 2, 3);
  source->SetLegend(QStringLiteral("выход закрыт"));
  source->GetRotation()->SetPoint(TPoint3(1, 2, 45));
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  source->SaveToStream(&buffer);
  // Writing leaves the buffer at its end, so it must be rewound before the read.
  buffer.seek(0);
  // The target differs from the source in kind, floor and sizes. Everything but the floor must be
  // overwritten, and after the change from kind 2 to 1 the graphic must still hang in the second
  // floor's group.
  T_kv_EteItMarker* target = Add(2, Second, TPoint3(), 1, 1);
  target->LoadFromStream(&buffer);
  EXPECT_EQ(target->GetFloor(), Second);
  EXPECT_EQ(target->GetGraphic()->GetParent(), Second->GetMarkersGroup());
  EXPECT_EQ(target->GetMarkerType(), 1);
  EXPECT_EQ(target->GetID(), source->GetID());
  EXPECT_EQ(target->GetLegend(), source->GetLegend());
  EXPECT_DOUBLE_EQ(target->GetSizeX(), 2);
  EXPECT_DOUBLE_EQ(target->GetSizeY(), 3);
  EXPECT_EQ(target->GetPosition()->GetPoint(), TPoint3(4, 5, 6));
  EXPECT_EQ(target->GetRotation()->GetPoint(), TPoint3(1, 2, 45));
  EXPECT_FALSE(target->HasState(TkvDBItem::isModified));
  EXPECT_FALSE(target->HasState(TkvDBItem::isNew));
  // The reader must take exactly the bytes the writer put out. In a table's stream a byte too many
  // or too few would shift the items that follow.
  EXPECT_EQ(buffer.bytesAvailable(), 0);
}

TEST_F(EteItMarkers, TableStreamRefusesCountsTheBytesCannotHold) {
  Add(1, First, TPoint3(1, 1, 0), 2, 2);
  Add(2, Second, TPoint3(2, 2, 0), 1, 3);
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  Markers->SaveToStream(&buffer);
  QByteArray bytes = buffer.data();

  auto copy = TkvTable::Create<T_kv_EteItMarkerTable>(Map);
  QBuffer good(&bytes);
  good.open(QIODevice::ReadOnly);
  copy->LoadItems(&good);
  ASSERT_EQ(copy->GetCount(), 2);
  EXPECT_EQ(copy->GetMarker(1)->GetMarkerType(), 2);

  // the count of rows sits after the table's tag and version
  const qint32 huge = 100;
  // Four bytes replace four, so the rest of the stream keeps its place. The length is passed
  // explicitly because the number 100 contains zero bytes, which would end a plain C string early.
  bytes.replace(8, 4, reinterpret_cast<const char*>(&huge), 4);
  QBuffer bad(&bytes);
  bad.open(QIODevice::ReadOnly);
  auto refused = TkvTable::Create<T_kv_EteItMarkerTable>(Map);
  EXPECT_EQ(ErrorOf([&] { refused->LoadItems(&bad); }), QStringLiteral("Ошибка чтения данных"));
  // A refused stream must not leave a partly filled table: although two complete rows are present
  // in the bytes, none may stay.
  EXPECT_EQ(refused->GetCount(), 0);
}

TEST_F(EteItMarkers, DeletingAFloorsMarkersLeavesTheOthers) {
  Add(1, First, TPoint3(), 1, 1);
  T_kv_EteItMarker* other = Add(2, Second, TPoint3(), 1, 1);
  Add(2, First, TPoint3(), 1, 1);
  DeleteFloorMarkers(Markers.get(), First);
  int live = 0;
  // Live markers are counted by state instead of relying on GetCount, so the test holds whether
  // deleted rows are removed from the table or only flagged.
  for (int i = 0; i < Markers->GetCount(); ++i)
    if (!Markers->GetMarker(i)->IsDestroyedOrDeleted()) {
      ++live;
      EXPECT_EQ(Markers->GetMarker(i), other);
    }
  EXPECT_EQ(live, 1);
}

// A corner handle dragged through the scene's handle container, as the scene window does:
// the opposite corner stays, the marker's centre and sizes follow.
class EteItMarkerHandles : public EteItMarkers {
protected:
  // The viewport and the extents share the ratio 2:1, so a scene unit measures the same in both
  // directions.
  void SetUp() override {
    EteItMarkers::SetUp();
    Scene = std::make_unique<kvtest::TQuietScene>();
    Scene->SetDC(&Surface);
    Scene->SetViewportSize(800, 400);
    Scene->SetExtents2D(40, 20);
  }
  void TearDown() override {
    // The scene goes first because its handles refer to marker graphics that the base TearDown
    // destroys.
    Scene.reset();
    EteItMarkers::TearDown();
  }
  TKvHandleContainer* Handles() { return Scene->GetHandles(); }
  // The mouse calls take no arguments, so the point and the button must be set before them. A
  // handle stays captured after the button is released, so a drag is a click, a move and a second
  // click.
  void Click(const TPoint3& at) {
    Handles()->ScenePoint = at;
    Handles()->Button = mbLeft;
    Handles()->MouseDown();
    Handles()->MouseUp();
  }

  kvtest::TQuietSurface Surface;
  std::unique_ptr<kvtest::TQuietScene> Scene;
};

// The corner at (2, 1) is dragged to (4, 3) while (-2, -1) stays. The width becomes 4 + 2 = 6, the
// height 3 + 1 = 4, and the centre moves to the middle of the new rectangle, (1, 1).
TEST_F(EteItMarkerHandles, CornerDragResizesAboutTheOppositeCorner) {
  T_kv_EteItMarker* marker = Add(1, First, TPoint3(0, 0, 0), 4, 2);
  marker->GetGraphic()->CreateHandles(Handles());
  ASSERT_EQ(Handles()->Count(), 5);
  EXPECT_NE(dynamic_cast<TKvPointHandle*>(Handles()->Handle(0)), nullptr);
  // the right top corner
  TKvEteITHandleMarkerSize* corner = nullptr;
  // Handle 0 is the point handle and the other four are the corners. The wanted corner is found by
  // the signs of its position, which works because the marker is centred on the origin, and so no
  // order among the corners is assumed.
  for (int i = 1; i < 5; ++i) {
    auto* handle = dynamic_cast<TKvEteITHandleMarkerSize*>(Handles()->Handle(i));
    ASSERT_NE(handle, nullptr);
    if (handle->GetPosition()->GetPoint().X > 0 && handle->GetPosition()->GetPoint().Y > 0) corner = handle;
  }
  ASSERT_NE(corner, nullptr);
  Click(corner->GetPosition()->GetPoint());
  ASSERT_EQ(Handles()->GetCapturedHandle(), corner);
  Handles()->ScenePoint = TPoint3(4, 3, 0);
  Handles()->MouseMove();
  Click(TPoint3(4, 3, 0));
  EXPECT_NEAR(marker->GetSizeX(), 6, 1e-9);
  EXPECT_NEAR(marker->GetSizeY(), 4, 1e-9);
  EXPECT_NEAR(marker->GetPosition()->GetPoint().X, 1, 1e-9);
  EXPECT_NEAR(marker->GetPosition()->GetPoint().Y, 1, 1e-9);
}

// Without a graphic, any error will do. With a graphic of another class, the message must name the
// class the handle needs.
TEST_F(EteItMarkerHandles, CornerOnAnotherGraphicFailsTheClassCheck) {
  auto* handle = KvNewGraphic<TKvEteITHandleMarkerSize>(Handles());
  EXPECT_NE(ErrorOf([&] { handle->ApplyRect(TRect2(0, 1, 1, 0)); }), QStringLiteral("<no error>"));
  // The line is created without an owner, so the test frees it itself.
  auto* line = KvNewGraphic<TkvPolyLine>();
  handle->SetGraphic(line);
  EXPECT_TRUE(ErrorOf([&] { handle->ApplyRect(TRect2(0, 1, 1, 0)); }).contains(QStringLiteral("TEteItMarkerGraphic")));
  TkvGraphicObject::Free(line);
}

}  // namespace kv_eteitmarkers_test
