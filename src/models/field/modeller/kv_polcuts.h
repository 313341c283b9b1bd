#pragma once
// The cuts of a solid mesh by another (subtraction of a removed volume, clipping by a room,
// the cuts where an opening meets a room), its faces for the database, and merging back the
// triangles cuts have split, keeping the mesh's flags and reference triangle count current.
// Changes the solid and the other mesh it is given (statuses; Subtract also its mesh): the
// caller passes a copy of its own as the other.

#include "models/field/modeller/kv_polsolidmesh.h"

#include <functional>
#include <initializer_list>

class TkvPolSolidCutter {
public:
  explicit TkvPolSolidCutter(TkvPolSolidMesh& solid) : FSolid(solid) {}

  // False when nothing overlaps or nothing was split; then only statuses changed.
  bool Intersect(TkvObject3D* other, bool splitSelf, bool splitOther, bool classifySelf, bool classifyOther);
  // Keeps what lies outside other, closed by other's inside part turned round.
  void Subtract(TkvPolSolidMesh& other);
  // Keeps what lies inside volume or on its surface; setLevel puts every vertex at level.
  void ClipByVolume(TkvPolSolidMesh& volume, bool setLevel, double level);
  // This solid a room, opening a copy of an opening's volume: marks the room's aperture.
  bool CutOpening(TkvPolSolidMesh& opening);
  // This solid an opening, room a copy of a room's volume: marks the opening's aperture.
  bool CutRoom(TkvPolSolidMesh& room);
  void RemoveApertureTriangles();

  void DeleteTrianglesOfType(qint32 type);
  void KeepTrianglesWithStatus(std::initializer_list<qint32> statuses);
  // New split (not primary) triangles at the positions of list's triangles of status.
  void AddTrianglesOfStatus(const TkvTriangleList& list, qint32 status, bool reverse);

  void BuildFaces();
  void UpdateFaces();
  // Frees triangles that no face holds and vertices nothing uses.
  void PurgeUnreferenced();

  // Merges once the triangle count has reached five times the count of the last check.
  void CheckOptimize();
  void MergeTriangles();

private:
  void DeleteTrianglesWhere(const std::function<bool(const TkvTriangle*)>& drop);

  TkvPolSolidMesh& FSolid;
};
