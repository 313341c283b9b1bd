/*
 * Lets room and opening tables be exercised without building a whole drawing. The host owns both
 * tables and passes itself to them; through its overrides it answers with the room table and two
 * state flags that a test can flip between calls. A row written into the data set can be read back
 * with chosen columns hidden, as if they were absent. The link gathers changed rows and message
 * codes in the order they arrive, and a test counts them afterwards.
 */
#pragma once
// A drawing stand-in with a room table and an opening table, rows kept in memory, and a
// link that records what the tables tell their views.

#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_tablelink.h"
#include "kv_politems_testutil.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polrooms.h"

#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace kvpoltest {

class TRoomsHost final : public TMapHost, public IkvPolRoomsHost {
public:
  TRoomsHost()
      : Rooms(TkvTable::Create<TkvPolRoomTable>(this, QStringLiteral("sh_test"))),
        Openings(TkvTable::Create<TkvPolEmbrasureTable>(this, QStringLiteral("sh_test"))) {}

  TkvPolRoomTable* GetRoomTable() override { return Rooms.get(); }
  bool IsLoadLocked() override { return LoadLocked; }
  bool IsClearing() override { return Clearing; }

  TkvPolRoom* AddRoom(const std::vector<TPoint3>& outline, double height = 3) {
    auto* room = static_cast<TkvPolRoom*>(Rooms->AddItem());
    room->SetOutline(outline, 1);
    room->SetHeight(height);
    return room;
  }
  TkvPolEmbrasure* AddOpening(const std::vector<TPoint3>& outline) {
    auto* opening = static_cast<TkvPolEmbrasure*>(Openings->AddItem());
    opening->SetOutline(outline, 1);
    return opening;
  }
  void Delete(TkvTable* table, TkvDBItem* row) { table->DeleteItemEx(row, TkvTable::dmFree, true, TkvTable::cmNoAsk); }

  // The flags stand before the tables because members are initialised in declaration order: both
  // already read false while the tables are being created with this host.
  bool LoadLocked = false;
  bool Clearing = false;
  std::unique_ptr<TkvPolRoomTable> Rooms;
  std::unique_ptr<TkvPolEmbrasureTable> Openings;
};

// A row in memory: what WriteFields puts in, ReadFields reads back; hidden columns are
// missing for the readers with defaults.
class TRowData : public TkvDataSet {
public:
  TkvDBFields* CreateFields() override { return new TkvDBFields(this); }
  void FetchRecord() override {}
  bool FieldExists(const QString& name) override { return !Hidden.contains(name) && TkvDataSet::FieldExists(name); }
  QString GetStringDef(const QString& name, const QString& def) override {
    return Hidden.contains(name) ? def : TkvDataSet::GetStringDef(name, def);
  }
  kvDouble GetDoubleDef(const QString& name, const kvDouble& def) override {
    return Hidden.contains(name) ? def : TkvDataSet::GetDoubleDef(name, def);
  }
  // Goes through the fields themselves, so hidden columns are listed too.
  QStringList Names() const {
    QStringList names;
    for (int i = 0; i < Fields()->Count(); ++i) names << Fields()->Fields(i)->Name();
    return names;
  }

  // Affects FieldExists and the two readers with defaults overridden here; the stored value stays,
  // and taking the name out brings it back.
  QSet<QString> Hidden;
};

// What a table tells its views.
class TRecordingLink : public IkvTableLink {
public:
  // FTable is not set here but only through SetLinkedTable, so the destructor unlinks only while a
  // table is set.
  explicit TRecordingLink(TkvTable* table) { table->AddLink(this); }
  ~TRecordingLink() override {
    if (FTable) FTable->RemoveLink(this);
  }
  TkvTable* LinkedTable() const override { return FTable; }
  void SetLinkedTable(TkvTable* table) override { FTable = table; }
  void Notify(int kind, TkvDBItem* item, int) override {
    if (kind == lnkChanged) Changed.push_back(item);
  }
  void Fill() override {}
  void Refresh() override {}
  void TableClosed() override {}
  void TableChanged() override {}
  void UpdateState() override {}
  void BeforeRefresh() override {}
  void AfterRefresh() override {}
  void DropCurrent() override {}
  void ClientNotification(TkvClientMessage& message) override { Notices.push_back(message.Code); }

  // Compares addresses without touching the rows. Repeats count: two lnkChanged notifications for
  // one row give 2, other kinds add nothing.
  int ChangesOf(TkvDBItem* item) const { return int(std::count(Changed.begin(), Changed.end(), item)); }
  int NoticesOf(int code) const { return int(std::count(Notices.begin(), Notices.end(), code)); }

  std::vector<TkvDBItem*> Changed;
  std::vector<int> Notices;

private:
  TkvTable* FTable = nullptr;
};

}  // namespace kvpoltest
