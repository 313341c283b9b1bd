/*
 * Converts numbers, dates and flags to the program's texts and back, independent of the system's
 * decimal separator when reading. Float reading goes through TryTextToFloat, which takes the
 * special words first and leaves the rest to ParseFloat; that has ScanFloat check the syntax and
 * build a clean ASCII copy for from_chars. Integers share one parser for both widths. The Try
 * functions report bad text by returning false and leave the output untouched, their strict
 * counterparts throw EConvertError, and TextToDate answers 0 instead. Dates count days from
 * ZeroDate.
 */
#include "core/kv_convert.h"

#include <QDateTime>
#include "core/kv_textutils.h"

#include <QDate>
#include <QLocale>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/kv_nullable.h"
#include "core/kv_sharedtexts.h"

namespace kv_convert_impl {

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

int HexDigit(QChar c) { return HexDigitValue(c.unicode()); }

// Integer parsing of the run-time library: leading blanks, optional sign, decimal
// digits or hex after "$" / "0x". Hex gives the bit pattern of the type's width (as
// "$FFFFFFFF" is -1), decimal must fit the signed range. Nothing may follow.
bool ParseInteger(const QString& text, int bits, int64_t& out) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && text[i] == QLatin1Char(' ')) ++i;
  bool negative = false;
  if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  bool hex = false;
  if (i < n && text[i] == QLatin1Char('$')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
    hex = true;
    i += 2;
  }
  // Refuses a text that ends before its first digit, such as "-", "$" or "0x".
  if (i >= n) return false;
  const uint64_t unsignedMax = bits == 64 ? std::numeric_limits<uint64_t>::max() : 0xFFFFFFFFull;
  // the magnitude a decimal text may reach: the signed maximum, one more when negative
  const uint64_t decimalMax = (bits == 64 ? uint64_t(std::numeric_limits<int64_t>::max()) : uint64_t(INT32_MAX)) + (negative ? 1 : 0);
  uint64_t acc = 0;
  for (; i < n; ++i) {
    if (hex) {
      const int d = HexDigit(text[i]);
      if (d < 0) return false;
      // Tested before the shift, which would push the top digit out. In 32 bits the limit is
      // 0x0FFFFFFF, so a ninth significant digit is refused while leading zeros cost nothing.
      if (acc > (unsignedMax >> 4)) return false;
      acc = (acc << 4) | uint64_t(d);
    } else {
      if (!IsDigit(text[i])) return false;
      const uint64_t d = text[i].unicode() - '0';
      // Rearranged so that the test itself cannot overflow. For 2147483648 in 32 bits, acc is
      // 214748364 and d is 8: the limit (2147483647 - 8) / 10 is 214748363, so it fails. With a
      // minus sign decimalMax is one higher and the same digits pass.
      if (acc > (decimalMax - d) / 10) return false;
      acc = acc * 10 + d;
    }
  }
  int64_t v;
  if (hex) {
    v = bits == 64 ? static_cast<int64_t>(acc) : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(acc)));
    if (negative) {
      // wraps like the run-time library: -$80000000 stays the minimum
      v = static_cast<int64_t>(0ull - static_cast<uint64_t>(v));
      if (bits == 32) v = static_cast<int32_t>(static_cast<uint32_t>(v));
    }
  } else {
    // Negated as unsigned, because the magnitude of the 64-bit minimum does not fit a signed
    // value.
    v = negative ? static_cast<int64_t>(0ull - acc) : static_cast<int64_t>(acc);
  }
  out = v;
  return true;
}

// Checks the float syntax and builds the ASCII text for from_chars (no "+" signs,
// "." as point). Also estimates the decimal magnitude, to tell an underflow from an
// overflow when even a long double cannot hold the value.
bool ScanFloat(const QString& text, std::string& ascii, bool& negative, int64_t& magnitude, bool& allZero) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b] == QLatin1Char(' ')) ++b;
  while (e > b && text[e - 1] == QLatin1Char(' ')) --e;
  qsizetype i = b;
  negative = false;
  if (i < e && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  ascii.clear();
  ascii.reserve(size_t(e - i));
  int64_t intDigits = 0;       // significant digits before the point
  int64_t leadFracZeros = 0;   // zeros after the point before the first non-zero digit
  int mantissaDigits = 0;
  bool seenNonZero = false;
  while (i < e && IsDigit(text[i])) {
    const char c = char(text[i].unicode());
    if (c != '0') seenNonZero = true;
    if (seenNonZero) ++intDigits;
    ascii.push_back(c);
    ++mantissaDigits;
    ++i;
  }
  if (i < e && (text[i] == QLatin1Char('.') || text[i] == QLatin1Char(','))) {
    ascii.push_back('.');
    ++i;
    while (i < e && IsDigit(text[i])) {
      const char c = char(text[i].unicode());
      if (c != '0') seenNonZero = true;
      if (!seenNonZero) ++leadFracZeros;
      ascii.push_back(c);
      ++mantissaDigits;
      ++i;
    }
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, a lone "." does not.
  if (mantissaDigits == 0) return false;
  int64_t exponent = 0;
  if (i < e && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
    ++i;
    bool expNegative = false;
    if (i < e && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
      expNegative = text[i] == QLatin1Char('-');
      ++i;
    }
    if (i >= e || !IsDigit(text[i])) return false;
    ascii.push_back('e');
    if (expNegative) ascii.push_back('-');
    while (i < e && IsDigit(text[i])) {
      const char c = char(text[i].unicode());
      // The cap keeps the estimate from overflowing on a very long exponent; the ASCII copy still
      // receives all its digits.
      if (exponent < 1000000000) exponent = exponent * 10 + (c - '0');
      ascii.push_back(c);
      ++i;
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != e) return false;
  allZero = !seenNonZero;
  // The value reads as 0.ddd times ten to this power: "123.4e5" gives 5 + 3 = 8, "0.001" gives -2.
  // For an all-zero text the figure means nothing, hence the separate flag.
  magnitude = exponent + (intDigits > 0 ? intDigits : -leadFracZeros);
  return true;
}

// The text of DBL_MAX in 15 digits lies just above it; it still means DBL_MAX, so
// that every text FloatToText writes reads back.
constexpr long double kMaxDoubleText = 1.79769313486232e308L;

// The sign is kept out of the ASCII text and applied at the end, so the range checks deal with
// magnitudes alone. A plain double parse settles ordinary input; an out-of-range result is tried
// again as long double to learn on which side it fell.
bool ParseFloat(const QString& text, double& value) {
  std::string ascii;
  bool negative = false, allZero = false;
  int64_t magnitude = 0;
  if (!ScanFloat(text, ascii, negative, magnitude, allZero)) return false;
  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  double d = 0.0;
  auto r = std::from_chars(first, last, d);
  if (r.ec == std::errc() && r.ptr == last) {
    value = negative ? -d : d;
    return true;
  }
  if (r.ec != std::errc::result_out_of_range) return false;
  long double ld = 0.0L;
  auto r2 = std::from_chars(first, last, ld);
  if (r2.ec == std::errc() && r2.ptr == last) {
    if (ld > static_cast<long double>(DBL_MAX)) {
      if (ld > kMaxDoubleText) return false;
      d = DBL_MAX;
    } else {
      // Too small for a normal double result: narrowing gives zero or the nearest subnormal.
      d = static_cast<double>(ld);
    }
  } else {
    // "1e5000" has magnitude 5001 and is refused; "1e-5000" has -4999 and becomes zero.
    if (!allZero && magnitude > 0) return false;  // overflow
    d = 0.0;                                      // underflow
  }
  value = negative ? -d : d;
  return true;
}

// "d.dddddddddddddd", exponent from the 15-digit exponent form of |value|.
void Digits15(double value, QByteArray& digits, int& exponent) {
  // For 1234.5 the digits are 123450000000000 and the exponent is 3. Only digit characters before
  // the "E" are kept, so the separator in the text does not matter.
  const QString s = FloatToStrF(std::fabs(value), ffExponent, 15, 0);
  const qsizetype ePos = s.indexOf(QLatin1Char('E'));
  digits.clear();
  for (qsizetype k = 0; k < ePos; ++k)
    if (IsDigit(s[k])) digits.append(char(s[k].unicode()));
  exponent = s.mid(ePos + 1).toInt();
}

// Day 0 of TDateTime; 1 January 1900 is therefore day 2.
const QDate& ZeroDate() {
  static const QDate zero(1899, 12, 30);
  return zero;
}

}  // namespace kv_convert_impl

const TkvFormatSettings& ProgramFormatSettings() {
  // Built on the first call and kept, so a later change of locale has no effect.
  static const TkvFormatSettings settings = [] {
    TkvFormatSettings s;
    const QLocale locale;  // the system's settings first, then the program's own separators
    const QString group = locale.groupSeparator();
    s.ThousandSeparator = group.isEmpty() ? QChar(QLatin1Char(' ')) : group.at(0);
    s.DecimalSeparator = QLatin1Char('.');
    s.DateSeparator = QLatin1Char('.');
    s.ShortDateFormat = QStringLiteral("DD.MM.YYYY");
    return s;
  }();
  return settings;
}

QString FloatToText(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  return FloatToStrF(value, ffGeneral, 15, 0);
}

QString FloatToShortText(double value) {
  // Non-finite values have no digits and exponent to take apart, so they must leave before
  // Digits15.
  if (!std::isfinite(value)) return FloatToText(value);
  if (value == 0.0) return QStringLiteral("0");
  // Like the run-time library's pattern formatting: first 15 significant digits, then
  // the pattern's four decimals, half away from zero.
  QByteArray digits;
  int exponent = 0;
  kv_convert_impl::Digits15(value, digits, exponent);
  // For 1234.56785 the exponent is 3 and keep is 8; the ninth digit, 5, rounds the kept 12345678
  // up, giving "1234.5679".
  const int keep = exponent + 1 + 4;  // significant digits down to the fourth decimal
  if (keep <= 0) {
    // With keep at 0 the first digit is the fifth decimal: 0.00006 rounds up to "0.0001", 0.00004
    // to "0". A negative keep lies too low to round up.
    if (keep < 0 || digits[0] < '5') return QStringLiteral("0");
    digits = "1";
    exponent += 1;
  } else if (keep < digits.size()) {
    const bool up = digits[keep] >= '5';
    digits.truncate(keep);
    if (up) {
      int k = keep - 1;
      while (k >= 0 && digits[k] == '9') digits[k--] = '0';
      if (k >= 0) {
        digits[k] = char(digits[k] + 1);
      } else {
        // The carry ran through all kept digits: 9.99996 keeps 99999, turns to 00000 and becomes
        // 100000 with exponent 1, shown as "10".
        digits.prepend('1');
        ++exponent;
      }
    }
  }
  // lay the digits out: the first has weight 10^exponent
  QByteArray intPart, frac;
  if (exponent >= 0) {
    // Large values need more places than the 15 digits supply: 1e20 gets six zeros appended.
    if (digits.size() < exponent + 1) digits.append(QByteArray(exponent + 1 - digits.size(), '0'));
    intPart = digits.left(exponent + 1);
    frac = digits.mid(exponent + 1);
  } else {
    intPart = "0";
    // Restores the zeros between the point and the first digit; 0.05 has exponent -2 and needs
    // one.
    frac = QByteArray(-exponent - 1, '0') + digits;
  }
  if (frac.size() > 4) frac.truncate(4);
  while (frac.endsWith('0')) frac.chop(1);
  QByteArray out = intPart;
  if (!frac.isEmpty()) out += '.' + frac;
  if (out == "0") return QStringLiteral("0");
  // The sign comes last because the digits were taken from the absolute value.
  if (value < 0) out.prepend('-');
  return QString::fromLatin1(out);
}

QString FloatToTextF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits);
}

QString FormatText(const QString& format, std::initializer_list<TVarRec> args) { return Format(format, args); }

bool IsNaNText(const QString& text) { return text.compare(QLatin1String("NaN"), Qt::CaseInsensitive) == 0; }
bool IsInfText(const QString& text) { return text.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0; }
bool IsNegInfText(const QString& text) { return text.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0; }

// The special words must match the whole text, blanks included, and are tested first because
// ScanFloat accepts no such letters.
bool TryTextToFloat(const QString& text, double& value) {
  if (IsNaNText(text)) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (IsInfText(text)) {
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (IsNegInfText(text)) {
    value = -std::numeric_limits<double>::infinity();
    return true;
  }
  return kv_convert_impl::ParseFloat(text, value);
}

double TextToFloat(const QString& text) {
  double v = 0.0;
  if (!TryTextToFloat(text, v))
    throw EConvertError(Format(kvsNotAFloat, {text}));
  return v;
}

bool TryTextToInt(const QString& text, int& value) {
  int64_t v = 0;
  if (!kv_convert_impl::ParseInteger(text, 32, v)) return false;
  // Loses nothing, as the parser has already held the value to 32 bits.
  value = static_cast<int>(v);
  return true;
}

bool TryTextToInt64(const QString& text, int64_t& value) { return kv_convert_impl::ParseInteger(text, 64, value); }

int StrToIntStrict(const QString& text) {
  int v = 0;
  if (!TryTextToInt(text, v)) throw EConvertError(Format(kvsNotAnInteger, {text}));
  return v;
}

QString DateToText(TDateTime date) {
  // Zero stands for "no date", so 30.12.1899 itself is not shown at midnight.
  if (date == 0.0) return QString();
  // outside the calendar (years 1..9999) there is no date to show
  if (!std::isfinite(date) || std::fabs(date) > 3000000.0) return QString();
  // The check above also keeps this conversion to an integer defined. Truncation toward zero suits
  // negative dates, whose fraction is still the time of day: -1.75 belongs to day -1.
  const QDate d = kv_convert_impl::ZeroDate().addDays(static_cast<qint64>(std::trunc(date)));
  if (!d.isValid() || d.year() < 1 || d.year() > 9999) return QString();
  return QStringLiteral("%1.%2.%3")
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.year(), 4, 10, QLatin1Char('0'));
}

// Accepts day.month.year with one or two digits for day and month. The result 0 means both a
// refused text and 30.12.1899, so callers cannot tell them apart.
TDateTime TextToDate(const QString& text) {
  const QString t = text.trimmed();
  const QStringList parts = t.split(QLatin1Char('.'));
  if (parts.size() != 3) return 0.0;
  int values[3] = {0, 0, 0};
  const int maxLen[3] = {2, 2, 4};
  for (int k = 0; k < 3; ++k) {
    const QString& p = parts[k];
    if (p.isEmpty() || p.size() > maxLen[k]) return 0.0;
    // Checked by character because toInt would also accept a sign.
    for (QChar c : p)
      if (!kv_convert_impl::IsDigit(c)) return 0.0;
    values[k] = p.toInt();
  }
  // The loop only bounds the length from above; this refuses short years such as "1.2.24".
  if (parts[2].size() != 4) return 0.0;
  const QDate d(values[2], values[1], values[0]);
  if (!d.isValid() || d.year() < 1) return 0.0;
  return static_cast<TDateTime>(kv_convert_impl::ZeroDate().daysTo(d));
}

QString BoolToText(bool value) { return value ? kvsYes : kvsNo; }

QString KvIntToStr(const kvInt& value) { return value.IsNull() ? QString() : QString::number(value.Value()); }

// An empty text means that side has no limit. The inclusive flags choose the wording, and a flag
// for an absent side is ignored.
QString RangeErrorText(const QString& lower, const QString& upper, bool lowerIncl, bool upperIncl) {
  const bool hasLower = !lower.isEmpty();
  const bool hasUpper = !upper.isEmpty();
  if (hasLower && hasUpper) {
    QString f;
    if (lowerIncl && upperIncl)
      f = QStringLiteral("Значение должно быть в интервале от %1 до %2");
    else if (!lowerIncl && !upperIncl)
      f = QStringLiteral("Значение должно быть больше %1 и меньше %2");
    else if (upperIncl)
      f = QStringLiteral("Значение должно быть больше %1 и до %2");
    else
      f = QStringLiteral("Значение должно быть от %1 и меньше %2");
    // Both texts go in with one call, so a "%2" inside the lower bound would not be replaced.
    return f.arg(lower, upper);
  }
  if (hasLower)
    return (lowerIncl ? QStringLiteral("Значение должно быть больше или равно %1") : QStringLiteral("Значение должно быть больше %1"))
        .arg(lower);
  if (hasUpper)
    return (upperIncl ? QStringLiteral("Значение должно быть меньше или равно %1") : QStringLiteral("Значение должно быть меньше %1"))
        .arg(upper);
  return QStringLiteral("Не удалось описать ошибку ограничения значения.");
}

// Edits the key in place, clearing a refused one, and returns whether a key is left. It judges
// single characters, not their position, so "1-2" can still be typed and must be caught when the
// text is parsed.
bool NumberKeyFilter(QChar& key, int kind, bool modifierDown) {
  if (modifierDown || key.unicode() == 8) return !key.isNull();
  const char16_t c = key.unicode();
  const bool digit = c >= '0' && c <= '9';
  if (kind == nkfFloat) {
    // Space and comma become a point, the decimal separator of the program's settings.
    if (c == ' ' || c == ',' || c == '.')
      key = QLatin1Char('.');
    else if (!(digit || c == '-' || c == 'e' || c == 'E'))
      key = QChar();
  } else if (kind == nkfInteger) {
    if (!(digit || c == '-')) key = QChar();
  }
  return !key.isNull();
}

TDateTime NowAsDateTime() {
  // Read once, so that date and time belong to the same moment even around midnight. The time
  // becomes a fraction of a day: 18:00 is 64800000 ms, or 0.75.
  const QDateTime now = QDateTime::currentDateTime();
  return double(kv_convert_impl::ZeroDate().daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}
