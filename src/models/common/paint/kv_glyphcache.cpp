/*
 * Turns characters into gray bitmaps on first use and keeps them in a table per weight and size.
 * Lookups go through glyph(), which builds what is missing. Both extent methods walk a text
 * through it, and the measure class keeps one half of the drawn extent.
 */
#include "models/common/paint/kv_glyphcache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "models/common/paint/kv_schemefont.h"

TkvGlyphCache::TkvGlyphCache(const QString& face) : FFace(face), FFont(std::make_unique<TkvSchemeFont>(face)) {}

TkvGlyphCache::~TkvGlyphCache() = default;

// A changed face destroys the old cache, so references and glyph pointers taken earlier must not
// be held across calls.
TkvGlyphCache& TkvGlyphCache::shared() {
  static std::unique_ptr<TkvGlyphCache> cache;
  const QString face = TkvSchemeFont::shared_face();
  if (!cache || cache->face() != face) cache = std::make_unique<TkvGlyphCache>(face);
  return *cache;
}

// The range check also guards the table index. Failed glyphs are stored too and not tried again.
// Pointers stay valid as the table grows, since map nodes do not move.
const TkvSchemeGlyph* TkvGlyphCache::glyph(char32_t c, int32_t points, bool bold) {
  if (points < kMinPoints || points > kMaxPoints) return nullptr;
  TTable& table = FTables[bold ? 1 : 0][static_cast<size_t>(points)];
  auto found = table.find(c);
  if (found == table.end()) found = table.emplace(c, build(c, points, bold)).first;
  return &found->second;
}

void TkvGlyphCache::text_extent(const QString& s, int32_t points, bool bold, int32_t& width, int32_t& height) {
  width = height = 0;
  for (const char32_t c : s.toUcs4()) {
    const TkvSchemeGlyph* g = glyph(c, points, bold);
    if (!g || g->failed) continue;
    // Advances are left out, so a space, having no black box, adds nothing.
    width += static_cast<int32_t>(g->box_width);
    height = std::max(height, static_cast<int32_t>(g->box_height));
  }
}

void TkvGlyphCache::drawn_extent(const QString& s, int32_t points, bool bold, int32_t& width, int32_t& height) {
  width = height = 0;
  int32_t pen = 0, below = 0;
  bool any = false;
  for (const char32_t c : s.toUcs4()) {
    const TkvSchemeGlyph* g = glyph(c, points, bold);
    if (!g || g->failed) continue;
    any = true;
    if (g->n_bytes != 0) {
      width = std::max(width, pen + g->origin_x + static_cast<int32_t>(g->box_width));
      below = std::max(below, g->origin_y);
    }
    pen += g->cell_inc_x;
  }
  if (!any) return;
  // The pen's end counts trailing spaces. At 10 points with a box reaching 3 below the baseline,
  // the height is 15.
  width = std::max(width, pen);
  height = 2 + points + below;
}

int32_t TkvGlyphMeasure::text_width(const QString& text, int32_t points, bool bold) {
  int32_t w = 0, h = 0;
  FCache.drawn_extent(text, points, bold, w, h);
  return w;
}

int32_t TkvGlyphMeasure::text_height(const QString& text, int32_t points, bool bold) {
  int32_t w = 0, h = 0;
  FCache.drawn_extent(text, points, bold, w, h);
  return h;
}

TkvSchemeGlyph TkvGlyphCache::build(char32_t c, int32_t points, bool bold) {
  ++FBuilt;
  TkvSchemeGlyph g;
  FT_Face face = FFont->render_face(bold);
  const auto em = static_cast<FT_UInt>(TkvSchemeFont::em_pixels(points));
  // light hinting: crisp rows at small sizes, advances as the face has them
  if (!face || FT_Set_Pixel_Sizes(face, 0, em) != 0 ||
      FT_Load_Char(face, c, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER) != 0 ||
      face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
    g.failed = true;
    return g;
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.box_width = bm.width;
  g.box_height = bm.rows;
  g.origin_x = slot->bitmap_left;
  // bitmap_top is measured up from the baseline: 12 rows with top 9 reach 3 below it.
  g.origin_y = static_cast<int32_t>(bm.rows) - slot->bitmap_top;
  // Advances are in 64ths of a pixel; 32 rounds to the nearest, so 490 gives 8.
  g.cell_inc_x = static_cast<int16_t>((slot->advance.x + 32) >> 6);
  g.cell_inc_y = static_cast<int16_t>((slot->advance.y + 32) >> 6);
  if (bm.width == 0 || bm.rows == 0) return g;
  const uint32_t stride = (bm.width + 3) & ~3u;
  g.n_bytes = stride * bm.rows;
  g.gray.assign(g.n_bytes, 0);
  for (uint32_t row = 0; row < bm.rows; ++row) {
    // Reads from the last row up, turning FreeType's top-first rows over.
    const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(bm.rows - 1 - row) * bm.pitch;
    uint8_t* dst = g.gray.data() + static_cast<size_t>(row) * stride;
    // Scales 0..255 to 0..64: 255 gives 64, 128 gives 32.
    for (uint32_t col = 0; col < bm.width; ++col) dst[col] = static_cast<uint8_t>((src[col] * 64 + 127) / 255);
  }
  return g;
}
