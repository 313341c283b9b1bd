/*
 * Measures and draws scheme texts for one face in a regular and a bold style. Each style is made
 * on first use and pairs the font data, which measures in thousandths of the em, with a FreeType
 * face opened from that data's file, which gives the glyph bitmaps. Drawing takes its cell and
 * baseline from the same measurements. One shared instance is made on demand from the face name
 * set last, with a mutex around the name and the pointer.
 */
#include "models/common/paint/kv_schemefont.h"

#include <QImage>
#include <QPainter>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>

#include "graphics/engine/kv_fontdata.h"

namespace {

std::mutex g_shared_lock;
QString g_shared_face = QStringLiteral("Tahoma");
std::unique_ptr<TkvSchemeFont> g_shared;

// Rounds to the nearest pixel, halves away from zero: 500 units at an em of 11 are 5.5 and give 6.
int32_t to_pixels(double units, int32_t em) { return static_cast<int32_t>(std::lround(units * em / 1000.0)); }

}  // namespace

// One style: the engine's font data measures, a face of our own renders.
struct TkvSchemeFont::TStyle {
  explicit TStyle(const QString& face, bool bold) : Data(nullptr) {
    Data.FaceName = face;
    Data.Style = bold ? fsBold : 0;
  }
  // The face goes first, since FT_Done_FreeType also destroys the faces still open in its library.
  ~TStyle() {
    if (Face) FT_Done_Face(Face);
    if (Library) FT_Done_FreeType(Library);
  }
  // The face file of the font data, opened once; null when none.
  FT_Face face() {
    // Set before the attempt, so a failed opening is not repeated for every text.
    if (!Tried) {
      Tried = true;
      Data.GetHFont();
      const QByteArray file = Data.GetFontFile().toUtf8();
      if (!file.isEmpty() && FT_Init_FreeType(&Library) == 0 &&
          FT_New_Face(Library, file.constData(), Data.GetFaceIndex(), &Face) != 0)
        Face = nullptr;
    }
    return Face;
  }

  TkvFontData Data;
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  bool Tried = false;
};

TkvSchemeFont::TkvSchemeFont(const QString& face) : FFace(face) {}

// Defaulted here because the unique_ptr members need the complete TStyle.
TkvSchemeFont::~TkvSchemeFont() = default;

TkvSchemeFont& TkvSchemeFont::shared() {
  std::lock_guard<std::mutex> guard(g_shared_lock);
  if (!g_shared) g_shared = std::make_unique<TkvSchemeFont>(g_shared_face);
  return *g_shared;
}

void TkvSchemeFont::set_shared_face(const QString& face) {
  std::lock_guard<std::mutex> guard(g_shared_lock);
  if (face == g_shared_face && g_shared) return;
  g_shared_face = face;
  // Ends the references shared() gave out before; the next shared() call makes the font with the
  // new face.
  g_shared.reset();
}

QString TkvSchemeFont::shared_face() {
  std::lock_guard<std::mutex> guard(g_shared_lock);
  return g_shared_face;
}

// Adding 36, half the divisor, rounds to nearest: 8 points are 804 / 72 = 11 pixels, 10 points are
// 996 / 72 = 13.
int32_t TkvSchemeFont::em_pixels(int32_t points) { return (points * 96 + 36) / 72; }

TkvSchemeFont::TStyle& TkvSchemeFont::style(bool bold) {
  std::unique_ptr<TStyle>& s = bold ? FBold : FRegular;
  if (!s) s = std::make_unique<TStyle>(FFace, bold);
  return *s;
}

QString TkvSchemeFont::face_file(bool bold) {
  TStyle& s = style(bold);
  s.Data.GetHFont();
  return s.Data.GetFontFile();
}

FT_FaceRec_* TkvSchemeFont::render_face(bool bold) { return style(bold).face(); }

int32_t TkvSchemeFont::text_width(const QString& text, int32_t points, bool bold) {
  if (text.isEmpty()) return 0;
  TkvRectF rect;
  if (!style(bold).Data.MeasureText(text, rect, false)) return 0;
  return to_pixels(rect.Right, em_pixels(points));
}

// The height of the style's line, whatever the text; even an empty one has it.
int32_t TkvSchemeFont::text_height(const QString&, int32_t points, bool bold) {
  const TkvTextMetric* metric = style(bold).Data.GetTextMetric();
  return metric ? to_pixels(metric->Height, em_pixels(points)) : 0;
}

void TkvSchemeFont::draw_text(QPainter& painter, int32_t x, int32_t y, const QString& text, int32_t points,
                              bool bold, const QColor& color, const QColor* background) {
  const int32_t width = text_width(text, points, bold);
  const int32_t height = text_height(text, points, bold);
  // Filled before the face is checked, so the background appears even when no glyph can be drawn.
  if (background && width > 0 && height > 0) painter.fillRect(x, y, width, height, *background);
  TStyle& s = style(bold);
  FT_Face face = s.face();
  const TkvTextMetric* metric = s.Data.GetTextMetric();
  if (!face || !metric || text.isEmpty()) return;
  const int32_t em = em_pixels(points);
  // Set on each drawing, since one face serves all sizes and render_face() hands it out as well.
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) return;
  const int32_t ascent = to_pixels(metric->Ascent, em);
  // coverage of the whole text, then the colour with it as alpha; glyphs may reach past the cell
  const int32_t margin = em;
  // One em of room on each side: a 30 × 13 cell at an em of 11 gets a 52 × 35 image.
  QImage cover(width + 2 * margin, height + 2 * margin, QImage::Format_Alpha8);
  cover.fill(0);
  double pen = 0;
  const std::u32string chars = text.toStdU32String();
  for (char32_t c : chars) {
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int32_t left = margin + static_cast<int32_t>(std::lround(pen)) + slot->bitmap_left;
    // bitmap_top counts upwards from the baseline while y runs down, hence the subtraction.
    const int32_t top = margin + ascent - slot->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
      const int32_t cy = top + static_cast<int32_t>(row);
      if (cy < 0 || cy >= cover.height()) continue;
      uchar* line = cover.scanLine(cy);
      // The cast keeps the product signed, as FreeType's pitch may be negative.
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
      for (unsigned col = 0; col < bm.width; ++col) {
        const int32_t cx = left + static_cast<int32_t>(col);
        if (cx < 0 || cx >= cover.width()) continue;
        // Overlapping glyphs add their coverage, held at 255: 200 and 100 give 255.
        line[cx] = static_cast<uchar>(std::min(255, line[cx] + src[col]));
      }
    }
    // The unhinted advance is 16.16 fixed point. The sum stays fractional so that rounding does
    // not pile up: advances of 5.4 put glyphs at 0, 5, 11 and 16.
    pen += slot->linearHoriAdvance / 65536.0;
  }
  QImage ink(cover.size(), QImage::Format_ARGB32_Premultiplied);
  ink.fill(Qt::transparent);
  for (int32_t cy = 0; cy < cover.height(); ++cy) {
    const uchar* a = cover.constScanLine(cy);
    auto* out = reinterpret_cast<QRgb*>(ink.scanLine(cy));
    for (int32_t cx = 0; cx < cover.width(); ++cx)
      if (a[cx]) out[cx] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a[cx]));
  }
  painter.drawImage(x - margin, y - margin, ink);
}
