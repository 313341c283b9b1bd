#pragma once
// The real bodies of the field model's 3D view, in OpenGL: freeglut's solids where freeglut
// may run (the xcb platform, initialised once on the main thread), GLU quadrics elsewhere.
// Other scenes get no bodies.

#include "models/field/drawing/kv_polbodies.h"

class TkvPolGLBodyPainter : public IkvPolBodyPainter {
public:
  enum TBodies { bGlut, bQuadrics };
  explicit TkvPolGLBodyPainter(TBodies bodies) : FBodies(bodies) {}

  void FirePointBody(TkvScene* scene) override;
  void Sphere(TkvScene* scene, double radius) override;
  void Cube(TkvScene* scene, double edge) override;
  void SetDepthTest(TkvScene* scene, bool on) override;

  TBodies Bodies() const { return FBodies; }

private:
  TBodies FBodies;
};

// Installs the painter for the drawing's bodies; call once on the main thread after the
// application object exists. Under xcb freeglut is initialised here (it ends the process
// without a display or when a solid comes before its initialisation).
void KvPolInstallGLBodies();
