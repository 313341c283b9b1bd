#pragma once
// The "Схема" tab's OpenGL calculation scheme of the individual-flow model: the layout of
// the data library (kv_eteitschemelayout.h) drawn on the common OpenGL sheet — white sheet,
// title, one box a plot coloured by its kind, links as arrows (dashed with an open head for
// a plot's further outgoing links), the legend, the selected plot's blue frame and the
// highlighted link. A left click selects the plot under the mouse in the plot table, or
// failing that highlights the link within the tolerance in the link table.
//
// The editor makes the panel through KvMakeEteItSchemeView (null offscreen or when no maker
// is registered, so the page works without one) and calls RebuildScheme whenever plots,
// links or people changed.

#include <QString>

#include <cstdint>
#include <functional>

#include "models/common/gui/kv_glschemecanvas.h"
#include "models/common/gui/kv_schemeview.h"
#include "models/evacuation/eteit/kv_eteitschemelayout.h"

class QKeyEvent;
class QMouseEvent;
class TkvEteItModel;
class T_kv_EteItLinkTable;
class T_kv_EteItPlot;
class T_kv_EteItPlotTable;

class TGL_ete_it_model : public TkvGLSchemeCanvas {
public:
  // The calculation may be none (nothing is drawn).
  TGL_ete_it_model(QWidget* parent, TkvEteItModel* calc, const TkvSchemeViewHooks& hooks);
  // Over a plot table alone (its link table is the table's own).
  TGL_ete_it_model(QWidget* parent, T_kv_EteItPlotTable* plots, const TkvSchemeViewHooks& hooks);

  // Draws the whole view now.
  void Draw();
  // The plots, links or people changed: the next frame lays the scheme out anew.
  void RebuildScheme();
  void CenterOnSelectedPlot();
  // Nothing while the sheet is narrower than 2 units.
  void UpdateScrollBars() {
    if (FExtents.width >= 2) update_scroll_ranges();
  }
  // The scheme's top-left corner to the view's top-left corner, the zoom kept.
  void FitView() { reset_view(); }

  double OffsetX() const { return FPanX; }
  double OffsetY() const { return FPanY; }
  double Scale() const { return FZoom; }
  int32_t SchemeWidth() const { return FExtents.width; }
  int32_t SchemeHeight() const { return FExtents.height; }
  // The last layout (made first when one is due).
  const TkvEteItSchemeExtents& Extents() const;
  // Where the legend is drawn (with the layout).
  const TkvEteItLegendLayout& Legend() const {
    ensure_layout();
    return FLegend;
  }
  bool LayoutNeeded() const { return FLayoutNeeded; }
  // The key of the last key press (a Ctrl+letter as the Latin letter of its key) and the
  // modifiers held; the hooks' on_key gets both.
  int32_t LastKey() const { return FLastKey; }
  Qt::KeyboardModifiers LastShift() const { return FLastShift; }
  // Glyph size of the box names: trunc(min(7 × zoom, 10)); none are drawn below 5.
  int32_t label_points() const;

protected:
  int32_t sheet_width() const override { return FExtents.width; }
  int32_t sheet_height() const override { return FExtents.height; }
  bool prepare_frame() override;
  void draw_sheet() override;
  void draw_marks() override;
  void draw_failed() override {}
  void key_down(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  T_kv_EteItPlotTable* plots() const;
  T_kv_EteItLinkTable* links() const;
  void ensure_layout() const;
  void draw_box(const TkvEteItBox& r, int32_t kind, bool people, bool crowd, const QString& name);
  void draw_people(const TkvEteItBox& r);
  void draw_link(const TkvEteItSchemeLinkPath& path);
  void draw_legend();
  // A text with its top-left corner near the sheet point, at glyph size `size`.
  void text(int32_t x, int32_t y, int32_t size, const QString& s);
  void stroke(const QPoint* points, int32_t count, double depth);

  TkvEteItModel* FCalc = nullptr;
  T_kv_EteItPlotTable* FPlots = nullptr;
  TkvSchemeViewHooks FHooks;
  mutable TkvEteItSchemeExtents FExtents;
  mutable TkvEteItLegendLayout FLegend;
  mutable bool FLayoutNeeded = true;
  bool FLeftPressed = false;
  int32_t FLastKey = 0;
  Qt::KeyboardModifiers FLastShift;
};

// The panel's maker; an empty one removes it.
using TkvEteItSchemeViewFactory =
    std::function<QWidget*(QWidget* parent, TkvEteItModel* calc, const TkvSchemeViewHooks& hooks)>;
void KvSetEteItSchemeViewFactory(TkvEteItSchemeViewFactory factory);
// A new panel under parent (a TGL_ete_it_model), or null when no maker is registered or it
// made none.
QWidget* KvMakeEteItSchemeView(QWidget* parent, TkvEteItModel* calc, const TkvSchemeViewHooks& hooks);
// Registers the real panel; it makes none where Qt has no shared OpenGL context (offscreen).
void RegisterEteItSchemeView();
