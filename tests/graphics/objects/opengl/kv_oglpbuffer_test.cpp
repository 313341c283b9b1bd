// Off-screen pictures: the pbuffer's retries at 0.85 of the size, DrawTo's sizes and its
// context restored on every way out, the export settings' sizes, and saved views.

#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "platform/sysutils.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTest>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kv_oglpbuffer_test {

// Checks off-screen rendering by drawing into real OpenGL buffers and reading pixels, sizes and
// the current context back. TRefusalRecorder stands in for the driver's size limit through a
// static hook on TkvPBuffer, and TOtherContext supplies the context that drawing must put back.
// Pixel tests skip without OpenGL, while the printer size test is plain arithmetic and runs
// anywhere. The initializer here turns context sharing on during static initialization, ahead of
// main, because Qt honours that setting only if it is made before the application object exists.
const bool KShareContexts = [] {
  KvEnableSharedGLContexts();
  return true;
}();

bool HasGL() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

// A macro rather than a function because GTEST_SKIP returns from the function it stands in; inside
// a helper it would leave only the helper and the test would go on.
#define KV_REQUIRE_GL_PBUFFER() \
  if (!HasGL()) GTEST_SKIP() << "no OpenGL on this platform"

// Records the sizes tried and refuses those with a side above the limit.
class TRefusalRecorder {
public:
  // The hook is static and captures this, so one recorder may live at a time: a second would
  // replace the first one's hook. Returning true refuses the size; a side equal to the limit is
  // accepted.
  explicit TRefusalRecorder(qint32 limit) : FLimit(limit) {
    TkvPBuffer::SetRefusal([this](qint32 w, qint32 h) {
      Tries.push_back(QSize(w, h));
      return w > FLimit || h > FLimit;
    });
  }
  // Clears the hook before Tries is destroyed, so no later Create calls into a dead recorder.
  ~TRefusalRecorder() { TkvPBuffer::SetRefusal({}); }
  std::vector<QSize> Tries;

private:
  qint32 FLimit;
};

// A context of its own, current on a surface, like a view between paints.
struct TOtherContext {
  TOtherContext() {
    Surface.setFormat(KvSceneSurfaceFormat(true));
    Surface.create();
    Context.setFormat(KvSceneSurfaceFormat(true));
    Context.create();
    Context.makeCurrent(&Surface);
  }
  ~TOtherContext() { Context.doneCurrent(); }
  // Declared before Context so that it is destroyed after it: the context never outlives the
  // surface it was current on.
  QOffscreenSurface Surface;
  QOpenGLContext Context;
};

// Drops the alpha byte, so results compare as 0xRRGGBB. Scene colours in these tests are the other
// way round, 0xBBGGRR: a line set to 0x0000FF is read back as 0xFF0000.
QRgb Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

TEST(OglPBufferTest, RefusedSizesAreRetriedAtEightyFivePercentFiveTimes) {
  KV_REQUIRE_GL_PBUFFER();
  // Each side is cut to a whole number at every step and the next step starts from the cut value:
  // 7225 gives 6141.25, kept as 6141, and that gives 5219.85, kept as 5219. Scaling 10000 by 0.85
  // four times without cutting would end at 5220.
  const std::vector<QSize> shrinking = {{10000, 10000}, {8500, 8500}, {7225, 7225}, {6141, 6141}, {5219, 5219}};
  {
    // every try refused: the size message, after exactly the five sizes tried
    TRefusalRecorder refusal(1000);
    TkvPBuffer buffer;
    try {
      // The width is the second argument and the height the fourth, after the flags.
      buffer.Create(nullptr, 10000, 3, 10000);
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(KV_PBUFFER_ERR_SIZE));
    }
    EXPECT_EQ(refusal.Tries, shrinking);
    EXPECT_FALSE(buffer.Exists());
  }
  struct TCase {
    qint32 Limit;
    QSize Got;
    size_t Tries;
  };
  // a thin picture: the accepted size is really made
  for (const TCase& c : {TCase{5219, {5219, 4}, 5}, TCase{6141, {6141, 5}, 4}, TCase{20000, {10000, 10}, 1}}) {
    TRefusalRecorder refusal(c.Limit);
    TkvPBuffer buffer;
    ASSERT_TRUE(buffer.Create(nullptr, 10000, 3, 10));
    EXPECT_EQ(QSize(buffer.GetWidth(), buffer.GetHeight()), c.Got) << c.Limit;
    EXPECT_EQ(refusal.Tries.size(), c.Tries) << c.Limit;
  }
}

TEST(OglPBufferTest, SideBelowOneMakesNoBufferAndTriesNothing) {
  KV_REQUIRE_GL_PBUFFER();
  // The limit would let every size here through, so an empty Tries shows that Create returns false
  // before it consults the hook, instead of raising as it does after five refusals.
  TRefusalRecorder refusal(100000);
  for (const QSize& size : {QSize(0, 5), QSize(5, 0), QSize(-1, -1)}) {
    TkvPBuffer buffer;
    EXPECT_FALSE(buffer.Create(nullptr, size.width(), 3, size.height()));
    EXPECT_FALSE(buffer.Exists());
  }
  EXPECT_TRUE(refusal.Tries.empty());
}

TEST(OglPBufferTest, DrawToImageOfNoSizeTakesTheViewportAndKeepsTheCurrentContext) {
  KV_REQUIRE_GL_PBUFFER();
  TOtherContext other;
  QImage picture;
  // The null picture has no size of its own, so the 64 x 48 viewport decides it.
  KvDrawToImage(picture, QSize(64, 48), nullptr, [](TkvPBuffer& buffer) {
    EXPECT_EQ(QOpenGLContext::currentContext(), buffer.GetContext());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // a green pixel at the bottom left: the picture's rows are flipped
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom and QImage from the top, so this pixel at (0, 0) must
    // come back at row 47 of 48.
    glScissor(0, 0, 1, 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  });
  EXPECT_EQ(picture.size(), QSize(64, 48));
  EXPECT_EQ(Rgb(picture, 10, 10), 0xFF0000u);
  EXPECT_EQ(Rgb(picture, 0, 47), 0x00FF00u);
  EXPECT_EQ(QOpenGLContext::currentContext(), &other.Context);
  EXPECT_EQ(other.Context.surface(), &other.Surface);
}

// Mend: a size DrawTo cannot render raises instead of leaving the old picture as if drawn.
TEST(OglPBufferTest, DrawToWithoutARenderableSizeRaisesAndKeepsThePicture) {
  KV_REQUIRE_GL_PBUFFER();
  TOtherContext other;
  QImage picture(4, 4, QImage::Format_RGB888);
  picture.fill(Qt::blue);
  bool drawn = false;
  const auto draw = [&](TkvPBuffer&) { drawn = true; };
  // a viewport with a side of 0 for a 0 x 0 picture
  EXPECT_THROW(
      {
        QImage empty;
        KvDrawToImage(empty, QSize(1000, 0), nullptr, draw);
      },
      Exception);

  TkvOGLScene scene;
  scene.SetViewportSize(300, 200);
  TkvSchemePrinter printer;
  // Setting one side to a new value switches to the custom format 0 and leaves the other side 0,
  // which yields the unrenderable 1000 x 0 used below.
  printer.SetImageWidth(1000);
  ASSERT_EQ(printer.GetPaperFormat(), 0);
  ASSERT_EQ(QSize(printer.GetImageWidth(), printer.GetImageHeight()), QSize(1000, 0));
  try {
    printer.RenderScene(&scene, picture);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("1000 x 0"))) << e.Message().toStdString();
  }
  EXPECT_FALSE(drawn);
  // The size and the blue fill both survive, so the failure came before the caller's image was
  // touched.
  EXPECT_EQ(picture.size(), QSize(4, 4));
  EXPECT_EQ(Rgb(picture, 1, 1), 0x0000FFu);
  EXPECT_EQ(QOpenGLContext::currentContext(), &other.Context);
}

TEST(OglPBufferTest, DrawToRestoresTheContextWhenDrawingRaises) {
  KV_REQUIRE_GL_PBUFFER();
  // The second round has nothing current beforehand, and then nothing may be left current
  // afterwards either.
  for (bool withContext : {true, false}) {
    std::unique_ptr<TOtherContext> other;
    if (withContext) other = std::make_unique<TOtherContext>();
    QImage picture;
    EXPECT_THROW(KvDrawToImage(picture, QSize(32, 32), nullptr,
                               [](TkvPBuffer&) { throw Exception(QStringLiteral("сбой рисования")); }),
                 Exception);
    EXPECT_TRUE(picture.isNull());
    EXPECT_EQ(QOpenGLContext::currentContext(), withContext ? &other->Context : nullptr);
  }
}

TEST(OglPBufferTest, SceneDrawToFitsTheModelAndLeavesItWithTheScene) {
  KV_REQUIRE_GL_PBUFFER();
  TOtherContext other;
  TkvOGLScene scene;
  scene.SetViewportSize(120, 90);
  scene.SetExtents2D(50, 50);
  scene.SetBackgroundColor(0xFFFFFF);
  auto* root = KvNewGraphic<TkvGraphicObject>();
  auto* line = KvNewGraphic<TkvLine>(root);
  line->SetParent(root);
  line->SetColor(0x0000FF);
  line->GetPoint(0)->SetPoint(TPoint3(-10, -10, 0));
  line->GetPoint(1)->SetPoint(TPoint3(10, 10, 0));
  scene.SetModelObject(root);

  QImage picture;
  scene.DrawTo(picture);
  ASSERT_EQ(picture.size(), QSize(120, 90));
  EXPECT_EQ(Rgb(picture, 2, 2), 0xFFFFFFu);
  // the diagonal crosses the middle of the fitted picture
  int red = 0;
  // An 11 x 11 window around the centre (60, 45) allows for rasterization differences. Only pure
  // red counts, so blended edge pixels do not.
  for (int x = 55; x <= 65; ++x)
    for (int y = 40; y <= 50; ++y)
      if (Rgb(picture, x, y) == 0xFF0000u) ++red;
  EXPECT_GT(red, 3);
  EXPECT_EQ(scene.GetModelObject(), root);
  EXPECT_EQ(root->GetScene(), &scene);
  EXPECT_EQ(QOpenGLContext::currentContext(), &other.Context);

  // a given size is kept
  QImage sized(300, 100, QImage::Format_RGB888);
  scene.DrawTo(sized);
  EXPECT_EQ(sized.size(), QSize(300, 100));
  // The scene outlives this call, so it must let go of the model before the root is freed, or it
  // would keep a dangling pointer.
  scene.SetModelObject(nullptr);
  TkvGraphicObject::Free(root);
}

TEST(OglSchemePrinterTest, ImageSizesFollowFormatOrientationAndResolution) {
  TkvSchemePrinter printer;
  EXPECT_EQ(printer.GetPaperFormat(), 5);
  EXPECT_EQ(printer.GetFormatCaption(), QStringLiteral("A4"));
  // A4 is 210 x 297 mm, so 840 x 1188 means a default of 4 dots per mm in portrait.
  EXPECT_EQ(QSize(printer.GetImageWidth(), printer.GetImageHeight()), QSize(840, 1188));

  struct TCase {
    qint32 Dots, Stored;
  };
  // Resolution is clamped to 1..10: 25 becomes 10, 0 and -3 become 1, and 7 stays.
  for (const TCase& c : {TCase{25, 10}, TCase{0, 1}, TCase{-3, 1}, TCase{7, 7}}) {
    printer.SetDotsPerMM(c.Dots);
    EXPECT_EQ(printer.GetDotsPerMM(), c.Stored) << c.Dots;
  }
  printer.SetDotsPerMM(10);
  printer.SetLandscape(true);
  EXPECT_EQ(QSize(printer.GetImageWidth(), printer.GetImageHeight()), QSize(2970, 2100));

  // the width the setting already gives changes nothing
  printer.SetImageWidth(2970);
  EXPECT_EQ(printer.GetPaperFormat(), 5);
  // Unlike the width above, 600 differs from the current 2100, so the format turns custom and the
  // old width is dropped to 0 rather than kept.
  printer.SetImageHeight(600);
  EXPECT_EQ(printer.GetPaperFormat(), 0);
  EXPECT_EQ(printer.GetFormatCaption(), QStringLiteral("Произвольный"));
  EXPECT_EQ(QSize(printer.GetImageWidth(), printer.GetImageHeight()), QSize(0, 600));

  // Choosing a format discards the custom size. At 1 dot per mm the pixels equal the millimetres
  // of A0, 841 x 1189.
  printer.SetPaperFormat(1);
  printer.SetLandscape(false);
  printer.SetDotsPerMM(1);
  EXPECT_EQ(QSize(printer.GetImageWidth(), printer.GetImageHeight()), QSize(841, 1189));
  // An unknown format number raises nothing: the caption is empty and both sides are 0.
  printer.SetPaperFormat(7);
  EXPECT_EQ(printer.GetFormatCaption(), QString());
  EXPECT_EQ(QSize(printer.GetImageWidth(), printer.GetImageHeight()), QSize(0, 0));
}

TEST(OglPBufferTest, SavedViewIsTheShownFrameAsJpeg) {
  KV_REQUIRE_GL_PBUFFER();
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("вид.jpg"));
  TkvPBuffer target;
  ASSERT_TRUE(target.Create(nullptr, 80, 3, 60));
  TkvOGLScene scene;
  scene.SetGLTarget(&target);
  scene.SetViewportSize(80, 60);
  scene.SetExtents2D(80, 60);
  scene.SetBackgroundColor(0xFF0000);  // blue
  // The save takes the frame already shown, so one must be drawn first.
  scene.Redraw(true);
  scene.SaveCurrentViewToJPG(name);
  QImage saved(name);
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), QSize(80, 60));
  const QColor c = saved.pixelColor(40, 30);
  // JPEG is lossy, so channels are compared with a margin instead of exactly.
  EXPECT_LT(c.red(), 16);
  EXPECT_LT(c.green(), 16);
  EXPECT_GT(c.blue(), 239);
  // no temporary file left beside it
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
  // a folder that does not exist: a clear error, nothing written
  EXPECT_THROW(scene.SaveCurrentViewToJPG(dir.filePath(QStringLiteral("нет/вид.jpg"))), Exception);
  // a scene shown nowhere has no frame to save
  scene.SetGLTarget(nullptr);
  EXPECT_THROW(scene.SaveCurrentViewToJPG(dir.filePath(QStringLiteral("пусто.jpg"))), Exception);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("пусто.jpg"))));
}

// The view shown in a scene window is the OpenGL child's frame; a picture of the model
// made meanwhile leaves the child's context current.
TEST(OglPBufferTest, SavedViewOfASceneWindowIsItsChildsFrame) {
  KV_REQUIRE_GL_PBUFFER();
  KvInstallOGLGraphics();
  ASSERT_NE(CreateSharedGLContext(), nullptr);
  QTemporaryDir dir;
  TkvOGLScene scene;
  TkvSceneWindow window;
  window.resize(160, 120);
  window.SetScene(&scene);
  scene.SetBackgroundColor(0x00FF00);  // green
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Exposure alone is not enough: the target may be attached later, and waiting here keeps events
  // running until the scene has one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return scene.GetGLTarget() != nullptr; }));
  scene.Redraw(true);
  const QString name = dir.filePath(QStringLiteral("окно.jpg"));
  scene.SaveCurrentViewToJPG(name);
  const QImage saved(name);
  // Compared with the target's own frame size, not the 160 x 120 asked of the window, since the
  // two need not match in pixels.
  ASSERT_EQ(saved.size(), scene.GetGLTarget()->GLFrameSize());
  const QColor c = saved.pixelColor(saved.width() / 2, saved.height() / 2);
  EXPECT_LT(c.red(), 16);
  EXPECT_GT(c.green(), 239);
  EXPECT_LT(c.blue(), 16);

  // Makes the child's context current on purpose, so the check after DrawTo has a known context to
  // find restored.
  ASSERT_TRUE(scene.GetGLTarget()->MakeGLCurrent());
  QOpenGLContext* shown = QOpenGLContext::currentContext();
  QImage picture;
  scene.DrawTo(picture);
  EXPECT_EQ(picture.size(), QSize(int(scene.GetWidth()), int(scene.GetHeight())));
  EXPECT_EQ(QOpenGLContext::currentContext(), shown);
  // Detaches the scene while both objects are still alive; the window, declared later, is
  // destroyed first.
  window.SetScene(nullptr);
}

}  // namespace kv_oglpbuffer_test
