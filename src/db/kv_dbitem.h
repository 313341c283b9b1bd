#pragma once
// One row object: a catalogue entry, a model record, a user, a file. Descendants add
// their fields and override the hooks; the base keeps the identity, the state bits,
// the load and update brackets that hold change notifications back, the path of those
// notifications to the owning table, and the stream form of the identity.
//
// Rows are made through their collection (or by a table) and are owned by it. Whoever
// makes a row calls AfterConstruction once the row is fully built: until then the row
// counts as constructing and records no undo.

#include <QString>

#include <cstdint>
#include <functional>

#include "platform/collection.h"

class QIODevice;
class TkvDataSet;
class TkvDBFields;
class TkvHistoryItem;
class TkvEditHistory;
class IkvDBItemTable;

class TkvDBItem : public TCollectionItem {
public:
  // State bits; 12 and 13 are free for descendants.
  enum : int {
    isConstructing = 0,
    isNew = 1,             // never stored in the database
    isAutoID = 2,          // GetID makes a GUID for an empty id
    isAdding = 3,          // inside the table's add
    isDeleting = 4,
    isDeleted = 5,
    isLoading = 6,
    isReadOnly = 7,
    isNotifyPending = 8,   // a change notification waits for the brackets to close
    isChangePending = 9,   // a DoChanged waits for the last EndUpdate
    isModified = 10,       // changed since loaded or written
    isCopy = 11,           // a working copy
    isDiscardOnDelete = 14,
    isDestroying = 15,
  };
  // Opens every row record of a table stream.
  static constexpr uint32_t StreamTag = 0xAAFFCBFBu;
  // History record kinds of CreateHistoryItem.
  enum : int { hkAdd = 0, hkEdit = 1, hkDelete = 2 };

  explicit TkvDBItem(TCollection* collection = nullptr);
  ~TkvDBItem() override;

  // Ends construction (clears isConstructing). Descendants that override it call the base.
  virtual void AfterConstruction();

  // ---- hooks and overridable operations ----
  // The undo record of this row for the history; none in the base.
  virtual TkvHistoryItem* CreateHistoryItem(TkvEditHistory* history, int kind);
  virtual void MarkModified();
  virtual void RestoreFrom(TkvDBItem* source);  // CopyFrom's copy
  virtual void DoAssign(TkvDBItem* source);     // raises in the base: classes that copy override it
  virtual void UndoFrom(TkvDBItem* source);     // UpdateFrom's copy
  virtual void DoDeleting() {}
  virtual void InitNew() {}
  virtual void ReadFields(TkvDataSet* dataSet);
  virtual void DoSetReference(TkvDBItem* item) {}
  virtual void TableChanged() {}
  virtual void DoItemChanged() {}
  virtual void UpdateStateChanged(bool entering) {}
  virtual void LoadStateChanged(bool entering) {}
  virtual void SetName(const QString& name) {}
  virtual QString GetID();
  virtual int GetIntValue() const { return -1; }
  virtual QString GetName() const { return QString(); }
  virtual bool UsesSource() const { return false; }
  virtual TkvDBItem* GetReference() const { return nullptr; }
  virtual void SetID(const QString& id);
  virtual void SetIntValue(int value) {}
  virtual bool CanSave() const { return true; }
  // The one place a change of the row's data is signalled.
  virtual void DoChanged();
  // BeginUpdate, DoAssign, EndUpdate.
  virtual void AssignItem(TkvDBItem* source);
  virtual void ClearID();
  // Writes the row's values by field name; the base writes none, not even the id.
  virtual void WriteFields(TkvDBFields* fields) {}
  // Tag, read-only flag, id; descendants call the base first and append their fields.
  virtual void SaveToStream(QIODevice* stream);
  virtual void LoadFromDataSet(TkvDataSet* dataSet);
  virtual void LoadFromStream(QIODevice* stream);

  QString GetDisplayName() const override;

  // ---- table ----
  IkvDBItemTable* GetTable() const;
  // Opens an inactive table first; none takes the row out of its table.
  void SetTable(IkvDBItemTable* table);
  // Moves the row to another collection; TableChanged follows a real move.
  void SetCollection(TCollection* collection) override;
  TkvEditHistory* GetHistory() const;
  bool CanEdit() const;

  // Copies another row through AssignItem; raises the class-test error for a
  // destination that is not a row.
  void AssignTo(TCollectionItem* dest);

  // ---- state ----
  void SetState(int bit, bool on);
  bool HasState(int bit) const;
  uint16_t State() const { return FState; }
  bool IsUpdating() const { return FUpdateLevel > 0; }
  bool IsLoading() const { return HasState(isLoading); }
  uint8_t LoadLevel() const { return FLoadLevel; }
  uint8_t UpdateLevel() const { return FUpdateLevel; }
  uint32_t GetIDHash();
  TkvDBItem* Master() const { return FMaster; }
  void SetMaster(TkvDBItem* master) { FMaster = master; }
  // Orders the row's last effective change among all rows' changes (0: never changed).
  uint64_t ChangeTick() const { return FChangeTick; }
  bool PendingDelete() const { return FPendingDelete; }
  void SetPendingDelete(bool value) { FPendingDelete = value; }

  void BeginLoad();
  void EndLoad();
  // Runs `load` inside a load bracket that closes also when it raises.
  void InLoad(const std::function<void()>& load);
  void BeginUpdate();
  void EndUpdate();
  void NotifyChanged(bool notifyTable);
  void Changed() { NotifyChanged(true); }

  void LoadFrom(TkvDataSet* dataSet);
  void LoadFromXML(TkvDataSet* dataSet);
  bool Post();
  // In a table the table deletes it; in none the row is freed here. False when freed here.
  bool Delete(bool confirm);
  void CopyFrom(TkvDBItem* master);
  void UpdateFrom(TkvDBItem* copy);
  void SetReference(TkvDBItem* item);

  // A fresh value of the process-wide change counter.
  static uint64_t NextChangeTick();

private:
  uint16_t FState = 0;
  TkvDBItem* FMaster = nullptr;
  uint8_t FLoadLevel = 0;
  uint64_t FChangeTick = 0;
  uint8_t FUpdateLevel = 0;
  uint32_t FIDHash = 0;
  bool FPendingDelete = false;
  QString FItemID;
};
