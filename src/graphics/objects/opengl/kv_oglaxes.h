#pragma once
// The x and y axes with arrow heads at the drawing origin, sized in screen pixels. They
// draw with OpenGL directly, so they show only in OpenGL scenes. A system object: no
// class key, never stored.

#include "graphics/engine/kv_graphicobject.h"

#include <QString>

class T_kv_CoordinateAxis : public TkvGraphicObject {
public:
  explicit T_kv_CoordinateAxis(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("T_kv_CoordinateAxis"); }

  // Pixels; the arrow's half-width is a quarter of its length.
  qint32 GetAxisLength() const { return FAxisLength; }
  qint32 GetArrowLength() const { return FArrowLength; }

protected:
  void DoDraw(TkvScene* scene) override;
  // The origin.
  void DoAddSnapPoints(TkvCustomCursorSnap* snap) override;

private:
  qint32 FAxisLength = 30;
  qint32 FArrowLength = 10;
};
