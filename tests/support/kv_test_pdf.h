#pragma once
// PDF documents made with QPdfWriter for the tests that open, draw or load them: a page's
// colour tells the pages apart and its blank half shows where it was cut.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRect>
#include <QSize>

#include <vector>

namespace kvtest {

struct TPdfPage {
  QSize Size;  // points
  QColor Colour;
};

// One page of each size: its left half filled with its colour, the rest white.
inline QByteArray HalfFilledPdf(const std::vector<TPdfPage>& pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const QSize size = pages[i].Size;
      writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
      if (i == 0)
        painter.begin(&writer);
      else
        writer.newPage();
      painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), pages[i].Colour);
    }
  }
  return bytes;
}

}  // namespace kvtest
