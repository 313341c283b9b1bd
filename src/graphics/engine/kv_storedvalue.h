#pragma once
// Coordinates and sizes read from a drawing file, held to what the drawing can draw.

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_geometry.h"
#include "platform/sysutils.h"

#include <cmath>

// GLU's tessellator refuses coordinates beyond 1e150 (its GLU_TESS_MAX_COORD), and the
// product of two such values still fits a double, so lengths, areas and cross products
// of anything that passes stay finite.
constexpr double KvgMaxStoredValue = 1e150;

// A stored coordinate, size or opacity: NaN, an infinity or a larger magnitude is a
// damaged file.
inline double KvgStoredValue(double value) {
  if (!(std::abs(value) <= KvgMaxStoredValue)) throw Exception(QString::fromUtf8(KVG_ERR_READ));
  return value;
}

inline TPoint3 KvgStoredPoint(const TPoint3& p) {
  KvgStoredValue(p.X);
  KvgStoredValue(p.Y);
  KvgStoredValue(p.Z);
  return p;
}
