// Save texts and validation of both network models: the whole text of a small calculation
// (parents first, roots in list order), NULL rules, a new calculation's id, the start time
// in minutes, the refusal of a tree no root reaches, and the messages in their order.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>
#include <utility>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_save_test {

// The models hold SQL NULL as this number; a segment length set to it leaves the save as the bare
// word NULL.
constexpr double kNull = legacy_null_double;

// The ids span 1 to 4 but a record exists for group 2 alone. A save with group 4 therefore still
// sends 4, because the range decides there and not the record, while the stairs message of the
// validation needs group 2's PassStairsDown and ShortName.
TkvNetMobility catalogue() {
  TkvNetMobility m;
  m.min_id = 1;
  m.max_id = 4;
  auto g = std::make_shared<TkvMobilityGroup>();
  g->GroupID = 2;
  g->ShortName = QStringLiteral("М2");
  g->PassStairsDown = false;
  m.groups.push_back(g);
  return m;
}

// Returns a plain pointer to a segment the calculation owns, so it must not outlive c. No parent
// is set here: callers link segments afterwards with add_inflow, or by hand for the broken tree.
template <class C>
auto* add(C& c, const char* id, const char* number, int32_t type, int32_t people, double width, double length) {
  auto s = std::make_unique<typename C::TPlot>();
  s->id = QString::fromUtf8(id);
  s->number = QString::fromUtf8(number);
  s->type_index = type;
  // A wrong code on purpose: the texts expected later hold the code that belongs to type_index, so
  // a save that trusted this field would fail the comparison.
  s->type_plot = QStringLiteral("stale");
  s->people_count = people;
  s->width = width;
  s->length = length;
  return c.segment(c.append_segment(std::move(s)));
}

// The user, the address and the error box are process-wide, so the fixture swaps them in before a
// test and puts the former values back after it. Without that, later tests in the same binary
// would run as U-1 and report into a dead object.
class NetSave : public ::testing::Test {
protected:
  void SetUp() override {
    FUser = std::exchange(id_user, QStringLiteral("U-1"));
    FIp = std::exchange(ip, QStringLiteral("10.0.0.5"));
    // The callback captures this and fills boxes, so TearDown has to unhook it before the fixture
    // is destroyed.
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
  }
  void TearDown() override {
    id_user = FUser;
    ip = FIp;
    set_legacy_error_box(FPrevious);
  }
  // Gives either model the same four segments in two trees, q with child b and r with child a. The
  // list order a, q, r, b differs from the order of sending, so a save that simply walked the list
  // would be noticed.
  template <class C>
  void fill(C& c) {
    // The catalogue is supplied through this callback; c.mobility itself stays untouched here,
    // unlike in the validation test, which fills that field directly.
    c.mobility_source = [] { return catalogue(); };
    c.id = QStringLiteral("C-1");
    c.id_parent = QStringLiteral("P-1");
    c.name = QStringLiteral("Корпус");
    c.after_calc_mode = QStringLiteral("NONE");
    c.id_mobility_group = 2;
    c.people_projection = 0.125;
    // list order a, q, r, b: roots q then r, each before its child
    auto* a = add(c, "a", "2", 0, 5, 1.5, kNull);
    auto* q = add(c, "q", "3", 2, 0, 2, 10);
    auto* r = add(c, "r", "1", 0, 0, 2, 10);
    // Covers three edge values at once: quotes in the number, which come out doubled inside an E''
    // literal, a people count of -1 and a length of 0, both sent as plain numbers and not as NULL.
    auto* b = add(c, "b", "4 'б'", 1, -1, 0.9, 0);
    // The first argument becomes the parent: a is later sent with 'r' as its last value, and b
    // with 'q'.
    ASSERT_TRUE(c.add_inflow(r, a));
    ASSERT_TRUE(c.add_inflow(q, b));
  }

  QStringList boxes;

private:
  QString FUser;
  QString FIp;
  TLegacyErrorBox FPrevious;
};

TEST_F(NetSave, NetworkTextParentsFirstWithTheCalculationsProjection) {
  Raraduru_net_model_calc c;
  fill(c);
  const QString sql = c.save_sql();
  const QString calc = QStringLiteral("'U-1','10.0.0.5','C-1',");
  const QString head = QStringLiteral("SELECT sh_computing_evac_time.fnw_plots_iu(") + calc;
  // The expected order is q, b, r, a: roots as the list has them, each followed by its child. The
  // 0.125 in the segment statements is the calculation's projection, since add() gives the
  // segments none.
  EXPECT_EQ(sql.toStdString(),
            (QStringLiteral("BEGIN;SELECT sh_computing_evac_time.fnw_calc_clear_d('U-1','10.0.0.5','C-1');"
                            "SELECT sh_computing_evac_time.fnw_calc_iu(") +
             calc + QStringLiteral("'Корпус','','P-1',2,0.125,'") + c.report_format + QStringLiteral("','NONE');") +
             head + QStringLiteral("'q','PTP_LADDER_DOWN','3',0,0.125,2,10,NULL);") + head +
             QStringLiteral("'b','PTP_EMBRASURE',E'4 ''б''',-1,0.125,0.9,0,'q');") + head +
             QStringLiteral("'r','PTP_HORIZONTAL','1',0,0.125,2,10,NULL);") + head +
             QStringLiteral("'a','PTP_HORIZONTAL','2',5,0.125,1.5,NULL,'r');") +
             QStringLiteral("SELECT sh_computing_evac_time.fn_find_error('C-1');COMMIT;"))
                .toStdString());
  EXPECT_TRUE(c.report_format.startsWith(QStringLiteral("<model><sectionNumber>2.1")));
  // add() left id_parent unset and type_plot "stale", so these values come from the link to r and
  // from type_index 0.
  EXPECT_EQ(c.segment(0)->id_parent, QStringLiteral("r"));
  EXPECT_EQ(c.segment(0)->type_plot, QStringLiteral("PTP_HORIZONTAL"));
}

TEST_F(NetSave, BoundsNewIdsAndStartTimes) {
  struct TCase {
    double projection;
    int32_t group;
    const char* args;  // mobility group and projection as sent
  } cases[] = {{0.022, 2, ",2,0.022,'"}, {1.58, 4, ",4,1.58,'"}, {0.0219, 5, ",NULL,NULL,'"},
               {1.5801, 0, ",NULL,NULL,'"}, {kNull, 1, ",1,NULL,'"}};
  // Both ranges include their ends: 0.022, 1.58 and group 4 are sent as they are, while 0.0219,
  // 1.5801 and groups 5 and 0 become NULL. The last case shows that the two are judged separately,
  // because group 1 survives beside a NULL projection.
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.projection);
    Raraduru_net_model_calc c;
    fill(c);
    c.people_projection = t.projection;
    c.id_mobility_group = t.group;
    const QString sql = c.save_sql();
    // The parent folder 'P-1' stands directly before the two values, which ties the match to the
    // calculation's statement and not to a segment's.
    EXPECT_TRUE(sql.contains(QStringLiteral("'P-1'") + QString::fromLatin1(t.args))) << sql.toStdString();
  }

  // a new calculation: an upper-case GUID everywhere, no clear statement
  Raraduru_net_ms_model_calc ms;
  fill(ms);
  // An empty id marks the calculation as new: the save must create an id, store it in ms.id and
  // leave out the clear.
  ms.id.clear();
  // Start times are held in seconds and sent in minutes, so 90 becomes 1.5. The two NULL forms
  // below must both end as NULL, and 0 must stay 0 because it is a real start time.
  ms.segment(0)->time_start = 90;
  ms.segment(2)->time_start = kNull * 60.0;  // a NULL read from the server
  ms.segment(1)->time_start = kNull;         // an empty field of the editor
  ms.segment(3)->time_start = 0;
  const QString sql = ms.save_sql();
  const QRegularExpression guid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
  ASSERT_TRUE(guid.match(ms.id).hasMatch()) << ms.id.toStdString();
  EXPECT_FALSE(sql.contains(QStringLiteral("fnw_calc_clear_d")));
  EXPECT_EQ(sql.count(QLatin1Char('\'') + ms.id + QLatin1Char('\'')), 6);  // calc, 4 segments, error finder
  EXPECT_TRUE(sql.contains(QStringLiteral("'a','PTP_HORIZONTAL','2',5,0.125,1.5,NULL,'r',1.5);")));
  EXPECT_TRUE(sql.contains(QStringLiteral("'r','PTP_HORIZONTAL','1',0,0.125,2,10,NULL,NULL);")));
  EXPECT_TRUE(sql.contains(QStringLiteral("'q','PTP_LADDER_DOWN','3',0,0.125,2,10,NULL,NULL);")));
  EXPECT_TRUE(sql.contains(QStringLiteral(",0.9,0,'q',0);")));
  EXPECT_TRUE(sql.startsWith(QStringLiteral("BEGIN;SELECT sh_computing_evac_time_multistream.fnw_calc_iu(")));
  EXPECT_TRUE(sql.endsWith(QStringLiteral("SELECT sh_computing_evac_time_multistream.fn_find_error('") + ms.id +
                           QStringLiteral("');COMMIT;")));
}

TEST_F(NetSave, TreeNoRootReachesIsNotSent) {
  Raraduru_net_model_calc c;
  fill(c);
  // links closed into a loop by hand: neither is reached from a root
  auto* x = add(c, "x", "8", 0, 1, 1, 1);
  auto* y = add(c, "y", "9", 0, 1, 1, 1);
  // With a parent each, x and y are no roots, so a walk from q and r meets four of the six
  // segments. The save has to notice the two left over instead of dropping them silently.
  x->parent = y;
  y->parent = x;
  x->children = {y};
  y->children = {x};
  QString refusal;
  EXPECT_TRUE(c.save_sql(&refusal).isEmpty());
  EXPECT_EQ(refusal, QStringLiteral("Ошибка при построении дерева."));
  EXPECT_FALSE(c.save());  // no database object: a send would fail with another text
  // One box after both calls: save_sql handed its message to the caller through refusal, and
  // save() alone showed it.
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0], QStringLiteral("Ошибка при построении дерева."));
}

TEST_F(NetSave, ValidationMessagesInOrder) {
  Raraduru_net_model_calc c;
  // validate() runs here without a mobility_source, so the catalogue goes straight into the field.
  c.mobility = catalogue();
  c.id_mobility_group = 2;
  c.people_projection = 0.0219;
  // The four segments stay unlinked, hence a lone-segment warning for each. The messages follow
  // the list, the calculation's own first; within a segment, warnings precede errors and length
  // precedes width.
  add(c, "a", "1", 0, 0, 2, 10);          // lone without people: both warnings, in order
  add(c, "b", "2", 2, 3, 2, 10);          // stairs down the group cannot pass
  // A count of -1 is not 0, so the warning about a start without people does not appear for this
  // segment, nor for the next one with -2.
  add(c, "c", "3", 1, -1, 0, 0);          // an opening: no length message, the width one
  add(c, "d", "4", 0, -2, kNull, kNull);  // NULL length and width
  EXPECT_FALSE(c.validate());
  QStringList texts;
  for (const auto& e : c.errors) texts << e.text;
  EXPECT_EQ(texts, (QStringList{
                       QStringLiteral("Ошибка в параметрах расчёта. Площадь горизонтальной проекции людей должна быть "
                                      "от 0.022 до 1.58"),
                       QStringLiteral("Предупреждение. Начальный участок без людей: 1"),
                       QStringLiteral("Предупреждение. Одиночный участок: 1"),
                       QStringLiteral("Предупреждение. Одиночный участок: 2"),
                       QStringLiteral("Ошибка в параметрах участка 2! Участкок типа 'Лестница вниз' в пути эвакуации с "
                                      "гр. моб. М2"),
                       QStringLiteral("Предупреждение. Одиночный участок: 3"),
                       QStringLiteral("Ошибка в параметрах участка 3! Ширина участка должна быть больше миллиметра."),
                       QStringLiteral("Предупреждение. Одиночный участок: 4"),
                       QStringLiteral("Ошибка в параметрах участка 4! Длина участка должна быть больше миллиметра."),
                       QStringLiteral("Ошибка в параметрах участка 4! Ширина участка должна быть больше миллиметра."),
                   }))
      << texts.join(QLatin1Char('\n')).toStdString();
  // 3, -1 and -2: three people, not none

  Raraduru_net_ms_model_calc empty;
  // A valid projection keeps its message away, which leaves exactly the two about missing segments
  // and missing people.
  empty.people_projection = 0.125;
  EXPECT_FALSE(empty.validate());
  ASSERT_EQ(empty.errors.count(), 2);
  EXPECT_EQ(empty.errors[0].text, QStringLiteral("Ошибка в параметрах расчёта. В расчете нет ни одного участка эвакуации."));
  EXPECT_EQ(empty.errors[1].text, QStringLiteral("Ошибка в параметрах расчёта. В расчете нет людей."));

  // NULL counts (-1) alone are no people; a valid calculation gives no message
  Raraduru_net_model_calc none;
  none.people_projection = 0.125;
  auto* r = add(none, "r", "1", 0, -1, 2, 10);
  auto* s = add(none, "s", "2", 0, -1, 2, 10);
  // Linking the two prevents the lone-segment warnings that would otherwise join the single
  // expected message.
  ASSERT_TRUE(none.add_inflow(r, s));
  EXPECT_FALSE(none.validate());
  ASSERT_EQ(none.errors.count(), 1);
  EXPECT_EQ(none.errors[0].text, QStringLiteral("Ошибка в параметрах расчёта. В расчете нет людей."));
  // Seven people on the start segment cure the calculation; the empty list afterwards also shows
  // that validate() drops the messages of the previous run.
  s->people_count = 7;
  EXPECT_TRUE(none.validate());
  EXPECT_TRUE(none.errors.empty());
}

}  // namespace net_save_test
