/*
 * Holds the six fixed kinds of path section and answers questions about them by row, code or key.
 * PlotTypeList owns the records; the rows of T_kv_PlotTypeTable only point into it, and
 * LoadFromQuery makes one row per record without reading a query. The free functions go through a
 * row's record and accept a missing row, so a lookup that finds nothing can be passed straight on
 * to them.
 */
#include "calc/kv_cat_plottypes.h"

#include "db/kv_dbcollection.h"
#include "platform/sysutils.h"

namespace kv_cat_plottypes_impl {

const QString UnknownKey = QStringLiteral("Неизвестный тип участка '%s'");

QPointer<T_kv_PlotTypeTable> Instance;

const PlotTypeRec* RecOf(const T_kv_PlotType* row) { return row ? row->Rec() : nullptr; }

}  // namespace kv_cat_plottypes_impl

// Rows keep plain pointers to these records, so the array must stay alive and in place for the
// whole run; a static local gives that. Each code equals its position, and CanUsePlotType of the
// mobility groups switches on the same numbers.
const std::array<PlotTypeRec, 6>& PlotTypeList() {
  // made on first use: no order of static initialisation to depend on
  static const std::array<PlotTypeRec, 6> list = {{
      {0, QStringLiteral("PTP_HORIZONTAL"), QStringLiteral("Горизонтальный путь"), true, true},
      {1, QStringLiteral("PTP_EMBRASURE"), QStringLiteral("Проем"), false, false},
      {2, QStringLiteral("PTP_LADDER_DOWN"), QStringLiteral("Лестница вниз"), true, true},
      {3, QStringLiteral("PTP_LADDER_UP"), QStringLiteral("Лестница вверх"), true, true},
      {4, QStringLiteral("PTP_RAMP_UP"), QStringLiteral("Пандус вверх"), true, true},
      {5, QStringLiteral("PTP_RAMP_DOWN"), QStringLiteral("Пандус вниз"), true, true},
  }};
  return list;
}

// ---------------------------------------------------------------- one kind

T_kv_PlotType::T_kv_PlotType(TCollection* collection) : TkvDBItem(collection) {}

void T_kv_PlotType::SetRec(const PlotTypeRec* rec) {
  FRec = rec;
  // The text id follows the record, so a row without a kind has an empty id and the row for stairs
  // up has "3".
  SetID(rec ? QString::number(rec->Code) : QString());
}

QString T_kv_PlotType::GetName() const { return FRec ? FRec->Caption : QString(); }

void T_kv_PlotType::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_PlotType*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  // Both rows then share one record; going through SetRec keeps the text id in step with it.
  SetRec(other->FRec);
}

// ---------------------------------------------------------------- the table

T_kv_PlotTypeTable::T_kv_PlotTypeTable(QObject* owner)
    : TkvTable(owner, DefaultOptions | (1u << toVirtual), &kvMakeDBItem<T_kv_PlotType>) {
  // The rows are loaded during construction, when virtual calls reach this class's LoadFromQuery
  // and not an override in a derived class.
  Open(false);
}

void T_kv_PlotTypeTable::AfterConstruction() {
  // filled by the constructor; a working copy is emptied for the rows it copies
  if (!IsActive() || HasOption(toCopyTable))
    TkvTable::AfterConstruction();
}

void T_kv_PlotTypeTable::LoadFromQuery(TkvQuery*) {
  // A working copy receives its rows from the table it copies; filling it here as well would give
  // each kind twice.
  if (HasOption(toCopyTable))
    return;
  // EndUpdate must match BeginUpdate on both paths, so a failure while adding rows closes the
  // update before it is passed on.
  BeginUpdate();
  try {
    for (const PlotTypeRec& rec : PlotTypeList())
      static_cast<T_kv_PlotType*>(AddItem(false, nullptr))->SetRec(&rec);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

T_kv_PlotTypeTable* GetPlotTypes() {
  using namespace kv_cat_plottypes_impl;
  return KvApplicationTable(Instance, [] { return new T_kv_PlotTypeTable(); });
}

// ---------------------------------------------------------------- free functions

int32_t GetPlotTypeCode(const T_kv_PlotType* row) {
  const PlotTypeRec* rec = kv_cat_plottypes_impl::RecOf(row);
  // Code -1 sets "no kind" apart from code 0, which is a real kind, the horizontal path.
  return rec ? rec->Code : kvPlotTypeNone;
}

QString GetPlotTypeKey(const T_kv_PlotType* row) {
  const PlotTypeRec* rec = kv_cat_plottypes_impl::RecOf(row);
  return rec ? rec->Key : QString();
}

bool PlotTypeHoldsPeople(const T_kv_PlotType* row) {
  const PlotTypeRec* rec = kv_cat_plottypes_impl::RecOf(row);
  return rec && rec->HoldsPeople;
}

bool PlotTypeHasLength(const T_kv_PlotType* row) {
  const PlotTypeRec* rec = kv_cat_plottypes_impl::RecOf(row);
  return rec && rec->HasLength;
}

bool IsDoorwayPlotType(const T_kv_PlotType* row) { return GetPlotTypeCode(row) == kvPlotTypeDoorway; }

T_kv_PlotType* FindPlotType(const T_kv_PlotTypeTable* table, int32_t code) {
  if (!table)
    return nullptr;
  for (int i = 0; i < table->GetCount(); ++i) {
    T_kv_PlotType* row = table->GetItem(i);
    if (row->Rec() && row->Rec()->Code == code)
      return row;
  }
  return nullptr;
}

int32_t PlotTypeCodeFromKey(const T_kv_PlotTypeTable* table, const QString& key) {
  // An empty key means the horizontal path, code 0, and needs no table. With a null table the loop
  // is skipped, so any other key raises.
  if (key.isEmpty())
    return 0;
  for (int i = 0; table && i < table->GetCount(); ++i) {
    const PlotTypeRec* rec = table->GetItem(i)->Rec();
    if (rec && rec->Key.compare(key, Qt::CaseInsensitive) == 0)
      return rec->Code;
  }
  throw Exception(Format(kv_cat_plottypes_impl::UnknownKey, {key}));
}

QString PlotTypeKeyFromCode(const T_kv_PlotTypeTable* table, const kvInt& code) {
  // A null code reads 0 and gives "PTP_HORIZONTAL". For code 9 the lookup returns no row, and
  // GetPlotTypeKey turns that into an empty key.
  return GetPlotTypeKey(FindPlotType(table, code.Value()));
}

QString PlotTypeCaptionFromCode(const T_kv_PlotTypeTable* table, const kvInt& code) {
  const T_kv_PlotType* row = FindPlotType(table, code.Value());
  return row ? row->GetName() : QString();
}

bool PlotTypeHasLengthByCode(const T_kv_PlotTypeTable* table, const kvInt& code) {
  return PlotTypeHasLength(FindPlotType(table, code.Value()));
}

bool IsStairsPlotType(int32_t code) { return code == 2 || code == 3; }

// Covers the two stairs codes and also 4 and 5, the ramps. It tests the number alone, so new kinds
// need codes that respect this range.
bool IsSlopedPlotType(int32_t code) { return code >= 2 && code <= 5; }
