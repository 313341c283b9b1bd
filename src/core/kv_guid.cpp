/*
 * Converts GUIDs between their 16-byte structure and their text form. Reading and writing both go
 * through a 16-byte array in text order, most significant byte first, so the result does not
 * depend on the machine's byte order. TextToGUID and IsGUIDText share ParseBody, which relies on
 * them to check the length beforehand.
 */
#include "core/kv_guid.h"
#include "core/kv_textutils.h"

#include "platform/sysutils.h"

namespace kv_guid_impl {

const QString kNotAGUID = QStringLiteral("Строка '%s' не является GUID");

int HexValue(QChar c) { return HexDigitValue(c.unicode()); }

// Positions of the hyphens in the 36-character form.
bool IsHyphenPos(int i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// Parses the 36-character body starting at `from`; false on any fault.
bool ParseBody(const QString& text, int from, TGUID& guid) {
  // The hex groups have 8, 4, 4, 4 and 12 digits, all even, so a pair never straddles a hyphen and
  // the 32 digits fill exactly 16 bytes.
  uint8_t bytes[16];
  int n = 0;
  for (int i = 0; i < 36;) {
    if (IsHyphenPos(i)) {
      if (text[from + i] != u'-') return false;
      ++i;
      continue;
    }
    const int hi = HexValue(text[from + i]);
    const int lo = HexValue(text[from + i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
    i += 2;
  }
  // The result is written after the whole text has passed, so a failed parse leaves guid
  // untouched. Bytes 0A 1B 2C 3D give Data1 = 0x0A1B2C3D.
  guid.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  guid.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid.Data4, bytes + 8, 8);
  return true;
}

}  // namespace kv_guid_impl

bool TGUID::IsNull() const { return *this == TGUID(); }

TGUID NullGUID() { return TGUID(); }

QString GUIDToText(const TGUID& guid) {
  static const char16_t digits[] = u"0123456789abcdef";
  uint8_t bytes[16] = {
      uint8_t(guid.Data1 >> 24), uint8_t(guid.Data1 >> 16), uint8_t(guid.Data1 >> 8), uint8_t(guid.Data1),
      uint8_t(guid.Data2 >> 8),  uint8_t(guid.Data2),       uint8_t(guid.Data3 >> 8), uint8_t(guid.Data3)};
  std::memcpy(bytes + 8, guid.Data4, 8);
  // The string starts uninitialized; the loop fills all 36 places with 4 hyphens and 32 digits.
  QString out(36, Qt::Uninitialized);
  QChar* p = out.data();
  int n = 0;
  for (int i = 0; i < 36;) {
    if (kv_guid_impl::IsHyphenPos(i)) {
      p[i++] = u'-';
      continue;
    }
    p[i++] = digits[bytes[n] >> 4];
    p[i++] = digits[bytes[n] & 0xF];
    ++n;
  }
  return out;
}

QString GUIDToText(const TGUID* guid) { return guid ? GUIDToText(*guid) : QString(); }

TGUID TextToGUID(const QString& text) {
  TGUID guid;
  if (text.isEmpty()) return guid;
  int from = 0;
  bool ok;
  // An opening brace demands the closing one and 38 characters; hence a size of 38 is enough below
  // to tell that the body starts at index 1.
  if (text.startsWith(u'{'))
    ok = text.size() == 38 && text.endsWith(u'}');
  else
    ok = text.size() == 36;
  if (ok) {
    from = text.size() == 38 ? 1 : 0;
    ok = kv_guid_impl::ParseBody(text, from, guid);
  }
  if (!ok) throw Exception(Format(kv_guid_impl::kNotAGUID, {text}));
  return guid;
}

// Only empty text yields the null GUID; malformed text raises here too.
TGUID TextToGUIDDef(const QString& text) { return text.isEmpty() ? NullGUID() : TextToGUID(text); }

// Narrower than TextToGUID: empty and braced texts are refused here though that function reads
// them. The parsed value is discarded.
bool IsGUIDText(const QString& text) {
  TGUID guid;
  return text.size() == 36 && kv_guid_impl::ParseBody(text, 0, guid);
}
