#pragma once
// Indexed geometry a scene draws in one call. The caller owns the data unless the
// array is told to free it; the array itself only describes it.

#include <QtGlobal>

// Primitive kinds: the OpenGL begin modes, with their numbers.
enum : qint32 {
  kvpNone = -1,
  kvpPoints = 0,
  kvpLines = 1,
  kvpLineLoop = 2,
  kvpLineStrip = 3,
  kvpTriangles = 4,
  kvpTriangleStrip = 5,
  kvpTriangleFan = 6,
  kvpQuads = 7,
  kvpQuadStrip = 8,
  kvpPolygon = 9,
};

// Vertex data types: the OpenGL types BYTE, UNSIGNED_BYTE, INT, UNSIGNED_INT, FLOAT, DOUBLE.
enum : qint32 {
  kvdtNone = -1,
  kvdtByte = 0,
  kvdtUnsignedByte = 1,
  kvdtInt = 2,
  kvdtUnsignedInt = 3,
  kvdtFloat = 4,
  kvdtDouble = 5,
};

// "Not a colour": that part of a shape is not drawn.
inline constexpr quint32 KvClNone = 0x1FFFFFFF;

class TkvPrimitiveArray {
public:
  TkvPrimitiveArray() = default;
  TkvPrimitiveArray(const TkvPrimitiveArray&) = delete;
  TkvPrimitiveArray& operator=(const TkvPrimitiveArray&) = delete;
  virtual ~TkvPrimitiveArray() { Clear(); }

  // Releases the old vertices; the new ones are stored (not owned) only when they are
  // usable: data, a positive count and components, a type.
  void SetVertices(const void* data, qint32 count, qint32 components, qint32 dataType);
  void SetIndices(const quint16* data, qint32 count);
  // Hands the current vertex or index memory (allocated with operator new[] of bytes)
  // over to the array.
  void SetOwnsVertices(bool owns) { FOwnsVertices = owns; }
  void SetOwnsIndices(bool owns) { FOwnsIndices = owns; }
  void Clear();
  bool IsEmpty() const { return FKind == kvpNone || !FVertices || FVertexCount <= 0 || FComponents <= 0; }

  qint32 GetKind() const { return FKind; }
  void SetKind(qint32 kind) { FKind = kind; }
  const void* GetVertices() const { return FVertices; }
  qint32 GetVertexCount() const { return FVertexCount; }
  qint32 GetDataType() const { return FDataType; }
  qint32 GetComponents() const { return FComponents; }
  const quint16* GetIndices() const { return FIndices; }
  qint32 GetIndexCount() const { return FIndexCount; }

private:
  void ReleaseVertices();
  void ReleaseIndices();

  const void* FVertices = nullptr;
  qint32 FVertexCount = 0;
  qint32 FDataType = kvdtNone;
  qint32 FComponents = 0;
  bool FOwnsVertices = false;
  qint32 FKind = kvpNone;
  const quint16* FIndices = nullptr;
  qint32 FIndexCount = 0;
  bool FOwnsIndices = false;
};
