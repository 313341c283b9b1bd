#pragma once
// Names of elements and attributes as XML 1.0 allows them (the Name production): a
// letter, "_" or ":" first, then also digits, "-", "." and combining marks; Cyrillic
// and other letters beyond ASCII included. The reader refuses any other name and the
// writer will not write one, so whatever is written reads back.

#include <QStringView>

// The position of the first unit that breaks the rule, or -1 for a valid name. The
// empty name is broken at 0.
qsizetype KvXMLNameError(QStringView name);
inline bool KvIsXMLName(QStringView name) { return KvXMLNameError(name) < 0; }
// An element name: also what follows its last ":" must be a name, as the tree keeps
// only that part and writes it back alone.
bool KvIsXMLElementName(QStringView name);
