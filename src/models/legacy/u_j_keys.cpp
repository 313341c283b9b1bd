/*
 * Decides what a typed character becomes in an edit field and turns key presses into the character
 * codes of the older units. The filter first normalises the key, then checks the edit's text for a
 * mark or exponent that may occur once, and finally applies the drop rules of the check kind. It
 * keeps no state, so the caller supplies the current text and separator each time.
 */
#include "models/legacy/u_j_keys.h"

#include <QtCore/qnamespace.h>

namespace u_j_keys_impl {

static bool IsLatinLetter(QChar c) {
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

static bool IsCyrillicLetter(QChar c) {
  // Ё (0x0401) and ё (0x0451) lie outside the continuous А to я block and need their own tests.
  const char16_t u = c.unicode();
  return (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451;
}

constexpr char16_t kCyrillicCapitalIe = 0x0415;
constexpr char16_t kCyrillicSmallIe = 0x0435;

// Punctuation that can never be part of a number; the integer kinds also refuse '+'
// and, for the kinds that must not be negative, '-'.
static bool IsForbiddenPunct(QChar c, bool plus, bool minus) {
  static const QString common = QStringLiteral("{}|:\"<>?[]\\;'/~`!№%*()_@#$^&=");
  return common.contains(c) || (plus && c == QLatin1Char('+')) || (minus && c == QLatin1Char('-'));
}

// Whatever no test names is kept: digits, signs, both decimal marks, and control characters such
// as Backspace.
static bool DroppedInReal(QChar c) {
  if (c == QLatin1Char(' ')) return true;
  if (IsLatinLetter(c)) return c != QLatin1Char('E');
  if (IsCyrillicLetter(c)) return c.unicode() != kCyrillicCapitalIe;
  return IsForbiddenPunct(c, false, false);
}

static bool DroppedInInteger(QChar c, bool minus) {
  if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.')) return true;
  if (IsLatinLetter(c)) return true;
  if (IsCyrillicLetter(c)) return c.unicode() != kCyrillicCapitalIe;
  return IsForbiddenPunct(c, true, minus);
}

}  // namespace u_j_keys_impl

QChar edit_key_filter(const QString& text, QChar key, int kind, QChar decimal_separator) {
  using namespace u_j_keys_impl;
  // Runs before the kind is looked at, so even unfiltered edits receive a quote for an apostrophe.
  if (key == QLatin1Char('\'')) key = QLatin1Char('"');
  if (kind == -1 || kind == 0) return key;
  if (kind >= 101 && kind <= 107) {
    if (decimal_separator == QLatin1Char('.')) {
      // The mark is replaced before the duplicate test. With "1.5" in the edit, a typed ","
      // becomes "." and is dropped.
      if (key == QLatin1Char(',')) key = QLatin1Char('.');
      if (key == QLatin1Char('.') && text.contains(QLatin1Char('.'))) return QChar(0);
    } else {
      if (key == QLatin1Char('.')) key = QLatin1Char(',');
      if (key == QLatin1Char(',') && text.contains(QLatin1Char(','))) return QChar(0);
    }
    // Cyrillic Е and е look like the Latin exponent letter, so either keyboard layout can type it;
    // this must precede the test for a second E.
    if (key == QLatin1Char('e') || key.unicode() == kCyrillicCapitalIe || key.unicode() == kCyrillicSmallIe)
      key = QLatin1Char('E');
    if (key == QLatin1Char('E') && text.contains(QLatin1Char('E'))) return QChar(0);
    return DroppedInReal(key) ? QChar(0) : key;
  }
  // Kinds 11 and 14 refuse a minus, while 10, 12 and 13 let it through.
  if (kind == 11 || kind == 14) return DroppedInInteger(key, true) ? QChar(0) : key;
  if (kind == 10 || kind == 12 || kind == 13) return DroppedInInteger(key, false) ? QChar(0) : key;
  return key;
}

int legacy_key_code(int qt_key, bool ctrl, const QString& typed) {
  // Letter keys are numbered in alphabetical order, so Ctrl+N gives 78 - 65 + 1 = 14, whatever
  // text the key typed.
  if (ctrl && qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return qt_key - Qt::Key_A + 1;
  if (qt_key == Qt::Key_Return || qt_key == Qt::Key_Enter) return 13;
  return typed.isEmpty() ? 0 : typed.at(0).unicode();
}
