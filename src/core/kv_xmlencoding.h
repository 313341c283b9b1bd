#pragma once
// Text encodings of the XML writer and reader. ANSI is the program's single-byte code
// page, CP1251; None stands for "no encoding object": UTF-16 units written as they are,
// little-endian.

#include <QByteArray>
#include <QString>
#include <QStringView>

enum class TkvXMLEncoding { None, UTF8, UTF16LE, UTF16BE, ANSI };

// The byte-order mark an encoding writes before its first byte (empty for ANSI and None).
QByteArray KvXMLPreamble(TkvXMLEncoding encoding);

// Decodes a whole input. Invalid UTF-8 becomes U+FFFD; an odd last byte of UTF-16 is
// dropped. A byte-order mark is not looked for here: it is text like any other.
QString KvXMLDecode(TkvXMLEncoding encoding, const char* data, qsizetype size);

// CP1251: one byte per unit; a unit the code page lacks becomes "?", as Windows writes it.
// `out` must have room for text.size() bytes; returns the end of what was written.
char* KvAnsiEncode(QStringView text, char* out);
QString KvAnsiDecode(const char* data, qsizetype size);
