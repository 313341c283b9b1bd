/*
 * Holds a list of entries searched from the front, so the first match wins, and turns a found
 * entry into a live object. Registration rewrites the pointer of a matching entry or appends a new
 * one; CreateInstance looks an entry up by key and hands its pointer to CreateComponentOfClass.
 * Entries carry untyped pointers, so creation needs one that was registered as a QMetaObject. A
 * failed lookup gives null, while a failed creation or class check throws.
 */
#include "core/kv_classfactory.h"

#include <QMetaObject>

void TClassFactoryItem::AssignTo(TClassFactoryItem* dest) const {
  if (!dest || dest == this) return;
  dest->FName = FName;
  dest->FKey = FKey;
  dest->FPointer = FPointer;
}

T_kv_ClassFactory::T_kv_ClassFactory(QObject* owner) : QObject(owner) {}

T_kv_ClassFactory::~T_kv_ClassFactory() = default;

void T_kv_ClassFactory::Assign(const T_kv_ClassFactory* other) {
  if (other == this) return;  // clearing first would lose the entries to copy
  FItems.BeginUpdate();
  try {
    FItems.Clear();
    if (other)
      for (int i = 0; i < other->Count(); ++i) other->Item(i)->AssignTo(FItems.Add());
  } catch (...) {
    // The update must be closed on the error path too; entries copied before the error stay in the
    // list.
    FItems.EndUpdate();
    throw;
  }
  FItems.EndUpdate();
}

void T_kv_ClassFactory::RegisterClass(const void* pointer, const QString& name) {
  if (!pointer) return;
  for (int i = 0; i < Count(); ++i) {
    TClassFactoryItem* item = Item(i);
    if (item->Name() == name) {
      item->SetPointer(pointer);
      return;
    }
  }
  TClassFactoryItem* item = FItems.Add();
  item->SetName(name);
  // Named entries share key -1, so a search for that key stops at the first entry holding it.
  item->SetKey(-1);
  item->SetPointer(pointer);
}

void T_kv_ClassFactory::RegisterKey(const void* pointer, int key) {
  if (!pointer) return;
  for (int i = 0; i < Count(); ++i) {
    TClassFactoryItem* item = Item(i);
    if (item->Key() == key) {
      item->SetPointer(pointer);
      return;
    }
  }
  TClassFactoryItem* item = FItems.Add();
  item->SetKey(key);
  item->SetPointer(pointer);
}

TClassFactoryItem* T_kv_ClassFactory::Find(const QString& name, int key) const {
  for (int i = 0; i < Count(); ++i) {
    TClassFactoryItem* item = Item(i);
    // A given name decides alone: when it is not found, the key is not tried.
    if (name.isEmpty() ? item->Key() == key : item->Name() == name) return item;
  }
  return nullptr;
}

const void* T_kv_ClassFactory::FindByName(const QString& name) const {
  // Unlike Find, an empty name is compared as a name here and matches an entry appended by
  // RegisterKey.
  for (int i = 0; i < Count(); ++i)
    if (Item(i)->Name() == name) return Item(i)->Pointer();
  return nullptr;
}

const void* T_kv_ClassFactory::FindByKey(int key) const {
  TClassFactoryItem* item = Find(QString(), key);
  return item ? item->Pointer() : nullptr;
}

QObject* T_kv_ClassFactory::CreateInstance(int key, QObject* owner, bool cache) {
  TClassFactoryItem* item = Find(QString(), key);
  if (!item) return nullptr;
  // A cached object is returned with the owner it already has; the owner passed now is ignored.
  if (cache && item->Instance()) return item->Instance();
  QObject* instance = CreateComponentOfClass(static_cast<const QMetaObject*>(item->Pointer()), owner);
  if (cache) item->SetInstance(instance);
  return instance;
}

QObject* CreateComponentOfClass(const QMetaObject* cls, QObject* owner) {
  if (!cls) throw Exception(QStringLiteral("Не указан класс создаваемого объекта."));
  // newInstance gives null when no invokable constructor takes a QObject*.
  QObject* instance = cls->newInstance(Q_ARG(QObject*, owner));
  if (!instance)
    throw Exception(Format(QStringLiteral("Не удалось создать объект класса '%s'."),
                           {QString::fromLatin1(cls->className())}));
  return instance;
}

void CheckObjectClass(const QObject* obj, const QMetaObject* cls) {
  if (obj && cls && obj->metaObject()->inherits(cls)) return;
  const QString expected = cls ? QString::fromLatin1(cls->className()) : QStringLiteral("NULL");
  const QString passed = obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("NULL");
  throw Exception(Format(kvsTypeCastError, {expected, passed}));
}
