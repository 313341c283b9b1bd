// Editing tables: adds, edits and deletes with their undo records, the links' view of
// them, batches of deletes, confirmation through the question handler, working copies
// merged back, and the table's own clipboard.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/kv_history.h"
#include "core/kv_question.h"
#include "db/kv_datalink.h"
#include "db/kv_dbhistory.h"
#include "db/kv_table.h"
#include "db/kv_tableclipboard.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

namespace kv_tableedit_test {

// Assigning Name directly is silent, while Rename also reports the change through DoChanged. Tests
// set Name directly for preparation and use Rename where the table must notice. DoAssign copies
// the id and Name but not Takes, and its source must be an EditRow too.
class EditRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  void DoAssign(TkvDBItem* source) override {
    SetID(source->GetID());
    Name = static_cast<EditRow*>(source)->Name;
  }
  void Rename(const QString& name) {
    Name = name;
    DoChanged();
  }
  // Deleting this row deletes that one too (a doorway with its plot, say).
  EditRow* Takes = nullptr;
  void DoDeleting() override {
    // Takes is cleared before the nested delete starts, so two rows that take each other cannot
    // call back and forth without end. The false argument skips the confirmation for the second
    // row.
    if (EditRow* other = std::exchange(Takes, nullptr)) dynamic_cast<TkvTable*>(GetTable())->DeleteItem(other, false);
  }
};

EditRow* Row(TkvDBItem* item) { return static_cast<EditRow*>(item); }

// The invokable constructor lets the meta-object system create an EditTable, and the working-copy
// test expects CreateCopy to return this class and not a plain TkvTable. Q_OBJECT in a source file
// is also why the moc output is included at its end.
class EditTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit EditTable(QObject* owner = nullptr)
      : TkvTable(owner, DefaultOptions | (1u << toVirtual), &kvMakeDBItem<EditRow>) {}
};

// What the table tells a link, in order: "+name@index" added, "-name@index" deleted,
// "~name" changed, ">name" entered, "<name" leaving, "added:name", "batch:n".
class TraceLink : public TkvDataLink {
public:
  std::vector<QString> Trace;
  // The entry is written before the base class reacts, so the trace shows the order in which the
  // table sent its notices. Kinds outside the switch are passed on without an entry.
  void Notify(int kind, TkvDBItem* item, int index) override {
    const QString name = item ? Row(item)->Name : QStringLiteral("-");
    switch (kind) {
      case lnkAdded: Trace.push_back(QStringLiteral("+%1@%2").arg(name).arg(index)); break;
      case lnkDeleted: Trace.push_back(QStringLiteral("-%1@%2").arg(name).arg(index)); break;
      case lnkChanged: Trace.push_back(QStringLiteral("~") + name); break;
      case lnkEntered: Trace.push_back(QStringLiteral(">") + name); break;
      case lnkLeaving: Trace.push_back(QStringLiteral("<") + name); break;
    }
    TkvDataLink::Notify(kind, item, index);
  }
  void ItemAdded(TkvDBItem* item) override {
    TkvDataLink::ItemAdded(item);
    Trace.push_back(QStringLiteral("added:") + Row(item)->Name);
  }
  void ItemsDeleted(const std::vector<TkvDBItem*>& list) override {
    // the rows are still in the table when the batch is announced
    int inTable = 0;
    // Adds 1 for each row whose collection is still the table's. An entry of "batch:2/2" therefore
    // means that two rows were announced and both were still in place.
    for (TkvDBItem* row : list) inTable += row->Collection() == Table()->Items();
    Trace.push_back(QStringLiteral("batch:%1/%2").arg(list.size()).arg(inTable));
    TkvDataLink::ItemsDeleted(list);
  }
};

class TableEditTest : public ::testing::Test {
protected:
  // Several tests call this again inside a loop to get a fresh table, which destroys the previous
  // one, so a link attached to that table is detached first. Adding a row makes it current, hence
  // the reset to no current row at the end.
  void SetUp() override {
    FTable = TkvTable::Create<EditTable>();
    for (const char* name : {"a", "b", "c"}) {
      EditRow* row = Row(FTable->AddItem());
      row->Name = QString::fromLatin1(name);
      row->SetID(row->Name);
    }
    FTable->SetCurrent(nullptr);
  }
  void Watch() {
    FLink.SetTable(FTable.get());
    // Clearing after the attach drops whatever attaching itself reported, so the trace starts with
    // the action under test.
    FLink.Trace.clear();
  }
  QStringList Names() const {
    QStringList names;
    for (int i = 0; i < FTable->GetCount(); ++i) names << Row(FTable->GetItem(i))->Name;
    return names;
  }
  QString CurrentName() const { return FTable->Current() ? Row(FTable->Current())->Name : QString(); }

  // Members are destroyed in reverse order, so the history and the link go before the table they
  // work with.
  std::unique_ptr<EditTable> FTable;
  TraceLink FLink;
  TkvEditHistory FHistory;
};

TEST_F(TableEditTest, AddTellsLinksInOrderAndItsUndoRecordTakesTheRowAwayAndBack) {
  FTable->SetHistory(&FHistory);
  FTable->SetCurrent(FTable->GetItem(0));
  Watch();
  // The handler runs before the links are told, which is why the first entry already carries the
  // name "n". The new row enters at index 3, the current row then moves from a to n, and "added"
  // comes last.
  FTable->OnAdd = [](TkvTable*, TkvDBItem* item, bool&) { Row(item)->Name = QStringLiteral("n"); };
  TkvDBItem* added = FTable->AddItem();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(FLink.Trace, (std::vector<QString>{"+n@3", "<a", ">n", "added:n"}));
  EXPECT_TRUE(added->HasState(TkvDBItem::isNew));
  EXPECT_FALSE(added->HasState(TkvDBItem::isAdding));
  EXPECT_FALSE(FTable->HasState(TkvTable::tsAdding));
  ASSERT_EQ(FHistory.GetItems()->GetUndoCount(), 1);

  FLink.Trace.clear();
  ASSERT_TRUE(FHistory.Undo());
  EXPECT_EQ(Names(), (QStringList{"a", "b", "c"}));
  // The undone add is kept among the deleted rows instead of being freed, so that Redo can put the
  // very same object back. The pointer comparison after Redo checks this.
  EXPECT_EQ(FTable->DeletedCount(), 1);
  EXPECT_EQ(CurrentName(), "c");  // the last row went: the previous one is current
  EXPECT_EQ(FLink.Trace.front(), "<n");

  FTable->SetCurrent(FTable->GetItem(0));
  ASSERT_TRUE(FHistory.Redo());
  EXPECT_EQ(Names(), (QStringList{"a", "b", "c", "n"}));
  EXPECT_EQ(FTable->GetItem(3), added);
  EXPECT_EQ(FTable->DeletedCount(), 0);
  EXPECT_FALSE(added->HasState(TkvDBItem::isDeleted));
}

TEST_F(TableEditTest, AnAddCancelledAnywhereLeavesTableCurrentRowAndHistoryAsBefore) {
  struct Case {
    const char* What;
    bool Recording;
    // Editor results used throughout: 0 means not handled, so the next one is asked, 1 means
    // cancelled and 2 means confirmed.
    int CancelAt;  // 0 table's OnAdd, 1 the asking link's OnAdd, 2 the editor after add
  };
  for (const Case& c : {Case{"table", true, 0}, Case{"table", false, 0}, Case{"link", true, 1},
                        Case{"editor", true, 2}, Case{"editor", false, 2}}) {
    SCOPED_TRACE(std::string(c.What) + (c.Recording ? " with history" : " without history"));
    SetUp();
    TkvEditHistory history;
    FTable->SetHistory(c.Recording ? &history : nullptr);
    FTable->SetOptions(FTable->Options() | (1u << TkvTable::toEditAfterAdd));
    FTable->SetCurrent(FTable->GetItem(1));
    Watch();
    FTable->OnAdd = [&](TkvTable*, TkvDBItem*, bool& cancel) { cancel = c.CancelAt == 0; };
    FLink.OnAdd = [&](TkvTable*, TkvDBItem*, bool& cancel) { cancel = c.CancelAt == 1; };
    // In the cases that cancel earlier the editor would confirm, so a cancelled add can then be
    // due only to the table's or the link's own handler.
    FLink.OnEditItem = [&](TkvDBItem*, int& result, bool&) { result = c.CancelAt == 2 ? 1 : 2; };
    EXPECT_EQ(FLink.Append(), nullptr);
    EXPECT_EQ(Names(), (QStringList{"a", "b", "c"}));
    // The current row must return to b itself. Treating the cancel as an ordinary delete of the
    // last row would leave c current.
    EXPECT_EQ(CurrentName(), "b");
    EXPECT_TRUE(history.GetItems()->IsEmpty());
    // A cancelled add is not a delete that could be undone: the row is not kept, no record stays,
    // and the history block opened for the add is closed again.
    EXPECT_EQ(FTable->DeletedCount(), 0);
    EXPECT_EQ(history.GetActiveBlockCount(), 0);
    // Must happen before the next round, whose SetUp destroys the table the link is attached to.
    FLink.SetTable(nullptr);
  }
}

// A table bound to no connection: an add cancelled in its editor takes the new row back
// without the server, and nothing keeps the freed row as current or shown.
TEST_F(TableEditTest, AnAddCancelledWithoutAConnectionTakesTheRowBackCleanly) {
  // Clearing toVirtual makes this an ordinary database table that happens to have no connection,
  // so the rollback cannot rely on the table being a memory table.
  FTable->SetOptions((FTable->Options() & ~(1u << TkvTable::toVirtual)) | (1u << TkvTable::toEditAfterAdd));
  FTable->SetCurrent(FTable->GetItem(1));
  Watch();
  FLink.OnEditItem = [](TkvDBItem*, int& result, bool&) { result = 1; };
  EXPECT_EQ(FLink.Append(), nullptr);
  EXPECT_EQ(Names(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(CurrentName(), "b");
  // The link has its own notion of the current row, so it is checked apart from the table's.
  EXPECT_EQ(FLink.GetCurrent(), FTable->GetItem(1));
  FLink.SetTable(nullptr);
}

// An add dialog may store the new row itself: the row is then neither new nor modified,
// yet the add was confirmed and the row must stay (it is on the server).
TEST_F(TableEditTest, AConfirmedAddWhoseEditorStoredTheRowKeepsItUnderOption10) {
  FTable->SetOptions(FTable->Options() | (1u << TkvTable::toEditAfterAdd) | (1u << TkvTable::toModifiedOnly));
  Watch();
  FLink.OnEditItem = [](TkvDBItem* item, int& result, bool&) {
    Row(item)->Name = QStringLiteral("n");
    // With both flags cleared the row looks unchanged, and under toModifiedOnly an edit that
    // leaves a row unchanged counts as refused. For an add, that refusal would remove a row the
    // editor had confirmed, so here result 2 has to decide.
    item->SetState(TkvDBItem::isNew, false);
    item->SetState(TkvDBItem::isModified, false);
    result = 2;
  };
  TkvDBItem* added = FLink.Append();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(Names(), (QStringList{"a", "b", "c", "n"}));
  EXPECT_EQ(CurrentName(), "n");
  FLink.SetTable(nullptr);
}

// A link bound to a table another thread is loading would read the rows being added: it
// is filled when the load hands its list over.
TEST_F(TableEditTest, ALinkAddedWhileTheTableLoadsIsFilledByTheLoadsHandOver) {
  struct LoadingTable : EditTable {
    using TkvTable::SetState;
  };
  auto* table = static_cast<LoadingTable*>(FTable.get());
  int fills = 0;
  FLink.OnFilled = [&](TkvDataLink*) { ++fills; };
  table->SetState(TkvTable::tsLoading, true);
  Watch();
  // Attaching during the load must not fill the link. ListChanged, called after the loading state
  // is cleared, then fills it exactly once.
  EXPECT_EQ(fills, 0);
  table->SetState(TkvTable::tsLoading, false);
  table->ListChanged();
  EXPECT_EQ(fills, 1);
  FLink.SetTable(nullptr);
}

TEST_F(TableEditTest, AFailingAddIsTakenBackAndRaisedWithItsMessage) {
  FTable->SetHistory(&FHistory);
  FTable->SetCurrent(FTable->GetItem(0));
  // The exception comes when the row is already in the table, so the add has to remove it, make a
  // current again and close the history block before the error reaches the caller with its text
  // unchanged.
  FTable->OnAdded = [](TkvTable*, TkvDBItem*) { throw Exception(QStringLiteral("сбой")); };
  EXPECT_EQ(kvtest::ErrorOf([&] { FTable->AddItem(); }), "сбой");
  EXPECT_EQ(Names(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(CurrentName(), "a");
  EXPECT_TRUE(FHistory.GetItems()->IsEmpty());
  EXPECT_EQ(FHistory.GetActiveBlockCount(), 0);
}

TEST_F(TableEditTest, DeletingTheCurrentRowMovesToTheNextThenThePreviousThenNone) {
  struct Case {
    int Delete;
    const char* Expected;
  };
  // With a, b, c: deleting a moves to b, deleting b moves to c, and deleting c has no next row and
  // falls back to b.
  for (const Case& c : {Case{0, "b"}, Case{1, "c"}, Case{2, "b"}}) {
    SetUp();
    FTable->SetCurrent(FTable->GetItem(c.Delete));
    ASSERT_TRUE(FTable->DeleteItem(FTable->Current(), false));
    EXPECT_EQ(CurrentName(), c.Expected) << c.Delete;
    EXPECT_EQ(FTable->DeletedCount(), 0);  // freed: no history, no keep option
  }
  SetUp();
  // Cuts the table down to the single row a, so its delete leaves neither a next nor a previous
  // row.
  FTable->SetCount(1);
  FTable->SetCurrent(FTable->GetItem(0));
  FTable->DeleteItem(FTable->Current(), false);
  EXPECT_EQ(FTable->Current(), nullptr);
}

// A delete that takes other rows along never leaves a row on its way out as the current one.
TEST_F(TableEditTest, ACascadedDeleteLeavesNoDeletedRowCurrent) {
  struct Case {
    int Delete, Takes;
    const char* Expected;
  };
  // In the first case a takes b, so the usual next row is leaving too and c becomes current. When
  // b takes c, nothing is left after it and a is chosen. When c takes b, the previous row is also
  // going, so again a. When b takes a, the next row c is unaffected.
  for (const Case& c : {Case{0, 1, "c"}, Case{1, 2, "a"}, Case{2, 1, "a"}, Case{1, 0, "c"}}) {
    SetUp();
    Row(FTable->GetItem(c.Delete))->Takes = Row(FTable->GetItem(c.Takes));
    FTable->SetCurrent(FTable->GetItem(c.Delete));
    ASSERT_TRUE(FTable->DeleteItem(FTable->Current(), false));
    EXPECT_EQ(FTable->GetCount(), 1);
    EXPECT_EQ(CurrentName(), c.Expected) << c.Delete << " taking " << c.Takes;
  }
  // nothing left to be current
  SetUp();
  FTable->SetCount(2);
  Row(FTable->GetItem(0))->Takes = Row(FTable->GetItem(1));
  FTable->SetCurrent(FTable->GetItem(0));
  FTable->DeleteItem(FTable->Current(), false);
  EXPECT_EQ(FTable->Current(), nullptr);
}

TEST_F(TableEditTest, DeleteIsRecordedAndUndoPutsTheRowBackAtItsIndex) {
  FTable->SetHistory(&FHistory);
  Watch();
  TkvDBItem* b = FTable->GetItem(1);
  ASSERT_TRUE(FTable->DeleteItem(b, false));
  // There was no current row, so the delete produces this one entry and no leaving or entering.
  // The row stays valid afterwards only because the recording history keeps it, unlike the
  // unrecorded deletes that free theirs.
  EXPECT_EQ(FLink.Trace, (std::vector<QString>{"-b@1"}));
  EXPECT_TRUE(b->HasState(TkvDBItem::isDeleted));
  EXPECT_EQ(FTable->DeletedCount(), 1);
  ASSERT_TRUE(FHistory.Undo());
  EXPECT_EQ(Names(), (QStringList{"a", "b", "c"}));
  EXPECT_FALSE(b->HasState(TkvDBItem::isDeleted));
  EXPECT_FALSE(b->HasState(TkvDBItem::isDeleting));
  ASSERT_TRUE(FHistory.Redo());
  EXPECT_EQ(Names(), (QStringList{"a", "c"}));
  // closing the table frees the kept rows: the records must not touch them any more,
  // and the step that cannot be undone stays where it was
  FTable->Clear();
  // The record refers to a row that Clear has freed, so Undo must raise an error instead of using
  // it. The step stays on the undo side and the busy state is ended, which leaves the history
  // usable.
  EXPECT_EQ(kvtest::ErrorOf([&] { FHistory.Undo(); }),
            QStringLiteral("TkvDBHistoryDeleteItem: Не удалось отменить действие"));
  EXPECT_EQ(FHistory.GetItems()->GetUndoCount(), 1);
  EXPECT_FALSE(FHistory.IsBusy());
}

// An edit elsewhere whose undo and redo change the table through its ordinary paths, as
// a view reacting to the undo would.
class TableTouchingItem : public TkvHistoryItem {
public:
  TableTouchingItem(TkvEditHistory* owner, EditTable* table) : TkvHistoryItem(owner), FTable(table) {}
  bool Undo() override { return Touch(QStringLiteral("u")); }
  bool Redo() override { return Touch(QStringLiteral("r")); }

private:
  // Each call edits and deletes the first row and adds a new last one, so the row names show which
  // calls have run.
  bool Touch(const QString& name) {
    FTable->OnEditItem = [](TkvDBItem*, int& result, bool&) { result = 2; };
    FTable->EditItem(FTable->GetItem(0));
    FTable->DeleteItem(FTable->GetItem(0), false);
    Row(FTable->AddItem())->Name = name;
    return true;
  }
  EditTable* FTable;
};

TEST_F(TableEditTest, AddsEditsAndDeletesMadeWhileTheHistoryIsBusyAreNotRecorded) {
  FTable->SetHistory(&FHistory);
  FTable->DeleteItem(FTable->GetItem(2), false);  // recorded: the row is kept for the undo
  // The pointer is not kept, because the base constructor hands the item to the history, and the
  // next Undo runs it.
  new TableTouchingItem(&FHistory, FTable.get());
  ASSERT_NO_THROW(ASSERT_TRUE(FHistory.Undo()));
  // Deleting c left a, b. The undo then removes a and adds u, which gives b, u. The redo below
  // removes b and adds r, which gives u, r. Had these changes been recorded, the undo and redo
  // counts would be higher.
  EXPECT_EQ(Names(), (QStringList{"b", "u"}));
  EXPECT_EQ(FTable->DeletedCount(), 1);  // only the recorded delete kept its row
  EXPECT_EQ(FHistory.GetItems()->GetUndoCount(), 1);
  EXPECT_EQ(FHistory.GetItems()->GetRedoCount(), 1);
  ASSERT_NO_THROW(ASSERT_TRUE(FHistory.Redo()));
  EXPECT_EQ(Names(), (QStringList{"u", "r"}));
  EXPECT_EQ(FHistory.GetItems()->GetUndoCount(), 2);
  EXPECT_EQ(FHistory.GetActiveBlockCount(), 0);
  // the table records again once the history is idle
  ASSERT_TRUE(FHistory.Undo());
  ASSERT_TRUE(FHistory.Undo());
  // The first undo turns u, r into r, u, and the second puts the recorded row c back at its old
  // index 2. Both steps are now on the redo side, and the AddItem that follows is recorded and
  // discards them.
  EXPECT_EQ(Names(), (QStringList{"r", "u", "c"}));
  FTable->AddItem();
  EXPECT_EQ(FHistory.GetItems()->GetUndoCount(), 1);
  EXPECT_EQ(FHistory.GetItems()->GetRedoCount(), 0);
}

TEST_F(TableEditTest, ConfirmationGoesThroughTheQuestionHandlerAndNoHandlerMeansNo) {
  FTable->SetOptions(FTable->Options() | (1u << TkvTable::toConfirmDelete));
  QString asked, caption;
  bool answer = false;
  // The handler is global and this one refers to local variables of the test, so the previous
  // handler is saved here and put back at the end.
  TkvQuestionHandler previous = SetKvQuestionHandler([&](const QString& text, const QString& cap) {
    asked = text;
    caption = cap;
    return answer;
  });
  TkvDBItem* b = FTable->GetItem(1);
  EXPECT_FALSE(FTable->DeleteItem(b, true));
  EXPECT_EQ(asked, QStringLiteral("Вы действительно хотите удалить элемент 'b'?"));
  EXPECT_EQ(caption, QStringLiteral("Удаление элемента"));
  EXPECT_EQ(FTable->GetCount(), 3);
  // A refused delete must leave no trace on the row; the same row is then deleted successfully
  // once the answer is yes.
  EXPECT_FALSE(b->HasState(TkvDBItem::isDeleting));
  answer = true;
  EXPECT_TRUE(FTable->DeleteItem(b, true));
  EXPECT_EQ(FTable->GetCount(), 2);
  SetKvQuestionHandler(nullptr);
  // With no handler there is nobody to ask, and that counts as a no. The row is kept, although
  // confirmation was requested and never answered.
  EXPECT_FALSE(FTable->DeleteItem(FTable->GetItem(0), true));
  EXPECT_EQ(FTable->GetCount(), 2);
  SetKvQuestionHandler(previous);
}

TEST_F(TableEditTest, EditAsksTheLinksInTurnAndOption10RefusesAnUnchangedStoredRow) {
  TraceLink other;
  Watch();
  other.SetTable(FTable.get());
  TkvDBItem* a = FTable->GetItem(0);
  // AddItem left the row new. Clearing both flags makes it look like a row already stored, which
  // is the case toModifiedOnly looks at.
  a->SetState(TkvDBItem::isNew, false);
  a->SetState(TkvDBItem::isModified, false);
  std::vector<QString> asked;
  FLink.OnEditItem = [&](TkvDBItem*, int& result, bool&) { asked.push_back("link"); result = 0; };
  FTable->OnEditItem = [&](TkvDBItem*, int& result, bool&) { asked.push_back("table"); result = 0; };
  other.OnEditItem = [&](TkvDBItem* item, int& result, bool&) {
    asked.push_back("other");
    Row(item)->Rename("a2");
    result = 2;
  };
  EXPECT_TRUE(FLink.EditItem(a));
  // The link that was asked comes first, then the table, then the other links. Each 0 passes the
  // question on, and the 2 from the last one settles it.
  EXPECT_EQ(asked, (std::vector<QString>{"link", "table", "other"}));
  EXPECT_EQ(FLink.Trace.back(), "~a2");

  FTable->SetOptions(FTable->Options() | (1u << TkvTable::toModifiedOnly));
  a->SetState(TkvDBItem::isModified, false);
  other.OnEditItem = [&](TkvDBItem*, int& result, bool&) { result = 2; };  // nothing changed
  FLink.Trace.clear();
  // The editor confirms but changes nothing, so under toModifiedOnly the edit is reported as not
  // done. The link gets no notice, and the table must still leave its editing state.
  EXPECT_FALSE(FLink.EditItem(a));
  EXPECT_TRUE(FLink.Trace.empty());
  EXPECT_FALSE(FTable->HasState(TkvTable::tsEditing));
  other.SetTable(nullptr);
}

TEST_F(TableEditTest, ABatchOfDeletesLeavesTogetherAndTheCurrentRowSkipsTheWaitingOnes) {
  FTable->SetOptions(FTable->Options() | (1u << TkvTable::toKeepDeleted));
  // Grows the table from three rows to five. The two new rows at indexes 3 and 4 have no names
  // yet.
  FTable->SetCount(5);
  Row(FTable->GetItem(3))->Name = "d";
  Row(FTable->GetItem(4))->Name = "e";
  FTable->SetCurrent(FTable->GetItem(1));
  Watch();
  FTable->DeleteWhere([](TkvTable*, TkvDBItem* item, bool& remove) {
    remove = Row(item)->Name == "b" || Row(item)->Name == "c";
  });
  EXPECT_EQ(Names(), (QStringList{"a", "d", "e"}));
  // The current row b leaves together with c, so the move has to pass over c, which is still in
  // the table but waiting to go, and stop at d.
  EXPECT_EQ(CurrentName(), "d");
  // No history is set here, so the rows are kept only because of toKeepDeleted.
  EXPECT_EQ(FTable->DeletedCount(), 2);
  EXPECT_EQ(FTable->DeleteLevel(), 0);
  ASSERT_FALSE(FLink.Trace.empty());
  EXPECT_NE(std::find(FLink.Trace.begin(), FLink.Trace.end(), "batch:2/2"), FLink.Trace.end());
}

TEST_F(TableEditTest, AWorkingCopyIsEditedWithUndoAndMergedBack) {
  FTable->SetHistory(nullptr);
  std::unique_ptr<TkvTable> copy(FTable->CreateCopy(nullptr, true));
  ASSERT_NE(dynamic_cast<EditTable*>(copy.get()), nullptr);
  EXPECT_TRUE(copy->IsMemoryOnly());
  EXPECT_TRUE(copy->HasOption(TkvTable::toCopyTable));
  ASSERT_EQ(copy->GetCount(), 3);
  // Master ties each row of the copy to its source row.
  EXPECT_EQ(copy->GetItem(1)->Master(), FTable->GetItem(1));

  TkvEditHistory history;
  copy->SetHistory(&history);
  Row(copy->GetItem(0))->Rename("a1");
  // A merge that told changes apart by clock time alone could miss the second rename. The merged
  // name must be a2.
  Row(copy->GetItem(0))->Rename("a2");  // two changes within one millisecond
  copy->DeleteItem(copy->GetItem(1), false);
  EditRow* added = Row(copy->AddItem());
  added->Rename("new");
  // The two steps are the delete and the add. None of the three renames makes a record of its own.
  EXPECT_EQ(history.GetItems()->GetUndoCount(), 2);
  ASSERT_TRUE(history.Undo());  // the add
  ASSERT_TRUE(history.Redo());

  // Taken from c, which sits at index 2 now and at index 1 after the merge has removed b. An equal
  // tick shows that the merge leaves alone a row the copy did not change.
  const uint64_t untouched = FTable->GetItem(2)->ChangeTick();
  FTable->MergeFrom(copy.get(), TkvTable::mfDeletions | TkvTable::mfNewRows | TkvTable::mfChangedRows);
  EXPECT_EQ(Names(), (QStringList{"a2", "c", "new"}));
  EXPECT_EQ(FTable->GetItem(1)->ChangeTick(), untouched);
  // After the merge the added row has a master as well. That is what makes the second merge treat
  // it as known instead of appending it again.
  EXPECT_EQ(added->Master(), FTable->GetItem(2));
  // merging again adds nothing twice
  FTable->MergeFrom(copy.get(), TkvTable::mfNewRows | TkvTable::mfChangedRows);
  EXPECT_EQ(FTable->GetCount(), 3);
}

TEST(TableEditHistory, DatabaseTablesRefuseUndoRecords) {
  // Built without adding toVirtual, so its rows belong to a database table. The row is added
  // through the collection and not through the table's own AddItem.
  TkvTable table(nullptr, TkvTable::DefaultOptions);
  T_kv_DBCollection* items = table.Items();
  TkvDBItem* row = items->AddItem();
  row->AfterConstruction();
  TkvEditHistory history;
  // The delete only matters if a record is returned after all. The expected result is an
  // exception, after which the history must still be empty.
  EXPECT_EQ(kvtest::ErrorOf([&] { delete row->CreateHistoryItem(&history, TkvDBItem::hkDelete); }),
            QStringLiteral("Журнал действия поддерживается только для виртуальных таблиц"));
  EXPECT_TRUE(history.GetItems()->IsEmpty());
  EXPECT_EQ(kvtest::ErrorOf([&] { delete TkvDBItem().CreateHistoryItem(&history, TkvDBItem::hkAdd); }),
            QStringLiteral("Элемент не принадлежит таблице."));
}

TEST_F(TableEditTest, TheClipboardRemembersTheCurrentRowAndForgetsItWhenDeleted) {
  EXPECT_TRUE(FTable->IsClipboardEmpty());
  FTable->GetClipboard()->Copy();
  EXPECT_TRUE(FTable->IsClipboardEmpty());  // no current row
  FTable->SetCurrent(FTable->GetItem(1));
  FTable->GetClipboard()->Copy();
  // Copying the same row twice must give one entry, not two.
  FTable->GetClipboard()->Copy();
  ASSERT_FALSE(FTable->IsClipboardEmpty());
  ASSERT_EQ(FTable->GetClipboard()->Rows()->size(), 1u);

  Watch();
  // The pasted row gets its Name through EditRow's DoAssign and becomes the fourth row, a separate
  // object from the remembered one.
  TkvDBItem* pasted = FLink.AppendCopy(FTable->GetClipboard()->First());
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(Row(pasted)->Name, "b");
  EXPECT_EQ(FTable->GetCount(), 4);

  // Index 1 is the original b, the row the clipboard holds. Deleting it must empty the clipboard
  // so that no pointer to a freed row remains there, even though the pasted b is still in the
  // table.
  FTable->DeleteItem(FTable->GetItem(1), false);
  EXPECT_TRUE(FTable->IsClipboardEmpty());
}

}  // namespace kv_tableedit_test

#include "tableedit_test.moc"
