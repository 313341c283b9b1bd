#pragma once
// What the point editor needs of a drawable object's vertex; the graphics engine's
// point derives from it.

#include "platform/collection.h"

class TkvPointBase : public TCollectionItem {
public:
  explicit TkvPointBase(TCollection* collection = nullptr) : TCollectionItem(collection) {}

  virtual double GetX() const = 0;
  virtual double GetY() const = 0;
  // Store a coordinate; the change is announced only when the value differs.
  virtual void SetX(double value) = 0;
  virtual void SetY(double value) = 0;
};
