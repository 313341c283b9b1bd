#pragma once
// The glyph bitmaps every OpenGL scheme view draws its texts from: one cache per process,
// keyed by Unicode character, font size in points and weight, rasterised from the scheme
// font's FreeType face on first use and kept. Only sizes 4 to 32 points have glyphs (the
// views ask for trunc(size × zoom), so size-8 texts vanish at zoom 0.2).
//
// A bitmap holds gray levels 0 (none) to 64 (full), rows padded to 4 bytes, bottom row
// first, so that glDrawPixels at the black box's lower left corner shows it upright. From
// the text's baseline origin the views move the raster position by (origin_x, -origin_y)
// to that corner, draw, then by (cell_inc_x - origin_x, cell_inc_y + origin_y) to the next
// character's origin.

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "models/common/kv_scheme.h"

class TkvSchemeFont;

struct TkvSchemeGlyph {
  uint32_t n_bytes = 0;  // bytes of gray, 0 for a glyph without pixels
  uint32_t box_width = 0;
  uint32_t box_height = 0;
  int32_t origin_x = 0;  // black box's left from the origin
  int32_t origin_y = 0;  // black box's bottom below the baseline
  int16_t cell_inc_x = 0;
  int16_t cell_inc_y = 0;
  bool failed = false;  // the face could not render it: nothing drawn, no advance
  std::vector<uint8_t> gray;  // n_bytes, the whole glyph whatever its size

  uint32_t row_bytes() const { return box_height ? n_bytes / box_height : 0; }
};

class TkvGlyphCache {
public:
  static constexpr int32_t kMinPoints = 4;
  static constexpr int32_t kMaxPoints = 32;

  // face: the family asked for ("Tahoma" falls to the system's sans face).
  explicit TkvGlyphCache(const QString& face);
  ~TkvGlyphCache();
  TkvGlyphCache(const TkvGlyphCache&) = delete;
  TkvGlyphCache& operator=(const TkvGlyphCache&) = delete;

  // The cache of the scheme font's shared face (TkvSchemeFont::shared_face), made anew
  // when that face changed. Main thread only.
  static TkvGlyphCache& shared();

  // The glyph of a character; null for a size outside 4..32 (nothing is drawn then).
  const TkvSchemeGlyph* glyph(char32_t c, int32_t points, bool bold);
  // A text's width (sum of the black boxes) and height (the tallest black box); failed
  // glyphs count nothing.
  void text_extent(const QString& s, int32_t points, bool bold, int32_t& width, int32_t& height);

  // What a text takes as the views draw it at zoom 1 with its top-left corner as the anchor:
  // to the pen's end or the furthest black box, and down to the lowest black box (the
  // baseline lies 2 + points below the anchor).
  void drawn_extent(const QString& s, int32_t points, bool bold, int32_t& width, int32_t& height);

  // Glyphs rasterised so far (all sizes and weights).
  int32_t built_count() const { return FBuilt; }
  const QString& face() const { return FFace; }

private:
  using TTable = std::unordered_map<char32_t, TkvSchemeGlyph>;
  TkvSchemeGlyph build(char32_t c, int32_t points, bool bold);

  QString FFace;
  std::unique_ptr<TkvSchemeFont> FFont;
  // [bold][points]
  std::array<std::array<TTable, kMaxPoints + 1>, 2> FTables;
  int32_t FBuilt = 0;
};

// A layout's measure of the texts an OpenGL view draws (drawn_extent of a cache).
class TkvGlyphMeasure : public TkvSchemeMeasure {
public:
  explicit TkvGlyphMeasure(TkvGlyphCache& cache) : FCache(cache) {}
  int32_t text_width(const QString& text, int32_t points, bool bold) override;
  int32_t text_height(const QString& text, int32_t points, bool bold) override;

private:
  TkvGlyphCache& FCache;
};
