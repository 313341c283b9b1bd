/*
 * Folds bytes into a running CRC-32 through a 256-entry table built at compile time; text goes
 * through the same byte loop, one UTF-16 unit at a time.
 */
#include "core/kv_crc32.h"

#include <array>

namespace kv_crc32_impl {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();
// Two known entries of the reflected table, so a slip in MakeTable stops the build instead of
// changing stored values.
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);

}  // namespace kv_crc32_impl

// With no inversion at either end, a result can be passed back as crc to continue with the next
// block.
uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kv_crc32_impl::kTable[(crc ^ p[i]) & 0xFFu];
  return crc;
}

uint32_t CRC32OfBuffer(const void* bytes, size_t length) { return CRC32Update(0, bytes, length); }

uint32_t StringCRC32(const QString& text) {
  uint32_t crc = 0;
  const QChar* units = text.constData();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const unsigned char pair[2] = {static_cast<unsigned char>(units[i].unicode() & 0xFF),
                                   static_cast<unsigned char>(units[i].unicode() >> 8)};
    crc = CRC32Update(crc, pair, 2);
  }
  return crc;
}
