#pragma once
// The registry of property-grid row classes: a row is made by the factory registered
// for its property's class or, failing that, for the editor kind the row asks for.
// Property classes are described by TkvPropClass records (the graphics engine gives
// each of its property classes one), so that "a class or a descendant" can be told
// without the classes themselves.

#include <QString>

#include <functional>
#include <vector>

class TkvProperty;
class TkvPropertyItem;
class TkvPropertyItems;

using TkvPropItemFactory = std::function<TkvPropertyItem*(TkvPropertyItems* owner)>;

class TkvPropItemClassFactory {
public:
  // Nothing without a factory or with neither class nor kind. Otherwise every earlier
  // registration for the class or a descendant of it, or for the same kind (letter case
  // ignored), is dropped, then the new one added.
  void Register(const TkvPropClass* propClass, const QString& editorKind, const TkvPropItemFactory& factory);
  int Count() const { return static_cast<int>(FEntries.size()); }

  // The factory for the property's class (the nearest registered ancestor), else for
  // the kind; empty when neither is registered.
  TkvPropItemFactory Find(const TkvProperty* property, const QString& editorKind) const;
  // A new row through Find; none when nothing is registered for it.
  TkvPropertyItem* CreateItem(const TkvProperty* property, const QString& editorKind, TkvPropertyItems* owner) const;

private:
  struct Entry {
    const TkvPropClass* Class;
    QString Kind;
    TkvPropItemFactory Factory;
  };
  std::vector<Entry> FEntries;
};

// The application-wide registry, made on the first call.
TkvPropItemClassFactory* KvgPropClassFactory();

// The colour row lives in the graphics engine; it hands its registration in here at
// start-up. RegisterColorPropertyItem runs it (nothing while none is set).
void SetColorPropertyItemRegistrar(const std::function<void()>& registrar);
void RegisterColorPropertyItem();
