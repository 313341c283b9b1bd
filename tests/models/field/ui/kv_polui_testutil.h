#pragma once
// The field model's frame tests: a drawing with floors and underlays made as the editor
// makes them, the next modal window of a class answered once it comes up, and a click
// into a grid cell.

#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_polmap_testutil.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_gridview.h"

#include <QApplication>
#include <QBuffer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace kvpoluitest {

class PolUiDrawing : public kvpoltest::PolDrawing {
protected:
  TkvPolImage* AddImage(const QString& name, double z) {
    static const QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
    auto* image = static_cast<TkvPolImage*>(Map->GetImages()->AddItem());
    QBuffer source;
    source.setData(pdf);
    source.open(QIODevice::ReadOnly);
    image->GetImage()->ImportFromStream(&source, true);
    image->SetName(name);
    image->SetImageSizeX(10);
    image->SetImageSizeY(5);
    image->GetPosition()->SetPoint(TPoint3(0, 0, z));
    return image;
  }
  TkvPolLayer* AddFloor(double level, const QString& name) {
    auto* floor = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
    floor->SetLevel(level);
    floor->SetName(name);
    return floor;
  }
};

template <class T>
void WhenModal(std::function<void(T*)> step, int triesLeft = 400) {
  QTimer::singleShot(triesLeft == 400 ? 0 : 10, [=] {
    auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!window) {
      ASSERT_GT(triesLeft, 0) << "no " << T::staticMetaObject.className() << " came up";
      WhenModal<T>(step, triesLeft - 1);
      return;
    }
    step(window);
  });
}

// A click into the cell of the grid's data row (0 the first under the header).
inline void ClickCell(TkvGridView* grid, int row, int column) {
  const QRect cell = grid->CellRect(grid->Columns()->GetItem(column)->GetVisibleIndex(), grid->FixedRows() + row);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->viewport()->mapFrom(grid, cell.center()));
}

}  // namespace kvpoluitest
