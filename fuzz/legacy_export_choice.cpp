// Reads arbitrary bytes as an export column choice file: the first byte is the grid's
// column count. No index may be out of range or beyond the bytes given, and what was
// read, written again, must read back the same.

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "models/legacy/u_j_export_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int columns = data[0];
  const QByteArray file(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const std::vector<int> chosen = parse_export_choice(file, columns);
  if (qint64(chosen.size()) * 4 > qint64(file.size())) std::abort();
  for (int index : chosen)
    if (index < 0 || index >= columns) std::abort();
  if (parse_export_choice(export_choice_bytes(chosen), columns) != chosen) std::abort();
  return 0;
}
