// Floors, rooms and openings of a field-model calculation written and read back through the
// stand-in server by the program's own tables, on connections of the client role acting for
// the owner, for a user the calculation is shared with to read only, and for a stranger.

#include <gtest/gtest.h>

#include <QUuid>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "../drawing/kv_politems_testutil.h"

namespace {

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

class PolModelServer : public kvtest::DbTest {
protected:
  struct TUser {
    std::string Id;
    std::unique_ptr<TkvConnection> Connection;
  };

  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kvpoltest::EnsureFontManager();
    for (TUser* user : {&FOwner, &FReader, &FStranger}) {
      user->Id = NewId();
      user->Connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-polmodel-%1").arg(getpid()));
      user->Connection->SetSessionUser(QString::fromStdString(user->Id),
                                       QString::fromStdString(kvtest::RecordSessionKey(user->Id)));
    }
    FCalc = NewId();
    TkvQuery q(nullptr, Bound(FOwner));
    ASSERT_TRUE(q.ExecSQL(QString::fromStdString("SELECT sh_computing.fn_kv_calc_file_save('" + FOwner.Id +
                                                 "', '127.0.0.1', '" + FCalc + "', NULL, 'Поле', 3);")));
    Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + FCalc + "', '" +
           FReader.Id + "', false)");
  }
  void TearDown() override {
    for (TUser* user : {&FOwner, &FReader, &FStranger}) user->Connection.reset();
    if (FConn && !FOwner.Id.empty()) {
      for (const char* table : {"tbl_kv_layer_group", "tbl_kv_rooms", "tbl_kv_embrasure"})
        Scalar(std::string("DELETE FROM sh_computing_field.") + table + " WHERE id_calc = '" + FCalc + "'");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner.Id + "'");
    }
    kvtest::DbTest::TearDown();
  }

  // The user's connection with the calculation bound to its session, as the load and save
  // of the calculation find it.
  TkvConnection* Bound(TUser& user) {
    TkvQuery q(nullptr, user.Connection.get());
    EXPECT_TRUE(q.ExecSQL(QString::fromStdString("SELECT set_config('var.id_calc', '" + FCalc +
                                                 "', false), set_config('var.tid', '', false), "
                                                 "set_config('var.oper_ip', '127.0.0.1', false);")));
    return user.Connection.get();
  }

  static std::unique_ptr<TkvPolModel> NewModel() {
    auto model = std::make_unique<TkvPolModel>();
    model->SetVersion(1);
    return model;
  }
  static void Load(TkvPolModel* model, TkvConnection* connection) {
    TkvQuery q(nullptr, connection);
    model->LoadDrawing(&q);
  }
  static void Save(TkvPolModel* model, TkvConnection* connection) {
    TkvQuery q(nullptr, connection);
    model->SaveDrawing(&q);
  }

  // Two floors, two rooms on the first and a door between them, one outer window, with
  // every field the rows store set to something other than its default.
  static void Fill(TkvPolMap* map) {
    auto* floors = map->GetFloors();
    auto* ground = static_cast<TkvPolLayer*>(floors->AddItem());
    ground->Defaults.DefRoomHeight = 3.5;
    ground->Defaults.DefEmbrasureZ = kvDouble();
    auto* upper = static_cast<TkvPolLayer*>(floors->AddItem());
    upper->SetLevel(3.5);
    upper->SetName(QStringLiteral("Мансарда"));
    upper->Defaults.DefPlotLevel = 1.5;

    auto* rooms = map->GetRooms();
    auto* hall = static_cast<TkvPolRoom*>(rooms->AddItem());
    hall->SetOutline(kvpoltest::Rect(0, 0, 4, 5), 1);
    hall->SetHeight(3.5);
    hall->SetName(QStringLiteral("Зал 'большой'"));
    hall->SetBuild3DScript(QStringLiteral("box(1, 2, 3);"));
    auto* store = static_cast<TkvPolRoom*>(rooms->AddItem());
    store->SetOutline(kvpoltest::Rect(4, 0, 8, 5), 1);
    store->SetHeight(2.75);

    auto* openings = map->GetOpenings();
    auto* door = static_cast<TkvPolEmbrasure*>(openings->AddItem());
    door->SetOutline(kvpoltest::Rect(3.8, 1, 4.2, 2), 1);
    door->SetHeight(2.1);
    door->SetAlwaysOpen(false);
    door->SetCloseTime(120.5);
    door->SetOpeningTemperature(kvTemperatureC(300.0));
    door->SetClosingLevel(0.6);
    auto* window = static_cast<TkvPolEmbrasure*>(openings->AddItem());
    // the level of an object comes back with its outline (not stored yet): all at 0
    window->SetOutline(kvpoltest::Rect(1, -0.2, 2, 0.2), 1);
    window->SetHeight(1.2);
    window->SetWindow(true);
    map->RenumberObjects();
    map->RelinkObjects(true);
  }

public:
  TUser FOwner, FReader, FStranger;

protected:
  std::string FCalc;
};

// Rows as their fields: the table's own WriteFields, so whatever a row stores is compared.
std::vector<QStringList> RowsOf(TkvPolMapTable* table) {
  std::vector<QStringList> rows;
  for (int i = 0; i < table->GetCount(); ++i) {
    TkvDBFields fields;
    table->GetItem(i)->WriteFields(&fields);
    QStringList texts;
    for (int f = 0; f < fields.Count(); ++f)
      texts << fields[f]->Name() + "=" + (fields[f]->IsNull() ? QStringLiteral("<NULL>") : fields[f]->AsString());
    rows.push_back(texts);
  }
  return rows;
}

// What the owner saves he loads back: every stored field of every floor, room and opening
// in the order written, and the door between the two rooms it joined.
TEST_F(PolModelServer, RoundTrip) {
  auto written = NewModel();
  Fill(written->GetMap());
  Save(written.get(), Bound(FOwner));

  auto read = NewModel();
  Load(read.get(), Bound(FOwner));
  TkvPolMap* a = written->GetMap();
  TkvPolMap* b = read->GetMap();
  // loaded under the load lock: the rows' arrival asks for no new 3D model
  EXPECT_FALSE(b->GetRebuild3D());
  EXPECT_FALSE(b->IsLoadLocked());
  ASSERT_EQ(b->GetFloors()->GetCount(), 2);
  ASSERT_EQ(b->GetRooms()->GetCount(), 2);
  ASSERT_EQ(b->GetOpenings()->GetCount(), 2);
  EXPECT_EQ(RowsOf(b->GetFloors()), RowsOf(a->GetFloors()));
  EXPECT_EQ(RowsOf(b->GetRooms()), RowsOf(a->GetRooms()));
  EXPECT_EQ(RowsOf(b->GetOpenings()), RowsOf(a->GetOpenings()));
  // the door joins the rooms it joined when written
  auto* door = static_cast<TkvPolEmbrasure*>(b->GetOpenings()->GetItem(0));
  ASSERT_NE(door->GetFirstRoom(), nullptr);
  ASSERT_NE(door->GetSecondRoom(), nullptr);
  EXPECT_EQ(door->GetFirstRoom()->GetName(), QStringLiteral("Зал 'большой'"));
}

// What each user's load gets and whether his save goes through, through the program's
// tables on the client role: the owner reads and writes, the read-only sharer reads every
// row and each of his writes is refused, the stranger reads none (the drawing then has the
// one floor a calculation without floors gets) and writes nothing.
TEST_F(PolModelServer, Access) {
  {
    auto model = NewModel();
    Fill(model->GetMap());
    Save(model.get(), Bound(FOwner));
  }
  struct Case {
    const char* Who;
    TUser PolModelServer::*User;
    int Floors, Rooms, Openings;
    bool Writes;
  };
  const Case cases[] = {
      {"owner", &PolModelServer::FOwner, 2, 2, 2, true},
      {"read-only sharer", &PolModelServer::FReader, 2, 2, 2, false},
      {"stranger", &PolModelServer::FStranger, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Who);
    TUser& user = this->*c.User;
    auto model = NewModel();
    Load(model.get(), Bound(user));
    TkvPolMap* map = model->GetMap();
    EXPECT_EQ(map->GetFloors()->GetCount(), c.Floors);
    EXPECT_EQ(map->GetRooms()->GetCount(), c.Rooms);
    EXPECT_EQ(map->GetOpenings()->GetCount(), c.Openings);
    // each table on its own: none may write
    for (TkvPolMapTable* table : std::vector<TkvPolMapTable*>{map->GetFloors(), map->GetRooms(), map->GetOpenings()}) {
      if (table->GetCount() == 0) table->AddItem();
      table->SetConnection(Bound(user));
      bool refused = false;
      try {
        table->WriteItems(true, false);
      } catch (const std::exception&) {
        refused = true;
      }
      EXPECT_EQ(refused, !c.Writes) << table->metaObject()->className();
    }
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_field.tbl_kv_rooms WHERE id_calc = '" + FCalc + "'"), "2");
}

}  // namespace
