// Outline fonts of the OpenGL scenes: glyph lists in the shared group, widths and glyph
// metrics from the face with or without a context, and text landing where the engine's
// layout puts it. Drawn into framebuffers of plain contexts sharing with the global one.

#include "graphics/engine/kv_fontdata.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "platform/sysutils.h"
#include "support/kv_test_env.h"

#include "kv_oglfonts_testutil.h"

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QRect>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace oglfont_test {

// Contexts share lists only when the attribute is set before the application object.
const bool KShareContexts = [] {
  KvEnableSharedGLContexts();
  return true;
}();

const QString KFace = QStringLiteral("Liberation Sans");
// Any family resolves to the pinned face; a name of its own gives font data no other test
// of the program has drawn with.
const QString KFreshFace = QStringLiteral("KvOglFontLayoutFace");
const QString KSceneFace = QStringLiteral("KvOglFontSceneFace");
const QString KCyrillic = QStringLiteral("Пожарный отсек Щ");

using kvtest::EnsureOGLFontManager;

// A context of the shared group drawing into a 200 x 200 framebuffer, one drawing unit a
// pixel, y up.
class TGLCanvas {
public:
  static constexpr int Side = 200;

  TGLCanvas() {
    const QSurfaceFormat format = KvSceneSurfaceFormat(false);
    FSurface.setFormat(format);
    FSurface.create();
    FContext.setFormat(format);
    FContext.setShareContext(QOpenGLContext::globalShareContext());
    FReady = FContext.create() && FContext.makeCurrent(&FSurface);
    if (!FReady) return;
    FFbo = std::make_unique<QOpenGLFramebufferObject>(Side, Side, QOpenGLFramebufferObject::CombinedDepthStencil);
    FContext.doneCurrent();
  }
  ~TGLCanvas() {
    if (FContext.makeCurrent(&FSurface)) {
      FFbo.reset();
      FContext.doneCurrent();
    }
  }

  bool IsReady() const { return FReady && FFbo && FFbo->isValid(); }
  QOpenGLContext& Context() { return FContext; }

  void MakeCurrent() {
    FContext.makeCurrent(&FSurface);
    FFbo->bind();
  }

  // White frame, black text at origin, height pixels per em (across: width, when given).
  QImage Draw(TkvGLLTextRender& render, TkvFontData* data, const QString& text, double x, double y, double height,
              double width = 0) {
    MakeCurrent();
    glViewport(0, 0, Side, Side);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, Side, 0, Side, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glColor3ub(0, 0, 0);
    glTranslated(x, y, 0);
    glScaled(width > 0 ? width : height, height, 1);
    render.Draw(data, text);
    glFinish();
    QImage image = FFbo->toImage();
    FFbo->release();
    FContext.doneCurrent();
    return image;
  }

private:
  QOffscreenSurface FSurface;
  QOpenGLContext FContext;
  std::unique_ptr<QOpenGLFramebufferObject> FFbo;
  bool FReady = false;
};

// The inked pixels in drawing units (y up): Left, Right, Bottom, Top of their union.
struct TInk {
  double Left = 0, Right = 0, Bottom = 0, Top = 0;
  bool Empty = true;
};

TInk InkOf(const QImage& image) {
  QRect box;
  for (int row = 0; row < image.height(); ++row)
    for (int col = 0; col < image.width(); ++col)
      if (qGray(image.pixel(col, row)) < 128) box |= QRect(col, row, 1, 1);
  TInk ink;
  if (box.isEmpty()) return ink;
  ink.Empty = false;
  ink.Left = box.left();
  ink.Right = box.right() + 1;
  ink.Top = image.height() - box.top();
  ink.Bottom = image.height() - (box.bottom() + 1);
  return ink;
}

std::vector<TkvOGLCharRange*> RangesOf(TkvFontData* data, const QString& text) {
  std::vector<TkvOGLCharRange*> ranges;
  for (QChar ch : text) {
    auto* range = dynamic_cast<TkvOGLCharRange*>(data->GetCMap()->FindRange(ch.unicode()));
    if (range && std::find(ranges.begin(), ranges.end(), range) == ranges.end()) ranges.push_back(range);
  }
  return ranges;
}

class OglFontTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureOGLFontManager();
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
  }

  // Font data of its own, so each test starts without lists.
  static std::unique_ptr<TkvOGLVectorFontData> NewFontData() {
    auto data = std::make_unique<TkvOGLVectorFontData>(nullptr);
    data->FaceName = KFace;
    return data;
  }
};

TEST_F(OglFontTest, InstalledManagerIsTheOpenGLOne) {
  TkvFontManager* manager = AppFontManager();
  EXPECT_TRUE(TkvOGLFontManager::IsOGLManager(manager));
  EXPECT_EQ(TkvOGLFontManager::Require(manager), manager);
  TkvFont font;
  EXPECT_NE(dynamic_cast<TkvOGLVectorFontData*>(font.FontData()), nullptr);

  TkvFontManager plain;
  try {
    TkvOGLFontManager::Require(&plain);
    FAIL() << "a plain manager was accepted";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("TkvOGLFontManager")));
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Текущий менеджер: TkvFontManager")));
  }
  try {
    TkvOGLFontManager::Require(nullptr);
    FAIL() << "no manager was accepted";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("Текущий менеджер: Не установлен")));
  }
}

// The tests that draw: the offscreen platform has no OpenGL.
class OglFontGLTest : public OglFontTest {
protected:
  void SetUp() override {
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || !QOpenGLContext::globalShareContext())
      GTEST_SKIP() << "no OpenGL here (run under Xvfb with xcb)";
    OglFontTest::SetUp();
  }
};

// Without any context: widths are the face's advances in em over the font data's scale,
// the glyph metrics the outline's extent the same way, and no list is made.
TEST_F(OglFontTest, WidthsAndMetricsComeFromTheFaceWithoutAContext) {
  auto data = NewFontData();
  TkvFontData device(nullptr);  // the engine's own reading of the same face, em 1000
  device.FaceName = KFace;
  const int listsBefore = KvGLNameCounts().Lists;
  const double scale = data->GetCMap() ? data->GetScale() : 0;
  ASSERT_GT(scale, 0);
  // Liberation Sans: the font box is taller than the em, so em values grow by its height
  EXPECT_GT(1.0 / scale, 1000.0);

  for (QChar ch : QStringLiteral("АЖЩяёW ")) {
    SCOPED_TRACE(QString(ch).toStdString());
    auto* range = dynamic_cast<TkvOGLCharRange*>(data->GetCMap()->FindRange(ch.unicode()));
    TkvCharRange* deviceRange = device.GetCMap()->FindRange(ch.unicode());
    ASSERT_NE(range, nullptr);
    ASSERT_NE(deviceRange, nullptr);
    const int at = ch.unicode() - range->First;
    const int deviceAt = ch.unicode() - deviceRange->First;
    const float width = range->GetWidths()[at];
    EXPECT_NEAR(width * scale * 1000.0, deviceRange->GetWidths()[deviceAt], 0.501);

    const TkvGlyphMetrics& gm = range->GetGlyphMetrics()[at];
    const TkvGlyphMetrics& dm = deviceRange->GetGlyphMetrics()[deviceAt];
    // truncated em values: never more than the exact ones, less by under one unit
    EXPECT_EQ(gm.CellIncX, qint16(std::trunc(width)));
    EXPECT_EQ(gm.CellIncY, 0);
    if (ch != QLatin1Char(' ')) {
      // the engine widens its box outwards to whole 1/1000 em; ours is truncated to whole
      // 1/(1000 scale) em
      EXPECT_NEAR(gm.BlackBoxX * scale * 1000.0, dm.BlackBoxX, 3.0);
      EXPECT_NEAR(gm.BlackBoxY * scale * 1000.0, dm.BlackBoxY, 3.0);
      EXPECT_NEAR(gm.OriginX * scale * 1000.0, dm.OriginX, 2.0);
      EXPECT_NEAR(gm.OriginY * scale * 1000.0, dm.OriginY, 2.0);
    }
    EXPECT_EQ(range->ListBase(), 0u);
  }
  EXPECT_EQ(KvGLNameCounts().Lists, listsBefore);
}

// The engine's layout of the text in a box, centred both ways.
TkvTextAnchor PlaceText(TkvFont& font, const TkvRectF& box) {
  TkvTextAnchor anchor;
  anchor.Box = box;
  anchor.HAlign = 1;
  anchor.VAlign = 2;
  anchor.Compute(&font, KCyrillic);
  return anchor;
}

// Where the glyph metrics put the ink of the text placed by the anchor, and the sum of
// its advances, in drawing units.
TInk PredictInk(TkvFont& font, const TkvTextAnchor& anchor, double& advance) {
  TkvFontData* data = font.FontData();
  const double k = data->GetScale() * font.GetHeight();
  double pen = 0, right = 0, top = 0, bottom = 0, left = 1e9;
  for (QChar ch : KCyrillic) {
    TkvCharRange* range = data->GetCMap()->FindRange(ch.unicode());
    const int at = ch.unicode() - range->First;
    const TkvGlyphMetrics& gm = range->GetGlyphMetrics()[at];
    if (ch != QLatin1Char(' ')) {
      left = std::min(left, pen + gm.OriginX);
      right = std::max(right, pen + gm.OriginX + gm.BlackBoxX);
      top = std::max(top, double(gm.OriginY));
      bottom = std::min(bottom, double(gm.OriginY) - gm.BlackBoxY);
    }
    pen += range->GetWidths()[at];
  }
  advance = pen * k;
  TInk ink;
  ink.Empty = false;
  ink.Left = anchor.X + left * k;
  ink.Right = anchor.X + right * k;
  ink.Top = anchor.Y + top * k;
  ink.Bottom = anchor.Y + bottom * k;
  return ink;
}

// The drawn ink lies in the layout box and where the metrics put it, to a pixel; the
// layout after the paint is the one before.
void ExpectInLayoutBox(const TInk& ink, TkvFont& font, const TkvTextAnchor& before, const TkvRectF& box) {
  ASSERT_FALSE(ink.Empty);
  double advance = 0;
  const TInk predicted = PredictInk(font, before, advance);
  const TkvTextAnchor after = PlaceText(font, box);
  EXPECT_EQ(after.X, before.X);
  EXPECT_EQ(after.Y, before.Y);
  EXPECT_EQ(after.Extent.Width(), before.Extent.Width());
  EXPECT_EQ(after.Extent.Height(), before.Extent.Height());

  // the box: the whole advance wide, centred in the given box
  EXPECT_NEAR(before.X + before.Extent.Width() / 2, (box.Left + box.Right) / 2, 0.01);
  EXPECT_NEAR(advance, before.Extent.Width(), 0.01);
  EXPECT_GE(ink.Left, before.X - 1);
  EXPECT_LE(ink.Right, before.X + before.Extent.Width() + 1);
  EXPECT_NEAR(ink.Left, predicted.Left, 1.0);
  EXPECT_NEAR(ink.Right, predicted.Right, 1.0);
  EXPECT_NEAR(ink.Top, predicted.Top, 1.0);
  EXPECT_NEAR(ink.Bottom, predicted.Bottom, 1.0);
}

// The engine's layout, computed before any list exists, holds the glyphs drawn with the
// lists; computed again after the paint it is the same.
TEST_F(OglFontGLTest, CyrillicTextLandsInTheLayoutBoxBeforeAndAfterTheFirstPaint) {
  TkvFont font;
  font.SetName(KFreshFace);
  font.SetHeight(18);
  TkvRectF box;
  box.Set(10, 150, 190, 50);
  const TkvTextAnchor before = PlaceText(font, box);
  TkvFontData* data = font.FontData();
  for (TkvOGLCharRange* range : RangesOf(data, KCyrillic)) ASSERT_EQ(range->ListBase(), 0u);

  TGLCanvas canvas;
  ASSERT_TRUE(canvas.IsReady());
  TkvGLLTextRender render;
  const TInk ink = InkOf(canvas.Draw(render, data, KCyrillic, before.X, before.Y, font.GetHeight()));
  for (TkvOGLCharRange* range : RangesOf(data, KCyrillic)) EXPECT_NE(range->ListBase(), 0u);
  ExpectInLayoutBox(ink, font, before, box);
}

// The same through an OpenGL scene's text slots (its smoothing and height scale), one
// drawing unit a pixel, the origin in the middle.
TEST_F(OglFontGLTest, SceneTextLandsInTheLayoutBox) {
  constexpr int side = 200;
  TkvPBuffer target;
  ASSERT_TRUE(target.Create(nullptr, side, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, side));
  auto scene = std::make_unique<TkvOGLScene>();
  scene->SetBackgroundColor(0xFFFFFF);
  scene->SetGLTarget(&target);
  scene->SetViewportSize(side, side);
  scene->SetExtents2D(side, side);
  TkvFont* font = scene->GetFont();
  font->SetName(KSceneFace);
  font->SetHeight(16);
  font->SetColor(0);
  TkvRectF box;
  box.Set(-90, 50, 90, -50);
  const TkvTextAnchor before = PlaceText(*font, box);
  scene->SetOnDraw([&before](TkvScene* s) {
    const TPoint3 at(before.X, before.Y, 0);
    s->DrawTextAt(&at, KCyrillic);
  });
  scene->Redraw(true);
  ASSERT_TRUE(target.MakeCurrent());
  TInk ink = InkOf(KvReadFramebuffer(side, side));
  target.GetContext()->doneCurrent();
  ink.Left -= side / 2;
  ink.Right -= side / 2;
  ink.Top -= side / 2;
  ink.Bottom -= side / 2;
  ExpectInLayoutBox(ink, *font, before, box);
  scene->SetGLTarget(nullptr);
}

// Lists built while one scene's context is current draw in another's: nothing is built
// again and the pictures are the same.
TEST_F(OglFontGLTest, TwoContextsShareTheGlyphLists) {
  auto data = NewFontData();
  TGLCanvas first, second;
  ASSERT_TRUE(first.IsReady());
  ASSERT_TRUE(second.IsReady());
  TkvGLLTextRender render;
  const int listsBefore = KvGLNameCounts().Lists;
  const QImage a = first.Draw(render, data.get(), KCyrillic, 10, 90, 20);
  const int built = KvGLNameCounts().Lists - listsBefore;
  const std::vector<TkvOGLCharRange*> ranges = RangesOf(data.get(), KCyrillic);
  int expected = 0;
  for (TkvOGLCharRange* range : ranges) expected += range->Count;
  EXPECT_EQ(built, expected);
  // only the ranges of the text: Liberation Sans has many more
  EXPECT_LT(int(ranges.size()), data->GetCMap()->RangeCount());

  const QImage b = second.Draw(render, data.get(), KCyrillic, 10, 90, 20);
  EXPECT_EQ(KvGLNameCounts().Lists - listsBefore, built);
  EXPECT_FALSE(InkOf(b).Empty);
  EXPECT_EQ(a, b);
  second.MakeCurrent();
  for (TkvOGLCharRange* range : ranges) EXPECT_TRUE(glIsList(range->ListBase()));
  second.Context().doneCurrent();
}

// A destroyed range deletes its lists in the shared group whatever is current then (a
// drawing closed with its tab): none, or a context of another group, which stays current.
TEST_F(OglFontGLTest, DestroyedRangesDeleteTheirListsWithoutAContextOfTheGroup) {
  for (const bool foreignCurrent : {false, true}) {
    SCOPED_TRACE(foreignCurrent ? "a context of another group current" : "no context current");
    auto data = NewFontData();
    TGLCanvas canvas;
    ASSERT_TRUE(canvas.IsReady());
    TkvGLLTextRender render;
    const int listsBefore = KvGLNameCounts().Lists;
    canvas.Draw(render, data.get(), KCyrillic, 10, 90, 20);
    std::vector<std::pair<GLuint, int>> names;
    for (TkvOGLCharRange* range : RangesOf(data.get(), KCyrillic)) names.emplace_back(range->ListBase(), range->Count);
    ASSERT_FALSE(names.empty());
    ASSERT_GT(KvGLNameCounts().Lists, listsBefore);

    QOffscreenSurface foreignSurface;
    QOpenGLContext foreign;  // shares with nothing
    if (foreignCurrent) {
      foreignSurface.setFormat(KvSceneSurfaceFormat(false));
      foreignSurface.create();
      foreign.setFormat(KvSceneSurfaceFormat(false));
      ASSERT_TRUE(foreign.create());
      ASSERT_TRUE(foreign.makeCurrent(&foreignSurface));
    }
    data.reset();
    EXPECT_EQ(QOpenGLContext::currentContext(), foreignCurrent ? &foreign : nullptr);
    if (foreignCurrent) foreign.doneCurrent();

    EXPECT_EQ(KvGLNameCounts().Lists, listsBefore);
    canvas.MakeCurrent();
    for (const auto& [base, count] : names)
      for (int i = 0; i < count; ++i) EXPECT_FALSE(glIsList(base + GLuint(i))) << base + i;
    canvas.Context().doneCurrent();
  }
}

// No list is built without a current context of the shared group; drawing then draws
// nothing and the next request builds.
TEST_F(OglFontGLTest, ListsWaitForAContextOfTheSharedGroup) {
  auto data = NewFontData();
  auto* range = dynamic_cast<TkvOGLCharRange*>(data->GetCMap()->FindRange(u'Ж'));
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->GetListBase(), 0u);

  QOffscreenSurface surface;
  surface.setFormat(KvSceneSurfaceFormat(false));
  surface.create();
  QOpenGLContext foreign;
  foreign.setFormat(KvSceneSurfaceFormat(false));
  ASSERT_TRUE(foreign.create());
  ASSERT_TRUE(foreign.makeCurrent(&surface));
  EXPECT_EQ(range->GetListBase(), 0u);
  foreign.doneCurrent();

  TGLCanvas canvas;
  ASSERT_TRUE(canvas.IsReady());
  canvas.MakeCurrent();
  EXPECT_NE(range->GetListBase(), 0u);
  canvas.Context().doneCurrent();
}

// A run longer than one glCallLists takes is drawn whole, in pieces.
TEST_F(OglFontGLTest, LongRunsDrawWhole) {
  auto data = NewFontData();
  TGLCanvas canvas;
  ASSERT_TRUE(canvas.IsReady());
  TkvGLLTextRender render;
  const int count = 601;
  const QString text(count, QChar(u'Ж'));
  // glyphs 0.3 pixel apart and 40 high: their ink runs together
  TkvCharRange* range = data->GetCMap()->FindRange(u'Ж');
  const double advance = range->GetWidths()[u'Ж' - range->First] * data->GetScale();
  const TInk ink = InkOf(canvas.Draw(render, data.get(), text, 5, 100, 40, 0.3 / advance));
  ASSERT_FALSE(ink.Empty);
  EXPECT_GE(ink.Right, 5 + 0.3 * (count - 1));
  EXPECT_LE(ink.Right, 5 + 0.3 * count + 1);
}

}  // namespace oglfont_test
