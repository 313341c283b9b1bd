// The integral model's scheme: the kernel's layout, legend and painting over the
// calculation's rooms and openings.

#include <QPainter>

#include "models/common/paint/kv_schemefont.h"
#include "models/common/paint/kv_schemepaint.h"
#include "models/integral/u_rudoded_int_model.h"

// Drops the layout together with the pick, so that no pick outlives the layout it was made on. An
// exception ends here as a message: a caller such as scheme_build() goes on and does not see the
// failure.
void Raraduru_int_model_calc::scheme_clear_layout() {
  try {
    scheme.clear_layout();
    scheme.clear_pick();
  } catch (...) {
    show_legacy_error(QStringLiteral("Ошибка при попытке очистить схему."));
  }
}

void Raraduru_int_model_calc::scheme_clear_canvas() {
  try {
    scheme.clear_canvas();
    scheme.clear_pick();
  } catch (...) {
    show_legacy_error(QStringLiteral("Ошибка при попытке очистить схему."));
  }
}

// Rebuilds the scheme from scratch: the rooms and openings are copied into the kernel's plain
// records, laid out, and the resulting positions written back to the model. scheme_built is set
// last, once the whole chain has passed.
void Raraduru_int_model_calc::scheme_build() {
  try {
    scheme_clear_layout();
    scheme_clear_canvas();
    // Each record holds the address of the room's embrasure_links, not a copy, so placements must
    // not be resized before the layout is done.
    std::vector<TkvSchemeRoom> rooms(static_cast<size_t>(placement_count()));
    for (int32_t i = 0; i < placement_count(); ++i)
      rooms[i] = {placements[i].floor_level, &placements[i].embrasure_links};
    std::vector<TkvSchemeOpening> openings(static_cast<size_t>(embrasure_count()));
    for (int32_t i = 0; i < embrasure_count(); ++i) {
      const _RARADURU_INT_MODEL_EMBRESURE_& e = embrasures[i];
      // The last value tells whether the opening has a temperature: legacy_null_double stands for
      // none, so only a greater number counts.
      openings[i] = {e.placement1, e.placement2, e.square, e.opening_temperature > legacy_null_double};
    }
    std::vector<int32_t> opening_link;
    kv_scheme_layout(scheme, rooms, openings, opening_link);
    // Rooms were handed over in the order of placements, so room i has box i.
    for (int32_t i = 0; i < placement_count(); ++i) placements[i].scheme_box = i;
    for (int32_t i = 0; i < embrasure_count(); ++i) embrasures[i].scheme_link = opening_link[i];
    scheme_built = true;
  } catch (...) {
    // Drops a half-made layout, so that it cannot be drawn.
    scheme.clear_layout();
    show_legacy_error(QStringLiteral("Ошибка при попытке создать схему."));
  }
}

void Raraduru_int_model_calc::scheme_legend() {
  try {
    std::vector<TkvSchemeLegendRoom> rooms(static_cast<size_t>(placement_count()));
    for (int32_t i = 0; i < placement_count(); ++i) {
      const _RARADURU_INT_MODEL_PLACEMENT_& p = placements[i];
      // The fire room is recognised by its number, not by its position in the list.
      rooms[i] = {p.name, p.number == params.fire_placement_number, find_placement_by_number(p.number)};
    }
    kv_scheme_legend(scheme, rooms, TkvSchemeFont::shared());
    scheme.clear_pick();
  } catch (...) {
    show_legacy_error(QStringLiteral("Ошибка при попытке расчитать схему."));
  }
}

void Raraduru_int_model_calc::scheme_draw_canvas() {
  try {
    kv_scheme_draw_canvas(scheme, placement_count(), scheme.bitmap, TkvSchemeFont::shared());
  } catch (...) {
    show_legacy_error(QStringLiteral("Ошибка при попытке нарисовать схему."));
  }
}

// Placing and drawing a description use the same shared font, so the measured size fits the
// painted text. These wrappers catch nothing: an exception reaches the caller.
void Raraduru_int_model_calc::scheme_place_description(int32_t x, int32_t y, _TCANVAS_DESCRIPTION_& description,
                                                       int32_t height, int32_t width) {
  kv_scheme_place_description(description, x, y, height, width, TkvSchemeFont::shared());
}

void Raraduru_int_model_calc::scheme_place_line_description(int32_t x, int32_t y, _TCANVAS_DESCRIPTION_& description,
                                                            int32_t height, int32_t width) {
  kv_scheme_place_line_description(description, x, y, height, width, TkvSchemeFont::shared());
}

void Raraduru_int_model_calc::scheme_draw_description(QPainter& canvas, const _TCANVAS_DESCRIPTION_& description) {
  kv_scheme_draw_description(canvas, description, TkvSchemeFont::shared());
}

void Raraduru_int_model_calc::scheme_draw_object(QPainter& canvas, int32_t index) {
  kv_scheme_draw_object(canvas, scheme, index, TkvSchemeFont::shared());
}
