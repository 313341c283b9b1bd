// The streams of a small calculation with results (a plot of individual persons with
// their results, a plot of generated ones, an opening, two links) read back to the same
// bytes: the cache record with its parts, the plot table's item stream in both table forms
// and a plot's persons. With KV_ETEIT_FUZZ_CORPUS naming the corpus folder they are stored
// as the individual-flow fuzz targets' seeds, with a cut and an oversized copy of each.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <map>
#include <vector>

#include "core/kv_cache.h"
#include "graphics/engine/kv_points.h"
#include "core/kv_streamio.h"
#include "models/evacuation/eteit/kv_eteit_testcalc.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "platform/sysutils.h"

namespace eteitseeds_test {

using eteit_testcalc::Written;

template <class F>
void Read(const QByteArray& bytes, F read) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  read(&buffer);
}

void Fill(TkvEteItModel& model) {
  auto add = [&](const QString& number, int type) {
    auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
    plot->SetName(number);
    plot->SetPlotType(type);
    plot->GetPoints()->SetRect2D(0, 0, 6, 1.5);
    return plot;
  };
  T_kv_EteItPlot* individual = add(QStringLiteral("1"), PTP_HORIZONTAL);
  T_kv_EteItPlot* generated = add(QStringLiteral("2"), PTP_LADDER_DOWN);
  RenumberIndexedItems(model.Plots, false);
  individual->LinkTo(generated, false, 0);
  generated->LinkTo(nullptr, true, 1.2);
  individual->set_peoples_manually = true;
  for (int k = 0; k < 2; ++k) {
    auto* person = static_cast<T_kv_People*>(individual->GetPeople()->AddItem(false));
    person->a = 0.45;
    person->MakeOutcome().i_id_plot_begin = 1;
    person->MakeOutcome().i_id_plot_end = 2;
    for (int r = 0; r < 2; ++r) {
      auto* result = static_cast<T_kv_PeopleResult*>(person->GetResults()->AddItem(false));
      result->res_exit_time = 0.5 + r + k;
      result->i_id_plot = int64_t(1 + r);
    }
  }
  individual->SyncPeopleCount(false, false);
  generated->SetPeopleCount(kvInt(3));
  generated->ResetPeople();
  generated->LadderHeightField() = 1.5;
  model.plots_od = model.links_od = model.people_od = QStringLiteral("s");
}

QByteArray Entry(TkvEteItModel& model, const QString& name, const QString& stamp) {
  std::unique_ptr<QIODevice> part = model.LoadCacheEntry(name, stamp);
  return part ? part->readAll() : QByteArray();
}

QByteArray WithLength(const QByteArray& bytes) {
  return QByteArray(1, char(bytes.size() >> 8)) + char(bytes.size() & 0xFF) + bytes;
}

TEST(EteItSeeds, EveryStreamReadsBackToItsBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  T_kv_Cache cache;
  cache.SetWorkPath(dir.path());
  TkvEteItModel source;
  source.SetCache(&cache);
  source.SetID(QStringLiteral("in"));
  source.SetUseCache(true);
  source.SetStatus(kvInt(3));  // with results: every plot's persons are cached
  Fill(source);
  std::map<QString, QByteArray> seeds;

  // the plot table, floor-based and not
  for (bool floors : {true, false}) {
    source.Plots->FloorBased = floors;
    const QByteArray plots = Written([&](QIODevice* out) { source.Plots->SaveToStream(out); });
    TkvEteItModel target;
    target.Plots->FloorBased = floors;
    Read(plots, [&](QIODevice* in) { kv_eteit::LoadItemStream(target.Plots, in, T_kv_EteItPlot::MinStreamBytes); });
    ASSERT_EQ(target.Plots->GetCount(), source.Plots->GetCount());
    EXPECT_EQ(Written([&](QIODevice* out) { target.Plots->SaveToStream(out); }), plots);
    EXPECT_EQ(target.Plots->GetEteItPlot(0)->GetPeople()->GetCount(), 2);
    EXPECT_EQ(target.Plots->GetEteItPlot(1)->GetPeople()->GetCount(), 3);
    seeds[floors ? QStringLiteral("eteit_plot_stream/floors.bin") : QStringLiteral("eteit_plot_stream/flat.bin")] =
        QByteArray(1, floors ? '\1' : '\0') + plots;
  }
  source.Plots->FloorBased = true;

  // the persons of a plot with their results
  T_kv_PeopleTable* people = source.Plots->GetEteItPlot(0)->GetPeople();
  const QByteArray persons = Written([&](QIODevice* out) { people->SaveToStream(out); });
  {
    TkvEteItModel target;
    auto* plot = static_cast<T_kv_EteItPlot*>(target.Plots->AddItem(false));
    Read(persons, [&](QIODevice* in) { plot->GetPeople()->LoadItems(in); });
    ASSERT_EQ(plot->GetPeople()->GetCount(), 2);
    EXPECT_EQ(plot->GetPeople()->GetPeople(1)->FindResults()->GetCount(), 2);
    EXPECT_EQ(Written([&](QIODevice* out) { plot->GetPeople()->SaveToStream(out); }), persons);
  }
  seeds[QStringLiteral("eteit_person_stream/two_persons.bin")] = persons;

  // the record with its parts
  const QByteArray record = Written([&](QIODevice* out) { source.SaveCacheData(out); });
  const QByteArray plotsPart = Entry(source, TkvEteItModel::PlotsPart, QStringLiteral("s"));
  const QByteArray linksPart = Entry(source, TkvEteItModel::LinksPart, QStringLiteral("s"));
  const QByteArray peoplePart = Entry(source, TkvEteItModel::PeoplePart, QStringLiteral("s"));
  ASSERT_FALSE(plotsPart.isEmpty());
  ASSERT_FALSE(linksPart.isEmpty());
  ASSERT_FALSE(peoplePart.isEmpty());
  {
    TkvEteItModel target;
    target.SetCache(&cache);
    target.SetID(QStringLiteral("in"));
    target.SetUseCache(true);
    target.SetStatus(kvInt(3));
    bool loaded = false;
    Read(record, [&](QIODevice* in) { loaded = target.LoadCacheData(in); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(target.Links->GetCount(), source.Links->GetCount());
    EXPECT_EQ(target.People.size(), 5u);
    target.SetID(QStringLiteral("out"));
    EXPECT_EQ(Written([&](QIODevice* out) { target.SaveCacheData(out); }), record);
    EXPECT_EQ(Entry(target, TkvEteItModel::PlotsPart, QStringLiteral("s")), plotsPart);
    EXPECT_EQ(Entry(target, TkvEteItModel::LinksPart, QStringLiteral("s")), linksPart);
    EXPECT_EQ(Entry(target, TkvEteItModel::PeoplePart, QStringLiteral("s")), peoplePart);
  }
  // the fuzz target reads without results: the part's first table is the individual plot's
  seeds[QStringLiteral("eteit_cache_record/calc.bin")] =
      WithLength(record) + WithLength(plotsPart) + WithLength(linksPart) + peoplePart;

  const QString corpus = qEnvironmentVariable("KV_ETEIT_FUZZ_CORPUS");
  if (corpus.isEmpty())
    return;
  for (const auto& [name, bytes] : seeds) {
    // a cut copy, and one whose first item count is far too large for its bytes
    QByteArray huge = bytes;
    const qsizetype header = huge.indexOf(QByteArray::fromHex("facbffaa"));
    if (header >= 0 && header + 12 <= huge.size())
      qToLittleEndian<int32_t>(0x7FFFFFF0, huge.data() + header + 8);
    const std::pair<QString, QByteArray> files[] = {
        {name, bytes}, {QString(name).replace(QStringLiteral(".bin"), QStringLiteral("_cut.bin")), bytes.left(bytes.size() * 2 / 3)},
        {QString(name).replace(QStringLiteral(".bin"), QStringLiteral("_huge_count.bin")), huge}};
    for (const auto& [file, data] : files) {
      QFile out(corpus + u'/' + file);
      QDir().mkpath(QFileInfo(out).absolutePath());
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(data);
    }
  }
}

TEST(EteItSeeds, SteppingOverPersonsEndsWhereReadingThemEnds) {
  TkvEteItModel source;
  source.SetStatus(kvInt(3));
  Fill(source);
  const QByteArray persons =
      Written([&](QIODevice* out) { source.Plots->GetEteItPlot(0)->GetPeople()->SaveToStream(out); });
  T_kv_PeopleTable* people = source.Plots->GetEteItPlot(1)->GetPeople();
  const int before = people->GetCount();
  Read(persons + "tail", [&](QIODevice* in) {
    people->SkipItems(in);
    EXPECT_EQ(in->pos(), persons.size());
  });
  EXPECT_EQ(people->GetCount(), before);
  // cut anywhere: the read error, as a damaged stream read in full gives
  for (qsizetype size : {qsizetype(11), persons.size() / 3, persons.size() / 2, persons.size() - 1}) {
    SCOPED_TRACE(size);
    EXPECT_THROW(Read(persons.left(size), [&](QIODevice* in) { people->SkipItems(in); }), Exception);
  }
}

TEST(EteItSeeds, AGeneratedCountBeyondReasonIsRefusedBeforeAnyPersonIsMade) {
  struct TCase {
    int Count;
    bool Reads;
  };
  const TCase cases[] = {{3, true}, {T_kv_EteItPlot::MaxStreamGeneratedPeople + 1, false}, {INT32_MAX, false}};
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Count);
    TkvEteItModel model;
    model.Plots->FloorBased = false;
    auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
    plot->people_count = tc.Count;  // generated, not written: only the count travels
    const QByteArray bytes = Written([&](QIODevice* out) { plot->SaveToStream(out); });
    auto* back = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
    bool raised = false;
    try {
      Read(bytes, [&](QIODevice* in) { back->LoadFromStream(in); });
    } catch (const Exception& e) {
      raised = true;
      EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Ошибка чтения данных"));
    }
    EXPECT_EQ(raised, !tc.Reads);
    EXPECT_EQ(back->GetPeople()->GetCount(), tc.Reads ? tc.Count : 0);
  }
}

// The cap holds for the whole stream as well: plots each under it, together over it, are
// refused at the plot that passes it (mended: a kilobyte of plots made half a million
// persons), both in the table's stream and in a paste; counts within it read.
TEST(EteItSeeds, TheGeneratedPersonsOfAWholeStreamAreCappedToo) {
  const int cap = T_kv_EteItPlot::MaxStreamGeneratedPeople;
  struct TCase {
    const char* Name;
    std::vector<int> Counts;
    bool Reads;
  } cases[] = {
      {"small counts", {3, 0, 5}, true},
      {"over the cap together", {1, cap}, false},  // each within it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvEteItModel source;
    source.Plots->FloorBased = false;
    for (int count : c.Counts) static_cast<T_kv_EteItPlot*>(source.Plots->AddItem(false))->people_count = count;
    const QByteArray table = Written([&](QIODevice* out) { source.Plots->SaveToStream(out); });
    TkvEteItModel back;
    back.Plots->FloorBased = false;
    const auto readTable = [&] { Read(table, [&](QIODevice* in) { kv_eteit::LoadItemStream(back.Plots, in, 0); }); };
    if (c.Reads) {
      ASSERT_NO_THROW(readTable());
      ASSERT_EQ(back.Plots->GetCount(), int(c.Counts.size()));
      for (int i = 0; i < back.Plots->GetCount(); ++i) EXPECT_EQ(back.Plots->GetEteItPlot(i)->GetPeople()->GetCount(), c.Counts[size_t(i)]);
      // a second stream into the same table starts its own count
      ASSERT_NO_THROW(readTable());
    } else {
      EXPECT_THROW(readTable(), Exception);
      EXPECT_EQ(back.Plots->GetCount(), 0);
    }
    // the same plots as a paste onto a calculation's work floor
    const QByteArray block = Written([&](QIODevice* out) {
      TkvStreamIO io(out);
      io.WriteInt32(int32_t(c.Counts.size()));
      io.WriteInt32(0);
      io.WriteInt32(0);
      for (int i = 0; i < source.Plots->GetCount(); ++i) source.Plots->GetEteItPlot(i)->SaveToStream(out);
    });
    TkvEteItModel target;
    target.SetDefaults();
    target.Plots->FloorBased = false;  // as the plots were written
    const auto paste = [&] { Read(block, [&](QIODevice* in) { target.Map->LoadObjectsFromStream(in, nullptr); }); };
    if (c.Reads) {
      ASSERT_NO_THROW(paste());
      ASSERT_NO_THROW(paste());  // each paste counts its own
      EXPECT_EQ(target.Plots->GetCount(), 2 * int(c.Counts.size()));
    } else {
      EXPECT_THROW(paste(), Exception);
      // stored beside the seeds as the stream targets' cases
      const QString corpus = qEnvironmentVariable("KV_ETEIT_FUZZ_CORPUS");
      if (corpus.isEmpty()) continue;
      const std::pair<QString, QByteArray> files[] = {
          {QStringLiteral("eteit_plot_stream/generated_over_the_cap.bin"), QByteArray(1, '\0') + table},
          {QStringLiteral("eteit_paste_stream/generated_over_the_cap"), block}};
      for (const auto& [file, data] : files) {
        QFile out(corpus + u'/' + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
      }
    }
  }
}

}  // namespace eteitseeds_test
