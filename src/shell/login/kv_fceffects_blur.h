#pragma once
// Image effects: the common frame every effect follows, the program's one uniform
// generator (the captcha and the scatter draw from it) and the blurs: Gaussian, soft
// glow, drop shadow, motion, zoom and radial.

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "shell/login/kv_fcobjimage.h"

// A lambda of a per-sample loop inlined as KV_PIXEL_INLINE is (written after its parameters):
// a call a sample would cost the blurs most of their time.
#define KV_LAMBDA_INLINE __attribute__((always_inline))

// The uniform generator of the captcha and the scatter effect. Seeded once from the
// clock; tests seed it to repeat a picture.
class TkvUniformRandom {
public:
  TkvUniformRandom();
  virtual ~TkvUniformRandom() = default;
  void Seed(quint32 seed) { FEngine.seed(seed); }
  // 0..n-1 (0 for n below 1).
  virtual int Below(int n);
  // 0..32767, the range the scatter's formula expects.
  int Rand15() { return int(FEngine() >> 17); }

private:
  std::mt19937 FEngine;
};

TkvUniformRandom& KvImageRandom();

class FCImageEffect {
public:
  virtual ~FCImageEffect() = default;
  // Default: pixels and at least 24 bits.
  virtual bool Accepts(const FCObjImage& image) const;
  // 0: FilterImage does the whole image; 1: FilterPixel for every pixel.
  virtual int GetProcessMode() const { return 1; }
  virtual void Prepare(FCObjImage& image) {}
  virtual void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {}
  virtual void FilterImage(FCObjImage& image, FCProgressObserver* observer) {}

protected:
  // The input image as it was before the effect; per-pixel work reads it.
  void Backup(const FCObjImage& image);
  FCObjImage FBackup;
};

// Rounds a value clamped to 0..255.
inline int FCRound(double v) {
  if (!(v > 0.0)) return 0;  // NaN counts as 0
  if (v > 255.0) v = 255.0;
  return int(v + 0.5);
}

class FCEffectBlur_Gauss : public FCImageEffect {
public:
  // edge: 1 repeats the edge pixels, 0 pads with transparent white; channels: 2 blurs
  // alpha only, anything else all four channels; radius: the standard deviation.
  FCEffectBlur_Gauss(int edge, int channels, double radius);
  int GetProcessMode() const override { return 0; }
  void FilterImage(FCObjImage& image, FCProgressObserver* observer) override;
  virtual void AfterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {}

  const std::vector<double>& Kernel() const { return FKernel; }
  int Radius() const { return FRadius; }

private:
  struct Line;
  void BuildKernel(double radius);
  // Up to four neighbouring outputs from the windows starting at `start`.
  void Convolve(const Line& line, int start, std::uint8_t* const* pixels, int count) const;

  int FEdge;
  int FChannels;
  std::vector<double> FKernel;
  // 255 × kernel and its sum, in kernel order: the weights of a window without
  // transparency
  std::vector<double> FOpaqueWeights;
  double FOpaqueSum = 0.0;
  int FRadius = 0;
  int FBpp = 0;
};

class FCEffectBrightnessContrast;

class FCEffectSoftGlow : public FCEffectBlur_Gauss {
public:
  FCEffectSoftGlow(double radius, int brightness, int contrast);
  ~FCEffectSoftGlow() override;
  void Prepare(FCObjImage& image) override;
  void AfterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  std::unique_ptr<FCEffectBrightnessContrast> FInner;
};

class FCEffectBlur_Motion : public FCImageEffect {
public:
  FCEffectBlur_Motion(int angle, int distance);
  void Prepare(FCObjImage& image) override { Backup(image); }
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  int FMajor2 = 0;
  int FMinor2 = 0;
  int FStepX = 0;
  int FStepY = 0;
  int FError0 = 0;
  bool FSteep = false;
  int FDistance = 0;
};

// Sums of a blur's samples, weighted by alpha; the result of the motion, zoom and
// radial blurs.
struct FCBlurSums {
  std::int64_t a = 0, b = 0, g = 0, r = 0;
  int count = 0;
  void Add(FCPixel p) {
    a += p.a;
    b += p.b * p.a;
    g += p.g * p.a;
    r += p.r * p.a;
    ++count;
  }
  // b, g, r (and alpha when `alpha`) bytes of a pixel
  void Add(const std::uint8_t* p, bool alpha) {
    const int pa = alpha ? p[3] : 255;
    a += pa;
    b += p[0] * pa;
    g += p[1] * pa;
    r += p[2] * pa;
    ++count;
  }
  FCPixel Result() const;
};

// The zoom and radial blurs' centre in 16.16 fixed point.
class FCEffectCentredBlur : public FCImageEffect {
public:
  FCEffectCentredBlur(double offsetX, double offsetY);
  void Prepare(FCObjImage& image) override;

protected:
  // The result of the pixel (x, y) and the samples `walk` hands to its callback as
  // 16.16 points (h, v) from the centre; those outside the picture are skipped.
  template <class Walk>
  FCPixel Gather(int x, int y, Walk walk) const {
    const std::int64_t cx = FCentreX + 32768, cy = FCentreY + 32768, w = FWidth, h = FHeight;
    const int step = FBackup.ColorBits() / 8;
    FCBlurSums sums;
    if (FOpaque) {
      // alpha 255 everywhere: plain sums in locals, weighted once at the end
      std::int64_t sb = 0, sg = 0, sr = 0;
      int count = 0;
      auto add = [&](const std::uint8_t* p) KV_LAMBDA_INLINE {
        sb += p[0];
        sg += p[1];
        sr += p[2];
        ++count;
      };
      add(FBackup.GetBits(x, y));
      walk([&](std::int64_t ph, std::int64_t pv) KV_LAMBDA_INLINE {
        const std::int64_t sx = (ph + cx) / 65536, sy = (pv + cy) / 65536;
        if (std::uint64_t(sx) < std::uint64_t(w) && std::uint64_t(sy) < std::uint64_t(h))
          add(FBackup.GetBits(int(sy)) + sx * step);
      });
      sums.a = 255 * std::int64_t(count);
      sums.b = 255 * sb;
      sums.g = 255 * sg;
      sums.r = 255 * sr;
      sums.count = count;
    } else {
      sums.Add(FBackup.GetBits(x, y), FAlpha);
      walk([&](std::int64_t ph, std::int64_t pv) KV_LAMBDA_INLINE {
        const std::int64_t sx = (ph + cx) / 65536, sy = (pv + cy) / 65536;
        if (std::uint64_t(sx) < std::uint64_t(w) && std::uint64_t(sy) < std::uint64_t(h))
          sums.Add(FBackup.GetBits(int(sy)) + sx * step, FAlpha);
      });
    }
    return sums.Result();
  }
  std::int64_t FWidth = 0;
  std::int64_t FHeight = 0;
  bool FAlpha = false;   // 32 bits
  bool FOpaque = false;  // no pixel below alpha 255
  double FOffsetX;
  double FOffsetY;
  std::int64_t FCentreX = 0;
  std::int64_t FCentreY = 0;
};

class FCEffectBlur_Zoom : public FCEffectCentredBlur {
public:
  FCEffectBlur_Zoom(int length, double offsetX, double offsetY);
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  int FLength;
};

class FCEffectBlur_Radial : public FCEffectCentredBlur {
public:
  // angle 0..360 degrees
  FCEffectBlur_Radial(int angle, double offsetX, double offsetY);
  void Prepare(FCObjImage& image) override;
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  int FAngle;
  std::int64_t FFixedAngle = 0;
};

struct FCShadowData {
  int smooth = 2;
  FCPixel colour{0, 0, 0, 255};
  int opacity = 75;
  int offsetX = 5;
  int offsetY = 5;
};

class FCEffectAddShadow : public FCImageEffect {
public:
  explicit FCEffectAddShadow(const FCShadowData& data);
  bool Accepts(const FCObjImage& image) const override;
  int GetProcessMode() const override { return 0; }
  void FilterImage(FCObjImage& image, FCProgressObserver* observer) override;
  int m_nMargin = 0;

private:
  FCShadowData FData;
};
