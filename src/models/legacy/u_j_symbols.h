#pragma once
// Unit symbols and scheme colours shared by the older model units.

#include <QString>

#include <cstdint>

// One-character unit texts: superscript two and three, and the Greek capital psi (not phi).
inline const QString sup_2 = QString(QChar(0x00B2));
inline const QString sup_3 = QString(QChar(0x00B3));
inline const QString FI = QString(QChar(0x03A8));

// Scheme and grid colours as Windows colour values (red in the low byte), never changed.
inline constexpr uint32_t cl_object_placement = 0x00806040;       // a room
inline constexpr uint32_t cl_object_placement_fire = 0x00000080;  // the room where the fire starts
inline constexpr uint32_t cl_object_street = 0x00404000;          // the street
inline constexpr uint32_t cl_link_door = 0x00FF8000;              // doors and hatches only
inline constexpr uint32_t cl_link_window = 0x00008000;            // windows only
inline constexpr uint32_t cl_link_door_and_window = 0x00FF0080;   // both sorts

inline constexpr int colorref_red(uint32_t c) { return static_cast<int>(c & 0xFF); }
inline constexpr int colorref_green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int colorref_blue(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
