#pragma once
// A light copy of a drawing object's outline that follows the level typed in its editor,
// raised by a height, so the editors can list the rooms the object would lie in.

#include "graphics/engine/kv_graphicobject.h"

class TkvPolDBGItem;

class TkvPolGraphicCopy : public TkvGraphicObject {
 public:
  explicit TkvPolGraphicCopy(TkvGraphicObject* owner = nullptr) : TkvGraphicObject(owner) {}

  QString ClassName() const override { return QStringLiteral("TkvPolGraphicCopy"); }

  // The closed option and the points of the object's graphic; none without one.
  void CopyFrom(TkvPolDBGItem* object);
  double GetHeight() const { return FHeight; }
  void SetHeight(double height);
  // Every point at that z.
  void SetLevel(double z);

 protected:
  // The upper z raised by the height: the copy stands for a prism.
  bool CalcPointsBounds(TkvBounds& bounds) override;

 private:
  double FHeight = 0;
};
