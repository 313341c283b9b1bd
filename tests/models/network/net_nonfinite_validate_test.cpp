// Values that are no number (NaN, ±inf) in both network models: validation names the
// field with the field's own message, and the save refuses such a calculation before it
// sends anything (the number writer would have sent NULL and the save would have reported
// success). 1e308 is a number: no message, sent as it is.

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/kv_test_nonfinite.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_nonfinite_validate_test {

using kvtest::kInf;
using kvtest::kNaN;

const QString kProjection = QStringLiteral(
    "Ошибка в параметрах расчёта. Площадь горизонтальной проекции людей должна быть от 0.022 до 1.58");
QString segment_msg(const char* number, const char* rest) {
  return QStringLiteral("Ошибка в параметрах участка ") + QString::fromUtf8(number) + QString::fromUtf8(rest);
}
const char* const kLength = "! Длина участка должна быть больше миллиметра.";
const char* const kWidth = "! Ширина участка должна быть больше миллиметра.";
const char* const kStart = "! Время эвакуации должно быть от 0 до 3600.";

template <class C>
typename C::TPlot* add(C& c, const char* id, const char* number, int32_t type, int32_t people) {
  auto s = std::make_unique<typename C::TPlot>();
  s->id = QString::fromUtf8(id);
  s->number = QString::fromUtf8(number);
  s->type_index = type;
  s->people_count = people;
  s->width = 2;
  s->length = 10;
  return c.segment(c.append_segment(std::move(s)));
}

// Exit 1 with the opening 2д above the start segment 2: no message.
template <class C>
void fill(C& c) {
  c.mobility_source = [] { return TkvNetMobility{}; };
  c.id = QStringLiteral("C-1");
  c.name = QStringLiteral("Корпус");
  c.people_projection = 0.125;
  auto* exit = add(c, "r", "1", 0, 0);
  auto* start = add(c, "a", "2", 0, 5);
  auto* opening = add(c, "o", "2д", 1, 0);
  opening->length = 0;
  opening->width = 0.9;
  ASSERT_TRUE(c.add_inflow(exit, opening));
  ASSERT_TRUE(c.add_inflow(opening, start));
}

template <class C>
QStringList messages(C& c) {
  c.validate();
  return kvtest::ErrorTexts(c);
}

template <class C>
struct TCase {
  const char* field;
  void (*set)(C&, double);
  QString message;
  QString where;  // of the save's refusal
  double sent;    // what 1e308 is sent as (0: the projection, refused by its range)
};

template <class C>
std::vector<TCase<C>> cases() {
  std::vector<TCase<C>> out = {
      {"projection", [](C& c, double v) { c.people_projection = v; }, kProjection, QStringLiteral("расчёта"), 0},
      {"width", [](C& c, double v) { c.segment(1)->width = v; }, segment_msg("2", kWidth),
       QStringLiteral("участка 2"), 1e308},
      {"length", [](C& c, double v) { c.segment(1)->length = v; }, segment_msg("2", kLength),
       QStringLiteral("участка 2"), 1e308},
      // an opening's length is not checked, but it is sent
      {"opening length", [](C& c, double v) { c.segment(2)->length = v; }, segment_msg("2д", kLength),
       QStringLiteral("участка 2д"), 1e308},
      {"opening width", [](C& c, double v) { c.segment(2)->width = v; }, segment_msg("2д", kWidth),
       QStringLiteral("участка 2д"), 1e308},
  };
  if constexpr (std::is_same_v<C, Raraduru_net_ms_model_calc>)
    out.push_back({"start time", [](C& c, double v) { c.segment(1)->time_start = v; }, segment_msg("2", kStart),
                   QStringLiteral("участка 2"), 1e308 / 60});
  return out;
}

class NetNonFinite : public kvtest::NonFiniteSaveTest {
protected:
  NetNonFinite() : NonFiniteSaveTest(QStringLiteral("U-1")) {}

  template <class C>
  void check_model() {
    {
      C c;
      fill(c);
      ASSERT_EQ(messages(c), QStringList{});
      ASSERT_FALSE(c.save_sql().isEmpty());
    }
    for (const TCase<C>& t : cases<C>()) {
      SCOPED_TRACE(t.field);
      for (const double v : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(v);
        C c;
        fill(c);
        t.set(c, v);
        const QStringList texts = messages(c);
        if (v != v) EXPECT_EQ(texts, QStringList{t.message});
        else EXPECT_TRUE(texts.contains(t.message)) << texts.join('\n').toStdString();
        // refused before anything is sent: no connection is asked for (there is none)
        QString refusal;
        EXPECT_TRUE(c.save_sql(&refusal).isEmpty());
        EXPECT_EQ(refusal, kvtest::NotANumberRefusal(t.where));
        Boxes.clear();
        EXPECT_FALSE(c.save());
        EXPECT_EQ(Boxes, QStringList{refusal});
      }
      // 1e308 is a number: nothing to report but what the rules say, sent as it is
      if (t.sent != 0) {
        C c;
        fill(c);
        t.set(c, 1e308);
        EXPECT_EQ(messages(c), QStringList{});
        const QString sql = c.save_sql();
        EXPECT_TRUE(sql.contains(QLatin1Char(',') + float_to_sql(t.sent))) << sql.toStdString();
      }
    }
  }
};

TEST_F(NetNonFinite, NetworkModel) { check_model<Raraduru_net_model_calc>(); }
TEST_F(NetNonFinite, MultiStreamModel) { check_model<Raraduru_net_ms_model_calc>(); }

}  // namespace net_nonfinite_validate_test
