// The image effects: what each one must keep (uniform pictures, identities, the flat
// relief), the numbers the tone curves and thresholds must hit, the shadow's geometry,
// what each refuses, every effect over tiny and full-HD images at 24 and 32 bits (the
// sanitizer build checks that nothing is read outside the pictures), and the mends: a
// transparent Gaussian pixel, wide images in the zoom and radial blurs, and the tile
// reflection's tangent at its poles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "shell/login/kv_captcha.h"
#include "shell/login/kv_fceffects_blur.h"
#include "shell/login/kv_fceffects_colour.h"
#include "shell/login/kv_fceffects_distort.h"

namespace fceffects_test {

using Maker = std::function<std::unique_ptr<FCImageEffect>()>;

// Byte x of row y: (seed + 31 x + 97 y) × 2654435761 >> 24, the product stepped along the
// row (the full-HD pictures fill in unoptimised code).
void Fill(FCObjImage& image, unsigned seed, bool opaque = true) {
  // The byte count covers the pixels of one row only, so padding a row might have is neither
  // filled here nor compared in SamePixels. At 8 bits one byte is one pixel.
  const int bytes = image.Width() * image.ColorBits() / 8;
  for (int y = 0; y < image.Height(); ++y) {
    std::uint8_t* row = image.GetBits(y);
    // Unsigned arithmetic wraps modulo 2^32, so adding 31 × 2654435761 once per byte gives the
    // same products as multiplying afresh for each x. A signed type would overflow here, which is
    // undefined.
    unsigned product = (seed + 97u * unsigned(y)) * 2654435761u;
    for (int x = 0; x < bytes; ++x, product += 31u * 2654435761u) row[x] = std::uint8_t(product >> 24);
    // At 32 bits each fourth byte, offset 3, is the alpha, and it is overwritten with 255 after
    // the pattern has been laid down. With opaque false the pattern stays in the alpha bytes too;
    // at other depths the flag changes nothing.
    if (opaque && image.ColorBits() == 32)
      for (int x = 3; x < bytes; x += 4) row[x] = 255;
  }
}

// Makes a picture of one colour through FCWritePixel. A 24-bit picture has no room for p.a, and
// Pixel reports alpha 255 for it, so tests passing another alpha must expect 255 back at that
// depth.
FCObjImage Uniform(int w, int h, int bpp, FCPixel p) {
  FCObjImage image;
  image.Create(w, h, bpp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) FCWritePixel(image.GetBits(x, y), bpp, p);
  return image;
}

// Nothing is random here: the same size, depth and seed give the same bytes on each run, which the
// recorded checksums rely on. At 32 bits the alphas are 255; Varied is the variant with mixed
// alphas.
FCObjImage Random(int w, int h, int bpp, unsigned seed) {
  FCObjImage image;
  image.Create(w, h, bpp);
  Fill(image, seed);
  return image;
}

// Size and depth are compared first, because the row comparison takes its byte count from a alone
// and would run past the rows of a smaller b. Two empty pictures count as equal.
bool SamePixels(const FCObjImage& a, const FCObjImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.ColorBits() != b.ColorBits()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.GetBits(y), b.GetBits(y), std::size_t(a.Width() * a.ColorBits() / 8)) != 0) return false;
  return true;
}

// Lets a test pass a temporary effect. The temporary lives until the end of the caller's full
// expression, and the named parameter is an lvalue, which is the form ApplyEffect also receives
// where tests pass a dereferenced pointer.
void Apply(FCObjImage& image, FCImageEffect&& effect) {
  image.ApplyEffect(effect);
}

// An effect that averages or moves pixels can only find the one colour it started with, so a
// changed byte points at weights that do not add up, a sample from beyond the border, or an alpha
// lost on the way.
TEST(FCEffects, UniformOpaquePicturesStayUnchanged) {
  // The entries are makers, so each picture gets a newly built effect and no state passes from one
  // size to the next. Both Gaussians use edge mode 1, which repeats the border pixel; mode 0
  // brings in transparent samples there and would lower the alpha of a 32-bit picture.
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
  // Blue, green and red differ, so swapped channels would show. At 1 × 1 and 2 × 1 the bulge
  // refuses the picture, which also leaves it unchanged.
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

// On a flat picture the contributions of the neighbours must cancel and leave the middle grey of
// 128. The angles include negative ones and ones beyond a full turn, so their reduction is covered
// as well.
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
  // Only column 0 is lit. Pixel (1, 1) therefore has three bright neighbours on its left, whose
  // share is 100 × 2.414 = 241.
  for (int y = 0; y < 3; ++y) FCWritePixel(edge.GetBits(0, y), 24, FCPixel{100, 100, 100, 255});
  Apply(edge, FCEffectEmboss(0));
  EXPECT_EQ(edge.Pixel(1, 1).r, 255);  // 128 + 241, clamped
  // Column 2 has only black around it in the source. An effect that read its own output would find
  // column 1 already raised to 255 and make this pixel brighter than 128.
  EXPECT_EQ(edge.Pixel(2, 1).r, 128);
}

// Applying each of these operations until it cancels itself must restore the bytes, alpha
// included. The sizes have odd widths, so at 24 bits rows of 9 or 15 bytes occur, and the unequal
// sides make the quarter turns swap width and height each time.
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

// For a source of height H the turned pixel (x, y) comes from (y, H - 1 - x). Here H is 2, so (0,
// 0) reads (0, 1) and (0, 2) reads (2, 1).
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
  // Row y goes to row 4 - y. With five rows the middle one maps to itself, a case that a loop
  // swapping pairs has to leave alone.
  for (auto [from, to] : {std::pair{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}})
    EXPECT_EQ(rows.Pixel(1, to), original.Pixel(1, from)) << from;
}

// A sum of 1 keeps flat areas at their brightness, and an odd length gives a centre tap, so the
// blur does not shift the picture. Equal end taps show that the cut was made on both sides alike.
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
    // The estimate covers the first pair of taps beyond the kernel. For r = 4 and radius 12 the
    // exponent is (13 / 4)² / 2 = 5.28, which gives about 0.0010 against 1/510 = 0.00196. The
    // extra 1e-3 allows for this being an approximation of the discrete sum.
    EXPECT_LT(dropped / std::sqrt(2 * M_PI) / r, 1.0 / 510.0 + 1e-3) << r;
  }
  // With a deviation of 4 the taps from ±13 outwards hold about 0.0017 of the mass, still below
  // 1/510. The pair at ±12 would add about 0.0022 and pass the limit, so it stays.
  EXPECT_EQ(FCEffectBlur_Gauss(1, 1, 4.0).Radius(), 12);
}

// Deliberate: where every weight is transparent the colours have nothing to average;
// the pixel becomes transparent black instead of keeping whatever bytes it had.
TEST(FCEffects, GaussianPixelWithNoOpaqueWeightIsTransparentBlack) {
  // The transparent pixels carry real colour bytes on purpose: a blur that ignored alpha would let
  // 10, 20, 30 into the result. The single opaque pixel is four columns and three rows from (0,
  // 0), out of reach of a three-tap kernel.
  FCObjImage image = Uniform(5, 4, 32, FCPixel{10, 20, 30, 0});
  FCWritePixel(image.GetBits(4, 3), 32, FCPixel{50, 60, 70, 255});
  Apply(image, FCEffectBlur_Gauss(1, 1, 0.5));
  EXPECT_EQ(image.Pixel(0, 0), (FCPixel{0, 0, 0, 0}));
  // Transparent neighbours weigh nothing, so the average holds only the opaque pixel and its
  // repeats beyond the border. The alpha does drop: by PlainGauss's formula from 255 to 228 after
  // the columns and 204 after the rows.
  EXPECT_EQ(image.Pixel(4, 3).b, 50);  // an opaque pixel keeps its colour
  EXPECT_GT(image.Pixel(4, 3).a, 0);
}

TEST(FCEffects, ToneCurvesAndThresholdsHitTheirValues) {
  // Runs one grey value through an effect and reads back the green channel. Because the pixel is
  // grey, this suits effects that treat the three channels alike, and the 1 × 1 picture rules out
  // any influence of neighbours.
  auto one = [](FCImageEffect&& e, int v) {
    FCObjImage image = Uniform(1, 1, 24, FCPixel{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
    image.ApplyEffect(e);
    return int(image.Pixel(0, 0).g);
  };
  // The expected 128 fits 255 × (64 / 255)^(1/2) = 127.7, so the parameter acts as a gamma in
  // percent. That is why 100 must be an identity in the loop below and 50 must darken.
  EXPECT_EQ(one(FCEffectGamma(200), 64), 128);
  EXPECT_GT(one(FCEffectGamma(50), 64), -1);
  EXPECT_LT(one(FCEffectGamma(50), 64), 64);
  for (int v : {0, 1, 64, 127, 128, 200, 255}) {
    EXPECT_EQ(one(FCEffectGamma(100), v), v);
    EXPECT_EQ(one(FCEffectBrightnessContrast(0, 0), v), v);
    EXPECT_EQ(one(FCEffectInvert(), v), 255 - v);
  }
  EXPECT_EQ(one(FCEffectBrightnessContrast(100, 0), 200), 255);
  // Brightness is added first, then contrast stretches around 88: 200 - 40 = 160, 160 - 88 = 72,
  // 79.2 + 88.5 = 167.7, cut to 167. Applying the two in the other order gives a different number.
  EXPECT_EQ(one(FCEffectBrightnessContrast(-40, 10), 200), 167);  // 72 × 1.1 + 88 + 0.5
  // The comparison is strict: a value equal to the threshold turns black, and only the next one up
  // turns white.
  EXPECT_EQ(one(FCEffectThreshold(100), 100), 0);
  EXPECT_EQ(one(FCEffectThreshold(100), 101), 255);
  // The limit has to be clamped, not cut to a byte. 999 cut to its low byte would be 231, and 255
  // would then come out white.
  EXPECT_EQ(one(FCEffectThreshold(999), 255), 0);  // clamped to 255

  // grey by luminance, alpha kept
  FCObjImage colour = Uniform(1, 1, 32, FCPixel{100, 50, 200, 77});
  Apply(colour, FCEffectGrayscale());
  // The weights are 30 for red, 59 for green and 11 for blue, and 100.5 is truncated. The pixel is
  // blue 100, green 50, red 200, so exchanging red and blue would give 81 instead of 100.
  EXPECT_EQ(colour.Pixel(0, 0), (FCPixel{100, 100, 100, 77}));  // (6000 + 2950 + 1100) / 100
}

TEST(FCEffects, HalftoneOfBlackAndWhite) {
  // Black is tried at 24 bits and white at 32, so both pixel sizes pass through the pattern, and
  // the second also shows that alpha is left alone.
  FCObjImage black = Uniform(16, 16, 24, FCPixel{0, 0, 0, 255});
  Apply(black, FCEffectHalftoneM3());
  FCObjImage white = Uniform(16, 16, 32, FCPixel{255, 255, 255, 255});
  Apply(white, FCEffectHalftoneM3());
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(black.Pixel(x, y).r, 0);
      // The pattern repeats every 8 pixels from the top-left corner, and even full white leaves
      // one cell of it dark: four black pixels in this 16 × 16 picture. A shifted pattern would
      // put them elsewhere.
      EXPECT_EQ(white.Pixel(x, y).r, (y % 8 == 7 && x % 8 == 0) ? 0 : 255) << x << "," << y;
      EXPECT_EQ(white.Pixel(x, y).a, 255);
    }
}

TEST(FCEffects, HueSaturationAndColourToneKeepGreysGrey) {
  for (int v : {0, 37, 128, 255}) {
    FCObjImage image = Uniform(2, 2, 24, FCPixel{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
    // A grey has no hue and no saturation, so scaling its saturation by any percentage must leave
    // it as it is. A result with unequal channels would mean that a hue had been made up.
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
  // The tone colour supplies the hue and saturation. With equal channels it has neither, so red
  // and blue must come out equal whatever the coloured source was.
  Apply(toned, FCEffectColorTone(FCPixel{90, 90, 90, 255}, 192));
  EXPECT_EQ(toned.Pixel(2, 3).r, toned.Pixel(2, 3).b);
}

// Colours as red, green, blue, the way the values were worked out.
FCPixel Rgb(int r, int g, int b) {
  // FCPixel's own order is blue, green, red, alpha, so Rgb(200, 50, 50) is FCPixel{50, 50, 200,
  // 255}. The arguments are cut to bytes and must lie in 0 to 255.
  return FCPixel{std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), 255};
}

// Works at 24 bits, where alpha reads back as 255, the same value Rgb puts into the expected
// colours. It is meant for effects whose result depends on the pixel alone.
FCPixel OnePixel(FCImageEffect&& effect, FCPixel p) {
  FCObjImage image = Uniform(1, 1, 24, p);
  image.ApplyEffect(effect);
  return image.Pixel(0, 0);
}

// Shifted hues wrap by 255, not 256: a hue past the top comes back one step further.
TEST(FCEffects, HueSaturationValues) {
  // In these cases the largest and smallest channel of the result add up to the same as in the
  // input, so lightness is kept: 200 + 50 = 222 + 28. Saturation scales the distance between them
  // in percent: 190 × 0.6 = 114 = 182 - 68.
  struct Case {
    int hue, saturation;
    FCPixel from, to;
  } const cases[] = {
      {50, 0, Rgb(200, 50, 50), Rgb(128, 200, 50)},
      {50, 0, Rgb(200, 50, 180), Rgb(200, 142, 50)},   // 138 with a wrap of 256
      {50, 0, Rgb(250, 10, 120), Rgb(242, 250, 10)},   // 247 with a wrap of 256
      {50, 0, Rgb(30, 60, 220), Rgb(220, 30, 160)},
      {-50, 30, Rgb(200, 50, 50), Rgb(128, 28, 222)},  // 133 with a wrap of 256
      {-50, 30, Rgb(60, 200, 90), Rgb(221, 172, 39)},
      {100, -40, Rgb(30, 60, 220), Rgb(182, 162, 68)},
      {150, -70, Rgb(30, 60, 220), Rgb(153, 143, 97)},  // the hue clamped to 100
  };
  for (const Case& c : cases)
    EXPECT_EQ(OnePixel(FCEffectHueSaturation(c.hue, c.saturation), c.from), c.to)
        << c.hue << "/" << c.saturation << " from " << int(c.from.r) << "," << int(c.from.g) << "," << int(c.from.b);
}

TEST(FCEffects, ColourToneValues) {
  // With the pure red tone at strength 255 the source's luminance becomes the lightness of the
  // result: for (10, 200, 240) it is (300 + 11800 + 2640) / 100 = 147, and 255 + 39 = 2 × 147.
  // Black and white must stay at the two ends even under a coloured tone.
  struct Case {
    FCPixel tone;
    int strength;
    FCPixel from, to;
  } const cases[] = {
      {Rgb(254, 168, 33), 192, Rgb(100, 100, 100), Rgb(165, 119, 46)},
      {Rgb(254, 168, 33), 192, Rgb(200, 30, 60), Rgb(138, 100, 39)},
      {Rgb(254, 168, 33), 192, Rgb(10, 200, 240), Rgb(211, 168, 99)},
      {Rgb(254, 168, 33), 192, Rgb(0, 0, 0), Rgb(0, 0, 0)},
      {Rgb(254, 168, 33), 192, Rgb(255, 255, 255), Rgb(255, 255, 255)},
      {Rgb(255, 0, 0), 255, Rgb(100, 100, 100), Rgb(200, 0, 0)},
      {Rgb(255, 0, 0), 255, Rgb(10, 200, 240), Rgb(255, 39, 39)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OnePixel(FCEffectColorTone(c.tone, c.strength), c.from), c.to)
        << int(c.from.r) << "," << int(c.from.g) << "," << int(c.from.b);
}

// Rectangle (6, 3, 14, 7): centre (10, 5), radii 4 and 2.
TEST(FCEffects, RepeatingRadialGradients) {
  // The distance is t = √((dx / 4)² + (dy / 2)²). At (3, 5), dx is -7 and t is 1.75. Mode 1 keeps
  // the fraction 0.75, so red is 10 + 0.75 × 240 = 190; mode 2 runs backwards on odd whole parts,
  // so red is 10 + 0.25 × 240 = 70. Fractions of a colour step are cut: 62.5 becomes 62.
  struct Case {
    int mode, x, y;
    FCPixel expected;
  } const cases[] = {
      {1, 3, 5, Rgb(190, 95, 62)},    // t = 1.75 → 0.75
      {2, 3, 5, Rgb(70, 45, 187)},    // odd whole part: 1 - 0.75
      {1, 14, 6, Rgb(38, 31, 220)},   // t = 1.118 → 0.118
      {2, 14, 6, Rgb(221, 108, 29)},  // → 0.882
      {1, 0, 0, Rgb(138, 73, 116)},   // t = 3.536 → 0.536
      {2, 0, 0, Rgb(121, 66, 133)},   // odd whole part: 0.464
      {1, 10, 5, Rgb(10, 20, 250)},   // the centre
  };
  for (const Case& c : cases) {
    // The noise underneath should be covered completely by the gradient; a pixel left unpainted
    // would show it in place of the expected colour.
    FCObjImage image = Random(21, 11, 24, 1);
    Apply(image, FCEffectGradientRadial(6, 3, 14, 7, Rgb(10, 20, 250), Rgb(250, 120, 0), c.mode));
    EXPECT_EQ(image.Pixel(c.x, c.y), c.expected) << c.mode << " at " << c.x << "," << c.y;
  }
}

TEST(FCEffects, RaisedGridPattern) {
  // grid 5, depth 30 on grey 120: "-" darker, "+" lighter
  const char* rows[] = {"............", ".---..---..-", ".+.-..+.-..+", ".+++..+++..+",
                        "............", "............", ".---..---..-"};
  // The pattern has a period of 5: offsets 1 to 3 of a cell form the raised block and offsets 0
  // and 4 stay flat. A width of 12 and a height of 7 end in the middle of a cell, so cut cells are
  // covered too. Alpha 77 must come through unchanged.
  FCObjImage image = Uniform(12, 7, 32, FCPixel{120, 120, 120, 77});
  Apply(image, FCEffect3DGrid(5, 30));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 12; ++x) {
      const int v = rows[y][x] == '-' ? 90 : rows[y][x] == '+' ? 150 : 120;
      ASSERT_EQ(image.Pixel(x, y), (FCPixel{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 77})) << x << "," << y;
    }
  // clamped at both ends
  FCObjImage deep = Uniform(5, 5, 24, FCPixel{120, 120, 120, 255});
  // A depth of 200 takes 120 to -80 and 320. Stored without clamping, these would wrap to 176 and
  // 64.
  Apply(deep, FCEffect3DGrid(5, 200));
  EXPECT_EQ(deep.Pixel(1, 1).g, 0);
  EXPECT_EQ(deep.Pixel(1, 3).g, 255);
}

TEST(FCEffects, LensFlareValues) {
  // 200 × 100 of red 40, green 50, blue 60, the flare at (60, 40)
  struct Case {
    int x, y;
    FCPixel expected;
  } const cases[] = {
      {60, 40, Rgb(255, 254, 254)},  // the flare itself
      {63, 41, Rgb(247, 216, 220)},  {66, 40, Rgb(226, 167, 173)}, {70, 45, Rgb(177, 116, 124)},
      {76, 40, Rgb(150, 100, 110)},  // on the ring
      {77, 40, Rgb(169, 105, 110)},  {100, 50, Rgb(68, 70, 78)},   {120, 50, Rgb(78, 71, 64)},
      {155, 60, Rgb(48, 65, 60)},    // inside element 13 at (140, 60)
      {140, 60, Rgb(40, 50, 60)},    {5, 5, Rgb(48, 54, 61)},
  };
  // On a uniform picture each difference from (40, 50, 60) comes from the flare alone. The ghosts
  // lie along the line through the picture's centre (100, 50): mirroring (60, 40) through it gives
  // (140, 60).
  FCObjImage image = Uniform(200, 100, 24, Rgb(40, 50, 60));
  Apply(image, FCEffectLensFlare(60, 40));
  for (const Case& c : cases) EXPECT_EQ(image.Pixel(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(FCEffects, RibbonAndBulgeValues) {
  // 8 × 10, pixel (x, y) = blue 20x, green 20y, red 100; amplitude 2.625, the top two
  // rows cut away
  FCObjImage ribbon;
  // Blue encodes the column and green the row, so an output pixel tells where it was sampled. In
  // the first case below, blue 60 means column 3 and green 81 means row 4.025: the ribbon shifts
  // pixels only vertically. The largest values, 140 and 180, fit a byte.
  ASSERT_TRUE(ribbon.Create(8, 10, 24));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 8; ++x)
      FCWritePixel(ribbon.GetBits(x, y), 24, FCPixel{std::uint8_t(20 * x), std::uint8_t(20 * y), 100, 255});
  Apply(ribbon, FCEffectRibbon(35, 25));
  const std::pair<QPoint, FCPixel> ribbonCases[] = {
      {{3, 4}, FCPixel{60, 81, 100, 255}},     // source row 4.025
      {{7, 2}, FCPixel{140, 88, 100, 255}},    // 4.404
      {{2, 8}, FCPixel{40, 176, 100, 255}},    // 8.810: mixed with the row below
      {{4, 0}, FCPixel{0, 0, 0, 255}},         // 0.384: the cut rows
      {{5, 9}, FCPixel{255, 255, 255, 255}},   // 10.57: below the picture
  };
  // The last two cases show the two fills: rows cut away at the top read as black, and rows below
  // the picture read as white.
  for (const auto& [at, expected] : ribbonCases) EXPECT_EQ(ribbon.Pixel(at.x(), at.y()), expected) << at.x() << "," << at.y();

  // 9 × 7, pixel (x, y) = blue 25x, green 30y, red 7x + 11y; centre (4.5, 3.5)
  FCObjImage bulge;
  ASSERT_TRUE(bulge.Create(9, 7, 24));
  // Linear ramps survive bilinear interpolation, so the source point can be read from the result:
  // 25 × 4.318 = 108 and 30 × 3.318 = 100. Red mixes both coordinates, 7 × 4.318 + 11 × 3.318 =
  // 67, and serves as a cross-check. The largest value is 200, so no byte wraps.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      FCWritePixel(bulge.GetBits(x, y), 24,
                   FCPixel{std::uint8_t(25 * x), std::uint8_t(30 * y), std::uint8_t(7 * x + 11 * y), 255});
  Apply(bulge, FCEffectBulge(1.0, 0.0, 0.0));
  const std::pair<QPoint, FCPixel> bulgeCases[] = {
      {{4, 3}, FCPixel{108, 100, 67, 255}},  // from (4.318, 3.318)
      {{3, 3}, FCPixel{86, 95, 59, 255}},    {{5, 2}, FCPixel{121, 74, 61, 255}},
      {{2, 4}, FCPixel{55, 119, 59, 255}},   {{6, 5}, FCPixel{144, 143, 93, 255}},
      {{4, 1}, FCPixel{101, 36, 41, 255}},   {{0, 0}, FCPixel{0, 0, 0, 255}},  // outside the circle
  };
  for (const auto& [at, expected] : bulgeCases) EXPECT_EQ(bulge.Pixel(at.x(), at.y()), expected) << at.x() << "," << at.y();
}

// A uniform picture blurs to itself; each channel is then the screen blend of its tone
// curve value with itself: 100 → 57 → 255 - 155 × 198 / 255 = 135, 200 → 167 → 237,
// 30 → 0 → 30.
TEST(FCEffects, SoftGlowOfAUniformPicture) {
  for (int bpp : {24, 32}) {
    // The division in the screen blend truncates: for 200 it is 55 × 88 / 255 = 18.98, cut to 18,
    // so the result is 237 and not 236. The three channels cover a middle value, a bright one and
    // one whose tone curve ends at 0.
    FCObjImage image = Uniform(9, 6, bpp, FCPixel{100, 200, 30, 77});
    Apply(image, FCEffectSoftGlow(5.0, -40, 10));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(image.Pixel(x, y), (FCPixel{135, 237, 30, std::uint8_t(bpp == 32 ? 77 : 255)})) << x << "," << y;
  }
}

TEST(FCEffects, RadialGradientRunsFromCentreToEllipse) {
  FCObjImage image = Random(21, 11, 24, 1);
  // The rectangle gives centre (10, 5) and radii 10 and 5. A corner lies at t = √2, beyond the
  // ellipse, where mode 0 holds the end colour; modes 1 and 2 would start the gradient over.
  Apply(image, FCEffectGradientRadial(0, 0, 20, 10, FCPixel{255, 255, 255, 255}, FCPixel{0, 0, 255, 255}, 0));
  EXPECT_EQ(image.Pixel(10, 5), (FCPixel{255, 255, 255, 255}));
  EXPECT_EQ(image.Pixel(0, 0), (FCPixel{0, 0, 255, 255}));
  EXPECT_EQ(image.Pixel(20, 10), (FCPixel{0, 0, 255, 255}));
}

TEST(FCEffects, ShadowOf10x10GrowsTo62x62WithThePictureAt21) {
  FCObjImage image = Random(10, 10, 32, 6);
  const FCObjImage before = image;
  // The size is passed to the factory before the effect is applied, and it must be the size of the
  // picture the effect will run on.
  auto shadow = MakeKvImageEffect(22, 10, 10);
  image.ApplyEffect(*shadow);
  ASSERT_EQ(image.Width(), 62);
  ASSERT_EQ(image.Height(), 62);
  // The picture is opaque, so it must hide the shadow under it completely and reappear byte for
  // byte, moved by (21, 21).
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(image.Pixel(21 + x, 21 + y), before.Pixel(x, y));
  EXPECT_EQ(image.Pixel(0, 0).a, 0);                 // far corner: no shadow
  // the shifted square (26..35) blurred with a deviation of 5 from 75 % of 255
  const FCPixel shade = image.Pixel(31, 31);
  // Pixel (31, 31) is the first one diagonally outside the picture, at 21 to 30, but still inside
  // the shifted square, so it shows the shadow alone. The blur leaves roughly 0.68 of the strength
  // in each direction, 0.68² × 191 or about 88, which lies between the two bounds.
  EXPECT_EQ(shade.b, 0);
  EXPECT_EQ(shade.r, 0);
  EXPECT_GT(shade.a, 60);
  EXPECT_LT(shade.a, 191);
  // Along the diagonal the shadow must fade with distance from its square, which ends at 35:
  // column 31 is inside it, 38 is 3 pixels out and 50 is 15 pixels out.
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
  // The average divides by the pixels actually present, 4, and truncates. Dividing by the nominal
  // 25 of a full block would darken the right and bottom borders.
  EXPECT_EQ(image.Pixel(6, 6).g, sum / 4);
  // Columns and rows 0 to 4 form the first block, so its opposite corners must share one colour.
  EXPECT_EQ(image.Pixel(4, 4), image.Pixel(0, 0));

  FCObjImage splash = Random(9, 4, 32, 9);
  const FCObjImage plain = splash;
  // A splash size of 1 leaves no room for a displacement, so each pixel has to take its own value.
  Apply(splash, FCEffectSplash(1));
  EXPECT_TRUE(SamePixels(splash, plain));

  // a path that leaves the picture after its first step takes the pixel alone
  FCObjImage motion = Random(4, 4, 24, 12);
  const FCObjImage still = motion;
  Apply(motion, FCEffectBlur_Motion(45, 10));
  // At 45 degrees the path steps right and down together. From (3, 3) and from (3, 0) the first
  // step already leaves the 4 × 4 picture and the average holds one sample, while (0, 0) averages
  // the diagonal of four.
  EXPECT_EQ(motion.Pixel(3, 3), still.Pixel(3, 3));
  EXPECT_EQ(motion.Pixel(3, 0), still.Pixel(3, 0));
  EXPECT_NE(motion.Pixel(0, 0), still.Pixel(0, 0));
}

// ---- the blurs' formulas written out plainly, pixel by pixel, for small pictures

int Round255(double v) {
  // Clamping comes before the half is added, so the result stays within 0 to 255: 300 becomes
  // 255.5 and then 255, and -3 becomes 0. Halves round up.
  return int(std::clamp(v, 0.0, 255.0) + 0.5);
}

// Computes 201 Gaussian weights, trims pairs from both ends while their total share stays below
// 1/510, and scales the rest to a sum of 1. For r = 0.5 the pair at ±2 holds 0.0005 and goes, the
// pair at ±1 holds 0.21 and stays, leaving 0.10651, 0.78699, 0.10651.
std::vector<double> PlainKernel(double r) {
  std::vector<double> k;
  for (int i = -100; i <= 100; ++i) k.push_back(std::exp(-(i / r) * (i / r) / 2));
  auto normalise = [&k] {
    double sum = 0;
    for (double v : k) sum += v;
    for (double& v : k) v /= sum;
  };
  // The first scaling makes the weights shares of the whole, which the limit of 1/510 in the loop
  // presupposes.
  normalise();
  double cut = 0;
  for (int n = 0; n < 100; ++n) {
    cut += 2 * k.front();
    // The check stands before the removal, so the pair that would reach the limit is kept.
    // Removing one tap from each end keeps the kernel odd and its centre in the middle.
    if (cut >= 1.0 / 510) break;
    k.erase(k.begin());
    k.pop_back();
  }
  // Without this second scaling the lost tails would make uniform areas slightly darker or more
  // transparent.
  normalise();
  return k;
}

// Columns, then rows of the columns' result; each window centred on its pixel.
FCObjImage PlainGauss(const FCObjImage& source, int edge, int channels, double r) {
  // Reference for the Gaussian: edge 0 counts samples beyond the border as transparent and other
  // values repeat the border pixel; channels 2 changes only the alpha. Results are rounded to
  // bytes after each pass, so doing the rows first could give other bytes.
  const std::vector<double> k = PlainKernel(r);
  const int radius = int(k.size() / 2), bpp = source.ColorBits();
  FCObjImage image = source;
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass reads from its own copy, because image is overwritten pixel by pixel and a later
    // window would otherwise pick up values that are already blurred.
    const FCObjImage in = image;
    const bool vertical = pass == 0;
    for (int y = 0; y < in.Height(); ++y)
      for (int x = 0; x < in.Width(); ++x) {
        const int along = vertical ? y : x, count = vertical ? in.Height() : in.Width();
        double W = 0, b = 0, g = 0, red = 0;
        for (int j = 0; j < int(k.size()); ++j) {
          const int at = along - radius + j;
          FCPixel p = FCTransparentWhite;
          if (at >= 0 && at < count)
            p = vertical ? in.Pixel(x, at) : in.Pixel(at, y);
          else if (edge != 0)
            p = vertical ? in.Pixel(x, at < 0 ? 0 : count - 1) : in.Pixel(at < 0 ? 0 : count - 1, y);
          // A transparent sample adds neither weight nor colour. With edge 0 the total W therefore
          // falls short near the border: the alpha sinks there while the colour stays the average
          // of the visible pixels.
          if (p.a == 0) continue;
          // The weight is alpha times kernel tap. As the taps add up to 1, W is itself the new
          // alpha, at most about 255, and dividing a colour sum by W takes the alpha out again.
          const double w = p.a * k[std::size_t(j)];
          W += w;
          b += w * p.b;
          g += w * p.g;
          red += w * p.r;
        }
        std::uint8_t* out = image.GetBits(x, y);
        const int alpha = Round255(W);
        // In the alpha-only mode the colour bytes stay as they were, and at 24 bits nothing is
        // written at all.
        if (channels == 2) {
          if (bpp == 32) out[3] = std::uint8_t(alpha);
        } else if (alpha == 0) {
          FCWritePixel(out, bpp, FCPixel{0, 0, 0, 0});
        } else {
          FCWritePixel(out, bpp, FCPixel{std::uint8_t(Round255(b / W)), std::uint8_t(Round255(g / W)),
                                         std::uint8_t(Round255(red / W)), std::uint8_t(alpha)});
        }
      }
  }
  return image;
}

// Gathers samples for the zoom, radial and motion references. Colours are weighted by alpha and
// divided by the alpha sum, while the alpha is divided by the number of samples: an opaque 100 and
// a fully transparent pixel give colour 100 and alpha 127. The divisions truncate.
struct PlainSums {
  long long a = 0, b = 0, g = 0, r = 0, n = 0;
  void Add(FCPixel p) {
    a += p.a;
    b += p.b * p.a;
    g += p.g * p.a;
    r += p.r * p.a;
    ++n;
  }
  FCPixel Result() const {
    // Covers both an empty sum and purely transparent samples, so neither a nor n can be 0 in the
    // divisions below.
    if (a == 0) return FCTransparentWhite;
    auto byte = [](long long v) { return std::uint8_t(std::clamp(v, 0LL, 255LL)); };
    return FCPixel{byte(b / a), byte(g / a), byte(r / a), byte(a / n)};
  }
};

// `half` is the 32768 that rounds a 16.16 sample to the nearest pixel.
FCObjImage PlainZoom(const FCObjImage& source, int length, double ox, double oy, long long half = 32768) {
  FCObjImage image = source;
  const long long w = source.Width(), h = source.Height();
  // The centre in 16.16 fixed point: w × 32768 is half the width, and ox moves it in units of that
  // half. With w = 13 and ox = 0.5 the centre is at 6.5 + 3.25 = 9.75 pixels; an ox beyond ±1 puts
  // it outside the picture.
  const long long cx = (long long)(w * ox * 32768) + w * 32768, cy = (long long)(h * oy * 32768) + h * 32768;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      PlainSums sums;
      sums.Add(source.Pixel(x, y));
      long long ph = x * 65536LL - cx, pv = y * 65536LL - cy;
      for (int i = 0; i < 64; ++i) {
        // Each of the 64 steps shortens the distance to the centre by about length / 16384. Length
        // 30 leaves about 89 % of it at the end, length 300 about 31 %. The integer divisions
        // truncate after each step, so the order of operations is part of the expected bytes.
        ph = ph - (ph / 16) * length / 1024;
        pv = pv - length * (pv / 16) / 1024;
        const long long sx = (ph + cx + half) / 65536, sy = (pv + cy + half) / 65536;
        // Samples outside the picture are left out of the sum and of the count, so they do not
        // darken the border. The pixel itself was added first, so at least one sample is present.
        if (sx >= 0 && sx < w && sy >= 0 && sy < h) sums.Add(source.Pixel(int(sx), int(sy)));
      }
      FCWritePixel(image.GetBits(x, y), image.ColorBits(), sums.Result());
    }
  return image;
}

// `divisor` is the 181 of the fixed-point angle.
FCObjImage PlainRadial(const FCObjImage& source, int angle, double ox, double oy, double divisor = 181,
                       long long half = 32768) {
  FCObjImage image = source;
  const long long w = source.Width(), h = source.Height();
  const long long cx = (long long)(w * ox * 32768) + w * 32768, cy = (long long)(h * oy * 32768) + h * 32768;
  // The angle becomes radians in 16.16 fixed point and is split into 64 equal steps. For 5 degrees
  // with 181 it is 5687, and 5687 / 64 = 88; with 180 the step would be 89.
  const long long a = (long long)(angle * M_PI * 65536 / divisor) / 64;
  // This holds the second-order term of a small rotation. Together with the shifts by 14 and 8
  // below it amounts to x × a² / 2 with a in radians, which keeps the points from spiralling
  // outwards as a purely linear step would.
  const long long q = (a * a) >> 11;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      PlainSums sums;
      sums.Add(source.Pixel(x, y));
      long long x1 = x * 65536LL - cx, y1 = y * 65536LL - cy, x2 = x1, y2 = y1;
      // Two points start at the pixel and turn in opposite directions, so the arc reaches the
      // given angle on both sides. With the pixel itself a sum holds at most 1 + 2 × 64 = 129
      // samples.
      for (int i = 0; i < 64; ++i) {
        const long long nx1 = x1 - (((y1 >> 8) * a) >> 8) - (((x1 >> 14) * q) >> 8);
        const long long ny1 = y1 + (((x1 >> 8) * a) >> 8) - (((y1 >> 14) * q) >> 8);
        const long long nx2 = x2 - (((y2 >> 8) * -a) >> 8) - (((x2 >> 14) * q) >> 8);
        const long long ny2 = y2 + (((x2 >> 8) * -a) >> 8) - (((y2 >> 14) * q) >> 8);
        // Both coordinates are assigned only after all four new values are computed, since ny1
        // still needs the old x1 and ny2 the old x2.
        x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
        for (auto [px, py] : {std::pair{x1, y1}, {x2, y2}}) {
          const long long sx = (px + cx + half) / 65536, sy = (py + cy + half) / 65536;
          if (sx >= 0 && sx < w && sy >= 0 && sy < h) sums.Add(source.Pixel(int(sx), int(sy)));
        }
      }
      FCWritePixel(image.GetBits(x, y), image.ColorBits(), sums.Result());
    }
  return image;
}

FCObjImage PlainMotion(const FCObjImage& source, int angle, int distance) {
  // The end point is truncated to whole pixels: 45 degrees over 10 gives (7, 7), and -110 degrees
  // over 4 gives (-1, -3). The signs are taken into stepX and stepY before the lengths are made
  // positive.
  int dx = int(std::cos(angle * M_PI / 180) * distance), dy = int(std::sin(angle * M_PI / 180) * distance);
  const int stepX = dx > 0 ? 1 : dx < 0 ? -1 : 0, stepY = dy > 0 ? 1 : dy < 0 ? -1 : 0;
  dx = std::abs(dx);
  dy = std::abs(dy);
  const bool steep = dy > dx;
  // After the swap dx is the longer side, so the line advances one pixel along the long axis per
  // sample whatever the direction. The steep flag then decides whether that axis is px or py.
  if (steep) std::swap(dx, dy);
  const int minor2 = 2 * dy, error0 = minor2 - dx, major2 = 2 * dx;
  FCObjImage image = source;
  const int w = source.Width(), h = source.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      PlainSums sums;
      int px = x, py = y, error = error0;
      // For (-1, -3) the long side is 3, minor2 is 2 and the error starts at -1. After the first
      // long step it is 1, so the second round makes the one short step and drops it to -5. Four
      // samples are taken: the pixel and three more, one row further up each time.
      while (sums.n < distance) {
        sums.Add(source.Pixel(px, py));
        // If both lengths truncate to 0, as for distance 1 at 45 degrees, major2 is 0 and
        // subtracting it would never end this loop. The condition leaves the path standing on the
        // pixel instead.
        while (error >= 0 && major2 != 0) {
          (steep ? px : py) += steep ? stepX : stepY;
          error -= major2;
        }
        (steep ? py : px) += steep ? stepY : stepX;
        error += minor2;
        // The check follows the step, so the starting pixel is counted before the path can leave
        // the picture.
        if (px < 0 || px >= w || py < 0 || py >= h) break;
      }
      FCWritePixel(image.GetBits(x, y), image.ColorBits(), sums.Result());
    }
  return image;
}

// A picture whose pixels all differ; at 32 bits its alphas vary too (a few transparent).
FCObjImage Varied(int w, int h, int bpp, unsigned seed) {
  FCObjImage image = Random(w, h, bpp, seed);
  if (bpp == 32) {
    // At 32 bits this second fill replaces the pattern with one whose alpha bytes vary too. The
    // pixel at (1, 1) is then made fully transparent with colour bytes of its own, which must not
    // leak into any average; the picture has to be at least 2 × 2 for that.
    Fill(image, seed * 7 + 1, false);
    FCWritePixel(image.GetBits(1, 1), 32, FCPixel{9, 8, 7, 0});
  }
  return image;
}

// Gives the failure message its position and both pixels as blue, green, red, alpha. It walks a's
// size only, so the pictures must have equal dimensions; the callers pass ones of the same source.
std::string FirstDifference(const FCObjImage& a, const FCObjImage& b) {
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) {
        const FCPixel p = a.Pixel(x, y), q = b.Pixel(x, y);
        return QStringLiteral("(%1,%2): %3 %4 %5 %6 vs %7 %8 %9 %10")
            .arg(x).arg(y).arg(p.b).arg(p.g).arg(p.r).arg(p.a).arg(q.b).arg(q.g).arg(q.r).arg(q.a)
            .toStdString();
      }
  return "same";
}

TEST(FCEffects, GaussianOfOneBrightPixelByHand) {
  // radius 0.5 keeps 3 taps: 0.10651, 0.78699, 0.10651
  FCObjImage image = Uniform(7, 5, 24, FCPixel{0, 0, 0, 255});
  // One lit pixel on black turns the result into the kernel itself. The pixel lies at least two
  // away from each border, so the edge mode plays no part.
  FCWritePixel(image.GetBits(3, 2), 24, FCPixel{200, 100, 0, 255});
  Apply(image, FCEffectBlur_Gauss(1, 1, 0.5));
  // columns: 200 × 0.78699 = 157.4 → 157, 200 × 0.10651 = 21.3 → 21; then rows
  EXPECT_EQ(image.Pixel(3, 2).b, 124);  // 157 × 0.78699 = 123.56
  EXPECT_EQ(image.Pixel(2, 2).b, 17);   // 157 × 0.10651 = 16.72
  EXPECT_EQ(image.Pixel(2, 1).b, 2);    // 21 × 0.10651 = 2.24
  EXPECT_EQ(image.Pixel(3, 1).b, 17);   // 21 × 0.78699 = 16.53
  // Two columns from the lit pixel is beyond the single tap on each side, so nothing may arrive
  // here.
  EXPECT_EQ(image.Pixel(1, 2).b, 0);
  EXPECT_EQ(image.Pixel(3, 2).g, 62);   // 100 → 79 → 62.17
}

// An effect and its formula written out plainly.
struct FormulaCase {
  // The parameters appear twice in each entry, once in make and once in plain. Whoever changes one
  // must change the other, or the comparison fails for no fault of the effect.
  const char* name;
  std::function<std::unique_ptr<FCImageEffect>()> make;
  std::function<FCObjImage(const FCObjImage&)> plain;
};

TEST(FCEffects, BlursMatchTheirFormulasOnSmallPictures) {
  const FormulaCase cases[] = {
      {"gauss 1.0", [] { return std::make_unique<FCEffectBlur_Gauss>(1, 1, 1.0); },
       [](const FCObjImage& i) { return PlainGauss(i, 1, 1, 1.0); }},
      {"gauss 0.8 transparent edges", [] { return std::make_unique<FCEffectBlur_Gauss>(0, 1, 0.8); },
       [](const FCObjImage& i) { return PlainGauss(i, 0, 1, 0.8); }},
      {"gauss 1.5 alpha only", [] { return std::make_unique<FCEffectBlur_Gauss>(0, 2, 1.5); },
       [](const FCObjImage& i) { return PlainGauss(i, 0, 2, 1.5); }},
      {"zoom 30", [] { return std::make_unique<FCEffectBlur_Zoom>(30, 0.0, 0.0); },
       [](const FCObjImage& i) { return PlainZoom(i, 30, 0.0, 0.0); }},
      {"zoom 300 off centre", [] { return std::make_unique<FCEffectBlur_Zoom>(300, 0.5, -0.3); },
       [](const FCObjImage& i) { return PlainZoom(i, 300, 0.5, -0.3); }},
      {"radial 5", [] { return std::make_unique<FCEffectBlur_Radial>(5, 0.0, 0.0); },
       [](const FCObjImage& i) { return PlainRadial(i, 5, 0.0, 0.0); }},
      {"radial 120 off centre", [] { return std::make_unique<FCEffectBlur_Radial>(120, -0.4, 0.6); },
       [](const FCObjImage& i) { return PlainRadial(i, 120, -0.4, 0.6); }},
      {"motion 45", [] { return std::make_unique<FCEffectBlur_Motion>(45, 10); },
       [](const FCObjImage& i) { return PlainMotion(i, 45, 10); }},
      {"motion steep backwards", [] { return std::make_unique<FCEffectBlur_Motion>(-110, 4); },
       [](const FCObjImage& i) { return PlainMotion(i, -110, 4); }},
  };
  for (const FormulaCase& c : cases)
    for (int bpp : {24, 32})
      for (QSize size : {QSize(7, 5), QSize(13, 11)}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width()) + "@" + std::to_string(bpp));
        // The source mixes alphas at 32 bits, so the weighting by alpha is compared as well, not
        // just the sample positions.
        const FCObjImage source = Varied(size.width(), size.height(), bpp, 5);
        FCObjImage image = source;
        image.ApplyEffect(*c.make());
        const FCObjImage expected = c.plain(source);
        EXPECT_TRUE(SamePixels(image, expected)) << FirstDifference(image, expected);
        // the captcha's small zoom and angle reach other pixels only further out
        if (size.width() > 7 && !(bpp == 24 && std::string(c.name).find("alpha") != std::string::npos)) {
          // Guards against a comparison that passes because nothing moved. Zoom 30 shifts the
          // outermost column of a 13-pixel picture by 6.5 × 0.11 = 0.7 pixels, enough to round to
          // a neighbour, but at 7 pixels only 0.4. The alpha-only Gaussian changes nothing at 24
          // bits and is left out.
          EXPECT_FALSE(SamePixels(image, source));
        }
      }
}

// The cases above see the details: 180 in the angle, or samples cut instead of
// rounded, give other pictures.
TEST(FCEffects, BlurFormulaDetailsShowInSmallPictures) {
  const FCObjImage source = Varied(13, 11, 24, 5);
  FCObjImage radial = source;
  Apply(radial, FCEffectBlur_Radial(120, -0.4, 0.6));
  // With 180 the step per turn is 2144 instead of 2132. That small difference must still move some
  // sample to another pixel; a smaller source or a smaller angle may no longer show it.
  EXPECT_FALSE(SamePixels(radial, PlainRadial(source, 120, -0.4, 0.6, 180)));
  EXPECT_FALSE(SamePixels(radial, PlainRadial(source, 120, -0.4, 0.6, 181, 0)));
  FCObjImage zoom = source;
  Apply(zoom, FCEffectBlur_Zoom(30, 0.0, 0.0));
  EXPECT_FALSE(SamePixels(zoom, PlainZoom(source, 30, 0.0, 0.0, 0)));
  // a 45-degree motion over 3 pixels averages the pixel and the two below right of it
  FCObjImage motion = Uniform(4, 4, 24, FCPixel{0, 0, 0, 255});
  FCWritePixel(motion.GetBits(1, 1), 24, FCPixel{90, 60, 30, 255});
  Apply(motion, FCEffectBlur_Motion(45, 3));
  // The path from (0, 0) is (0, 0), (1, 1), (2, 2), and one lit pixel in three gives 90 / 3 = 30.
  // Pixel (2, 2) stays black because the path runs only forwards, down and to the right.
  EXPECT_EQ(motion.Pixel(0, 0), (FCPixel{30, 20, 10, 255}));
  EXPECT_EQ(motion.Pixel(1, 1), (FCPixel{30, 20, 10, 255}));
  EXPECT_EQ(motion.Pixel(2, 2), (FCPixel{0, 0, 0, 255}));
}

// White has intensity levels × 255 / 255 = levels: a bin of its own above the others,
// where it wins or loses by its own count.
TEST(FCEffects, OilPaintGivesWhiteItsOwnBin) {
  const FCPixel white{255, 255, 255, 255}, light{250, 250, 250, 255}, black{0, 0, 0, 255};
  struct Case {
    const char* name;
    int whites, lights;  // of the nine pixels; the rest black
    int expected;
  } const cases[] = {
      // 250 falls in bin 49 of 50 levels, white in bin 50
      {"white majority", 4, 2, 255},
      {"white alone against black", 5, 0, 255},
      {"a tie goes to the lower bin", 4, 4, 250},
      {"lights outnumber whites", 3, 4, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FCObjImage image = Uniform(3, 3, 24, black);
    // The pixels are laid row by row: whites, then lights, and the rest stays black. The order has
    // no effect, as the window of radius 1 around (1, 1) covers the whole 3 × 3 picture.
    int i = 0;
    for (int n = 0; n < c.whites; ++n, ++i) FCWritePixel(image.GetBits(i % 3, i / 3), 24, white);
    for (int n = 0; n < c.lights; ++n, ++i) FCWritePixel(image.GetBits(i % 3, i / 3), 24, light);
    Apply(image, FCEffectOilPaint(1, 50));
    EXPECT_EQ(image.Pixel(1, 1), (FCPixel{std::uint8_t(c.expected), std::uint8_t(c.expected),
                                          std::uint8_t(c.expected), 255}));
  }
  // at 255 levels every grey has its own bin, white too
  FCObjImage greys = Uniform(3, 1, 24, white);
  FCWritePixel(greys.GetBits(0, 0), 24, FCPixel{254, 254, 254, 255});
  Apply(greys, FCEffectOilPaint(1, 255));
  EXPECT_EQ(greys.Pixel(1, 0).g, 255);  // each clamped row of the window: 254 once, 255 twice
  EXPECT_EQ(greys.Pixel(0, 0).g, 254);  // 254 twice (clamped), 255 once
}

// The zoom and radial blurs only average pixels between the pixel and the centre (on
// its arc): a picture split into a black left and a grey right half keeps both halves
// far from the centre; around the centre, where a picture 40 pixels wide is set in, the
// result is that narrow picture's own.
// Deliberate: 16.16 products of a 70000-pixel-wide picture pass 32 bits; they are
// computed in 64.
TEST(FCEffects, ZoomAndRadialBlursOfWidePictures) {
  // Column 69999 times 65536 is about 4.6 × 10^9, more than 32 bits hold. Both widths are even and
  // the heights equal, so the narrow picture's centre column 20 falls on column 35000, the wide
  // one's centre, and the offsets from the centre agree.
  const int w = 70000, h = 24, narrowWidth = 40, left = w / 2 - narrowWidth / 2;
  const FCObjImage narrow = Varied(narrowWidth, h, 24, 8);
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which ? "radial" : "zoom");
    FCObjImage image = Uniform(w, h, 24, FCPixel{0, 0, 0, 255});
    for (int y = 0; y < h; ++y) {
      // The grey half is painted first and the narrow picture over it; the other way round its
      // right side would be lost.
      for (int x = w / 2 + 1; x < w; ++x) FCWritePixel(image.GetBits(x, y), 24, FCPixel{200, 200, 200, 255});
      for (int x = 0; x < narrowWidth; ++x) FCWritePixel(image.GetBits(left + x, y), 24, narrow.Pixel(x, y));
    }
    FCObjImage small = narrow;
    if (which == 0) {
      Apply(image, FCEffectBlur_Zoom(200, 0.0, 0.0));
      Apply(small, FCEffectBlur_Zoom(200, 0.0, 0.0));
    } else {
      Apply(image, FCEffectBlur_Radial(90, 0.0, 0.0));
      Apply(small, FCEffectBlur_Radial(90, 0.0, 0.0));
    }
    // Makes sure the blur alters the narrow picture at all, otherwise the comparison below would
    // prove nothing.
    EXPECT_FALSE(SamePixels(small, narrow));
    for (int x : {0, 100, w / 2 - 100, w / 2 + 100, w - 2, w - 1}) {
      // A zoom of 200 brings a sample 100 columns out to about 46 columns from the centre, still
      // outside the inset, which ends at 20. On the arcs, samples leave the 24 rows long before
      // they get near it.
      const int expected = x > w / 2 ? 200 : 0;
      EXPECT_EQ(image.Pixel(x, h / 2).g, expected) << x;
    }
    // the zoom's samples lie between pixel and centre; the arcs within 10 pixels of the
    // centre stay inside the narrow picture
    int compared = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < narrowWidth; ++x) {
        const double dx = x - narrowWidth / 2, dy = y - h / 2;
        if (which == 1 && dx * dx + dy * dy > 100) continue;
        ++compared;
        ASSERT_EQ(image.Pixel(left + x, y), small.Pixel(x, y)) << x << "," << y;
      }
    // The zoom compares all 40 × 24 = 960 pixels, the radial blur the 317 within 10 pixels of the
    // centre. The count keeps a wrong skip condition from emptying the test.
    EXPECT_GT(compared, 300);
  }
}

// An opaque picture takes a shortcut (plain sums weighted once); one pixel below alpha
// 255 in a corner forces the weighted sums, and far from that corner both agree.
TEST(FCEffects, CentredBlursGiveTheSameSumsWithAndWithoutTransparency) {
  for (int which = 0; which < 2; ++which) {
    FCObjImage opaque = Random(40, 30, 32, 21);
    FCObjImage mixed = opaque;
    // Only the corner's alpha byte changes; its colours stay. Both pictures are otherwise
    // identical.
    mixed.GetBits(0, 0)[3] = 100;
    for (FCObjImage* image : {&opaque, &mixed}) {
      if (which == 0)
        Apply(*image, FCEffectBlur_Zoom(60, 0.0, 0.0));
      else
        Apply(*image, FCEffectBlur_Radial(20, 0.0, 0.0));
    }
    // This is the quarter diagonally opposite the changed corner. Zoom samples run from a pixel
    // towards the centre (20, 15) and stay in that quarter, and arcs of 20 degrees do not come
    // near (0, 0), so the sums must be equal.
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
  // Centre column 10 puts pixel 11 at u = 1 for the first of the 17 samples, whose offset is 0.
  // Its huge positive tangent leads to the white column 19. The other samples have u between 1 and
  // 2, where the tangent is negative, and land on black, so one white in 17 remains: 15.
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
    // The factory must return an effect for each code even if the picture will be refused, since
    // the refusal happens when the effect is applied. Only codes outside 1 to 25 give null.
    ASSERT_TRUE(effect) << code;
    grey.ApplyEffect(*effect);
    EXPECT_TRUE(SamePixels(grey, before)) << code;
    FCObjImage empty;
    // The size 0 × 0 must not trouble the factory, and no effect may turn an empty picture into a
    // valid one, not even the shadow, which enlarges its picture.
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
  // A grid of 0 has no cells to repeat, so it has to be refused.
  Apply(grid, FCEffect3DGrid(0, 100));
  EXPECT_TRUE(SamePixels(grid, gridBefore));
}

// The outputs of every effect, and of the oil paint and tile reflection at the ends of
// their parameters, recorded as checksums: a faster loop must give the same bytes.
std::uint64_t Checksum(const FCObjImage& image) {
  // Each byte is xored in and the product wraps modulo 2^64, so position matters as well as value.
  // The start value, the multiplier and the byte order are built into the recorded table: changing
  // any of them invalidates all its entries.
  std::uint64_t h = 1469598103934665603u;
  auto mix = [&h](std::uint8_t byte) { h = (h ^ byte) * 1099511628211u; };
  // Size and depth go in first, so a picture with the same bytes in another shape gets another
  // sum. Only the low byte of each is used, which suffices for the small pictures of this test.
  for (int v : {image.Width(), image.Height(), image.ColorBits()}) mix(std::uint8_t(v));
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width() * image.ColorBits() / 8; ++x) mix(image.GetBits(y)[x]);
  return h;
}

TEST(FCEffects, OutputsKeepTheirChecksums) {
  // tiny, odd-sized, opaque and with varied alpha (a transparent pixel at (1, 1))
  const FCObjImage pictures[] = {Random(1, 1, 24, 1), Random(2, 1, 32, 2), Varied(3, 2, 32, 3),
                                 Random(37, 23, 24, 4), Varied(41, 29, 32, 5)};
  struct Case {
    const char* name;
    std::function<std::unique_ptr<FCImageEffect>(const FCObjImage&)> make;
    std::uint64_t sums[5];
  };
  // The inner lambda copies c, because it is called after this function has returned. The factory
  // needs the size of the picture at hand, hence the image parameter, which oil and tile ignore.
  auto code = [](int c) {
    return [c](const FCObjImage& i) { return MakeKvImageEffect(c, i.Width(), i.Height()); };
  };
  auto oil = [](int radius, int levels) {
    return [=](const FCObjImage&) { return std::make_unique<FCEffectOilPaint>(radius, levels); };
  };
  auto tile = [](int squares, int curvature, int angle) {
    return [=](const FCObjImage&) { return std::make_unique<FCEffectTileReflection>(squares, curvature, angle); };
  };
  // The five sums follow the order of the pictures array. A flip cannot change a picture of one
  // row, so its first two sums are those of the untouched pictures and show which other entries
  // left them alone. Oil -2/300 has the same sums as oil 0/50: both paint each pixel from itself
  // alone.
  const Case cases[] = {
      {"invert", code(1),
       {0x73a8b11ac6c7abb3u, 0x096bf3b4ad061597u, 0x26f419172f585c6bu, 0x0556d72cd4343054u, 0x0c0652cbe105cb9du}},
      {"grayscale", code(2),
       {0x295ab017c6d5d0ecu, 0xb252a4468f5fdb3fu, 0x5c2b17245d362e96u, 0xc2a35db3315367c9u, 0xb63d36371b58f2d4u}},
      {"threshold", code(3),
       {0xbcd40018acca03deu, 0xb841a8d9491a1e4fu, 0xfee46d11928a841du, 0x40472b7c0903a355u, 0x552891cf00652a84u}},
      {"flip", code(4),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xca23cd3acea84967u, 0x8bfb68aadef54749u, 0x574cf69b897a2880u}},
      {"emboss", code(5),
       {0x3abba618f2f5a86du, 0x98b17234aa05745au, 0x2d562cad047d2413u, 0x7e29683d8b86a9b1u, 0x68b145493624912eu}},
      {"splash", code(6),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0x66d6b553c04d9501u, 0x546ba4cbc56ac3bfu, 0x5edb54d22b980ba0u}},
      {"mosaic", code(7),
       {0xdaec39194ee6a898u, 0x13bab70e3b88923au, 0x465911ed52e36522u, 0x8ad0eb818796b615u, 0x2343c3cf8508d8cdu}},
      {"oil 3/50", code(8),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xa4f428d2aaa2af76u, 0x3697bf5dc37eacdau, 0x00e1edbcb7eda3d2u}},
      {"grid", code(9),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xf5c126bdefbfaf43u, 0x5d3119ecd820bd1au, 0x143f0f8ad82a642bu}},
      {"bulge", code(10),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xddf3702aac31f12cu, 0x93f8ca2f4bfd4944u, 0x6e04cd90cb0d3228u}},
      {"radial gradient", code(11),
       {0x912be71b68662760u, 0xf601dbfd01f7db2eu, 0xd55b03b34e79fb05u, 0xb30971eab0b5bd7cu, 0x345d629cb297015bu}},
      {"gamma", code(12),
       {0x4c973e17daf6b5d2u, 0x9ada475a9b39b292u, 0xdfcd46ac0c87366au, 0xeb9180a666fd1d6bu, 0xb02e113d068301cdu}},
      {"quarter turn", code(13),
       {0xdaec39194ee6a898u, 0xe0c54fed3a768889u, 0xfe8c0e1b0d795be9u, 0xeb0f4bb5951d28cdu, 0xafc0231543ccb59cu}},
      {"ribbon", code(14),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0x9a41521d134f0747u, 0x26931bb034a8d3f4u, 0x03a37d8d48de7dc6u}},
      {"halftone", code(15),
       {0xbcd40018acca03deu, 0xb841a8d9491a1e4fu, 0xd10eeadc188e142du, 0xca9acba416196b67u, 0xb51e0b90f68d7415u}},
      {"lens flare", code(16),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0x3ffff9f15145657fu, 0xef5f51d727c2ec3bu, 0xfae0a09c8453b7bdu}},
      {"hue", code(17),
       {0x5055b9190068c278u, 0x66a98438cc652fe6u, 0x6f8bd6361dea690du, 0x6cc5ef426121bf20u, 0x7a4fd2fb96bc1754u}},
      {"gauss", code(18),
       {0xdaec39194ee6a898u, 0x71aadf5f6665172fu, 0xb75d395d54f1f4aau, 0x1a00f3e049630c19u, 0x675b0d3359dc1360u}},
      {"zoom", code(19),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xac694940566930e8u, 0x71b186fced6a47a9u, 0xe4c8a6527ca67918u}},
      {"radial blur", code(20),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xac694940566930e8u, 0xce1133c043011c2au, 0xad31a73d09bc9191u}},
      {"motion", code(21),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0x3885bc98969cc786u, 0x20b160f2ec1ed0bbu, 0x4d6714b4bcdc9dd3u}},
      {"shadow", code(22),
       {0xdaec39194ee6a898u, 0xa437849ff7f420ffu, 0x9ddbfc95d6bff097u, 0xa0860248e3e7b019u, 0x031103cccc60f6fbu}},
      {"colour tone", code(23),
       {0xf5979d17a9931517u, 0x3d77c661acf8c538u, 0xc07d12f6f299971fu, 0xbf28306eca3808f5u, 0xf880b97458e75c68u}},
      {"soft glow", code(24),
       {0x28f4a417c67f0956u, 0xa6c25e36dd9d1185u, 0xd2b253dcebce8c44u, 0xfaae0407e64dca3eu, 0xac29c46949fc38c7u}},
      {"tile 20/8/45", code(25),
       {0xdaec39194ee6a898u, 0x781bcf8db7f88052u, 0x1b872056000546d4u, 0xb876bc976ff39b62u, 0x86c2e19461df90e7u}},
      {"oil 0/50", oil(0, 50),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0x3ffff9f15145657fu, 0xa0860248e3e7b019u, 0x212cde633b4976a0u}},
      {"oil 1/3", oil(1, 3),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0x192e73d4cef34a35u, 0xa2bc9636e2e99608u, 0xe32810465c20d969u}},
      {"oil 1/255", oil(1, 255),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xd45d8aa97de22365u, 0xab9f62e9c375ceccu, 0xf4f08db2d24ee80au}},
      {"oil 2/254", oil(2, 254),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xa4f428d2aaa2af76u, 0x71354df57db13268u, 0x0bc88c73e86d4939u}},
      {"oil 7/255", oil(7, 255),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xa4f428d2aaa2af76u, 0xa9851c2c216b7e18u, 0x15bbd72c3993954du}},
      {"oil -2/300", oil(-2, 300),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0x3ffff9f15145657fu, 0xa0860248e3e7b019u, 0x212cde633b4976a0u}},
      {"oil 30/100", oil(30, 100),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xa4f428d2aaa2af76u, 0xdee2d4d35516ed36u, 0x31df5f3e64ab5344u}},
      {"oil 4/2", oil(4, 2),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0xee27aa26e94b17d2u, 0x33e79e0e4faf4a4fu, 0xfce0ce1ca73f7663u}},
      {"tile 2/20/0", tile(2, 20, 0),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0x29df9abb5c8d7201u, 0x7d4d73865e46dbecu, 0xf1c732846eaa1b03u}},
      {"tile 2/-20/-45", tile(2, -20, -45),
       {0xdaec39194ee6a898u, 0xd482c4619ea14a6du, 0xa16cedafe5ac2130u, 0x6f4f8b8dd7349fc5u, 0x6c50d49d2fa8872au}},
      {"tile 200/1/10", tile(200, 1, 10),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0x31d2a6a8676296e7u, 0x096326410b60517au, 0x40a9ed0b701ee933u}},
      {"tile 5/0/-90", tile(5, 0, -90),
       {0xdaec39194ee6a898u, 0xd52654b63086bca4u, 0x80725e62edef50ebu, 0x0e3989e6425d64d8u, 0x2dd8d9db50c86cd2u}},
      {"tile 7/-3/30", tile(7, -3, 30),
       {0xdaec39194ee6a898u, 0x781bcf8db7f88052u, 0x955600aefddbca91u, 0x2aa76012204ec6c4u, 0xe53646316c211327u}},
      {"tile 20/8/0", tile(20, 8, 0),
       {0xdaec39194ee6a898u, 0x5256e75e9542f753u, 0x4d51048f5be993c1u, 0x56fdc184205a5856u, 0xa11a8c48ef0b5bc0u}},
      {"tile 3/20/90", tile(3, 20, 90),
       {0xdaec39194ee6a898u, 0xe486f8e12fb8b276u, 0x45cdffb14e0a184eu, 0xad9a2e1fb50de61du, 0xba09f6e16c4535e2u}},
      {"tile 250/-25/45", tile(250, -25, 45),
       {0xdaec39194ee6a898u, 0xe486f8e12fb8b276u, 0xa35f206c14b2e75bu, 0x82c314565515bf34u, 0x78b931de6738ed99u}},
      {"tile 13/5/-1", tile(13, 5, -1),
       {0xdaec39194ee6a898u, 0xb2dc2890647c7513u, 0xfc16f1dad662adc8u, 0xb7291b9153f9da85u, 0x7c1c12ad2effc9f2u}},
  };
  for (const Case& c : cases) {
    std::string actual;
    bool changed = false;
    for (std::size_t k = 0; k < std::size(pictures); ++k) {
      FCObjImage image = pictures[k];
      // The shared generator is reset before each picture. Without this an effect that draws from
      // it would depend on the cases that ran earlier, and filtering or reordering the table would
      // change its sums.
      KvImageRandom().Seed(7);
      image.ApplyEffect(*c.make(image));
      const std::uint64_t sum = Checksum(image);
      actual += QStringLiteral(" 0x%1u,").arg(sum, 16, 16, QChar('0')).toStdString();
      EXPECT_EQ(sum, c.sums[k]) << c.name << ", picture " << k;
      // The flag covers the whole row, since the printed replacement lists all five sums,
      // including those that still match.
      changed = changed || sum != c.sums[k];
    }
    // the row as it now reads, for an effect changed on purpose
    if (changed) std::printf("{\"%s\", ..., {%s}},\n", c.name, actual.c_str());
  }
}

// The oil paint and the tile reflection written out plainly, pixel by pixel: every window
// gathered afresh, every tangent computed.
FCObjImage PlainOilPaint(const FCObjImage& source, int radius, int levels) {
  // The radius must be 0 or more here: the window then holds at least the pixel itself and the
  // fullest bin is never empty, so the divisions by count[best] have a divisor.
  levels = std::clamp(levels, 3, 255);
  const int w = source.Width(), h = source.Height();
  auto bin = [&](int x, int y) {
    const FCPixel p = source.Pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
    // Luminance is at most 255, so the bin number is at most levels, which the clamp limits to
    // 255; 256 bins are therefore enough. With 50 levels a luminance of 250 gives 12500 / 255 =
    // 49.
    return levels * ((59 * p.g + 30 * p.r + 11 * p.b) / 100) / 255;
  };
  FCObjImage image = source;
  std::vector<int> count(256), b(256), g(256), r(256);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      for (std::vector<int>* bins : {&count, &b, &g, &r}) std::fill(bins->begin(), bins->end(), 0);
      // The window has (2 × radius + 1)² places, and clamped coordinates repeat border pixels, so
      // near a border these are counted several times.
      for (int sy = y - radius; sy <= y + radius; ++sy)
        for (int sx = x - radius; sx <= x + radius; ++sx) {
          const int i = bin(sx, sy);
          const FCPixel p = source.Pixel(std::clamp(sx, 0, w - 1), std::clamp(sy, 0, h - 1));
          ++count[i], b[i] += p.b, g[i] += p.g, r[i] += p.r;
        }
      const int best = int(std::max_element(count.begin(), count.end()) - count.begin());  // the first of a tie
      std::uint8_t* out = image.GetBits(x, y);
      // The result is the average colour of the fullest bin only. The alpha byte is not written
      // and stays that of the source, of which image is a copy.
      out[0] = std::uint8_t(b[best] / count[best]);
      out[1] = std::uint8_t(g[best] / count[best]);
      out[2] = std::uint8_t(r[best] / count[best]);
    }
  return image;
}

FCObjImage PlainTileReflection(const FCObjImage& source, int squares, int curvature, int angle) {
  squares = std::clamp(squares, 2, 200);
  curvature = std::clamp(curvature, -20, 20);
  // Curvature 0 would make bend 0 and the tiles disappear, so it counts as 1.
  if (curvature == 0) curvature = 1;
  const double c = std::clamp(angle, -45, 45) * M_PI / 180.0, sin = std::sin(c), cos = std::cos(c);
  // Bend grows with the square of the curvature and keeps its sign: 8 gives 6.4, -3 gives -0.9. As
  // the tangent repeats after π, scale makes the pattern repeat every `squares` pixels.
  const double scale = M_PI / squares, bend = curvature * curvature / 10.0 * (curvature < 0 ? -1.0 : 1.0);
  const int w = source.Width(), h = source.Height();
  const double hw = w / 2.0, hh = h / 2.0;
  // The limits are tested on the double, and only a value inside the picture is converted to int.
  // Tangents near a pole give numbers far beyond the range of int, where the conversion would be
  // undefined.
  auto index = [](double v, int size) { return v > 0.0 ? v >= size - 1 ? size - 1 : int(v) : 0; };
  FCObjImage image = source;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum[4] = {};
      for (int i = 0; i < 17; ++i) {
        // The 17 sample points lie within one pixel: tv climbs evenly while tu runs through the
        // range four times, which spreads them over the area.
        const double q = 4.0 * i / 17.0, tu = q - std::floor(q), tv = i / 17.0;
        const double hx = x - hw + (cos * tu + sin * tv), hy = y - hh - (cos * tv - sin * tu);
        // The point is turned into the axes of the tiles, bent there along each axis on its own,
        // and turned back when the source pixel is picked.
        const double u = cos * hx + sin * hy, v = cos * hy - sin * hx;
        const double u2 = u + bend * std::tan(u * scale), v2 = v + bend * std::tan(v * scale);
        const FCPixel p = source.Pixel(index(hw + cos * u2 - sin * v2, w), index(hh + sin * u2 + cos * v2, h));
        sum[0] += p.b, sum[1] += p.g, sum[2] += p.r, sum[3] += p.a;
      }
      // Here the four channels are averaged plainly and truncated, without weighting by alpha as
      // PlainSums does, so the colour bytes of transparent pixels count in full.
      FCWritePixel(image.GetBits(x, y), image.ColorBits(),
                   FCPixel{std::uint8_t(sum[0] / 17), std::uint8_t(sum[1] / 17), std::uint8_t(sum[2] / 17),
                           std::uint8_t(sum[3] / 17)});
    }
  return image;
}

// Pictures large enough that a window slides a long way and a tangent's argument comes
// back many times along a line of pixels.
TEST(FCEffects, OilPaintAndTileReflectionMatchTheirFormulas) {
  const FormulaCase cases[] = {
      {"oil 3/50", [] { return std::make_unique<FCEffectOilPaint>(3, 50); },
       [](const FCObjImage& i) { return PlainOilPaint(i, 3, 50); }},
      {"oil 0/3", [] { return std::make_unique<FCEffectOilPaint>(0, 3); },
       [](const FCObjImage& i) { return PlainOilPaint(i, 0, 3); }},
      {"oil 1/3", [] { return std::make_unique<FCEffectOilPaint>(1, 3); },
       [](const FCObjImage& i) { return PlainOilPaint(i, 1, 3); }},
      {"oil 6/255", [] { return std::make_unique<FCEffectOilPaint>(6, 255); },
       [](const FCObjImage& i) { return PlainOilPaint(i, 6, 255); }},
      {"tile 20/8/45", [] { return std::make_unique<FCEffectTileReflection>(20, 8, 45); },
       [](const FCObjImage& i) { return PlainTileReflection(i, 20, 8, 45); }},
      {"tile 7/-3/-45", [] { return std::make_unique<FCEffectTileReflection>(7, -3, -45); },
       [](const FCObjImage& i) { return PlainTileReflection(i, 7, -3, -45); }},
      {"tile 2/20/0", [] { return std::make_unique<FCEffectTileReflection>(2, 20, 0); },
       [](const FCObjImage& i) { return PlainTileReflection(i, 2, 20, 0); }},
      {"tile 13/5/30", [] { return std::make_unique<FCEffectTileReflection>(13, 5, 30); },
       [](const FCObjImage& i) { return PlainTileReflection(i, 13, 5, 30); }},
  };
  for (const FormulaCase& c : cases)
    for (int bpp : {24, 32}) {
      SCOPED_TRACE(std::string(c.name) + " @" + std::to_string(bpp));
      // One source is wider than high and the other higher than wide, so an exchange of the two
      // axes would show. At 24 bits a row has 91 × 3 = 273 bytes, not a multiple of four.
      const FCObjImage source = Varied(bpp == 24 ? 91 : 53, bpp == 24 ? 37 : 67, bpp, 11);
      FCObjImage image = source;
      image.ApplyEffect(*c.make());
      const FCObjImage expected = c.plain(source);
      EXPECT_TRUE(SamePixels(image, expected)) << FirstDifference(image, expected);
    }
}

// Every effect at the sizes where off-by-one reads show (run under the sanitizers);
// from an opaque picture every effect but the distortions keeps alpha 255. One case per
// depth, so the two run side by side.
class EveryEffect : public ::testing::TestWithParam<int> {};

TEST_P(EveryEffect, OnTinyAndFullHdPictures) {
  const int bpp = GetParam();
  for (QSize size : {QSize(1, 1), QSize(2, 1), QSize(3, 2), QSize(1920, 1080)})
    for (int code = 1; code <= 25; ++code) {
      // The code doubles as the seed, so a failure can be repeated from the code, size and depth
      // alone.
      FCObjImage image = Random(size.width(), size.height(), bpp, unsigned(code));
      auto effect = MakeKvImageEffect(code, size.width(), size.height());
      image.ApplyEffect(*effect);
      // This includes the refusals, such as the shadow at 24 bits or the bulge on one pixel: the
      // picture must remain valid after them as well.
      ASSERT_TRUE(image.IsValid()) << code;
      // Codes 10 and 14 are the bulge and the ribbon, and 22 is the shadow, which surrounds the
      // picture with transparent pixels. At 24 bits no alpha is stored, so there is nothing to
      // check.
      if (bpp == 32 && code != 10 && code != 14 && code != 22) {
        bool opaque = true;
        for (int y = 0; y < image.Height() && opaque; ++y)
          for (int x = 0; x < image.Width() && opaque; ++x) opaque = image.Pixel(x, y).a == 255;
        EXPECT_TRUE(opaque) << "code " << code << " " << size.width() << "x" << size.height();
      }
    }
}

// The parameter is the bit depth that GetParam returns. A further depth would have to be one the
// effects accept, since refused pictures would pass without testing anything.
INSTANTIATE_TEST_SUITE_P(FCEffects, EveryEffect, ::testing::Values(24, 32));

}  // namespace fceffects_test
