// A layer deleted from the layer chooser under a map view: the deletion is one more undo
// step, and the steps recorded before it (moves and a deletion of the layer's objects) stay
// undoable to the bottom of the history; redone, the layer goes again with its objects.

#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/gui/kv_fr_layerscombobox.h"

#include "kv_mapview_fixture.h"

#include <QAction>
#include <QToolButton>

#include <cmath>

namespace layerdeleteundo_test {

using kvmapviewtest::ExpectNear;
using kvmapviewtest::MapViewTest;

class LayerDeleteUndoTest : public MapViewTest {
protected:
  void SetUp() override {
    MapViewTest::SetUp();
    Layer1 = Map->AddLayer(QStringLiteral("L1"), QStringLiteral("Слой 1"), true, true);
    Layer2 = Map->AddLayer(QStringLiteral("L2"), QStringLiteral("Слой 2"), false, true);
    Chooser = std::make_unique<TFr_kv_LayersComboBox>();
    Chooser->resize(500, 26);
    Chooser->SetMap(Map);
    Chooser->show();
  }
  void TearDown() override {
    Chooser.reset();
    MapViewTest::TearDown();
  }
  // owned by the layer too: it goes with the layer's data
  TkvLine* LineOn(TkvLayer* layer, const TPoint3& a, const TPoint3& b) {
    TkvLine* line = KvNewGraphic<TkvLine>(layer);
    line->GetPoints()->SetCount(2);
    line->GetPoints()->GetItem(0)->SetPoint(a);
    line->GetPoints()->GetItem(1)->SetPoint(b);
    line->SetParent(layer);
    return line;
  }
  // the move command: base point, then the new position
  void MoveSelected(TkvGraphicObject* object, const TPoint3& from, const TPoint3& to) {
    Map->DeselectAll();
    object->SetSelected(true);
    View->ActMoveObjects->trigger();
    ClickAt(from.X, from.Y);
    ClickAt(to.X, to.Y);
    ASSERT_EQ(View->GetGraphicCommand(), nullptr);
  }

  TkvLayer* Layer1 = nullptr;
  TkvLayer* Layer2 = nullptr;
  std::unique_ptr<TFr_kv_LayersComboBox> Chooser;
};

TEST_F(LayerDeleteUndoTest, UndoEmptiesTheHistoryAfterTheLayerOfADeletedObjectWasDeleted) {
  TkvLine* a = LineOn(Layer1, {-8, 0, 0}, {-4, 0, 0});
  TkvLine* b = LineOn(Layer2, {4, 0, 0}, {8, 0, 0});
  TkvWeakRef<TkvGraphicObject> aRef(a), layerRef(Layer1);

  MoveSelected(b, {4, 0, 0}, {4, 5, 0});
  MoveSelected(a, {-8, 0, 0}, {-8, -5, 0});
  ASSERT_GT(std::abs(Vertex(b, 0).Y), 1.0) << "b moved";
  Map->DeselectAll();
  a->SetSelected(true);
  FocusScene();
  Key(Qt::Key_Delete);
  ASSERT_EQ(a->GetParent(), nullptr);
  ASSERT_EQ(UndoCount(), 3);

  Chooser->SelectLayer(Layer1);
  QTest::mouseClick(Chooser->BtnDelete, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(Map->GetLayerCount(), 1);
  EXPECT_EQ(Chooser->GetItemTexts(), QStringList{QStringLiteral("Слой 2")});
  EXPECT_EQ(UndoCount(), 4) << "the deletion is a step of its own";

  // every step undoes, down to an empty history
  while (UndoCount() > 0) {
    const int before = UndoCount();
    ASSERT_TRUE(View->ActUndo->isEnabled());
    ASSERT_NO_THROW(View->ActUndo->trigger());
    ASSERT_EQ(UndoCount(), before - 1);
  }
  EXPECT_FALSE(View->ActUndo->isEnabled());
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(aRef);
  ASSERT_TRUE(layerRef);
  EXPECT_EQ(Map->GetLayerCount(), 2);
  EXPECT_EQ(Layer1->GetMap(), Map);
  EXPECT_EQ(Map->GetWorkLayer(), Layer1) << "the deleted layer was the work layer";
  EXPECT_EQ(a->GetParent(), Layer1);
  ExpectNear(Vertex(a, 0), -8, 0, 1e-9);
  ExpectNear(Vertex(b, 0), 4, 0, 1e-9);
  ExpectNear(Vertex(b, 1), 8, 0, 1e-9);

  // redone to the top: the layer goes again, and back once more
  for (int i = 0; i < 4; ++i) ASSERT_NO_THROW(View->ActRedo->trigger());
  EXPECT_EQ(Map->GetLayerCount(), 1);
  EXPECT_EQ(Layer1->GetMap(), nullptr);
  ASSERT_NO_THROW(View->ActUndo->trigger());
  EXPECT_EQ(Layer1->GetMap(), Map);
}

// Once nothing can bring the layer back (the history dropped the step), it is freed with
// its objects; a layer brought back stays when its step is dropped.
TEST_F(LayerDeleteUndoTest, ADroppedStepFreesOnlyALayerStillDeleted) {
  TkvLine* a = LineOn(Layer1, {-8, 0, 0}, {-4, 0, 0});
  TkvWeakRef<TkvGraphicObject> aRef(a), layer1Ref(Layer1), layer2Ref(Layer2);
  Chooser->SelectLayer(Layer2);
  QTest::mouseClick(Chooser->BtnDelete, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(UndoCount(), 1);
  ASSERT_TRUE(View->ActUndo->isEnabled());
  View->ActUndo->trigger();
  ASSERT_EQ(Map->GetLayerCount(), 2);
  Chooser->Reload();
  Chooser->SelectLayer(Layer1);
  // a new step drops the undone one: layer 2 is in the drawing and stays
  QTest::mouseClick(Chooser->BtnDelete, Qt::LeftButton);
  EXPECT_TRUE(layer2Ref);
  EXPECT_EQ(Layer2->GetMap(), Map);
  ASSERT_TRUE(layer1Ref);
  ASSERT_EQ(UndoCount(), 1);
  delete History()->GetItems()->GetUndoItem(0);
  EXPECT_FALSE(layer1Ref);
  EXPECT_FALSE(aRef);
  EXPECT_TRUE(layer2Ref);
}

}  // namespace layerdeleteundo_test
