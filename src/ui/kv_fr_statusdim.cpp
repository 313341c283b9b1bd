#include <QImage>

#include "ui/kv_fr_titledwrappers.h"

// Apart from the panel's widget code: compiled with -O2 in the development build (see the
// folder's CMakeLists.txt), since a window-sized snapshot is dimmed at every resize.
void TFr_kv_BackgraundStatusPanel::Dim(QImage& image) {
  const int rowBytes = image.width() * (image.depth() / 8);
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < rowBytes; ++x) row[x] = static_cast<uchar>(row[x] * 7 / 10);
  }
}
