/*
 * Ties the common OpenGL scheme view to the integral scheme by handing it pointers into the
 * scheme's pick words, so hover and selection are kept in the scheme itself and the scheme has to
 * outlive the view.
 */
#include "models/integral/gui/u_gl_int_model.h"

#include "models/integral/u_rudoded_int_model.h"

namespace {

TkvGLSchemeStyle int_style() {
  TkvGLSchemeStyle style;
  style.name = QStringLiteral("GL_int_model_panel");
  return style;
}

TkvGLSchemePick int_pick(_RARADURU_INT_DRAW_PLACEMANTS_& scheme) {
  TkvGLSchemePick pick;
  pick.hover_kind = &scheme.pick[2];
  pick.hover_index = &scheme.pick[3];
  pick.selected_kind = &scheme.pick[4];
  pick.selected_index = &scheme.pick[5];
  return pick;
}

}  // namespace

TGL_int_model::TGL_int_model(QWidget* parent, _RARADURU_INT_DRAW_PLACEMANTS_& scheme, const TkvSchemeViewHooks& hooks)
    : TkvGLSchemeView(parent, scheme, int_pick(scheme), hooks, int_style()) {}

void RegisterIntModelSchemeView() { kv_register_gl_scheme_view<TGL_int_model, _RARADURU_INT_DRAW_PLACEMANTS_>(1); }
