#pragma once
// Two small bases of the evacuation models: people of one owner named by their place in
// the list (TkvPeople in a TkvPeopleTable), and plots whose number and name follow each
// other and stay unique in their table (TkvEtePlot in a TkvEtePlotTable). Main thread.

#include "core/kv_nullable.h"
#include "db/kv_dbcollection.h"
#include "db/kv_table.h"
#include "graphics/objects/db/kv_dbgraphic.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TkvPeopleTable;
class TkvEtePlot;
class TkvEtePlotTable;

class TkvPeople : public TkvDBItem {
public:
  explicit TkvPeople(TCollection* collection = nullptr);

  // Numbered and named by the table (InitItem) when the person is in a people table.
  void InitNew() override;
  // A name typed by the user switches automatic naming off (not while loading).
  void SetName(const QString& name) override;
  QString GetName() const override { return FName; }
  // The other person's name, automatic flag and number.
  void DoAssign(TkvDBItem* source) override;
  virtual bool IsAutoName() const { return FAutoName; }

  bool GetAutoName() const { return FAutoName; }
  int GetNumber() const { return FNumber; }
  TkvPeopleTable* GetPeopleTable() const;

protected:
  QString FName;
  bool FAutoName = true;
  int FNumber = -1;

  friend class TkvPeopleTable;
};

// The object as a TkvPeople, or the class-check error.
TkvPeople* CheckIsPeople(TCollectionItem* object);

class TkvPeopleTable : public TkvTable {
  Q_OBJECT
public:
  // Memory-only; make it with TkvTable::Create so that it opens itself.
  Q_INVOKABLE explicit TkvPeopleTable(QObject* owner = nullptr);
  TkvPeopleTable(QObject* owner, TkvDBItemClass itemClass);

  const QString& NamePrefix() const { return FNamePrefix; }
  const QString& GroupName() const { return FGroupName; }
  // Renumbers everybody and refreshes the automatic names.
  void SetGroupName(const QString& name);
  // From position `from` on, `except` skipped: numbers by position, automatic names anew.
  void Renumber(int from, TkvPeople* except);
  TkvPeople* GetPeople(int index) const;

  // [prefix + " "] [group + " "] (Number + 1)
  virtual void MakeName(TkvPeople* person, QString& name) const;
  // The new person is the last one: numbered by its place and named automatically.
  virtual void InitItem(TkvPeople* person);

protected:
  void SetNamePrefix(const QString& prefix) { FNamePrefix = prefix; }

private:
  QString FNamePrefix;
  QString FGroupName;
};

// A link between two numbered plots; no code of these bases fills the lists.
class TkvEteLink {
public:
  TkvEtePlot* From = nullptr;
  TkvEtePlot* To = nullptr;
};
using TkvEteLinkList = std::vector<std::unique_ptr<TkvEteLink>>;

// "Участок с номером %d уже существует."
extern const char* const KvEtePlotNumberExists;
// "Участок с именем '%s' уже существует."
extern const char* const KvEtePlotNameExists;
// "Элемент должен наследоваться от "
extern const char* const KvEtePlotWrongItemClass;

class TkvEtePlot : public TkvDBGItem {
public:
  // NameState values.
  enum : uint8_t { nsOwnName = 0, nsDefaultName = 1, nsUnknown = 255 };

  explicit TkvEtePlot(TCollection* collection = nullptr);
  ~TkvEtePlot() override;

  // Takes the next number of its table and the default name for it.
  void InitNew() override;
  // Refuses a name any plot of the table has, this one included (letter case aside).
  void SetName(const QString& name) override;
  QString GetName() const override { return FName; }
  QString GetDisplayName() const override { return FName.isEmpty() ? TkvDBGItem::GetDisplayName() : FName; }
  // The decimal n for n >= 1; out stays as it is below.
  virtual void GetDefaultName(int n, QString& out) const;
  QString DefaultName(int n) const;

  // Derived from the name (0 when it is no integer) while no number is set.
  int GetNumber() const;
  // Refuses a number another plot of the table has; a default name follows the number.
  void SetNumber(int n);
  // Decided from the name and number when not yet known.
  bool IsDefaultName() const;
  uint8_t GetNameState() const { return FNameState; }
  const kvInt& GetType() const { return FType; }
  void SetType(const kvInt& value);
  TkvEtePlotTable* GetPlotTable() const;

  TkvEteLinkList& InLinks() { return FInLinks; }
  TkvEteLinkList& OutLinks() { return FOutLinks; }

protected:
  QString FName;
  mutable uint8_t FNameState = nsUnknown;
  mutable int FNumber = -1;
  kvInt FType;

private:
  friend class TkvEtePlotTable;
  TkvEteLinkList FInLinks;
  TkvEteLinkList FOutLinks;
};

class TkvEtePlotTable : public TkvTable {
  Q_OBJECT
public:
  // Memory-only; make it with TkvTable::Create so that it opens itself.
  Q_INVOKABLE explicit TkvEtePlotTable(QObject* owner = nullptr);
  TkvEtePlotTable(QObject* owner, TkvDBItemClass itemClass);

  int MaxNumber() const { return FMaxNumber; }
  // Decided once: the item class must derive from TkvEtePlot.
  void CheckItemClass();
  // MaxNumber is found once (the highest number of the other plots), then only advances.
  void AssignNumber(TkvEtePlot* plot);
  // A plot discarded while it was still being drawn never was the user's: its number, when
  // the last handed out and now held by no plot, is handed out again. Plots deleted later
  // keep theirs used.
  void ReturnNumber(int number);
  TkvEtePlot* FindByNumber(int n);
  TkvEtePlot* GetPlot(int index) const { return dynamic_cast<TkvEtePlot*>(GetItem(index)); }

private:
  int FMaxNumber = -1;
  uint8_t FItemClassChecked = 255;
};
