// Underlay pictures against the stand-in server: storing and confirming, the time-stamped
// load from the cache, a changed picture, a download cut off half-way, a cache entry of an
// unknown type, and ids and stamps that try to change the statement.

#include "core/kv_application.h"
#include "core/kv_cache.h"
#include "db/kv_connection.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"

#include "kv_dbimages_testutil.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace dbimages_server_test {

using kvdbimgtest::DataOf;
using kvdbimgtest::PictureBytes;

// Counts downloads; a set FailHalfway writes half of the bytes, then the read fails.
class TCountingImage : public TkvDBImage {
public:
  using TkvDBImage::TkvDBImage;
  // Zero after a successful load means that the bytes came from the cache.
  int Downloads = 0;
  bool FailHalfway = false;

protected:
  void ReadDownload(TkvQuery* query, QIODevice* target) override {
    // Counted before anything can fail, so a download that is cut off still counts as one.
    ++Downloads;
    if (!FailHalfway) return TkvDBImage::ReadDownload(query, target);
    // The whole picture is read into memory first, so that exactly half can be passed on: of 1001
    // bytes, 500 reach the target. The exception then leaves the target with an incomplete
    // picture, as a lost connection would.
    QBuffer all;
    all.open(QIODevice::ReadWrite);
    TkvDBImage::ReadDownload(query, &all);
    target->write(all.data().left(all.size() / 2));
    throw Exception(QStringLiteral("соединение прервано"));
  }
};

// Gives each test a connection with a fresh user id and a cache in its own temporary directory, so
// no cached entry carries over from one test to the next. Images and stored rows are collected
// along the way and removed in TearDown.
class DBImagesServerTest : public kvtest::DbTest {
protected:
  static void SetUpTestSuite() { KvRegisterBitmapPicture(); }
  void SetUp() override {
    DbTest::SetUp();
    // A skip in the base SetUp only leaves that function, so this one has to return by itself.
    // TearDown still runs afterwards, which is why it checks Connection for null.
    if (IsSkipped()) return;
    Connection = kvtest::MakeTestConnection(FParams, QStringLiteral("g75 images"));
    // pictures are stored for the user logged in on the connection
    const QString user = QUuid::createUuid().toString(QUuid::WithoutBraces);
    KvApplication()->SetUserId(user);
    Connection->SetSessionUser(user);
    ASSERT_TRUE(CacheDir.isValid());
    Cache.SetWorkPath(CacheDir.path());
    ASSERT_TRUE(Cache.Enabled());
    Connection->SetCache(&Cache);
  }
  void TearDown() override {
    for (TkvGraphicObject* image : FImages) TkvGraphicObject::Free(image);
    // The rows are really written to the server's table. A test that calls SaveToDB without Store
    // has to add the id to FStored itself, or its row stays behind.
    for (const QString& id : FStored)
      Scalar("DELETE FROM sh_systems.tbl_binary_c WHERE id = '" + id.toStdString() + "'");
    // Cache is declared after Connection and is destroyed before it, so the connection must let go
    // of the pointer first.
    if (Connection) Connection->SetCache(nullptr);
    if (KvApplicationIfExists()) FreeKvApplication();
    DbTest::TearDown();
  }
  // The fixture owns the image and frees it in TearDown; tests must not free it themselves.
  TCountingImage* NewImage() {
    FImages.push_back(KvNewGraphic<TCountingImage>(nullptr));
    return static_cast<TCountingImage*>(FImages.back());
  }
  // A picture imported and stored; its id.
  QString Store(const QByteArray& bytes) {
    TCountingImage* image = NewImage();
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    image->ImportFromStream(&source, true);
    QString id;
    // An empty id asks for a new row; the id it was stored under comes back in the last argument.
    image->SaveToDB(Connection.get(), QString(), id);
    FStored << id;
    return id;
  }
  // The expression goes into the statement as SQL, so callers can pass a column or a conversion
  // such as oper_date::text, which yields the stamp as the server writes it.
  std::string ServerText(const QString& id, const char* expression) {
    return Scalar(std::string("SELECT ") + expression + " FROM sh_systems.tbl_binary_c WHERE id = '" + id.toStdString() +
                  "'");
  }
  // The server's copy is changed by someone else: new bytes, new oper_date.
  void ChangeOnServer(const QString& id, const QByteArray& bytes) {
    // The stamp has to move along with the bytes: a load with a cached copy asks only whether
    // oper_date differs, so new bytes under the old stamp would go unnoticed. The ext column stays
    // as it was, so the new bytes should be of the same type.
    Scalar("UPDATE sh_systems.tbl_binary_c SET bin = decode('" + bytes.toHex().toStdString() +
           "', 'hex'), oper_date = oper_date + interval '1 second' WHERE id = '" + id.toStdString() + "'");
  }
  QString CachedStamp(const QString& id) {
    QString file, stamp, type;
    Cache.GetEntryInfo(id, file, stamp, type);
    return stamp;
  }
  QByteArray CachedBytes(const QString& id) {
    std::unique_ptr<QIODevice> stream;
    QString stamp;
    // A missing entry gives an empty array, which fails the comparison with real picture bytes.
    return Cache.OpenEntry(id, stream, stamp) ? stream->readAll() : QByteArray();
  }

  std::unique_ptr<TkvConnection> Connection;
  QTemporaryDir CacheDir;
  T_kv_Cache Cache;
  QStringList FStored;

private:
  std::vector<TkvGraphicObject*> FImages;
};

TEST_F(DBImagesServerTest, ANewPictureIsStoredUnderANewGuidAndAStoredOneOnlyConfirmed) {
  const QByteArray bytes = PictureBytes("JPG", 64, 32);
  TCountingImage* image = NewImage();
  // QBuffer takes a pointer to a non-const array; opened for reading only, it does not change the
  // bytes.
  QBuffer source(const_cast<QByteArray*>(&bytes));
  source.open(QIODevice::ReadOnly);
  image->ImportFromStream(&source, true);
  QString id;
  {
    kvtest::StatementLog log;
    image->SaveToDB(Connection.get(), QString(), id);
    // Noted before the assertions, since a failing ASSERT leaves the test and the row would not be
    // deleted.
    FStored << id;
    ASSERT_EQ(log.Sql.size(), 1);
    EXPECT_TRUE(log.Sql[0].contains(QStringLiteral("sh_systems.fn_binary_iu(")));
  }
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                  .match(id)
                  .hasMatch())
      << id.toStdString();
  EXPECT_EQ(ServerText(id, "encode(bin, 'hex')"), bytes.toHex().toStdString());
  EXPECT_EQ(ServerText(id, "ext"), "jpg");
  // Taken between the two saves: confirming must not move the stamp, or cached copies of an
  // unchanged picture would count as outdated.
  const std::string stamp = ServerText(id, "oper_date::text");

  QString again;
  {
    kvtest::StatementLog log;
    image->SaveToDB(Connection.get(), id, again);
    ASSERT_EQ(log.Sql.size(), 1);
    EXPECT_TRUE(log.Sql[0].contains(QStringLiteral("sh_systems.fn_binary_u(")));
    // If the picture were sent as hex, its first 8 bytes would appear as 16 digits in the
    // statement.
    EXPECT_FALSE(log.Sql[0].contains(QString::fromLatin1(bytes.left(8).toHex()))) << "the bytes went again";
  }
  EXPECT_EQ(again, id);
  EXPECT_EQ(ServerText(id, "oper_date::text"), stamp);
  EXPECT_EQ(ServerText(id, "encode(bin, 'hex')"), bytes.toHex().toStdString());
}

TEST_F(DBImagesServerTest, ASecondLoadReadsTheCacheAndAChangedPictureIsDownloadedAgain) {
  const QByteArray first = PictureBytes("JPG", 48, 48), second = PictureBytes("JPG", 32, 16);
  const QString id = Store(first);

  TCountingImage* a = NewImage();
  ASSERT_TRUE(a->LoadFromDBDefault(Connection.get(), id));
  // Storing left no usable copy in the cache, so the first load has to download.
  EXPECT_EQ(a->Downloads, 1);
  EXPECT_EQ(DataOf(a), first);
  EXPECT_EQ(CachedStamp(id).toStdString(), ServerText(id, "oper_date::text")) << "the server's own text";

  TCountingImage* b = NewImage();
  {
    kvtest::StatementLog log;
    ASSERT_TRUE(b->LoadFromDBDefault(Connection.get(), id));
    // A cached copy still costs one statement, the question whether the server's stamp differs.
    // With no newer row, the bytes come from the cache.
    ASSERT_EQ(log.Sql.size(), 1);
    EXPECT_TRUE(log.Sql[0].contains(QStringLiteral("oper_date != ")));
  }
  EXPECT_EQ(b->Downloads, 0);
  EXPECT_EQ(DataOf(b), first);
  EXPECT_EQ(b->GetExt(), QStringLiteral("jpg"));

  ChangeOnServer(id, second);
  TCountingImage* c = NewImage();
  ASSERT_TRUE(c->LoadFromDBDefault(Connection.get(), id));
  // The stamps now differ by one second, so the same call downloads and then replaces both the
  // cached bytes and their stamp.
  EXPECT_EQ(c->Downloads, 1);
  EXPECT_EQ(DataOf(c), second);
  EXPECT_EQ(CachedBytes(id), second);
  EXPECT_EQ(CachedStamp(id).toStdString(), ServerText(id, "oper_date::text"));
}

TEST_F(DBImagesServerTest, ADownloadCutOffHalfWayKeepsTheEarlierCachedCopy) {
  const QByteArray first = PictureBytes("JPG", 48, 48);
  const QString id = Store(first);
  ASSERT_TRUE(NewImage()->LoadFromDBDefault(Connection.get(), id));
  const QString stamp = CachedStamp(id);

  ChangeOnServer(id, PictureBytes("JPG", 32, 16));
  TCountingImage* cut = NewImage();
  cut->FailHalfway = true;
  // The exception from ReadDownload does not get out; the load answers false.
  EXPECT_FALSE(cut->LoadFromDBDefault(Connection.get(), id));
  EXPECT_EQ(cut->Downloads, 1);
  // The old stamp has to stay with the old bytes. A new stamp on them would make the next load
  // take the outdated picture for the current one.
  EXPECT_EQ(CachedStamp(id), stamp);
  EXPECT_EQ(CachedBytes(id), first);
  TCountingImage* later = NewImage();
  // Reads the cache directly, because LoadFromDBDefault would find the changed stamp and download
  // again.
  ASSERT_TRUE(later->LoadFromCache(&Cache, id, true));
  EXPECT_EQ(DataOf(later), first);
}

TEST_F(DBImagesServerTest, ACacheEntryOfAnUnknownTypeIsDroppedAndDownloaded) {
  const QByteArray bytes = PictureBytes("JPG", 40, 40);
  const QString id = Store(bytes);
  // The entry carries the server's current stamp, so only its type can get it refused. If it
  // stayed in place, the question about a newer picture would find none and nothing would be
  // downloaded.
  const QString file = Cache.GetCachedFileName(id, QStringLiteral("png"), QString::fromStdString(ServerText(id, "oper_date::text")));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(PictureBytes("PNG", 10, 10));
  }
  TCountingImage* image = NewImage();
  EXPECT_FALSE(image->LoadFromCache(&Cache, id, true));
  ASSERT_TRUE(image->LoadFromDBDefault(Connection.get(), id));
  EXPECT_EQ(image->Downloads, 1);
  EXPECT_EQ(DataOf(image), bytes);
  QString name, stamp, type;
  ASSERT_TRUE(Cache.GetEntryInfo(id, name, stamp, type));
  EXPECT_EQ(type, QStringLiteral("jpg"));
}

TEST_F(DBImagesServerTest, IdsAndStampsFromFilesStayOneLiteral) {
  // an id with a quote and a semicolon, as a crafted calculation file would give
  const QString craftedId = QStringLiteral("a'; SELECT 1; --");
  {
    kvtest::StatementLog log;
    EXPECT_ANY_THROW(NewImage()->LoadFromDBDefault(Connection.get(), craftedId));
    ASSERT_EQ(log.Sql.size(), 1);
    // No cache entry exists for this id, so the plain select is expected. The replaced text
    // includes the quotes around the placeholder, so QuoteSQLString has to supply the literal's
    // own.
    EXPECT_EQ(log.Sql[0], QString::fromUtf8(KvDBImageSqlSelect).replace(QStringLiteral("'$ITEM_ID$'"), QuoteSQLString(craftedId)));
  }
  // a stamp that would widen the condition if it were pasted in
  const QString id = Store(PictureBytes("JPG", 20, 20));
  const QString craftedStamp = QStringLiteral("2000-01-01' OR '1'='1");
  // A file under this name is all a cache entry needs: the stamp is read back from the name and
  // ends up in the statement.
  const QString file = Cache.GetCachedFileName(id, QStringLiteral("jpg"), craftedStamp);
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(PictureBytes("JPG", 10, 10));
  }
  TCountingImage* image = NewImage();
  // Started after Store, so that the statement which saved the picture is not counted.
  kvtest::StatementLog log;
  // Kept as one literal, the text is no valid time, so the comparison with oper_date raises
  // instead of matching rows.
  EXPECT_ANY_THROW(image->LoadFromDBDefault(Connection.get(), id));
  ASSERT_EQ(log.Sql.size(), 1);
  // The id is filled in first; being a GUID, it cannot contain the second placeholder.
  const QString expected = QString::fromUtf8(KvDBImageSqlSelectIfNewer)
                               .replace(QStringLiteral("'$ITEM_ID$'"), QuoteSQLString(id))
                               .replace(QStringLiteral("'$TIMESTAMP$'"), QuoteSQLString(craftedStamp));
  EXPECT_EQ(log.Sql[0], expected);
  EXPECT_EQ(image->Downloads, 0);
}

}  // namespace dbimages_server_test
