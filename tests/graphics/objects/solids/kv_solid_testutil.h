#pragma once
// Meshes for the solid tests and the bench: closed boxes with gridded faces.

#include "graphics/engine/kv_geometryutils.h"
#include "graphics/objects/solids/kv_object3d.h"

namespace kvsolidtest {

// Adds the closed box [lo, hi] with outward faces, each face an n x m grid
// (nx, ny, nz cells along x, y, z): 4 (nx ny + ny nz + nx nz) triangles.
inline void AddBox(TkvObject3D& o, const TPoint3& lo, const TPoint3& hi, int nx = 1, int ny = 1, int nz = 1) {
  auto at = [&](double u, double v, double w) {
    return TPoint3(lo.X + (hi.X - lo.X) * u, lo.Y + (hi.Y - lo.Y) * v, lo.Z + (hi.Z - lo.Z) * w);
  };
  // one face: origin corner, two in-face axes (u, v) chosen so that u x v points outwards
  auto face = [&](auto point, int nu, int nv) {
    for (int i = 0; i < nu; ++i)
      for (int j = 0; j < nv; ++j) {
        const double u0 = double(i) / nu, u1 = double(i + 1) / nu;
        const double v0 = double(j) / nv, v1 = double(j + 1) / nv;
        TkvVertex* a = o.AddVertex(point(u0, v0), 0, kvsUnknown);
        TkvVertex* b = o.AddVertex(point(u1, v0), 0, kvsUnknown);
        TkvVertex* c = o.AddVertex(point(u1, v1), 0, kvsUnknown);
        TkvVertex* d = o.AddVertex(point(u0, v1), 0, kvsUnknown);
        o.AddTriangle(a, b, c, 0);
        o.AddTriangle(a, c, d, 0);
      }
  };
  face([&](double u, double v) { return at(u, v, 1); }, nx, ny);  // +z
  face([&](double u, double v) { return at(v, u, 0); }, ny, nx);  // -z
  face([&](double u, double v) { return at(1, u, v); }, ny, nz);  // +x
  face([&](double u, double v) { return at(0, v, u); }, nz, ny);  // -x
  face([&](double u, double v) { return at(v, 1, u); }, nz, nx);  // +y
  face([&](double u, double v) { return at(u, 0, v); }, nx, nz);  // -y
  o.UpdateBounds();
}

inline double MeshArea(const TkvObject3D& o) {
  double area = 0;
  for (TkvTriangle* t : o.Triangles().Items())
    area += TriangleArea(t->V1()->GetPoint(), t->V2()->GetPoint(), t->V3()->GetPoint());
  return area;
}

inline std::vector<qint32> Statuses(const TkvObject3D& o) {
  std::vector<qint32> s;
  for (TkvTriangle* t : o.Triangles().Items()) s.push_back(t->Status);
  return s;
}

}  // namespace kvsolidtest
