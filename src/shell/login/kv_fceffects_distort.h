#pragma once
// Image effects that compute a pixel from other pixels or move pixels: relief, mosaic,
// scatter, oil paint, tile reflection, the bilinear distortions (bulge, ribbon), a
// quarter turn and an upside-down flip.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "shell/login/kv_fceffects_blur.h"

class FCEffectEmboss : public FCImageEffect {
public:
  explicit FCEffectEmboss(int angle);
  void Prepare(FCObjImage& image) override { Backup(image); }
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  double FKernel[3][3];
};

class FCEffectMosaic : public FCImageEffect {
public:
  // a block below 1 counts as 1
  explicit FCEffectMosaic(int block);
  void Prepare(FCObjImage& image) override { Backup(image); }
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  int FBlock;
};

class FCEffectSplash : public FCImageEffect {
public:
  // a block below 1 counts as 1; draws from KvImageRandom
  explicit FCEffectSplash(int block);
  void Prepare(FCObjImage& image) override { Backup(image); }
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  int FBlock;
};

class FCEffectOilPaint : public FCImageEffect {
public:
  // radius below 0 counts as 0; levels 3..255
  FCEffectOilPaint(int radius, int levels);
  void Prepare(FCObjImage& image) override;
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  // Adds (sign 1) or takes out (-1) the window's column at x, rows clamped around y.
  void CountColumn(int x, int y, int sign);

  int FRadius;
  int FLevels;
  FCObjImage FIntensity;
  // levels + 1 bins: the brightest pixel lands on `levels` itself
  std::vector<int> FCount;
  std::vector<int> FSumB, FSumG, FSumR;
  // the pixel whose window the bins hold; -1: none yet
  int FWindowX = -1, FWindowY = -1;
};

class FCEffectTileReflection : public FCImageEffect {
public:
  // squares 2..200; curvature -20..20 (0 counts as 1); angle -45..45 degrees
  FCEffectTileReflection(int squares, int curvature, int angle);
  void Prepare(FCObjImage& image) override;
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  // The last four arguments met along one line of pixels (for one sample offset) and
  // their bent coordinates, newest first.
  struct BendMemo {
    std::array<std::uint64_t, 4> Keys{};
    std::array<double, 4> Values{};
    int Filled = 0;
  };
  // t + curvature × tan(t × π / squares), from the memo where t was met there before.
  double Bend(BendMemo& memo, double t) const;

  double FSin, FCos, FScale, FCurvature;
  std::array<std::pair<double, double>, 17> FOffsets{};
  // per line of pixels, one memo per sample offset: along u and along v
  std::vector<BendMemo> FBendU, FBendV;
};

class FCEffectBilinearDistort : public FCImageEffect {
public:
  // pixels, at least 24 bits, at least 2 × 2
  bool Accepts(const FCObjImage& image) const override;
  void Prepare(FCObjImage& image) override { Backup(image); }
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
  virtual std::pair<double, double> MapPoint(int x, int y) const = 0;
};

class FCEffectBulge : public FCEffectBilinearDistort {
public:
  FCEffectBulge(double amount, double offsetX, double offsetY);
  std::pair<double, double> MapPoint(int x, int y) const override;

private:
  double FAmount, FOffsetX, FOffsetY;
};

class FCEffectRibbon : public FCEffectBilinearDistort {
public:
  // swing 0..100 per cent
  FCEffectRibbon(int swing, int frequency);
  void Prepare(FCObjImage& image) override;
  std::pair<double, double> MapPoint(int x, int y) const override;

private:
  int FSwing;
  int FFrequency;
  double FAmplitude = 0;
  std::vector<double> FShift;
};

class FCEffectRotate90 : public FCImageEffect {
public:
  void Prepare(FCObjImage& image) override;
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
};

class FCEffectFlip : public FCImageEffect {
public:
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
};
