/*
 * Converts single option values between record fields and the flat XML text; the engine template
 * calls these helpers element by element. On writing, choice_text picks the word for a room choice
 * and append_room_ids turns the stored room numbers into escaped ids. On reading, read_choice and
 * room_keys go the other way, against the rooms passed in. The helpers share no state. try_flag
 * and try_int leave their output untouched when they fail, so a caller that stops there still
 * holds the default.
 */
#include "models/common/kv_reportoptions.h"

#include <QSet>

#include <cmath>

#include "core/kv_convert.h"
#include "models/legacy/u_j_functions.h"

QString kv_report_tag_value(const QString& xml, const char* tag) { return get_tag_value(xml, QLatin1String(tag)); }

namespace kv_report_xml {

QString escape(const QString& text) {
  QString out;
  out.reserve(text.size());
  // One pass over the source characters, so the "&" of an entity just written is not escaped
  // again.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// The character of "&name;" (without & and ;), or -1.
int32_t entity_char(QStringView name) {
  if (name == QLatin1String("amp")) return '&';
  if (name == QLatin1String("lt")) return '<';
  if (name == QLatin1String("gt")) return '>';
  if (name == QLatin1String("quot")) return '"';
  if (name == QLatin1String("apos")) return '\'';
  if (name.size() > 1 && name[0] == QLatin1Char('#')) {
    bool ok = false;
    const uint code = name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X') ? name.mid(2).toUInt(&ok, 16)
                                                                                   : name.mid(1).toUInt(&ok, 10);
    // Zero, surrogate halves and values above 0x10FFFF are no characters; such a reference gives
    // -1 and decode keeps it as plain text.
    if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) return static_cast<int32_t>(code);
  }
  return -1;
}

}  // namespace

QString decode(const QString& text) {
  if (!text.contains(QLatin1Char('&'))) return text;
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (text[i] == QLatin1Char('&')) {
      const qsizetype end = text.indexOf(QLatin1Char(';'), i + 1);
      // Refuses "&;" and a missing semicolon (end is -1), and allows at most 11 characters between
      // the two marks, enough for "#x10FFFF".
      if (end > i + 1 && end - i <= 12) {
        const int32_t code = entity_char(QStringView(text).mid(i + 1, end - i - 1));
        if (code >= 0) {
          const char32_t c = static_cast<char32_t>(code);
          out += QString::fromUcs4(&c, 1);
          // Continues after the semicolon, so a decoded "&" never starts another entity:
          // "&amp;lt;" gives "&lt;", not "<".
          i = end;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

bool try_flag(const QString& text, bool& value) {
  const QString t = text.trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
    value = true;
    return true;
  }
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
    value = false;
    return true;
  }
  double number = 0.0;
  // NaN is refused because it differs from 0 and would otherwise read as true.
  if (!TryTextToFloat(t, number) || std::isnan(number)) return false;
  value = number != 0.0;
  return true;
}

bool try_int(const QString& text, int32_t& value) {
  int number = 0;
  if (!TryTextToInt(text, number)) return false;
  value = number;
  return true;
}

QString choice_text(bool shown, bool has_automatic, bool automatic, bool all) {
  if (!shown) return QStringLiteral("NONE");
  if (has_automatic && automatic) return QStringLiteral("AUTO");
  if (all) return QStringLiteral("ALL");
  return QStringLiteral("SOME");
}

void read_choice(const QString& text, bool has_automatic, bool& shown, bool& automatic, bool& all) {
  if (has_automatic) {
    if (text == QLatin1String("NONE")) {
      shown = false;
      // NONE and AUTO do not carry the other flags, so these return to true, as in the defaults.
      automatic = all = true;
    } else if (text == QLatin1String("AUTO")) {
      shown = automatic = all = true;
    } else {
      shown = true;
      automatic = false;
      all = text == QLatin1String("ALL");
    }
    return;
  }
  // Without an automatic choice NONE leaves all false, so from_xml still reads the room ids. A
  // word that is not known counts as SOME in both branches.
  shown = text != QLatin1String("NONE");
  all = text == QLatin1String("ALL");
}

void append_room_ids(QString& out, const QString& keys, const std::vector<TkvReportRoom>& rooms) {
  if (keys.isEmpty()) return;
  // every "(digits)," of the keys once, so a room costs one look-up: the same rooms as
  // searching "(number)," in the text
  QSet<QStringView> numbers;
  // The set holds views into keys, which must stay unchanged until the loop over the rooms ends.
  for (qsizetype i = keys.indexOf(QLatin1Char('(')); i >= 0; i = keys.indexOf(QLatin1Char('('), i + 1)) {
    const qsizetype close = keys.indexOf(QLatin1Char(')'), i + 1);
    if (close < 0) break;
    if (close + 1 < keys.size() && keys[close + 1] == QLatin1Char(','))
      numbers.insert(QStringView(keys).mid(i + 1, close - i - 1));
  }
  for (const TkvReportRoom& room : rooms) {
    if (!numbers.contains(QString::number(room.number))) continue;
    out += QLatin1String("<_.");
    out += escape(room.id);
    out += QLatin1String("/>");
  }
}

QString room_keys(const QString& ids_text, const std::vector<TkvReportRoom>& rooms) {
  const QString text = decode(ids_text).toUpper();
  QString keys;
  if (text.isEmpty()) return keys;
  for (const TkvReportRoom& room : rooms) {
    // An empty id occurs in every text and would select its room each time.
    if (room.id.isEmpty() || !text.contains(room.id.toUpper())) continue;
    keys += QLatin1Char('(') + QString::number(room.number) + QStringLiteral("),");
  }
  return keys;
}

// The value goes in as it is: callers escape plain text first, while the rooms element passes
// ready-made tags.
void append_element(QString& out, const char* tag, const QString& value) {
  const QLatin1String name(tag);
  out += QLatin1Char('<');
  out += name;
  out += QLatin1Char('>');
  out += value;
  out += QLatin1String("</");
  out += name;
  out += QLatin1Char('>');
}

}  // namespace kv_report_xml
