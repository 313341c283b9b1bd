#pragma once
// The network models' OpenGL scheme panels: the segment tree laid out by the data
// library's scheme layout (kv_netschemelayout.h) drawn on the common OpenGL sheet — white
// sheet, title, one box a segment coloured by its role, links with arrowheads toward the
// exits, the legend, and stippled frames around the hovered (cyan) and selected (blue)
// segment or segment-and-opening pair. Hover and selection live in the tree's
// segment_view; pairs come from the tree's links.
//
// The frames make a panel through kv_make_net_scheme_view (null offscreen or when no maker
// is registered, so a frame works without one), then call layout_changed() whenever the
// segment tree changed and set a busy test so that nothing of the calculation is read
// while the worker loads it.

#include <QString>

#include <cstdint>
#include <functional>

#include "models/common/gui/kv_glschemecanvas.h"
#include "models/common/gui/kv_schemeview.h"
#include "models/network/kv_netschemelayout.h"
#include "models/network/paint/kv_netschemepaint.h"

class QKeyEvent;
class QMouseEvent;
class Raraduru_net_model_calc;
class Raraduru_net_ms_model_calc;
struct _RARADURU_NET_MODEL_PLOT_;
struct _RARADURU_NET_MS_MODEL_PLOT_;

// What a network frame asks of its scheme panel beyond IkvSchemeView (whose element kind is
// always 0, the index a segment's).
class IkvNetSchemeView : public IkvSchemeView {
public:
  // The segment tree changed: the next paint (or hit test, or centring) lays it out anew,
  // and a drawing error may be reported again.
  virtual void layout_changed() = 0;
  // While it answers true (the worker loads the calculation) the panel reads nothing of it:
  // it shows its grey background and ignores the mouse.
  virtual void set_busy_test(std::function<bool()> busy) = 0;
};

template <class P>
class TkvGLNetSchemePanel : public TkvGLSchemeCanvas, public IkvNetSchemeView {
public:
  TkvGLNetSchemePanel(QWidget* parent, const QString& name, TkvNetTree<P>& tree, const TkvSchemeViewHooks& hooks);

  // IkvSchemeView
  void refresh_scheme() override { update(); }
  void center_selection() override;
  void skip_next_mouse_down() override { FSkipMouseDown = true; }
  void element_at(int32_t x, int32_t y, int32_t& kind, int32_t& index) const override;
  void picture_to_widget(int32_t x, int32_t y, int32_t& wx, int32_t& wy) const override;
  // IkvNetSchemeView
  void layout_changed() override;
  void set_busy_test(std::function<bool()> busy) override { FBusy = std::move(busy); }

  bool layout_dirty() const { return FLayoutDirty; }
  const TkvNetSchemeLayout& layout() const { return FLayout; }
  // Where the legend is drawn (with the layout).
  const TkvNetLegendLayout& legend() const { return FLegend; }
  // Glyph size of the box labels: trunc(min(7 × zoom, 10)); none are drawn below 5.
  int32_t label_points() const;

protected:
  int32_t sheet_width() const override { return FLayout.extents.width; }
  int32_t sheet_height() const override { return FLayout.extents.height; }
  bool prepare_frame() override;
  void draw_sheet() override;
  void draw_marks() override;
  void draw_failed() override;
  void key_down(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  bool busy() const { return FBusy && FBusy(); }
  // Lays the tree out when it changed (no context needed: widths come from the glyph cache).
  void ensure_layout() const;
  void press(QMouseEvent* event);
  void draw_box(int32_t role, bool people, bool crowd, const QString& label, const TkvNetRect& r);
  void draw_people(const TkvNetRect& r);
  void draw_link(const TkvNetRect& child, const TkvNetRect& parent);
  void draw_legend();
  void draw_frame(int32_t index, int32_t partner, const TkvGLColor& c);
  // A text whose top-left corner is at the sheet point, at glyph size `size` (none below 5).
  void text(int32_t x, int32_t y, int32_t size, const QString& s);

  TkvNetTree<P>& FTree;
  TkvSchemeViewHooks FHooks;
  std::function<bool()> FBusy;
  mutable TkvNetSchemeLayout FLayout;
  mutable TkvNetLegendLayout FLegend;
  mutable bool FLayoutDirty = true;
  bool FErrorShown = false;
  bool FSkipMouseDown = false;
  bool FLeftPressed = false;
};

class TGL_net_model : public TkvGLNetSchemePanel<_RARADURU_NET_MODEL_PLOT_> {
public:
  TGL_net_model(QWidget* parent, Raraduru_net_model_calc& calc, const TkvSchemeViewHooks& hooks);
};

class TGL_net_ms_model : public TkvGLNetSchemePanel<_RARADURU_NET_MS_MODEL_PLOT_> {
public:
  TGL_net_ms_model(QWidget* parent, Raraduru_net_ms_model_calc& calc, const TkvSchemeViewHooks& hooks);
};

// The scheme panel makers of the two models (Calc: Raraduru_net_model_calc or
// Raraduru_net_ms_model_calc); an empty maker removes it. The made widget is an
// IkvNetSchemeView (dynamic_cast).
template <class Calc>
using TkvNetSchemeViewFactory = std::function<QWidget*(QWidget* parent, Calc& calc, const TkvSchemeViewHooks& hooks)>;
template <class Calc>
void kv_set_net_scheme_view_factory(TkvNetSchemeViewFactory<Calc> factory);
// A new panel under parent, or null when none is registered (or it made none).
template <class Calc>
QWidget* kv_make_net_scheme_view(QWidget* parent, Calc& calc, const TkvSchemeViewHooks& hooks);

// Register the real panels; they make none where Qt has no shared OpenGL context
// (offscreen).
void RegisterNetModelSchemeView();
void RegisterNetMsModelSchemeView();
