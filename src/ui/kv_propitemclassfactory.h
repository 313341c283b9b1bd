#pragma once
// The application-wide registry of property-grid rows: a row class is chosen for a
// property by its class (TkvPropClass records, so "this class or a descendant" is told
// below the classes themselves) or by its key. Filled at program start.

#include "core/kv_property.h"

#include <QString>

#include <functional>
#include <vector>

class TkvPropertyItem;
class TkvPropertyListEditor;

// Makes the row for a property; may answer none.
using TkvPropItemCreator = std::function<TkvPropertyItem*(TkvPropertyListEditor* grid, TkvProperty* property)>;

struct TkvPropFactoryItem {
  TkvPropItemCreator Creator;
  const TkvPropClass* PropertyClass = nullptr;  // rows for this class and its descendants
  QString PropertyKey;                          // rows for this key, letter case ignored
};

class TkvPropItemClassFactory {
public:
  // Nothing without a creator or with neither class nor key. Drops every entry for the
  // class or a descendant of it and every entry for the same key (letter case ignored),
  // then appends the new one.
  void Register(const TkvPropClass* propClass, const QString& key, const TkvPropItemCreator& creator);
  int Count() const { return static_cast<int>(FEntries.size()); }
  const TkvPropFactoryItem& Entry(int index) const { return FEntries.at(static_cast<size_t>(index)); }

  // The first entry in registration order whose class is the property's class or an
  // ancestor of it, or whose key is the property's key; none for none.
  const TkvPropFactoryItem* FindEntry(const TkvProperty* property) const;
  // The row FindEntry's creator makes; none when nothing is registered for the property.
  TkvPropertyItem* CreateItem(TkvPropertyListEditor* grid, TkvProperty* property) const;

private:
  std::vector<TkvPropFactoryItem> FEntries;
};

// The application-wide registry, made on the first call; it lives until the program ends.
TkvPropItemClassFactory* KvgPropClassFactory();
