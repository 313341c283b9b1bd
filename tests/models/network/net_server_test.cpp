// Both network models against the stand-in server through their own save and load: a new
// calculation saved and reloaded equal, a tree of forty segments with openings loaded with
// its results on a worker thread, a ring made on the server refused by the load, report
// orders with options that need escaping, copies and deletions in the file tree, and the
// reads that answer only the owner and the users the calculation is shared with.

#include <gtest/gtest.h>

#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "models/legacy/kv_test_pg_db.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_server_test {

template <class C>
constexpr bool IsMulti = std::is_same_v<C, Raraduru_net_ms_model_calc>;

template <class C>
std::string SchemaOf() {
  return IsMulti<C> ? "sh_computing_evac_time_multistream" : "sh_computing_evac_time";
}

template <class C>
class NetServer : public kvtest::LegacyDbTest {
protected:
  using P = typename C::TPlot;

  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // the reads answer the session's user
    kvtest::BindLegacyDb(FDb.get(), id_user);
    User = id_user.toStdString();
    Folder = Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES "
                    "(gen_random_uuid(), '" + User + "', 'Папка', 0) RETURNING id");
    Calc = Fresh();
  }
  void TearDown() override {
    if (FConn && !User.empty()) {
      Scalar("DELETE FROM sh_web.tbl_reports WHERE id IN (SELECT r.id::text FROM "
             "sh_systems.tbl_files_report_options_s r JOIN sh_computing.tbl_kv_files f ON f.id = r.id_file "
             "WHERE f.id_user = '" + User + "')");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + User + "'");
    }
    Calc.reset();
    kvtest::LegacyDbTest::TearDown();
  }

  std::unique_ptr<C> Fresh() {
    auto c = std::make_unique<C>();
    c->db = FDb.get();
    // groups 1 to 5 exist; none is described, so the type check of validation stays out
    c->mobility_source = [] {
      TkvNetMobility m;
      m.min_id = 1;
      m.max_id = 5;
      return m;
    };
    return c;
  }

  // A segment below `parent` (none: an end segment); an opening of that width above it.
  P* Add(C& c, P* parent, const QString& number, int32_t people, double opening = 0, int32_t type = 0) {
    auto s = std::make_unique<P>();
    s->number = number;
    s->type_index = type;
    s->people_count = people;
    s->width = 1.5;
    s->length = type == kv_net_opening_type ? 0 : 12.5;
    P* added = c.segment(c.append_segment(std::move(s)));
    if (parent) {
      EXPECT_TRUE(c.add_inflow(parent, added));
    }
    if (opening > 0) {
      EXPECT_TRUE(c.insert_opening(added, opening));
    }
    return added;
  }
  // New ids for every tree, as the editor gives them before a save.
  void Renew(C& c) {
    std::vector<P*> roots;
    for (int32_t i = 0; i < c.count(); ++i)
      if (!c.segment(i)->parent) roots.push_back(c.segment(i));
    for (P* r : roots) c.renew_segment_ids(r);
    c.assign_roles();
    c.rebuild_ordinary_list();
  }
  // An exit (1), three corridors (2 to 4) that reach it through doors, and twelve rooms in
  // each corridor (5 to 40), the rooms of the multi-stream model starting at 90 s.
  void Build40(C& c) {
    P* exit = Add(c, nullptr, QStringLiteral("1"), 0);
    for (int k = 0; k < 3; ++k) {
      P* corridor = Add(c, exit, QString::number(2 + k), 0, 1.2);
      for (int r = 0; r < 12; ++r) {
        P* room = Add(c, corridor, QString::number(5 + 12 * k + r), 10);
        if constexpr (IsMulti<C>) room->time_start = 90;
      }
    }
    Renew(c);
  }

  TFileChanges Stamps(const QString& id) {
    const std::string where = " FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'";
    return {QString::fromStdString(Scalar("SELECT coalesce(time_change_calc::text, '')" + where)), QString(),
            QString::fromStdString(Scalar("SELECT coalesce(time_change_res::text, '')" + where)),
            QString::fromStdString(Scalar("SELECT coalesce(time_change_report::text, '')" + where)), QString()};
  }
  bool Load(C& c, const QString& id) { return c.open_calc(id, QString(), true, Stamps(id), Runner); }
  std::string Of(const std::string& sql) {
    std::string s = sql;
    for (size_t at; (at = s.find("%S")) != std::string::npos;) s.replace(at, 2, SchemaOf<C>());
    for (size_t at; (at = s.find("%1")) != std::string::npos;) s.replace(at, 2, Calc->id.toStdString());
    return Scalar(s);
  }
  std::string Boxes() const { return FBoxes.join('\n').toStdString(); }

  std::string User, Folder;
  std::unique_ptr<C> Calc;
  TkvNetThreadRunner Runner;
};

using Models = ::testing::Types<Raraduru_net_model_calc, Raraduru_net_ms_model_calc>;
TYPED_TEST_SUITE(NetServer, Models);

TYPED_TEST(NetServer, NewCalculationSavesWithAnUpperCaseIdAndReloadsEqual) {
  auto& c = *this->Calc;
  c.name = QStringLiteral("Корпус O'Brien \\ <1>");
  c.description = QStringLiteral("Заметка 'в кавычках'");
  c.id_parent = QString::fromStdString(this->Folder);
  c.id_mobility_group = 2;
  c.people_projection = 0.1;
  c.report_options.sectionNumber = QStringLiteral("2.1 & <б>");
  c.report_options.mark = QStringLiteral("a < b & c");
  auto* exit = this->Add(c, nullptr, QStringLiteral("1"), 0);
  auto* hall = this->Add(c, exit, QStringLiteral("2"), 3, 0.9);
  auto* room = this->Add(c, hall, QStringLiteral("10"), 25, 0, 2);
  if constexpr (IsMulti<TypeParam>) {
    exit->time_start = 0;
    hall->time_start = 30;
    room->time_start = 90;
  }
  this->Renew(c);
  ASSERT_EQ(c.count(), 4);  // the door below the exit

  ASSERT_TRUE(c.save()) << this->Boxes();
  EXPECT_TRUE(this->FBoxes.isEmpty()) << this->Boxes();
  EXPECT_EQ(c.id.size(), 36);
  EXPECT_EQ(c.id, c.id.toUpper());
  EXPECT_FALSE(QUuid::fromString(c.id).isNull());
  EXPECT_EQ(this->Of("SELECT i_id_file_type FROM sh_computing.tbl_kv_files WHERE id = '%1'"),
            IsMulti<TypeParam> ? "6" : "5");
  if constexpr (IsMulti<TypeParam>) {
    // seconds in the program, minutes on the server
    EXPECT_EQ(this->Of("SELECT time_start FROM %S.tbl_plots_s WHERE id = '" + room->id.toStdString() + "'"), "1.5");
  }

  auto back = this->Fresh();
  ASSERT_TRUE(this->Load(*back, c.id)) << this->Boxes();
  EXPECT_EQ(back->name, c.name);
  EXPECT_EQ(back->description, c.description);
  EXPECT_EQ(back->id_parent, c.id_parent);
  EXPECT_EQ(back->id_mobility_group, 2);
  EXPECT_DOUBLE_EQ(back->people_projection, 0.1);
  EXPECT_EQ(back->id_last_status, -1);
  EXPECT_EQ(back->report_options.sectionNumber, c.report_options.sectionNumber);
  EXPECT_EQ(back->report_options.mark, c.report_options.mark);
  ASSERT_EQ(back->count(), c.count());
  for (int32_t i = 0; i < c.count(); ++i) {
    const auto* a = c.segment(i);
    SCOPED_TRACE(a->number.toStdString());
    const auto* b = back->segment(back->index_of_segment_id(a->id));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->number, a->number);
    EXPECT_EQ(b->type_index, a->type_index);
    EXPECT_EQ(b->type_plot, kv_net_type_code(a->type_index));
    EXPECT_EQ(b->people_count, a->people_count);
    EXPECT_EQ(b->width, a->width);
    EXPECT_EQ(b->length, a->length);
    EXPECT_EQ(b->role, a->role);
    EXPECT_EQ(b->parent ? b->parent->id : QString(), a->parent ? a->parent->id : QString());
    if constexpr (IsMulti<TypeParam>) {
      EXPECT_EQ(b->time_start, a->time_start);
    }
  }
  EXPECT_EQ(back->segment(back->index_of_segment_number(QStringLiteral("2д")))->role, kv_net_role_opening);

  // a rename in the file tree shows at the next load
  this->Of("UPDATE sh_computing.tbl_kv_files SET name = 'Новое имя', time_change_calc = clock_timestamp() "
           "WHERE id = '%1'");
  ASSERT_TRUE(this->Load(*back, c.id)) << this->Boxes();
  EXPECT_EQ(back->name, QStringLiteral("Новое имя"));
}

// A group outside the catalogue is written as NULL and read back as no group (0) instead of
// failing every later load; a calculation without segments saves, loads and tells why it
// cannot be computed.
TYPED_TEST(NetServer, EmptyCalculationWithAnUnknownGroupSavesAndReloads) {
  auto& c = *this->Calc;
  c.name = QStringLiteral("Пустой");
  c.id_mobility_group = 99;
  c.people_projection = 0.125;
  ASSERT_TRUE(c.save()) << this->Boxes();
  EXPECT_EQ(this->Of("SELECT coalesce(id_mobility_group::text, 'NULL') FROM %S.tbl_calcs_s WHERE id = '%1'"), "NULL");
  auto back = this->Fresh();
  ASSERT_TRUE(this->Load(*back, c.id)) << this->Boxes();
  EXPECT_EQ(back->id_mobility_group, 0);
  EXPECT_EQ(back->count(), 0);
  QStringList messages;
  for (const auto& e : back->errors) messages << e.text;
  EXPECT_EQ(messages,
            (QStringList{QStringLiteral("Ошибка в параметрах расчёта. В расчете нет ни одного участка эвакуации."),
                         QStringLiteral("Ошибка в параметрах расчёта. В расчете нет людей.")}));
}

TYPED_TEST(NetServer, FortySegmentsWithOpeningsLoadWithTheirResultsOnAWorker) {
  auto& c = *this->Calc;
  c.name = QStringLiteral("Сорок участков");
  c.people_projection = 0.125;
  this->Build40(c);
  ASSERT_EQ(c.count(), 43);
  ASSERT_TRUE(c.save()) << this->Boxes();
  // what the computing server writes
  if constexpr (IsMulti<TypeParam>) {
    // one stream per room and one per corridor; the corridor streams are made of rooms' streams
    this->Of("INSERT INTO %S.tbl_sys_streams_s (id_calc, int_id, name) SELECT id_calc, number::int, 'Поток ' || number "
             "FROM %S.tbl_plots_s WHERE id_calc = '%1' AND number ~ '^[0-9]+$' AND number::int > 1");
    // crowding time (exit - coming): 6.5 for rooms 5 and 17, 6 for room 30, else 2
    this->Of("INSERT INTO %S.tbl_sys_result_stream_s (id_calc, id_plot, int_id_stream, time_coming, time_transit, "
             "time_exit) SELECT id_calc, id, number::int, 1.5, 0.5, CASE WHEN number IN ('5', '17') THEN 8 "
             "WHEN number = '30' THEN 7.5 ELSE 3.5 END FROM %S.tbl_plots_s WHERE id_calc = '%1' "
             "AND number ~ '^[0-9]+$' AND number::int > 1");
    this->Of("INSERT INTO %S.tbl_sys_result_stream_composition_s (id_calc, int_id_stream, int_id_stream_child) "
             "VALUES ('%1', 2, 5), ('%1', 2, 6), ('%1', 3, 17)");
    // room 40's stream has no arrival time: no crowding time, so no crowd
    this->Of("UPDATE %S.tbl_sys_result_stream_s SET time_coming = NULL WHERE id_calc = '%1' AND int_id_stream = 40");
  } else {
    // lags: the exit 0.5, corridor 2 5.5 (a crowd with its transit of 1), room 5 7 (a crowd)
    this->Of("UPDATE %S.tbl_plots_s SET res_transit_time = 1, res_lag_time = CASE number WHEN '1' THEN 0.5 "
             "WHEN '2' THEN 5.5 WHEN '5' THEN 7 ELSE 0 END, res_exit_time = 0.5 + length(number), "
             "res_people_count = 10.9 WHERE id_calc = '%1'");
    // a route from every room: 3 minutes from rooms whose number divides by 3, else 2.5
    this->Of("INSERT INTO %S.tbl_sys_result_s (id_calc, full_evac_time, path_begin, path_end, lag_time) "
             "SELECT r.id_calc, CASE WHEN r.number::int % 3 = 0 THEN 3 ELSE 2.5 END, r.id, e.id, 0 "
             "FROM %S.tbl_plots_s r JOIN %S.tbl_plots_s e ON e.id_calc = r.id_calc AND e.number = '1' "
             "WHERE r.id_calc = '%1' AND r.number ~ '^[0-9]+$' AND r.number::int >= 5");
  }
  this->Of("UPDATE %S.tbl_calcs_s SET has_crowd = true, calc_time_second = 42 WHERE id = '%1'");
  this->Of("SELECT sh_computing.fn_kv_calc_set_status('%1', 3)");

  auto back = this->Fresh();
  ASSERT_TRUE(this->Load(*back, c.id)) << this->Boxes();
  EXPECT_EQ(this->Runner.caption, QStringLiteral("Идёт загрузка данных расчёта, подождите ..."));
  ASSERT_FALSE(this->Runner.positions.empty());
  EXPECT_TRUE(std::is_sorted(this->Runner.positions.begin(), this->Runner.positions.end()));
  EXPECT_GE(this->Runner.positions.back(), 90);
  EXPECT_EQ(back->id_last_status, 3);
  EXPECT_TRUE(back->has_crowd);
  EXPECT_EQ(back->calc_time_second, 42);
  ASSERT_EQ(back->count(), 43);
  // segments by the digits of their numbers: the doors sort with their corridors
  for (int32_t i = 1; i < back->count(); ++i)
    EXPECT_LE(kv_net_leading_int(back->segment(i - 1)->number), kv_net_leading_int(back->segment(i)->number));
  auto role = [&](const char* number) {
    const auto* s = back->segment(back->index_of_segment_number(QString::fromUtf8(number)));
    return s ? s->role : -1;
  };
  auto crowd = [&](const char* number) {
    const auto* s = back->segment(back->index_of_segment_number(QString::fromUtf8(number)));
    return s && s->crowd;
  };
  for (const char* door : {"2д", "3д", "4д"}) EXPECT_EQ(role(door), kv_net_role_opening) << door;
  EXPECT_EQ(role("40"), kv_net_role_start);
  EXPECT_EQ(role("5"), kv_net_role_start);  // a start keeps its role with a lag
  EXPECT_EQ(back->ordinary.size(), 40u);

  if constexpr (IsMulti<TypeParam>) {
    // lags and crowds are the results view's business in this model
    EXPECT_EQ(role("1"), kv_net_role_end);
    EXPECT_EQ(role("2"), kv_net_role_ordinary);
    EXPECT_FALSE(crowd("5"));
    ASSERT_EQ(back->stream_results.count(), 39);
    // crowds of 6 minutes or more first (6 itself among them), each group by number
    std::vector<QString> head;
    for (int i = 0; i < 3; ++i) head.push_back(back->stream_results[i].segment_number);
    EXPECT_EQ(head, (std::vector<QString>{QStringLiteral("5"), QStringLiteral("17"), QStringLiteral("30")}));
    EXPECT_EQ(back->stream_results[3].segment_number, QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(back->stream_results[0].crowding_time, 6.5);
    EXPECT_DOUBLE_EQ(back->stream_results[0].transit_time, 0.5);
    EXPECT_EQ(back->stream_results[0].name, QStringLiteral("Поток 5"));
    EXPECT_EQ(back->segment(back->stream_results[0].segment_index)->number, QStringLiteral("5"));
    EXPECT_EQ(back->compositions.count(), 3);
    const auto& last = back->stream_results[back->stream_results.count() - 1];
    EXPECT_EQ(last.segment_number, QStringLiteral("40"));
    EXPECT_EQ(last.crowding_time, legacy_null_double);
    EXPECT_DOUBLE_EQ(back->segment(back->index_of_segment_number(QStringLiteral("40")))->time_start, 90);
  } else {
    EXPECT_EQ(role("1"), kv_net_role_end_lag);
    EXPECT_EQ(role("2"), kv_net_role_ordinary_lag);
    EXPECT_EQ(role("3"), kv_net_role_ordinary);
    EXPECT_TRUE(crowd("2"));
    EXPECT_TRUE(crowd("5"));
    EXPECT_FALSE(crowd("3"));
    EXPECT_FALSE(crowd("1"));
    ASSERT_EQ(back->segment_results.count(), 43);
    for (const auto& r : back->segment_results) {
      ASSERT_GE(r.segment_index, 0);
      EXPECT_EQ(back->segment(r.segment_index)->id, r.id);
      EXPECT_EQ(r.res_people_count, 10);  // truncated
    }
    // routes: the longest first, equal times by the start's number as an integer
    ASSERT_EQ(back->routes.count(), 36);
    std::vector<int> starts;
    for (const auto& r : back->routes) {
      EXPECT_DOUBLE_EQ(r.exit_max, 3.0);
      ASSERT_GE(r.start_index, 0);
      EXPECT_EQ(back->segment(r.end_index)->number, QStringLiteral("1"));
      starts.push_back(back->segment(r.start_index)->number.toInt());
    }
    std::vector<int> expected;
    for (int n = 5; n <= 40; ++n)
      if (n % 3 == 0) expected.push_back(n);
    for (int n = 5; n <= 40; ++n)
      if (n % 3 != 0) expected.push_back(n);
    EXPECT_EQ(starts, expected);
  }
}

TYPED_TEST(NetServer, ARingMadeOnTheServerFailsTheLoad) {
  auto& c = *this->Calc;
  c.name = QStringLiteral("Кольцо");
  c.people_projection = 0.125;
  this->Build40(c);
  ASSERT_TRUE(c.save()) << this->Boxes();
  auto back = this->Fresh();
  ASSERT_TRUE(this->Load(*back, c.id)) << this->Boxes();
  // the exit made a child of one of its rooms
  this->Of("UPDATE %S.tbl_plots_s SET id_parent = (SELECT id FROM %S.tbl_plots_s WHERE id_calc = '%1' AND number = "
           "'40') WHERE id_calc = '%1' AND number = '1'");
  this->Of("UPDATE sh_computing.tbl_kv_files SET time_change_calc = clock_timestamp() WHERE id = '%1'");
  EXPECT_FALSE(this->Load(*back, c.id));
  ASSERT_EQ(this->FBoxes.size(), 1);
  EXPECT_EQ(this->FBoxes[0], QStringLiteral("Ошибка при построении дерева."));
}

TYPED_TEST(NetServer, OrdersWithOptionsThatNeedEscapingRoundTrip) {
  auto& c = *this->Calc;
  c.name = QStringLiteral("Отчёты");
  c.people_projection = 0.125;
  this->Build40(c);
  ASSERT_TRUE(c.save()) << this->Boxes();
  this->Of("SELECT sh_computing.fn_kv_calc_set_status('%1', 3)");
  ASSERT_TRUE(this->Load(c, c.id)) << this->Boxes();
  EXPECT_EQ(c.reports.count(), 0);

  typename TypeParam::TOrder order;
  c.report_format_default(order.options);
  order.options.fileFormat = QStringLiteral("PDF");
  order.options.sectionNumber = QStringLiteral("3 & 4");
  order.options.mark = QStringLiteral("a < b & c </mark> d");
  for (int i = 0; i < 3; ++i) {
    order.filename = QStringLiteral("Отчёт '%1'").arg(i);
    ASSERT_TRUE(c.insert_report_options(order)) << this->Boxes();
    ASSERT_TRUE(c.load_report_options()) << this->Boxes();
  }
  ASSERT_EQ(c.reports.count(), 3);
  for (const auto& r : c.reports) {
    EXPECT_EQ(r.options.mark, order.options.mark);
    EXPECT_EQ(r.options.sectionNumber, order.options.sectionNumber);
    EXPECT_EQ(r.options.fileFormat, QStringLiteral("PDF"));
    // the stand-in's report server read the options as XML: its format, not the default
    EXPECT_EQ(r.status, QStringLiteral("READY"));
    EXPECT_TRUE(r.filepath.endsWith(QStringLiteral(".pdf"))) << r.filepath.toStdString();
    EXPECT_EQ(r.oper_date.size(), 19);
  }
  // the list's statement names no order
  QStringList names;
  for (const auto& r : c.reports) names << r.filename;
  names.sort();
  EXPECT_EQ(names,
            (QStringList{QStringLiteral("Отчёт '0'"), QStringLiteral("Отчёт '1'"), QStringLiteral("Отчёт '2'")}));
  EXPECT_EQ(this->Of("SELECT string_agg(DISTINCT f.name_file_type, ',') FROM sh_systems.tbl_files_report_options_s r "
                     "JOIN sh_computing.tbl_sys_file_types f ON f.id = r.id_file_type WHERE r.id_file = '%1'"),
            IsMulti<TypeParam> ? "TF_CALC_NET_MS" : "TF_CALC_NET");

  // the fourth: refused by the program, and by the server when the program's list is stale
  EXPECT_FALSE(c.insert_report_options(order));
  ASSERT_EQ(this->FBoxes.size(), 1);
  c.clear_report_orders();
  EXPECT_FALSE(c.insert_report_options(order));
  ASSERT_EQ(this->FBoxes.size(), 2);
  EXPECT_TRUE(this->FBoxes[1].contains(QStringLiteral("TOO_MANY_REPORTS")) ||
              this->FBoxes[1].startsWith(QStringLiteral("В действие отказано!")))
      << this->FBoxes[1].toStdString();

  ASSERT_TRUE(c.load_report_options());
  ASSERT_TRUE(c.delete_report_options(0)) << this->Boxes();
  ASSERT_TRUE(c.load_report_options());
  EXPECT_EQ(c.reports.count(), 2);
}

TYPED_TEST(NetServer, CopyOpensWithItsSourcesSegmentsAndDeleteLeavesNoModelRow) {
  auto& c = *this->Calc;
  c.name = QStringLiteral("Источник");
  c.id_parent = QString::fromStdString(this->Folder);
  c.people_projection = 0.125;
  this->Build40(c);
  ASSERT_TRUE(c.save()) << this->Boxes();
  this->Of("SELECT sh_computing.fn_kv_calc_set_status('%1', 3)");
  const std::string copy = this->Of("SELECT sh_computing.fnw_files_copy('" + this->User + "', '127.0.0.1', '%1', " +
                                    (IsMulti<TypeParam> ? "6" : "5") + ", '" + this->Folder + "', 'Копия')");
  ASSERT_FALSE(copy.empty());

  auto source = this->Fresh();
  ASSERT_TRUE(this->Load(*source, c.id)) << this->Boxes();
  auto dup = this->Fresh();
  ASSERT_TRUE(this->Load(*dup, QString::fromStdString(copy).toUpper())) << this->Boxes();
  EXPECT_EQ(dup->name, QStringLiteral("Копия"));
  EXPECT_EQ(dup->id_last_status, -1);
  EXPECT_EQ(dup->people_projection, source->people_projection);
  ASSERT_EQ(dup->count(), source->count());
  for (int32_t i = 0; i < source->count(); ++i) {
    const auto* a = source->segment(i);
    const auto* b = dup->segment(dup->index_of_segment_id(a->id));
    ASSERT_NE(b, nullptr) << a->number.toStdString();
    EXPECT_EQ(b->number, a->number);
    EXPECT_EQ(b->role, a->role);
    EXPECT_EQ(b->parent ? b->parent->id : QString(), a->parent ? a->parent->id : QString());
    if constexpr (IsMulti<TypeParam>) {
      EXPECT_EQ(b->time_start, a->time_start);
    }
  }
  // the copy is the user's to change: it saves
  dup->name = QStringLiteral("Копия 2");
  ASSERT_TRUE(dup->save()) << this->Boxes();

  ASSERT_EQ(this->Scalar("SELECT sh_computing.fn_files_d('" + this->User + "', '127.0.0.1', 'FF_FILES', '" + copy +
                         "')"),
            copy);
  EXPECT_FALSE(this->Load(*dup, QString::fromStdString(copy)));
  ASSERT_EQ(this->FBoxes.size(), 1);
  EXPECT_TRUE(this->FBoxes[0].startsWith(QStringLiteral("Ошибка! Расчёт не найден"))) << this->Boxes();
  const std::string s = SchemaOf<TypeParam>();
  EXPECT_EQ(this->Scalar("SELECT count(*) FROM " + s + ".tbl_calcs_s WHERE id = '" + copy + "'"), "0");
  EXPECT_EQ(this->Scalar("SELECT count(*) FROM " + s + ".tbl_plots_s WHERE id_calc = '" + copy + "'"), "0");
}

TYPED_TEST(NetServer, AnotherUsersCalculationIsUnreadableUntilShared) {
  auto& c = *this->Calc;
  c.name = QStringLiteral("Чужой");
  c.people_projection = 0.125;
  this->Build40(c);
  ASSERT_TRUE(c.save()) << this->Boxes();
  const QString stranger = QUuid::createUuid().toString(QUuid::WithoutBraces);
  kvtest::BindLegacyDb(this->FDb.get(), stranger);
  auto other = this->Fresh();
  EXPECT_FALSE(this->Load(*other, c.id));
  ASSERT_EQ(this->FBoxes.size(), 1);
  EXPECT_TRUE(this->FBoxes[0].startsWith(QStringLiteral("Ошибка! Расчёт не найден"))) << this->Boxes();
  EXPECT_EQ(other->count(), 0);

  this->Of("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('%1', '" + stranger.toStdString() +
           "')");
  ASSERT_TRUE(this->Load(*other, c.id)) << this->Boxes();
  EXPECT_EQ(other->count(), 43);
  EXPECT_EQ(other->name, c.name);
}

}  // namespace net_server_test
