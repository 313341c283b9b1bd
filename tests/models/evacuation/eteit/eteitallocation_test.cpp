// Placing people on plots without the dialogs: the rows of people of limited mobility and
// how many each gets, the four ways of choosing persons inside a plot, one confirmation
// (rows against routes, spread by the lowest share, applied), and the most people a plot
// takes with the spread of a total over plots.

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "models/evacuation/eteit/kv_eteit_linkcalc.h"
#include "models/evacuation/eteit/kv_eteit_testgroups.h"
#include "models/evacuation/eteit/kv_eteitallocation.h"
#include "models/evacuation/eteit/kv_eteitmgn.h"
#include "support/kv_test_errors.h"

namespace eteitallocation_test {

using eteit_linkcalc::LinkCalc;

class Placement : public eteit_testgroups::WithGroups {
protected:
  // A plot 4 m wide and 10 m long with n persons of the calculation's group 1.
  T_kv_EteItPlot* AddPlot(const QString& name, int n, double width = 4, double length = 10) {
    T_kv_EteItPlot* plot = Calc->AddRect(name, 0, 0, width, length, 2);
    plot->WidthField() = width;
    plot->LengthField() = length;
    plot->people_count = n;
    plot->ResetPeople();
    return plot;
  }
  static T_kv_People* Person(T_kv_EteItPlot* plot, int i) { return plot->GetPeople()->GetPeople(i); }
  // The positions of the persons no longer of group 1.
  static std::vector<int> Converted(T_kv_EteItPlot* plot) {
    std::vector<int> out;
    for (int i = 0; i < plot->GetPeople()->GetCount(); ++i)
      if (Person(plot, i)->GetMobilityGroupID().Value() != 1) out.push_back(i);
    return out;
  }
  TmgnProjection* AddRow(int group, double a, int existing = 0) {
    TmgnProjection* row = Table->FindOrAdd(nullptr, a, 0.3, 0.2, group, existing);
    return row;
  }
  static std::vector<int> Counts(const TmgnProjectionTable* table) {
    std::vector<int> out;
    for (int i = 0; i < table->GetCount(); ++i) out.push_back(table->GetProjection(i)->Count.Value());
    return out;
  }

  eteit_linkcalc::TLinkCalcPtr Calc = eteit_linkcalc::MakeLinkCalc();
  std::unique_ptr<TmgnProjectionTable> Table = TkvTable::Create<TmgnProjectionTable>();
};

// ---------------------------------------------------------------- rows and their numbers

struct RecalcCase {
  const char* Name;
  std::vector<int> Existing;
  std::vector<bool> Auto;
  int Desired;
  std::vector<int> Counts;
  int Total;
};

// The remainder goes one person at a time to the automatic row with the fewest people, the
// earliest on ties; fixed rows keep their numbers; the desired total is capped at the people.
TEST_F(Placement, RecalculateGivesTheRemainderToTheFewestAutomaticRow) {
  const RecalcCase cases[] = {
      {"3 existing, 5 wanted", {1, 2}, {true, true}, 5, {3, 2}, 5},
      {"no automatic row", {1, 2}, {false, false}, 5, {1, 2}, 3},
      {"only the second automatic", {1, 2}, {false, true}, 6, {1, 5}, 6},
      {"empty rows share from the first", {0, 0}, {true, true}, 3, {2, 1}, 3},
      {"capped at the people", {1, 2}, {true, true}, 500, {50, 50}, 100},
      {"nothing wanted", {1, 2}, {true, true}, 0, {1, 2}, 3},
  };
  for (const RecalcCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Table = TkvTable::Create<TmgnProjectionTable>();
    Table->PeopleTotal = 100;
    for (size_t i = 0; i < c.Existing.size(); ++i) {
      TmgnProjection* row = AddRow(int(i) + 2, 0.5, c.Existing[i]);
      row->Auto = c.Auto[i];
    }
    Table->Desired = -1;
    Table->SetDesired(c.Desired);
    EXPECT_EQ(Counts(Table.get()), c.Counts);
    EXPECT_EQ(Table->Total, c.Total);
    EXPECT_DOUBLE_EQ(Table->TotalPercent, c.Total);
  }
}

// Existing people make one row per kind (automatic, with their share); a catalogue kind
// nobody matches starts with empty numbers and no share; switching a row off falls back to
// its existing numbers unless it was set by hand.
TEST_F(Placement, RowsFromPlotsCatalogueAndSwitching) {
  T_kv_EteItPlot* plot = AddPlot(QStringLiteral("1"), 81);
  for (int i = 0; i < 10; ++i) {
    T_kv_People* person = Person(plot, i);
    person->SetMobilityGroupID(i < 4 ? 2 : 3);
  }
  TmgnPlot mgn(plot);
  EXPECT_EQ(mgn.PeopleCount, 81);
  EXPECT_EQ(mgn.MGNCount, 10);
  EXPECT_EQ(mgn.Candidates.size(), 71u);
  EXPECT_EQ(mgn.Candidates.front(), Person(plot, 10));

  Table->PeopleTotal = 81;
  Table->AddFromPlots({&mgn});
  TmgnProjection* spare = Table->FindOrAdd(nullptr, 0.7, 1.2, 0.96, 4, 0);
  ASSERT_EQ(Table->GetCount(), 3);
  TmgnProjection* m2 = Table->GetProjection(0);
  EXPECT_TRUE(m2->Auto);
  EXPECT_EQ(m2->ExistingCount.Value(), 4);
  EXPECT_DOUBLE_EQ(m2->ExistingPercent.Value(), 4.938);  // 4.9382… half away from zero
  EXPECT_EQ(m2->MobilityGroupName, QStringLiteral("М2"));
  EXPECT_EQ(m2->GetDisplayName(), QStringLiteral("М2 a=0.50, c=0.32, f=0.13"));
  EXPECT_EQ(Table->GetProjection(1)->ExistingCount.Value(), 6);
  EXPECT_FALSE(spare->Auto);
  EXPECT_TRUE(spare->Count.IsNull());
  EXPECT_TRUE(spare->Percent.IsNull());

  Table->SetDesired(12);
  EXPECT_EQ(Counts(Table.get()), (std::vector<int>{6, 6, 0}));
  m2->SetAuto(false);  // back to its own 4; the other automatic row takes the rest
  EXPECT_EQ(Counts(Table.get()), (std::vector<int>{4, 8, 0}));
  m2->Manual = true;
  m2->Count = 7;
  m2->SetAuto(true);  // automatic again: the typed number is dropped
  EXPECT_FALSE(m2->Manual);
  EXPECT_EQ(Counts(Table.get()), (std::vector<int>{6, 6, 0}));
}

// ---------------------------------------------------------------- ways of choosing persons

struct MethodCase {
  const char* Name;
  int Method;  // 0 from start, 1 from end, 2 proportional
  std::vector<int> Empty;
  int Rows;
  std::vector<int> Converted;
  bool Result;
};

TEST_F(Placement, MethodsChooseTheirPersons) {
  const MethodCase cases[] = {
      {"from start", 0, {}, 2, {0, 1}, true},
      {"from end", 1, {}, 2, {3, 4}, true},
      {"proportional: d = 5/3, 1.67 and 3.33", 2, {}, 2, {1, 3}, true},
      {"from start skips the converted", 0, {0}, 2, {1, 2}, true},
      {"from end, more rows than persons", 1, {}, 7, {0, 1, 2, 3, 4}, true},
      {"proportional on a converted entry scans on", 2, {1}, 2, {2, 3}, true},
      {"proportional, more rows than persons", 2, {}, 6, {0, 1, 2, 3, 4}, true},
      {"no rows", 0, {}, 0, {}, false},
  };
  TmgnMethodFromStart fromStart;
  TmgnMethodFromEnd fromEnd;
  TmgnMethodProportional proportional;
  TmgnMethod* methods[] = {&fromStart, &fromEnd, &proportional};
  TmgnProjection* row = AddRow(2, 0.5);
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.Name);
    T_kv_EteItPlot* plot = AddPlot(QString::number(Calc->Plots->GetCount() + 1), 5);
    TmgnMethod* method = methods[c.Method];
    method->People.clear();
    for (int i = 0; i < 5; ++i) method->People.push_back(Person(plot, i));
    for (int i : c.Empty) method->People[size_t(i)] = nullptr;
    method->Projections.assign(size_t(c.Rows), row);
    EXPECT_EQ(method->Allocate(), c.Result);
    EXPECT_EQ(Converted(plot), c.Converted);
  }
}

// One candidate is always drawn; a seed gives the same persons again.
TEST_F(Placement, RandomWithOneCandidateAndWithASeed) {
  TmgnProjection* row = AddRow(2, 0.5);
  TmgnMethodRandom method;
  for (uint64_t seed = 0; seed < 20; ++seed) {
    T_kv_EteItPlot* plot = AddPlot(QString::number(Calc->Plots->GetCount() + 1), 1);
    method.Seed = seed;
    method.People = {Person(plot, 0)};
    method.Projections = {row, row};
    EXPECT_TRUE(method.Allocate());
    EXPECT_EQ(Converted(plot), std::vector<int>{0});
  }
  std::vector<int> chosen[2];
  for (std::vector<int>& out : chosen) {
    T_kv_EteItPlot* plot = AddPlot(QString::number(Calc->Plots->GetCount() + 1), 8);
    method.Seed = 1234;
    method.People.clear();
    for (int i = 0; i < 8; ++i) method.People.push_back(Person(plot, i));
    method.Projections = {row, row, row};
    EXPECT_TRUE(method.Allocate());
    out = Converted(plot);
  }
  EXPECT_EQ(chosen[0].size(), 3u);
  EXPECT_EQ(chosen[0], chosen[1]);
  // without a seed the clock decides; still three distinct persons
  T_kv_EteItPlot* plot = AddPlot(QString::number(Calc->Plots->GetCount() + 1), 8);
  method.Seed.reset();
  method.People.clear();
  for (int i = 0; i < 8; ++i) method.People.push_back(Person(plot, i));
  method.Projections = {row, row, row};
  EXPECT_TRUE(method.Allocate());
  EXPECT_EQ(Converted(plot).size(), 3u);
}

// Mend: the draw covers every entry; drawing one less left the last candidate to the scan,
// which never runs while every entry is free.
TEST_F(Placement, RandomDrawReachesTheLastCandidate) {
  TmgnProjection* row = AddRow(2, 0.5);
  TmgnMethodRandom method;
  std::set<int> seen;
  for (uint64_t seed = 0; seed < 300; ++seed) {
    T_kv_EteItPlot* plot = AddPlot(QString::number(Calc->Plots->GetCount() + 1), 3);
    method.Seed = seed;
    method.People = {Person(plot, 0), Person(plot, 1), Person(plot, 2)};
    method.Projections = {row};
    ASSERT_TRUE(method.Allocate());
    const std::vector<int> converted = Converted(plot);
    ASSERT_EQ(converted.size(), 1u);
    seen.insert(converted.front());
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

// ---------------------------------------------------------------- one confirmation

class Allocation : public Placement {
protected:
  void Build(const std::vector<T_kv_EteItPlot*>& plots) {
    Owned.clear();
    Plots.clear();
    PeopleTotal = 0;
    for (T_kv_EteItPlot* plot : plots) {
      Owned.push_back(std::make_unique<TmgnPlot>(plot));
      Plots.push_back(Owned.back().get());
      PeopleTotal += Owned.back()->PeopleCount;
    }
    Table->PeopleTotal = PeopleTotal;
  }
  bool Execute(bool answer) {
    TmgnAllocator allocator(Plots, Table.get(), PeopleTotal, &Method);
    allocator.Ask = [this, answer](const QString& text) {
      Questions << text;
      return answer;
    };
    const bool result = allocator.Execute();
    Remaining = allocator.Remaining;
    return result;
  }

  std::vector<std::unique_ptr<TmgnPlot>> Owned;
  TmgnPlotList Plots;
  int PeopleTotal = 0;
  int Remaining = 0;
  TmgnMethodFromStart Method;
  QStringList Questions;
};

// Each person goes to the plot where the share of people of limited mobility (those there
// already and those assigned) is lowest, the earlier plot on ties.
TEST_F(Allocation, SpreadsByTheLowestShare) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("1"), 10);
  T_kv_EteItPlot* b = AddPlot(QStringLiteral("2"), 10);
  Person(a, 9)->SetMobilityGroupID(3);
  Build({a, b});
  TmgnProjection* row = AddRow(2, 0.5);
  row->Count = 3;
  EXPECT_TRUE(Execute(true));
  EXPECT_TRUE(Questions.isEmpty());
  EXPECT_EQ(Converted(a), (std::vector<int>{0, 9}));
  EXPECT_EQ(Converted(b), (std::vector<int>{0, 1}));
  EXPECT_TRUE(a->set_peoples_manually);
  EXPECT_EQ(Person(b, 0)->GetMobilityGroupID().Value(), 2);
  EXPECT_EQ(Person(b, 0)->a.Value(), 0.5);
  EXPECT_EQ(Person(b, 0)->people_projection.Value(), 0.2);
  EXPECT_EQ(row->Count.Value(), 3);
  EXPECT_EQ(Remaining, 0);
}

// A row with fewer free candidates than its number places what fits and leaves the rest.
TEST_F(Allocation, RowLargerThanTheCandidatesPlacesWhatFits) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("1"), 3);
  Build({a});
  AddRow(2, 0.5)->Count = 2;
  AddRow(4, 0.6)->Count = 4;
  EXPECT_TRUE(Execute(true));
  EXPECT_EQ(Converted(a), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Person(a, 2)->GetMobilityGroupID().Value(), 4);
  EXPECT_EQ(Remaining, 3);
}

// A row too wide for every plot asks; No changes nobody and, mended, leaves the rows'
// numbers as they were, so that Yes afterwards places the full number.
TEST_F(Allocation, UnfittingRowAsksAndNoKeepsTheNumbers) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("1"), 10);
  Person(a, 9)->SetMobilityGroupID(4);
  Build({a});
  TmgnProjection* wide = Table->FindOrAdd(nullptr, 5.0, 0.3, 0.2, 4, 1);
  wide->Count = 4;
  EXPECT_FALSE(Execute(false));
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_EQ(Questions.front(), QStringLiteral("Размеры проекций людей с параметрами:\r\nМ4 a=5.00, c=0.30, f=0.20\r\n"
                                              "больше ширины эвакуационного пути.\r\nПродолжить?"));
  EXPECT_EQ(Converted(a), std::vector<int>{9});
  EXPECT_EQ(wide->Count.Value(), 4);
  EXPECT_EQ(wide->ExistingCount.Value(), 1);

  EXPECT_TRUE(Execute(true));
  EXPECT_EQ(Converted(a), (std::vector<int>{0, 1, 2, 9}));
  EXPECT_EQ(Person(a, 0)->a.Value(), 5.0);
}

// Nothing to do: no rows beyond the existing people, or no plots.
TEST_F(Allocation, NothingToDoAndNoMethod) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("1"), 10);
  Person(a, 0)->SetMobilityGroupID(2);
  Build({a});
  TmgnProjection* row = Table->FindOrAdd(nullptr, 0.5, 0.32, 0.125, 2, 1);
  EXPECT_FALSE(Execute(true));
  row->Count = 2;
  TmgnAllocator none(Plots, Table.get(), PeopleTotal, nullptr);
  EXPECT_EQ(kvtest::ErrorOf([&] { none.Execute(); }), QStringLiteral("Не установлен метод распределения людей."));
  Build({});
  EXPECT_FALSE(Execute(true));
  EXPECT_EQ(Converted(a), std::vector<int>{0});
}

struct RouteCase {
  const char* Name;
  std::vector<std::pair<int, int>> Links;  // plot positions; -1 leads outside
  int NarrowPlot;                          // -1 for none
  int ForbiddenLink;                       // the link that forbids group 2; -1 for none
  bool Fits;
};

// The walk from plot 0 to an exit: narrow plots and forbidden links end a route; a loop
// (mended) ends it too instead of walking for ever.
TEST_F(Allocation, PathFitsFollowsRoutesAndEndsOnLoops) {
  const RouteCase cases[] = {
      {"no links: the plot is the exit", {}, -1, -1, true},
      {"chain", {{0, 1}, {1, 2}}, -1, -1, true},
      {"narrow on the only route", {{0, 1}, {1, 2}}, 1, -1, false},
      {"second route around the narrow plot", {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, 1, -1, true},
      {"forbidden link", {{0, 1}, {1, 2}}, -1, 1, false},
      {"loop without exit", {{0, 1}, {1, 2}, {2, 1}}, -1, -1, false},
      {"loop with an exit behind it", {{0, 1}, {1, 2}, {2, 1}, {2, 3}}, -1, -1, true},
      {"loop back to the start, exit after", {{0, 1}, {1, 0}, {1, 2}}, -1, -1, true},
      {"through an opening outside", {{0, -1}}, -1, -1, true},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Calc = eteit_linkcalc::MakeLinkCalc();
    std::vector<T_kv_EteItPlot*> plots;
    for (int i = 0; i < 4; ++i)
      plots.push_back(AddPlot(QString::number(i + 1), i == 0 ? 2 : 0, i == c.NarrowPlot ? 0.4 : 4, 10));
    for (size_t i = 0; i < c.Links.size(); ++i) {
      const auto [from, to] = c.Links[i];
      TkvPlotLink* link = to < 0 ? plots[size_t(from)]->LinkTo(nullptr, true, 1.2)
                                 : Calc->Link(plots[size_t(from)], plots[size_t(to)]);
      if (int(i) == c.ForbiddenLink) link->SetGroupAllowed(2, false);
    }
    Build({plots[0]});
    TmgnAllocator allocator(Plots, Table.get(), PeopleTotal, &Method);
    T_kv_People person;
    person.a = 0.5;
    person.c = 0.3;
    person.people_projection = 0.2;
    person.id_mobility_group = 2;
    EXPECT_EQ(allocator.PathFits(plots[0], &person), c.Fits);
  }
}

// ---------------------------------------------------------------- people over plots

struct MaxCase {
  double Width, Length;
  double A, C, AreaPerPerson;
  int Expected;
};

TEST_F(Placement, MaxPeopleBySizeAndByArea) {
  const MaxCase cases[] = {
      {3.0, 10.0, 0.5, 0.32, 0, 167},  // (6 × 31) × 0.9 = 167.4
      {3.0, 10.0, 0, 0, 2.0, 13},      // 30 / 2 × 0.9 = 13.5
      {3.0, 10.0, 0, 0.32, 0, 0},      // no width of a person: none
      {3.0, 10.0, 0, 0, 0, 0},         // no area per person: none
      {0.4, 10.0, 0.5, 0.32, 0, 0},    // narrower than one person
      {1.0, 1.0, 0.5, 0.32, 0, 5},     // (2 × 3) × 0.9 = 5.4
  };
  for (const MaxCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Length << " a " << c.A << " c " << c.C << " s "
                                    << c.AreaPerPerson);
    T_kv_EteItPlot* plot = AddPlot(QString::number(Calc->Plots->GetCount() + 1), 0, c.Width, c.Length);
    const bool byArea = c.AreaPerPerson > 0 || (c.A == 0 && c.C == 0);
    const int max = byArea ? kv_eteit_alloc::MaxPeopleByArea(plot, c.AreaPerPerson)
                           : kv_eteit_alloc::MaxPeopleBySize(plot, c.A, c.C);
    EXPECT_EQ(max, c.Expected);
  }
}

struct SpreadCase {
  const char* Name;
  int People;
  std::vector<double> Areas;
  std::vector<int> Capacities;
  std::vector<int> Assigned;
  int Left;
};

TEST_F(Placement, DistributeOneEachThenByAreaThenToTheFewest) {
  const SpreadCase cases[] = {
      {"10 over 10, 20, 30 m²", 10, {10, 20, 30}, {100, 100, 100}, {3, 3, 4}, 0},
      {"2 over 5 plots", 2, {10, 10, 10, 10, 10}, {9, 9, 9, 9, 9}, {1, 1, 0, 0, 0}, 0},
      {"no capacity anywhere", 4, {1, 1}, {0, 0}, {0, 0}, 4},
      {"more than all capacity", 9, {10, 20}, {3, 4}, {3, 4}, 2},
      {"a full plot is passed over", 6, {10, 10, 10}, {0, 2, 10}, {0, 2, 4}, 0},
      {"capacity limits the share", 12, {50, 10}, {3, 20}, {3, 9}, 0},
      {"no area: one each, then the fewest", 5, {0, 0}, {10, 10}, {3, 2}, 0},
  };
  for (const SpreadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<kv_eteit_alloc::TSlot> slots;
    double total = 0;
    for (size_t i = 0; i < c.Areas.size(); ++i) {
      slots.push_back({c.Areas[i], c.Capacities[i], 0});
      total += c.Areas[i];
    }
    EXPECT_EQ(kv_eteit_alloc::Distribute(c.People, slots, total), c.Left);
    std::vector<int> assigned;
    for (const auto& slot : slots) assigned.push_back(slot.Assigned);
    EXPECT_EQ(assigned, c.Assigned);
  }
}

// Start plots that lead on come first, then lone plots, then the plots people enter; the
// selection order stays inside each group.
TEST_F(Placement, SortKeepsTheSelectionOrderInsideEachGroup) {
  std::vector<T_kv_EteItPlot*> p;
  for (int i = 0; i < 6; ++i) p.push_back(AddPlot(QString::number(i + 1), 0));
  Calc->Link(p[1], p[0]);
  Calc->Link(p[4], p[3]);
  std::vector<T_kv_EteItPlot*> order = p;
  kv_eteit_alloc::SortForDistribution(order);
  EXPECT_EQ(order, (std::vector<T_kv_EteItPlot*>{p[1], p[4], p[2], p[5], p[0], p[3]}));
}

// A count makes the people anew from the parameters; parameters alone remake only plots
// whose people were set by hand.
TEST_F(Placement, CountAndParametersOnAPlot) {
  TkvEteItPeopleParams params;
  params.MobilityGroup = 2;
  params.A = 0.6;
  T_kv_EteItPlot* counted = AddPlot(QStringLiteral("1"), 2);
  Person(counted, 0)->SetMobilityGroupID(4);
  counted->set_peoples_manually = true;
  kv_eteit_alloc::SetPlotCount(counted, params, 5);
  EXPECT_EQ(counted->people_count.Value(), 5);
  EXPECT_FALSE(counted->set_peoples_manually);
  EXPECT_EQ(counted->GetPeople()->GetCount(), 5);
  EXPECT_EQ(Person(counted, 0)->GetMobilityGroupID().Value(), 2);
  EXPECT_EQ(Person(counted, 4)->GetA().Value(), 0.6);
  EXPECT_TRUE(counted->c.IsNull());

  T_kv_EteItPlot* manual = AddPlot(QStringLiteral("2"), 3);
  Person(manual, 1)->SetMobilityGroupID(4);
  manual->set_peoples_manually = true;
  T_kv_EteItPlot* generated = AddPlot(QStringLiteral("3"), 3);
  T_kv_EteItPlot* manualEmpty = AddPlot(QStringLiteral("4"), 0);
  manualEmpty->set_peoples_manually = true;
  for (T_kv_EteItPlot* plot : {manual, generated, manualEmpty}) kv_eteit_alloc::SetPlotParameters(plot, params);
  EXPECT_FALSE(manual->set_peoples_manually);
  EXPECT_EQ(Converted(manual), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Person(manual, 1)->GetMobilityGroupID().Value(), 2);
  EXPECT_TRUE(Person(manual, 1)->id_mobility_group.IsNull());
  EXPECT_EQ(generated->id_mobility_group.Value(), 2);
  EXPECT_TRUE(manualEmpty->set_peoples_manually);
  EXPECT_EQ(manualEmpty->a.Value(), 0.6);
}

}  // namespace eteitallocation_test
