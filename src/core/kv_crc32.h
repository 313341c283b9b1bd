#pragma once
// The program's CRC-32: the reflected IEEE table, started from 0 and without the
// final inversion, so the values differ from the common check values. Used to
// index and compare ids and to notice changed data; stored values depend on it.

#include <QString>

#include <cstddef>
#include <cstdint>

uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length);
uint32_t CRC32OfBuffer(const void* bytes, size_t length);
// Over the text's UTF-16 units, two little-endian bytes each; 0 for an empty text.
uint32_t StringCRC32(const QString& text);
