// The image effects: what each one must keep (uniform pictures, identities, the flat
// relief), the numbers the tone curves and thresholds must hit, the shadow's geometry,
// what each refuses, every effect over tiny and full-HD images at 24 and 32 bits (the
// sanitizer build checks that nothing is read outside the pictures), and the mends: a
// transparent Gaussian pixel, wide images in the zoom and radial blurs, and the tile
// reflection's tangent at its poles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>

#include "shell/kv_captcha.h"
#include "shell/kv_fceffects_blur.h"
#include "shell/kv_fceffects_colour.h"
#include "shell/kv_fceffects_distort.h"

namespace fceffects_test {

using Maker = std::function<std::unique_ptr<FCImageEffect>()>;

void Fill(FCObjImage& image, unsigned seed, bool opaque = true) {
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width() * image.ColorBits() / 8; ++x)
      image.GetBits(y)[x] = std::uint8_t((seed + 31u * unsigned(x) + 97u * unsigned(y)) * 2654435761u >> 24);
  if (opaque && image.ColorBits() == 32)
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) image.GetBits(x, y)[3] = 255;
}

FCObjImage Uniform(int w, int h, int bpp, FCPixel p) {
  FCObjImage image;
  image.Create(w, h, bpp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) FCWritePixel(image.GetBits(x, y), bpp, p);
  return image;
}

FCObjImage Random(int w, int h, int bpp, unsigned seed) {
  FCObjImage image;
  image.Create(w, h, bpp);
  Fill(image, seed);
  return image;
}

bool SamePixels(const FCObjImage& a, const FCObjImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.ColorBits() != b.ColorBits()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.GetBits(y), b.GetBits(y), std::size_t(a.Width() * a.ColorBits() / 8)) != 0) return false;
  return true;
}

void Apply(FCObjImage& image, FCImageEffect&& effect) {
  image.ApplyEffect(effect);
}

TEST(FCEffects, UniformOpaquePicturesStayUnchanged) {
  const std::pair<const char*, Maker> effects[] = {
      {"gauss", [] { return std::make_unique<FCEffectBlur_Gauss>(1, 1, 4.0); }},
      {"gauss small", [] { return std::make_unique<FCEffectBlur_Gauss>(1, 0, 0.7); }},
      {"zoom", [] { return std::make_unique<FCEffectBlur_Zoom>(30, 0.0, 0.0); }},
      {"zoom off centre", [] { return std::make_unique<FCEffectBlur_Zoom>(300, 1.5, -2.0); }},
      {"radial", [] { return std::make_unique<FCEffectBlur_Radial>(5, 0.0, 0.0); }},
      {"radial wide", [] { return std::make_unique<FCEffectBlur_Radial>(360, -0.5, 0.5); }},
      {"motion", [] { return std::make_unique<FCEffectBlur_Motion>(45, 10); }},
      {"motion steep", [] { return std::make_unique<FCEffectBlur_Motion>(-100, 7); }},
      {"mosaic", [] { return std::make_unique<FCEffectMosaic>(5); }},
      {"tile", [] { return std::make_unique<FCEffectTileReflection>(20, 8, 45); }},
      {"tile bent", [] { return std::make_unique<FCEffectTileReflection>(2, -20, -45); }},
      {"splash", [] { return std::make_unique<FCEffectSplash>(7); }},
      {"oil", [] { return std::make_unique<FCEffectOilPaint>(3, 50); }},
      {"bulge", [] { return std::make_unique<FCEffectBulge>(1.0, 0.0, 0.0); }},
  };
  const FCPixel colour{40, 120, 230, 255};
  for (const auto& [name, make] : effects)
    for (int bpp : {24, 32})
      for (QSize size : {QSize(1, 1), QSize(2, 1), QSize(3, 2), QSize(37, 23)}) {
        FCObjImage image = Uniform(size.width(), size.height(), bpp, colour);
        const FCObjImage before = image;
        image.ApplyEffect(*make());
        EXPECT_TRUE(SamePixels(image, before)) << name << " " << size.width() << "x" << size.height() << "@" << bpp;
      }
}

TEST(FCEffects, FlatReliefIsGrey128AtAnyAngle) {
  for (int angle : {0, 45, 90, -30, 370, -725})
    for (int bpp : {24, 32}) {
      FCObjImage image = Uniform(6, 5, bpp, FCPixel{9, 200, 77, 255});
      Apply(image, FCEffectEmboss(angle));
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(image.Pixel(x, y), (FCPixel{128, 128, 128, 255})) << angle;
    }
  // at angle 0 a bright left neighbour raises the pixel: 0.707 + 1 + 0.707 of its grey
  FCObjImage edge = Uniform(3, 3, 24, FCPixel{0, 0, 0, 255});
  for (int y = 0; y < 3; ++y) FCWritePixel(edge.GetBits(0, y), 24, FCPixel{100, 100, 100, 255});
  Apply(edge, FCEffectEmboss(0));
  EXPECT_EQ(edge.Pixel(1, 1).r, 255);  // 128 + 241, clamped
  EXPECT_EQ(edge.Pixel(2, 1).r, 128);
}

TEST(FCEffects, InvertFlipAndFourQuarterTurnsAreIdentities) {
  const std::pair<const char*, std::function<void(FCObjImage&)>> cases[] = {
      {"invert twice", [](FCObjImage& i) { Apply(i, FCEffectInvert()); Apply(i, FCEffectInvert()); }},
      {"flip twice", [](FCObjImage& i) { Apply(i, FCEffectFlip()); Apply(i, FCEffectFlip()); }},
      {"rotate four times", [](FCObjImage& i) { for (int k = 0; k < 4; ++k) Apply(i, FCEffectRotate90()); }},
  };
  for (const auto& [name, run] : cases)
    for (int bpp : {24, 32})
      for (QSize size : {QSize(1, 1), QSize(3, 2), QSize(5, 7), QSize(8, 5)}) {
        FCObjImage image = Random(size.width(), size.height(), bpp, 77);
        const FCObjImage before = image;
        run(image);
        EXPECT_TRUE(SamePixels(image, before)) << name << " " << size.width() << "x" << size.height() << "@" << bpp;
      }
}

TEST(FCEffects, QuarterTurnIsClockwiseAndFlipSwapsRows) {
  FCObjImage image = Random(3, 2, 32, 5);
  const FCObjImage before = image;
  Apply(image, FCEffectRotate90());
  ASSERT_EQ(image.Width(), 2);
  ASSERT_EQ(image.Height(), 3);
  EXPECT_EQ(image.Pixel(0, 0), before.Pixel(0, 1));  // the old bottom-left corner
  EXPECT_EQ(image.Pixel(1, 0), before.Pixel(0, 0));
  EXPECT_EQ(image.Pixel(0, 2), before.Pixel(2, 1));

  FCObjImage rows = Random(2, 5, 24, 8);
  const FCObjImage original = rows;
  Apply(rows, FCEffectFlip());
  for (auto [from, to] : {std::pair{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}})
    EXPECT_EQ(rows.Pixel(1, to), original.Pixel(1, from)) << from;
}

TEST(FCEffects, GaussianKernelIsNormalisedOddAndCentred) {
  for (double r : {0.3, 1.0, 4.0, 10.0, 50.0}) {
    FCEffectBlur_Gauss blur(1, 1, r);
    const auto& k = blur.Kernel();
    EXPECT_NEAR(std::accumulate(k.begin(), k.end(), 0.0), 1.0, 1e-12) << r;
    EXPECT_EQ(k.size() % 2, 1u) << r;
    EXPECT_EQ(blur.Radius(), int(k.size() / 2)) << r;
    EXPECT_DOUBLE_EQ(k.front(), k.back());
    // the cut tails hold less than 1/510 of the mass
    const double dropped = 2.0 * std::exp(-std::pow((blur.Radius() + 1) / r, 2) / 2.0);
    EXPECT_LT(dropped / std::sqrt(2 * M_PI) / r, 1.0 / 510.0 + 1e-3) << r;
  }
  EXPECT_EQ(FCEffectBlur_Gauss(1, 1, 4.0).Radius(), 12);
}

// Deliberate: where every weight is transparent the colours have nothing to average;
// the pixel becomes transparent black instead of keeping whatever bytes it had.
TEST(FCEffects, GaussianPixelWithNoOpaqueWeightIsTransparentBlack) {
  FCObjImage image = Uniform(5, 4, 32, FCPixel{10, 20, 30, 0});
  FCWritePixel(image.GetBits(4, 3), 32, FCPixel{50, 60, 70, 255});
  Apply(image, FCEffectBlur_Gauss(1, 1, 0.5));
  EXPECT_EQ(image.Pixel(0, 0), (FCPixel{0, 0, 0, 0}));
  EXPECT_EQ(image.Pixel(4, 3).b, 50);  // an opaque pixel keeps its colour
  EXPECT_GT(image.Pixel(4, 3).a, 0);
}

TEST(FCEffects, ToneCurvesAndThresholdsHitTheirValues) {
  auto one = [](FCImageEffect&& e, int v) {
    FCObjImage image = Uniform(1, 1, 24, FCPixel{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
    image.ApplyEffect(e);
    return int(image.Pixel(0, 0).g);
  };
  EXPECT_EQ(one(FCEffectGamma(200), 64), 128);
  EXPECT_GT(one(FCEffectGamma(50), 64), -1);
  EXPECT_LT(one(FCEffectGamma(50), 64), 64);
  for (int v : {0, 1, 64, 127, 128, 200, 255}) {
    EXPECT_EQ(one(FCEffectGamma(100), v), v);
    EXPECT_EQ(one(FCEffectBrightnessContrast(0, 0), v), v);
    EXPECT_EQ(one(FCEffectInvert(), v), 255 - v);
  }
  EXPECT_EQ(one(FCEffectBrightnessContrast(100, 0), 200), 255);
  EXPECT_EQ(one(FCEffectBrightnessContrast(-40, 10), 200), 167);  // 72 × 1.1 + 88 + 0.5
  EXPECT_EQ(one(FCEffectThreshold(100), 100), 0);
  EXPECT_EQ(one(FCEffectThreshold(100), 101), 255);
  EXPECT_EQ(one(FCEffectThreshold(999), 255), 0);  // clamped to 255

  // grey by luminance, alpha kept
  FCObjImage colour = Uniform(1, 1, 32, FCPixel{100, 50, 200, 77});
  Apply(colour, FCEffectGrayscale());
  EXPECT_EQ(colour.Pixel(0, 0), (FCPixel{100, 100, 100, 77}));  // (6000 + 2950 + 1100) / 100
}

TEST(FCEffects, HalftoneOfBlackAndWhite) {
  FCObjImage black = Uniform(16, 16, 24, FCPixel{0, 0, 0, 255});
  Apply(black, FCEffectHalftoneM3());
  FCObjImage white = Uniform(16, 16, 32, FCPixel{255, 255, 255, 255});
  Apply(white, FCEffectHalftoneM3());
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(black.Pixel(x, y).r, 0);
      EXPECT_EQ(white.Pixel(x, y).r, (y % 8 == 7 && x % 8 == 0) ? 0 : 255) << x << "," << y;
      EXPECT_EQ(white.Pixel(x, y).a, 255);
    }
}

TEST(FCEffects, HueSaturationAndColourToneKeepGreysGrey) {
  for (int v : {0, 37, 128, 255}) {
    FCObjImage image = Uniform(2, 2, 24, FCPixel{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
    Apply(image, FCEffectHueSaturation(0, 50));
    EXPECT_EQ(image.Pixel(1, 1), (FCPixel{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255}));
  }
  // hue 0, saturation 0: only the two conversions' rounding
  FCObjImage image = Random(9, 9, 24, 4);
  const FCObjImage before = image;
  Apply(image, FCEffectHueSaturation(0, 0));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      EXPECT_NEAR(image.Pixel(x, y).r, before.Pixel(x, y).r, 3);
      EXPECT_NEAR(image.Pixel(x, y).b, before.Pixel(x, y).b, 3);
    }
  // a grey tone colour (no saturation) gives greys
  FCObjImage toned = Random(4, 4, 24, 2);
  Apply(toned, FCEffectColorTone(FCPixel{90, 90, 90, 255}, 192));
  EXPECT_EQ(toned.Pixel(2, 3).r, toned.Pixel(2, 3).b);
}

TEST(FCEffects, RadialGradientRunsFromCentreToEllipse) {
  FCObjImage image = Random(21, 11, 24, 1);
  Apply(image, FCEffectGradientRadial(0, 0, 20, 10, FCPixel{255, 255, 255, 255}, FCPixel{0, 0, 255, 255}, 0));
  EXPECT_EQ(image.Pixel(10, 5), (FCPixel{255, 255, 255, 255}));
  EXPECT_EQ(image.Pixel(0, 0), (FCPixel{0, 0, 255, 255}));
  EXPECT_EQ(image.Pixel(20, 10), (FCPixel{0, 0, 255, 255}));
}

TEST(FCEffects, ShadowOf10x10GrowsTo62x62WithThePictureAt21) {
  FCObjImage image = Random(10, 10, 32, 6);
  const FCObjImage before = image;
  auto shadow = MakeKvImageEffect(22, 10, 10);
  image.ApplyEffect(*shadow);
  ASSERT_EQ(image.Width(), 62);
  ASSERT_EQ(image.Height(), 62);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(image.Pixel(21 + x, 21 + y), before.Pixel(x, y));
  EXPECT_EQ(image.Pixel(0, 0).a, 0);                 // far corner: no shadow
  // the shifted square (26..35) blurred with a deviation of 5 from 75 % of 255
  const FCPixel shade = image.Pixel(31, 31);
  EXPECT_EQ(shade.b, 0);
  EXPECT_EQ(shade.r, 0);
  EXPECT_GT(shade.a, 60);
  EXPECT_LT(shade.a, 191);
  EXPECT_GT(shade.a, image.Pixel(38, 38).a);
  EXPECT_GT(image.Pixel(38, 38).a, image.Pixel(50, 50).a);
}

TEST(FCEffects, MosaicSplashAndMotionEdges) {
  // 7 × 7 in blocks of 5: the block at (5, 5) averages only its 2 × 2 pixels
  FCObjImage image = Random(7, 7, 24, 3);
  const FCObjImage before = image;
  Apply(image, FCEffectMosaic(5));
  int sum = 0;
  for (int y = 5; y < 7; ++y)
    for (int x = 5; x < 7; ++x) sum += before.Pixel(x, y).g;
  EXPECT_EQ(image.Pixel(6, 6).g, sum / 4);
  EXPECT_EQ(image.Pixel(4, 4), image.Pixel(0, 0));

  FCObjImage splash = Random(9, 4, 32, 9);
  const FCObjImage plain = splash;
  Apply(splash, FCEffectSplash(1));
  EXPECT_TRUE(SamePixels(splash, plain));

  // a path that leaves the picture after its first step takes the pixel alone
  FCObjImage motion = Random(4, 4, 24, 12);
  const FCObjImage still = motion;
  Apply(motion, FCEffectBlur_Motion(45, 10));
  EXPECT_EQ(motion.Pixel(3, 3), still.Pixel(3, 3));
  EXPECT_EQ(motion.Pixel(3, 0), still.Pixel(3, 0));
  EXPECT_NE(motion.Pixel(0, 0), still.Pixel(0, 0));
}

// The zoom and radial blurs only average pixels between the pixel and the centre (on
// its arc): a picture split into a black left and a grey right half keeps both halves.
// Deliberate: 16.16 products of a 70000-pixel-wide picture pass 32 bits; they are
// computed in 64.
TEST(FCEffects, ZoomAndRadialBlursOfWidePictures) {
  const int w = 70000;
  for (int which = 0; which < 2; ++which) {
    FCObjImage image = Uniform(w, 3, 24, FCPixel{0, 0, 0, 255});
    for (int y = 0; y < 3; ++y)
      for (int x = w / 2 + 1; x < w; ++x) FCWritePixel(image.GetBits(x, y), 24, FCPixel{200, 200, 200, 255});
    if (which == 0)
      Apply(image, FCEffectBlur_Zoom(200, 0.0, 0.0));
    else
      Apply(image, FCEffectBlur_Radial(90, 0.0, 0.0));
    for (int x : {0, 100, w / 2 - 100, w / 2 + 100, w - 2, w - 1}) {
      const int expected = x > w / 2 ? 200 : 0;
      EXPECT_EQ(image.Pixel(x, 1).g, expected) << (which ? "radial " : "zoom ") << x;
    }
  }
}

// An opaque picture takes a shortcut (plain sums weighted once); one pixel below alpha
// 255 in a corner forces the weighted sums, and far from that corner both agree.
TEST(FCEffects, CentredBlursGiveTheSameSumsWithAndWithoutTransparency) {
  for (int which = 0; which < 2; ++which) {
    FCObjImage opaque = Random(40, 30, 32, 21);
    FCObjImage mixed = opaque;
    mixed.GetBits(0, 0)[3] = 100;
    for (FCObjImage* image : {&opaque, &mixed}) {
      if (which == 0)
        Apply(*image, FCEffectBlur_Zoom(60, 0.0, 0.0));
      else
        Apply(*image, FCEffectBlur_Radial(20, 0.0, 0.0));
    }
    for (int y = 15; y < 30; ++y)
      for (int x = 20; x < 40; ++x) ASSERT_EQ(opaque.Pixel(x, y), mixed.Pixel(x, y)) << which << " " << x << "," << y;
    EXPECT_NE(opaque.Pixel(0, 0), mixed.Pixel(0, 0));
  }
}

// Deliberate: at squares 2 the sample at u = 1 lands on tan(π/2), about 1.6e16; the
// coordinate is clamped as a double before it becomes an int, so it reads the right
// edge instead of an undefined column.
TEST(FCEffects, TileReflectionClampsHugeTangents) {
  FCObjImage image = Uniform(20, 10, 24, FCPixel{0, 0, 0, 255});
  for (int y = 0; y < 10; ++y) FCWritePixel(image.GetBits(19, y), 24, FCPixel{255, 255, 255, 255});
  Apply(image, FCEffectTileReflection(2, 20, 0));
  EXPECT_EQ(image.Pixel(11, 5).g, 255 / 17);
}

TEST(FCEffects, RefusedPicturesStayUntouched) {
  // every numbered effect on an 8-bit picture, and on an empty one
  for (int code = 1; code <= 25; ++code) {
    FCObjImage grey;
    grey.Create(6, 5, 8);
    Fill(grey, 4);
    const FCObjImage before = grey;
    auto effect = MakeKvImageEffect(code, 6, 5);
    ASSERT_TRUE(effect) << code;
    grey.ApplyEffect(*effect);
    EXPECT_TRUE(SamePixels(grey, before)) << code;
    FCObjImage empty;
    empty.ApplyEffect(*MakeKvImageEffect(code, 0, 0));
    EXPECT_FALSE(empty.IsValid());
  }
  EXPECT_FALSE(MakeKvImageEffect(0, 5, 5));
  EXPECT_FALSE(MakeKvImageEffect(26, 5, 5));
  // the shadow wants 32 bits; the bilinear distortions at least 2 × 2
  FCObjImage rgb = Random(5, 5, 24, 1);
  const FCObjImage rgbBefore = rgb;
  rgb.ApplyEffect(*MakeKvImageEffect(22, 5, 5));
  EXPECT_TRUE(SamePixels(rgb, rgbBefore));
  for (QSize size : {QSize(1, 5), QSize(5, 1)})
    for (int code : {10, 14}) {
      FCObjImage thin = Random(size.width(), size.height(), 32, 2);
      const FCObjImage thinBefore = thin;
      thin.ApplyEffect(*MakeKvImageEffect(code, size.width(), size.height()));
      EXPECT_TRUE(SamePixels(thin, thinBefore)) << code;
    }
  FCObjImage grid = Random(5, 5, 24, 3);
  const FCObjImage gridBefore = grid;
  Apply(grid, FCEffect3DGrid(0, 100));
  EXPECT_TRUE(SamePixels(grid, gridBefore));
}

// Every effect at the sizes where off-by-one reads show (run under the sanitizers);
// from an opaque picture every effect but the distortions keeps alpha 255. One case per
// depth, so the two run side by side.
class EveryEffect : public ::testing::TestWithParam<int> {};

TEST_P(EveryEffect, OnTinyAndFullHdPictures) {
  const int bpp = GetParam();
  for (QSize size : {QSize(1, 1), QSize(2, 1), QSize(3, 2), QSize(1920, 1080)})
    for (int code = 1; code <= 25; ++code) {
      FCObjImage image = Random(size.width(), size.height(), bpp, unsigned(code));
      auto effect = MakeKvImageEffect(code, size.width(), size.height());
      image.ApplyEffect(*effect);
      ASSERT_TRUE(image.IsValid()) << code;
      if (bpp == 32 && code != 10 && code != 14 && code != 22) {
        bool opaque = true;
        for (int y = 0; y < image.Height() && opaque; ++y)
          for (int x = 0; x < image.Width() && opaque; ++x) opaque = image.Pixel(x, y).a == 255;
        EXPECT_TRUE(opaque) << "code " << code << " " << size.width() << "x" << size.height();
      }
    }
}

INSTANTIATE_TEST_SUITE_P(FCEffects, EveryEffect, ::testing::Values(24, 32));

}  // namespace fceffects_test
