/*
 * Checks TkvDBItem, the base class of rows, both loose and inside a table, without a database.
 * TestRow records the hooks that the base class calls, FakeItems creates such rows, and FakeTable
 * counts the table calls that reach it. A change runs from SetValue through DoChanged of the base
 * class to ItemModified or ItemChanged of the table, and the tests compare those counters with the
 * row's state bits, brackets and change ticks. Further tests cover ids, posting, copying,
 * deleting, the stream record and moves between tables.
 */
#include "db/kv_dbitem.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/kv_crc32.h"
#include "core/kv_history.h"
#include "core/kv_streamio.h"
#include "db/kv_dbitemcollection.h"
#include "db/kv_dbitemtable.h"
#include "platform/sysutils.h"

namespace dbitem_test {

// These counters live outside the row so that they can be read after it is destroyed. They run on
// from test to test, so a test must zero them before it counts.
int RowsDestroyed = 0;
int RowsDeleting = 0;

class TestRow : public TkvDBItem {
public:
  explicit TestRow(TCollection* collection = nullptr) : TkvDBItem(collection) {}
  ~TestRow() override { ++RowsDestroyed; }

  // Setting the value the row already has reports nothing, so a test that expects a notification
  // must pass a different one. A new row starts at 0.
  void SetValue(int v) {
    if (v == Value)
      return;
    Value = v;
    DoChanged();
  }
  // Value is set without DoChanged, so a notification that follows a copy comes from the base
  // class and not from here. The cast requires source to be a TestRow.
  void DoAssign(TkvDBItem* source) override { Value = static_cast<TestRow*>(source)->Value; }
  void DoItemChanged() override { ++ItemChangedCalls; }
  // Adds one character per call, so "+-" means entered once and left once, however deeply the
  // brackets were nested.
  void UpdateStateChanged(bool entering) override { UpdateStates += entering ? '+' : '-'; }
  void LoadStateChanged(bool entering) override { LoadStates += entering ? '+' : '-'; }
  void DoDeleting() override { ++RowsDeleting; }
  void DoSetReference(TkvDBItem* item) override { Ref = item; }
  TkvDBItem* GetReference() const override { return Ref; }
  bool CanSave() const override { return Saveable; }
  // SetValue runs before the base call, so DoChanged is raised while the row is loading. The data
  // set is merely passed on, which is why the tests can load from null.
  void LoadFromDataSet(TkvDataSet* dataSet) override {
    SetValue(LoadValue);  // a change while loading
    TkvDBItem::LoadFromDataSet(dataSet);
  }

  int Value = 0;
  int LoadValue = 7;
  int ItemChangedCalls = 0;
  bool Saveable = true;
  TkvDBItem* Ref = nullptr;
  QString UpdateStates;
  QString LoadStates;
};

// A row class that does not implement copying.
class PlainRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
};

class FakeTable;

class FakeItems : public TTypedCollection<TestRow>, public IkvDBItemCollection {
public:
  explicit FakeItems(FakeTable* table) : Table(table) {}
  // The body has to stand after FakeTable: converting its pointer to the base interface needs the
  // complete type.
  IkvDBItemTable* ItemTable() const override;
  FakeTable* Table;

protected:
  // Rows from Add get AfterConstruction here, which ends isConstructing. A row made directly with
  // new keeps that bit until the test makes the call itself.
  TCollectionItem* CreateItem() override {
    auto* row = new TestRow(this);
    row->AfterConstruction();
    return row;
  }
};

class FakeTable : public IkvDBItemTable {
public:
  TCollection* ItemCollection() override { return &Items; }
  bool IsActive() const override { return Active; }
  void Open(bool) override {
    ++Opens;
    Active = true;
  }
  bool IsReadOnly() const override { return ReadOnly; }
  bool IsMemoryOnly() const override { return MemoryOnly; }
  bool WritesModifiedOnly() const override { return ModifiedOnly; }
  TkvEditHistory* GetHistory() const override { return History; }
  void ItemModified(TkvDBItem*) override { ++Modified; }
  void ItemChanged(TkvDBItem*) override { ++Changed; }
  void ReadItemFields(TkvDBItem*, TkvDataSet*) override { ++Reads; }
  // Clears both bits as a successful write does, so a test can tell from the bits that Post got
  // this far.
  void WriteItem(TkvDBItem* item) override {
    ++Writes;
    item->SetState(TkvDBItem::isNew, false);
    item->SetState(TkvDBItem::isModified, false);
  }
  // Returns confirm unchanged and leaves the row in Items, so the caller's result shows that the
  // answer came from the table.
  bool DeleteItem(TkvDBItem*, bool confirm) override {
    ++Deletes;
    return confirm;
  }

  // The table is still under construction when it passes itself here, which works because
  // FakeItems just stores the pointer.
  FakeItems Items{this};
  bool Active = true, ReadOnly = false, MemoryOnly = false, ModifiedOnly = false;
  TkvEditHistory* History = nullptr;
  int Opens = 0, Modified = 0, Changed = 0, Reads = 0, Writes = 0, Deletes = 0;
};

IkvDBItemTable* FakeItems::ItemTable() const {
  return Table;
}

// GoogleTest builds a new fixture for each test, so the table's counters start at zero every time.
class DBItemTest : public ::testing::Test {
protected:
  TestRow* AddRow() { return Table.Items.Add(); }
  FakeTable Table;
};

QByteArray Saved(TkvDBItem* row) {
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  row->SaveToStream(&buf);
  return buf.data();
}

}  // namespace dbitem_test

using dbitem_test::DBItemTest;
using dbitem_test::TestRow;

TEST_F(DBItemTest, CreationStateAndStateBits) {
  TestRow loose;
  EXPECT_EQ(loose.State(), (1 << TkvDBItem::isConstructing) | (1 << TkvDBItem::isNew));
  loose.AfterConstruction();
  EXPECT_EQ(loose.State(), 1 << TkvDBItem::isNew);
  // Neither 16 nor -1 is a valid state number. Setting them must leave the mask as it was, and
  // asking for 16 gives false.
  loose.SetState(16, true);
  loose.SetState(-1, true);
  EXPECT_EQ(loose.State(), 1 << TkvDBItem::isNew);
  EXPECT_FALSE(loose.HasState(16));
  EXPECT_EQ(loose.GetDisplayName(), ClassNameOf(&loose));
  EXPECT_EQ(loose.GetTable(), nullptr);
  EXPECT_TRUE(loose.CanEdit());
}

TEST_F(DBItemTest, AutoIdIsGeneratedOnceAndHashFollowsId) {
  TestRow row;
  EXPECT_EQ(row.GetID(), QString());
  EXPECT_EQ(row.GetIDHash(), 0u);
  row.SetState(TkvDBItem::isAutoID, true);
  const QString id = row.GetID();
  // A GUID in text form without braces has 32 hex digits and 4 hyphens, which makes 36 characters.
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toLower());
  EXPECT_FALSE(id.contains('{'));
  EXPECT_EQ(row.GetID(), id);
  EXPECT_EQ(row.GetIDHash(), StringCRC32(id));
  row.SetID(QStringLiteral("abc"));
  EXPECT_EQ(row.GetIDHash(), StringCRC32(QStringLiteral("abc")));
  row.ClearID();
  // The hash is asked for before the id, so GetIDHash itself has to generate the id, and GetID
  // must then return that same one.
  const uint32_t fresh = row.GetIDHash();  // the auto id makes a new one
  EXPECT_NE(row.GetID(), id);
  EXPECT_EQ(fresh, StringCRC32(row.GetID()));
}

TEST_F(DBItemTest, UpdateBracketYieldsOneChange) {
  TestRow* row = AddRow();
  // The tick drawn here is a lower bound: the tick the row gets when the outer bracket closes must
  // be greater.
  const uint64_t before = TkvDBItem::NextChangeTick();
  row->BeginUpdate();
  row->BeginUpdate();
  row->SetValue(1);
  row->SetValue(2);
  row->SetValue(3);
  // This closes the inner bracket, taking the level from 2 to 1. Three changes are pending, yet
  // the table has heard nothing and the row still has no tick.
  row->EndUpdate();
  EXPECT_EQ(Table.Modified, 0);
  EXPECT_EQ(row->ChangeTick(), 0u);
  row->EndUpdate();
  EXPECT_EQ(Table.Modified, 1);
  EXPECT_EQ(Table.Changed, 0);  // the modified notification stands for it
  EXPECT_EQ(row->ItemChangedCalls, 1);
  EXPECT_GT(row->ChangeTick(), before);
  EXPECT_TRUE(row->HasState(TkvDBItem::isModified));
  EXPECT_EQ(row->UpdateStates, "+-");
  row->EndUpdate();  // unmatched: nothing
  EXPECT_EQ(row->UpdateLevel(), 0);
}

TEST_F(DBItemTest, ChangesInOneMillisecondStillOrdered) {
  TestRow* a = AddRow();
  TestRow* b = AddRow();
  a->SetValue(1);
  b->SetValue(1);
  // The first row changes again after the second, so its tick must end up the larger even if the
  // clock has not moved in between. Without a bracket each change notifies at once, hence 3 in
  // total.
  a->SetValue(2);
  EXPECT_GT(b->ChangeTick(), 0u);
  EXPECT_GT(a->ChangeTick(), b->ChangeTick());
  EXPECT_EQ(Table.Modified, 3);
}

TEST_F(DBItemTest, LoadBracketHoldsNotificationAndKeepsRowUnmodified) {
  TestRow* row = AddRow();
  row->BeginLoad();
  row->SetValue(5);
  row->SetValue(6);
  EXPECT_EQ(Table.Changed, 0);
  // Closing a load reports the two changes once through ItemChanged. An update bracket reports
  // through ItemModified instead and sets isModified, which a load must not do.
  row->EndLoad();
  EXPECT_EQ(Table.Changed, 1);
  EXPECT_EQ(Table.Modified, 0);
  EXPECT_FALSE(row->HasState(TkvDBItem::isModified));
  EXPECT_EQ(row->LoadStates, "+-");

  // TestRow changes Value from 6 to 7 during this load, and the base class then has the table read
  // the fields. The row counts as stored afterwards, so isNew is gone as well.
  row->LoadFrom(nullptr);
  EXPECT_EQ(row->Value, 7);
  EXPECT_EQ(Table.Reads, 1);
  EXPECT_FALSE(row->HasState(TkvDBItem::isNew));
  EXPECT_FALSE(row->HasState(TkvDBItem::isModified));
  EXPECT_FALSE(row->IsLoading());
}

TEST_F(DBItemTest, LoadAndUpdateCounterLimits) {
  TestRow row;
  // An unmatched EndLoad raises, whereas an unmatched EndUpdate is ignored. If nothing is raised,
  // FAIL records the failure and leaves the test.
  try {
    row.EndLoad();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Элемент базы данных не находится в состоянии загрузки."));
  }
  for (int i = 0; i < 255; ++i)
    row.BeginLoad();
  try {
    row.BeginLoad();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Слишком много включений счётчика"));
  }
  // The refused 256th call must not alter the level. Otherwise the 255 calls of EndLoad below
  // would not bring it back to zero.
  EXPECT_EQ(row.LoadLevel(), 255);
  for (int i = 0; i < 255; ++i)
    row.EndLoad();
  EXPECT_FALSE(row.IsLoading());
  // The 8-bit update counter must not wrap to "not updating".
  for (int i = 0; i < 255; ++i)
    row.BeginUpdate();
  EXPECT_THROW(row.BeginUpdate(), Exception);
  EXPECT_TRUE(row.IsUpdating());
  for (int i = 0; i < 255; ++i)
    row.EndUpdate();
  EXPECT_FALSE(row.IsUpdating());
}

TEST_F(DBItemTest, PostCases) {
  TestRow loose;
  try {
    loose.Post();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Элемент не принадлежит таблице."));
  }
  TestRow* row = AddRow();
  // A memory-only table has nowhere to write to, so Post succeeds without calling WriteItem.
  Table.MemoryOnly = true;
  EXPECT_TRUE(row->Post());
  EXPECT_EQ(Table.Writes, 0);
  Table.MemoryOnly = false;
  row->Saveable = false;
  EXPECT_FALSE(row->Post());
  row->Saveable = true;
  // With the bit cleared and the table writing modified rows only, Post returns false. The later
  // SetValue(3) sets the bit again, and the same call then writes.
  row->SetState(TkvDBItem::isModified, false);
  Table.ModifiedOnly = true;
  EXPECT_FALSE(row->Post());
  EXPECT_EQ(Table.Writes, 0);
  row->SetValue(3);
  EXPECT_TRUE(row->Post());
  EXPECT_EQ(Table.Writes, 1);
  EXPECT_FALSE(row->HasState(TkvDBItem::isModified));
}

TEST_F(DBItemTest, DeleteOutsideTableFreesRow) {
  dbitem_test::RowsDestroyed = 0;
  dbitem_test::RowsDeleting = 0;
  auto* loose = new TestRow();
  // A row without a table is destroyed inside Delete, after DoDeleting, so the pointer must not be
  // used any more. The result is false although the row is gone.
  EXPECT_FALSE(loose->Delete(true));
  EXPECT_EQ(dbitem_test::RowsDeleting, 1);
  EXPECT_EQ(dbitem_test::RowsDestroyed, 1);
  TestRow* row = AddRow();
  EXPECT_TRUE(row->Delete(true));  // the table decides
  EXPECT_EQ(Table.Deletes, 1);
  EXPECT_EQ(dbitem_test::RowsDeleting, 1);  // the table's business now
  EXPECT_EQ(Table.Items.Count(), 1);
}

TEST_F(DBItemTest, CopyFromAndUpdateFrom) {
  TestRow* master = AddRow();
  master->SetID(QStringLiteral("m1"));
  master->SetValue(4);
  const int modifiedBefore = Table.Modified;
  TestRow copy;
  copy.AfterConstruction();
  // Copying from null is accepted and sets no master.
  copy.CopyFrom(nullptr);
  EXPECT_EQ(copy.Master(), nullptr);
  copy.CopyFrom(master);
  EXPECT_EQ(copy.Value, 4);
  EXPECT_EQ(copy.GetID(), QStringLiteral("m1"));
  EXPECT_EQ(copy.Master(), master);
  EXPECT_TRUE(copy.HasState(TkvDBItem::isCopy));
  EXPECT_TRUE(copy.HasState(TkvDBItem::isModified));  // taken from the master
  EXPECT_EQ(copy.ChangeTick(), master->ChangeTick());
  EXPECT_EQ(Table.Modified, modifiedBefore);

  copy.SetValue(9);
  EXPECT_GT(copy.ChangeTick(), master->ChangeTick());  // changed after it was made
  // DoAssign stores 9 without reporting it, so the single notification must come from the bracket
  // that UpdateFrom opens and closes around the copy.
  master->UpdateFrom(&copy);
  EXPECT_EQ(master->Value, 9);
  EXPECT_EQ(Table.Modified, modifiedBefore + 1);
  EXPECT_EQ(master->UpdateLevel(), 0);
}

TEST_F(DBItemTest, AssignWithoutCopyMethodRaisesAndClosesBracket) {
  dbitem_test::PlainRow a, b;
  try {
    a.AssignItem(&b);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), Format(QStringLiteral("Метод копирования элемента '%s' не реализован."),
                                  {ClassNameOf(&a)}));
  }
  // The exception must not leave the update bracket open, or the row would hold back its later
  // notifications.
  EXPECT_FALSE(a.IsUpdating());
  TestRow src, dst;
  src.Value = 12;
  src.AssignTo(&dst);
  EXPECT_EQ(dst.Value, 12);
  EXPECT_FALSE(dst.IsUpdating());
  // A plain collection item is no row, so the copy is refused instead of being cast.
  TCollectionItem notRow;
  EXPECT_THROW(src.AssignTo(&notRow), Exception);
}

TEST_F(DBItemTest, SetReferenceIgnoresSelfAndCurrent) {
  TestRow* row = AddRow();
  TestRow* other = AddRow();
  // A row cannot refer to itself, and null is already the current reference, so neither call
  // counts as a change.
  row->SetReference(row);
  row->SetReference(nullptr);
  EXPECT_EQ(Table.Modified, 0);
  row->SetReference(other);
  EXPECT_EQ(row->Ref, other);
  EXPECT_EQ(Table.Modified, 1);
  row->SetReference(other);
  EXPECT_EQ(Table.Modified, 1);
}

TEST_F(DBItemTest, StreamFormExactBytesAndRoundTrip) {
  TestRow row;
  row.SetID(QStringLiteral("ab"));
  row.SetState(TkvDBItem::isReadOnly, true);
  const QByteArray bytes = Saved(&row);
  // The record starts with the tag, an 8-byte double with the low byte first. It ends with the id:
  // 02000000 is its length in characters, and 61006200 is "ab" at two bytes per character.
  EXPECT_EQ(bytes, QByteArray::fromHex("0000607FF95FE541" "01" "03000000" "02000000" "61006200"));
  TestRow back;
  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  back.LoadFromStream(&in);
  EXPECT_EQ(back.GetID(), QStringLiteral("ab"));
  EXPECT_TRUE(back.HasState(TkvDBItem::isReadOnly));
  EXPECT_EQ(Saved(&back), bytes);
}

TEST_F(DBItemTest, StreamRejectsDamagedRecords) {
  // Builds a record whose remainder is well formed, so that the tag alone decides whether it is
  // accepted.
  auto tagged = [](double tag) {
    QByteArray b(reinterpret_cast<const char*>(&tag), 8);
    return b + QByteArray::fromHex("00" "03000000" "00000000");
  };
  // The first tag is one less than the valid 2868890619. NaN and 1e300 fit no integer type, and
  // converting them would be undefined, so they must be refused before any conversion. The last
  // record has 7 of the 8 tag bytes.
  struct Case {
    QByteArray data;
    const char* message;
  } cases[] = {
      {tagged(2868890618.0), "Ошибочные данные элемента."},
      {tagged(std::numeric_limits<double>::quiet_NaN()), "Ошибочные данные элемента."},
      {tagged(1e300), "Ошибочные данные элемента."},
      {QByteArray::fromHex("0000607FF95FE541" "00" "04000000" "00000000"), "Ошибка чтения данных"},
      {QByteArray::fromHex("0000607FF95FE5"), "Ошибка чтения данных"},
  };
  for (const Case& c : cases) {
    TestRow row;
    row.SetID(QStringLiteral("keep"));
    QBuffer in;
    in.setData(c.data);
    in.open(QIODevice::ReadOnly);
    try {
      row.LoadFromStream(&in);
      ADD_FAILURE() << c.data.toHex().constData();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message)) << c.data.toHex().constData();
    }
  }
  // A tag with a fraction truncates to the tag.
  TestRow row;
  QBuffer in;
  in.setData(tagged(2868890619.5));
  in.open(QIODevice::ReadOnly);
  EXPECT_NO_THROW(row.LoadFromStream(&in));
}

TEST_F(DBItemTest, TableMembershipHistoryAndEditing) {
  dbitem_test::FakeTable other;
  other.Active = false;
  TkvEditHistory history;
  other.History = &history;
  TestRow* row = AddRow();
  EXPECT_EQ(row->GetTable(), &Table);
  EXPECT_EQ(row->GetHistory(), nullptr);  // the table has none
  // The move opens the inactive target table and takes the row out of the old collection, so the
  // row is never counted in both.
  row->SetTable(&other);
  EXPECT_EQ(other.Opens, 1);
  EXPECT_EQ(row->GetTable(), &other);
  EXPECT_EQ(Table.Items.Count(), 0);
  EXPECT_EQ(other.Items.Count(), 1);
  EXPECT_EQ(row->GetHistory(), &history);
  row->SetState(TkvDBItem::isAdding, true);
  EXPECT_EQ(row->GetHistory(), nullptr);
  row->SetState(TkvDBItem::isAdding, false);
  EXPECT_TRUE(row->CanEdit());
  other.ReadOnly = true;
  EXPECT_FALSE(row->CanEdit());
  other.ReadOnly = false;
  row->SetState(TkvDBItem::isReadOnly, true);
  EXPECT_FALSE(row->CanEdit());
  // No undo while a row is still being built.
  auto* building = new TestRow(&other.Items);
  EXPECT_EQ(building->GetHistory(), nullptr);
  building->AfterConstruction();
  EXPECT_EQ(building->GetHistory(), &history);
  // Deleting a row also removes it from its collection, which is why the count is 0 once the other
  // row has left too.
  delete building;
  // Leaving the table does not destroy the row. It now belongs to the test, which has to delete
  // it.
  row->SetTable(nullptr);
  EXPECT_EQ(other.Items.Count(), 0);
  EXPECT_EQ(row->GetTable(), nullptr);
  delete row;
}

TEST_F(DBItemTest, DestroyedRowLeavesTableSilently) {
  TestRow* row = AddRow();
  row->BeginUpdate();
  row->SetValue(1);
  // The update bracket is still open here with one change pending.
  delete row;  // pending change is not delivered from a dying row
  EXPECT_EQ(Table.Items.Count(), 0);
  EXPECT_EQ(Table.Modified, 0);
  EXPECT_EQ(Table.Changed, 0);
}
