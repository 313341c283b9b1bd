#pragma once
// Meshes for the modeller's tests: boxes, flat grids and loose split triangles on a solid
// mesh, and the measures the tests compare (enclosed volume, area).

#include "models/field/modeller/kv_polsolidmesh.h"

#include <cmath>

// A closed box with outward normals, two primary triangles a side.
inline void KvTestBox(TkvPolSolidMesh& mesh, const TPoint3& lo, const TPoint3& hi) {
  TkvArray<TPoint3> points;
  for (int i = 0; i < 8; ++i) points.Add({i & 1 ? hi.X : lo.X, i & 2 ? hi.Y : lo.Y, i & 4 ? hi.Z : lo.Z});
  static const quint32 sides[] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                  2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  TkvArray<quint32> indices;
  for (quint32 index : sides) indices.Add(index);
  mesh.BuildFromArrays(points, indices);
}

// n by n unit squares at height z facing up, two primary triangles each.
inline void KvTestGrid(TkvPolSolidMesh& mesh, int n, double z = 0) {
  TkvArray<TPoint3> points;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) points.Add({double(x), double(y), z});
  TkvArray<quint32> indices;
  const auto at = [n](int x, int y) { return quint32(y * (n + 1) + x); };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      for (quint32 index : {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)})
        indices.Add(index);
    }
  }
  mesh.BuildFromArrays(points, indices);
}

// A triangle as splitting leaves it: not primary, vertices shared by position.
inline TkvModTriangle* KvTestSplitTriangle(TkvPolSolidMesh& mesh, const TPoint3& a, const TPoint3& b,
                                           const TPoint3& c) {
  TkvVertex* v[3];
  const TPoint3 points[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    v[k] = mesh.Vertices().FindByPosition(points[k]);
    if (!v[k]) {
      v[k] = new TkvModVertex;
      mesh.Vertices().AddAt(v[k], points[k]);
    }
  }
  auto* t = new TkvModTriangle;
  mesh.Triangles().AddTriangle(t, v[0], v[1], v[2]);
  return t;
}

// Positive for a closed mesh with outward normals.
inline double KvTestVolume(const TkvTriangleList& triangles) {
  double sum = 0;
  for (TkvTriangle* t : triangles.Items()) {
    const TPoint3 a = t->V1()->GetPoint(), b = t->V2()->GetPoint(), c = t->V3()->GetPoint();
    sum += a.X * (b.Y * c.Z - b.Z * c.Y) - a.Y * (b.X * c.Z - b.Z * c.X) + a.Z * (b.X * c.Y - b.Y * c.X);
  }
  return sum / 6;
}

inline double KvTestArea(TkvTriangle* t) {
  const TPoint3 a = t->V1()->GetPoint(), b = t->V2()->GetPoint(), c = t->V3()->GetPoint();
  TPoint3 n;
  n.Cross({b.X - a.X, b.Y - a.Y, b.Z - a.Z}, {c.X - a.X, c.Y - a.Y, c.Z - a.Z});
  return n.Length() / 2;
}
