/*
 * Turns values of graphic objects into text and choice lists for editing, and writes the edits
 * back. A property reads its value through a callback, a weakly held point or a weakly held
 * graphic object, and formats it as a rounded number or as the caption of a record in a choice
 * table. Edits run the other way: text or a list index is resolved to a number or record, which
 * goes to the setter. Number and choice properties share their text handling in a base class,
 * while derived classes override the accessors underneath it. Both directions check IsDetached
 * first, because a callback may be bound to an object that has since been freed.
 */
#include "graphics/engine/kv_stdprops.h"

#include "graphics/engine/kv_gformat.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_propinfo.h"

#include <charconv>
#include <cmath>

namespace {

// Half away from zero to a multiple of 10^digits; a power of ten divides exactly where
// its reciprocal would not.
double StdPropRound(double x, int digits) {
  // With digits 0 the value is returned untouched, not rounded to a whole number. The limit of 300
  // keeps the power below the largest double, about 1.8e308, so factor stays finite.
  if (digits == 0 || !std::isfinite(x) || std::abs(digits) > 300) return x;
  const double factor = std::pow(10.0, std::abs(digits));
  if (digits < 0) {
    // For digits -4 the factor is 10000: 1.23456 scales to 12345.6, rounds to 12346 and divides
    // back to 1.2346. A huge x can overflow in the multiplication; it is then returned as it came,
    // since infinity divided by the factor would stay infinite.
    const double scaled = x * factor;
    return std::isfinite(scaled) ? std::round(scaled) / factor : x;
  }
  // For digits 2 the factor is 100: 1250 becomes 12.5, rounds to 13 and returns as 1300.
  return std::round(x / factor) * factor;
}

// The shortest decimal that reads back as the same single, in the engine's format:
// 0.3f shows "0.3", not the 15 digits of its widened double.
QString StdPropFloatText(float value) {
  if (!std::isfinite(value)) return KvgFloatToStr(value);
  char buffer[64];
  // Called with a float, to_chars picks the shortest digits that identify that single; a double
  // argument would bring back the long widened form. It writes no closing zero, so written.ptr is
  // what marks the end for from_chars.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  double shortest = value;
  std::from_chars(buffer, written.ptr, shortest);
  return KvgFloatToStr(shortest);
}

// Calling an empty std::function throws, so a property created without a setter ignores writes
// here instead.
template <class F, class... A>
void StdPropCall(const F& callback, A&&... args) {
  if (callback) callback(std::forward<A>(args)...);
}

// Captions are UTF-8 literals with Cyrillic letters, so the source must stay in UTF-8 for them to
// display and match.
TkvPropRec StdPropRec(const char* caption, const TkvPropValue& value) {
  return TkvPropRec{QString::fromUtf8(caption), value, 0};
}

}  // namespace

// --- Tables

const TkvPropRec* KvgBoolRecords() {
  // Built on the first call and kept until the program ends, so callers may hold pointers to its
  // records. The empty {} record closes the table; without it RecCount and FindRecByCaption would
  // run past the end. The tables below follow the same pattern.
  static const TkvPropRec table[] = {
      StdPropRec("Нет", TkvPropValue::FromBool(false)),
      StdPropRec("Да", TkvPropValue::FromBool(true)),
      {},
  };
  return table;
}

// Order matters beyond display: lookups with firstByDefault fall back to record 0, here black.
// TkvPropertyColor avoids that for a colour missing from the table by putting an extra record in
// front.
const TkvPropRec* KvgColorRecords() {
  static const TkvPropRec table[] = {
      StdPropRec("Чёрный", TkvPropValue::FromColor(0x000000)),
      StdPropRec("Светло серый", TkvPropValue::FromColor(0xC0C0C0)),
      StdPropRec("Серый", TkvPropValue::FromColor(0x808080)),
      StdPropRec("Красный", TkvPropValue::FromColor(0x0000FF)),
      StdPropRec("Бардовый", TkvPropValue::FromColor(0x000080)),
      StdPropRec("Пурпурный", TkvPropValue::FromColor(0x800080)),
      StdPropRec("Светло зелёный", TkvPropValue::FromColor(0x00FF00)),
      StdPropRec("Зелёный", TkvPropValue::FromColor(0x008000)),
      StdPropRec("Оливковый", TkvPropValue::FromColor(0x008080)),
      StdPropRec("Голубой", TkvPropValue::FromColor(0xFFFF00)),
      StdPropRec("Синий", TkvPropValue::FromColor(0xFF0000)),
      StdPropRec("Тёмно синий", TkvPropValue::FromColor(0x800000)),
      StdPropRec("Жёлтый", TkvPropValue::FromColor(0x00FFFF)),
      StdPropRec("Белый", TkvPropValue::FromColor(0xFFFFFF)),
      {},
  };
  return table;
}

// Record 0 is also the fallback, so a print style other than 0 or -1 is shown as "По цвету".
const TkvPropRec* KvgPrintStyleRecords() {
  static const TkvPropRec table[] = {
      StdPropRec("По цвету", TkvPropValue::FromInt(0)),
      StdPropRec("Не печатать", TkvPropValue::FromInt(-1)),
      {},
  };
  return table;
}

// Values are compared by their bytes, so the literals must stay singles: 0.05f matches a stored
// single 0.05f, but a neighbouring single does not. A weight such as 0.07 has no record and is
// shown with the first caption, "0.00 мм".
const TkvPropRec* KvgLineWeightRecords() {
  static const TkvPropRec table[] = {
      StdPropRec("0.00 мм", TkvPropValue::FromFloat(0.00f)), StdPropRec("0.05 мм", TkvPropValue::FromFloat(0.05f)),
      StdPropRec("0.09 мм", TkvPropValue::FromFloat(0.09f)), StdPropRec("0.13 мм", TkvPropValue::FromFloat(0.13f)),
      StdPropRec("0.15 мм", TkvPropValue::FromFloat(0.15f)), StdPropRec("0.18 мм", TkvPropValue::FromFloat(0.18f)),
      StdPropRec("0.20 мм", TkvPropValue::FromFloat(0.20f)), StdPropRec("0.25 мм", TkvPropValue::FromFloat(0.25f)),
      StdPropRec("0.30 мм", TkvPropValue::FromFloat(0.30f)), StdPropRec("0.35 мм", TkvPropValue::FromFloat(0.35f)),
      StdPropRec("0.40 мм", TkvPropValue::FromFloat(0.40f)), StdPropRec("0.50 мм", TkvPropValue::FromFloat(0.50f)),
      StdPropRec("0.53 мм", TkvPropValue::FromFloat(0.53f)), StdPropRec("0.60 мм", TkvPropValue::FromFloat(0.60f)),
      StdPropRec("0.70 мм", TkvPropValue::FromFloat(0.70f)), StdPropRec("0.80 мм", TkvPropValue::FromFloat(0.80f)),
      StdPropRec("0.90 мм", TkvPropValue::FromFloat(0.90f)), StdPropRec("1.00 мм", TkvPropValue::FromFloat(1.00f)),
      StdPropRec("1.06 мм", TkvPropValue::FromFloat(1.06f)), StdPropRec("1.20 мм", TkvPropValue::FromFloat(1.20f)),
      StdPropRec("1.40 мм", TkvPropValue::FromFloat(1.40f)), StdPropRec("1.58 мм", TkvPropValue::FromFloat(1.58f)),
      StdPropRec("2.00 мм", TkvPropValue::FromFloat(2.00f)), StdPropRec("2.11 мм", TkvPropValue::FromFloat(2.11f)),
      {},
  };
  return table;
}

const TkvPropRec* KvgTextAlignmentRecords() {
  static const TkvPropRec table[] = {
      StdPropRec("Слева", TkvPropValue::FromInt(0)),
      StdPropRec("По центру", TkvPropValue::FromInt(1)),
      StdPropRec("Справа", TkvPropValue::FromInt(2)),
      {},
  };
  return table;
}

const TkvPropRec* KvgTextLayoutRecords() {
  static const TkvPropRec table[] = {
      StdPropRec("По линии", TkvPropValue::FromInt(0)),
      StdPropRec("Сверху", TkvPropValue::FromInt(1)),
      StdPropRec("По центру", TkvPropValue::FromInt(2)),
      StdPropRec("Снизу", TkvPropValue::FromInt(3)),
      {},
  };
  return table;
}

// There is no record for 0 here, so looking up 0 gives index -1, or "Сверху" when the first record
// is the default.
const TkvPropRec* KvgTextLayoutMultiRecords() {
  static const TkvPropRec table[] = {
      StdPropRec("Сверху", TkvPropValue::FromInt(1)),
      StdPropRec("По центру", TkvPropValue::FromInt(2)),
      StdPropRec("Снизу", TkvPropValue::FromInt(3)),
      {},
  };
  return table;
}

// --- Table helpers

int RecCount(const TkvPropRec* table) {
  int count = 0;
  if (table)
    while (!table[count].Caption.isEmpty()) ++count;
  return count;
}

// With firstByDefault the result is 0 even for a null or empty table, so 0 alone does not prove
// that a record exists.
int IndexOfValue(const TkvPropRec* table, const TkvPropValue& value, bool firstByDefault) {
  const int count = RecCount(table);
  for (int i = 0; i < count; ++i)
    if (table[i].Value == value) return i;
  return firstByDefault ? 0 : -1;
}

const TkvPropRec* FindRecByValue(const TkvPropRec* table, const TkvPropValue& value, bool firstByDefault) {
  // The null check must come before the lookup, since IndexOfValue can return 0 for a null table.
  // For an empty table that is not null, firstByDefault yields the closing record, whose caption
  // is empty.
  if (!table) return nullptr;
  const int index = IndexOfValue(table, value, firstByDefault);
  return index >= 0 ? &table[index] : nullptr;
}

// Walks to the closing record and returns the first match. The fallback is the start of the table,
// which in an empty table is the closing record itself.
const TkvPropRec* FindRecByCaption(const TkvPropRec* table, const QString& caption, bool firstByDefault) {
  if (!table) return nullptr;
  for (const TkvPropRec* rec = table; !rec->Caption.isEmpty(); ++rec)
    if (rec->Caption.compare(caption, Qt::CaseInsensitive) == 0) return rec;
  return firstByDefault ? table : nullptr;
}

QString CaptionOfValue(const TkvPropRec* table, const TkvPropValue& value, bool firstByDefault) {
  const TkvPropRec* rec = FindRecByValue(table, value, firstByDefault);
  return rec ? rec->Caption : QString();
}

void FillStrings(const TkvPropRec* table, QStringList* list) {
  if (!table || !list) return;
  const int count = RecCount(table);
  list->reserve(list->size() + count);
  for (int i = 0; i < count; ++i) list->append(table[i].Caption);
}

// The prefix needs no closing record, because exactly prefixCount records are copied from it; the
// caller must make sure that many exist. A null prefix or a negative count means no prefix.
TkvPropTable ConcatTables(const TkvPropRec* table, const TkvPropRec* prefix, int prefixCount) {
  if (!prefix) prefixCount = 0;
  prefixCount = std::max(prefixCount, 0);
  const int count = RecCount(table);
  if (count + prefixCount == 0) return nullptr;
  // The one additional record is left default-constructed, and its empty caption closes the new
  // table. One prefix record before the 14 colours gives 1 + 14 + 1 = 16 records.
  TkvPropTable result(new TkvPropRec[static_cast<size_t>(count + prefixCount + 1)]);
  std::copy(prefix, prefix + prefixCount, result.get());
  std::copy(table, table + count, result.get() + prefixCount);
  return result;
}

// --- TkvPropGuard

TkvPropGuard::TkvPropGuard(TkvGraphicObject* object) : FObject(object), FGuarded(object != nullptr) {}

// --- TkvStringProperty

KVG_DEFINE_PROP_CLASS(TkvStringProperty, KvgPropertyBaseClass())

TkvStringProperty::TkvStringProperty(IkvPropOwner* owner, TkvStringSetter setter, TkvStringGetter getter,
                                     const KVG_PROP* info, TkvPropGuard guard)
    : TkvProperty(owner), FInfo(info), FGetter(std::move(getter)), FSetter(std::move(setter)),
      FGuard(std::move(guard)) {}

QString TkvStringProperty::GetValueText() const {
  return FGetter && !IsDetached() ? FGetter() : QString();
}

void TkvStringProperty::SetValueText(const QString& text) {
  // A text equal to the current one does not reach the setter, so confirming an unchanged field
  // causes no write.
  if (!FSetter || IsDetached() || text == GetValueText()) return;
  FSetter(text);
}

// --- TkvFloatProperty

KVG_DEFINE_PROP_CLASS(TkvFloatProperty, KvgPropertyBaseClass())

TkvFloatProperty::TkvFloatProperty(IkvPropOwner* owner, TkvFloatSetter setter, TkvFloatGetter getter,
                                   const KVG_PROP* info, TkvPropGuard guard)
    : TkvProperty(owner), FInfo(info), FGetter(std::move(getter)), FSetter(std::move(setter)),
      FGuard(std::move(guard)) {}

float TkvFloatProperty::GetFloat() const { return FGetter && !IsDetached() ? FGetter() : 0.0f; }

void TkvFloatProperty::SetFloat(float value) {
  if (!IsDetached()) StdPropCall(FSetter, value);
}

QString TkvFloatProperty::GetValueText() const {
  if (IsDetached()) return {};
  // Rounding runs in double, then the result is narrowed so that the shortest text is sought for a
  // single. With four decimals 0.3f widens to about 0.300000012, rounds to 0.3, and is shown as
  // "0.3".
  return StdPropFloatText(static_cast<float>(StdPropRound(GetFloat(), FDigits)));
}

void TkvFloatProperty::SetValueText(const QString& text) {
  // The comparison is with the rounded text, which protects hidden digits: a stored 0.123456 shows
  // as 0.1235, and confirming "0.1235" leaves 0.123456 in place. Without this check the rounded
  // number would be written back.
  if (IsDetached() || text == GetValueText()) return;
  SetFloat(static_cast<float>(KvgStrToFloat(text)));
}

// --- TkvDoubleProperty

KVG_DEFINE_PROP_CLASS(TkvDoubleProperty, KvgPropertyBaseClass())

TkvDoubleProperty::TkvDoubleProperty(IkvPropOwner* owner) : TkvProperty(owner) {}

TkvDoubleProperty::TkvDoubleProperty(IkvPropOwner* owner, TkvDoubleSetter setter, TkvDoubleGetter getter,
                                     const KVG_PROP* info, TkvPropGuard guard)
    : TkvProperty(owner), FInfo(info), FGetter(std::move(getter)), FSetter(std::move(setter)),
      FGuard(std::move(guard)) {}

// The vertex classes override this and SetDouble to reach their point directly; the text methods
// below go through the virtual calls and so serve them unchanged.
double TkvDoubleProperty::GetDouble() const { return FGetter && !IsDetached() ? FGetter() : 0.0; }

void TkvDoubleProperty::SetDouble(double value) {
  if (!IsDetached()) StdPropCall(FSetter, value);
}

QString TkvDoubleProperty::GetValueText() const {
  if (IsDetached()) return {};
  return KvgFloatToStr(StdPropRound(GetDouble(), FDigits));
}

void TkvDoubleProperty::SetValueText(const QString& text) {
  // As with singles, confirming the displayed text keeps the decimals that rounding hides.
  if (IsDetached() || text == GetValueText()) return;
  SetDouble(KvgStrToFloat(text));
}

// --- Vertex properties

KVG_DEFINE_PROP_CLASS(TkvCustomVertexProperty, TkvDoubleProperty::PropClass())
KVG_DEFINE_PROP_CLASS(TkvVertexPropertyX, TkvCustomVertexProperty::PropClass())
KVG_DEFINE_PROP_CLASS(TkvVertexPropertyY, TkvCustomVertexProperty::PropClass())
KVG_DEFINE_PROP_CLASS(TkvVertexPropertyZ, TkvCustomVertexProperty::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPositionPropertyX, TkvVertexPropertyX::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPositionPropertyY, TkvVertexPropertyY::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPositionPropertyZ, TkvVertexPropertyZ::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPropertyRotation, TkvVertexPropertyZ::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPropertyVertexComponent, TkvCustomVertexProperty::PropClass())

TkvCustomVertexProperty::TkvCustomVertexProperty(IkvPropOwner* owner, TkvPoint* point)
    : TkvDoubleProperty(owner), FPoint(point), FHadPoint(point != nullptr) {}

TkvPoint* TkvCustomVertexProperty::GetPoint() const { return FPoint.Get(); }

// FHadPoint separates a point that was freed from one that was not given. Only the first case is
// detached and shows empty text; a property created with a null point reads as the number 0.
bool TkvCustomVertexProperty::IsDetached() const { return FHadPoint && !FPoint; }

// The overrides of GetDouble and SetDouble need no IsDetached test, because the weak reference
// gives null once the point is freed.
double TkvVertexPropertyX::GetDouble() const { return GetPoint() ? GetPoint()->GetX() : 0.0; }
void TkvVertexPropertyX::SetDouble(double value) {
  if (TkvPoint* p = GetPoint()) p->SetX(value);
}
double TkvVertexPropertyY::GetDouble() const { return GetPoint() ? GetPoint()->GetY() : 0.0; }
void TkvVertexPropertyY::SetDouble(double value) {
  if (TkvPoint* p = GetPoint()) p->SetY(value);
}
double TkvVertexPropertyZ::GetDouble() const { return GetPoint() ? GetPoint()->GetZ() : 0.0; }
void TkvVertexPropertyZ::SetDouble(double value) {
  if (TkvPoint* p = GetPoint()) p->SetZ(value);
}

// The position and rotation classes inherit their accessors from the X, Y and Z classes; what they
// change is the property record returned here.
const KVG_PROP* TkvPositionPropertyX::GetPropInfo() const { return &KVG_PROP_POSX; }
const KVG_PROP* TkvPositionPropertyY::GetPropInfo() const { return &KVG_PROP_POSY; }
const KVG_PROP* TkvPositionPropertyZ::GetPropInfo() const { return &KVG_PROP_POSZ; }
const KVG_PROP* TkvPropertyRotation::GetPropInfo() const { return &KVG_PROP_ROTATION; }

TkvPropertyVertexComponent::TkvPropertyVertexComponent(IkvPropOwner* owner, const KVG_PROP* info, int component,
                                                       TkvPoint* point)
    : TkvCustomVertexProperty(owner, point), FComponent(component) {
  // The base constructor used here leaves FInfo null, and a member of a base class cannot be set
  // in the initialiser list, so it is assigned in the body.
  FInfo = info;
}

double TkvPropertyVertexComponent::GetDouble() const {
  const TkvPoint* p = GetPoint();
  if (!p) return 0.0;
  switch (FComponent) {
    case 0: return p->GetX();
    case 1: return p->GetY();
    case 2: return p->GetZ();
    default: return 0.0;
  }
}

void TkvPropertyVertexComponent::SetDouble(double value) {
  TkvPoint* p = GetPoint();
  if (!p) return;
  switch (FComponent) {
    case 0: p->SetX(value); break;
    case 1: p->SetY(value); break;
    case 2: p->SetZ(value); break;
    default: break;
  }
}

// --- Choice properties

KVG_DEFINE_PROP_CLASS(TkvCustomPropertySelect, KvgPropertyBaseClass())
KVG_DEFINE_PROP_CLASS(TkvPropertySelectRec, TkvCustomPropertySelect::PropClass())

QString TkvCustomPropertySelect::GetEditorKey() const { return QString::fromUtf8(KvPropEditorSelect); }

const TkvPropRec* TkvPropertySelectRec::RecordAt(const QStringList& list, int index) const {
  // The list holds captions only; captions are unique within a table, so the caption at
  // the index names the record of the current table.
  if (index < 0 || index >= list.size()) return nullptr;
  // Searching by caption keeps an older list usable after the table has shifted. If the list was
  // filled with "Другой" in front, "Чёрный" stands at index 1; once the colour is a standard one,
  // black is record 0 and is still found. A caption that has left the table gives null.
  return FindRecByCaption(GetRecords(), list.at(index), false);
}

QString TkvPropertySelectRec::GetValueText() const {
  if (IsDetached()) return {};
  TkvPropValue value;
  GetValue(value);
  // The fallback applies to the text alone. For a line weight of 0.07 this shows "0.00 мм", while
  // FillValueList reports index -1.
  return CaptionOfValue(GetRecords(), value, true);
}

void TkvPropertySelectRec::SetValueText(const QString& text) {
  if (IsDetached()) return;
  // Unlike the text and number properties, this does not compare with the current text, so a
  // repeated choice is written again. For a colour outside the standard table the first record is
  // "Другой", so an unknown caption writes the current colour back.
  if (const TkvPropRec* rec = FindRecByCaption(GetRecords(), text, true)) SetValue(rec->Value);
}

void TkvPropertySelectRec::FillValueList(QStringList* list, int& index) {
  // Set before the detached check, so the caller gets -1 and an untouched list when the object is
  // gone.
  index = -1;
  if (IsDetached()) return;
  TkvPropValue value;
  GetValue(value);
  // The table is fetched once so that the captions and the index come from the same one. Captions
  // are appended and the index counts from the table's first record, so it fits the list only when
  // the list arrives empty.
  const TkvPropRec* records = GetRecords();
  FillStrings(records, list);
  index = IndexOfValue(records, value, false);
}

void TkvPropertySelectRec::SelectIndex(const QStringList& list, int index) {
  // A negative index, as FillValueList reports for a value outside the table, selects nothing.
  if (index < 0 || IsDetached()) return;
  if (const TkvPropRec* rec = RecordAt(list, index)) SetValue(rec->Value);
}

// --- TkvPropertySelectBool

KVG_DEFINE_PROP_CLASS(TkvPropertySelectBool, TkvPropertySelectRec::PropClass())

TkvPropertySelectBool::TkvPropertySelectBool(IkvPropOwner* owner, TkvBoolSetter setter, TkvBoolGetter getter,
                                             const KVG_PROP* info, TkvPropGuard guard)
    : TkvPropertySelectRec(owner), FInfo(info), FGetter(std::move(getter)), FSetter(std::move(setter)),
      FGuard(std::move(guard)) {}

bool TkvPropertySelectBool::GetItemValue() const { return FGetter && !IsDetached() ? FGetter() : false; }

void TkvPropertySelectBool::SetItemValue(bool value) {
  if (!IsDetached()) StdPropCall(FSetter, value);
}

void TkvPropertySelectBool::GetValue(TkvPropValue& value) const { value = TkvPropValue::FromBool(GetItemValue()); }

void TkvPropertySelectBool::SetValue(const TkvPropValue& value) {
  // A value that matches neither record byte for byte is dropped, and the setter is not called.
  if (const TkvPropRec* rec = FindRecByValue(GetRecords(), value, false)) SetItemValue(rec->Value.AsBool());
}

// --- Properties of the object's appearance

TkvGraphicPropertySelect::TkvGraphicPropertySelect(IkvPropOwner* owner, TkvGraphicObject* graphic)
    : TkvPropertySelectRec(owner), FGraphic(graphic), FHadGraphic(graphic != nullptr) {}

TkvGraphicObject* TkvGraphicPropertySelect::GetGraphic() const { return FGraphic.Get(); }

// A property created without an object does not count as detached; it keeps showing the default
// values of its accessors.
bool TkvGraphicPropertySelect::IsDetached() const { return FHadGraphic && !FGraphic; }

// TkvGraphicPropertySelect declares no property class of its own, so these three name
// TkvPropertySelectRec as their parent.
KVG_DEFINE_PROP_CLASS(TkvPropertyColor, TkvPropertySelectRec::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPropertyLineWeight, TkvPropertySelectRec::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPropertyPrintStyle, TkvPropertySelectRec::PropClass())

TkvPropertyColor::TkvPropertyColor(IkvPropOwner* owner, TkvGraphicObject* graphic)
    : TkvGraphicPropertySelect(owner, graphic) {}

TkvPropertyColor::~TkvPropertyColor() = default;

quint32 TkvPropertyColor::GetItemValue() const { return GetGraphic() ? GetGraphic()->GetColor() : 0x1FFFFFFF; }

void TkvPropertyColor::SetItemValue(quint32 color) {
  if (TkvGraphicObject* g = GetGraphic()) g->SetColor(color);
}

const KVG_PROP* TkvPropertyColor::GetPropInfo() const { return &KVG_PROP_COLOR; }

// A standard colour uses the static table; another one needs a table with "Другой" in front, built
// on demand and cached in the mutable FExtraRecords. Rebuilding frees the previous table, so a
// record pointer from here must not be kept across a colour change.
const TkvPropRec* TkvPropertyColor::GetRecords() const {
  const TkvPropValue value = TkvPropValue::FromColor(GetItemValue());
  if (IndexOfValue(KvgColorRecords(), value, false) >= 0) return KvgColorRecords();
  // The cached table is kept while it still contains the current colour. After 0x123456, a change
  // to red and back reuses it, whereas a change to 0x654321 discards it and builds a new one.
  if (FExtraRecords && IndexOfValue(FExtraRecords.get(), value, false) < 0) FExtraRecords.reset();
  if (!FExtraRecords) {
    const TkvPropRec other = StdPropRec("Другой", value);
    FExtraRecords = ConcatTables(KvgColorRecords(), &other, 1);
  }
  return FExtraRecords.get();
}

void TkvPropertyColor::GetValue(TkvPropValue& value) const { value = TkvPropValue::FromColor(GetItemValue()); }

// The value may be a reference into FExtraRecords. AsColor copies the number out before
// SetItemValue runs, so a table rebuilt during the change does not affect the write.
void TkvPropertyColor::SetValue(const TkvPropValue& value) { SetItemValue(value.AsColor()); }

TkvPropertyLineWeight::TkvPropertyLineWeight(IkvPropOwner* owner, TkvGraphicObject* graphic)
    : TkvGraphicPropertySelect(owner, graphic) {}

float TkvPropertyLineWeight::GetItemValue() const { return GetGraphic() ? GetGraphic()->GetLineWeight() : 0.0f; }

void TkvPropertyLineWeight::SetItemValue(float weight) {
  TkvGraphicObject* g = GetGraphic();
  // The comparison also rejects NaN, for which it is false. Weights outside the choice table are
  // accepted.
  if (g && weight >= 0) g->SetLineWeight(weight);
}

const KVG_PROP* TkvPropertyLineWeight::GetPropInfo() const { return &KVG_PROP_LWEIGHT; }

// The weight must be stored as a single, as in the table, or the comparison by bytes would not
// find its record.
void TkvPropertyLineWeight::GetValue(TkvPropValue& value) const { value = TkvPropValue::FromFloat(GetItemValue()); }

void TkvPropertyLineWeight::SetValue(const TkvPropValue& value) { SetItemValue(value.AsFloat()); }

TkvPropertyPrintStyle::TkvPropertyPrintStyle(IkvPropOwner* owner, TkvGraphicObject* graphic)
    : TkvGraphicPropertySelect(owner, graphic) {}

qint32 TkvPropertyPrintStyle::GetItemValue() const { return GetGraphic() ? GetGraphic()->GetPrintStyle() : 0; }

void TkvPropertyPrintStyle::SetItemValue(qint32 style) {
  if (TkvGraphicObject* g = GetGraphic()) g->SetPrintStyle(style);
}

const KVG_PROP* TkvPropertyPrintStyle::GetPropInfo() const { return &KVG_PROP_PRINT_STYLE; }

void TkvPropertyPrintStyle::GetValue(TkvPropValue& value) const { value = TkvPropValue::FromInt(GetItemValue()); }

// There is no check against the table here, unlike TkvPropertySelectBool: a number without a
// record is passed on to the object as well.
void TkvPropertyPrintStyle::SetValue(const TkvPropValue& value) { SetItemValue(value.AsInt()); }
