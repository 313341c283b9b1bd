#include "models/evacuation/mapedit/kv_plotnetworkundo.h"

#include "core/kv_history.h"
#include "db/kv_dbhistory.h"
#include "db/kv_table.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "models/evacuation/plots/kv_plotsmap.h"

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <unordered_set>

struct TkvPlotNetworkRecord::TKept {
  // Puts the row back at the index it had when it went.
  std::unique_ptr<TkvDBHistoryDeleteItem> Row;
  TEteDBItem* Item = nullptr;
  TkvWeakRef<TkvGraphicObject> Graphic;
  // A link's ends and values as they were.
  T_kv_Plot* From = nullptr;
  T_kv_Plot* To = nullptr;
  kvDouble Merge;
  uint32_t Excluded = 0;
  bool IsPlot = false;
};

struct TkvPlotNetworkRecord::TOrder {
  T_kv_Plot* Plot = nullptr;
  std::vector<TkvPlotLink*> Outputs;
  std::vector<TkvPlotLink*> Inputs;
  // the exit edge the links' changes may have moved
  TOutputFacet Exit;
};

namespace kv_plotnetworkundo_impl {

// The plot's links in the order wanted: the first output is the plot's main way out.
void Reorder(T_kv_Plot* plot, const std::vector<TkvPlotLink*>& wanted, bool inputs) {
  const TPlotLinkList current = inputs ? plot->InputLinks() : plot->OutputLinks();
  std::vector<TkvPlotLink*> order;
  for (TkvPlotLink* link : wanted)
    if (std::find(current.begin(), current.end(), link) != current.end()) order.push_back(link);
  for (TkvPlotLink* link : current)
    if (std::find(order.begin(), order.end(), link) == order.end()) order.push_back(link);
  if (order == current) return;
  for (TkvPlotLink* link : current) plot->RemoveLink(link, inputs);
  for (TkvPlotLink* link : order) plot->AddLink(link, inputs);
}

// The rows the tables hold now, known by address only: a row deleted some other way since
// may have been freed with the saved deletions.
class TListed {
public:
  explicit TListed(std::initializer_list<const TkvTable*> tables) {
    for (const TkvTable* table : tables)
      for (int i = 0; table && i < table->GetCount(); ++i) FRows.insert(table->GetItem(i));
  }
  bool Holds(const void* row) const { return FRows.count(row) > 0; }
  void Add(const void* row) { FRows.insert(row); }

private:
  std::unordered_set<const void*> FRows;
};

}  // namespace kv_plotnetworkundo_impl

using namespace kv_plotnetworkundo_impl;

void KvRecordPlotNetworkChange(TkvEditHistory* history, T_kv_EteItPlotTable* plots, const std::function<void()>& change) {
  if (!plots || !KvHistoryRecords(history)) {
    change();
    return;
  }
  TkvHistoryBlockGuard block(history, history->BeginBlock());
  TkvLinkTable* links = plots->GetLinkTable();
  const TListed before{plots, links};
  // made first: undone last, what went comes back after what came has gone
  auto* gone = new TkvPlotNetworkRecord(history, plots, true);
  const auto keepAdded = [&] {
    if (gone->IsEmpty()) delete gone;
    auto* added = new TkvPlotNetworkRecord(history, plots, false);
    for (const TkvTable* table : {static_cast<const TkvTable*>(plots), static_cast<const TkvTable*>(links)})
      for (int i = 0; table && i < table->GetCount(); ++i)
        if (!before.Holds(table->GetItem(i))) added->AddRow(static_cast<TEteDBItem*>(table->GetItem(i)));
    if (added->IsEmpty()) delete added;
  };
  try {
    gone->Capture(change);
  } catch (...) {
    // what changed before the failure can still be undone
    keepAdded();
    throw;
  }
  keepAdded();
  block.Close();
}

TkvPlotNetworkRecord::TkvPlotNetworkRecord(TkvEditHistory* history, T_kv_EteItPlotTable* plots, bool deletion)
    : TkvHistoryItem(history), FPlots(plots), FDeletion(deletion) {}

TkvPlotNetworkRecord::~TkvPlotNetworkRecord() { FreeKeptGraphics(); }

void TkvPlotNetworkRecord::FreeKeptGraphics() {
  for (TKept& kept : FKept)
    if (TkvGraphicObject* graphic = kept.Graphic.Get()) TkvGraphicObject::Free(graphic);
  FKept.clear();
}

void TkvPlotNetworkRecord::Capture(const std::function<void()>& deletion) {
  T_kv_EteItPlotTable* plots = FPlots;
  if (!plots) {
    deletion();
    return;
  }
  struct THook {
    T_kv_EteItPlotTable* Table;
    std::function<void(TEteDBItem*)> Previous;
    ~THook() { Table->OnRowDeleting = std::move(Previous); }
  } hook{plots, std::move(plots->OnRowDeleting)};
  // a link may lose its plots before it goes (a doorway made an exit detaches its way on)
  FEnds.clear();
  if (TkvLinkTable* links = plots->GetLinkTable())
    for (int i = 0; i < links->GetCount(); ++i) {
      TkvPlotLink* link = links->GetLink(i);
      FEnds[link] = {link->GetFromPlot(), link->GetToPlot()};
    }
  plots->OnRowDeleting = [this](TEteDBItem* row) { Keep(row); };
  deletion();
  FEnds.clear();
}

void TkvPlotNetworkRecord::AddRow(TEteDBItem* row) {
  if (row) FRoots.push_back(row);
}

void TkvPlotNetworkRecord::NoteOrder(T_kv_Plot* plot) {
  if (!plot || !FOrdered.insert(plot).second) return;
  FOrders.push_back({plot, plot->OutputLinks(), plot->InputLinks(), TOutputFacet::IndexesOf(plot->OutputFacet())});
}

void TkvPlotNetworkRecord::Keep(TEteDBItem* row) {
  TKept kept;
  kept.Row = std::make_unique<TkvDBHistoryDeleteItem>(nullptr, row);
  kept.Item = row;
  if (auto* plot = dynamic_cast<T_kv_Plot*>(row)) {
    kept.IsPlot = true;
    NoteOrder(plot);
  }
  if (auto* link = dynamic_cast<TkvPlotLink*>(row)) {
    kept.From = link->GetFromPlot();
    kept.To = link->GetToPlot();
    if (const auto at = FEnds.find(link); !kept.From && at != FEnds.end()) std::tie(kept.From, kept.To) = at->second;
    NoteOrder(kept.From);
    NoteOrder(kept.To);
    kept.Merge = link->GetMergeCoordinate();
    kept.Excluded = link->GetExcludedGroups();
    // a link without both plots comes back as nothing: it is left to go
    if (!kept.From || !kept.To) kept.Row.reset();
  }
  // the outline leaves the drawing but not the memory: records made before about it hold it
  if (TEtePolyLine* graphic = row->GetGraphic()) {
    if (graphic->GetSelected()) graphic->SetSelected(false);
    row->GraphicDestroyed(graphic);
    graphic->SetItem(nullptr);
    graphic->SetParent(nullptr);
    kept.Graphic = graphic;
  }
  FKept.push_back(std::move(kept));
}

bool TkvPlotNetworkRecord::TakeOut() {
  if (!FKept.empty()) return false;  // still out
  T_kv_EteItPlotTable* plots = FPlots;
  TkvTable* links = plots ? plots->GetLinkTable() : nullptr;
  const TListed listed{plots, links};
  std::vector<std::unique_ptr<TkvDBHistoryAddItem>> roots;
  for (TEteDBItem* row : FRoots)
    if (listed.Holds(row)) roots.push_back(std::make_unique<TkvDBHistoryAddItem>(nullptr, row));
  FOrders.clear();
  FOrdered.clear();
  // a link on from a doorway that stays goes as a doorway made an exit lets it go: detached
  // first, or the doorway and the way into it would go with it
  std::unordered_set<const void*> going(FRoots.begin(), FRoots.end());
  // a row a deletion before it took along is out already
  Capture([&] {
    for (const auto& root : roots) {
      if (auto* link = dynamic_cast<TkvPlotLink*>(root->Item()); link && listed.Holds(link))
        if (T_kv_Plot* from = link->GetFromPlot(); from && from->IsDoorway() && !going.count(from)) link->Detach();
      root->Undo();
    }
  });
  FRoots.clear();
  // rows gone some other way already are out as well
  return true;
}

bool TkvPlotNetworkRecord::PutBack() {
  if (FKept.empty()) return true;  // nothing was there to take out
  std::vector<TEteDBItem*> back;
  TListed plotsNow{FPlots};
  const auto restore = [&](bool plots) {
    for (auto it = FKept.rbegin(); it != FKept.rend(); ++it) {
      TKept& kept = *it;
      if (kept.IsPlot != plots || !kept.Row) continue;
      // a link whose plot went some other way meanwhile stays out
      if (!plots && (!plotsNow.Holds(kept.From) || !plotsNow.Holds(kept.To))) {
        kept.Row.reset();
        continue;
      }
      if (!kept.Row->Undo()) return false;
      back.push_back(kept.Item);
      if (plots) plotsNow.Add(kept.Item);
      auto* graphic = dynamic_cast<TEtePolyLine*>(kept.Graphic.Get());
      kept.Graphic.Reset();
      if (graphic) kept.Item->AdoptGraphic(graphic);
      if (plots) {
        auto* plot = static_cast<T_kv_Plot*>(kept.Item);
        if (graphic && plot->GetLayer()) graphic->SetParent(plot->GetLayer()->GetPlotsGroup());
        continue;
      }
      auto* link = static_cast<TkvPlotLink*>(kept.Item);
      // the path arrow the deletion freed is made again
      link->AfterConstruction();
      KvInUpdate(*link, [&] {
        link->SetEnds(kept.From, kept.To, false);
        link->SetExcludedGroups(kept.Excluded);
      });
    }
    return true;
  };
  // the plots first: a link comes back between both of its plots
  const bool done = restore(true) && restore(false);
  if (!done) return false;
  for (const TOrder& order : FOrders) {
    if (!plotsNow.Holds(order.Plot)) continue;
    Reorder(order.Plot, order.Outputs, false);
    Reorder(order.Plot, order.Inputs, true);
    order.Plot->SetOutputFacet(&order.Exit);
  }
  // the values as they were, not as the ends placed anew would compute them
  for (TKept& kept : FKept) {
    if (!kept.Row) continue;
    if (kept.IsPlot) {
      static_cast<T_kv_Plot*>(kept.Item)->NotifyChanged();
      continue;
    }
    auto* link = static_cast<TkvPlotLink*>(kept.Item);
    link->MergeCoordinateField() = kept.Merge;
    link->UpdateGeometry();
  }
  // what came back goes again the same way
  FRoots = back;
  FreeKeptGraphics();
  return true;
}

bool TkvPlotNetworkRecord::Undo() { return FDeletion ? PutBack() : TakeOut(); }

bool TkvPlotNetworkRecord::Redo() { return FDeletion ? TakeOut() : PutBack(); }
