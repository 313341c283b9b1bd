#include "models/network/gui/u_gl_net_acad.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QRectF>
#include <QVBoxLayout>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "models/common/paint/kv_glyphcache.h"
#include "models/network/kv_netschemelayout.h"
#include "models/network/u_rudoded_net_model.h"

namespace {

const TkvGLColor kAcadWhite{1, 1, 1};
const TkvGLColor kAcadGreen{0, 1, 0};
const TkvGLColor kAcadRed{1, 0, 0};
const TkvGLColor kAcadBlue{0, 0, 1};

// The white sheet reaches this far past the outlines on every side.
constexpr double kAcadMargin = 10;
// The arrow starts this far from its edge; its head is so long and twice so wide.
constexpr double kArrowLength = 20;
constexpr double kArrowHeadLength = 5;
constexpr double kArrowHeadHalf = 2.5;
// Arrows and texts lie above the outlines (z 0) and the sheet.
constexpr double kAcadMarkZ = 0.5;
constexpr double kAcadLargest = 1e8;

TkvGLCanvasWays acad_ways() {
  TkvGLCanvasWays ways;
  ways.reset_key_zoom = true;
  ways.wheel_needs_pointer = true;
  ways.drag_moves_bars = true;
  ways.zoom_bar_steps = true;
  ways.max_zoom = 10.0;
  return ways;
}

const QString& acad_name() {
  static const QString name = QStringLiteral("GL_net_acad_panel");
  return name;
}

}  // namespace

TGL_net_acad::TGL_net_acad(QWidget* parent, TSegments& segments, const TkvSchemeViewHooks& hooks)
    : TkvGLSchemeCanvas(parent, acad_name(), acad_ways()), FSegments(segments), FHooks(hooks) {}

int32_t TGL_net_acad::label_points() const { return static_cast<int32_t>(std::min(FZoom * 10, 10.0)); }

int32_t TGL_net_acad::sheet_width() const {
  return FMaxX >= FMinX ? FSchemeWidth + 2 * static_cast<int32_t>(kAcadMargin) : 0;
}

int32_t TGL_net_acad::sheet_height() const {
  return FMaxY >= FMinY ? FSchemeHeight + 2 * static_cast<int32_t>(kAcadMargin) : 0;
}

QPoint TGL_net_acad::geometry_to_widget(double x, double y) const {
  // the outlines' lower left corner lies at (margin, margin) of the sheet, whose own y runs down
  const double vx = x / 10 - FMinX + kAcadMargin;
  const double vy = y / 10 - FMinY + kAcadMargin;
  return sheet_to_widget(vx, sheet_height() - vy);
}

void TGL_net_acad::measure() {
  FMinX = FMinY = 1e300;
  FMaxX = FMaxY = -1e300;
  for (int32_t i = 0; i < FSegments.count(); ++i) {
    for (const TkvNetPoint& p : FSegments.segment(i)->geometry.points) {
      FMinX = std::min(FMinX, p.x / 10);
      FMaxX = std::max(FMaxX, p.x / 10);
      FMinY = std::min(FMinY, p.y / 10);
      FMaxY = std::max(FMaxY, p.y / 10);
    }
  }
  if (FMaxX < FMinX) {
    FSchemeWidth = FSchemeHeight = 0;
    return;
  }
  // the sheet's sizes stay integers whatever the server's coordinates
  FSchemeWidth = static_cast<int32_t>(std::min(FMaxX - FMinX, kAcadLargest));
  FSchemeHeight = static_cast<int32_t>(std::min(FMaxY - FMinY, kAcadLargest));
}

bool TGL_net_acad::prepare_frame() {
  // before the home view and the bars, which follow the sheet
  measure();
  return true;
}

void TGL_net_acad::draw_sheet() {
  if (FMaxX < FMinX) return;  // no points: only the grey background
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glPushMatrix();
  // the points keep their own coordinates; the sheet starts at the outlines' corner less the margin
  glTranslated(kAcadMargin - FMinX, kAcadMargin - FMinY, 0);
  const int32_t t = label_points();
  const std::vector<TkvNetAcadLabel> placed = labels();
  auto label = placed.begin();
  for (int32_t i = 0; i < FSegments.count(); ++i) {
    const _RARADURU_NET_MODEL_PLOT_& s = *FSegments.segment(i);
    if (s.geometry.points.empty()) continue;
    draw_outline(s);
    draw_arrow(s);
    // the labels take the arrow's colour as their boxes'
    for (; label != placed.end() && label->segment == i; ++label)
      draw_text(label->left, label->top, t, label->people ? kAcadGreen : kAcadRed, label->text);
  }
  // the sheet last: the depth test keeps what lies on it
  const QRectF sheet = white_sheet();
  color(kAcadWhite);
  glBegin(GL_QUADS);
  glVertex3d(sheet.left(), sheet.top(), 0);
  glVertex3d(sheet.right(), sheet.top(), 0);
  glVertex3d(sheet.right(), sheet.bottom(), 0);
  glVertex3d(sheet.left(), sheet.bottom(), 0);
  glEnd();
  glPopMatrix();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
}

QRectF TGL_net_acad::white_sheet() const {
  // from the lower left to the upper right corner (y up), whole units toward zero
  return QRectF(QPointF(std::trunc(FMinX - kAcadMargin), std::trunc(FMinY - kAcadMargin)),
                QPointF(std::trunc(FMaxX + kAcadMargin), std::trunc(FMaxY + kAcadMargin)));
}

std::vector<TkvNetAcadLabel> TGL_net_acad::labels() const {
  std::vector<TkvNetAcadLabel> out;
  const int32_t t = label_points();
  if (FMaxX < FMinX || t < 5) return out;
  TkvGlyphCache& cache = TkvGlyphCache::shared();
  const QRectF sheet = white_sheet();
  const auto place = [&](int32_t segment, bool people, const QString& text, double x, double y) {
    // what draw_text covers from its anchor, in pixels: the glyphs' reach, the raster's
    // offset of zoom − 1 across and down, and the baseline size + 1 + zoom below
    int32_t w = 0, h = 0;
    cache.drawn_extent(text, t, false, w, h);
    const double width = (w + FZoom - 1) / FZoom, height = (h + FZoom - 1) / FZoom;
    // inside the sheet; one larger than the sheet keeps its left and top edges on it
    x = std::max(sheet.left(), std::min(x, sheet.right() - width));
    y = std::min(sheet.bottom(), std::max(y, sheet.top() + height));
    out.push_back({segment, people, text, x, y, x + width, y - height});
  };
  for (int32_t i = 0; i < FSegments.count(); ++i) {
    const _RARADURU_NET_MODEL_PLOT_& s = *FSegments.segment(i);
    const std::vector<TkvNetPoint>& points = s.geometry.points;
    if (points.empty()) continue;
    double cx = 0, cy = 0;
    for (const TkvNetPoint& p : points) {
      cx += p.x / 10;
      cy += p.y / 10;
    }
    cx /= static_cast<double>(points.size());
    cy /= static_cast<double>(points.size());
    int32_t w = 0, h = 0;
    cache.text_extent(s.number, t, false, w, h);
    place(i, false, s.number, cx - w / 2.0, cy + h / 2.0);
    if (s.people_count > 0) place(i, true, QString::number(s.people_count), points[0].x / 10 + 2, points[0].y / 10 - 2);
  }
  return out;
}

void TGL_net_acad::draw_outline(const _RARADURU_NET_MODEL_PLOT_& s) {
  color(kAcadGreen);
  glLineWidth(1);
  glBegin(GL_LINE_LOOP);
  for (const TkvNetPoint& p : s.geometry.points) glVertex3d(p.x / 10, p.y / 10, p.z);
  glEnd();
}

bool TGL_net_acad::draw_arrow(const _RARADURU_NET_MODEL_PLOT_& s) {
  const std::vector<TkvNetPoint>& points = s.geometry.points;
  const int32_t k = s.geometry.arrow_edge;
  // the block comes from the server as it is: an edge it does not have gets no arrow
  if (k < 0 || static_cast<size_t>(k) + 1 >= points.size()) return false;
  const TkvNetPoint& a = points[static_cast<size_t>(k)];
  const TkvNetPoint& b = points[static_cast<size_t>(k) + 1];
  const double dx = (b.x - a.x) / 10, dy = (b.y - a.y) / 10;
  const double length = std::hypot(dx, dy);
  if (!(length > 0)) return false;  // no direction to stand on
  // the edge's left normal: into the outline when its points run anticlockwise
  const double ux = dx / length, uy = dy / length;
  const double nx = -uy, ny = ux;
  const double mx = (a.x + b.x) / 20, my = (a.y + b.y) / 20;
  color(s.exit_opening_width != 0 ? kAcadBlue : kAcadRed);
  glLineWidth(1);
  glBegin(GL_LINES);
  glVertex3d(mx + kArrowLength * nx, my + kArrowLength * ny, kAcadMarkZ);
  glVertex3d(mx, my, kAcadMarkZ);
  glEnd();
  const double bx = mx + kArrowHeadLength * nx, by = my + kArrowHeadLength * ny;
  glBegin(GL_TRIANGLES);
  glVertex3d(mx, my, kAcadMarkZ);
  glVertex3d(bx + kArrowHeadHalf * ux, by + kArrowHeadHalf * uy, kAcadMarkZ);
  glVertex3d(bx - kArrowHeadHalf * ux, by - kArrowHeadHalf * uy, kAcadMarkZ);
  glEnd();
  return true;
}

void TGL_net_acad::draw_text(double x, double y, int32_t size, const TkvGLColor& ink, const QString& text) {
  if (size < 5 || text.isEmpty()) return;
  TkvGlyphCache& cache = TkvGlyphCache::shared();
  // the anchor in viewport pixels (the sheet's translation included), the baseline `size` below it
  const double ax = (x + kAcadMargin - FMinX) * FZoom + FPanX;
  const double ay = (y + kAcadMargin - FMinY) * FZoom + FPanY;
  const double originX = ax + FZoom - 1;
  const double originY = ay - FZoom - size - 1;
  glPushMatrix();
  glLoadIdentity();
  // a raster position inside the view, moved without drawing: it stays valid wherever the text starts
  glRasterPos3d(0.5, 0.5, kAcadMarkZ - 5);
  glBitmap(0, 0, 0, 0, static_cast<GLfloat>(originX - 0.5), static_cast<GLfloat>(originY - 0.5), nullptr);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  for (const char32_t c : text.toUcs4()) {
    const TkvSchemeGlyph* g = cache.glyph(c, size, false);
    if (!g || g->failed) continue;
    glBitmap(0, 0, 0, 0, static_cast<GLfloat>(g->origin_x), static_cast<GLfloat>(-g->origin_y), nullptr);
    const auto w = static_cast<int32_t>(g->box_width);
    const auto h = static_cast<int32_t>(g->box_height);
    if (g->n_bytes != 0 && w > 0 && h > 0) {
      // inked pixels: coverage × current colour × ink; the rest of the box: the current colour
      FPixels.resize(size_t(w) * size_t(h) * 4);
      float* out = FPixels.data();
      for (int32_t row = 0; row < h; ++row) {
        const uint8_t* gray = g->gray.data() + size_t(row) * g->row_bytes();
        for (int32_t col = 0; col < w; ++col, out += 4) {
          const int32_t v = std::min<int32_t>(gray[col], 64);
          if (v == 0) {
            out[0] = FColor.r;
            out[1] = FColor.g;
            out[2] = FColor.b;
          } else {
            const float e = (255.0f - v * 255.0f / 65.0f) / 255.0f;
            out[0] = e * FColor.r * ink.r;
            out[1] = e * FColor.g * ink.g;
            out[2] = e * FColor.b * ink.b;
          }
          out[3] = 1.0f;
        }
      }
      glDrawPixels(w, h, GL_RGBA, GL_FLOAT, FPixels.data());
    }
    glBitmap(0, 0, 0, 0, static_cast<GLfloat>(g->cell_inc_x - g->origin_x),
             static_cast<GLfloat>(g->cell_inc_y + g->origin_y), nullptr);
  }
  glPopMatrix();
}

// --- Pointer and keys

void TGL_net_acad::key_down(QKeyEvent* event) {
  if (FHooks.on_key) FHooks.on_key(event->key(), event->modifiers());
}

void TGL_net_acad::mousePressEvent(QMouseEvent* event) {
  setFocus();
  drag_press(event);
}

void TGL_net_acad::mouseMoveEvent(QMouseEvent* event) {
  if (move_drags(event)) return;
  const QPoint p = event->position().toPoint();
  update();
  unproject(p.x(), p.y());
}

void TGL_net_acad::mouseReleaseEvent(QMouseEvent* event) {
  setFocus();
  setCursor(Qt::ArrowCursor);
  if (event->button() != Qt::LeftButton) return;
  // the rectangles the scheme panel laid out, at the last move's point
  const auto x = static_cast<int32_t>(FMouseX / FZoom);
  const auto y = static_cast<int32_t>(FSchemeHeight - FMouseY / FZoom);
  if (kv_net_scheme_select(FSegments, kv_net_segment_at(FSegments, x, y))) {
    update();
    if (FHooks.on_selection_changed) FHooks.on_selection_changed();
  }
}

// --- The editor's page

namespace {

class TkvNetAcadPageHook : public QObject {
public:
  TkvNetAcadPageHook(QWidget* page, Raraduru_net_model_calc& calc) : QObject(page), FPage(page), FCalc(calc) {
    page->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FPage && event->type() == QEvent::Show) shown();
    return false;
  }

private:
  void shown() {
    TGL_net_acad* view = kv_net_acad_view(FPage);
    if (FCalc.count() == 0) {
      if (view && !view->isHidden()) view->hide();
      return;
    }
    if (!view) {
      if (!TkvGLSchemeCanvas::can_make()) return;
      view = new TGL_net_acad(FPage, FCalc);
      view->set_layout_dirty(true);
      QLayout* layout = FPage->layout();
      if (!layout) {
        layout = new QVBoxLayout(FPage);
        layout->setContentsMargins(0, 0, 0, 0);
      }
      layout->addWidget(view);
      view->update_scroll_ranges();
    }
    // the flag stays set: the scheme tab clears it when it lays the scheme out
    view->set_layout_dirty(FCalc.modified);
    if (view->isHidden()) view->show();
    view->update();
    if (view->isVisible() && view->isEnabled()) view->setFocus();
  }

  QWidget* FPage;
  Raraduru_net_model_calc& FCalc;
};

}  // namespace

void kv_attach_net_acad_view(QWidget* page, Raraduru_net_model_calc& calc) { new TkvNetAcadPageHook(page, calc); }

TGL_net_acad* kv_net_acad_view(QWidget* page) {
  return dynamic_cast<TGL_net_acad*>(page->findChild<QWidget*>(acad_name(), Qt::FindDirectChildrenOnly));
}
