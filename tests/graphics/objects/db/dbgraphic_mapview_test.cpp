// Bound graphics in the map view under Xvfb: a handle drag of a row's outline with the
// table on a history of its own and on the frame's, deleting through the row and undoing,
// the delete command on an underlay, and the add-underlay command cancelled.

#include "graphics/objects/db/gui/kv_dbimagecommand.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"

#include "graphics/objects/gui/mapview/kv_mapview_fixture.h"
#include "kv_dbgraphic_testutil.h"
#include "kv_dbimages_testutil.h"

#include <QAction>

namespace dbgraphic_mapview_test {

using kvdbgtest::PlanTable;
using kvdbgtest::Square;
using kvdbgtest::TPlanRow;
using kvdbgtest::VertexOf;

class BoundMapViewTest : public kvmapviewtest::MapViewTest {
protected:
  static void SetUpTestSuite() {
    MapViewTest::SetUpTestSuite();
    KvRegisterBitmapPicture();
  }
  void SetUp() override {
    MapViewTest::SetUp();
    Table = PlanTable();
  }
  void TearDown() override {
    View->EndCommand();
    Table.reset();
    Images.reset();
    MapViewTest::TearDown();
  }
  // The row's outline, a 4 × 4 square at the origin, on the drawing.
  TPlanRow* AddPlanRow() {
    auto* row = static_cast<TPlanRow*>(Table->AddItem());
    row->SetGraphicParent(Map);
    row->AttachGraphic();
    row->Line()->SetOption(goClosed, true);
    row->Line()->NeedPen();
    row->SetOutline(Square(4));
    QApplication::processEvents();
    return row;
  }
  // Selects the outline, picks up the handle of (4, 4) and drops it at (6, 5).
  void DragCorner() {
    ClickAt(0, 2);  // on the left side (a horizontal side is missed by the pick square)
    QTest::qWait(600);  // no double click
    ClickAt(4, 4);
    MoveTo(At(6, 5));
    ClickAt(6, 5);
  }
  TkvDBImageItem* AddImageRow() {
    Images = kvdbimgtest::ImageTable();
    auto* row = static_cast<TkvDBImageItem*>(Images->AddItem());
    row->GetImage()->ImportFromStream(kvdbimgtest::Picture("PNG", 40, 20).get(), false);
    row->SetGraphicParent(Map);
    row->AttachGraphic();
    row->SetImageSizeX(8);
    row->SetImageSizeY(4);
    QApplication::processEvents();
    return row;
  }

  std::unique_ptr<TkvTable> Table;
  std::unique_ptr<TkvTable> Images;
};

TEST_F(BoundMapViewTest, AHandleDragIsOneBlockOfTheTablesOwnHistoryAndUndoes) {
  TkvEditHistory rows;
  Table->SetHistory(&rows);
  TPlanRow* row = AddPlanRow();
  const int steps = rows.GetItems()->GetUndoCount();
  DragCorner();
  const TPoint3 dropped = VertexOf(row->Line(), 2);
  kvmapviewtest::ExpectNear(dropped, 6, 5, 0.2);
  TPoint3 p;
  row->Outline.Get(2, p);
  EXPECT_EQ(p, dropped);
  EXPECT_EQ(rows.GetItems()->GetUndoCount(), steps + 1);
  ASSERT_TRUE(rows.Undo());
  row->Outline.Get(2, p);
  EXPECT_EQ(p, TPoint3(4, 4, 0));
  EXPECT_EQ(VertexOf(row->Line(), 2), TPoint3(4, 4, 0));
}

TEST_F(BoundMapViewTest, WithTheTableOnTheFramesHistoryADragIsOneStepForGeometryAndRow) {
  Table->SetHistory(History());
  TPlanRow* row = AddPlanRow();
  const int steps = UndoCount();
  DragCorner();
  const TPoint3 dropped = VertexOf(row->Line(), 2);
  kvmapviewtest::ExpectNear(dropped, 6, 5, 0.2);
  EXPECT_EQ(UndoCount(), steps + 1);
  const int pushes = row->Line()->Pushes;
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(VertexOf(row->Line(), 2), TPoint3(4, 4, 0));
  TPoint3 p;
  row->Outline.Get(2, p);
  EXPECT_EQ(p, TPoint3(4, 4, 0)) << "undoing the geometry read the row back";
  EXPECT_EQ(row->Line()->Pushes, pushes) << "the row's change went back to the graphic";
  ASSERT_TRUE(History()->Redo());
  row->Outline.Get(2, p);
  EXPECT_EQ(p, dropped);
}

TEST_F(BoundMapViewTest, DeletingTheGraphicDeletesItsRowAndUndoPutsItBack) {
  Table->SetHistory(History());
  TPlanRow* row = AddPlanRow();
  TkvGraphicObject* line = row->Line();
  ClickAt(0, 2);
  ASSERT_TRUE(line->GetSelected());
  View->ActDeleteSelectedObjects->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Table->GetCount(), 0);
  EXPECT_EQ(line->GetParent(), nullptr);
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Table->GetCount(), 1);
  EXPECT_EQ(line->GetParent(), Map);
}

TEST_F(BoundMapViewTest, AnUnderlayFreedByTheDeleteCommandLeavesItsRowWithoutImage) {
  TkvDBImageItem* row = AddImageRow();
  auto* command = new T_kv_DeleteObjectsCommand(Window());
  View->SetGraphicCommand(command);
  ClickAt(4, 2);
  Key(Qt::Key_Return);
  EXPECT_EQ(row->GetImage(), nullptr);
  EXPECT_EQ(row->CurrentGraphic(), nullptr);
  EXPECT_FALSE(row->CheckImageData(false));
  EXPECT_EQ(kvtest::ErrorOf([&] { row->CheckImage(false); }), "Изображение 'Подложка' не содержит данных");
  // the row's end must not free the image again
  Images.reset();
}

TEST_F(BoundMapViewTest, TheAddUnderlayCommandCancelledDeletesItsRow) {
  TkvDBImageItem* row = AddImageRow();
  row->GetImage()->SetParent(nullptr);
  auto* command = new TkvCommandAddDBImage(Window());
  command->SetImage(row->GetImage());
  View->SetGraphicCommand(command);
  Key(Qt::Key_Escape);
  View->EndCommand();
  QApplication::processEvents();
  EXPECT_EQ(Images->GetCount(), 0);
}

}  // namespace dbgraphic_mapview_test
