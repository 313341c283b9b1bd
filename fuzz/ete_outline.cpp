// Plot outline texts of the individual-flow viewer from arbitrary UTF-8: reading never
// fails other than with Exception, every point is finite and has its integer copy, and
// a join edge found lies inside the outline.

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "admin/kv_etetestdata.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const double scale : {kvetetest::DefaultScale, 1.0, 0.0}) {
    try {
      const kvetetest::TPlotOutline plot = kvetetest::ReadOutline(text, scale);
      if (plot.Points.size() != plot.IntPoints.size()) abort();
      for (const QPointF& p : plot.Points)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) abort();
      int from = -1, to = -1;
      if (kvetetest::JoinEdge(plot, from, to)) {
        const int count = int(plot.IntPoints.size());
        if (from < 0 || from >= count || to < 0 || to >= count) abort();
      }
    } catch (const Exception&) {
    }
  }
  return 0;
}
