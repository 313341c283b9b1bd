// The raster image: strides and refusals, depth conversion (8 bits refused), copies,
// taking a picture over from a QImage, drawing it back, blending, and the frame that
// runs an effect row by row.

#include "shell/login/kv_fcobjimage.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>

#include "shell/login/kv_fceffects_blur.h"

namespace fcobjimage_test {

void Fill(FCObjImage& image, unsigned seed) {
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width() * image.ColorBits() / 8; ++x)
      image.GetBits(y)[x] = std::uint8_t((seed + 31u * unsigned(x) + 97u * unsigned(y)) * 2654435761u >> 24);
}

bool SamePixels(const FCObjImage& a, const FCObjImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.ColorBits() != b.ColorBits()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.GetBits(y), b.GetBits(y), std::size_t(a.Width() * a.ColorBits() / 8)) != 0) return false;
  return true;
}

TEST(FCObjImage, StrideIsTheRowPaddedToFourBytes) {
  struct Case {
    int w, h, bpp, stride;
  } cases[] = {{1, 1, 24, 4}, {1, 1, 8, 4}, {3, 2, 24, 12}, {1, 1, 32, 4}, {5, 3, 24, 16}, {7, 1, 8, 8}, {2, 2, 32, 8}};
  for (const Case& c : cases) {
    FCObjImage image;
    ASSERT_TRUE(image.Create(c.w, c.h, c.bpp));
    EXPECT_EQ(image.GetPitch(), c.stride) << c.w << "x" << c.h << "@" << c.bpp;
    // rows are addressed top-down, one stride apart, zero-filled
    if (c.h > 1) {
      EXPECT_EQ(image.GetBits(1) - image.GetBits(0), c.stride);
    }
    EXPECT_EQ(image.GetBits(c.w - 1, c.h - 1), image.GetBits(c.h - 1) + (c.w - 1) * c.bpp / 8);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w * c.bpp / 8; ++x) EXPECT_EQ(image.GetBits(y)[x], 0);
  }
}

TEST(FCObjImage, CreateRefusesBadSizesAndDepths) {
  struct Case {
    int w, h, bpp;
  } cases[] = {{0, 5, 24}, {5, -1, 24}, {5, 5, 16}, {5, 5, 0}, {-3, -3, 32}};
  for (const Case& c : cases) {
    FCObjImage image;
    image.Create(4, 4, 32);
    EXPECT_FALSE(image.Create(c.w, c.h, c.bpp));
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.ColorBits(), 0);
  }
}

TEST(FCObjImage, ConvertTo32KeepsColoursAndMakesItOpaque) {
  FCObjImage image;
  ASSERT_TRUE(image.Create(3, 2, 24));
  Fill(image, 5);
  const FCObjImage before = image;
  ASSERT_TRUE(image.ConvertTo(32));
  ASSERT_EQ(image.ColorBits(), 32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const FCPixel p = image.Pixel(x, y), q = before.Pixel(x, y);
      EXPECT_EQ(p, (FCPixel{q.b, q.g, q.r, 255}));
    }
  // an 8-bit image goes through its palette
  FCObjImage grey;
  ASSERT_TRUE(grey.Create(2, 1, 8));
  *grey.GetBits(0, 0) = 7;
  *grey.GetBits(1, 0) = 200;
  ASSERT_TRUE(grey.ConvertTo(24));
  EXPECT_EQ(grey.Pixel(0, 0), (FCPixel{7, 7, 7, 255}));
  EXPECT_EQ(grey.Pixel(1, 0), (FCPixel{200, 200, 200, 255}));
}

// Deliberate: a conversion to 8 bits has no defined result, so it is refused and the
// picture kept (a per-pixel three-byte copy would run past each one-byte pixel).
TEST(FCObjImage, ConvertTo8IsRefusedAndKeepsThePicture) {
  for (int bpp : {24, 32}) {
    FCObjImage image;
    ASSERT_TRUE(image.Create(5, 3, bpp));
    Fill(image, 9);
    const FCObjImage before = image;
    EXPECT_FALSE(image.ConvertTo(8));
    EXPECT_TRUE(SamePixels(image, before)) << bpp;
  }
}

TEST(FCObjImage, AssignmentCopiesPixelsPaletteAndPositionSwapKeepsPosition) {
  FCObjImage a;
  ASSERT_TRUE(a.Create(4, 3, 8));
  Fill(a, 3);
  QVector<QRgb> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = qRgba(255 - i, i, 3, 255);
  a.SetPalette(palette);
  a.m_nX = 11;
  a.m_nY = -4;
  FCObjImage b;
  b = a;
  EXPECT_TRUE(SamePixels(a, b));
  EXPECT_EQ(b.Palette(), palette);
  EXPECT_EQ(b.m_nX, 11);
  EXPECT_EQ(b.m_nY, -4);
  b.GetBits(0)[0] ^= 0xFF;  // a deep copy
  EXPECT_FALSE(SamePixels(a, b));
  FCObjImage c;
  ASSERT_TRUE(c.Create(1, 1, 24));
  c.SwapImage(a);
  EXPECT_EQ(c.Width(), 4);
  EXPECT_EQ(a.Width(), 1);
  EXPECT_EQ(a.m_nX, 11);
  EXPECT_EQ(c.m_nX, 0);
  const FCObjImage& same = a;
  a = same;  // self-assignment keeps the image
  EXPECT_TRUE(a.IsValid());
  // an empty source empties the target but leaves its position alone
  FCObjImage empty;
  empty.m_nX = 99;
  empty.m_nY = 98;
  b = empty;
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(b.m_nX, 11);
  EXPECT_EQ(b.m_nY, -4);
}

TEST(FCObjImage, CreateFromBitmapCopiesEvery32BitLayoutAsStoredAndDrawsBackUnchanged) {
  // every 32-bit layout keeps its bytes as they lie in memory, alpha included; the
  // bytes are not what the layout means (premultiplied stays premultiplied, an RGB32
  // alpha byte that is not 255 stays)
  for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
    SCOPED_TRACE(int(format));
    QImage picture(3, 2, format);
    const std::uint8_t rows[2][12] = {{30, 20, 10, 40, 1, 2, 3, 4, 200, 100, 50, 250},
                                      {7, 7, 7, 7, 0, 0, 0, 0, 90, 80, 70, 128}};
    for (int y = 0; y < 2; ++y) std::memcpy(picture.scanLine(y), rows[y], 12);
    FCObjImage image;
    ASSERT_TRUE(image.CreateFromBitmap(picture));
    EXPECT_EQ(image.ColorBits(), 32);
    for (int y = 0; y < 2; ++y) EXPECT_EQ(std::memcmp(image.GetBits(y), rows[y], 12), 0) << y;
    EXPECT_EQ(image.Pixel(0, 0), (FCPixel{30, 20, 10, 40}));
  }
  // any other layout is a 24-bit copy
  QImage rgb(3, 2, QImage::Format_RGB888);
  rgb.fill(qRgb(10, 20, 30));
  rgb.setPixel(2, 1, qRgb(1, 2, 3));
  FCObjImage image;
  ASSERT_TRUE(image.CreateFromBitmap(rgb));
  EXPECT_EQ(image.ColorBits(), 24);
  EXPECT_EQ(image.Pixel(2, 1), (FCPixel{3, 2, 1, 255}));
  EXPECT_FALSE(image.CreateFromBitmap(QImage()));

  // an opaque 32-bit image is copied as it is
  FCObjImage opaque;
  ASSERT_TRUE(opaque.Create(3, 2, 24));
  Fill(opaque, 1);
  ASSERT_TRUE(opaque.ConvertTo(32));
  QImage target(3, 2, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    QPainter painter(&target);
    opaque.Draw(painter, 0, 0);
  }
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const FCPixel p = opaque.Pixel(x, y);
      EXPECT_EQ(target.pixel(x, y), qRgb(p.r, p.g, p.b));
    }
  // a 24-bit image stretched into a larger rectangle
  FCObjImage red;
  ASSERT_TRUE(red.Create(1, 1, 24));
  FCWritePixel(red.GetBits(0, 0), 24, FCPixel{0, 0, 255, 255});
  {
    QPainter painter(&target);
    red.DrawRect(painter, QRect(1, 0, 2, 2));
  }
  EXPECT_EQ(target.pixel(2, 1), qRgb(255, 0, 0));
  EXPECT_NE(target.pixel(0, 0), qRgb(255, 0, 0));
}

TEST(FCObjImage, BlendOverTable) {
  struct Case {
    FCPixel target, overlay;
    int opacity;
    FCPixel result;
  } cases[] = {
      {{1, 2, 3, 0}, {4, 5, 6, 0}, 100, {255, 255, 255, 0}},
      {{1, 2, 3, 90}, {4, 5, 6, 0}, 100, {1, 2, 3, 90}},
      {{1, 2, 3, 0}, {4, 5, 6, 77}, 100, {4, 5, 6, 77}},
      {{1, 2, 3, 200}, {4, 5, 6, 255}, 100, {4, 5, 6, 255}},
      // opacity 0: overlay alpha 0, so a transparent target turns transparent white
      {{1, 2, 3, 0}, {4, 5, 6, 255}, 0, {255, 255, 255, 0}},
      {{1, 2, 3, 9}, {4, 5, 6, 255}, 0, {1, 2, 3, 9}},
      // l = 100 × 255, m = 200 × 255 − 100 × 200, o = l + m
      {{0, 100, 200, 200}, {200, 100, 0, 100}, 100, {90, 100, 109, 221}},
      // opacity 50 halves the overlay's alpha first (255 → 127)
      {{0, 0, 0, 255}, {254, 254, 254, 255}, 50, {126, 126, 126, 255}},
  };
  for (const Case& c : cases) {
    FCObjImage target, overlay;
    ASSERT_TRUE(target.Create(1, 1, 32));
    ASSERT_TRUE(overlay.Create(1, 1, 32));
    FCWritePixel(target.GetBits(0, 0), 32, c.target);
    FCWritePixel(overlay.GetBits(0, 0), 32, c.overlay);
    target.BlendOver(overlay, 0, 0, c.opacity);
    EXPECT_EQ(target.Pixel(0, 0), c.result) << int(c.overlay.a) << " over " << int(c.target.a) << " at " << c.opacity;
  }
  // outside the target, or not both 32-bit: nothing changes
  FCObjImage target, overlay, rgb;
  target.Create(4, 4, 32);
  overlay.Create(2, 2, 32);
  rgb.Create(2, 2, 24);
  Fill(target, 2);
  Fill(overlay, 3);
  const FCObjImage before = target;
  target.BlendOver(overlay, 4, 0, 100);
  target.BlendOver(overlay, -2, -2, 100);
  target.BlendOver(rgb, 0, 0, 100);
  EXPECT_TRUE(SamePixels(target, before));
  target.BlendOver(overlay, 3, 3, 100);  // one corner pixel
  EXPECT_FALSE(SamePixels(target, before));
  EXPECT_EQ(target.Pixel(0, 0), before.Pixel(0, 0));
}

// Counts calls; refuses from a given report on.
class Observer : public FCProgressObserver {
public:
  explicit Observer(int refuseAt) : FRefuseAt(refuseAt) {}
  bool Report(int percent) override {
    Reports.push_back(percent);
    return int(Reports.size()) < FRefuseAt;
  }
  std::vector<int> Reports;

private:
  int FRefuseAt;
};

class CountingEffect : public FCImageEffect {
public:
  void FilterPixel(FCObjImage&, int x, int y, std::uint8_t* pixel) override {
    Visits.emplace_back(x, y);
    Addresses.push_back(pixel);
  }
  std::vector<std::pair<int, int>> Visits;
  std::vector<std::uint8_t*> Addresses;
};

TEST(FCObjImage, ApplyEffectWalksRowsTopDownAndStopsWhenCancelled) {
  FCObjImage image;
  ASSERT_TRUE(image.Create(3, 4, 24));
  CountingEffect all;
  Observer patient(1000);
  image.ApplyEffect(all, &patient);
  ASSERT_EQ(all.Visits.size(), 12u);
  EXPECT_EQ(all.Visits[0], std::make_pair(0, 0));
  EXPECT_EQ(all.Visits[3], std::make_pair(0, 1));
  EXPECT_EQ(all.Addresses[4], image.GetBits(1, 1));
  EXPECT_EQ(patient.Reports, (std::vector<int>{0, 25, 50, 75, 100}));

  CountingEffect cut;
  Observer hasty(3);  // the third report (after row 1) refuses
  image.ApplyEffect(cut, &hasty);
  EXPECT_EQ(cut.Visits.size(), 6u);

  CountingEffect none;
  FCObjImage grey;
  grey.Create(3, 3, 8);
  grey.ApplyEffect(none);
  FCObjImage empty;
  empty.ApplyEffect(none);
  EXPECT_TRUE(none.Visits.empty());
}

}  // namespace fcobjimage_test
