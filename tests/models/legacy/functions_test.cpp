// The older units' helpers: number texts under either decimal separator, SQL texts,
// markup helpers, the cache-file strings and the aligned block.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QLocale>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/kv_convert.h"
#include "models/legacy/u_j_functions.h"
#include "platform/sysutils.h"

namespace {

// Sets the toolkit's separator for one test and catches its error boxes.
class LegacyFunctionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    FBoxes.clear();
    // The lambda holds a pointer to this fixture, so the handler it replaces is kept and put back
    // in TearDown before the fixture object goes away.
    FPrevious = set_legacy_error_box([this](const QString& text) { FBoxes << text; });
    // The separator is shared by the whole process and may otherwise come from the user's locale,
    // so it is fixed here; tests that need a comma set it themselves.
    set_decimal_separator(QLatin1Char('.'));
  }
  void TearDown() override {
    set_legacy_error_box(FPrevious);
    set_decimal_separator(QLatin1Char('.'));
  }

  QStringList FBoxes;
  TLegacyErrorBox FPrevious;
};

// Builds the count prefix the cache strings carry: four bytes, low byte first. 2 gives 02 00 00 00
// and -1 gives FF FF FF FF.
QByteArray Int32LE(int32_t v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

// Just the negative marker stands for a missing number. Its positive twin has the same magnitude
// but is written out as an ordinary value, so a test on the absolute value would break this.
TEST_F(LegacyFunctionsTest, NullMarkerIsEmptyTextAndSqlNullButPlusMarkerIsANumber) {
  EXPECT_EQ(float_to_str(-1e300), QString());
  EXPECT_EQ(float_to_sql(-1e300), QStringLiteral("NULL"));
  EXPECT_EQ(float_to_str(1e300), QStringLiteral("1E300"));
  EXPECT_EQ(float_to_sql(1e300), QStringLiteral("1E300"));
  EXPECT_EQ(float_to_sql(20), QStringLiteral("20"));  // integral values without a decimal part
}

TEST_F(LegacyFunctionsTest, CommaSeparatorAppliesToDisplayTextsButNeverToSql) {
  set_decimal_separator(QLatin1Char(','));
  EXPECT_EQ(float_to_str(2.5), QStringLiteral("2,5"));
  EXPECT_EQ(float_to_sql(2.5), QStringLiteral("2.5"));
  // 2.5 and 0.125 are exact in binary, so the expected texts do not hang on rounding.
  EXPECT_EQ(float_to_sql(-0.125), QStringLiteral("-0.125"));
  // the program's own number texts keep their point
  EXPECT_EQ(FloatToText(2.5), QStringLiteral("2.5"));
  double v = 0;
  // Read while the comma is still set: the program's own parser does not follow the older units'
  // separator.
  EXPECT_TRUE(TryTextToFloat(QStringLiteral("2.5"), v));
  set_decimal_separator(QLatin1Char('.'));
  EXPECT_EQ(float_to_str(2.5), QStringLiteral("2.5"));
}

// Deliberate mend: NaN and the infinities used to become bare words no SQL reads.
TEST_F(LegacyFunctionsTest, MendNonFiniteValuesGoToSqlAsNull) {
  // The result is the same word the missing marker gives, so once written to SQL a non-finite
  // value can't be told from a missing one.
  EXPECT_EQ(float_to_sql(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NULL"));
  EXPECT_EQ(float_to_sql(std::numeric_limits<double>::infinity()), QStringLiteral("NULL"));
  EXPECT_EQ(float_to_sql(-std::numeric_limits<double>::infinity()), QStringLiteral("NULL"));
}

TEST_F(LegacyFunctionsTest, StrToFloatTakesEitherMarkOnceUnderEachSeparator) {
  struct Case {
    QChar separator;
    const char* text;
    bool ok;
    double value;
  };
  // One mark of either kind is taken under either separator, but two marks fail even when they
  // differ, as in 1,2.3. Blanks around a number are accepted, while an empty text is not. 1e400 is
  // beyond the range of a double (about 1.8e308) and has to throw rather than become infinity.
  const Case cases[] = {
      {',', "1.5", true, 1.5},       {',', "1,5", true, 1.5},     {',', "1.2.3", false, 0},
      {',', "1,2.3", false, 0},      {'.', "1,5", true, 1.5},     {'.', "1.5", true, 1.5},
      {'.', "1.2,3", false, 0},      {'.', "", false, 0},         {',', "", false, 0},
      {'.', "abc", false, 0},        {'.', "-2.5E-3", true, -2.5e-3}, {',', " 7 ", true, 7},
      {'.', "NaN", false, 0},        {'.', "INF", false, 0},      {'.', "1e400", false, 0},
  };
  for (const Case& c : cases) {
    set_decimal_separator(c.separator);
    const QString text = QString::fromUtf8(c.text);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(str_to_float(text), c.value) << c.text << " sep " << char(c.separator.unicode());
    } else {
      EXPECT_THROW(str_to_float(text), EConvertError) << c.text << " sep " << char(c.separator.unicode());
    }
  }
}

TEST_F(LegacyFunctionsTest, IsFloatUsesTheSeparatorAsItIsAndRefusesNonFiniteTexts) {
  set_decimal_separator(QLatin1Char(','));
  EXPECT_TRUE(is_float(QStringLiteral("20,5"), true));
  // str_to_float would take this text under the same comma setting, so a false answer from
  // is_float does not mean that the conversion would throw.
  EXPECT_FALSE(is_float(QStringLiteral("20.5"), false));  // no replacing here
  EXPECT_TRUE(FBoxes.isEmpty());
  // deliberate mend: NaN and the infinities are no values the older units can hold
  for (const char* text : {"NaN", "nan", "INF", "-INF", "1E999"})
    EXPECT_FALSE(is_float(QString::fromLatin1(text), false)) << text;
  // Five refusals have passed by now without a box, because the second argument decides whether a
  // refusal is shown.
  EXPECT_TRUE(FBoxes.isEmpty());
  EXPECT_FALSE(is_float(QStringLiteral("x1"), true));
  EXPECT_EQ(FBoxes, QStringList{QStringLiteral("x1 is not a valid floating point value.")});
}

TEST_F(LegacyFunctionsTest, IsIntAcceptsInt32OnlyAndWordsItsMessage) {
  EXPECT_TRUE(is_int(QStringLiteral("-2147483648"), true));
  EXPECT_TRUE(is_int(QStringLiteral("$FF"), true));
  // One past the largest 32-bit value, 2147483647; the accepted text above is the smallest, so
  // both ends of the range are pinned.
  EXPECT_FALSE(is_int(QStringLiteral("2147483648"), false));
  EXPECT_FALSE(is_int(QStringLiteral("1.0"), false));
  EXPECT_TRUE(FBoxes.isEmpty());
  EXPECT_FALSE(is_int(QString(), true));
  // The message starts with the refused text itself, so an empty text leaves a leading space.
  EXPECT_EQ(FBoxes, QStringList{QStringLiteral(" is not a valid integer value.")});
}

TEST_F(LegacyFunctionsTest, FloatTextsReadBackUnderBothSeparators) {
  // The fixed seed makes a failure repeatable. The generator is not restarted between separators,
  // so the comma pass goes on with new values.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
    set_decimal_separator(separator);
    for (int k = 0; k < 2000; ++k) {
      // The product stays within about 1e301 in magnitude, so it can't overflow to infinity, which
      // str_to_float would refuse.
      const double v = mantissa(random) * std::pow(10.0, exponent(random));
      const double back = str_to_float(float_to_str(v));
      // The tolerance is relative because the values span some 600 powers of ten; it leaves room
      // for the rounding done when the text was made.
      EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << float_to_str(v).toStdString();
      // The text must settle after one pass: writing, reading and writing again gives the same
      // characters, so repeated saving does not make a value drift.
      EXPECT_EQ(float_to_str(back), float_to_str(v));
    }
  }
}

// Deliberate change: the body of an E'' literal, so backslashes are doubled as well as quotes.
TEST_F(LegacyFunctionsTest, QuoteSqlDoublesQuotesAndBackslashes) {
  EXPECT_EQ(quote_sql(QStringLiteral("O'Brien")), QStringLiteral("O''Brien"));
  // Quotes that already look doubled are doubled again, two becoming four, so a text must go
  // through quote_sql just once.
  EXPECT_EQ(quote_sql(QStringLiteral("''")), QStringLiteral("''''"));
  EXPECT_EQ(quote_sql(QStringLiteral("a\\b")), QStringLiteral("a\\\\b"));
  EXPECT_EQ(quote_sql(QStringLiteral("обычный текст")), QStringLiteral("обычный текст"));
}

// Whole literals: the E form only when something was doubled, '' for the empty text; an
// id goes in as the core writes ids, one literal whatever it holds.
TEST_F(LegacyFunctionsTest, TextAndIdLiterals) {
  struct Case {
    const char* value;
    const char* literal;
  } cases[] = {
      {"", "''"},
      {"abc", "'abc'"},
      {"O'Brien", "E'O''Brien'"},
      {"C:\\", "E'C:\\\\'"},
      {"\\'; DROP TABLE t; --", "E'\\\\''; DROP TABLE t; --'"},
      {"x'); DELETE FROM t; /*", "E'x''); DELETE FROM t; /*'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sql_text(QString::fromUtf8(c.value)), QString::fromUtf8(c.literal)) << c.value;
    EXPECT_EQ(sql_id(QString::fromUtf8(c.value)), QString::fromUtf8(c.literal)) << c.value;
  }
}

TEST_F(LegacyFunctionsTest, SmallTextHelpers) {
  EXPECT_EQ(bool_to_str(true), QStringLiteral("true"));
  EXPECT_EQ(bool_to_str(false), QStringLiteral("false"));
  EXPECT_EQ(bool_to_str_upper(true), QStringLiteral("TRUE"));
  EXPECT_EQ(bool_to_str_upper(false), QStringLiteral("FALSE"));
  TGUID g;
  g.Data1 = 0x0123abcd;
  g.Data2 = 0xef01;
  g.Data3 = 0x2a3b;
  const uint8_t tail[8] = {0xc4, 0xd5, 0xe6, 0xf7, 0x08, 0x19, 0x2a, 0x3b};
  std::memcpy(g.Data4, tail, 8);
  // The first three fields are printed as numbers and the eight tail bytes in memory order, split
  // two and six by the last dash; digits are upper case and there are no braces.
  EXPECT_EQ(guid_to_str(g), QStringLiteral("0123ABCD-EF01-2A3B-C4D5-E6F708192A3B"));
  EXPECT_EQ(char_to_str(QChar(u'Ж')), QStringLiteral("Ж"));
  EXPECT_EQ(decode_amp(QStringLiteral("A&amp;B")), QStringLiteral("A&B"));
  EXPECT_EQ(encode_amp(QStringLiteral("A&B")), QStringLiteral("A&amp;B"));
  EXPECT_EQ(encode_amp(QStringLiteral("A&amp;B")), QStringLiteral("A&amp;amp;B"));
  // Decoding makes one pass: the ampersand it has just produced is not joined with the following
  // amp; and decoded again. This keeps it the inverse of encode_amp for text that was encoded
  // twice.
  EXPECT_EQ(decode_amp(QStringLiteral("&amp;amp;")), QStringLiteral("&amp;"));
  EXPECT_EQ(sec_to_time_str(3661), QStringLiteral("01:01:01"));
  // Hours are not wrapped into days: 360000 / 3600 = 100, so the hour part can grow past two
  // digits.
  EXPECT_EQ(sec_to_time_str(360000), QStringLiteral("100:00:00"));
  EXPECT_EQ(sec_to_time_str(0), QStringLiteral("00:00:00"));
  // The fifth and tenth arguments differ here and the answer is still true; in the next call they
  // match but the fourth pair differs in case, and the answer is false.
  EXPECT_TRUE(equal_4_pairs("a", "b", "c", "d", "x", "a", "b", "c", "d", "y"));
  EXPECT_FALSE(equal_4_pairs("a", "b", "c", "d", "x", "a", "b", "c", "D", "x"));
}

TEST_F(LegacyFunctionsTest, TagValueTable) {
  struct Case {
    const char* text;
    const char* tag;
    const char* value;
  };
  // The value runs from the first opening tag to the first closing tag after it, without counting
  // nesting, which is why an inner opening tag ends up in the value. Tag names are matched by
  // exact case. An absent tag and an empty one both give an empty text, so a caller can't tell
  // them apart.
  const Case cases[] = {
      {"x<a>1</a>y", "a", "1"},          {"</a>x<a>1", "a", ""},      {"<a>1<a>2</a>", "a", "1<a>2"},
      {"<a>1</b>", "a", ""},             {"<a></a>", "a", ""},        {"", "a", ""},
      {"<a>1</a>", "", ""},              {"<A>1</A>", "a", ""},       {"<a>1</a><a>2</a>", "a", "1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get_tag_value(QString::fromUtf8(c.text), QString::fromUtf8(c.tag)), QString::fromUtf8(c.value))
        << c.text;
}

TEST_F(LegacyFunctionsTest, CacheStringsRoundTripAndTheEmptyTextIsAZeroCount) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  write_string(&buffer, QString());
  EXPECT_EQ(buffer.data(), Int32LE(0));
  // The last character lies outside the 16-bit range and takes two UTF-16 units, so a count of
  // characters would differ from the count of units.
  const QString text = QStringLiteral("Горючая нагрузка 'A'\\\n") + QString::fromUcs4(U"\U0001F525");
  write_string(&buffer, text);
  // These two bytes are not valid UTF-8, so they come back unchanged only if the ANSI pair copies
  // raw bytes without converting them.
  write_ansi_string(&buffer, QByteArray("\xC0\xE1", 2));
  write_ansi_string(&buffer, QByteArray());
  // Skips the four zero bytes of the empty string. The stored count is the number of UTF-16 units,
  // not of bytes or characters.
  EXPECT_EQ(buffer.data().mid(4, 4), Int32LE(int32_t(text.size())));
  // The buffer has one position for reading and writing, so it must be rewound; the reads then
  // have to follow the order of the writes.
  buffer.seek(0);
  EXPECT_EQ(read_string(&buffer), QString());
  EXPECT_EQ(buffer.pos(), 4);
  EXPECT_EQ(read_string(&buffer), text);
  EXPECT_EQ(read_ansi_string(&buffer), QByteArray("\xC0\xE1", 2));
  EXPECT_EQ(read_ansi_string(&buffer), QByteArray());
  EXPECT_TRUE(buffer.atEnd());
}

// Deliberate mend: a stored count is checked against what remains before anything is
// allocated; a negative or too long count raises instead of reading garbage.
TEST_F(LegacyFunctionsTest, MendDamagedCountsRaiseBeforeAllocating) {
  struct Case {
    QByteArray bytes;
    bool ansi;
  };
  // The largest count matters for wide strings: 2147483647 units need 4294967294 bytes, which does
  // not fit in a signed 32-bit number, so a check done in that width could let it through. The
  // ANSI row asks for four bytes when three remain.
  const std::vector<Case> cases = {
      {Int32LE(-1), false},
      {Int32LE(-1), true},
      {Int32LE(std::numeric_limits<int32_t>::max()) + "ab", false},
      {Int32LE(std::numeric_limits<int32_t>::max()) + "ab", true},
      {Int32LE(2) + "abc", false},  // two units need four bytes
      {Int32LE(4) + "abc", true},
      {QByteArray("\x01\x00", 2), false},  // the count itself cut short
  };
  for (const Case& c : cases) {
    QBuffer buffer;
    // The data must be set before opening, since QBuffer ignores setData while it is open.
    buffer.setData(c.bytes);
    buffer.open(QIODevice::ReadOnly);
    if (c.ansi)
      EXPECT_THROW(read_ansi_string(&buffer), Exception) << c.bytes.toHex().constData();
    else
      EXPECT_THROW(read_string(&buffer), Exception) << c.bytes.toHex().constData();
  }
}

// Deliberate mend: the returned address is 16-aligned whatever the heap gives.
TEST_F(LegacyFunctionsTest, MendPaddedBlockIsSixteenAlignedAndHoldsTheSize) {
  // The blocks are held until the end so that the heap has to give a different address each time;
  // freeing each at once could test the same address over and over.
  std::vector<void*> blocks;
  for (size_t size : {size_t(0), size_t(1), size_t(7), size_t(16), size_t(33), size_t(1000), size_t(4096)}) {
    for (int k = 0; k < 20; ++k) {
      void* block = nullptr;
      // Two pointers come back: the aligned one to use, and through the second argument the block
      // itself, which is the one free_padded takes.
      auto* p = static_cast<unsigned char*>(alloc_padded(size, &block));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
      EXPECT_GE(p, static_cast<unsigned char*>(block));
      std::memset(p, 0xAB, size);  // the sanitizer build catches a write past the block
      blocks.push_back(block);
    }
  }
  for (void* b : blocks) free_padded(b);
}

TEST_F(LegacyFunctionsTest, VersionIsTheBuildsFourNumbersForTheProgramOnly) {
  const QString version = get_version_info(QCoreApplication::applicationFilePath());
  const QStringList parts = version.split(QLatin1Char('.'));
  ASSERT_EQ(parts.size(), 4) << version.toStdString();
  // A build version with fewer than four numbers is filled with zeros before comparing, so 1.2
  // would be expected as 1.2.0.0.
  QStringList build = QStringLiteral(KV_VERSION_TEXT).split(QLatin1Char('.'));
  while (build.size() < 4) build << QStringLiteral("0");
  EXPECT_EQ(parts, build);
  EXPECT_EQ(get_version_info(QStringLiteral("/nonexistent/program")), QStringLiteral("0.0.0.0"));
  EXPECT_EQ(get_version_info(QString()), QStringLiteral("0.0.0.0"));
  // This file normally exists on the platform, so the zeros here show that another program's
  // version is not looked up, not just that a missing path is handled.
  EXPECT_EQ(get_version_info(QStringLiteral("/bin/sh")), QStringLiteral("0.0.0.0"));
}

TEST_F(LegacyFunctionsTest, GlobalsAfterStartUp) {
  init_legacy_globals();
  // The address depends on the machine running the test, so it is only checked for being filled
  // in.
  EXPECT_FALSE(ip.isEmpty());
  EXPECT_EQ(exe_version, get_version_info(QCoreApplication::applicationFilePath()));
  EXPECT_EQ(max_count_files_report_options, 3);
}

// A fresh decision reads the user's locale, set here explicitly; once decided, the
// toolkit's own setting holds whatever the locale becomes, and the program's other number
// texts keep their point.
TEST_F(LegacyFunctionsTest, SeparatorDefaultsToTheUserLocale) {
  // A default-constructed QLocale takes the current default, which is process-wide and not
  // restored by TearDown. The EXPECT checks below don't leave the function, so the restoring line
  // at the end is reached even after one fails.
  const QLocale saved;
  struct Case {
    QLocale::Language language;
    QLocale::Territory territory;
    QChar separator;
    const char* text;  // two and a half
  };
  for (const Case c : {Case{QLocale::German, QLocale::Germany, QLatin1Char(','), "2,5"},
                       Case{QLocale::English, QLocale::UnitedStates, QLatin1Char('.'), "2.5"},
                       Case{QLocale::Russian, QLocale::Russia, QLatin1Char(','), "2,5"}}) {
    QLocale::setDefault(QLocale(c.language, c.territory));
    // A null character drops the earlier choice, so the separator is decided anew. The locale has
    // to be set before this, or the old one could be picked up.
    set_decimal_separator(QChar(0));
    EXPECT_EQ(decimal_separator(), c.separator) << c.text;
    EXPECT_EQ(float_to_str(2.5), QString::fromLatin1(c.text));
    EXPECT_DOUBLE_EQ(str_to_float(QStringLiteral("2,5")), 2.5);
    EXPECT_DOUBLE_EQ(str_to_float(QStringLiteral("2.5")), 2.5);
    EXPECT_EQ(float_to_sql(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(FloatToText(2.5), QStringLiteral("2.5"));
  }
  // decided under the German locale, kept under the English one
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  set_decimal_separator(QChar(0));
  EXPECT_EQ(decimal_separator(), QLatin1Char(','));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(decimal_separator(), QLatin1Char(','));
  EXPECT_EQ(float_to_str(2.5), QStringLiteral("2,5"));
  // the toolkit's setting wins over the locale either way
  set_decimal_separator(QLatin1Char('.'));
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(float_to_str(2.5), QStringLiteral("2.5"));
  EXPECT_EQ(QLocale().toString(2.5), QStringLiteral("2,5"));  // no global format was switched
  QLocale::setDefault(saved);
}

}  // namespace
