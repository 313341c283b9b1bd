#pragma once
// Base of every editor of one object: loads the object's values into its controls,
// checks them into an error list, writes them back on save and can be made read-only.
// Hosts drive the save protocol (Save); a descendant overrides the load, check and
// save steps.

#include "core/kv_classfactory.h"
#include "platform/collection.h"
#include "ui/kv_uiconfigurator.h"

#include <QFrame>
#include <QString>

#include <cstddef>

class QScrollArea;
class TCollectionItem;
class TFr_kv_ObjectEdit;
class TkvErrorList;
class T_kv_DataValidator;

// The edited object: a QObject or a collection item (database rows are items), or none.
class TkvEditObject {
public:
  TkvEditObject() = default;
  TkvEditObject(std::nullptr_t) {}
  TkvEditObject(QObject* object) : FObject(object) {}
  TkvEditObject(TCollectionItem* item) : FItem(item) {}

  bool IsNull() const { return !FObject && !FItem; }
  explicit operator bool() const { return !IsNull(); }
  QObject* AsQObject() const { return FObject; }
  TCollectionItem* AsItem() const { return FItem; }
  // The object as T; none for another class.
  template <class T>
  T* As() const {
    if (FObject)
      if (T* p = dynamic_cast<T*>(FObject)) return p;
    if (FItem) return dynamic_cast<T*>(FItem);
    return nullptr;
  }
  // The object as T, or the checked-cast error.
  template <class T>
  T* Checked() const {
    if (FItem) return CheckObjectClass<T>(FItem);
    return CheckObjectClass<T>(FObject);
  }
  bool operator==(const TkvEditObject& other) const { return FObject == other.FObject && FItem == other.FItem; }

private:
  QObject* FObject = nullptr;
  TCollectionItem* FItem = nullptr;
};

// The frame's configurator: its update step raises its own event when set and
// otherwise runs the frame's ConfigureControls.
class TkvObjUIConfig : public TkvUIConfigurator {
  Q_OBJECT
public:
  explicit TkvObjUIConfig(TFr_kv_ObjectEdit* frame);
  TFr_kv_ObjectEdit* Frame() const { return FFrame; }

protected:
  void DoUpdate() override;

private:
  TFr_kv_ObjectEdit* FFrame;
};

class TFr_kv_ObjectEdit : public QFrame {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_ObjectEdit(QWidget* parent = nullptr);
  ~TFr_kv_ObjectEdit() override;  // SetObject(none)

  TkvObjUIConfig* UIConfig() const { return FUIConfig; }
  const TkvEditObject& Object() const { return FObject; }
  bool ReadOnly() const { return FReadOnly; }
  bool Loading() const { return FLoading; }
  bool LayoutPending() const { return FLayoutPending; }
  // The caption the validation dialog shows: the window title.
  QString Caption() const { return windowTitle(); }

  // Nothing for the current object. Else CancelEdit (when there is an object),
  // BeforeSetObject (for a new object, which it may replace), store, Reload.
  virtual void SetObject(const TkvEditObject& object);
  // LoadFromObject with `other` in place of Object for the call; nothing for none.
  virtual void LoadFromOther(const TkvEditObject& other);
  // On a change: store and ReadOnlyChanged.
  void SetReadOnly(bool value);
  // Loads the object into the controls and lays them out; a failure is shown and goes
  // no further.
  void Reload();
  // Checks the controls; shows the problems and lets the user go to one or go on.
  bool Validate();
  // False without an object or when read-only; else (Validate when asked),
  // BeginSave, SaveToObject, EndSave (also when SaveToObject raises; the exception
  // then goes on to the caller). The result is SaveToObject's.
  bool Save(bool validate);
  // CancelEdit, then Reload.
  void Cancel();
  // Clears LayoutPending and runs the configurator (ConfigureControls inside).
  void ApplyLayout();
  // Asks for a deferred save (without validation) once the event loop comes round.
  void PostSaveRequest();

  // Steps for descendants; all empty (or false) in the base.
  virtual void EndSave() {}
  virtual void BeginSave() {}
  // Adds the frame's errors; the base checks the dynamic editors of the frame.
  virtual bool CheckErrors(TkvErrorList* errorList);
  virtual void LoadFromObject() {}
  virtual void BeforeSetObject(TkvEditObject& object) {}
  virtual bool SaveToObject() { return false; }
  virtual void ReadOnlyChanged() {}
  virtual void ConfigureControls() {}
  virtual void CancelEdit() {}
  virtual void BindValidator(T_kv_DataValidator* validator) {}

  static QEvent::Type SaveRequestEventType();

protected:
  bool event(QEvent* event) override;

private:
  void RequestLayout();

  TkvObjUIConfig* FUIConfig;
  TkvEditObject FObject;
  bool FReadOnly = false;
  bool FLoading = false;
  bool FLayoutPending = false;
};
