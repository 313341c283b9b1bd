// Both network models' cache files against the stand-in server: the first open reads the
// server and writes the files headed by the file list's stamps; an unchanged second open
// (a new object) connects to nothing; a changed report stamp alone reads the data from the
// CPE file and the orders from the server; a started calculation shows its results after a
// reload with the moved stamps, and the files follow.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <type_traits>

#include "models/common/kv_modelloader.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_cache_server_test {

// The program's connection for a load, counting the connections it opens.
class TCountingLink final : public TkvLoadLink {
public:
  explicit TCountingLink(Tj_pg_db* db) : FLink(db) {}
  bool open(QString& error) override {
    ++opens;
    return FLink.open(error);
  }
  PGresult* exec(const QString& sql) override {
    sent << sql;
    return FLink.exec(sql);
  }
  QString error_message() const override { return FLink.error_message(); }
  void close() override { FLink.close(); }
  int opens = 0;
  QStringList sent;

private:
  TkvLegacyLoadLink FLink;
};

template <class C>
class NetCacheServer : public kvtest::LegacyDbTest {
protected:
  using P = typename C::TPlot;
  static constexpr bool Multi = std::is_same_v<C, Raraduru_net_ms_model_calc>;

  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kvtest::BindLegacyDb(FDb.get(), id_user);
    User = id_user.toStdString();
    Folder = Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES "
                    "(gen_random_uuid(), '" + User + "', 'Папка', 0) RETURNING id");
  }
  void TearDown() override {
    if (FConn && !User.empty()) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + User + "'");
    kvtest::LegacyDbTest::TearDown();
  }

  std::unique_ptr<C> Fresh() {
    auto c = std::make_unique<C>();
    c->db = FDb.get();
    c->cache_folder = Dir.path();
    c->mobility_source = [] {
      TkvNetMobility m;
      m.min_id = 1;
      m.max_id = 5;
      return m;
    };
    return c;
  }

  // exit <- hall (through a door) <- two rooms of people
  QString Saved() {
    auto c = Fresh();
    c->name = QStringLiteral("Склад");
    c->id_parent = QString::fromStdString(Folder);
    c->id_mobility_group = 1;
    c->people_projection = 0.1;
    auto add = [&c](P* parent, const char* number, int32_t people, double length, double opening) {
      auto s = std::make_unique<P>();
      s->number = QString::fromUtf8(number);
      s->type_index = 0;
      s->people_count = people;
      s->width = 2;
      s->length = length;
      if constexpr (Multi) s->time_start = 0;
      P* added = c->segment(c->append_segment(std::move(s)));
      if (parent) {
        EXPECT_TRUE(c->add_inflow(parent, added));
      }
      if (opening > 0) {
        EXPECT_TRUE(c->insert_opening(added, opening));
      }
      return added;
    };
    P* exit = add(nullptr, "1", 0, 3, 0);
    P* hall = add(exit, "2", 0, 30, 0.8);
    add(hall, "3", 300, 12, 0);
    add(hall, "4", 200, 12, 0);
    c->renew_segment_ids(exit);
    c->assign_roles();
    c->rebuild_ordinary_list();
    EXPECT_TRUE(c->save()) << Boxes();
    return c->id;
  }

  std::string File(const std::string& column, const QString& id) {
    return Scalar("SELECT coalesce(" + column + "::text, '') FROM sh_computing.tbl_kv_files WHERE id = '" +
                  id.toStdString() + "'");
  }
  TFileChanges Stamps(const QString& id) {
    return {QString::fromStdString(File("time_change_calc", id)), QString(),
            QString::fromStdString(File("time_change_res", id)),
            QString::fromStdString(File("time_change_report", id)), QString()};
  }
  bool Open(C& c, const QString& id, const TFileChanges& stamps, TCountingLink& link) {
    return c.open_calc(id, QString(), true, stamps, Runner, link);
  }
  std::string Boxes() const { return FBoxes.join('\n').toStdString(); }

  QTemporaryDir Dir;
  std::string User, Folder;
  TkvNetThreadRunner Runner;
};

using Models = ::testing::Types<Raraduru_net_model_calc, Raraduru_net_ms_model_calc>;
TYPED_TEST_SUITE(NetCacheServer, Models);

TYPED_TEST(NetCacheServer, FilesServeUnchangedOpensAndFollowTheStamps) {
  const QString id = this->Saved();
  ASSERT_FALSE(id.isEmpty());
  auto starter = this->Fresh();
  starter->id = id;
  ASSERT_TRUE(starter->start_calc()) << this->Boxes();
  const TFileChanges stamps = this->Stamps(id);

  // first open: the server, then the files headed by its stamps
  auto first = this->Fresh();
  TCountingLink link1(this->FDb.get());
  ASSERT_TRUE(this->Open(*first, id, stamps, link1)) << this->Boxes();
  EXPECT_EQ(link1.opens, 1);
  ASSERT_EQ(first->id_last_status, 3);
  EXPECT_EQ(kv_cache_read_stamp(first->cache_file_name(TkvCachePart::Cpe)), stamps.Calc);
  EXPECT_EQ(kv_cache_read_stamp(first->cache_file_name(TkvCachePart::Report)), stamps.Report);
  if constexpr (TestFixture::Multi) {
    EXPECT_EQ(kv_cache_read_stamp(first->cache_file_name(TkvCachePart::Res)), stamps.Data);
    EXPECT_GT(first->stream_results.count(), 0);
  } else {
    EXPECT_GT(first->routes.count(), 0);
  }

  // unchanged: nothing is connected, the same calculation comes back
  auto second = this->Fresh();
  TCountingLink link2(this->FDb.get());
  ASSERT_TRUE(this->Open(*second, id, stamps, link2)) << this->Boxes();
  EXPECT_EQ(link2.opens, 0);
  EXPECT_EQ(second->name, first->name);
  ASSERT_EQ(second->count(), first->count());
  for (int32_t i = 0; i < first->count(); ++i) {
    EXPECT_EQ(second->segment(i)->id, first->segment(i)->id);
    EXPECT_EQ(second->segment(i)->role, first->segment(i)->role);
  }
  if constexpr (TestFixture::Multi) {
    EXPECT_EQ(second->cache_res_bytes(), first->cache_res_bytes());
  } else {
    EXPECT_EQ(second->cache_cpe_bytes(), first->cache_cpe_bytes());
  }

  // the report stamp alone changed: data from the file, orders from the server
  TFileChanges report = stamps;
  report.Report += QStringLiteral("+1");
  auto third = this->Fresh();
  TCountingLink link3(this->FDb.get());
  ASSERT_TRUE(this->Open(*third, id, report, link3)) << this->Boxes();
  EXPECT_EQ(link3.opens, 1);
  ASSERT_EQ(link3.sent.size(), 1);
  EXPECT_TRUE(link3.sent[0].contains(QLatin1String("tbl_files_report_options_c")));
  EXPECT_EQ(third->count(), first->count());

  // results not wanted: a changed DATA stamp forces no connection
  if constexpr (TestFixture::Multi) {
    TFileChanges data = report;  // the REPORT file now holds the orders of the changed stamp
    data.Data += QStringLiteral("+1");
    auto fourth = this->Fresh();
    TCountingLink link4(this->FDb.get());
    ASSERT_TRUE(fourth->open_calc(id, QString(), false, data, this->Runner, link4)) << this->Boxes();
    EXPECT_EQ(link4.opens, 0);
    EXPECT_EQ(fourth->count(), first->count());
    EXPECT_EQ(fourth->stream_results.count(), 0);
  }
  EXPECT_TRUE(this->FBoxes.isEmpty()) << this->Boxes();
}

}  // namespace net_cache_server_test
