#pragma once
// Names of elements and attributes as XML 1.0 allows them (the Name production): a
// letter, "_" or ":" first, then also digits, "-", "." and combining marks; Cyrillic
// and other letters beyond ASCII included. The reader refuses any other name and the
// writer will not write one, so whatever is written reads back.

#include <QStringView>

// Longest name in UTF-8 bytes: the reader refuses a longer one before copying it (a
// damaged file may hold a "name" of gigabytes), so the writer does not write one.
constexpr qsizetype KvXMLMaxNameBytes = qsizetype(1) << 16;

// The position of the first unit that breaks the rule (or runs past KvXMLMaxNameBytes),
// or -1 for a valid name. The empty name is broken at 0.
qsizetype KvXMLNameError(QStringView name);
inline bool KvIsXMLName(QStringView name) { return KvXMLNameError(name) < 0; }
// Longer than KvXMLMaxNameBytes as UTF-8.
bool KvXMLNameTooLong(QStringView name);
// An element name: also what follows its last ":" must be a name, as the tree keeps
// only that part and writes it back alone.
bool KvIsXMLElementName(QStringView name);
