#pragma once
// The cache files of the integral and zone models damaged value by value, and the hazard
// times that may mark a second of a room's series. M is the model's side:
//   Calc, Stamps: the stamps a load takes; QString id(); param(Calc&); serve(LoadSpy&);
//   kSchema: the calculation functions' schema;
//   number(part): a number found once in the part's file, number_in(calc, part): where the
//   calculation holds it, text_in(calc): the text kText of the files, orders(calc);
//   kHazardRoom: the room of the hazard; first(hazard): the room's first hazard;
//   marked(step), marks(step): a second's mark; series_extra(): the series' own columns
//   (1 in the hazard's series).

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cmath>
#include <memory>
#include <vector>

#include <libpq-fe.h>

#include "models/common/kv_modelcache.h"
#include "models/common/kv_test_load_spy.h"
#include "models/kv_test_damaged.h"
#include "models/kv_test_fire_cache.h"

namespace kvtest {

template <class M>
class FireDamagedTest : public FireCacheTest<typename M::Calc> {
protected:
  using Calc = typename M::Calc;
  using Damage = TCacheDamage<TkvCachePart>;

  // The functions that read the inputs (CPE) and the results (RES) again.
  const QStringList kCpeRead = {"fnw_calcs_s", "fnw_placements_s", "fnw_embrasures_s"};
  const QStringList kResRead = {"fnw_sys_calc_data_res_s", "fnw_sys_calc_events_s"};

  static typename M::Stamps stamps() {
    return {QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("r1"), QStringLiteral("p1"), QString()};
  }
  std::unique_ptr<Calc> make_named() {
    auto calc = this->make();
    M::param(*calc).id = M::id();  // names the files
    return calc;
  }
  // The files as the model writes them after a load from the server.
  void write_files() {
    LoadSpy spy;
    M::serve(spy);
    ASSERT_TRUE(make_named()->load(M::id(), true, stamps(), spy));
    ASSERT_TRUE(this->boxes.isEmpty());
  }
  // The server functions a load sent, by name.
  static QStringList functions(const LoadSpy& spy) {
    QStringList out;
    for (const QString& sql : spy.sent) {
      const QString name = sql.section(QLatin1Char('.'), 1).section(QLatin1Char('('), 0, 0).trimmed();
      out << name.section(QLatin1Char(' '), 0, 0);
    }
    return out;
  }

  // Each damaged copy: the part is read from the server (only that part) and the file
  // written again, so that the next load needs no server.
  void ExpectDamagedReadAgain(const std::vector<Damage>& damages, bool (*as_was)(const Damage&) = nullptr) {
    write_files();
    ExpectEachDamageReadAgain(
        damages, [this](const Damage& d) { return make_named()->cache_file_name(d.part); },
        [this](const Damage& d) {
          auto calc = make_named();
          LoadSpy server;
          M::serve(server);
          ASSERT_TRUE(calc->load(M::id(), true, stamps(), server));
          EXPECT_EQ(functions(server), d.server);
          EXPECT_EQ(M::number_in(*calc, TkvCachePart::Cpe), M::number(TkvCachePart::Cpe));
          EXPECT_EQ(M::text_in(*calc), M::kText);
          ASSERT_EQ(calc->data_res_count(), 1);
          EXPECT_EQ(calc->data_res[0].fire_time_sec, M::number(TkvCachePart::Res));
          ASSERT_EQ(calc->placements[0].data_count(), 3);
          ASSERT_EQ(calc->placements[1].data_count(), 3);
          EXPECT_EQ(M::number_in(*calc, TkvCachePart::Data), M::number(TkvCachePart::Data));
          EXPECT_TRUE(M::marked(calc->placements[M::kHazardRoom].data[1]));
          ASSERT_EQ(M::orders(*calc).count(), 1);
          EXPECT_EQ(M::orders(*calc)[0].filename, QStringLiteral("отчёт.docx"));
          LoadSpy none;
          ASSERT_TRUE(make_named()->load(M::id(), true, stamps(), none));
          EXPECT_EQ(none.opens, 0);
        },
        as_was);
    EXPECT_TRUE(this->boxes.isEmpty()) << this->boxes.join(QLatin1Char('|')).toStdString();
  }

  // 1e308 is finite: the part is read from its file as it stands, nothing from the server.
  void ExpectAHugeNumberReadAsItIs() {
    write_files();
    const TkvCachePart parts[] = {TkvCachePart::Cpe, TkvCachePart::Res, TkvCachePart::Data};
    for (const TkvCachePart part : parts) {
      auto calc = make_named();
      const QString name = calc->cache_file_name(part);
      const QByteArray whole = cache_bytes::load(name);
      ASSERT_TRUE(cache_bytes::save(
          name, cache_bytes::patched(whole, cache_bytes::real_bytes(M::number(part)), cache_bytes::real_bytes(1e308))));
      LoadSpy none;
      ASSERT_TRUE(calc->load(M::id(), true, stamps(), none));
      EXPECT_EQ(none.opens, 0);
      for (const TkvCachePart of : parts) EXPECT_EQ(M::number_in(*calc, of), of == part ? 1e308 : M::number(of));
      ASSERT_TRUE(cache_bytes::save(name, whole));
    }
  }

  // The results from a file whose stamp matches, the series from the server: a NaN hazard
  // time in the file once reached the marking of the series' seconds.
  void ExpectANaNHazardTimeInTheFileReachesNoSeries() {
    write_files();
    auto calc = make_named();
    ASSERT_TRUE(QFile::remove(calc->cache_file_name(TkvCachePart::Data)));
    const QString res = calc->cache_file_name(TkvCachePart::Res);
    ASSERT_TRUE(cache_bytes::save(res, cache_bytes::patched(cache_bytes::load(res),
                                                            cache_bytes::real_bytes(M::number(TkvCachePart::Res)),
                                                            cache_bytes::real_bytes(std::nan("")))));
    LoadSpy server;
    M::serve(server);
    ASSERT_TRUE(calc->load(M::id(), true, stamps(), server));
    // the series first, as its file is missing; again after the results, so that it takes their marks
    EXPECT_EQ(functions(server), (QStringList{"fnw_sys_calc_data_s", "fnw_sys_calc_data_res_s",
                                              "fnw_sys_calc_events_s", "fnw_sys_calc_data_s"}));
    EXPECT_EQ(calc->data_res[0].fire_time_sec, M::number(TkvCachePart::Res));
    EXPECT_TRUE(M::marked(calc->placements[M::kHazardRoom].data[1]));
  }

  // The server cannot send a NaN time through the loaders either: the load fails with the
  // conversion's message and marks nothing.
  void ExpectANonFiniteHazardTimeFromTheServerFailsTheLoad() {
    for (const char* value : {"NaN", "Infinity", "-Infinity"}) {
      SCOPED_TRACE(value);
      this->boxes.clear();
      LoadSpy server;
      M::serve(server);
      server.answers[QString::fromLatin1(M::kSchema) + QStringLiteral(".fnw_sys_calc_data_res_s")].rows[0][3] =
          QString::fromLatin1(value);
      auto calc = make_named();
      EXPECT_FALSE(calc->load(M::id(), true, stamps(), server));
      EXPECT_EQ(this->boxes.size(), 1);
    }
  }
};

// A room's first hazard at each case's time, over a series of 3 seconds: the second it
// marks (-1: none).
struct THazardCase {
  const char* what;
  double time;
  int marked;
};

template <class M>
void ExpectHazardMarks(const std::vector<THazardCase>& cases) {
  for (const THazardCase& c : cases) {
    SCOPED_TRACE(c.what);
    typename M::Calc calc;
    calc.add_placements(1);
    calc.placements[0].id = QStringLiteral("a");
    calc.data_res.add(1);
    calc.data_res[0].id_placement = QStringLiteral("a");
    calc.data_res[0].dff_name = QStringLiteral("OFP_DM");
    calc.data_res[0].fire_time_sec = c.time;
    calc.derive_data_res();
    ASSERT_TRUE(M::first(calc.data_res[0]));
    Rows series{QStringList{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co"} +
                    M::series_extra(),
                {}};
    for (int s = 0; s < 3; ++s) {
      std::vector<Cell> row{QStringLiteral("a"), QString::number(s), QStringLiteral("300"), QStringLiteral("0.23"),
                            QStringLiteral("0"),  QStringLiteral("0"), QStringLiteral("0"),   QStringLiteral("0")};
      row.resize(series.columns.size(), QStringLiteral("1"));
      series.add(row);
    }
    const std::unique_ptr<PGresult, decltype(&PQclear)> rows(make_result(series), &PQclear);
    calc.load_data(rows.get());
    ASSERT_EQ(calc.placements[0].data_count(), 3);
    for (int s = 0; s < 3; ++s) {
      const auto& second = calc.placements[0].data[s];
      EXPECT_EQ(M::marked(second), s == c.marked) << s;
      EXPECT_EQ(M::marks(second), s == c.marked ? QStringLiteral("1") : QString()) << s;
    }
  }
}

}  // namespace kvtest
