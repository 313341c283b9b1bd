// Writing rows back to the server: the statement writer and its batches (which row
// broke a failed batch, and that nothing of it is stored), the table's write paths
// (single rows, changed rows, kept deletes, binary COPY) and the CSV and binary COPY
// writers with texts and bytes that a quoting mistake would corrupt.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <ostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_copytextquery.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbwriters.h"
#include "db/kv_query.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"

namespace kv_dbwriters_test {

using kvtest::ErrorOf;

// A catalogue row: name and quantity; the server makes the id.
class WriterRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  int Qty = 0;
  QByteArray Data;  // written only when set
  // Answers CanSave. A false value keeps the row out of the writes of new rows, but not out of
  // those that take all rows.
  bool Savable = true;

  QString GetName() const override { return Name; }
  bool CanSave() const override { return Savable; }
  // The id column must be part of the result, because the update and delete statements find the
  // row by it.
  void ReadFields(TkvDataSet* dataSet) override {
    SetID(dataSet->GetString(QStringLiteral("id")));
    Name = dataSet->GetString(QStringLiteral("name"));
    Qty = dataSet->GetInt(QStringLiteral("qty")).Value();
  }
  // The id is left out so that the serial column supplies it. A null Data adds no column at all,
  // while an empty but non-null one, such as QByteArray(""), still does.
  void WriteFields(TkvDBFields* fields) override {
    fields->SetText(QStringLiteral("name"), Name);
    fields->SetInteger(QStringLiteral("qty"), kvInt(Qty));
    if (!Data.isNull()) fields->SetBytes(QStringLiteral("data"), Data);
  }
  // Data and Savable are not copied.
  void DoAssign(TkvDBItem* source) override {
    Name = static_cast<WriterRow*>(source)->Name;
    Qty = static_cast<WriterRow*>(source)->Qty;
  }
};

// The cast is unchecked. It holds because LoadTable gives the table a factory that makes WriterRow
// objects.
WriterRow* RowOf(TkvDBItem* item) { return static_cast<WriterRow*>(item); }

class WriterTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be tested here before the server is used.
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = OwnSchema("kvtest_writers");
    // the name check is deferred: a batch only meets it at its end
    Scalar("CREATE TABLE " + T("items") +
           " (id serial PRIMARY KEY, name text NOT NULL, qty int NOT NULL CHECK (qty >= 0), data bytea,"
           " CONSTRAINT items_name_uq UNIQUE (name) DEFERRABLE INITIALLY DEFERRED);");
    // The foreign key has no delete action, so the server refuses to delete an item that is
    // referenced here.
    Scalar("CREATE TABLE " + T("refs") + " (item_id int REFERENCES " + T("items") + "(id));");
    // The process id in the name tells apart the connections of test processes running side by
    // side.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-writers-%1").arg(getpid()));
  }
  void TearDown() override {
    // The table holds a plain pointer to the connection, so it has to go first.
    FTable.reset();
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }

  std::string T(const char* name) const { return FSchema + "." + name; }
  QString Q(const char* name) const { return QString::fromStdString(T(name)); }

  // The server's rows "name=qty" in name order.
  std::string Contents() {
    // string_agg gives NULL when there are no rows, and coalesce turns that into an empty text
    // that a test can compare.
    return Scalar("SELECT coalesce(string_agg(name || '=' || qty, ',' ORDER BY name), '') FROM " + T("items"));
  }
  // The name goes into the statement as it is, so it must not contain an apostrophe.
  std::string IdOf(const char* name) { return Scalar("SELECT id FROM " + T("items") + " WHERE name = '" + name + "'"); }

  // A database table over "items", loaded from the server after `seed` rows were stored.
  TkvTable* LoadTable(const std::vector<std::pair<const char*, int>>& seed) {
    // These rows are stored before Load, so they arrive as rows the server already knows and have
    // ids in the order of the list.
    for (const auto& [name, qty] : seed)
      Scalar("INSERT INTO " + T("items") + " (name, qty) VALUES ('" + name + "', " + std::to_string(qty) + ")");
    // Replaces a table from an earlier call, and row pointers taken from that one are invalid
    // afterwards.
    FTable = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions, &kvMakeDBItem<WriterRow>);
    FTable->SetConnection(FConnection.get());
    FTable->SetTableName(Q("items"));
    FTable->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM $TABLE$ ORDER BY id;"));
    // RETURNING id lets Post give the new row the id that the server made.
    FTable->GetSQL()->SetInsert(QStringLiteral("INSERT INTO $TABLE$ ($NAMES$) VALUES ($VALUES$) RETURNING id;"));
    FTable->GetSQL()->SetUpdate(QStringLiteral("UPDATE $TABLE$ SET $NVALUES$ WHERE id = $ITEM_ID$;"));
    FTable->GetSQL()->SetDelete(QStringLiteral("DELETE FROM $TABLE$ WHERE id = $ITEM_ID$;"));
    FTable->Load();
    return FTable.get();
  }
  // The fields are set without DoChanged, so the row is new but not modified. It belongs to the
  // table's collection, and the test must not delete it.
  WriterRow* NewRow(const QString& name, int qty) {
    auto* row = static_cast<WriterRow*>(FTable->Items()->AddItem());
    row->AfterConstruction();
    row->SetState(TkvDBItem::isNew, true);
    row->Name = name;
    row->Qty = qty;
    return row;
  }
  WriterRow* Find(const QString& name) { return RowOf(FTable->FindByName(name)); }
  // Setting Qty alone would go unnoticed; DoChanged is what sets isModified. The named row must
  // exist.
  void Modify(const QString& name, int qty) {
    WriterRow* row = Find(name);
    row->Qty = qty;
    row->DoChanged();
  }

  // The program's connection takes statements and is outside any transaction.
  void ExpectConnectionIdle() {
    // In a failed transaction the server refuses even this SELECT, and in an open one it would
    // succeed, so the status is compared as well.
    TkvQuery q(nullptr, FConnection.get());
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT 1 AS v;")));
    ASSERT_NE(FConnection->GetPGConn(), nullptr);
    EXPECT_EQ(PQtransactionStatus(FConnection->GetPGConn()), PQTRANS_IDLE);
  }

  std::string FSchema;
  // The connection is declared before the table, so the table is destroyed first even without
  // TearDown.
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvTable> FTable;
};

// ---- which rows a mode writes ----

// Rows: "a" stored and unchanged, "b" stored and modified, "c" new, "d" new but not savable.
TEST_F(WriterTest, ModesPickTheRowsAndTheStatementKinds) {
  struct Case {
    int Mode;
    const char* Expected;  // statement kind and row per line
  };
  // Writing all rows ignores CanSave, so "d" is inserted there and skipped in the other modes.
  // Whether a row is inserted or updated depends on isNew, and the delete mode passes over the new
  // rows "c" and "d".
  const Case cases[] = {
      {TDBItemsWriter::wmAll, "UPDATE a,UPDATE b,INSERT c,INSERT d"},
      {TDBItemsWriter::wmNew, "INSERT c"},
      {TDBItemsWriter::wmChanged, "UPDATE b,INSERT c"},
      {TDBItemsWriter::wmModified, "UPDATE b"},
      {TDBItemsWriter::wmDelete, "DELETE a,DELETE b"},
  };
  LoadTable({{"a", 1}, {"b", 2}});
  Modify(QStringLiteral("b"), 20);
  NewRow(QStringLiteral("c"), 3);
  NewRow(QStringLiteral("d"), 4)->Savable = false;
  const QString idA = QString::fromStdString(IdOf("a")), idB = QString::fromStdString(IdOf("b"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    TDBItemsWriter writer(FConnection.get());
    writer.InsertSQL = FTable->GetSQL()->Insert();
    writer.UpdateSQL = FTable->GetSQL()->Update();
    writer.DeleteSQL = FTable->GetSQL()->Delete();
    writer.Mode = c.Mode;
    // EnumItems hands the rows of the table to the writer one by one, and the writer adds a
    // statement to its query for those that fit the mode.
    FTable->EnumItems(&writer);
    QStringList kinds;
    for (const QString& line : writer.Query()->SQL()) {
      QString name = QStringLiteral("?");
      // Inserts and updates carry the name as a quoted literal, which identifies the row.
      for (const char* each : {"a", "b", "c", "d"})
        if (line.contains(QStringLiteral("'%1'").arg(QLatin1String(each)))) name = QLatin1String(each);
      // A delete holds no name, so it is recognised by the id at its end. The "= " in front keeps
      // id 1 from matching a statement that ends in "= 11;".
      if (line.endsWith(QStringLiteral("= %1;").arg(idA))) name = QStringLiteral("a");
      if (line.endsWith(QStringLiteral("= %1;").arg(idB))) name = QStringLiteral("b");
      kinds << line.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') + name;
    }
    EXPECT_EQ(kinds.join(QLatin1Char(',')), QString::fromLatin1(c.Expected));
    // Count goes up by one for each statement, not for each row that was looked at.
    EXPECT_EQ(writer.Count, kinds.size());
  }
  // exact statements for one row of each kind
  TDBItemsWriter writer(FConnection.get());
  // DeleteSQL stays empty here, which does no harm because this mode builds no deletes.
  writer.InsertSQL = FTable->GetSQL()->Insert();
  writer.UpdateSQL = FTable->GetSQL()->Update();
  writer.Mode = TDBItemsWriter::wmChanged;
  FTable->EnumItems(&writer);
  EXPECT_EQ(writer.Query()->SQL(),
            QStringList({QStringLiteral("UPDATE %1 SET name='b',qty=20 WHERE id = %2;").arg(Q("items"), idB),
                         QStringLiteral("INSERT INTO %1 (name,qty) VALUES ('c',3) RETURNING id;").arg(Q("items"))}));
  EXPECT_EQ(Contents(), "a=1,b=2") << "nothing is sent before Flush";
}

TEST_F(WriterTest, ProcessRefusesWhatItCannotWrite) {
  LoadTable({{"a", 1}});
  WriterRow* stored = Find(QStringLiteral("a"));
  WriterRow* fresh = NewRow(QStringLiteral("n"), 1);
  // This row has no collection and therefore no table from which a statement could be made.
  WriterRow loose(nullptr);
  loose.AfterConstruction();

  TDBItemsWriter writer(FConnection.get());
  EXPECT_EQ(ErrorOf([&] { writer.Process(&loose); }), QStringLiteral("Элемент не принадлежит таблице"));
  // 7 is none of the defined modes, and it must be refused rather than treated as some default.
  writer.Mode = 7;
  EXPECT_EQ(ErrorOf([&] { writer.Process(stored); }), QStringLiteral("Неизвестный режим записи элементов."));
  // No templates are set yet, so the message shows which one the row needed: the insert for the
  // new row, the update for the stored one.
  writer.Mode = TDBItemsWriter::wmAll;
  EXPECT_EQ(ErrorOf([&] { writer.Process(fresh); }), QStringLiteral("Не указан SQL добавления элемента"));
  EXPECT_EQ(ErrorOf([&] { writer.Process(stored); }), QStringLiteral("Не указан SQL обновления элемента"));
  writer.Mode = TDBItemsWriter::wmDelete;
  EXPECT_EQ(ErrorOf([&] { writer.Process(fresh); }), QStringLiteral("<no error>")) << "a new row has nothing to delete";
  EXPECT_EQ(ErrorOf([&] { writer.Process(stored); }), QStringLiteral("Не указан SQL удаления элемента"));
  // the format forms: the one "%s" takes the literals, or the id
  writer.DeleteSQL = QStringLiteral("DELETE FROM $TABLE$ WHERE id = %s;");
  // A name set on the writer takes the place of the table's own name for $TABLE$.
  writer.TableName = QStringLiteral("other");
  writer.Process(stored);
  writer.Mode = TDBItemsWriter::wmNew;
  writer.InsertSQL = QStringLiteral("INSERT INTO $TABLE$ ($NAMES$) VALUES (%s);");
  writer.Process(fresh);
  // The refused calls above have left neither a statement nor a count behind, so the two accepted
  // ones are the whole text.
  EXPECT_EQ(writer.Query()->SQL(),
            QStringList({QStringLiteral("DELETE FROM other WHERE id = %1;").arg(stored->GetID()),
                         QStringLiteral("INSERT INTO other (name,qty) VALUES ('n',1);")}));
  EXPECT_EQ(writer.Count, 2);
}

// A value holding a template variable stays as typed: the template is filled in one pass.
TEST_F(WriterTest, ValuesAreNeverSearchedForVariables) {
  LoadTable({});
  // A variable of the connection is filled in along with the built-in ones, so the template's
  // condition becomes 42 = 42 and the row is inserted.
  FConnection->SetVariable(QStringLiteral("$USER_ID$"), QStringLiteral("42"));
  FTable->GetSQL()->SetInsert(
      QStringLiteral("INSERT INTO $TABLE$ ($NAMES$) SELECT $VALUES$ WHERE $USER_ID$ = 42 RETURNING id;"));
  NewRow(QStringLiteral("$TABLE$ $NAMES$ $USER_ID$ $ITEM_ID$ 5$"), 1);
  // The result is the number of statements written, here the one insert.
  EXPECT_EQ(FTable->WriteItems(false, false), 1);
  EXPECT_EQ(Contents(), "$TABLE$ $NAMES$ $USER_ID$ $ITEM_ID$ 5$=1");
  // a variable nobody fills is refused before anything is sent
  FTable->GetSQL()->SetInsert(QStringLiteral("INSERT INTO $TABLE$ ($NAMES$) VALUES ($VALUES$) -- $UNKNOWN$"));
  // The row still has isNew after the first write, so it is tried again. The unknown variable is
  // refused although it stands in an SQL comment.
  EXPECT_TRUE(ErrorOf([&] { FTable->WriteItems(false, false); })
                  .startsWith(QStringLiteral("Шаблон SQL содержит неизвестную переменную '$UNKNOWN$'.")));
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("items")), "1");
}

// ---- batches ----

struct BatchCase {
  // Also serves as the name of the test instance, so it may hold only letters, digits and
  // underscores.
  const char* Title;
  std::vector<std::pair<const char*, int>> Rows;  // new rows in batch order
  // When true, the statements are gathered into one text and sent by Flush. When false, each is
  // sent as soon as its row is processed.
  bool Batch;
  const char* Failing;      // the row the error must name
  const char* ServerWords;  // part of the server's own message
  const char* Stored;       // the server's rows afterwards
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of BatchCase. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.Title; }

class WriterBatchTest : public WriterTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(WriterBatchTest, AFailedBatchStoresNothingAndNamesTheFailingRow) {
  const BatchCase& c = GetParam();
  LoadTable({{"kept", 5}});
  TDBItemsWriter writer(FConnection.get());
  writer.InsertSQL = FTable->GetSQL()->Insert();
  writer.Batch = c.Batch;
  writer.Mode = TDBItemsWriter::wmNew;
  std::vector<QString> logged;
  // The handler refers to a local variable, so it has to be removed before the test ends.
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) { logged.push_back(sql); };

  QString error;
  // EnumItems belongs inside the try block: with Batch off the error already comes up there and
  // not in Flush.
  try {
    for (const auto& [name, qty] : c.Rows) NewRow(QString::fromUtf8(name), qty);
    FTable->EnumItems(&writer);
    writer.Flush();
  } catch (const Exception& e) {
    error = e.Message();
  }
  FConnection->OnLogQuery = nullptr;
  EXPECT_TRUE(error.contains(QString::fromLatin1(c.ServerWords))) << error.toStdString();
  // The server's own message comes first and the line naming the row is added at the end, so both
  // can be checked.
  EXPECT_TRUE(error.endsWith(QStringLiteral("\r\n\r\nНе удалось записать элемент '%1'.").arg(QString::fromUtf8(c.Failing))))
      << error.toStdString();
  EXPECT_EQ(writer.FailedItemName(), QString::fromUtf8(c.Failing));
  EXPECT_EQ(Contents(), c.Stored) << "one text is one transaction, and the replay is rolled back";
  ExpectConnectionIdle();

  // the failed statements are gone: a second Flush sends nothing
  EXPECT_TRUE(writer.Query()->SQL().isEmpty());
  // The log still holds the batch and its replay, which must not be mistaken for something the
  // second Flush sent.
  logged.clear();
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) { logged.push_back(sql); };
  writer.Flush();
  FConnection->OnLogQuery = nullptr;
  EXPECT_TRUE(logged.empty());
}

// In the third row of "DeferredOnThird" the name "kept" collides with the seeded row, and the
// replay has to blame that row although the check is deferred. "AtOnce" sends its statements
// separately, so "p" was already stored when "r" failed, which gives "kept=5,p=1".
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterBatchTest,
    ::testing::Values(
        BatchCase{"CheckOnSecond", {{"первый", 1}, {"второй", -1}, {"третий", 3}}, true, "второй", "items_qty_check", "kept=5"},
        // the deferred unique check only fails at the end of the whole text
        BatchCase{"DeferredOnThird", {{"x", 1}, {"y", 2}, {"kept", 3}}, true, "kept", "items_name_uq", "kept=5"},
        BatchCase{"SingleLine", {{"q", -5}}, true, "q", "items_qty_check", "kept=5"},
        BatchCase{"AtOnce", {{"p", 1}, {"r", -2}}, false, "r", "items_qty_check", "kept=5,p=1"}),
    [](const auto& info) { return std::string(info.param.Title); });

// Bytes travel beside the text as binary values: the batch is one text with "$n" in it,
// still one transaction, and the replay that names the failing row takes them along.
TEST_F(WriterTest, BytesTravelBesideTheBatchAndTheReplayStillNamesTheFailingRow) {
  LoadTable({});
  QByteArray all(256 * 1024, Qt::Uninitialized);
  // As 7 is odd, i * 7 runs through all 256 byte values in each block of 256, and i / 256 shifts
  // every block by one. For example, i = 1 gives 7 and i = 256 gives 1792 + 1, which is 1 in the
  // low byte.
  for (int i = 0; i < all.size(); ++i) all[i] = char((i * 7 + i / 256) & 0xff);
  TDBItemsWriter writer(FConnection.get());
  writer.InsertSQL = FTable->GetSQL()->Insert();
  writer.Mode = TDBItemsWriter::wmNew;
  QStringList logged;
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) { logged << sql; };
  NewRow(QStringLiteral("a"), 1)->Data = all;
  NewRow(QStringLiteral("b"), -1)->Data = all.left(10);
  NewRow(QStringLiteral("c"), 3)->Data = QByteArray("");  // empty bytes are stored as null
  const QString error = ErrorOf([&] {
    FTable->EnumItems(&writer);
    writer.Flush();
  });
  FConnection->OnLogQuery = nullptr;
  EXPECT_TRUE(error.endsWith(QStringLiteral("Не удалось записать элемент 'b'."))) << error.toStdString();
  EXPECT_EQ(Contents(), "");
  ASSERT_FALSE(logged.isEmpty());
  // A second parameter in the first text shows that the bytes of "a" and "b" are numbered on
  // within a single batch.
  EXPECT_TRUE(logged.front().contains(QStringLiteral("$2"))) << logged.join(QLatin1Char('|')).left(600).toStdString();
  // The bytes of "a" alone would take 524288 characters in hex, so the limit catches bytes written
  // into the text.
  for (const QString& sql : logged) EXPECT_LT(sql.size(), 2000) << "no bytes as text: " << sql.left(200).toStdString();
  ExpectConnectionIdle();

  // The failed batch left isNew on the three rows, so after this correction a new writer picks
  // them all up again.
  Find(QStringLiteral("b"))->Qty = 2;
  TDBItemsWriter again(FConnection.get());
  again.InsertSQL = FTable->GetSQL()->Insert();
  again.Mode = TDBItemsWriter::wmNew;
  FTable->EnumItems(&again);
  again.Flush();
  EXPECT_EQ(Contents(), "a=1,b=2,c=3");
  // Comparing the digests checks the 256 KB without fetching them.
  EXPECT_EQ(Scalar("SELECT md5(data) FROM " + T("items") + " WHERE name = 'a'"),
            QCryptographicHash::hash(all, QCryptographicHash::Md5).toHex().toStdString());
  EXPECT_EQ(Scalar("SELECT encode(data, 'hex') FROM " + T("items") + " WHERE name = 'b'"), all.left(10).toHex().toStdString());
  // The cast makes the server answer "true" instead of the short form "t".
  EXPECT_EQ(Scalar("SELECT (data IS NULL)::text FROM " + T("items") + " WHERE name = 'c'"), "true");
}

TEST_F(WriterTest, ABatchReportsThroughTheQueryHandlerWhenOneIsSet) {
  LoadTable({});
  TDBItemsWriter writer(FConnection.get());
  writer.InsertSQL = FTable->GetSQL()->Insert();
  NewRow(QStringLiteral("a"), 1);
  NewRow(QStringLiteral("b"), -1);
  QStringList reported;
  // With a handler set, the error goes there and Flush returns normally, so a caller that sets one
  // cannot rely on an exception.
  writer.Query()->OnError = [&](QObject*, const QString& text) { reported << text; };
  FTable->EnumItems(&writer);
  EXPECT_NO_THROW(writer.Flush());
  // The batch fails and so does its replay, but the handler must hear of it once.
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].endsWith(QStringLiteral("Не удалось записать элемент 'b'."))) << reported[0].toStdString();
  EXPECT_EQ(Contents(), "");
}

// The caller's own transaction is the caller's: the replay must not end it.
TEST_F(WriterTest, ABatchInsideTheCallersTransactionIsNotReplayed) {
  LoadTable({});
  TkvQuery transaction(nullptr, FConnection.get());
  // From here on the connection is inside a transaction that the writer did not open.
  ASSERT_TRUE(transaction.StartTransaction());
  TDBItemsWriter writer(FConnection.get());
  writer.InsertSQL = FTable->GetSQL()->Insert();
  NewRow(QStringLiteral("a"), 1);
  NewRow(QStringLiteral("b"), -1);
  FTable->EnumItems(&writer);
  const QString error = ErrorOf([&] { writer.Flush(); });
  EXPECT_TRUE(error.contains(QStringLiteral("items_qty_check"))) << error.toStdString();
  // To name the row, the writer would have to roll back and send the statements again, so here the
  // server's message has to do.
  EXPECT_FALSE(error.contains(QStringLiteral("Не удалось записать элемент")));
  // The transaction is still open in its failed state. It takes the caller's Rollback to make the
  // connection usable again.
  EXPECT_EQ(PQtransactionStatus(FConnection->GetPGConn()), PQTRANS_INERROR);
  EXPECT_TRUE(transaction.Rollback());
  ExpectConnectionIdle();
}

// ---- the table's write paths ----

TEST_F(WriterTest, WriteItemsSendsTheChangedRowsAndLeavesTheirBits) {
  LoadTable({{"a", 1}, {"b", 2}, {"gone", 7}, {"stays", 8}});
  // Rows "a" and "stays" remain unmodified, so the write of changed rows must skip them.
  Modify(QStringLiteral("b"), 20);
  WriterRow* c = NewRow(QStringLiteral("c"), 3);
  // kept deletes: a stored row gives a delete, a row never stored gives none
  ASSERT_TRUE(FTable->DeleteItemEx(Find(QStringLiteral("gone")), TkvTable::dmKeep, true, TkvTable::cmNoAsk));
  WriterRow* never = NewRow(QStringLiteral("never"), 9);
  ASSERT_TRUE(FTable->DeleteItemEx(never, TkvTable::dmKeep, true, TkvTable::cmNoAsk));
  ASSERT_EQ(FTable->DeletedCount(), 2);

  // The three statements are the update of "b", the insert of "c" and the delete of "gone". The
  // row "never" was not stored and adds none.
  EXPECT_EQ(FTable->WriteItems(false, true), 3);
  EXPECT_EQ(Contents(), "a=1,b=20,c=3,stays=8");
  EXPECT_TRUE(c->HasState(TkvDBItem::isNew));
  EXPECT_TRUE(Find(QStringLiteral("b"))->HasState(TkvDBItem::isModified));
  EXPECT_EQ(FTable->DeletedCount(), 2) << "kept rows are freed by ApplyDeletes only";

  // all rows: every row of the table is written again (c, still new, once more)
  Scalar("ALTER TABLE " + T("items") + " DROP CONSTRAINT items_name_uq");
  // "a", "b" and "stays" are updated and "c" is inserted a second time, which makes 4. The unique
  // constraint had to be dropped for that second "c".
  EXPECT_EQ(FTable->WriteItems(true, false), 4);
  EXPECT_EQ(Contents(), "a=1,b=20,c=3,c=3,stays=8");
}

TEST_F(WriterTest, PostWritesOneRowAndClearsItsBitsOnlyAfterSuccess) {
  LoadTable({{"a", 1}});
  WriterRow* fresh = NewRow(QStringLiteral("n"), 4);
  ASSERT_TRUE(fresh->Post());
  // The update and delete statements need this id, so a row that has just been posted can be
  // changed again without a reload.
  EXPECT_EQ(fresh->GetID().toStdString(), IdOf("n")) << "the returned id becomes the row's";
  EXPECT_FALSE(fresh->HasState(TkvDBItem::isNew));
  EXPECT_FALSE(fresh->HasState(TkvDBItem::isModified));

  Modify(QStringLiteral("a"), 11);
  ASSERT_TRUE(Find(QStringLiteral("a"))->Post());
  EXPECT_FALSE(Find(QStringLiteral("a"))->HasState(TkvDBItem::isModified));
  EXPECT_EQ(Contents(), "a=11,n=4");

  // refused by the server: both kinds of row keep their bits
  WriterRow* bad = NewRow(QStringLiteral("bad"), -1);
  // The bits must survive a refused write, or a later write of changed rows would pass over a row
  // that the server does not have.
  EXPECT_TRUE(ErrorOf([&] { bad->Post(); }).contains(QStringLiteral("items_qty_check")));
  EXPECT_TRUE(bad->HasState(TkvDBItem::isNew));
  EXPECT_TRUE(bad->GetID().isEmpty());
  Modify(QStringLiteral("a"), -3);
  EXPECT_TRUE(ErrorOf([&] { Find(QStringLiteral("a"))->Post(); }).contains(QStringLiteral("items_qty_check")));
  EXPECT_TRUE(Find(QStringLiteral("a"))->HasState(TkvDBItem::isModified));
  EXPECT_EQ(Contents(), "a=11,n=4");
}

TEST_F(WriterTest, ApplyDeletesFreesTheKeptRowsOnlyAfterTheServerDeletedThem) {
  LoadTable({{"a", 1}, {"b", 2}, {"c", 3}});
  // The reference makes the server refuse to delete "b", while "a" could be deleted on its own.
  Scalar("INSERT INTO " + T("refs") + " VALUES (" + IdOf("b") + ")");
  for (const char* name : {"a", "b"})
    ASSERT_TRUE(FTable->DeleteItemEx(Find(QString::fromLatin1(name)), TkvTable::dmKeep, true, TkvTable::cmNoAsk));
  ASSERT_TRUE(FTable->DeleteItemEx(NewRow(QStringLiteral("new"), 1), TkvTable::dmKeep, true, TkvTable::cmNoAsk));

  // "b" is still referenced: the batch fails whole and names it
  const QString error = ErrorOf([&] { FTable->ApplyDeletes(); });
  EXPECT_TRUE(error.contains(QStringLiteral("refs_item_id_fkey"))) << error.toStdString();
  EXPECT_TRUE(error.endsWith(QStringLiteral("Не удалось записать элемент 'b'."))) << error.toStdString();
  // Not one of the kept rows is freed, not even "a", because its delete was undone together with
  // that of "b". The call can therefore be repeated.
  EXPECT_EQ(FTable->DeletedCount(), 3);
  EXPECT_EQ(Contents(), "a=1,b=2,c=3");

  Scalar("DELETE FROM " + T("refs"));
  // Two deletes are sent, for "a" and "b". The new row needs none but is freed with them, which
  // brings the kept count from 3 to 0.
  EXPECT_EQ(FTable->ApplyDeletes(), 2);
  EXPECT_EQ(FTable->DeletedCount(), 0);
  EXPECT_EQ(Contents(), "c=3");
  EXPECT_EQ(FTable->ApplyDeletes(), 0);
}

TEST_F(WriterTest, UploadByCopyMarksRowsStoredOnlyAfterTheCopyEnded) {
  LoadTable({{"old", 1}});
  NewRow(QStringLiteral("n1"), 2);
  WriterRow* bad = NewRow(QStringLiteral("n2"), -3);
  std::vector<TkvDBItem*> sent;

  EXPECT_TRUE(ErrorOf([&] { FTable->UploadByCopy(true, true, &sent); }).contains(QStringLiteral("items_qty_check")));
  EXPECT_EQ(Contents(), "old=1");
  // The list is filled after success only, so a caller never finds rows in it that were not
  // stored.
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(Find(QStringLiteral("n1"))->HasState(TkvDBItem::isNew));
  ExpectConnectionIdle();

  bad->Qty = 3;
  EXPECT_EQ(FTable->UploadByCopy(true, true, &sent), 2);
  EXPECT_EQ(Contents(), "n1=2,n2=3,old=1");
  ASSERT_EQ(sent.size(), 2u);
  // The list keeps the order of the table's rows.
  EXPECT_EQ(sent[0], Find(QStringLiteral("n1")));
  EXPECT_FALSE(bad->HasState(TkvDBItem::isNew));
  // nothing new is left; without only-new every row goes, and without marking the bits stay
  EXPECT_EQ(FTable->UploadByCopy(true, true, nullptr), 0);
  // Copying every row again repeats the names, which the unique constraint would refuse. The ids
  // do not clash, since WriteFields leaves them out and the server makes new ones.
  Scalar("ALTER TABLE " + T("items") + " DROP CONSTRAINT items_name_uq");
  WriterRow* extra = NewRow(QStringLiteral("n3"), 4);
  // The four rows are "old", "n1", "n2" and "n3". With the three already stored that makes the 7
  // counted below.
  EXPECT_EQ(FTable->UploadByCopy(false, false, nullptr), 4);
  EXPECT_TRUE(extra->HasState(TkvDBItem::isNew));
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("items")), "7");
}

// ---- CSV COPY writer ----

// A row of the COPY target; empty texts and bytes are NULLs.
class CopyRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  // A value without a number stands for NULL, as with D below.
  kvInt N;
  QString Text;
  QByteArray Bytes;
  kvDouble D;
  // The field names must match the columns of the "csv" table.
  void WriteFields(TkvDBFields* fields) override {
    fields->SetInteger(QStringLiteral("n"), N);
    fields->SetText(QStringLiteral("t"), Text);
    fields->SetBytes(QStringLiteral("b"), Bytes);
    fields->SetDouble(QStringLiteral("d"), D);
  }
};

class WriterCopyTest : public WriterTest {
protected:
  void SetUp() override {
    WriterTest::SetUp();
    // The check is repeated because the one in the base class ends that SetUp only, and there
    // would be no schema to create the table in.
    if (IsSkipped() || HasFatalFailure()) return;
    // There is no key, so the same rows can be sent twice. The check on n gives the tests a row
    // that the server refuses.
    Scalar("CREATE TABLE " + T("csv") + " (n int CHECK (n >= 0), t text, b bytea, d float8);");
  }
  template <class TWriter>
  void Send(TWriter& writer, int n, const QString& text, const QByteArray& bytes = {}, kvDouble d = {}) {
    CopyRow row(nullptr);
    row.AfterConstruction();
    row.N = n;
    row.Text = text;
    row.Bytes = bytes;
    row.D = d;
    writer.Process(&row);
  }

  // Texts a quoting or escaping mistake would change; row i carries text i, the bytes on
  // every other row and a double that needs every digit on two rows of three.
  static const std::vector<QString>& Texts() {
    // In COPY text a bare \N means NULL and \x41 is an escape for a letter, so both have to come
    // back as typed. The list is built on the first call and stays valid for the whole run.
    static const std::vector<QString> texts = {
        QStringLiteral("O'Brien"),
        QStringLiteral("say \"hi\", then go"),
        QStringLiteral("line\r\nbreak\rand\nmore"),
        QStringLiteral("C:\\path\\to\\file \\x41"),
        QStringLiteral("\\N"),
        QStringLiteral("''"),
        QStringLiteral("жёлтый, 'синий' \\ \"красный\"\r\n"),
        QStringLiteral(" lead and trail "),
        QString(),  // NULL
    };
    return texts;
  }
  static QByteArray Bytes() { return QByteArray::fromHex("00ff275c2c0d0a22"); }
  template <class TWriter>
  void SendTexts(TWriter& writer) {
    // Row 0 has bytes and 1/3, row 1 has no bytes and 2/3, row 2 has bytes and a NULL double. The
    // last row, 8, combines a NULL text with bytes and a NULL double.
    for (int i = 0; i < int(Texts().size()); ++i)
      Send(writer, i, Texts()[size_t(i)], (i + 1) % 2 ? Bytes() : QByteArray(),
           (i + 1) % 3 ? kvDouble((i + 1) / 3.0) : kvDouble());
  }
  // The rows of SendTexts, read back.
  void ExpectTexts() {
    TkvQuery q(nullptr, FConnection.get());
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT n, t, t IS NULL AS tn, encode(b, 'hex') AS b, d FROM %1 ORDER BY n;").arg(Q("csv"))));
    for (int i = 0; i < int(Texts().size()); ++i, q.Next()) {
      SCOPED_TRACE(i);
      // Stops at the first missing row instead of reading past the end of the result.
      ASSERT_FALSE(q.Eof());
      EXPECT_EQ(q.GetInt(QStringLiteral("n")).Value(), i);
      EXPECT_EQ(q.GetString(QStringLiteral("t")), Texts()[size_t(i)]);
      // A null QString compares equal to an empty one, so the comparison above cannot tell NULL
      // from an empty text. The extra column can.
      EXPECT_EQ(q.GetBool(QStringLiteral("tn")), Texts()[size_t(i)].isNull());
      EXPECT_EQ(q.GetString(QStringLiteral("b")), (i + 1) % 2 ? QString::fromLatin1(Bytes().toHex()) : QString());
      EXPECT_EQ(q.IsNull(QStringLiteral("d")), (i + 1) % 3 == 0);
      if ((i + 1) % 3) {
        // The comparison is exact, so a double sent with too few digits fails here.
        EXPECT_EQ(q.GetDouble(QStringLiteral("d")).Value(), (i + 1) / 3.0);
      }
    }
    // Finds rows beyond the expected ones, for example when a text with line breaks was split.
    EXPECT_TRUE(q.Eof());
  }
};

TEST_F(WriterCopyTest, TextsAndBytesArriveUnchanged) {
  TCopyMethodWriter writer(Q("csv"), FConnection.get());
  SendTexts(writer);
  EXPECT_EQ(writer.Flush(), int(Texts().size()));
  ExpectTexts();
}

TEST_F(WriterCopyTest, RowsGoInBlocksOf5000AndTheRestByTheFinalFlush) {
  std::vector<int> blocks;  // lines per COPY block, as the connection saw them
  int pending = 0;
  // Each sent line ends in one carriage return, so counting those gives the rows, as long as the
  // texts have none themselves. The statement that starts the COPY is not counted, and the end
  // marker closes the block.
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) {
    if (sql.startsWith(QStringLiteral(";-- COPY BLOCK END")))
      blocks.push_back(pending), pending = 0;
    else if (!sql.contains(QStringLiteral("COPY ")))
      pending += static_cast<int>(sql.count(QLatin1Char('\r')));
  };
  TCopyMethodWriter writer(Q("csv"), FConnection.get());
  for (int i = 0; i < 12001; ++i) Send(writer, i, QStringLiteral("row %1").arg(i));
  // 12001 rows fill two blocks of 5000, which have gone out during Process, before any Flush. The
  // remaining 2001 are waiting in Rows.
  EXPECT_EQ(blocks, (std::vector<int>{5000, 5000}));
  EXPECT_EQ(writer.Rows.size(), 2001);
  EXPECT_EQ(writer.Count, 12001);
  // Flush returns what it sent itself, while Count covers the earlier blocks too.
  EXPECT_EQ(writer.Flush(), 2001);
  EXPECT_EQ(writer.Flush(), 0);
  FConnection->OnLogQuery = nullptr;
  // The second Flush had no rows and must not have opened an empty block.
  EXPECT_EQ(blocks, (std::vector<int>{5000, 5000, 2001}));
  // Equal totals and distinct counts show that no row was lost or sent twice at the block borders.
  EXPECT_EQ(Scalar("SELECT count(*) || '/' || count(DISTINCT n) || '/' || max(n) FROM " + T("csv")), "12001/12001/12000");
}

TEST_F(WriterCopyTest, AFailedBlockStoresNothingAndLeavesTheConnectionUsable) {
  EXPECT_EQ(ErrorOf([&] { TCopyMethodWriter w(QString(), FConnection.get()); }), QStringLiteral("Не указано имя таблицы"));
  TCopyMethodWriter writer(Q("csv"), FConnection.get());
  Send(writer, 1, QStringLiteral("a"));
  Send(writer, -1, QStringLiteral("b"));
  EXPECT_TRUE(ErrorOf([&] { writer.Flush(); }).contains(QStringLiteral("csv_n_check")));
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("csv")), "0");
  // The failed rows would go out again with the next Flush, so a caller who gives them up has to
  // call Reset.
  EXPECT_EQ(writer.Rows.size(), 2) << "the lines stay for the caller";
  ExpectConnectionIdle();

  // only new rows; Reset starts over
  writer.Reset();
  EXPECT_EQ(writer.Count, 0);
  writer.OnlyNew = true;
  CopyRow stored(nullptr);
  stored.AfterConstruction();
  // A row starts out as new, so the bit is taken away to make it look stored. OnlyNew then skips
  // it, and Flush sends just the other row.
  stored.SetState(TkvDBItem::isNew, false);
  writer.Process(&stored);
  Send(writer, 2, QStringLiteral("c"));
  EXPECT_EQ(writer.Flush(), 1);
  EXPECT_EQ(Scalar("SELECT string_agg(n || t, ',') FROM " + T("csv")), "2c");
}

// ---- binary COPY writer ----

// One binary COPY for all the rows: the same texts, bytes and doubles arrive unchanged;
// no row sends no statement; a row the server refuses stores none of them.
TEST_F(WriterCopyTest, ABinaryCopyKeepsEveryValueAndAFailureStoresNothing) {
  EXPECT_EQ(ErrorOf([&] { TBinCopyWriter w(QString(), FConnection.get()); }), QStringLiteral("Не указано имя таблицы"));
  QStringList sent;
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) { sent << sql; };
  TBinCopyWriter none(Q("csv"), FConnection.get());
  // A COPY without rows must not even be started, as the empty log confirms.
  EXPECT_EQ(none.Flush(), 0);
  EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();

  TBinCopyWriter writer(Q("csv"), FConnection.get());
  SendTexts(writer);
  EXPECT_EQ(writer.Flush(), int(Texts().size()));
  FConnection->OnLogQuery = nullptr;
  // The nine rows share one COPY, unlike the blocks of the CSV writer.
  EXPECT_EQ(sent.filter(QStringLiteral("COPY ")).size(), 1) << sent.join('\n').toStdString();
  ExpectTexts();

  // Clears the rows of the first copy, so that the count after the failure can be compared with
  // zero.
  Scalar("TRUNCATE " + T("csv"));
  TBinCopyWriter failing(Q("csv"), FConnection.get());
  Send(failing, 1, QStringLiteral("a"));
  Send(failing, -1, QStringLiteral("b"));
  // A row sent after the bad one is still accepted, and the server's refusal is reported by Flush.
  Send(failing, 2, QStringLiteral("c"));
  EXPECT_TRUE(ErrorOf([&] { failing.Flush(); }).contains(QStringLiteral("csv_n_check")));
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("csv")), "0");
  ExpectConnectionIdle();
  // an abandoned COPY is dropped with its writer, and the connection takes the next one
  {
    // Leaving the scope without Flush must end the COPY and discard row 3. Otherwise the
    // connection would stay in copy mode and refuse the next statement.
    TBinCopyWriter abandoned(Q("csv"), FConnection.get());
    Send(abandoned, 3, QStringLiteral("d"));
  }
  ExpectConnectionIdle();
  TBinCopyWriter next(Q("csv"), FConnection.get());
  Send(next, 4, QStringLiteral("e"));
  EXPECT_EQ(next.Flush(), 1);
  // Row 4 alone is stored, which shows that the abandoned row did not slip in with the next COPY.
  EXPECT_EQ(Scalar("SELECT string_agg(n || t, ',') FROM " + T("csv")), "4e");
}

}  // namespace kv_dbwriters_test
