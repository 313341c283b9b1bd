// The field-model calculation's own load and save against the stand-in: a drawing of two
// floors with rooms, doors, a window and labels written in its order inside one
// transaction and read back into a new drawing; a save that fails late leaves nothing;
// the same save and load on the calculation's own thread, whose handle is a fresh one.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calc/kv_calcthread.h"
#include "core/kv_mainthread.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_pollabels.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsolid.h"
#include "kv_polcalc_server_testutil.h"
#include "support/kv_statement_log.h"

namespace polmodel_save_test {

using kvpoltest::FirstPositions;
using kvpoltest::NewId;
using kvpoltest::Num;
using kvpoltest::PointsText;
using kvpoltest::PointText;
using kvpoltest::Rect;
using kvpoltest::RowText;

// The drawing's server tables and the order their rows were written in.
struct TStoredTable {
  const char* Name;
  const char* Order;
};
const TStoredTable kStoredTables[] = {
    {"tbl_kv_layer_group", "ord"},
    {"tbl_kv_rooms", "ord"},
    {"tbl_kv_embrasure", "ord"},
    {"tbl_vertex_c", "i_id"},
    {"tbl_triangle_c", "i_id"},
    {"tbl_faces_c", "i_id"},
    {"tbl_faces_vertices_c", "id_faces, ordinal_number"},
    {"tbl_rooms_vertices_2d_c", "ord"},
    {"tbl_rooms_triangles_c", "ord"},
    {"tbl_rooms_faces_c", "ord"},
    {"tbl_embrasures_vertices_2d_c", "ord"},
    {"tbl_embrasure_triangles_c", "ord"},
    {"tbl_embrasure_faces_c", "ord"},
    {"tbl_kv_calc_labels", "ord"},
};


TkvPolText* LabelOf(TkvPolDBGItem* row) {
  auto* graphic = dynamic_cast<TkvPolGraphic2D*>(row->GetGraphic());
  return graphic ? graphic->GetLabel() : nullptr;
}

// What a user sees of the drawing and what it stores, one line a fact: rows as written,
// outlines, door leaves, the rooms an opening joins, every outline link with its vertex's
// point, and the stored labels with their place and angle.
QStringList Describe(TkvPolMap* map) {
  QStringList lines;
  for (int i = 0; i < map->GetFloors()->GetCount(); ++i) lines << "floor " + RowText(map->GetFloors()->GetItem(i));
  TkvPolVertexTable* vertices = map->GetVertexTable();
  for (TkvPolMapTable* table : std::vector<TkvPolMapTable*>{map->GetRooms(), map->GetOpenings()}) {
    for (int i = 0; i < table->GetCount(); ++i) {
      auto* row = static_cast<TkvPolDBGItem*>(table->GetItem(i));
      lines << "row " + RowText(row);
      lines << "outline " + PointsText(row->GetGraphic());
      if (auto* opening = dynamic_cast<TkvPolEmbrasure*>(row)) {
        lines << "door " + PointsText(opening->GetDoorSymbol());
        lines << "joins " + (opening->GetFirstRoom() ? opening->GetFirstRoom()->GetName() : QString()) + " / " +
                     (opening->GetSecondRoom() ? opening->GetSecondRoom()->GetName() : QString());
      }
    }
    TkvPolVertexLinkTable* links = table->GetVertexLinks();
    for (int i = 0; links && i < links->Count(); ++i) {
      TkvPolDBLink* link = links->Get(i);
      TkvPolDBVertex* vertex = vertices->FindVertexByText(link->PrimitiveIndex, link->PrimitiveID);
      lines << QStringLiteral("link %1 #%2 %3").arg(link->ObjectID).arg(link->Ordinal).arg(PointText(vertex->GetPoint()));
    }
  }
  for (TkvPolText* label : map->GetLabels().Alive())
    lines << QStringLiteral("label %1 type %2 at %3 angle %4")
                 .arg(label->ObjectID)
                 .arg(label->ObjectType)
                 .arg(PointText(label->NeedPosition()->GetPoint()))
                 .arg(Num(label->GetRotation() ? label->GetRotation()->GetPoint().Z : 0));
  return lines;
}

std::vector<const char*> TableNames() {
  std::vector<const char*> names;
  for (const TStoredTable& table : kStoredTables) names.push_back(table.Name);
  return names;
}

class PolModelSave : public kvpoltest::PolCalcServer {
protected:
  PolModelSave() : PolCalcServer(TableNames()) {}

  void TearDown() override {
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    PolCalcServer::TearDown();
    SetNewGUIDTextSource(nullptr);
  }

  std::unique_ptr<TkvPolModel> NewModel(TkvConnection* connection) {
    auto model = PolCalcServer::NewModel(connection);
    model->SetFlameHeight(2.0);
    return model;
  }

  static TkvPolDBGItem* AddObject(TkvPolMap* map, const char* key, const std::vector<TPoint3>& outline, double height) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(map->CreateObject(desc));
    auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
    EXPECT_NE(row, nullptr) << key;
    if (!row) return nullptr;
    row->SetOutline(outline, 1);
    static_cast<TkvPolVolume*>(row)->SetHeight(height);
    return row;
  }
  static void Place(TkvPolDBGItem* row, const TPoint3& at, double angle) {
    TkvPolText* label = LabelOf(row);
    label->SetFollowsObject(false);
    label->NeedPosition()->SetPoint(at);
    label->NeedRotation()->SetPoint(TPoint3(0, 0, angle));
  }

  // Two floors; below, a hall and a store joined by a door with the hall's window
  // outside; above, an attic and a loft joined by a door. The hall's label is placed, the
  // store's placed and turned, the attic's follows its room (not stored).
  static void Fill(TkvPolMap* map) {
    auto* floors = map->GetFloors();
    floors->AddItem();
    auto* upper = static_cast<TkvPolLayer*>(floors->AddItem());
    upper->SetLevel(3.5);
    upper->SetName(QStringLiteral("Мансарда"));
    TkvPolDBGItem* hall = AddObject(map, "PolRoom", Rect(0, 0, 4, 5), 3.5);
    hall->SetName(QStringLiteral("Зал"));
    TkvPolDBGItem* store = AddObject(map, "PolRoom", Rect(4, 0, 8, 5), 3.5);
    store->SetName(QStringLiteral("Склад"));
    TkvPolDBGItem* attic = AddObject(map, "PolRoom", Rect(0, 0, 8, 5, 3.5), 2.75);
    attic->SetName(QStringLiteral("Чердак"));
    AddObject(map, "PolRoom", Rect(8, 0, 10, 5, 3.5), 2.75)->SetName(QStringLiteral("Антресоль"));
    auto* door = static_cast<TkvPolEmbrasure*>(AddObject(map, "PolEmbrasure", Rect(3.8, 1, 4.2, 2), 2.1));
    door->SetAlwaysOpen(false);
    door->SetCloseTime(120.5);
    auto* window = static_cast<TkvPolEmbrasure*>(AddObject(map, "PolEmbrasure", Rect(1, -0.2, 2, 0.2, 1), 1.2));
    window->SetWindow(true);
    auto* upperDoor = static_cast<TkvPolEmbrasure*>(AddObject(map, "PolEmbrasure", Rect(7.8, 2, 8.2, 3, 3.5), 2));
    upperDoor->SetAlwaysOpen(false);
    Place(hall, TPoint3(1, 1, 0), 0);
    Place(store, TPoint3(6.25, 2.5, 0), 0.5);
    (void)attic;
  }

  // Every row of the calculation the drawing's tables hold, in the order written, without
  // the server's own columns.
  std::string Stored() {
    std::string text;
    for (const TStoredTable& table : kStoredTables)
      text += std::string(table.Name) + ":\n" +
              Scalar(std::string("SELECT coalesce(string_agg((to_jsonb(t) - 'ord' - 'id_calc' - 'tid')::text, E'\\n' "
                                 "ORDER BY ") +
                     table.Order + "), '') FROM sh_computing_field." + table.Name + " t WHERE id_calc = '" + FCalc +
                     "' AND tid IS NULL") +
              "\n";
    return text;
  }
  static void RestartGUIDs() {
    auto next = std::make_shared<int>(0);
    SetNewGUIDTextSource(
        [next] { return QStringLiteral("00000000-0000-4000-8000-%1").arg(++*next, 12, 10, QLatin1Char('0')); });
  }
  // Every row has its id before the counter starts, so the counter numbers only the
  // collected vertices, in a drawing written and in the one read back alike.
  static void TouchIDs(TkvPolMap* map) {
    for (TkvTable* table : std::vector<TkvTable*>{map->GetFloors(), map->GetRooms(), map->GetOpenings()})
      for (int i = 0; i < table->GetCount(); ++i) table->GetItem(i)->GetID();
  }
  static void Load(TkvPolModel* model, TkvConnection* connection) {
    TkvQuery query(nullptr, connection);
    model->LoadData(&query);
  }
};

// Written in its order inside one transaction and read into a new drawing, the drawing
// gives back its outlines, links, door leaves and labels; written again, with and without
// its 2D collection made anew, it stores the very same rows.
TEST_F(PolModelSave, RoundTripInOrder) {
  auto written = NewModel(FConnection.get());
  TkvPolMap* a = written->GetMap();
  Fill(a);
  TouchIDs(a);
  ASSERT_TRUE(a->GetRebuild3D());
  RestartGUIDs();
  kvtest::StatementLog log;
  Save(written.get());
  const std::vector<int> order = FirstPositions(
      log.Sql, {"BEGIN;", "fn_kv_layer_group_iu", "tbl_vertex_c", "fn_kv_rooms_iu", "tbl_rooms_vertices_2d_c",
                "fn_kv_embrasure_iu", "tbl_embrasures_vertices_2d_c", "fn_kv_calc_labels_iu", "COMMIT;"});
  for (size_t i = 0; i < order.size(); ++i) ASSERT_GE(order[i], 0) << i << "\n" << log.Sql.join("\n").toStdString();
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << log.Sql.join("\n").toStdString();
  // a new calculation has nothing stored to clear
  EXPECT_FALSE(log.Sql.join("\n").contains("fn_kv_calc_clear_d"));
  EXPECT_TRUE(log.Sql[order[0]].contains(QString::fromStdString("SET var.id_calc = '" + FCalc + "'")));
  const QStringList expected = Describe(a);
  ASSERT_EQ(a->GetLabels().Count(), 2);
  const std::string stored = Stored();

  struct Case {
    const char* Name;
    bool Rebuild;  // the 2D collection is made again before the second save
  };
  for (const Case c : {Case{"as loaded", false}, Case{"collected again", true}}) {
    SCOPED_TRACE(c.Name);
    auto read = NewModel(FConnection.get());
    Load(read.get(), FConnection.get());
    TkvPolMap* b = read->GetMap();
    EXPECT_FALSE(b->IsLoadLocked());
    EXPECT_FALSE(b->GetRebuild3D());
    EXPECT_EQ(Describe(b), expected);
    for (int i = 0; i < b->GetOpenings()->GetCount(); ++i) {
      auto* opening = static_cast<TkvPolEmbrasure*>(b->GetOpenings()->GetItem(i));
      EXPECT_EQ(opening->GetDoorSymbol() != nullptr, !opening->GetAlwaysOpen()) << i;
    }

    read->SetIsNew(false);
    if (c.Rebuild) b->Invalidate3D(true);
    RestartGUIDs();
    kvtest::StatementLog again;
    Save(read.get());
    // a stored calculation is cleared first, in the same transaction
    const std::vector<int> cleared = FirstPositions(again.Sql, {"BEGIN;", "fn_kv_calc_clear_d", "fn_kv_layer_group_iu"});
    EXPECT_EQ(cleared[0], cleared[1]);
    EXPECT_LT(cleared[1], cleared[2]);
    EXPECT_EQ(Stored(), stored);
  }
}

// A save refused at its last statement, after the 3D model's and the links' COPY streams
// went through, leaves the stored drawing as it was and no transaction open on the handle.
TEST_F(PolModelSave, FailureAfterCopiesLeavesTheServerAsItWas) {
  {
    auto model = NewModel(FConnection.get());
    Fill(model->GetMap());
    Save(model.get());
  }
  const std::string before = Stored();

  auto model = NewModel(FConnection.get());
  Load(model.get(), FConnection.get());
  model->SetIsNew(false);
  TkvPolMap* map = model->GetMap();
  // moved and built anew, so that every list is written again
  for (int i = 0; i < map->GetRooms()->GetCount(); ++i)
    kvpoltest::MoveOutline(static_cast<TkvPolDBGItem*>(map->GetRooms()->GetItem(i)), 1, 1);
  map->Invalidate3D(true);
  model->PrepareSave();
  // a label without its object: the server refuses the labels' statement, the last one
  ASSERT_FALSE(map->GetLabels().Alive().empty());
  map->GetLabels().Alive().front()->ObjectID.clear();
  kvtest::StatementLog log;
  TkvQuery query(nullptr, FConnection.get());
  EXPECT_THROW(model->SaveData(&query), std::exception);
  const std::vector<int> at =
      FirstPositions(log.Sql, {"fn_kv_calc_clear_d", "tbl_vertex_c", "tbl_rooms_vertices_2d_c",
                               "tbl_embrasures_vertices_2d_c", "fn_kv_calc_labels_iu", "ROLLBACK"});
  for (size_t i = 0; i < at.size(); ++i) ASSERT_GE(at[i], 0) << i << "\n" << log.Sql.join("\n").toStdString();
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << log.Sql.join("\n").toStdString();
  TPGHandle* handle = FConnection->FindHandle(0, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(handle->InTransaction);
  EXPECT_EQ(Stored(), before);
}

// The calculation saves and then reloads itself on its own thread, on a handle it opens
// there, with the drawing refusing any other thread than its own: every graphic step goes
// to the main thread, the statements stay on the calculation's handle and find the user.
TEST_F(PolModelSave, SaveAndReloadOnTheCalculationThread) {
  std::unique_ptr<TkvConnection> fresh = NewConnection();
  auto model = NewModel(fresh.get());
  TkvPolMap* map = model->GetMap();
  ASSERT_TRUE(map->GetThreadCheck());
  Fill(map);
  model->SetIsNew(true);
  model->SetState(csReady);
  std::vector<QString> errors;
  SetCalcErrorPresenter([&](const QString& caption, const QString& text) { errors.push_back(caption + "|" + text); });
  ASSERT_TRUE(model->ReloadAfterSave());

  model->Save(true);
  ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
  SetCalcErrorPresenter(nullptr);
  ASSERT_TRUE(errors.empty()) << errors.front().toStdString();
  // the reload replaced the drawing's rows by the stored ones
  EXPECT_EQ(model->State(), csReady);
  EXPECT_FALSE(model->IsNew());
  EXPECT_EQ(map->GetFloors()->GetCount(), 2);
  EXPECT_EQ(map->GetOpenings()->GetCount(), 3);
  EXPECT_EQ(map->GetLabels().Count(), 2);
  ASSERT_EQ(map->GetRooms()->GetCount(), 4);
  EXPECT_EQ(PointsText(static_cast<TkvPolDBGItem*>(map->GetRooms()->GetItem(2))->GetGraphic()),
            "0,0,3.5;8,0,3.5;8,5,3.5;0,5,3.5");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_field.tbl_kv_rooms WHERE id_calc = '" + FCalc + "' AND tid IS NULL"),
            "4");
  EXPECT_EQ(
      Scalar("SELECT count(*) FROM sh_computing_field.tbl_kv_calc_labels WHERE id_calc = '" + FCalc + "' AND tid IS NULL"),
      "2");
  // the graphics the load made hang in the drawing's layers
  auto* room = static_cast<TkvPolDBGItem*>(map->GetRooms()->GetItem(0));
  EXPECT_EQ(room->GetGraphic()->GetParent(), map->GetRoomsLayer());
}

// The load on the calculation's thread fills the 3D lists only while it holds the
// drawing's 3D-data lock: held by the main thread (as a paint holds it for a moment), the
// lists stay as they were until it is let go.
TEST_F(PolModelSave, LoadFillsThe3DListsUnderTheLock) {
  {
    auto model = NewModel(FConnection.get());
    Fill(model->GetMap());
    Save(model.get());
  }
  auto model = NewModel(FConnection.get());
  TkvPolMap* map = model->GetMap();
  model->Load(true);
  // the thread waits for its first hand-off until this thread serves it
  std::unique_lock<std::mutex> held(map->Get3DDataLock());
  ASSERT_TRUE(WaitServing([&] { return model->ProgressText() == QStringLiteral("Вершины"); }, 20000));
  WaitServing([] { return false; }, 300);
  EXPECT_EQ(map->GetVertexTable()->Count(), 0);
  EXPECT_EQ(TCalcThread::RunningCount(), 1);
  held.unlock();
  ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
  EXPECT_EQ(model->State(), csReady);
  EXPECT_GT(map->GetVertexTable()->Count(), 0);
  EXPECT_EQ(map->GetRooms()->GetCount(), 4);
}

// The stored labels and the clear of a stored drawing follow the calculation's file entry:
// a sharer who may only read sees the labels and may not clear, a stranger sees none and
// may not clear either, the owner's clear takes every row of the drawing.
TEST_F(PolModelSave, LabelsAndClearFollowTheFileRights) {
  {
    auto model = NewModel(FConnection.get());
    Fill(model->GetMap());
    Save(model.get());
  }
  const std::string reader = NewId(), stranger = NewId();
  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + FCalc + "', '" + reader +
         "', false)");
  struct Case {
    const char* Who;
    std::string User;
    const char* Labels;
    bool Clears;
  };
  const Case cases[] = {{"read-only sharer", reader, "2", false}, {"stranger", stranger, "0", false},
                        {"owner", FOwner, "2", true}};
  const std::string before = Stored();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Who);
    auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-polmodel-rights"));
    connection->SetSessionUser(QString::fromStdString(c.User), QString::fromStdString(kvtest::RecordSessionKey(c.User)));
    TkvQuery q(nullptr, connection.get());
    ASSERT_TRUE(q.ExecSQL(QString::fromStdString("SELECT set_config('var.id_calc', '" + FCalc +
                                                 "', false), set_config('var.oper_ip', '127.0.0.1', false);")));
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT count(*) AS n FROM sh_computing_field.vw_kv_calc_labels;")));
    EXPECT_EQ(q.GetString(QStringLiteral("n")).toStdString(), c.Labels);
    bool cleared = false;
    try {
      cleared = q.ExecSQL(QStringLiteral("SELECT sh_computing_field.fn_kv_calc_clear_d() AS n;")) &&
                q.GetString(QStringLiteral("n")).toInt() > 0;
    } catch (const std::exception&) {
    }
    EXPECT_EQ(cleared, c.Clears);
    if (!c.Clears) {
      EXPECT_EQ(Stored(), before);
    }
  }
  for (const TStoredTable& table : kStoredTables)
    EXPECT_EQ(Scalar(std::string("SELECT count(*) FROM sh_computing_field.") + table.Name + " WHERE id_calc = '" +
                     FCalc + "' AND tid IS NULL"),
              "0")
        << table.Name;
}

}  // namespace polmodel_save_test
