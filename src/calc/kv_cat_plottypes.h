#pragma once
// The fixed list of path-section kinds that escape routes are built from, with the code
// the models store, the key the individual-flow model writes to the database and the
// caption users see, offered as a memory-only table so that combo boxes and grids can
// bind to it. Its one instance belongs to the application object.

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>

#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"

struct PlotTypeRec {
  int32_t Code;
  QString Key;
  QString Caption;
  bool HoldsPeople;  // the section carries people of its own
  bool HasLength;    // a doorway has none and stores 0
};

// The six kinds in table order (codes 0 to 5).
const std::array<PlotTypeRec, 6>& PlotTypeList();

// The code no kind has: "no type".
constexpr int32_t kvPlotTypeNone = -1;
constexpr int32_t kvPlotTypeDoorway = 1;

class T_kv_PlotType : public TkvDBItem {
public:
  explicit T_kv_PlotType(TCollection* collection = nullptr);

  const PlotTypeRec* Rec() const { return FRec; }
  // Points the row at its kind; the text id becomes the code.
  void SetRec(const PlotTypeRec* rec);

  // The caption; empty without a kind.
  QString GetName() const override;
  QString GetDisplayName() const override { return GetName(); }
  void DoAssign(TkvDBItem* source) override;

private:
  const PlotTypeRec* FRec = nullptr;  // static data, not owned
};

class T_kv_PlotTypeTable : public TkvTable {
  Q_OBJECT
public:
  // Holds its six rows as soon as it is made.
  Q_INVOKABLE explicit T_kv_PlotTypeTable(QObject* owner = nullptr);

  T_kv_PlotType* GetItem(int index) const { return static_cast<T_kv_PlotType*>(TkvTable::GetItem(index)); }
  void AfterConstruction() override;

protected:
  // No query is read: one row per kind of PlotTypeList.
  void LoadFromQuery(TkvQuery* query) override;
};

// The application-wide instance, made on first use.
T_kv_PlotTypeTable* GetPlotTypes();

// A catalogue table of the application object: made (through make) and handed to the
// application on the first call, so that it is freed with the application, before the
// services made earlier (the main connection). A new application gets a new table.
// Made and looked up on the main thread, where the application's services live; a
// worker may then load it.
template <class T, class Make>
T* KvApplicationTable(QPointer<T>& slot, Make make) {
  T* table = nullptr;
  RunInMainThread([&] {
    if (!slot)
      slot = KvApplication()->Adopt(make());
    table = slot.data();
  });
  return table;
}

// A row without a kind (or none) has code -1, an empty key and neither property.
int32_t GetPlotTypeCode(const T_kv_PlotType* row);
QString GetPlotTypeKey(const T_kv_PlotType* row);
bool PlotTypeHoldsPeople(const T_kv_PlotType* row);
bool PlotTypeHasLength(const T_kv_PlotType* row);
bool IsDoorwayPlotType(const T_kv_PlotType* row);

// Lookups over a table's rows (none finds nothing); a null code reads 0.
T_kv_PlotType* FindPlotType(const T_kv_PlotTypeTable* table, int32_t code);
// The empty key gives 0; a key no kind has (compared ignoring case) raises
// "Неизвестный тип участка '%s'".
int32_t PlotTypeCodeFromKey(const T_kv_PlotTypeTable* table, const QString& key);
// Empty text or false when no kind has the code.
QString PlotTypeKeyFromCode(const T_kv_PlotTypeTable* table, const kvInt& code);
QString PlotTypeCaptionFromCode(const T_kv_PlotTypeTable* table, const kvInt& code);
bool PlotTypeHasLengthByCode(const T_kv_PlotTypeTable* table, const kvInt& code);

// Stairs down or up (2, 3).
bool IsStairsPlotType(int32_t code);
// Stairs or ramps (2 to 5).
bool IsSlopedPlotType(int32_t code);
