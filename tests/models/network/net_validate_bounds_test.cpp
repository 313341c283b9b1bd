// The bounds of the network models' validation, on them and just past them: the people
// projection may be 0.022 and 1.58 exactly; a segment's length and width must be above
// one millimetre, so 0.001 itself is reported.

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_validate_bounds_test {

// Names no segment, since the projection is a field of the whole model; the two texts below carry
// the number of the segment at fault.
const QString kProjection = QStringLiteral(
    "Ошибка в параметрах расчёта. Площадь горизонтальной проекции людей должна быть от 0.022 до 1.58");
const QString kLength = QStringLiteral("Ошибка в параметрах участка 2! Длина участка должна быть больше миллиметра.");
const QString kWidth = QStringLiteral("Ошибка в параметрах участка 2! Ширина участка должна быть больше миллиметра.");

// Hands the segment over to the model and returns the model's own pointer, so a caller can still
// change the fields before validating.
template <class C>
typename C::TPlot* add(C& c, const char* number, int32_t people) {
  auto s = std::make_unique<typename C::TPlot>();
  s->number = QString::fromUtf8(number);
  s->type_index = 0;
  s->people_count = people;
  s->width = 2;
  s->length = 10;
  return c.segment(c.append_segment(std::move(s)));
}

// Each row moves at most one value to or past its bound and keeps the others well inside, so no
// row expects more than one text.
template <class C>
void check_bounds() {
  struct TCase {
    const char* name;
    double projection;
    double length;
    double width;
    QStringList expected;
  } const cases[] = {
      {"inside", 0.125, 10, 2, {}},
      {"projection 0.022 on the lower bound", 0.022, 10, 2, {}},
      {"projection 1.58 on the upper bound", 1.58, 10, 2, {}},
      {"projection 0.0219 below", 0.0219, 10, 2, {kProjection}},
      {"projection 1.5801 above", 1.5801, 10, 2, {kProjection}},
      {"length 0.001 is not above a millimetre", 0.125, 0.001, 2, {kLength}},
      {"length 0.0011 passes", 0.125, 0.0011, 2, {}},
      {"width 0.001 is not above a millimetre", 0.125, 10, 0.001, {kWidth}},
      {"width 0.0011 passes", 0.125, 10, 0.0011, {}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    // A new model for each row keeps errors and segments of one row out of the next.
    C c;
    c.mobility_source = [] { return TkvNetMobility{}; };
    c.people_projection = t.projection;
    // Segment 1 keeps the length 10 and width 2 from add; only segment 2 takes the row's values,
    // hence the 2 in the expected texts.
    auto* exit = add(c, "1", 0);
    auto* start = add(c, "2", 4);
    start->length = t.length;
    start->width = t.width;
    ASSERT_TRUE(c.add_inflow(exit, start));
    EXPECT_EQ(c.validate(), t.expected.isEmpty());
    QStringList texts;
    for (const auto& e : c.errors) texts << e.text;
    // Comparing whole lists also fails on an extra message, which the result of validate alone
    // would not show.
    EXPECT_EQ(texts, t.expected);
  }
}

TEST(NetValidateBounds, NetworkModel) { check_bounds<Raraduru_net_model_calc>(); }
TEST(NetValidateBounds, MultiStreamModel) { check_bounds<Raraduru_net_ms_model_calc>(); }

}  // namespace net_validate_bounds_test
