#include "core/kv_history.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace history_test {

struct Counters {
  int undos = 0;
  int redos = 0;
  int destroyed = 0;
  std::string trace;
};

class FakeItem : public TkvHistoryItem {
public:
  FakeItem(TkvHistoryList* history, Counters& c, char tag, bool fail = false)
      : TkvHistoryItem(history), C(c), Tag(tag), Fail(fail) {}
  ~FakeItem() override { ++C.destroyed; }
  bool Undo() override {
    if (Fail)
      throw std::runtime_error("undo failed");
    ++C.undos;
    C.trace += 'u';
    C.trace += Tag;
    return true;
  }
  bool Redo() override {
    ++C.redos;
    C.trace += 'r';
    C.trace += Tag;
    return true;
  }
  Counters& C;
  char Tag;
  bool Fail;
};

// Records made during an undo (as a row's setter would) must not join the history.
class RecordingItem : public FakeItem {
public:
  using FakeItem::FakeItem;
  bool Undo() override {
    new FakeItem(History(), C, 'x');
    return FakeItem::Undo();
  }
};

}  // namespace history_test

using history_test::Counters;
using history_test::FakeItem;

TEST(HistoryList, StepsUndoRedoAndNewStepDropsRedoTail) {
  Counters c;
  {
    TkvHistoryList h;
    new FakeItem(&h, c, 'a');
    new FakeItem(&h, c, 'b');
    EXPECT_EQ(h.UndoCount(), 2);
    EXPECT_TRUE(h.Undo());
    EXPECT_TRUE(h.Undo());
    EXPECT_FALSE(h.Undo());
    EXPECT_TRUE(h.Redo());
    EXPECT_EQ(c.trace, "ubuara");
    EXPECT_EQ(h.RedoCount(), 1);
    new FakeItem(&h, c, 'c');  // 'b' can never be redone now
    EXPECT_EQ(c.destroyed, 1);
    EXPECT_EQ(h.Count(), 2);
    EXPECT_FALSE(h.CanRedo());
  }
  EXPECT_EQ(c.destroyed, 3);
}

TEST(HistoryList, BlockIsOneStepUndoneInReverse) {
  Counters c;
  {
    TkvHistoryList h;
    TkvHistoryBlock* b = h.BeginBlock();
    ASSERT_NE(b, nullptr);
    new FakeItem(&h, c, '1');
    new FakeItem(&h, c, '2');
    new FakeItem(&h, c, '3');
    EXPECT_FALSE(h.Undo());  // not while a block is open
    h.EndBlock(b, true);
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(b->Count(), 3);
    EXPECT_TRUE(h.Undo());
    EXPECT_TRUE(h.Redo());
    EXPECT_EQ(c.trace, "u3u2u1r1r2r3");
  }
  EXPECT_EQ(c.destroyed, 3);
}

TEST(HistoryList, BeginBlockExOnlyWhenNoneActive) {
  Counters c;
  {
    TkvHistoryList h;
    TkvHistoryBlock* outer = h.BeginBlockEx(true);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(h.BeginBlockEx(true), nullptr);
    TkvHistoryBlock* inner = h.BeginBlockEx(false);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Block(), outer);
    EXPECT_EQ(h.ActiveBlock(), inner);
    new FakeItem(&h, c, 'i');
    h.EndBlock(inner, true);
    EXPECT_EQ(h.ActiveBlock(), outer);
    new FakeItem(&h, c, 'o');
    h.EndBlock(outer, true);
    EXPECT_EQ(h.ActiveBlockCount(), 0);
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(outer->Count(), 2);
    EXPECT_TRUE(h.Undo());
    EXPECT_EQ(c.trace, "uoui");
  }
  EXPECT_EQ(c.destroyed, 2);
}

TEST(HistoryList, NoBlockWhileRecordingDisabled) {
  TkvHistoryList h;
  h.SetRecordingEnabled(false);
  EXPECT_FALSE(h.IsRecording());
  EXPECT_EQ(h.BeginBlock(), nullptr);
  // A none block is accepted everywhere.
  h.EndBlock(nullptr, true);
  h.CancelBlock(nullptr, true);
  h.SetRecordingEnabled(true);
  TkvHistoryBlock* b = h.BeginBlock();
  EXPECT_NE(b, nullptr);
  h.EndBlock(b, true);
}

TEST(HistoryList, EndBlockDropsOnlyEmptyBlocksWhenAsked) {
  TkvHistoryList h;
  h.EndBlock(h.BeginBlock(), true);
  EXPECT_EQ(h.Count(), 0);
  h.EndBlock(h.BeginBlock(), false);
  EXPECT_EQ(h.Count(), 1);
  // An empty nested block dropped leaves its parent empty too.
  TkvHistoryBlock* outer = h.BeginBlock();
  h.EndBlock(h.BeginBlock(), true);
  EXPECT_TRUE(outer->IsEmpty());
  h.EndBlock(outer, true);
  EXPECT_EQ(h.Count(), 1);
}

TEST(HistoryList, CancelBlockUndoesAndFrees) {
  for (bool undo : {false, true}) {
    Counters c;
    TkvHistoryList h;
    new FakeItem(&h, c, 'a');
    TkvHistoryBlock* b = h.BeginBlock();
    new FakeItem(&h, c, 'b');
    new FakeItem(&h, c, 'c');
    h.CancelBlock(b, undo);
    EXPECT_EQ(c.trace, undo ? "ucub" : "") << undo;
    EXPECT_EQ(c.destroyed, 2);
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(h.ActiveBlockCount(), 0);
    EXPECT_TRUE(h.IsRecording());
  }
}

TEST(HistoryList, CancelledInnerBlockLeavesOuterActive) {
  Counters c;
  TkvHistoryList h;
  TkvHistoryBlock* outer = h.BeginBlock();
  new FakeItem(&h, c, 'a');
  TkvHistoryBlock* inner = h.BeginBlock();
  new FakeItem(&h, c, 'b');
  h.CancelBlock(inner, true);
  EXPECT_EQ(h.ActiveBlock(), outer);
  EXPECT_EQ(outer->Count(), 1);
  new FakeItem(&h, c, 'c');
  h.EndBlock(outer, true);
  EXPECT_EQ(outer->Count(), 2);
  EXPECT_EQ(c.trace, "ub");
}

TEST(HistoryList, RecordsMadeWhileUndoingAreNotKept) {
  Counters c;
  {
    TkvHistoryList h;
    new history_test::RecordingItem(&h, c, 'a');
    EXPECT_TRUE(h.Undo());
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(h.RedoCount(), 1);  // the stray record did not cut the redo step
    EXPECT_EQ(c.destroyed, 1);    // ... and was freed
    EXPECT_TRUE(h.Redo());
  }
  EXPECT_EQ(c.destroyed, 2);
}

TEST(HistoryList, FailedUndoKeepsTheStep) {
  Counters c;
  TkvHistoryList h;
  new FakeItem(&h, c, 'a', true);
  EXPECT_THROW(h.Undo(), std::runtime_error);
  EXPECT_EQ(h.UndoCount(), 1);
  EXPECT_TRUE(h.IsRecording());
}

TEST(HistoryList, DeletedRecordLeavesItsOwner) {
  Counters c;
  TkvHistoryList h;
  auto* a = new FakeItem(&h, c, 'a');
  TkvHistoryBlock* b = h.BeginBlock();
  auto* x = new FakeItem(&h, c, 'x');
  delete x;
  EXPECT_TRUE(b->IsEmpty());
  h.EndBlock(b, false);
  delete a;
  EXPECT_EQ(h.Count(), 1);
  EXPECT_EQ(h.UndoCount(), 1);
  // A record without history belongs to its maker.
  FakeItem loose(nullptr, c, 'l');
  EXPECT_EQ(loose.History(), nullptr);
}

TEST(HistoryList, ClearKeepsActiveBlock) {
  Counters c;
  TkvHistoryList h;
  new FakeItem(&h, c, 'a');
  TkvHistoryBlock* b = h.BeginBlock();
  new FakeItem(&h, c, 'b');
  h.Clear();
  EXPECT_EQ(c.destroyed, 1);
  EXPECT_EQ(h.Count(), 1);
  h.EndBlock(b, true);
  EXPECT_EQ(h.UndoCount(), 1);
}
