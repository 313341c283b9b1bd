#pragma once
// The columns of an evacuation scheme's legend: samples in rows and columns, each with its
// caption right of it. The rules give each column an offset from the legend's left edge for
// a narrow face; a wider face would run a caption into the next sample, so a column also
// starts past every caption of the column before it in a row they share.

#include <cstdint>
#include <vector>

// One sample's place in the grid and its caption's width as the face that draws it measures it.
struct TkvLegendGridCaption {
  int32_t column = 0;
  int32_t row = 0;
  int32_t width = 0;
};

inline constexpr int32_t kv_legend_grid_sample_width = 30;
inline constexpr int32_t kv_legend_grid_caption_gap = 5;  // from a sample to its caption
inline constexpr int32_t kv_legend_grid_column_gap = 20;  // from a caption to the next sample

// The left edge of every column for a legend whose left edge is x; least holds each
// column's offset from x (the first is 0).
std::vector<int32_t> kv_legend_grid_columns(int32_t x, const std::vector<int32_t>& least,
                                            const std::vector<TkvLegendGridCaption>& captions);
