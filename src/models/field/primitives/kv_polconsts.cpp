/*
 * Holds two constant tables, one describing the kinds of drawing objects and one the colours of
 * the triangle types, and answers look-ups in them. A kind is used directly as an index into its
 * table, while keys and triangle types are searched for row by row. The look-ups hand out pointers
 * and spans into the tables, which callers may read but do not own.
 */
#include "models/field/primitives/kv_polconsts.h"

#include <array>

#include "platform/sysutils.h"

namespace {

// Made on first use: the texts must not depend on the order of static construction.
const std::array<TkvPolKindInfo, kvPolKindCount>& PolKindTable() {
  // Rows must stay in the order of TkvPolKind, because KvPolKindInfo indexes by the enum value:
  // RemVolume is 3 and has to be the fourth row.
  static const std::array<TkvPolKindInfo, kvPolKindCount> table = {{
      {TkvPolKind::Room, QStringLiteral("PolRoom"), QStringLiteral("Помещение"), pkfRoom, pltRoom, false},
      {TkvPolKind::Embrasure, QStringLiteral("PolEmbrasure"), QStringLiteral("Проём"), pkfEmbrasure, pltEmbrasure, false},
      {TkvPolKind::Door, QStringLiteral("PolDoor"), QStringLiteral("Дверь"), 0, pltNone, false},
      {TkvPolKind::RemVolume, QStringLiteral("PolRemVolume"), QStringLiteral("Удалённый объём"), pkfRemVolume,
       pltRemVolume, false},
      {TkvPolKind::Plot, QStringLiteral("PolPlot"), QStringLiteral("Участок замера"), pkfPlot, pltPlot, false},
      {TkvPolKind::FirePlane, QStringLiteral("PolFirePlane"), QStringLiteral("Плоскость пожара"), pkfFirePlane,
       pltNone, false},
      {TkvPolKind::VentHoriz, QStringLiteral("PolVentHoriz"), QStringLiteral("Горизонтальная вентиляция"),
       pkfVentilation, pltVentilation, false},
      {TkvPolKind::VentVert, QStringLiteral("PolVentVert"), QStringLiteral("Вертикальная вентиляция"),
       pkfVentilation, pltVentilation, true},
      {TkvPolKind::Sensor, QStringLiteral("PolSensor"), QStringLiteral("Извещатель"), pkfSensor, pltNone, false},
      {TkvPolKind::WallHoriz, QStringLiteral("PolWallHoriz"), QStringLiteral("Горизонтальная стена"), pkfWall,
       pltWall, false},
      {TkvPolKind::WallVert, QStringLiteral("PolWallVert"), QStringLiteral("Вертикальная стена"), pkfWall, pltWall,
       true},
  }};
  return table;
}

// Colours have blue in the high byte, so 0xFF0000 is blue and 0x0000FF is red. Rows are found by
// their type, not by their position.
constexpr std::array<TkvPolTriangleTypeInfo, 9> kPolTriangleTypes = {{
    {pttMixed, 0x00FFFF, 150, false},
    {pttAperture, 0x00FF00, 30, false},
    {pttPlot, 0xFF0000, 70, false},
    {pttSurface, 0xC0C0C0, 70, false},
    {pttOutside, 0x008000, 70, false},
    {pttFirePlane, 0x0000FF, 70, false},
    {pttWindowMembrane, 0x008000, 200, true},
    {pttVentilation, 0xFF9B9B, 70, false},
    {pttDoorMembrane, 0xC0C0C0, 200, true},
}};

}  // namespace

std::span<const TkvPolKindInfo> KvPolKinds() { return PolKindTable(); }

const TkvPolKindInfo* KvPolKindInfo(TkvPolKind kind) {
  const int index = static_cast<int>(kind);
  // None is -1 and fails the first test; a number cast from outside the enum, such as 11, fails
  // the second.
  if (index < 0 || index >= kvPolKindCount)
    return nullptr;
  return &PolKindTable()[index];
}

TkvPolKind KvPolKindByKey(const QString& key) {
  for (const TkvPolKindInfo& info : PolKindTable()) {
    if (info.Key.compare(key, Qt::CaseInsensitive) == 0)
      return info.Kind;
  }
  // An empty key ends here as well, since every row has a key.
  return TkvPolKind::None;
}

QString KvPolKindKey(TkvPolKind kind) {
  const TkvPolKindInfo* info = KvPolKindInfo(kind);
  return info ? info->Key : QString();
}

QString KvPolKindCaption(TkvPolKind kind) {
  const TkvPolKindInfo* info = KvPolKindInfo(kind);
  return info ? info->Caption : QString();
}

std::span<const TkvPolTriangleTypeInfo> KvPolTriangleTypes() { return kPolTriangleTypes; }

const TkvPolTriangleTypeInfo* GetTriangleTypeInfo(int32_t type, bool raiseIfMissing) {
  // A search rather than an index, because the codes start at -2 and skip 5.
  for (const TkvPolTriangleTypeInfo& info : kPolTriangleTypes) {
    if (info.Type == type)
      return &info;
  }
  // Reached for pttMerged, which has no row, and for unknown codes.
  if (raiseIfMissing)
    throw Exception(QStringLiteral("Не удалось получить информацию о типе треугольника ") + QString::number(type));
  return nullptr;
}
