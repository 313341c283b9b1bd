// Runs arbitrary text as the 3D model script on a fixed prism, then triangulates and
// exports the model. The script never raises and never leaves a coordinate non-finite;
// triangulation may refuse a model (a coordinate GLU cannot take) with an exception, but
// whatever is exported indexes only exported points.

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_points.h"
#include "graphics/objects/solids/kv_model3d.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString script = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  TkvPoints outline;
  for (const TPoint3& p : {TPoint3(0, 0, 0), TPoint3(4, 0, 0), TPoint3(4, 3, 0), TPoint3(2, 5, 0), TPoint3(0, 3, 0)})
    outline.AddPoint(p);
  TkvObject3dModel model;
  model.BuildPrism(&outline, 3);
  try {
    model.RunScript(script);
  } catch (...) {
    abort();
  }
  for (int i = 0; i < model.VertexTable()->Count(); ++i) {
    const TPoint3 p = model.VertexTable()->Get(i)->GetPoint();
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) abort();
  }
  try {
    model.Triangulate();
  } catch (const Exception&) {
    // refused as a whole: the faces keep their former triangles
  }
  TkvArray<TPoint3> points;
  TkvArray<quint16> indices;
  try {
    model.ExportMesh(points, indices);
  } catch (const Exception&) {
    if (model.VertexTable()->Count() <= TkvObject3dModel::MaxExportVertices) abort();
    return 0;
  }
  if (points.GetCount() != model.VertexTable()->Count() || indices.GetCount() % 3 != 0) abort();
  for (int i = 0; i < indices.GetCount(); ++i)
    if (indices[i] >= points.GetCount()) abort();
  return 0;
}
