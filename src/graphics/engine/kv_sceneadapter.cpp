/*
 * Turns immediate-mode calls and indexed arrays into batches of 2D points that a derived class
 * draws. BeginPrimitive empties the shared vertex buffer, the vertex calls append to it, and
 * EndPrimitive runs it through FTransform and passes the result to DoDrawPrimitive. DrawPrimitive
 * sends an indexed array down the same path, so both share one buffer and one kind, and primitives
 * cannot be nested. Most other drawing operations here throw until overridden.
 */
#include "graphics/engine/kv_sceneadapter.h"

namespace {

[[noreturn]] void RaiseAdapterNotImplemented(const char* operation) {
  throw ENotImplementedException(QStringLiteral("TkvSceneAdapter::") + QLatin1String(operation));
}

}  // namespace

ENotImplementedException::ENotImplementedException(const QString& name)
    : Exception(QStringLiteral("Метод не реализован ") + name) {}

TkvSceneAdapter::TkvSceneAdapter(QObject* owner) : TkvScene(owner) {}

TkvSceneAdapter::~TkvSceneAdapter() = default;

void TkvSceneAdapter::BeginPrimitive(qint32 kind) {
  // Vertices of a primitive that was never finished, for instance after an exception, are
  // discarded here and do not leak into the next one.
  FVertices.SetCount(0);
  FPrimitiveKind = kind;
}

void TkvSceneAdapter::EndPrimitive() {
  // An end without a matching begin is ignored.
  if (FPrimitiveKind == kvpNone) return;
  // an empty primitive stays open: vertices added later still belong to it
  const int n = FVertices.GetCount();
  if (n == 0) return;
  // Sized before the transform, because TransformPoints writes through a bare pointer and cannot
  // grow the array.
  FOutputPoints.SetCount(n);
  TransformPoints(FVertices.ItemPtr(0), FOutputPoints.ItemPtr(0), n);
  DoDrawPrimitive(FPrimitiveKind, FOutputPoints);
  FVertices.SetCount(0);
  FPrimitiveKind = kvpNone;
}

void TkvSceneAdapter::TransformPoints(const TPoint3* source, TPoint2* target, qint32 count) {
  // The matrix writes to its own buffer, which must be read after this call; only X and Y are
  // copied from it.
  FTransform.TransformPointsTo(source, count);
  const TPoint3* buffer = FTransform.Buffer();
  for (qint32 i = 0; i < count; ++i) target[i] = TPoint2(buffer[i].X, buffer[i].Y);
}

void TkvSceneAdapter::DoDrawPrimitive(qint32, const TkvArray<TPoint2>&) {
  // Reached when a nonempty primitive ends, so a derived class that collects vertices has to
  // override this.
  RaiseAdapterNotImplemented("DoDrawPrimitive");
}

// T must match the array's data type, since the untyped vertex pointer is simply cast to it.
// Values are converted to double without scaling.
template <class T>
void TkvSceneAdapter::EmitVertices(const TkvPrimitiveArray* array) {
  const qint32 components = array->GetComponents();
  if (components < 1 || components > 3)
    throw Exception(Format(QStringLiteral("Ошибочное число компонентов вершины %d."), {components}));
  const T* data = static_cast<const T*>(array->GetVertices());
  const quint16* indices = array->GetIndices();
  for (qint32 i = 0, n = array->GetIndexCount(); i < n; ++i) {
    const int index = indices[i];
    // Tested before the element is read. Indices are unsigned 16-bit, so only the upper bound
    // needs a check.
    if (index >= array->GetVertexCount())
      throw Exception(Format(QStringLiteral("Индекс %d выходит за пределы массива точек."), {index}));
    // Vertices are packed without gaps: index 5 with 3 components starts at element 15.
    const T* v = data + qint64(index) * components;
    if (components == 1) {
      // A single component is taken as x, on the line y = 0.
      Vertex2D(double(v[0]), 0);
    } else if (components == 2) {
      const TPoint2 p{static_cast<double>(v[0]), static_cast<double>(v[1])};
      Vertex2DV(&p);
    } else {
      const TPoint3 p{static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
      Vertex(&p);
    }
  }
}

void TkvSceneAdapter::DrawPrimitive(TkvPrimitiveArray* array) {
  if (!array || array->IsEmpty()) return;
  // Checked before BeginPrimitive, so a refused array leaves the primitive being collected
  // untouched.
  if (!array->GetIndices() || array->GetIndexCount() <= 0)
    throw Exception(ClassName() + QStringLiteral(": Отрисовка без индексов не поддерживается"));
  BeginPrimitive(array->GetKind());
  switch (array->GetDataType()) {
    case kvdtByte: EmitVertices<qint8>(array); break;
    case kvdtUnsignedByte: EmitVertices<quint8>(array); break;
    case kvdtInt: EmitVertices<qint32>(array); break;
    case kvdtUnsignedInt: EmitVertices<quint32>(array); break;
    case kvdtFloat: EmitVertices<float>(array); break;
    case kvdtDouble: EmitVertices<double>(array); break;
    // Thrown with the new primitive already open but empty; the next BeginPrimitive replaces it.
    default: throw Exception(Format(QStringLiteral("Тип данныъ %d не поддерживается."), {array->GetDataType()}));
  }
  // All indices of the array form one primitive and reach DoDrawPrimitive in a single call.
  EndPrimitive();
}

void TkvSceneAdapter::DrawTo(QImage&) { RaiseAdapterNotImplemented("DrawTo"); }
// Does nothing instead of throwing, so drawing code may switch blending on a back end that has
// none.
void TkvSceneAdapter::SetBlending(bool) {}
// The matrix operations here leave FTransform alone; a derived class changes it through
// Transform().
void TkvSceneAdapter::PopMatrix() { RaiseAdapterNotImplemented("PopMatrix"); }
void TkvSceneAdapter::PushMatrix() { RaiseAdapterNotImplemented("PushMatrix"); }
void TkvSceneAdapter::Rotate(double, double, double, double) { RaiseAdapterNotImplemented("Rotate"); }
void TkvSceneAdapter::SaveCurrentViewToJPG(const QString&) { RaiseAdapterNotImplemented("SaveCurrentViewToJPG"); }
void TkvSceneAdapter::Scale(double, double, double) { RaiseAdapterNotImplemented("Scale"); }
void TkvSceneAdapter::SceneToScreen(const TPoint3*, QPoint&) { RaiseAdapterNotImplemented("SceneToScreen"); }
void TkvSceneAdapter::SetLineStipple(quint16, qint32) { RaiseAdapterNotImplemented("SetLineStipple"); }
void TkvSceneAdapter::SetLineWidth(double) { RaiseAdapterNotImplemented("SetLineWidth"); }
void TkvSceneAdapter::Translate(double, double, double) { RaiseAdapterNotImplemented("Translate"); }

void TkvSceneAdapter::Vertex2D(double x, double y) {
  // The last vertex is remembered separately and stays available after EndPrimitive has emptied
  // the buffer.
  FCurrentVertex = TPoint3(x, y, 0);
  FVertices.Add(FCurrentVertex);
}

void TkvSceneAdapter::Vertex2DV(const TPoint2* point) {
  // A null point adds nothing and leaves the current vertex as it was.
  if (point) Vertex2D(point->X, point->Y);
}

void TkvSceneAdapter::Vertex3D(double x, double y, double z) {
  FCurrentVertex = TPoint3(x, y, z);
  FVertices.Add(FCurrentVertex);
}

void TkvSceneAdapter::Vertex3DV(const TPoint3* point) {
  if (point) Vertex3D(point->X, point->Y, point->Z);
}
