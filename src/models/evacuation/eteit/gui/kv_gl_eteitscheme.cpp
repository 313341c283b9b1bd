/*
 * Draws the calculation scheme of plots and links with OpenGL and turns mouse clicks into a
 * selection. RebuildScheme only marks the layout as stale; ensure_layout recomputes it on the next
 * frame, click or extents query, and painting and hit testing then rely on that result. The
 * selected plot and highlighted link live in the tables, not in the widget, so draw_marks reads
 * them back whenever it paints. Sheet y grows downwards and OpenGL y upwards, which is why
 * vertices are emitted as sheet height minus y. The factory functions at the end let a page ask
 * for the view and get null where none can be made.
 */
#include "models/evacuation/eteit/gui/kv_gl_eteitscheme.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "models/common/paint/kv_glyphcache.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

namespace {

const TkvGLColor kEteWhite{1, 1, 1};
const TkvGLColor kEteBlack{0, 0, 0};
const TkvGLColor kEteRed{1, 0, 0};
const TkvGLColor kEteBlue{0, 0, 1};

TkvGLColor gl_color(const TkvEteItSchemeColor& c) { return {c.r, c.g, c.b}; }

TkvGLCanvasWays ete_it_ways() {
  TkvGLCanvasWays ways;
  ways.drag_moves_bars = true;
  ways.zoom_bar_steps = true;
  ways.max_zoom = 2.0;
  return ways;
}

}  // namespace

TGL_ete_it_model::TGL_ete_it_model(QWidget* parent, TkvEteItModel* calc, const TkvSchemeViewHooks& hooks)
    : TkvGLSchemeCanvas(parent, QStringLiteral("GL_ete_it_model_panel"), ete_it_ways()), FCalc(calc), FHooks(hooks) {}

TGL_ete_it_model::TGL_ete_it_model(QWidget* parent, T_kv_EteItPlotTable* plots, const TkvSchemeViewHooks& hooks)
    : TkvGLSchemeCanvas(parent, QStringLiteral("GL_ete_it_model_panel"), ete_it_ways()), FPlots(plots), FHooks(hooks) {}

T_kv_EteItPlotTable* TGL_ete_it_model::plots() const { return FCalc ? FCalc->Plots : FPlots; }

T_kv_EteItLinkTable* TGL_ete_it_model::links() const {
  if (FCalc) return FCalc->Links;
  // A link table of another class makes the cast give null, so callers have to test the result.
  return FPlots ? dynamic_cast<T_kv_EteItLinkTable*>(FPlots->LinkTable) : nullptr;
}

// At zoom 0.7 this is 4.9, cut to 4, and names vanish; from about zoom 1.43 it stays at 10.
int32_t TGL_ete_it_model::label_points() const { return static_cast<int32_t>(std::min(FZoom * 7, 10.0)); }

void TGL_ete_it_model::Draw() {
  // repaint() paints before it returns, so a visible view shows the change at once; a hidden one
  // needs no immediate frame.
  if (isVisible()) repaint();
  else update();
}

void TGL_ete_it_model::RebuildScheme() {
  FLayoutNeeded = true;
  Draw();
}

const TkvEteItSchemeExtents& TGL_ete_it_model::Extents() const {
  ensure_layout();
  return FExtents;
}

void TGL_ete_it_model::ensure_layout() const {
  if (!FLayoutNeeded) return;
  // Cleared before the work, so a layout that throws is not tried again on every frame, only after
  // the next RebuildScheme.
  FLayoutNeeded = false;
  T_kv_EteItPlotTable* table = plots();
  if (!table) {
    // Both results are reset together, so neither extents nor a legend of an earlier table remain.
    FExtents = TkvEteItSchemeExtents();
    FLegend = TkvEteItLegendLayout();
    return;
  }
  // the box width: the black box of "8" at glyph size 7 a character, as drawn
  TkvGlyphCache& cache = TkvGlyphCache::shared();
  const TkvSchemeGlyph* eight = cache.glyph(U'8', kv_eteit_scheme_digit_points, false);
  const int32_t digit = eight && !eight->failed ? static_cast<int32_t>(eight->box_width) : 0;
  // the legend's columns from the glyphs the panel draws (at zoom 1), the sheet around it
  TkvGlyphMeasure measure(cache);
  // The sheet and the legend depend on each other: the sheet needs the legend's size, and the
  // legend's top follows from the sheet. So the legend is first laid out at 0, 0 just to measure
  // it, then again at its real place.
  FExtents = KvEteItSchemeLayout(*table, digit, KvEteItSchemeLegend(measure, 0, 0).extent());
  FLegend = KvEteItSchemeLegend(measure, kv_eteit_scheme_legend_left, KvEteItLegendTop(FExtents));
  // the link points too, so that a click finds links before the next frame
  if (T_kv_EteItLinkTable* l = links()) {
    TkvEteItSchemeLinkPath path;
    for (int i = 0; i < l->GetCount(); ++i) KvEteItSchemeLinkPath(*l->GetEteItLink(i), path);
  }
}

void TGL_ete_it_model::CenterOnSelectedPlot() {
  T_kv_EteItPlotTable* table = plots();
  T_kv_EteItPlot* plot = table ? table->GetSelectedPlot() : nullptr;
  if (!plot) return;
  ensure_layout();
  // A reset still pending is carried out now, because done later it would undo the centring.
  if (FResetPending) reset_view();
  const TkvEteItBox r = KvEteItSchemeBox(*plot);
  centre_on(r.middle_x(), r.middle_y());
  Draw();
}

// --- Pointer and keys

void TGL_ete_it_model::key_down(QKeyEvent* event) {
  FLastKey = event->key();
  FLastShift = event->modifiers();
  if (FHooks.on_key) FHooks.on_key(FLastKey, FLastShift);
}

void TGL_ete_it_model::mousePressEvent(QMouseEvent* event) {
  setFocus();
  drag_press(event);
  // Any other button pressed meanwhile clears the flag: left down, right down, left up is no
  // click.
  FLeftPressed = event->button() == Qt::LeftButton;
  update();
}

void TGL_ete_it_model::mouseDoubleClickEvent(QMouseEvent* event) {
  setFocus();
  drag_press(event);
  // Qt sends one more release after a double click; with the flag cleared it does not count as a
  // second click.
  FLeftPressed = false;
  if (event->button() == Qt::LeftButton && FHooks.on_dbl_click) FHooks.on_dbl_click();
}

void TGL_ete_it_model::mouseReleaseEvent(QMouseEvent* event) {
  setCursor(Qt::ArrowCursor);
  const bool left = FLeftPressed && event->button() == Qt::LeftButton;
  FLeftPressed = false;
  T_kv_EteItPlotTable* table = plots();
  if (!left || !table) return;
  // Plot boxes, link points and the sheet height come from the layout, so it must be current
  // before the pointer is matched against them.
  ensure_layout();
  unproject(event->position().x(), event->position().y());
  const int32_t x = sheet_x(), y = sheet_y();
  T_kv_EteItPlot* plot = table->FindPlotAt(x, y);
  T_kv_EteItLinkTable* l = links();
  // The old selection is remembered before either table is touched, so that on_selection_changed
  // fires only on a real change.
  T_kv_EteItPlot* wasPlot = table->GetSelectedPlot();
  T_kv_EteItPlotLink* wasLink = l ? l->GetHighlightedLink() : nullptr;
  table->SetSelectedPlot(plot);
  if (l) {
    // A plot wins over a link: hitting one drops the link highlight. Otherwise links are tested
    // with the zoom rounded as tolerance, but at least 1, so zoom 0.3 gives 1 and zoom 2 gives 2.
    if (plot) l->SetHighlightedLink(nullptr);
    else l->HitTest(x, y, std::max(1, static_cast<int32_t>(std::lround(FZoom))));
  }
  update();
  if ((table->GetSelectedPlot() != wasPlot || (l && l->GetHighlightedLink() != wasLink)) &&
      FHooks.on_selection_changed)
    FHooks.on_selection_changed();
  // Called for a click on an empty spot too, and after on_selection_changed, so a handler finds
  // the new selection in the tables.
  if (FHooks.on_click) FHooks.on_click();
}

void TGL_ete_it_model::mouseMoveEvent(QMouseEvent* event) {
  if (move_drags(event)) return;
  unproject(event->position().x(), event->position().y());
}

void TGL_ete_it_model::leaveEvent(QEvent* event) {
  QOpenGLWidget::leaveEvent(event);
  setCursor(Qt::ArrowCursor);
}

// --- Painting

bool TGL_ete_it_model::prepare_frame() {
  // a failed layout is swallowed as drawing errors are: the grey background shows
  try {
    ensure_layout();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TGL_ete_it_model::text(int32_t x, int32_t y, int32_t size, const QString& s) {
  if (size < 5 || s.isEmpty()) return;
  // The anchor in view pixels, used only to skip texts out of sight. The text runs right from its
  // anchor and is not measured here, so an anchor up to 300 pixels left of the view still counts
  // as visible.
  const double ax = x * FZoom + FPanX;
  const double ay = (sheet_height() - y) * FZoom + FPanY;
  if (ax < -300 || ax > view_width() || ay < -20 || ay > view_height() + 20) return;
  draw_glyph_text(x, y, false, false, size, size, s);
}

void TGL_ete_it_model::stroke(const QPoint* points, int32_t count, double depth) {
  const double h = sheet_height();
  glBegin(GL_LINE_STRIP);
  for (int32_t i = 0; i < count; ++i) glVertex3d(points[i].x(), h - points[i].y(), depth);
  glEnd();
}

void TGL_ete_it_model::draw_sheet() {
  T_kv_EteItPlotTable* table = plots();
  if (!table || !FExtents.drawable()) return;  // the grey background only
  color(kEteWhite);
  fill_rect(0, 0, FExtents.width, FExtents.height);
  text(5, 5, static_cast<int32_t>(FZoom * 16), KvEteItSchemeTitle());
  for (int i = 0; i < table->GetCount(); ++i) {
    const T_kv_EteItPlot* plot = table->GetEteItPlot(i);
    if (!KvEteItSchemePlaced(*plot)) continue;
    // A count that is null is treated as nobody, so no figure is drawn.
    const bool people = !plot->people_count.IsNull() && plot->people_count.Value() > 0;
    draw_box(KvEteItSchemeBox(*plot), plot->GetSchemeKind(), people, plot->Congested, plot->GetName());
  }
  if (T_kv_EteItLinkTable* l = links()) {
    TkvEteItSchemeLinkPath path;
    for (int i = 0; i < l->GetCount(); ++i)
      if (KvEteItSchemeLinkPath(*l->GetEteItLink(i), path)) draw_link(path);
  }
  draw_legend();
}

void TGL_ete_it_model::draw_box(const TkvEteItBox& r, int32_t kind, bool people, bool crowd, const QString& name) {
  const double vw = view_width(), vh = view_height(), h = sheet_height();
  // Boxes outside the view are skipped, with a margin of 50 pixels at the right and 30 at the
  // bottom.
  if (r.right * FZoom + FPanX < 0 || r.left * FZoom + FPanX - 50 > vw || (h - r.top) * FZoom + FPanY + 30 < 0 ||
      (h - r.bottom) * FZoom + FPanY > vh)
    return;
  const TkvGLColor fill = gl_color(KvEteItSchemeKindColor(kind));
  // Painted before the box and 2 units larger on each side, so only a rim stays visible: a box
  // from 10 to 60 gets a rim from 8 to 62.
  if (crowd) {
    color(gl_color(kv_eteit_scheme_crowd_color));
    fill_rect(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
  }
  // Openings get a border 2 units thick that scales with the zoom, made of a black rectangle with
  // a smaller coloured one on top; other kinds get a thin line frame.
  if (kind == kv_eteit_kind_opening || kind == kv_eteit_kind_final_opening) {
    color(kEteBlack);
    fill_rect(r.left, r.top, r.right, r.bottom);
    color(fill);
    fill_rect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
  } else {
    color(fill);
    fill_rect(r.left, r.top, r.right, r.bottom);
    // The right half is repainted red before the frame is drawn, so the frame stays whole.
    if (kind == kv_eteit_kind_exit_lag) {
      color(kEteRed);
      fill_rect(r.middle_x(), r.top, r.right, r.bottom);
    }
    color(kEteBlack);
    line_width(1);
    frame_rect(r.left, r.top, r.right, r.bottom);
  }
  if (people) draw_people(r);
  const int32_t size = label_points();
  if (!name.isEmpty() && size >= 5) {
    int32_t w = 0, th = 0;
    TkvGlyphCache::shared().text_extent(name, size, false, w, th);
    color(fill);
    // Centres the name, moved 4 units right when the figure is shown. In a box from 0 to 50, a
    // name 20 wide starts at 15, or at 19 with the figure; one 70 wide starts at -10, left of the
    // box.
    text(r.left + (r.right - r.left - w) / 2 + (people ? 4 : 0), r.top + (r.bottom - r.top - th) / 2, size, name);
  }
  // White must stay the current colour here: draw_legend writes each item's text straight after
  // its box without setting a colour.
  color(kEteWhite);
}

void TGL_ete_it_model::draw_people(const TkvEteItBox& r) {
  const double h = sheet_height();
  // Figure points count from the box's bottom-left corner upwards: point 3, 5 in a box with left
  // 10 and bottom 40 lies at sheet 13, 35.
  const auto vertex = [&](const TkvEteItFigurePoint& p) { glVertex3d(r.left + p.x, h - (r.bottom - p.y), 0); };
  color(kEteBlack);
  line_width(1);
  glBegin(GL_LINE_STRIP);
  for (const TkvEteItFigurePoint& p : kv_eteit_figure_strip) vertex(p);
  glEnd();
  glBegin(GL_LINES);
  for (const TkvEteItFigurePoint& p : kv_eteit_figure_strokes) vertex(p);
  glEnd();
  glBegin(GL_LINE_LOOP);
  for (const TkvEteItFigurePoint& p : kv_eteit_figure_head) vertex(p);
  glEnd();
}

void TGL_ete_it_model::draw_link(const TkvEteItSchemeLinkPath& path) {
  // a link wholly outside the view changes no pixel
  int32_t l = path.line.front().x(), r = l, t = path.line.front().y(), b = t;
  for (const QPoint& p : path.line) {
    l = std::min(l, p.x());
    r = std::max(r, p.x());
    t = std::min(t, p.y());
    b = std::max(b, p.y());
  }
  if (!shows(l, t, r, b)) return;
  const double h = sheet_height();
  color(kEteBlack);
  if (path.secondary) {
    line_width(1);
    // The pattern alternates single bits, each stretched by the factor: at zoom 2 it gives 2
    // pixels on, 2 off. The stipple is switched off before the head so that its strokes are solid.
    glLineStipple(std::max(1, static_cast<int32_t>(FZoom)), 0xAAAA);
    glEnable(GL_LINE_STIPPLE);
    stroke(path.line.data(), static_cast<int32_t>(path.line.size()), 0.5);
    glDisable(GL_LINE_STIPPLE);
    glBegin(GL_LINES);
    // Two strokes from the tip, head[0], to the other two points leave the head open.
    for (int i = 1; i < 3; ++i) {
      glVertex3d(path.head[0].x(), h - path.head[0].y(), 0.5);
      glVertex3d(path.head[i].x(), h - path.head[i].y(), 0.5);
    }
    glEnd();
    return;
  }
  line_width(1);
  stroke(path.line.data(), static_cast<int32_t>(path.line.size()), 0);
  glBegin(GL_TRIANGLES);
  for (const QPointF& p : path.head) glVertex3d(p.x(), h - p.y(), 0);
  glEnd();
}

void TGL_ete_it_model::draw_legend() {
  const TkvEteItLegendLayout& legend = FLegend;
  color(kEteWhite);
  text(legend.title_at.x(), legend.title_at.y(), static_cast<int32_t>(FZoom * kv_eteit_scheme_legend_title_points),
       legend.title);
  const auto size = static_cast<int32_t>(FZoom * kv_eteit_scheme_legend_points);
  for (const TkvEteItLegendItem& item : legend.items) {
    // The empty name keeps draw_box from labelling the sample; its description is written beside
    // it.
    draw_box(item.box, item.kind, item.people, item.crowd, QString());
    text(item.text_at.x(), item.text_at.y(), size, item.text);
  }
}

void TGL_ete_it_model::draw_marks() {
  const int32_t factor = std::max(1, static_cast<int32_t>(FZoom * 2));
  T_kv_EteItPlotTable* table = plots();
  if (T_kv_EteItPlot* plot = table ? table->GetSelectedPlot() : nullptr; plot && KvEteItSchemePlaced(*plot)) {
    const TkvEteItBox r = KvEteItSchemeBox(*plot);
    color(kEteBlue);
    line_width(2);
    glLineStipple(factor, 0xAAAA);
    glEnable(GL_LINE_STIPPLE);
    frame_rect(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
    glDisable(GL_LINE_STIPPLE);
  }
  T_kv_EteItLinkTable* l = links();
  const T_kv_EteItPlotLink* link = l ? l->GetHighlightedLink() : nullptr;
  if (!link) return;
  const QPoint* p = link->SchemePoints;
  // Three points at 0, 0 are taken as a link without a drawn path, so nothing is marked.
  if (p[0].isNull() && p[1].isNull() && p[2].isNull()) return;
  line_width(2);
  // A solid white line goes first, so the gaps between the blue dashes show white instead of the
  // link's own black.
  color(kEteWhite);
  stroke(p, 3, 0.2);
  color(kEteBlue);
  glLineStipple(factor, 0xAAAA);
  glEnable(GL_LINE_STIPPLE);
  stroke(p, 3, 0.2);
  glDisable(GL_LINE_STIPPLE);
  color(kEteWhite);
}

// --- Maker

namespace {

TkvEteItSchemeViewFactory& ete_it_scheme_factory() {
  // Created on first use, so a maker can be registered even during static initialisation of
  // another source file.
  static TkvEteItSchemeViewFactory factory;
  return factory;
}

}  // namespace

void KvSetEteItSchemeViewFactory(TkvEteItSchemeViewFactory factory) { ete_it_scheme_factory() = std::move(factory); }

QWidget* KvMakeEteItSchemeView(QWidget* parent, TkvEteItModel* calc, const TkvSchemeViewHooks& hooks) {
  const TkvEteItSchemeViewFactory& factory = ete_it_scheme_factory();
  return factory ? factory(parent, calc, hooks) : nullptr;
}

void RegisterEteItSchemeView() {
  KvSetEteItSchemeViewFactory([](QWidget* parent, TkvEteItModel* calc, const TkvSchemeViewHooks& hooks) -> QWidget* {
    // Checked whenever a view is requested, not once at registration.
    return TkvGLSchemeCanvas::can_make() ? new TGL_ete_it_model(parent, calc, hooks) : nullptr;
  });
}
