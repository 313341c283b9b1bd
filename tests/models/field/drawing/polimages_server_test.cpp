// Underlays against the stand-in: saved with their bytes and vertices and read back, a
// stored row updated without its bytes, the picture read from the cache while oper_date
// stays, the formats of a row, a crafted id, and no temporary file left behind.

#include "kv_polmap_testutil.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_polmap.h"

#include "core/kv_cache.h"
#include "db/kv_query.h"
#include "kv_polserver_testutil.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace polimages_server_test {

using kvpoltest::NewId;

// Runs underlays through a database connection and a file cache, checking what is stored, read
// back, cached and removed. Tests build drawings with NewMap and AddImage, write them with Save
// and read them with Load, while Owner changes stored columns behind the drawings' backs. The
// drawings share one connection and one cache, and the latest NewMap call decides whether that
// connection uses the cache.
const QByteArray kPdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
const QByteArray kOtherPdf = QByteArrayLiteral("%PDF-1.5\n% another picture\n%%EOF\n");

QByteArray Encoded(const char* format) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(qRgb(200, 40, 10));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return buffer.data();
}

// A picture without a stream gives an empty array. The rewind makes the answer independent of
// where an earlier read stopped, so a row can be asked repeatedly.
QByteArray DataOf(TkvPolImage* row) {
  QIODevice* data = row->GetImage()->GetDataStream();
  if (!data) return QByteArray();
  data->seek(0);
  return data->readAll();
}

using TMapPtr = std::unique_ptr<TkvPolMap, kvpoltest::TFreeMap>;

class PolImagesServer : public kvpoltest::PolCalcFileServer {
protected:
  PolImagesServer() : PolCalcFileServer({"tbl_kv_calc_imgs", "tbl_vertex_c"}, true) {}

  static void SetUpTestSuite() { kvpoltest::EnsureFontManager(); }
  void SetUp() override {
    PolCalcFileServer::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before the rest runs.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FCacheDir.isValid());
    FCache.SetWorkPath(FCacheDir.path());
    ASSERT_TRUE(FCache.Enabled());
  }
  void TearDown() override {
    // The tables of these drawings hold raw pointers to FConnection. As members they would
    // otherwise live on past the base TearDown.
    FMaps.clear();
    PolCalcFileServer::TearDown();
  }

  // The cache is set on the shared connection, so this call also switches it for drawings made
  // earlier in the test. FMaps owns the result, and the pointer stays valid until TearDown.
  TkvPolMap* NewMap(bool cached) {
    FConnection->SetCache(cached ? &FCache : nullptr);
    FMaps.emplace_back(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_computing_field")));
    TkvPolMap* map = FMaps.back().get();
    map->GetImages()->SetConnection(FConnection.get());
    map->GetFloors()->SetConnection(FConnection.get());
    map->GetVertexTable()->Connection = FConnection.get();
    return map;
  }
  // The source buffer lives only for this call, so later reads of the picture cannot rely on it.
  TkvPolImage* AddImage(TkvPolMap* map, const QByteArray& bytes) {
    auto* row = static_cast<TkvPolImage*>(map->GetImages()->AddItem());
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    row->GetImage()->ImportFromStream(&source, true);
    return row;
  }
  // The drawing's vertices and underlays, as a save writes them.
  void Save(TkvPolMap* map) {
    // Collecting gives each underlay its vertices and their ids, so it comes before both writes.
    // The vertices are then saved ahead of the rows that name them, all in one transaction.
    map->CollectImageLinks();
    TkvQuery q(nullptr, FConnection.get());
    q.ExecSQL(QStringLiteral("BEGIN;"));
    map->GetVertexTable()->Save();
    map->GetImages()->WriteItems(true, false);
    q.ExecSQL(QStringLiteral("COMMIT;"));
  }
  // A drawing loaded as the model does: floors, vertices, then underlays.
  TkvPolMap* Load(bool cached, const std::vector<QString>& floorIds = {}) {
    TkvPolMap* map = NewMap(cached);
    // Stored underlays name their floors by id, so the floors must exist with those ids before the
    // underlays load. The vertices come first for the same reason.
    for (const QString& id : floorIds) map->GetFloors()->AddItem()->SetID(id);
    map->GetVertexTable()->Load();
    map->GetImages()->Load();
    return map;
  }
  TkvPolImage* Row(TkvPolMap* map, int index) { return static_cast<TkvPolImage*>(map->GetImages()->GetItem(index)); }
  // The set text enters the statement as it stands, so callers supply their own quotes and
  // decode() calls. Changing one column this way lets bytes, ext and oper_date vary separately.
  void Owner(const std::string& set, const QString& id) {
    Scalar("UPDATE sh_computing_field.tbl_kv_calc_imgs SET " + set + " WHERE id = '" + id.toStdString() + "'");
  }
  // A stored underlay with these bytes; its id.
  QString Stored(const QByteArray& bytes) {
    // Saving with the cache off leaves the first cached load to fetch the row from the server. The
    // row is saved as a PDF and its bytes are then swapped in place, so ext keeps the saved value
    // until a test changes it.
    TkvPolMap* map = NewMap(false);
    TkvPolImage* row = AddImage(map, kPdf);
    Save(map);
    Owner("bin = decode('" + bytes.toHex().toStdString() + "', 'hex')", row->GetID());
    return row->GetID();
  }

  // Members are destroyed in reverse order: drawings, then the cache, then the directory the cache
  // works in.
  QTemporaryDir FCacheDir;
  T_kv_Cache FCache;
  std::vector<TMapPtr> FMaps;
};

TEST_F(PolImagesServer, UnderlaysComeBackWithBytesPointsAndFloors) {
  const QString ground = QString::fromStdString(NewId()), upper = QString::fromStdString(NewId());
  TkvPolMap* map = NewMap(false);
  for (const QString& id : {ground, upper}) map->GetFloors()->AddItem()->SetID(id);
  TkvPolImage* plan = AddImage(map, kPdf);
  plan->SetName(QStringLiteral("План 1 этажа"));
  plan->SetImageSizeX(40);
  // 25.5 and the 0.25 below are exact in binary, which lets the values read back be compared
  // without a tolerance.
  plan->SetImageSizeY(25.5);
  plan->GetPosition()->SetPoint(TPoint3(3, 4, 3));
  plan->GetRotation()->SetPoint(TPoint3(0, 0, 0.25));
  plan->SetAlwaysDraw(true);
  // Item 1 is the floor with the id upper, since ground was added first.
  plan->AddFloor(static_cast<TkvPolLayer*>(map->GetFloors()->GetItem(1)));
  TkvPolImage* scan = AddImage(map, kOtherPdf);
  Save(map);
  const QString planID = plan->GetID();
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_field.tbl_kv_calc_imgs WHERE id_calc = '" + FCalc +
                   "' AND length(bin) > 0 AND ext = 'pdf'"),
            "2");

  // The third floor has a fresh id that no underlay lists, and it must not appear among the plan's
  // floors.
  TkvPolMap* loaded = Load(false, {ground, upper, QString::fromStdString(NewId())});
  ASSERT_EQ(loaded->GetImages()->GetCount(), 2);
  TkvPolImage* back = Row(loaded, 0);
  EXPECT_EQ(back->GetID(), planID);
  EXPECT_EQ(back->GetName(), plan->GetName());
  EXPECT_EQ(back->GetSizeX(), 40);
  EXPECT_EQ(back->GetSizeY(), 25.5);
  EXPECT_EQ(back->GetPosition()->GetPoint(), TPoint3(3, 4, 3));
  EXPECT_EQ(back->GetRotation()->GetPoint(), TPoint3(0, 0, 0.25));
  EXPECT_TRUE(back->GetAlwaysDraw());
  ASSERT_EQ(back->GetFloors().size(), 1u);
  EXPECT_EQ(back->GetFloors()[0]->GetID(), upper);
  EXPECT_EQ(back->GetImage()->GetExt(), "pdf");
  EXPECT_EQ(DataOf(back), kPdf);
  EXPECT_EQ(DataOf(Row(loaded, 1)), kOtherPdf);
  EXPECT_FALSE(Row(loaded, 1)->GetAlwaysDraw());
  EXPECT_TRUE(Row(loaded, 1)->GetFloors().empty());
  (void)scan;

  // a stored row written again without its bytes keeps the server's picture
  back->SetName(QStringLiteral("Переименована"));
  // Neither new nor replaced means the row is written without picture bytes. Only the underlays
  // are written here; Save would also collect new vertices.
  back->SetState(TkvDBItem::isNew, false);
  back->SetImageChanged(false);
  TkvQuery q(nullptr, FConnection.get());
  q.ExecSQL(QStringLiteral("BEGIN;"));
  loaded->GetImages()->WriteItems(true, false);
  q.ExecSQL(QStringLiteral("COMMIT;"));
  TkvPolMap* again = Load(false);
  EXPECT_EQ(Row(again, 0)->GetName(), "Переименована");
  EXPECT_EQ(DataOf(Row(again, 0)), kPdf);
}

TEST_F(PolImagesServer, TheCachedPictureStandsWhileOperDateIsTheSame) {
  const QString id = Stored(kPdf);
  EXPECT_EQ(DataOf(Row(Load(true), 0)), kPdf);
  // other bytes under the same stamp: the cached copy is read
  Owner("bin = decode('" + kOtherPdf.toHex().toStdString() + "', 'hex')", id);
  EXPECT_EQ(DataOf(Row(Load(true), 0)), kPdf);
  // a new stamp: downloaded again
  Owner("oper_date = oper_date + interval '1 second'", id);
  EXPECT_EQ(DataOf(Row(Load(true), 0)), kOtherPdf);
  // The second read under the new stamp shows that the old cached bytes do not return.
  EXPECT_EQ(DataOf(Row(Load(true), 0)), kOtherPdf);
}

TEST_F(PolImagesServer, AnEmptyExtIsToldFromTheBytesAndOnlyPdfAndJpgLoad) {
  const QByteArray jpeg = Encoded("JPG"), png = Encoded("PNG");
  const struct {
    const char* What;
    const char* Ext;
    QByteArray Bytes;
    bool Loaded;
    // An empty column is filled in from the bytes in lower case, while a stored value keeps its
    // letters, so JPG stays JPG. A failed load leaves it empty.
    const char* LoadedExt;
  } cases[] = {
      {"png", "png", png, false, ""},
      {"empty ext, JPEG", "", jpeg, true, "jpg"},
      {"empty ext, PDF", "", kPdf, true, "pdf"},
      {"empty ext, PNG", "", png, false, ""},
      {"empty ext, no bytes", "", QByteArray(), false, ""},
      {"JPG", "JPG", jpeg, true, "JPG"},
  };
  for (const auto& c : cases) {
    const QString id = Stored(c.Bytes);
    // Decoding an empty hex text gives a zero-length value, not NULL, so the case without bytes
    // sets NULL explicitly.
    Owner(std::string("ext = '") + c.Ext + "'" + (c.Bytes.isEmpty() ? ", bin = NULL" : ""), id);
    TkvPolMap* map = NewMap(true);
    // The row starts with another picture, so a failed load must clear it and a successful one
    // must replace it.
    TkvPolImage* row = AddImage(map, kOtherPdf);
    EXPECT_EQ(row->LoadImage(id), c.Loaded) << c.What;
    EXPECT_EQ(row->GetImage()->GetExt(), c.LoadedExt) << c.What;
    QString file, stamp, type;
    // An entry under the id must exist exactly when the load succeeded; a refused picture is not
    // kept in the cache.
    EXPECT_EQ(FCache.GetEntryInfo(id, file, stamp, type), c.Loaded) << c.What;
    if (!c.Loaded) continue;
    EXPECT_EQ(DataOf(row), c.Bytes) << c.What;
  }
}

TEST_F(PolImagesServer, AFailedDownloadDropsTheCachedCopyAndThePicture) {
  const QString id = Stored(kPdf);
  // This load puts the PDF into the cache under id, which gives the later failure an entry to
  // drop.
  TkvPolImage* first = Row(Load(true), 0);
  ASSERT_EQ(DataOf(first), kPdf);
  // the server's picture becomes one no underlay can show
  Owner("bin = decode('" + Encoded("PNG").toHex().toStdString() + "', 'hex'), ext = '', oper_date = oper_date + interval '1 second'", id);
  TkvPolMap* map = NewMap(true);
  TkvPolImage* row = AddImage(map, kOtherPdf);
  EXPECT_FALSE(row->LoadImage(id));
  EXPECT_EQ(row->GetImage()->GetDataStream(), nullptr);
  QString file, stamp, type;
  EXPECT_FALSE(FCache.GetEntryInfo(id, file, stamp, type));
}

TEST_F(PolImagesServer, ACraftedIdStaysOneLiteral) {
  const QString id = Stored(kPdf);
  // Pasted between quotes, this text would end the literal, run set_config and open a new literal.
  // The false argument makes the setting last for the session, so the query below, on the same
  // connection, would read 'hit'.
  const QString crafted = id + "'; SELECT set_config('var.kv_probe', 'hit', false); SET var.id = '" + id;
  TkvPolMap* map = NewMap(false);
  TkvPolImage* row = AddImage(map, kOtherPdf);
  EXPECT_FALSE(row->LoadImage(crafted));
  TkvQuery q(nullptr, FConnection.get());
  // With true as its second argument current_setting gives NULL for an unknown name instead of an
  // error, and coalesce turns that into an empty text.
  ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT coalesce(current_setting('var.kv_probe', true), '') AS probe;")));
  EXPECT_EQ(q.GetString(QStringLiteral("probe")), QString());
  // The plain id still loads, so the refused call has left the connection usable.
  EXPECT_TRUE(row->LoadImage(id));
}

TEST_F(PolImagesServer, NoTemporaryFileOutlivesItsRow) {
  Stored(kPdf);
  TkvPolMap* map = Load(false);
  TkvPolImage* row = Row(map, 0);
  ASSERT_EQ(DataOf(row), kPdf);
  // The name is copied out first because dmFree frees the row. The two assertions after it matter
  // too: without them the last check would also pass for a file that never existed.
  const QString file = row->GetImage()->GetCachedFileName();
  ASSERT_FALSE(file.isEmpty());
  ASSERT_TRUE(QFile::exists(file));
  map->GetImages()->DeleteItemEx(row, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace polimages_server_test
