// Rows that own graphics: binding rules, the two directions without echo, the undo block
// of a geometry change, the undo records of adding and deleting, and a graphic destroyed
// by someone else.

#include "core/kv_history.h"
#include "graphics/engine/kv_map.h"
#include "graphics/objects/kv_lines.h"

#include "kv_dbgraphic_testutil.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

namespace dbgraphic_test {

using kvdbgtest::PlanTable;
using kvdbgtest::Square;
using kvdbgtest::TPlanLine;
using kvdbgtest::TPlanRow;
using kvdbgtest::VertexOf;
using kvtest::ErrorOf;

// A row whose factory gives a graphic that cannot be bound; counts the attempts.
class TPlainRow : public TkvDBGItem {
public:
  TPlainRow() { AfterConstruction(); }
  TkvGraphicObject* CreateGraphic() override {
    ++Made;
    return KvNewGraphic<TkvLine>(nullptr);
  }
  int Made = 0;
};

// A line that takes plan rows only.
class TPlanOnlyLine : public TkvDBPolyLine {
public:
  using TkvDBPolyLine::TkvDBPolyLine;
  TkvDBItemClassRef GetRequiredItemClass() const override { return KvDBItemClassRef<TPlanRow>(); }
};

class TOtherRow : public TkvDBGItem {
public:
  TOtherRow() { AfterConstruction(); }
};

class DBGraphicTest : public ::testing::Test {
protected:
  void SetUp() override {
    Table = PlanTable();
    Table->SetHistory(&History);
    Map = KvNewGraphic<TkvMap>(nullptr);
    Layer = Map;
  }
  void TearDown() override {
    Table.reset();
    TkvGraphicObject::Free(Map);
  }
  // A row added without history, its outline on the drawing.
  TPlanRow* AddRow() {
    Table->SetHistory(nullptr);
    auto* row = static_cast<TPlanRow*>(Table->AddItem());
    Table->SetHistory(&History);
    row->SetGraphicParent(Layer);
    row->AttachGraphic();
    row->SetOutline(Square(2));
    return row;
  }
  int UndoCount() const { return History.GetItems()->GetUndoCount(); }

  TkvEditHistory History;
  std::unique_ptr<TkvTable> Table;
  TkvMap* Map = nullptr;
  TkvGraphicObject* Layer = nullptr;
};

TEST_F(DBGraphicTest, BindingRefusesGraphicsWithoutTheInterfaceAndRowsOfAnotherClass) {
  TPlainRow plain;
  EXPECT_EQ(ErrorOf([&] { plain.GetGraphic(); }), "Объект класса TkvLine не поддерживает интерфейс 'IkvDBGraphic'.");
  EXPECT_EQ(plain.CurrentGraphic(), nullptr);
  // the next call tries again rather than keeping a broken state
  EXPECT_ANY_THROW(plain.GetGraphic());
  EXPECT_EQ(plain.Made, 2);

  auto* line = KvNewGraphic<TPlanOnlyLine>(nullptr);
  TPlanRow* row = AddRow();
  TOtherRow other;
  line->SetDBItem(row);
  EXPECT_EQ(ErrorOf([&] { line->SetDBItem(&other); }),
            "Несовместимые классы (ожидается: 'kvdbgtest::TPlanRow', передан: dbgraphic_test::TOtherRow)");
  EXPECT_EQ(line->GetDBItem(), row) << "a refused row keeps the old binding";
  line->SetDBItem(nullptr);
  EXPECT_EQ(line->GetDBItem(), nullptr);
  TkvGraphicObject::Free(line);
}

TEST_F(DBGraphicTest, RowAndGraphicFollowEachOtherWithoutEcho) {
  TPlanRow* row = AddRow();
  TPlanLine* line = row->Line();
  EXPECT_EQ(VertexOf(line, 2), TPoint3(2, 2, 0));
  EXPECT_EQ(row->Reads, 0) << "the push set the points: nothing came back";

  const int pushes = line->Pushes;
  line->GetPoints()->GetItem(2)->SetPoint(TPoint3(3, 3, 0));
  EXPECT_EQ(row->Reads, 1);
  TPoint3 p;
  row->Outline.Get(2, p);
  EXPECT_EQ(p, TPoint3(3, 3, 0));
  EXPECT_EQ(line->Pushes, pushes) << "the row's change from the graphic went back to it";

  // loading: whatever changed, one push at the end
  const int before = line->Pushes;
  row->BeginLoad();
  row->SetOutline(Square(4));
  row->SetOutline(Square(5));
  EXPECT_EQ(line->Pushes, before);
  row->EndLoad();
  EXPECT_EQ(line->Pushes, before + 1);
  EXPECT_EQ(VertexOf(line, 2), TPoint3(5, 5, 0));
}

TEST_F(DBGraphicTest, AGeometryChangeIsOneBlockOfTheRowsHistory) {
  TPlanRow* row = AddRow();
  TPlanLine* line = row->Line();
  line->GetPoints()->GetItem(2)->SetPoint(TPoint3(3, 3, 0));
  ASSERT_EQ(UndoCount(), 1);
  EXPECT_NE(dynamic_cast<TkvHistoryBlock*>(History.GetItems()->GetUndoItem(0)), nullptr);

  // a change the row records nothing for leaves no trace
  row->RecordEdits = false;
  line->GetPoints()->GetItem(1)->SetPoint(TPoint3(3, 0, 0));
  EXPECT_EQ(UndoCount(), 1);
  row->RecordEdits = true;

  // inside an open block no block of its own
  TkvHistoryBlock* outer = History.BeginBlock();
  line->GetPoints()->GetItem(0)->SetPoint(TPoint3(-1, 0, 0));
  line->GetPoints()->GetItem(0)->SetPoint(TPoint3(-2, 0, 0));
  History.EndBlock(outer, true);
  ASSERT_EQ(UndoCount(), 2);
  EXPECT_EQ(outer->GetItems()->GetUndoCount(), 2) << "the row's records went into the open block";

  // undo: the row's record pushes, the push does not come back, and the busy history
  // gets no block from the graphic's change
  const int reads = row->Reads;
  ASSERT_TRUE(History.Undo());
  EXPECT_EQ(VertexOf(line, 0), TPoint3(0, 0, 0));
  EXPECT_EQ(row->Reads, reads);
  ASSERT_TRUE(History.Undo());
  EXPECT_EQ(VertexOf(line, 2), TPoint3(2, 2, 0));
  EXPECT_EQ(History.GetItems()->GetRedoCount(), 2);
}

// A drawing whose history is the table's: rows and graphics share one undo list.
class TSharedHistoryMap : public TkvMap {
public:
  using TkvMap::TkvMap;
  TkvEditHistory* GetHistory() const override { return Shared; }
  TkvEditHistory* Shared = nullptr;
};

TEST_F(DBGraphicTest, OnTheDrawingsOwnHistoryAGeometryChangeOpensNothing) {
  auto* shared = KvNewGraphic<TSharedHistoryMap>(nullptr);
  shared->Shared = &History;
  Layer = shared;
  TPlanRow* row = AddRow();
  auto* added = static_cast<TPlanRow*>(Table->AddItem());
  ASSERT_TRUE(History.Undo());
  ASSERT_EQ(History.GetItems()->GetRedoCount(), 1);
  // a change nobody records (a model editor laying out its outline, say)
  row->Line()->GetPoints()->GetItem(2)->SetPoint(TPoint3(3, 3, 0));
  TPoint3 p;
  row->Outline.Get(2, p);
  EXPECT_EQ(p, TPoint3(3, 3, 0));
  EXPECT_EQ(UndoCount(), 0) << "the row recorded into the graphic's own history";
  EXPECT_EQ(History.GetItems()->GetRedoCount(), 1) << "an empty block took the redo step";
  ASSERT_TRUE(History.Redo());
  EXPECT_EQ(Table->GetCount(), 2);
  EXPECT_EQ(added->Index(), 1);
  Table->Clear();
  TkvGraphicObject::Free(shared);
}

TEST_F(DBGraphicTest, UndoOfAddingAndDeletingTakesTheGraphicOffAndBack) {
  // added with the history: the graphic follows the row out and in
  auto* row = static_cast<TPlanRow*>(Table->AddItem());
  row->SetGraphicParent(Layer);
  row->AttachGraphic();
  TPlanLine* line = row->Line();
  ASSERT_EQ(line->GetParent(), Layer);
  ASSERT_TRUE(History.Undo());
  EXPECT_EQ(line->GetParent(), nullptr);
  EXPECT_EQ(Table->GetCount(), 0);
  ASSERT_TRUE(History.Redo());
  EXPECT_EQ(line->GetParent(), Layer);

  row->Delete(false);
  EXPECT_EQ(line->GetParent(), nullptr);
  EXPECT_EQ(row->CurrentGraphic(), line) << "the row keeps its graphic for an undo";
  ASSERT_TRUE(History.Undo());
  EXPECT_EQ(Table->GetCount(), 1);
  EXPECT_EQ(line->GetParent(), Layer);
  ASSERT_TRUE(History.Redo());
  EXPECT_EQ(line->GetParent(), nullptr);
}

TEST_F(DBGraphicTest, AGraphicDestroyedElsewhereLeavesTheRowWithoutIt) {
  TPlanRow* row = AddRow();
  TkvGraphicObject::Free(row->Line());
  EXPECT_EQ(row->CurrentGraphic(), nullptr);
  // the row neither touches the freed graphic nor lacks a new one
  row->SetOutline(Square(3));
  TPlanLine* fresh = row->Line();
  EXPECT_EQ(fresh->GetParent(), nullptr);
  EXPECT_EQ(VertexOf(fresh, 2), TPoint3(3, 3, 0));
  // a row destroyed afterwards frees only its new graphic
  Table->SetHistory(nullptr);
  row->Delete(false);
}

}  // namespace dbgraphic_test
