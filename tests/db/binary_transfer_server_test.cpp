// Binary values through the query layer: bytes bound beside the text, rows read in
// libpq's binary format reading exactly as the server's text, and rows read one at a
// time with only the current one held.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>

#include <memory>
#include <unistd.h>

#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"

namespace {

using kvtest::ErrorOf;

class BinaryTransferTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = QString::fromStdString(OwnSchema("kvtest_binary"));
    Scalar("CREATE TABLE " + FSchema.toStdString() + ".files (id int PRIMARY KEY, name text, bin bytea);");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-binary-%1").arg(getpid()));
  }
  void TearDown() override {
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  QString Files() const { return FSchema + QStringLiteral(".files"); }
  static QByteArray Bytes(int size, int seed) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = char((i * 31 + seed + i / 251) & 0xff);
    return b;
  }
  QByteArray ReadBin(TkvQuery& q) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    q.GetBinary(QStringLiteral("bin"), &buffer);
    return bytes;
  }

  QString FSchema;
  std::unique_ptr<TkvConnection> FConnection;
};

// Every type the program reads gives the same text in binary format as in text format,
// also in a zone with a half-hour offset and for the values at the edges.
TEST_F(BinaryTransferTest, BinaryRowsReadAsTheServersText) {
  const QString select = QStringLiteral(
      "SELECT true AS b1, false AS b2, (-32768)::int2 AS i2, (-2147483648)::int4 AS i4,"
      " 9223372036854775807::int8 AS i8, 4294967295::oid AS o,"
      " 0.1::float8 AS f1, (-1.5e-300)::float8 AS f2, 'Infinity'::float8 AS f3, 'NaN'::float8 AS f4, 1e100::float8 AS f5,"
      " 1.1::float4 AS r1, 0::numeric AS n0, (-0.00012300)::numeric AS n1, 123456789012345678901234567890.5::numeric AS n2,"
      " 10000::numeric AS n3, 1e-20::numeric AS n4, 'NaN'::numeric AS n5, 5.000::numeric(10,3) AS n6,"
      " 'Ёлка \"кавычки\" ''и'' \\'::text AS t, 'ab '::char(4) AS c, 'x'::varchar AS v, 'nm'::name AS nm,"
      " '{\"a\": [1, 2]}'::json AS j, '{\"a\": [1, 2]}'::jsonb AS jb, '\\x00ff10'::bytea AS by,"
      " 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid AS u,"
      " '192.168.1.5'::inet AS ip1, '10.0.0.0/8'::inet AS ip2, '2001:db8::1'::inet AS ip3, '10.1.0.0/16'::cidr AS ip4,"
      " '2026-02-28'::date AS d1, '0044-03-15 BC'::date AS d2, 'infinity'::date AS d3,"
      " '2026-12-14 15:52:52.1234'::timestamp AS ts1, '1999-12-31 23:59:59'::timestamp AS ts2,"
      " '2026-12-14 15:52:52.5+00'::timestamptz AS tz1, '2026-07-01 00:00:00+00'::timestamptz AS tz2,"
      " '-infinity'::timestamptz AS tz3, '23:59:59.999999'::time AS tm, NULL::text AS nul");
  for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns"}) {
    SCOPED_TRACE(zone);
    const QString sql = QStringLiteral("SET TimeZone = '%1'; %2;").arg(QString::fromLatin1(zone), select);
    TkvQuery text(nullptr, FConnection.get());
    ASSERT_TRUE(text.ExecSQL(sql));
    TkvQuery binary(nullptr, FConnection.get());
    binary.BinaryResults = true;
    ASSERT_TRUE(binary.ExecSQL(sql));
    ASSERT_EQ(PQfformat(binary.Result(), 0), 1) << "the rows came in binary format";
    QStringList names;
    text.GetFieldNames(names);
    for (const QString& name : names) {
      EXPECT_EQ(binary.GetString(name), text.GetString(name)) << name.toStdString();
      EXPECT_EQ(binary.IsNull(name), text.IsNull(name)) << name.toStdString();
    }
    EXPECT_EQ(binary.GetDate(QStringLiteral("tz1")), text.GetDate(QStringLiteral("tz1")));
    EXPECT_EQ(binary.GetDouble(QStringLiteral("n2")), text.GetDouble(QStringLiteral("n2")));
  }
  // a type without a decoder is refused by name, never read wrong
  TkvQuery q(nullptr, FConnection.get());
  q.BinaryResults = true;
  ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT '1 day'::interval AS span;")));
  EXPECT_TRUE(ErrorOf([&] { q.GetString(QStringLiteral("span")); }).contains(QStringLiteral("\"span\"")));
}

// Bytes bound by a field set: the text carries "$n", never the bytes; a prelude before the
// statement still runs in the same round trip and one transaction.
TEST_F(BinaryTransferTest, BoundBytesRoundTripAndTheTextStaysSmall) {
  const QByteArray big = Bytes(3 * 1024 * 1024 + 7, 1);
  QStringList logged;
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) { logged << sql; };
  TkvQuery q(nullptr, FConnection.get());
  struct TCase {
    int Id;
    QByteArray Value;
  } cases[] = {{1, big}, {2, QByteArray(1, '\0')}, {3, QByteArray("\0\\x'\"\r\n", 8)}};
  for (const TCase& c : cases) {
    TkvDBFields* f = q.Fields();
    f->SetInteger(QStringLiteral("id"), kvInt(c.Id));
    f->SetText(QStringLiteral("name"), QStringLiteral("файл $1 '%1'").arg(c.Id));
    f->SetBytes(QStringLiteral("bin"), c.Value);
    ASSERT_TRUE(q.ExecValues(QStringLiteral("SET var.x = 'a;b'; INSERT INTO %1 VALUES ($VALUES$);").arg(Files())));
  }
  FConnection->OnLogQuery = nullptr;
  for (const QString& sql : logged) EXPECT_LT(sql.size(), 300) << sql.left(200).toStdString();
  EXPECT_EQ(Scalar("SELECT string_agg(name, ',' ORDER BY id) FROM " + Files().toStdString()), "файл $1 '1',файл $1 '2',файл $1 '3'");

  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary rows" : "text rows");
    for (const TCase& c : cases) {
      q.BinaryResults = binary;
      ASSERT_TRUE(q.ExecSQL(QStringLiteral("SET var.y = '1'; SELECT bin FROM %1 WHERE id = %2;").arg(Files()).arg(c.Id)));
      const QByteArray back = ReadBin(q);
      EXPECT_EQ(back.size(), c.Value.size());
      EXPECT_TRUE(back == c.Value) << c.Id;
    }
  }

  // a failing statement after the bound one rolls it back, as one text does
  TkvDBFields* f = q.Fields();
  f->SetInteger(QStringLiteral("id"), kvInt(9));
  f->SetText(QStringLiteral("name"), QStringLiteral("x"));
  f->SetBytes(QStringLiteral("bin"), big.left(100));
  const QString error = ErrorOf([&] {
    q.ExecValues(QStringLiteral("INSERT INTO %1 VALUES ($VALUES$); SELECT 1/0;").arg(Files()));
  });
  EXPECT_TRUE(error.contains(QStringLiteral("division by zero")) || error.contains(QStringLiteral("деление на ноль")))
      << error.toStdString();
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + Files().toStdString() + " WHERE id = 9"), "0");
  // the connection goes on with plain texts
  ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT 2 AS v;")));
  EXPECT_EQ(q.GetString(QStringLiteral("v")), QStringLiteral("2"));
}

// Row by row: the rows come one at a time; leaving early, or an error after some rows,
// leaves the connection ready for the next statement.
TEST_F(BinaryTransferTest, RowByRowReadsEveryRowAndLeavesTheConnectionReady) {
  Scalar("INSERT INTO " + Files().toStdString() +
         " SELECT i, 'f' || i, decode(repeat(lpad(to_hex(i), 2, '0'), 1000 * i), 'hex') FROM generate_series(1, 40) i;");
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary rows" : "text rows");
    TkvQuery q(nullptr, FConnection.get());
    q.BinaryResults = binary;
    q.RowByRow = true;
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SET var.z = '1'; SELECT id, name, bin FROM %1 ORDER BY id;").arg(Files())));
    int rows = 0;
    for (; !q.Eof(); q.Next()) {
      ++rows;
      ASSERT_EQ(PQntuples(q.Result()), 1) << "only the current row is held";
      EXPECT_EQ(q.GetInt(QStringLiteral("id")).Value(), rows);
      EXPECT_EQ(q.GetString(QStringLiteral("name")), QStringLiteral("f%1").arg(rows));
      EXPECT_EQ(ReadBin(q), QByteArray(1000 * rows, char(rows)));
    }
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(q.RecordCount(), 40);
    EXPECT_TRUE(q.IsNull(QStringLiteral("bin"))) << "past the end every cell is null";

    // an empty result still has its columns
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT id FROM %1 WHERE id < 0;").arg(Files())));
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.FieldExists(QStringLiteral("id")));

    // another statement in the middle of the rows (the thread has one handle): it runs,
    // and the rows go on
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT id, bin FROM %1 ORDER BY id;").arg(Files())));
    q.Next();
    q.Next();
    TkvQuery other(nullptr, FConnection.get());
    ASSERT_TRUE(other.ExecSQL(QStringLiteral("SELECT 7 AS v;")));
    EXPECT_EQ(other.GetString(QStringLiteral("v")), QStringLiteral("7"));
    int last = 0;
    for (; !q.Eof(); q.Next()) last = q.GetInt(QStringLiteral("id")).Value();
    EXPECT_EQ(last, 40);
    // left after three rows: the next statement still runs
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT id, bin FROM %1 ORDER BY id;").arg(Files())));
    q.Next();
    q.Next();
    q.Close();
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT 8 AS v;")));
    EXPECT_EQ(q.GetString(QStringLiteral("v")), QStringLiteral("8"));

    // an error after some rows is reported at the row that meets it
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT 10 / (3 - i) AS v FROM generate_series(1, 5) i;")));
    EXPECT_EQ(q.GetInt(QStringLiteral("v")).Value(), 5);
    const QString error = ErrorOf([&] {
      while (q.Next()) {
      }
    });
    EXPECT_TRUE(error.contains(QStringLiteral("division by zero")) || error.contains(QStringLiteral("деление на ноль")))
        << error.toStdString();
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT 9 AS v;")));
    EXPECT_EQ(q.GetString(QStringLiteral("v")), QStringLiteral("9"));
  }
}

}  // namespace
