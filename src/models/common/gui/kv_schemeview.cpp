/*
 * A table shared by the whole process maps a calculation kind to the factory of its view;
 * registering replaces or erases the entry, making a view looks it up.
 */
#include "models/common/gui/kv_schemeview.h"

#include <map>

namespace {

// Built on first call, so a registration during static initialization finds it ready.
std::map<int32_t, TkvSchemeViewFactory>& scheme_view_factories() {
  static std::map<int32_t, TkvSchemeViewFactory> factories;
  return factories;
}

}  // namespace

void kv_set_scheme_view_factory(int32_t kind, TkvSchemeViewFactory factory) {
  if (factory) scheme_view_factories()[kind] = std::move(factory);
  else scheme_view_factories().erase(kind);
}

QWidget* kv_make_scheme_view(int32_t kind, QWidget* parent, TkvSchemeData& scheme, const TkvSchemeViewHooks& hooks) {
  const auto found = scheme_view_factories().find(kind);
  return found == scheme_view_factories().end() ? nullptr : found->second(parent, scheme, hooks);
}
