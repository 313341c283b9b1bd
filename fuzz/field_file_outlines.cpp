// Reads arbitrary bytes as the outline entry of a room table ("Rooms.Vertices2D.bin") over a
// drawing of three rooms with fixed ids. Whatever the bytes, the read ignores the entry or
// sets outlines of rows it finds; no count or length is trusted before the bytes are there.
// What the rooms hold afterwards is written again and read into a fresh drawing: the same
// outlines come back.

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "models/field/calc/kv_polfiletables.h"
#include "platform/sysutils.h"

#include "field_file_fuzz_map.h"
#include "kv_fuzz_share.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvfuzz;
  RegisterFieldFileClasses();
  const QByteArray entry(reinterpret_cast<const char*>(data), qsizetype(size));
  TFieldFileMap first;
  TkvPolRoomTable* rooms = first.Map->GetRooms();
  const QString name = QStringLiteral("Rooms.Vertices2D.bin");
  try {
    if (TkvPolFileTableVertices::Read(rooms, entry, name) < -1) abort();
  } catch (const Exception&) {
    return 0;  // a coordinate that is no number or beyond any floor refuses the entry
  }
  if (!InShare(data, size, 4)) return 0;
  TFieldFileMap second;
  TkvPolRoomTable* copies = second.Map->GetRooms();
  if (TkvPolFileTableVertices::Read(copies, TkvPolFileTableVertices::Write(rooms), name) != rooms->GetCount()) abort();
  for (int i = 0; i < rooms->GetCount(); ++i)
    if (PointsOf(static_cast<TkvDBGItem*>(rooms->GetItem(i))->CurrentGraphic()) !=
        PointsOf(static_cast<TkvDBGItem*>(copies->GetItem(i))->CurrentGraphic()))
      abort();
  return 0;
}
