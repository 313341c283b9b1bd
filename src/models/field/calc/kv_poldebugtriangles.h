#pragma once
// Debug geometry of the field model's 3D view: three triangle sets read from a file (the
// modeller's developers compare them: A green, B blue, C red) and shapes the administrator
// adds point by point.

#include "graphics/engine/kv_geometry.h"
#include "graphics/objects/solids/kv_solidprims.h"

#include <QString>

#include <vector>

class QIODevice;
class TkvGraphicObject;
class TkvScene;

// One shape of the debug display: an OpenGL primitive over its points.
struct TkvPolDbgPrimitive {
  // kvpPoints .. kvpPolygon.
  qint32 Mode = 0;
  quint32 Color = 0;
  // Point size for points, else line width.
  float Size = 1.0f;
  std::vector<TPoint3> Points;
};

// The file: a little-endian 32-bit triangle count, then that many triangles of three
// points, each point three little-endian doubles. Triangles go in turn to A, B and C (a
// count that is no multiple of 3 leaves the last ones out); the count must match the
// bytes that follow it exactly.
class TkvPolDebugTriangles {
public:
  // Bytes of one triangle in the file.
  static constexpr int RecordSize = 3 * 3 * int(sizeof(double));

  // owner: told when a file is loaded; may be null.
  explicit TkvPolDebugTriangles(TkvGraphicObject* owner);
  ~TkvPolDebugTriangles();
  TkvPolDebugTriangles(const TkvPolDebugTriangles&) = delete;
  TkvPolDebugTriangles& operator=(const TkvPolDebugTriangles&) = delete;

  TkvGraphicObject* GetOwner() const { return FOwner; }
  bool Visible = true;
  double ScaleX = 1.0;
  double ScaleY = 1.0;
  double ScaleZ = 1.0;

  const TkvTriangleList& GetA() const { return FA; }
  const TkvTriangleList& GetB() const { return FB; }
  const TkvTriangleList& GetC() const { return FC; }
  const TkvVertexList& GetVertices() const { return FVertices; }

  void Clear();
  // Raises "Файл треугольников содержит ошибки" for a file its count does not fit (or with
  // a coordinate that is no finite number); any failure leaves the lists empty. The owner
  // signals a change and is redrawn.
  void LoadFromFile(const QString& fileName);
  // As LoadFromFile, from the device's current position to its end; the owner is not told.
  void LoadFromStream(QIODevice* stream);
  // Scaled by the factors: A, B and C, each triangle filled and then outlined.
  void Draw(TkvScene* scene);
  // Every vertex, unscaled.
  void AddBounds(TkvBounds& bounds) const;
  // For each index from first to last (negative: A's last) the index's triangle of A split
  // by that of B; nothing is kept.
  void Compare(int first, int last);

private:
  TkvGraphicObject* FOwner;
  TkvVertexList FVertices;
  TkvTriangleList FA;
  TkvTriangleList FB;
  TkvTriangleList FC;
};
