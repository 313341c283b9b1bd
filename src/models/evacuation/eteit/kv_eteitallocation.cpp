/*
 * Sets people parameters and counts on plots, estimates how many people fit into one, and shares a
 * total among slots. Changes to a plot run between its BeginUpdate and EndUpdate. Distribute
 * touches only the slots it is given, so applying the result to plots is left to the caller.
 */
#include "models/evacuation/eteit/kv_eteitallocation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>

#include "models/evacuation/eteit/kv_eteitplots.h"

namespace kv_eteitallocation_impl {

template <class F>
void InPlotUpdate(T_kv_EteItPlot* plot, F&& change) {
  plot->BeginUpdate();
  try {
    change();
  } catch (...) {
    // EndUpdate must match BeginUpdate on the failing path too, before the exception travels on.
    plot->EndUpdate();
    throw;
  }
  plot->EndUpdate();
}

// Zero, negative and NaN quotients all fail the test and give 0.
int Filled(double q) { return q > 0 ? int(std::trunc(q * kv_eteit_alloc::FillFactor)) : 0; }

double NumberOf(const kvDouble& value) { return value.IsNull() ? 0 : value.Value(); }

}  // namespace kv_eteitallocation_impl

namespace kv_eteit_alloc {

void ApplyParams(T_kv_EteItPlot* plot, const TkvEteItPeopleParams& params) {
  plot->SetMobilityGroupID(params.MobilityGroup);
  plot->id_typical_pp = params.TypicalProjection;
  plot->c = params.C;
  plot->a = params.A;
  plot->people_projection = params.PeopleProjection;
}

void SetPlotCount(T_kv_EteItPlot* plot, const TkvEteItPeopleParams& params, int n) {
  kv_eteitallocation_impl::InPlotUpdate(plot, [&] {
    ApplyParams(plot, params);
    plot->SetPeopleCount(kvInt(n));
    plot->set_peoples_manually = false;
    plot->ResetPeople();
    plot->Changed();
  });
}

void SetPlotParameters(T_kv_EteItPlot* plot, const TkvEteItPeopleParams& params) {
  kv_eteitallocation_impl::InPlotUpdate(plot, [&] {
    ApplyParams(plot, params);
    // Only people placed by hand are reset here; for other plots the new parameters are stored and
    // announced.
    if (plot->people_count.Value() > 0 && plot->set_peoples_manually) {
      plot->set_peoples_manually = false;
      plot->ResetPeople();
    }
    plot->Changed();
  });
}

int MaxPeopleBySize(const T_kv_EteItPlot* plot, double a, double c) {
  using kv_eteitallocation_impl::NumberOf;
  if (a == 0 || c == 0)
    return 0;
  // Whole persons are counted in each direction: width 2.0 with a = 0.5 gives 4, length 3.1 with c
  // = 0.4 gives 7, so 28 before the fill factor. A null size counts as 0.
  const double across = std::trunc(NumberOf(plot->GetWidth()) / a);
  const double along = std::trunc(NumberOf(plot->GetLength()) / c);
  return kv_eteitallocation_impl::Filled(across * along);
}

int MaxPeopleByArea(const T_kv_EteItPlot* plot, double areaPerPerson) {
  if (areaPerPerson <= 0)
    return 0;
  return kv_eteitallocation_impl::Filled(plot->GetArea() / areaPerPerson);
}

void SortForDistribution(std::vector<T_kv_EteItPlot*>& plots) {
  // Plots with only outgoing links come first, then unconnected ones, then those with incoming
  // links; the stable sort keeps the given order within a group.
  const auto group = [](const T_kv_EteItPlot* plot) {
    if (!plot->InputLinks().empty())
      return 2;
    return plot->OutputLinks().empty() ? 1 : 0;
  };
  std::stable_sort(plots.begin(), plots.end(),
                   [&](const T_kv_EteItPlot* x, const T_kv_EteItPlot* y) { return group(x) < group(y); });
}

// Returns how many found no place. For n = 10 and three roomy slots of equal area, the first pass
// gives 1 each, the second trunc(7 / 3) = 2 each, and the last person goes to the first slot: 4,
// 3, 3.
int Distribute(int n, std::vector<TSlot>& slots, double totalArea) {
  int r = n;
  int n1 = n;
  const bool enoughPlots = int(slots.size()) >= n;
  for (int k = 0; k < 2 && r > 0; ++k) {
    const bool even = k == 0 || enoughPlots;
    for (TSlot& slot : slots) {
      if (r <= 0)
        break;
      if (slot.Capacity <= 0)
        continue;
      int portion = 1;
      if (!even) {
        // no area at all shares nothing in proportion: the remainder loop below places them
        const double share = totalArea > 0 ? std::trunc(n1 * slot.Area / totalArea) : 0;
        portion = int(std::min<double>({share, double(slot.Capacity), double(r)}));
        if (portion <= 0)
          continue;
      }
      slot.Assigned += portion;
      slot.Capacity -= portion;
      r -= portion;
      // n1 is frozen after the first pass, so the second computes all shares from the same number
      // while r shrinks.
      if (k == 0)
        n1 -= portion;
    }
  }
  // the rest one by one to the slot with the fewest, the earliest on ties
  using TEntry = std::pair<int, size_t>;
  std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> open;
  if (r > 0)
    for (size_t j = 0; j < slots.size(); ++j)
      if (slots[j].Capacity > 0)
        open.push({slots[j].Assigned, j});
  while (r > 0 && !open.empty()) {
    TSlot& slot = slots[open.top().second];
    open.pop();
    ++slot.Assigned;
    --slot.Capacity;
    --r;
    // Queued again under its new count, and only while it has room, so a full slot drops out.
    if (slot.Capacity > 0)
      open.push({slot.Assigned, size_t(&slot - slots.data())});
  }
  return r;
}

}  // namespace kv_eteit_alloc
