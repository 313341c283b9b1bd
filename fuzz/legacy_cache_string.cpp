// Reads arbitrary bytes as the older models' cache strings: the first byte picks the
// text or the 8-bit form for each string in turn. A damaged count must raise, never
// allocate past the input or read beyond it; what was read is written again and must
// read back the same.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "models/legacy/u_j_functions.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pattern = data[0];
  QBuffer in;
  in.setData(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  in.open(QIODevice::ReadOnly);
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  try {
    for (int k = 0; !in.atEnd(); k = (k + 1) % 8) {
      const qint64 before = in.pos();
      if (pattern & (1u << k)) {
        const QByteArray bytes = read_ansi_string(&in);
        if (qint64(bytes.size()) > qint64(size)) std::abort();
        write_ansi_string(&out, bytes);
      } else {
        const QString text = read_string(&in);
        if (qint64(text.size()) * 2 > qint64(size)) std::abort();
        write_string(&out, text);
      }
      if (in.pos() <= before) std::abort();
    }
  } catch (const Exception&) {
    return 0;  // damaged input: refused with the system's exception
  }
  // the whole input was strings: written again it is the same bytes
  if (out.data() != in.data()) std::abort();
  return 0;
}
