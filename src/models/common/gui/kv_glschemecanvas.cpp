/*
 * Turns a sheet with y pointing down into an OpenGL picture with y pointing up, and keeps pan,
 * zoom, scroll bars and mouse position in step. Input handlers change FPanX, FPanY and FZoom and
 * ask for a repaint; paintGL then lets the view prepare, applies a pending home view, sets the
 * camera and calls the view's drawing methods. The pan is in widget pixels from the drawing area's
 * bottom-left corner, while the bars hold -FPanX and FPanY. Texts bypass the zoom matrix and are
 * drawn as textured quads from an atlas filled on first use, so drawing them needs this view's
 * context current.
 */
#include "models/common/gui/kv_glschemecanvas.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/engine/kv_scene.h"
#include "models/common/paint/kv_glyphcache.h"
#include "models/legacy/u_j_symbols.h"
#include "ui/kv_msgbox.h"

namespace {

// One page of this side takes 1024 × 1024 × 4 bytes, 4 MiB of texture memory.
constexpr int32_t kAtlasSide = 1024;

// One check for all views, read when a view's initializeGL runs; a view already made but not yet
// initialised therefore gets the replacement too.
TkvGLContextCheck& gl_context_check() {
  static TkvGLContextCheck check;
  return check;
}

int32_t real_context_check(QOpenGLWidget& view) {
  QOpenGLContext* context = view.context();
  if (!context || !context->isValid()) return 1;
  // Having a valid context does not prove it can be used, so it is made current and then compared
  // with what the thread really has.
  view.makeCurrent();
  return QOpenGLContext::currentContext() == context ? 0 : 2;
}

// Bars are moved by the view without firing their scroll handlers.
void set_gl_bar(QScrollBar* bar, int32_t position) {
  // With signals on, valueChanged would write the bar's whole-number, range-limited value back
  // into the pan, losing its fraction, and could take the keyboard focus.
  const QSignalBlocker block(bar);
  bar->setValue(position);
}

uint8_t gl_byte(float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

bool TkvGLSchemeCanvas::can_make() { return QOpenGLContext::globalShareContext() != nullptr; }

void TkvGLSchemeCanvas::set_context_check(TkvGLContextCheck check) { gl_context_check() = std::move(check); }

TkvGLSchemeCanvas::TkvGLSchemeCanvas(QWidget* parent, const QString& name, const TkvGLCanvasWays& ways)
    : QOpenGLWidget(parent), FWays(ways) {
  setObjectName(name);
  // The format counts only if it is set before the widget makes its context.
  setFormat(KvSceneSurfaceFormat(false));
  // Moves must arrive with no button held as well, for hover and for move_drags.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  FVScroll = new QScrollBar(Qt::Vertical, this);
  FHScroll = new QScrollBar(Qt::Horizontal, this);
  FVScroll->setObjectName(QStringLiteral("v_scroll"));
  FHScroll->setObjectName(QStringLiteral("h_scroll"));
  FVScroll->setCursor(Qt::ArrowCursor);
  FHScroll->setCursor(Qt::ArrowCursor);
  connect(FVScroll, &QScrollBar::valueChanged, this, [this](int value) {
    FPanY = value;
    if (FWays.zoom_bar_steps) setFocus();
    update();
  });
  // The horizontal bar runs against the pan: value 50 gives FPanX = -50, which shifts the sheet 50
  // pixels to the left. The vertical value is the pan itself.
  connect(FHScroll, &QScrollBar::valueChanged, this, [this](int value) {
    FPanX = -value;
    if (FWays.zoom_bar_steps) setFocus();
    update();
  });
  place_bars();
}

// The atlas pages are shared with Qt's global context, so they outlive this view's context
// unless deleted here, with it current. (Every view makes its own context current before it
// paints, so leaving none current is safe.)
TkvGLSchemeCanvas::~TkvGLSchemeCanvas() {
  // The base destructor destroys the context after this class's members are gone; the handler
  // still connected would then touch a dead atlas.
  disconnect(FContextGone);
  if (!FAtlasPages.empty() && context()) {
    makeCurrent();
    release_atlas();
    doneCurrent();
  }
}

// The caller must have this view's context current. Slots and pages go together, since a slot left
// behind would name a deleted texture; with no pages left, the next glyph starts a new one.
void TkvGLSchemeCanvas::release_atlas() {
  if (!FAtlasPages.empty()) glDeleteTextures(static_cast<GLsizei>(FAtlasPages.size()), FAtlasPages.data());
  FAtlasPages.clear();
  FAtlas.clear();
  FShelfX = FShelfY = FShelfHeight = 0;
}

const TkvGLSchemeCanvas::TAtlasSlot* TkvGLSchemeCanvas::atlas_slot(const TkvSchemeGlyph& g) {
  // The returned pointer stays valid while other glyphs are added, because unordered_map does not
  // move its elements; release_atlas ends its life.
  if (const auto found = FAtlas.find(&g); found != FAtlas.end()) return &found->second;
  const int32_t w = static_cast<int32_t>(g.box_width);
  const int32_t h = static_cast<int32_t>(g.box_height);
  // a pixel of gap keeps neighbours apart whatever the sampling
  const int32_t slotW = 2 * w + 2;
  // A glyph too big for an empty page gets no slot; the caller skips its picture but still
  // advances the pen.
  if (slotW > kAtlasSide || h + 1 > kAtlasSide) return nullptr;
  // Glyphs fill a shelf from left to right, and the shelf is as high as its tallest glyph plus the
  // gap. A glyph 10 wide takes 22, so 46 fit (1012) and the next would reach 1034 and starts a new
  // shelf.
  if (FShelfX + slotW > kAtlasSide) {
    FShelfX = 0;
    FShelfY += FShelfHeight;
    FShelfHeight = 0;
  }
  // Only the last page is filled; earlier ones stay for the glyphs they hold.
  if (FAtlasPages.empty() || FShelfY + h + 1 > kAtlasSide) {
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return nullptr;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSide, kAtlasSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    FAtlasPages.push_back(name);
    FShelfX = FShelfY = FShelfHeight = 0;
  }
  const TAtlasSlot slot{FAtlasPages.back(), FShelfX, FShelfY};
  FShelfX += slotW;
  FShelfHeight = std::max(FShelfHeight, h + 1);
  // dark: the colour scaled by the gray's lightness; light: the gray itself where it is
  // darker than 0.3 of full, the colour elsewhere
  FSlotPixels.assign(size_t(2 * w) * size_t(h) * 4, 0);
  for (int32_t row = 0; row < h; ++row) {
    // Source rows are stepped by row_bytes and not by w, so padding at the end of a row is
    // skipped.
    const uint8_t* gray = g.gray.data() + size_t(row) * g.row_bytes();
    uint8_t* dark = FSlotPixels.data() + size_t(row) * size_t(2 * w) * 4;
    uint8_t* light = dark + size_t(w) * 4;
    for (int32_t col = 0; col < w; ++col, dark += 4, light += 4) {
      // Gray 32 gives level 32/65 = 0.492, so dark stores 129 and light stores 126. Dividing by 65
      // keeps full gray, 64, just short of 1.
      const int32_t p = std::min<int32_t>(gray[col], 64);
      const float level = p / 65.0f;
      dark[0] = dark[1] = dark[2] = gl_byte(1.0f - level);
      dark[3] = 255;
      // Passes from gray 20 (0.308) upward; 19 (0.292) fails. Pixels that fail keep the zero alpha
      // of the cleared buffer, with which GL_DECAL leaves the current colour showing.
      if (p != 0 && level > 0.3f) {
        light[0] = light[1] = light[2] = gl_byte(level);
        light[3] = 255;
      }
    }
  }
  glBindTexture(GL_TEXTURE_2D, slot.texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, slot.x, slot.y, 2 * w, h, GL_RGBA, GL_UNSIGNED_BYTE, FSlotPixels.data());
  return &FAtlas.emplace(&g, slot).first->second;
}

int32_t TkvGLSchemeCanvas::view_width() const { return std::max(0, width() - FVScroll->width()); }

int32_t TkvGLSchemeCanvas::view_height() const { return std::max(0, height() - FHScroll->height()); }

void TkvGLSchemeCanvas::place_bars() {
  const int32_t vw = FVScroll->sizeHint().width();
  const int32_t hh = FHScroll->sizeHint().height();
  // The vertical bar takes the full height and the horizontal one stops short of it, so they do
  // not overlap in the corner.
  FVScroll->setGeometry(width() - vw, 0, vw, height());
  FHScroll->setGeometry(0, height() - hh, std::max(0, width() - vw), hh);
}

void TkvGLSchemeCanvas::report_context(int32_t failure) {
  // Both resizeEvent and initializeGL can find a bad context; one box per view is enough.
  if (FContextReported) return;
  FContextReported = true;
  const QString text = failure == 2 ? QStringLiteral("Could not MakeCurrent") : QStringLiteral(":-)~ hrc == NULL");
  // not from inside the widget's initialisation: the box runs an event loop
  QTimer::singleShot(0, this, [text] {
    KvMessageBox(TkvMessageKind::Information, text, KvApplicationTitle(), QMessageBox::Ok);
  });
}

void TkvGLSchemeCanvas::draw_failed() {
  // The timer is bound to this view, so a box still waiting when the view is destroyed is dropped.
  QTimer::singleShot(0, this, [] {
    KvMessageBox(TkvMessageKind::Error, QStringLiteral("Ошибка при попытке нарисовать схему."), KvApplicationTitle(),
                 QMessageBox::Ok);
  });
}

void TkvGLSchemeCanvas::resizeEvent(QResizeEvent* event) {
  // Must precede the base call, which can run resizeGL: the projection there is computed from the
  // bars' sizes.
  place_bars();
  QOpenGLWidget::resizeEvent(event);
  update_scroll_ranges();
  // the base makes the context on the first resize; none made means no initializeGL
  if (!isValid() && width() > 0 && height() > 0) report_context(1);
}

void TkvGLSchemeCanvas::initializeGL() {
  const int32_t failure = gl_context_check() ? gl_context_check()(*this) : real_context_check(*this);
  // Stays false after a failure, which keeps resizeGL and paintGL from issuing GL calls.
  FContextOk = failure == 0;
  if (!FContextOk) {
    report_context(failure);
    return;
  }
  // opaque grey: the widget's pixels are composed with its window
  glClearColor(0.7f, 0.7f, 0.7f, 1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_DEPTH_TEST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // the context goes when the widget moves to another window: its pages go with it
  disconnect(FContextGone);
  // The texture names belong to the context being destroyed, so it is made current before they are
  // deleted. initializeGL runs again for the next context and the atlas refills as texts are
  // drawn.
  FContextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    release_atlas();
    doneCurrent();
  });
}

void TkvGLSchemeCanvas::resizeGL(int, int) {
  if (FContextOk) setup_projection();
}

void TkvGLSchemeCanvas::setup_projection() {
  const qreal ratio = devicePixelRatio();
  const int32_t w = view_width();
  const int32_t h = view_height();
  // GL counts from the bottom, so the viewport starts above the horizontal bar. It is in device
  // pixels while glOrtho stays in widget pixels: at ratio 2, a 15-pixel bar and an 800 × 600 view
  // give (0, 30, 1600, 1200), and pan and zoom need no ratio.
  glViewport(0, static_cast<GLint>(FHScroll->height() * ratio), static_cast<GLsizei>(w * ratio),
             static_cast<GLsizei>(h * ratio));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The depth range holds both the sheet, which paintGL moves to z = -5, and the texts, drawn at z
  // = 0 with an identity matrix.
  glOrtho(0, w, 0, h, -5, 105);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
}

void TkvGLSchemeCanvas::update_scroll_ranges() {
  // Sheet 1000 at zoom 1.5 in a view of 900 gives a = 600 and the range 0..600; sheet 500 at zoom
  // 1 gives -400..0, room to push the small sheet right. The vertical range has the opposite sign,
  // as that bar holds the pan unnegated.
  const auto a = static_cast<int32_t>(sheet_width() * FZoom - view_width());
  {
    // Narrowing a range can move the bar's value; blocked, that does not reach the pan.
    const QSignalBlocker block(FHScroll);
    FHScroll->setRange(std::min(0, a), std::max(0, a));
  }
  const auto b = static_cast<int32_t>(sheet_height() * FZoom - view_height());
  {
    const QSignalBlocker block(FVScroll);
    if (b > 0) FVScroll->setRange(-b, 0);
    else FVScroll->setRange(0, -b);
  }
  if (FWays.zoom_bar_steps) {
    FVScroll->setPageStep(static_cast<int32_t>(FZoom * 100));
    FHScroll->setPageStep(static_cast<int32_t>(FZoom * 100));
    FHScroll->setSingleStep(20);
    FVScroll->setSingleStep(10);
    return;
  }
  FVScroll->setPageStep((FVScroll->maximum() - FVScroll->minimum()) / 10);
  FHScroll->setPageStep((FHScroll->maximum() - FHScroll->minimum()) / 20);
}

// Ranges come first because the home position is one of their ends. For a sheet 800 high in a view
// of 600 the vertical minimum is -200, and -200 + 800 = 600 puts the sheet's top at the view's
// top.
void TkvGLSchemeCanvas::reset_view() {
  update_scroll_ranges();
  set_gl_bar(FHScroll, sheet_width() * FZoom >= width() ? FHScroll->minimum() : FHScroll->maximum());
  FPanX = -FHScroll->value();
  set_gl_bar(FVScroll, sheet_height() * FZoom >= height() ? FVScroll->minimum() : FVScroll->maximum());
  FPanY = FVScroll->value();
  FResetPending = false;
}

// A bar stops at the end of its range when the pan lies beyond it; the pan itself is not limited.
// No repaint is requested here.
void TkvGLSchemeCanvas::set_bars() {
  set_gl_bar(FHScroll, static_cast<int32_t>(-FPanX));
  set_gl_bar(FVScroll, static_cast<int32_t>(FPanY));
}

void TkvGLSchemeCanvas::centre_on(double x, double y) {
  FPanX = width() / 2 - x * FZoom;
  FPanY = height() / 2 - (sheet_height() - y) * FZoom;
  set_bars();
}

QPoint TkvGLSchemeCanvas::sheet_to_widget(double x, double y) const {
  // The inverse of what unproject and sheet_x, sheet_y do. With sheet height 1000, view height
  // 600, zoom 1 and FPanY = -400, sheet y 0 gives 600 - (-400 + 1000) = 0, the top row.
  return QPoint(static_cast<int32_t>(std::lround(FPanX + FZoom * x)),
                static_cast<int32_t>(std::lround(view_height() - (FPanY + FZoom * (sheet_height() - y)))));
}

// --- Pointer and keys

void TkvGLSchemeCanvas::unproject(double x, double y) {
  // the orthographic camera maps viewport pixels one to one
  FMouseX = static_cast<int32_t>(x - FPanX);
  // The result is still in zoomed pixels, measured up from the sheet's bottom-left corner; sheet_x
  // and sheet_y divide by the zoom and flip y.
  FMouseY = static_cast<int32_t>(view_height() - y - FPanY);
}

void TkvGLSchemeCanvas::drag_press(const QMouseEvent* event) {
  if (event->buttons() & Qt::RightButton) {
    FDragX = event->position().toPoint().x();
    FDragY = event->position().toPoint().y();
    setCursor(Qt::SizeAllCursor);
  } else {
    setCursor(Qt::ArrowCursor);
  }
}

void TkvGLSchemeCanvas::drag_move(const QPoint& p) {
  FPanX += p.x() - FDragX;
  // Widget y grows downward and the pan upward, hence the minus. Each move adds the way since the
  // last one, so the drag point must be advanced below.
  FPanY -= p.y() - FDragY;
  if (FWays.drag_moves_bars) set_bars();
  update();
  FDragX = p.x();
  FDragY = p.y();
}

bool TkvGLSchemeCanvas::move_drags(const QMouseEvent* event) {
  setFocus();
  if (event->buttons() & Qt::RightButton) {
    drag_move(event->position().toPoint());
    return true;
  }
  setCursor(Qt::ArrowCursor);
  return false;
}

void TkvGLSchemeCanvas::wheelEvent(QWheelEvent* event) {
  // Accepted even when nothing zooms, so a scrolling parent does not take the wheel instead.
  event->accept();
  const int32_t delta = event->angleDelta().y();
  if (delta == 0) return;  // a sideways wheel or a touchpad's pixels only
  if (FWays.wheel_needs_pointer && FMouseX < 0 && FMouseY < 0) return;
  double old = FZoom;
  if (FWays.single_zoom) {
    old = static_cast<float>(FZoom);
    FZoom += delta > 0 ? 0.05f : -0.05f;
  } else {
    FZoom += delta < 1 ? -0.05 : 0.05;
  }
  FZoom = std::clamp(FZoom, 0.2, FWays.max_zoom);
  if (FZoom == old) return;
  // The new ranges must be in place before set_bars, or the bars would be limited by those of the
  // old zoom. unproject in turn must still see the old pan.
  update_scroll_ranges();
  unproject(event->position().x(), event->position().y());
  const double r = FZoom / old;
  // Keeps the point under the mouse in place; it reduces to FPanX - FMouseX * (r - 1). From pan 0,
  // mouse 100 and zoom 1 to 1.05 the pan becomes -5: the point scales to 105 and is drawn at 100.
  FPanX = FPanX * r - (FPanX + FMouseX) * (r - 1);
  FPanY = FPanY * r - (FPanY + FMouseY) * (r - 1);
  set_bars();
  update();
}

int32_t TkvGLSchemeCanvas::latin_key(const QKeyEvent& event) {
  const int32_t key = event.key();
  if (!(event.modifiers() & Qt::ControlModifier) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
  // Windows' virtual key and X's Latin key symbols are the letter's code
  const uint32_t native = event.nativeVirtualKey();
  if (native >= 'A' && native <= 'Z') return static_cast<int32_t>(native);
  if (native >= 'a' && native <= 'z') return static_cast<int32_t>(native - 'a' + 'A');
  // X key codes of the letter keys (evdev), whatever the layout
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    static const char kRows[][11] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const uint32_t kFirst[] = {24, 38, 52};
    const uint32_t code = event.nativeScanCode();
    // Key code 57 lies in the third row, which starts at 52, and index 5 of ZXCVBNM is N.
    for (int row = 0; row < 3; ++row)
      if (code >= kFirst[row] && code < kFirst[row] + std::strlen(kRows[row])) return kRows[row][code - kFirst[row]];
  }
  // the Russian layout's letter on the key
  static const char16_t kRussian[] = u"ФИСВУАПРШОЛДЬТЩЗЙКЫЕГМЦЧНЯ";
  // The table is in the order A to Z, so the index is the offset from Key_A: Т stands at 13 and
  // gives N. The range test uses the whole key, because the 16-bit cast could make a special key
  // look like a letter.
  const char16_t upper = QChar(static_cast<char16_t>(key)).toUpper().unicode();
  for (int i = 0; i < 26; ++i)
    if (kRussian[i] == upper && key >= 0x0400 && key <= 0x04FF) return Qt::Key_A + i;
  return key;
}

void TkvGLSchemeCanvas::keyPressEvent(QKeyEvent* event) {
  if (const int32_t latin = latin_key(*event); latin != event->key()) {
    QKeyEvent translated(event->type(), latin, event->modifiers(), event->nativeScanCode(), event->nativeVirtualKey(),
                         event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                         static_cast<quint16>(event->count()), event->device());
    key_down(&translated);
  } else {
    key_down(event);
  }
  // Panning goes by the typed character of the original event, so it works in both layouts and
  // either case. A key without text returns before update(), so key_down must ask for its own
  // repaint.
  const QString text = event->text();
  if (text.isEmpty()) return;
  switch (text.at(0).unicode()) {
    case u'A': case u'a': case u'Ф': case u'ф': FPanX -= 5; break;
    case u'D': case u'd': case u'В': case u'в': FPanX += 5; break;
    case u'W': case u'w': case u'Ц': case u'ц': FPanY += 5; break;
    case u'S': case u's': case u'Ы': case u'ы': FPanY -= 5; break;
    case u'O': case u'o': case u'Щ': case u'щ':
      // The zoom has to change before reset_view, which derives the ranges and the pan from it.
      if (FWays.reset_key_zoom) FZoom = 1.0;
      reset_view();
      break;
    default: break;
  }
  update();
}

// --- Painting

void TkvGLSchemeCanvas::paintGL() {
  if (!FContextOk) return;
  // Runs before the sheet's size is read, as the view may change it here. When it answers false
  // the frame is just cleared and a pending home view waits.
  const bool ready = prepare_frame();
  if (ready && FResetPending) reset_view();
  if (sheet_width() != FLastWidth || sheet_height() != FLastHeight) {
    update_scroll_ranges();
    FLastWidth = sheet_width();
    FLastHeight = sheet_height();
  }
  setup_projection();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (ready) {
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Translation before scaling makes a vertex land at pan + zoom × v, so the pan stays in pixels
    // at any zoom.
    glTranslated(FPanX, FPanY, -5);
    glScaled(FZoom, FZoom, 1);
    try {
      draw_sheet();
    } catch (const std::exception&) {
      draw_failed();
    }
    draw_marks();
    glPopMatrix();
  }
  ++FFrames;
}

void TkvGLSchemeCanvas::color(const TkvGLColor& c) {
  FColor = c;
  glColor3f(c.r, c.g, c.b);
}

void TkvGLSchemeCanvas::colorref(uint32_t c) {
  color({colorref_red(c) / 255.0f, colorref_green(c) / 255.0f, colorref_blue(c) / 255.0f});
}

// GL line widths ignore the matrix, so the zoom is applied by hand.
void TkvGLSchemeCanvas::line_width(double units) { glLineWidth(static_cast<GLfloat>(units * FZoom)); }

void TkvGLSchemeCanvas::draw_line(double x1, double y1, double x2, double y2) {
  const double h = sheet_height();
  glBegin(GL_LINES);
  glVertex3d(x1, h - y1, 0);
  glVertex3d(x2, h - y2, 0);
  glEnd();
}

void TkvGLSchemeCanvas::fill_rect(double left, double top, double right, double bottom) {
  const double h = sheet_height();
  glBegin(GL_QUADS);
  glVertex3d(left, h - bottom, 0);
  glVertex3d(right, h - bottom, 0);
  glVertex3d(right, h - top, 0);
  glVertex3d(left, h - top, 0);
  glEnd();
}

void TkvGLSchemeCanvas::frame_rect(double left, double top, double right, double bottom) {
  draw_line(left, bottom, right, bottom);
  draw_line(right, bottom, right, top);
  draw_line(right, top, left, top);
  draw_line(left, top, left, bottom);
}

bool TkvGLSchemeCanvas::shows(double left, double top, double right, double bottom) const {
  // the sheet rectangle the view shows, with room for widened outlines
  const double margin = 8;
  const double x0 = -FPanX / FZoom, x1 = (view_width() - FPanX) / FZoom;
  // The pan counts from the bottom, so the visible top comes from the view's height: sheet 1000,
  // view 600, pan -400 and zoom 1 show y from 0 to 600.
  const double y0 = sheet_height() - (view_height() - FPanY) / FZoom;
  const double y1 = sheet_height() + FPanY / FZoom;
  return right + margin >= x0 && left - margin <= x1 && bottom + margin >= y0 && top - margin <= y1;
}

void TkvGLSchemeCanvas::draw_glyph_text(int32_t x, int32_t y, bool light, bool bold, int32_t size, double drop,
                                        const QString& text) {
  if (text.isEmpty() || size < TkvGlyphCache::kMinPoints || size > TkvGlyphCache::kMaxPoints) return;
  // the baseline origin in viewport pixels; a text wholly outside draws nothing
  const double dx = x * FZoom + FPanX - 1;
  const double dy = (sheet_height() - y - 2) * FZoom - drop + FPanY - 1;
  const double vw = view_width();
  const double vh = view_height();
  // There is no test on the left side, since the text's width is unknown until its glyphs are
  // walked.
  if (FZoom + dx > vw || FZoom + dy - 2 * size > vh || FZoom + dy + 3 * size < 0) return;
  // Each glyph a textured quad at its black box, placed from the text's origin (window
  // pixels) as the raster would have moved; boxes are opaque, where they overlap the later
  // one wins.
  TkvGlyphCache& cache = TkvGlyphCache::shared();
  if (cache.face() != FAtlasFace) {
    release_atlas();
    FAtlasFace = cache.face();
  }
  const double originX = FZoom + dx;
  const double originY = FZoom + dy;
  // The glyph size already includes the zoom, so the sheet's matrix is set aside and positions are
  // given in view pixels.
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, light ? GL_DECAL : GL_MODULATE);
  const float invSide = 1.0f / kAtlasSide;
  uint32_t bound = 0;
  bool open = false;
  int32_t penX = 0, penY = 0;
  const int32_t n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n && originX + penX <= vw; ++i) {
    char32_t c = text.at(i).unicode();
    if (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      ++i;
    }
    const TkvSchemeGlyph* g = cache.glyph(c, size, bold);
    // A failed glyph takes no room: the pen does not advance. A blank one, with no bytes, draws
    // nothing but does advance it.
    if (!g || g->failed) continue;
    if (g->n_bytes != 0) {
      // uploads and binds happen outside glBegin/glEnd
      const auto found = FAtlas.find(g);
      const TAtlasSlot* slot = found != FAtlas.end() ? &found->second : nullptr;
      // The lookup is repeated here, ahead of atlas_slot, so that an open quad batch is closed
      // before an upload; glyphs on the same page share one batch.
      if (!slot) {
        if (open) glEnd();
        open = false;
        slot = atlas_slot(*g);
        bound = 0;  // the upload bound its page
      }
      if (slot && slot->texture != bound) {
        if (open) glEnd();
        open = false;
        glBindTexture(GL_TEXTURE_2D, slot->texture);
        bound = slot->texture;
      }
      if (slot) {
        if (!open) glBegin(GL_QUADS);
        open = true;
        const int32_t w = static_cast<int32_t>(g->box_width);
        const int32_t h = static_cast<int32_t>(g->box_height);
        // The light variant lies w texels to the right of the dark one in the same slot.
        const float u0 = (slot->x + (light ? w : 0)) * invSide;
        const float u1 = u0 + w * invSide;
        const float v0 = slot->y * invSide;
        const float v1 = (slot->y + h) * invSide;
        const double x0 = originX + penX + g->origin_x;
        // The slot's first row goes to the quad's lower edge, as y grows upward here.
        const double y0 = originY + penY - g->origin_y;
        glTexCoord2f(u0, v0);
        glVertex2d(x0, y0);
        glTexCoord2f(u1, v0);
        glVertex2d(x0 + w, y0);
        glTexCoord2f(u1, v1);
        glVertex2d(x0 + w, y0 + h);
        glTexCoord2f(u0, v1);
        glVertex2d(x0, y0 + h);
      }
    }
    penX += g->cell_inc_x;
    penY += g->cell_inc_y;
  }
  if (open) glEnd();
  // Left enabled, texturing would also affect the plain lines and rectangles drawn afterwards.
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}
