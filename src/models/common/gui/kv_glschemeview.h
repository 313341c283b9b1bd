#pragma once
// The OpenGL view of the older models' scheme: the canvas records of the picture drawn in
// OpenGL 1.x immediate mode (compatibility profile, Qt's global share context) with zoom,
// pan, scroll bars, keys, a hover highlight and a selection. The hover and selection are
// the model's four words in its scheme record. Texts come from the shared glyph cache.
//
// Painting happens in paintGL only; everything that changes the picture asks for it with
// update(). Picture and widget points are converted from the known transform (pan, zoom,
// orthographic camera), so hit tests and centring need no context.

#include <QOpenGLWidget>
#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "models/common/gui/kv_schemeview.h"

class QScrollBar;
struct TkvSchemeData;
struct _TCANVAS_LINK_;
struct _TCANVAS_DESCRIPTION_;
struct TkvSchemeGlyph;

// An OpenGL colour.
struct TkvGLColor {
  float r, g, b;
};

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

// Checks a made context: 0 usable, 1 none could be made, 2 it cannot be made current.
using TkvGLContextCheck = std::function<int32_t(QOpenGLWidget& view)>;

class TkvGLSchemeView : public QOpenGLWidget, public IkvSchemeView {
public:
  TkvGLSchemeView(QWidget* parent, TkvSchemeData& scheme, const TkvGLSchemePick& pick,
                  const TkvSchemeViewHooks& hooks, const TkvGLSchemeStyle& style);
  ~TkvGLSchemeView() override;

  // Qt made its global share context, so OpenGL widgets can be made (not offscreen).
  static bool can_make();
  // Replaces the check of every view made after (an empty one restores the real check).
  static void set_context_check(TkvGLContextCheck check);

  // IkvSchemeView
  void refresh_scheme() override { update(); }
  void center_selection() override;
  void skip_next_mouse_down() override { FSkipMouseDown = true; }
  void element_at(int32_t x, int32_t y, int32_t& kind, int32_t& index) const override;
  void picture_to_widget(int32_t x, int32_t y, int32_t& wx, int32_t& wy) const override;

  double zoom() const { return FZoom; }
  double pan_x() const { return FPanX; }
  double pan_y() const { return FPanY; }
  // The glyph size a text of so many points is drawn with: trunc(points × zoom).
  int32_t glyph_points(int32_t points) const { return static_cast<int32_t>(points * FZoom); }
  // The size the count labels are measured with.
  int32_t font_points() const { return FFontPoints; }
  int32_t mouse_x() const { return FMouseX; }
  int32_t mouse_y() const { return FMouseY; }
  int32_t focus_x() const { return FFocusX; }
  int32_t focus_y() const { return FFocusY; }
  QScrollBar* h_scroll() const { return FHScroll; }
  QScrollBar* v_scroll() const { return FVScroll; }
  // A usable context was made; without it nothing paints.
  bool context_ok() const { return FContextOk; }
  int32_t frames_painted() const { return FFrames; }
  // GL names of the glyph atlas pages made so far in this view's context.
  const std::vector<uint32_t>& atlas_pages() const { return FAtlasPages; }
  // The drawing area: the widget less its scroll bars.
  int32_t view_width() const;
  int32_t view_height() const;

  void reset_view();
  void update_scroll_ranges();

protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void report_context(int32_t failure);
  void place_bars();
  void setup_projection();
  void press(QMouseEvent* event);
  void unproject(double x, double y);
  void hit_test(int32_t x, int32_t y);
  void set_hover(int32_t kind, int32_t index);
  int32_t link_count() const;
  bool shows(double left, double top, double right, double bottom) const;
  bool link_ends(const _TCANVAS_LINK_& link) const;

  void draw_scheme();
  void draw_selection();
  void draw_legend_row(int32_t i);
  void draw_object(int32_t i);
  void draw_link(int32_t j);
  void draw_count(const _TCANVAS_LINK_& link, const TkvGLColor& back, bool light);
  void draw_description(const _TCANVAS_DESCRIPTION_& d);
  void draw_text(int32_t x, int32_t y, bool light, bool bold, int32_t points, const QString& text);
  void draw_line(double x1, double y1, double x2, double y2);
  void fill_rect(double left, double top, double right, double bottom);
  void frame_rect(double left, double top, double right, double bottom);
  void color(const TkvGLColor& c);
  void colorref(uint32_t c);
  void line_width(double units);
  void link_line(const _TCANVAS_LINK_& link);

  TkvSchemeData& FScheme;
  TkvGLSchemePick FPick;
  TkvSchemeViewHooks FHooks;
  TkvGLSchemeStyle FStyle;
  QScrollBar* FVScroll = nullptr;
  QScrollBar* FHScroll = nullptr;
  double FPanX = 0;
  double FPanY = 0;
  double FZoom = 1.0;
  int32_t FFontPoints = 8;
  int32_t FDragX = 0, FDragY = 0;
  int32_t FMouseX = 0, FMouseY = 0;
  int32_t FFocusX = -1, FFocusY = -1;
  int32_t FLastWidth = -1, FLastHeight = -1;
  bool FResetPending = true;
  bool FChanged = false;
  bool FSkipMouseDown = false;
  bool FLeftPressed = false;
  bool FContextOk = false;
  bool FContextReported = false;
  int32_t FFrames = 0;
  TkvGLColor FColor{1, 1, 1};
  // Glyph atlas: RGBA pages made in this view's context on first use of a glyph, each glyph's
  // two variants side by side (dark: gray for GL_MODULATE; light: the gray that replaces the
  // colour, alpha choosing, for GL_DECAL). Keyed by the shared cache's glyphs, so dropped
  // when its face changes.
  struct TAtlasSlot {
    uint32_t texture;
    int32_t x, y;
  };
  const TAtlasSlot* atlas_slot(const TkvSchemeGlyph& g);
  void release_atlas();
  std::unordered_map<const TkvSchemeGlyph*, TAtlasSlot> FAtlas;
  std::vector<uint32_t> FAtlasPages;
  QString FAtlasFace;
  int32_t FShelfX = 0, FShelfY = 0, FShelfHeight = 0;
  std::vector<uint8_t> FSlotPixels;  // one glyph's upload, reused
  QMetaObject::Connection FContextGone;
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
