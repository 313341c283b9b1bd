/*
 * Describes one block of vertices and one of indices, each with its own ownership flag; a setter
 * releases the old block first, so rejected input leaves that part empty.
 */
#include "graphics/engine/kv_primitives.h"

void TkvPrimitiveArray::ReleaseVertices() {
  // Freed as an array of bytes, so no element destructor runs.
  if (FOwnsVertices) delete[] static_cast<const char*>(FVertices);
  FVertices = nullptr;
  FVertexCount = 0;
  FComponents = 0;
  FDataType = kvdtNone;
  FOwnsVertices = false;
}

void TkvPrimitiveArray::ReleaseIndices() {
  if (FOwnsIndices) delete[] reinterpret_cast<const char*>(FIndices);
  FIndices = nullptr;
  FIndexCount = 0;
  FOwnsIndices = false;
}

void TkvPrimitiveArray::SetVertices(const void* data, qint32 count, qint32 components, qint32 dataType) {
  // This also clears the ownership flag, so SetOwnsVertices has to follow SetVertices.
  ReleaseVertices();
  if (!data || count <= 0 || dataType == kvdtNone || components <= 0) return;
  FVertices = data;
  FVertexCount = count;
  FComponents = components;
  FDataType = dataType;
}

void TkvPrimitiveArray::SetIndices(const quint16* data, qint32 count) {
  ReleaseIndices();
  if (!data || count <= 0) return;
  FIndices = data;
  FIndexCount = count;
}

void TkvPrimitiveArray::Clear() {
  ReleaseVertices();
  ReleaseIndices();
  FKind = kvpNone;
}
