/*
 * Collects named input values, each with an optional control, and turns failed checks into entries
 * of an error list that the validator only points to. The AddValue overloads all end in the one
 * taking a name and a control, which finds or creates the item; a setter then stores the content
 * and its kind. The checks fetch the item through CheckedValue and report through TValidatorValue,
 * which passes its control along. So the values and the error list must both be in place before
 * the first check runs.
 */
#include "core/kv_datavalidator.h"

#include "platform/sysutils.h"

namespace kv_datavalidator_impl {

// Null becomes 0 on both sides of a limit check. With a limit of 0, a null value is therefore
// reported by ErrorIfNotAbove (0 <= 0) but not by ErrorIfBelow (0 < 0).
double NumberOf(const kvDouble& value) { return value.IsNull() ? 0.0 : value.Value(); }

}  // namespace kv_datavalidator_impl

// --- TValidatorValue

TValidatorValue::TValidatorValue(TCollection* collection) : TCollectionItem(collection) {
  // Only a TValidatorValues collection knows a validator. An item created without one, or in
  // another kind of collection, keeps a null FValidator, and AddMessage then raises.
  if (auto* values = dynamic_cast<TValidatorValues*>(collection)) FValidator = values->Validator();
}

// Each setter writes its own field and switches the kind; the other fields keep what they held
// before. Read a value by its kind, as IsEmpty does.
void TValidatorValue::SetText(const QString& value) {
  FText = value;
  FKind = vvkText;
}

void TValidatorValue::SetDouble(const kvDouble& value) {
  FDouble = value;
  FKind = vvkDouble;
}

void TValidatorValue::SetInt(const kvInt& value) {
  FInt = value;
  FKind = vvkInt;
}

void TValidatorValue::SetBool(const kvBool& value) {
  FBool = value;
  FKind = vvkBool;
}

bool TValidatorValue::IsEmpty() const {
  // A number 0 counts as filled in and only a null is empty; text of blanks alone is not empty
  // either.
  switch (FKind) {
    case vvkText: return FText.isEmpty();
    case vvkDouble: return FDouble.IsNull();
    case vvkInt: return FInt.IsNull();
    case vvkBool: return false;
  }
  return false;
}

TkvError* TValidatorValue::AddMessage(int level, const QString& text) {
  if (!FValidator)
    throw Exception(Format(QStringLiteral("Для объекта проверки значений '%s' не установлен список ошибок."),
                           {QString()}));
  // Checked here as well as in CheckedValue, because callers can reach this directly through the
  // item that AddValue or FindValue returns. RaiseNoErrorList does not return, so the next line
  // has a list.
  if (!FValidator->ErrorList()) FValidator->RaiseNoErrorList();
  return FValidator->ErrorList()->AddError(text, level, Control());
}

TkvError* TValidatorValue::AddError(const QString& text) { return AddMessage(4, text); }

// --- T_kv_DataValidator

T_kv_DataValidator::T_kv_DataValidator(QObject* owner) : T_kv_Component(owner) {}

T_kv_DataValidator::~T_kv_DataValidator() = default;

QString T_kv_DataValidator::GetDisplayName() const {
  return objectName().isEmpty() ? ClassNameOf(this) : objectName();
}

void T_kv_DataValidator::RaiseNoErrorList() const {
  throw Exception(Format(QStringLiteral("Для объекта проверки значений '%s' не установлен список ошибок."),
                         {GetDisplayName()}));
}

TValidatorValue* T_kv_DataValidator::FindValue(const QString& name, bool raise) const {
  for (int i = 0; i < Count(); ++i)
    if (Item(i)->Name().compare(name, Qt::CaseInsensitive) == 0) return Item(i);
  if (raise)
    throw Exception(Format(QStringLiteral("Объект проверки значений '%s' не содержит значения '%s'"),
                           {GetDisplayName(), name}));
  return nullptr;
}

TValidatorValue* T_kv_DataValidator::AddValue(const QString& name, QObject* control) {
  QString key = name;
  // An explicit name wins over the control's object name. With neither there would be no key for
  // the checks to find the value by, so that raises.
  if (key.isEmpty() && control) key = control->objectName();
  if (key.isEmpty())
    throw Exception(
        Format(QStringLiteral("Попытка добавить в объект проверки значений '%s' значение без имени."),
               {GetDisplayName()}));
  // Looking the key up first is what allows refilling before each check: "Price" and "price" lead
  // to the same item, and no duplicate is appended.
  TValidatorValue* value = FindValue(key, false);
  if (!value) {
    value = FValues.Add();
    value->SetName(key);
  }
  // Set for a reused item too, even to null. Refilling through an overload without a control thus
  // drops the control stored earlier, and later errors have nothing to focus.
  value->SetControl(control);
  return value;
}

TValidatorValue* T_kv_DataValidator::AddValue(const QString& name, const QString& value) {
  return AddValue(name, nullptr, value);
}
TValidatorValue* T_kv_DataValidator::AddValue(const QString& name, const kvDouble& value) {
  return AddValue(name, nullptr, value);
}
TValidatorValue* T_kv_DataValidator::AddValue(const QString& name, const kvInt& value) {
  return AddValue(name, nullptr, value);
}
TValidatorValue* T_kv_DataValidator::AddValue(const QString& name, const kvBool& value) {
  return AddValue(name, nullptr, value);
}

TValidatorValue* T_kv_DataValidator::AddValue(const QString& name, QObject* control, const QString& value) {
  // The item must exist before its content is set. A reused item may change its kind here, for
  // example from text to double.
  TValidatorValue* result = AddValue(name, control);
  result->SetText(value);
  return result;
}
TValidatorValue* T_kv_DataValidator::AddValue(const QString& name, QObject* control, const kvDouble& value) {
  TValidatorValue* result = AddValue(name, control);
  result->SetDouble(value);
  return result;
}
TValidatorValue* T_kv_DataValidator::AddValue(const QString& name, QObject* control, const kvInt& value) {
  TValidatorValue* result = AddValue(name, control);
  result->SetInt(value);
  return result;
}
TValidatorValue* T_kv_DataValidator::AddValue(const QString& name, QObject* control, const kvBool& value) {
  TValidatorValue* result = AddValue(name, control);
  result->SetBool(value);
  return result;
}

// The empty name makes the basic AddValue use the control's object name, so the control must be
// non-null and named.
TValidatorValue* T_kv_DataValidator::AddValue(QObject* control, const QString& value) {
  return AddValue(QString(), control, value);
}
TValidatorValue* T_kv_DataValidator::AddValue(QObject* control, const kvDouble& value) {
  return AddValue(QString(), control, value);
}
TValidatorValue* T_kv_DataValidator::AddValue(QObject* control, const kvInt& value) {
  return AddValue(QString(), control, value);
}
TValidatorValue* T_kv_DataValidator::AddValue(QObject* control, const kvBool& value) {
  return AddValue(QString(), control, value);
}

TValidatorValue* T_kv_DataValidator::CheckedValue(const QString& name) const {
  // The name is resolved before the list is tested, so an unknown name is the error raised when
  // both are wrong. Every check calls this before its condition, so a setup mistake shows even
  // when the input is valid.
  TValidatorValue* value = ValueByName(name);
  if (!FErrorList) RaiseNoErrorList();
  return value;
}

void T_kv_DataValidator::AddMessage(const QString& name, int level, const QString& text) {
  CheckedValue(name)->AddMessage(level, text);
}

void T_kv_DataValidator::AddError(const QString& name, const QString& text) { CheckedValue(name)->AddError(text); }

void T_kv_DataValidator::ErrorIfEmpty(const QString& name, const QString& text) {
  TValidatorValue* value = CheckedValue(name);
  if (value->IsEmpty()) value->AddError(text);
}

void T_kv_DataValidator::ErrorIfNotAbove(const QString& name, const kvDouble& limit, int level,
                                         const QString& text) {
  // The limit itself is not allowed: with a limit of 10, the value 10 is reported and 10.5 passes.
  TValidatorValue* value = CheckedValue(name);
  // Written as comparisons that are false for NaN.
  if (kv_datavalidator_impl::NumberOf(value->DoubleValue()) <= kv_datavalidator_impl::NumberOf(limit))
    value->AddMessage(level, text);
}

void T_kv_DataValidator::ErrorIfBelow(const QString& name, const kvDouble& limit, const QString& text) {
  TValidatorValue* value = CheckedValue(name);
  // Here the limit itself passes: with a limit of 10, the value 10 is accepted and 9.5 is
  // reported.
  if (kv_datavalidator_impl::NumberOf(value->DoubleValue()) < kv_datavalidator_impl::NumberOf(limit))
    value->AddError(text);
}

void T_kv_DataValidator::ErrorIf(const QString& name, bool condition, const QString& text) {
  TValidatorValue* value = CheckedValue(name);
  if (condition) value->AddError(text);
}
