// Texts drawn by the OpenGL scene with outline fonts, checked by their pixels: a line of
// text inks only inside the box its layout gives, and a multi-line text that does not fit
// its rectangle is cut at the rectangle's edge when clipped and runs past it when not.
// One picture of each is kept in the build folder (screenshots/).

#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"

#include "kv_textobjects_testutil.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kv_textdraw_test {

bool HasGL() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

// Ink of a picture in scene coordinates.
struct TInk {
  int Pixels = 0;
  double MinX = 1e300, MinY = 1e300, MaxX = -1e300, MaxY = -1e300;
};

// A 200 x 200 OpenGL scene over a pbuffer, white, 100 units across centred on the origin:
// pixel (px, py) covers x -50 + px / 2 .. +0.5, y 50 - py / 2 .. -0.5.
class TextDrawTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HasGL()) GTEST_SKIP() << "no OpenGL on this platform";
    kvtexttest::EnsureFonts();
    ASSERT_TRUE(FTarget.Create(nullptr, Side, 3, Side));
    FScene = std::make_unique<TkvOGLScene>();
    FScene->SetBackgroundColor(0xFFFFFF);
    FScene->SetGLTarget(&FTarget);
    FScene->SetViewportSize(Side, Side);
    FScene->SetExtents2D(100, 100);
    FRoot = KvNewGraphic<TkvGraphicObject>();
    FScene->SetModelObject(FRoot);
  }
  void TearDown() override {
    if (FScene) {
      FScene->SetModelObject(nullptr);
      FScene->SetGLTarget(nullptr);
    }
    TkvGraphicObject::Free(FRoot);
    FScene.reset();
  }
  QImage Paint() {
    FScene->Redraw(true);
    EXPECT_TRUE(FTarget.MakeCurrent());
    return KvReadFramebuffer(Side, Side);
  }
  static TInk InkOf(const QImage& picture) {
    TInk ink;
    for (int py = 0; py < picture.height(); ++py) {
      for (int px = 0; px < picture.width(); ++px) {
        if (qGray(picture.pixel(px, py)) > 160) continue;
        ++ink.Pixels;
        const double x = -50 + px / 2.0, y = 50 - py / 2.0;
        ink.MinX = std::min(ink.MinX, x);
        ink.MaxX = std::max(ink.MaxX, x + 0.5);
        ink.MinY = std::min(ink.MinY, y - 0.5);
        ink.MaxY = std::max(ink.MaxY, y);
      }
    }
    return ink;
  }
  static void Keep(const QImage& picture, const QString& name) {
    const QString folder = kvtest::BinaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    picture.save(folder + QLatin1Char('/') + name);
  }
  template <class T>
  T* Add() {
    auto* o = KvNewGraphic<T>(FRoot);
    o->SetParent(FRoot);
    return o;
  }

  static constexpr int Side = 200;
  TkvPBuffer FTarget;
  std::unique_ptr<TkvOGLScene> FScene;
  TkvGraphicObject* FRoot = nullptr;
};

TEST_F(TextDrawTest, InkStaysInsideTheLaidOutBox) {
  struct Case {
    int Alignment;
    int Layout;
  };
  constexpr double kTolerance = 0.5;  // one pixel
  for (const Case c : {Case{0, 0}, Case{1, 2}, Case{2, 3}, Case{1, 1}}) {
    SCOPED_TRACE(QStringLiteral("alignment %1 layout %2").arg(c.Alignment).arg(c.Layout).toStdString());
    auto* text = Add<TkvText>();
    text->NeedPosition()->SetXYZ(-30, 5, 0);
    text->GetAnchor()->SetXYZ(30, 5, 0);
    text->SetFontHeight(10);
    text->SetAlignment(c.Alignment);
    text->SetLayout(c.Layout);
    text->SetText("HEH");
    const QImage picture = Paint();
    if (c.Alignment == 0) Keep(picture, QStringLiteral("text.png"));
    const TInk ink = InkOf(picture);
    const TkvTextBox& box = text->GetTextBox();
    ASSERT_GT(ink.Pixels, 100);
    EXPECT_GE(ink.MinX, -30 + box.Left - kTolerance);
    EXPECT_LE(ink.MaxX, -30 + box.Right + kTolerance);
    EXPECT_GE(ink.MinY, 5 + box.Y2 - kTolerance);
    EXPECT_LE(ink.MaxY, 5 + box.Y1 + kTolerance);
    // and fills most of it: capitals reach from the base line nearly to the top
    EXPECT_GT(ink.MaxX - ink.MinX, 0.8 * (box.Right - box.Left));
    EXPECT_GT(ink.MaxY - ink.MinY, 0.8 * (box.Y1 - box.Y2));
    TkvGraphicObject::Free(text);
  }
}

TEST_F(TextDrawTest, ColourRunsContinueWhereThePreviousEnded) {
  auto* text = Add<TkvText>();
  text->NeedPosition()->SetXYZ(-40, 0, 0);
  text->SetFontHeight(10);
  text->SetText("HH");
  text->AddText("HH", 0x0000FF);
  const QImage picture = Paint();
  // black capitals on the left, red ones after them on the same base line
  int lastBlack = -1, firstRed = Side, red = 0;
  for (int py = 0; py < Side; ++py) {
    for (int px = 0; px < Side; ++px) {
      const QRgb c = picture.pixel(px, py);
      if (qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80) lastBlack = std::max(lastBlack, px);
      if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80) {
        firstRed = std::min(firstRed, px);
        ++red;
      }
    }
  }
  EXPECT_GT(red, 50);
  EXPECT_GT(lastBlack, 0);
  EXPECT_LT(lastBlack, firstRed);
  const double split = -40 + text->GetFont()->TextWidth("HH");
  EXPECT_NEAR(-50 + firstRed / 2.0, split, 2.5);
}

TEST_F(TextDrawTest, MultiLineTextIsCutAtItsRectangleWhenClipped) {
  auto* text = Add<TkvMultiLineText>();
  text->SetFromCorners(TPoint3(-40, 20, 0), TPoint3(0, 8, 0));
  text->SetFontHeight(5);
  text->SetText("WWW WWW WWW WWW WWW WWW WWW WWW");
  for (bool clip : {true, false}) {
    SCOPED_TRACE(clip ? "clipped" : "not clipped");
    text->SetClip(clip);
    const QImage picture = Paint();
    if (clip) Keep(picture, QStringLiteral("mtext_clipped.png"));
    const TInk ink = InkOf(picture);
    ASSERT_GT(ink.Pixels, 100);
    EXPECT_GE(ink.MinX, -40 - 0.5);
    EXPECT_LE(ink.MaxY, 20 + 0.5);
    if (clip) {
      EXPECT_GE(ink.MinY, 8 - 0.5);
      EXPECT_LE(ink.MaxX, 0 + 0.5);
    } else {
      EXPECT_LT(ink.MinY, 8 - 3);  // the lines that do not fit run on below
    }
  }
}

}  // namespace kv_textdraw_test
