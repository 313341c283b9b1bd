/*
 * Keeps a list of row creators and picks the one that fits a property, by class test or by key.
 * Register changes the list, FindEntry scans it from the front, and CreateItem runs the creator of
 * the entry found. Pointers from FindEntry point into the list itself, so a later Register can
 * leave them dangling.
 */
#include "ui/kv_propitemclassfactory.h"

#include <memory>

void TkvPropItemClassFactory::Register(const TkvPropClass* propClass, const QString& key,
                                       const TkvPropItemCreator& creator) {
  if (!creator || (!propClass && key.isEmpty())) return;
  // An entry holding both a class and a key goes when either one matches. Keys "Date" and "DATE"
  // count as one, and empty keys never match each other.
  std::erase_if(FEntries, [&](const TkvPropFactoryItem& e) {
    return (propClass && e.PropertyClass && e.PropertyClass->InheritsFrom(propClass)) ||
           (!key.isEmpty() && !e.PropertyKey.isEmpty() && e.PropertyKey.compare(key, Qt::CaseInsensitive) == 0);
  });
  FEntries.push_back({creator, propClass, key});
}

const TkvPropFactoryItem* TkvPropItemClassFactory::FindEntry(const TkvProperty* property) const {
  if (!property) return nullptr;
  // the key is asked for only when an entry has one: it raises for a property without record
  QString key;
  bool keyRead = false;
  for (const TkvPropFactoryItem& e : FEntries) {
    // Either test is enough for an entry with both. A class match found before the first keyed
    // entry returns without calling GetKey.
    if (e.PropertyClass && e.PropertyClass->IsInstance && e.PropertyClass->IsInstance(property)) return &e;
    if (e.PropertyKey.isEmpty()) continue;
    if (!keyRead) {
      key = property->GetKey();
      keyRead = true;
    }
    if (e.PropertyKey.compare(key, Qt::CaseInsensitive) == 0) return &e;
  }
  return nullptr;
}

TkvPropertyItem* TkvPropItemClassFactory::CreateItem(TkvPropertyListEditor* grid, TkvProperty* property) const {
  const TkvPropFactoryItem* entry = FindEntry(property);
  return entry ? entry->Creator(grid, property) : nullptr;
}

TkvPropItemClassFactory* KvgPropClassFactory() {
  static const std::unique_ptr<TkvPropItemClassFactory> factory = std::make_unique<TkvPropItemClassFactory>();
  return factory.get();
}
