// The literal writers against the real server: whatever goes out as a literal must come
// back unchanged, under any DateStyle.

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/kv_convert.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_sqltemplate.h"
#include "support/kv_db_fixture.h"

namespace {

// Puts generated and hand-picked values into SELECT statements through the literal writers and
// field lists, runs them on the fixture's connection, and compares the server's answer with the
// source value. Row gives the first row as texts and One narrows it to the first column; the tests
// are built on these two. Values travel out as literals and mostly return through the readers of
// server text, so both directions are covered. The generator has a fixed seed, and GoogleTest
// builds a new fixture object for each test, so a test's draws do not depend on which others ran
// before it.
class LiteralsServerTest : public kvtest::DbTest {
protected:
  // Values of the first row as the server's texts; a failing statement fails the test.
  std::vector<QString> Row(const QString& sql) {
    std::vector<QString> values;
    PGresult* res = PQexec(FConn, sql.toUtf8().constData());
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
      // Records the failure without leaving the method, so the result is still cleared and the
      // caller gets an empty vector.
      ADD_FAILURE() << sql.toStdString() << ": " << PQresultErrorMessage(res);
    } else if (PQntuples(res) > 0) {
      // A NULL becomes the marker "<null>", which a text value spelled the same way could not be
      // told from.
      for (int c = 0; c < PQnfields(res); ++c)
        values.push_back(PQgetisnull(res, 0, c) ? QStringLiteral("<null>") : QString::fromUtf8(PQgetvalue(res, 0, c)));
    }
    // PQgetvalue points into the result, so it may be cleared only after the texts have been
    // copied into QStrings.
    PQclear(res);
    return values;
  }
  QString One(const QString& sql) {
    const auto row = Row(sql);
    // front() on an empty vector is undefined; a failed statement and one without rows both end
    // here.
    return row.empty() ? QStringLiteral("<no row>") : row.front();
  }

  // Texts mixing the characters that break literals with ordinary and wide ones.
  QString RandomText(int maxLen) {
    static const char16_t pool[] = {u'\'', u'\\', u'\n', u'\r', u'\t', u'"', u'$', u'%', u';', u'-', u'E', u'x',
                                    u'a', u' ', u'я', u'Ё', u'€', 0x2028, u'0'};
    // The pool has 19 entries, so pick draws 0 to 21: 0 to 18 take a pool character, 19 the
    // surrogate pair, 20 and 21 a random BMP character. The length starts at 1, so the text is
    // never empty.
    std::uniform_int_distribution<int> len(1, maxLen), pick(0, int(std::size(pool)) + 2);
    QString s;
    const int n = len(FRandom);
    for (int k = 0; k < n; ++k) {
      const int p = pick(FRandom);
      if (p < int(std::size(pool))) {
        s.append(QChar(pool[p]));
      } else if (p == int(std::size(pool))) {
        // Appends two UTF-16 units in one step, so size() may exceed maxLen.
        s.append(QString::fromUcs4(U"\U0001F525"));  // outside the BMP
      } else {
        // Stops just below the surrogates at 0xD800: a lone one has no valid UTF-8 form and could
        // not come back unchanged. Starting at 0x20 also keeps out NUL, which a PostgreSQL text
        // cannot hold.
        std::uniform_int_distribution<int> bmp(0x20, 0xD7FF);
        s.append(QChar(char16_t(bmp(FRandom))));
      }
    }
    return s;
  }

  std::mt19937 FRandom{20240611};
};

TEST_F(LiteralsServerTest, QuotedTextsComeBackUnchanged) {
  for (int round = 0; round < 300; ++round) {
    const QString text = RandomText(40);
    const QString literal = QuoteSQLString(text);
    ASSERT_EQ(One(QStringLiteral("SELECT ") + literal + QStringLiteral("::text")), text) << literal.toStdString();
    // the same value through a template variable and through a text field
    const QString viaTemplate =
        ReplaceSQLVariable(QStringLiteral("SELECT $VALUE$::text, length($value$)"), sqlvValue, text, true);
    const auto row = Row(viaTemplate);
    // Must stop the test here, since a failed statement leaves the row empty and the lines below
    // index it.
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0], text);
    // The server's length() counts characters while QString counts UTF-16 units, so the text is
    // converted first: U+1F525 counts as 1, not 2.
    EXPECT_EQ(row[1].toInt(), text.toUcs4().size());
    TkvDBFields f;
    f.SetText(QStringLiteral("t"), text);
    // The text is escaped twice here, first by the JSON writer and then as an SQL literal.
    f.SetJSON(QStringLiteral("j"), QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("k"), text}}).toJson(QJsonDocument::Compact)));
    // Extending the cast with ->>'k' makes the server undo the JSON escaping, so the second column
    // is the plain text again.
    const auto values = Row(QStringLiteral("SELECT ") + f.GetValuesText().replace(QStringLiteral("::JSON"), QStringLiteral("::json->>'k'")));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], text);
    EXPECT_EQ(values[1], text);
  }
}

TEST_F(LiteralsServerTest, BytesComeBackUnchangedAndReadBackFromTheirText) {
  std::uniform_int_distribution<int> len(1, 400), byte(0, 255);
  for (int round = 0; round < 100; ++round) {
    QByteArray bytes;
    // The first round pins the shortest length, a single byte, which random lengths might miss.
    const int n = round == 0 ? 1 : len(FRandom);
    for (int k = 0; k < n; ++k) bytes.append(char(byte(FRandom)));
    const QString literal = BytesToSQL(bytes);
    // the server's text of the value, back through the field reader of server texts
    TkvDBField fromServer;
    fromServer.SetServerText(kvftBytea, One(QStringLiteral("SELECT ") + literal), false);
    ASSERT_EQ(fromServer.AsBytes(), bytes);
    // the literal kept as text (a field's text form) and decoded again
    const QString stored = One(QStringLiteral("SELECT ") + QuoteSQLString(literal));
    // The literal was itself quoted, so the server returns its characters and not the bytes they
    // describe.
    ASSERT_EQ(stored, literal);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(SQLToBytes(stored, &out));
    EXPECT_EQ(out.data(), bytes);
    // and as a field's literal
    TkvDBFields f;
    f.SetBytes(QStringLiteral("b"), bytes);
    // Hashing on the server checks the bytes it stored without relying on its bytea output format
    // or on our reader.
    EXPECT_EQ(One(QStringLiteral("SELECT md5(") + f.GetValuesText() + QStringLiteral(")")),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
  }
}

TEST_F(LiteralsServerTest, NumbersAndFlagsOfEveryFieldType) {
  std::uniform_int_distribution<int> i32(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  std::uniform_int_distribution<int64_t> i64(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  std::uniform_real_distribution<double> mant(-10, 10);
  // With a mantissa within 10, the largest magnitude is about 1e301, below the double limit of
  // about 1.8e308, so no value overflows to infinity.
  std::uniform_int_distribution<int> expo(-300, 300), i16(-32768, 32767);
  for (int round = 0; round < 100; ++round) {
    const int a = i32(FRandom), s = i16(FRandom);
    const int64_t b = i64(FRandom);
    const double d = mant(FRandom) * std::pow(10.0, expo(FRandom));
    TkvDBFields f;
    f.SetInteger(QStringLiteral("a"), kvInt(a));
    f.SetSmallInt(QStringLiteral("s"), kvInt(s));
    f.SetBigInt(QStringLiteral("b"), kvInt64(b));
    f.SetDouble(QStringLiteral("d"), kvDouble(d));
    f.SetBoolean(QStringLiteral("t"), round % 2 == 0);
    f.SetUUID(QStringLiteral("u"), NewGUIDText());
    f.SetInet(QStringLiteral("ip"), QStringLiteral("10.%1.0.1").arg(round));
    // Has no value set; a NULL from the server arrives as "<null>" and is turned into the null
    // flag in the loop below.
    f.Add(QStringLiteral("n"));
    const auto row = Row(QStringLiteral("SELECT ") + f.GetValuesText());
    ASSERT_EQ(row.size(), 8u);
    TkvDBFields back;
    // Must follow the order of the Set calls above, because columns are matched by index.
    const uint8_t types[] = {kvftInteger, kvftSmallInt, kvftBigInt, kvftDouble, kvftBoolean, kvftUUID, kvftInet, kvftText};
    for (int c = 0; c < 8; ++c)
      back.SetServerValue(f.Fields(c)->Name(), types[c], row[size_t(c)], row[size_t(c)] == QStringLiteral("<null>"));
    // Literals are compared rather than raw texts, since the server may spell a value differently,
    // such as "t" for true.
    EXPECT_EQ(back.GetValuesText(), f.GetValuesText());
    // doubles go out with every digit they need
    EXPECT_EQ(back.Fields(3)->AsDouble().Value(), d);
  }
}

TEST_F(LiteralsServerTest, NotANumberAndInfinitiesStayValidSQL) {
  const double inf = std::numeric_limits<double>::infinity();
  for (bool casts : {true, false}) {
    TkvDBFields f;
    f.TypeCasts = casts;
    f.SetDouble(QStringLiteral("n"), kvDouble(std::nan("")));
    f.SetDouble(QStringLiteral("p"), kvDouble(inf));
    f.SetDouble(QStringLiteral("m"), kvDouble(-inf));
    // The outer casts give the columns their type in both rounds, with TypeCasts on and off.
    const auto row = Row(QStringLiteral("SELECT x::float8, y::float8, z::float8 FROM (VALUES (") + f.GetValuesText() +
                         QStringLiteral(")) v(x, y, z)"));
    ASSERT_EQ(row, (std::vector<QString>{QStringLiteral("NaN"), QStringLiteral("Infinity"), QStringLiteral("-Infinity")}));
    // NaN is read as the number 1e300, whereas the infinities below stay infinite.
    EXPECT_EQ(DBTextToDouble(row[0]), kvDouble(1e300));
    EXPECT_EQ(DBTextToDouble(row[1]).Value(), inf);
    EXPECT_EQ(DBTextToDouble(row[2]).Value(), -inf);
  }
}

TEST_F(LiteralsServerTest, NumericNaNReadsAsTheAgreedNumbers) {
  const auto row = Row(QStringLiteral("SELECT 'NaN'::numeric, 'NaN'::float8, 1.5::numeric"));
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(DBTextToDouble(row[0]), kvDouble(1e300));
  EXPECT_EQ(DBTextToInt(row[0]), kvInt(2147483647));
  // The 64-bit reader also gives the 32-bit maximum for NaN, not the 64-bit one.
  EXPECT_EQ(DBTextToInt64(row[1]), kvInt64(2147483647));
  EXPECT_EQ(DBTextToDouble(row[2]), kvDouble(1.5));
}

TEST_F(LiteralsServerTest, DateLiteralsIgnoreTheDateStyle) {
  // Days stop at 28 so that every month and year accepts them. Seconds are drawn from minute,
  // which has the same range.
  std::uniform_int_distribution<int> year(1, 9999), month(1, 12), day(1, 28), hour(0, 23), minute(0, 59), ms(0, 999);
  for (const char* style : {"SQL, MDY", "ISO, DMY", "German", "Postgres, YMD"}) {
    // The setting lasts for the session, so it governs all the statements of the inner loop.
    Scalar(std::string("SET DateStyle = '") + style + "'");
    for (int round = 0; round < 60; ++round) {
      TDateTime v = 0;
      // 12 May and 5 December differ only by the order of day and month
      if (round == 0)
        ASSERT_TRUE(TryEncodeDBDateTime(2020, 5, 12, 13, 45, 0, 123, v));
      else
        ASSERT_TRUE(TryEncodeDBDateTime(year(FRandom), month(FRandom), day(FRandom), hour(FRandom), minute(FRandom),
                                        minute(FRandom), ms(FRandom), v));
      TkvDBFields f;
      f.SetTimeStamp(QStringLiteral("t"), v);
      // The explicit pattern makes the output independent of DateStyle, leaving only the reading
      // of the literal exposed to it. If day and month were swapped, 12 May 2020 would return as
      // 2020-12-05.
      const QString text = One(QStringLiteral("SELECT to_char(") + f.GetValuesText() +
                               QStringLiteral("::timestamp, 'YYYY-MM-DD HH24:MI:SS.MS')"));
      TDateTime back = 0;
      ASSERT_TRUE(TryParseDBDateTime(text, back)) << text.toStdString();
      EXPECT_EQ(back, v) << style << " " << f.GetValuesText().toStdString() << " -> " << text.toStdString();
    }
  }
  // The loop leaves a non-ISO style behind, and the checks below read timestamps as the server
  // prints them.
  Scalar("SET DateStyle = 'ISO, DMY'");
  // the server's own ISO output is read back with its fraction
  TDateTime back = 0;
  ASSERT_TRUE(TryParseDBDateTime(One(QStringLiteral("SELECT '2020-12-31 13:45:00.123'::timestamp")), back));
  EXPECT_EQ(DateTimeToSQLText(back), QStringLiteral("2020-12-31 13:45:00.123"));
  // The fraction .0012 is 1200 microseconds, printed with six digits as .001200; keeping only
  // milliseconds would lose the last 200.
  EXPECT_EQ(TimeStampToText(ParseTimeStamp(One(QStringLiteral("SELECT '2021-03-04 05:06:07.0012'::timestamp")))),
            QStringLiteral("2021-03-04 05:06:07.001200"));
}

}  // namespace
