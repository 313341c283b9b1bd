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

// What a frame asks of a made view beyond its widget (dynamic_cast the widget to it). The
// hover and selection live in the scheme data (integral: pick words 3 to 6, zone:
// TkvSchemeHover); the frame writes them and then asks for a repaint or centring.
class IkvSchemeView {
public:
  virtual ~IkvSchemeView() = default;
  // Paints now from the scheme's records, hover and selection.
  virtual void refresh_scheme() = 0;
  // Paints, then pans so that the selected room's box is at the view's centre (nothing
  // when no room is selected).
  virtual void center_selection() = 0;
  // The next mouse press is ignored (set by the frame's double-click handler).
  virtual void skip_next_mouse_down() = 0;
  // Kind 0 (room) or 1 (link) under a widget point, both -1 for nothing; no paint.
  virtual void element_at(int32_t x, int32_t y, int32_t& kind, int32_t& index) const = 0;
  // The widget point where a picture point shows now.
  virtual void picture_to_widget(int32_t x, int32_t y, int32_t& wx, int32_t& wy) const = 0;
};

using TkvSchemeViewFactory =
    std::function<QWidget*(QWidget* parent, TkvSchemeData& scheme, const TkvSchemeViewHooks& hooks)>;

// kind: the calculation kind code (1 integral, 2 zone); an empty factory removes it.
void kv_set_scheme_view_factory(int32_t kind, TkvSchemeViewFactory factory);
// A new view under parent, or null when the kind has no factory (or it made none).
QWidget* kv_make_scheme_view(int32_t kind, QWidget* parent, TkvSchemeData& scheme, const TkvSchemeViewHooks& hooks);
