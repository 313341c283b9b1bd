/*
 * Turns a wanted number of people into target counts per projection row (sizes plus mobility
 * group) and writes those rows over people of group 1 on the plots. The table is filled from the
 * catalogue and from people already placed, then Recalculate shares the wanted number among the
 * Auto rows. Execute takes what each row lacks, checks that the sizes pass along a route out,
 * deals the rows to plots by fill level and hands each plot to a TmgnMethod, which picks the
 * people. Rows, plots and the method share state (Pending, Plots, Assigned, People), so the steps
 * depend on their order.
 */
#include "models/evacuation/eteit/kv_eteitmgn.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <random>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "platform/sysutils.h"

const char* const KvMgnNoMethod = "Не установлен метод распределения людей.";

namespace kv_mgn {

// A zero or negative operand gives 0, which also keeps an empty building from dividing by zero.
// For example, 3 of 40 gives 7.5.
double PercentOf(double x, double y) { return x <= 0 || y <= 0 ? 0 : x / y * 100; }

// Rounds to three decimals with halves going away from zero: 1.2346 becomes 1234.6, then 1235.1,
// is cut to 1235 and returns 1.235. The sign test makes negative values mirror this.
double Round3(double value) {
  const double scaled = value / 0.001;
  return std::trunc(scaled < 0 ? scaled - 0.5 : scaled + 0.5) * 0.001;
}

kvDouble Round3(const kvDouble& value) { return value.IsNull() ? value : kvDouble(Round3(value.Value())); }

}  // namespace kv_mgn

namespace kv_eteitmgn_impl {

constexpr uint32_t MemoryTableOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

// The single test for who may be overwritten: people of group 1 are free to take a row, and
// everyone else counts as already placed.
bool IsCandidate(const T_kv_People* person) { return person->GetMobilityGroupID().Value() == 1; }

int CountOf(const kvInt& value) { return value.IsNull() ? 0 : value.Value(); }
double NumberOf(const kvDouble& value) { return value.IsNull() ? 0 : value.Value(); }

}  // namespace kv_eteitmgn_impl

// ---------------------------------------------------------------- TmgnPlot

TmgnPlot::TmgnPlot(T_kv_EteItPlot* plot) : Plot(plot) {
  // A snapshot taken at construction: PeopleCount is the size of Candidates plus MGNCount. People
  // changed later do not update it, which is why ApplyToPlot tests each candidate again.
  T_kv_PeopleTable* people = plot->GetPeople();
  PeopleCount = people->GetCount();
  for (int i = 0; i < PeopleCount; ++i) {
    T_kv_People* person = people->GetPeople(i);
    if (kv_eteitmgn_impl::IsCandidate(person))
      Candidates.push_back(person);
    else
      ++MGNCount;
  }
}

// ---------------------------------------------------------------- TmgnProjection

TmgnProjection::TmgnProjection(TCollection* collection) : TkvDBItem(collection) {}

QString TmgnProjection::GetDisplayName() const {
  using kv_eteitmgn_impl::NumberOf;
  const QString sizes = Format(QStringLiteral("%s a=%.2f, c=%.2f, f=%.2f"),
                               {MobilityGroupName, NumberOf(A), NumberOf(C), NumberOf(F)});
  return TypicalName.isEmpty() ? sizes : TypicalName + QStringLiteral(" (") + sizes + u')';
}

TmgnProjectionTable* TmgnProjection::GetProjectionTable() const {
  // The cast goes through QObject to reach the table class from the type GetTable returns. The
  // result is null when the row's table is of another kind, so callers must test it.
  return dynamic_cast<TmgnProjectionTable*>(dynamic_cast<QObject*>(GetTable()));
}

// Keeps id, group object and short name in step. A null id, or an id the group table does not
// know, leaves the group null and the name empty.
void TmgnProjection::SetMobilityGroup(const kvInt& id) {
  if (id == MobilityGroupID)
    return;
  MobilityGroupID = id;
  TkvMobilityGroupTable* groups = id.IsNull() ? nullptr : GetMobilityGroups(true);
  MobilityGroup = groups ? groups->FindByID(id.Value()) : nullptr;
  MobilityGroupName = MobilityGroup ? MobilityGroup->ShortName : QString();
}

void TmgnProjection::ResetToExisting() {
  Percent = ExistingPercent;
  Count = ExistingCount;
}

// Switching on drops Manual and returns the row to its existing people; switching off does the
// same unless the row is Manual, whose entered count stays. The wanted number is then shared out
// again, so other Auto rows can change too.
void TmgnProjection::SetAuto(bool value) {
  if (value == Auto)
    return;
  Auto = value;
  if (value)
    Manual = false;
  if (!Manual)
    ResetToExisting();
  Changed();
  if (TmgnProjectionTable* table = GetProjectionTable())
    table->Recalculate();
}

// ---------------------------------------------------------------- TmgnProjectionTable

TmgnProjectionTable::TmgnProjectionTable(QObject* owner)
    : TkvTable(owner, kv_eteitmgn_impl::MemoryTableOptions, &kvMakeDBItem<TmgnProjection>) {}

// The catalogue entry is part of the key: equal sizes under two entries stay two rows, and a null
// entry matches just rows without one. Sizes are compared exactly, with no tolerance.
TmgnProjection* TmgnProjectionTable::Find(T_kv_TypicalPeopleProjection* typical, const kvDouble& a, const kvDouble& c,
                                          const kvDouble& f, const kvInt& group) const {
  for (int i = 0; i < GetCount(); ++i) {
    TmgnProjection* row = GetProjection(i);
    if (row->TypicalProjection == typical && row->A == a && row->C == c && row->F == f &&
        row->MobilityGroupID.Value() == group.Value())
      return row;
  }
  return nullptr;
}

// With n = 0 this just makes sure the row exists. With n > 0 it adds n existing people and sets
// Count and Percent back to the existing values, dropping any target held there. PeopleTotal must
// be set beforehand, since the percentage is taken from it: 1 person of 3 gives 33.333.
TmgnProjection* TmgnProjectionTable::FindOrAdd(T_kv_TypicalPeopleProjection* typical, const kvDouble& a,
                                               const kvDouble& c, const kvDouble& f, const kvInt& group, int n) {
  TmgnProjection* row = Find(typical, a, c, f, group);
  if (!row) {
    row = static_cast<TmgnProjection*>(AddItem());
    row->A = a;
    row->C = c;
    row->F = f;
    row->SetMobilityGroup(group);
    if (typical) {
      row->TypicalProjection = typical;
      row->TypicalName = typical->GetName();
    }
  }
  if (n > 0) {
    row->ExistingCount = kv_eteitmgn_impl::CountOf(row->ExistingCount) + n;
    row->ExistingPercent = kv_mgn::Round3(kv_mgn::PercentOf(row->ExistingCount.Value(), PeopleTotal));
    row->Count = row->ExistingCount;
    row->Percent = row->ExistingPercent;
  }
  row->Changed();
  return row;
}

void TmgnProjectionTable::AddTypical(T_kv_TypicalPeopleProjection* entry) {
  // Group 1 entries are left out because people of that group are the ones to be replaced, not a
  // target.
  if (entry && entry->id_mobility_group.Value() != 1)
    FindOrAdd(entry, entry->a, entry->c, entry->people_projection, entry->id_mobility_group, 0);
}

void TmgnProjectionTable::AddCatalogue() {
  T_kv_TypicalPeopleProjectionsTable* catalogue = GetTypicalPeopleProjections(true);
  if (!catalogue)
    return;
  BeginUpdate();
  try {
    for (int i = 0; i < catalogue->GetCount(); ++i)
      AddTypical(catalogue->GetProjection(i));
  } catch (...) {
    // The update must be closed on the error path as well, or the table would stay inside
    // BeginUpdate.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Counts people outside group 1 into their rows, one per call of FindOrAdd. ExistingCount grows
// with each pass, so the same plots must be added once per table filling. Without a catalogue the
// rows are told apart by sizes and group alone.
void TmgnProjectionTable::AddFromPlots(const TmgnPlotList& plots) {
  T_kv_TypicalPeopleProjectionsTable* catalogue = GetTypicalPeopleProjections(false);
  BeginUpdate();
  try {
    for (TmgnPlot* plot : plots) {
      T_kv_PeopleTable* people = plot->Plot->GetPeople();
      for (int i = 0; i < people->GetCount(); ++i) {
        T_kv_People* person = people->GetPeople(i);
        if (kv_eteitmgn_impl::IsCandidate(person))
          continue;
        T_kv_TypicalPeopleProjection* entry =
            catalogue ? catalogue->FindProjection(person->GetTypicalProjectionID()) : nullptr;
        TmgnProjection* row = FindOrAdd(entry, person->GetA(), person->GetC(), person->GetPeopleProjection(),
                                        person->GetMobilityGroupID(), 1);
        // Set directly rather than through SetAuto, which would run Recalculate for a newly found
        // row in the middle of the count. Sharing out the wanted number is therefore left to a
        // later Recalculate or SetDesired.
        row->Auto = true;
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TmgnProjectionTable::SetDesired(int n) {
  if (n == Desired)
    return;
  Desired = n;
  Recalculate();
}

// The Auto row with the smallest Count, the earlier one on a tie. A count of 0 cannot be beaten,
// so the scan ends there. Null when no row is Auto.
TmgnProjection* TmgnProjectionTable::NextAutoRow() const {
  TmgnProjection* taken = nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    TmgnProjection* row = GetProjection(i);
    if (!row->Auto)
      continue;
    if (!taken || row->Count.Value() < taken->Count.Value())
      taken = row;
    if (taken->Count.Value() == 0)
      break;
  }
  return taken;
}

// Auto rows start again from their existing people, other rows keep their counts, and what is left
// of the wanted number goes out one person at a time to the smallest Auto row. With Desired 10,
// PeopleTotal 40, a fixed row of 4 and Auto rows of 1 and 0, five remain and both Auto rows end at
// 3.
void TmgnProjectionTable::Recalculate() {
  BeginUpdate();
  try {
    for (int i = 0; i < GetCount(); ++i) {
      TmgnProjection* row = GetProjection(i);
      if (row->Auto)
        row->ResetToExisting();
      row->Changed();
    }
    // The wanted number is capped at the people there are. Fixed and existing counts may already
    // exceed it; r then drops to zero or below and nothing is handed out.
    int r = std::min(Desired, PeopleTotal);
    int k = 0;
    if (r > 0) {
      for (int i = 0; i < GetCount(); ++i) {
        TmgnProjection* row = GetProjection(i);
        if (row->Count.Value() > 0)
          r -= row->Count.Value();
        if (row->Auto)
          ++k;
      }
    }
    if (k > 0 && r > 0) {
      // r > 0 implies PeopleTotal > 0 because of the cap above, so the division is defined. One
      // person of 40 adds 2.5 percent.
      const double step = 100.0 / PeopleTotal;
      while (r >= 1) {
        TmgnProjection* row = NextAutoRow();
        if (!row)
          break;
        row->Count = kv_eteitmgn_impl::CountOf(row->Count) + 1;
        row->Percent = kv_eteitmgn_impl::NumberOf(row->Percent) + step;
        --r;
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Summed from the rows rather than taken from Desired, as fixed rows can push the sum above it
  // and a lack of Auto rows can leave it below. The callback comes after EndUpdate and sees
  // finished totals.
  Total = 0;
  for (int i = 0; i < GetCount(); ++i)
    Total += GetProjection(i)->Count.Value();
  TotalPercent = kv_mgn::PercentOf(Total, PeopleTotal);
  if (OnTotalsChanged)
    OnTotalsChanged(this);
}

// ---------------------------------------------------------------- methods

void TmgnMethod::ApplyProjection(T_kv_People* person, TmgnProjection* row) {
  // Also used on the allocator's temporary person, so it must not assume a person on a plot. A row
  // without a catalogue entry clears the person's entry id, and a group other than 1 ends the
  // person's time as a candidate.
  person->a = row->A;
  person->c = row->C;
  person->people_projection = row->F;
  person->SetMobilityGroupID(row->MobilityGroupID);
  person->id_typical_pp = row->TypicalProjection ? row->TypicalProjection->GetID() : QString();
  person->Changed();
}

namespace kv_eteitmgn_impl {

TmgnPeopleList WithoutEmpty(const TmgnPeopleList& people) {
  TmgnPeopleList list;
  for (T_kv_People* person : people)
    if (person)
      list.push_back(person);
  return list;
}

// From `from` onwards, wrapping, over at most the list's length: the first person; -1 for none.
int NextPerson(const TmgnPeopleList& people, int from) {
  const int n = int(people.size());
  for (int step = 0; step < n; ++step) {
    // The remainder lets callers pass a start equal to the list's length, as the random method
    // does after drawing the last entry.
    const int at = (from + step) % n;
    if (people[at])
      return at;
  }
  return -1;
}

}  // namespace kv_eteitmgn_impl

// Pairs rows with people in order until either list ends; surplus rows are dropped.
bool TmgnMethodFromStart::Allocate() {
  const TmgnPeopleList people = kv_eteitmgn_impl::WithoutEmpty(People);
  for (size_t i = 0; i < Projections.size() && i < people.size(); ++i)
    ApplyProjection(people[i], Projections[i]);
  return !Projections.empty() && !people.empty();
}

bool TmgnMethodFromEnd::Allocate() {
  const TmgnPeopleList people = kv_eteitmgn_impl::WithoutEmpty(People);
  // Start of the tail: 5 people and 2 rows give 3, so people 3 and 4 are taken, in row order. With
  // more rows than people it is 0, since the unsigned subtraction would wrap.
  const size_t s = people.size() > Projections.size() ? people.size() - Projections.size() : 0;
  for (size_t i = 0; i < Projections.size() && s + i < people.size(); ++i)
    ApplyProjection(people[s + i], Projections[i]);
  return !Projections.empty() && !people.empty();
}

bool TmgnMethodRandom::Allocate() {
  uint64_t seed = 0;
  // A given Seed makes the draw repeatable for the same lists; otherwise the clock and a call
  // counter supply one.
  if (Seed) {
    seed = *Seed;
  } else {
    // calls in quick succession still differ
    static uint64_t calls = 0;
    seed = uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
           (++calls * 0x9E3779B97F4A7C15ull);
  }
  std::mt19937_64 generator(seed);
  const int n = int(People.size());
  bool changed = false;
  for (TmgnProjection* row : Projections) {
    // An empty list must leave before the distribution is built, because the range 0 to -1 is not
    // valid.
    if (n == 0)
      break;
    // Mend: every entry can be drawn (the last one was reached only by the scan).
    std::uniform_int_distribution<int> draw(0, n - 1);
    int taken = -1;
    int last = 0;
    // Taken slots are null, so draws miss more often as the list empties. After ten misses a scan
    // from the last draw finds a remaining person if there is one, which bounds the work per row.
    for (int attempt = 0; attempt < 10 && taken < 0; ++attempt) {
      last = draw(generator);
      if (People[last])
        taken = last;
    }
    if (taken < 0)
      taken = kv_eteitmgn_impl::NextPerson(People, last + 1);
    if (taken < 0)
      break;
    T_kv_People* person = People[taken];
    // Emptying the slot keeps a later row from overwriting the same person.
    People[taken] = nullptr;
    ApplyProjection(person, row);
    changed = true;
  }
  return changed;
}

bool TmgnMethodProportional::Allocate() {
  const int n = int(People.size());
  const int m = int(Projections.size());
  // Spacing that leaves a gap at both ends: 10 people and 3 rows give 2.5, so the picks start at
  // 2, 5 and 7. When rows equal or outnumber people the step is 1 from index 0, and the loop ends
  // once no one is left.
  const double d = n > m ? double(n) / (m + 1) : 1.0;
  double b = d > 1 ? d : 0;
  bool changed = false;
  for (TmgnProjection* row : Projections) {
    if (n == 0)
      break;
    const int i = int(b);
    b += d;
    const int taken = kv_eteitmgn_impl::NextPerson(People, i % n);
    if (taken < 0)
      break;
    T_kv_People* person = People[taken];
    People[taken] = nullptr;
    ApplyProjection(person, row);
    changed = true;
  }
  return changed;
}

// ---------------------------------------------------------------- TmgnAllocator

TmgnAllocator::TmgnAllocator(const TmgnPlotList& plots, TmgnProjectionTable* table, int peopleTotal,
                             TmgnMethod* method)
    : Plots(plots), Table(table), PeopleTotal(peopleTotal), TempPerson(std::make_unique<T_kv_People>()),
      Method(method) {}

TmgnAllocator::~TmgnAllocator() = default;

// Returns false when there is nothing to add or the user declines. CheckRows must come before the
// distribution because it fills each row's Plots and each plot's Step and Fill. People are changed
// after all rows are dealt, so each method sees its plot's full list at once.
bool TmgnAllocator::Execute() {
  if (Plots.empty() || !Table || Table->GetCount() == 0)
    return false;
  if (!Method)
    throw Exception(QString::fromUtf8(KvMgnNoMethod));
  Remaining = 0;
  for (int i = 0; i < Table->GetCount(); ++i) {
    TmgnProjection* row = Table->GetProjection(i);
    row->Pending = 0;
    if (row->Count.Value() != 0)
      row->Pending = std::max(0, row->Count.Value() - row->ExistingCount.Value());
    Remaining += row->Pending;
  }
  if (Remaining <= 0)
    return false;
  if (!CheckRows())
    return false;
  for (int i = 0; i < Table->GetCount(); ++i) {
    TmgnProjection* row = Table->GetProjection(i);
    if (row->Pending <= 0 || row->Plots.empty())
      continue;
    DistributeProjection(row);
    if (Remaining <= 0)
      break;
  }
  for (TmgnPlot* plot : Plots)
    if (!plot->Assigned.empty())
      ApplyToPlot(plot);
  return true;
}

// Collects the plots with candidates for each pending row and tests the row's sizes on their
// routes. One fitting plot is enough for the row, yet the others are still listed. If some row
// fits nowhere, the answer to the question decides; without an Ask handler that counts as no.
bool TmgnAllocator::CheckRows() {
  bool result = false;
  std::vector<TmgnProjection*> unfitting;
  for (int i = 0; i < Table->GetCount(); ++i)
    Table->GetProjection(i)->Plots.clear();
  for (int i = 0; i < Table->GetCount(); ++i) {
    TmgnProjection* row = Table->GetProjection(i);
    if (row->Pending <= 0)
      continue;
    TmgnMethod::ApplyProjection(TempPerson.get(), row);
    // the temporary person has this row's sizes now: the walks of the last row say nothing
    FWalkPerson = nullptr;
    bool fits = false;
    for (TmgnPlot* plot : Plots) {
      if (plot->Candidates.empty())
        continue;
      row->Plots.push_back(plot);
      result = true;
      if (!fits)
        fits = PathFits(plot->Plot, TempPerson.get());
    }
    if (!fits)
      unfitting.push_back(row);
  }
  bool asked = false;
  bool answer = false;
  if (!unfitting.empty()) {
    QString text = QStringLiteral("Размеры проекций людей с параметрами:\r\n");
    for (TmgnProjection* row : unfitting)
      text += row->GetDisplayName() + QStringLiteral("\r\n");
    text += QStringLiteral("больше ширины эвакуационного пути.\r\nПродолжить?");
    asked = true;
    answer = Ask ? Ask(text) : false;
  }
  for (TmgnPlot* plot : Plots) {
    if (plot->Candidates.empty())
      continue;
    // Fill is the plot's share of placed people scaled to PeopleTotal, so plots of different size
    // compare directly. With 100 in total, a plot of 20 with 3 placed has step 5 and fill 15; one
    // of 50 with 5 placed has step 2 and fill 10. A non-empty Candidates means PeopleCount is at
    // least 1.
    plot->Step = double(PeopleTotal) / plot->PeopleCount;
    plot->Fill = plot->MGNCount * plot->Step;
  }
  return asked ? answer : result;
}

bool TmgnAllocator::PathFits(T_kv_EteItPlot* plot, T_kv_People* person) {
  // Mend: the memo holds for one person; a plot already on the route is a dead end, so a
  // network with a loop ends too.
  if (person != FWalkPerson || person->GetMobilityGroupID().Value() != FWalkGroup) {
    FWalkState.clear();
    FWalkPerson = person;
  }
  FWalkGroup = person->GetMobilityGroupID().Value();
  return Walk(plot, 0).Fits;
}

// Answers at once from the memo, from a failed CanPass or from a plot without outgoing links,
// which counts as the way out. Returns true when the plot was pushed and its links still need
// walking; answer is then not set. LoopDepth is INT_MAX when the result does not depend on a plot
// of the current route, otherwise the depth of the plot met again.
bool TmgnAllocator::Enter(T_kv_EteItPlot* plot, int depth, TWalk& answer) {
  const auto known = FWalkState.find(plot);
  if (known != FWalkState.end()) {
    switch (known->second.first) {
      case TFit::Fits:
        answer = {true, INT_MAX};
        return false;
      case TFit::NoFit:
        answer = {false, INT_MAX};
        return false;
      case TFit::OnPath:
        answer = {false, known->second.second};
        return false;
    }
  }
  QString message;
  int severity = 0;
  if (!FWalkPerson->CanPass(plot, message, severity)) {
    FWalkState[plot] = {TFit::NoFit, 0};
    answer = {false, INT_MAX};
    return false;
  }
  if (plot->OutputLinks().empty()) {
    FWalkState[plot] = {TFit::Fits, 0};
    answer = {true, INT_MAX};
    return false;
  }
  FWalkState[plot] = {TFit::OnPath, depth};
  FWalkStack.push_back({plot, depth, 0, INT_MAX});
  return true;
}

// Depth first along the outgoing links with a stack of its own (a long route needs no deep
// recursion).
TmgnAllocator::TWalk TmgnAllocator::Walk(T_kv_EteItPlot* start, int depth) {
  TWalk answer;
  FWalkStack.clear();
  if (!Enter(start, depth, answer))
    return answer;
  bool childDone = false;
  while (!FWalkStack.empty()) {
    TWalkFrame& frame = FWalkStack.back();
    bool fits = false;
    // The child popped in the last round left its result in answer. Its LoopDepth is merged here
    // so the dependence on an earlier plot travels up the route.
    if (childDone) {
      childDone = false;
      frame.LoopDepth = std::min(frame.LoopDepth, answer.LoopDepth);
      fits = answer.Fits;
    }
    bool pushed = false;
    const TPlotLinkList& links = frame.Plot->OutputLinks();
    while (!fits && frame.Next < links.size()) {
      // Next advances before the plot is entered, so the parent resumes with the following link
      // when the child is done.
      TkvPlotLink* link = links[frame.Next++];
      if (!link->IsGroupAllowed(FWalkGroup))
        continue;
      if (!link->GetToPlot()) {
        // a link to no plot leads outside
        fits = true;
        break;
      }
      auto* next = dynamic_cast<T_kv_EteItPlot*>(link->GetToPlot());
      if (!next)
        continue;
      // A push may move the stack's storage and leave frame dangling, so after true the loop is
      // left without touching frame again.
      if (Enter(next, frame.Depth + 1, answer)) {
        pushed = true;
        break;
      }
      frame.LoopDepth = std::min(frame.LoopDepth, answer.LoopDepth);
      fits = answer.Fits;
    }
    if (pushed)
      continue;
    // the plot is done: fits, a dead end, or (through a plot further up the route) a dead
    // end only on this route, which may fit when reached another way
    if (fits) {
      FWalkState[frame.Plot] = {TFit::Fits, 0};
      answer = {true, INT_MAX};
    } else if (frame.LoopDepth < frame.Depth) {
      FWalkState.erase(frame.Plot);
      answer = {false, frame.LoopDepth};
    } else {
      FWalkState[frame.Plot] = {TFit::NoFit, 0};
      answer = {false, INT_MAX};
    }
    FWalkStack.pop_back();
    childDone = !FWalkStack.empty();
  }
  return answer;
}

void TmgnAllocator::DistributeProjection(TmgnProjection* row) {
  while (row->Pending > 0) {
    TmgnPlot* chosen = nullptr;
    for (TmgnPlot* plot : row->Plots) {
      // A plot takes at most one row per candidate. When every listed plot is full the loop ends
      // and the rest of Pending stays undistributed.
      if (plot->Candidates.empty() || plot->Assigned.size() >= plot->Candidates.size())
        continue;
      // The least filled plot wins, the earlier on a tie. Fills of 15 (step 5) and 10 (step 2)
      // with four people to place give the second plot three, reaching 16, and then the first plot
      // one. Fill carries over to the next rows, so they continue the same levelling.
      if (!chosen || plot->Fill < chosen->Fill)
        chosen = plot;
    }
    if (!chosen)
      break;
    chosen->Assigned.push_back(row);
    chosen->Fill += chosen->Step;
    --row->Pending;
    --Remaining;
  }
}

void TmgnAllocator::ApplyToPlot(TmgnPlot* plot) {
  TmgnPeopleList people;
  people.reserve(plot->Candidates.size());
  for (T_kv_People* person : plot->Candidates)
    people.push_back(kv_eteitmgn_impl::IsCandidate(person) ? person : nullptr);
  // People no longer in group 1 become empty slots instead of being removed, which keeps positions
  // for the methods that space or draw by index. The method empties slots in its own list, leaving
  // Candidates as it was.
  Method->People = std::move(people);
  Method->Projections = plot->Assigned;
  if (Method->Allocate()) {
    // Marked as set by hand just when the method reports a change, so an untouched plot keeps its
    // flag.
    plot->Plot->set_peoples_manually = true;
    plot->Plot->Changed();
  }
}
