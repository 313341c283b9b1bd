#pragma once
// Undo of plots and links taken out of the individual-flow network and put in: a deletion
// (the plots with their links, their doorways and the links through them), a plot drawn, a
// plot linked anew.
// The rows stay among their tables' deleted rows and their outlines and link lines stay
// aside in the record, so what was recorded before about the same outlines (a move, a
// vertex dragged) still finds them after an undo.

#include "core/kv_history.h"
#include "core/kv_nullable.h"
#include "graphics/engine/kv_weakref.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class TEteDBItem;
class TkvDBHistoryDeleteItem;
class TkvGraphicObject;
class TkvPlotLink;
class T_kv_EteItPlotTable;
class T_kv_Plot;

// Runs the change of the network as one undo step: the rows it takes out come back with
// Undo and the rows it puts in go. Without a recording history the change only runs.
void KvRecordPlotNetworkChange(TkvEditHistory* history, T_kv_EteItPlotTable* plots, const std::function<void()>& change);

class TkvPlotNetworkRecord : public TkvHistoryItem {
public:
  // Made before the change. deletion: the change takes rows out (Undo puts them back);
  // otherwise it puts rows in (Undo takes them out again).
  TkvPlotNetworkRecord(TkvEditHistory* history, T_kv_EteItPlotTable* plots, bool deletion);
  ~TkvPlotNetworkRecord() override;

  // Runs the deletion, keeping every row it takes out.
  void Capture(const std::function<void()>& deletion);
  // The rows the change put in (taken out again by Undo).
  void AddRow(TEteDBItem* row);
  bool IsEmpty() const { return FKept.empty() && FRoots.empty(); }

  bool Undo() override;
  bool Redo() override;

private:
  struct TKept;
  struct TOrder;
  bool TakeOut();
  bool PutBack();
  void Keep(TEteDBItem* row);
  void NoteOrder(T_kv_Plot* plot);
  void FreeKeptGraphics();

  QPointer<T_kv_EteItPlotTable> FPlots;
  bool FDeletion;
  // In the order they went.
  std::vector<TKept> FKept;
  // The rows to take out again: those that went last time, or those the change added.
  std::vector<TEteDBItem*> FRoots;
  // The links of the plots touched, in the order the plots held them.
  std::vector<TOrder> FOrders;
  std::unordered_set<const T_kv_Plot*> FOrdered;
  // Every link's plots when the capture began.
  std::unordered_map<const TkvPlotLink*, std::pair<T_kv_Plot*, T_kv_Plot*>> FEnds;
};
