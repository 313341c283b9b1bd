// The OpenGL side on the offscreen platform: no context exists, so a scene window shows an
// OpenGL scene through its own raster path and makes no OpenGL widget (one would crash
// here), and the start-up's font step installs the OpenGL font manager once.

#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglscene.h"

#include <QGuiApplication>
#include <QMenu>
#include <QOpenGLWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace kv_oglscene_offscreen_test {

TEST(OGLSceneOffscreen, ASceneWindowKeepsItsRasterPathAndMakesNoOpenGLWidget) {
  KvInstallOGLGraphics();
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  EXPECT_EQ(CreateSharedGLContext(), nullptr);
  TkvOGLScene scene;
  int drawn = 0;
  scene.SetOnDraw([&drawn](TkvScene*) { ++drawn; });
  TkvSceneWindow window;
  window.resize(120, 80);
  window.SetScene(&scene);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.GetSurfaceChild(), nullptr);
  EXPECT_TRUE(window.findChildren<QOpenGLWidget*>().isEmpty());
  // the window paints through the scene, which has no target and so draws nothing
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(shot.size(), QSize(120, 80));
  EXPECT_EQ(scene.GetGLTarget(), nullptr);
  EXPECT_EQ(drawn, 0);
  // conversions still follow the visible area
  scene.SetExtents2D(120, 80);
  const TPoint3 p = scene.ScreenToScenePoint(60, 40);
  EXPECT_NEAR(p.X, 0, 1e-9);
  EXPECT_NEAR(p.Y, 0, 1e-9);
  window.SetScene(nullptr);
  EXPECT_EQ(window.GetSurfaceChild(), nullptr);
}

// The main window's show runs the font step with installation each time it is first shown
// in a process; the hook installs the one OpenGL manager on the first call only.
TEST(OGLSceneOffscreen, TheFontStepInstallsTheOpenGLManagerOnce) {
  KvInstallOGLGraphics();
  GetOGLFontManager(true);
  TkvFontManager* installed = AppFontManager();
  EXPECT_TRUE(TkvOGLFontManager::IsOGLManager(installed));
  EXPECT_NO_THROW(GetOGLFontManager(true));
  EXPECT_NO_THROW(GetOGLFontManager(false));
  EXPECT_EQ(AppFontManager(), installed);
  // an OpenGL scene takes it for its text
  TkvOGLScene scene;
  EXPECT_EQ(scene.GetFontManager(), installed);
}

}  // namespace kv_oglscene_offscreen_test
