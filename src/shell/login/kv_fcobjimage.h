#pragma once
// The raster image the captcha's effects work on: 8, 24 or 32 bits a pixel in a QImage
// whose rows are addressed top-down through a line table. Bytes are blue, green, red
// (alpha); a row is padded to a multiple of 4 bytes. Operations report false or do
// nothing instead of throwing; every one accepts an empty image.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

class QPainter;
class FCImageEffect;

// The optional progress observer of ApplyEffect and the whole-image effects.
class FCProgressObserver {
public:
  virtual ~FCProgressObserver() = default;
  // Percent 0..100; false cancels.
  virtual bool Report(int percent) = 0;
  bool IsCancelled() const { return FCancelled; }
  // Reports and remembers a refusal; true while not cancelled.
  bool Step(int percent) {
    if (!Report(percent)) FCancelled = true;
    return !FCancelled;
  }

private:
  bool FCancelled = false;
};

// A pixel as read from the image: a 24-bit pixel reads with alpha 255.
struct FCPixel {
  std::uint8_t b = 0, g = 0, r = 0, a = 0;
  bool operator==(const FCPixel&) const = default;
};

// Forced inline: the effects' per-pixel loops are optimised even where the rest of a
// build is not, and an out-of-line copy from an unoptimised unit would serve their calls.
#define KV_PIXEL_INLINE [[gnu::always_inline]] inline
KV_PIXEL_INLINE FCPixel FCReadPixel(const std::uint8_t* p, int bpp) {
  return FCPixel{p[0], p[1], p[2], bpp == 32 ? p[3] : std::uint8_t(255)};
}
KV_PIXEL_INLINE void FCWritePixel(std::uint8_t* p, int bpp, const FCPixel& px) {
  p[0] = px.b;
  p[1] = px.g;
  p[2] = px.r;
  if (bpp == 32) p[3] = px.a;
}
// The pixel (255, 255, 255) with alpha 0.
constexpr FCPixel FCTransparentWhite{255, 255, 255, 0};

class FCObjGraph {
public:
  virtual ~FCObjGraph() = default;
  int m_nX = 0;
  int m_nY = 0;
};

class FCObjImage : public FCObjGraph {
public:
  FCObjImage() = default;
  FCObjImage(const FCObjImage& other);
  FCObjImage& operator=(const FCObjImage& other);
  ~FCObjImage() override = default;

  // A new zero-filled image; false (and empty) for a size below 1 or a depth other
  // than 8, 24 or 32.
  bool Create(int width, int height, int bpp);
  // An exact copy (alpha included) of a Format_ARGB32 picture, otherwise a 24-bit copy.
  bool CreateFromBitmap(const QImage& picture);
  void Destroy();
  // Changes the depth in place (24 or 32); 8 bits is refused and leaves the image as it
  // is (a three-byte copy into one-byte pixels has no meaning). Another depth empties it.
  bool ConvertTo(int bpp);
  // Swaps the pixels (not the position) with another image.
  void SwapImage(FCObjImage& other);

  bool IsValid() const { return !FLines.empty(); }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int ColorBits() const { return FBpp; }
  int GetPitch() const { return FImage.bytesPerLine(); }
  // Row y (0 = top) and the pixel (x, y); no bounds checks.
  KV_PIXEL_INLINE std::uint8_t* GetBits(int y) const { return FLines.data()[y]; }
  KV_PIXEL_INLINE std::uint8_t* GetBits(int x, int y) const { return FLines.data()[y] + x * (FBpp / 8); }
  KV_PIXEL_INLINE FCPixel Pixel(int x, int y) const { return FCReadPixel(GetBits(x, y), FBpp); }
  // The 256 entries of an 8-bit image (0xAARRGGBB).
  QVector<QRgb> Palette() const { return FImage.colorTable(); }
  void SetPalette(const QVector<QRgb>& palette);

  // A deep copy of the pixels as a QImage (Format_Indexed8, BGR888 or ARGB32).
  QImage ToQImage() const { return FImage.copy(); }

  // Draws at its own size with its top-left corner at (x, y).
  void Draw(QPainter& painter, int x, int y) const;
  // Draws `source` (the whole image when null) stretched into `dest`. A 32-bit image is
  // taken as premultiplied and laid over the target; one that is all opaque is copied.
  void DrawRect(QPainter& painter, const QRect& dest, const QRect* source = nullptr) const;

  // Runs an effect on this image in place.
  void ApplyEffect(FCImageEffect& effect, FCProgressObserver* observer = nullptr);
  // Lays a 32-bit overlay over this 32-bit image at (x, y) with opacity 0..100.
  void BlendOver(const FCObjImage& overlay, int x, int y, int opacity);

private:
  void BuildLines();

  QImage FImage;
  int FWidth = 0;
  int FHeight = 0;
  int FBpp = 0;
  // Row pointers into FImage, which is never shared, so they stay valid until it changes.
  std::vector<std::uint8_t*> FLines;
};
