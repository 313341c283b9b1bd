#pragma once
// A plan row that owns an outline: the row keeps the outline's points as its own value,
// records its own edits when the row says so, and counts what passes between the two.

#include "core/kv_history.h"
#include "db/kv_table.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/db/kv_dbgraphic.h"

#include <memory>

namespace kvdbgtest {

class TPlanRow;

// Shows the row's outline; counts the pushes.
class TPlanLine : public TkvDBPolyLine {
public:
  using TkvDBPolyLine::TkvDBPolyLine;
  void DBItemChanged() override;
  int Pushes = 0;
};

class TPlanRow : public TkvDBGItem {
public:
  using TkvDBGItem::TkvDBGItem;
  TkvGraphicObject* CreateGraphic() override { return KvNewGraphic<TPlanLine>(nullptr); }
  void DoReadGraphic() override;
  TPlanLine* Line() { return static_cast<TPlanLine*>(GetGraphic()); }
  // Sets the outline as an editor would.
  void SetOutline(const TPointList& outline) {
    Outline = outline;
    DoChanged();
  }

  TPointList Outline;
  int Reads = 0;
  bool RecordEdits = true;
};

// The row's own record of an outline edit.
class TOutlineItem : public TkvHistoryItem {
public:
  TOutlineItem(TkvEditHistory* history, TPlanRow* row, const TPointList& before)
      : TkvHistoryItem(history), FRow(row), FBefore(before), FAfter(row->Outline) {}
  bool Undo() override { return Apply(FBefore); }
  bool Redo() override { return Apply(FAfter); }

private:
  bool Apply(const TPointList& outline) {
    FRow->Outline = outline;
    FRow->PushToGraphic();
    return true;
  }
  TPlanRow* FRow;
  TPointList FBefore, FAfter;
};

inline void TPlanLine::DBItemChanged() {
  ++Pushes;
  if (auto* row = dynamic_cast<TPlanRow*>(GetDBItem())) GetPoints()->AssignPointList(row->Outline);
}

inline void TPlanRow::DoReadGraphic() {
  ++Reads;
  const TPointList before = Outline;
  Outline = GetGraphic()->GetPoints()->ToPointList();
  if (RecordEdits && RecordsGraphicEdit()) new TOutlineItem(GetHistory(), this, before);
}

// A memory-only table of plan rows (undo works on those).
inline std::unique_ptr<TkvTable> PlanTable() {
  return TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual),
                                    &kvMakeDBItem<TPlanRow>);
}

inline TPointList Square(double side) {
  TPointList list;
  list.Add(0, 0);
  list.Add(side, 0);
  list.Add(side, side);
  list.Add(0, side);
  return list;
}

inline TPoint3 VertexOf(TkvGraphicObject* graphic, int index) { return graphic->GetPoints()->GetItem(index)->GetPoint(); }

}  // namespace kvdbgtest
