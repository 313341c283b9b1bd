#pragma once
// The OpenGL view of the older models' scheme: the canvas records of the picture drawn in
// OpenGL 1.x immediate mode (compatibility profile, Qt's global share context) with zoom,
// pan, scroll bars, keys, a hover highlight and a selection. The hover and selection are
// the model's four words in its scheme record. Texts come from the shared glyph cache.
//
// Painting happens in paintGL only; everything that changes the picture asks for it with
// update(). Picture and widget points are converted from the known transform (pan, zoom,
// orthographic camera), so hit tests and centring need no context.

#include <QString>

#include <cstdint>

#include "models/common/gui/kv_glschemecanvas.h"
#include "models/common/gui/kv_schemeview.h"

struct TkvSchemeData;
struct _TCANVAS_LINK_;
struct _TCANVAS_DESCRIPTION_;

// Where the models' views differ.
struct TkvGLSchemeStyle {
  QString name;                  // object name of the widget
  bool single_zoom = false;      // the zoom is stepped in single precision
  bool reset_key_zoom = false;   // "O" also brings back zoom 1 (and the font size 8)
  int32_t count_box_dx = -2;     // count box's left from count_x
  int32_t count_text_dx = -1;    // count text's x from count_x
  int32_t selected_number_dx = -1;  // the selected row's number x from number_x
  bool selected_link_inner = false;  // a selected link keeps a 1.5-wide line of its colour
};

// The model's hover and selection words.
struct TkvGLSchemePick {
  int32_t* hover_kind = nullptr;
  int32_t* hover_index = nullptr;
  int32_t* selected_kind = nullptr;
  int32_t* selected_index = nullptr;
};

class TkvGLSchemeView : public TkvGLSchemeCanvas, public IkvSchemeView {
public:
  TkvGLSchemeView(QWidget* parent, TkvSchemeData& scheme, const TkvGLSchemePick& pick,
                  const TkvSchemeViewHooks& hooks, const TkvGLSchemeStyle& style);

  // IkvSchemeView
  void refresh_scheme() override { update(); }
  void center_selection() override;
  void skip_next_mouse_down() override { FSkipMouseDown = true; }
  void element_at(int32_t x, int32_t y, int32_t& kind, int32_t& index) const override;
  void picture_to_widget(int32_t x, int32_t y, int32_t& wx, int32_t& wy) const override;

  int32_t focus_x() const { return FFocusX; }
  int32_t focus_y() const { return FFocusY; }

protected:
  int32_t sheet_width() const override;
  int32_t sheet_height() const override;
  void draw_sheet() override;
  void draw_marks() override;
  void key_down(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void press(QMouseEvent* event);
  void hit_test(int32_t x, int32_t y);
  void set_hover(int32_t kind, int32_t index);
  int32_t link_count() const;
  bool link_ends(const _TCANVAS_LINK_& link) const;

  void draw_legend_row(int32_t i);
  void draw_object(int32_t i);
  void draw_link(int32_t j);
  void draw_count(const _TCANVAS_LINK_& link, const TkvGLColor& back, bool light);
  void draw_description(const _TCANVAS_DESCRIPTION_& d);
  void draw_text(int32_t x, int32_t y, bool light, bool bold, int32_t points, const QString& text);
  void link_line(const _TCANVAS_LINK_& link);

  TkvSchemeData& FScheme;
  TkvGLSchemePick FPick;
  TkvSchemeViewHooks FHooks;
  TkvGLSchemeStyle FStyle;
  int32_t FFocusX = -1, FFocusY = -1;
  bool FChanged = false;
  bool FSkipMouseDown = false;
  bool FLeftPressed = false;
};

// Registers a view class for a calculation kind with the scheme view factory (TScheme: the
// model's scheme record the frames pass); the maker makes none without Qt's global share
// context (offscreen).
template <class TView, class TScheme>
void kv_register_gl_scheme_view(int32_t kind) {
  kv_set_scheme_view_factory(kind, [](QWidget* parent, TkvSchemeData& scheme, const TkvSchemeViewHooks& hooks) {
    return TkvGLSchemeView::can_make() ? new TView(parent, static_cast<TScheme&>(scheme), hooks) : nullptr;
  });
}
