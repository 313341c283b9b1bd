/*
 * Computes the pixels of an image from a snapshot of its source: directional relief, block
 * averages, random scatter, dominant-tone smearing, tangent-bent tiles, interpolated warps and a
 * quarter turn; the flip swaps pixels in place instead. When FCObjImage::ApplyEffect drives them
 * pixel by pixel, Prepare runs once and fills FBackup, then FilterPixel overwrites the live image
 * left to right, top to bottom. The mosaic depends on that order because it reads back pixels
 * already written, and the oil paint uses it to slide its window. The warps share one FilterPixel
 * and differ in the source position their MapPoint returns.
 */
#include "shell/login/kv_fceffects_distort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "shell/login/kv_fceffects_colour.h"

namespace kv_fceffects_distort_impl {

constexpr double Pi = std::numbers::pi;

// A coordinate computed in doubles, clamped before it becomes an int: tan near ±π/2
// gives values no int holds.
int ClampToIndex(double v, int size) {
  if (!(v > 0.0)) return 0;  // NaN too
  if (v >= size - 1) return size - 1;
  return int(v);
}

}  // namespace kv_fceffects_distort_impl

using namespace kv_fceffects_distort_impl;

// ---- emboss

FCEffectEmboss::FCEffectEmboss(int angle) {
  if (angle < 0) angle = angle % 360 + 360;  // the same as adding 360 until not negative
  const double c = (angle % 360) * Pi / 180.0;
  // Entries opposite each other across the centre are half a turn apart, so they cancel and the
  // nine weights sum to zero: a flat area yields no relief, whatever the angle.
  const double k[3][3] = {{std::cos(c + Pi / 4), std::cos(c + Pi / 2), std::cos(c + 3 * Pi / 4)},
                          {std::cos(c), 0.0, std::cos(c + Pi)},
                          {std::cos(c - Pi / 4), std::cos(c - Pi / 2), std::cos(c - 3 * Pi / 4)}};
  std::memcpy(FKernel, k, sizeof(k));
}

void FCEffectEmboss::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  double sum = 0.0;
  const int w = image.Width(), h = image.Height();
  for (int dy = -1; dy <= 1; ++dy) {
    const int sy = std::clamp(y + dy, 0, h - 1);
    for (int dx = -1; dx <= 1; ++dx) {
      const int sx = std::clamp(x + dx, 0, w - 1);
      sum += FKernel[dy + 1][dx + 1] * FCLuminance(FBackup.GetBits(sx, sy));
    }
  }
  // The offset of 128 puts flat areas at mid grey, with edges lighter or darker according to which
  // side faces the angle. A fourth byte, if there is one, keeps its alpha.
  pixel[0] = pixel[1] = pixel[2] = std::uint8_t(FCRound(sum + 128.0));
}

// ---- mosaic

FCEffectMosaic::FCEffectMosaic(int block) : FBlock(std::max(block, 1)) {}

// The top-left pixel of each block does the averaging and the others copy it from the live image,
// so that corner must be visited first. With a block of 4, pixel (6, 9) copies (4, 8).
void FCEffectMosaic::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  const int n = FBlock;
  const int bpp = image.ColorBits();
  if (x % n != 0 || y % n != 0) {
    // the block's top-left pixel, averaged already (rows run top-down)
    std::memcpy(pixel, image.GetBits(x / n * n, y / n * n), std::size_t(bpp / 8));
    return;
  }
  FCBlurSums sums;
  // Blocks at the right and bottom edges are cut short: at width 10 and block 4, the last one
  // averages columns 8 and 9 only.
  const int right = std::min(x + n, image.Width()), bottom = std::min(y + n, image.Height());
  for (int sy = y; sy < bottom; ++sy)
    for (int sx = x; sx < right; ++sx) sums.Add(FBackup.Pixel(sx, sy));
  const std::int64_t alpha = sums.a / sums.count;
  // Besides giving a fully transparent block, this return keeps a zero alpha sum from becoming the
  // divisor below.
  if (alpha == 0) {
    FCWritePixel(pixel, bpp, FCPixel{0, 0, 0, 0});
    return;
  }
  FCWritePixel(pixel, bpp,
               FCPixel{std::uint8_t(sums.b / sums.a), std::uint8_t(sums.g / sums.a), std::uint8_t(sums.r / sums.a),
                       std::uint8_t(alpha)});
}

// ---- splash

FCEffectSplash::FCEffectSplash(int block) : FBlock(std::max(block, 1)) {}

void FCEffectSplash::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  // Two separate statements fix the order of the draws, x before y, so a given random sequence
  // always scatters the same way.
  const int r1 = KvImageRandom().Rand15();
  const int r2 = KvImageRandom().Rand15();
  // A block of 5 shifts by -2 to 2, a block of 4 by -2 to 1, and a block of 1 leaves the pixel
  // where it is. The clamp repeats edge pixels instead of reading outside.
  const int sx = std::clamp(x + r1 % FBlock - FBlock / 2, 0, image.Width() - 1);
  const int sy = std::clamp(y + r2 % FBlock - FBlock / 2, 0, image.Height() - 1);
  std::memcpy(pixel, FBackup.GetBits(sx, sy), std::size_t(image.ColorBits() / 8));
}

// ---- oil paint

FCEffectOilPaint::FCEffectOilPaint(int radius, int levels)
    : FRadius(std::max(radius, 0)), FLevels(std::clamp(levels, 3, 255)) {}

// Sorts every source pixel into a brightness bin once, so that the sliding window only has to look
// bins up. Integer division rounds down: with 20 levels, grey 128 goes to 20 * 128 / 255 = bin 10,
// and white to bin 20.
void FCEffectOilPaint::Prepare(FCObjImage& image) {
  Backup(image);
  FIntensity.Create(image.Width(), image.Height(), 8);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const std::uint8_t* p = image.GetBits(x, y);
      *FIntensity.GetBits(x, y) = std::uint8_t(FLevels * ((59 * p[1] + 30 * p[2] + 11 * p[0]) / 100) / 255);
    }
  }
  const std::size_t bins = std::size_t(FLevels) + 1;
  FCount.assign(bins, 0);
  FSumB.assign(bins, 0);
  FSumG.assign(bins, 0);
  FSumR.assign(bins, 0);
  // No real row equals -1, so the first pixel gathers its window from scratch, also when the
  // effect object is used again.
  FWindowX = FWindowY = -1;
}

// A row clamped at the top or bottom edge is counted several times. Removal clamps in the same way
// as adding did, so the two cancel exactly as long as y and the radius are unchanged.
void FCEffectOilPaint::CountColumn(int x, int y, int sign) {
  const int h = FIntensity.Height();
  for (int sy = y - FRadius; sy <= y + FRadius; ++sy) {
    const int cy = std::clamp(sy, 0, h - 1);
    const int i = *FIntensity.GetBits(x, cy);
    const std::uint8_t* p = FBackup.GetBits(x, cy);
    FCount[i] += sign;
    FSumB[i] += sign * p[0];
    FSumG[i] += sign * p[1];
    FSumR[i] += sign * p[2];
  }
}

void FCEffectOilPaint::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  const int w = image.Width();
  // Rows run left to right: the window slides one column, the bins keep their counts and
  // sums (whole numbers, so the same as gathered afresh).
  if (y == FWindowY && x == FWindowX + 1) {
    // With radius 2, moving to x = 10 drops column 7 and adds column 12. Near the sides both may
    // clamp to the same column, which leaves the bins as they were.
    CountColumn(std::clamp(x - 1 - FRadius, 0, w - 1), y, -1);
    CountColumn(std::clamp(x + FRadius, 0, w - 1), y, 1);
  } else {
    for (std::vector<int>* bins : {&FCount, &FSumB, &FSumG, &FSumR}) std::fill(bins->begin(), bins->end(), 0);
    for (int sx = x - FRadius; sx <= x + FRadius; ++sx) CountColumn(std::clamp(sx, 0, w - 1), y, 1);
  }
  FWindowX = x;
  FWindowY = y;
  int best = 0;
  // The strict comparison lets the darkest bin win a tie. The window always holds at least one
  // pixel, so the winning count is above zero and can divide the sums.
  for (int i = 1; i <= FLevels; ++i)
    if (FCount[i] > FCount[best]) best = i;
  pixel[0] = std::uint8_t(FSumB[best] / FCount[best]);
  pixel[1] = std::uint8_t(FSumG[best] / FCount[best]);
  pixel[2] = std::uint8_t(FSumR[best] / FCount[best]);
}

// ---- tile reflection

FCEffectTileReflection::FCEffectTileReflection(int squares, int curvature, int angle) {
  squares = std::clamp(squares, 2, 200);
  curvature = std::clamp(curvature, -20, 20);
  if (curvature == 0) curvature = 1;
  angle = std::clamp(angle, -45, 45);
  const double c = angle * Pi / 180.0;
  FSin = std::sin(c);
  FCos = std::cos(c);
  FScale = Pi / squares;
  // The strength grows with the square and keeps its sign: 20 gives 40, -5 gives -2.5.
  FCurvature = curvature * curvature / 10.0 * (curvature < 0 ? -1.0 : 1.0);
  // Spreads 17 sample points over one pixel, then rotates them: v climbs in steps of 1/17 while u
  // runs through its range four times. Point 5 has v = 5/17 and u = 20/17 - 1 = 3/17.
  for (int i = 0; i < 17; ++i) {
    const double q = 4.0 * i / 17.0;
    const double u = q - std::floor(q);
    const double v = i / 17.0;
    FOffsets[std::size_t(i)] = {FCos * u + FSin * v, FCos * v - FSin * u};
  }
}

void FCEffectTileReflection::Prepare(FCObjImage& image) {
  Backup(image);
  // The line numbers computed in FilterPixel run from 0 to width + height - 2 in each direction,
  // so this size covers them at every angle.
  const std::size_t lines = std::size_t(image.Width() + image.Height()) * FOffsets.size();
  FBendU.assign(lines, BendMemo{});
  FBendV.assign(lines, BendMemo{});
}

// A stored result is used only for an argument of the very same bits, so it is the one
// tan gives afresh.
[[gnu::always_inline]] inline double FCEffectTileReflection::Bend(BendMemo& memo, double t) const {
  const auto bits = std::bit_cast<std::uint64_t>(t);
  for (int k = 0; k < memo.Filled; ++k)
    if (memo.Keys[std::size_t(k)] == bits) return memo.Values[std::size_t(k)];
  const double bent = t + FCurvature * std::tan(t * FScale);
  // Moves the stored entries down one place and drops the fourth, oldest one once the memo is
  // full. A hit returns earlier and leaves the order alone.
  for (std::size_t k = std::size_t(std::min(memo.Filled, 3)); k > 0; --k) {
    memo.Keys[k] = memo.Keys[k - 1];
    memo.Values[k] = memo.Values[k - 1];
  }
  memo.Keys[0] = bits;
  memo.Values[0] = bent;
  memo.Filled = std::min(memo.Filled + 1, 4);
  return bent;
}

// Averages 17 samples. Each is rotated into tile coordinates u and v, bent there by Bend, rotated
// back and read from the nearest lower pixel of the backup.
void FCEffectTileReflection::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  const int w = image.Width(), h = image.Height();
  const double hw = w / 2.0, hh = h / 2.0;
  // u and v are each constant along a line of pixels: a column and a row at 0 degrees,
  // the diagonals at 45. There the rounded arguments repeat too: at 45 degrees 99 % of
  // them equal one of the last four on their diagonal, and tan is the effect's cost.
  const int lineU = FSin == 0.0 ? x : FSin > 0.0 ? x + y : x - y + h - 1;
  // The added width - 1 keeps the index from going negative: with a 100 × 50 image and a positive
  // angle, (99, 0) gives 0 and (0, 49) gives 148. At angles where u and v vary along the line the
  // memo only misses more often; the result is the same.
  const int lineV = FSin == 0.0 ? y : FSin > 0.0 ? y - x + w - 1 : x + y;
  BendMemo* memoU = FBendU.data() + std::size_t(lineU) * FOffsets.size();
  BendMemo* memoV = FBendV.data() + std::size_t(lineV) * FOffsets.size();
  int sb = 0, sg = 0, sr = 0, sa = 0;
  for (const auto& [ox, oy] : FOffsets) {
    const double hx = x - hw + ox;
    const double hy = y - hh - oy;
    const double u = FCos * hx + FSin * hy;
    const double v = FCos * hy - FSin * hx;
    const double u2 = Bend(*memoU++, u);
    const double v2 = Bend(*memoV++, v);
    const int sx = ClampToIndex(hw + FCos * u2 - FSin * v2, w);
    const int sy = ClampToIndex(hh + FSin * u2 + FCos * v2, h);
    const FCPixel p = FBackup.Pixel(sx, sy);
    sb += p.b;
    sg += p.g;
    sr += p.r;
    sa += p.a;
  }
  pixel[0] = std::uint8_t(std::clamp(sb / 17, 0, 255));
  pixel[1] = std::uint8_t(std::clamp(sg / 17, 0, 255));
  pixel[2] = std::uint8_t(std::clamp(sr / 17, 0, 255));
  if (image.ColorBits() == 32) pixel[3] = std::uint8_t(std::clamp(sa / 17, 0, 255));
}

// ---- bilinear distortions

bool FCEffectBilinearDistort::Accepts(const FCObjImage& image) const {
  return FCImageEffect::Accepts(image) && image.Width() > 1 && image.Height() > 1;
}

// Interpolates between the four backup pixels around the position from MapPoint.
void FCEffectBilinearDistort::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  const auto [sx, sy] = MapPoint(x, y);
  const int w = FBackup.Width(), h = FBackup.Height(), bpp = image.ColorBits();
  // Negated so that NaN also ends up here. Positions up to one pixel outside pass, which lets the
  // border fade into transparent white.
  if (!(sx > -1.0 && sx < w && sy > -1.0 && sy < h)) {
    FCWritePixel(pixel, bpp, FCTransparentWhite);
    return;
  }
  // int() truncates towards zero, so -0.5 would become column 0; forcing -1 keeps fx at 0.5,
  // within 0 to 1.
  const int ix = sx < 0 ? -1 : int(sx);
  const int iy = sy < 0 ? -1 : int(sy);
  auto at = [&](int px, int py) {
    return px >= 0 && px < w && py >= 0 && py < h ? FBackup.Pixel(px, py) : FCTransparentWhite;
  };
  const FCPixel p[4] = {at(ix, iy), at(ix + 1, iy), at(ix, iy + 1), at(ix + 1, iy + 1)};
  const double fx = sx - ix, fy = sy - iy;
  auto mix = [fx, fy](double c0, double c1, double c2, double c3) {
    const double top = c0 + fx * (c1 - c0);
    const double bottom = c2 + fx * (c3 - c2);
    return top + fy * (bottom - top);
  };
  FCPixel out{255, 255, 255, 255};
  const bool opaque = bpp == 24 || (p[0].a == 255 && p[1].a == 255 && p[2].a == 255 && p[3].a == 255);
  if (opaque) {
    out.b = std::uint8_t(FCRound(mix(p[0].b, p[1].b, p[2].b, p[3].b)));
    out.g = std::uint8_t(FCRound(mix(p[0].g, p[1].g, p[2].g, p[3].g)));
    out.r = std::uint8_t(FCRound(mix(p[0].r, p[1].r, p[2].r, p[3].r)));
  } else {
    // Colours are weighted by their alpha, so transparent neighbours add no tint. Halfway between
    // opaque black and transparent white, alpha is 127.5 and the colour 0 / 127.5 = 0:
    // half-transparent black, not grey.
    const double alpha = mix(p[0].a, p[1].a, p[2].a, p[3].a);
    out.a = std::uint8_t(FCRound(alpha));
    if (out.a != 0) {
      auto channel = [&](std::uint8_t FCPixel::*c) {
        return std::uint8_t(FCRound(mix(double(p[0].*c) * p[0].a, double(p[1].*c) * p[1].a,
                                        double(p[2].*c) * p[2].a, double(p[3].*c) * p[3].a) /
                                    alpha));
      };
      out.b = channel(&FCPixel::b);
      out.g = channel(&FCPixel::g);
      out.r = channel(&FCPixel::r);
    }
  }
  FCWritePixel(pixel, bpp, out);
}

FCEffectBulge::FCEffectBulge(double amount, double offsetX, double offsetY)
    : FAmount(amount), FOffsetX(std::clamp(offsetX, -1.0, 1.0)), FOffsetY(std::clamp(offsetY, -1.0, 1.0)) {}

// r falls from 1 at the centre to 0 at the rim of the circle, beyond which pixels map to
// themselves. A positive amount samples nearer the centre and so magnifies: with amount 0.5 and a
// circle of 80, a pixel 40 away has r = 0.5, s = 0.875 and reads from 35 away.
std::pair<double, double> FCEffectBulge::MapPoint(int x, int y) const {
  const double hw = FBackup.Width() / 2.0, hh = FBackup.Height() / 2.0;
  const double cx = hw + hw * FOffsetX, cy = hh + hh * FOffsetY;
  const double dx = x - cx, dy = y - cy;
  const double r = 1.0 - std::sqrt(dx * dx + dy * dy) / std::min(hw, hh);
  if (!(r > 0.0)) return {double(x), double(y)};
  const double s = 1.0 - FAmount * r * r;
  return {std::clamp(cx + dx * s, 0.0, FBackup.Width() - 1.0), std::clamp(cy + dy * s, 0.0, FBackup.Height() - 1.0)};
}

FCEffectRibbon::FCEffectRibbon(int swing, int frequency) : FSwing(std::clamp(swing, 0, 100)), FFrequency(frequency) {}

void FCEffectRibbon::Prepare(FCObjImage& image) {
  Backup(image);
  // Must follow Backup, or the source would be lost. If the observer cancels, the rows not reached
  // stay zero.
  for (int y = 0; y < image.Height(); ++y) std::memset(image.GetBits(y), 0, std::size_t(image.GetPitch()));
  FAmplitude = image.Height() * FSwing * 75 / 100.0 / 100.0;
  // MapPoint lifts columns by up to FAmplitude rows, so that many rows are blanked at the top of
  // the source and no column pushes picture content off the upper edge. Height 40 with swing 50
  // blanks 15 rows.
  const int cut = std::min(int(FAmplitude), FBackup.Height());
  for (int y = 0; y < cut; ++y) std::memset(FBackup.GetBits(y), 0, std::size_t(FBackup.GetPitch()));
  // A frequency of 20 makes one full wave across the width: the lift is greatest at column 0, zero
  // in the middle column and greatest again at the right.
  const double step = FFrequency * Pi / 10.0 / image.Width();
  FShift.resize(std::size_t(image.Width()));
  for (int i = 0; i < image.Width(); ++i) FShift[std::size_t(i)] = (1.0 - std::cos(i * step)) * FAmplitude / 2.0;
}

std::pair<double, double> FCEffectRibbon::MapPoint(int x, int y) const {
  return {double(x), y + FAmplitude - FShift[std::size_t(x)]};
}

// ---- quarter turn and flip

void FCEffectRotate90::Prepare(FCObjImage& image) {
  // Emptying the backup first means the swap hands the source over without copying and leaves the
  // image empty for Create, which exchanges width and height.
  FBackup.Destroy();
  image.SwapImage(FBackup);
  image.Create(FBackup.Height(), FBackup.Width(), FBackup.ColorBits());
}

// Turns clockwise: a 30 × 20 source becomes 20 × 30, and its top-left pixel (0, 0) is read for
// target (19, 0).
void FCEffectRotate90::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  std::memcpy(pixel, FBackup.GetBits(y, image.Width() - 1 - x), std::size_t(image.ColorBits() / 8));
}

void FCEffectFlip::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  // Only the upper half swaps; doing it again from the lower half would undo the flip. With height
  // 5, rows 0 and 1 trade with 4 and 3, and row 2 stays.
  if (y >= image.Height() / 2) return;
  std::uint8_t* other = image.GetBits(x, image.Height() - 1 - y);
  std::swap_ranges(pixel, pixel + image.ColorBits() / 8, other);
}
