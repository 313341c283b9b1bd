#pragma once
// Registry of classes by name or integer key (object classes of the models, editor
// frames of object classes), the checked cast applied to objects received from other
// code, and creation of a component from its class.
//
// A component class is its QMetaObject: a registrable class gives a
// `Q_INVOKABLE explicit X(QObject* owner)` constructor.

#include "core/kv_sharedtexts.h"
#include "platform/collection.h"
#include "platform/sysutils.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <typeinfo>

class TClassFactoryItem : public TCollectionItem {
public:
  explicit TClassFactoryItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}

  int Key() const { return FKey; }
  void SetKey(int key) { FKey = key; }
  const QString& Name() const { return FName; }
  void SetName(const QString& name) { FName = name; }
  // Usually a QMetaObject, but any pointer may be registered.
  const void* Pointer() const { return FPointer; }
  void SetPointer(const void* pointer) { FPointer = pointer; }
  // The instance made by a cached CreateInstance; none once its owner freed it.
  QObject* Instance() const { return FInstance.data(); }
  void SetInstance(QObject* instance) { FInstance = instance; }

  // Copies name, key and pointer; the cached instance stays behind.
  virtual void AssignTo(TClassFactoryItem* dest) const;

private:
  int FKey = -1;
  QString FName;
  const void* FPointer = nullptr;
  QPointer<QObject> FInstance;
};

class T_kv_ClassFactory : public QObject {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_ClassFactory(QObject* owner = nullptr);
  ~T_kv_ClassFactory() override;

  int Count() const { return FItems.Count(); }
  TClassFactoryItem* Item(int index) const { return FItems.GetItem(index); }
  TTypedCollection<TClassFactoryItem>& Items() { return FItems; }

  // Replaces the entries by copies of other's (none: just clears).
  void Assign(const T_kv_ClassFactory* other);
  // Nothing for a null pointer; the first entry of that exact name gets the pointer,
  // else a new entry (key -1) is appended.
  void RegisterClass(const void* pointer, const QString& name);
  // Nothing for a null pointer; the first entry with that key gets the pointer, else
  // a new entry (empty name) is appended.
  void RegisterKey(const void* pointer, int key);
  // By exact (case-sensitive) name when one is given, else by key.
  TClassFactoryItem* Find(const QString& name, int key) const;
  const void* FindByName(const QString& name) const;
  const void* FindByKey(int key) const;
  // A component of the class registered under `key` (a QMetaObject), owned by `owner`;
  // with `cache` the entry keeps it and later calls return the same object while it
  // lives. None for a key that is not registered.
  QObject* CreateInstance(int key, QObject* owner, bool cache);

private:
  TTypedCollection<TClassFactoryItem> FItems;
};

// Creates a component of the class through its invokable owner constructor. Raises
// when there is no class or the class has no such constructor.
QObject* CreateComponentOfClass(const QMetaObject* cls, QObject* owner);

// Returns when the object exists and is of the class or a descendant; raises the
// type-cast error otherwise.
void CheckObjectClass(const QObject* obj, const QMetaObject* cls);

// The checked cast for any polymorphic type: the object as T*, or the type-cast error.
template <class T, class B>
T* CheckObjectClass(B* obj) {
  T* result = dynamic_cast<T*>(obj);
  if (!result)
    throw Exception(Format(kvsTypeCastError, {ClassNameOfType(typeid(T)), ClassNameOf(obj)}));
  return result;
}
