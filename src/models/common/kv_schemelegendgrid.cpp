/*
 * Finds the left edge of each legend column: x plus the column's least offset, pushed right where
 * a caption of the column before would run into it. Columns go left to right, since each builds on
 * the final edge of its neighbour.
 */
#include "models/common/kv_schemelegendgrid.h"

#include <algorithm>

std::vector<int32_t> kv_legend_grid_columns(int32_t x, const std::vector<int32_t>& least,
                                            const std::vector<TkvLegendGridCaption>& captions) {
  const auto has_sample = [&](int32_t column, int32_t row) {
    return std::any_of(captions.begin(), captions.end(),
                       [&](const TkvLegendGridCaption& c) { return c.column == column && c.row == row; });
  };
  std::vector<int32_t> left(least.size());
  for (size_t c = 0; c < least.size(); ++c) {
    left[c] = x + least[c];
    if (c == 0) continue;
    for (const TkvLegendGridCaption& before : captions) {
      // A caption pushes only if this column has an entry in the same row.
      if (before.column != static_cast<int32_t>(c) - 1 || !has_sample(static_cast<int32_t>(c), before.row)) continue;
      left[c] = std::max(left[c], left[c - 1] + kv_legend_grid_sample_width + kv_legend_grid_caption_gap +
                                      before.width + kv_legend_grid_column_gap);
    }
  }
  return left;
}
