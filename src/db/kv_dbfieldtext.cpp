/*
 * Converts field values to and from the texts exchanged with the server: quoted strings, bytea
 * hex, booleans, numbers, timestamps and GUIDs. Date texts go through ParseParts, which checks the
 * form, and PartsValue, which checks the ranges by way of TryEncodeDBDateTime; output goes the
 * other way through TryDecodeDBDateTime. The Try functions report bad input by returning false,
 * while the others that work with dates raise EConvertError. The only lasting state is the
 * replaceable GUID source and one random generator per thread.
 */
#include "db/kv_dbfieldtext.h"

#include "core/kv_textutils.h"

#include <QDate>
#include <QIODevice>
#include <QStringDecoder>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>

#include "core/kv_convert.h"
#include "core/kv_sharedtexts.h"

namespace kv_dbfieldtext_impl {

constexpr int64_t MSecsPerDay = 86400000;
// Decoded bytes gathered per write: a full chunk takes 256 hex digits.
constexpr int HexChunkBytes = 128;

// Day 0 of a TDateTime, from which whole days are counted: 1.5 is 1899-12-31 12:00.
const QDate& ZeroDate() {
  static const QDate zero(1899, 12, 30);
  return zero;
}

int HexValue(QChar c) { return HexDigitValue(c.unicode()); }

// ASCII digits only. QChar::isDigit also accepts digits of other scripts, for which subtracting
// u'0' would give nonsense.
bool IsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Reads 1..maxDigits decimal digits at pos.
bool ReadNumber(const QString& text, qsizetype& pos, int minDigits, int maxDigits, int& value) {
  // Both value and pos may have changed when the result is false, so a caller must give up the
  // parse then. With at most 2 digits, "123" reads 12 and is refused because a digit follows.
  value = 0;
  int n = 0;
  while (pos < text.size() && IsDigit(text[pos]) && n < maxDigits) {
    value = value * 10 + (text[pos].unicode() - u'0');
    ++pos;
    ++n;
  }
  if (n < minDigits) return false;
  // more digits than allowed: no valid field
  return !(pos < text.size() && IsDigit(text[pos]));
}

// Moves pos only on a match, so it also serves to test for an optional part.
bool Expect(const QString& text, qsizetype& pos, char16_t c) {
  if (pos < text.size() && text[pos].unicode() == c) {
    ++pos;
    return true;
  }
  return false;
}

struct Parts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
  bool HasTime = false;
};

// "yyyy-m-d[ h:m[:s[.f...]]]" with blanks around; the fraction only when allowFraction
// (rounded to the millisecond).
bool ParseParts(const QString& text, bool allowTime, bool allowFraction, Parts& p) {
  const QString t = text.trimmed();
  qsizetype pos = 0;
  if (!ReadNumber(t, pos, 4, 4, p.Year) || !Expect(t, pos, u'-') || !ReadNumber(t, pos, 1, 2, p.Month) ||
      !Expect(t, pos, u'-') || !ReadNumber(t, pos, 1, 2, p.Day))
    return false;
  // Nothing after the day is a valid date at midnight. After it at least one blank and h:m are
  // needed; seconds may be left out.
  if (pos < t.size()) {
    if (!allowTime || t[pos] != QLatin1Char(' ')) return false;
    while (pos < t.size() && t[pos] == QLatin1Char(' ')) ++pos;
    if (!ReadNumber(t, pos, 1, 2, p.Hour) || !Expect(t, pos, u':') || !ReadNumber(t, pos, 1, 2, p.Minute))
      return false;
    if (Expect(t, pos, u':')) {
      if (!ReadNumber(t, pos, 1, 2, p.Second)) return false;
      if (allowFraction && Expect(t, pos, u'.')) {
        // digits beyond the millisecond only round it
        int digits = 0;
        int64_t micro = 0;
        while (pos < t.size() && IsDigit(t[pos])) {
          // Only six digits enter the number, which keeps it from overflowing; the rest are just
          // skipped.
          if (digits < 6) micro = micro * 10 + (t[pos].unicode() - u'0');
          ++digits;
          ++pos;
        }
        if (digits == 0) return false;
        // Scales a short fraction to microseconds: ".5" becomes 500000 and then 500 ms.
        for (int k = digits; k < 6; ++k) micro *= 10;
        // Can give 1000: ".9996" is 999600, plus 500 and divided by 1000 makes 1000. PartsValue
        // carries that into the next second.
        p.MSec = static_cast<int>((micro + 500) / 1000);
      }
    }
    p.HasTime = true;
    // Anything left over refuses the text, including a "." when fractions are not allowed.
    if (pos != t.size()) return false;
  }
  return true;
}

// Cuts the zone offset of a timestamptz text ("+03", "-09:30") after the time; the
// wall-clock time is kept. False for a damaged offset.
bool StripZone(QString& text) {
  // The search for a sign starts at the first blank, since the dashes of the date would otherwise
  // be taken for an offset. A text without a blank has no time and is left alone.
  const qsizetype space = text.indexOf(QLatin1Char(' '));
  if (space < 0) return true;
  qsizetype sign = -1;
  for (qsizetype k = space; k < text.size() && sign < 0; ++k)
    if (text[k] == QLatin1Char('+') || text[k] == QLatin1Char('-')) sign = k;
  if (sign < 0) return true;
  qsizetype pos = sign + 1;
  int zone = 0;
  if (!ReadNumber(text, pos, 1, 2, zone)) return false;
  // Up to two more groups may follow the hours, as in "+02:30:17". The numbers are read only to
  // check the form.
  for (int k = 0; k < 2 && Expect(text, pos, u':'); ++k)
    if (!ReadNumber(text, pos, 2, 2, zone)) return false;
  if (pos != text.size()) return false;
  text.truncate(sign);
  return true;
}

TDateTime PartsValue(const Parts& p, bool& ok) {
  TDateTime v = 0;
  int second = p.Second, msec = p.MSec;
  // a fraction rounded up to a whole second
  int64_t extra = 0;
  if (msec >= 1000) {
    msec -= 1000;
    extra = 1000;
  }
  // Encodes without the carried second first, as the encoder refuses a msec of 1000, so the fields
  // are checked before the carry is added.
  ok = TryEncodeDBDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, second, msec, v);
  if (ok && extra) {
    int y, mo, d, h, mi, s, ms;
    ok = TryDecodeDBDateTime(v, y, mo, d, h, mi, s, ms);
    if (ok) {
      // The carry may cross midnight: 2023-12-31 23:59:59.9996 gives 86399000 + 1000 = 86400000
      // ms, which is one day and a rest of 0, so 2024-01-01 00:00. From the last day of 9999 the
      // encoder refuses the result.
      const int64_t total = (int64_t(h) * 3600 + mi * 60 + s) * 1000 + ms + extra;
      QDate date(y, mo, d);
      date = date.addDays(total / MSecsPerDay);
      const int64_t rest = total % MSecsPerDay;
      ok = TryEncodeDBDateTime(date.year(), date.month(), date.day(), int(rest / 3600000), int(rest / 60000 % 60),
                               int(rest / 1000 % 60), int(rest % 1000), v);
    }
  }
  return v;
}

QString Pad(int value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

[[noreturn]] void RaiseBadDateTime(const QString& text) {
  throw EConvertError(Format(QStringLiteral("'%s' не является правильной датой и временем"), {text}));
}

}  // namespace kv_dbfieldtext_impl

QString QuoteSQLString(const QString& text) {
  // An empty text gives no literal at all; SQLTextLiteral is the one that gives '' for it.
  if (text.isEmpty()) return QString();
  // A longer body means something was doubled: abc becomes 'abc', it's becomes E'it''s'.
  const QString body = SQLStringBody(text);
  // E'' only when something was doubled: a plain literal reads the same either way
  return (body.size() == text.size() ? QStringLiteral("'") : QStringLiteral("E'")) + body + QLatin1Char('\'');
}

QString SQLTextLiteral(const QString& text) { return text.isEmpty() ? QStringLiteral("''") : QuoteSQLString(text); }

// Doubles quotes and backslashes but adds no quotes around them. A caller must wrap a body that
// grew in E'': in a plain literal PostgreSQL by default reads a doubled backslash as two.
QString SQLStringBody(const QString& text) {
  QString result;
  result.reserve(text.size() + 2);
  for (QChar c : text) {
    if (c == QLatin1Char('\'') || c == QLatin1Char('\\')) result.append(c);
    result.append(c);
  }
  return result;
}

QString BytesToSQL(const void* data, int size) {
  // Views the caller's memory without a copy; toHex makes the new array. A null pointer or a size
  // of 0 or less gives the literal of an empty value.
  const QByteArray hex =
      QByteArray::fromRawData(static_cast<const char*>(data), size > 0 && data ? size : 0).toHex().toUpper();
  return dbsByteaPrefix + QString::fromLatin1(hex) + dbsByteaSuffix;
}

QString BytesToSQL(const QByteArray& bytes) { return BytesToSQL(bytes.constData(), int(bytes.size())); }

// Decodes pairs of digits from start up to, but not including, end. It stops at the first pair
// that is not hex, at a single last digit or at a short write, and returns the bytes of the chunks
// written in full: "0AFFx" gives 2.
qint64 DecodeHexChunks(const QString& text, qsizetype start, qsizetype end, QIODevice* stream) {
  using namespace kv_dbfieldtext_impl;
  qint64 written = 0;
  qsizetype pos = start;
  char chunk[HexChunkBytes];
  for (;;) {
    int n = 0;
    while (n < HexChunkBytes && pos + 1 < end) {
      const int hi = HexValue(text[pos]);
      const int lo = HexValue(text[pos + 1]);
      if (hi < 0 || lo < 0) break;
      chunk[n++] = static_cast<char>(hi * 16 + lo);
      pos += 2;
    }
    // Reached with 0 when the digits filled the previous chunk exactly.
    if (n == 0) break;
    if (stream->write(chunk, n) != n) break;
    written += n;
    if (n < HexChunkBytes) break;  // the digits ended inside this chunk
  }
  return written;
}

bool SQLToBytes(const QString& text, QIODevice* stream) {
  if (text.isEmpty() || !stream) return false;
  if (!text.startsWith(dbsByteaPrefix, Qt::CaseInsensitive) || !text.endsWith(dbsByteaSuffix, Qt::CaseInsensitive))
    return false;
  const qsizetype start = dbsByteaPrefix.size();
  const qsizetype end = text.size() - dbsByteaSuffix.size();
  // An empty value has no digits between prefix and suffix, and in a very short text the two could
  // overlap; neither has anything to decode.
  if (end > start) DecodeHexChunks(text, start, end, stream);
  return true;
}

// Accepts the server's t and f, digits and Russian words in any case. Empty counts as false; any
// other text raises an exception.
bool TextToBool(const QString& text) {
  if (text.isEmpty()) return false;
  static const char16_t* const yes[] = {u"TRUE", u"t", u"1", u"Да"};
  static const char16_t* const no[] = {u"FALSE", u"f", u"0", u"Нет"};
  for (const char16_t* s : yes)
    if (text.compare(QString::fromUtf16(s), Qt::CaseInsensitive) == 0) return true;
  for (const char16_t* s : no)
    if (text.compare(QString::fromUtf16(s), Qt::CaseInsensitive) == 0) return false;
  throw Exception(Format(kvsNotABool, {text}));
}

kvDouble DBTextToDouble(const QString& text) {
  kvDouble result;
  if (text.isEmpty()) return result;
  if (IsNaNText(text)) {
    // The server's NaN is kept as an agreed ordinary number, so it must be caught before the
    // general conversion below.
    result.SetValue(dbNaNDouble);
    return result;
  }
  // the server's own spelling of the infinities
  if (text == QLatin1String("Infinity")) {
    result.SetValue(std::numeric_limits<double>::infinity());
    return result;
  }
  if (text == QLatin1String("-Infinity")) {
    result.SetValue(-std::numeric_limits<double>::infinity());
    return result;
  }
  result = text;
  return result;
}

QString DoubleToSQLText(double value) {
  // NaN and infinities are handled first because to_chars would spell them "nan" and "inf".
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  char buffer[32];
  // Writes the shortest text that reads back as the same double, with a dot in any locale: 0.1
  // stays "0.1". The longest such text is 24 characters, so the buffer is large enough.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString ServerText(const char* data, qsizetype length) {
  // The length is given, so the data needs no closing zero.
  if (!data || length <= 0) return QString();
  // QString::fromUtf8 would eat a leading EF BB BF
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(data, length));
}

QString ServerText(const char* zeroTerminated) {
  return zeroTerminated ? ServerText(zeroTerminated, qsizetype(std::strlen(zeroTerminated))) : QString();
}

namespace kv_dbfieldtext_impl {
// Integer columns: empty is null, the server's "NaN" reads as the agreed number.
template <class T>
T DBTextToInteger(const QString& text) {
  T result;
  if (text.isEmpty()) return result;
  if (IsNaNText(text)) {
    // The same 32-bit number serves both widths, so a NaN reads alike from integer and bigint
    // columns.
    result.SetValue(dbNaNInt);
    return result;
  }
  result = text;
  return result;
}
}  // namespace kv_dbfieldtext_impl

kvInt DBTextToInt(const QString& text) { return kv_dbfieldtext_impl::DBTextToInteger<kvInt>(text); }

kvInt64 DBTextToInt64(const QString& text) { return kv_dbfieldtext_impl::DBTextToInteger<kvInt64>(text); }

bool TryEncodeDBDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                         TDateTime& value) {
  using namespace kv_dbfieldtext_impl;
  // Refuses 24:00 and second 60; the day of the month and leap years are left to QDate. On failure
  // value is not touched.
  if (year < 1 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    return false;
  const QDate date(year, month, day);
  if (!date.isValid()) return false;
  const double days = static_cast<double>(ZeroDate().daysTo(date));
  const double time = static_cast<double>((int64_t(hour) * 3600 + minute * 60 + second) * 1000 + msec) /
                      static_cast<double>(MSecsPerDay);
  // Below zero the time is subtracted, because the fraction counts forward within the day whatever
  // the sign: 1899-12-29 06:00 is day -1 and 0.25, so -1.25.
  value = days < 0 ? days - time : days + time;
  return true;
}

bool TryDecodeDBDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                         int& msec) {
  using namespace kv_dbfieldtext_impl;
  // years 1..9999 lie well inside +-3e6 days
  if (!std::isfinite(value) || std::fabs(value) > 3000000.0) return false;
  // below zero too the integer part is the day and the fraction the time of day; a time
  // that rounds up to 24:00 is midnight of the next calendar day: -0.9999999999 is
  // 1899-12-31 00:00
  const double whole = std::trunc(value);
  int64_t days = static_cast<int64_t>(whole);
  // Rounded, not cut, since most times have no exact binary fraction and would otherwise lose a
  // millisecond.
  int64_t time = std::llround(std::fabs(value - whole) * static_cast<double>(MSecsPerDay));
  if (time == MSecsPerDay) {
    time = 0;
    ++days;
  }
  const QDate date = ZeroDate().addDays(days);
  // The limit on days above only keeps the cast in range; the year is checked here. The outputs
  // are written after this, so they stay unchanged on failure.
  if (!date.isValid() || date.year() < 1 || date.year() > 9999) return false;
  year = date.year();
  month = date.month();
  day = date.day();
  // For example 45296789 ms splits into 12:34:56.789.
  hour = static_cast<int>(time / 3600000);
  minute = static_cast<int>(time / 60000 % 60);
  second = static_cast<int>(time / 1000 % 60);
  msec = static_cast<int>(time % 1000);
  return true;
}

QString DateTimeToText(TDateTime value) {
  using kv_dbfieldtext_impl::Pad;
  // 0 stands for null here and shows as empty. Milliseconds are left out, not rounded into the
  // seconds.
  if (value == 0) return QString();
  int y, mo, d, h, mi, s, ms;
  if (!TryDecodeDBDateTime(value, y, mo, d, h, mi, s, ms))
    throw EConvertError(Format(QStringLiteral("Недопустимое значение даты и времени: %s"), {FloatToText(value)}));
  return Pad(d, 2) + QLatin1Char('.') + Pad(mo, 2) + QLatin1Char('.') + Pad(y, 4) + QLatin1Char(' ') + Pad(h, 2) +
         QLatin1Char(':') + Pad(mi, 2) + QLatin1Char(':') + Pad(s, 2);
}

// Unlike DateTimeToText it does not treat 0 as null: it gives 1899-12-30 00:00:00.000, so callers
// must deal with null first.
QString DateTimeToSQLText(TDateTime value) {
  using kv_dbfieldtext_impl::Pad;
  int y, mo, d, h, mi, s, ms;
  if (!TryDecodeDBDateTime(value, y, mo, d, h, mi, s, ms))
    throw EConvertError(Format(QStringLiteral("Недопустимое значение даты и времени: %s"), {FloatToText(value)}));
  return Pad(y, 4) + QLatin1Char('-') + Pad(mo, 2) + QLatin1Char('-') + Pad(d, 2) + QLatin1Char(' ') + Pad(h, 2) +
         QLatin1Char(':') + Pad(mi, 2) + QLatin1Char(':') + Pad(s, 2) + QLatin1Char('.') + Pad(ms, 3);
}

TkvTimeStamp ParseTimeStamp(const QString& text) {
  using namespace kv_dbfieldtext_impl;
  TkvTimeStamp stamp;
  if (text.isEmpty()) return stamp;
  // a timestamptz offset is refused here: the parts would claim a zone they do not keep
  const QString local = text.trimmed();
  // The fraction is split off because Parts keeps only milliseconds, while the stamp holds
  // microseconds.
  const qsizetype dot = local.indexOf(QLatin1Char('.'));
  const QString main = dot < 0 ? local : local.left(dot);
  Parts p;
  bool ok = false;
  // PartsValue serves only as the range check here; its result is dropped and the stamp is filled
  // from the parts.
  if (ParseParts(main, true, false, p)) PartsValue(p, ok);
  if (!ok) RaiseBadDateTime(text);
  stamp.Year = static_cast<uint16_t>(p.Year);
  stamp.Month = static_cast<uint16_t>(p.Month);
  stamp.Day = static_cast<uint16_t>(p.Day);
  stamp.Hour = static_cast<uint16_t>(p.Hour);
  stamp.Minute = static_cast<uint16_t>(p.Minute);
  stamp.Second = static_cast<uint16_t>(p.Second);
  if (dot >= 0) {
    const QString fraction = local.mid(dot + 1, 6);
    if (!fraction.isEmpty()) {
      uint32_t micro = 0;
      for (QChar c : fraction) {
        if (!IsDigit(c)) throw EConvertError(Format(kvsNotAnInteger, {fraction}));
        micro = micro * 10 + (c.unicode() - u'0');
      }
      // Fills up to six digits: ".25" becomes 250000.
      for (qsizetype k = fraction.size(); k < 6; ++k) micro *= 10;
      stamp.Microseconds = micro;
    }
  }
  return stamp;
}

TkvTimeStamp DateTimeToTimeStamp(TDateTime value) {
  TkvTimeStamp stamp;
  int y, mo, d, h, mi, s, ms;
  if (!TryDecodeDBDateTime(value, y, mo, d, h, mi, s, ms))
    throw EConvertError(Format(QStringLiteral("Недопустимое значение даты и времени: %s"), {FloatToText(value)}));
  stamp.Year = static_cast<uint16_t>(y);
  stamp.Month = static_cast<uint16_t>(mo);
  stamp.Day = static_cast<uint16_t>(d);
  stamp.Hour = static_cast<uint16_t>(h);
  stamp.Minute = static_cast<uint16_t>(mi);
  stamp.Second = static_cast<uint16_t>(s);
  stamp.Microseconds = static_cast<uint32_t>(ms) * 1000;
  return stamp;
}

TDateTime TimeStampToDateTime(const TkvTimeStamp& stamp) {
  if (IsEmptyTimeStamp(stamp)) return 0;
  TDateTime v = 0;
  // Cut, not rounded, so 999999 microseconds give 999 ms and no carry is needed. The cap keeps an
  // oversized count from failing the encoder.
  const int ms = static_cast<int>(std::min<uint32_t>(stamp.Microseconds / 1000, 999));
  if (!TryEncodeDBDateTime(stamp.Year, stamp.Month, stamp.Day, stamp.Hour, stamp.Minute, stamp.Second, ms, v))
    throw EConvertError(Format(QStringLiteral("'%s' не является правильной датой и временем"),
                               {TimeStampToText(stamp)}));
  return v;
}

QString TimeStampToText(const TkvTimeStamp& stamp) {
  if (IsEmptyTimeStamp(stamp)) return QString();
  QString text = Format(QStringLiteral("%.4d-%.2d-%.2d %.2d:%.2d:%.2d"),
                        {int(stamp.Year), int(stamp.Month), int(stamp.Day), int(stamp.Hour), int(stamp.Minute),
                         int(stamp.Second)});
  // Padded so that the digits keep their place: 5000 microseconds are written ".005000". A zero
  // fraction is left out.
  if (stamp.Microseconds != 0) text += QLatin1Char('.') + kv_dbfieldtext_impl::Pad(int(stamp.Microseconds), 6);
  return text;
}

// True when a is later than b and false for equal stamps, so as a sort predicate it puts the
// latest first.
bool CompareTimeStamps(const TkvTimeStamp& a, const TkvTimeStamp& b) {
  const auto key = [](const TkvTimeStamp& t) {
    return std::make_tuple(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  };
  if (key(a) != key(b)) return key(a) > key(b);
  return a.Microseconds > b.Microseconds;
}

// A stamp with all its default values stands for null, and the conversions above give 0 or an
// empty text for it.
bool IsEmptyTimeStamp(const TkvTimeStamp& stamp) { return stamp == TkvTimeStamp(); }

bool TryParseDBDateTime(const QString& text, TDateTime& value) {
  using namespace kv_dbfieldtext_impl;
  if (text.isEmpty()) return false;
  QString local = text.trimmed();
  // The offset is dropped, not applied: "2024-01-05 10:00:00+03" gives 10:00.
  if (!StripZone(local)) return false;
  Parts p;
  if (!ParseParts(local, true, true, p)) return false;
  bool ok = false;
  const TDateTime v = PartsValue(p, ok);
  // Assigned only on success, so the caller's value survives a refused text.
  if (ok) value = v;
  return ok;
}

bool TryParseDBDate(const QString& text, TDateTime& value) {
  using namespace kv_dbfieldtext_impl;
  if (text.isEmpty()) return false;
  Parts p;
  // A time after the date is refused, even midnight.
  if (!ParseParts(text, false, false, p)) return false;
  bool ok = false;
  const TDateTime v = PartsValue(p, ok);
  if (ok) value = v;
  return ok;
}

namespace {
// A static inside the function exists from the first call, so it can be used during program start.
// It has no lock: set the source while no other thread makes GUIDs.
std::function<QString()>& GUIDTextSource() {
  static std::function<QString()> source;
  return source;
}


// Version 4 (random) GUIDs from a generator of the thread's own, seeded once from the system:
// asking the system for every GUID made storing a large 3D model slow.
QString RandomGUIDText() {
  // One generator per thread needs no lock; the lambda seeds it on that thread's first call.
  thread_local std::mt19937_64 random = [] {
    std::array<quint32, 8> entropy{};
    QRandomGenerator::system()->fillRange(entropy.data(), qsizetype(entropy.size()));
    std::seed_seq seed(entropy.begin(), entropy.end());
    return std::mt19937_64(seed);
  }();
  // Bits 12 to 15 become 4, the version digit that opens the third group. Below, the top two bits
  // of low become binary 10, so the fourth group starts with 8, 9, a or b.
  const quint64 high = (random() & ~quint64(0xF000)) | quint64(0x4000);
  const quint64 low = (random() & ~(quint64(3) << 62)) | (quint64(2) << 62);
  static constexpr char digits[] = "0123456789abcdef";
  // Starts uninitialized, so the calls below must fill all 36 places: 32 digits and 4 dashes.
  QString text(36, Qt::Uninitialized);
  QChar* out = text.data();
  // Writes the lowest count hex digits, highest first, and ignores the bits above: 0x12AB with
  // count 2 gives "ab". That is why the shifted halves need no mask.
  const auto put = [&out](quint64 value, int count) {
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) *out++ = QLatin1Char(digits[(value >> shift) & 0xF]);
  };
  put(high >> 32, 8);
  *out++ = QLatin1Char('-');
  put(high >> 16, 4);
  *out++ = QLatin1Char('-');
  put(high, 4);
  *out++ = QLatin1Char('-');
  put(low >> 48, 4);
  *out++ = QLatin1Char('-');
  put(low, 12);
  return text;
}

}  // namespace

QString NewGUIDText() {
  // An installed source is used as it is, without a check of its text.
  if (const auto& source = GUIDTextSource()) return source();
  return RandomGUIDText();
}

// An empty function brings back the random GUIDs.
void SetNewGUIDTextSource(std::function<QString()> source) { GUIDTextSource() = std::move(source); }
