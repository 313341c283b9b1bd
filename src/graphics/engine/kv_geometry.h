#pragma once
// The engine's geometry value types. Scene coordinates have y growing upwards
// (the top edge of a rectangle has the larger y); angles are in degrees.
// Plain records copied by value: nothing here throws, locks or refers outside itself.

#include <cmath>

class TkvMatrix3D;

inline constexpr double KvDegToRad = 0.017453292519943295;
inline constexpr double KvRadToDeg = 57.29577951308232;

// Packed 2D point of floats; widens to TPoint2 exactly.
struct TPoint2F {
  float X = 0;
  float Y = 0;

  TPoint2F() = default;
  TPoint2F(float x, float y) : X(x), Y(y) {}
};

struct TPoint2 {
  double X = 0;
  double Y = 0;

  TPoint2() = default;
  TPoint2(double x, double y) : X(x), Y(y) {}
  TPoint2(const TPoint2F& p) : X(p.X), Y(p.Y) {}

  void Clear() { X = Y = 0; }
  // Strictly inside the tolerance: a tolerance of 0 never matches.
  bool SameValue(const TPoint2& other, double tolerance) const {
    return std::fabs(X - other.X) < tolerance && std::fabs(Y - other.Y) < tolerance;
  }
  double Length() const {
    const double s = X * X + Y * Y;
    return s == 0 ? 0.0 : std::sqrt(s);
  }
  void Normalize();
  // Turned 90 degrees counter-clockwise.
  TPoint2 Perpendicular() const { return {-Y, X}; }
  void MinWith(const TPoint2& other) {
    if (other.X < X) X = other.X;
    if (other.Y < Y) Y = other.Y;
  }
  void MaxWith(const TPoint2& other) {
    if (other.X > X) X = other.X;
    if (other.Y > Y) Y = other.Y;
  }
  double Dot(const TPoint2& other) const { return X * other.X + Y * other.Y; }

  TPoint2& operator*=(double k) {
    X *= k;
    Y *= k;
    return *this;
  }
  TPoint2& operator/=(double k) {
    X /= k;
    Y /= k;
    return *this;
  }
};

inline TPoint2 operator+(const TPoint2& a, const TPoint2& b) { return {a.X + b.X, a.Y + b.Y}; }
inline TPoint2 operator-(const TPoint2& a, const TPoint2& b) { return {a.X - b.X, a.Y - b.Y}; }
inline TPoint2 operator-(const TPoint2& a) { return {-a.X, -a.Y}; }
inline TPoint2 operator*(const TPoint2& a, double k) { return {a.X * k, a.Y * k}; }
inline TPoint2 operator/(const TPoint2& a, double k) { return {a.X / k, a.Y / k}; }
inline bool operator==(const TPoint2& a, const TPoint2& b) { return a.X == b.X && a.Y == b.Y; }
inline bool operator!=(const TPoint2& a, const TPoint2& b) { return !(a == b); }

struct TPoint3 {
  double X = 0;
  double Y = 0;
  double Z = 0;

  TPoint3() = default;
  TPoint3(double x, double y, double z) : X(x), Y(y), Z(z) {}
  explicit TPoint3(const TPoint2& p) : X(p.X), Y(p.Y), Z(0) {}

  void Clear() { X = Y = Z = 0; }
  bool SameValue(const TPoint3& other, double tolerance) const {
    return std::fabs(X - other.X) < tolerance && std::fabs(Y - other.Y) < tolerance &&
           std::fabs(Z - other.Z) < tolerance;
  }
  bool IsZero() const { return X == 0 && Y == 0 && Z == 0; }
  void Abs() {
    X = std::fabs(X);
    Y = std::fabs(Y);
    Z = std::fabs(Z);
  }
  double LengthSquared() const { return X * X + Y * Y + Z * Z; }
  double Length() const { return std::sqrt(LengthSquared()); }
  double DistanceTo(const TPoint3& other) const;
  // Leaves the zero vector and unit vectors untouched.
  void Normalize();
  double Dot(const TPoint3& other) const { return X * other.X + Y * other.Y + Z * other.Z; }
  // Self becomes a × b (a and b may be self).
  TPoint3& Cross(const TPoint3& a, const TPoint3& b);

  // Turn from a to b seen in the xy plane, 0 up to 360 degrees.
  static double AngleBetween(const TPoint3& a, const TPoint3& b);
  // Direction of the vector from the x axis.
  double Angle() const;
  // Direction from self to other.
  double AngleTo(const TPoint3& other) const;
  // The point at distance from `from` towards `to`; `to` when the two coincide.
  static TPoint3 PointTowards(const TPoint3& from, const TPoint3& to, double distance);

  void MinWith(const TPoint3& other) {
    if (other.X < X) X = other.X;
    if (other.Y < Y) Y = other.Y;
    if (other.Z < Z) Z = other.Z;
  }
  void MaxWith(const TPoint3& other) {
    if (other.X > X) X = other.X;
    if (other.Y > Y) Y = other.Y;
    if (other.Z > Z) Z = other.Z;
  }

  // Rotation about the z axis; Z is kept.
  void RotateXY(double sine, double cosine) {
    const double x = X * cosine - Y * sine;
    Y = X * sine + Y * cosine;
    X = x;
  }
  // The axis is accepted for the callers' sake: the rotation is always about z.
  void RotateXY(double angle, const TPoint3& axis = TPoint3(0, 0, 1));
  void RotateXYAround(const TPoint3& centre, double angle, const TPoint3& axis = TPoint3(0, 0, 1));

  TPoint3& operator+=(const TPoint3& p) {
    X += p.X;
    Y += p.Y;
    Z += p.Z;
    return *this;
  }
  TPoint3& operator-=(const TPoint3& p) {
    X -= p.X;
    Y -= p.Y;
    Z -= p.Z;
    return *this;
  }
  // The same number to every coordinate.
  TPoint3& operator+=(double d) {
    X += d;
    Y += d;
    Z += d;
    return *this;
  }
  TPoint3& operator-=(double d) {
    X -= d;
    Y -= d;
    Z -= d;
    return *this;
  }
  TPoint3& operator*=(double k) {
    X *= k;
    Y *= k;
    Z *= k;
    return *this;
  }
};

inline TPoint3 operator+(const TPoint3& a, const TPoint3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
inline TPoint3 operator-(const TPoint3& a, const TPoint3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
inline TPoint3 operator-(const TPoint3& a) { return {-a.X, -a.Y, -a.Z}; }
inline TPoint3 operator*(const TPoint3& a, double k) { return {a.X * k, a.Y * k, a.Z * k}; }
inline TPoint3 operator/(const TPoint3& a, double k) { return {a.X / k, a.Y / k, a.Z / k}; }
inline bool operator==(const TPoint3& a, const TPoint3& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }
inline bool operator!=(const TPoint3& a, const TPoint3& b) { return !(a == b); }

struct TSegment3 {
  TPoint3 P1;
  TPoint3 P2;

  TSegment3() = default;
  TSegment3(double x1, double y1, double x2, double y2) : P1(x1, y1, 0), P2(x2, y2, 0) {}
  TSegment3(const TPoint3& p1, const TPoint3& p2) : P1(p1), P2(p2) {}

  // Moves each end to distance d from the other end, away from it: with a large d
  // (100000) the segment stands for its whole line before lines are intersected.
  void Extend(double d);
};

// Normalized when X1 <= X2 and Y1 >= Y2: (X1, Y1) is the top-left corner.
struct TRect2 {
  double X1 = 0;
  double Y1 = 0;
  double X2 = 0;
  double Y2 = 0;

  TRect2() = default;
  TRect2(double x1, double y1, double x2, double y2) : X1(x1), Y1(y1), X2(x2), Y2(y2) {}
  TRect2(const TPoint3& p, const TPoint3& q) : X1(p.X), Y1(p.Y), X2(q.X), Y2(q.Y) {}

  void Normalize();
  TRect2 Normalized() const {
    TRect2 r = *this;
    r.Normalize();
    return r;
  }
  double Width() const { return std::fabs(X2 - X1); }
  double Height() const { return std::fabs(Y2 - Y1); }
  TPoint2 Center() const;
  // Takes the corners as they are: a rectangle with Y1 < Y2 contains nothing.
  bool Contains(double x, double y) const { return X1 <= x && x <= X2 && Y2 <= y && y <= Y1; }
  bool Contains(const TPoint3& p) const { return Contains(p.X, p.Y); }
  // Both rectangles normalized; edges may touch.
  bool Contains(const TRect2& other) const;
  // Cohen-Sutherland region of (x, y) against the normalized rectangle:
  // 8 above, 4 below, 2 right, 1 left.
  int OutCode(double x, double y) const;
  int OutCode(const TPoint3& p) const { return OutCode(p.X, p.Y); }
  // In x and y; ends and edges included.
  bool IntersectsSegment(const TPoint3& p, const TPoint3& q) const;
};

inline bool operator==(const TRect2& a, const TRect2& b) {
  return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2;
}
inline bool operator!=(const TRect2& a, const TRect2& b) { return !(a == b); }

struct TSize2 {
  double CX = 0;
  double CY = 0;

  TSize2() = default;
  TSize2(double cx, double cy) : CX(cx), CY(cy) {}

  bool IsZero() const { return CX == 0 && CY == 0; }
};

inline TSize2 operator/(const TSize2& s, double k) { return {s.CX / k, s.CY / k}; }

// Axis-aligned box. A computed box with both corners exactly at the origin counts
// as empty (UpdateEmpty), so an object whose only point is the origin has no bounds.
struct TkvBounds {
  TPoint3 Min;
  TPoint3 Max;
  bool Empty = true;

  void Clear() {
    Min.Clear();
    Max.Clear();
    Empty = true;
  }
  void Add(const TPoint3& p);
  // z is not touched, except that the first point of an empty box sets it to 0.
  void AddPoints2(const TPoint2* points, int count);
  // As AddPoints2, but the z of an empty box is kept.
  void AddPoints2F(const TPoint2F* points, int count);
  // The box around all eight transformed corners.
  void Transform(const TkvMatrix3D& matrix);
  void UpdateEmpty() { Empty = Min.IsZero() && Max.IsZero(); }
  void Union(const TkvBounds& other);
  bool Contains(const TkvBounds& other) const;
  // Touching boxes intersect.
  bool Intersects(const TkvBounds& other) const { return Intersects(other, 0); }
  bool Intersects2D(const TkvBounds& other) const;
  // Other widened by the tolerance on every side.
  bool Intersects(const TkvBounds& other, double tolerance) const;
  double Width() const { return Max.X - Min.X; }
  double Height() const { return Max.Y - Min.Y; }
  double Depth() const { return Max.Z - Min.Z; }
  TPoint3 Center() const { return Min + TPoint3(Width(), Height(), Depth()) / 2; }
};

struct TkvQuaternion {
  float X = 0;
  float Y = 0;
  float Z = 0;
  float W = 1;

  void Set(float x, float y, float z, float w) {
    X = x;
    Y = y;
    Z = z;
    W = w;
  }
  // 16 floats in OpenGL (column-major) order; not normalized first.
  void ToMatrix(float* out) const;
};

// Scale from window pixels to the unit range of the 3D views' mouse trackball.
struct TkvArcBall {
  float AdjustWidth = 0;
  float AdjustHeight = 0;
  TPoint3 StartVector;
  TPoint3 EndVector;

  TkvArcBall() { SetBounds(1, 1); }

  void SetBounds(float width, float height);
};
