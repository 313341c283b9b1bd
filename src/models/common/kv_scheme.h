#pragma once
// The scheme of rooms and openings shared by the integral and zone models: every room a
// box, the street beside a room with street openings one more box, all openings between
// two boxes one link; boxes grouped by floor level and placed per level by a force
// simulation in single precision (layout units), then measured in pixels for the picture
// (the canvas records). Names follow the integral model; the zone's names are given in
// the comments. Boxes, levels and rooms are referred to by index.

#include <QString>

#include <cstdint>
#include <vector>

// --- Pseudo-random start positions

// The run-time's generator: state × 22695477 + 1, value = bits 16 to 30 (0 to 32767).
// One state per process, never seeded by the layout.
int32_t kv_scheme_rand();
void kv_scheme_srand(uint32_t seed);

// --- Layout (zone: _TZON_DRAW_LEVEL_, _TZON_DRAW_NODE_, _TZON_DRAW_NEIGHBOUR_, _TZON_DRAW_LINK_)

// A floor level (zone: node_count, level_nodes, layout_width, layout_height).
struct TkvSchemeLevel {
  double floor_level = 0;
  int32_t n_box = 0;
  std::vector<int32_t> box;  // box indices, in box order
  double max_x = 0;
  double max_y = 0;
  double min_distance = 0;
  double scale = 0;
};

// relation: 0 unrelated, 1 linked, 2 chained (zone: node_index, kind, coords).
struct TkvSchemeNeighbour {
  int32_t box_index = -1;
  int32_t relation = 0;
  float* state = nullptr;
};

// A box (zone: a node; kind 0 a room, 1 the street beside the room `placement`).
// zone: room, component, repel_*, spring_*, chain_*, canvas_index.
struct TkvSchemeBox {
  int32_t kind = 0;
  int32_t placement = -1;  // room index
  int32_t level = -1;      // level index
  float* state = nullptr;  // x, y, vx, vy, fx, fy
  int32_t cluster = 0;
  int32_t n_neighbour = 0;
  std::vector<TkvSchemeNeighbour> neighbour;
  std::vector<float*> unrelated;
  int32_t n_unrelated = 0, n_unrelated_16 = 0, n_unrelated_2 = 0, n_unrelated_1 = 0;
  std::vector<float*> linked;
  int32_t n_linked = 0, n_linked_16 = 0, n_linked_2 = 0, n_linked_1 = 0;
  std::vector<float*> chained;
  int32_t n_chained = 0, n_chained_16 = 0, n_chained_rest = 0;
  int32_t canvas_x = 0;
  int32_t canvas_y = 0;
  int32_t canvas_object_index = -1;
};

// All openings between two boxes (zone: node_a, node_b, inner_vertical_doors ...
// outer_horizontal_windows, opening_count, link_kind).
struct TkvSchemeLink {
  int32_t box1 = -1;
  int32_t box2 = -1;
  int32_t n_vert = 0, n_vert_t = 0, n_vert_street = 0, n_vert_t_street = 0;
  int32_t n_hor = 0, n_hor_t = 0, n_hor_street = 0, n_hor_t_street = 0;
  int32_t n_embresure = 0;
  int32_t style = 0;  // 0 without opening temperature only, 1 with only, 2 both
};

// --- Canvas records, in pixels (one type for both models)

// Room table row (zone _RARADURU_ZON_CANVAS_LEGEND_: number, box_*, number_x/y, is_fire,
// name, name_x/y, cell_*).
struct TkvSchemeTableRow {
  QString number_text;
  int32_t number_left = 0, number_top = 0, number_right = 0, number_bottom = 0;
  int32_t number_x = 0, number_y = 0;
  int32_t is_fire = 0;
  QString name_text;
  int32_t name_x = 0, name_y = 0;
  int32_t cell_left = 0, cell_top = 0, cell_right = 0, cell_bottom = 0;
};

// Title and room table (zone: left, top, right, bottom for table_*).
struct TkvSchemeTable {
  int32_t count = 0;
  std::vector<TkvSchemeTableRow> items;
  QString title;
  int32_t title_x = 0, title_y = 0;
  int32_t table_left = 0, table_top = 0, table_right = 0, table_bottom = 0;
};

// zone: caption, caption_x/y, line_*, band_left/top/right/bottom.
struct _TCANVAS_LEVEL_ {
  QString caption;
  int32_t caption_x = 0, caption_y = 0;
  int32_t line_x1 = 0, line_y1 = 0, line_x2 = 0, line_y2 = 0;
  int32_t area_left = 0, area_top = 0, area_right = 0, area_bottom = 0;
};

// kind 0 room, 1 fire room, 2 street (zone: text, left/top/right/bottom, text_x/y,
// center_x/y, placement_index).
struct _TCANVAS_OBJECT_ {
  int32_t kind = 0;
  QString caption;
  int32_t rect_left = 0, rect_top = 0, rect_right = 0, rect_bottom = 0;
  int32_t caption_x = 0, caption_y = 0;
  int32_t center_x = 0, center_y = 0;
  int32_t room_index = -1;
};

// zone: opening_count, link_kind, count_x/y, object_a/b, hit_*, sloped, slope, intercept.
struct _TCANVAS_LINK_ {
  int32_t n_embresure = 0;
  int32_t style = 0;
  int32_t count_x = 0, count_y = 0;
  int32_t object1 = -1, object2 = -1;
  int32_t hit_left = 0, hit_top = 0, hit_right = 0, hit_bottom = 0;
  int32_t hit_slanted = 0;
  double hit_slope = 0;
  double hit_offset = 0;
};

// The legend caption; spare1 and spare2 are kept for the cache files (zone: text, x, y,
// right, bottom).
struct _TCANVAS_LABEL_ {
  QString caption;
  int32_t spare1 = 0, spare2 = 0;
  int32_t caption_x = 0, caption_y = 0, caption_right = 0, caption_bottom = 0;
};

// One legend entry (zone: sample, left/top/right/bottom, sample_x/y, fill_color,
// text_color, back_color, description, description_x/y/right/bottom). Colours are
// COLORREF values.
struct _TCANVAS_DESCRIPTION_ {
  QString symbol;
  int32_t symbol_left = 0, symbol_top = 0, symbol_right = 0, symbol_bottom = 0;
  int32_t symbol_x = 0, symbol_y = 0;
  uint32_t fill_color = 0, font_color = 0, back_color = 0;
  QString text;
  int32_t text_x = 0, text_y = 0, text_right = 0, text_bottom = 0;
};

// A revision number never handed out before (process-wide, from 1).
uint64_t kv_scheme_next_revision();

// The whole scheme: the layout part (until the legend frees it) and the canvas part.
struct TkvSchemeData {
  int32_t n_level = 0;
  std::vector<TkvSchemeLevel> level;  // highest floor level first
  int32_t n_box = 0;
  std::vector<TkvSchemeBox> box;  // rooms in room order, then the street boxes
  std::vector<float> state;       // six per box
  int32_t n_link = 0;
  std::vector<TkvSchemeLink> link;

  int32_t scheme_height = 0;
  int32_t scheme_width = 0;
  TkvSchemeTable legends;
  int32_t n_canvas_level = 0;
  std::vector<_TCANVAS_LEVEL_> canvas_level;
  int32_t n_canvas_link = 0;
  std::vector<_TCANVAS_LINK_> canvas_link;
  std::vector<_TCANVAS_OBJECT_> canvas_object;
  int32_t n_canvas_object = 0;
  _TCANVAS_LABEL_ label;
  _TCANVAS_DESCRIPTION_ description1[3];
  _TCANVAS_DESCRIPTION_ description2[3];

  // Every change of the canvas records (legend, fire mark, clearing, a new scheme) takes a
  // new revision; a picture painted from them notes the one it was painted from, so a
  // picture painted before later edits is known to be stale.
  uint64_t canvas_revision = kv_scheme_next_revision();
  uint64_t picture_revision = 0;

  // Frees the layout part; the counts become 0.
  void clear_layout();
  // Frees the canvas arrays; their counts become 0 (label, descriptions and size stay).
  void clear_canvas();
};

// The hover and selection of a picture: kind 0 a room (table row, canvas object and room
// at once), 1 a link; -1 none.
struct TkvSchemeHover {
  int32_t drawn_hover_kind = -1, drawn_hover_index = -1;
  int32_t hover_kind = -1, hover_index = -1;
  int32_t selected_kind = -1, selected_index = -1;

  void clear_hover() { *this = TkvSchemeHover(); }
};

// --- Building the layout

// What the layout reads of a room and an opening. room2 -1 is the street; an opening
// whose room1 is no room is left out of the scheme.
struct TkvSchemeRoom {
  double floor_level = 0;
  const std::vector<int32_t>* openings = nullptr;  // attached opening indices
};
struct TkvSchemeOpening {
  int32_t room1 = -1;
  int32_t room2 = -1;
  double square = 0;
  bool with_temperature = false;
};

struct TkvSchemeSimulation {
  int32_t min_iterations = 150;
  int32_t max_iterations = 10000;
  float energy_limit = 100.0f;
  bool vector = true;  // the 4-wide loop where the processor has one
};

// Steps 3 to 15 of the layout on an empty scheme: boxes, states, links (opening_link
// receives each opening's link, -1 for one left out), levels, neighbours, groups, chain
// springs, the simulation, orientation and shift.
void kv_scheme_layout(TkvSchemeData& scheme, const std::vector<TkvSchemeRoom>& rooms,
                      const std::vector<TkvSchemeOpening>& openings, std::vector<int32_t>& opening_link,
                      const TkvSchemeSimulation& simulation = {});

// The force simulation of one level (step 13); returns the iterations run. Coordinates
// stay finite: a pair at the same place counts as one unit apart along x, the later box
// of the pair on the right.
int32_t kv_scheme_simulate(TkvSchemeData& scheme, int32_t level, const TkvSchemeSimulation& simulation = {});

// Orientation and shift of one level (steps 14 and 15).
void kv_scheme_orient(TkvSchemeData& scheme, int32_t level);

// --- Pixels

// Text sizes in pixels as the picture's canvas measures them (TextWidth, TextHeight).
class TkvSchemeMeasure {
public:
  virtual ~TkvSchemeMeasure() = default;
  virtual int32_t text_width(const QString& text, int32_t points, bool bold) = 0;
  virtual int32_t text_height(const QString& text, int32_t points, bool bold) = 0;
};

// What the legend reads of a room: the name, whether the fire starts there, and the index
// that find_placement_by_number gives for its number.
struct TkvSchemeLegendRoom {
  QString name;
  bool is_fire = false;
  int32_t index = -1;
};

// The OpenGL views draw the legend entries' texts bold at 9 points, one above the size the
// picture draws them at; the layout measures them at 9 so that they fit in both drawings.
inline constexpr int32_t kSchemeLegendTextPoints = 9;

// Legend entries: box kind (rooms, street) and line kind (a 2-pixel bar).
void kv_scheme_place_description(_TCANVAS_DESCRIPTION_& d, int32_t x, int32_t y, int32_t h, int32_t w,
                                 TkvSchemeMeasure& measure);
void kv_scheme_place_line_description(_TCANVAS_DESCRIPTION_& d, int32_t x, int32_t y, int32_t h, int32_t w,
                                      TkvSchemeMeasure& measure);

// Every canvas record and the picture size from the layout, then frees the layout.
void kv_scheme_legend(TkvSchemeData& scheme, const std::vector<TkvSchemeLegendRoom>& rooms,
                      TkvSchemeMeasure& measure);

// The hover box of a link from its objects' centres.
void kv_scheme_link_hit_box(_TCANVAS_LINK_& link, const std::vector<_TCANVAS_OBJECT_>& objects);

// Kind 0 (room: table row, canvas object and room at once) or 1 (link) under the point;
// kind and index -1 when nothing. Street boxes are never hit.
void kv_scheme_hit_test(const TkvSchemeData& scheme, int32_t x, int32_t y, int32_t& kind, int32_t& index);

// One fire mark: the marked room's canvas object and table row lose it, then room (-1:
// none) gets it.
void kv_scheme_mark_fire(TkvSchemeData& scheme, int32_t room);
