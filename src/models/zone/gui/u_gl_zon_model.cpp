/*
 * Sets up the common OpenGL scheme view for the zone model by handing it a fixed style and
 * pointers into the draw record, and registers it with the view factory.
 */
#include "models/zone/gui/u_gl_zon_model.h"

#include "models/zone/u_rudoded_zon_model.h"

namespace {

TkvGLSchemeStyle zon_style() {
  TkvGLSchemeStyle style;
  style.name = QStringLiteral("GL_zon_model_panel");
  style.single_zoom = true;
  style.reset_key_zoom = true;
  style.count_box_dx = -1;
  style.count_text_dx = 0;
  style.selected_number_dx = 0;
  style.selected_link_inner = true;
  return style;
}

TkvGLSchemePick zon_pick(_RARADURU_ZON_DRAW_PLACEMANTS_& draw) {
  TkvGLSchemePick pick;
  // The view works on the record's own hover and selection fields, so the record must outlive the
  // pointers.
  pick.hover_kind = &draw.hover_kind;
  pick.hover_index = &draw.hover_index;
  pick.selected_kind = &draw.selected_kind;
  pick.selected_index = &draw.selected_index;
  return pick;
}

}  // namespace

TGL_zon_model::TGL_zon_model(QWidget* parent, _RARADURU_ZON_DRAW_PLACEMANTS_& draw, const TkvSchemeViewHooks& hooks)
    : TkvGLSchemeView(parent, draw, zon_pick(draw), hooks, zon_style()) {}

void RegisterZonModelSchemeView() { kv_register_gl_scheme_view<TGL_zon_model, _RARADURU_ZON_DRAW_PLACEMANTS_>(2); }
