/*
 * Draws two axis lines from the origin with open arrow heads, converting their pixel lengths to
 * scene units on every draw so that they keep their screen size at any zoom.
 */
#include "graphics/objects/opengl/kv_oglaxes.h"

#include <GL/gl.h>

#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/objects/opengl/kv_oglscene.h"

T_kv_CoordinateAxis::T_kv_CoordinateAxis(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  NeedPen();
  SetOption(goSnapToPoints, true);
}

void T_kv_CoordinateAxis::DoDraw(TkvScene* scene) {
  // GL calls of their own: other scenes (PDF output) leave them out
  auto* gl = dynamic_cast<TkvOGLScene*>(scene);
  if (!gl) return;
  gl->BeginDirectGL();
  // The conversion overwrites its arguments, so the pixel fields are copied first. An arrow of 10
  // pixels has barbs ending 10 back from the tip and 10 / 4 = 2.5 to each side.
  double lx = FAxisLength, ly = FAxisLength;
  double ax = FArrowLength, ay = FArrowLength;
  double bx = FArrowLength / 4.0, by = FArrowLength / 4.0;
  scene->PixelsToSceneXY(lx, ly);
  scene->PixelsToSceneXY(ax, ay);
  scene->PixelsToSceneXY(bx, by);
  scene->SetLineStipple(0xFFFF, 1);
  const double width = GetPenWidth();
  glLineWidth(GLfloat(width > 0 ? width : 1));
  scene->ApplyPen(GetPen());
  glBegin(GL_LINES);
  glVertex2d(0, 0);
  glVertex2d(lx, 0);
  glVertex2d(0, 0);
  glVertex2d(0, ly);
  glVertex2d(lx, 0);
  glVertex2d(lx - ax, -by);
  glVertex2d(lx, 0);
  glVertex2d(lx - ax, by);
  glVertex2d(0, ly);
  glVertex2d(-bx, ly - ay);
  glVertex2d(0, ly);
  glVertex2d(bx, ly - ay);
  glEnd();
}

void T_kv_CoordinateAxis::DoAddSnapPoints(TkvCustomCursorSnap* snap) {
  TkvGraphicObject::DoAddSnapPoints(snap);
  if (!snap->GetLocked()) snap->Vertex()->AddVertex(TPoint3(), ksVertex);
}
