#include "models/common/gui/kv_glschemeview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "graphics/engine/kv_scene.h"
#include "models/common/kv_scheme.h"
#include "models/common/paint/kv_glyphcache.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/common/paint/kv_schemepaint.h"
#include "models/legacy/u_j_symbols.h"
#include "ui/kv_msgbox.h"

namespace {

const TkvGLColor kGlWhite{1, 1, 1};
const TkvGLColor kGlBlack{0, 0, 0};
const TkvGLColor kGlRoom{0.25f, 0.375f, 0.5f};
const TkvGLColor kGlFireRoom{0.5f, 0, 0};
const TkvGLColor kGlStreet{0, 0.25f, 0.25f};
const TkvGLColor kGlLinkStyle[3] = {{0, 0.5f, 1}, {0, 0.5f, 0}, {0.5f, 0, 1}};
const TkvGLColor kGlHover{239 / 255.0f, 216 / 255.0f, 5 / 255.0f};
const TkvGLColor kGlListHover{166 / 255.0f, 202 / 255.0f, 240 / 255.0f};
const TkvGLColor kGlSelection{0, 0, 128 / 255.0f};
const TkvGLColor kGlSelectedRoom{64 / 255.0f, 96 / 255.0f, 128 / 255.0f};
const TkvGLColor kGlSelectedFireRoom{128 / 255.0f, 1 / 255.0f, 4 / 255.0f};
const TkvGLColor kGlSelectedStreet{64 / 255.0f, 128 / 255.0f, 96 / 255.0f};
const uint32_t kGlLinkColorRefs[3] = {cl_link_door, cl_link_window, cl_link_door_and_window};

TkvGLContextCheck& gl_context_check() {
  static TkvGLContextCheck check;
  return check;
}

int32_t real_context_check(QOpenGLWidget& view) {
  QOpenGLContext* context = view.context();
  if (!context || !context->isValid()) return 1;
  view.makeCurrent();
  return QOpenGLContext::currentContext() == context ? 0 : 2;
}

// Bars are moved by the view without firing their scroll handlers.
void set_gl_bar(QScrollBar* bar, int32_t position) {
  const QSignalBlocker block(bar);
  bar->setValue(position);
}

uint8_t gl_byte(float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

bool TkvGLSchemeView::can_make() { return QOpenGLContext::globalShareContext() != nullptr; }

void TkvGLSchemeView::set_context_check(TkvGLContextCheck check) { gl_context_check() = std::move(check); }

TkvGLSchemeView::TkvGLSchemeView(QWidget* parent, TkvSchemeData& scheme, const TkvGLSchemePick& pick,
                                 const TkvSchemeViewHooks& hooks, const TkvGLSchemeStyle& style)
    : QOpenGLWidget(parent), FScheme(scheme), FPick(pick), FHooks(hooks), FStyle(style) {
  setObjectName(style.name);
  setFormat(KvSceneSurfaceFormat(false));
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
    update();
  });
  connect(FHScroll, &QScrollBar::valueChanged, this, [this](int value) {
    FPanX = -value;
    update();
  });
  place_bars();
}

// The atlas pages are shared with Qt's global context, so they outlive this view's context
// unless deleted here, with it current.
TkvGLSchemeView::~TkvGLSchemeView() {
  disconnect(FContextGone);
  if (!FAtlasPages.empty() && context()) {
    makeCurrent();
    release_atlas();
    doneCurrent();
  }
}

void TkvGLSchemeView::release_atlas() {
  if (!FAtlasPages.empty()) glDeleteTextures(static_cast<GLsizei>(FAtlasPages.size()), FAtlasPages.data());
  FAtlasPages.clear();
  FAtlas.clear();
  FShelfX = FShelfY = FShelfHeight = 0;
}

namespace {
constexpr int32_t kAtlasSide = 1024;
}

const TkvGLSchemeView::TAtlasSlot* TkvGLSchemeView::atlas_slot(const TkvSchemeGlyph& g) {
  if (const auto found = FAtlas.find(&g); found != FAtlas.end()) return &found->second;
  const int32_t w = static_cast<int32_t>(g.box_width);
  const int32_t h = static_cast<int32_t>(g.box_height);
  // a pixel of gap keeps neighbours apart whatever the sampling
  const int32_t slotW = 2 * w + 2;
  if (slotW > kAtlasSide || h + 1 > kAtlasSide) return nullptr;
  if (FShelfX + slotW > kAtlasSide) {
    FShelfX = 0;
    FShelfY += FShelfHeight;
    FShelfHeight = 0;
  }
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
    const uint8_t* gray = g.gray.data() + size_t(row) * g.row_bytes();
    uint8_t* dark = FSlotPixels.data() + size_t(row) * size_t(2 * w) * 4;
    uint8_t* light = dark + size_t(w) * 4;
    for (int32_t col = 0; col < w; ++col, dark += 4, light += 4) {
      const int32_t p = std::min<int32_t>(gray[col], 64);
      const float level = p / 65.0f;
      dark[0] = dark[1] = dark[2] = gl_byte(1.0f - level);
      dark[3] = 255;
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

int32_t TkvGLSchemeView::view_width() const { return std::max(0, width() - FVScroll->width()); }

int32_t TkvGLSchemeView::view_height() const { return std::max(0, height() - FHScroll->height()); }

void TkvGLSchemeView::place_bars() {
  const int32_t vw = FVScroll->sizeHint().width();
  const int32_t hh = FHScroll->sizeHint().height();
  FVScroll->setGeometry(width() - vw, 0, vw, height());
  FHScroll->setGeometry(0, height() - hh, std::max(0, width() - vw), hh);
}

void TkvGLSchemeView::report_context(int32_t failure) {
  if (FContextReported) return;
  FContextReported = true;
  const QString text = failure == 2 ? QStringLiteral("Could not MakeCurrent") : QStringLiteral(":-)~ hrc == NULL");
  // not from inside the widget's initialisation: the box runs an event loop
  QTimer::singleShot(0, this, [text] {
    KvMessageBox(TkvMessageKind::Information, text, KvApplicationTitle(), QMessageBox::Ok);
  });
}

void TkvGLSchemeView::resizeEvent(QResizeEvent* event) {
  place_bars();
  QOpenGLWidget::resizeEvent(event);
  update_scroll_ranges();
  // the base makes the context on the first resize; none made means no initializeGL
  if (!isValid() && width() > 0 && height() > 0) report_context(1);
}

void TkvGLSchemeView::initializeGL() {
  const int32_t failure = gl_context_check() ? gl_context_check()(*this) : real_context_check(*this);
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
  FContextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    release_atlas();
    doneCurrent();
  });
}

void TkvGLSchemeView::resizeGL(int, int) {
  if (FContextOk) setup_projection();
}

void TkvGLSchemeView::setup_projection() {
  const qreal ratio = devicePixelRatio();
  const int32_t w = view_width();
  const int32_t h = view_height();
  glViewport(0, static_cast<GLint>(FHScroll->height() * ratio), static_cast<GLsizei>(w * ratio),
             static_cast<GLsizei>(h * ratio));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -5, 105);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
}

void TkvGLSchemeView::update_scroll_ranges() {
  const auto a = static_cast<int32_t>(FScheme.scheme_width * FZoom - view_width());
  {
    const QSignalBlocker block(FHScroll);
    FHScroll->setRange(std::min(0, a), std::max(0, a));
  }
  const auto b = static_cast<int32_t>(FScheme.scheme_height * FZoom - view_height());
  {
    const QSignalBlocker block(FVScroll);
    if (b > 0) FVScroll->setRange(-b, 0);
    else FVScroll->setRange(0, -b);
  }
  FVScroll->setPageStep((FVScroll->maximum() - FVScroll->minimum()) / 10);
  FHScroll->setPageStep((FHScroll->maximum() - FHScroll->minimum()) / 20);
}

void TkvGLSchemeView::reset_view() {
  update_scroll_ranges();
  set_gl_bar(FHScroll, FScheme.scheme_width * FZoom >= width() ? FHScroll->minimum() : FHScroll->maximum());
  FPanX = -FHScroll->value();
  set_gl_bar(FVScroll, FScheme.scheme_height * FZoom >= height() ? FVScroll->minimum() : FVScroll->maximum());
  FPanY = FVScroll->value();
  FResetPending = false;
}

void TkvGLSchemeView::center_selection() {
  // the box centre the selection paints at, found without painting
  FFocusX = FFocusY = -1;
  const int32_t i = *FPick.selected_index;
  if (*FPick.selected_kind == 0 && i >= 0 && i < static_cast<int32_t>(FScheme.legends.items.size()) &&
      i < static_cast<int32_t>(FScheme.canvas_object.size())) {
    FFocusX = FScheme.canvas_object[i].center_x;
    FFocusY = FScheme.canvas_object[i].center_y;
  }
  if (FResetPending) reset_view();
  if (FFocusX >= 0 && FFocusY >= 0) {
    FPanX = width() / 2 - FFocusX * FZoom;
    set_gl_bar(FHScroll, static_cast<int32_t>(-FPanX));
    FPanY = height() / 2 - (FScheme.scheme_height - FFocusY) * FZoom;
    set_gl_bar(FVScroll, static_cast<int32_t>(FPanY));
  }
  update();
}

void TkvGLSchemeView::picture_to_widget(int32_t x, int32_t y, int32_t& wx, int32_t& wy) const {
  wx = static_cast<int32_t>(std::lround(FPanX + FZoom * x));
  wy = static_cast<int32_t>(std::lround(view_height() - (FPanY + FZoom * (FScheme.scheme_height - y))));
}

void TkvGLSchemeView::element_at(int32_t x, int32_t y, int32_t& kind, int32_t& index) const {
  const auto mx = static_cast<int32_t>(x - FPanX);
  const auto my = static_cast<int32_t>(view_height() - y - FPanY);
  kv_scheme_hit_test(FScheme, static_cast<int32_t>(mx / FZoom),
                     static_cast<int32_t>(FScheme.scheme_height - my / FZoom), kind, index);
}

// --- Pointer and keys

void TkvGLSchemeView::unproject(double x, double y) {
  // the orthographic camera maps viewport pixels one to one
  FMouseX = static_cast<int32_t>(x - FPanX);
  FMouseY = static_cast<int32_t>(view_height() - y - FPanY);
}

void TkvGLSchemeView::set_hover(int32_t kind, int32_t index) {
  *FPick.hover_kind = kind;
  *FPick.hover_index = index;
}

void TkvGLSchemeView::hit_test(int32_t x, int32_t y) {
  const int32_t oldKind = *FPick.hover_kind;
  const int32_t oldIndex = *FPick.hover_index;
  set_hover(-1, -1);
  FChanged = oldKind != -1 || oldIndex != -1;
  const TkvSchemeTable& t = FScheme.legends;
  const bool inTable = t.table_left < x && x < t.table_right && t.table_top < y && y < t.table_bottom;
  int32_t kind = -1, index = -1;
  kv_scheme_hit_test(FScheme, x, y, kind, index);
  if (kind >= 0) {
    set_hover(kind, index);
    FChanged = kind != oldKind || index != oldIndex;
  } else if (!inTable) {
    return;  // nothing hit: no notice, even when a hover was cleared
  }
  if (FChanged && FHooks.on_selection_changed) FHooks.on_selection_changed();
}

void TkvGLSchemeView::press(QMouseEvent* event) {
  if (FSkipMouseDown) {
    FSkipMouseDown = false;
    return;
  }
  if (event->buttons() & Qt::RightButton) {
    FDragX = event->position().toPoint().x();
    FDragY = event->position().toPoint().y();
    setCursor(Qt::SizeAllCursor);
  } else {
    setCursor(Qt::ArrowCursor);
  }
  if (event->button() == Qt::LeftButton) {
    FLeftPressed = true;
    FChanged = *FPick.selected_index != *FPick.hover_index || *FPick.selected_kind != *FPick.hover_kind;
    *FPick.selected_kind = *FPick.hover_kind;
    *FPick.selected_index = *FPick.hover_index;
    if (FChanged) {
      update();
      if (FHooks.on_selection_changed) FHooks.on_selection_changed();
    }
  }
  setFocus();
}

void TkvGLSchemeView::mousePressEvent(QMouseEvent* event) {
  FLeftPressed = false;
  press(event);
}

void TkvGLSchemeView::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = FLeftPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FLeftPressed = false;
  if (click && FHooks.on_click) FHooks.on_click();
}

void TkvGLSchemeView::mouseDoubleClickEvent(QMouseEvent* event) {
  // the second press of a double click is a press too, then the double click
  FLeftPressed = false;
  press(event);
  FLeftPressed = false;
  if (event->button() == Qt::LeftButton && FHooks.on_dbl_click) FHooks.on_dbl_click();
}

void TkvGLSchemeView::mouseMoveEvent(QMouseEvent* event) {
  setFocus();
  const QPoint p = event->position().toPoint();
  if (event->buttons() & Qt::RightButton) {
    FPanX += p.x() - FDragX;
    FPanY -= p.y() - FDragY;
    update();
    FDragX = p.x();
    FDragY = p.y();
    return;
  }
  setCursor(Qt::ArrowCursor);
  unproject(p.x(), p.y());
  hit_test(static_cast<int32_t>(FMouseX / FZoom), static_cast<int32_t>(FScheme.scheme_height - FMouseY / FZoom));
  if (FChanged) update();
}

void TkvGLSchemeView::leaveEvent(QEvent* event) {
  QOpenGLWidget::leaveEvent(event);
  FChanged = *FPick.hover_kind != -1 || *FPick.hover_index != -1;
  set_hover(-1, -1);
  setCursor(Qt::ArrowCursor);
  FMouseX = FMouseY = -1;
  if (FChanged) {
    update();
    if (FHooks.on_selection_changed) FHooks.on_selection_changed();
  }
}

void TkvGLSchemeView::wheelEvent(QWheelEvent* event) {
  event->accept();
  const int32_t delta = event->angleDelta().y();
  if (delta == 0) return;  // a sideways wheel or a touchpad's pixels only
  double old = FZoom;
  if (FStyle.single_zoom) {
    old = static_cast<float>(FZoom);
    FZoom += delta > 0 ? 0.05f : -0.05f;
  } else {
    FZoom += delta < 1 ? -0.05 : 0.05;
  }
  FZoom = std::clamp(FZoom, 0.2, 2.0);
  if (FZoom == old) return;
  FFontPoints = static_cast<int32_t>(FZoom * 8);
  update_scroll_ranges();
  unproject(event->position().x(), event->position().y());
  const double r = FZoom / old;
  FPanX = FPanX * r - (FPanX + FMouseX) * (r - 1);
  set_gl_bar(FHScroll, static_cast<int32_t>(-FPanX));
  FPanY = FPanY * r - (FPanY + FMouseY) * (r - 1);
  set_gl_bar(FVScroll, static_cast<int32_t>(FPanY));
  update();
}

void TkvGLSchemeView::keyPressEvent(QKeyEvent* event) {
  if (FHooks.on_key) FHooks.on_key(event->key(), event->modifiers());
  const QString text = event->text();
  if (text.isEmpty()) return;
  switch (text.at(0).unicode()) {
    case u'A': case u'a': case u'Ф': case u'ф': FPanX -= 5; break;
    case u'D': case u'd': case u'В': case u'в': FPanX += 5; break;
    case u'W': case u'w': case u'Ц': case u'ц': FPanY += 5; break;
    case u'S': case u's': case u'Ы': case u'ы': FPanY -= 5; break;
    case u'O': case u'o': case u'Щ': case u'щ':
      if (FStyle.reset_key_zoom) {
        FZoom = 1.0;
        FFontPoints = 8;
      }
      reset_view();
      break;
    default: break;
  }
  update();
}

// --- Painting

void TkvGLSchemeView::paintGL() {
  if (!FContextOk) return;
  if (FResetPending) reset_view();
  if (FScheme.scheme_width != FLastWidth || FScheme.scheme_height != FLastHeight) {
    update_scroll_ranges();
    FLastWidth = FScheme.scheme_width;
    FLastHeight = FScheme.scheme_height;
  }
  setup_projection();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(FPanX, FPanY, -5);
  glScaled(FZoom, FZoom, 1);
  try {
    draw_scheme();
  } catch (const std::exception&) {
    QTimer::singleShot(0, this, [] {
      KvMessageBox(TkvMessageKind::Error, QStringLiteral("Ошибка при попытке нарисовать схему."),
                   KvApplicationTitle(), QMessageBox::Ok);
    });
  }
  draw_selection();
  FChanged = false;
  glPopMatrix();
  ++FFrames;
}

void TkvGLSchemeView::color(const TkvGLColor& c) {
  FColor = c;
  glColor3f(c.r, c.g, c.b);
}

void TkvGLSchemeView::colorref(uint32_t c) {
  color({colorref_red(c) / 255.0f, colorref_green(c) / 255.0f, colorref_blue(c) / 255.0f});
}

void TkvGLSchemeView::line_width(double units) { glLineWidth(static_cast<GLfloat>(units * FZoom)); }

void TkvGLSchemeView::draw_line(double x1, double y1, double x2, double y2) {
  const double h = FScheme.scheme_height;
  glBegin(GL_LINES);
  glVertex3d(x1, h - y1, 0);
  glVertex3d(x2, h - y2, 0);
  glEnd();
}

void TkvGLSchemeView::fill_rect(double left, double top, double right, double bottom) {
  const double h = FScheme.scheme_height;
  glBegin(GL_QUADS);
  glVertex3d(left, h - bottom, 0);
  glVertex3d(right, h - bottom, 0);
  glVertex3d(right, h - top, 0);
  glVertex3d(left, h - top, 0);
  glEnd();
}

void TkvGLSchemeView::frame_rect(double left, double top, double right, double bottom) {
  draw_line(left, bottom, right, bottom);
  draw_line(right, bottom, right, top);
  draw_line(right, top, left, top);
  draw_line(left, top, left, bottom);
}

void TkvGLSchemeView::draw_text(int32_t x, int32_t y, bool light, bool bold, int32_t points, const QString& text) {
  const int32_t size = glyph_points(points);
  if (text.isEmpty() || size < TkvGlyphCache::kMinPoints || size > TkvGlyphCache::kMaxPoints) return;
  // the baseline origin in viewport pixels; a text wholly outside draws nothing
  const double dx = x * FZoom + FPanX - 1;
  const double dy = (FScheme.scheme_height - y - points - 2) * FZoom + FPanY - 1;
  const double vw = view_width();
  const double vh = view_height();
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
    if (!g || g->failed) continue;
    if (g->n_bytes != 0) {
      // uploads and binds happen outside glBegin/glEnd
      const auto found = FAtlas.find(g);
      const TAtlasSlot* slot = found != FAtlas.end() ? &found->second : nullptr;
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
        const float u0 = (slot->x + (light ? w : 0)) * invSide;
        const float u1 = u0 + w * invSide;
        const float v0 = slot->y * invSide;
        const float v1 = (slot->y + h) * invSide;
        const double x0 = originX + penX + g->origin_x;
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
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}

int32_t TkvGLSchemeView::link_count() const { return static_cast<int32_t>(FScheme.canvas_link.size()); }

bool TkvGLSchemeView::link_ends(const _TCANVAS_LINK_& l) const {
  const auto n = static_cast<int32_t>(FScheme.canvas_object.size());
  return l.object1 >= 0 && l.object1 < n && l.object2 >= 0 && l.object2 < n;
}

void TkvGLSchemeView::link_line(const _TCANVAS_LINK_& l) {
  const _TCANVAS_OBJECT_& a = FScheme.canvas_object[l.object1];
  const _TCANVAS_OBJECT_& b = FScheme.canvas_object[l.object2];
  draw_line(a.center_x, a.center_y, b.center_x, b.center_y);
}

void TkvGLSchemeView::draw_scheme() {
  TkvSchemeData& s = FScheme;
  color(kGlWhite);
  fill_rect(0, 0, s.scheme_width, s.scheme_height);
  const TkvSchemeTable& t = s.legends;
  draw_text(t.title_x, t.title_y, false, false, 16, t.title);
  for (int32_t i = 0; i < static_cast<int32_t>(t.items.size()); ++i) draw_legend_row(i);
  color(kGlBlack);
  line_width(1);
  draw_line(10, t.table_bottom + 20, s.scheme_width - 10, t.table_bottom + 20);
  line_width(3);
  for (const _TCANVAS_LEVEL_& c : s.canvas_level) {
    color(kGlWhite);
    draw_text(c.caption_x, c.caption_y, false, false, 8, c.caption);
    color(kGlBlack);
    draw_line(c.line_x1, c.line_y1, c.line_x2, c.line_y2);
  }
  for (int32_t j = 0; j < link_count(); ++j) {
    draw_link(j);
    kv_scheme_link_hit_box(s.canvas_link[j], s.canvas_object);
  }
  line_width(1);
  for (int32_t i = 0; i < static_cast<int32_t>(s.canvas_object.size()); ++i) draw_object(i);
  color(kGlWhite);
  draw_text(s.label.caption_x, s.label.caption_y, false, true, 10, s.label.caption);
  kv_scheme_color_descriptions(s);
  for (const _TCANVAS_DESCRIPTION_& d : s.description1) draw_description(d);
  for (const _TCANVAS_DESCRIPTION_& d : s.description2) draw_description(d);
}

bool TkvGLSchemeView::shows(double left, double top, double right, double bottom) const {
  // the picture rectangle the view shows, with room for widened outlines
  const double margin = 8;
  const double x0 = -FPanX / FZoom, x1 = (view_width() - FPanX) / FZoom;
  const double y0 = FScheme.scheme_height - (view_height() - FPanY) / FZoom;
  const double y1 = FScheme.scheme_height + FPanY / FZoom;
  return right + margin >= x0 && left - margin <= x1 && bottom + margin >= y0 && top - margin <= y1;
}

void TkvGLSchemeView::draw_legend_row(int32_t i) {
  const TkvSchemeTableRow& r = FScheme.legends.items[i];
  // wholly outside the view it would change no pixel
  if (!shows(r.cell_left, r.cell_top, r.cell_right, r.cell_bottom)) return;
  const bool hovered = *FPick.hover_kind == 0 && *FPick.hover_index == i;
  if (hovered) {
    color(kGlListHover);
    fill_rect(r.cell_left, r.cell_top, r.cell_right, r.cell_bottom);
  }
  color(r.is_fire ? kGlFireRoom : kGlRoom);
  fill_rect(r.number_left, r.number_top, r.number_right, r.number_bottom);
  draw_text(r.number_x, r.number_y, true, false, 8, r.number_text);
  color(hovered ? kGlListHover : kGlWhite);
  draw_text(r.name_x, r.name_y, false, false, 8, r.name_text);
}

void TkvGLSchemeView::draw_object(int32_t i) {
  const _TCANVAS_OBJECT_& o = FScheme.canvas_object[i];
  if (!shows(o.rect_left, o.rect_top, o.rect_right, o.rect_bottom)) return;
  color(o.kind == 1 ? kGlFireRoom : o.kind == 2 ? kGlStreet : kGlRoom);
  fill_rect(o.rect_left, o.rect_top, o.rect_right, o.rect_bottom);
  draw_text(o.caption_x, o.caption_y + 1, true, false, 8, o.caption);
  if (*FPick.hover_kind == 0 && *FPick.hover_index == i) {
    color(kGlHover);
    line_width(3);
    frame_rect(o.rect_left - 1, o.rect_top - 1, o.rect_right + 1, o.rect_bottom + 1);
    line_width(1);
  }
}

void TkvGLSchemeView::draw_count(const _TCANVAS_LINK_& l, const TkvGLColor& back, bool light) {
  const QString text = QString::number(l.n_embresure);
  TkvSchemeFont& font = TkvSchemeFont::shared();
  const auto tw = static_cast<int32_t>(font.text_width(text, FFontPoints, false) / FZoom);
  const auto th = static_cast<int32_t>(font.text_height(text, FFontPoints, false) / FZoom);
  color(back);
  fill_rect(l.count_x + FStyle.count_box_dx, l.count_y, static_cast<int32_t>(l.count_x + tw + FZoom), l.count_y + th);
  draw_text(l.count_x + FStyle.count_text_dx, l.count_y, light, false, 8, text);
}

void TkvGLSchemeView::draw_link(int32_t j) {
  const _TCANVAS_LINK_& l = FScheme.canvas_link[j];
  if (!link_ends(l)) return;
  const _TCANVAS_OBJECT_& a = FScheme.canvas_object[l.object1];
  const _TCANVAS_OBJECT_& b = FScheme.canvas_object[l.object2];
  if (!shows(std::min({a.center_x, b.center_x, l.count_x}), std::min({a.center_y, b.center_y, l.count_y}),
             std::max({a.center_x, b.center_x, l.count_x + 40}), std::max({a.center_y, b.center_y, l.count_y + 40})))
    return;
  const bool hovered = *FPick.hover_kind == 1 && *FPick.hover_index == j;
  if (hovered) {
    color(kGlHover);
    line_width(6);
    link_line(l);
  }
  color(kGlLinkStyle[l.style >= 0 && l.style < 3 ? l.style : 0]);
  line_width(2);
  link_line(l);
  if (l.n_embresure >= 2) draw_count(l, hovered ? kGlHover : kGlWhite, false);
}

void TkvGLSchemeView::draw_description(const _TCANVAS_DESCRIPTION_& d) {
  colorref(d.fill_color);
  fill_rect(d.symbol_left, d.symbol_top, d.symbol_right, d.symbol_bottom);
  if (d.font_color == 0) color(kGlWhite);
  draw_text(d.symbol_x, d.symbol_y, d.font_color != 0, false, 8, d.symbol);
  color(kGlWhite);
  draw_text(d.text_x, d.text_y, false, true, 9, d.text);
}

void TkvGLSchemeView::draw_selection() {
  FFocusX = FFocusY = -1;
  const int32_t i = *FPick.selected_index;
  if (i < 0) return;
  const TkvSchemeData& s = FScheme;
  if (*FPick.selected_kind != 0) {
    if (i >= link_count() || !link_ends(s.canvas_link[i])) return;
    const _TCANVAS_LINK_& l = s.canvas_link[i];
    color(kGlSelection);
    line_width(5);
    link_line(l);
    if (FStyle.selected_link_inner) {
      colorref(kGlLinkColorRefs[l.style >= 0 && l.style < 3 ? l.style : 0]);
      line_width(1.5);
      link_line(l);
    }
    if (l.n_embresure >= 2) draw_count(l, kGlSelection, true);
    draw_object(l.object1);
    draw_object(l.object2);
    return;
  }
  const TkvSchemeTable& t = s.legends;
  if (i >= t.count || i >= static_cast<int32_t>(t.items.size())) return;
  const TkvSchemeTableRow& r = t.items[i];
  color(kGlSelection);
  fill_rect(r.cell_left, r.cell_top, r.cell_right, r.cell_bottom);
  color(kGlWhite);
  line_width(1);
  frame_rect(r.cell_left, r.cell_top, r.cell_right, r.cell_bottom);
  color(r.is_fire ? kGlSelectedFireRoom : kGlSelectedRoom);
  fill_rect(r.number_left, r.number_top, r.number_right, r.number_bottom);
  draw_text(r.number_x + FStyle.selected_number_dx, r.number_y, true, false, 8, r.number_text);
  color(kGlSelection);
  draw_text(r.name_x, r.name_y, true, false, 8, r.name_text);
  if (i >= static_cast<int32_t>(s.canvas_object.size())) return;
  const _TCANVAS_OBJECT_& o = s.canvas_object[i];
  line_width(1.5);
  draw_line(r.cell_left + (r.cell_right - r.cell_left) / 2 - 1, r.cell_bottom - 1, o.center_x, o.center_y);
  FFocusX = o.center_x;
  FFocusY = o.center_y;
  fill_rect(o.rect_left - 3, o.rect_top - 3, o.rect_right + 3, o.rect_bottom + 3);
  frame_rect(o.rect_left - 3, o.rect_top - 3, o.rect_right + 3, o.rect_bottom + 3);
  color(o.kind >= 2 ? kGlSelectedStreet : o.kind == 1 ? kGlSelectedFireRoom : kGlSelectedRoom);
  fill_rect(o.rect_left, o.rect_top, o.rect_right, o.rect_bottom);
  draw_text(o.caption_x, o.caption_y, true, false, 8, o.caption);
  line_width(1);
}
