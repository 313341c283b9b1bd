/*
 * Gives nullable integers, 64-bit integers, doubles and temperatures their text parsing,
 * assignment, arithmetic and unit conversion. Text assignments first sort out null, then parse,
 * and store through SetValue, which also clears the null flag, so a failed parse changes nothing.
 * Assignments between these types carry over the number and its null state but leave the target's
 * range object and range-check flag alone. Temperatures add a unit and a mark in the shared
 * header, by which an assignment through kvDouble decides whether to convert.
 */
#include "core/kv_nullable.h"

#include "core/kv_convert.h"
#include "core/kv_sharedtexts.h"

namespace kv_nullable_impl {

// The text is not trimmed, so " NULL" with a leading space is not null and goes on to the number
// parser.
bool IsNullText(const QString& text) {
  return text.isEmpty() || text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0;
}

[[noreturn]] void RaiseNotInteger(const QString& text) {
  throw EConvertError(Format(kvsNotAnInteger, {text}));
}

constexpr double kKelvinOffset = 273.15;

}  // namespace kv_nullable_impl

// ---------------------------------------------------------------- ranges

QString TIntLimits::ValueToText(int value) const { return QString::number(value); }

QString TDoubleLimits::ValueToText(double value) const { return FloatToText(value); }

// ---------------------------------------------------------------- kvInt

kvInt::kvInt(const QString& text) : kvInt() { *this = text; }

kvInt& kvInt::operator=(const kvInt& other) {
  FValue = other.FValue;
  FIsNull = other.FIsNull;
  return *this;
}

// Going through unsigned types keeps exactly the low 32 bits: 4294967297 (2^32 + 1) becomes 1, and
// 4294967295 becomes -1.
kvInt& kvInt::operator=(const kvInt64& other) {
  FValue = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(other.Value())));
  FIsNull = other.IsNull();
  return *this;
}

kvInt& kvInt::operator=(int value) {
  SetValue(value);
  return *this;
}

kvInt& kvInt::operator=(const QString& text) {
  if (kv_nullable_impl::IsNullText(text)) {
    SetNull();
    return *this;
  }
  // Parsed into a local, so a raise leaves both the value and the null flag untouched.
  int v = 0;
  if (!TryTextToInt(text, v)) kv_nullable_impl::RaiseNotInteger(text);
  SetValue(v);
  return *this;
}

// Zeroing the number matters because operator== compares number and flag: two values set to null
// must hold the same number to be equal. SetNull(false) keeps the stored number.
void kvInt::SetNull(bool isNull) {
  FIsNull = isNull;
  if (isNull) FValue = 0;
}

QString kvInt::ToText() const { return KvIntToStr(*this); }

// Only empty text consults the null flag; other text is parsed and compared with the stored
// number.
bool kvInt::SameAsText(const QString& text) const {
  if (text.isEmpty()) return FIsNull;
  int v = 0;
  return TryTextToInt(text, v) && v == FValue;
}

// The object stays owned by this value, so callers must not delete the pointer or keep it longer
// than the value. Each call overwrites the flag, even when the range already exists.
TIntLimits* kvInt::GetLimits(bool check) {
  if (!FLimits) FLimits = std::make_unique<TIntLimits>();
  FTypeInfo.RangeCheck = check ? 1 : 0;
  return FLimits.get();
}

// ---------------------------------------------------------------- kvInt64

kvInt64::kvInt64(const kvInt& other) : kvInt64() { *this = other; }

kvInt64::kvInt64(const QString& text) : kvInt64() { *this = text; }

// Written out because the unique_ptr member rules out a default copy; the new object starts
// without a range.
kvInt64::kvInt64(const kvInt64& other) : kvInt64() {
  FValue = other.FValue;
  FIsNull = other.FIsNull;
}

kvInt64& kvInt64::operator=(const kvInt64& other) {
  FValue = other.FValue;
  FIsNull = other.FIsNull;
  return *this;
}

kvInt64& kvInt64::operator=(const kvInt& other) {
  FValue = other.Value();
  FIsNull = other.IsNull();
  return *this;
}

kvInt64& kvInt64::operator=(int64_t value) {
  SetValue(value);
  return *this;
}

kvInt64& kvInt64::operator=(const QString& text) {
  if (kv_nullable_impl::IsNullText(text)) {
    SetNull();
    return *this;
  }
  int64_t v = 0;
  if (!TryTextToInt64(text, v)) kv_nullable_impl::RaiseNotInteger(text);
  SetValue(v);
  return *this;
}

void kvInt64::SetNull(bool isNull) {
  FIsNull = isNull;
  if (isNull) FValue = 0;
}

QString kvInt64::ToText() const { return FIsNull ? QString() : QString::number(FValue); }

TInt64Limits* kvInt64::GetLimits(bool check) {
  if (!FLimits) FLimits = std::make_unique<TInt64Limits>();
  FTypeInfo.RangeCheck = check ? 1 : 0;
  return FLimits.get();
}

// ---------------------------------------------------------------- kvDouble

kvDouble::kvDouble(const QString& text) : kvDouble() { *this = text; }

kvDouble& kvDouble::operator=(double value) {
  SetValue(value);
  return *this;
}

kvDouble& kvDouble::operator=(const QString& text) {
  if (text.isEmpty()) {
    SetNull();
    return *this;
  }
  SetValue(TextToFloat(text));
  return *this;
}

void kvDouble::SetNull(bool isNull) {
  FIsNull = isNull;
  if (isNull) FValue = 0.0;
}

void kvDouble::Assign(const kvDouble& other) {
  if (other.FIsNull)
    SetNull();
  else
    SetValue(other.FValue);
}

// The arithmetic uses the stored numbers without looking at the null flag, and its result is never
// null: a value set to null counts as 0, so adding 2.5 to it gives 2.5.
kvDouble kvDouble::operator*(double factor) const { return kvDouble(FValue * factor); }

kvDouble kvDouble::operator/(double divisor) const { return kvDouble(FValue / divisor); }

kvDouble kvDouble::operator+(const kvDouble& other) const { return kvDouble(FValue + other.FValue); }

kvDouble kvDouble::operator+(double value) const { return kvDouble(FValue + value); }

kvDouble& kvDouble::operator+=(const kvDouble& other) {
  SetValue(FValue + other.FValue);
  return *this;
}

QString kvDouble::ToText() const { return FIsNull ? QString() : FloatToText(FValue); }

QString kvDouble::ToTextDef(const QString& nullText) const { return FIsNull ? nullText : FloatToText(FValue); }

QString kvDouble::ValueToText() const { return FloatToText(FValue); }

TDoubleLimits* kvDouble::GetLimits() {
  if (!FLimits) FLimits = std::make_unique<TDoubleLimits>();
  return FLimits.get();
}

TDoubleLimits* kvDouble::GetLimits(bool check) {
  FTypeInfo.RangeCheck = check ? 1 : 0;
  return GetLimits();
}

// ---------------------------------------------------------------- temperatures

kvTemperature::kvTemperature() { FTypeInfo.TemperatureMark = 1; }

kvTemperature::kvTemperature(double value, int unit) : kvTemperature() {
  FUnit = unit;
  SetValue(value);
}

// The kvDouble copy constructor starts from a fresh header with no mark, so it has to be set again
// here.
kvTemperature::kvTemperature(const kvTemperature& other) : kvDouble(other), FUnit(other.FUnit) {
  FTypeInfo.TemperatureMark = 1;
}

kvTemperature& kvTemperature::operator=(const kvDouble& other) {
  if (&other == this) return *this;
  if (other.IsNull()) {
    SetNull();
    return *this;
  }
  // A kvDouble copied from a temperature has lost the mark, so its number is taken as it stands,
  // without conversion.
  if (!other.IsTemperature()) {
    SetValue(other.Value());
    return *this;
  }
  // The mark is set by the kvTemperature constructors, which makes this downcast valid.
  const auto& source = static_cast<const kvTemperature&>(other);
  if (FUnit == unitCelsius)
    SetValue(ToCelsius(source).Value());
  else if (FUnit == unitKelvin)
    SetValue(ToKelvin(source).Value());
  else
    throw Exception(QStringLiteral("Неизвестный тип температуры."));
  return *this;
}

// A null source gives a null result that still has the Celsius unit. 300 K becomes 300 - 273.15 =
// 26.85.
kvTemperature kvTemperature::ToCelsius(const kvTemperature& source) {
  kvTemperature t;
  t.FUnit = unitCelsius;
  if (source.IsNull()) return t;
  t.SetValue(source.FUnit != unitCelsius ? source.Value() - kv_nullable_impl::kKelvinOffset : source.Value());
  return t;
}

// The mirror of ToCelsius: 25 degrees Celsius becomes 298.15, and a source already in Kelvin keeps
// its number.
kvTemperature kvTemperature::ToKelvin(const kvTemperature& source) {
  kvTemperature t;
  t.FUnit = unitKelvin;
  if (source.IsNull()) return t;
  t.SetValue(source.FUnit != unitKelvin ? source.Value() + kv_nullable_impl::kKelvinOffset : source.Value());
  return t;
}
