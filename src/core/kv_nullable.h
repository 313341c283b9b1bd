#pragma once
// Nullable numbers of the models and editors: a value plus an "is null" flag, and an
// optional range object that editors use to check input and to word the range error.
// Copying any of these copies the value and the null flag only: the target keeps its
// own range object and range-check flag.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/kv_xmlpool.h"

class kvInt;
class kvInt64;
class kvDouble;

namespace kv_nullable_detail {
// Plain numbers a nullable value compares with. One template per value type gives an
// exact match for every such type, so `v == 0` is never ambiguous with the built-in
// comparison through the conversion operator.
template <class N>
concept PlainNumber =
    std::is_floating_point_v<N> ||
    (std::is_integral_v<N> && !std::is_same_v<N, bool> && !std::is_same_v<N, char> && !std::is_same_v<N, wchar_t> &&
     !std::is_same_v<N, char8_t> && !std::is_same_v<N, char16_t> && !std::is_same_v<N, char32_t>);

template <class A, class B>
constexpr bool NumberEqual(A a, B b) {
  if constexpr (std::is_integral_v<A> && std::is_integral_v<B>)
    return std::cmp_equal(a, b);
  else
    return a == b;
}
}  // namespace kv_nullable_detail

// Header at the start of kvInt, kvInt64 and kvDouble; lets code holding a kvDouble
// tell a temperature from a plain number.
struct kvTypeInfo {
  enum : uint8_t { kindInt = 1, kindDouble = 2 };
  uint8_t Kind = 0;
  uint8_t TemperatureMark = 0;  // 1 for kvTemperature and its descendants
  uint8_t RangeCheck = 0;       // the range-check flag
};

// Allowed range of a value. Either bound may be absent; the check flag travels with
// the range for its owner and is not consulted by Contains.
template <class T>
class TCustomLimits {
public:
  TCustomLimits() = default;
  TCustomLimits(const TCustomLimits&) = default;
  TCustomLimits& operator=(const TCustomLimits&) = default;
  // Model rows make one per ranged field, hundreds of thousands at a time.
  static void* operator new(size_t size) { return KvXMLPool::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::Free(p, size); }
  virtual QString ValueToText(T value) const {
    (void)value;
    return QString();
  }
  virtual ~TCustomLimits() {
    FLower.reset();
    FUpper.reset();
    MessageText.clear();
  }

  bool Check = false;
  bool LowerInclusive = false;
  bool UpperInclusive = false;
  QString MessageText;  // when not empty, replaces the built range message

  bool HasLower() const { return FLower.has_value(); }
  bool HasUpper() const { return FUpper.has_value(); }
  T Lower() const { return FLower.value_or(T()); }
  T Upper() const { return FUpper.value_or(T()); }
  void SetLower(T value) { FLower = value; }
  void SetUpper(T value) { FUpper = value; }
  void ClearLower() { FLower.reset(); }
  void ClearUpper() { FUpper.reset(); }
  // Both bounds with their inclusive flags in one call.
  void SetRange(T lower, bool lowerInclusive, T upper, bool upperInclusive) {
    FLower = lower;
    FUpper = upper;
    LowerInclusive = lowerInclusive;
    UpperInclusive = upperInclusive;
  }

  bool Contains(T value) const {
    if (FLower && !(LowerInclusive ? value >= *FLower : value > *FLower)) return false;
    if (FUpper && !(UpperInclusive ? value <= *FUpper : value < *FUpper)) return false;
    return true;
  }
  QString ErrorText() const;  // defined below RangeErrorText

private:
  std::optional<T> FLower;
  std::optional<T> FUpper;
};

class TIntLimits : public TCustomLimits<int> {
public:
  QString ValueToText(int value) const override;
};

// No range message for 64-bit values is built anywhere: the bound texts stay empty.
class TInt64Limits : public TCustomLimits<int64_t> {};

class TDoubleLimits : public TCustomLimits<double> {
public:
  QString ValueToText(double value) const override;
};

QString RangeErrorText(const QString& lower, const QString& upper, bool lowerIncl, bool upperIncl);

template <class T>
QString TCustomLimits<T>::ErrorText() const {
  if (!MessageText.isEmpty()) return MessageText;
  return RangeErrorText(FLower ? ValueToText(*FLower) : QString(), FUpper ? ValueToText(*FUpper) : QString(),
                        LowerInclusive, UpperInclusive);
}

class kvInt {
public:
  kvInt() { FTypeInfo.Kind = kvTypeInfo::kindInt; }
  kvInt(int value) : kvInt() { SetValue(value); }
  explicit kvInt(const QString& text);  // as the text assignment
  kvInt(const kvInt& other) : kvInt() {
    FValue = other.FValue;
    FIsNull = other.FIsNull;
  }
  ~kvInt() = default;

  kvInt& operator=(const kvInt& other);
  kvInt& operator=(const kvInt64& other);  // the low 32 bits
  kvInt& operator=(int value);
  // Empty or "NULL" (any case) gives null; a text that is no 32-bit integer raises
  // EConvertError naming the text and leaves the value as it was.
  kvInt& operator=(const QString& text);

  void SetValue(int value) {
    FValue = value;
    FIsNull = false;
  }
  void SetNull(bool isNull = true);
  bool IsNull() const { return FIsNull; }
  int Value() const { return FValue; }
  operator int() const { return FValue; }

  QString ToText() const;
  bool operator==(const kvInt& other) const { return FIsNull == other.FIsNull && FValue == other.FValue; }
  template <kv_nullable_detail::PlainNumber N>
  bool operator==(N value) const {  // the value only
    return kv_nullable_detail::NumberEqual(FValue, value);
  }
  bool SameValue(int value) const { return FValue == value; }
  bool SameAsText(const QString& text) const;

  // Creates the range object on first use and stores the range-check flag.
  TIntLimits* GetLimits(bool check);
  const TIntLimits* Limits() const { return FLimits.get(); }  // null when never requested
  bool RangeCheck() const { return FTypeInfo.RangeCheck != 0; }
  const kvTypeInfo& TypeInfo() const { return FTypeInfo; }

private:
  // packed into two words: models hold hundreds of thousands of these
  kvTypeInfo FTypeInfo;
  bool FIsNull = true;
  int FValue = 0;
  std::unique_ptr<TIntLimits> FLimits;
};

class kvInt64 {
public:
  kvInt64() { FTypeInfo.Kind = kvTypeInfo::kindInt; }
  kvInt64(int64_t value) : kvInt64() { SetValue(value); }
  kvInt64(const kvInt& other);  // sign-extended
  explicit kvInt64(const QString& text);
  kvInt64(const kvInt64& other);
  ~kvInt64() = default;

  kvInt64& operator=(const kvInt64& other);
  kvInt64& operator=(const kvInt& other);  // sign-extended
  kvInt64& operator=(int64_t value);
  // Empty or "NULL" (any case) gives null; a text that is no 64-bit integer raises
  // EConvertError naming the text and leaves the value as it was.
  kvInt64& operator=(const QString& text);

  void SetValue(int64_t value) {
    FValue = value;
    FIsNull = false;
  }
  void SetNull(bool isNull = true);
  bool IsNull() const { return FIsNull; }
  int64_t Value() const { return FValue; }
  operator int64_t() const { return FValue; }

  QString ToText() const;
  bool operator==(const kvInt64& other) const { return FIsNull == other.FIsNull && FValue == other.FValue; }
  bool operator==(const kvInt& other) const { return FIsNull == other.IsNull() && FValue == other.Value(); }
  template <kv_nullable_detail::PlainNumber N>
  bool operator==(N value) const {  // the value only
    return kv_nullable_detail::NumberEqual(FValue, value);
  }
  bool SameValue(int64_t value) const { return FValue == value; }

  TInt64Limits* GetLimits(bool check);
  const TInt64Limits* Limits() const { return FLimits.get(); }
  bool RangeCheck() const { return FTypeInfo.RangeCheck != 0; }
  const kvTypeInfo& TypeInfo() const { return FTypeInfo; }

private:
  kvTypeInfo FTypeInfo;
  bool FIsNull = true;
  int64_t FValue = 0;
  std::unique_ptr<TInt64Limits> FLimits;
};

class kvDouble {
public:
  kvDouble() { FTypeInfo.Kind = kvTypeInfo::kindDouble; }
  kvDouble(double value) : kvDouble() { SetValue(value); }
  kvDouble(const kvDouble& other) : kvDouble() {
    FValue = other.FValue;
    FIsNull = other.FIsNull;
  }
  explicit kvDouble(const QString& text);  // as the text assignment
  ~kvDouble() = default;

  kvDouble& operator=(const kvDouble& other) {
    Assign(other);
    return *this;
  }
  kvDouble& operator=(double value);
  // Empty text gives null; otherwise TextToFloat ("NaN", "INF", "-INF" and a decimal
  // comma accepted; "NULL" raises). A raise leaves the value as it was.
  kvDouble& operator=(const QString& text);

  void SetValue(double value) {
    FValue = value;
    FIsNull = false;
  }
  void SetNull(bool isNull = true);
  bool IsNull() const { return FIsNull; }
  double Value() const { return FValue; }
  operator double() const { return FValue; }
  void Assign(const kvDouble& other);  // value and null flag only

  kvDouble operator*(double factor) const;
  kvDouble operator/(double divisor) const;
  kvDouble operator+(const kvDouble& other) const;
  kvDouble operator+(double value) const;
  kvDouble& operator+=(const kvDouble& other);
  bool operator==(const kvDouble& other) const { return FIsNull == other.FIsNull && FValue == other.FValue; }
  bool operator!=(const kvDouble& other) const { return !(*this == other); }
  template <kv_nullable_detail::PlainNumber N>
  bool operator==(N value) const {  // the value only
    return FValue == value;
  }
  template <kv_nullable_detail::PlainNumber N>
  bool operator!=(N value) const {
    return !(FValue == value);
  }
  bool SameValue(double value) const { return FValue == value; }

  QString ToText() const;                            // empty when null
  QString ToTextDef(const QString& nullText) const;  // nullText when null
  QString ValueToText() const;                       // the value whatever the null flag

  TDoubleLimits* GetLimits();            // leaves the range-check flag as it is
  TDoubleLimits* GetLimits(bool check);  // also stores the flag
  const TDoubleLimits* Limits() const { return FLimits.get(); }
  bool RangeCheck() const { return FTypeInfo.RangeCheck != 0; }
  const kvTypeInfo& TypeInfo() const { return FTypeInfo; }
  bool IsTemperature() const { return FTypeInfo.TemperatureMark != 0; }

protected:
  // packed into three words: models hold hundreds of thousands of these
  kvTypeInfo FTypeInfo;
  bool FIsNull = true;
  double FValue = 0.0;

private:
  std::unique_ptr<TDoubleLimits> FLimits;
};

// A temperature in Celsius (unit 0) or Kelvin (unit 1). Assigning another
// temperature converts it into this object's unit; a plain kvDouble is copied as is.
class kvTemperature : public kvDouble {
public:
  enum { unitCelsius = 0, unitKelvin = 1 };

  kvTemperature();
  kvTemperature(double value, int unit);
  kvTemperature(const kvTemperature& other);

  using kvDouble::operator=;
  kvTemperature& operator=(const kvTemperature& other) { return operator=(static_cast<const kvDouble&>(other)); }
  // Raises "Неизвестный тип температуры." when this object's unit is neither 0 nor 1.
  kvTemperature& operator=(const kvDouble& other);

  int Unit() const { return FUnit; }
  void SetUnit(int unit) { FUnit = unit; }

  static kvTemperature ToCelsius(const kvTemperature& source);
  static kvTemperature ToKelvin(const kvTemperature& source);

protected:
  int FUnit = unitCelsius;
};

class kvTemperatureC : public kvTemperature {
public:
  kvTemperatureC() { FUnit = unitCelsius; }
  explicit kvTemperatureC(double value) : kvTemperature(value, unitCelsius) {}
  kvTemperatureC(const kvTemperatureC& other) = default;
  using kvTemperature::operator=;
  kvTemperatureC& operator=(const kvTemperatureC& other) {
    kvTemperature::operator=(other);
    return *this;
  }
};

class kvTemperatureK : public kvTemperature {
public:
  kvTemperatureK() { FUnit = unitKelvin; }
  explicit kvTemperatureK(double value) : kvTemperature(value, unitKelvin) {}
  kvTemperatureK(const kvTemperatureK& other) = default;
  using kvTemperature::operator=;
  kvTemperatureK& operator=(const kvTemperatureK& other) {
    kvTemperature::operator=(other);
    return *this;
  }
};

class kvBool {
public:
  kvBool() = default;
  kvBool(bool value) : FValue(value), FIsNull(false) {}
  kvBool(const kvBool& other) = default;
  kvBool& operator=(const kvBool& other) = default;
  kvBool& operator=(bool value) {
    SetValue(value);
    return *this;
  }

  void SetValue(bool value) {
    FValue = value;
    FIsNull = false;
  }
  void SetNull(bool isNull = true) {
    FIsNull = isNull;
    if (isNull) FValue = false;
  }
  bool IsNull() const { return FIsNull; }
  bool Value() const { return FValue; }
  operator bool() const { return FValue; }

private:
  bool FValue = false;
  bool FIsNull = true;
};
