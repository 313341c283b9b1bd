#include "ui/kv_propitemclassfactory.h"

#include <memory>

void TkvPropItemClassFactory::Register(const TkvPropClass* propClass, const QString& editorKind,
                                       const TkvPropItemFactory& factory) {
  if (!factory || (!propClass && editorKind.isEmpty())) return;
  std::erase_if(FEntries, [&](const Entry& e) {
    return (propClass && e.Class && e.Class->InheritsFrom(propClass)) ||
           (!editorKind.isEmpty() && e.Kind.compare(editorKind, Qt::CaseInsensitive) == 0);
  });
  FEntries.push_back({propClass, editorKind, factory});
}

TkvPropItemFactory TkvPropItemClassFactory::Find(const TkvProperty* property, const QString& editorKind) const {
  const Entry* best = nullptr;
  if (property)
    for (const Entry& e : FEntries)
      if (e.Class && e.Class->IsInstance && e.Class->IsInstance(property) &&
          (!best || e.Class->Depth() > best->Class->Depth()))
        best = &e;
  if (best) return best->Factory;
  if (!editorKind.isEmpty())
    for (const Entry& e : FEntries)
      if (e.Kind.compare(editorKind, Qt::CaseInsensitive) == 0) return e.Factory;
  return {};
}

TkvPropertyItem* TkvPropItemClassFactory::CreateItem(const TkvProperty* property, const QString& editorKind,
                                                     TkvPropertyItems* owner) const {
  TkvPropItemFactory factory = Find(property, editorKind);
  return factory ? factory(owner) : nullptr;
}

TkvPropItemClassFactory* KvgPropClassFactory() {
  static const std::unique_ptr<TkvPropItemClassFactory> factory = std::make_unique<TkvPropItemClassFactory>();
  return factory.get();
}

namespace kv_propitemclassfactory_impl {
std::function<void()>& ColorRegistrar() {
  static std::function<void()> registrar;
  return registrar;
}
}  // namespace kv_propitemclassfactory_impl

void SetColorPropertyItemRegistrar(const std::function<void()>& registrar) {
  kv_propitemclassfactory_impl::ColorRegistrar() = registrar;
}

void RegisterColorPropertyItem() {
  if (auto& registrar = kv_propitemclassfactory_impl::ColorRegistrar()) registrar();
}
