/*
 * Pins down, through tables of inputs and expected results, how numbers, dates, booleans and range
 * messages turn into text and back, and which typed keys a numeric field lets through. The Try
 * functions report bad text through their return value and hand the number back through a
 * reference argument, while the raising forms throw EConvertError with the offending text in a
 * Russian message. Where formatting has already dropped digits, the round trip is judged by
 * comparing texts instead of doubles. The tests share just two constants, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "core/kv_convert.h"
#include "core/kv_nullable.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Text has at most 15 significant digits, without trailing zeros. The exponent form is used below
// 0.00001 and from 1E15 up, so 1234567890123456 is rounded to 1.23456789012346 and takes E15,
// while the 15-digit 123456789012345 stays fixed. Negative zero prints as a plain 0.
TEST(ConvertFloatToText, GeneralFormCutOffsNaNAndInfinities) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {0.0, "0"},
      {-0.0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {1e20, "1E20"},
      {1.5e-6, "1.5E-6"},
      {1e-5, "0.00001"},       // still fixed at the cut-off
      {9.9e-6, "9.9E-6"},
      {123456789012345.0, "123456789012345"},  // 15 digits before the point: fixed
      {1234567890123456.0, "1.23456789012346E15"},
      {1e15, "1E15"},
      {0.1 + 0.2, "0.3"},      // 15 significant digits hide the binary error
      {1.0 / 3.0, "0.333333333333333"},
      {2.5e300, "2.5E300"},
      {kNaN, "NaN"},
      {kInf, "INF"},
      {-kInf, "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToText(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(ConvertFloatToText, EveryTextReadsBack) {
  // The two smallest values guard the bottom of the range: a reader that flushed tiny results to
  // zero would print them as 0 on the way back and fail.
  const double values[] = {0.1, -1.5e-6, 1e20, DBL_MAX, -DBL_MAX, DBL_MIN, 4.9406564584124654e-324, 123.456, kInf, -kInf};
  for (double v : values) {
    double back = 0;
    const QString t = FloatToText(v);
    ASSERT_TRUE(TryTextToFloat(t, back)) << t.toStdString();
    // Compares texts, not doubles: fifteen digits do not identify each double, so back may differ
    // from v in its last bits but must print the same.
    EXPECT_EQ(FloatToText(back), t);
    // DBL_MAX prints rounded up, and ordinary rounding would read that text as infinity; this
    // check catches it for both signs.
    EXPECT_EQ(std::isinf(back), std::isinf(v));
  }
  double n = 0;
  ASSERT_TRUE(TryTextToFloat(FloatToText(kNaN), n));
  EXPECT_TRUE(std::isnan(n));
  // the 15-digit text of the largest double lies above it and still means it
  double m = 0;
  ASSERT_TRUE(TryTextToFloat(QStringLiteral("1.79769313486232E308"), m));
  EXPECT_EQ(m, DBL_MAX);
}

// Rounds to four decimals and drops trailing zeros: 9.99995 carries through to 10.0000 and prints
// as 10. Large values are written out in full, so 1e20 gives 21 digits.
TEST(ConvertFloatToShortText, FourDecimalsHalfAwayNoExponent) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {1.5, "1.5"},
      {1.23456, "1.2346"},
      {-1.23455, "-1.2346"},   // half away from zero, on the 15-digit value
      {2.00005, "2.0001"},
      {0.00004, "0"},
      {-0.00004, "0"},         // no "-0"
      {0.00005, "0.0001"},
      {9.99995, "10"},
      {1e20, "100000000000000000000"},
      {1.5e-6, "0"},
      {12345.6, "12345.6"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToShortText(c.value), QString::fromUtf8(c.text)) << c.text;
}

// Point and comma are both decimal separators, which is why 1,000.5 fails: it holds two of them,
// and there is no thousands grouping. Spaces around a number are ignored, but a space before NaN
// is refused, and inf may carry a minus but no plus. A huge exponent is no error by itself: zero
// times a power of ten stays zero, so 0e999999999999 passes while 1e99999999999999 overflows.
TEST(ConvertTextToFloat, Table) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},
      {"1,5", true, 1.5},
      {"-1,5e3", true, -1500},
      {"+2E-2", true, 0.02},
      {"  7  ", true, 7},
      {".5", true, 0.5},
      {"5.", true, 5},
      {"inf", true, kInf},
      {"-Inf", true, -kInf},
      {"1e-400", true, 0.0},  // underflow reads as zero
      {"0e999999999999", true, 0.0},
      {"", false, 0},
      {" ", false, 0},
      {"NULL", false, 0},
      {"1,000.5", false, 0},
      {"1.5.", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"e5", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {"0x10", false, 0},
      {"1e400", false, 0},      // overflow
      {"1e99999999999999", false, 0},
      {"infinity", false, 0},
      {"+INF", false, 0},
      {" NaN", false, 0},
      {"1 5", false, 0},
      {"\xd9\xa3", false, 0},  // Arabic-Indic three is no digit here
  };
  for (const auto& c : cases) {
    // Starts from a value that no row expects, so a call that returns true without storing its
    // result is caught, even in the rows that expect 0.
    double v = -123;
    const QString t = QString::fromUtf8(c.text);
    EXPECT_EQ(TryTextToFloat(t, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // NaN is kept out of the table because it compares unequal to itself, so EXPECT_EQ could not
  // pass.
  double n = 0;
  EXPECT_TRUE(TryTextToFloat(QStringLiteral("nan"), n));
  EXPECT_TRUE(std::isnan(n));
}

TEST(ConvertTextToFloat, RaisesConvertErrorNamingTheText) {
  EXPECT_EQ(TextToFloat(QStringLiteral("2,5")), 2.5);
  try {
    TextToFloat(QStringLiteral("abc"));
    // Ends the test when nothing was thrown; otherwise leaving the try block normally would count
    // as a pass.
    FAIL() << "no raise";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("'abc' не является числом с плавающей точкой."));
  }
}

// Leading spaces are accepted but a trailing one is not, unlike in the float reader. Hex starts
// with $ or 0x, needs at least one digit and may have a minus before the prefix, so -$10 is -16.
// Decimal input must fit the int range, while hex may fill all 32 bits: $FFFFFFFF is accepted, and
// $100000000, which needs a 33rd bit, is not.
TEST(ConvertTextToInt, Table) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"-42", true, -42},
      {"+7", true, 7},
      {"  12", true, 12},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"$FF", true, 255},
      {"0x1f", true, 31},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},  // hex is the bit pattern
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$100000000", false, 0},
      {"12 ", false, 0},
      {"12a", false, 0},
      {"1.0", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    int v = -123;
    EXPECT_EQ(TryTextToInt(QString::fromUtf8(c.text), v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToIntStrict(QStringLiteral("-5")), -5);
  try {
    StrToIntStrict(QStringLiteral("5x"));
    FAIL() << "no raise";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("'5x' не является целым числом."));
  }
}

// The magnitude 9223372036854775808 is one above INT64_MAX and valid only with a minus, so code
// that built the positive value in an int64_t and then negated it would overflow on INT64_MIN.
TEST(ConvertTextToInt, SixtyFourBitLimits) {
  int64_t v = 0;
  EXPECT_TRUE(TryTextToInt64(QStringLiteral("9223372036854775807"), v));
  EXPECT_EQ(v, INT64_MAX);
  EXPECT_TRUE(TryTextToInt64(QStringLiteral("-9223372036854775808"), v));
  EXPECT_EQ(v, INT64_MIN);
  EXPECT_FALSE(TryTextToInt64(QStringLiteral("9223372036854775808"), v));
  EXPECT_TRUE(TryTextToInt64(QStringLiteral("$FFFFFFFFFFFFFFFF"), v));
  EXPECT_EQ(v, -1);
}

// Day 0 is 30.12.1899, as in Delphi's TDateTime, so 1.0 is the 31st and -1.0 the 29th. Zero also
// stands for no date: it formats as empty text, and the unreadable texts below come back as 0.0.
TEST(ConvertDate, TextBothWays) {
  EXPECT_EQ(DateToText(0.0), QString());
  EXPECT_EQ(DateToText(1.0), QStringLiteral("31.12.1899"));
  EXPECT_EQ(DateToText(44196.0), QStringLiteral("31.12.2020"));
  EXPECT_EQ(DateToText(44196.75), QStringLiteral("31.12.2020"));  // the time of day is dropped
  EXPECT_EQ(DateToText(-1.0), QStringLiteral("29.12.1899"));
  EXPECT_EQ(DateToText(kNaN), QString());
  EXPECT_EQ(DateToText(1e300), QString());

  EXPECT_EQ(TextToDate(QStringLiteral("31.12.2020")), 44196.0);
  // Day and month may have one digit, but the year needs four and the order is fixed. This date is
  // 32 days after 31.12.2020: 44196 + 32 = 44228.
  EXPECT_EQ(TextToDate(QStringLiteral("1.2.2021")), 44228.0);
  EXPECT_EQ(TextToDate(QStringLiteral("2020-12-31")), 0.0);
  EXPECT_EQ(TextToDate(QStringLiteral("31.02.2020")), 0.0);
  EXPECT_EQ(TextToDate(QStringLiteral("31.12.20")), 0.0);
  EXPECT_EQ(TextToDate(QStringLiteral("31.12.2020.")), 0.0);
  EXPECT_EQ(TextToDate(QString()), 0.0);
  // The round trip holds for whole days only, since the time is dropped. 36526 is 01.01.2000, and
  // 2958465 is 31.12.9999, the last day with a four-digit year.
  for (double d : {2.0, 36526.0, 44196.0, 2958465.0}) EXPECT_EQ(TextToDate(DateToText(d)), d);
}

// li and ui say whether the lower and upper bound themselves are allowed. An empty text means no
// bound on that side, and two empty ones give the fallback sentence. In the last row, two chained
// QString::arg calls would replace the %2 that came in with the lower text and give "от x до x",
// so both texts have to go in at once.
TEST(ConvertRangeErrorText, EveryBoundCombination) {
  struct Case {
    const char* lower;
    const char* upper;
    bool li, ui;
    const char* text;
  } cases[] = {
      {"0", "100", true, true, "Значение должно быть в интервале от 0 до 100"},
      {"0", "100", false, false, "Значение должно быть больше 0 и меньше 100"},
      {"0", "100", false, true, "Значение должно быть больше 0 и до 100"},
      {"0", "100", true, false, "Значение должно быть от 0 и меньше 100"},
      {"0", "", true, true, "Значение должно быть больше или равно 0"},
      {"0", "", false, true, "Значение должно быть больше 0"},
      {"", "100", true, true, "Значение должно быть меньше или равно 100"},
      {"", "100", true, false, "Значение должно быть меньше 100"},
      {"", "", true, true, "Не удалось описать ошибку ограничения значения."},
      {"%2", "x", true, true, "Значение должно быть в интервале от %2 до x"},  // bound texts are not formats
  };
  for (const auto& c : cases)
    EXPECT_EQ(RangeErrorText(QString::fromUtf8(c.lower), QString::fromUtf8(c.upper), c.li, c.ui), QString::fromUtf8(c.text));
}

// The key is changed in place: kept, replaced, or set to 0 when refused. In the float kind a comma
// or a space becomes a point. With the modifier set, or for kind 3, even a Cyrillic letter passes,
// and backspace, code 8, passes in the integer kind.
TEST(ConvertNumberKeyFilter, Table) {
  struct Case {
    char16_t key;
    int kind;
    bool modifier;
    char16_t result;
  } cases[] = {
      {u'5', nkfInteger, false, u'5'}, {u'-', nkfInteger, false, u'-'}, {u'.', nkfInteger, false, 0},
      {u'e', nkfInteger, false, 0},    {u'a', nkfInteger, true, u'a'},  {8, nkfInteger, false, 8},
      {u',', nkfFloat, false, u'.'},   {u' ', nkfFloat, false, u'.'},   {u'.', nkfFloat, false, u'.'},
      {u'E', nkfFloat, false, u'E'},   {u'e', nkfFloat, false, u'e'},   {u'x', nkfFloat, false, 0},
      {u'+', nkfFloat, false, 0},      {u'ю', nkfFloat, false, 0},      {u'ю', 3, false, u'ю'},
      {u'ю', nkfFloat, true, u'ю'},
  };
  for (const auto& c : cases) {
    QChar key(c.key);
    // A result of 0 in the table means refusal, so the expected return value is derived from it.
    EXPECT_EQ(NumberKeyFilter(key, c.kind, c.modifier), c.result != 0) << int(c.key) << " kind " << c.kind;
    EXPECT_EQ(key.unicode(), c.result) << int(c.key) << " kind " << c.kind;
  }
}

TEST(ConvertMisc, BoolIntAndSettings) {
  EXPECT_EQ(BoolToText(true), QStringLiteral("Да"));
  EXPECT_EQ(BoolToText(false), QStringLiteral("Нет"));
  // A null kvInt gives empty text, so it can be told from a real 0.
  EXPECT_EQ(KvIntToStr(kvInt()), QString());
  EXPECT_EQ(KvIntToStr(kvInt(-7)), QStringLiteral("-7"));
  EXPECT_EQ(ProgramFormatSettings().DecimalSeparator, QLatin1Char('.'));
  EXPECT_EQ(ProgramFormatSettings().ShortDateFormat, QStringLiteral("DD.MM.YYYY"));
  EXPECT_EQ(FormatText(QStringLiteral("%.2f"), {1.5}), QStringLiteral("1.50"));  // "." despite the Russian locale
  // The comma groups thousands here, so this text is for display: TryTextToFloat refuses the same
  // form in 1,000.5.
  EXPECT_EQ(FloatToTextF(1234.5, ffNumber, 15, 1), QStringLiteral("1,234.5"));
  EXPECT_TRUE(IsNaNText(QStringLiteral("nAn")));
  EXPECT_TRUE(IsInfText(QStringLiteral("inf")));
  EXPECT_FALSE(IsInfText(QStringLiteral("-inf")));
  EXPECT_TRUE(IsNegInfText(QStringLiteral("-Inf")));
}

}  // namespace
