/*
 * Recolours pixels in place, writing the blue, green and red bytes and leaving the fourth byte
 * alone. The per-pixel methods need only the pixel's own bytes, its coordinates and values worked
 * out beforehand, so none of them takes a backup of the image. Those values come from
 * constructors, except for the tone curves and the lens flare, whose Prepare must run before their
 * first FilterPixel. Hue and saturation work goes through FCRgbToHls and back through FCHlsToRgb,
 * while the grey-based effects start from FCLuminance.
 */
#include "shell/login/kv_fceffects_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv_fceffects_colour_impl {

// glows 1..4 and the ring: radius factor of the width, red, green, blue
struct Light {
  double factor;
  int r, g, b;
};
// The row index matters: FilterPixel fades rows 0 to 2 with a square, row 3 linearly, and draws
// row 4 as a ring. In an image 800 wide, row 0 has a radius of 30 pixels.
constexpr Light Lights[5] = {{0.0375, 239, 239, 239},
                             {0.078125, 245, 245, 245},
                             {0.1796875, 255, 38, 43},
                             {0.3359375, 69, 59, 64},
                             {0.084375, 80, 15, 4}};

// position runs along the line through the light and the image centre: 0 is the centre, 1 the
// light's mirror point, -1 the light itself, and below -1 lies beyond it. type picks the fall-off
// in FilterPixel.
struct FlareRow {
  int r, g, b;
  double radius, position;
  int type;
};
// The number of rows must match ElementCount, which bounds the loop in Prepare.
constexpr FlareRow Flares[19] = {
    {0, 14, 113, 0.027, 0.6699, 1},   {90, 181, 142, 0.01, 0.2692, 1}, {56, 140, 106, 0.005, -0.0112, 1},
    {9, 29, 19, 0.031, 0.649, 2},     {24, 14, 0, 0.015, 0.4696, 2},   {24, 14, 0, 0.037, 0.4087, 2},
    {42, 19, 0, 0.022, -0.2003, 2},   {0, 9, 17, 0.025, -0.4103, 2},   {0, 4, 10, 0.058, -0.4503, 2},
    {5, 5, 14, 0.017, -0.5112, 2},    {9, 4, 0, 0.2, -1.496, 2},       {9, 4, 0, 0.5, -1.496, 2},
    {34, 19, 0, 0.075, 0.4487, 3},    {14, 26, 0, 0.1, 1.0, 3},        {10, 25, 13, 0.039, -1.301, 3},
    {9, 0, 17, 0.19, 1.309, 4},       {9, 16, 5, 0.195, 1.309, 4},     {17, 4, 0, 0.2, 1.309, 4},
    {17, 4, 0, 0.038, -1.301, 4}};

// Holds each of 0..63 once, so the number of white cells in an 8 by 8 block grows evenly with the
// grey level.
constexpr int Bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                             {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                             {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                             {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// Moves each colour towards 255 by strength a in the light's colour.
void Brighten(std::uint8_t* p, double a, double r, double g, double b) {
  // a ring's outer fall-off goes negative: keep every byte in 0..255
  auto move = [a](std::uint8_t& c, double k) { c = std::uint8_t(std::clamp(int(c + (255 - c) * a * k), 0, 255)); };
  move(p[2], r);
  move(p[1], g);
  move(p[0], b);
}

// One colour channel at hue position t, in sixths of a turn: it rises from p to q, stays at q for
// two sixths, falls back, then stays at p. Callers pass -2..8, so a single wrap is enough.
double Channel(double p, double q, double t) {
  if (t > 6.0) t -= 6.0;
  if (t < 0.0) t += 6.0;
  if (t < 1.0) return p + (q - p) * t;
  if (t < 3.0) return q;
  if (t < 4.0) return p + (q - p) * (4.0 - t);
  return p;
}

}  // namespace kv_fceffects_colour_impl

using namespace kv_fceffects_colour_impl;

FCHls FCRgbToHls(int r, int g, int b) {
  const int mx = std::max({r, g, b});
  const int mn = std::min({r, g, b});
  FCHls out;
  out.l = (mx + mn) / 2.0 / 255.0;
  // A grey has no hue; returning with h and s at 0 also avoids dividing by d = 0 below.
  if (mx == mn) return out;
  const double hi = mx / 255.0, lo = mn / 255.0, d = hi - lo;
  out.s = out.l < 0.5 ? d / (hi + lo) : d / (2.0 - hi - lo);
  if (mx == r)
    out.h = (g - b) / 255.0 / d;
  else if (mx == g)
    out.h = (b - r) / 255.0 / d + 2.0;
  else
    out.h = (r - g) / 255.0 / d + 4.0;
  out.h /= 6.0;
  // Reds that lean to blue come out negative: (255, 0, 128) gives about -0.084, which becomes
  // 0.916.
  if (out.h < 0.0) out.h += 1.0;
  return out;
}

void FCHlsToRgb(const FCHls& c, std::uint8_t* pixel) {
  if (c.s == 0.0) {
    pixel[0] = pixel[1] = pixel[2] = std::uint8_t(FCRound(c.l * 255.0));
    return;
  }
  // q is the highest channel and p the lowest; l = 0.5 with s = 1 gives 1 and 0.
  const double q = c.l > 0.5 ? c.l + c.s - c.l * c.s : c.l * (c.s + 1.0);
  const double p = 2.0 * c.l - q;
  // Red and blue read the same curve a third of a turn, two sixths, to either side of green.
  pixel[2] = std::uint8_t(FCRound(Channel(p, q, 6.0 * c.h + 2.0) * 255.0));
  pixel[1] = std::uint8_t(FCRound(Channel(p, q, 6.0 * c.h) * 255.0));
  pixel[0] = std::uint8_t(FCRound(Channel(p, q, 6.0 * c.h - 2.0) * 255.0));
}

// ---- tone curves

void FCEffectLUT::Prepare(FCObjImage& image) {
  // Runs the virtual MapValue 256 times here instead of three times for every pixel.
  for (int i = 0; i < 256; ++i) FTable[std::size_t(i)] = MapValue(i);
}

void FCEffectLUT::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  for (int i = 0; i < 3; ++i) pixel[i] = std::uint8_t(FTable[pixel[i]] & 0xFF);
}

// 100 leaves values as they are and 200 gives the exponent 0.5. The floor of 1 prevents a division
// by zero and caps the exponent at 100, where 255 to that power still fits a double.
FCEffectGamma::FCEffectGamma(int gamma) : FExponent(1.0 / (std::max(gamma, 1) / 100.0)) {}

int FCEffectGamma::MapValue(int value) const {
  // The divisor scales the curve so that 255 maps to itself. With exponent 0.5, 64 gives 8 /
  // 0.0626, which rounds to 128.
  return FCRound(std::pow(value, FExponent) / (std::pow(255.0, FExponent) / 255.0));
}

FCEffectBrightnessContrast::FCEffectBrightnessContrast(int brightness, int contrast)
    : FBrightness(std::clamp(brightness, -100, 100)), FContrast(std::clamp(contrast, -100, 100)) {}

int FCEffectBrightnessContrast::MapValue(int value) const {
  // Contrast stretches the distance from 128, then brightness shifts the result: 168 with contrast
  // 50 and brightness 10 gives 60 + 138 = 198. Contrast -100 flattens everything to 128 plus
  // brightness.
  const double v = (value - 128) * (FContrast + 100) / 100.0 + (FBrightness + 128) + 0.5;
  return std::clamp(int(v), 0, 255);
}

// ---- grey, threshold, halftone

void FCEffectGrayscale::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  pixel[0] = pixel[1] = pixel[2] = std::uint8_t(FCLuminance(pixel));
}

FCEffectThreshold::FCEffectThreshold(int level) : FLevel(std::clamp(level, 0, 255)) {}

void FCEffectThreshold::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  // The comparison is strict, so level 255 turns every pixel black.
  pixel[0] = pixel[1] = pixel[2] = (FCLuminance(pixel) & 0xFF) > FLevel ? 255 : 0;
}

int FCEffectHalftoneM3::Matrix(int row, int column) {
  // The mask also wraps negative indices: -1 becomes 7.
  return Bayer[row & 7][column & 7];
}

void FCEffectHalftoneM3::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  // Brings luminance to the matrix range 0..63. Luminance 128 gives 32, so half the cells of a
  // block turn white; black stays fully black.
  const int g = (FCLuminance(pixel) & 0xFF) / 4;
  pixel[0] = pixel[1] = pixel[2] = Bayer[y % 8][x % 8] < g ? 255 : 0;
}

// ---- hue and saturation, colour tone

FCEffectHueSaturation::FCEffectHueSaturation(int hue, int saturation) {
  hue = std::clamp(hue, -100, 100);
  saturation = std::clamp(saturation, -100, 100);
  // Turns per cent into degrees and then into steps of a 255-step circle: 100 is 180 degrees, or
  // 127 steps.
  const int shift = (hue * 180 / 100) * 255 / 360;
  for (int s = 0; s < 6; ++s) {
    for (int j = 0; j < 256; ++j) {
      int h = j + shift;
      if (h < 0) h += 255;
      if (h > 255) h -= 255;  // 255, not 256: the wrap the curves were tuned with
      FHue[s][j] = h;
      // -100 gives 0 throughout, which is grey; 100 doubles the saturation up to the cap. At 50,
      // an entry of 100 becomes 149.
      FSaturation[s][j] = std::clamp(j * (saturation * 255 / 100 + 255) / 255, 0, 255);
    }
  }
}

void FCEffectHueSaturation::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  FCHls c = FCRgbToHls(pixel[2], pixel[1], pixel[0]);
  const double h255 = c.h * 255.0;
  // Hues from 234 up match no branch and keep 0, because red lies on both sides of the wrap.
  int sextant = 0;
  if (h255 < 21)
    sextant = 0;
  else if (h255 < 64)
    sextant = 1;
  else if (h255 < 106)
    sextant = 2;
  else if (h255 < 149)
    sextant = 3;
  else if (h255 < 192)
    sextant = 4;
  else if (h255 < 234)
    sextant = 5;
  c.h = FHue[sextant][FCRound(h255)] / 255.0;
  // Saturation 0 stays 0, so greys pass through unchanged whatever the hue shift.
  c.s = FSaturation[sextant][FCRound(c.s * 255.0)] / 255.0;
  FCHlsToRgb(c, pixel);
}

FCEffectColorTone::FCEffectColorTone(const FCPixel& tone, int strength) {
  const FCHls c = FCRgbToHls(tone.r, tone.g, tone.b);
  FHue = c.h;
  const double k = strength / 255.0;
  // Squaring keeps weak tones mild: strength 128 leaves about a quarter of the tone's saturation.
  FSaturation = std::min(1.0, c.s * k * k);
  // w peaks at strength 128, where lightness gains one ninth and luminance from 230 up is capped
  // at 1; at strength 0 there is no gain.
  const double w = 128 - std::abs(strength - 128);
  for (int i = 0; i < 256; ++i) FLightness[std::size_t(i)] = std::min(1.0, (w / 128.0 / 9.0 + 1.0) * i / 255.0);
}

void FCEffectColorTone::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  // Only the pixel's luminance survives; hue and saturation come from the tone. The initialisers
  // follow FCHls's order: hue, lightness, saturation.
  FCHlsToRgb(FCHls{FHue, FLightness[std::size_t(FCLuminance(pixel) & 0xFF)], FSaturation}, pixel);
}

// ---- gradients

FCEffectGradient::FCEffectGradient(const FCPixel& start, const FCPixel& end, int repeat)
    : FStart(start), FEnd(end), FRepeat(repeat) {}

void FCEffectGradient::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  double t = GetPosition(x, y);
  // Infinity or NaN must not reach the integer conversions below; in clamp mode such a position
  // takes the end colour.
  if (!std::isfinite(t)) t = 1.0;
  if (FRepeat == 0) {
    t = std::clamp(t, 0.0, 1.0);
  } else if (FRepeat == 1) {
    t -= std::floor(t);
  } else if (FRepeat == 2) {
    const double whole = std::floor(t);
    // Odd whole parts run backwards, so the colours meet without a jump: 1.25 gives 0.75 and 2.25
    // gives 0.25.
    t = std::fmod(std::trunc(t), 2.0) != 0.0 ? 1.0 - (t - whole) : t - whole;
  }
  pixel[0] = std::uint8_t(int(FStart.b + (FEnd.b - FStart.b) * t));
  pixel[1] = std::uint8_t(int(FStart.g + (FEnd.g - FStart.g) * t));
  pixel[2] = std::uint8_t(int(FStart.r + (FEnd.r - FStart.r) * t));
}

FCEffectGradientRadial::FCEffectGradientRadial(int left, int top, int right, int bottom, const FCPixel& start,
                                               const FCPixel& end, int repeat)
    : FCEffectGradient(start, end, repeat) {
  // Empty or reversed bounds become a 200 by 200 box, which keeps both radii above zero for the
  // divisions in GetPosition.
  if (right <= left || bottom <= top) {
    right = left + 200;
    bottom = top + 200;
  }
  FCentreX = (left + right) / 2.0;
  FCentreY = (top + bottom) / 2.0;
  FRadiusX = (right - left) / 2.0;
  FRadiusY = (bottom - top) / 2.0;
}

// 0 at the centre, 1 on the ellipse that touches the box edges, and more outside it. In a box of
// 200 by 100 at the origin, (150, 50) gives 0.5.
double FCEffectGradientRadial::GetPosition(int x, int y) const {
  const double dx = (x - FCentreX) / FRadiusX, dy = (y - FCentreY) / FRadiusY;
  return std::sqrt(dx * dx + dy * dy);
}

// ---- raised grid

FCEffect3DGrid::FCEffect3DGrid(int size, int depth) : FSize(size), FDepth(depth) {}

bool FCEffect3DGrid::Accepts(const FCObjImage& image) const {
  // A size of 0 would also make the remainders in FilterPixel divide by zero.
  return FSize >= 1 && FCImageEffect::Accepts(image);
}

void FCEffect3DGrid::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  const int n = FSize;
  // Leaves out the first and last pixel of each cell, so the shading sits one pixel in from the
  // border. With size 10 and a positive depth, row 1 darkens and row 8 lightens, column 1 lightens
  // and column 8 darkens; rows win at the corners. Sizes 1 and 2 have no inside and change
  // nothing.
  const bool xInside = x % n != 0 && (x + 1) % n != 0;
  const bool yInside = y % n != 0 && (y + 1) % n != 0;
  int change = 0;
  if ((y - 1) % n == 0 && xInside)
    change = -FDepth;
  else if ((y + 2) % n == 0 && xInside)
    change = FDepth;
  else if ((x - 1) % n == 0 && yInside)
    change = FDepth;
  else if ((x + 2) % n == 0 && yInside)
    change = -FDepth;
  for (int i = 0; i < 3; ++i) pixel[i] = std::uint8_t(std::clamp(pixel[i] + change, 0, 255));
}

// ---- lens flare

FCEffectLensFlare::FCEffectLensFlare(int x, int y) : FX(x), FY(y) {}

// All radii scale with the width alone, so height does not affect the size of the lights.
// FilterPixel divides by these radii.
void FCEffectLensFlare::Prepare(FCObjImage& image) {
  const double w = image.Width();
  const int cx = image.Width() / 2, cy = image.Height() / 2;
  for (int i = 0; i < 5; ++i) FRadius[std::size_t(i)] = Lights[i].factor * w;
  for (int i = 0; i < ElementCount; ++i) {
    const FlareRow& row = Flares[i];
    Element& e = FElements[std::size_t(i)];
    e.r = row.r / 255.0;
    e.g = row.g / 255.0;
    e.b = row.b / 255.0;
    e.radius = row.radius * w;
    e.type = row.type;
    if (row.position == 1.0) {
      e.x = 2 * cx - FX;
      e.y = 2 * cy - FY;
    } else {
      // With the centre at 400 and the light at 100, position 0.6699 gives 600 and -1.496 gives
      // -48. A centre outside the image is fine, since its disc can still reach in.
      e.x = int(cx + (cx - FX) * row.position);
      e.y = int(cy + (cy - FY) * row.position);
    }
  }
}

void FCEffectLensFlare::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  const double dx = x - FX, dy = y - FY;
  const double d = std::sqrt(dx * dx + dy * dy);
  for (int i = 0; i < 3; ++i) {
    const double f = 1.0 - d / FRadius[std::size_t(i)];
    // Halfway out, the squared fall-off leaves a quarter of the strength.
    if (f > 0.0) Brighten(pixel, f * f, Lights[i].r / 255.0, Lights[i].g / 255.0, Lights[i].b / 255.0);
  }
  {
    const double f = 1.0 - d / FRadius[3];
    if (f > 0.0) Brighten(pixel, f, Lights[3].r / 255.0, Lights[3].g / 255.0, Lights[3].b / 255.0);
  }
  {
    // The ring is strongest at its radius and fades to nothing 7 per cent of that radius to either
    // side.
    const double e = std::fabs((d - FRadius[4]) / (FRadius[4] * 0.07));
    if (e < 1.0) Brighten(pixel, 1.0 - e, Lights[4].r / 255.0, Lights[4].g / 255.0, Lights[4].b / 255.0);
  }
  // Each element brightens what the earlier lights left, so overlaps build up towards 255.
  for (const Element& el : FElements) {
    const double ex = x - el.x, ey = y - el.y;
    const double di = std::sqrt(ex * ex + ey * ey);
    const double ri = el.radius;
    double a = 0.0;
    bool lit = false;
    switch (el.type) {
      case 1: {
        const double f = 1.0 - di / ri;
        if (f > 0.0) a = f * f, lit = true;
        break;
      }
      case 2: {
        // A flat disc: full strength up to 85 per cent of the radius, then a linear fade to the
        // edge.
        const double e = (ri - di) / (ri * 0.15);
        if (e > 0.0) a = std::min(e, 1.0), lit = true;
        break;
      }
      case 3: {
        const double e = (ri - di) / (ri * 0.12);
        // Inside the outer 12 per cent the strength equals di / ri, so the disc is bright near its
        // rim and dark at its centre.
        if (e > 0.0) a = e <= 1.0 ? e : 1.0 - 0.12 * e, lit = true;
        break;
      }
      case 4: {
        // A thin ring, 4 per cent of the radius to either side.
        const double e = std::fabs((di - ri) / (ri * 0.04));
        if (e < 1.0) a = 1.0 - e, lit = true;
        break;
      }
      default: break;
    }
    if (lit) Brighten(pixel, a, el.r, el.g, el.b);
  }
}
