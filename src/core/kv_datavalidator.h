#pragma once
// Reusable input checker: named values bound to controls, refilled before each check,
// and checks that report into the error list the owner hands over.

#include "core/kv_component.h"
#include "core/kv_errorlist.h"
#include "core/kv_nullable.h"
#include "platform/collection.h"

#include <QObject>
#include <QPointer>
#include <QString>

class T_kv_DataValidator;

enum TValidatorValueKind { vvkText = 0, vvkDouble = 1, vvkInt = 2, vvkBool = 3 };

class TValidatorValue : public TCollectionItem {
public:
  explicit TValidatorValue(TCollection* collection = nullptr);

  T_kv_DataValidator* Validator() const { return FValidator; }
  const QString& Name() const { return FName; }
  void SetName(const QString& name) { FName = name; }
  TValidatorValueKind Kind() const { return FKind; }
  QObject* Control() const { return FControl.data(); }
  void SetControl(QObject* control) { FControl = control; }

  // Only the one the kind names is meaningful.
  const kvBool& BoolValue() const { return FBool; }
  const kvDouble& DoubleValue() const { return FDouble; }
  const kvInt& IntValue() const { return FInt; }
  const QString& TextValue() const { return FText; }

  void SetText(const QString& value);
  void SetDouble(const kvDouble& value);
  void SetInt(const kvInt& value);
  void SetBool(const kvBool& value);

  // Text: empty; double, integer: null; boolean: never.
  bool IsEmpty() const;
  // Adds the text to the validator's error list with the value's control; raises when
  // the validator has no error list.
  TkvError* AddMessage(int level, const QString& text);
  TkvError* AddError(const QString& text);

private:
  T_kv_DataValidator* FValidator = nullptr;
  QString FName;
  TValidatorValueKind FKind = vvkText;
  QPointer<QObject> FControl;
  kvBool FBool;
  kvDouble FDouble;
  kvInt FInt;
  QString FText;
};

// The values of one validator; its items know the validator through it.
class TValidatorValues : public TTypedCollection<TValidatorValue> {
public:
  explicit TValidatorValues(T_kv_DataValidator* validator) : FValidator(validator) {}
  T_kv_DataValidator* Validator() const { return FValidator; }

private:
  T_kv_DataValidator* FValidator;
};

class T_kv_DataValidator : public T_kv_Component {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_DataValidator(QObject* owner = nullptr);
  ~T_kv_DataValidator() override;

  int Count() const { return FValues.Count(); }
  TValidatorValue* Item(int index) const { return FValues.GetItem(index); }
  void Clear() { FValues.Clear(); }

  // Not owned; set by the owner before checking.
  TkvErrorList* ErrorList() const { return FErrorList; }
  void SetErrorList(TkvErrorList* list) { FErrorList = list; }
  // Free for descendants.
  void* ContextObject() const { return FContextObject; }
  void SetContextObject(void* context) { FContextObject = context; }

  // The object name, or the class name when it has none.
  QString GetDisplayName() const;

  // First value of that name, compared case-insensitively; none, or with `raise` an error.
  TValidatorValue* FindValue(const QString& name, bool raise) const;
  TValidatorValue* ValueByName(const QString& name) const { return FindValue(name, true); }

  // An empty name is taken from the control's object name; a value of that name is
  // reused, else appended. The control is stored.
  TValidatorValue* AddValue(const QString& name, QObject* control);
  TValidatorValue* AddValue(const QString& name, const QString& value);
  TValidatorValue* AddValue(const QString& name, const kvDouble& value);
  TValidatorValue* AddValue(const QString& name, const kvInt& value);
  TValidatorValue* AddValue(const QString& name, const kvBool& value);
  TValidatorValue* AddValue(const QString& name, QObject* control, const QString& value);
  TValidatorValue* AddValue(const QString& name, QObject* control, const kvDouble& value);
  TValidatorValue* AddValue(const QString& name, QObject* control, const kvInt& value);
  TValidatorValue* AddValue(const QString& name, QObject* control, const kvBool& value);
  TValidatorValue* AddValue(QObject* control, const QString& value);
  TValidatorValue* AddValue(QObject* control, const kvDouble& value);
  TValidatorValue* AddValue(QObject* control, const kvInt& value);
  TValidatorValue* AddValue(QObject* control, const kvBool& value);

  // Checks: each looks the value up by name (a missing one raises) and raises when
  // there is no error list. Limits compare the stored doubles, null counting as 0;
  // a NaN on either side never adds an entry.
  void AddMessage(const QString& name, int level, const QString& text);
  void AddError(const QString& name, const QString& text);
  void ErrorIfEmpty(const QString& name, const QString& text);
  // Adds when value <= limit.
  void ErrorIfNotAbove(const QString& name, const kvDouble& limit, int level, const QString& text);
  // Adds a level-4 entry when value < limit.
  void ErrorIfBelow(const QString& name, const kvDouble& limit, const QString& text);
  void ErrorIf(const QString& name, bool condition, const QString& text);

  // The error used by values and checks when no error list is set.
  [[noreturn]] void RaiseNoErrorList() const;

private:
  TValidatorValue* CheckedValue(const QString& name) const;

  TValidatorValues FValues{this};
  TkvErrorList* FErrorList = nullptr;
  void* FContextObject = nullptr;
};
