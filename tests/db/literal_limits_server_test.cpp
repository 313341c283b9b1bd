// The limits of the literal writer against the real server: the extremes of every number
// type, doubles bit for bit, and texts led by U+FEFF, each sent as a literal and read
// back through the program's own query.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"

namespace {

using kvtest::ErrorOf;

// Number and text fields are written as SQL literals, run through TkvQuery and read back from the
// result. Fill and RunValues put a case's literal into a template with $VALUES$, and ExpectValue
// then compares the current row with the case; the test with random doubles builds its rows
// itself, to send thousands in one statement. An EdgeCase carries its value in Int for the integer
// types and in Double for kvftDouble, with the other member left at zero. Each test gets a new
// table, connection and query from the fixture.
struct EdgeCase {
  const char* What;
  uint8_t Type;
  int64_t Int;
  double Double;
};

// Gives the column of the edges table that has the case's type. Anything but the three integer
// types falls to the float8 column, so a new type needs its own branch here and in Fill and
// ExpectValue.
QString Column(uint8_t type) {
  switch (type) {
    case kvftSmallInt: return QStringLiteral("s");
    case kvftInteger: return QStringLiteral("i");
    case kvftBigInt: return QStringLiteral("b");
    default: return QStringLiteral("d");
  }
}

// The casts to int lose nothing, because the smallint and integer cases stay within the limits of
// their types.
void Fill(TkvDBFields& f, const EdgeCase& c) {
  const QString name = QStringLiteral("v");
  switch (c.Type) {
    case kvftSmallInt: f.SetSmallInt(name, kvInt(int(c.Int))); break;
    case kvftInteger: f.SetInteger(name, kvInt(int(c.Int))); break;
    case kvftBigInt: f.SetBigInt(name, kvInt64(c.Int)); break;
    default: f.SetDouble(name, kvDouble(c.Double)); break;
  }
}

// Doubles are compared by their bits because == takes 0.0 and -0.0 as equal, and a lost minus sign
// would pass unseen.
uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

class LiteralLimitsServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = QString::fromStdString(OwnSchema("kvtest_literal_limits"));
    // The serial key lets most inserts leave out k, while the random doubles supply their own k to
    // keep their order.
    Scalar("CREATE TABLE " + FSchema.toStdString() +
           ".edges (k serial PRIMARY KEY, s smallint, i integer, b bigint, d float8, t text)");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-literal-limits-%1").arg(getpid()));
    FQuery = std::make_unique<TkvQuery>(nullptr, FConnection.get());
  }
  void TearDown() override {
    // The query was given a plain pointer to the connection, so it goes first. After a skipped
    // SetUp both are null and the resets do nothing.
    FQuery.reset();
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }

  QString Table() const { return FSchema + QStringLiteral(".edges"); }

  // Runs a template whose $VALUES$ takes the literals of `fill`; a refusal fails the test.
  bool RunValues(const QString& sqlTemplate, const std::function<void(TkvDBFields&)>& fill, const QString& what) {
    fill(*FQuery->Fields());
    // The literal is taken before the statement runs, so that a refusal can be reported together
    // with the text that caused it.
    const QString literal = FQuery->Fields()->GetValuesText();
    const QString error = ErrorOf([&] { FQuery->ExecValues(sqlTemplate); });
    EXPECT_EQ(error, QStringLiteral("<no error>")) << what.toStdString() << ": " << literal.toStdString();
    // The result tells the caller whether there is a row to read; after a refusal the loops go on
    // with the next case.
    return error == QStringLiteral("<no error>");
  }

  void ExpectValue(const EdgeCase& c, const char* how) {
    const QString v = QStringLiteral("v");
    switch (c.Type) {
      case kvftBigInt: EXPECT_EQ(FQuery->GetInt64(v), kvInt64(c.Int)) << c.What << " " << how; break;
      case kvftSmallInt:
      // A smallint is read through GetInt as well, so both types share one comparison.
      case kvftInteger: EXPECT_EQ(FQuery->GetInt(v), kvInt(int(c.Int))) << c.What << " " << how; break;
      default: {
        const kvDouble back = FQuery->GetDouble(v);
        // Checked before Value() is used. ASSERT leaves this function alone, so the calling test
        // continues with its other cases.
        ASSERT_FALSE(back.IsNull()) << c.What << " " << how;
        EXPECT_EQ(Bits(back.Value()), Bits(c.Double))
            << c.What << " " << how << ": " << FQuery->GetString(v).left(60).toStdString();
      }
    }
  }

  QString FSchema;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvQuery> FQuery;
};

TEST_F(LiteralLimitsServerTest, EveryNumberTypesExtremesComeBackExactly) {
  using L16 = std::numeric_limits<int16_t>;
  using L32 = std::numeric_limits<int32_t>;
  using L64 = std::numeric_limits<int64_t>;
  using LD = std::numeric_limits<double>;
  // The doubles sit where digits or range are easily lost. 0.1 + 0.2 needs 17 significant digits
  // (0.30000000000000004), 0x000FFFFFFFFFFFFF has a zero exponent and all 52 fraction bits set,
  // and 2^63 is one more than the bigint maximum.
  const EdgeCase cases[] = {
      {"smallint min", kvftSmallInt, L16::min(), 0},
      {"smallint max", kvftSmallInt, L16::max(), 0},
      {"smallint -1", kvftSmallInt, -1, 0},
      {"integer min", kvftInteger, L32::min(), 0},
      {"integer max", kvftInteger, L32::max(), 0},
      {"bigint min", kvftBigInt, L64::min(), 0},
      {"bigint max", kvftBigInt, L64::max(), 0},
      {"bigint -1", kvftBigInt, -1, 0},
      {"double max", kvftDouble, 0, LD::max()},
      {"double lowest", kvftDouble, 0, LD::lowest()},
      {"double min normal", kvftDouble, 0, LD::min()},
      {"double -min normal", kvftDouble, 0, -LD::min()},
      {"double denorm min", kvftDouble, 0, LD::denorm_min()},
      {"double -denorm min", kvftDouble, 0, -LD::denorm_min()},
      {"largest subnormal", kvftDouble, 0, std::bit_cast<double>(uint64_t(0x000FFFFFFFFFFFFF))},
      {"subnormal", kvftDouble, 0, -std::bit_cast<double>(uint64_t(0x0000000123456789))},
      {"zero", kvftDouble, 0, 0.0},
      {"negative zero", kvftDouble, 0, -0.0},
      {"one third", kvftDouble, 0, 1.0 / 3},
      {"0.1 + 0.2", kvftDouble, 0, 0.1 + 0.2},
      {"next after 1", kvftDouble, 0, std::nextafter(1.0, 2.0)},
      {"2^63", kvftDouble, 0, 9223372036854775808.0},
      {"+infinity", kvftDouble, 0, LD::infinity()},
      {"-infinity", kvftDouble, 0, -LD::infinity()},
  };
  // the same literals whatever the session's backslash rule
  for (const char* conforming : {"on", "off"}) {
    ASSERT_TRUE(FQuery->ExecSQL(QStringLiteral("SET standard_conforming_strings = %1").arg(QLatin1String(conforming))));
    ASSERT_TRUE(FQuery->ExecSQL(QStringLiteral("SHOW standard_conforming_strings")));
    // Read back to make sure the setting took effect; otherwise both rounds could run under the
    // same rule.
    ASSERT_EQ(FQuery->GetString(QStringLiteral("standard_conforming_strings")), QLatin1String(conforming));
    for (const EdgeCase& c : cases) {
      const QString what = QLatin1String(c.What) + QStringLiteral(", standard_conforming_strings ") +
                           QLatin1String(conforming);
      const auto fill = [&c](TkvDBFields& f) { Fill(f, c); };
      // No column gives the literal a type here, so it has to be read correctly on its own.
      if (RunValues(QStringLiteral("SELECT $VALUES$ AS v"), fill, what)) ExpectValue(c, "select");
      const QString column = Column(c.Type);
      // For a smallint this becomes INSERT INTO ... (s) VALUES ($VALUES$) RETURNING s AS v, so the
      // value compared is the one the column stored.
      if (RunValues(QStringLiteral("INSERT INTO %1 (%2) VALUES ($VALUES$) RETURNING %2 AS v").arg(Table(), column),
                    fill, what))
        ExpectValue(c, "typed column");
    }
  }
}

TEST_F(LiteralLimitsServerTest, RandomDoublesComeBackBitForBit) {
  // The fixed seed gives the same values in each run, so a mismatch can be repeated.
  std::mt19937_64 random(20261212);
  std::vector<double> values;
  while (values.size() < 3000) {
    // Random bits, unlike random numbers from a range, spread over all exponents and both signs.
    // About one pattern in 1024 is a NaN; those are dropped, since the text NaN cannot carry their
    // payload bits.
    const double v = std::bit_cast<double>(random());
    if (!std::isnan(v)) values.push_back(v);
  }
  QString rows;
  for (size_t k = 0; k < values.size(); ++k) {
    // A new field set for each row, so that GetValuesText returns this one literal and not a
    // growing list.
    TkvDBFields f;
    f.SetDouble(QStringLiteral("d"), kvDouble(values[k]));
    if (k > 0) rows += QLatin1Char(',');
    rows += QStringLiteral("(%1, %2)").arg(k).arg(f.GetValuesText());
  }
  // into a float8 column, and as the bare constants of a VALUES list
  const QString sqls[] = {
      QStringLiteral("INSERT INTO %1 (k, d) VALUES %2; SELECT k, d AS v FROM %1 ORDER BY k").arg(Table(), rows),
      QStringLiteral("SELECT k, v FROM (VALUES %1) AS x(k, v) ORDER BY k").arg(rows),
  };
  for (const QString& sql : sqls) {
    ASSERT_TRUE(FQuery->ExecSQL(sql));
    // The first text holds two statements, and the rows counted are those of its closing SELECT.
    // With the count checked, k stays within values in the loop below.
    ASSERT_EQ(FQuery->RecordCount(), int(values.size()));
    int mismatches = 0;
    for (size_t k = 0; !FQuery->Eof(); FQuery->Next(), ++k) {
      // Ties the row to values[k]; if the order were wrong, the test would stop here instead of
      // reporting mismatches that mean nothing.
      ASSERT_EQ(FQuery->GetInt(QStringLiteral("k")), kvInt(int(k)));
      const double back = FQuery->GetDouble(QStringLiteral("v")).Value();
      // The counter rises for each mismatch, but only the first five are printed; the check after
      // the loop reports the total.
      if (Bits(back) != Bits(values[k]) && ++mismatches <= 5)
        ADD_FAILURE() << "row " << k << ": sent " << DoubleToSQLText(values[k]).toStdString() << ", server "
                      << FQuery->GetString(QStringLiteral("v")).left(60).toStdString();
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(LiteralLimitsServerTest, ALeadingByteOrderMarkIsKeptInValuesAndColumnNames) {
  const QChar bom(0xFEFF);
  // The mark stands at the start, in the middle, alone, doubled, and before a quote and a
  // backslash, where the text also needs escaping.
  const QString texts[] = {bom + QStringLiteral("Начало"), QStringLiteral("сере") + bom + QStringLiteral("дина"),
                           QString(bom), QString(bom) + bom, bom + QStringLiteral("'\\")};
  for (const QString& text : texts) {
    const auto fill = [&text](TkvDBFields& f) { f.SetText(QStringLiteral("t"), text); };
    if (RunValues(QStringLiteral("SELECT $VALUES$::text AS v, length($VALUES$::text) AS n"), fill, text)) {
      // The server counts characters and size() counts UTF-16 units; they agree because these
      // texts have no surrogate pairs. "Начало" with its mark gives 7, so a mark lost on the way
      // out shows here and one lost on the way back shows in the next check.
      EXPECT_EQ(FQuery->GetInt(QStringLiteral("n")), kvInt(int(text.size()))) << "the server got it whole";
      EXPECT_EQ(FQuery->GetString(QStringLiteral("v")), text);
      // GetRowValues is a second way to read the row. value(0) yields an empty string if the list
      // is empty, so the comparison fails without an index out of range.
      QStringList row;
      FQuery->GetRowValues(row);
      EXPECT_EQ(row.value(0), text);
    }
    if (RunValues(QStringLiteral("INSERT INTO %1 (t) VALUES ($VALUES$) RETURNING t AS v").arg(Table()), fill, text)) {
      EXPECT_EQ(FQuery->GetString(QStringLiteral("v")), text);
    }
  }
  // a column name led by one
  const QString name = bom + QStringLiteral("имя");
  // The name is put between double quotes as it is, which works because it contains none itself.
  ASSERT_TRUE(FQuery->ExecSQL(QStringLiteral("SELECT 1 AS \"%1\"").arg(name)));
  QStringList names;
  FQuery->GetFieldNames(names);
  EXPECT_EQ(names, QStringList{name});
  // The lookup by name must also keep the mark, or the column would not be found.
  EXPECT_EQ(FQuery->GetInt(name), kvInt(1));
}

}  // namespace
