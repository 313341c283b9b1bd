/*
 * Turns exceptions, type names and numbers into text, and fills format strings. Format parses each
 * specifier and hands floating-point arguments to FloatToStrF. That function first tries a fast
 * route over the shortest round-trip digits; when the route declines by returning false, the value
 * is expanded to a long digit string and rounded by hand. Both routes are meant to give the same
 * text, so a change to the rounding or the limits of one belongs in the other too. Points and
 * thousands separators are fixed characters and do not follow the locale.
 */
#include "platform/sysutils.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

Exception::Exception(const QString& message) { SetMessageText(message); }

Exception::~Exception() = default;

// Keeps the message twice, as QString and as UTF-8. The second copy is made here so that what()
// can hand out a pointer without allocating, which it must not risk as noexcept.
void Exception::SetMessageText(const QString& message) {
  FMessage = message;
  FWhat = message.toUtf8();
}

// The pointer lasts until the message is set again or the exception is destroyed.
const char* Exception::what() const noexcept { return FWhat.constData(); }

QString ExceptionMessage(const std::exception& e) {
  // The program's own exceptions give their text directly; for others the bytes of what() are read
  // as UTF-8.
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return QString::fromUtf8(e.what());
}

QString ExceptionMessage(const std::exception_ptr& error) {
  try {
    // Rethrowing is the way to reach the object behind an exception_ptr. The pointer must not be
    // null.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ExceptionMessage(e);
  } catch (...) {
    return QStringLiteral("Неизвестная ошибка");
  }
}

QString ClassNameOfType(const std::type_info& type) {
  int status = 0;
  // The demangled name comes from malloc, hence std::free as the deleter. If demangling fails, the
  // raw type name is returned.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

namespace {

// Decimal digits of |value| rounded to `precision` significant digits, and the
// decimal exponent of the first digit (value = 0.d1d2d3... * 10^(exponent+1)).
struct DecimalDigits {
  QByteArray digits;  // at least one digit, no sign
  int exponent = 0;
  bool negative = false;
};

// Rounds the digit string to `count` digits, half away from zero (as the run-time
// library does, and unlike printf's ties-to-even); a carry out of the first digit
// raises the exponent.
void RoundDigits(DecimalDigits& d, int count) {
  if (count < 0) {
    d.digits = QByteArray(1, '0');
    return;
  }
  if (d.digits.size() <= count) {
    d.digits.append(QByteArray(count - d.digits.size(), '0'));
    return;
  }
  const bool up = d.digits[count] >= '5';
  d.digits.truncate(count);
  if (!up) return;
  int i = count - 1;
  while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
  if (i >= 0) {
    d.digits[i] = static_cast<char>(d.digits[i] + 1);
  } else {
    // All kept digits were nines: 9.99 to two digits goes from "99" to "00" to "10", and the
    // exponent rises from 0 to 1.
    d.digits.prepend('1');
    d.digits.truncate(std::max(count, 1));
    ++d.exponent;
  }
}

// All significant digits of |value| (enough to decide any rounding).
DecimalDigits ExactDigits(double value) {
  DecimalDigits d;
  // Negative zero counts as unsigned, so no "-0" comes out of it.
  d.negative = std::signbit(value) && value != 0.0;
  if (value == 0.0) {
    d.digits = "0";
    return d;
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.70e", std::fabs(value));
  const char* p = buf;
  while (*p && *p != 'e') {
    // Only digits are kept, which drops the decimal point whatever character the locale uses for
    // it.
    if (*p >= '0' && *p <= '9') d.digits.append(*p);
    ++p;
  }
  d.exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
  return d;
}

DecimalDigits ToDecimal(double value, int precision) {
  DecimalDigits d = ExactDigits(value);
  if (value == 0.0) {
    // Zero gets as many digits as asked for, so the exponent form shows 0 at precision 3 as
    // "0.00".
    d.digits = QByteArray(precision, '0');
    return d;
  }
  RoundDigits(d, precision);
  return d;
}

// The general form of a value whose shortest round-trip digits number at most `precision`
// (<= 15) and that is written without an exponent: those digits are then exactly what
// rounding the exact value would give, since a double's spacing is finer than that of
// 15-digit decimals. Spares the exact expansion of most values met (12.5, 0.3, 2000); false
// leaves the value to the general path.
bool GeneralFixedShort(double value, int precision, QString& out) {
  if (value == 0.0 || !std::isfinite(value)) return false;
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  if (r.ec != std::errc()) return false;
  // "d.ddde±xx" or "de±xx"
  const char* e = std::find(buf, r.ptr, 'e');
  char sig[20];
  int count = 0;
  for (const char* p = buf; p < e; ++p)
    if (*p != '.') sig[count++] = *p;
  while (count > 1 && sig[count - 1] == '0') --count;
  // More digits than the precision would need rounding, which is left to the general path.
  if (count > precision) return false;
  int exponent = 0;
  // std::from_chars does not accept a plus sign, so it is stepped over; a minus is read as part of
  // the number.
  if (std::from_chars(e + 1 + (e[1] == '+'), r.ptr, exponent).ec != std::errc()) return false;
  // The same limits as in the general form of FloatToStrF: 0.00001 has exponent -5 and is still
  // written out, while 0.000001 is not.
  if (exponent + 1 > precision || exponent < -5) return false;
  char text[48];
  char* q = text;
  if (value < 0) *q++ = '-';
  if (exponent < 0) {
    *q++ = '0';
    *q++ = '.';
    for (int i = 0; i < -exponent - 1; ++i) *q++ = '0';
    for (int i = 0; i < count; ++i) *q++ = sig[i];
  } else {
    // Positions past the last digit are filled with zeros: 2000 has the single digit 2 and
    // exponent 3, giving "2000". For 12.5 the digits are 125 and the exponent 1, so "12" is
    // written here and ".5" below.
    for (int i = 0; i <= exponent; ++i) *q++ = i < count ? sig[i] : '0';
    if (count > exponent + 1) {
      *q++ = '.';
      for (int i = exponent + 1; i < count; ++i) *q++ = sig[i];
    }
  }
  out = QString::fromLatin1(text, q - text);
  return true;
}

// The fixed form of |value| from its shortest round-trip digits, sparing the exact
// expansion: a midpoint of the `decimals` grid strictly between the value and those digits
// would be a shorter (or closer) round-trip text, so both round alike; only when the digits
// are that midpoint themselves, or the grid is finer than the value's spacing, is it left to
// the exact path (false). `precision` bounds the integer digits as the fixed form does.
bool FixedShort(double value, int precision, int decimals, QByteArray& out) {
  const double magnitude = std::fabs(value);
  // The limit on decimals also keeps the index into steps within the table.
  if (value == 0.0 || !std::isfinite(value) || magnitude < 1e-6 || magnitude >= 1e15 || decimals > 15) return false;
  static constexpr double steps[] = {1,    1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                     1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
  // Near 1e10 neighbouring doubles lie about 1.9e-6 apart, so five decimals pass here and six go
  // to the exact path.
  if (std::nextafter(magnitude, HUGE_VAL) - magnitude >= steps[decimals]) return false;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
  if (r.ec != std::errc()) return false;
  const char* dot = std::find(buf, r.ptr, '.');
  QByteArray intPart(buf, int(dot - buf));
  QByteArray frac = dot < r.ptr ? QByteArray(dot + 1, int(r.ptr - dot - 1)) : QByteArray();
  // A lone "0" before the point does not count as an integer digit.
  const int intDigits = intPart == "0" ? 0 : int(intPart.size());
  // rounding to the precision may add an integer digit: the exact path decides then
  if (intDigits >= precision) return false;
  if (frac.size() > decimals) {
    const QByteArray dropped = frac.mid(decimals);
    // A tie in the short digits need not be one in the value. 2.675 is stored slightly below that,
    // so at two decimals the exact path gives 2.67, while 0.125 is a true tie and becomes 0.13.
    if (dropped == "5") return false;
    frac.truncate(decimals);
    if (dropped[0] >= '5') {
      // Integer and fraction are rounded as one string so that a carry can cross the point: 9.996
      // at two decimals becomes "999", then "1000", and is split again into "10" and "00".
      QByteArray all = intPart + frac;
      int i = int(all.size()) - 1;
      for (; i >= 0 && all[i] == '9'; --i) all[i] = '0';
      if (i >= 0)
        all[i] = char(all[i] + 1);
      else
        all.prepend('1');
      intPart = all.left(all.size() - decimals);
      frac = all.right(decimals);
    }
  } else {
    frac.append(QByteArray(decimals - frac.size(), '0'));
  }
  out = decimals > 0 ? intPart + '.' + frac : intPart;
  return true;
}

// "ddd.ddd" of |value| with exactly `decimals` digits after the point.
QByteArray FixedDigits(double value, int decimals) {
  DecimalDigits d = ExactDigits(value);
  QByteArray intPart, frac;
  if (value != 0.0) {
    // The exponent tells how many digits stand before the point. 12.345 has exponent 1, so two
    // decimals keep four digits. A negative count means that even the first digit lies beyond the
    // rounding place, and the result is zero.
    const int keep = d.exponent + 1 + decimals;  // significant digits kept
    if (keep < 0) {
      d.digits = "0";
    } else if (keep == 0) {
      // only the rounding digit decides: 0 or one unit of the last place
      const bool up = d.digits[0] >= '5';
      // At two decimals 0.006 has exponent -3 and keeps no digits; its 6 rounds up to a 1 one
      // place higher, giving 0.01. 0.004 gives 0.00.
      d.digits = up ? "1" : "0";
      if (up) d.exponent += 1;
      else d.digits = "0";
    } else {
      RoundDigits(d, keep);
    }
  }
  if (value == 0.0 || d.digits == "0") {
    intPart = "0";
    frac = QByteArray(decimals, '0');
  } else {
    // place the digits: the first digit has weight 10^exponent
    const int e = d.exponent;
    QByteArray all = d.digits;
    if (e >= 0) {
      if (all.size() < e + 1) all.append(QByteArray(e + 1 - all.size(), '0'));
      intPart = all.left(e + 1);
      frac = all.mid(e + 1);
    } else {
      intPart = "0";
      frac = QByteArray(-e - 1, '0') + all;
    }
    // A carry can leave the fraction one digit short: 9.996 at two decimals comes here as digits
    // "100" with exponent 1, so "10" and "0", and the missing zero is added.
    if (frac.size() < decimals) frac.append(QByteArray(decimals - frac.size(), '0'));
    frac.truncate(decimals);
  }
  return decimals > 0 ? intPart + '.' + frac : intPart;
}

// Pads the exponent to minDigits before the sign goes on: 5 with three digits and a plus sign
// gives "E+005".
QString ExponentText(int exponent, int minDigits, bool plusSign) {
  QString s = QString::number(std::abs(exponent));
  while (s.size() < minDigits) s.prepend(QLatin1Char('0'));
  if (exponent < 0)
    s.prepend(QLatin1Char('-'));
  else if (plusSign)
    s.prepend(QLatin1Char('+'));
  return QLatin1Char('E') + s;
}

QString GroupThousands(const QByteArray& fixed) {
  const int dot = fixed.indexOf('.');
  const QString intPart = QString::fromLatin1(dot < 0 ? fixed : fixed.left(dot));
  QString out;
  for (int i = 0; i < intPart.size(); ++i) {
    // A comma goes wherever a multiple of three digits remains, but not before the first:
    // 1234567.5 becomes "1,234,567.5".
    if (i > 0 && (intPart.size() - i) % 3 == 0) out += QLatin1Char(',');
    out += intPart[i];
  }
  if (dot >= 0) out += QString::fromLatin1(fixed.mid(dot));
  return out;
}

// Tells whether rounding left nothing, so that -0.001 at two decimals is written "0.00" without a
// minus.
bool IsAllZero(const QByteArray& digits) {
  for (char c : digits)
    if (c != '0' && c != '.') return false;
  return true;
}

}  // namespace

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  // NaN and infinity are answered first, because the digit code below expects a finite value.
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  if (digits < 0) digits = 0;

  if (format == ffGeneral && precision <= 15) {
    QString fast;
    if (GeneralFixedShort(value, precision, fast)) return fast;
  }
  // FixedShort works on the magnitude, so the sign is added here after the grouping.
  if ((format == ffFixed || format == ffNumber) && digits <= 18) {
    QByteArray fixed;
    if (FixedShort(value, precision, digits, fixed)) {
      QString s = format == ffNumber ? GroupThousands(fixed) : QString::fromLatin1(fixed);
      if (std::signbit(value) && !IsAllZero(fixed)) s.prepend(QLatin1Char('-'));
      return s;
    }
  }
  const DecimalDigits d = ToDecimal(value, precision);
  switch (format) {
    case ffFixed:
    case ffNumber: {
      // Example: 1234567 in fixed form at precision 5 needs seven integer digits, so it falls
      // through to the general form and, with digits 0, comes out as "1.2346E6".
      if (d.exponent + 1 > precision) break;  // too many integer digits: general form
      if (digits > 18) digits = 18;
      // Starts again from the value and not from the digits in d, which are already rounded to the
      // precision; rounding those would round twice.
      const QByteArray fixed = FixedDigits(value, digits);
      QString s = format == ffNumber ? GroupThousands(fixed) : QString::fromLatin1(fixed);
      if (d.negative && !IsAllZero(fixed)) s.prepend(QLatin1Char('-'));
      return s;
    }
    case ffExponent: {
      QString s;
      if (d.negative) s += QLatin1Char('-');
      s += QLatin1Char(d.digits[0]);
      if (d.digits.size() > 1) {
        s += QLatin1Char('.');
        s += QString::fromLatin1(d.digits.mid(1));
      }
      if (value == 0.0) return s + ExponentText(0, std::min(digits, 4), true);
      // In this form digits is the least number of exponent digits, at most four, and not a number
      // of decimals.
      return s + ExponentText(d.exponent, std::min(digits, 4), true);
    }
    case ffGeneral:
      break;
  }

  // General: the shortest of the fixed and the scientific forms.
  if (value == 0.0) return QStringLiteral("0");
  // Unlike the exponent form, the general form drops trailing zeros, keeping at least one digit.
  QByteArray sig = d.digits;
  while (sig.size() > 1 && sig.endsWith('0')) sig.chop(1);
  QString s;
  if (d.negative) s += QLatin1Char('-');
  const int e = d.exponent;
  if (e + 1 <= precision && e >= -5) {
    if (e < 0) {
      s += QStringLiteral("0.");
      s += QString(-e - 1, QLatin1Char('0'));
      s += QString::fromLatin1(sig);
    } else if (sig.size() <= e + 1) {
      s += QString::fromLatin1(sig);
      s += QString(e + 1 - sig.size(), QLatin1Char('0'));
    } else {
      s += QString::fromLatin1(sig.left(e + 1));
      s += QLatin1Char('.');
      s += QString::fromLatin1(sig.mid(e + 1));
    }
    return s;
  }
  s += QLatin1Char(sig[0]);
  if (sig.size() > 1) {
    s += QLatin1Char('.');
    s += QString::fromLatin1(sig.mid(1));
  }
  return s + ExponentText(e, std::min(digits, 4), false);
}

namespace {

[[noreturn]] void FormatError(const QString& format) {
  throw EConvertError(QStringLiteral("Формат '%1' неверен или несовместим с аргументом").arg(format));
}

}  // namespace

// Walks the format once, copying plain text and replacing each specifier of the form
// %[index:][-][width][.precision]type. A malformed specifier, a missing argument or one of the
// wrong kind raises EConvertError. Arguments left over at the end are ignored.
QString Format(const QString& format, std::initializer_list<TVarRec> argList) {
  const TVarRec* args = argList.begin();
  const int argCount = static_cast<int>(argList.size());
  QString out;
  int next = 0;
  const int n = format.size();
  int i = 0;
  while (i < n) {
    const QChar c = format[i];
    if (c != QLatin1Char('%')) {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= n) FormatError(format);
    if (format[i] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
      continue;
    }
    // [index:]
    auto readNumber = [&](int& value) -> bool {
      if (i < n && format[i] == QLatin1Char('*')) {
        if (next >= argCount || args[next].GetKind() != TVarRec::vkInt) FormatError(format);
        value = static_cast<int>(args[next++].AsInt());
        ++i;
        return true;
      }
      // Without a number the value stays untouched, so the -1 set by the caller goes on meaning
      // "not given".
      if (i >= n || !format[i].isDigit()) return false;
      value = 0;
      while (i < n && format[i].isDigit()) {
        value = value * 10 + format[i].digitValue();
        // Stops the number long before it could overflow an int.
        if (value > 100000) FormatError(format);
        ++i;
      }
      return true;
    };
    int first = -1;
    const int save = i;
    // Digits are an index only if a colon follows. In "%1:s" they select the second argument; in
    // "%5d" there is no colon, so the position goes back and the 5 is read again as the width.
    if (readNumber(first) && i < n && format[i] == QLatin1Char(':')) {
      next = first;
      ++i;
    } else {
      i = save;
    }
    bool left = false;
    if (i < n && format[i] == QLatin1Char('-')) {
      left = true;
      ++i;
    }
    int width = -1;
    readNumber(width);
    int prec = -1;
    if (i < n && format[i] == QLatin1Char('.')) {
      ++i;
      // A point with no number after it means precision 0, not the default.
      if (!readNumber(prec)) prec = 0;
    }
    if (i >= n) FormatError(format);
    const QChar type = format[i].toLower();
    ++i;
    // This also catches an explicit index beyond the list. After an indexed argument counting goes
    // on from there, so "%1:s %s" takes arguments 1 and 2.
    if (next < 0 || next >= argCount) FormatError(format);
    const TVarRec& a = args[next++];
    QString piece;
    switch (type.unicode()) {
      case 'd':
      case 'u': {
        if (a.GetKind() != TVarRec::vkInt) FormatError(format);
        int64_t v = a.AsInt();
        // Keeps the low 32 bits, so -1 is printed as 4294967295.
        if (type == QLatin1Char('u')) v = static_cast<int64_t>(static_cast<uint32_t>(v));
        // Negated as unsigned, because the smallest int64_t has no positive counterpart and
        // negating it as signed would overflow.
        QString digits = QString::number(v < 0 ? -static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
        while (prec > 0 && digits.size() < prec) digits.prepend(QLatin1Char('0'));
        // The sign goes on after the zeros and is not counted in the precision: "%.3d" with -5
        // gives "-005".
        piece = (v < 0 ? QStringLiteral("-") : QString()) + digits;
        break;
      }
      case 'x': {
        if (a.GetKind() != TVarRec::vkInt) FormatError(format);
        // A negative number shows its 64-bit two's complement, so -1 is printed as sixteen F
        // digits.
        QString digits = QString::number(static_cast<uint64_t>(a.AsInt()), 16).toUpper();
        while (prec > 0 && digits.size() < prec) digits.prepend(QLatin1Char('0'));
        piece = digits;
        break;
      }
      case 's': {
        if (a.GetKind() != TVarRec::vkText) FormatError(format);
        piece = a.AsText();
        // For text the precision is the greatest length, whereas for integers it is the least
        // number of digits.
        if (prec >= 0 && piece.size() > prec) piece.truncate(prec);
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n': {
        double v;
        // Integers are not converted: an integer argument for a floating-point type is an error.
        if (a.GetKind() == TVarRec::vkFloat)
          v = a.AsFloat();
        else
          FormatError(format);
        // For e and g the precision counts significant digits, 15 by default; for f and n it
        // counts decimals, 2 by default.
        if (type == QLatin1Char('e'))
          piece = FloatToStrF(v, ffExponent, prec < 0 ? 15 : prec, 3);
        else if (type == QLatin1Char('f'))
          piece = FloatToStrF(v, ffFixed, 18, prec < 0 ? 2 : prec);
        else if (type == QLatin1Char('g'))
          piece = FloatToStrF(v, ffGeneral, prec < 0 ? 15 : prec, 0);
        else
          piece = FloatToStrF(v, ffNumber, 18, prec < 0 ? 2 : prec);
        break;
      }
      default:
        FormatError(format);
    }
    // The width only pads; a longer piece is never cut.
    if (width > piece.size()) {
      const QString pad(width - piece.size(), QLatin1Char(' '));
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}
