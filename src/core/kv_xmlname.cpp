/*
 * Decides whether a text may serve as an XML name. KvXMLNameError walks it by code point, testing
 * the first against a stricter set than the rest and adding up the UTF-8 length;
 * KvIsXMLElementName applies the same test again to the part after the last colon.
 */
#include "core/kv_xmlname.h"

namespace kv_xmlname_impl {

bool IsNameStartChar(char32_t c) {
  if (c < 0x80)
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_' || c == U':';
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  if (IsNameStartChar(c)) return true;
  return c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

}  // namespace kv_xmlname_impl

bool KvIsXMLElementName(QStringView name) {
  if (!KvIsXMLName(name)) return false;
  const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
  // "a:1b" passes as a whole but fails here, since "1b" starts with a digit. A name that ends in
  // its colon has no such part and is accepted.
  return colon < 0 || colon + 1 == name.size() || KvIsXMLName(name.mid(colon + 1));
}

bool KvXMLNameTooLong(QStringView name) {
  // three bytes a unit at most (a pair of units is four, two each)
  if (name.size() * 3 <= KvXMLMaxNameBytes) return false;
  // Reached from 21846 units on: 21845 * 3 = 65535 still fits the limit of 65536.
  qsizetype bytes = 0;
  for (const QChar c : name) bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
  return bytes > KvXMLMaxNameBytes;
}

qsizetype KvXMLNameError(QStringView name) {
  if (name.isEmpty()) return 0;
  const qsizetype n = name.size();
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < n;) {
    const qsizetype at = i;
    char32_t c = name[i++].unicode();
    if (QChar::isHighSurrogate(c) && i < n && name[i].isLowSurrogate())
      c = QChar::surrogateToUcs4(char16_t(c), name[i++].unicode());
    else if (QChar::isSurrogate(c))
      return at;  // unpaired: no character at all
    if (at == 0 ? !kv_xmlname_impl::IsNameStartChar(c) : !kv_xmlname_impl::IsNameChar(c)) return at;
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    // Reports the start of the character that crosses the limit, which for a pair is its high
    // surrogate. Exactly 65536 bytes still pass.
    if (bytes > KvXMLMaxNameBytes) return at;
  }
  return -1;
}
