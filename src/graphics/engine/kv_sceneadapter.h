#pragma once
// A scene for back ends that cannot draw vertex by vertex (the PDF page): the vertices
// of one primitive are collected and, when it ends, handed over as 2D output points to
// DoDrawPrimitive. Drawing state a back end must supply itself raises
// ENotImplementedException with the operation's name until it is overridden.

#include "core/kv_array.h"
#include "graphics/engine/kv_matrix3d.h"
#include "graphics/engine/kv_scene.h"

// An operation a concrete class has to provide.
class ENotImplementedException : public Exception {
public:
  // name: "Class::Operation".
  explicit ENotImplementedException(const QString& name);
};

class TkvSceneAdapter : public TkvScene {
public:
  explicit TkvSceneAdapter(QObject* owner = nullptr);
  ~TkvSceneAdapter() override;

  QString ClassName() const override { return QStringLiteral("TkvSceneAdapter"); }

  // Immediate mode
  void BeginPrimitive(qint32 kind) override;
  // Indexed arrays only.
  void DrawPrimitive(TkvPrimitiveArray* array) override;
  void DrawTo(QImage& bitmap) override;
  void SetBlending(bool on) override;
  // An open primitive without vertices stays open.
  void EndPrimitive() override;
  void PopMatrix() override;
  void PushMatrix() override;
  void Rotate(double angle, double x, double y, double z) override;
  void SaveCurrentViewToJPG(const QString& fileName) override;
  void Scale(double x, double y, double z) override;
  void SceneToScreen(const TPoint3* point, QPoint& windowPoint) override;
  void SetLineStipple(quint16 pattern, qint32 factor) override;
  void SetLineWidth(double pixels) override;
  void Translate(double x, double y, double z) override;
  void Vertex2D(double x, double y) override;
  void Vertex2DV(const TPoint2* point) override;
  void Vertex3D(double x, double y, double z) override;
  void Vertex3DV(const TPoint3* point) override;

  qint32 GetPrimitiveKind() const { return FPrimitiveKind; }
  const TkvArray<TPoint3>& GetVertices() const { return FVertices; }

protected:
  virtual void DoDrawPrimitive(qint32 kind, const TkvArray<TPoint2>& points);
  // count points from source through Transform to target, z dropped.
  virtual void TransformPoints(const TPoint3* source, TPoint2* target, qint32 count);

  TkvMatrix3D& Transform() { return FTransform; }
  const TPoint3& GetCurrentVertex() const { return FCurrentVertex; }

private:
  template <class T>
  void EmitVertices(const TkvPrimitiveArray* array);

  qint32 FPrimitiveKind = kvpNone;
  TPoint3 FCurrentVertex;
  TkvArray<TPoint3> FVertices;
  TkvArray<TPoint2> FOutputPoints;
  TkvMatrix3D FTransform;
};
