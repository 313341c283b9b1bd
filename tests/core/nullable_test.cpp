/*
 * Pins down the behaviour of the nullable number, temperature and boolean types and of the ranges
 * attached to them. Tables drive the assignment from text, and the remaining tests fix how null,
 * value and range act together. One rule runs through them: a null object holds zero or false, so
 * comparing with a plain number looks at the value, while comparing two objects also looks at the
 * null flag. A refused assignment leaves the target as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/kv_nullable.h"
#include "platform/sysutils.h"

namespace {

// ---------------------------------------------------------------- text assignment per type

struct NullableTextCase {
  const char* text;
  bool ok;      // false: the assignment raises
  bool isNull;  // when ok
  // Expected ToText() after a successful assignment; it is the normalised form, so "$10" prints as
  // "16". Not looked at when ok is false.
  const char* printed;
};

// NULL is accepted in any letter case but not with a leading space, a dollar sign starts a
// hexadecimal number, and 3000000000 fails because it exceeds 2147483647.
TEST(NullableText, IntTable) {
  const NullableTextCase cases[] = {
      {"", true, true, ""},
      {"NULL", true, true, ""},
      {"null", true, true, ""},
      {"nUlL", true, true, ""},
      {"42", true, false, "42"},
      {"-2147483648", true, false, "-2147483648"},
      {"$10", true, false, "16"},
      {"12a", false, false, ""},
      {"3000000000", false, false, ""},
      {"1.5", false, false, ""},
      {" NULL", false, false, ""},
      {"NaN", false, false, ""},
  };
  for (const auto& c : cases) {
    // Starts non-null and non-zero, so both a skipped assignment and an unwanted reset would show.
    kvInt v(77);
    const QString text = QString::fromUtf8(c.text);
    if (c.ok) {
      v = text;
      EXPECT_EQ(v.IsNull(), c.isNull) << c.text;
      EXPECT_EQ(v.ToText(), QString::fromUtf8(c.printed)) << c.text;
      if (c.isNull) {
        // Assigning a null text also zeroes the stored number; the old 77 must not survive behind
        // the flag.
        EXPECT_EQ(v.Value(), 0);
      }
    } else {
      // Written as try and catch because the message is checked as well: it has to quote the
      // refused text.
      try {
        v = text;
        ADD_FAILURE() << "no raise for " << c.text;
      } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(text)) << e.Message().toStdString();
      }
      // the value keeps its previous state
      EXPECT_FALSE(v.IsNull());
      EXPECT_EQ(v.Value(), 77);
    }
  }
  // Construction from text parses like the assignment and raises too.
  EXPECT_EQ(kvInt(QStringLiteral("-3")).Value(), -3);
  EXPECT_THROW(kvInt(QStringLiteral("x")), Exception);
}

// The same rules with 64-bit bounds: -9223372036854775808 is the lowest value and fits, while
// 9223372036854775808 is one above the highest and is refused.
TEST(NullableText, Int64Table) {
  const NullableTextCase cases[] = {
      {"", true, true, ""},
      {"Null", true, true, ""},
      {"3000000000", true, false, "3000000000"},
      {"-9223372036854775808", true, false, "-9223372036854775808"},
      {"9223372036854775808", false, false, ""},
      {"12a", false, false, ""},
      {"1e3", false, false, ""},
  };
  for (const auto& c : cases) {
    kvInt64 v(int64_t(5));
    const QString text = QString::fromUtf8(c.text);
    if (c.ok) {
      v = text;
      EXPECT_EQ(v.IsNull(), c.isNull) << c.text;
      EXPECT_EQ(v.ToText(), QString::fromUtf8(c.printed)) << c.text;
    } else {
      EXPECT_THROW(v = text, EConvertError) << c.text;
      EXPECT_EQ(v.Value(), 5);
      EXPECT_FALSE(v.IsNull());
    }
  }
}

// Differs from the integers: the word NULL is refused and just the empty text gives null,
// surrounding spaces are ignored, and a comma works as the decimal separator. "nan" gives a
// non-null value.
TEST(NullableText, DoubleTable) {
  const NullableTextCase cases[] = {
      {"", true, true, ""},
      {"1,5", true, false, "1.5"},
      {"1.5", true, false, "1.5"},
      {"inf", true, false, "INF"},
      {"-INF", true, false, "-INF"},
      {"nan", true, false, "NaN"},
      {" 2e3 ", true, false, "2000"},
      {"NULL", false, false, ""},
      {"1,5,", false, false, ""},
      {"abc", false, false, ""},
      {"%d%s", false, false, ""},  // the text is no format
  };
  for (const auto& c : cases) {
    // Non-null 9.0 at the start, so a failed assignment can be shown to change neither value nor
    // flag.
    kvDouble v(9.0);
    const QString text = QString::fromUtf8(c.text);
    if (c.ok) {
      v = text;
      EXPECT_EQ(v.IsNull(), c.isNull) << c.text;
      EXPECT_EQ(v.ToText(), QString::fromUtf8(c.printed)) << c.text;
    } else {
      try {
        v = text;
        ADD_FAILURE() << "no raise for " << c.text;
      } catch (const Exception& e) {
        // Compares the whole message, so "%d%s" must come back literally and not be taken for
        // placeholders.
        EXPECT_EQ(e.Message(), QStringLiteral("'%1' не является числом с плавающей точкой.").arg(text));
      }
      EXPECT_EQ(v.Value(), 9.0);
      EXPECT_FALSE(v.IsNull());
    }
  }
  EXPECT_TRUE(std::isinf(kvDouble(QStringLiteral("inf")).Value()));
}

// ---------------------------------------------------------------- null and value invariants

TEST(NullableInt, NullZeroesAndValueClearsNull) {
  kvInt v;
  EXPECT_TRUE(v.IsNull());
  // Reading a null object is allowed and gives 0 without raising.
  EXPECT_EQ(int(v), 0);
  EXPECT_EQ(v.ToText(), QString());
  v = 5;
  EXPECT_FALSE(v.IsNull());
  v.SetNull();
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Value(), 0);
  // SetValue clears the null flag left by SetNull.
  v.SetValue(3);
  v.SetNull(false);  // clearing the flag keeps the value
  EXPECT_EQ(v.Value(), 3);
  EXPECT_FALSE(v.IsNull());
  EXPECT_EQ(v.TypeInfo().Kind, 1);
}

TEST(NullableInt, EqualityAndTextComparison) {
  // a and b are null, zero holds a real 0; all three store the same number, so the results below
  // differ just through the flag.
  kvInt a, b, zero(0);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == zero);  // null flags differ
  EXPECT_TRUE(a == 0);      // value only
  EXPECT_TRUE(a.SameValue(0));
  EXPECT_TRUE(a.SameAsText(QString()));
  EXPECT_FALSE(zero.SameAsText(QString()));
  EXPECT_TRUE(zero.SameAsText(QStringLiteral("0")));
  EXPECT_TRUE(a.SameAsText(QStringLiteral("0")));  // null flag not looked at
  // Text that is no number compares as different instead of raising.
  EXPECT_FALSE(zero.SameAsText(QStringLiteral("zero")));
  EXPECT_TRUE(kvInt(16).SameAsText(QStringLiteral("$10")));
}

TEST(NullableInt, Int64CrossAssignment) {
  kvInt64 big(int64_t(0x123456789LL));
  kvInt small;
  small = big;
  // Narrowing keeps the low 32 bits: 0x123456789 becomes 0x23456789, without a range error.
  EXPECT_EQ(small.Value(), 0x23456789);
  big = int64_t(-1) << 32;  // low 32 bits zero
  small = big;
  EXPECT_EQ(small.Value(), 0);
  // A result of 0 from cut-off bits is still a value; null comes from the source's flag, not from
  // the number.
  EXPECT_FALSE(small.IsNull());
  kvInt64 null64;
  // Nullness travels across the two widths, here to the narrower type and below to the wider one.
  small = null64;
  EXPECT_TRUE(small.IsNull());

  kvInt neg(-5);
  kvInt64 widened;
  widened = neg;
  EXPECT_EQ(widened.Value(), -5);  // sign-extended
  kvInt64 fromCtor(neg);
  EXPECT_EQ(int64_t(fromCtor), -5);
  widened = kvInt();
  EXPECT_TRUE(widened.IsNull());
  EXPECT_TRUE(kvInt64(int64_t(7)) == int64_t(7));
}

TEST(NullableInt, ComparesWithAnyPlainNumber) {
  kvInt k(-1);
  EXPECT_TRUE(k == -1);
  EXPECT_TRUE(k == -1L);
  // In plain C++ -1 == 4294967295u is true, because -1 is converted to unsigned; the class must
  // compare the mathematical values.
  EXPECT_FALSE(k == 4294967295u);  // no wrap-around through unsigned
  EXPECT_FALSE(k == -0.5);
  EXPECT_TRUE(k != 3);
  kvInt64 x(int64_t(-1));
  EXPECT_TRUE(x == k);
  EXPECT_TRUE(k == x);
  x.SetNull();
  EXPECT_TRUE(x != k);  // null flags differ
  kvDouble d;
  // A null double equals a plain 0 of any tested number type, since its stored value is 0 and the
  // flag is ignored.
  EXPECT_TRUE(d == 0);
  EXPECT_FALSE(d != 0u);
}

// ---------------------------------------------------------------- copying keeps the target's range

TEST(NullableCopy, RangeAndCheckFlagStayWithTheTarget) {
  kvInt src(5);
  // GetLimits(true) creates the range and switches checking on. Setting a bound does not test the
  // value already held, so 5 stays although the lower bound is now 100.
  src.GetLimits(true)->SetLower(100);
  kvInt dst;
  // The pointer is kept to prove after the copy that dst still has the same range object, not a
  // replacement.
  TIntLimits* dstLimits = dst.GetLimits(false);
  dstLimits->SetUpper(10);
  // Carries over the value alone. The source's lower bound of 100 must not reach dst, or its 5
  // would lie outside its own range.
  dst = src;
  EXPECT_EQ(dst.Value(), 5);
  EXPECT_EQ(dst.GetLimits(false), dstLimits);
  EXPECT_FALSE(dst.RangeCheck());
  EXPECT_FALSE(dst.Limits()->HasLower());
  EXPECT_EQ(dst.Limits()->Upper(), 10);

  kvInt copied(src);  // copy construction copies no range either
  EXPECT_EQ(copied.Limits(), nullptr);
  EXPECT_FALSE(copied.RangeCheck());
  EXPECT_EQ(copied.Value(), 5);

  kvDouble d1(1.0);
  d1.GetLimits(true)->SetLower(0.0);
  kvDouble d2(d1);
  EXPECT_EQ(d2.Limits(), nullptr);
  EXPECT_FALSE(d2.RangeCheck());
  kvDouble d3;
  d3.GetLimits(false);
  d3 = d1;
  // d1 had checking on and a lower bound; d3 keeps its own switched-off, empty range and takes
  // just the 1.0.
  EXPECT_FALSE(d3.RangeCheck());
  EXPECT_FALSE(d3.Limits()->HasLower());
  EXPECT_EQ(d3.Value(), 1.0);

  kvInt64 i1(int64_t(3));
  i1.GetLimits(true);
  kvInt64 i2(i1);
  EXPECT_EQ(i2.Limits(), nullptr);
}

TEST(NullableCopy, DoubleGetLimitsFlag) {
  kvDouble d;
  // No range object exists until GetLimits is first called.
  EXPECT_EQ(d.Limits(), nullptr);
  TDoubleLimits* l = d.GetLimits(true);
  EXPECT_TRUE(d.RangeCheck());
  EXPECT_EQ(d.TypeInfo().RangeCheck, 1);
  EXPECT_EQ(d.GetLimits(), l);  // without a flag: same object, flag unchanged
  EXPECT_TRUE(d.RangeCheck());
  // Passing false switches the check off but does not remove the range.
  d.GetLimits(false);
  EXPECT_FALSE(d.RangeCheck());
  EXPECT_EQ(d.TypeInfo().Kind, 2);
  EXPECT_FALSE(d.IsTemperature());
}

// ---------------------------------------------------------------- kvDouble arithmetic and equality

TEST(NullableDouble, EqualityNullAndNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  kvDouble a, b, zero(0.0), n(nan);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(a == zero);
  EXPECT_TRUE(a != zero);
  // SameValue compares numbers and ignores the flag, unlike == between two objects.
  EXPECT_TRUE(a.SameValue(0.0));
  EXPECT_TRUE(a == 0.0);
  // NaN differs from itself as in IEEE arithmetic, so two non-null objects holding NaN are unequal
  // too.
  EXPECT_FALSE(n == n);
  EXPECT_TRUE(n != n);
  EXPECT_FALSE(n == nan);
  EXPECT_TRUE(1.0 == kvDouble(1.0));
}

TEST(NullableDouble, ArithmeticGivesNonNull) {
  // Null takes part in arithmetic as 0, and each result is non-null: null * 3.0 gives 0, and 1.0 +
  // null gives 1.
  kvDouble nul;
  kvDouble p = nul * 3.0;
  EXPECT_FALSE(p.IsNull());
  EXPECT_EQ(p.Value(), 0.0);
  kvDouble q = kvDouble(6.0) / 4.0;
  EXPECT_EQ(q.Value(), 1.5);
  kvDouble s = kvDouble(1.0) + nul;
  EXPECT_FALSE(s.IsNull());
  EXPECT_EQ(s.Value(), 1.0);
  EXPECT_EQ((kvDouble(1.0) + 2.0).Value(), 3.0);
  kvDouble acc;
  // Even null += null turns the target into a real 0, so an accumulator cannot be asked afterwards
  // whether anything was added.
  acc += nul;
  EXPECT_FALSE(acc.IsNull());
  acc += kvDouble(2.5);
  EXPECT_EQ(double(acc), 2.5);
  double plain = kvDouble(2.0) - 0.5;  // built-in through the conversion
  EXPECT_EQ(plain, 1.5);
}

TEST(NullableDouble, Texts) {
  kvDouble v;
  EXPECT_EQ(v.ToText(), QString());
  // The substitute text appears for null alone; once a value is set it is ignored, as the 0.1
  // below shows.
  EXPECT_EQ(v.ToTextDef(QStringLiteral("-")), QStringLiteral("-"));
  // Prints the stored number without regard to the flag, so null gives "0" here but an empty text
  // from ToText().
  EXPECT_EQ(v.ValueToText(), QStringLiteral("0"));
  v = 0.1;
  EXPECT_EQ(v.ToText(), QStringLiteral("0.1"));
  EXPECT_EQ(v.ToTextDef(QStringLiteral("-")), QStringLiteral("0.1"));
  kvDouble nullSrc;
  v.Assign(nullSrc);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Value(), 0.0);
}

// ---------------------------------------------------------------- temperatures

TEST(NullableTemperature, ConversionOnAssignment) {
  kvTemperatureK k(300.0);
  kvTemperatureC c;
  c = k;
  // 300 - 273.15 = 26.85; the tolerance absorbs the rounding of the subtraction.
  EXPECT_NEAR(c.Value(), 26.85, 1e-12);
  EXPECT_EQ(c.Unit(), kvTemperature::unitCelsius);

  kvTemperatureK back;
  back = c;
  EXPECT_NEAR(back.Value(), 300.0, 1e-12);

  // through a kvDouble reference the mark still tells a temperature
  const kvDouble& asDouble = k;
  kvTemperatureC c2;
  // The static type is now kvDouble, so the conversion must be chosen at run time from the source
  // object and not from the overload.
  c2 = asDouble;
  EXPECT_NEAR(c2.Value(), 26.85, 1e-12);

  // a plain number is copied unchanged in either unit
  kvDouble plain(300.0);
  kvTemperatureC pc;
  kvTemperatureK pk;
  pc = plain;
  pk = plain;
  EXPECT_EQ(pc.Value(), 300.0);
  EXPECT_EQ(pk.Value(), 300.0);

  // same unit: unchanged
  kvTemperatureC same;
  same = kvTemperatureC(20.0);
  EXPECT_EQ(same.Value(), 20.0);

  // a null source makes the target null
  kvTemperatureK nullK;
  // c held 26.85 before, so this also shows that an old value does not survive a null source.
  c = nullK;
  EXPECT_TRUE(c.IsNull());

  // double assignment sets the value as it stands
  pk = 5.0;
  EXPECT_EQ(pk.Value(), 5.0);
  // Taking a plain number does not cost the object its temperature mark.
  EXPECT_TRUE(pk.IsTemperature());
}

TEST(NullableTemperature, StaticConversions) {
  kvTemperature c(0.0, kvTemperature::unitCelsius);
  kvTemperature k = kvTemperature::ToKelvin(c);
  EXPECT_EQ(k.Unit(), kvTemperature::unitKelvin);
  EXPECT_EQ(k.Value(), 273.15);
  // Converting a value that is already in kelvin must not add 273.15 a second time.
  EXPECT_EQ(kvTemperature::ToKelvin(k).Value(), 273.15);
  EXPECT_EQ(kvTemperature::ToCelsius(k).Value(), 0.0);
  // Null stays null; it is not turned into -273.15 from its stored 0.
  EXPECT_TRUE(kvTemperature::ToCelsius(kvTemperature()).IsNull());
}

TEST(NullableTemperature, UnknownUnitRaisesAndKeepsValue) {
  // 7 is neither of the two known units, so a real temperature cannot be converted into this
  // target.
  kvTemperature t(1.0, 7);
  kvTemperatureK src(300.0);
  try {
    t = src;
    FAIL() << "no raise";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Неизвестный тип температуры."));
  }
  // The unit is checked before anything is stored, so the failed assignment leaves 1.0 in place.
  EXPECT_EQ(t.Value(), 1.0);
  t = kvDouble(2.0);  // plain numbers need no unit
  EXPECT_EQ(t.Value(), 2.0);
  auto& same = t;
  t = same;  // self-assignment does nothing
  EXPECT_EQ(t.Value(), 2.0);
}

// ---------------------------------------------------------------- kvBool

TEST(NullableBool, States) {
  kvBool b;
  EXPECT_TRUE(b.IsNull());
  // Null converts to false, so a condition cannot tell null from a real false; IsNull() is needed
  // for that.
  EXPECT_FALSE(b);
  b = true;
  EXPECT_FALSE(b.IsNull());
  EXPECT_TRUE(b);
  kvBool c(b);
  EXPECT_TRUE(c.Value());
  c.SetNull();
  // SetNull also resets the stored true to false.
  EXPECT_FALSE(c.Value());
  b = c;
  EXPECT_TRUE(b.IsNull());
  // Fixes the size at two bytes; an extra member or a virtual method would break this.
  EXPECT_EQ(sizeof(kvBool), 2u);
}

// ---------------------------------------------------------------- ranges

TEST(NullableLimits, ContainsAndErrorText) {
  TIntLimits r;
  // The arguments are lower bound, its inclusive flag, upper bound, its inclusive flag: 0 is
  // excluded and 100 included, so the accepted integers are 1 to 100.
  r.SetRange(0, false, 100, true);
  EXPECT_FALSE(r.Contains(0));
  EXPECT_TRUE(r.Contains(1));
  EXPECT_TRUE(r.Contains(100));
  EXPECT_FALSE(r.Contains(101));
  EXPECT_EQ(r.ErrorText(), QStringLiteral("Значение должно быть больше 0 и до 100"));
  // An own message replaces the generated description completely.
  r.MessageText = QStringLiteral("Своё сообщение");
  EXPECT_EQ(r.ErrorText(), QStringLiteral("Своё сообщение"));

  // Without bounds even the lowest int is accepted, and as there is nothing to describe, the text
  // falls back to a general message.
  TIntLimits none;
  EXPECT_TRUE(none.Contains(INT32_MIN));
  EXPECT_EQ(none.ErrorText(), QStringLiteral("Не удалось описать ошибку ограничения значения."));

  TDoubleLimits d;
  d.SetLower(0.5);
  d.LowerInclusive = true;
  EXPECT_TRUE(d.Contains(0.5));
  EXPECT_FALSE(d.Contains(0.4999));
  EXPECT_EQ(d.ErrorText(), QStringLiteral("Значение должно быть больше или равно 0.5"));
  // SetUpper alone leaves the bound exclusive, hence the wording "меньше". With both bounds
  // present the lower one is worded "от" instead of "больше или равно".
  d.SetUpper(1e20);
  EXPECT_EQ(d.ErrorText(), QStringLiteral("Значение должно быть от 0.5 и меньше 1E20"));
  // Drops the lower bound alone; the text then describes just the remaining upper one.
  d.ClearLower();
  EXPECT_FALSE(d.HasLower());
  EXPECT_EQ(d.ErrorText(), QStringLiteral("Значение должно быть меньше 1E20"));

  // 64-bit ranges build no bound texts
  TInt64Limits l64;
  l64.SetRange(1, true, 2, true);
  EXPECT_TRUE(l64.Contains(2));
  EXPECT_EQ(l64.ErrorText(), QStringLiteral("Не удалось описать ошибку ограничения значения."));

  // copying a range copies its check flag too
  TIntLimits copy = r;
  r.Check = true;
  TIntLimits copy2 = r;
  EXPECT_FALSE(copy.Check);
  EXPECT_TRUE(copy2.Check);
  EXPECT_EQ(copy2.Upper(), 100);
}

}  // namespace
