// Bulk transfer by COPY against the stand-in server: binary uploads of field sets, the
// libpq-level binary writer and reader, CSV text COPY, damaged binary input and the state
// of the connection after a COPY that failed half-way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <limits>
#include <memory>
#include <unistd.h>

#include "core/kv_guid.h"
#include "db/kv_connection.h"
#include "db/kv_copytextquery.h"
#include "db/kv_dbfields.h"
#include "db/kv_postgrebincopydata.h"
#include "db/kv_pqbinaryreader.h"
#include "db/kv_pqbinarywriter.h"
#include "db/kv_query.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"

namespace {

using kvtest::ErrorOf;

// fromHex() skips characters that are not hex digits and adjacent literals join at compile time,
// so the groups in the test data only mark field borders for the reader.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Header of the binary format as the program writes it.
const char* const kHeaderHex = "5047434f50590aff0d0a00" "00000000" "00000000";

// Each test gets its own tables and its own program connection. Scalar() is already used before
// FConnection exists, so it runs apart from it: the row counts it returns are seen from outside
// the connection under test.
class CopyTest : public kvtest::DbTest {
protected:
  // A skip or fatal failure in the base SetUp() returns only from that function, hence the check
  // before anything is created. FConnection then stays null, which reset() in TearDown() accepts.
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = OwnSchema("kvtest_copy");
    Scalar("CREATE TABLE " + FSchema +
           ".all_types (b boolean, s smallint, i integer, g bigint, d float8, t text, u uuid, n inet, y bytea);");
    Scalar("CREATE TABLE " + FSchema + ".nums (i int4, d float8, t text, u uuid);");
    // The process id in the name keeps test runs going on side by side apart.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-copy-%1").arg(getpid()));
  }
  // Undoes SetUp() in reverse order: the connection goes before the base class takes down what it
  // prepared.
  void TearDown() override {
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }

  QString Table(const char* name) const { return QString::fromStdString(FSchema) + QLatin1Char('.') + QLatin1String(name); }
  std::string T(const char* name) const { return FSchema + "." + name; }

  // The program's own connection still takes statements on this thread.
  void ExpectConnectionUsable() {
    // A COPY still open on the connection would make this SELECT fail. The ASSERTs leave only this
    // helper, so the calling test goes on after a failure here.
    TkvQuery q(nullptr, FConnection.get());
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT 41 + 1 AS v;")));
    EXPECT_EQ(q.GetInt(QStringLiteral("v")).Value(), 42);
    PGconn* conn = FConnection->GetPGConn();
    ASSERT_NE(conn, nullptr);
    // PQTRANS_IDLE rules out both a command still running, such as an open COPY, and a transaction
    // block left behind.
    EXPECT_EQ(PQtransactionStatus(conn), PQTRANS_IDLE);
  }

  // Returns -1 when no handle is found, so that a missing handle is not mistaken for the released
  // one, for which the tests expect 0.
  int UseCount() const {
    TPGHandle* handle = FConnection->FindHandle(0, nullptr);
    return handle ? handle->UseCount : -1;
  }

  std::string FSchema;
  std::unique_ptr<TkvConnection> FConnection;
};

// ---- TkvPostgreBinCopyData ----

void FillAllTypes(TkvDBFields& f, int row) {
  // Every value follows from the row number alone. The upload and the later comparison call this
  // with the same row and get the same data without storing it.
  f.SetBoolean(QStringLiteral("b"), row % 2 == 0);
  // Every third row holds the smallest smallint; the other values stay below 3000, the row count
  // of the caller, and fit as they are.
  f.SetSmallInt(QStringLiteral("s"), kvInt(int16_t(row % 3 == 0 ? -32768 : row)));
  // A default-built kvInt is NULL, so rows 0, 5, 10 and so on have no value here.
  f.SetInteger(QStringLiteral("i"), row % 5 == 0 ? kvInt() : kvInt(row * 1000 - 7));
  // Grows strictly with the row, so ORDER BY g brings the rows back in upload order. Row 0 gives
  // -1, row 1 gives 9999999999, which no longer fits 32 bits.
  f.SetBigInt(QStringLiteral("g"), kvInt64(int64_t(row) * 10000000000LL - 1));
  // The first five rows take the values that are easily lost on the way; their order must match
  // specialTexts in the upload test.
  static const double specials[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, -0.0, 1e-300};
  f.SetDouble(QStringLiteral("d"), row < 5 ? specials[row] : row / 7.0);
  // The text mixes Cyrillic, a comma, both quotes, a backslash and a line break, which the binary
  // format has to carry unescaped. Every seventh row is empty.
  f.SetText(QStringLiteral("t"), row % 7 == 0 ? QString() : QStringLiteral("ж,'\"\\\nстрока %1").arg(row));
  // The row is padded to the twelve digits of the last group: row 42 ends in 000000000042. Decimal
  // digits are valid hex, so the text is a proper UUID.
  f.SetUUID(QStringLiteral("u"), QStringLiteral("01234567-89ab-cdef-0123-%1").arg(row, 12, 10, QLatin1Char('0')));
  f.SetInet(QStringLiteral("n"), QStringLiteral("10.%1.%2.255").arg(row / 256 % 256).arg(row % 256));
  // The zero byte would cut the value short if it were handled as a C string, and 0xff is not
  // valid UTF-8. Row 12 becomes 31 32 00 ff.
  const QByteArray bytes = row % 11 == 0 ? QByteArray() : QByteArray::number(row).append('\0').append('\xff');
  f.SetBytes(QStringLiteral("y"), bytes);
}

// Sends 3000 rows through one COPY and reads them back with a plain query. The handle count is
// checked while rows flow and again after Finish(), with the copy object still alive, so the
// release is the work of Finish() and not of the destructor.
TEST_F(CopyTest, BinaryUploadOfEveryTypeArrivesIntactAndHoldsTheHandle) {
  const int rows = 3000;
  {
    TkvPostgreBinCopyData copy(nullptr, FConnection.get());
    TkvDBFields& f = *copy.Fields();
    for (int row = 0; row < rows; ++row) {
      FillAllTypes(f, row);
      // BeginCopyFields() takes the columns from the field set and raises on an empty one, so the
      // first row is filled before the COPY starts. Later rows only replace the values.
      if (row == 0) {
        ASSERT_TRUE(copy.BeginCopyFields(Table("all_types")));
        EXPECT_GE(UseCount(), 1) << "the handle must stay acquired while rows are sent";
      }
      ASSERT_TRUE(copy.WriteRow()) << row;
    }
    copy.Finish();
    EXPECT_EQ(UseCount(), 0);
    // The mode stays set after Finish(), and a further BeginCopy() on the same object raises
    // instead of starting another COPY.
    EXPECT_EQ(copy.CopyMode(), 1);
    EXPECT_EQ(ErrorOf([&] { copy.BeginCopy(Table("all_types"), QString()); }), QStringLiteral("Ошибочный режим объекта"));
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("all_types")), std::to_string(rows));
  // every value compared with what the server keeps, via its text forms
  TkvQuery q(nullptr, FConnection.get());
  // A cast column keeps its name in PostgreSQL, so b::text and u::text are still read as b and u;
  // the function calls need an alias. host() drops the mask, which masklen() then returns on its
  // own.
  ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT b::text, s, i, g, d::text AS d, t, u::text, host(n) AS n, masklen(n) AS m, encode(y, 'hex') AS y "
                                       "FROM %1 ORDER BY g;").arg(Table("all_types"))));
  TkvDBFields f;
  // f is filled again from the row number, independent of the set that was sent. The Eof check
  // comes first, so a short result stops the test at the row where it ends.
  for (int row = 0; row < rows; ++row, q.Next()) {
    ASSERT_FALSE(q.Eof());
    FillAllTypes(f, row);
    SCOPED_TRACE(row);
    EXPECT_EQ(q.GetString(QStringLiteral("b")), row % 2 == 0 ? QStringLiteral("true") : QStringLiteral("false"));
    EXPECT_EQ(q.GetInt(QStringLiteral("s")).Value(), f.FieldByName(QStringLiteral("s"))->AsInteger().Value());
    EXPECT_EQ(q.IsNull(QStringLiteral("i")), row % 5 == 0);
    if (row % 5 != 0) {
      EXPECT_EQ(q.GetInt(QStringLiteral("i")).Value(), row * 1000 - 7);
    }
    EXPECT_EQ(q.GetInt64(QStringLiteral("g")).Value(), int64_t(row) * 10000000000LL - 1);
    // The special values are compared as text because NaN is unequal to itself and -0.0 == 0.0
    // would hide a lost sign.
    static const char* const specialTexts[] = {"NaN", "Infinity", "-Infinity", "-0", "1e-300"};
    if (row < 5)
      EXPECT_EQ(q.GetString(QStringLiteral("d")), QString::fromLatin1(specialTexts[row]));
    else
      EXPECT_EQ(q.GetString(QStringLiteral("d")).toDouble(), row / 7.0);
    EXPECT_EQ(q.GetString(QStringLiteral("t")), f.FieldByName(QStringLiteral("t"))->AsString());
    EXPECT_EQ(q.GetString(QStringLiteral("u")), f.FieldByName(QStringLiteral("u"))->AsString());
    EXPECT_EQ(q.GetString(QStringLiteral("n")), f.FieldByName(QStringLiteral("n"))->AsString());
    // A plain IPv4 address is a single host, so the mask length must be 32.
    EXPECT_EQ(q.GetInt(QStringLiteral("m")).Value(), 32);
    // an empty bytea travels as NULL
    EXPECT_EQ(q.IsNull(QStringLiteral("y")), row % 11 == 0);
    // On the rows sent as NULL both sides are empty, so the comparison holds there too.
    EXPECT_EQ(q.GetString(QStringLiteral("y")).toLatin1(), f.FieldByName(QStringLiteral("y"))->AsBytes().toHex());
  }
  ExpectConnectionUsable();
}

// Each case sends one good row, then a bad value. The error must come from WriteRow(), and
// destroying the object must cancel the COPY, so that even the good row is gone.
TEST_F(CopyTest, BinaryUploadRejectsBadValuesAndLeavesTheConnectionUsable) {
  struct Case {
    const char* Name;
    // Puts the bad value over the good one in the set. The timestamp case instead adds a field
    // that is not in the column list, and the type is refused.
    std::function<void(TkvDBFields&)> Set;
    QString Message;
  };
  const Case cases[] = {
      {"ipv6", [](TkvDBFields& f) { f.SetInet(QStringLiteral("n"), QStringLiteral("::1")); },
       QStringLiteral("Ошибочный IP адрес ::1")},
      {"ipv4 with mask", [](TkvDBFields& f) { f.SetInet(QStringLiteral("n"), QStringLiteral("10.0.0.1/8")); },
       QStringLiteral("Ошибочный IP адрес 10.0.0.1/8")},
      {"octet beyond 255", [](TkvDBFields& f) { f.SetInet(QStringLiteral("n"), QStringLiteral("1.2.3.256")); },
       QStringLiteral("Ошибочный IP адрес 1.2.3.256")},
      {"timestamp", [](TkvDBFields& f) { f.SetTimeStamp(QStringLiteral("ts"), 44000.5); },
       QStringLiteral("Тип данных 'timestamp' не поддерживается")},
      {"no guid", [](TkvDBFields& f) { f.SetUUID(QStringLiteral("u"), QStringLiteral("not-a-guid")); },
       QStringLiteral("Строка 'not-a-guid' не является GUID")},
  };
  // The cases share one connection, so a COPY left open by one of them would also break the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      TkvPostgreBinCopyData copy(nullptr, FConnection.get());
      TkvDBFields& f = *copy.Fields();
      f.SetInteger(QStringLiteral("i"), kvInt(1));
      // Binary COPY carries no column names and matches values by position, so the fields are
      // added in the order of this list: i, n, u.
      ASSERT_TRUE(copy.BeginCopy(Table("all_types"), QStringLiteral("i,n,u")));
      f.SetInet(QStringLiteral("n"), QStringLiteral("192.168.0.1"));
      f.SetUUID(QStringLiteral("u"), NewGUIDText());
      ASSERT_TRUE(copy.WriteRow());
      // This runs outside ErrorOf(): the setters accept the bad text without raising, and the
      // check happens when the row is written.
      c.Set(f);
      EXPECT_EQ(ErrorOf([&] { copy.WriteRow(); }), c.Message);
      // the object goes away in the middle of the COPY: it must abort it
    }
    EXPECT_EQ(UseCount(), 0);
    ExpectConnectionUsable();
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("all_types")), "0");
  }
}

TEST_F(CopyTest, BinaryUploadServerErrorIsReportedAndTheNextStatementWorks) {
  TkvPostgreBinCopyData copy(nullptr, FConnection.get());
  TkvDBFields& f = *copy.Fields();
  // The refusal leaves the object unused: the same object starts a COPY right below.
  EXPECT_EQ(ErrorOf([&] { copy.BeginCopyFields(Table("nums")); }), QStringLiteral("Пустой набор полей"));
  f.SetInteger(QStringLiteral("i"), kvInt(1));
  f.SetText(QStringLiteral("t"), QStringLiteral("x"));
  ASSERT_TRUE(copy.BeginCopy(Table("nums"), QStringLiteral("i,t")));
  ASSERT_TRUE(copy.WriteRow());
  // a third field in a two-column COPY: the server refuses the data at the end
  f.SetDouble(QStringLiteral("d"), kvDouble(2.5));
  // Still true, because the client only sends the row. The wrong field count is noticed by the
  // server, and its answer is read in Finish().
  ASSERT_TRUE(copy.WriteRow());
  const QString error = ErrorOf([&] { copy.Finish(); });
  // The wording belongs to the server, so the test only makes sure that ErrorOf() caught
  // something.
  EXPECT_NE(error, QStringLiteral("<no error>"));
  EXPECT_EQ(UseCount(), 0);
  ExpectConnectionUsable();
  // COPY is one statement, so the correct first row is dropped along with the bad one.
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("nums")), "0");
}

// With OnError set, a failure goes to the handler. EndCopy() is called without ErrorOf(), so an
// exception from it would fail the test.
TEST_F(CopyTest, BinaryUploadWithOnErrorReportsWithoutRaising) {
  TkvPostgreBinCopyData copy(nullptr, FConnection.get());
  QStringList errors;
  copy.OnError = [&](QObject*, const QString& text) { errors << text; };
  TkvDBFields& f = *copy.Fields();
  f.SetInteger(QStringLiteral("i"), kvInt(7));
  ASSERT_TRUE(copy.BeginCopyFields(Table("nums")));
  ASSERT_TRUE(copy.WriteRow());
  // Passing false cancels the COPY: the row already written must not show up in the table.
  copy.EndCopy(false, QStringLiteral("отменено"));
  ASSERT_EQ(errors.size(), 1);
  // Only a part is compared, since the report may wrap more text around the given reason.
  EXPECT_THAT(errors[0].toStdString(), ::testing::HasSubstr("отменено"));
  ExpectConnectionUsable();
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("nums")), "0");
}

// ---- TpqBinaryWriter / TpqBinaryReader ----

struct NumRow {
  // The members stand in the order of the column list i, d, t, u that both COPY statements of the
  // round trip name.
  int32_t I;
  double D;
  QString T;
  TGUID U;
};

// Like FillAllTypes(), depends only on the row number, so writing and reading can each build the
// expected row.
NumRow MakeNumRow(int row) {
  NumRow r;
  // Rises by 3 from -1000, so ORDER BY i restores the row order and i = -997 picks row 1.
  r.I = row * 3 - 1000;
  static const double specials[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY};
  // Multiples of 0.25 are exact in binary, so the values can be compared with == after the round
  // trip.
  r.D = row < 3 ? specials[row] : row * 0.25;
  r.T = row % 9 == 0 ? QString() : QStringLiteral("строка №%1").arg(row);
  r.U = TextToGUID(QStringLiteral("fedcba98-7654-3210-0011-%1").arg(row, 12, 10, QLatin1Char('0')));
  return r;
}

// TkvQuery issues each COPY statement, then the writer or reader takes over the raw connection and
// moves the data. The guard holds the handle throughout, so the connection and the query result
// passed to Start() belong together.
TEST_F(CopyTest, RawWriterAndReaderRoundTripThousandsOfRows) {
  const int rows = 5000;
  TkvHandleGuard guard(FConnection.get());
  ASSERT_TRUE(guard);
  {
    TkvQuery q(nullptr, FConnection.get());
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("COPY %1 (i, d, t, u) FROM STDIN BINARY;").arg(Table("nums"))));
    TpqBinaryWriter w;
    // Before Start() a write only returns false; nothing is raised.
    EXPECT_FALSE(w.WriteFieldCount());
    // WriteFieldCount() puts this number in front of each tuple, so it must equal the number of
    // columns in the COPY statement.
    w.FieldCount = 4;
    ASSERT_TRUE(w.Start(guard.Conn(), q.Result()));
    for (int row = 0; row < rows; ++row) {
      const NumRow r = MakeNumRow(row);
      // The count comes first, then the fields in column order. Nothing in the data names a
      // column, so a swapped call would put a value in the wrong one.
      ASSERT_TRUE(w.WriteFieldCount());
      ASSERT_TRUE(w.WriteInt32Field(r.I));
      ASSERT_TRUE(w.WriteDoubleField(r.D));
      // A null pointer with length 0 writes NULL and not an empty string; the count of NULLs below
      // relies on it.
      if (r.T.isEmpty())
        ASSERT_TRUE(w.WriteField(nullptr, 0));
      else
        ASSERT_TRUE(w.WriteTextField(r.T));
      ASSERT_TRUE(w.WriteGUIDField(&r.U));
    }
    ASSERT_TRUE(w.End(true)) << w.LastError().toStdString();
    EXPECT_FALSE(w.HasError());
  }
  // Rows 0, 9, 18 up to 4995 have no text. The division rounds up: (5000 + 8) / 9 = 556.
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("nums") + " WHERE t IS NULL"), std::to_string((rows + 8) / 9));
  EXPECT_EQ(Scalar("SELECT u::text FROM " + T("nums") + " WHERE i = -997"), "fedcba98-7654-3210-0011-000000000001");

  TkvQuery q(nullptr, FConnection.get());
  // Only a query can carry ORDER BY; COPY of the bare table promises no order, and the loop
  // compares row by row.
  ASSERT_TRUE(q.ExecSQL(QStringLiteral("COPY (SELECT i, d, t, u FROM %1 ORDER BY i) TO STDOUT BINARY;").arg(Table("nums"))));
  TpqBinaryReader reader;
  ASSERT_TRUE(reader.Start(guard.Conn(), q.Result()));
  int row = 0;
  while (reader.Next()) {
    ASSERT_LT(row, rows);
    const NumRow r = MakeNumRow(row);
    const TpqFieldSet& f = reader.Fields();
    ASSERT_EQ(f.Count(), 4);
    EXPECT_EQ(f[0].AsInteger(), r.I);
    // NaN is unequal to itself and needs its own check.
    if (std::isnan(r.D))
      EXPECT_TRUE(std::isnan(f[1].AsDouble()));
    else
      EXPECT_EQ(f[1].AsDouble(), r.D);
    EXPECT_EQ(f[2].IsNull, r.T.isEmpty());
    EXPECT_EQ(f[2].AsString(), r.T);
    TGUID u;
    ASSERT_TRUE(f[3].AsGUID(u));
    EXPECT_EQ(u, r.U);
    ++row;
  }
  // Next() returns false at the end of the data as well as on an error. The row count, HasError()
  // and the state together show that it was the end.
  EXPECT_EQ(row, rows);
  EXPECT_FALSE(reader.HasError()) << reader.LastError().toStdString();
  EXPECT_EQ(reader.State(), TpqBinaryReader::rsFinished);
  EXPECT_FALSE(reader.Next());  // and on every later call
  // Gives the handle back before the check; the next test makes the same check with its guard
  // still held.
  guard.Release();
  ExpectConnectionUsable();
}

// Three ways to leave a COPY unfinished: ending it with false, dropping the writer and dropping
// the reader. After each one the connection must take the next statement while the guard still
// holds the handle.
TEST_F(CopyTest, RawWriterFailureAndAbandonedReaderLeaveTheConnectionUsable) {
  TkvHandleGuard guard(FConnection.get());
  ASSERT_TRUE(guard);
  {
    TkvQuery q(nullptr, FConnection.get());
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("COPY %1 (i) FROM STDIN BINARY;").arg(Table("nums"))));
    TpqBinaryWriter w;
    QStringList errors;
    w.OnError = [&](const QString& text) { errors << text; };
    w.FieldCount = 1;
    ASSERT_TRUE(w.Start(guard.Conn(), q.Result()));
    ASSERT_TRUE(w.WriteFieldCount() && w.WriteInt32Field(5));
    // End(false) returns false even though the cancelling itself works, and reports it once to
    // OnError.
    EXPECT_FALSE(w.End(false));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(w.Active());
    // A write after the end fails like one before Start(), and LastError() now holds this newer
    // error instead of the one from cancelling.
    EXPECT_FALSE(w.WriteInt16(1));
    EXPECT_EQ(w.LastError(), QStringLiteral("Объект не инициализирован"));
  }
  ExpectConnectionUsable();
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("nums")), "0");
  {
    // a writer dropped in the middle aborts its COPY
    TkvQuery q(nullptr, FConnection.get());
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("COPY %1 (i) FROM STDIN BINARY;").arg(Table("nums"))));
    // Declared after q and so destroyed before it: the COPY is cancelled while the query and its
    // result still exist.
    TpqBinaryWriter w;
    w.FieldCount = 1;
    ASSERT_TRUE(w.Start(guard.Conn(), q.Result()));
    ASSERT_TRUE(w.WriteFieldCount() && w.WriteInt32Field(5));
  }
  ExpectConnectionUsable();
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("nums")), "0");
  {
    // a reader that stops after two of many rows reads away the rest
    TkvQuery q(nullptr, FConnection.get());
    // Many rows, so that most of the output is still unread when the reader goes away. Left on the
    // connection, it would get in the way of the next statement.
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("COPY (SELECT g FROM generate_series(1, 20000) g) TO STDOUT BINARY;")));
    TpqBinaryReader reader;
    ASSERT_TRUE(reader.Start(guard.Conn(), q.Result()));
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.Next());
    // Fields() shows the row of the latest Next(), here the second, which holds 2.
    EXPECT_EQ(reader.Fields()[0].AsInteger(), 2);
  }
  ExpectConnectionUsable();
}

// Start() checks the connection first, then the result, then the result's state; each call here
// gets one step further than the one before.
TEST_F(CopyTest, RawWriterAndReaderRefuseWrongStarts) {
  TpqBinaryWriter w;
  EXPECT_FALSE(w.Start(nullptr, nullptr));
  EXPECT_EQ(w.LastError(), QStringLiteral("Не установлено подключение"));
  EXPECT_FALSE(w.Start(FConn, nullptr));
  EXPECT_EQ(w.LastError(), QStringLiteral("Не установлен результат выполнения запроса"));
  // A plain SELECT gives a result with tuples, which is neither COPY IN nor COPY OUT, so one
  // result serves both refusals. It stays with the test, which clears it at the end.
  PGresult* res = PQexec(FConn, "SELECT 1;");
  EXPECT_FALSE(w.Start(FConn, res));
  EXPECT_EQ(w.LastError(), QStringLiteral("БД не нахожится в состоянии PGRES_COPY_IN"));
  TpqBinaryReader r;
  EXPECT_FALSE(r.Next());
  EXPECT_EQ(r.LastError(), QStringLiteral("Объект не инициализирован"));
  EXPECT_FALSE(r.Start(FConn, res));
  EXPECT_EQ(r.LastError(), QStringLiteral("БД не нахожится в состоянии PGRES_COPY_OUT"));
  PQclear(res);
}

// ---- reading damaged binary data (no server) ----

TEST(CopyReaderBuffer, ReadsTuplesNullsAndStopsAtTheTrailer) {
  // smallint 1, the text "ж", NULL; then an empty tuple; then the trailer
  const QByteArray data = Hex(kHeaderHex) + Hex("0003" "00000002" "0001" "00000002" "d0b6" "ffffffff") + Hex("0000") +
                          Hex("ffff");
  // The tuple opens with its field count 0003. Each field is a four-byte length and that many
  // bytes; length ffffffff is -1, meaning NULL with no bytes after it. A field count of ffff, also
  // -1, is the trailer.
  TpqBinaryReader r;
  r.StartBuffer(data.constData(), data.size());
  ASSERT_TRUE(r.Next());
  ASSERT_EQ(r.Fields().Count(), 3);
  EXPECT_EQ(r.Fields()[0].AsInteger(), 1);
  EXPECT_EQ(r.Fields()[1].AsString(), QStringLiteral("ж"));
  EXPECT_TRUE(r.Fields()[2].IsNull);
  // On NULL the getters return a fallback instead of raising, or the given default as in
  // AsFloat(2.5f). A stored -1 or 1e-300 looks the same, so only IsNull tells them apart.
  EXPECT_EQ(r.Fields()[2].AsDouble(), 1e-300);
  EXPECT_EQ(r.Fields()[2].AsInteger(), -1);
  EXPECT_EQ(r.Fields()[2].AsFloat(2.5f), 2.5f);
  TGUID g;
  EXPECT_FALSE(r.Fields()[2].AsGUID(g));
  // a value whose length fits no asked type
  EXPECT_EQ(ErrorOf([&] { r.Fields()[1].AsDouble(); }),
            QStringLiteral("Ошибка в бинарных данных: длина поля 2 не соответствует типу 'double'"));
  // A tuple without fields is still a row; only the trailer ends the data.
  ASSERT_TRUE(r.Next());
  EXPECT_EQ(r.Fields().Count(), 0);
  EXPECT_FALSE(r.Next());
  EXPECT_FALSE(r.Next());
  EXPECT_EQ(r.State(), TpqBinaryReader::rsFinished);
  EXPECT_FALSE(r.HasError());
}

// Whatever the damage, the first Next() must return false with exactly one report, and a further
// call must stay quiet.
TEST(CopyReaderBuffer, DamagedInputGivesAClearErrorAndNoCrash) {
  struct Case {
    const char* Name;
    QByteArray Data;
    QString Message;
  };
  const QByteArray header = Hex(kHeaderHex);
  const QString bad = QStringLiteral("Ошибка в бинарных данных");
  // Lengths are signed: fffffffe is -2, while only -1 has a meaning as a field length. 7fffffff is
  // 2147483647; added to a position it would overflow 32 bits, so the reader must hold out against
  // it. The smallest overrun is length 3 with two bytes left. A field count of fff0 is -16, unlike
  // the trailer's -1, and 7fff announces 32767 fields where a single NULL follows.
  const Case cases[] = {
      {"wrong signature", Hex("5047434f50590aff0d0a01" "00000000" "00000000" "ffff"),
       QStringLiteral("Ошибка данных: Ошибочная сигнатура данных")},
      {"only ten bytes", Hex("5047434f50590aff0d0a"), QStringLiteral("Ошибка данных: Ошибочная сигнатура данных")},
      {"flags set", Hex("5047434f50590aff0d0a00" "00010000" "00000000" "ffff"),
       QStringLiteral("Обработка флагов не поддерживается")},
      {"header without flags", Hex("5047434f50590aff0d0a00" "0000"), bad},
      {"extension beyond the data", Hex("5047434f50590aff0d0a00" "00000000" "7fffffff" "0000"), bad},
      {"negative extension", Hex("5047434f50590aff0d0a00" "00000000" "fffffffe" "0000"), bad},
      {"field length beyond the data", header + Hex("0001" "7fffffff" "0102"), bad},
      {"field length one beyond", header + Hex("0001" "00000003" "0102"), bad},
      {"negative field length", header + Hex("0001" "fffffffe" "0102"),
       QStringLiteral("Ошибка в бинарных данных: недопустимая длина поля -2")},
      {"negative field count", header + Hex("fff0"),
       QStringLiteral("Ошибка в бинарных данных: недопустимое количество полей -16")},
      {"field count beyond the data", header + Hex("7fff" "ffffffff"), bad},
      {"truncated field count", header + Hex("00"), bad},
      {"truncated length", header + Hex("0002" "ffffffff" "0000"), bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TpqBinaryReader r;
    QStringList errors;
    // Set before StartBuffer(), so an error in the header is caught whether it is reported there
    // or by the first Next().
    r.OnError = [&](const QString& text) { errors << text; };
    r.StartBuffer(c.Data.constData(), c.Data.size());
    EXPECT_FALSE(r.Next());
    EXPECT_TRUE(r.HasError());
    // A fatal check, because errors[0] below needs an element.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], c.Message);
    EXPECT_FALSE(r.Next());
    EXPECT_EQ(errors.size(), 1);
  }
}

// ---- CSV text COPY ----

TEST(CopyCSVText, FieldTextsFollowTheCopyOptions) {
  TkvDBFields f;
  struct Case {
    // Called only in the loop, right before the text is taken: many cases set the same field name,
    // and setting them all up front would leave just the last value.
    std::function<TkvDBField*()> Make;
    QString Text;
  };
  // The quote character is the single quote, doubled inside a value: O'Brien, Jr becomes
  // 'O''Brien, Jr'. A bare \N is NULL, so a text that really reads \N has to be quoted. Doubles
  // use the shortest digits that read back to the same value: 0.1 stays 0.1, while the largest
  // double needs 17 digits.
  const Case cases[] = {
      {[&] { return f.SetText(QStringLiteral("a"), QStringLiteral("plain")); }, QStringLiteral("plain")},
      {[&] { return f.SetText(QStringLiteral("a"), QStringLiteral("O'Brien, Jr")); }, QStringLiteral("'O''Brien, Jr'")},
      {[&] { return f.SetText(QStringLiteral("a"), QStringLiteral("a\nb")); }, QStringLiteral("'a\nb'")},
      {[&] { return f.SetText(QStringLiteral("a"), QStringLiteral("\\N")); }, QStringLiteral("'\\N'")},
      {[&] { return f.SetText(QStringLiteral("a"), QString()); }, QStringLiteral("\\N")},
      {[&] { return f.SetDouble(QStringLiteral("d"), kvDouble(0.1)); }, QStringLiteral("0.1")},
      {[&] { return f.SetDouble(QStringLiteral("d"), kvDouble(1.0 / 3)); }, QStringLiteral("0.3333333333333333")},
      {[&] { return f.SetDouble(QStringLiteral("d"), kvDouble(std::nan(""))); }, QStringLiteral("NaN")},
      {[&] { return f.SetDouble(QStringLiteral("d"), kvDouble(-INFINITY)); }, QStringLiteral("-Infinity")},
      {[&] { return f.SetDouble(QStringLiteral("d"), kvDouble(-0.0)); }, QStringLiteral("-0")},
      {[&] { return f.SetDouble(QStringLiteral("d"), kvDouble(1.7976931348623157e308)); },
       QStringLiteral("1.7976931348623157e+308")},
      {[&] { return f.SetBytes(QStringLiteral("y"), Hex("0aff")); }, QStringLiteral("\\x0aff")},
      {[&] { return f.SetBigInt(QStringLiteral("g"), kvInt64(-9000000000LL)); }, QStringLiteral("-9000000000")},
  };
  for (const Case& c : cases) EXPECT_EQ(TkvCopyTextQuery::CSVFieldText(c.Make()), c.Text);
  TDateTime stamp = 0;
  ASSERT_TRUE(TryEncodeDBDateTime(2021, 3, 4, 5, 6, 7, 123, stamp));
  // Every part is padded with zeros, and the milliseconds take three digits.
  EXPECT_EQ(TkvCopyTextQuery::CSVFieldText(f.SetTimeStamp(QStringLiteral("ts"), stamp)),
            QStringLiteral("2021-03-04 05:06:07.123"));
  TkvDBField table;
  table.SetType(kvftTable);
  table.SetDataSet(new TkvDataSetBase);
  EXPECT_EQ(ErrorOf([&] { TkvCopyTextQuery::CSVFieldText(&table); }), QStringLiteral("Тип данных 'Table' не поддерживается"));
}

// Builds all rows as text first, sends them in one call and checks single rows whose values can be
// worked out from the row number.
TEST_F(CopyTest, CSVTextCopyKeepsEveryByteAndValue) {
  Scalar("CREATE TABLE " + T("csv") + " (i int, t text, ts timestamp, d float8, y bytea);");
  TkvDBFields f;
  QString text;
  const int rows = 2000;
  for (int row = 0; row < rows; ++row) {
    f.SetInteger(QStringLiteral("i"), kvInt(row));
    f.SetText(QStringLiteral("t"), row % 4 == 0 ? QString() : QStringLiteral("ж'%1,\r\n\"x\"").arg(row));
    TDateTime stamp = 0;
    // Days stop at 28, so every month is valid. Row 1234 gives month 1 + 10, day 1 + 2, hour 10,
    // minute and second 34 and 234 ms, the timestamp checked below.
    ASSERT_TRUE(TryEncodeDBDateTime(2020, 1 + row % 12, 1 + row % 28, row % 24, row % 60, row % 60, row % 1000, stamp));
    f.SetTimeStamp(QStringLiteral("ts"), stamp);
    f.SetDouble(QStringLiteral("d"), row == 1 ? kvDouble(std::nan("")) : row == 2 ? kvDouble(INFINITY) : kvDouble(row / 3.0));
    // Runs through all 256 byte values, zero included; row 255 holds ff.
    f.SetBytes(QStringLiteral("y"), QByteArray(1, char(row % 256)));
    // CSVRowText() adds no line break of its own. The order in which the fields were set must
    // match the column list of BeginCopyCSV().
    text += TkvCopyTextQuery::CSVRowText(f) + QLatin1Char('\n');
  }
  QStringList logged;
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) { logged << sql; };
  TkvCopyTextQuery q(nullptr, FConnection.get());
  ASSERT_TRUE(q.BeginCopyCSV(Table("csv"), QStringLiteral("i,t,ts,d,y")));
  EXPECT_GE(UseCount(), 1);
  // Empty text is refused with false, but the COPY stays open and takes the next block.
  EXPECT_FALSE(q.PutCopyText(QString()));
  ASSERT_TRUE(q.PutCopyText(text));
  // the last row has no line break: its last byte must arrive all the same
  ASSERT_TRUE(q.PutCopyText(QStringLiteral("99999,end,\\N,\\N,\\N")));
  q.EndCopyText();
  EXPECT_EQ(UseCount(), 0);
  // Checked before any further statement on FConnection, which would add to the log. The first
  // entry opens with the session settings, the last marks the end of the block.
  EXPECT_EQ(logged.last(), QStringLiteral(";-- COPY BLOCK END --;\r\n"));
  EXPECT_THAT(logged.first().toStdString(), ::testing::StartsWith("SET application_name = 'RudodedClient';SET client_encoding"));

  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("csv")), std::to_string(rows + 1));
  EXPECT_EQ(Scalar("SELECT t FROM " + T("csv") + " WHERE i = 99999"), "end");
  EXPECT_EQ(Scalar("SELECT t FROM " + T("csv") + " WHERE i = 5"), "ж'5,\r\n\"x\"");
  // Rows 0, 4, 8 and so on have no text: 2000 / 4 = 500. The extra last row has one and does not
  // count.
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("csv") + " WHERE t IS NULL"), std::to_string(rows / 4));
  EXPECT_EQ(Scalar("SELECT to_char(ts, 'YYYY-MM-DD HH24:MI:SS.MS') FROM " + T("csv") + " WHERE i = 1234"),
            "2020-11-03 10:34:34.234");
  EXPECT_EQ(Scalar("SELECT d::text FROM " + T("csv") + " WHERE i = 1"), "NaN");
  EXPECT_EQ(Scalar("SELECT d::text FROM " + T("csv") + " WHERE i = 2"), "Infinity");
  // The server compares its own quotient as float8, so this is true only if the text form lost no
  // digits of the double.
  EXPECT_EQ(Scalar("SELECT d = 1000.0/3 FROM " + T("csv") + " WHERE i = 1000"), "t");
  EXPECT_EQ(Scalar("SELECT encode(y, 'hex') FROM " + T("csv") + " WHERE i = 255"), "ff");
  ExpectConnectionUsable();
}

TEST_F(CopyTest, CSVTextCopyOfBadDataFailsCleanly) {
  TkvCopyTextQuery q(nullptr, FConnection.get());
  ASSERT_TRUE(q.BeginCopyCSV(Table("nums"), QStringLiteral("i,t")));
  // a large block goes out whole, in pieces
  QString big;
  // About 3.9 MB as UTF-8, with two-byte letters throughout, so a split may fall inside a
  // character and must not damage it.
  for (int i = 0; i < 200000; ++i) big += QStringLiteral("%1,строка\n").arg(i);
  ASSERT_TRUE(q.PutCopyText(big));
  // True although the row is bad: the client does not look into the text, and the server's refusal
  // is raised by EndCopyText().
  ASSERT_TRUE(q.PutCopyText(QStringLiteral("не число,x\n")));
  const QString error = ErrorOf([&] { q.EndCopyText(); });
  // Only the type name is looked for, as the rest of the message is the server's wording.
  EXPECT_THAT(error.toStdString(), ::testing::HasSubstr("integer"));
  EXPECT_EQ(UseCount(), 0);
  ExpectConnectionUsable();
  // One bad row discards all 200000 good ones, since the whole COPY is a single statement.
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("nums")), "0");

  // a query dropped in the middle aborts its COPY
  {
    TkvCopyTextQuery q2(nullptr, FConnection.get());
    ASSERT_TRUE(q2.BeginCopyCSV(Table("nums"), QStringLiteral("i")));
    ASSERT_TRUE(q2.PutCopyText(QStringLiteral("1\n2\n")));
  }
  ExpectConnectionUsable();
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + T("nums")), "0");
  // without a COPY the text has nowhere to go
  TkvCopyTextQuery q3(nullptr, FConnection.get());
  // With a handler in place the failure comes back as false instead of an exception.
  q3.OnError = [](QObject*, const QString&) {};
  EXPECT_FALSE(q3.PutCopyText(QStringLiteral("1\n")));
  ExpectConnectionUsable();
}

}  // namespace
