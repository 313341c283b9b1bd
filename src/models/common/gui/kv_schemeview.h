#pragma once
// The older models' scheme views come from a factory per calculation kind, so the editor
// frames build and keep the scheme whether or not a view can be made (none registered:
// the scheme page shows its bars only).

#include <qnamespace.h>

#include <cstdint>
#include <functional>

class QWidget;
struct TkvSchemeData;

// What a view tells its frame.
struct TkvSchemeViewHooks {
  std::function<void()> on_click;
  std::function<void()> on_dbl_click;
  std::function<void()> on_selection_changed;
  // a key pressed with the modifiers held
  std::function<void(int key, Qt::KeyboardModifiers modifiers)> on_key;
};

using TkvSchemeViewFactory =
    std::function<QWidget*(QWidget* parent, TkvSchemeData& scheme, const TkvSchemeViewHooks& hooks)>;

// kind: the calculation kind code (1 integral, 2 zone); an empty factory removes it.
void kv_set_scheme_view_factory(int32_t kind, TkvSchemeViewFactory factory);
// A new view under parent, or null when the kind has no factory (or it made none).
QWidget* kv_make_scheme_view(int32_t kind, QWidget* parent, TkvSchemeData& scheme, const TkvSchemeViewHooks& hooks);
