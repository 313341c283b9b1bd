#pragma once
// The printed evacuation scheme of a network calculation ("Расчётная схема эвакуации"): the
// segment tree laid out with the scheme's rules (kv_netschemelayout.h), every segment a box
// coloured by its role with its number, arrows to the segment entered next, the title and
// the legend, drawn on a scheme canvas: the metafile the editor saves, or an image.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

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
// One sample of the legend: a box of a role at (dx, row) and its caption; the picture and the
// OpenGL panel draw the same seven.
struct TkvNetLegendSample {
  int32_t dx, row, role;
  bool people, crowd;
  const char16_t* text;
};
extern const TkvNetLegendSample kv_net_legend_samples[7];
// The samples' rows: 30 units apart, the first this far below the legend's title.
inline constexpr int32_t kv_net_legend_row_pitch = 30;

// The legend with its top-left corner at (x, y).
void kv_net_scheme_draw_legend(TkvSchemeCanvas& canvas, int32_t x, int32_t y);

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
