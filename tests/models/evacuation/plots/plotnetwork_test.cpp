// The plot network's data model: indexed rows and their lookup, numbering and naming of
// plots and doorways, linking directly and through doorways, secondary outputs, the
// deletion of links with their doorways, and working copies of a plot's links.

#include "models/evacuation/plots/kv_plotnetwork.h"

#include "plotnetwork_fixture.h"
#include "support/kv_test_errors.h"

#include <QStringList>

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace kv_plotnetwork_test {

using kvtest::ErrorOf;
using kvtest_plots::MakeMemoryTable;
using kvtest_plots::TNetwork;

QStringList NamesOf(const std::vector<T_kv_Plot*>& plots) {
  QStringList names;
  for (T_kv_Plot* plot : plots)
    names << plot->GetName();
  return names;
}

// Direct links carry no doorway and are passed over, so the list can be shorter than OutputLinks
// but keeps its order. The rename tests below rely on that order to tell the first doorway from
// the tenth.
std::vector<T_kv_Plot*> DoorwaysOf(T_kv_Plot* plot) {
  std::vector<T_kv_Plot*> doorways;
  for (TkvPlotLink* link : plot->OutputLinks())
    if (T_kv_Plot* doorway = link->GetDoorway())
      doorways.push_back(doorway);
  return doorways;
}

// ---------------------------------------------------------------- indexed rows

TEST(PlotNetworkIndexed, FindItemOnAnEmptyTableIsNoneEvenWhenItMustExist) {
  auto table = MakeMemoryTable<T_kv_IndexedTable>();
  // The last argument asks for an error when nothing is found, and with rows in the table it
  // raises one, as the next test shows. An empty table answers with null before that, so a caller
  // that passes true still has to expect null.
  EXPECT_EQ(table->FindItem(kvInt(0), QStringLiteral("a"), true), nullptr);
}

TEST(PlotNetworkIndexed, FindItemByIndexFallsBackToTheId) {
  TNetwork net(false);
  T_kv_Plot* a = net.AddPlot("a");
  T_kv_Plot* b = net.AddPlot("b");
  T_kv_Plot* c = net.AddPlot("c");
  a->SetID("id-a");
  b->SetID("id-b");
  c->SetID("id-c");
  a->IndexNo = 0;
  // With three rows there is no position 5, so b can be reached by index only through the value it
  // holds.
  b->IndexNo = 5;  // stale: not its position
  c->IndexNo = 2;
  struct Case {
    kvInt Index;
    QString Id;
    T_kv_Plot* Expected;
  };
  // A row at the right position must also hold the index asked for. Index 1 is the position of b,
  // but b holds 5, so the search by index finds nothing and the identifier decides. With both
  // given, a row found by index must match the identifier too: index 0 with "id-c" drops a and
  // returns c.
  const std::vector<Case> cases = {
      {kvInt(0), "", a},          // by position
      {kvInt(5), "", b},          // by value, not position
      {kvInt(1), "", nullptr},    // nobody holds 1
      {kvInt(1), "id-c", c},      // index misses, the id finds it
      {kvInt(0), "id-c", c},      // found by index but with another id: rejected, then the id
      {kvInt(-3), "id-b", b},     // a negative index does not count
      {kvInt(), "id-a", a},       // no index
      {kvInt(), "", nullptr},     // neither
      {kvInt(9), "none", nullptr},
  };
  for (const Case& k : cases)
    EXPECT_EQ(net.Plots->FindItem(k.Index, k.Id, false), k.Expected)
        << k.Index.ToText().toStdString() << " " << k.Id.toStdString();
  EXPECT_EQ(ErrorOf([&] { net.Plots->FindItem(kvInt(9), QStringLiteral("none"), true); }),
            QStringLiteral("Не найден элемент с индексом '9' и идентификатором 'none'."));
  // An unset index is printed as 0, so this message reads the same as for a search with index 0.
  EXPECT_EQ(ErrorOf([&] { net.Plots->FindItem(kvInt(), QStringLiteral("none"), true); }),
            QStringLiteral("Не найден элемент с индексом '0' и идентификатором 'none'."));
}

TEST(PlotNetworkIndexed, RenumberKeepsSetIndexesAndNumbersTheRestAboveThem) {
  struct Case {
    bool Keep;
    std::vector<kvInt> Before;
    std::vector<int> After;
  };
  // In the first case 0 and 5 are kept, the greatest is 5, and the two unset rows get 6 and 7 in
  // row order; the gap from 1 to 4 is not filled. In the second, -1 counts as unset, so nothing is
  // kept and numbering starts at 0. In the third, the set indexes are dropped and the rows get
  // their positions.
  const std::vector<Case> cases = {
      {true, {kvInt(0), kvInt(), kvInt(5), kvInt()}, {0, 6, 5, 7}},
      {true, {kvInt(), kvInt(-1), kvInt()}, {0, 1, 2}},
      {false, {kvInt(0), kvInt(), kvInt(5), kvInt()}, {0, 1, 2, 3}},
  };
  for (const Case& k : cases) {
    TNetwork net(false);
    for (const kvInt& index : k.Before)
      net.AddPlot("")->IndexNo = index;
    RenumberIndexedItems(net.Plots.get(), k.Keep);
    std::vector<int> after;
    for (int i = 0; i < net.Plots->GetCount(); ++i)
      after.push_back(net.Plots->GetPlot(i)->IndexNo.Value());
    EXPECT_EQ(after, k.After) << k.Keep;
  }
  auto plain = MakeMemoryTable<TkvTable>();
  // One row is needed here, since it is the row's type that is refused, not the table's.
  plain->AddItem(false);
  EXPECT_EQ(ErrorOf([&] { RenumberIndexedItems(plain.get(), false); }),
            QStringLiteral("Элемент не наследуется от T_kv_IndexedDBItem"));
}

// ---------------------------------------------------------------- numbering

TEST(PlotNetworkNumbering, NextFreeNumber) {
  struct Case {
    std::vector<QString> Names;
    QString DoorwayName;  // one doorway named so, or none
    int NextNumber;
    int Expected;
  };
  // In the first case the greatest number is 3 and "Hall" is no number, so the result is 4. With
  // only negative numbers the greatest stays 0 and the result is 1. A NextNumber of 0 or less
  // means there is no counter. A positive counter is used even when it leaves a gap: 7 is returned
  // although the only name is "1".
  const std::vector<Case> cases = {
      {{"1", "3", "Hall"}, "", -1, 4},
      {{}, "", -1, 1},
      {{"-4", "Hall"}, "", 0, 1},
      {{"2"}, "9", -1, 3},        // doorway names do not count
      {{"1", "2", "4"}, "", 1, 3},  // the counter skips taken names
      {{"1"}, "", 7, 7},
      // past the greatest number there is none: the last one again, which the duplicate check reports
      {{"2147483647"}, "", -1, 2147483647},
      {{"2147483647"}, "", 2147483647, 2147483647},
  };
  for (const Case& k : cases) {
    TNetwork net(false);
    // Switched off before the rows are added, so that the table holds just the names of the case.
    net.Plots->AutoNumbering = false;
    for (const QString& name : k.Names)
      net.AddPlot(name);
    if (!k.DoorwayName.isEmpty())
      net.Plots->AddDoorway(k.DoorwayName, 0);
    // Set after the rows are in place, so that each case starts from exactly this counter.
    net.Plots->NextNumber = k.NextNumber;
    EXPECT_EQ(net.Plots->NextFreeNumber(nullptr), k.Expected) << k.Names.size() << " " << k.NextNumber;
  }
}

// The next number as a scan of the whole table gives it: the greatest number of a plot
// (not a doorway, not excepted) plus one, or the counter moved past every row so named.
int ScannedNextNumber(const T_kv_PlotTable& table, int& counter, const std::vector<T_kv_Plot*>& except) {
  // Without a counter the number comes from the names alone and the counter is left as it was.
  // Names are read with toInt, so "07" counts as 7, while "Hall" and the empty name count for
  // nothing. Plots 3, 07 and Hall give 8.
  if (counter <= 0) {
    int greatest = 0;
    for (int i = 0; i < table.GetCount(); ++i) {
      T_kv_Plot* plot = table.GetPlot(i);
      bool ok = false;
      const int number = plot->GetName().toInt(&ok);
      if (ok && !plot->IsDoorway() && std::find(except.begin(), except.end(), plot) == except.end())
        greatest = std::max(greatest, number);
    }
    return greatest + 1;
  }
  // Here the text is compared, not the value: "07" does not occupy 7, although it counts as 7 in
  // the branch above. Doorways and excepted plots do occupy their names here, unlike above.
  auto taken = [&](int n) {
    for (int i = 0; i < table.GetCount(); ++i)
      if (table.GetPlot(i)->GetName() == QString::number(n))
        return true;
    return false;
  };
  while (taken(counter))
    ++counter;
  // The counter is left one past the number handed out. With the names 1, 2 and 4 and a counter of
  // 1 the result is 3 and the counter becomes 4; the next call finds 4 taken and returns 5.
  return counter++;
}

// Runs 1500 mixed changes on a table and compares its numbering with the full scan above as it
// goes. A change that affects which names count, but that the table fails to take into account,
// shows up as a difference at a later step; the traces give the step and the action.
TEST(PlotNetworkNumbering, ChangesOfNamesTypesAndRowsKeepTheNextNumberAScanWouldGive) {
  for (const bool keepDeleted : {false, true}) {
    SCOPED_TRACE(keepDeleted);
    TNetwork net(false);
    TNetwork other(false);
    if (keepDeleted)
      net.Plots->SetOptions(net.Plots->Options() | (1u << TkvTable::toKeepDeleted));
    // A fixed seed makes a failure repeatable, and both passes start from the same one. The
    // engine's output is fixed by the standard, while that of the library's distributions is not,
    // hence the plain remainder in pick.
    std::mt19937 random(159);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    auto anyPlot = [&]() -> T_kv_Plot* {
      // An empty table gives null, as pick(0) would divide by zero. The loop turns a null plot
      // into an addition, so the other actions have a row to work on.
      return net.Plots->GetCount() ? net.Plots->GetPlot(pick(net.Plots->GetCount())) : nullptr;
    };
    // The names cover the ways a name can count: plain numbers, "07" whose value and text differ,
    // a negative one, a word and the empty name. Repeated picks also give duplicates, so renaming
    // one of two plots named "40" must leave 40 as the greatest.
    const QStringList names = {"3", "7", "12", "07", "-2", "Hall", "40", "", "1", "999"};
    for (int step = 0; step < 1500; ++step) {
      const int action = pick(11);
      T_kv_Plot* plot = anyPlot();
      SCOPED_TRACE(step);
      SCOPED_TRACE(action);
      if (action <= 2 || !plot) {
        // The scan runs before AddItem, since the new row would otherwise count itself. It moves a
        // local copy of the counter, and the table's own counter must end at the same value.
        int counter = net.Plots->NextNumber;
        const int expected = ScannedNextNumber(*net.Plots, counter, {});
        EXPECT_EQ(CheckIsPlot(net.Plots->AddItem(false))->GetName(), QString::number(expected));
        EXPECT_EQ(net.Plots->NextNumber, counter);
      } else if (action == 3) {
        plot->SetName(names[pick(int(names.size()))]);
      } else if (action == 4) {
        plot->Delete(false);
      } else if (action == 5) {
        // The name stays while the type changes, so a numbered row starts or stops counting
        // without being renamed.
        plot->SetPlotType(plot->IsDoorway() ? PTP_HORIZONTAL : PTP_EMBRASURE);
      } else if (action == 6) {
        net.Plots->AddDoorway(names[pick(int(names.size()))], 0);
      } else if (action == 7) {
        // One time in three the counter becomes 0 to 29, otherwise -1. The value 0 still means no
        // counter, so both sides of that boundary are met.
        net.Plots->NextNumber = pick(3) == 0 ? pick(30) : -1;
      } else if (action == 8) {
        // Holds up to three plots and may name the same plot more than once, which must not change
        // the result.
        std::vector<T_kv_Plot*> except;
        for (int k = pick(4); k > 0; --k)
          except.push_back(anyPlot());
        // NextFreeNumber moves the table's counter, so the value before the call is copied for the
        // scan.
        int counter = net.Plots->NextNumber;
        EXPECT_EQ(net.Plots->NextFreeNumber(&except), ScannedNextNumber(*net.Plots, counter, except));
        EXPECT_EQ(net.Plots->NextNumber, counter);
        // A counter of -1 makes the scan ignore NextNumber and return the greatest number plus
        // one. Taking one away gives the greatest itself, or 0 when no plot has a positive number.
        int fromScratch = -1;
        EXPECT_EQ(net.Plots->GetMaxNumber(), ScannedNextNumber(*net.Plots, fromScratch, {}) - 1);
      } else if (action == 9) {
        // a copy from another table's row takes its name and type
        T_kv_Plot* source = CheckIsPlot(other.Plots->AddItem(false));
        source->SetName(names[pick(int(names.size()))]);
        source->SetPlotType(pick(2) ? PTP_EMBRASURE : PTP_HORIZONTAL);
        plot->AssignItem(source);
      } else {
        // a stored row read back: named while loading
        plot->InLoad([&] { plot->SetName(names[pick(int(names.size()))]); });
      }
    }
    // With the counter off on both sides, the last comparison rests on the names left after all
    // the steps.
    int counter = -1;
    net.Plots->NextNumber = -1;
    EXPECT_EQ(net.Plots->NextFreeNumber(nullptr), ScannedNextNumber(*net.Plots, counter, {}));
  }
}

TEST(PlotNetworkNumbering, NewPlotsAreNamedWithTheNextNumberAndDoorwaysAreNot) {
  TNetwork net(false);
  EXPECT_EQ(net.AddPlot("")->GetName(), "1");
  // The fixture creates the plot first and renames it afterwards, so it holds the automatic "2"
  // for a moment. Once it is "Hall" the number is free again, and the next plot gets 2, not 3.
  net.AddPlot("Hall");
  EXPECT_EQ(net.AddPlot("")->GetName(), "2");
  T_kv_Plot* doorway = net.Plots->AddDoorway(QString(), 0);
  EXPECT_EQ(doorway->GetName(), "");
  EXPECT_EQ(doorway->GetPlotType(), PTP_EMBRASURE);
  // The width passed was 0, which stands for the usual 0.9. A positive width such as 1.2 is kept,
  // as the doorway test below shows.
  EXPECT_DOUBLE_EQ(doorway->GetWidth().Value(), 0.9);
  EXPECT_TRUE(net.Plots->AutoNumbering);
  net.Plots->AutoNumbering = false;
  EXPECT_EQ(net.AddPlot("")->GetName(), "");
}

TEST(PlotNetworkNumbering, RenumberWithAClashRenamesNothingAndReportsEveryClash) {
  TNetwork net(false);
  T_kv_Plot* a = net.AddPlot("a");
  T_kv_Plot* b = net.AddPlot("b");
  T_kv_Plot* c = net.AddPlot("c");
  net.AddPlot("5");
  net.AddPlot("7");
  // Gives a an exit doorway named after it, to show whether a refused renumbering leaves doorway
  // names alone too.
  a->LinkTo(nullptr, true, 0);
  QStringList clashes;
  // Starting at 5, the three plots would become 5, 6 and 7. Plots outside the list hold 5 and 7,
  // so both are reported and 6 is not. The whole range is checked before the first rename;
  // otherwise b would already be 6 when the clash at 7 came up.
  net.Plots->RenumberPlots(5, {a, b, c}, &clashes);
  EXPECT_EQ(clashes, QStringList({"5", "7"}));
  EXPECT_EQ(NamesOf({a, b, c}), QStringList({"a", "b", "c"}));
  EXPECT_EQ(NamesOf(DoorwaysOf(a)), QStringList({"a-Д"}));

  // Emptied by hand, so that the check after the call speaks for that call alone.
  clashes.clear();
  net.Plots->RenumberPlots(10, {a, b, c}, &clashes);
  EXPECT_TRUE(clashes.isEmpty());
  EXPECT_EQ(NamesOf({a, b, c}), QStringList({"10", "11", "12"}));
  EXPECT_EQ(NamesOf(DoorwaysOf(a)), QStringList({"10-Д"}));

  // below 1: from the next free number, the renumbered plots not counting
  net.Plots->RenumberPlots(0, {b, c}, &clashes);
  // Without b and c the greatest number is a's 10, so they get 11 and 12, which they already had.
  // Names held by the renumbered plots themselves are not clashes, or this call would be refused.
  EXPECT_EQ(NamesOf({a, b, c}), QStringList({"10", "11", "12"}));
}

// ---------------------------------------------------------------- doorway names

TEST(PlotNetworkDoorways, NewDoorwaysAreNumberedPastTakenNames) {
  TNetwork net(false);
  T_kv_Plot* plot = net.AddPlot("5");
  T_kv_Plot* target = net.AddPlot("6", 2, 0, 3, 1);
  QString name;
  // This only proposes a name and reserves nothing: LinkTo below still gets the same "5-Д".
  plot->MakeDoorwayName(nullptr, name);
  EXPECT_EQ(name, "5-Д");
  TkvPlotLink* first = plot->LinkTo(target, true, 0);
  EXPECT_EQ(first->GetDoorway()->GetName(), "5-Д");
  plot->MakeDoorwayName(nullptr, name);
  EXPECT_EQ(name, "5-Д1");
  first->GetDoorway()->SetName("5-Д1");  // the user took the next candidate
  // "5-Д" is free again after the rename, yet the proposal is "5-Д2": numbering goes on past the
  // taken name and does not fill the gap.
  plot->MakeDoorwayName(nullptr, name);
  EXPECT_EQ(name, "5-Д2");
  TkvPlotLink* exit = plot->LinkTo(nullptr, true, 1.2);
  EXPECT_EQ(exit->GetDoorway()->GetName(), "5-Д2");
  EXPECT_DOUBLE_EQ(exit->GetDoorway()->GetWidth().Value(), 1.2);
}

TEST(PlotNetworkDoorways, RenamingAPlotRenamesTheDoorwaysThatFollowItsName) {
  struct Case {
    QString Doorway;
    QString Expected;
  };
  // A doorway follows its plot when its name is the plot's name, then "-Д", then nothing or digits
  // up to the end. "55-Д" belongs to another name, and "5-Да" and "5-Д-1" have more than digits
  // after the "-Д". As the plot has a single doorway, the number is dropped: "5-Д10" becomes
  // "7-Д".
  const std::vector<Case> cases = {
      {"5-Д", "7-Д"},    {"5-Д3", "7-Д"},   {"5-Д10", "7-Д"}, {"Вход", "Вход"},
      {"55-Д", "55-Д"},  {"5-Да", "5-Да"},  {"5", "5"},       {"5-Д-1", "5-Д-1"},
  };
  for (const Case& k : cases) {
    TNetwork net(false);
    T_kv_Plot* plot = net.AddPlot("5");
    TkvPlotLink* exit = plot->LinkTo(nullptr, true, 0);
    exit->GetDoorway()->SetName(k.Doorway);
    plot->SetName("7");
    EXPECT_EQ(exit->GetDoorway()->GetName(), k.Expected) << k.Doorway.toStdString();
  }
  // an empty doorway name follows nothing
  TNetwork net(false);
  T_kv_Plot* plot = net.AddPlot("5");
  TkvPlotLink* exit = plot->LinkTo(nullptr, true, 0);
  exit->GetDoorway()->SetName(QString());
  plot->SetName("7");
  EXPECT_EQ(exit->GetDoorway()->GetName(), "");
}

TEST(PlotNetworkDoorways, TwelveDoorwaysKeepTheirNumbersThroughARename) {
  TNetwork net(false);
  T_kv_Plot* plot = net.AddPlot("5");
  // Twelve are used so that the numbers reach two digits, where an order by text would put 10
  // before 2.
  for (int i = 0; i < 12; ++i)
    plot->LinkTo(net.AddPlot(QString(), 2 * i + 2, 0, 2 * i + 3, 1), true, 0);
  // New doorways are named "5-Д", "5-Д1" and so on up to "5-Д11". This call numbers them by their
  // place among the outputs, starting at 1, so the tenth changes from "5-Д9" to "5-Д10".
  plot->RenameDoorways(QString());
  std::vector<T_kv_Plot*> doorways = DoorwaysOf(plot);
  ASSERT_EQ(doorways.size(), 12u);
  EXPECT_EQ(doorways[9]->GetName(), "5-Д10");
  doorways[2]->SetName(QStringLiteral("Лестница"));
  plot->SetName("7");
  QStringList expected;
  // The third doorway has a name of its own and is skipped, but its place still counts: the names
  // run "7-Д1", "7-Д2", "Лестница", "7-Д4", not "7-Д3" for the fourth.
  for (int i = 1; i <= 12; ++i)
    expected << (i == 3 ? QStringLiteral("Лестница") : QStringLiteral("7-Д%1").arg(i));
  EXPECT_EQ(NamesOf(doorways), expected);
}

// ---------------------------------------------------------------- links

TEST(PlotNetworkLinks, OnlyTheFirstOutputIsPrimary) {
  TNetwork net(false);
  T_kv_Plot* a = net.AddPlot("1");
  TkvPlotLink* toB = a->LinkTo(net.AddPlot("2", 2, 0, 3, 1), false, 0);
  TkvPlotLink* toC = a->LinkTo(net.AddPlot("3", 0, 2, 1, 3), false, 0);
  TkvPlotLink* exit = a->LinkTo(nullptr, true, 0);
  EXPECT_FALSE(toB->GetSecondary());
  EXPECT_TRUE(toC->GetSecondary());
  EXPECT_TRUE(exit->GetSecondary());
  // Being secondary depends on the place among the outputs. With the first link gone toC moves up
  // and becomes primary, while the exit stays secondary.
  toB->Delete(false);
  EXPECT_FALSE(toC->GetSecondary());
  EXPECT_TRUE(exit->GetSecondary());
  // the same link again is the existing one
  EXPECT_EQ(a->LinkTo(toC->GetToPlot(), false, 0), toC);
  EXPECT_EQ(a->LinkTo(nullptr, true, 0), exit);
  EXPECT_EQ(net.Links->GetCount(), 2);
}

TEST(PlotNetworkLinks, RefusedLinksAndOperations) {
  TNetwork net(false);
  T_kv_Plot* a = net.AddPlot("1");
  T_kv_Plot* b = net.AddPlot("2", 2, 0, 3, 1);
  TkvPlotLink* exit = a->LinkTo(nullptr, true, 0);
  TkvPlotLink* direct = a->LinkTo(b, false, 0);
  T_kv_Plot* doorway = exit->GetDoorway();
  // A row taken straight from the table has no ends yet. The cases share it and run in order, so
  // each refused SetEnds must leave it blank: the last case expects the second plot to be still
  // missing.
  TkvPlotLink* fresh = CheckIsLink(net.Links->AddItem(false));
  struct Case {
    const char* What;
    std::function<void()> Action;
    QString Message;
  };
  const std::vector<Case> cases = {
      {"through on an exit", [&] { exit->SetThroughDoorway(false); },
       "Для выхода на улицу данная операция недоступна."},
      {"exit on a direct link", [&] { direct->SetExit(true); }, "Операция доступна только для связей через проём."},
      {"no first plot", [&] { fresh->SetEnds(nullptr, b, false); }, "Не указан первый участок связи."},
      {"no second plot", [&] { fresh->SetEnds(a, nullptr, false); }, "Не указан второй участок связи."},
      {"to itself", [&] { fresh->SetEnds(a, a, false); }, "Cвязь указывает на самого себя."},
      {"doorway to doorway", [&] { fresh->SetEnds(doorway, net.Plots->AddDoorway("d", 0), false); },
       "Запрещено вливать участок типа 'Проём' в участок типа 'Проём'."},
      {"merge without target", [&] { fresh->SetMergeCoordinate(1); }, "Не указан второй участок связи."},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ErrorOf(k.Action), k.Message) << k.What;
  EXPECT_TRUE(exit->IsExit());
  EXPECT_FALSE(direct->IsThroughDoorway());
}

TEST(PlotNetworkLinks, ARefusedLinkLeavesNoRowBehind) {
  TNetwork net(false);
  T_kv_Plot* a = net.AddPlot("1");
  T_kv_Plot* doorway = a->LinkTo(nullptr, true, 0)->GetDoorway();
  T_kv_Plot* other = net.Plots->AddDoorway("d", 0);
  struct Case {
    const char* What;
    T_kv_Plot* From;
    T_kv_Plot* To;
    bool Through;
    QString Message;
  };
  const std::vector<Case> cases = {
      {"to itself", a, a, false, "Cвязь указывает на самого себя."},
      {"to itself through a doorway", a, a, true, "Cвязь указывает на самого себя."},
      {"no second plot", a, nullptr, false, "Не указан второй участок связи."},
      {"doorway to doorway", doorway, other, false, "Запрещено вливать участок типа 'Проём' в участок типа 'Проём'."},
  };
  // The counts are taken after the set-up, so a refused LinkTo must leave neither a link nor a
  // doorway behind. The case through a doorway matters most, since an accepted link of that kind
  // adds a doorway as well.
  const int plots = net.Plots->GetCount();
  const int links = net.Links->GetCount();
  for (const Case& k : cases) {
    EXPECT_EQ(ErrorOf([&] { k.From->LinkTo(k.To, k.Through, 0); }), k.Message) << k.What;
    EXPECT_EQ(net.Links->GetCount(), links) << k.What;
    EXPECT_EQ(net.Plots->GetCount(), plots) << k.What;
  }
  for (int i = 0; i < net.Links->GetCount(); ++i)
    EXPECT_TRUE(net.Links->GetLink(i)->HasBothPlots()) << i;
}

TEST(PlotNetworkLinks, DeletingALinkThroughADoorwayTakesTheDoorwayAndItsOnwardLink) {
  TNetwork net(false);
  T_kv_Plot* a = net.AddPlot("1");
  T_kv_Plot* b = net.AddPlot("2", 2, 0, 3, 1);
  TkvPlotLink* link = a->LinkTo(b, true, 0);
  // A link through a doorway is stored as two: 1 to the doorway and the doorway to 2. That makes
  // three plots and two links.
  ASSERT_EQ(net.Plots->GetCount(), 3);
  ASSERT_EQ(net.Links->GetCount(), 2);
  TkvPlotLink* onward = link->GetOnwardLink();
  ASSERT_NE(onward, nullptr);
  // GetTargetPlot and GetSourcePlot look across the doorway, so either half tells which plots are
  // really joined. The stored ends differ: the input link of b is the onward half, not the link
  // that LinkTo returned.
  EXPECT_EQ(link->GetTargetPlot(), b);
  EXPECT_EQ(onward->GetSourcePlot(), a);
  EXPECT_EQ(b->GetFirstInputLink(), onward);
  link->Delete(false);
  EXPECT_EQ(net.Plots->GetCount(), 2);
  EXPECT_EQ(net.Links->GetCount(), 0);
  EXPECT_TRUE(a->OutputLinks().empty());
  EXPECT_TRUE(b->InputLinks().empty());
  // deleting a plot deletes its links, and a doorway's links with it
  a->LinkTo(b, true, 0);
  a->LinkTo(b, false, 0);
  b->LinkTo(nullptr, true, 0);
  // Deleting a takes its direct link, its doorway and both halves of the link through it. The exit
  // of b does not touch a, so b, its doorway and one link are left.
  a->Delete(false);
  EXPECT_EQ(net.Plots->GetCount(), 2);  // b and its exit doorway
  EXPECT_EQ(net.Links->GetCount(), 1);
  EXPECT_TRUE(b->InputLinks().empty());
}

TEST(PlotNetworkLinks, DeleteLinksTurnsDoorwayLinksIntoExits) {
  TNetwork net(false);
  T_kv_Plot* a = net.AddPlot("1");
  T_kv_Plot* b = net.AddPlot("2", 2, 0, 3, 1);
  T_kv_Plot* c = net.AddPlot("3", 0, 2, 1, 3);
  TkvPlotLink* throughAB = a->LinkTo(b, true, 0);
  a->LinkTo(c, false, 0);
  TkvPlotLink* throughCB = c->LinkTo(b, true, 0);

  // b's inputs: the doorway links become exits of their sources, nothing is deleted
  b->DeleteLinks(true, false, false);
  // There were five plots and five links. Only the two onward halves into b are gone, which leaves
  // three links, and both doorways stay with their sources.
  ASSERT_EQ(net.Plots->GetCount(), 5);
  ASSERT_EQ(net.Links->GetCount(), 3);
  EXPECT_TRUE(b->InputLinks().empty());
  EXPECT_TRUE(throughAB->IsExit());
  EXPECT_TRUE(throughCB->IsExit());

  // a's outputs: the exit stays, the direct link goes
  a->DeleteLinks(false, true, false);
  ASSERT_EQ(a->OutputLinks().size(), 1u);
  EXPECT_EQ(a->OutputLinks().front(), throughAB);
  EXPECT_TRUE(c->InputLinks().empty());
  // Left are the two exits, one from a and one from c; the direct link from a to c was the third.
  EXPECT_EQ(net.Links->GetCount(), 2);
}

TEST(PlotNetworkLinks, GroupsOutside1To32AreAlwaysAllowed) {
  TNetwork net(false);
  TkvPlotLink* link = net.AddPlot("1")->LinkTo(nullptr, true, 0);
  link->SetGroupAllowed(3, false);
  link->SetGroupAllowed(32, false);
  link->SetGroupAllowed(33, false);
  link->SetGroupAllowed(0, false);
  // Group n is stored in bit n - 1, so groups 3 and 32 set bits 2 and 31. Groups 33 and 0 have no
  // bit, and excluding them changes nothing.
  EXPECT_EQ(link->GetExcludedGroups(), (1u << 2) | (1u << 31));
  for (int n : {0, 1, 2, 4, 31, 33, -1})
    EXPECT_TRUE(link->IsGroupAllowed(n)) << n;
  for (int n : {3, 32})
    EXPECT_FALSE(link->IsGroupAllowed(n)) << n;
}

TEST(PlotNetworkLinks, ArrowsLiveAndDieWithTheirItems) {
  TNetwork net(false);
  T_kv_Plot* a = net.AddPlot("1");
  auto* first = KvNewGraphic<TPlotOutputArrow>(a);
  EXPECT_EQ(a->GetOutputArrow(), first);
  EXPECT_EQ(first->GetParent(), a->GetGraphic());
  // A plot holds one output arrow, so creating another for the same plot frees the first. The
  // pointer `first` must not be used after this line.
  auto* second = KvNewGraphic<TPlotOutputArrow>(a);  // the first is freed
  EXPECT_EQ(a->GetOutputArrow(), second);
  TkvPlotLink* exit = a->LinkTo(nullptr, true, 0);
  ASSERT_NE(exit->GetPathArrow(), nullptr);
  EXPECT_EQ(exit->GetPathArrow()->GetLink(), exit);
  a->Delete(false);  // the outline, its arrow, the link with its path arrow and the doorway
  EXPECT_EQ(net.Plots->GetCount(), 0);
  EXPECT_EQ(net.Links->GetCount(), 0);
}

// ---------------------------------------------------------------- working copies

TEST(PlotNetworkCopies, WorkingCopiesStayOutOfThePlotsListsAndApplyBack) {
  TNetwork net(false);
  T_kv_Plot* a = net.AddPlot("1");
  T_kv_Plot* b = net.AddPlot("2", 2, 0, 3, 1);
  T_kv_Plot* c = net.AddPlot("3", 0, 2, 1, 3);
  TkvPlotLink* through = a->LinkTo(b, true, 0);
  TkvPlotLink* fromC = c->LinkTo(a, false, 0);
  // The caller owns the copy. It holds the links of a, the onward link behind a's doorway and a
  // copy of that doorway, while the ordinary plots are not copied: the copied links refer to the
  // real ones.
  std::unique_ptr<TkvLinkTable> copy(net.Links->MakeCopy(a));
  ASSERT_TRUE(copy->DoorwayCopies);
  EXPECT_EQ(copy->CopyOf, a);
  EXPECT_EQ(copy->GetCount(), 3);  // c→a, the onward link, a→doorway
  EXPECT_EQ(copy->DoorwayCopies->GetCount(), 1);
  // The copied links name a and b as their ends but are not entered in those plots' lists, so the
  // sizes are the same as before copying.
  EXPECT_EQ(a->OutputLinks().size(), 1u);
  EXPECT_EQ(a->InputLinks().size(), 1u);
  EXPECT_EQ(b->InputLinks().size(), 1u);
  T_kv_Plot* doorwayCopy = copy->DoorwayCopies->GetPlot(0);
  EXPECT_TRUE(doorwayCopy->HasState(TkvDBItem::isCopy));
  EXPECT_EQ(doorwayCopy->GetName(), through->GetDoorway()->GetName());
  EXPECT_EQ(doorwayCopy->InputLinks().size(), 1u);  // copies link among doorway copies
  for (int i = 0; i < copy->GetCount(); ++i) {
    TkvPlotLink* link = copy->GetLink(i);
    EXPECT_TRUE(link->HasState(TkvDBItem::isCopy));
    EXPECT_EQ(link->GetLayer(), nullptr);
  }

  // a changed copy comes back into its link
  TkvPlotLink* fromCCopy = CheckIsLink(copy->FindByMaster(fromC));
  EXPECT_EQ(fromCCopy->GetFromPlot(), c);
  fromCCopy->SetGroupAllowed(1, false);
  EXPECT_TRUE(fromC->IsGroupAllowed(1));
  // a new exit in the copy comes back as a new link with a new doorway
  TkvPlotLink* newExit = CheckIsLink(copy->AddItem(false));
  // With the doorway flag set, a missing second plot means an exit and is accepted; without the
  // flag the same call is refused. The new doorway goes to DoorwayCopies, so the network is still
  // unchanged.
  newExit->SetEnds(a, nullptr, true);
  EXPECT_EQ(a->OutputLinks().size(), 1u);
  EXPECT_EQ(copy->DoorwayCopies->GetCount(), 2);
  // Before this call there are four plots and three links. The new exit brings one doorway and one
  // link, which makes five and four, while the changed copy is written into fromC and adds no row.
  net.Links->ApplyCopy(copy.get());
  EXPECT_EQ(a->OutputLinks().size(), 2u);
  EXPECT_NE(a->GetExitLink(), nullptr);
  EXPECT_EQ(net.Plots->GetCount(), 5);
  EXPECT_EQ(net.Links->GetCount(), 4);
  EXPECT_FALSE(fromC->IsGroupAllowed(1));
  EXPECT_EQ(fromC->GetFromPlot(), c);
  EXPECT_EQ(a->InputLinks().size(), 1u);
  // Freeing the copy removes its own doorway copies and must leave the doorway it has just brought
  // into the network.
  copy.reset();
  EXPECT_EQ(net.Plots->GetCount(), 5);
}

TEST(PlotNetworkCopies, RenamingTheCopiedPlotRenamesTheCopiedDoorways) {
  TNetwork net(false);
  T_kv_Plot* plot = net.AddPlot("5");
  TkvPlotLink* toB = plot->LinkTo(net.AddPlot("6", 2, 0, 3, 1), true, 0);
  TkvPlotLink* exit = plot->LinkTo(nullptr, true, 0);
  exit->GetDoorway()->SetName(QStringLiteral("Выход"));
  std::unique_ptr<TkvLinkTable> copy(net.Links->MakeCopy(plot));
  // The plot has two doorways, so the one that follows the name gets its place as a number,
  // "7-Д1". "Выход" is a name of its own and stays.
  copy->RenameCopiedDoorways("7");
  QStringList names;
  for (int i = 0; i < copy->DoorwayCopies->GetCount(); ++i)
    names << copy->DoorwayCopies->GetPlot(i)->GetName();
  EXPECT_EQ(names, QStringList({"7-Д1", "Выход"}));
  // the doorways themselves wait for the copy to be applied
  EXPECT_EQ(toB->GetDoorway()->GetName(), "5-Д");
}

}  // namespace kv_plotnetwork_test
