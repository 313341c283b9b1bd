// Formatting with the program's fixed settings, and the owned collections.

#include "platform/collection.h"
#include "platform/sysutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

struct FloatCase {
  double value;
  TFloatFormat format;
  int precision, digits;
  const char* text;
};

class FloatToStrFTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatToStrFTest, Text) {
  const FloatCase& c = GetParam();
  EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), QString::fromUtf8(c.text))
      << c.value;
}

void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.value << " -> " << c.text; }

INSTANTIATE_TEST_SUITE_P(
    Forms, FloatToStrFTest,
    ::testing::Values(
        // general: fixed while at most `precision` integer digits and |v| >= 1e-5
        FloatCase{0.1, ffGeneral, 15, 0, "0.1"}, FloatCase{0.0, ffGeneral, 15, 0, "0"},
        FloatCase{-0.0, ffGeneral, 15, 0, "0"}, FloatCase{1e20, ffGeneral, 15, 0, "1E20"},
        FloatCase{1.5e-6, ffGeneral, 15, 0, "1.5E-6"}, FloatCase{1e-5, ffGeneral, 15, 0, "0.00001"},
        FloatCase{123456789012345.0, ffGeneral, 15, 0, "123456789012345"},
        FloatCase{1234567890123456.0, ffGeneral, 15, 0, "1.23456789012346E15"},
        FloatCase{-2.5, ffGeneral, 15, 0, "-2.5"}, FloatCase{100.0, ffGeneral, 15, 0, "100"},
        FloatCase{1.0 / 3.0, ffGeneral, 15, 0, "0.333333333333333"},
        FloatCase{1e-7, ffGeneral, 15, 3, "1E-007"},
        // fixed and number
        FloatCase{3.14159, ffFixed, 15, 2, "3.14"}, FloatCase{-0.001, ffFixed, 15, 2, "0.00"},
        FloatCase{1234567.891, ffNumber, 15, 2, "1,234,567.89"}, FloatCase{2.5, ffFixed, 15, 0, "3"}, FloatCase{0.05, ffFixed, 15, 0, "0"},
        FloatCase{0.5, ffFixed, 15, 0, "1"}, FloatCase{9.996, ffFixed, 15, 2, "10.00"},
        FloatCase{0.004, ffFixed, 15, 2, "0.00"}, FloatCase{0.006, ffFixed, 15, 2, "0.01"},
        // exponent
        FloatCase{12345.0, ffExponent, 4, 2, "1.235E+04"}, FloatCase{-0.5, ffExponent, 3, 0, "-5.00E-1"},
        // non-finite
        FloatCase{std::numeric_limits<double>::infinity(), ffGeneral, 15, 0, "INF"},
        FloatCase{-std::numeric_limits<double>::infinity(), ffFixed, 15, 2, "-INF"},
        FloatCase{std::nan(""), ffGeneral, 15, 0, "NAN"}));

// The general form drawn from the exponent form's rounded digits (the exact expansion,
// half away from zero): what every value must get, whichever way it is computed.
QString GeneralFromExponentForm(double value, int precision) {
  const QString e = FloatToStrF(value, ffExponent, precision, 0);
  const qsizetype at = e.indexOf(QLatin1Char('E'));
  const bool negative = e.startsWith(QLatin1Char('-'));
  QString digits = e.left(at).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
  const int exponent = e.mid(at + 1).toInt();
  while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);
  if (exponent + 1 > precision || exponent < -5) return QString();  // the exponent form
  QString out = negative ? QStringLiteral("-") : QString();
  if (exponent < 0) return out + QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
  if (digits.size() <= exponent + 1) return out + digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
  return out + digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
}

// Values of few digits take a shorter way to their text than the exact expansion: both
// must agree on every value, ties of the 16th digit (round half up, not to even) and
// values of more digits than the precision among them.
TEST(FloatToStrFGeneral, ShortValuesAgreeWithTheExactDigits) {
  std::vector<double> values = {1234567890123455.0 / 10, 123456789012344.5, 0.30000000000000004, 2.675, 1e-5, 9.5e-6,
                                999999999999999.0, 99999999999999.95, 0.1 + 0.2, 5e-324, 1e15 - 1, 1e14 + 0.5,
                                0.000123, 7.0, 4503599627370495.5};
  std::mt19937_64 random(20261213);
  std::uniform_int_distribution<int> digitsOf(1, 17), exponentOf(-8, 16);
  for (int i = 0; i < 20000; ++i) {
    // decimals of a few digits, as typed values are, and arbitrary doubles
    const long long mantissa = std::uniform_int_distribution<long long>(1, 99999999999999999LL)(random) %
                               static_cast<long long>(std::pow(10.0, digitsOf(random)));
    values.push_back(double(mantissa) * std::pow(10.0, exponentOf(random) - 8));
    values.push_back(std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(random), exponentOf(random) * 3));
  }
  int checked = 0;
  for (double v : values) {
    for (double value : {v, -v}) {
      for (int precision : {15, 7, 1}) {
        const QString expected = GeneralFromExponentForm(value, precision);
        if (expected.isEmpty()) continue;
        ++checked;
        ASSERT_EQ(FloatToStrF(value, ffGeneral, precision, 0), expected) << value << " precision " << precision;
      }
    }
  }
  EXPECT_GT(checked, 80000);
}

// The fixed form drawn from the exact decimal expansion (glibc prints it whole), rounded
// half away from zero; empty where the fixed form gives way to the general one.
QString FixedFromExactExpansion(double value, int precision, int decimals) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.300f", std::fabs(value));
  QByteArray text(buf);
  const qsizetype dot = text.indexOf('.');
  QByteArray intPart = text.left(dot);
  const QByteArray frac = text.mid(dot + 1);
  if ((intPart == "0" ? 0 : intPart.size()) >= precision) return QString();
  QByteArray all = intPart + frac.left(decimals);
  if (frac[decimals] >= '5') {
    qsizetype i = all.size() - 1;
    for (; i >= 0 && all[i] == '9'; --i) all[i] = '0';
    if (i >= 0) all[i] = char(all[i] + 1);
    else all.prepend('1');
  }
  QByteArray fixed = all.left(all.size() - decimals);
  if (decimals > 0) fixed += '.' + all.right(decimals);
  const bool zero = fixed.count('0') + fixed.count('.') == fixed.size();
  return (value < 0 && !zero ? QStringLiteral("-") : QString()) + QString::fromLatin1(fixed);
}

// The exact decimal expansion of |value|, printed once to serve every precision and sign:
// the integer digits, then 300 decimals, more than a double's expansion ever has.
struct ExactExpansion {
  char Digits[320 + 300];
  int IntDigits = 0;
};

void ExpandExactly(double value, ExactExpansion& exact) {
  const int size = std::snprintf(exact.Digits, sizeof exact.Digits, "%.300f", std::fabs(value));
  ASSERT_TRUE(size > 0 && size_t(size) < sizeof exact.Digits) << value;
  exact.IntDigits = int(std::strchr(exact.Digits, '.') - exact.Digits);
}

// FixedFromExactExpansion from an expansion printed before, in one buffer.
QString FixedFromExpansion(const ExactExpansion& exact, bool negative, int precision, int decimals) {
  const int intDigits = exact.IntDigits;
  if ((intDigits == 1 && exact.Digits[0] == '0' ? 0 : intDigits) >= precision) return QString();
  // a place ahead for the carry, the integer digits, the decimals kept
  char digits[sizeof exact.Digits + 1];
  digits[0] = '0';
  std::memcpy(digits + 1, exact.Digits, size_t(intDigits));
  std::memcpy(digits + 1 + intDigits, exact.Digits + intDigits + 1, size_t(decimals));
  const int last = intDigits + decimals;
  if (exact.Digits[intDigits + 1 + decimals] >= '5') {
    int i = last;
    for (; digits[i] == '9'; --i) digits[i] = '0';
    ++digits[i];
  }
  char out[sizeof digits + 2];
  int size = 0;
  bool zero = true;
  for (int i = digits[0] == '0' ? 1 : 0; i <= last; ++i) {
    if (i == intDigits + 1) out[size++] = '.';
    out[size++] = digits[i];
    zero = zero && digits[i] == '0';
  }
  QString text;
  text.reserve(size + 1);
  if (negative && !zero) text += QLatin1Char('-');
  return text += QLatin1String(out, size);
}

// Most fixed texts come from the shortest round-trip digits: they must be what rounding the
// exact value gives, ties of the last decimal (half away from zero) among them.
TEST(FloatToStrFFixed, ShortDigitsAgreeWithTheExactExpansion) {
  std::vector<double> values = {2.5, 0.0625, 2.675, 1.0005, 0.1 + 0.2, 9.9995, 99.9995, 150.0, 1.0 / 3.0,
                                2.0 / 3.0, 0.00049999999999999999, 1e-6, 999999999999999.9, 0.125, 4.0005};
  std::mt19937_64 random(20261215);
  std::uniform_int_distribution<int> digitsOf(1, 12), exponentOf(-6, 8);
  for (int i = 0; i < 20000; ++i) {
    const long long mantissa = std::uniform_int_distribution<long long>(1, 999999999999LL)(random) %
                               static_cast<long long>(std::pow(10.0, digitsOf(random)));
    values.push_back(double(mantissa) * std::pow(10.0, exponentOf(random) - 6));
    values.push_back(std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(random), exponentOf(random) * 3));
    values.push_back(std::uniform_real_distribution<double>(0.0, 60.0)(random));
  }
  int checked = 0, crossChecked = 0;
  ExactExpansion exact;
  for (size_t n = 0; n < values.size(); ++n) {
    ExpandExactly(values[n], exact);
    for (double value : {values[n], -values[n]}) {
      for (const auto& [precision, decimals] : {std::pair{5, 3}, std::pair{5, 1}, std::pair{15, 2}, std::pair{15, 0},
                                                std::pair{18, 6}}) {
        const QString expected = FixedFromExpansion(exact, value < 0, precision, decimals);
        if (n % 97 == 0 || n < 15) {
          // a sample: the value printed afresh for the precision gives the same expectation
          ++crossChecked;
          ASSERT_EQ(FixedFromExactExpansion(value, precision, decimals), expected)
              << value << " precision " << precision << " decimals " << decimals;
        }
        if (expected.isEmpty()) continue;
        ++checked;
        ASSERT_EQ(FloatToStrF(value, ffFixed, precision, decimals), expected)
            << value << " precision " << precision << " decimals " << decimals;
      }
    }
  }
  EXPECT_GT(checked, 200000);
  EXPECT_GT(crossChecked, 6000);
}

TEST(Format, IntegersTextsAndFloats) {
  EXPECT_EQ(Format(QStringLiteral("'%s' не является целым числом."), {QStringLiteral("12a")}),
            QStringLiteral("'12a' не является целым числом."));
  EXPECT_EQ(Format(QStringLiteral("%.2d:%.2d:%.2d"), {100, 2, 5}), QStringLiteral("100:02:05"));
  EXPECT_EQ(Format(QStringLiteral("%d%%"), {-7}), QStringLiteral("-7%"));
  EXPECT_EQ(Format(QStringLiteral("%5s|%-5s|"), {"ab", "cd"}), QStringLiteral("   ab|cd   |"));
  EXPECT_EQ(Format(QStringLiteral("%1:s %0:s"), {"a", "b"}), QStringLiteral("b a"));
  EXPECT_EQ(Format(QStringLiteral("%x"), {255}), QStringLiteral("FF"));
  EXPECT_EQ(Format(QStringLiteral("%f"), {1.5}), QStringLiteral("1.50"));
  EXPECT_EQ(Format(QStringLiteral("%.1f"), {0.25}), QStringLiteral("0.3"));
  EXPECT_EQ(Format(QStringLiteral("%g"), {0.1}), QStringLiteral("0.1"));
}

TEST(Format, BadFormatsRaise) {
  EXPECT_THROW(Format(QStringLiteral("%d"), {}), EConvertError);
  EXPECT_THROW(Format(QStringLiteral("%d"), {"x"}), EConvertError);
  EXPECT_THROW(Format(QStringLiteral("%s"), {1}), EConvertError);
  EXPECT_THROW(Format(QStringLiteral("abc%"), {1}), EConvertError);
  EXPECT_THROW(Format(QStringLiteral("%q"), {1}), EConvertError);
}

TEST(Exception, MessageReachesWhatAsUtf8) {
  const Exception e(QStringLiteral("Ошибка чтения данных"));
  EXPECT_STREQ(e.what(), "Ошибка чтения данных");
  EXPECT_EQ(e.Message(), QStringLiteral("Ошибка чтения данных"));
}

struct CountedItem : TCollectionItem {
  static inline int alive = 0;
  explicit CountedItem(TCollection* c) : TCollectionItem(c) { ++alive; }
  ~CountedItem() override { --alive; }
  int tag = 0;
};

struct CountingCollection : TTypedCollection<CountedItem> {
  int updates = 0;
  void Update(TCollectionItem*) override { ++updates; }
};

TEST(Collection, OwnsItemsAndMovesThemBetweenCollections) {
  {
    CountingCollection a, b;
    for (int i = 0; i < 3; ++i) a.Add()->tag = i;
    EXPECT_EQ(CountedItem::alive, 3);
    CountedItem* first = a[0];
    first->SetCollection(&b);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(first->Index(), 0);
    EXPECT_EQ(a[0]->tag, 1);
    a.Delete(0);
    EXPECT_EQ(CountedItem::alive, 2);
    EXPECT_THROW(a.GetItem(5), Exception);
    EXPECT_THROW(a.GetItem(-1), Exception);
  }
  EXPECT_EQ(CountedItem::alive, 0);
}

// An item's place stays right through every way the list changes (it is remembered, and
// checked before it is used).
TEST(Collection, IndexFollowsInsertsRemovalsMovesAndExchanges) {
  CountingCollection a, b;
  for (int i = 0; i < 6; ++i) a.Add()->tag = i;
  auto expectPlaces = [&](const char* step) {
    SCOPED_TRACE(step);
    for (TCollection* c : {static_cast<TCollection*>(&a), static_cast<TCollection*>(&b)})
      for (int i = 0; i < c->Count(); ++i) EXPECT_EQ(c->GetItem(i)->Index(), i);
  };
  CountedItem* third = a[2];
  expectPlaces("appended");
  a.Delete(1);
  EXPECT_EQ(third->Index(), 1);
  expectPlaces("one removed in front");
  a.Exchange(0, 3);
  expectPlaces("exchanged");
  third->SetIndex(4);
  expectPlaces("moved within");
  a.Insert(0)->tag = 9;
  expectPlaces("inserted in front");
  third->SetCollection(&b);
  EXPECT_EQ(third->Index(), 0);
  expectPlaces("moved to another list");
  delete a[2];
  expectPlaces("freed in the middle");
  CountedItem lonely(nullptr);
  EXPECT_EQ(lonely.Index(), -1);
}

// A collection telling of a new item hands over the whole item: a typed owner reads the
// derived part at once (before, the notice came from the base constructor).
struct WatchingCollection : TTypedCollection<CountedItem> {
  std::vector<bool> seenWhole;
  void Update(TCollectionItem* item) override {
    if (item) seenWhole.push_back(dynamic_cast<CountedItem*>(item) != nullptr);
  }
};

TEST(Collection, ANewItemIsAnnouncedWhenItIsWhole) {
  WatchingCollection c;
  c.Add();
  c.Insert(0);
  ASSERT_EQ(c.seenWhole.size(), 2u);
  EXPECT_TRUE(c.seenWhole[0]);
  EXPECT_TRUE(c.seenWhole[1]);
  CountedItem direct(&c);  // made outside Add: told from the base, as before
  EXPECT_EQ(c.Count(), 3);
}

TEST(Collection, UpdateBracketDefersNotification) {
  CountingCollection c;
  c.BeginUpdate();
  c.Add();
  c.Add();
  EXPECT_EQ(c.updates, 0);
  c.EndUpdate();
  EXPECT_EQ(c.updates, 1);
  c.Add()->SetIndex(0);
  EXPECT_EQ(c[0]->ID(), 2);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
}

}  // namespace
