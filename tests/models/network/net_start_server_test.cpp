// Both network models started and exported against the stand-in server, through the
// models' own save, start, export and load: the stand-in's results hold together (flows
// summed toward the exits, routes summed along their segments, streams merged where they
// meet), a held start walks 1, 7, 3 with the stamps moving, refused starts change
// nothing, exports land as the other models' calculations under the suffixed name, and
// the computation stops where a ring leaves segments without a way out.

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>

#include "models/legacy/kv_test_pg_db.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_start_server_test {

// Picks between the two models at compile time: inside `if constexpr` it keeps code for one
// model's types from being instantiated for the other, and elsewhere it selects the expected
// value.
template <class C>
constexpr bool IsMulti = std::is_same_v<C, Raraduru_net_ms_model_calc>;

// The model on the receiving side of export mode 0: each of the two models maps to the other one,
// so one test body covers both directions.
template <class C>
using Other = std::conditional_t<IsMulti<C>, Raraduru_net_model_calc, Raraduru_net_ms_model_calc>;

// Fixture for the tests of both models. SetUp leaves a folder owned by the test's user,
// SavedWarehouse puts a known calculation into it through the model's own save, and File reads the
// server's row directly, so a test can compare what the model reports with what is stored.
template <class C>
class NetStart : public kvtest::LegacyDbTest {
protected:
  using P = typename C::TPlot;

  // The base sets up first, and a skip or fatal failure there ends this method before any query.
  // User then stays empty, which TearDown takes as the sign that there is nothing to delete.
  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kvtest::BindLegacyDb(FDb.get(), id_user);
    User = id_user.toStdString();
    Folder = Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES "
                    "(gen_random_uuid(), '" + User + "', 'Папка', 0) RETURNING id");
  }
  void TearDown() override {
    // Deletion goes by owner and not by id, so the folder, the saved calculations and the exports
    // stored under this user need no bookkeeping in the tests.
    if (FConn && !User.empty()) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + User + "'");
    kvtest::LegacyDbTest::TearDown();
  }

  // Makes a model of the test's own kind unless another is named; the export test asks for Other
  // to open the copy. The model borrows the fixture's database pointer.
  template <class M = C>
  std::unique_ptr<M> Fresh() {
    auto c = std::make_unique<M>();
    c->db = FDb.get();
    // Group ids 1 to 5 count as known. The group 1 used in these tests lies inside that range, so
    // it can be stored and expected back after an export.
    c->mobility_source = [] {
      TkvNetMobility m;
      m.min_id = 1;
      m.max_id = 5;
      return m;
    };
    return c;
  }

  // Appends a segment, hangs it below `parent` (null makes it an exit) and then puts a door
  // between the two if `opening` is above 0. The inflow has to come first, since the door is
  // inserted into that link. Failures are EXPECTs because a function that returns a value cannot
  // use ASSERT.
  P* Add(C& c, P* parent, const QString& number, int32_t people, double width, double length,
         double opening = 0, double start_s = 0) {
    auto s = std::make_unique<P>();
    s->number = number;
    s->type_index = 0;
    s->people_count = people;
    s->width = width;
    s->length = length;
    // `start_s` is in seconds and is ignored for the network model.
    if constexpr (IsMulti<C>) s->time_start = start_s;
    // The model takes ownership here and `s` is null afterwards, so the segment is fetched back by
    // the index that append_segment returns.
    P* added = c.segment(c.append_segment(std::move(s)));
    if (parent) {
      EXPECT_TRUE(c.add_inflow(parent, added));
    }
    if (opening > 0) {
      EXPECT_TRUE(c.insert_opening(added, opening));
    }
    return added;
  }

  // Exit 1 below a 0.8 m door takes hall 2 with two rooms of 300 people each (the second
  // leaving at 2 minutes in the multi-stream model); exit 5 takes room 6 through a door
  // of 1.2 m. Saved in the test's folder.
  std::unique_ptr<C> SavedWarehouse(const QString& name = QStringLiteral("Склад")) {
    // Six segments are added and two get a door, so the saved tree has eight: 1, 2д, 2, 3, 4 and
    // 5, 6д, 6. The expected counts in the tests below depend on this layout.
    auto c = Fresh();
    c->name = name;
    c->id_parent = QString::fromStdString(Folder);
    c->id_mobility_group = 1;
    c->people_projection = 0.1;
    P* exit1 = Add(*c, nullptr, QStringLiteral("1"), 0, 2, 3);
    P* hall = Add(*c, exit1, QStringLiteral("2"), 0, 2, 30, 0.8);
    Add(*c, hall, QStringLiteral("3"), 300, 6, 12);
    // 120 seconds here, and 60 for room 6 below, come back as 2 and 1 minutes in the stream
    // results.
    Add(*c, hall, QStringLiteral("4"), 300, 6, 12, 0, 120);
    P* exit2 = Add(*c, nullptr, QStringLiteral("5"), 0, 2, 4);
    Add(*c, exit2, QStringLiteral("6"), 20, 1.5, 9, 1.2, 60);
    // Ids are renewed from each root, which covers its whole tree. This, the roles and the
    // ordinary list are all settled before the save, so the ids that tests read from the returned
    // model are the stored ones.
    for (int32_t i = 0; i < c->count(); ++i)
      if (!c->segment(i)->parent) c->renew_segment_ids(c->segment(i));
    c->assign_roles();
    c->rebuild_ordinary_list();
    EXPECT_TRUE(c->save()) << Boxes();
    return c;
  }

  // One column of the file's row as text, with NULL turned into an empty string: an empty
  // id_last_status therefore means no status has been set. `column` is pasted into the SQL as it
  // is. Tests order stamps by comparing these strings, which follows time as long as the server
  // prints them year first with one offset.
  std::string File(const std::string& column, const QString& id) {
    return Scalar("SELECT coalesce(" + column + "::text, '') FROM sh_computing.tbl_kv_files WHERE id = '" +
                  id.toStdString() + "'");
  }
  // Reads the stamps anew at each call, so a load that follows a change on the server is given the
  // current ones. The positions matter: calculation first, results third, report fourth, the other
  // two left empty.
  TFileChanges Stamps(const QString& id) {
    return {QString::fromStdString(File("time_change_calc", id)), QString(),
            QString::fromStdString(File("time_change_res", id)),
            QString::fromStdString(File("time_change_report", id)), QString()};
  }
  template <class M>
  bool Load(M& c, const QString& id) {
    return c.open_calc(id, QString(), true, Stamps(id), Runner);
  }
  std::string Boxes() const { return FBoxes.join('\n').toStdString(); }

  std::string User, Folder;
  TkvNetThreadRunner Runner;
};

using Models = ::testing::Types<Raraduru_net_model_calc, Raraduru_net_ms_model_calc>;
// Each TYPED_TEST below runs once per model, with TypeParam as the model class.
TYPED_TEST_SUITE(NetStart, Models);

// People of a segment and of everything that flows into it.
template <class P>
int32_t Subtree(const P* s) {
  // A negative count is taken as zero. For hall 2 the sum is 0 + 300 + 300 = 600, and the door and
  // exit above it give 600 too. The recursion ends only on a real tree, so it must not be given a
  // ring.
  int32_t n = std::max(s->people_count, 0);
  for (const P* c : s->children) n += Subtree(c);
  return n;
}

// Checks the results against the tree alone, with no numbers of the warehouse in it, so it holds
// for other trees as well. An ASSERT that fails in here leaves this function but not the test that
// called it.
void CheckNetworkResults(const Raraduru_net_model_calc& c) {
  using P = Raraduru_net_model_calc::TPlot;
  // Equal counts here, together with the lookup of each segment below, prove exactly one result
  // per segment.
  ASSERT_EQ(c.segment_results.count(), c.count());
  // Keys and values point into `c`, so the map is valid only while the model is neither changed
  // nor reloaded.
  QMap<const P*, const _RARADURU_NET_MODEL_DATA_RES_*> by;
  for (const auto& r : c.segment_results) {
    ASSERT_GE(r.segment_index, 0);
    by[c.segment(r.segment_index)] = &r;
  }
  for (int32_t i = 0; i < c.count(); ++i) {
    const P* s = c.segment(i);
    SCOPED_TRACE(s->number.toStdString());
    ASSERT_TRUE(by.contains(s));
    const auto& r = *by[s];
    EXPECT_EQ(r.res_people_count, Subtree(s));
    EXPECT_GE(r.res_transit_time, 0);
    EXPECT_GE(r.res_lag_time, 0);
    EXPECT_GT(r.res_speed, 0);
    // The limit applies to transit and lag together and includes 6 itself: a transit of 1 with a
    // lag of 5.5 gives 6.5 and is a crowd, though neither part reaches 6.
    EXPECT_EQ(s->crowd, r.res_transit_time + r.res_lag_time >= 6);
    // the slowest start segment below: its time summed up to here is the exit time
    ASSERT_GE(r.start_index, 0);
    // Sums the segments from the named start up to, but not including, `s`, whose own time is
    // added in the comparison. If `s` is itself the start, the sum stays 0. If the start lies
    // elsewhere, the walk runs past the root to null and the ASSERT after it fails.
    double along = 0;
    const P* w = c.segment(r.start_index);
    for (; w && w != s; w = w->parent) along += by[w]->res_transit_time + by[w]->res_lag_time;
    ASSERT_EQ(w, s) << "the start segment lies below the segment";
    EXPECT_NEAR(r.res_exit_time, along + r.res_transit_time + r.res_lag_time, 1e-3);
  }
  // a route per start segment, summed along the way to its exit
  int32_t starts = 0;
  // A segment that nothing flows into is a start. In the warehouse these are rooms 3, 4 and 6, so
  // three routes are expected.
  for (int32_t i = 0; i < c.count(); ++i) starts += c.segment(i)->children.empty() ? 1 : 0;
  ASSERT_EQ(c.routes.count(), starts);
  QSet<QString> begins;
  // The loop above has already shown that each segment has a result, so the lookups along the way
  // find one.
  for (const auto& route : c.routes) {
    ASSERT_GE(route.start_index, 0);
    ASSERT_GE(route.end_index, 0);
    begins.insert(route.path_begin);
    double full = 0, lag = 0;
    const P* w = c.segment(route.start_index);
    EXPECT_TRUE(w->children.empty());
    // The loop stops with `w` on the exit, before the exit's own time is counted, so that is added
    // after it. For room 3 the loop covers 3, 2 and 2д, and the lines below add 1.
    for (; w->parent; w = w->parent) {
      full += by[w]->res_transit_time + by[w]->res_lag_time;
      lag += by[w]->res_lag_time;
    }
    full += by[w]->res_transit_time + by[w]->res_lag_time;
    lag += by[w]->res_lag_time;
    EXPECT_EQ(c.segment(route.end_index), w);
    EXPECT_NEAR(route.full_evac_time, full, 1e-3);
    EXPECT_NEAR(route.lag_time, lag, 1e-3);
  }
  // With as many routes as starts, as many distinct beginnings means that no start has two routes
  // and none is left out.
  EXPECT_EQ(begins.size(), starts);
}

// Unlike the network check, this one is written for the warehouse and names its segments and head
// counts. It follows the streams from the rooms through the hall to the exits.
void CheckStreamResults(const Raraduru_net_ms_model_calc& c) {
  EXPECT_EQ(c.result_stream_name, QStringLiteral("Потоки людей"));
  // A list per segment, because several streams can cross the same one: the hall carries two. A
  // number without results yields an empty list, which the size checks catch before the first
  // element is read.
  QMap<QString, QList<const _RARADURU_NET_MS_MODEL_STREAM_*>> at;  // by segment number
  for (const auto& r : c.stream_results) {
    ASSERT_GE(r.segment_index, 0);
    at[c.segment(r.segment_index)->number] << &r;
    // The exit time is arrival plus transit plus lag, within the rounding of the stored values.
    EXPECT_NEAR(r.time_exit, r.time_coming + r.transit_time + r.time_lag, 1e-3);
  }
  // the rooms' own streams, starting at their start times
  ASSERT_EQ(at[QStringLiteral("3")].size(), 1);
  ASSERT_EQ(at[QStringLiteral("4")].size(), 1);
  const auto* room3 = at[QStringLiteral("3")][0];
  const auto* room4 = at[QStringLiteral("4")][0];
  EXPECT_EQ(room3->name, QStringLiteral("Поток участка 3"));
  EXPECT_EQ(room4->name, QStringLiteral("Поток участка 4"));
  EXPECT_DOUBLE_EQ(room3->time_coming, 0);
  EXPECT_DOUBLE_EQ(room4->time_coming, 2);
  EXPECT_EQ(room4->people_count, 300);
  // both enter the hall as they left the rooms, and leave it merged
  const auto& hall = at[QStringLiteral("2")];
  ASSERT_EQ(hall.size(), 2);
  // The two rows of the hall are matched by stream id and not by position, so their order in the
  // results does not matter. Finding both ids also shows that a stream keeps its id when it moves
  // on to the next segment.
  QMap<int32_t, const _RARADURU_NET_MS_MODEL_STREAM_*> hall_by;
  for (const auto* r : hall) hall_by[r->int_id] = r;
  ASSERT_TRUE(hall_by.contains(room3->int_id) && hall_by.contains(room4->int_id));
  EXPECT_NEAR(hall_by[room4->int_id]->time_coming, room4->time_exit, 1e-3);
  const auto& door = at[QStringLiteral("2д")];
  ASSERT_EQ(door.size(), 1);
  EXPECT_EQ(door[0]->name, QStringLiteral("Слияние потоков на участке 2"));
  EXPECT_EQ(door[0]->people_count, 600);
  // The merged stream arrives when the later of the two leaves the hall. It is named after segment
  // 2, where the streams meet, but first appears on the door above it.
  EXPECT_NEAR(door[0]->time_coming, std::max(hall[0]->time_exit, hall[1]->time_exit), 1e-3);
  EXPECT_GE(door[0]->crowding_time, 6) << "600 people through 0.8 m";
  ASSERT_EQ(at[QStringLiteral("1")].size(), 1);
  // The exit has a single stream flowing in, so the door's stream continues under the same id and
  // no new one is made.
  EXPECT_EQ(at[QStringLiteral("1")][0]->int_id, door[0]->int_id);
  QSet<int32_t> parts;
  // Each pair links a merged stream to one of its parts. The door's stream is the only merge in
  // the warehouse, so no pair may name another, and room 6's stream must not turn up among the
  // parts.
  for (const auto& pair : c.compositions) {
    EXPECT_EQ(pair.int_id_stream, door[0]->int_id);
    parts.insert(pair.int_id_stream_child);
  }
  EXPECT_EQ(parts, (QSet<int32_t>{room3->int_id, room4->int_id}));
  // the other exit's stream passes alone: no merge
  ASSERT_EQ(at[QStringLiteral("5")].size(), 1);
  EXPECT_EQ(at[QStringLiteral("5")][0]->name, QStringLiteral("Поток участка 6"));
  EXPECT_DOUBLE_EQ(at[QStringLiteral("6")][0]->time_coming, 1);
  EXPECT_LT(at[QStringLiteral("5")][0]->crowding_time, 6);
}

// Only the branch for the model at hand is instantiated; the other checker would not accept this
// type.
template <class C>
void CheckResults(const C& c) {
  if constexpr (IsMulti<C>) {
    CheckStreamResults(c);
  } else {
    CheckNetworkResults(c);
  }
}

// True as soon as either list has an entry, so a false answer means that both are empty.
template <class C>
bool HasResults(const C& c) {
  if constexpr (IsMulti<C>) {
    return !c.stream_results.empty() || !c.compositions.empty();
  } else {
    return !c.segment_results.empty() || !c.routes.empty();
  }
}

TYPED_TEST(NetStart, StartComputesAtOnceAndAReloadShowsConsistentResults) {
  auto c = this->SavedWarehouse();
  ASSERT_FALSE(c->id.isEmpty());
  const std::string saved = this->File("time_change_calc", c->id);
  ASSERT_TRUE(c->start_calc()) << this->Boxes();
  EXPECT_TRUE(this->FBoxes.isEmpty()) << this->Boxes();
  EXPECT_EQ(this->File("id_last_status", c->id), "3");
  EXPECT_GT(this->File("time_change_calc", c->id), saved);
  EXPECT_FALSE(this->File("time_change_res", c->id).empty());

  // A new model does the load, so what is checked below comes from the server and not from the
  // state of the one that started the calculation.
  auto back = this->Fresh();
  ASSERT_TRUE(this->Load(*back, c->id)) << this->Boxes();
  EXPECT_EQ(back->id_last_status, 3);
  EXPECT_TRUE(back->has_crowd);
  EXPECT_GE(back->calc_time_second, 1);
  CheckResults(*back);
  if constexpr (!IsMulti<TypeParam>) {
    // the door before exit 1 holds the crowd back: the lag roles follow
    const auto* door = back->segment(back->index_of_segment_number(QStringLiteral("2д")));
    EXPECT_TRUE(door->crowd);
    EXPECT_FALSE(back->segment(back->index_of_segment_number(QStringLiteral("6")))->crowd);
    EXPECT_EQ(back->segment(back->index_of_segment_number(QStringLiteral("1")))->role, kv_net_role_end_lag);
  }
}

TYPED_TEST(NetStart, HeldStartWalksOneSevenThreeWithTheStampsMoving) {
  auto c = this->SavedWarehouse();
  this->Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + c->id.toStdString() + "')");
  const std::string saved = this->File("time_change_calc", c->id);
  ASSERT_TRUE(c->start_calc()) << this->Boxes();

  auto back = this->Fresh();
  std::string calc_stamp = saved;
  const int steps[] = {1, 7, 3};
  for (int status : steps) {
    SCOPED_TRACE(status);
    // Status 1 was set by start_calc, so only 7 and 3 are set by hand.
    if (status != 1) {
      this->Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + c->id.toStdString() + "', " +
                   std::to_string(status) + ")");
    }
    EXPECT_EQ(this->File("id_last_status", c->id), std::to_string(status));
    const std::string now = this->File("time_change_calc", c->id);
    // `calc_stamp` begins with the stamp of the save, so the start has to move it too. Each later
    // round compares with the round before.
    EXPECT_GT(now, calc_stamp) << "every step is news to the client";
    calc_stamp = now;
    // The results' stamp stays NULL through 1 and 7 and appears only with status 3.
    EXPECT_EQ(this->File("time_change_res", c->id).empty(), status != 3);
    // The same model is reloaded each time, so this also shows that it takes over a new status
    // and, at the last step, results it did not have before.
    ASSERT_TRUE(this->Load(*back, c->id)) << this->Boxes();
    EXPECT_EQ(back->id_last_status, status);
    EXPECT_EQ(HasResults(*back), status == 3);
  }
  CheckResults(*back);
}

TYPED_TEST(NetStart, RefusedStartsChangeNothing) {
  auto c = this->SavedWarehouse();
  const std::string id = c->id.toStdString();
  // a ring made on the server: exit 5 now flows into room 6, which flows into it
  const std::string schema = IsMulti<TypeParam> ? "sh_computing_evac_time_multistream" : "sh_computing_evac_time";
  const QString room6 = c->segment(c->index_of_segment_number(QStringLiteral("6")))->id;
  const QString exit5 = c->segment(c->index_of_segment_number(QStringLiteral("5")))->id;
  // The change goes straight to the table and the model in memory keeps its valid tree, so the
  // refusal has to come from the server. The ring runs 5, 6, 6д and back to 5.
  this->Scalar("UPDATE " + schema + ".tbl_plots_s SET id_parent = '" + room6.toStdString() + "' WHERE id_calc = '" +
               id + "' AND id = '" + exit5.toStdString() + "'");
  // Read after the UPDATE above, so the comparison below covers only what the refused start does.
  const std::string stamp = this->File("time_change_calc", c->id);
  EXPECT_FALSE(c->start_calc());
  ASSERT_EQ(this->FBoxes.size(), 1);
  EXPECT_TRUE(this->FBoxes[0].contains(QStringLiteral("PLOT_CYCLE"))) << this->Boxes();
  EXPECT_EQ(this->File("id_last_status", c->id), "");
  EXPECT_EQ(this->File("time_change_calc", c->id), stamp);

  // mended, started, started again
  this->Scalar("UPDATE " + schema + ".tbl_plots_s SET id_parent = NULL WHERE id_calc = '" + id + "' AND id = '" +
               exit5.toStdString() + "'");
  ASSERT_TRUE(c->start_calc()) << this->Boxes();
  const std::string done = this->File("time_change_calc", c->id);
  // A finished calculation is refused as well, not only one still running: the status is 3 by now.
  // FBoxes keeps the earlier message, hence the second entry is the new one.
  EXPECT_FALSE(c->start_calc());
  ASSERT_EQ(this->FBoxes.size(), 2);
  EXPECT_TRUE(this->FBoxes[1].contains(QStringLiteral("CALC_ALREADY_STARTED"))) << this->Boxes();
  EXPECT_EQ(this->File("id_last_status", c->id), "3");
  EXPECT_EQ(this->File("time_change_calc", c->id), done);
}

TYPED_TEST(NetStart, ExportsLandAsTheOtherModelsUnderTheSuffixedName) {
  auto c = this->SavedWarehouse();
  ASSERT_TRUE(c->start_calc()) << this->Boxes();
  // The export is made from a calculation loaded with its results, so the checks for an empty
  // status and no results on the copy mean that they were not carried over.
  auto source = this->Fresh();
  ASSERT_TRUE(this->Load(*source, c->id)) << this->Boxes();
  const QString suffix = IsMulti<TypeParam> ? QStringLiteral(" (экспорт из Vizedav-ЭВ+)")
                                            : QStringLiteral(" (экспорт из Vizedav-ЭВ)");

  const QString twin = source->export_calc(0);
  ASSERT_FALSE(twin.isEmpty()) << this->Boxes();
  EXPECT_EQ(QString::fromStdString(this->File("name", twin)), QStringLiteral("Склад") + suffix);
  // Type 5 is the network model and 6 the multi-stream one, so each side expects the other's
  // number.
  EXPECT_EQ(this->File("i_id_file_type", twin), IsMulti<TypeParam> ? "5" : "6");
  EXPECT_EQ(this->File("id_parent", twin), this->Folder);
  EXPECT_EQ(this->File("id_last_status", twin), "");
  // the copy opens in the other model with the same tree and nothing computed
  auto copy = this->template Fresh<Other<TypeParam>>();
  ASSERT_TRUE(this->Load(*copy, twin)) << this->Boxes();
  EXPECT_EQ(copy->name, QStringLiteral("Склад") + suffix);
  // The NULL status in the file's row is read by the model as -1.
  EXPECT_EQ(copy->id_last_status, -1);
  EXPECT_EQ(copy->id_mobility_group, 1);
  EXPECT_FALSE(HasResults(*copy));
  ASSERT_EQ(copy->count(), source->count());
  for (int32_t i = 0; i < source->count(); ++i) {
    const auto* a = source->segment(i);
    SCOPED_TRACE(a->number.toStdString());
    // Exported segments keep their ids, so they are paired by id and the order in the copy does
    // not matter.
    const auto* b = copy->segment(copy->index_of_segment_id(a->id));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->number, a->number);
    EXPECT_EQ(b->type_index, a->type_index);
    EXPECT_EQ(b->people_count, a->people_count);
    EXPECT_EQ(b->width, a->width);
    EXPECT_EQ(b->length, a->length);
    EXPECT_EQ(b->parent ? b->parent->id : QString(), a->parent ? a->parent->id : QString());
  }

  // the individual-flow model gets its file entry
  const QString flow = source->export_calc(1);
  ASSERT_FALSE(flow.isEmpty()) << this->Boxes();
  EXPECT_EQ(this->File("i_id_file_type", flow), "8");
  EXPECT_EQ(QString::fromStdString(this->File("name", flow)), QStringLiteral("Склад") + suffix);
  // Mode 2 exists only for the network model. The first mode refused below is therefore 3 there
  // and 2 for the multi-stream model.
  if constexpr (!IsMulti<TypeParam>) {
    const QString sim = source->export_calc(2);
    ASSERT_FALSE(sim.isEmpty()) << this->Boxes();
    EXPECT_EQ(this->File("i_id_file_type", sim), "12");
  }
  // Checked before the bad mode is tried, so the single box counted afterwards belongs to that
  // refusal.
  EXPECT_TRUE(this->FBoxes.isEmpty()) << this->Boxes();
  EXPECT_TRUE(source->export_calc(IsMulti<TypeParam> ? 2 : 3).isEmpty());
  ASSERT_EQ(this->FBoxes.size(), 1);
  EXPECT_EQ(this->FBoxes[0], QStringLiteral("Неправильный режим экспорта!"));
}

// The name passes through both the save and the export, and its apostrophe must arrive intact. The
// calculation is never started, so an export does not depend on results, and with no parent folder
// the copy must also have none.
TYPED_TEST(NetStart, ExportOfAnApostropheNameAtTheTopOfTheTree) {
  auto c = this->Fresh();
  c->name = QStringLiteral("Склад O'Neil");
  c->id_mobility_group = 1;
  c->people_projection = 0.1;
  // The only segment is exit and start at once, and holds the 5 people itself.
  auto* exit = this->Add(*c, nullptr, QStringLiteral("1"), 5, 2, 3);
  c->renew_segment_ids(exit);
  c->assign_roles();
  c->rebuild_ordinary_list();
  ASSERT_TRUE(c->save()) << this->Boxes();
  ASSERT_TRUE(c->id_parent.isEmpty());
  const QString twin = c->export_calc(0);
  ASSERT_FALSE(twin.isEmpty()) << this->Boxes();
  EXPECT_EQ(QString::fromStdString(this->File("name", twin)),
            QStringLiteral("Склад O'Neil") + (IsMulti<TypeParam> ? QStringLiteral(" (экспорт из Vizedav-ЭВ+)")
                                                                  : QStringLiteral(" (экспорт из Vizedav-ЭВ)")));
  EXPECT_EQ(this->File("id_parent", twin), "");
}

// The computation alone, as the schema's owner: a ring no exit reaches, and a segment that
// is its own parent, are never entered; the tree beside them is computed, and a source of
// the wrong kind is not exported.
TYPED_TEST(NetStart, TheComputationStopsWhereNoWayLeadsOut) {
  auto c = this->SavedWarehouse();
  const std::string id = c->id.toStdString();
  const std::string schema = IsMulti<TypeParam> ? "sh_computing_evac_time_multistream" : "sh_computing_evac_time";
  const std::string extra = IsMulti<TypeParam> ? ", time_start" : "";
  const std::string extra_value = IsMulti<TypeParam> ? ", 0" : "";
  // r1 and r2 are each other's parent and r3 is its own, so none of them leads to an exit. Only
  // the multi-stream table is given a start time.
  this->Scalar("INSERT INTO " + schema + ".tbl_plots_s (id_calc, id, id_parent, type_plot, number, people_count, "
               "width, length" + extra + ") VALUES "
               "('" + id + "', 'aa000000-0000-4000-8000-000000000001', 'aa000000-0000-4000-8000-000000000002', "
               "'PTP_HORIZONTAL', 'r1', 10, 1, 5" + extra_value + "), "
               "('" + id + "', 'aa000000-0000-4000-8000-000000000002', 'aa000000-0000-4000-8000-000000000001', "
               "'PTP_HORIZONTAL', 'r2', 10, 1, 5" + extra_value + "), "
               "('" + id + "', 'aa000000-0000-4000-8000-000000000003', 'aa000000-0000-4000-8000-000000000003', "
               "'PTP_HORIZONTAL', 'r3', 10, 1, 5" + extra_value + ")");
  // A computation that went round the ring would never return; the limit turns that into a failed
  // statement instead of a hanging test. Setting it to 0 afterwards lifts it again for this
  // connection.
  this->Scalar("SET statement_timeout = '20s'");
  // Called directly because start_calc would refuse this tree with PLOT_CYCLE before anything was
  // computed.
  this->Scalar("SELECT " + schema + ".fn_stub_run('" + id + "')");
  this->Scalar("SET statement_timeout = 0");
  if constexpr (IsMulti<TypeParam>) {
    EXPECT_EQ(this->Scalar("SELECT count(*) FROM " + schema + ".tbl_sys_result_stream_s r JOIN " + schema +
                           ".tbl_plots_s p ON p.id_calc = r.id_calc AND p.id = r.id_plot WHERE r.id_calc = '" + id +
                           "' AND p.number LIKE 'r%'"),
              "0");
    // One row per stream and segment: one each on 3 and 4, two on hall 2, one each on 2д and 1,
    // and one each on 6, 6д and 5, which makes 9. The distinct streams are those of rooms 3, 4 and
    // 6 and the merged one, so 4.
    EXPECT_EQ(this->Scalar("SELECT count(*) FROM " + schema + ".tbl_sys_result_stream_s WHERE id_calc = '" + id + "'"),
              "9");
    EXPECT_EQ(this->Scalar("SELECT count(*) FROM " + schema + ".tbl_sys_streams_s WHERE id_calc = '" + id + "'"), "4");
  } else {
    // The eight segments of the warehouse, doors included, have results; the three added rows keep
    // NULL.
    EXPECT_EQ(this->Scalar("SELECT count(*) FROM " + schema + ".tbl_plots_s WHERE id_calc = '" + id +
                           "' AND res_transit_time IS NOT NULL"),
              "8");
    EXPECT_EQ(this->Scalar("SELECT count(*) FROM " + schema + ".tbl_plots_s WHERE id_calc = '" + id +
                           "' AND number LIKE 'r%' AND res_transit_time IS NULL"),
              "3");
    // One route each for rooms 3, 4 and 6.
    EXPECT_EQ(this->Scalar("SELECT count(*) FROM " + schema + ".tbl_sys_result_s WHERE id_calc = '" + id + "'"), "3");
    EXPECT_EQ(this->Scalar("SELECT res_people_count FROM " + schema + ".tbl_plots_s WHERE id_calc = '" + id +
                           "' AND number = '1'"),
              "600");
  }

  // a network calculation is no multi-stream source, nor the other way round
  const std::string wrong = IsMulti<TypeParam> ? "sh_computing_evac_time_multistream.fn_calc_export_to_multistream"
                                               : "sh_computing_evac_time.fn_calc_export_from_multistream";
  // Run through libpq directly because the error is the expected outcome and its text is examined.
  // The message belongs to the result, so it is copied into a string before PQclear frees it.
  PGresult* r = PQexec(this->FConn, ("SELECT " + wrong + "('" + this->User + "', '127.0.0.1', '" + id +
                                     "', '', 'x')").c_str());
  EXPECT_EQ(PQresultStatus(r), PGRES_FATAL_ERROR);
  EXPECT_NE(std::string(PQresultErrorMessage(r)).find("CALC_NOT_FOUND"), std::string::npos);
  PQclear(r);

  // the program reaches the computation and the copy only through the checked functions
  PGconn* client = PQconnectdb(this->FParams.ConnInfo().c_str());
  ASSERT_EQ(PQstatus(client), CONNECTION_OK) << PQerrorMessage(client);
  for (const std::string& sql :
       {"SELECT " + schema + ".fn_stub_run('" + id + "')",
        "SELECT sh_computing_evac_time.fn_export_file('" + this->User + "', '127.0.0.1', '" + id + "', '', 'x', " +
            (IsMulti<TypeParam> ? "6" : "5") + ", 8)"}) {
    SCOPED_TRACE(sql);
    PGresult* denied = PQexec(client, sql.c_str());
    EXPECT_EQ(PQresultStatus(denied), PGRES_FATAL_ERROR);
    EXPECT_NE(std::string(PQresultErrorMessage(denied)).find("permission denied"), std::string::npos)
        << PQresultErrorMessage(denied);
    PQclear(denied);
  }
  PQfinish(client);
}

}  // namespace net_start_server_test
