// Arbitrary bytes through the binary COPY reader, read from memory as from a file, and
// every field through every accessor.

#include <cstddef>
#include <cstdint>

#include "core/kv_guid.h"
#include "db/kv_pqbinaryreader.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TpqBinaryReader reader;
  reader.StartBuffer(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  int tuples = 0;
  while (reader.Next() && ++tuples < 100000) {
    const TpqFieldSet& fields = reader.Fields();
    for (int i = 0; i < fields.Count(); ++i) {
      const TpqField& f = fields[i];
      try {
        (void)f.AsInteger();
      } catch (const Exception&) {
      }
      try {
        (void)f.AsInt64();
      } catch (const Exception&) {
      }
      try {
        (void)f.AsDouble();
      } catch (const Exception&) {
      }
      try {
        TGUID g;
        (void)f.AsGUID(g);
      } catch (const Exception&) {
      }
      (void)f.AsString();
    }
  }
  return 0;
}
