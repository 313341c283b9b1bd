#pragma once
// The OpenGL sheet every scheme view draws on (OpenGL 1.x immediate mode, compatibility
// profile, Qt's global share context): the two scroll bars, the orthographic camera, pan,
// wheel zoom around the mouse, right drag, the pan keys A/D/W/S/O and Ф/В/Ц/Ы/Щ, texts from
// the shared glyph cache through a texture atlas, and the few primitives the views draw
// with. What is drawn, and how hover and selection follow the mouse, is the view's.
//
// Painting happens in paintGL only; everything that changes the picture asks for it with
// update(). Sheet points and widget points are converted from the known transform (pan,
// zoom, orthographic camera), so hit tests and centring need no context.

#include <QOpenGLWidget>
#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class QScrollBar;
struct TkvSchemeGlyph;

// An OpenGL colour.
struct TkvGLColor {
  float r, g, b;
};

// Where the views' navigation differs.
struct TkvGLCanvasWays {
  bool single_zoom = false;          // the zoom is stepped in single precision
  bool reset_key_zoom = false;       // "O" also brings back zoom 1
  bool wheel_needs_pointer = false;  // no zoom after the mouse left, until it moves in again
  bool drag_moves_bars = false;      // a right drag moves the scroll bars with the pan
  // bars page by trunc(100 × zoom) and step by 20 (horizontal) and 10 (vertical), and take
  // the keyboard focus when scrolled (else they page by a tenth / twentieth of the range)
  bool zoom_bar_steps = false;
  double max_zoom = 2.0;  // the wheel's upper limit (the lower one is 0.2)
};

// Checks a made context: 0 usable, 1 none could be made, 2 it cannot be made current.
using TkvGLContextCheck = std::function<int32_t(QOpenGLWidget& view)>;

class TkvGLSchemeCanvas : public QOpenGLWidget {
public:
  TkvGLSchemeCanvas(QWidget* parent, const QString& name, const TkvGLCanvasWays& ways);
  ~TkvGLSchemeCanvas() override;

  // Qt made its global share context, so OpenGL widgets can be made (not offscreen).
  static bool can_make();
  // Replaces the check of every view made after (an empty one restores the real check).
  static void set_context_check(TkvGLContextCheck check);

  double zoom() const { return FZoom; }
  double pan_x() const { return FPanX; }
  double pan_y() const { return FPanY; }
  // The glyph size a text of so many points is drawn with: trunc(points × zoom).
  int32_t glyph_points(int32_t points) const { return static_cast<int32_t>(points * FZoom); }
  // The size the count labels of the older models are measured with.
  int32_t font_points() const { return glyph_points(8); }
  int32_t mouse_x() const { return FMouseX; }
  int32_t mouse_y() const { return FMouseY; }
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

  // The key a press reports to key_down: with Ctrl held, a letter key as Qt::Key_A to
  // Qt::Key_Z of the physical key (from the native key, the X key code, or the Russian
  // layout's letter); any other press its own key.
  static int32_t latin_key(const QKeyEvent& event);

  // The home view: the sheet's top-left corner at the view's top-left corner.
  void reset_view();
  void update_scroll_ranges();

protected:
  // The sheet in its own units (y down); zoom 1 shows one unit a pixel.
  virtual int32_t sheet_width() const = 0;
  virtual int32_t sheet_height() const = 0;
  // Before the home view and the scroll ranges of each frame; false: draw nothing of the
  // sheet this time (the home view waits).
  virtual bool prepare_frame() { return true; }
  // The sheet; an exception ends it and reports through draw_failed.
  virtual void draw_sheet() = 0;
  // Drawn after the sheet, also when drawing it failed.
  virtual void draw_marks() {}
  // Drawing the sheet raised: the error box, after the paint.
  virtual void draw_failed();
  // Every key press, before the pan keys. A letter typed with Ctrl comes as the Latin
  // letter of its key (Ctrl+N in the Russian layout too), as the editors' shortcuts expect.
  virtual void key_down(QKeyEvent*) {}

  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // The window point (widget pixels) into FMouseX / FMouseY: view pixels from the pan.
  void unproject(double x, double y);
  // The sheet point under the last unprojected mouse position.
  int32_t sheet_x() const { return static_cast<int32_t>(FMouseX / FZoom); }
  int32_t sheet_y() const { return static_cast<int32_t>(sheet_height() - FMouseY / FZoom); }
  // A right press starts a drag (size-all cursor); any other press the arrow.
  void drag_press(const QMouseEvent* event);
  // A move with the right button held pans by the way the mouse went.
  void drag_move(const QPoint& p);
  // A mouse move: the view takes the focus; with the right button held it pans (true),
  // else the cursor becomes the arrow (false).
  bool move_drags(const QMouseEvent* event);
  // The bars follow the pan.
  void set_bars();
  // Pans so that the sheet point shows at the widget's centre.
  void centre_on(double x, double y);
  // The widget point where a sheet point shows now.
  QPoint sheet_to_widget(double x, double y) const;

  void color(const TkvGLColor& c);
  void colorref(uint32_t c);
  // Line width in sheet units (scaled by the zoom).
  void line_width(double units);
  void draw_line(double x1, double y1, double x2, double y2);
  void fill_rect(double left, double top, double right, double bottom);
  void frame_rect(double left, double top, double right, double bottom);
  // Whether a sheet rectangle, with a margin for widened outlines, can show in the view.
  bool shows(double left, double top, double right, double bottom) const;
  // A text at glyph size `size` whose baseline lies `drop` pixels (plus the old raster's
  // one-unit offsets) below the sheet point (x, y): dark glyphs on the current colour, or
  // light ones over it. Texts wholly outside the view draw nothing; a failed glyph too.
  void draw_glyph_text(int32_t x, int32_t y, bool light, bool bold, int32_t size, double drop, const QString& text);

  QScrollBar* FVScroll = nullptr;
  QScrollBar* FHScroll = nullptr;
  TkvGLCanvasWays FWays;
  double FPanX = 0;
  double FPanY = 0;
  double FZoom = 1.0;
  int32_t FDragX = 0, FDragY = 0;
  int32_t FMouseX = 0, FMouseY = 0;
  bool FResetPending = true;
  TkvGLColor FColor{1, 1, 1};

private:
  void report_context(int32_t failure);
  void place_bars();
  void setup_projection();

  int32_t FLastWidth = -1, FLastHeight = -1;
  bool FContextOk = false;
  bool FContextReported = false;
  int32_t FFrames = 0;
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
