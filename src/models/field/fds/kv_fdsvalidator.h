#pragma once
// The FDS model's checks: the field model's, and a warning for a fire plane that is not a
// rectangle (the solver's burner is one).

#include "models/field/calc/kv_polvalidator.h"

#include <vector>

#include "graphics/engine/kv_geometry.h"

class TkvFdsModelValidator : public TkvPolModelValidator {
  Q_OBJECT
public:
  explicit TkvFdsModelValidator(QObject* owner = nullptr);

  // Exactly four points, taken flat (z = 0), with right angles at the first and the third:
  // |u·v| and |w·x| at most 1e-06 (drawing units).
  static bool IsRectangle(const std::vector<TPoint3>& points);

protected:
  void DoValidate() override;
};
