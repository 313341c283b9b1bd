#pragma once
// The calculation scheme of the individual-flow model laid out in scheme units (1 unit = 1
// pixel at zoom 1; y runs down from the sheet's top), without any drawing surface: every
// plot a box, the exits in the rightmost column, each plot one column left of the plot
// its first outgoing link leads to, links as arrows, the legend below. The OpenGL panel
// and the metafile picture draw the same layout; the hit tests of plots and links work on
// the rectangles and points it writes into the rows.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class T_kv_EteItPlot;
class T_kv_EteItPlotLink;
class T_kv_EteItPlotTable;
class TkvSchemeMeasure;

inline constexpr int32_t kv_eteit_scheme_box_height = 16;
inline constexpr int32_t kv_eteit_scheme_row_pitch = 26;
inline constexpr int32_t kv_eteit_scheme_column_gap = 20;
inline constexpr int32_t kv_eteit_scheme_top = 40;
inline constexpr int32_t kv_eteit_scheme_min_width = 620;
inline constexpr int32_t kv_eteit_scheme_legend_left = 20;
// From the legend's top to the sheet's bottom, while the legend fits in it.
inline constexpr int32_t kv_eteit_scheme_legend_space = 130;
inline constexpr int32_t kv_eteit_scheme_legend_margin = 10;  // kept right of and below the legend
inline constexpr int32_t kv_eteit_scheme_legend_title_points = 12;
inline constexpr int32_t kv_eteit_scheme_legend_points = 10;
// Glyph size of the digit whose width sizes the boxes.
inline constexpr int32_t kv_eteit_scheme_digit_points = 7;

// Box kinds (T_kv_EteItPlot::GetSchemeKind; 3 and 4 only in the legend).
enum : int32_t {
  kv_eteit_kind_ordinary = 0,
  kv_eteit_kind_start = 1,
  kv_eteit_kind_exit = 2,
  kv_eteit_kind_lag = 3,
  kv_eteit_kind_exit_lag = 4,
  kv_eteit_kind_opening = 5,
  kv_eteit_kind_final_opening = 6,
};

// Fill colour of a kind as red, green, blue from 0 to 1.
struct TkvEteItSchemeColor {
  float r, g, b;
};
TkvEteItSchemeColor KvEteItSchemeKindColor(int32_t kind);
inline constexpr TkvEteItSchemeColor kv_eteit_scheme_crowd_color{1.0f, 128 / 255.0f, 0.0f};

struct TkvEteItSchemeExtents {
  int32_t name_length = 0;  // characters of the longest plot name
  int32_t digit_width = 0;
  int32_t box_width = 0;    // name_length × digit_width + 16
  int32_t columns = 0;      // greatest path depth; below 1 nothing is drawn
  int64_t rows = 0;         // paths from the start plots
  int32_t width = 1;
  int32_t height = 1;
  int32_t right = 0;        // right edge of the rightmost column
  int32_t placed = 0;       // plots that got a box
  int32_t legend_space = kv_eteit_scheme_legend_space;  // from the legend's top to the sheet's bottom
  bool drawable() const { return columns >= 1; }
};

// What the legend takes from its top-left corner, as the face that draws it measures it.
struct TkvEteItLegendExtent {
  int32_t width = 0;
  int32_t height = 0;
};

// Lays the plots of the table out and writes their SchemeRect (an empty rectangle for a
// plot no exit reaches along first outgoing links); digitWidth is the width of "8" at
// size 7 as the drawing surface measures it. Link points are written by
// KvEteItSchemeLinkPath. The sheet is widened and lengthened where the legend would not
// keep its margin inside it.
TkvEteItSchemeExtents KvEteItSchemeLayout(T_kv_EteItPlotTable& plots, int32_t digitWidth,
                                          TkvEteItLegendExtent legend = {});

// Rectangle edges of a box (SchemeRect keeps right and bottom outside).
struct TkvEteItBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t middle_x() const { return (left + right) / 2; }
  int32_t middle_y() const { return (top + bottom) / 2; }
};
TkvEteItBox KvEteItSchemeBox(const T_kv_EteItPlot& plot);
// Whether the layout gave the plot a box.
bool KvEteItSchemePlaced(const T_kv_EteItPlot& plot);

// One link as drawn. A link that is not the first outgoing link of its "from" plot is a
// dashed line with an open head (two strokes from the tip); any other a solid straight
// line or elbow with a filled head (tip, two back corners).
struct TkvEteItSchemeLinkPath {
  bool secondary = false;
  std::vector<QPoint> line;
  QPointF head[3];  // tip first
};
// Works out the link's path and writes its SchemePoints; false (points cleared) when it
// draws nothing: not connected at both ends, an end without a box, or all four ends 0.
bool KvEteItSchemeLinkPath(T_kv_EteItPlotLink& link, TkvEteItSchemeLinkPath& path);

// The walking-person mark from a box's bottom-left corner (x right, y up), within 1..10
// by 1..14: a strip, single strokes (pairs of points) and the head's loop.
struct TkvEteItFigurePoint {
  int8_t x, y;
};
inline constexpr TkvEteItFigurePoint kv_eteit_figure_strip[] = {{1, 1}, {3, 5}, {5, 7}, {7, 4}, {9, 1}};
inline constexpr TkvEteItFigurePoint kv_eteit_figure_strokes[] = {{5, 7}, {6, 11}, {2, 8}, {5, 10}, {6, 10}, {10, 8}};
inline constexpr TkvEteItFigurePoint kv_eteit_figure_head[] = {{6, 12}, {7, 11}, {8, 12}, {8, 13}, {7, 14}, {6, 13}};

// The legend with its top-left corner at (left, top): the title and seven samples in three
// rows, each with its text 5 units right of the sample box. A column starts at the rules'
// offset or past the longest text beside it as the measure gives it (kv_schemelegendgrid.h).
struct TkvEteItLegendItem {
  TkvEteItBox box;
  int32_t kind = 0;
  bool people = false;
  bool crowd = false;
  QPoint text_at;
  QString text;
};
struct TkvEteItLegendLayout {
  QPoint title_at;
  QString title;
  TkvEteItLegendItem items[7];
  int32_t right = 0;   // the furthest right edge of any part, texts as measured
  int32_t bottom = 0;  // the lowest bottom edge of any part
  TkvEteItLegendExtent extent() const { return {right - title_at.x(), bottom - title_at.y()}; }
};
TkvEteItLegendLayout KvEteItSchemeLegend(TkvSchemeMeasure& measure, int32_t left, int32_t top);
inline int32_t KvEteItLegendTop(const TkvEteItSchemeExtents& e) { return e.height - e.legend_space; }

// The scheme's title, drawn at (5, 5).
QString KvEteItSchemeTitle();
