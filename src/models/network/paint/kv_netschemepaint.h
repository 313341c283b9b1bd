#pragma once
// The printed evacuation scheme of a network calculation ("Расчётная схема эвакуации"): the
// segment tree laid out with the scheme's rules (kv_netschemelayout.h), every segment a box
// coloured by its role with its number, arrows to the segment entered next, the title and
// the legend, drawn on a scheme canvas: the metafile the editor saves, or an image.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

#include "models/common/kv_scheme.h"
#include "models/common/kv_schemelegendgrid.h"
#include "models/network/kv_netschemelayout.h"

class TkvSchemeCanvas;
class TkvSchemeFont;

inline constexpr int32_t kv_net_scheme_label_points = 6;
inline constexpr int32_t kv_net_scheme_title_points = 12;
inline constexpr int32_t kv_net_scheme_legend_points = 10;

// The fill of a role's box (role 4 is yellow with its right half red).
QRgb kv_net_scheme_role_color(int32_t role);

// One box: role colour, frame (openings a 2-pixel outline), crowd outline, people mark, the
// text centred (moved 4 right past the people mark).
void kv_net_scheme_draw_box(TkvSchemeCanvas& canvas, int32_t role, bool crowd, const QString& text, bool people,
                            const TkvNetRect& box);
// The arrow from a child's box to its parent's: straight in one row, else bent by a Bézier
// up into the parent's bottom.
void kv_net_scheme_draw_link(TkvSchemeCanvas& canvas, const TkvNetRect& parent, const TkvNetRect& child);

// One sample of the legend: a box of a role in a column and row, and its caption; the
// picture and the OpenGL panel draw the same seven.
struct TkvNetLegendSample {
  int32_t column, row, role;
  bool people, crowd;
  const char16_t* text;
};
extern const TkvNetLegendSample kv_net_legend_samples[7];
// The samples' rows: at least 30 units apart, the first this far below the legend's title;
// the columns at least these offsets from the legend's left edge (kv_schemelegendgrid.h).
inline constexpr int32_t kv_net_legend_row_pitch = 30;
inline constexpr int32_t kv_net_legend_columns[3] = {0, 250, 420};

// Where the legend's parts go. Every caption's cell is as wide and high as the face that
// draws it measures it, and a column starts past the longest caption before it in a row it
// shares, so no caption runs into the next sample however wide the face is.
struct TkvNetLegendItem {
  TkvNetRect sample;
  TkvNetRect caption;
};
struct TkvNetLegendLayout {
  TkvNetRect title;
  TkvNetLegendItem items[7];  // in the order of kv_net_legend_samples
  int32_t right = 0;          // the furthest right edge of any part
  int32_t bottom = 0;         // the lowest bottom edge of any part
  // What the sheet must hold from the top-left corner.
  TkvNetLegendExtent extent(int32_t x, int32_t y) const { return {right - x, bottom - y}; }
};
// The legend with its top-left corner at (x, y): the title at size 12, the captions at 10.
TkvNetLegendLayout kv_net_legend_layout(TkvSchemeMeasure& measure, int32_t x, int32_t y);

// The legend as laid out.
void kv_net_scheme_draw_legend(TkvSchemeCanvas& canvas, const TkvNetLegendLayout& legend);

// The metafile's box width: the width of "8" at the label size × the longest number + 16.
int32_t kv_net_scheme_canvas_box_width(TkvSchemeFont& font, int32_t longest);

// Lays the calculation out for the picture: stores the rectangles and the extents (width,
// height, root column's right edge, last row, depth) and clears its modified flag. The
// layout's nodes are empty when there is nothing to draw (no segment, or depth 0).
template <class C>
TkvNetSchemeLayout kv_net_scheme_canvas_layout(C& calc, TkvSchemeFont& font);
// Draws a laid-out calculation: title, boxes and links in the layout's order, legend.
template <class C>
void kv_net_scheme_draw(TkvSchemeCanvas& canvas, const C& calc, const TkvNetSchemeLayout& layout);

// The whole picture as a metafile; empty when there is nothing to draw or a record failed.
template <class C>
QByteArray kv_net_scheme_emf(C& calc, TkvSchemeFont& font);
// The same picture painted into an image (white sheet); null when there is nothing to draw.
template <class C>
QImage kv_net_scheme_image(C& calc, TkvSchemeFont& font);
// kv_net_scheme_emf written to the file (an earlier file stays on failure); false with the
// reason in error.
template <class C>
bool kv_net_scheme_save_emf(C& calc, TkvSchemeFont& font, const QString& path, QString* error = nullptr);
