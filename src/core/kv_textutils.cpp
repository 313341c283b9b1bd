/*
 * Independent helpers that clean up text, format durations and sizes, and look up values in
 * "name=value" lines. They keep no state and return new strings; only FormatFileSize depends on a
 * setting outside its arguments, the default locale.
 */
#include "core/kv_textutils.h"

#include <QLocale>

#include <cmath>

#include "platform/sysutils.h"

namespace kv_textutils_impl {

bool IsLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

bool IsFileNameBad(QChar c) {
  switch (c.unicode()) {
    case '*': case '\\': case '|': case ':': case '"': case '<': case '>': case '/': case '?':
      return true;
    default:
      return c.unicode() < 14;
  }
}

}  // namespace kv_textutils_impl

QString RemoveLineBreaks(const QString& text) {
  // A first pass lets text without breaks be returned as it is, with nothing built.
  bool any = false;
  for (QChar c : text)
    if (kv_textutils_impl::IsLineBreak(c)) {
      any = true;
      break;
    }
  if (!any) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (kv_textutils_impl::IsLineBreak(text[i])) {
      out += QLatin1Char(' ');
      // Skips one partner at most: CR LF LF gives two spaces, while LF LF gives one.
      if (i + 1 < text.size() && kv_textutils_impl::IsLineBreak(text[i + 1])) ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

QString ToValidFileName(const QString& text) {
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i)
    if (kv_textutils_impl::IsFileNameBad(out[i])) out[i] = QLatin1Char('_');
  return out;
}

QString FormatSeconds(int64_t seconds) {
  // 3725 seconds give 1, 125 / 60 = 2 and 5, that is "01:02:05".
  return Format(QStringLiteral("%.2d:%.2d:%.2d"), {seconds / 3600, (seconds % 3600) / 60, seconds % 60});
}

QString FormatFileSize(uint64_t bytes) {
  if (bytes == 0) return QStringLiteral("0 КБ");
  const QString decimal = QLocale().decimalPoint();
  constexpr uint64_t kb = 1024, mb = kb * 1024, gb = mb * 1024;
  // The unit is chosen before rounding, so 1048575 bytes come out as 1024.0 КБ and not as 1.0 МБ.
  uint64_t unit = kb;
  QString unitText = QStringLiteral("КБ");
  if (bytes >= gb) {
    unit = gb;
    unitText = QStringLiteral("ГБ");
  } else if (bytes >= mb) {
    unit = mb;
    unitText = QStringLiteral("МБ");
  }
  // tenths, half to even (the default rounding mode)
  const double tenths = std::nearbyint(static_cast<double>(bytes) / static_cast<double>(unit) * 10.0);
  // Working in whole tenths keeps the digits exact: 1280 bytes are 1.25 КБ, 12.5 tenths, rounded
  // to 12 and shown as 1.2.
  const uint64_t t = static_cast<uint64_t>(tenths);
  return QString::number(t / 10) + decimal + QString::number(t % 10) + QLatin1Char(' ') + unitText;
}

QString WithTrailingSlash(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
  return folder + QLatin1Char('/');
}

QString NameValueOf(const QStringList& lines, const QString& name) {
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Only the first "=" separates, so "a=b=c" gives "b=c" for "a". Blanks around the name count
    // as part of it.
    if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
  }
  return QString();
}
