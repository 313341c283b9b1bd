/*
 * Extends the field model's validation with a shape test of the fire plane. The outline points are
 * collected from the plane's graphic and given to a static test that needs no model, and a failed
 * test becomes a warning beside the base checks' results.
 */
#include "models/field/fds/kv_fdsvalidator.h"

#include <cmath>

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polmap.h"

namespace kv_fdsvalidator_impl {

const QString sNotRectangle = QStringLiteral("Плоскость пожара не прямоугольной формы");
constexpr double RightAngleTolerance = 1e-06;

}  // namespace kv_fdsvalidator_impl

TkvFdsModelValidator::TkvFdsModelValidator(QObject* owner) : TkvPolModelValidator(owner) {}

bool TkvFdsModelValidator::IsRectangle(const std::vector<TPoint3>& points) {
  using namespace kv_fdsvalidator_impl;
  if (points.size() != 4) return false;
  const auto dot = [](const TPoint3& a0, const TPoint3& a1, const TPoint3& b0, const TPoint3& b1) {
    return (a1.X - a0.X) * (b1.X - b0.X) + (a1.Y - a0.Y) * (b1.Y - b0.Y);
  };
  const TPoint3 &p0 = points[0], &p1 = points[1], &p2 = points[2], &p3 = points[3];
  // u = p1 - p0, v = p3 - p0; w = p1 - p2, x = p3 - p2
  return std::fabs(dot(p0, p1, p0, p3)) <= RightAngleTolerance && std::fabs(dot(p2, p1, p2, p3)) <= RightAngleTolerance;
}

void TkvFdsModelValidator::DoValidate() {
  TkvPolModelValidator::DoValidate();
  TkvPolFirePlane* plane = Model()->GetMap()->GetFirePlane();
  // A drawing without a fire plane gets no warning from here.
  if (!plane) return;
  std::vector<TPoint3> points;
  TkvGraphicObject* graphic = plane->GetGraphic();
  if (graphic && graphic->HasPoints()) {
    TkvPoints* outline = graphic->GetPoints();
    for (int i = 0; i < outline->GetCount(); ++i) points.push_back((*outline)[i]->GetPoint());
  }
  // A plane without a graphic or points leaves the list empty, fails the count of four and is
  // warned about too.
  if (!IsRectangle(points)) AddError(WarningLevel, kv_fdsvalidator_impl::sNotRectangle);
}
