/*
 * Keeps a stack of 4 × 4 transforms and runs points through the top one. The stack is a doubly
 * linked list that starts at FBottom, and FCurrent marks the matrix in use; nodes above it stay
 * allocated for the next Push. Matrices are stored by rows with the translation in elements 3, 7
 * and 11. The identity flag may be false for a matrix that happens to be identity, which only
 * costs time, but must not be true for any other, because the point methods then skip the
 * arithmetic.
 */
#include "graphics/engine/kv_matrix3d.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr double Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// m = m × r, full 4 × 4.
void MultiplyRight(double* m, const double* r) {
  // The product is built aside because m is still being read, which also lets r be the same matrix
  // as m.
  double result[16];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[row * 4 + k] * r[k * 4 + col];
      result[row * 4 + col] = sum;
    }
  std::memcpy(m, result, sizeof(result));
}

// The fourth row is ignored and there is no perspective divide, so only affine matrices give right
// results.
void Apply(const double* m, const TPoint3& p, TPoint3& out) {
  const double x = p.X, y = p.Y, z = p.Z;  // p and out may be one point
  out.X = m[0] * x + m[1] * y + m[2] * z + m[3];
  out.Y = m[4] * x + m[5] * y + m[6] * z + m[7];
  out.Z = m[8] * x + m[9] * y + m[10] * z + m[11];
}

}  // namespace

void TkvMatrixNode::SetIdentity() {
  std::memcpy(M, Identity, sizeof(M));
  IsIdentity = true;
}

// FCurrent is initialised from FBottom, so FBottom must be declared before it in the class.
TkvMatrix3D::TkvMatrix3D() : FBottom(new TkvMatrixNode), FCurrent(FBottom) {}

// Takes only the other's current matrix, as a one-level stack; its saved levels and point buffer
// are not copied.
TkvMatrix3D::TkvMatrix3D(const TkvMatrix3D& other) : TkvMatrix3D() {
  std::memcpy(FBottom->M, other.FCurrent->M, sizeof(FBottom->M));
  FBottom->IsIdentity = other.FCurrent->IsIdentity;
}

TkvMatrix3D::~TkvMatrix3D() {
  // Starts at the bottom rather than at FCurrent, so nodes left above by Pop are freed too.
  while (FBottom) {
    TkvMatrixNode* next = FBottom->Next;
    delete FBottom;
    FBottom = next;
  }
}

void TkvMatrix3D::Push() {
  if (!FCurrent->Next) {
    FCurrent->Next = new TkvMatrixNode;
    FCurrent->Next->Prev = FCurrent;
  }
  TkvMatrixNode* next = FCurrent->Next;
  std::memcpy(next->M, FCurrent->M, sizeof(next->M));
  next->IsIdentity = FCurrent->IsIdentity;
  FCurrent = next;
}

void TkvMatrix3D::Pop() {
  // At the bottom level there is nothing to return to, so a surplus Pop changes nothing.
  if (FCurrent->Prev) FCurrent = FCurrent->Prev;
}

void TkvMatrix3D::Reset() {
  FCurrent = FBottom;
  FCurrent->SetIdentity();
}

void TkvMatrix3D::Translate(double x, double y, double z) {
  if (x == 0 && y == 0 && z == 0) return;
  double* m = FCurrent->M;
  // Moves in outer coordinates: the offset is added as it is, untouched by the rotation or scale
  // already in the matrix, unlike in TranslateLocal.
  m[3] += x;
  m[7] += y;
  m[11] += z;
  FCurrent->IsIdentity = false;
}

void TkvMatrix3D::TranslateLocal(double x, double y, double z) {
  if (x == 0 && y == 0 && z == 0) return;
  double* m = FCurrent->M;
  for (int row = 0; row < 4; ++row) m[row * 4 + 3] += m[row * 4] * x + m[row * 4 + 1] * y + m[row * 4 + 2] * z;
  FCurrent->IsIdentity = false;
}

void TkvMatrix3D::Rotate(double angle, double x, double y, double z) {
  if (angle == 0) return;
  const double a = angle * KvDegToRad;
  const double c = std::cos(a), s = std::sin(a), t = 1 - c;
  // The axis must have unit length, since the formula does not normalise it; the angle is in
  // degrees.
  const double r[16] = {c + x * x * t,     x * y * t - z * s, x * z * t + y * s, 0,
                        x * y * t + z * s, c + y * y * t,     y * z * t - x * s, 0,
                        x * z * t - y * s, y * z * t + x * s, c + z * z * t,     0,
                        0,                 0,                 0,                 1};
  MultiplyRight(FCurrent->M, r);
  FCurrent->IsIdentity = false;
}

void TkvMatrix3D::RotatePlanar(double angle, double, double, double z) {
  if (angle == 0 || z == 0) return;
  const double a = angle * KvDegToRad;
  const double c = std::cos(a), s = std::sin(a);
  const double r[16] = {z * c, -z * s, 0, 0, z * s, z * c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  MultiplyRight(FCurrent->M, r);
  FCurrent->IsIdentity = false;
}

void TkvMatrix3D::Scale(double sx, double sy, double sz) {
  if (sx == 1 && sy == 1 && sz == 1) return;
  double* m = FCurrent->M;
  for (int row = 0; row < 4; ++row) {
    m[row * 4] *= sx;
    m[row * 4 + 1] *= sy;
    m[row * 4 + 2] *= sz;
  }
  FCurrent->IsIdentity = false;
}

void TkvMatrix3D::Multiply(const TkvMatrixNode& node) {
  if (FCurrent->IsIdentity && node.IsIdentity) return;
  MultiplyRight(FCurrent->M, node.M);
  FCurrent->IsIdentity = false;
}

// Each step multiplies on the right, so a point meets them in reverse: scale, then Z, Y and X
// rotation, then position. With scale 2, no rotation and position 10, x = 3 becomes 16.
void TkvMatrix3D::MultiplyTransform(const TPoint3& position, const TPoint3& rotation, const TPoint3& scale) {
  TranslateLocal(position.X, position.Y, position.Z);
  Rotate(rotation.X, 1, 0, 0);
  Rotate(rotation.Y, 0, 1, 0);
  Rotate(rotation.Z, 0, 0, 1);
  Scale(scale.X, scale.Y, scale.Z);
}

void TkvMatrix3D::TransformPoint(TPoint3& p) const {
  if (!FCurrent->IsIdentity) Apply(FCurrent->M, p, p);
}

void TkvMatrix3D::TransformPoint(const TPoint3& p, TPoint3& out) const {
  if (FCurrent->IsIdentity)
    out = p;
  else
    Apply(FCurrent->M, p, out);
}

void TkvMatrix3D::TransformPoints(TPoint3* points, int count) const {
  if (FCurrent->IsIdentity || !points) return;
  for (int i = 0; i < count; ++i) Apply(FCurrent->M, points[i], points[i]);
}

void TkvMatrix3D::TransformPoints2(TPoint2* points, int count) const {
  if (!points) return;
  const double* m = FCurrent->M;
  for (int i = 0; i < count; ++i) {
    const double x = points[i].X, y = points[i].Y;
    // Z counts as 0, so the third column drops out.
    points[i].X = m[0] * x + m[1] * y + m[3];
    points[i].Y = m[4] * x + m[5] * y + m[7];
  }
}

void TkvMatrix3D::TransformPointsTo(const TPoint3* source, int count) {
  if (count <= 0 || !source) return;
  TPoint3* buffer = ReservePoints(count);
  if (FCurrent->IsIdentity)
    std::copy(source, source + count, buffer);
  else
    for (int i = 0; i < count; ++i) Apply(FCurrent->M, source[i], buffer[i]);
}

TPoint3* TkvMatrix3D::ReservePoints(int count) {
  count = std::max(count, 0);
  if (FBuffer && FCapacity >= count) return FBuffer.get();
  // Rounds up to the next multiple of 50 above count: 120 gives 150, and 50 gives 100. Growing
  // discards the old points and invalidates pointers returned earlier.
  FCapacity = count / 50 * 50 + 50;
  FBuffer.reset(new TPoint3[size_t(FCapacity)]);
  return FBuffer.get();
}

void TkvMatrix3D::TransformBuffer(int count) {
  if (!FBuffer || FCurrent->IsIdentity) return;
  TransformPoints(FBuffer.get(), std::min(count, FCapacity));
}
