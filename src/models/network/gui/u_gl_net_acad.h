#pragma once
// The CAD geometry view of the network model: every segment whose geometry block holds
// points drawn as its closed outline (coordinates ÷ 10, y up), an arrow onto the block's
// arrow edge (blue when the segment's exit opening has a width, else red), its number and
// its people count, on a white sheet around the outlines. Navigation (bars, wheel zoom up
// to 10, right drag, pan keys) is the common OpenGL sheet's; there is no hover, a left
// release selects by the scheme rectangles the scheme panel stored in the segments.
//
// The network editor keeps the view's page hidden; kv_attach_net_acad_view makes the view
// the first time that page shows with segments.

#include <QPoint>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

#include "models/common/gui/kv_glschemecanvas.h"
#include "models/common/gui/kv_schemeview.h"
#include "models/network/kv_nettree.h"

class QKeyEvent;
class QMouseEvent;
class Raraduru_net_model_calc;
struct _RARADURU_NET_MODEL_PLOT_;

// A label of the CAD view in view units (the points' coordinates ÷ 10, y up): the segment's
// number or its people count, with the rectangle it is drawn in (top above bottom).
struct TkvNetAcadLabel {
  int32_t segment = -1;
  bool people = false;
  QString text;
  double left = 0, top = 0, right = 0, bottom = 0;
};

class TGL_net_acad : public TkvGLSchemeCanvas {
public:
  using TSegments = TkvNetTree<_RARADURU_NET_MODEL_PLOT_>;

  TGL_net_acad(QWidget* parent, TSegments& segments, const TkvSchemeViewHooks& hooks = {});

  // Set by the owner from the calculation's modified flag; the view measures its points
  // at every paint, so nothing waits on it.
  bool layout_dirty() const { return FLayoutDirty; }
  void set_layout_dirty(bool dirty) { FLayoutDirty = dirty; }

  // The outlines' extent in view units, 0 × 0 when no segment has points.
  int32_t scheme_width() const { return FSchemeWidth; }
  int32_t scheme_height() const { return FSchemeHeight; }
  // Bounds of the points (÷ 10) measured for the last paint: 1e300 / -1e300 when none.
  double min_x() const { return FMinX; }
  double min_y() const { return FMinY; }
  double max_x() const { return FMaxX; }
  double max_y() const { return FMaxY; }
  // Glyph size of the number and people labels: trunc(min(10 × zoom, 10)); none below 5.
  int32_t label_points() const;
  // The widget point where a point of the geometry (its own coordinates, before ÷ 10) shows.
  QPoint geometry_to_widget(double x, double y) const;
  // The labels the next paint draws at the present zoom (none below size 5): each at its
  // place (the number centred on its outline, the people count by the first point), moved
  // inside the white sheet where it would cross its edge. Measured at the last paint.
  std::vector<TkvNetAcadLabel> labels() const;

protected:
  // The white sheet: the outlines' extent with a margin of 10 on each side.
  int32_t sheet_width() const override;
  int32_t sheet_height() const override;
  bool prepare_frame() override;
  void draw_sheet() override;
  void key_down(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  void measure();
  // The white quad in view units, y up: its top() is the lower edge, bottom() the upper.
  QRectF white_sheet() const;
  void draw_outline(const _RARADURU_NET_MODEL_PLOT_& s);
  // The arrow onto edge k of the points; false when k names no edge or the edge has no length.
  bool draw_arrow(const _RARADURU_NET_MODEL_PLOT_& s);
  // A text whose top-left corner is at the view point (x, y), y up: each glyph's black box
  // in the current colour, its inked pixels darkened by their coverage and tinted by ink.
  void draw_text(double x, double y, int32_t size, const TkvGLColor& ink, const QString& text);

  TSegments& FSegments;
  TkvSchemeViewHooks FHooks;
  bool FLayoutDirty = false;
  int32_t FSchemeWidth = 0, FSchemeHeight = 0;
  double FMinX = 1e300, FMinY = 1e300, FMaxX = -1e300, FMaxY = -1e300;
  // one glyph's RGBA pixels, reused
  std::vector<float> FPixels;
};

// Makes `page` (the editor's th_acad) host the CAD view of calc: each time the page shows,
// no segment hides the view; else the view is made on first need (where OpenGL widgets can
// be made), takes the modified flag as its LayoutDirty, shows, redraws and takes the focus.
void kv_attach_net_acad_view(QWidget* page, Raraduru_net_model_calc& calc);
// The view on such a page, or null before it was made.
TGL_net_acad* kv_net_acad_view(QWidget* page);
