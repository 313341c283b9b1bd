/*
 * Draws the cone, sphere and cube of the 3D view with direct OpenGL calls, through freeglut or
 * through GLU and plain quads. The choice is made once at installation and kept in the painter,
 * and the drawing methods branch on it. Each of them first passes through IsGL, which skips other
 * scenes and prepares an OpenGL one for direct calls.
 */
#include "models/field/graphic/kv_polglbodies.h"

#include "graphics/objects/opengl/kv_oglscene.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <memory>
#include <mutex>

namespace {

// GL calls of their own follow: the scene draws what it gathered first.
bool IsGL(TkvScene* scene) {
  auto* gl = dynamic_cast<TkvOGLScene*>(scene);
  if (gl) gl->BeginDirectGL();
  return gl != nullptr;
}

struct TQuadric {
  TQuadric() : Q(gluNewQuadric()) {}
  ~TQuadric() {
    if (Q) gluDeleteQuadric(Q);
  }
  // Copying is forbidden because two owners would delete the same quadric.
  TQuadric(const TQuadric&) = delete;
  TQuadric& operator=(const TQuadric&) = delete;
  GLUquadric* Q;
};

void QuadricCone(double base, double height, int slices, int stacks) {
  TQuadric quadric;
  if (!quadric.Q) return;
  // A top radius of 0 turns the cylinder into a cone standing on z = 0 with its tip at height.
  // gluCylinder leaves its ends open, so the disk closes the base.
  gluCylinder(quadric.Q, base, 0, height, slices, stacks);
  // The base faces down.
  gluQuadricOrientation(quadric.Q, GLU_INSIDE);
  gluDisk(quadric.Q, 0, base, slices, 1);
}

void QuadricSphere(double radius, int slices, int stacks) {
  TQuadric quadric;
  if (quadric.Q) gluSphere(quadric.Q, radius, slices, stacks);
}

void QuadCube(double edge) {
  // The cube is centred on the origin: an edge of 3 gives h = 1.5, and the corner {1, -1, -1}
  // becomes (1.5, -1.5, -1.5).
  const double h = edge / 2;
  // Each side: its outward normal axis and sign; corners counter-clockwise seen from outside.
  static const int sides[6][4][3] = {
      {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
      {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
  };
  static const double normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  glBegin(GL_QUADS);
  for (int s = 0; s < 6; ++s) {
    glNormal3dv(normals[s]);
    for (const int* c : sides[s]) glVertex3d(c[0] * h, c[1] * h, c[2] * h);
  }
  glEnd();
}

bool OnMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // False as well when there is no application object yet.
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

void TkvPolGLBodyPainter::FirePointBody(TkvScene* scene) {
  if (!IsGL(scene)) return;
  if (FBodies == bGlut) glutSolidCone(0.2, 0.8, 12, 9);
  else QuadricCone(0.2, 0.8, 12, 9);
}

void TkvPolGLBodyPainter::Sphere(TkvScene* scene, double radius) {
  if (!IsGL(scene)) return;
  if (FBodies == bGlut) glutSolidSphere(radius, 6, 6);
  else QuadricSphere(radius, 6, 6);
}

void TkvPolGLBodyPainter::Cube(TkvScene* scene, double edge) {
  if (!IsGL(scene)) return;
  if (FBodies == bGlut) glutSolidCube(edge);
  else QuadCube(edge);
}

void TkvPolGLBodyPainter::SetDepthTest(TkvScene* scene, bool on) {
  if (!IsGL(scene)) return;
  if (on) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
}

void KvPolInstallGLBodies() {
  static std::once_flag once;
  static std::unique_ptr<TkvPolGLBodyPainter> painter;
  // Later calls skip this block and install the same painter again. The static pointer keeps
  // ownership, since the drawing is handed a raw one.
  std::call_once(once, [] {
    // freeglut opens the display DISPLAY names, not the one Qt may have been given.
    const bool glut = OnMainThread() && QGuiApplication::platformName() == QLatin1String("xcb") &&
                      !qEnvironmentVariableIsEmpty("DISPLAY");
    if (glut) {
      int argc = 1;
      // glutInit takes modifiable arguments, so the name is a local array and the list ends with a
      // null as in main.
      char name[] = "kv";
      char* argv[] = {name, nullptr};
      glutInit(&argc, argv);
    }
    painter = std::make_unique<TkvPolGLBodyPainter>(glut ? TkvPolGLBodyPainter::bGlut : TkvPolGLBodyPainter::bQuadrics);
  });
  KvPolSetBodyPainter(painter.get());
}
