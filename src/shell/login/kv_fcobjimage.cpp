/*
 * Holds the pixels of an image in a QImage that it does not share, along with a table of row
 * pointers into it, and builds creation, copying, depth conversion, drawing, blending and effect
 * runs on the two. Create is the common route to new pixels: it empties the object first, so a
 * failure leaves it empty, and rebuilds the table last. Whatever replaces FImage must replace
 * FLines with it, since the pixel accessors go through the table unchecked.
 */
#include "shell/login/kv_fcobjimage.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <utility>

#include "shell/login/kv_fceffects_blur.h"

namespace kv_fcobjimage_impl {

// Create also uses the invalid result as its test for unsupported depths.
QImage::Format FormatOf(int bpp) {
  switch (bpp) {
    case 8: return QImage::Format_Indexed8;
    case 24: return QImage::Format_BGR888;
    case 32: return QImage::Format_ARGB32;
    default: return QImage::Format_Invalid;
  }
}

// A QImage over the same bytes; nothing is copied.
QImage Wrap(const QImage& image, QImage::Format format) {
  // The result borrows the buffer, so it may be used only while the source image lives and keeps
  // its pixels.
  return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), format);
}

}  // namespace kv_fcobjimage_impl

using namespace kv_fcobjimage_impl;

FCObjImage::FCObjImage(const FCObjImage& other) : FCObjGraph(other) {
  *this = other;
}

// Copies bytes instead of sharing the QImage, because a later detach would leave the row pointers
// aimed at the wrong buffer. The position is taken over only together with pixels; assigning an
// empty image empties this one and keeps its position.
FCObjImage& FCObjImage::operator=(const FCObjImage& other) {
  if (&other == this) return *this;
  Destroy();
  if (other.IsValid() && Create(other.FWidth, other.FHeight, other.FBpp)) {
    // Equal width and depth give equal row lengths, so the whole block, padding included, can be
    // copied at once.
    std::memcpy(FImage.bits(), other.FImage.constBits(), std::size_t(GetPitch()) * FHeight);
    if (FBpp == 8) FImage.setColorTable(other.FImage.colorTable());
    m_nX = other.m_nX;
    m_nY = other.m_nY;
  }
  return *this;
}

void FCObjImage::Destroy() {
  FImage = QImage();
  FLines.clear();
  FWidth = FHeight = FBpp = 0;
}

void FCObjImage::BuildLines() {
  FLines.resize(std::size_t(FHeight));
  std::uint8_t* first = FImage.bits();  // detaches once; the image is never shared after
  const qsizetype pitch = FImage.bytesPerLine();
  for (int y = 0; y < FHeight; ++y) FLines[std::size_t(y)] = first + pitch * y;
}

bool FCObjImage::Create(int width, int height, int bpp) {
  Destroy();
  if (width <= 0 || height <= 0 || FormatOf(bpp) == QImage::Format_Invalid) return false;
  QImage image(width, height, FormatOf(bpp));
  if (image.isNull()) return false;  // out of memory
  // QImage leaves new pixels uninitialised.
  std::memset(image.bits(), 0, std::size_t(image.bytesPerLine()) * height);
  if (bpp == 8) {
    QVector<QRgb> ramp(256);
    // Until SetPalette replaces it, index i shows as opaque grey i, so an 8-bit image can serve
    // directly as a brightness map.
    for (int i = 0; i < 256; ++i) ramp[i] = qRgba(i, i, i, 255);
    image.setColorTable(ramp);
  }
  FImage = std::move(image);
  FWidth = width;
  FHeight = height;
  FBpp = bpp;
  BuildLines();
  return true;
}

bool FCObjImage::CreateFromBitmap(const QImage& picture) {
  Destroy();
  if (picture.isNull()) return false;
  // every uncompressed 32-bit layout holds B, G, R, A in memory: its bytes are taken as
  // they are, alpha included (premultiplied colours stay premultiplied)
  const QImage::Format format = picture.format();
  if (format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied ||
      format == QImage::Format_RGB32) {
    if (!Create(picture.width(), picture.height(), 32)) return false;
    // Goes row by row because the picture may pad its rows differently.
    for (int y = 0; y < FHeight; ++y) std::memcpy(FLines[y], picture.constScanLine(y), std::size_t(FWidth) * 4);
    return IsValid();
  }
  const QImage copy = picture.convertToFormat(QImage::Format_BGR888);
  if (copy.isNull() || !Create(copy.width(), copy.height(), 24)) return false;
  for (int y = 0; y < FHeight; ++y) std::memcpy(FLines[y], copy.constScanLine(y), std::size_t(FWidth) * 3);
  return IsValid();
}

void FCObjImage::SetPalette(const QVector<QRgb>& palette) {
  // Exactly 256 entries, so that every possible byte has a colour.
  if (FBpp != 8 || palette.size() != 256) return;
  FImage.setColorTable(palette);
}

// The row pointers stay right because swapping QImages exchanges their buffers without moving any
// bytes. ConvertTo and the quarter turn use this to set the old pixels aside without a copy.
void FCObjImage::SwapImage(FCObjImage& other) {
  std::swap(FImage, other.FImage);
  std::swap(FWidth, other.FWidth);
  std::swap(FHeight, other.FHeight);
  std::swap(FBpp, other.FBpp);
  std::swap(FLines, other.FLines);
}

bool FCObjImage::ConvertTo(int bpp) {
  if (!IsValid() || bpp == FBpp) return IsValid();
  if (bpp == 8) return false;
  FCObjImage old;
  SwapImage(old);
  // The pixels already sit in `old`, so a refused depth or lack of memory leaves this image empty.
  if (!Create(old.FWidth, old.FHeight, bpp)) return false;
  const QVector<QRgb> palette = old.FBpp == 8 ? old.FImage.colorTable() : QVector<QRgb>();
  const int from = old.FBpp / 8;
  const int to = bpp / 8;
  for (int y = 0; y < FHeight; ++y) {
    const std::uint8_t* s = old.FLines[y];
    std::uint8_t* d = FLines[y];
    for (int x = 0; x < FWidth; ++x, s += from, d += to) {
      if (from == 1) {
        const QRgb c = palette.value(*s);
        d[0] = std::uint8_t(qBlue(c));
        d[1] = std::uint8_t(qGreen(c));
        d[2] = std::uint8_t(qRed(c));
      } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
      // Pixels gaining an alpha byte become opaque; going from 32 to 24 bits drops alpha without
      // blending the colours.
      if (to == 4) d[3] = 255;
    }
  }
  return true;
}

void FCObjImage::Draw(QPainter& painter, int x, int y) const {
  DrawRect(painter, QRect(x, y, FWidth, FHeight));
}

void FCObjImage::DrawRect(QPainter& painter, const QRect& dest, const QRect* source) const {
  if (!IsValid()) return;
  const QRect src = source ? *source : QRect(0, 0, FWidth, FHeight);
  // Saving and restoring keeps the composition mode set below from leaking into the caller's later
  // drawing.
  painter.save();
  if (FBpp == 32) {
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(dest), Wrap(FImage, QImage::Format_ARGB32_Premultiplied), QRectF(src));
  } else {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(dest), FImage, QRectF(src));
  }
  painter.restore();
}

// Checks Accepts before Prepare, so a refused image stays untouched. Mode 0 passes the whole image
// to the effect, mode 1 visits the pixels here, and with another mode only Prepare has run.
// Cancelling is checked after each row: finished rows keep the effect and the rest stay as Prepare
// left them.
void FCObjImage::ApplyEffect(FCImageEffect& effect, FCProgressObserver* observer) {
  if (!effect.Accepts(*this)) return;
  effect.Prepare(*this);
  if (observer) observer->Step(0);
  const int mode = effect.GetProcessMode();
  if (mode == 0) {
    effect.FilterImage(*this, observer);
    return;
  }
  // Prepare can leave the image empty, for instance when the quarter turn fails to create its
  // target.
  if (mode != 1 || !IsValid()) return;
  // Prepare may have replaced the pixels (a rotation changes the size)
  const int step = FBpp / 8;
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* p = FLines[y];
    for (int x = 0; x < FWidth; ++x, p += step) effect.FilterPixel(*this, x, y, p);
    // Reaches exactly 100 on the last row; with 40 rows, row 9 reports 1000 / 40 = 25.
    if (observer) observer->Step((y * 100 + 100) / FHeight);
    if (observer && observer->IsCancelled()) break;
  }
}

void FCObjImage::BlendOver(const FCObjImage& overlay, int x, int y, int opacity) {
  opacity = std::clamp(opacity, 0, 100);
  if (!IsValid() || !overlay.IsValid() || FBpp != 32 || overlay.FBpp != 32) return;
  // Clipping lets the overlay hang over any edge, including at negative x or y, and keeps the
  // unchecked pixel reads inside both images.
  const QRect area = QRect(x, y, overlay.FWidth, overlay.FHeight).intersected(QRect(0, 0, FWidth, FHeight));
  if (area.isEmpty()) return;
  for (int ty = area.top(); ty <= area.bottom(); ++ty) {
    for (int tx = area.left(); tx <= area.right(); ++tx) {
      FCPixel s = overlay.Pixel(tx - x, ty - y);
      std::uint8_t* dp = GetBits(tx, ty);
      const FCPixel d = FCReadPixel(dp, 32);
      // Opacity scales the overlay's alpha before the cases are chosen: 50 turns 255 into 127, so
      // an opaque pixel then goes through the mixing branch.
      if (opacity != 100) s.a = std::uint8_t(opacity * s.a / 100);
      FCPixel out;
      if (s.a == 0 && d.a == 0) {
        out = FCTransparentWhite;
      } else if (s.a == 0) {
        out = d;
      } else if (d.a == 0 || s.a == 255) {
        out = s;
      } else {
        // Source-over for colours not multiplied by alpha, with the weights scaled by 255 to stay
        // in integers. Overlay alpha 128 on an opaque pixel gives l = 32640, m = 32385 and o =
        // 65025: blue 200 over 100 becomes 150, and alpha 255. The cases above ensure that o is
        // not zero.
        const int l = s.a * 255;
        const int m = d.a * 255 - s.a * d.a;
        const int o = l + m;
        out.b = std::uint8_t((l * s.b + m * d.b) / o);
        out.g = std::uint8_t((l * s.g + m * d.g) / o);
        out.r = std::uint8_t((l * s.r + m * d.r) / o);
        out.a = std::uint8_t(o / 255);
      }
      FCWritePixel(dp, 32, out);
    }
  }
}
