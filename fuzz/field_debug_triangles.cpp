// Arbitrary bytes as a debug-triangle file of the field model's 3D view: the read gives
// whole groups of A, B and C or raises and leaves nothing; what it gives is bounded and
// compared as the administrator's panel does.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <exception>

#include "models/field/calc/kv_poldebugtriangles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TkvPolDebugTriangles triangles(nullptr);
  try {
    triangles.LoadFromStream(&buffer);
  } catch (const std::exception&) {
    if (triangles.GetVertices().Count() != 0 || triangles.GetA().Count() != 0) std::abort();
    return 0;
  }
  const int groups = triangles.GetA().Count();
  if (triangles.GetB().Count() != groups || triangles.GetC().Count() != groups ||
      triangles.GetVertices().Count() != 9 * groups || size < size_t(4 + 3 * groups * TkvPolDebugTriangles::RecordSize))
    std::abort();
  TkvBounds bounds;
  triangles.AddBounds(bounds);
  if (bounds.Empty != (groups == 0)) std::abort();
  triangles.Compare(0, 3);
  return 0;
}
