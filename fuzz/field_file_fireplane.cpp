// Reads arbitrary bytes as the fire-plane entry ("FirePlane.bin") over a drawing of three
// rooms. The read refuses a coordinate that is no number, makes no plane, or one with every stored point that is the drawing's
// plane and bound to the room named; a cut outline leaves none. A plane made is written
// again and read into a fresh drawing with the same outline and fire point.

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
  const QString room = FieldFileId(2);
  const QString name = QStringLiteral("FirePlane.bin");
  TkvPolFirePlane* plane = nullptr;
  try {
    plane = TkvPolFirePlaneFile::Read(first.Map.get(), entry, name, QStringLiteral("v"), room);
  } catch (const Exception&) {
    // a coordinate that is no number or beyond any floor refuses the entry, making nothing
    if (first.Map->GetFirePlane()) abort();
    return 0;
  }
  if (plane != first.Map->GetFirePlane()) abort();
  if (!plane) return 0;
  TkvGraphicObject* graphic = plane->CurrentGraphic();
  if (!graphic || !graphic->HasPoints() || graphic->GetPoints()->GetCount() == 0) abort();
  if (!plane->GetRoom() || plane->GetRoom()->GetID() != room) abort();
  if (!InShare(data, size, 4)) return 0;
  TFieldFileMap second;
  TkvPolFirePlane* copy =
      TkvPolFirePlaneFile::Read(second.Map.get(), TkvPolFirePlaneFile::Write(plane), name, QStringLiteral("v"), room);
  if (!copy || PointsOf(copy->CurrentGraphic()) != PointsOf(graphic)) abort();
  return 0;
}
