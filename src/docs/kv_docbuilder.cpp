/*
 * Fills a text template in place: Replace and its variants put values where markers stand in Text,
 * and ReplaceTable repeats a marked block for the rows of a source. For a block, RenderBody splits
 * the body into text and field operators, which TkvDocTableOperators then renders row by row.
 * FindMarker does the searching for both and widens a marker by the comment signs around it.
 * FormatDate turns a day number into Russian text through AppendDateTime, which calls itself for
 * composite format letters.
 */
#include "docs/kv_docbuilder.h"

#include "db/kv_dataset.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

// --- data-set row source ---

bool TkvDocBuilderDataSetIntf::First() {
  FDataSet->SetRecNo(0);
  return true;
}

bool TkvDocBuilderDataSetIntf::Next() { return FDataSet->Next(); }

QString TkvDocBuilderDataSetIntf::GetValue(const QString& fieldName) {
  return FDataSet->GetStringDef(fieldName, QString());
}

// --- operators ---

void TkvDocTableOperators::AddText(const QString& text) {
  // FDistinct owns the operators and FSequence points to them in output order; unique_ptr keeps
  // their addresses as the vector grows.
  FDistinct.push_back(std::make_unique<TkvDocTableOperatorText>(text));
  FSequence.push_back(FDistinct.back().get());
}

void TkvDocTableOperators::AddField(const QString& name) {
  // A field named twice in a body, in any letter case, shares one operator, so RenderRows advances
  // it once per row and not once per mention.
  for (const auto& op : FDistinct) {
    if (!op->Name().isEmpty() && op->Name().compare(name, Qt::CaseInsensitive) == 0) {
      FSequence.push_back(op.get());
      return;
    }
  }
  if (name.compare(kvDocOpRowCounter, Qt::CaseInsensitive) == 0)
    FDistinct.push_back(std::make_unique<TkvDocTableOperatorRowCounter>());
  else
    FDistinct.push_back(std::make_unique<TkvDocTableOperatorNamedValue>(name));
  FSequence.push_back(FDistinct.back().get());
}

QString TkvDocTableOperators::RenderRows(IkvDocTableData* source) {
  for (size_t i = 0; i < FDistinct.size(); ++i) FDistinct[i]->Reset(static_cast<int>(i));
  QString result;
  // First already stands on the first row, so Next is asked only after a row is rendered.
  if (!source->First()) return result;
  do {
    for (size_t i = 0; i < FDistinct.size(); ++i) FDistinct[i]->NextRow(static_cast<int>(i));
    for (TkvDocTableOperator* op : FSequence) result += op->Render(source);
  } while (source->Next());
  return result;
}

// --- builder ---

namespace kv_docbuilder_impl {

// ASCII only, so a Cyrillic letter after a field name ends it.
bool IsNameChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

QString Pad2(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Documents are Russian whatever language the system speaks, so the names are ours, not
// the locale's. A month after a day number takes the genitive ("5 января"), a month on
// its own the nominative ("январь 2024").
constexpr const char16_t* MonthGenitive[12] = {u"января", u"февраля", u"марта",    u"апреля",  u"мая",    u"июня",
                                               u"июля",   u"августа", u"сентября", u"октября", u"ноября", u"декабря"};
constexpr const char16_t* MonthNominative[12] = {u"январь", u"февраль", u"март",     u"апрель",  u"май",    u"июнь",
                                                 u"июль",   u"август",  u"сентябрь", u"октябрь", u"ноябрь", u"декабрь"};
constexpr const char16_t* MonthShortGenitive[12] = {u"янв.", u"февр.", u"мар.",  u"апр.", u"мая",   u"июн.",
                                                    u"июл.", u"авг.",  u"сент.", u"окт.", u"нояб.", u"дек."};
constexpr const char16_t* MonthShortNominative[12] = {u"янв.", u"февр.", u"март",  u"апр.", u"май",   u"июнь",
                                                      u"июль", u"авг.",  u"сент.", u"окт.", u"нояб.", u"дек."};
// Monday first, as QDate::dayOfWeek counts.
constexpr const char16_t* DayLong[7] = {u"понедельник", u"вторник", u"среда",      u"четверг",
                                        u"пятница",     u"суббота", u"воскресенье"};
constexpr const char16_t* DayShort[7] = {u"пн", u"вт", u"ср", u"чт", u"пт", u"сб", u"вс"};

QString MonthName(int month, bool longName, bool afterDay) {
  // An invalid QDate reports 0 for its month and gives an empty name.
  if (month < 1 || month > 12) return QString();
  const char16_t* const* names = longName ? (afterDay ? MonthGenitive : MonthNominative)
                                          : (afterDay ? MonthShortGenitive : MonthShortNominative);
  return QString::fromUtf16(names[month - 1]);
}

QString DayName(int dayOfWeek, bool longName) {
  if (dayOfWeek < 1 || dayOfWeek > 7) return QString();
  return QString::fromUtf16((longName ? DayLong : DayShort)[dayOfWeek - 1]);
}

// True when the format shows the day of the month as a number (d or dd outside quotes).
bool HasDayNumber(const QString& format) {
  qsizetype i = 0;
  while (i < format.size()) {
    const QChar c = format.at(i);
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const qsizetype close = format.indexOf(c, i + 1);
      i = close < 0 ? format.size() : close + 1;
      continue;
    }
    qsizetype run = 1;
    while (i + run < format.size() && format.at(i + run).toUpper() == c.toUpper()) ++run;
    // Three or more d are a weekday name or a composite, so in "dddd, mmmm" the month stays
    // nominative.
    if (c.toUpper() == QLatin1Char('D') && run <= 2) return true;
    i += run;
  }
  return false;
}

// The Russian conventions for the composite letters (c, ddddd, dddddd, t, tt), written in
// the same letters, so they are formatted as a format of their own.
const QString kShortDate = QStringLiteral("dd/mm/yyyy");
// The quoted part is copied as text: 5 January 2024 gives "5 января 2024 г.", with the month in
// the genitive because d is a day number.
const QString kLongDate = QStringLiteral("d mmmm yyyy 'г.'");
const QString kShortTime = QStringLiteral("h:nn");
const QString kLongTime = QStringLiteral("h:nn:ss");
// Russian has no marks of its own for the 12-hour clock; the common ones are Latin.
const QString kTimeAm = QStringLiteral("AM");
const QString kTimePm = QStringLiteral("PM");

// The length of the 12-hour mark at `at` (am/pm, a/p or ampm, any case), 0 for none.
qsizetype AmPmLength(QStringView at) {
  for (const QStringView mark : {QStringView(u"am/pm"), QStringView(u"a/p"), QStringView(u"ampm")})
    if (at.startsWith(mark, Qt::CaseInsensitive)) return mark.size();
  return 0;
}

// An hour shows the 12-hour clock when, outside quotes, the next a before another h starts
// a 12-hour mark.
bool TwelveHourAhead(const QString& format, qsizetype from) {
  // In "h:nn am/pm" the first a starts a mark, so the hour is a 12-hour one; in "h:nn, h a/p" the
  // search from the first h stops at the second with false.
  for (qsizetype i = from; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const qsizetype close = format.indexOf(c, i + 1);
      if (close < 0) return false;
      i = close;
      continue;
    }
    const QChar up = c.toUpper();
    if (up == QLatin1Char('H')) return false;
    if (up == QLatin1Char('A')) return AmPmLength(QStringView(format).mid(i)) > 0;
  }
  return false;
}

// Walks the format one run of equal letters at a time, case ignored, and appends the text of each
// run to out. afterHour makes an m after an hour mean minutes: "hh:mm" at 9:05 gives 09:05, while
// "dd/mm" gives the month. Separators and quoted text leave the flag as it is; the other format
// letters clear it.
void AppendDateTime(QString& out, const QString& format, const QDate& date, const QTime& time) {
  const bool afterDay = HasDayNumber(format);
  bool afterHour = false, twelveHour = false;
  qsizetype i = 0;
  const qsizetype n = format.size();
  while (i < n) {
    const QChar c = format.at(i);
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const qsizetype close = format.indexOf(c, i + 1);
      // A quote that is not closed takes the rest of the format.
      const qsizetype stop = close < 0 ? n : close;
      out += format.mid(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    const QChar up = c.toUpper();
    const char16_t u = up.unicode();
    // a-letters are read as marks, not runs: "aaaaa" is a long day name and a text "a".
    if (u == u'A') {
      const QStringView at = QStringView(format).mid(i);
      const qsizetype mark = AmPmLength(at);
      const bool pm = time.hour() >= 12;
      qsizetype used = mark;
      // The mark is cut out of the format, so its letter case is kept: AM/pm at 15:00 gives pm,
      // the two characters from position 3.
      if (mark == 5) {  // am/pm, as the format spells it
        out += at.mid(pm ? 3 : 0, 2);
      } else if (mark == 3) {  // a/p
        out += at.mid(pm ? 2 : 0, 1);
      } else if (mark == 4) {  // ampm
        out += pm ? kTimePm : kTimeAm;
      } else {
        // At most four are taken: three give the short weekday, four the long one. With fewer than
        // three, one a is written as text and the rest are read again.
        used = 1;
        while (used < 4 && used < at.size() && at.at(used).toUpper() == up) ++used;
        if (used < 3) {  // a lone a is text
          used = 1;
          out += c;
        } else {
          out += DayName(date.dayOfWeek(), used == 4);
        }
      }
      // Stays set once a mark is seen, so hours after the mark are 12-hour too; for hours before
      // it TwelveHourAhead looks forward.
      twelveHour = twelveHour || mark > 0;
      afterHour = false;
      i += used;
      continue;
    }
    qsizetype run = 1;
    while (i + run < n && format.at(i + run).toUpper() == up) ++run;
    if (u == u'D') {
      if (run == 1) out += QString::number(date.day());
      else if (run == 2) out += Pad2(date.day());
      else if (run == 3) out += DayName(date.dayOfWeek(), false);
      else if (run == 4) out += DayName(date.dayOfWeek(), true);
      else AppendDateTime(out, run == 5 ? kShortDate : kLongDate, date, time);
      afterHour = false;
    } else if (u == u'M') {
      if (afterHour && run <= 2) {
        out += run == 1 ? QString::number(time.minute()) : Pad2(time.minute());
      } else if (run == 1) out += QString::number(date.month());
      else if (run == 2) out += Pad2(date.month());
      else out += MonthName(date.month(), run > 3, afterDay);
      afterHour = false;
    } else if (u == u'Y') {
      // The year 2024 gives 24 for y and yy and 2024 for longer runs; 987 is padded to 0987.
      out += run <= 2 ? Pad2(date.year() % 100) : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
      afterHour = false;
    } else if (u == u'H') {
      int hour = time.hour();
      // Hours 0 and 12 both show as 12, and 15 as 3.
      if (twelveHour || TwelveHourAhead(format, i + run)) hour = hour % 12 == 0 ? 12 : hour % 12;
      out += run == 1 ? QString::number(hour) : Pad2(hour);
      afterHour = true;
    } else if (u == u'N') {
      out += run == 1 ? QString::number(time.minute()) : Pad2(time.minute());
      afterHour = false;
    } else if (u == u'S') {
      out += run == 1 ? QString::number(time.second()) : Pad2(time.second());
      afterHour = false;
    } else if (u == u'Z') {
      out += run < 3 ? QString::number(time.msec()) : QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
      afterHour = false;
    } else if (u == u'C') {
      // The time is left out at midnight exactly.
      AppendDateTime(out, kShortDate, date, time);
      if (time.hour() || time.minute() || time.second()) {
        out += QLatin1Char(' ');
        AppendDateTime(out, kLongTime, date, time);
      }
      afterHour = false;
    } else if (u == u'T') {
      AppendDateTime(out, run == 1 ? kShortTime : kLongTime, date, time);
      afterHour = false;
    } else if (c == QLatin1Char('/')) {
      // A slash is written as a dot, so "dd/mm/yyyy" gives 05.01.2024.
      out += QString(QLatin1Char('.')).repeated(run);
    } else {
      out += format.mid(i, run);
    }
    i += run;
  }
}

}  // namespace kv_docbuilder_impl

void TkvDocBuilder::DoGetValue(const QString& name, QString& value, bool& handled) {
  if (OnGetValue) OnGetValue(name, value, handled);
}

bool TkvDocBuilder::FindMarker(const QString& marker, qsizetype from, bool absorbOpen, bool absorbClose,
                               qsizetype& start, qsizetype& length) const {
  // Where asked, the found range takes in the comment sign next to the marker, with only spaces
  // between them. With [[ and ]] as the signs, X in "a[[ X ]]b" is found at 4 and the result is
  // start 1, length 7, so removing it leaves "ab". Where no sign is found, the spaces are left
  // too.
  const qsizetype pos = Text.indexOf(marker, from, Qt::CaseSensitive);
  if (pos < 0) return false;
  start = pos;
  qsizetype end = pos + marker.size();
  if (absorbOpen && !CommentOpen.isEmpty()) {
    qsizetype i = pos;
    while (i > 0 && Text.at(i - 1) == QLatin1Char(' ')) --i;
    const qsizetype open = i - CommentOpen.size();
    if (open >= 0 && QStringView(Text).mid(open, CommentOpen.size()) == CommentOpen) start = open;
  }
  if (absorbClose && !CommentClose.isEmpty()) {
    qsizetype j = end;
    while (j < Text.size() && Text.at(j) == QLatin1Char(' ')) ++j;
    if (QStringView(Text).mid(j).startsWith(CommentClose)) end = j + CommentClose.size();
  }
  length = end - start;
  return true;
}

bool TkvDocBuilder::Replace(const QString& marker, const QString& value) {
  if (Text.isEmpty() || marker.isEmpty()) return false;
  QString v = value;
  bool handled = false;
  // The handler may change the value or, by setting handled, stop the replacement: Text then stays
  // as it is and the result is false.
  DoGetValue(marker, v, handled);
  if (handled) return false;
  bool found = false;
  qsizetype pos = 0, start = 0, length = 0;
  while (FindMarker(marker, pos, true, true, start, length)) {
    Text.remove(start, length);
    if (!v.isEmpty()) Text.insert(start, v);
    // The search goes on after the inserted value, so a value that contains the marker is not
    // replaced again.
    pos = start + v.size();
    found = true;
  }
  return found;
}

bool TkvDocBuilder::ReplaceDate(const QString& marker, const QString& dateFormat, TDateTime dateTime) {
  // Zero stands for no date and passes an empty value on for the marker.
  return Replace(marker, dateTime == 0 ? QString() : FormatDate(dateFormat, dateTime));
}

bool TkvDocBuilder::ReplaceList(const QString& marker, const QStringList& texts, const QString& separator) {
  QString value;
  bool first = true;
  for (const QString& t : texts) {
    // Empty texts take no separator: "a", "" and "b" joined with ";" give "a;b".
    if (t.isEmpty()) continue;
    if (!first) value += separator;
    value += t;
    first = false;
  }
  return Replace(marker, value);
}

bool TkvDocBuilder::ReplaceTable(const QString& blockName, IkvDocTableData* source) {
  if (!source || Text.isEmpty() || blockName.isEmpty()) return false;
  if (BlockBeginFormat.isEmpty()) throw Exception(QStringLiteral("Не указан открывающий тэг"));
  if (BlockEndFormat.isEmpty()) throw Exception(QStringLiteral("Не указан закрывающий тэг"));
  const QString begin = Format(BlockBeginFormat, {blockName});
  const QString end = Format(BlockEndFormat, {blockName});
  bool found = false;
  qsizetype pos = 0, bStart = 0, bLength = 0;
  // The opening marker takes in only the sign before it and the closing marker only the one after
  // it, so a block can stand inside one comment as a whole. Without a closing marker the block
  // runs to the end of Text.
  while (FindMarker(begin, pos, true, false, bStart, bLength)) {
    const qsizetype bodyStart = bStart + bLength;
    qsizetype eStart = Text.size(), eLength = 0;
    if (!FindMarker(end, bodyStart, false, true, eStart, eLength)) {
      eStart = Text.size();
      eLength = 0;
    }
    const QString rendered = RenderBody(blockName, Text.mid(bodyStart, eStart - bodyStart), source);
    Text.remove(bStart, eStart + eLength - bStart);
    Text.insert(bStart, rendered);
    // Rendered rows are not searched for further blocks.
    pos = bStart + rendered.size();
    found = true;
  }
  return found;
}

QString TkvDocBuilder::RenderBody(const QString& blockName, const QString& body, IkvDocTableData* source) const {
  if (body.isEmpty()) return QString();
  const QString prefix = FieldPrefixFormat.isEmpty() ? blockName : Format(FieldPrefixFormat, {blockName});
  TkvDocTableOperators ops;
  qsizetype i = 0;
  // With the prefix T, the body "a T.Name b" becomes the text "a ", the field Name and the text "
  // b". The name ends at the first character that IsNameChar refuses.
  while (true) {
    const qsizetype p = body.indexOf(prefix, i, Qt::CaseSensitive);
    if (p < 0) break;
    if (p > i) ops.AddText(body.mid(i, p - i));
    qsizetype j = p + prefix.size();
    if (j < body.size() && body.at(j) == QLatin1Char('.')) {
      ++j;
      qsizetype k = j;
      while (k < body.size() && kv_docbuilder_impl::IsNameChar(body.at(k))) ++k;
      if (k > j) ops.AddField(body.mid(j, k - j));
      j = k;
    }
    i = j;
  }
  if (i < body.size()) ops.AddText(body.mid(i));
  return ops.RenderRows(source);
}

QString TkvDocBuilder::FormatDate(const QString& format, TDateTime dateTime) {
  // NaN and infinity have no whole day to cast and, like values beyond 3000000 days either way,
  // give an empty text.
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6) return QString();
  // The whole part counts days from 30 December 1899 and the fraction is the time of day, taken as
  // positive also before that date: -1.25 is 29 December 1899, 06:00.
  const double days = std::trunc(dateTime);
  qint64 ms = std::llround(std::fabs(dateTime - days) * 86400000.0);
  // A fraction just short of 1 can round up to the full 86400000, which is no time of day; it
  // becomes 23:59:59.999.
  if (ms >= 86400000) ms = 86399999;
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
  QString out;
  kv_docbuilder_impl::AppendDateTime(out, format, date, time);
  return out;
}
