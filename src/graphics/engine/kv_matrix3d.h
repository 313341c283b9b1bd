#pragma once
// 3D transformation matrix with its own matrix stack and a point buffer. Drawing,
// bounds and export push and pop once per object and transform whole point lists,
// so popped nodes are kept for the next push and the buffer grows in steps of 50
// points: memory is taken only while the deepest nesting or longest list grows.

#include "graphics/engine/kv_geometry.h"

#include <memory>

// Row-major: x' = M0·x + M1·y + M2·z + M3, y' = M4·x + ... + M7, z' = M8·x + ... + M11.
// The last row takes part in products but is never applied to points.
struct TkvMatrixNode {
  TkvMatrixNode* Prev = nullptr;
  TkvMatrixNode* Next = nullptr;  // kept after a pop for the next push
  bool IsIdentity = true;
  double M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  void SetIdentity();
};

// Composition: Rotate, RotatePlanar, Scale, Multiply and TranslateLocal multiply on
// the right (the new transform applies to points first), as the scene's matrix
// does. Translate instead adds to the translation column, that is it translates in
// the frame outside the current matrix; its callers rely on that.
class TkvMatrix3D {
public:
  TkvMatrix3D();
  // One node with other's current matrix; neither its stack nor its buffer.
  TkvMatrix3D(const TkvMatrix3D& other);
  TkvMatrix3D& operator=(const TkvMatrix3D&) = delete;
  ~TkvMatrix3D();

  bool IsIdentity() const { return FCurrent->IsIdentity; }
  const TkvMatrixNode& Current() const { return *FCurrent; }

  void Push();
  // Nothing at the bottom of the stack.
  void Pop();
  // Back to the bottom node, set to the identity.
  void Reset();

  void Translate(double x, double y, double z);
  void TranslateLocal(double x, double y, double z);
  // About the axis (x, y, z), used as given (not normalized).
  void Rotate(double angle, double x, double y, double z);
  // About z only, scaled by z; x and y are ignored.
  void RotatePlanar(double angle, double x, double y, double z);
  void Scale(double sx, double sy, double sz);
  void Multiply(const TkvMatrixNode& node);
  // An object's own transform in the order the scene draws it: translate, rotate
  // about x, y, then z (degrees), scale. Unlike a Translate-based composition it
  // nests inside a parent's transform and keeps a non-uniform scale on the
  // object's own axes, so bounds and hit tests match what is drawn.
  void MultiplyTransform(const TPoint3& position, const TPoint3& rotation, const TPoint3& scale);

  void TransformPoint(TPoint3& p) const;
  void TransformPoint(const TPoint3& p, TPoint3& out) const;
  void TransformPoints(TPoint3* points, int count) const;
  // z taken as 0 and not written.
  void TransformPoints2(TPoint2* points, int count) const;
  // Transformed copies of source into the point buffer.
  void TransformPointsTo(const TPoint3* source, int count);

  // The point buffer with room for at least count points. A grown buffer is new
  // and does not keep the old points.
  TPoint3* ReservePoints(int count);
  // The first count buffered points in place (no more than the buffer holds).
  void TransformBuffer(int count);
  TPoint3* Buffer() const { return FBuffer.get(); }
  int Capacity() const { return FCapacity; }

private:
  TkvMatrixNode* FBottom;
  TkvMatrixNode* FCurrent;
  int FCapacity = 0;
  std::unique_ptr<TPoint3[]> FBuffer;
};
