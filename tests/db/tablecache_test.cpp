// Tables kept outside the server: the byte form of a table stream, its rejection of
// damaged input, the XML cache file and when a load trusts it.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

#include "core/kv_streamio.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_table.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"

namespace tablecache_test {

// Size travels only in the binary stream. ReadFields and WriteFields leave it out, so a row read
// from XML, the cache file or the server keeps Size at 0, and tests on those paths can compare
// only the id and Name.
class CacheTestRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  int Size = 0;
  // Both columns are required. An item without a name makes the read fail with an unknown-field
  // message instead of giving an empty Name, and the broken-XML and broken-cache tests rely on
  // that failure.
  void ReadFields(TkvDataSet* dataSet) override {
    SetID(dataSet->GetString(QStringLiteral("id")));
    Name = dataSet->GetString(QStringLiteral("name"));
  }
  void WriteFields(TkvDBFields* fields) override {
    fields->SetText(QStringLiteral("id"), GetID());
    fields->SetText(QStringLiteral("name"), Name);
  }
  // The base part goes first, then Name, then Size. LoadFromStream must read in exactly this
  // order, because the bytes carry no field names by which a reader could find its place again.
  void SaveToStream(QIODevice* stream) override {
    TkvDBItem::SaveToStream(stream);
    TkvStreamIO io(stream);
    io.WriteText(Name);
    io.WriteInt32(Size);
  }
  void LoadFromStream(QIODevice* stream) override {
    TkvDBItem::LoadFromStream(stream);
    TkvStreamIO io(stream);
    Name = io.ReadText();
    Size = io.ReadInt32();
  }
};

// The cast is unchecked, so it may be used only on rows of tables built with the CacheTestRow
// factory, not on the plain TkvDBItem rows of ReadOnlyRowBasePartIsByteExact.
CacheTestRow* RowOf(TkvDBItem* item) { return static_cast<CacheTestRow*>(item); }

// Options are bit numbers, so toVirtual has to be shifted into place before it is added to the
// defaults. The row class is passed as a factory function, which lets one test ask for plain base
// rows.
std::unique_ptr<TkvTable> MemoryTable(TkvDBItemClass rowClass = &kvMakeDBItem<CacheTestRow>) {
  return TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual), rowClass);
}

QByteArray StreamOf(TkvTable* table) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  table->SaveToStream(&buffer);
  return buffer.data();
}

void AddRow(TkvTable* table, const QString& id, const QString& name, int size) {
  auto* row = RowOf(table->AddItem());
  row->SetID(id);
  row->Name = name;
  row->Size = size;
}

const QByteArray kHeaderOneRow = QByteArray::fromHex("facbffaa0100000001000000");
const QByteArray kReadOnlyAbc = QByteArray::fromHex("0000607ff95fe541010300000003000000610062006300");

TEST(TableStream, EmptyTableIsTwelveBytes) {
  auto table = MemoryTable();
  EXPECT_EQ(StreamOf(table.get()), QByteArray::fromHex("facbffaa0100000000000000"));
}

// Uses the base row class so that no Name or Size bytes follow the base part. The whole stream is
// then the 12-byte header plus 23 bytes of row, 35 in total, and any change to the stored layout
// shows up here.
TEST(TableStream, ReadOnlyRowBasePartIsByteExact) {
  auto table = MemoryTable(&kvMakeDBItem<TkvDBItem>);
  TkvDBItem* row = table->AddItem();
  row->SetID(QStringLiteral("abc"));
  row->SetState(TkvDBItem::isReadOnly, true);
  ASSERT_EQ(kReadOnlyAbc.size(), 23);
  EXPECT_EQ(StreamOf(table.get()), kHeaderOneRow + kReadOnlyAbc);
}

TEST(TableStream, RoundTripKeepsOrderAndFieldsAndMarksRowsStored) {
  auto source = MemoryTable();
  AddRow(source.get(), QStringLiteral("b"), QStringLiteral("Второй"), 7);
  // A null name and a negative size are the edge values of the two extra fields. The second row is
  // also the read-only one, so a flag applied to the wrong row would be noticed.
  AddRow(source.get(), QStringLiteral("a"), QString(), -1);
  source->GetItem(1)->SetState(TkvDBItem::isReadOnly, true);
  const QByteArray bytes = StreamOf(source.get());

  auto target = MemoryTable();
  // This row must be gone after the load: LoadFromStream replaces the contents, while
  // AppendFromStream keeps them.
  AddRow(target.get(), QStringLiteral("old"), QStringLiteral("x"), 0);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  target->LoadFromStream(&buffer);
  ASSERT_EQ(target->GetCount(), 2);
  EXPECT_EQ(target->GetItem(0)->GetID(), QStringLiteral("b"));
  EXPECT_EQ(RowOf(target->GetItem(0))->Name, QStringLiteral("Второй"));
  EXPECT_EQ(RowOf(target->GetItem(0))->Size, 7);
  EXPECT_EQ(RowOf(target->GetItem(1))->Size, -1);
  EXPECT_TRUE(target->GetItem(1)->HasState(TkvDBItem::isReadOnly));
  EXPECT_FALSE(target->GetItem(0)->HasState(TkvDBItem::isReadOnly));
  // Rows that come from a stream count as stored, although AddRow made the source rows through
  // AddItem. If they kept isNew or isModified, a loaded table would look full of unsaved edits.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(target->GetItem(i)->HasState(TkvDBItem::isNew));
    EXPECT_FALSE(target->GetItem(i)->HasState(TkvDBItem::isModified));
  }
  // Saving the loaded table again must give the same bytes, which also covers what the field
  // checks above leave out, such as the null name of the second row.
  EXPECT_EQ(StreamOf(target.get()), bytes);
  EXPECT_EQ(target->Current(), target->GetItem(0));
}

TEST(TableStream, DamagedStreamsAreRejectedAndAddNoRows) {
  auto source = MemoryTable();
  AddRow(source.get(), QStringLiteral("r1"), QStringLiteral("n"), 1);
  AddRow(source.get(), QStringLiteral("r2"), QStringLiteral("m"), 2);
  const QByteArray good = StreamOf(source.get());
  const QString readError = QStringLiteral("Ошибка чтения данных");
  QByteArray hugeCount = good;
  // The count sits in the last four header bytes, at offset 8, lowest byte first. These bytes make
  // it 2147483647, so the reader has to fail with a read error when the data runs out. Four ff
  // bytes make it -1, which is refused as bad table data instead.
  hugeCount.replace(8, 4, QByteArray::fromHex("ffffff7f"));
  QByteArray negativeCount = good;
  negativeCount.replace(8, 4, QByteArray::fromHex("ffffffff"));
  QByteArray badTag = good;
  badTag[12 + 7] = 0x42;
  QByteArray secondTagBad = good;
  // The row tag ends at offset 7, the id's text mark is at 9 and its length at 13, so its
  // characters start at 17. "r1" takes 4 bytes and ends at 21, Name takes 4 + 4 + 2 and ends at
  // 31, and Size takes 4 and ends at 35. The second row's tag therefore ends at 12 + 35 + 7.
  secondTagBad[12 + 35 + 7] = 0x00;  // the first row takes 35 bytes
  QByteArray badMark = good;
  badMark[12 + 9] = 4;
  QByteArray hugeText = good;
  hugeText.replace(12 + 13, 4, QByteArray::fromHex("ffffff7f"));
  const struct {
    const char* Name;
    QByteArray Data;
    QString Message;
  } cases[] = {
      {"short header", good.left(11), readError},
      {"magic", QByteArray::fromHex("fbcbffaa").append(good.mid(4)), QStringLiteral("Ошибочные данные таблицы.")},
      {"version 2", QByteArray(good).replace(4, 1, "\x02"), QStringLiteral("Версия данных таблицы не поддерживается.")},
      {"negative count", negativeCount, QStringLiteral("Ошибочные данные таблицы.")},
      {"count beyond data", hugeCount, readError},
      {"item tag", badTag, QStringLiteral("Ошибочные данные элемента.")},
      {"second row tag", secondTagBad, QStringLiteral("Ошибочные данные элемента.")},
      {"text mark", badMark, readError},
      {"text length beyond data", hugeText, readError},
      {"cut in second row", good.left(good.size() - 3), readError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto table = MemoryTable();
    AddRow(table.get(), QStringLiteral("kept"), QString(), 0);
    QBuffer buffer;
    buffer.setData(c.Data);
    buffer.open(QIODevice::ReadOnly);
    // Append must be all or nothing. Where the damage lies in the second row, the first has
    // already been read correctly, yet it must not stay in the table beside the kept row.
    EXPECT_EQ(kvtest::ErrorOf([&] { table->AppendFromStream(&buffer); }), c.Message);
    ASSERT_EQ(table->GetCount(), 1);
    EXPECT_EQ(table->GetItem(0)->GetID(), QStringLiteral("kept"));
    buffer.seek(0);
    EXPECT_EQ(kvtest::ErrorOf([&] { table->LoadFromStream(&buffer); }), c.Message);
    // LoadFromStream drops the old contents even when the new data turns out to be bad, so the
    // table ends up empty and does not fall back to the kept row.
    EXPECT_EQ(table->GetCount(), 0);
  }
}

TEST(TableStream, AppendKeepsExistingRowsAndSaveToFileReplacesTheFile) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("rows.bin"));
  {
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old file is longer than the new contents, which are 12 + 33 = 45 bytes for this one row.
    // Overwriting without truncating would leave 55 bytes of x at the end, and the readAll
    // comparison would fail.
    old.write(QByteArray(100, 'x'));
  }
  auto source = MemoryTable();
  AddRow(source.get(), QStringLiteral("z"), QStringLiteral("n"), 3);
  source->SaveToFile(name);
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), StreamOf(source.get()));
  file.seek(0);
  auto target = MemoryTable();
  AddRow(target.get(), QStringLiteral("first"), QString(), 0);
  target->AppendFromStream(&file);
  ASSERT_EQ(target->GetCount(), 2);
  EXPECT_EQ(target->GetItem(1)->GetID(), QStringLiteral("z"));
  // An appended row has to belong to the target's own collection and table, since later deletes
  // and notifications go through them.
  EXPECT_EQ(target->GetItem(1)->Collection(), target->Items());
  EXPECT_EQ(target->GetItem(1)->GetTable(), target.get());
  // Saving must leave nothing beside the target, such as a temporary or backup file.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(TableXMLForm, CacheFormHasRootModifiedAndOneItemPerRow) {
  auto table = MemoryTable();
  QBuffer empty;
  empty.open(QIODevice::WriteOnly);
  table->SaveToXMLStream(&empty);
  // A table without rows writes no XML at all, not even an empty root element.
  EXPECT_TRUE(empty.data().isEmpty());

  AddRow(table.get(), QStringLiteral("1"), QStringLiteral("Один & два"), 0);
  AddRow(table.get(), QStringLiteral("2"), QString(), 0);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  table->SaveToXMLStream(&buffer);
  TkvXMLDocument document;
  ASSERT_TRUE(document.LoadFromString(QString::fromUtf8(buffer.data())));
  TkvXMLNode* root = document.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), QStringLiteral("RudodedTable"));
  EXPECT_EQ(root->GetAttributeValue(QStringLiteral("Modified")), QStringLiteral("0"));
  ASSERT_EQ(root->GetChildCount(), 2);
  EXPECT_EQ(root->GetChild(0)->Name(), QStringLiteral("Item"));
  EXPECT_EQ(root->GetChild(0)->GetChildText(QStringLiteral("name")), QStringLiteral("Один & два"));
  EXPECT_EQ(root->GetChild(1)->GetChild(0)->Name(), QStringLiteral("id"));
  // An empty name must still get its own element. ReadFields fails when the field is absent, so
  // leaving out empty values would make the saved form unreadable.
  ASSERT_NE(root->GetChild(1)->FindChild(QStringLiteral("name"), true), nullptr);
  EXPECT_TRUE(root->GetChild(1)->GetChildText(QStringLiteral("name")).isEmpty());

  // the XML form reads back into a table
  auto copy = MemoryTable();
  // The buffer was open for writing only. Reopening it for reading also puts the position back at
  // the start.
  buffer.close();
  buffer.open(QIODevice::ReadOnly);
  copy->LoadFromXMLStream(&buffer);
  EXPECT_TRUE(copy->GetActive());
  ASSERT_EQ(copy->GetCount(), 2);
  EXPECT_EQ(RowOf(copy->GetItem(0))->Name, QStringLiteral("Один & два"));
  EXPECT_FALSE(copy->GetItem(0)->HasState(TkvDBItem::isModified));

  // a row that cannot read itself leaves no part of the table behind
  TkvXMLDocument broken;
  // The first item is complete and the second has no name, so the read fails with one good row
  // already taken. Neither that row nor the two rows copy held before may remain, and the table
  // must not stay active.
  ASSERT_TRUE(broken.LoadFromString(
      QStringLiteral("<RudodedTable><Item><id>1</id><name>a</name></Item><Item><id>2</id></Item></RudodedTable>")));
  EXPECT_EQ(kvtest::ErrorOf([&] { copy->LoadFromXMLNode(broken.Root()); }),
            QStringLiteral("Неизвестное имя поля 'name'."));
  EXPECT_EQ(copy->GetCount(), 0);
  EXPECT_FALSE(copy->GetActive());
}

// ---------------------------------------------------------------- against the server

class TableCacheServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // tested here before anything needs the server.
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = OwnSchema("kvt_tcache");
    Scalar("CREATE TABLE " + FSchema + ".items (id text, name text)");
    Scalar("INSERT INTO " + FSchema + ".items VALUES ('k1', 'Первый'), ('k2', 'второй')");
    // The touch gives the new table a server date. The tests need one that is not empty, because a
    // cache file is matched by its date.
    Touch();
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-tcache-%1").arg(getpid()));
    FCacheName = FDir.filePath(QStringLiteral("Items.kvc"));
  }
  void TearDown() override {
    // The connection goes before the base fixture cleans up. TearDown also runs after a skipped
    // SetUp, when FConnection is still null and reset does nothing.
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  QString TableName() const { return QString::fromStdString(FSchema) + QStringLiteral(".items"); }
  // Moves the server date of the items table. A plain UPDATE through Scalar does not, which is how
  // the tests change rows without the cache noticing.
  void Touch() { Scalar("SELECT sh_classes.fn_sys_mt_touch('" + FSchema + ".items')"); }
  QString ServerDate() {
    return QString::fromStdString(Scalar("SELECT sh_classes.fn_sys_mt_date('" + FSchema + ".items')"));
  }
  // Each call builds a new table on the same cache file, so nothing is carried over in memory
  // between loads. ORDER BY id keeps k1 first, and FirstName depends on that.
  std::unique_ptr<TkvTable> MakeTable() {
    auto table = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toCacheFile),
                                           &kvMakeDBItem<CacheTestRow>);
    table->SetConnection(FConnection.get());
    table->SetTableName(TableName());
    table->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM $TABLE$ ORDER BY id;"));
    table->SetCacheFileName(FCacheName);
    return table;
  }
  QString FirstName() {
    auto table = MakeTable();
    table->Load();
    return table->GetCount() ? RowOf(table->GetItem(0))->Name : QString();
  }
  void WriteCache(const QString& text) {
    QFile file(FCacheName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
  }

  std::string FSchema;
  std::unique_ptr<TkvConnection> FConnection;
  QTemporaryDir FDir;
  QString FCacheName;
};

// The last step tells a rewritten file from a stale one. Had the load after Touch left the old
// date in the file, the next load would go to the server and return the third name, not the
// second.
TEST_F(TableCacheServerTest, CacheIsUsedWhileServerDateIsUnchanged) {
  ASSERT_FALSE(ServerDate().isEmpty());
  EXPECT_EQ(FirstName(), QStringLiteral("Первый"));
  ASSERT_TRUE(QFile::exists(FCacheName));
  // changed behind the table's back: the cache still answers
  Scalar("UPDATE " + FSchema + ".items SET name = 'изменён' WHERE id = 'k1'");
  EXPECT_EQ(FirstName(), QStringLiteral("Первый"));
  Touch();
  EXPECT_EQ(FirstName(), QStringLiteral("изменён"));
  // the file was rewritten from the server's rows
  Scalar("UPDATE " + FSchema + ".items SET name = 'снова' WHERE id = 'k1'");
  EXPECT_EQ(FirstName(), QStringLiteral("изменён"));
}

TEST_F(TableCacheServerTest, ModifiedComparedIgnoringCaseButRootNameExactly) {
  const QString date = ServerDate();
  ASSERT_FALSE(date.isEmpty());
  // The text stops after the opening of the end tag, so each caller adds the root name in the same
  // case as its start tag and the XML stays well formed.
  const QString body = QStringLiteral("<Item><id>c1</id><name>из кэша</name></Item></");
  WriteCache(QStringLiteral("<RudodedTable Modified=\"%1\">").arg(date.toUpper()) + body +
             QStringLiteral("RudodedTable>"));
  EXPECT_EQ(FirstName(), QStringLiteral("из кэша"));

  // The date matches here, so the root name written in lower case is the only reason to refuse the
  // file.
  WriteCache(QStringLiteral("<rudodedtable Modified=\"%1\">").arg(date) + body + QStringLiteral("rudodedtable>"));
  EXPECT_EQ(FirstName(), QStringLiteral("Первый"));
  QFile file(FCacheName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString written = QString::fromUtf8(file.readAll());  // rewritten from the server's rows
  EXPECT_TRUE(written.contains(QStringLiteral("<RudodedTable"))) << written.toStdString();
  EXPECT_TRUE(written.contains(QStringLiteral("Первый"))) << written.toStdString();
  EXPECT_FALSE(written.contains(QStringLiteral("из кэша"))) << written.toStdString();
}

// The date is current, so the cache is tried and fails at its second item. If c1 were kept, the
// table would hold c1, k1, k2 instead of the two server rows.
TEST_F(TableCacheServerTest, BrokenCacheAddsNoRowsBeforeServerRows) {
  const QString date = ServerDate();
  WriteCache(QStringLiteral("<RudodedTable Modified=\"%1\"><Item><id>c1</id><name>x</name></Item>"
                            "<Item><id>c2</id></Item></RudodedTable>")
                 .arg(date));
  auto table = MakeTable();
  table->Load();
  ASSERT_EQ(table->GetCount(), 2);
  EXPECT_EQ(table->GetItem(0)->GetID(), QStringLiteral("k1"));
}

TEST_F(TableCacheServerTest, EmptyServerLoadDeletesOldCacheSoItIsNeverRevived) {
  EXPECT_EQ(FirstName(), QStringLiteral("Первый"));
  const QString oldDate = ServerDate();
  Scalar("DELETE FROM " + FSchema + ".items");
  // Without the touch the date would still match and the load would take the two old rows from the
  // cache, never seeing that the server has none.
  Touch();
  auto table = MakeTable();
  table->Load();
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_FALSE(QFile::exists(FCacheName));
  // a later from-cache load cannot bring the deleted rows back
  auto offline = MakeTable();
  offline->LoadFromCache();
  EXPECT_EQ(offline->GetCount(), 0);
  (void)oldDate;
}

TEST_F(TableCacheServerTest, UnwritableCacheDoesNotFailTheLoad) {
  // The name must change before MakeTable, which hands it to the table. The folder does not exist,
  // so the cache can be neither read nor written, and the load has to succeed on the server's rows
  // alone.
  FCacheName = FDir.filePath(QStringLiteral("missing/folder/Items.kvc"));
  auto table = MakeTable();
  table->Load();
  EXPECT_EQ(table->GetCount(), 2);
  EXPECT_TRUE(table->GetActive());
}

}  // namespace tablecache_test
