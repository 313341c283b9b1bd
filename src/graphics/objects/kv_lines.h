#pragma once
// The line objects drawings are made of: the two-point line and the polyline, whose
// vertices are its points. The drawing commands create them; files find them by class key.

#include "graphics/engine/kv_graphicobject.h"

#include <QString>

// --- TkvLine

// Vertex 0 is the begin, vertex 1 the end. A positive thickness draws a filled band of
// that width in drawing units instead of a line.
class TkvLine : public TkvGraphicObject {
public:
  explicit TkvLine(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvLine"); }
  QString GetClassKey() const override;
  QString GetClassCaption() const override;

  quint32 GetColor() const override;
  void SetColor(quint32 color) override;
  float GetThickness() const { return FThickness; }
  // A negative value becomes 0.
  void SetThickness(float thickness);
  double GetLength();

protected:
  void DoDraw(TkvScene* scene) override;
  // The vertices, then the segment.
  void DoAddSnapPoints(TkvCustomCursorSnap* snap) override;
  // The band widens with the x factor.
  void DoScale(const TPoint3& factors) override;

private:
  float FThickness = 0;
};

// --- TkvPolyLine

// An open outline, or a closed one with option goClosed.
class TkvPolyLine : public TkvGraphicObject {
public:
  explicit TkvPolyLine(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvPolyLine"); }
  QString GetClassKey() const override;
  QString GetClassCaption() const override;

  quint32 GetColor() const override;
  void SetColor(quint32 color) override;

protected:
  void DoDraw(TkvScene* scene) override;
  // The vertices, then every segment, the closing one of a closed outline too.
  void DoAddSnapPoints(TkvCustomCursorSnap* snap) override;
};

// --- TkvPolyLineEx

// The polyline the drawing commands create.
class TkvPolyLineEx : public TkvPolyLine {
public:
  explicit TkvPolyLineEx(TkvGraphicObject* owner = nullptr) : TkvPolyLine(owner) {}

  QString ClassName() const override { return QStringLiteral("TkvPolyLineEx"); }
};
