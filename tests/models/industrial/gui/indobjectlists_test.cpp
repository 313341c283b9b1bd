// The site plan's object lists on plans of the real kinds: rows following the plan's
// notices, inactive lists, the building rows' risk values, a building's inclusions, the
// equipment row's read-only editor from a registry taken over, and edit, copy and paste
// through a map view.

#include <gtest/gtest.h>

#include <QSplitter>
#include <QTest>

#include <memory>
#include <vector>

#include "core/kv_classfactory.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "models/industrial/gui/kv_fr_indequipmentkinds.h"
#include "models/industrial/gui/kv_fr_indobjectlists.h"
#include "models/industrial/gui/kv_fr_indplanpointedit.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/gui/kv_indplaneditors.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indplan_testutil.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"

namespace indobjectlists_test {

using kvindplantest::TPlanBoard;

// A map view that records the objects it is asked to edit instead of opening dialogs.
class TRecordingMapView : public Tfr_kv_MapView {
public:
  // One request to edit an object, with the mode it was asked for; the tests tell "edit" from
  // "view" by ReadOnly.
  struct TEdit {
    TkvGraphicObject* Object;
    bool ReadOnly;
  };
  std::vector<TEdit> Edits;
  // Notes the request and returns false without calling the base, so a click that asks for an
  // editor comes straight back to the test.
  bool EditObject(TkvGraphicObject* object, bool readOnly) override {
    Edits.push_back({object, readOnly});
    return false;
  }
};

// Reads one column from top to bottom, so a comparison checks the order of the rows as well as
// their texts.
QStringList Cells(TFr_kv_ViewSingleMapObjects* list, int column) {
  QStringList cells;
  TGridItems* items = list->TableControl()->Items();
  for (int i = 0; i < items->Count(); ++i) cells << items->GetItem(i)->GetCellText(column);
  return cells;
}

// The grid lays rows out in a posted pass: done first, so that the click finds its row.
void ClickRow(TkvGridView* grid, int item, int col = 1) {
  QCoreApplication::processEvents();
  kvindguitest::ClickRow(grid, item, col);
}

class IndObjectLists : public ::testing::Test {
protected:
  // The places matter to the inclusion test: the building is a square from -10 to 10, the pipeline
  // starts at its centre and leaves it at x = 10, the risk point at (1, 1) is inside, and the
  // residential area begins at (100, 100).
  void SetUp() override {
    Pipeline = AddCoded<T_kv_Pipeline>("Т1", {TPoint3(0, 0, 0), TPoint3(50, 0, 0)});
    Building = AddCoded<T_kv_Building>("П1", {TPoint3(-10, -10, 0), TPoint3(10, -10, 0), TPoint3(10, 10, 0), TPoint3(-10, 10, 0)});
    Area = AddCoded<T_kv_ResidentialArea>("СЗ1", {TPoint3(100, 100, 0), TPoint3(200, 100, 0), TPoint3(200, 200, 0)});
    Point = AddCoded<T_kv_RiskPoint>("ТР1", {TPoint3(1, 1, 0)});
  }
  // A calculation given to the plan is a local of the test body, so the plan must let go of it
  // before the fixture destroys the board.
  void TearDown() override { Board.Plan->SetCalculation(nullptr); }
  template <class T>
  T* AddCoded(const char* code, std::initializer_list<TPoint3> vertices) {
    T* object = Board.Add<T>(vertices);
    // The code is set after the object has joined the plan, so a list already bound learns it from
    // a later change, not from the insertion.
    object->SetCode(QString::fromUtf8(code));
    return object;
  }
  static void Show(QWidget* widget) {
    widget->resize(700, 300);
    widget->show();
    // Child widgets report themselves visible only within a shown window, and clicks need its
    // layout. A failed ASSERT here leaves only this helper, not the test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
  }

  TPlanBoard Board;
  // Plain pointers to objects on the plan: they are no longer valid once the object is freed or
  // the plan cleared, so do not use them after that.
  T_kv_Pipeline* Pipeline = nullptr;
  T_kv_Building* Building = nullptr;
  T_kv_ResidentialArea* Area = nullptr;
  T_kv_RiskPoint* Point = nullptr;
};

TEST_F(IndObjectLists, EachListFollowsThePlanWithItsKinds) {
  TFr_kv_MapEquipmentTable equipment;
  TFr_kv_MapBuildingTable buildings;
  // Created without a parent, hence the unique_ptr.
  std::unique_ptr<TFr_kv_ViewSingleMapObjects> areas(KvNewResidentialList(nullptr));
  equipment.SetMap(Board.Plan);
  buildings.SetMap(Board.Plan);
  areas->SetMap(Board.Plan);
  // Rows follow the order in which the objects were added, and the equipment list takes the risk
  // point along with the pipeline.
  EXPECT_EQ(Cells(equipment.Equipments, 0), QStringList({"Т1", "ТР1"}));
  EXPECT_EQ(Cells(buildings.Buildings, 0), QStringList({"П1"}));
  EXPECT_EQ(Cells(areas.get(), 0), QStringList({"СЗ1"}));
  EXPECT_EQ(areas->GetTitle(), QStringLiteral("Селитебные зоны расчёта"));

  // a new pipeline is listed at once; removed from the plan, its row goes
  auto* second = AddCoded<T_kv_Pipeline>("Т2", {TPoint3(0, 5, 0), TPoint3(9, 5, 0)});
  EXPECT_EQ(Cells(equipment.Equipments, 0), QStringList({"Т1", "ТР1", "Т2"}));
  EXPECT_EQ(Cells(buildings.Buildings, 0), QStringList({"П1"}));
  // Changing the code alters the row in place: it stays third and no row is added.
  second->SetCode(QStringLiteral("Т9"));
  EXPECT_EQ(Cells(equipment.Equipments, 0), QStringList({"Т1", "ТР1", "Т9"}));
  TkvGraphicObject::Free(second);
  EXPECT_EQ(Cells(equipment.Equipments, 0), QStringList({"Т1", "ТР1"}));
  Board.Plan->Clear();
  EXPECT_EQ(equipment.Equipments->TableControl()->Items()->Count(), 0);
  EXPECT_FALSE(equipment.Equipments->TableControl()->isVisible());
}

TEST_F(IndObjectLists, InactiveListStaysEmptyUntilActivated) {
  TFr_kv_MapEquipmentTable equipment;
  // Shown first, so that the later checks on the grid's visibility depend on the list's state and
  // not on an unopened window.
  Show(&equipment);
  equipment.SetActive(false);
  // Binding the plan while inactive fills nothing, and neither does the object added next.
  equipment.SetMap(Board.Plan);
  EXPECT_EQ(equipment.Equipments->TableControl()->Items()->Count(), 0);
  AddCoded<T_kv_Valves>("ЗРА1", {TPoint3(3, 3, 0)});
  EXPECT_EQ(equipment.Equipments->TableControl()->Items()->Count(), 0);
  EXPECT_FALSE(equipment.Equipments->TableControl()->isVisible());
  equipment.SetActive(true);
  // Activation reads the whole plan, so the valves added in the meantime appear together with the
  // two objects that were there before.
  EXPECT_EQ(Cells(equipment.Equipments, 0), QStringList({"Т1", "ТР1", "ЗРА1"}));
  EXPECT_TRUE(equipment.Equipments->TableControl()->isVisible());
  // unbound: rows go and the plan forgets the list
  const int clients = Board.Plan->GetClientCount();
  equipment.SetMap(nullptr);
  // Compared with the count taken just before, since the plan may have other clients as well.
  EXPECT_EQ(Board.Plan->GetClientCount(), clients - 1);
  EXPECT_EQ(equipment.Equipments->TableControl()->Items()->Count(), 0);
}

TEST_F(IndObjectLists, BuildingRowsShowOverridesAndTheTotalOnlyWithAStatus) {
  T_kv_IndastrialRiskCalculation calculation;
  Board.Plan->SetCalculation(&calculation);
  Building->UsingFireRisk = true;
  // The row prefers an override to the computed value: 0.3 is shown over 0.2, and 0.6 over 0.5.
  // The accident risk is given no override here and shows its own 0.4.
  Building->FireRiskValue = 0.2;
  Building->FireRiskValueOvr = 0.3;
  Building->AccidentRiskValue = 0.4;
  Building->NeighborRiskValue = 0.5;
  Building->NeighborRiskValueOvr = 0.6;
  Building->Risk = 0.9;
  TFr_kv_MapBuildingTable buildings;
  buildings.SetMap(Board.Plan);
  TGridItem* row = buildings.Buildings->TableControl()->Items()->GetItem(0);
  // The last cell, the total, stays empty although Risk is already 0.9, because the calculation
  // has no status yet.
  const QStringList noStatus = {"П1", "Помещение 1", "Да", "0.3", "Нет", "0.4", "Нет", "0.6", ""};
  EXPECT_EQ(row->SubItems()->ToStringList(), noStatus);
  calculation.SetStatus(kvInt(3));
  // The rename comes after the status and is a change of the building itself, to which the row
  // responds; the expected texts then hold both the new name and the total.
  Building->SetName(QStringLiteral("Насосная"));
  row = buildings.Buildings->TableControl()->Items()->GetItem(0);
  const QStringList withStatus = {"П1", "Насосная", "Да", "0.3", "Нет", "0.4", "Нет", "0.6", "0.9"};
  EXPECT_EQ(row->SubItems()->ToStringList(), withStatus);
}

TEST_F(IndObjectLists, SelectedBuildingShowsWhatLiesWithinIt) {
  TFr_kv_MapBuildingTable buildings;
  Show(&buildings);
  buildings.SetMap(Board.Plan);
  EXPECT_FALSE(buildings.IncludingObjects->isVisible());
  ClickRow(buildings.Buildings->TableControl(), 0);
  ASSERT_TRUE(buildings.IncludingObjects->isVisible());
  // The panel works on the building's own table of inclusions, not on a copy, so changes made in
  // it reach the building.
  EXPECT_EQ(buildings.IncludingObjects->GetTable(), Building->Inclusions());
  TkvGridView* included = buildings.IncludingObjects->TableControl();
  // the pipeline starts inside, the risk point lies inside; the residential area is far
  ASSERT_EQ(included->Items()->Count(), 2);
  QStringList names;
  for (int i = 0; i < included->Items()->Count(); ++i) names << included->Items()->GetItem(i)->GetCellText(1);
  names.sort();
  // Sorted, since the order of the inclusions is not under test. The pipeline counts although most
  // of it lies outside.
  EXPECT_EQ(names, QStringList({Point->GetName(), Pipeline->GetName()}));
  EXPECT_EQ(included->Items()->GetItem(0)->GetCellText(0), QStringLiteral("Да"));

  // "Исключить", then the check column, on the selected row
  ClickRow(included, 0, 2);
  // Kept for the checks below, which look at the inclusion object itself and not just at the text
  // in the grid.
  auto* first = static_cast<T_kv_IncludingObject*>(buildings.IncludingObjects->GetSelectedItem());
  ASSERT_NE(first, nullptr);
  buildings.IncludingObjects->ActDelete->trigger();
  // "Исключить" clears the mark and leaves the row in place, so the object can be included again.
  EXPECT_FALSE(first->Include());
  EXPECT_EQ(included->Items()->GetItem(0)->GetCellText(0), QStringLiteral("Нет"));
  // The click helper's column 1 is the check cell, whose text GetCellText reads as column 0.
  // Clicking it turns the mark back on.
  ClickRow(included, 0, 1);
  EXPECT_TRUE(first->Include());
  // Read-only mode has to stop both ways of changing the mark: the action and the direct call.
  buildings.SetReadOnly(true);
  buildings.IncludingObjects->ActDelete->trigger();
  buildings.ToggleSelectedInclusion();
  EXPECT_TRUE(first->Include());

  // Without a selected building the panel is hidden and also detached from the table, so it keeps
  // no pointer to a building that may be removed.
  buildings.Buildings->TableControl()->SetSelected(nullptr);
  EXPECT_FALSE(buildings.IncludingObjects->isVisible());
  EXPECT_EQ(buildings.IncludingObjects->GetTable(), nullptr);
}

TEST_F(IndObjectLists, EquipmentRowKeepsOneReadOnlyEditorFollowingItsObject) {
  T_kv_ClassFactory registry;
  KvRegisterIndustrialPlanEditors(registry);
  TFr_kv_MapEquipmentTable equipment;
  Show(&equipment);
  equipment.SetEditorRegistry(&registry);
  // The registry maps a kind's key to the meta-object of its editor class; the list picks the
  // frame for a row from it.
  EXPECT_EQ(equipment.EditorRegistry()->FindByKey(kvIndRiskPoint), &TFr_kv_RiskPointEdit::staticMetaObject);
  equipment.SetMap(Board.Plan);
  TkvGridView* grid = equipment.Equipments->TableControl();
  // the pipeline's own editor, read-only
  ClickRow(grid, 0);
  auto* pipelineFrame = qobject_cast<TFr_kv_PipelineEdit*>(equipment.ShownEditor());
  ASSERT_NE(pipelineFrame, nullptr);
  EXPECT_TRUE(pipelineFrame->ReadOnly());
  EXPECT_EQ(pipelineFrame->Code->GetText(), QStringLiteral("Т1"));
  ClickRow(grid, 1);
  ASSERT_EQ(equipment.Equipments->GetSelectedObject(), Point);
  ASSERT_NE(static_cast<TMapObjectItem*>(grid->Selected())->Editor(), nullptr);
  auto* frame = qobject_cast<TFr_kv_RiskPointEdit*>(equipment.ShownEditor());
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->ReadOnly());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->Code->GetText(), QStringLiteral("ТР1"));
  ClickRow(grid, 0);
  // Coming back to a row shows the very same frame: each editor is made once for its row, and
  // changing rows only switches which one is visible.
  EXPECT_EQ(equipment.ShownEditor(), pipelineFrame);
  EXPECT_FALSE(frame->isVisible());
  ClickRow(grid, 1);
  EXPECT_EQ(equipment.ShownEditor(), frame);
  Point->SetCode(QStringLiteral("ТР5"));
  // The open editor is updated by the object's change, without selecting the row again.
  EXPECT_EQ(frame->Code->GetText(), QStringLiteral("ТР5"));
  // the row goes with its object, and its frame with it
  QPointer<TFr_kv_ObjectEdit> watched(frame);
  TkvGraphicObject::Free(Point);
  Point = nullptr;
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(Cells(equipment.Equipments, 0), QStringList({"Т1"}));
}

// ---------------------------------------------------------------- through a map view

class IndObjectListsView : public IndObjectLists {
protected:
  void SetUp() override {
    IndObjectLists::SetUp();
    View = std::make_unique<TRecordingMapView>();
    List.SetMapView(View.get());
    List.SetMap(Board.Plan);
    Show(&List);
  }
  void TearDown() override {
    // The list leaves the plan first, so no notice sent during the rest of the teardown reaches
    // it.
    List.SetMap(nullptr);
    View.reset();
    IndObjectLists::TearDown();
  }
  std::unique_ptr<TRecordingMapView> View;
  TFr_kv_MapEquipmentTable List;
};

TEST_F(IndObjectListsView, ActionsNeedARowAndTheViewAndFollowReadOnly) {
  TFr_kv_ViewSingleMapObjects* list = List.Equipments;
  list->TableControl()->SetSelected(nullptr);
  // The casts give the actions, which may be of different classes, one element type for the loop.
  for (QAction* action : {static_cast<QAction*>(list->ActEdit), static_cast<QAction*>(list->ActView),
                          static_cast<QAction*>(list->ActCopy), static_cast<QAction*>(list->ActPaste)})
    EXPECT_FALSE(action->isEnabled());
  ClickRow(list->TableControl(), 0);
  EXPECT_TRUE(list->ActEdit->isEnabled());
  EXPECT_TRUE(list->ActCopy->isEnabled());
  // Copy and edit need just a selected row, while paste also needs an object copied earlier.
  EXPECT_FALSE(list->ActPaste->isEnabled());
  // Lets the grid finish its posted layout, so that the point taken for the double click lies on
  // the row.
  QCoreApplication::processEvents();
  QTest::mouseDClick(list->TableControl()->viewport(), Qt::LeftButton, {}, kvindguitest::RowPoint(list->TableControl(), 0));
  QTest::mouseClick(list->BtnViewObject, Qt::LeftButton);
  ASSERT_EQ(View->Edits.size(), 2u);
  // The first request comes from the double click and is for editing, the second from the view
  // button and is read-only.
  EXPECT_EQ(View->Edits[0].Object, Pipeline);
  EXPECT_FALSE(View->Edits[0].ReadOnly);
  EXPECT_TRUE(View->Edits[1].ReadOnly);
  List.SetReadOnly(true);
  EXPECT_FALSE(list->ActEdit->isEnabled());
  EXPECT_FALSE(list->ActDelete->isEnabled());
  // Viewing changes nothing, so it survives read-only mode; it still needs a map view and goes off
  // when that is taken away.
  EXPECT_TRUE(list->ActView->isEnabled());
  List.SetMapView(nullptr);
  EXPECT_FALSE(list->ActView->isEnabled());
}

TEST_F(IndObjectListsView, CopySourceLeavingThePlanDisablesPaste) {
  TFr_kv_ViewSingleMapObjects* list = List.Equipments;
  ClickRow(list->TableControl(), 0);
  QTest::mouseClick(list->BtnCopy, Qt::LeftButton);
  EXPECT_EQ(list->CopySource(), Pipeline);
  EXPECT_TRUE(list->ActPaste->isEnabled());
  // taken off the plan (as a delete keeps it for undo): no longer a source
  Pipeline->SetParent(nullptr);
  // Leaving the plan is enough to drop the source: the object itself still exists here.
  EXPECT_EQ(list->CopySource(), nullptr);
  EXPECT_EQ(Cells(list, 0), QStringList({"ТР1"}));
  ClickRow(list->TableControl(), 0);
  // A row is selected again, so it is the lost source that keeps paste disabled.
  EXPECT_FALSE(list->ActPaste->isEnabled());
  // Off the plan, the object is no longer freed with it and the test has to do so.
  TkvGraphicObject::Free(Pipeline);
  Pipeline = nullptr;
}

TEST_F(IndObjectListsView, EachPasteAfterACopyLiesFiftyPixelsFurther) {
  // Gives the view the plan, and with it the scene whose scale turns the pixel offsets into plan
  // units.
  View->SetMap(Board.Plan);
  TFr_kv_ViewSingleMapObjects* list = List.Equipments;
  ClickRow(list->TableControl(), 0);
  QTest::mouseClick(list->BtnCopy, Qt::LeftButton);
  for (int n = 1; n <= 3; ++n) QTest::mouseClick(list->BtnPaste, Qt::LeftButton);
  EXPECT_EQ(list->PasteCount(), 3);
  TGridItems* rows = list->TableControl()->Items();
  // The two original rows plus three copies; the copies are appended, so copy n stands at index 1
  // + n.
  ASSERT_EQ(rows->Count(), 5);
  const TPoint3 source = Pipeline->GetPoints()->GetItem(0)->GetPoint();
  for (int n = 1; n <= 3; ++n) {
    auto* copy = static_cast<TMapObjectItem*>(rows->GetItem(1 + n))->Object();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, Pipeline);
    EXPECT_EQ(copy->GetTypeKey(), QStringLiteral("Pipeline"));
    // The offset grows with each paste and is measured from the source, not from the previous
    // copy: 50, 100 and 150 pixels, converted at the view's current scale.
    const double offset = View->GetScene()->PixelsToScene(50.0 * n);
    EXPECT_GT(offset, 0.0);
    EXPECT_NEAR(copy->GetPoints()->GetItem(0)->GetX(), source.X + offset, 1e-9) << n;
    EXPECT_NEAR(copy->GetPoints()->GetItem(0)->GetY(), source.Y + offset, 1e-9) << n;
  }
  // a new copy starts the count again
  QTest::mouseClick(list->BtnCopy, Qt::LeftButton);
  EXPECT_EQ(list->PasteCount(), 0);
  // The teardown unbinds only the list from the plan; the view was bound in this test and is
  // unbound here.
  View->SetMap(nullptr);
}

}  // namespace indobjectlists_test
