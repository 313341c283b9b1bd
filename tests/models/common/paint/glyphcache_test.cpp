// The scheme views' glyph cache: whole bitmaps of any size, gray levels and placement as
// the views draw them, and characters outside any 8-bit code page.
#include <gtest/gtest.h>

#include <algorithm>

#include "models/common/paint/kv_glyphcache.h"

namespace {

// one face on every machine
TkvGlyphCache& cache() {
  static TkvGlyphCache c(QStringLiteral("Liberation Sans"));
  return c;
}

int row_coverage(const TkvSchemeGlyph& g, uint32_t row) {
  int sum = 0;
  for (uint32_t x = 0; x < g.box_width; ++x) sum += g.gray[row * g.row_bytes() + x];
  return sum;
}

struct TCase {
  char32_t c;
  int32_t points;
  bool bold;
};

class GlyphCacheCases : public ::testing::TestWithParam<TCase> {};

TEST_P(GlyphCacheCases, BitmapIsWholePaddedAndInSixtyFiveLevels) {
  const TCase k = GetParam();
  const TkvSchemeGlyph* g = cache().glyph(k.c, k.points, k.bold);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->failed);
  ASSERT_GT(g->n_bytes, 0u);
  EXPECT_EQ(g->row_bytes() % 4, 0u);
  EXPECT_GE(g->row_bytes(), g->box_width);
  EXPECT_LT(g->row_bytes(), g->box_width + 4);
  EXPECT_EQ(g->n_bytes, g->row_bytes() * g->box_height);
  ASSERT_EQ(g->gray.size(), g->n_bytes);
  const uint8_t top = *std::max_element(g->gray.begin(), g->gray.end());
  EXPECT_LE(top, 64);
  EXPECT_GT(top, 32);
  EXPECT_GT(g->cell_inc_x, 0);
  EXPECT_EQ(g->cell_inc_y, 0);
  // every stored row is the glyph's: neither the bottom nor the top row is blank padding
  EXPECT_GT(row_coverage(*g, 0), 0);
  EXPECT_GT(row_coverage(*g, g->box_height - 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Characters, GlyphCacheCases,
                         ::testing::Values(TCase{U'A', 8, false}, TCase{U'Ж', 8, false}, TCase{U'щ', 12, true},
                                           TCase{U'²', 8, false}, TCase{U'²', 32, true}, TCase{U'Ж', 32, true},
                                           TCase{U'W', 32, true}, TCase{U'Ы', 4, false}));

TEST(GlyphCache, LargeBoldGlyphIsStoredWholePastTheOldRecordSize) {
  // the old records held 1,024 (1,028) bytes of gray: a 32-point bold "Ж" needs more
  const TkvSchemeGlyph* g = cache().glyph(U'Ж', 32, true);
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->n_bytes, 1028u);
  EXPECT_EQ(g->gray.size(), g->n_bytes);
  // its top row, stored last, still holds the letter
  EXPECT_GT(row_coverage(*g, g->box_height - 1), 64);
}

TEST(GlyphCache, CharactersOutsideAnEightBitCodePageAreTheirOwnGlyphsNotQuestionMarks) {
  const TkvSchemeGlyph* question = cache().glyph(U'?', 12, false);
  ASSERT_NE(question, nullptr);
  for (char32_t c : {U'²', U'Ж', U'ы', U'Ё', U'№'}) {
    const TkvSchemeGlyph* g = cache().glyph(c, 12, false);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->failed) << uint32_t(c);
    EXPECT_GT(g->n_bytes, 0u) << uint32_t(c);
    EXPECT_NE(g->gray, question->gray) << uint32_t(c);
  }
}

TEST(GlyphCache, RowsRunBottomUpAndOriginsPlaceTheBoxOnTheBaseline) {
  // "T": its bar is the top row (stored last), its foot stands on the baseline
  const TkvSchemeGlyph* t = cache().glyph(U'T', 24, false);
  ASSERT_NE(t, nullptr);
  EXPECT_GT(row_coverage(*t, t->box_height - 1), 3 * row_coverage(*t, 0));
  EXPECT_NEAR(t->origin_y, 0, 1);
  // "р" reaches below the baseline; "²" sits well above it
  const TkvSchemeGlyph* er = cache().glyph(U'р', 24, false);
  ASSERT_NE(er, nullptr);
  EXPECT_GT(er->origin_y, 2);
  const TkvSchemeGlyph* sq = cache().glyph(U'²', 24, false);
  ASSERT_NE(sq, nullptr);
  EXPECT_LT(sq->origin_y, -5);
  // a blank advances without pixels
  const TkvSchemeGlyph* space = cache().glyph(U' ', 24, false);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->n_bytes, 0u);
  EXPECT_FALSE(space->failed);
  EXPECT_GT(space->cell_inc_x, 0);
}

TEST(GlyphCache, SizesOutsideFourToThirtyTwoHaveNoGlyphsAndGlyphsAreBuiltOnceOnDemand) {
  TkvGlyphCache c(QStringLiteral("Liberation Sans"));
  for (int32_t points : {0, 1, 3, 33}) EXPECT_EQ(c.glyph(U'A', points, false), nullptr) << points;
  EXPECT_EQ(c.built_count(), 0);
  const TkvSchemeGlyph* a = c.glyph(U'A', 10, false);
  const TkvSchemeGlyph* b = c.glyph(U'A', 10, true);
  EXPECT_EQ(c.built_count(), 2);
  EXPECT_EQ(c.glyph(U'A', 10, false), a);
  EXPECT_EQ(c.glyph(U'A', 10, true), b);
  EXPECT_EQ(c.built_count(), 2);
  // bold is wider; a larger size is larger
  EXPECT_GT(b->cell_inc_x, a->cell_inc_x - 1);
  EXPECT_GT(c.glyph(U'A', 20, false)->box_height, a->box_height);
}

}  // namespace
