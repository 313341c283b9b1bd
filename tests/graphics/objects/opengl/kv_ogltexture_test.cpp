// The OpenGL texture: sizes within the driver's limits, the used part of a power-of-two
// texture drawn on a quad, and names made, read back and deleted in a context of the
// shared group even when none is current.

#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "graphics/objects/opengl/kv_ogltexture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace kv_ogltexture_test {

// Follows a picture from a PNG stream into an OpenGL texture and checks its size, the part that is
// drawn and the life of its GL name. QuartersPng paints four coloured quarters so that a flip or a
// wrong crop shows up in a few probes, and Load feeds them in. TLimits replaces the driver's
// limits, which makes the expected sizes independent of the machine. TGroupContext supplies a
// current context where a test needs one; tests that must have OpenGL skip themselves without it.
const bool KShareContexts = [] {
  // Runs during static initialization, before main can create the application object, because Qt
  // reads its context-sharing attribute when that object is constructed.
  KvEnableSharedGLContexts();
  return true;
}();

// Valid only once the application object exists, since both checks depend on it.
bool HasGL() { return QGuiApplication::platformName() != QLatin1String("offscreen") && QOpenGLContext::globalShareContext(); }

// A macro and not a function, because GTEST_SKIP returns only from the function it stands in.
#define KV_REQUIRE_GL_TEXTURE() \
  if (!HasGL()) GTEST_SKIP() << "no shared OpenGL context on this platform"

// Sets the driver's limits for one test and puts the old ones back.
class TLimits {
public:
  TLimits(bool npot, qint32 max) {
    const TkvGLTextureLimits limits{npot, max};
    KvSetGLTextureLimits(&limits);
  }
  // No earlier limits are stored and null is passed instead, so two of these objects should not
  // overlap.
  ~TLimits() { KvSetGLTextureLimits(nullptr); }
};

// Quarters: red top left, green top right, blue bottom left, white bottom right.
QByteArray QuartersPng(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, w / 2, h / 2, Qt::red);
  // Taking w - w / 2 gives the odd pixel to the right half: a width of 5 splits into 2 and 3. The
  // image starts uninitialised, so the four rectangles have to cover it completely.
  painter.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
  painter.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
  painter.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::white);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

bool Load(TkvOGLTexture& texture, const QByteArray& bytes) {
  // QBuffer needs a pointer to a non-const array, hence the copy.
  QByteArray copy = bytes;
  QBuffer stream(&copy);
  stream.open(QIODevice::ReadOnly);
  return texture.LoadFromStream(&stream, false);
}

// A context of the shared group, current on a surface of its own while it lives.
struct TGroupContext {
  TGroupContext() {
    Surface.setFormat(KvSceneSurfaceFormat(true));
    Surface.create();
    Context.setFormat(KvSceneSurfaceFormat(true));
    // Sharing takes effect only in create(), so the share context has to be set first.
    Context.setShareContext(QOpenGLContext::globalShareContext());
    Context.create();
    Context.makeCurrent(&Surface);
  }
  ~TGroupContext() { Context.doneCurrent(); }
  // Declared before the context so that it is destroyed after it.
  QOffscreenSurface Surface;
  QOpenGLContext Context;
};

bool Near(const QColor& c, QRgb expected) {
  return std::abs(c.red() - qRed(expected)) <= 8 && std::abs(c.green() - qGreen(expected)) <= 8 &&
         std::abs(c.blue() - qBlue(expected)) <= 8;
}

TEST(OglTextureTest, SizeFunctions) {
  struct TPow2 {
    qint32 Size, Limit, Next;
  };
  // A power of two still moves up to the next one (256 gives 512), while 0 and 1 come back
  // unchanged. The limit caps the result: 5000 and 4096 both give 4096.
  for (const TPow2& c : {TPow2{256, 4096, 512}, TPow2{300, 4096, 512}, TPow2{3, 4096, 4}, TPow2{1, 4096, 1},
                         TPow2{0, 4096, 0}, TPow2{5000, 4096, 4096}, TPow2{4096, 4096, 4096}})
    EXPECT_EQ(NextPow2(c.Size, c.Limit), c.Next) << c.Size;

  struct TBounds {
    qint32 Size, Lower, Upper;
    bool Exact;
  };
  // For an exact power the lower bound is half of it, so 4 gives 2 and 4, but 1 gives 1 and 1.
  // Zero has the same bounds as 1 and is not exact.
  for (const TBounds& c : {TBounds{5, 4, 8, false}, TBounds{4, 2, 4, true}, TBounds{1, 1, 1, true}, TBounds{0, 1, 1, false},
                           TBounds{1025, 1024, 2048, false}}) {
    qint32 lower = -1, upper = -1;
    EXPECT_EQ(PowerOfTwoBounds(c.Size, lower, upper), c.Exact) << c.Size;
    EXPECT_EQ(lower, c.Lower) << c.Size;
    EXPECT_EQ(upper, c.Upper) << c.Size;
  }

  qint32 w = 8000, h = 2000;
  ShrinkToFit(w, h, 4000, 4000);
  EXPECT_EQ(QSize(w, h), QSize(4000, 1000));
  // The width needs a third, and 200 / 3 = 66.67 is cut to 66.
  w = 300, h = 200;
  ShrinkToFit(w, h, 100, 100);
  EXPECT_EQ(QSize(w, h), QSize(100, 66));

  TLimits limits(false, 16384);  // counted as 4096
  w = 6000, h = 3000;
  FitTextureSize(w, h, true);
  EXPECT_EQ(QSize(w, h), QSize(4096, 2048));
  // With false each side drops to the power of two below it: 300 to 256 and 200 to 128.
  w = 300, h = 200;
  FitTextureSize(w, h, false);
  EXPECT_EQ(QSize(w, h), QSize(256, 128));
}

TEST(OglTextureTest, TextureSizeFollowsTheDriversLimits) {
  struct TCase {
    bool Npot;
    qint32 Max;
    // Texture is the allocated size and Drawn the part the image fills; U and V are Drawn divided
    // by Texture.
    QSize Image, Texture, Drawn;
    double U, V;
  };
  // Without npot, 300 x 200 gets a 512 x 256 texture and is scaled by 256 / 200 = 1.28, the
  // smaller of the two ratios, to 384 x 256, so U is 384 / 512 = 0.75. A maximum of 0 or above
  // 4096 counts as 4096.
  const TCase cases[] = {
      {true, 4096, {300, 200}, {300, 200}, {300, 200}, 1.0, 1.0},
      {false, 4096, {300, 200}, {512, 256}, {384, 256}, 0.75, 1.0},
      {false, 4096, {256, 256}, {512, 512}, {512, 512}, 1.0, 1.0},
      {true, 4096, {5000, 2500}, {4096, 2048}, {4096, 2048}, 1.0, 1.0},
      {true, 16384, {5000, 2500}, {4096, 2048}, {4096, 2048}, 1.0, 1.0},
      {true, 0, {5000, 2500}, {4096, 2048}, {4096, 2048}, 1.0, 1.0},
      {true, 1000, {3000, 1500}, {1000, 500}, {1000, 500}, 1.0, 1.0},
  };
  for (const TCase& c : cases) {
    TLimits limits(c.Npot, c.Max);
    TkvOGLTexture texture;
    EXPECT_TRUE(texture.IsEmpty());
    ASSERT_TRUE(Load(texture, QuartersPng(c.Image.width(), c.Image.height())));
    const QString label = QStringLiteral("%1x%2 npot %3 max %4").arg(c.Image.width()).arg(c.Image.height()).arg(c.Npot).arg(c.Max);
    EXPECT_EQ(QSize(texture.GetTexWidth(), texture.GetTexHeight()), c.Texture) << label.toStdString();
    EXPECT_EQ(QSize(texture.GetWidth(), texture.GetHeight()), c.Drawn) << label.toStdString();
    EXPECT_DOUBLE_EQ(texture.GetUScale(), c.U) << label.toStdString();
    EXPECT_DOUBLE_EQ(texture.GetVScale(), c.V) << label.toStdString();
    EXPECT_FALSE(texture.IsEmpty());
    // The buffer has the size of the whole texture, including the part the image leaves unused.
    EXPECT_EQ(QSize(texture.GetBuffer().Width, texture.GetBuffer().Height), c.Texture);
    texture.Release();
  }
}

TEST(OglTextureTest, SaveBeforeTheUploadComesFromTheBufferWithoutAContext) {
  TLimits limits(false, 4096);
  TkvOGLTexture texture;
  ASSERT_TRUE(Load(texture, QuartersPng(300, 200)));
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  texture.SaveToStream(&out, 3, false);
  // the image part at its drawn size, upright
  const QImage saved = QImage::fromData(png);
  // The saved picture is cut to the drawn 384 columns of the 512, so the probe at x 370 still
  // falls in the right half.
  ASSERT_EQ(saved.size(), QSize(384, 256));
  EXPECT_TRUE(Near(saved.pixelColor(10, 10), 0xFF0000));
  EXPECT_TRUE(Near(saved.pixelColor(370, 10), 0x00FF00));
  EXPECT_TRUE(Near(saved.pixelColor(10, 245), 0x0000FF));
  EXPECT_TRUE(Near(saved.pixelColor(370, 245), 0xFFFFFF));
  // Asked for only after the save, since the handle brings the upload with it; without OpenGL it
  // stays 0.
  EXPECT_EQ(texture.GetHandle() != 0, HasGL());
  texture.Release();
}

TEST(OglTextureTest, QuadWithoutNpotShowsOnlyTheImagePart) {
  KV_REQUIRE_GL_TEXTURE();
  TLimits limits(false, 4096);
  TkvOGLTexture texture;
  ASSERT_TRUE(Load(texture, QuartersPng(300, 200)));
  // The test proves nothing unless part of the texture is unused.
  ASSERT_DOUBLE_EQ(texture.GetUScale(), 0.75);

  TkvPBuffer target;
  ASSERT_TRUE(target.Create(nullptr, 200, 3, 200));
  QImage picture;
  {
    TkvOGLScene scene;
    scene.SetGLTarget(&target);
    scene.SetViewportSize(200, 200);
    scene.SetExtents2D(200, 200);
    // Moves the visible range to 0..200 on both axes.
    scene.GetCenterPoint()->SetPoint(TPoint3(100, 100, 0));
    scene.SetOnDraw([&](TkvScene* s) { s->DrawImage(TSegment3(TPoint3(200, 200, 0), TPoint3(1, 1, 0)), &texture); });
    scene.Redraw(true);
    ASSERT_TRUE(target.MakeCurrent());
    picture = KvReadFramebuffer(200, 200);
    texture.Release();
    scene.SetGLTarget(nullptr);
  }
  // top row of the picture is the image's top
  struct TProbe {
    int X, Y;
    QRgb Colour;
  };
  // Drawing the full texture width would squeeze the image into the left 150 pixels with its
  // colour border at 75, and x 80 would turn green. Red at 80 and green at 120 place the border
  // near 100.
  for (const TProbe& p : {TProbe{20, 20, 0xFF0000}, TProbe{80, 20, 0xFF0000}, TProbe{120, 20, 0x00FF00},
                          TProbe{190, 20, 0x00FF00}, TProbe{20, 180, 0x0000FF}, TProbe{80, 180, 0x0000FF},
                          TProbe{120, 180, 0xFFFFFF}, TProbe{190, 180, 0xFFFFFF}})
    EXPECT_TRUE(Near(picture.pixelColor(p.X, p.Y), p.Colour))
        << p.X << "," << p.Y << " " << picture.pixelColor(p.X, p.Y).name().toStdString();
}

// Mend: names are deleted and read in a context of the shared group even when the
// texture is released (a drawing closed with its tab) or saved (PDF output) outside a
// paint, with no context current.
TEST(OglTextureTest, ReleaseAndReadBackWithoutACurrentContextUseTheSharedGroup) {
  KV_REQUIRE_GL_TEXTURE();
  TLimits limits(true, 4096);
  const int before = KvGLNameCounts().Textures;
  std::vector<std::unique_ptr<TkvOGLTexture>> textures;
  std::vector<GLuint> names;
  {
    // This context ends with the block, but the names live on in the group, which the global share
    // context keeps alive.
    TGroupContext group;
    for (int i = 0; i < 3; ++i) {
      textures.push_back(std::make_unique<TkvOGLTexture>());
      ASSERT_TRUE(Load(*textures.back(), QuartersPng(40, 20)));
      names.push_back(textures.back()->GetHandle());
      ASSERT_NE(names.back(), 0u);
      EXPECT_TRUE(glIsTexture(names.back()));
      EXPECT_FALSE(textures.back()->IsEmpty());
      EXPECT_EQ(textures.back()->GetBuffer().Bits, nullptr);  // pixels freed after the upload
    }
  }
  ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
  EXPECT_EQ(KvGLNameCounts().Textures, before + 3);

  // read back for PDF output: the uploaded pixels, upright
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  // The pixel buffer was freed after the upload, so these pixels can only come from OpenGL,
  // through a context the texture makes current itself.
  textures[0]->SaveToStream(&out, 3, false);
  const QImage saved = QImage::fromData(png);
  ASSERT_EQ(saved.size(), QSize(40, 20));
  EXPECT_TRUE(Near(saved.pixelColor(5, 5), 0xFF0000));
  EXPECT_TRUE(Near(saved.pixelColor(35, 15), 0xFFFFFF));
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);

  textures[0]->Release();
  EXPECT_TRUE(textures[0]->IsEmpty());
  // one released by its owner's destructor without a Release
  textures[1].reset();
  textures[2]->Release();
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  EXPECT_EQ(KvGLNameCounts().Textures, before);
  // glIsTexture needs a current context, so the group gets a new one. It confirms from the
  // driver's side what the name count says.
  TGroupContext group;
  for (GLuint name : names) EXPECT_FALSE(glIsTexture(name)) << name;
}

TEST(OglTextureTest, ReleaseInsideAnotherContextOfTheGroupKeepsItCurrent) {
  KV_REQUIRE_GL_TEXTURE();
  TGroupContext group;
  TkvOGLTexture texture;
  ASSERT_TRUE(Load(texture, QuartersPng(8, 8)));
  const GLuint name = texture.GetHandle();
  ASSERT_NE(name, 0u);
  texture.Release();
  // Context and surface are both checked, since a context made current again on another surface
  // would pass the first test alone.
  EXPECT_EQ(QOpenGLContext::currentContext(), &group.Context);
  EXPECT_EQ(group.Context.surface(), &group.Surface);
  EXPECT_FALSE(glIsTexture(name));
}

}  // namespace kv_ogltexture_test
