#pragma once
// What the drawing needs of the calculation that owns it. The calculation implements it,
// so the drawing library never depends on the calculation library.

#include "core/kv_nullable.h"

class IkvPolModelLink {
public:
  virtual kvDouble GetFlameHeight() const = 0;
  // Tells the calculation's listeners only when the value changes.
  virtual void SetFlameHeight(const kvDouble& value) = 0;
  // Null or 0 for calculations of the old form, whose rows carry their own levels.
  virtual kvInt GetVersion() const = 0;
  // Stored x and y are drawing units times this; null or 0 counts as 1.
  virtual kvDouble GetDrawingScale() const = 0;

protected:
  ~IkvPolModelLink() = default;
};
