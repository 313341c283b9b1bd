#pragma once
// Small text helpers shared by many windows.

#include <QString>
#include <QStringList>

#include <cstdint>

// Each CR or LF, together with one CR or LF right after it, becomes one space.
QString RemoveLineBreaks(const QString& text);
// Control characters below 14 and * \ | : " < > / ? become "_".
QString ToValidFileName(const QString& text);
// "HH:MM:SS"; the hours may take more than two digits.
QString FormatSeconds(int64_t seconds);
// "0.0 КБ" / "МБ" / "ГБ", one decimal rounded half to even, the locale's decimal separator.
QString FormatFileSize(uint64_t bytes);
// The folder with one "/" at its end; the empty text stays empty (no folder, not the root).
QString WithTrailingSlash(const QString& folder);
// Value of the first line "name=value" whose name equals `name` ignoring case; empty
// when there is none.
QString NameValueOf(const QStringList& lines, const QString& name);
// 0..15 for a hex digit of either case, else -1.
constexpr int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
