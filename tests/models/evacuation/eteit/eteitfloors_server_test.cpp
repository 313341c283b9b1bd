// Floors of the individual-flow drawing against the stand-in: saved and read back with and
// without legend and drawing, a deleted floor's delete sent before the upserts, a legend
// flag that wins over stored legend values, a drawing this build cannot read kept through
// a save, a failed row read that fails the load, and floors found while being read.

#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitlegend.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"

#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_map.h"
#include "graphics/objects/kv_legend.h"
#include "graphics/objects/kv_pictures.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

#include <QBuffer>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace eteitfloors_server_test {

// The sign's bytes as a picture: the PDF renderer is not part of the data library.
class TBytesPicture : public TkvPicture {
public:
  using TkvPicture::TkvPicture;

protected:
  // Reports a finished, synchronous load of a fixed 10 by 10 picture and leaves the stream unread,
  // so the test bytes need not be a complete PDF. The stored bytes are compared separately through
  // Bytes.
  bool LoadData(QIODevice*, bool& async) override {
    async = false;
    SetImageSize(10, 10);
    return true;
  }
  bool LoadImage() override { return true; }
};

// The id is put between single quotes in SQL text and compared as a string, hence the form without
// braces.
std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Each test works on a user and a calculation of its own. FConnection serves the code under test,
// while Scalar still runs after FConnection has been reset, so the checks and the cleanup do not
// depend on the connection being tested.
class EteItFloorsServer : public kvtest::DbTest {
protected:
  static void SetUpTestSuite() {
    // The classes have to be registered before a test creates a layer by its class name or reads a
    // stored drawing back.
    KvgRegisterEngineClasses();
    // The creator is set for the whole process, not for one test. TearDownTestSuite therefore
    // takes it out again, so that suites run later do not get this picture class.
    KvSetPictureCreator(KV_PICTURE_PDF, [] { return KvNewGraphic<TBytesPicture>(); });
  }
  static void TearDownTestSuite() { KvSetPictureCreator(KV_PICTURE_PDF, nullptr); }
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be asked for here. Leaving now keeps FUser empty, which TearDown takes as a sign that there
    // are no rows to delete.
    if (IsSkipped() || HasFatalFailure()) return;
    FUser = NewId();
    // The process id in the name keeps test programs that run at the same time apart.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-eteitfloors-%1").arg(getpid()));
    FConnection->SetSessionUser(QString::fromStdString(FUser), QString::fromStdString(kvtest::RecordSessionKey(FUser)));
    FCalc = NewId();
    TkvQuery q(nullptr, FConnection.get());
    // The calculation's record is created first, then the session variables are set. The last
    // argument of set_config is false, which keeps a value for the session and not just for this
    // statement; later queries on FConnection, such as the one in ReadImages, name no calculation
    // themselves.
    ASSERT_TRUE(q.ExecSQL(QString::fromStdString(
        "SELECT sh_computing.fn_kv_calc_file_save('" + FUser + "', '127.0.0.1', '" + FCalc +
        "', NULL, 'Эвакуация', 8), set_config('var.id_calc', '" + FCalc + "', false), set_config('var.oper_id_user', '" +
        FUser + "', false), set_config('var.oper_ip', '127.0.0.1', false);")));
  }
  void TearDown() override {
    // The models hold the bare pointer given to SetConnection, so they have to go before the
    // connection does.
    FModels.clear();
    FConnection.reset();
    // Without a base connection nothing can be sent, and an empty FUser means SetUp stopped before
    // it created anything.
    if (FConn && !FUser.empty()) {
      for (const char* table : {"tbl_kv_floors_c", "tbl_calc_floors_imgs_c", "tbl_calc_imgs_floors_links_c"})
        Scalar(std::string("DELETE FROM sh_computing_ete_it.") + table + " WHERE id_calc = '" + FCalc + "'");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "'");
    }
    // The base comes last, because the deletes above still need its connection.
    kvtest::DbTest::TearDown();
  }

  // FModels owns the model, so the returned map stays valid until TearDown. Every call gives a
  // separate model of the same calculation, which lets a test save from one map and compare it
  // with what another reads.
  T_kv_EteIt_Map* NewMap() {
    FModels.push_back(std::make_unique<TkvEteItModel>());
    FModels.back()->SetID(QString::fromStdString(FCalc));
    FModels.back()->SetConnection(FConnection.get());
    return FModels.back()->Map;
  }
  TkvEteItLayer* AddFloor(T_kv_EteIt_Map* map, const QString& caption, double z, int number) {
    // The cast relies on this map creating its floors as TkvEteItLayer. The number is set
    // separately, since AddFloor takes just a caption and a height.
    auto* floor = static_cast<TkvEteItLayer*>(map->AddFloor(caption, z));
    floor->SetNumber(number);
    return floor;
  }
  // The statements SaveFloors sent, in order.
  QStringList Save(T_kv_EteIt_Map* map) {
    // A new query for each save, so that the returned list holds this save's statements alone and
    // a test can count them.
    TkvQuery q(nullptr, FConnection.get());
    map->SaveFloors(&q);
    return q.SQL();
  }
  // Loading takes two steps: LoadFloors reads the rows into a waiting list, and AttachLoadedFloors
  // makes them the floors of the map. The map is new, so whatever a test finds in it came from the
  // database.
  T_kv_EteIt_Map* Load() {
    T_kv_EteIt_Map* map = NewMap();
    TkvQuery q(nullptr, FConnection.get());
    map->LoadFloors(&q);
    map->AttachLoadedFloors();
    return map;
  }
  T_kv_EteItImage* AddImage(T_kv_EteIt_Map* map, TkvEteItLayer* floor, const QByteArray& bytes) {
    auto* image = static_cast<T_kv_EteItImage*>(map->GetImages()->AddItem());
    // The buffer ends with this function while tests ask for the bytes much later, so the import
    // has to take over the data before it returns.
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    image->GetImage()->ImportFromStream(&source, false);
    image->SetLayer(floor);
    return image;
  }
  // The images of the calculation read into the map, as a load does before the floors
  // are attached.
  void ReadImages(T_kv_EteIt_Map* map) {
    TkvQuery q(nullptr, FConnection.get());
    // A failed ASSERT leaves this helper but not the test that called it; the caller then stops at
    // its own check of the image count.
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_calc_floors_imgs_c;")));
    while (!q.Eof()) {
      TkvDBItem* row = map->GetImages()->AddItem();
      row->ReadFields(&q);
      // A row from the database must not count as new or changed. With the flags left on, the next
      // SaveToDB(false) would send it again, and the counts the tests expect would be off.
      row->SetState(TkvDBItem::isNew, false);
      row->SetState(TkvDBItem::isModified, false);
      q.Next();
    }
  }
  // Gives an empty array when the picture has no data. The stream may stand anywhere after earlier
  // use, hence the seek to the start.
  QByteArray Bytes(T_kv_EteItImage* image) {
    QIODevice* data = image->GetImage()->GetDataStream();
    if (!data) return QByteArray();
    data->seek(0);
    return data->readAll();
  }
  // The count comes back as text, so tests compare it with "2" and not with 2. Passing "true" as
  // the condition counts every row of the calculation.
  std::string Count(const std::string& table, const std::string& where) {
    return Scalar("SELECT count(*) FROM sh_computing_ete_it." + table + " WHERE id_calc = '" + FCalc + "' AND " + where);
  }
  // Changes a stored floor behind the model's back, to produce rows that the save under test would
  // not write itself. The assignment goes into the statement as it is, so the caller supplies
  // valid SQL.
  void Owner(const std::string& set, const QString& id) {
    Scalar("UPDATE sh_computing_ete_it.tbl_kv_floors_c SET " + set + " WHERE id = '" + id.toStdString() + "'");
  }

  std::string FUser, FCalc;
  std::unique_ptr<TkvConnection> FConnection;
  // Declared after FConnection and so destroyed before it, which keeps the models from outliving
  // their connection even where TearDown did not clear them.
  std::vector<std::unique_ptr<TkvEteItModel>> FModels;
};

TEST_F(EteItFloorsServer, FloorsComeBackWithAndWithoutLegendAndDrawing) {
  T_kv_EteIt_Map* map = NewMap();
  // The tests compare exact floor counts and indexes, so the map has to start without floors of
  // its own.
  map->ClearLayers();
  TkvEteItLayer* ground = AddFloor(map, QStringLiteral("Первый"), 0, 1);
  // The apostrophe checks that captions are quoted correctly in the SQL that SaveFloors builds.
  TkvEteItLayer* upper = AddFloor(map, QStringLiteral("Второй O'Neil"), 3.3, 2);
  auto* legend = KvNewGraphic<TkvLegend>(map);
  // The legend's numbers are exact in binary, so the point can be compared with == after the round
  // trip. The floor height 3.3 is not, and is compared with EXPECT_DOUBLE_EQ.
  legend->GetPosition()->SetPoint(TPoint3(12.5, -4, 0));
  legend->SetWidth(7.25);
  legend->SetRowHeight(0.75);
  upper->SetLegend(legend);
  upper->GetDrawingsGroup()->CreateObjectByClass(QString::fromUtf8(KVG_CLASS_LAYER), 1, true);
  upper->GetDrawingsGroup()->CreateObjectByClass(QString::fromUtf8(KVG_CLASS_LAYER), 1, true);
  Save(map);
  // Exactly one row may look like this, the first floor: a missing drawing and a missing legend
  // are stored as nulls with the flag off, not as empty data or zeros.
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_ete_it.tbl_kv_floors_c WHERE id_calc = '" + FCalc +
                   "' AND graphic_data IS NULL AND NOT contains_legend AND legend_x IS NULL"),
            "1");

  T_kv_EteIt_Map* read = Load();
  ASSERT_EQ(read->GetFloorCount(), 2);
  TkvEteItLayer* first = read->GetEteItFloor(0);
  TkvEteItLayer* second = read->GetEteItFloor(1);
  EXPECT_EQ(first->GetIdentifier(), ground->GetIdentifier());
  EXPECT_EQ(first->GetCaption(), QStringLiteral("Первый"));
  EXPECT_EQ(first->GetNumber(), 1);
  EXPECT_EQ(first->GetLegend(), nullptr);
  EXPECT_EQ(first->GetDrawingsGroup()->GetChildCount(), 0);
  EXPECT_EQ(second->GetIdentifier(), upper->GetIdentifier());
  EXPECT_EQ(second->GetCaption(), QStringLiteral("Второй O'Neil"));
  EXPECT_DOUBLE_EQ(second->GetZ(), 3.3);
  EXPECT_EQ(second->GetNumber(), 2);
  // A plain TkvLegend was saved, but the floor read back has to carry the legend class of this
  // map; a null here means that the wrong type was created.
  auto* readLegend = dynamic_cast<TkvEteItLegend*>(second->GetLegend());
  ASSERT_NE(readLegend, nullptr);
  EXPECT_EQ(readLegend->GetPosition()->GetPoint(), TPoint3(12.5, -4, 0));
  EXPECT_DOUBLE_EQ(readLegend->GetWidth(), 7.25);
  EXPECT_DOUBLE_EQ(readLegend->GetRowHeight(), 0.75);
  EXPECT_EQ(second->GetDrawingsGroup()->GetChildCount(), 2);
}

TEST_F(EteItFloorsServer, LegendFlagWinsOverStoredLegendValues) {
  T_kv_EteIt_Map* map = NewMap();
  map->ClearLayers();
  TkvEteItLayer* floor = AddFloor(map, QStringLiteral("Этаж"), 0, 1);
  Save(map);
  // Leaves position and sizes filled while the flag says there is no legend. A reader that went by
  // the values would build a legend at 5, 6.
  Owner("contains_legend = false, legend_x = 5, legend_y = 6, legend_width = 7, legend_row_height = 1",
        floor->GetIdentifier());
  T_kv_EteIt_Map* read = Load();
  ASSERT_EQ(read->GetFloorCount(), 1);
  EXPECT_EQ(read->GetEteItFloor(0)->GetLegend(), nullptr);
}

TEST_F(EteItFloorsServer, DeletedFloorIsDeletedBeforeTheUpserts) {
  T_kv_EteIt_Map* map = NewMap();
  map->ClearLayers();
  TkvEteItLayer* ground = AddFloor(map, QStringLiteral("Первый"), 0, 1);
  TkvEteItLayer* upper = AddFloor(map, QStringLiteral("Второй"), 3, 2);
  Save(map);
  // Copied before the delete, so the later checks do not depend on the layer object.
  const QString goneId = upper->GetIdentifier();
  map->DeleteLayer(upper);
  ASSERT_EQ(map->GetFloorCount(), 1);
  ASSERT_EQ(map->GetDeletedFloorCount(), 1);
  EXPECT_EQ(map->GetDeletedFloor(0)->GetIdentifier(), goneId);

  const QStringList sent = Save(map);
  // One delete for the floor that went and one upsert for the one that stayed. The order matters
  // as well as the count, so each place in the list is checked.
  ASSERT_EQ(sent.size(), 2);
  EXPECT_TRUE(sent[0].contains(QStringLiteral("fn_kv_floors_d")) && sent[0].contains(goneId)) << sent[0].toStdString();
  EXPECT_TRUE(sent[1].contains(QStringLiteral("fn_kv_floors_iu"))) << sent[1].toStdString();
  T_kv_EteIt_Map* read = Load();
  ASSERT_EQ(read->GetFloorCount(), 1);
  EXPECT_EQ(read->GetEteItFloor(0)->GetIdentifier(), ground->GetIdentifier());
  // Clearing the map must also forget the deleted floors, or a later save would still send deletes
  // for them.
  map->Clear();
  EXPECT_EQ(map->GetDeletedFloorCount(), 0);
}

// Mended: a drawing that cannot be read was loaded empty and erased by the next save.
TEST_F(EteItFloorsServer, UnreadableDrawingSurvivesASave) {
  T_kv_EteIt_Map* map = NewMap();
  map->ClearLayers();
  TkvEteItLayer* floor = AddFloor(map, QStringLiteral("Этаж"), 0, 1);
  Save(map);
  // The doubled backslash leaves \x00ff7e01 in the SQL, that is four bytes in hex form. They do
  // not form a drawing, and the same four are looked for after the save.
  Owner("graphic_data = '\\x00ff7e01'::bytea", floor->GetIdentifier());

  T_kv_EteIt_Map* read = nullptr;
  ASSERT_NO_THROW(read = Load());
  ASSERT_EQ(read->GetFloorCount(), 1);
  // The floor opens with an empty drawing, which looks just like a floor that never had one. The
  // save therefore cannot go by the empty group and has to keep the unread bytes.
  EXPECT_EQ(read->GetEteItFloor(0)->GetDrawingsGroup()->GetChildCount(), 0);
  Save(read);
  EXPECT_EQ(Scalar("SELECT encode(graphic_data, 'hex') FROM sh_computing_ete_it.tbl_kv_floors_c WHERE id = '" +
                   floor->GetIdentifier().toStdString() + "'"),
            "00ff7e01");

  // once drawn on, the floor stores its new drawing
  read->GetEteItFloor(0)->GetDrawingsGroup()->CreateObjectByClass(QString::fromUtf8(KVG_CLASS_LAYER), 1, true);
  // The kept bytes must give way as soon as there is something new to store. One child after the
  // next load shows that the new drawing was written and can be read.
  Save(read);
  EXPECT_EQ(Load()->GetEteItFloor(0)->GetDrawingsGroup()->GetChildCount(), 1);
}

// Mended: a failure while reading the rows left the load "successful" with no floors.
TEST_F(EteItFloorsServer, FailedRowReadFailsTheLoadAndKeepsTheFloors) {
  T_kv_EteIt_Map* map = NewMap();
  map->ClearLayers();
  TkvEteItLayer* kept = AddFloor(map, QStringLiteral("Этаж"), 0, 1);
  TkvQuery q(nullptr, FConnection.get());
  // rows without the floor columns, as a changed server view would give
  ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT 'x'::text AS other UNION ALL SELECT 'y';")));
  // Both rows lack the expected columns. The error has to reach the caller, and no half-read floor
  // may stay in the waiting list.
  EXPECT_ANY_THROW(map->ReadFloors(&q, true));
  EXPECT_EQ(map->GetReadFloorCount(), 0);
  // Attaching after the failed read must leave the map as it was: the same floor object, not a
  // copy and not an empty map.
  map->AttachLoadedFloors();
  ASSERT_EQ(map->GetFloorCount(), 1);
  EXPECT_EQ(map->GetEteItFloor(0), kept);
}

// Plots and markers read after the floors find them before they are attached.
TEST_F(EteItFloorsServer, FloorsAreFoundWhileBeingRead) {
  T_kv_EteIt_Map* map = NewMap();
  map->ClearLayers();
  AddFloor(map, QStringLiteral("Первый"), 0, 1);
  TkvEteItLayer* upper = AddFloor(map, QStringLiteral("Второй"), 3, 2);
  Save(map);

  T_kv_EteIt_Map* read = NewMap();
  TkvQuery q(nullptr, FConnection.get());
  // The floors are left waiting on purpose: AttachLoadedFloors comes later, and the lookups before
  // it must already find them.
  read->LoadFloors(&q);
  ASSERT_EQ(read->GetReadFloorCount(), 2);
  TkvPlotsMap* plots = read;
  // A null number makes the lookup go by id, and the upper-case text shows that letter case does
  // not matter there. The search by number further down passes an empty id instead.
  T_kv_PlotsLayer* byId = plots->FindLayer(kvInt(), upper->GetIdentifier().toUpper());
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(byId->GetCaption(), QStringLiteral("Второй"));
  T_kv_PlotsLayer* byNumber = plots->FindLayer(kvInt(1), QString());
  ASSERT_NE(byNumber, nullptr);
  EXPECT_EQ(byNumber->GetCaption(), QStringLiteral("Первый"));
  read->AttachLoadedFloors();
  EXPECT_EQ(read->GetFloorCount(), 2);
  // After attaching, the same search has to return the map's own floor, so that no one keeps
  // working with an object outside the map.
  EXPECT_EQ(plots->FindLayer(kvInt(), upper->GetIdentifier()), read->GetEteItFloor(1));
}

// The two pictures differ in content and length, so swapped or cut bytes show up in the
// comparison. TBytesPicture does not parse them.
const QByteArray kPdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
const QByteArray kOtherPdf = QByteArrayLiteral("%PDF-1.5\n% another picture\n%%EOF\n");

// Pictures by COPY with their further floors in the link table, read back with their
// floors, then a stored one updated without its bytes and another deleted.
TEST_F(EteItFloorsServer, ImagesRoundTripByCopyUpdateAndDelete) {
  T_kv_EteIt_Map* map = NewMap();
  map->ClearLayers();
  TkvEteItLayer* ground = AddFloor(map, QStringLiteral("1"), 0, 1);
  TkvEteItLayer* second = AddFloor(map, QStringLiteral("2"), 3, 2);
  TkvEteItLayer* third = AddFloor(map, QStringLiteral("3"), 6, 3);
  T_kv_EteItImage* plan = AddImage(map, ground, kPdf);
  plan->SetName(QStringLiteral("План O'Neil"));
  plan->GetPosition()->SetPoint(TPoint3(1, 2, 3));
  plan->GetRotation()->SetPoint(TPoint3(0, 0, 30));
  // The third floor is added before the second, so the later comparisons show that the list keeps
  // the order of adding and is not sorted by floor.
  plan->AddDrawLayer(third);
  plan->AddDrawLayer(second);
  T_kv_EteItImage* always = AddImage(map, second, kOtherPdf);
  always->SetAlwaysDraw(true);
  Save(map);
  ASSERT_NE(plan->GetID(), always->GetID());
  // Saving the floors does not write pictures. They follow in a step of their own, after the
  // floors they refer to are stored.
  EXPECT_EQ(Count("tbl_calc_floors_imgs_c", "true"), "0");
  EXPECT_EQ(map->GetImages()->SaveToDB(false), 2);
  // Both links belong to the plan. The other picture is drawn on every other floor through its
  // flag and needs no link rows for that.
  EXPECT_EQ(Count("tbl_calc_imgs_floors_links_c", "true"), "2");
  {
    TkvQuery view(nullptr, FConnection.get());
    ASSERT_TRUE(view.ExecSQL(QStringLiteral("SELECT draw_floors FROM sh_computing_ete_it.vw_calc_floors_imgs_c WHERE id = '") +
                             plan->GetID() + u'\''));
    EXPECT_EQ(view.GetString(QStringLiteral("draw_floors")),
              KvEteItFloorListText({third->GetIdentifier(), second->GetIdentifier()}));
  }
  EXPECT_FALSE(plan->HasState(TkvDBItem::isNew));
  EXPECT_FALSE(plan->HasState(TkvDBItem::isModified));
  // nothing new, nothing changed: nothing sent
  EXPECT_EQ(map->GetImages()->SaveToDB(false), 0);

  T_kv_EteIt_Map* read = NewMap();
  TkvQuery q(nullptr, FConnection.get());
  // The order is that of a real load: floors into the waiting list, then the pictures, then
  // attaching. The picture rows name their floors, which therefore have to be readable first.
  read->LoadFloors(&q);
  ReadImages(read);
  read->AttachLoadedFloors();
  ASSERT_EQ(read->GetImages()->GetCount(), 2);
  T_kv_EteItImage* readPlan = read->GetImages()->GetImage(0);
  T_kv_EteItImage* readAlways = read->GetImages()->GetImage(1);
  EXPECT_EQ(readPlan->GetID(), plan->GetID());
  EXPECT_EQ(readPlan->GetName(), QStringLiteral("План O'Neil"));
  ASSERT_NE(readPlan->GetLayer(), nullptr);
  EXPECT_EQ(readPlan->GetLayer()->GetIdentifier(), ground->GetIdentifier());
  // Compared as a pointer, since an equal id would not show that the picture hangs on the floor
  // now in the map.
  EXPECT_EQ(readPlan->GetLayer(), read->GetEteItFloor(0));
  EXPECT_EQ(readPlan->GetImage()->GetParent(), read->GetEteItFloor(0)->GetUnderlayGroup());
  EXPECT_EQ(readPlan->GetPosition()->GetPoint(), TPoint3(1, 2, 3));
  EXPECT_EQ(readPlan->GetRotation()->GetPoint(), TPoint3(0, 0, 30));
  EXPECT_EQ(readPlan->GetDrawFloorsText(), plan->GetDrawFloorsText());
  EXPECT_EQ(Bytes(readPlan), kPdf);
  EXPECT_TRUE(readAlways->GetAlwaysDraw());
  EXPECT_EQ(Bytes(readAlways), kOtherPdf);

  readAlways->SetName(QStringLiteral("Подложка"));
  // Marks the row as changed, so that a save that skips untouched rows sends it.
  readAlways->MarkModified();
  read->GetImages()->DeleteItem(readPlan, false);
  // One update and one deleted row make 2. The deleted plan has to take its two link rows along,
  // which the count of 0 below confirms.
  EXPECT_EQ(read->GetImages()->SaveToDB(false), 2);
  EXPECT_EQ(Count("tbl_calc_floors_imgs_c", "true"), "1");
  EXPECT_EQ(Count("tbl_calc_imgs_floors_links_c", "true"), "0");
  // The update leaves the picture's bytes out, so this shows that the stored ones survived a
  // change of the name.
  EXPECT_EQ(Count("tbl_calc_floors_imgs_c", "name = 'Подложка' AND bin = decode('" + kOtherPdf.toHex().toStdString() +
                                              "', 'hex')"),
            "1");
}

// Every row is copied when all are asked for; an image without a floor cannot be saved.
TEST_F(EteItFloorsServer, AllImagesCopiedAndNoneWithoutFloor) {
  T_kv_EteIt_Map* map = NewMap();
  map->ClearLayers();
  TkvEteItLayer* ground = AddFloor(map, QStringLiteral("1"), 0, 1);
  T_kv_EteItImage* image = AddImage(map, ground, kPdf);
  EXPECT_TRUE(image->CanSave());
  // Only the floor is taken away, so the change in CanSave is due to it alone. It is given back
  // before the save.
  image->SetLayer(nullptr);
  EXPECT_FALSE(image->CanSave());
  image->SetLayer(ground);
  Save(map);
  EXPECT_EQ(map->GetImages()->SaveToDB(true), 1);
  // Removes the rows without telling the model, which still takes its picture for stored. This
  // resembles a database that lost what had been sent.
  Scalar("DELETE FROM sh_computing_ete_it.tbl_calc_floors_imgs_c WHERE id_calc = '" + FCalc + "'");
  // a full save after a failed one: every row new again, bytes included
  map->GetImages()->MarkAllNew();
  EXPECT_EQ(map->GetImages()->SaveToDB(true), 1);
  EXPECT_EQ(Count("tbl_calc_floors_imgs_c", "bin IS NOT NULL AND ext = 'pdf'"), "1");
}

}  // namespace eteitfloors_server_test
