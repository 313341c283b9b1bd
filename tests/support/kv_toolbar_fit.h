#pragma once
// The width at which a tools frame shows its whole tool bar: the bar is cut at a narrow
// width by design, so pictures and fit checks of such frames are taken at least this wide.

#include <algorithm>

#include "ui/kv_fr_tools.h"

namespace kvtest {

// `frame` must be laid out (shown); never less than `least`.
inline int ToolBarFittingWidth(const TFr_kv_ToolsControl* frame, int least) {
  int right = 0;
  for (const TkvToolButton* b : frame->ToolButtons())
    if (!b->isHidden()) right = std::max(right, b->geometry().right() + 1);
  const int chrome = frame->width() - frame->ToolBar->width();
  return std::max(least, right + chrome);
}

}  // namespace kvtest
