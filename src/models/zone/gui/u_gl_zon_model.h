#pragma once
// The zone model's OpenGL scheme view: the common view with the zone's ways (zoom stepped
// in single precision, "O" also brings back zoom 1 and the font size, a selected link in
// navy with a 1.5-wide line of its colour, count box from count_x - 1).

#include "models/common/gui/kv_glschemeview.h"

struct _RARADURU_ZON_DRAW_PLACEMANTS_;

class TGL_zon_model : public TkvGLSchemeView {
public:
  TGL_zon_model(QWidget* parent, _RARADURU_ZON_DRAW_PLACEMANTS_& draw, const TkvSchemeViewHooks& hooks);
};

// Registers the view's maker for kind 2 with the scheme view factory; it makes none where
// Qt has no shared OpenGL context (offscreen).
void RegisterZonModelSchemeView();
