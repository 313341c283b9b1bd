#pragma once
// Image effects that compute a pixel from other pixels or move pixels: relief, mosaic,
// scatter, oil paint, tile reflection, the bilinear distortions (bulge, ribbon), a
// quarter turn and an upside-down flip.

#include <array>
#include <utility>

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
  int FRadius;
  int FLevels;
  FCObjImage FIntensity;
  // levels + 1 bins: the brightest pixel lands on `levels` itself
  std::vector<int> FCount;
  std::vector<int> FSumB, FSumG, FSumR;
};

class FCEffectTileReflection : public FCImageEffect {
public:
  // squares 2..200; curvature -20..20 (0 counts as 1); angle -45..45 degrees
  FCEffectTileReflection(int squares, int curvature, int angle);
  void Prepare(FCObjImage& image) override { Backup(image); }
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  double FSin, FCos, FScale, FCurvature;
  std::array<std::pair<double, double>, 17> FOffsets{};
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
