// The network models' calculations the user gets without building them: the demo
// calculations of ./run.sh (written by the demo scripts themselves) and a calculation
// exported into the twin model both load without a message, and the exported one starts.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "models/kv_test_demo.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_demo_server_test {

// Tells the two models apart at compile time. CheckExport uses it to choose the twin model and to
// leave the multi-stream start time out of the network model's code.
template <class C>
constexpr bool IsMulti = std::is_same_v<C, Raraduru_net_ms_model_calc>;

// These tests need a live database. The models of one test share the cache folder, the runner and
// the connection.
class NetDemoServer : public kvtest::LegacyDbTest {
protected:
  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    // A skip or a fatal failure in the base SetUp ends just that function, so it has to be asked
    // for here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    kvtest::BindLegacyDb(FDb.get(), id_user);
    ASSERT_TRUE(Cache.isValid());
  }
  void TearDown() override {
    // The demo data was built on FConn, so it goes before the base class ends the connection.
    Demo.reset();
    // Removes what the test's user has left, the saved source and its exported copy included.
    // After a skipped test there may be no connection to do it with.
    if (FConn) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + id_user.toStdString() + "'");
    kvtest::LegacyDbTest::TearDown();
  }

  template <class C>
  std::unique_ptr<C> Fresh() {
    auto c = std::make_unique<C>();
    c->db = FDb.get();
    c->cache_folder = Cache.path();
    // the demo's four mobility groups; none described, so the type check stays out
    c->mobility_source = [] {
      TkvNetMobility m;
      m.min_id = 1;
      m.max_id = 4;
      return m;
    };
    return c;
  }
  // Takes the stamps from the row as it is now, as an editor's list would pass them. A NULL time
  // becomes an empty text; the second and fifth stamps are left empty.
  TFileChanges Stamps(const QString& id) {
    const std::string where = " FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'";
    return {QString::fromStdString(Scalar("SELECT coalesce(time_change_calc::text, '')" + where)), QString(),
            QString::fromStdString(Scalar("SELECT coalesce(time_change_res::text, '')" + where)),
            QString::fromStdString(Scalar("SELECT coalesce(time_change_report::text, '')" + where)), QString()};
  }
  // Loads the calculation with the model, as the editor opens it; its messages.
  template <class C>
  QStringList Open(C& calc, const QString& id) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function has one to give.
    EXPECT_TRUE(calc.open_calc(id, QString(), true, Stamps(id), Runner)) << FBoxes.join('\n').toStdString();
    EXPECT_TRUE(calc.load_ok) << calc.load_error.toStdString();
    QStringList out;
    // The texts are returned rather than a count, so a comparison with an empty list prints the
    // messages when it fails.
    for (int32_t i = 0; i < calc.errors.count(); ++i) out << calc.errors[i].text;
    return out;
  }
  template <class C>
  QStringList Validated(C& calc) {
    calc.validate();
    QStringList out;
    for (int32_t i = 0; i < calc.errors.count(); ++i) out << calc.errors[i].text;
    return out;
  }
  // Builds a plan in one model, saves it, exports it, then opens, validates and starts the copy in
  // the other. The plan must be free of messages before the save, so that one found later points
  // to the export.
  template <class C>
  void CheckExport() {
    using Other = std::conditional_t<IsMulti<C>, Raraduru_net_model_calc, Raraduru_net_ms_model_calc>;
    auto source = Fresh<C>();
    source->name = QStringLiteral("Этаж");
    source->id_mobility_group = 1;
    source->people_projection = 0.125;
    // an exit, a door, a corridor, and two rooms with people (the second leaves later)
    using P = typename C::TPlot;
    // The model owns the segment once it is appended; the pointer handed back is for linking
    // further segments below it. A parent must therefore be added before its inflows, and the
    // first call, without one, makes the root.
    const auto add = [&](P* parent, const char* number, int32_t people, double width, double length, int type) {
      auto s = std::make_unique<P>();
      s->number = QString::fromLatin1(number);
      s->type_index = type;
      s->people_count = people;
      s->width = width;
      s->length = length;
      // Segments hold the start time in seconds, so room 4 leaves one minute after room 3.
      if constexpr (IsMulti<C>) s->time_start = people > 0 && std::string(number) == "4" ? 60 : 0;
      P* added = source->segment(source->append_segment(std::move(s)));
      if (parent) {
        EXPECT_TRUE(source->add_inflow(parent, added));
      }
      return added;
    };
    P* exit = add(nullptr, "1", 0, 2, 3, 0);
    P* door = add(exit, "2д", 0, 1.2, 0, kv_net_opening_type);
    P* corridor = add(door, "2", 0, 2, 20, 0);
    add(corridor, "3", 20, 4, 6, 0);
    add(corridor, "4", 15, 4, 6, 0);
    // Ids, roles and the ordinary list are derived from the finished tree, so they are made after
    // the last segment is linked and before validation and saving.
    source->renew_segment_ids(exit);
    source->assign_roles();
    source->rebuild_ordinary_list();
    ASSERT_EQ(Validated(*source), QStringList());
    ASSERT_TRUE(source->save()) << FBoxes.join('\n').toStdString();

    // Mode 0 is the export to the twin model. An empty id means the export failed.
    const QString id = source->export_calc(0);
    ASSERT_FALSE(id.isEmpty()) << FBoxes.join('\n').toStdString();
    auto copy = Fresh<Other>();
    EXPECT_EQ(Open(*copy, id), QStringList());
    EXPECT_EQ(copy->count(), 5);
    EXPECT_EQ(Validated(*copy), QStringList());
    // The copy must be fit to run, not just to open: status 3 is expected in its row once
    // start_calc has returned.
    ASSERT_TRUE(copy->start_calc()) << FBoxes.join('\n').toStdString();
    EXPECT_EQ(Scalar("SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'"),
              "3");
    EXPECT_TRUE(FBoxes.isEmpty()) << FBoxes.join('\n').toStdString();
  }

  QTemporaryDir Cache;
  TkvNetThreadRunner Runner;
  std::optional<kvtest::TDemoData> Demo;
};

TEST_F(NetDemoServer, EveryDemoCalculationOpensWithoutAMessage) {
  Demo.emplace(FConn, id_user);
  ASSERT_TRUE(Demo->Load(kvtest::kLegacyKindDemo));
  const std::vector<kvtest::TDemoCalc> calcs = Demo->Calculations(QStringLiteral("5, 6"));
  // Without this bound an empty list would pass the test with the loop not entered at all.
  ASSERT_GE(calcs.size(), 4u);
  for (const kvtest::TDemoCalc& c : calcs) {
    SCOPED_TRACE(c.Name.toStdString());
    // The list was asked for types 5 and 6, so what is not a network calculation here is a
    // multi-stream one.
    if (c.Type == 5) {
      auto calc = Fresh<Raraduru_net_model_calc>();
      EXPECT_EQ(Open(*calc, c.Id), QStringList());
      EXPECT_EQ(calc->name, c.Name);
      EXPECT_EQ(Validated(*calc), QStringList());
    } else {
      auto calc = Fresh<Raraduru_net_ms_model_calc>();
      EXPECT_EQ(Open(*calc, c.Id), QStringList());
      EXPECT_EQ(calc->name, c.Name);
      EXPECT_EQ(Validated(*calc), QStringList());
    }
  }
  EXPECT_TRUE(FBoxes.isEmpty()) << FBoxes.join('\n').toStdString();
}

TEST_F(NetDemoServer, NetworkCalculationExportedToTheMultiStreamModelOpensCleanAndStarts) {
  CheckExport<Raraduru_net_model_calc>();
}

TEST_F(NetDemoServer, MultiStreamCalculationExportedToTheNetworkModelOpensCleanAndStarts) {
  CheckExport<Raraduru_net_ms_model_calc>();
}

}  // namespace net_demo_server_test
