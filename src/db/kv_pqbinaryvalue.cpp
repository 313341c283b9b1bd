/*
 * Turns one binary column value into the text the server would have sent. PgBinaryValueText picks
 * a decoder by type; TReader takes big-endian numbers off the value and checks the bounds, and the
 * helpers format numerics, dates, times and addresses. A value whose size or content does not fit
 * its type raises an exception naming the column, as does an unknown type. No state is kept
 * between calls.
 */
#include "db/kv_pqbinaryvalue.h"

#include <QDate>
#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QTimeZone>
#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/kv_exception.h"

namespace kv_pqbinaryvalue_impl {

const QString UnknownType =
    QStringLiteral("Столбец \"%1\" (тип %2) не может быть прочитан в двоичном формате.");
const QString Damaged = QStringLiteral("Повреждённое значение столбца \"%1\" в двоичном формате.");

constexpr qint64 kPgEpochJulianDay = 2451545;  // 2000-01-01
constexpr qint64 kUsecPerDay = 86400LL * 1000000LL;

// A cursor over one value. It owns neither the bytes nor the column name, so both must outlive it.
struct TReader {
  const unsigned char* Data;
  int Length;
  int Pos = 0;
  const QString& Column;

  void Need(int count) const {
    // Written as a subtraction because Pos + count could overflow for a large count.
    if (count < 0 || Length - Pos < count) throw Exception(Damaged.arg(Column));
  }
  quint64 Read(int bytes) {
    Need(bytes);
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | Data[Pos++];
    return v;
  }
  qint16 I16() { return qint16(quint16(Read(2))); }
  qint32 I32() { return qint32(quint32(Read(4))); }
  qint64 I64() { return qint64(Read(8)); }
  // Bytes left over mean that the value was not what its type promised, so they are refused like
  // missing ones.
  void End() const {
    if (Pos != Length) throw Exception(Damaged.arg(Column));
  }
};

QString FloatText(double v) {
  if (std::isnan(v)) return QStringLiteral("NaN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The value is a list of base-10000 digits; weight is the position of the first one, counted in
// groups of four decimals before the point, and dscale is the number of decimals shown. The digits
// 1, 0, 500 with weight 1 and dscale 2 give "1", "0000" and the fraction "0500" cut to "05":
// 10000.05.
QString NumericText(TReader& r) {
  const int ndigits = r.I16();
  const int weight = r.I16();
  // Read as signed, the special marks would be negative and match no case below, hence the cast.
  const quint16 sign = quint16(r.I16());
  const int dscale = r.I16();
  if (ndigits < 0 || dscale < 0) throw Exception(Damaged.arg(r.Column));
  QVarLengthArray<int, 32> digits;
  for (int i = 0; i < ndigits; ++i) {
    const int d = r.I16();
    if (d < 0 || d > 9999) throw Exception(Damaged.arg(r.Column));
    digits.append(d);
  }
  r.End();
  switch (sign) {
    case 0xC000: return QStringLiteral("NaN");
    case 0xD000: return QStringLiteral("Infinity");
    case 0xF000: return QStringLiteral("-Infinity");
    case 0x0000:
    case 0x4000: break;
    default: throw Exception(Damaged.arg(r.Column));
  }
  QString text;
  if (sign == 0x4000) text += QLatin1Char('-');
  // Zero groups at either end are not sent, so an index outside the list counts as 0: 10000
  // arrives as the single digit 1 with weight 1.
  auto digitAt = [&](int index) { return index >= 0 && index < ndigits ? digits[index] : 0; };
  if (weight < 0) {
    text += QLatin1Char('0');
  } else {
    for (int d = 0; d <= weight; ++d) {
      const int dig = digitAt(d);
      // Only the leading group goes without padding; the others need their zeros, or 1 and 5 would
      // read 15 instead of 10005.
      text += d == 0 ? QString::number(dig) : QStringLiteral("%1").arg(dig, 4, 10, QLatin1Char('0'));
    }
  }
  if (dscale > 0) {
    QString fraction;
    // Starts right after the integer part. With weight -2 the first index is -1, which gives the
    // leading "0000" of 0.00000001.
    for (int d = weight + 1; fraction.size() < dscale; ++d)
      fraction += QStringLiteral("%1").arg(digitAt(d), 4, 10, QLatin1Char('0'));
    text += QLatin1Char('.') + fraction.left(dscale);
  }
  return text;
}

// QDate has no year 0 and uses -1 for 1 BC, so the absolute year is already the one to show: -44
// becomes "0044-... BC".
QString DateText(qint64 julianDay) {
  const QDate date = QDate::fromJulianDay(julianDay);
  const int year = date.year();
  const QString ymd = QStringLiteral("%1-%2-%3")
                          .arg(std::abs(year), 4, 10, QLatin1Char('0'))
                          .arg(date.month(), 2, 10, QLatin1Char('0'))
                          .arg(date.day(), 2, 10, QLatin1Char('0'));
  return year < 0 ? ymd + QStringLiteral(" BC") : ymd;
}

// Expects a non-negative count. 3723004500 is 3723 seconds and 4500 microseconds: "01:02:03", then
// "004500" without its trailing zeros, giving 01:02:03.0045.
QString TimeText(qint64 usec) {
  const qint64 seconds = usec / 1000000;
  const qint64 fraction = usec % 1000000;
  QString text = QStringLiteral("%1:%2:%3")
                     .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                     .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  if (fraction) {
    QString digits = QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    text += QLatin1Char('.') + digits;
  }
  return text;
}

// Microseconds since 2000-01-01 00:00 as the server writes a timestamp; `offset` seconds
// east of UTC are added and written as "+hh[:mm]" when `withZone`.
QString TimestampText(qint64 usec, bool withZone, int offset) {
  // The extreme values stand for infinity and must be tested before the offset is added, which
  // would change or overflow them.
  if (usec == std::numeric_limits<qint64>::max()) return QStringLiteral("infinity");
  if (usec == std::numeric_limits<qint64>::min()) return QStringLiteral("-infinity");
  usec += qint64(offset) * 1000000;
  qint64 days = usec / kUsecPerDay;
  qint64 rest = usec % kUsecPerDay;
  // Division truncates towards zero, so a moment before 2000 leaves a negative rest. For -1, days
  // 0 and rest -1 become day -1 and 86399999999: 1999-12-31 23:59:59.999999.
  if (rest < 0) {
    rest += kUsecPerDay;
    --days;
  }
  QString text = DateText(kPgEpochJulianDay + days);
  QString bc;
  // The era belongs after the time and zone, so it is taken off the date and put back at the end.
  if (text.endsWith(QStringLiteral(" BC"))) {
    bc = QStringLiteral(" BC");
    text.chop(3);
  }
  text += QLatin1Char(' ') + TimeText(rest);
  if (withZone) {
    // Splitting the absolute offset keeps the sign in one place: 19800 gives "+05:30", -12600
    // gives "-03:30". Seconds appear only for offsets that are not whole minutes.
    const int a = std::abs(offset);
    text += (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) + QStringLiteral("%1").arg(a / 3600, 2, 10, QLatin1Char('0'));
    if (a % 3600) text += QStringLiteral(":%1").arg(a / 60 % 60, 2, 10, QLatin1Char('0'));
    if (a % 60) text += QStringLiteral(":%1").arg(a % 60, 2, 10, QLatin1Char('0'));
  }
  return text + bc;
}

QString InetText(TReader& r, bool cidr) {
  const int family = int(r.Read(1));
  const int bits = int(r.Read(1));
  r.Read(1);  // is_cidr
  const int size = int(r.Read(1));
  // An unknown family expects -1, which no size byte can equal, so it is refused with the wrong
  // sizes.
  const int expected = family == 2 ? 4 : family == 3 ? 16 : -1;
  if (size != expected || bits > size * 8) throw Exception(Damaged.arg(r.Column));
  // The address is read straight from Data, past the checks in Read, so its bytes are checked
  // here.
  r.Need(size);
  QHostAddress address;
  if (family == 2) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | r.Data[r.Pos + i];
    address.setAddress(v);
  } else {
    address.setAddress(r.Data + r.Pos);
  }
  r.Pos += size;
  r.End();
  const QString text = address.toString();
  return cidr || bits != size * 8 ? text + QLatin1Char('/') + QString::number(bits) : text;
}

}  // namespace kv_pqbinaryvalue_impl

// Has no notion of NULL, so the caller must test for it first: a length of 0 gives an empty string
// for the text types and raises for the fixed-size ones.
QString PgBinaryValueText(Oid type, const char* data, int length, const QTimeZone& zone, const QString& column) {
  using namespace kv_pqbinaryvalue_impl;
  TReader r{reinterpret_cast<const unsigned char*>(data), length, 0, column};
  auto fixed = [&](int bytes) {
    if (length != bytes) throw Exception(Damaged.arg(column));
  };
  switch (type) {
    case 16:  // bool
      fixed(1);
      return data[0] ? QStringLiteral("t") : QStringLiteral("f");
    case 17:  // bytea
      return QStringLiteral("\\x") + QString::fromLatin1(QByteArray::fromRawData(data, length).toHex());
    case 18:  // "char"
    case 19:  // name
    case 25:  // text
    case 114:  // json
    case 142:  // xml
    case 705:  // unknown
    case 1042:  // bpchar
    case 1043:  // varchar
      return QString::fromUtf8(data, length);
    case 3802:  // jsonb: a version byte, then the text
      if (length < 1 || data[0] != 1) throw Exception(Damaged.arg(column));
      return QString::fromUtf8(data + 1, length - 1);
    case 21: fixed(2); return QString::number(r.I16());
    case 23: fixed(4); return QString::number(r.I32());
    // Unsigned, so that values from 2147483648 up do not come out negative.
    case 26: fixed(4); return QString::number(quint32(r.I32()));
    case 20: fixed(8); return QString::number(r.I64());
    case 700: {
      fixed(4);
      const quint32 bits = quint32(r.I32());
      float v;
      std::memcpy(&v, &bits, sizeof v);
      if (std::isnan(v) || std::isinf(v)) return FloatText(v);
      // the float's own shortest digits: through double it would show 1.1 as 1.100000023841858
      char digits[32];
      const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
      return QString::fromLatin1(digits, end - digits);
    }
    case 701: {
      fixed(8);
      const quint64 bits = quint64(r.I64());
      double v;
      std::memcpy(&v, &bits, sizeof v);
      return FloatText(v);
    }
    case 1700: return NumericText(r);
    case 2950: {
      fixed(16);
      // The 32 hex digits are cut 8-4-4-4-12; the bytes are already in text order.
      const QString hex = QString::fromLatin1(QByteArray::fromRawData(data, 16).toHex());
      return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
             hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
    }
    case 1082: {
      fixed(4);
      const qint32 days = r.I32();
      // The extremes mean infinity here too and are not day counts.
      if (days == std::numeric_limits<qint32>::max()) return QStringLiteral("infinity");
      if (days == std::numeric_limits<qint32>::min()) return QStringLiteral("-infinity");
      return DateText(kPgEpochJulianDay + days);
    }
    case 1083: {
      fixed(8);
      const qint64 usec = r.I64();
      if (usec < 0 || usec > kUsecPerDay) throw Exception(Damaged.arg(column));
      return usec == kUsecPerDay ? QStringLiteral("24:00:00") : TimeText(usec);
    }
    case 1114: fixed(8); return TimestampText(r.I64(), false, 0);
    case 1184: {
      fixed(8);
      const qint64 usec = r.I64();
      int offset = 0;
      // The offset is looked up for the moment itself, since a zone's offset changes with daylight
      // saving. Infinite values have no moment to look up, and an invalid zone leaves offset 0. In
      // a zone 3 hours east, 0 becomes 2000-01-01 03:00:00+03.
      if (zone.isValid() && usec != std::numeric_limits<qint64>::max() && usec != std::numeric_limits<qint64>::min()) {
        const qint64 msecs = usec / 1000 + (QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
        offset = zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
      }
      return TimestampText(usec, true, offset);
    }
    case 650: return InetText(r, true);
    case 869: return InetText(r, false);
    default: throw Exception(UnknownType.arg(column).arg(type));
  }
}
