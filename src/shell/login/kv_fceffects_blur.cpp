/*
 * Applies blur, glow and shadow effects to FCObjImage pixels. The Gaussian blur filters the
 * picture in place, columns first and then rows, through a padded line buffer; soft glow hooks
 * into its second pass, and the drop shadow runs it on alpha alone. Motion, zoom and radial blur
 * work pixel by pixel instead, averaging samples along a path. Effects that need the untouched
 * picture read it from FBackup, so that copy must be taken before the first pixel is written.
 */
#include "shell/login/kv_fceffects_blur.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "shell/login/kv_fceffects_colour.h"

// ---- the generator

TkvUniformRandom::TkvUniformRandom() {
  // Mixes the device's number with both halves of the clock, so the seed still varies between runs
  // if the device repeats itself.
  std::random_device device;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  FEngine.seed(quint32(device()) ^ quint32(now) ^ quint32(quint64(now) >> 32));
}

// Scales a 32-bit draw to 0..n-1 by multiplying and keeping the high half: with n = 10, a draw of
// 2^31 gives 5. An n below 1 gives 0.
int TkvUniformRandom::Below(int n) {
  if (n < 1) return 0;
  return int((quint64(FEngine()) * quint64(n)) >> 32);
}

// Built and seeded at the first call; later callers continue the same sequence.
TkvUniformRandom& KvImageRandom() {
  static TkvUniformRandom generator;
  return generator;
}

// ---- the frame

bool FCImageEffect::Accepts(const FCObjImage& image) const {
  // The effects address blue, green and red as separate bytes, which needs at least 24 bits per
  // pixel.
  return image.IsValid() && image.ColorBits() >= 24;
}

// The old copy goes first, so an invalid image leaves no stale backup behind.
void FCImageEffect::Backup(const FCObjImage& image) {
  FBackup.Destroy();
  if (image.IsValid() && &image != &FBackup) FBackup = image;
}

// ---- Gaussian blur

// One column or row with its padding, as doubles ready for the convolution.
struct FCEffectBlur_Gauss::Line {
  std::vector<double> a, b, g, r;
  bool opaque = true;  // every entry has alpha 255
  explicit Line(std::size_t n) : a(n), b(n), g(n), r(n) {}
  void Set(std::size_t i, const FCPixel& p) {
    // Once an entry with another alpha is stored the flag stays false, until fill resets it for
    // the next line.
    opaque = opaque && p.a == 255;
    a[i] = p.a;
    b[i] = p.b;
    g[i] = p.g;
    r[i] = p.r;
  }
};

// Edge 0 pads lines with transparent white, other values repeat the border pixel. Channels 2 blurs
// alpha alone.
FCEffectBlur_Gauss::FCEffectBlur_Gauss(int edge, int channels, double radius) : FEdge(edge), FChannels(channels) {
  BuildKernel(radius);
}

// Samples the bell curve at 201 points, cuts the tails too light to matter and derives FRadius,
// the padding FilterImage needs on each side.
void FCEffectBlur_Gauss::BuildKernel(double radius) {
  FKernel.clear();
  // Negated so that a NaN radius takes this branch too.
  if (!(radius > 0.0)) {
    // no spread: the pixel alone (the formula would divide by zero)
    FKernel.push_back(1.0);
    FRadius = 0;
    FOpaqueWeights.assign(1, 255.0);
    FOpaqueSum = 255.0;
    return;
  }
  FKernel.reserve(201);
  for (int i = -100; i <= 100; ++i) {
    const double t = i / radius;
    FKernel.push_back(std::exp(-t * t / 2.0));
  }
  auto normalise = [this] {
    double sum = 0.0;
    for (double k : FKernel) sum += k;
    for (double& k : FKernel) k /= sum;
  };
  normalise();
  double cut = 0.0;
  for (int i = 0; i < 100; ++i) {
    // Removes one entry from each end while the total weight dropped stays under 1/510, half a
    // step of an 8-bit channel. For radius 1 the entries at ±4 still go (about 0.0003 in all), but
    // the pair at ±3 would add 0.009, so seven entries remain and FRadius is 3. At most 100 rounds
    // leave the middle entry.
    cut += 2.0 * FKernel.front();
    if (!(cut < 1.0 / 510.0)) break;
    FKernel.erase(FKernel.begin());
    FKernel.pop_back();
  }
  // Brings the sum back to 1 after the cut; otherwise even areas would come out slightly darker.
  normalise();
  FRadius = int(FKernel.size() / 2);
  FOpaqueWeights.clear();
  FOpaqueSum = 0.0;
  for (double k : FKernel) {
    FOpaqueWeights.push_back(255.0 * k);
    // Added in kernel order, just as Convolve sums the weights of a line with transparency, so
    // both branches round alike.
    FOpaqueSum += FOpaqueWeights.back();
  }
}

// Wider vectors where the processor has them; no fused multiply-add, so every product
// and sum rounds as in the plain build. Not under ThreadSanitizer: the clone resolver
// runs before its runtime is up and crashes the program at load.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void FCEffectBlur_Gauss::Convolve(const Line& line, int start, std::uint8_t* const* pixels, int count) const {
  // Four windows at once: each output still sums its taps in kernel order, so the
  // result is the plain convolution's to the bit, but the four chains overlap.
  constexpr int Block = 4;
  // Output t reads n entries from start + t on. As n is 2 * FRadius + 1 and the line begins with
  // FRadius padding entries, the middle of the window falls on the pixel being written.
  const std::size_t n = FKernel.size();
  const double* k = FKernel.data();
  const double* a = line.a.data() + start;
  const double* b = line.b.data() + start;
  const double* g = line.g.data() + start;
  const double* r = line.r.data() + start;
  if (FChannels == 2) {
    // Alpha only: the colour bytes stay untouched, and a 24-bit picture has nothing to write.
    double W[Block] = {};
    for (std::size_t i = 0; i < n; ++i)
      for (int t = 0; t < Block; ++t) W[t] += a[i + t] * k[i];
    if (FBpp == 32)
      for (int t = 0; t < count; ++t) pixels[t][3] = std::uint8_t(FCRound(W[t]));
    return;
  }
  // lane t is output t; each lane adds its taps in kernel order
  using V4 = double __attribute__((vector_size(32)));
  // rows hold plain doubles, so four of them need not lie on a vector's alignment: copied,
  // not cast (a function returning V4 changes its ABI without AVX, so it fills a local)
  auto load = [](V4& out, const double* p) { std::memcpy(&out, p, sizeof out); };
  V4 t;
  V4 vW = {}, vb = {}, vg = {}, vr = {};
  if (line.opaque) {
    // every weight is 255 × kernel: the same products, computed once
    const double* w = FOpaqueWeights.data();
    for (std::size_t i = 0; i < n; ++i) {
      load(t, b + i);
      vb += w[i] * t;
      load(t, g + i);
      vg += w[i] * t;
      load(t, r + i);
      vr += w[i] * t;
    }
    vW = V4{FOpaqueSum, FOpaqueSum, FOpaqueSum, FOpaqueSum};
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      load(t, a + i);
      const V4 w = t * k[i];  // a transparent entry weighs nothing
      vW += w;
      load(t, b + i);
      vb += w * t;
      load(t, g + i);
      vg += w * t;
      load(t, r + i);
      vr += w * t;
    }
  }
  // the four quotients at once (a lane without weight divides by 1 and is not used)
  const V4 one = {1.0, 1.0, 1.0, 1.0};
  // Replaces a zero weight sum by 1 lane by lane, so the division below stays defined for fully
  // transparent windows.
  const V4 divisor = vW == 0.0 ? one : vW;
  const V4 qb = vb / divisor, qg = vg / divisor, qr = vr / divisor;
  // Four lanes are always computed but only count are stored: a row of 10 pixels is written as 4,
  // 4 and 2.
  for (int t = 0; t < count; ++t) {
    const int alpha = FCRound(vW[t]);
    if (alpha == 0) {
      // nothing opaque to average: transparent black rather than stale colours
      FCWritePixel(pixels[t], FBpp, FCPixel{0, 0, 0, 0});
      continue;
    }
    FCWritePixel(pixels[t], FBpp,
                 FCPixel{std::uint8_t(FCRound(qb[t])), std::uint8_t(FCRound(qg[t])), std::uint8_t(FCRound(qr[t])),
                         std::uint8_t(alpha)});
  }
}

// Two one-dimensional passes replace a square window. Each column or row is copied into the line
// buffer before it is overwritten, so working in place does not feed blurred values back into the
// same pass. A false from the observer stops at once and leaves the picture partly filtered.
void FCEffectBlur_Gauss::FilterImage(FCObjImage& image, FCProgressObserver* observer) {
  if (!image.IsValid()) return;
  FBpp = image.ColorBits();
  const int w = image.Width();
  const int h = image.Height();
  const int pad = FRadius;
  // 4 more than the widest window needs: the last block of four may run past the end
  Line line(std::size_t(std::max(w, h) + 2 * pad + 2 + 4));
  // Lays out a line as padding, pixels, padding. The count must be at least 1, since the first and
  // last pixels are read for the edges.
  auto fill = [&](int count, auto pixelAt) {
    line.opaque = true;
    const FCPixel first = pixelAt(0);
    const FCPixel last = pixelAt(count - 1);
    for (int i = 0; i < pad; ++i) {
      line.Set(std::size_t(i), FEdge != 0 ? first : FCTransparentWhite);
      line.Set(std::size_t(pad + count + i), FEdge != 0 ? last : FCTransparentWhite);
    }
    for (int i = 0; i < count; ++i) line.Set(std::size_t(pad + i), pixelAt(i));
  };
  std::uint8_t* pixels[4];
  for (int x = 0; x < w; ++x) {
    const std::size_t column = std::size_t(x) * std::size_t(FBpp / 8);
    fill(h, [&](int y) { return FCReadPixel(image.GetBits(y) + column, FBpp); });
    for (int y = 0; y < h; y += 4) {
      const int count = std::min(4, h - y);
      for (int t = 0; t < count; ++t) pixels[t] = image.GetBits(x, y + t);
      Convolve(line, y, pixels, count);
    }
    // The column pass reports 0 throughout and serves only to let the observer cancel; the
    // percentage grows in the row pass.
    if (observer && !observer->Step(0)) return;
  }
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = image.GetBits(y);
    const int step = FBpp / 8;
    fill(w, [&](int x) { return FCReadPixel(row + x * step, FBpp); });
    for (int x = 0; x < w; x += 4) {
      const int count = std::min(4, w - x);
      for (int t = 0; t < count; ++t) pixels[t] = image.GetBits(x + t, y);
      Convolve(line, x, pixels, count);
      // Called in the second pass only, when the pixel has its final blur. The neighbours still to
      // come read the line buffer, so changing the pixel here does not affect them.
      for (int t = 0; t < count; ++t) AfterPixel(image, x + t, y, pixels[t]);
    }
    // Counts the row just finished: with 200 rows, y = 99 reports 50 and y = 199 reports 100.
    if (observer && !observer->Step((y * 100 + 100) / h)) return;
  }
}

// ---- soft glow

FCEffectSoftGlow::FCEffectSoftGlow(double radius, int brightness, int contrast)
    : FCEffectBlur_Gauss(1, 1, radius), FInner(std::make_unique<FCEffectBrightnessContrast>(brightness, contrast)) {}

FCEffectSoftGlow::~FCEffectSoftGlow() = default;

// The copy is taken before the blur starts because AfterPixel blends each blurred pixel with its
// original.
void FCEffectSoftGlow::Prepare(FCObjImage& image) {
  Backup(image);
  FInner->Prepare(image);
}

// Adjusts the blurred pixel's brightness and contrast, then screens it with the original: 100 over
// 100 gives 255 - 155 * 155 / 255 = 161. The result is never darker than either input. Alpha comes
// from the original, so the outline stays sharp.
void FCEffectSoftGlow::AfterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  FInner->FilterPixel(image, x, y, pixel);
  const std::uint8_t* plain = FBackup.GetBits(x, y);
  for (int i = 0; i < 3; ++i) pixel[i] = std::uint8_t(255 - (255 - plain[i]) * (255 - pixel[i]) / 255);
  if (image.ColorBits() == 32) pixel[3] = plain[3];
}

// ---- motion blur

FCPixel FCBlurSums::Result() const {
  // Colours are divided by the alpha sum and alpha by the sample count, so either being zero has
  // to be caught first.
  if (a == 0 || count == 0) return FCTransparentWhite;
  auto byte = [](std::int64_t v) { return std::uint8_t(std::clamp<std::int64_t>(v, 0, 255)); };
  return FCPixel{byte(b / a), byte(g / a), byte(r / a), byte(a / count)};
}

// Prepares an integer line walk in the given direction. The longer axis advances at every step and
// the shorter one when the error term reaches zero; FSteep records that y is the longer. Angle 45
// with distance 10 gives 7 by 7, so FError0 is 7, FMinor2 and FMajor2 are 14, and every step is
// diagonal.
FCEffectBlur_Motion::FCEffectBlur_Motion(int angle, int distance) : FDistance(distance) {
  const double rad = angle * std::numbers::pi / 180.0;
  int dx = int(std::cos(rad) * distance);
  int dy = int(std::sin(rad) * distance);
  FStepX = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
  FStepY = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
  dx = std::abs(dx);
  dy = std::abs(dy);
  if (dy > dx) {
    std::swap(dx, dy);
    FSteep = true;
  }
  FMinor2 = 2 * dy;
  FError0 = FMinor2 - dx;
  FMajor2 = 2 * dx;
}

void FCEffectBlur_Motion::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  FCBlurSums sums;
  int px = x, py = y, error = FError0;
  const int w = image.Width(), h = image.Height();
  while (sums.count < FDistance) {
    sums.Add(FBackup.Pixel(px, py));
    // The test of FMajor2 matters when both lengths were cut to 0, as with angle 45 and distance
    // 1: the error would stay at 0 and the loop would not end.
    while (error >= 0 && FMajor2 != 0) {
      if (FSteep)
        px += FStepX;
      else
        py += FStepY;
      error -= FMajor2;
    }
    if (FSteep)
      py += FStepY;
    else
      px += FStepX;
    error += FMinor2;
    // A path that leaves the picture ends early, so pixels near the border average fewer samples.
    if (px < 0 || px >= w || py < 0 || py >= h) break;
  }
  FCWritePixel(pixel, image.ColorBits(), sums.Result());
}

// ---- zoom and radial blurs

FCEffectCentredBlur::FCEffectCentredBlur(double offsetX, double offsetY)
    : FOffsetX(std::clamp(offsetX, -2.0, 2.0)), FOffsetY(std::clamp(offsetY, -2.0, 2.0)) {}

void FCEffectCentredBlur::Prepare(FCObjImage& image) {
  Backup(image);
  // 64 bits: a wide image's centre alone passes 2^31 in 16.16
  const std::int64_t w = image.Width(), h = image.Height();
  FWidth = w;
  FHeight = h;
  FAlpha = image.ColorBits() == 32;
  // Only 32-bit pictures are scanned, and the scan stops at the first pixel that is not opaque; a
  // 24-bit picture counts as opaque.
  FOpaque = true;
  for (int y = 0; y < image.Height() && FOpaque && FAlpha; ++y)
    for (int x = 0; x < image.Width() && FOpaque; ++x) FOpaque = image.GetBits(x, y)[3] == 255;
  // The centre in 16.16 fixed point, with offset 0 in the middle and ±1 on the borders. Width 200
  // and offset 0.5 give 9830400, which is x = 150. Offsets up to ±2 can put it outside the
  // picture.
  FCentreX = std::int64_t(double(w) * FOffsetX * 32768.0) + w * 32768;
  FCentreY = std::int64_t(double(h) * FOffsetY * 32768.0) + h * 32768;
}

FCEffectBlur_Zoom::FCEffectBlur_Zoom(int length, double offsetX, double offsetY)
    : FCEffectCentredBlur(offsetX, offsetY), FLength(length) {}

// Takes 64 samples on the line between pixel and centre, each step shrinking the offset by length
// / 16384 of itself. With length 256 that is 1/64 a step, so a pixel 100 away from the centre is
// sampled down to about 36. A negative length moves outward.
void FCEffectBlur_Zoom::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  const std::int64_t length = FLength;
  const std::int64_t h0 = std::int64_t(x) * 65536 - FCentreX, v0 = std::int64_t(y) * 65536 - FCentreY;
  FCWritePixel(pixel, image.ColorBits(), Gather(x, y, [&](auto&& sample) KV_LAMBDA_INLINE {
                 std::int64_t h = h0, v = v0;
                 for (int i = 0; i < 64; ++i) {
                   h = h - (h / 16) * length / 1024;
                   v = v - length * (v / 16) / 1024;
                   sample(h, v);
                 }
               }));
}

FCEffectBlur_Radial::FCEffectBlur_Radial(int angle, double offsetX, double offsetY)
    : FCEffectCentredBlur(offsetX, offsetY), FAngle(std::clamp(angle, 0, 360)) {}

void FCEffectBlur_Radial::Prepare(FCObjImage& image) {
  FCEffectCentredBlur::Prepare(image);
  FFixedAngle = std::int64_t(FAngle * std::numbers::pi * 65536.0 / 181.0);
}

void FCEffectBlur_Radial::FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
  const std::int64_t a = FFixedAngle / 64;
  // Half the squared step angle, scaled for the shifts in turn: the second-order term of the
  // cosine.
  const std::int64_t q = (a * a) >> 11;
  const std::int64_t h0 = std::int64_t(x) * 65536 - FCentreX, v0 = std::int64_t(y) * 65536 - FCentreY;
  // Rotates a point by a small angle with sin a ≈ a and cos a ≈ 1 - a²/2, in integers only. Both
  // new coordinates are computed before either is stored, as each needs the old pair.
  auto turn = [q](std::int64_t& px, std::int64_t& py, std::int64_t angle) KV_LAMBDA_INLINE {
    const std::int64_t nx = px - (((py >> 8) * angle) >> 8) - (((px >> 14) * q) >> 8);
    const std::int64_t ny = py + (((px >> 8) * angle) >> 8) - (((py >> 14) * q) >> 8);
    px = nx;
    py = ny;
  };
  // two points from the pixel, one turning each way
  FCWritePixel(pixel, image.ColorBits(), Gather(x, y, [&](auto&& sample) KV_LAMBDA_INLINE {
                 std::int64_t x1 = h0, y1 = v0, x2 = h0, y2 = v0;
                 for (int i = 0; i < 64; ++i) {
                   turn(x1, y1, a);
                   turn(x2, y2, -a);
                   sample(x1, y1);
                   sample(x2, y2);
                 }
               }));
}

// ---- drop shadow

FCEffectAddShadow::FCEffectAddShadow(const FCShadowData& data) : FData(data) {
  // The limits are applied once here, so FilterImage can rely on a positive blur radius and an
  // opacity that keeps alpha within a byte.
  FData.smooth = std::max(FData.smooth, 2);
  FData.opacity = std::clamp(FData.opacity, 0, 100);
  FData.offsetX = std::clamp(FData.offsetX, -50, 50);
  FData.offsetY = std::clamp(FData.offsetY, -50, 50);
}

// The shadow lives in the alpha channel, so 24-bit pictures are declined.
bool FCEffectAddShadow::Accepts(const FCObjImage& image) const {
  return image.IsValid() && image.ColorBits() == 32;
}

// Enlarges the canvas to hold picture and blurred shadow, paints the shadow's shape, blurs it and
// lays the original on top. With offset 5, 5 and grow 12, a 100 x 80 picture gets a 124 x 104
// canvas, its shadow starting at 12, 12 and the picture itself at 7, 7.
void FCEffectAddShadow::FilterImage(FCObjImage& image, FCProgressObserver* observer) {
  const QRect r(0, 0, image.Width(), image.Height());
  const QRect s = r.translated(FData.offsetX, FData.offsetY);
  const int grow = m_nMargin + FData.smooth;
  const QRect e = s.adjusted(-grow, -grow, grow, grow);
  const QRect b = r.united(e);
  FCObjImage old;
  // Moves the original into old without copying, leaving image free to be created at the new size.
  image.SwapImage(old);
  if (!image.Create(b.width(), b.height(), 32)) {
    image.SwapImage(old);  // too large: keep the picture
    return;
  }
  const int shiftX = s.left() - b.left(), shiftY = s.top() - b.top();
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const int ox = x - shiftX, oy = y - shiftY;
      FCPixel shade = FData.colour;
      // Pixels outside the old picture keep the shadow colour with alpha 0, so blurring alpha
      // alone yields a soft edge in one colour. Alpha 255 at opacity 60 becomes 153.
      shade.a = (ox >= 0 && ox < old.Width() && oy >= 0 && oy < old.Height())
                    ? std::uint8_t(old.Pixel(ox, oy).a * FData.opacity / 100)
                    : std::uint8_t(0);
      FCWritePixel(image.GetBits(x, y), 32, shade);
    }
  }
  // Transparent padding lets the shadow fade out at the canvas border, and the radius is half of
  // smooth: 10 gives 5.
  FCEffectBlur_Gauss blur(0, 2, FData.smooth > 0 ? FData.smooth / 2.0 : 1.0);
  image.ApplyEffect(blur, observer);
  // Must follow the blur, or the picture's own alpha would be blurred with the shadow.
  image.BlendOver(old, r.left() - b.left(), r.top() - b.top(), 100);
}
