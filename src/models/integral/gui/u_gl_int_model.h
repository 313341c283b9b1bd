#pragma once
// The integral model's OpenGL scheme view: the common view with the integral's ways (zoom
// stepped in double precision, "O" resets the view only, a selected link in navy with its
// count box, count box from count_x - 2). Hover and selection are pick words 3 to 6.

#include "models/common/gui/kv_glschemeview.h"

struct _RARADURU_INT_DRAW_PLACEMANTS_;

class TGL_int_model : public TkvGLSchemeView {
public:
  TGL_int_model(QWidget* parent, _RARADURU_INT_DRAW_PLACEMANTS_& scheme, const TkvSchemeViewHooks& hooks);
};

// Registers the view's maker for kind 1 with the scheme view factory; it makes none where
// Qt has no shared OpenGL context (offscreen).
void RegisterIntModelSchemeView();
