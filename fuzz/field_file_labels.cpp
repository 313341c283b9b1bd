// Reads arbitrary bytes as the label entry of a room table ("Rooms.Labels.bin") over a
// drawing of three rooms with fixed ids. The read ignores the entry or places the labels of
// rows it finds; the placed labels written again and read into a fresh drawing come back
// at the same places.

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "models/field/calc/kv_polfiletables.h"
#include "platform/sysutils.h"

#include "field_file_fuzz_map.h"
#include "kv_fuzz_share.h"

namespace fuzz_field_file_labels {

QString Placed(TkvTable* table) {
  QStringList texts;
  for (int i = 0; i < table->GetCount(); ++i) {
    TkvPolText* label = kvfuzz::LabelOf(table->GetItem(i));
    if (!label || label->GetFollowsObject()) {
      texts << QStringLiteral("-");
      continue;
    }
    const TPoint3 p = label->NeedPosition()->GetPoint();
    texts << QString::number(p.X, 'g', 17) + ',' + QString::number(p.Y, 'g', 17) + ',' + QString::number(p.Z, 'g', 17);
  }
  return texts.join(';');
}

}  // namespace fuzz_field_file_labels

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvfuzz;
  using namespace fuzz_field_file_labels;
  RegisterFieldFileClasses();
  const QByteArray entry(reinterpret_cast<const char*>(data), qsizetype(size));
  TFieldFileMap first;
  TkvPolRoomTable* rooms = first.Map->GetRooms();
  const QString name = QStringLiteral("Rooms.Labels.bin");
  try {
    if (TkvPolFileTableLabels::Read(rooms, entry, name) < -1) abort();
  } catch (const Exception&) {
    return 0;  // a coordinate that is no number or beyond any floor refuses the entry
  }
  if (!InShare(data, size, 4)) return 0;
  TFieldFileMap second;
  const QByteArray again = TkvPolFileTableLabels::Write(rooms);
  if (!again.isEmpty() && TkvPolFileTableLabels::Read(second.Map->GetRooms(), again, name) < 1) abort();
  if (Placed(rooms) != Placed(second.Map->GetRooms())) abort();
  return 0;
}
