#pragma once
// Image effects that recolour each pixel from its own value and place: tone curves
// (invert, gamma, brightness and contrast), grey, threshold, ordered halftone, hue and
// saturation, colour tone, gradients, a raised grid and a lens flare. None changes alpha.

#include <array>

#include "shell/login/kv_fceffects_blur.h"

// lum = (30 red + 59 green + 11 blue) / 100
inline int FCLuminance(const std::uint8_t* p) {
  return (30 * p[2] + 59 * p[1] + 11 * p[0]) / 100;
}

// Hue, lightness and saturation, each 0..1.
struct FCHls {
  double h = 0, l = 0, s = 0;
};
FCHls FCRgbToHls(int r, int g, int b);
// Writes blue, green, red.
void FCHlsToRgb(const FCHls& hls, std::uint8_t* pixel);

class FCEffectLUT : public FCImageEffect {
public:
  void Prepare(FCObjImage& image) override;
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
  virtual int MapValue(int value) const = 0;

private:
  std::array<int, 256> FTable{};
};

class FCEffectInvert : public FCEffectLUT {
public:
  int MapValue(int value) const override { return 255 - value; }
};

class FCEffectGamma : public FCEffectLUT {
public:
  // gamma in per cent, at least 1
  explicit FCEffectGamma(int gamma);
  int MapValue(int value) const override;

private:
  double FExponent;
};

class FCEffectBrightnessContrast : public FCEffectLUT {
public:
  FCEffectBrightnessContrast(int brightness, int contrast);
  int MapValue(int value) const override;

private:
  int FBrightness;
  int FContrast;
};

class FCEffectGrayscale : public FCImageEffect {
public:
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
};

class FCEffectThreshold : public FCImageEffect {
public:
  explicit FCEffectThreshold(int level);
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  int FLevel;
};

class FCEffectHalftoneM3 : public FCImageEffect {
public:
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
  static int Matrix(int row, int column);
};

class FCEffectHueSaturation : public FCImageEffect {
public:
  FCEffectHueSaturation(int hue, int saturation);
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  std::array<std::array<int, 256>, 6> FHue{};
  std::array<std::array<int, 256>, 6> FSaturation{};
};

class FCEffectColorTone : public FCImageEffect {
public:
  // tone: the colour (alpha ignored); strength 0..255
  FCEffectColorTone(const FCPixel& tone, int strength);
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  double FHue = 0;
  double FSaturation = 0;
  std::array<double, 256> FLightness{};
};

class FCEffectGradient : public FCImageEffect {
public:
  // repeat: 0 clamp, 1 repeat, 2 mirror
  FCEffectGradient(const FCPixel& start, const FCPixel& end, int repeat);
  bool Accepts(const FCObjImage& image) const override { return FCImageEffect::Accepts(image); }
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
  virtual double GetPosition(int x, int y) const = 0;

private:
  FCPixel FStart;
  FCPixel FEnd;
  int FRepeat;
};

class FCEffectGradientRadial : public FCEffectGradient {
public:
  // bounds: left, top, right (exclusive), bottom (exclusive)
  FCEffectGradientRadial(int left, int top, int right, int bottom, const FCPixel& start, const FCPixel& end,
                         int repeat);
  double GetPosition(int x, int y) const override;

private:
  double FCentreX, FCentreY, FRadiusX, FRadiusY;
};

class FCEffect3DGrid : public FCImageEffect {
public:
  FCEffect3DGrid(int size, int depth);
  // a grid below 1 pixel has no lines: refused
  bool Accepts(const FCObjImage& image) const override;
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

private:
  int FSize;
  int FDepth;
};

class FCEffectLensFlare : public FCImageEffect {
public:
  FCEffectLensFlare(int x, int y);
  void Prepare(FCObjImage& image) override;
  void FilterPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;

  struct Element {
    double r, g, b;
    double radius;
    int x, y;
    int type;
  };

private:
  int FX, FY;
  static constexpr int ElementCount = 19;
  std::array<Element, ElementCount> FElements{};
  std::array<double, 5> FRadius{};  // glows 1..4, ring
};
