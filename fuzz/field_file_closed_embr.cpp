// Reads arbitrary bytes as the closed-opening entry ("ClosedEmbr.bin") over a drawing with
// two closable openings under fixed ids. The read ignores the entry or sets the door
// symbols of openings it finds; written again and read into a fresh drawing, the symbols
// come back with the same points.

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "models/field/calc/kv_polfiletables.h"
#include "platform/sysutils.h"

#include "field_file_fuzz_map.h"
#include "kv_fuzz_share.h"

namespace fuzz_field_file_closed_embr {

QString Doors(TkvPolEmbrasureTable* table) {
  QStringList texts;
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* opening = static_cast<TkvPolEmbrasure*>(table->GetItem(i));
    texts << kvfuzz::PointsOf(opening->GetDoorSymbol());
  }
  return texts.join('|');
}

}  // namespace fuzz_field_file_closed_embr

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvfuzz;
  using namespace fuzz_field_file_closed_embr;
  RegisterFieldFileClasses();
  const QByteArray entry(reinterpret_cast<const char*>(data), qsizetype(size));
  TFieldFileMap first;
  TkvPolEmbrasureTable* openings = first.Map->GetOpenings();
  const QString name = QStringLiteral("ClosedEmbr.bin");
  try {
    if (TkvPolClosedEmbrFile::Read(openings, entry, name) < -1) abort();
  } catch (const Exception&) {
    return 0;  // a coordinate that is no number or beyond any floor refuses the entry
  }
  if (!InShare(data, size, 4)) return 0;
  TFieldFileMap second;
  if (TkvPolClosedEmbrFile::Read(second.Map->GetOpenings(), TkvPolClosedEmbrFile::Write(openings), name) != 2) abort();
  if (Doors(openings) != Doors(second.Map->GetOpenings())) abort();
  return 0;
}
