#pragma once
// GUIDs travel as texts (uuid fields, file ids). One text form is written:
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case; the braced form is read too.

#include <QString>

#include <cstdint>
#include <cstring>

struct TGUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  bool IsNull() const;
  friend bool operator==(const TGUID& a, const TGUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
  }
  friend bool operator!=(const TGUID& a, const TGUID& b) { return !(a == b); }
};
static_assert(sizeof(TGUID) == 16, "GUID must keep its 16-byte layout");

TGUID NullGUID();

// 36 characters, lower case, no braces.
QString GUIDToText(const TGUID& guid);
// Empty text when no GUID is given.
QString GUIDToText(const TGUID* guid);

// Empty text -> null GUID; 36 characters, or 38 with braces; any other text raises
// Exception "Строка '%s' не является GUID".
TGUID TextToGUID(const QString& text);
TGUID TextToGUIDDef(const QString& text);

// True only for the unbraced 36-character form (hex digits of either case).
bool IsGUIDText(const QString& text);
