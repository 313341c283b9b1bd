#pragma once
// The width at which a tools frame shows its whole tool bar: a narrow bar puts its last
// buttons behind an overflow arrow, so pictures and fit checks of such frames are taken at
// least this wide.

#include <algorithm>

#include "ui/kv_fr_tools.h"

namespace kvtest {

// `frame` must be laid out (shown); never less than `least`.
inline int ToolBarFittingWidth(const TFr_kv_ToolsControl* frame, int least) {
  int right = 0;
  for (const TkvToolButton* b : frame->ToolButtons())
    if (!b->isHidden()) right += b->sizeHint().width();
  const int chrome = frame->width() - frame->ToolBar->width();
  return std::max(least, right + chrome);
}

}  // namespace kvtest
