// Undo history: the item list with its undo and redo lists, blocks undone as one,
// nested blocks, sessions, the busy guard against recording during an undo, the
// failure messages, the order of the history object's hooks, and one history used from
// several threads (run that one under ThreadSanitizer too: KV_TSAN).

#include "core/kv_history.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/kv_test_errors.h"

namespace history_test {

// Shared by the items of one test: what they did, in order, and how many are gone.
struct Trace {
  std::string Log;
  int Destroyed = 0;
};

class TTraceItem : public TkvHistoryItem {
public:
  TTraceItem(TkvEditHistory* owner, Trace& trace, char tag) : TkvHistoryItem(owner), FTrace(trace), FTag(tag) {}
  ~TTraceItem() override { ++FTrace.Destroyed; }
  bool Undo() override {
    FTrace.Log += 'u';
    FTrace.Log += FTag;
    return OnUndo ? OnUndo() : true;
  }
  bool Redo() override {
    FTrace.Log += 'r';
    FTrace.Log += FTag;
    return OnRedo ? OnRedo() : true;
  }
  std::function<bool()> OnUndo;
  std::function<bool()> OnRedo;

private:
  Trace& FTrace;
  char FTag;
};

// Logs the hooks with the busy flag as each of them sees it ("*" busy).
class TTraceHistory : public TkvEditHistory {
public:
  std::string Hooks;
  std::function<void()> OnSessionBegun;
  using TkvEditHistory::SetBusy;

protected:
  void Log(const char* name, bool redo) {
    Hooks += name;
    Hooks += redo ? "(r)" : "(u)";
    Hooks += IsBusy() ? "* " : " ";
  }
  void DoBeforeUndoRedo(bool redo) override { Log("before", redo); }
  void DoUndoRedoDone(bool redo) override { Log("done", redo); }
  void DoAfterUndoRedo(bool redo) override { Log("after", redo); }
  void DoUndone() override { Hooks += "undone "; }
  void DoRedone() override { Hooks += "redone "; }
  void DoSessionBegun() override {
    Hooks += "begun ";
    if (OnSessionBegun)
      OnSessionBegun();
  }
  void DoSessionCancel(TkvHistoryBlock* block) override {
    Hooks += block && block->GetActive() ? "cancel(active) " : "cancel ";
    CancelBlock(block, true);
  }
  void DoSessionEnded() override {
    Hooks += "ended(" + std::to_string(GetActiveBlockCount()) + ") ";
  }
};

const QString BusyText = QStringLiteral("Добавление элемента истории во время выполнения отмены/возврата");

}  // namespace history_test

using namespace history_test;

TEST(EditHistory, DisabledHistoryOpensNothingButClosesWhatIsOpen) {
  Trace t;
  TkvEditHistory h;
  TkvHistoryBlock* open = h.BeginBlock();
  new TTraceItem(&h, t, 'a');
  TkvHistoryBlock* inner = h.BeginBlock();
  h.SetEnabled(false);
  EXPECT_FALSE(KvHistoryRecords(&h));
  EXPECT_EQ(h.BeginBlock(), nullptr);
  EXPECT_EQ(h.BeginBlockEx(false), nullptr);
  EXPECT_FALSE(h.BeginSession(&t));
  EXPECT_NO_THROW(h.EndSession(&h));  // finishing does nothing, even for a stranger
  EXPECT_EQ(h.GetSessionCount(), 0);
  h.CancelBlock(inner, true);
  h.EndBlock(open, true);
  EXPECT_EQ(h.GetActiveBlockCount(), 0);
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);
  EXPECT_FALSE(h.CanUndo());
  EXPECT_FALSE(h.Undo());
  EXPECT_EQ(t.Log, "");
  h.SetEnabled(true);
  ASSERT_TRUE(h.Undo());
  h.SetEnabled(false);
  EXPECT_FALSE(h.CanRedo());
  EXPECT_FALSE(h.Redo());
  EXPECT_EQ(t.Log, "ua");
  EXPECT_FALSE(KvHistoryRecords(nullptr));
}

TEST(EditHistory, UndoRedoAndANewItemDiscardsTheRedoTail) {
  Trace t;
  {
    TkvEditHistory h;
    new TTraceItem(&h, t, 'a');
    new TTraceItem(&h, t, 'b');
    auto* c = new TTraceItem(&h, t, 'c');
    ASSERT_TRUE(h.Undo());
    ASSERT_TRUE(h.Undo());
    EXPECT_EQ(c->GetState(), 1);
    EXPECT_EQ(h.GetItems()->GetRedoItem(0), c);  // the most recently undone is last
    EXPECT_TRUE(h.CanRedo());
    new TTraceItem(&h, t, 'd');
    EXPECT_EQ(t.Destroyed, 2);
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(h.GetItems()->GetUndoCount(), 2);
    ASSERT_TRUE(h.Undo());
    ASSERT_TRUE(h.Undo());
    EXPECT_FALSE(h.Undo());
    ASSERT_TRUE(h.Redo());
    EXPECT_EQ(t.Log, "ucubuduara");
  }
  EXPECT_EQ(t.Destroyed, 4);
}

TEST(EditHistory, ABlockUndoesNewestFirstAndRedoesOldestFirst) {
  Trace t;
  TkvEditHistory h;
  TkvHistoryBlock* b = h.BeginBlock();
  ASSERT_NE(b, nullptr);
  for (char tag : {'1', '2', '3'})
    new TTraceItem(&h, t, tag);
  b->Close(true);
  EXPECT_FALSE(b->GetActive());
  ASSERT_EQ(h.GetItems()->GetUndoCount(), 1);
  EXPECT_EQ(b->GetItems()->GetUndoCount(), 3);
  ASSERT_TRUE(h.Undo());
  EXPECT_EQ(b->GetState(), 1);
  ASSERT_TRUE(h.Redo());
  ASSERT_TRUE(h.Undo());
  EXPECT_EQ(t.Log, "u3u2u1r1r2r3u3u2u1");
}

TEST(EditHistory, NestedBlocksBecomeItemsOfTheOpenOne) {
  Trace t;
  TkvEditHistory h;
  TkvHistoryBlock* outer = h.BeginBlockEx(true);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(h.BeginBlockEx(true), nullptr);
  TkvHistoryBlock* inner = h.BeginBlockEx(false);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetList(), outer->GetItems());
  EXPECT_EQ(h.GetActiveBlock(), inner);
  new TTraceItem(&h, t, 'i');
  h.EndBlock(inner, true);
  new TTraceItem(&h, t, 'o');
  h.EndBlock(outer, true);
  EXPECT_EQ(h.GetActiveBlockCount(), 0);
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);
  EXPECT_EQ(outer->GetItems()->GetUndoCount(), 2);
  ASSERT_TRUE(h.Undo());
  EXPECT_EQ(t.Log, "uoui");
}

TEST(EditHistory, AnEmptyBlockEndedWithDestroyIfEmptyLeavesNothingButTheRedoTailStaysLost) {
  Trace t;
  TkvEditHistory h;
  new TTraceItem(&h, t, 'a');
  new TTraceItem(&h, t, 'b');
  ASSERT_TRUE(h.Undo());
  TkvHistoryBlock* b = h.BeginBlock();
  EXPECT_EQ(t.Destroyed, 1);  // opening the block discarded 'b'
  h.EndBlock(b, true);
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);
  EXPECT_EQ(h.GetItems()->GetRedoCount(), 0);
  EXPECT_EQ(h.GetItems()->GetUndoItem(0)->GetState(), 0);
  // kept when asked to: an empty step
  b = h.BeginBlock();
  h.EndBlock(b, false);
  EXPECT_EQ(h.GetItems()->GetUndoItem(1), b);
  EXPECT_TRUE(b->IsEmpty());
}

TEST(EditHistory, ClosingABlockThatIsNotTheInnermostRaisesAndLeavesBothOpen) {
  Trace t;
  TkvEditHistory h;
  TkvHistoryBlock* ended = h.BeginBlock();
  h.EndBlock(ended, false);
  EXPECT_EQ(kvtest::ErrorOf([&] { h.EndBlock(ended, true); }), "TkvEditHistory: Удаление неактивного блока");
  TkvHistoryBlock* outer = h.BeginBlock();
  TkvHistoryBlock* inner = h.BeginBlock();
  for (const auto& close : std::initializer_list<std::function<void()>>{
           [&] { h.EndBlock(outer, true); }, [&] { h.CancelBlock(outer, true); }, [&] { outer->Close(true); }}) {
    EXPECT_EQ(kvtest::ErrorOf(close), "TkvEditHistory: В истории редактирования имеются активные блоки");
    EXPECT_EQ(h.GetActiveBlockCount(), 2);
    EXPECT_TRUE(outer->GetActive());
    EXPECT_TRUE(inner->GetActive());
  }
  h.EndBlock(inner, false);
  h.EndBlock(outer, false);
  EXPECT_FALSE(outer->GetActive());
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 2);
}

TEST(EditHistory, CancelBlockWithUndoRevertsAndDestroysTheBlockAndItsItems) {
  Trace t;
  TTraceHistory h;
  new TTraceItem(&h, t, 'a');
  TkvHistoryBlock* b = h.BeginBlock();
  new TTraceItem(&h, t, '1');
  new TTraceItem(&h, t, '2');
  h.CancelBlock(b, true);
  EXPECT_EQ(t.Log, "u2u1");
  EXPECT_EQ(t.Destroyed, 2);
  EXPECT_EQ(h.GetActiveBlockCount(), 0);
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);
  EXPECT_EQ(h.GetItems()->GetRedoCount(), 0);
  EXPECT_EQ(h.Hooks, "before(u) done(u)* after(u) ");
  // without undo only destroyed
  b = h.BeginBlock();
  new TTraceItem(&h, t, '3');
  h.CancelBlock(b, false);
  EXPECT_EQ(t.Log, "u2u1");
  EXPECT_EQ(t.Destroyed, 3);
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);
}

TEST(EditHistory, AnItemSitsInOneListOfOneHistory) {
  Trace t;
  TkvEditHistory h, other;
  auto* item = new TTraceItem(&h, t, 'a');
  EXPECT_EQ(item->GetOwner(), &h);
  EXPECT_EQ(item->GetList(), h.GetItems());
  EXPECT_EQ(kvtest::ErrorOf([&] { h.AddItem(item); }), "TkvHistoryList: Объект уже находится в подчинении");
  EXPECT_EQ(kvtest::ErrorOf([&] { other.AddItem(item); }), "Элемент уже принадлежит объекту истории");
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);
  EXPECT_TRUE(other.GetItems()->IsEmpty());
  // a destroyed item leaves its list
  delete item;
  EXPECT_TRUE(h.GetItems()->IsEmpty());
}

TEST(EditHistory, AFailedUndoNamesTheItemAndLeavesItWaitingForUndo) {
  Trace t;
  TTraceHistory h;
  auto* item = new TTraceItem(&h, t, 'a');
  item->OnUndo = [] { return false; };
  try {
    h.Undo();
    FAIL() << "no error";
  } catch (const KvHisException& e) {
    EXPECT_EQ(e.Message(), "history_test::TTraceItem: Не удалось отменить действие");
    EXPECT_EQ(e.Sender(), item);
    const KvHisException copy(e);
    EXPECT_EQ(copy.Sender(), item);
  }
  EXPECT_EQ(item->GetState(), 0);
  EXPECT_EQ(h.GetItems()->GetUndoItem(0), item);
  EXPECT_FALSE(h.IsBusy());
  EXPECT_EQ(h.Hooks, "before(u) ");  // neither the after hook nor DoUndone
  // an item in the wrong state, here a block
  TkvHistoryBlock* b = h.BeginBlock();
  h.EndBlock(b, false);
  EXPECT_EQ(kvtest::ErrorOf([&] { TkvHistoryItem::PerformRedo(b); }),
            "TkvHistoryBlock: Объект не находится в ожидании восстановления");
  ASSERT_TRUE(TkvHistoryItem::PerformUndo(b));
  EXPECT_EQ(kvtest::ErrorOf([&] { TkvHistoryItem::PerformUndo(b); }),
            "TkvHistoryBlock: Объект не находится в ожидании отмены");
}

TEST(EditHistory, AFailedRedoIsRaisedAgainWithTheItemAsSender) {
  struct Case {
    const char* What;
    std::function<bool()> Redo;
    QString Message;
  };
  const Case cases[] = {
      {"false", [] { return false; },
       "history_test::TTraceItem: history_test::TTraceItem: Не удалось восстановить действие"},
      {"history error without sender", []() -> bool { throw KvHisException(QStringLiteral("сбой")); },
       "history_test::TTraceItem: Undo: сбой"},
      {"other error", []() -> bool { throw std::runtime_error("boom"); }, "history_test::TTraceItem: Undo: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Trace t;
    TkvEditHistory h;
    auto* item = new TTraceItem(&h, t, 'a');
    item->OnRedo = c.Redo;
    ASSERT_TRUE(h.Undo());
    try {
      h.Redo();
      ADD_FAILURE() << "no error";
    } catch (const KvHisException& e) {
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_EQ(e.Sender(), item);
    }
    EXPECT_EQ(item->GetState(), 1);
    EXPECT_EQ(h.GetItems()->GetRedoCount(), 1);
    EXPECT_FALSE(h.IsBusy());
  }
}

TEST(EditHistory, GetUndoItemOutOfRangeRaisesWithTheListAsSender) {
  Trace t;
  TkvEditHistory h;
  new TTraceItem(&h, t, 'a');
  EXPECT_EQ(kvtest::ErrorOf([&] { h.GetItems()->GetUndoItem(-1); }), "TkvHistoryList: Ошибочный индекс -1.");
  EXPECT_EQ(kvtest::ErrorOf([&] { h.GetItems()->GetUndoItem(1); }), "TkvHistoryList: Ошибочный индекс 1.");
  EXPECT_EQ(h.GetItems()->GetRedoItem(0), nullptr);
}

TEST(EditHistory, SessionsAreFinishedByTheirCreatorsInnermostFirst) {
  Trace t;
  TTraceHistory h;
  int frame1 = 0, frame2 = 0;
  ASSERT_TRUE(h.BeginSession(&frame1));
  new TTraceItem(&h, t, 'a');
  ASSERT_TRUE(h.BeginSession(&frame2));
  new TTraceItem(&h, t, 'b');
  EXPECT_EQ(h.GetActiveBlockCount(), 2);
  EXPECT_EQ(kvtest::ErrorOf([&] { h.EndSession(&frame1); }), "Ошибочный создатель сессии");
  EXPECT_EQ(h.GetSessionCount(), 2);
  EXPECT_EQ(h.GetActiveBlockCount(), 2);
  h.CancelSession(&frame2);
  h.EndSession(&frame1);
  EXPECT_EQ(h.Hooks, "begun begun cancel(active) before(u) done(u)* after(u) ended(0) ");
  EXPECT_EQ(h.GetSessionCount(), 0);
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);  // the outer session's block with 'a'
  EXPECT_EQ(t.Log, "ub");
  EXPECT_EQ(kvtest::ErrorOf([&] { h.EndSession(&frame1); }), "Ошибочный создатель сессии");
}

// A plain history (a map view's own) has no cancel of its own: the cancelled session's
// changes are undone and its block closed, so later records are not caught in it.
TEST(EditHistory, ACancelledSessionOfAPlainHistoryUndoesAndClosesItsBlock) {
  Trace t;
  TkvEditHistory h;
  int frame = 0;
  ASSERT_TRUE(h.BeginSession(&frame));
  new TTraceItem(&h, t, 'a');
  h.CancelSession(&frame);
  EXPECT_EQ(t.Log, "ua");
  EXPECT_EQ(h.GetActiveBlockCount(), 0);
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 0);
  new TTraceItem(&h, t, 'b');
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);
  h.Undo();
  EXPECT_EQ(t.Log, "uaub");
}

// Mend: a session whose opening fails is not left for its creator to finish.
TEST(EditHistory, ASessionThatFailsToBeginLeavesNoRecord) {
  TTraceHistory h;
  h.OnSessionBegun = [] { throw Exception(QStringLiteral("сбой")); };
  EXPECT_EQ(kvtest::ErrorOf([&] { h.BeginSession(&h); }), "сбой");
  EXPECT_EQ(h.GetSessionCount(), 0);
  EXPECT_EQ(h.GetActiveBlockCount(), 0);
}

TEST(EditHistory, EveryChangeDuringAnUndoIsRefusedAndARecordingPathRecordsNothing) {
  Trace t;
  TTraceHistory h;
  TkvHistoryBlock* closed = h.BeginBlock();
  h.EndBlock(closed, false);
  auto* item = new TTraceItem(&h, t, 'a');
  QStringList refused;
  int recorded = 0;
  item->OnUndo = [&] {
    const std::function<void()> attempts[] = {
        [&] { new TTraceItem(&h, t, 'x'); },
        [&] { h.BeginBlock(); },
        [&] { h.EndBlock(closed, true); },
        [&] { h.CancelBlock(closed, true); },
        [&] { h.BeginSession(&h); },
        [&] { h.EndSession(&h); },
        [&] { h.Undo(); },
    };
    for (const auto& attempt : attempts)
      refused << kvtest::ErrorOf(attempt);
    // what the database tables and the engine's editing code do
    if (KvHistoryRecords(&h)) {
      TkvHistoryBlockGuard guard(&h, h.BeginBlock());
      new TTraceItem(&h, t, 'y');
      ++recorded;
    }
    return true;
  };
  ASSERT_TRUE(h.Undo());
  EXPECT_EQ(refused, QStringList(7, BusyText));
  EXPECT_EQ(recorded, 0);
  EXPECT_EQ(t.Destroyed, 0);  // the refused item was never made
  EXPECT_EQ(h.GetItems()->GetRedoCount(), 1);
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);
  EXPECT_TRUE(KvHistoryRecords(&h));
  EXPECT_EQ(h.Hooks, "before(u) done(u)* after(u) undone ");
  h.Hooks.clear();
  ASSERT_TRUE(h.Redo());
  EXPECT_EQ(h.Hooks, "before(r) done(r)* after(r) redone ");
}

TEST(EditHistory, TheBlockGuardClosesOnEveryWayOut) {
  Trace t;
  TkvEditHistory h;
  EXPECT_EQ(kvtest::ErrorOf([&] {
              TkvHistoryBlockGuard guard(&h, h.BeginBlock());
              new TTraceItem(&h, t, 'a');
              throw Exception(QStringLiteral("сбой"));
            }),
            "сбой");
  EXPECT_EQ(h.GetActiveBlockCount(), 0);
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);
  {
    TkvHistoryBlockGuard guard(&h, h.BeginBlock());  // empty: gone again
  }
  EXPECT_EQ(h.GetItems()->GetUndoCount(), 1);
  TkvHistoryBlockGuard none(nullptr, nullptr);
  EXPECT_NO_THROW(none.Close());
}

// Mend: a block freed while open must not stay on the stack of open blocks.
TEST(EditHistory, AnOpenBlockFreedByItsOwnerLeavesTheActiveStack) {
  Trace t;
  TkvEditHistory h;
  TkvHistoryBlock* outer = h.BeginBlock();
  TkvHistoryBlock* inner = h.BeginBlock();
  delete inner;
  EXPECT_EQ(h.GetActiveBlock(), outer);
  new TTraceItem(&h, t, 'a');
  EXPECT_EQ(outer->GetItems()->GetUndoCount(), 1);
  h.EndBlock(outer, true);
  EXPECT_EQ(h.GetActiveBlockCount(), 0);
}

// Mend: two overlapping undo runs (two threads) each clear only their own share of Busy.
TEST(EditHistory, BusyLastsUntilEveryRunHasEnded) {
  TTraceHistory h;
  h.SetBusy(true);
  h.SetBusy(true);
  h.SetBusy(false);
  EXPECT_TRUE(h.IsBusy());
  h.SetBusy(false);
  h.SetBusy(false);
  EXPECT_FALSE(h.IsBusy());
  h.SetBusy(true);
  EXPECT_TRUE(h.IsBusy());
}

namespace history_test {

// Undo and redo run under the history's lock, so the plain counter needs no guard.
class TCountItem : public TkvHistoryItem {
public:
  TCountItem(TkvEditHistory* owner, int& applied) : TkvHistoryItem(owner), FApplied(applied) { ++FApplied; }
  bool Undo() override {
    --FApplied;
    return true;
  }
  bool Redo() override {
    ++FApplied;
    return true;
  }

private:
  int& FApplied;
};

class TCountingHistory : public TkvEditHistory {
public:
  std::atomic<int> Runs{0};

protected:
  void DoAfterUndoRedo(bool) override { ++Runs; }
};

}  // namespace history_test

TEST(EditHistoryThreads, WritersAndUndoersShareOneHistory) {
  constexpr int Writers = 3, Undoers = 2, Rounds = 300;
  TCountingHistory h;
  int applied = 0;  // items in effect; touched only under the history's lock
  std::atomic<int> written{0}, refused{0}, unexpected{0};

  std::vector<std::thread> threads;
  for (int w = 0; w < Writers; ++w)
    threads.emplace_back([&] {
      for (int i = 0; i < Rounds; ++i) {
        // The block stack is shared: a writer keeps the lock while its block is open.
        h.Lock();
        TkvHistoryBlock* block = nullptr;
        try {
          block = h.BeginBlock();
          new TCountItem(&h, applied);
          new TCountItem(&h, applied);
          h.EndBlock(block, true);
          ++written;
        } catch (const KvHisException&) {
          ++refused;  // an undo had begun before this writer took the lock
          if (block && block->GetActive())
            ++unexpected;
        }
        h.Unlock();
      }
    });
  for (int u = 0; u < Undoers; ++u)
    threads.emplace_back([&] {
      // on a busy machine the undoers may finish their rounds before any writer wrote:
      // they go on until one undo or redo has run (bounded)
      for (int i = 0; i < Rounds || (h.Runs.load() == 0 && i < 10000000); ++i) {
        try {
          h.Undo();
          h.Redo();
          h.Undo();
        } catch (const KvHisException&) {
          ++refused;  // the other undoer was running
        } catch (...) {
          ++unexpected;
        }
      }
    });
  for (std::thread& thread : threads)
    thread.join();

  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_FALSE(h.IsBusy());
  EXPECT_EQ(h.GetActiveBlockCount(), 0);
  EXPECT_GT(written.load(), 0);
  EXPECT_GT(h.Runs.load(), 0);
  // every block in the undo list is in effect with both its items, the rest reverted
  EXPECT_EQ(applied, 2 * h.GetItems()->GetUndoCount());
  for (int i = 0; i < h.GetItems()->GetUndoCount(); ++i)
    EXPECT_EQ(h.GetItems()->GetUndoItem(i)->GetState(), 0);
  while (h.Undo()) {
  }
  EXPECT_EQ(applied, 0);
}
