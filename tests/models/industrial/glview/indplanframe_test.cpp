// The site-plan editor's actions and commands, clicked as the user does.

#include <QAction>
#include <QToolBar>

#include "core/kv_sharedtexts.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "graphics/objects/kv_pictures.h"
#include "kv_indplanview_fixture.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indobject.h"

namespace kvindplanviewtest {
namespace {

using PlanFrameTest = PlanViewTest;

// One row of expected texts, held as UTF-8 bytes and converted with fromUtf8 when compared. Name
// is the object name by which the action is looked up; an empty Category or Hint means the action
// must carry an empty string there.
struct TActionText {
  const char* Name;
  const char* Category;
  const char* Caption;
  const char* Hint;
};

// Runs on a view that has its plan but has had no action triggered. That matters for
// ActShowObjectName, whose caption changes with each toggle: the row here holds its starting text,
// not one of the two it switches between later.
TEST_F(PlanFrameTest, ActionsCarryTheirCategoriesCaptionsAndHints) {
  const TActionText table[] = {
      {"ActSetSubstrate", "Подложка", "Установить подложку", "Установить подложку схемы"},
      {"ActScaleImage", "Подложка", "Масштабировать изображение", "Масштабировать изображение"},
      {"ActMoveBackgroundImage", "Подложка", "Переместить изображение", "Переместить фоновое изображение"},
      {"ActRotateBackgroundImage", "Подложка", "Поворот изображения", "Повернуть фоновое изображение"},
      {"ActDeleteBackgroundImages", "Подложка", "Удалить подложку", "Удалить одно или несколько изображений схемы"},
      {"ActAddBuilding", "Добавление объектов", "Здание", "Добавить здание"},
      {"ActResidentialArea", "Добавление объектов", "Селитебная зона", "Добавить селитебную зону"},
      {"ActPipeline", "Добавление объектов", "Трубопровод", "Добавить трубопровод"},
      {"ActAddReservoire", "Добавление объектов", "Резервуар", "Добавить резервуар"},
      {"ActAddRiskPoint", "Добавление объектов", "Точка риска", "Добавить точку риска"},
      {"ActAddContainer", "Добавление объектов", "Ёмкость", "Добавить ёмкость"},
      {"ActAddValses", "Добавление объектов", "Запорно-регулирующая арматура (ЗРА)",
       "Добавить запорно-регулирующую арматуру (ЗРА)"},
      {"ActViewSize", "", "Отключить размеры", "Отключить отображение размеров"},
      {"ActShowObjectName", "", "Показать шифр", "Не отображать шифры объектов"},
      {"ActChangeLegendVisibility", "Легенда", "Показать/спрятать условные обозначения",
       "Показать/спрятать условные обозначения"},
      {"ActMoveLegend", "Легенда", "Переместить условные знаки", "Переместить условные знаки"},
      {"ActLegendSetting", "Легенда", "Настройки отображения условных знаков", ""},
      {"ActSave", "Редактирование", "Сохранить схему", "Сохранить схему в файл"},
  };
  // A wrong text only marks its row as failed and the loop goes on, while an action that is not
  // found ends the test, because the next lines dereference it.
  for (const TActionText& row : table) {
    SCOPED_TRACE(row.Name);
    auto* action = View->findChild<QAction*>(QString::fromUtf8(row.Name));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->property("category").toString(), QString::fromUtf8(row.Category));
    EXPECT_EQ(action->text(), QString::fromUtf8(row.Caption));
    EXPECT_EQ(action->statusTip(), QString::fromUtf8(row.Hint));
  }
}

// Walks one view through four states in turn: editable, command running, read-only and without a
// plan. Each state has to be left before the next begins, or a disabled action could not be put
// down to a single cause.
TEST_F(PlanFrameTest, EditingActionsFollowPlanReadOnlyAndRunningCommand) {
  // A sample of the substrate and adding actions, checked as a group in the editable, read-only
  // and no-plan states.
  const std::vector<QAction*> editing = {View->ActSetSubstrate, View->ActScaleImage, View->ActAddBuilding,
                                         View->ActPipeline, View->ActAddRiskPoint, View->ActAddValses};
  // The fixture hides the legend, and a hidden legend cannot be moved. It is shown first, and
  // UpdateActions makes the view work out the enabled states again after this change made behind
  // its back.
  Legend()->SetVisible(true);
  View->UpdateActions();
  for (QAction* action : editing) EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_TRUE(View->ActMoveLegend->isEnabled());
  EXPECT_TRUE(View->ActChangeLegendVisibility->isEnabled());

  // a running command leaves the legend alone
  View->ActAddBuilding->trigger();
  // Without this check the disabled legend actions below could have some other cause than the
  // command.
  ASSERT_TRUE(View->CommandRunning());
  for (QAction* action : {View->ActChangeLegendVisibility, View->ActMoveLegend, View->ActLegendSetting})
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  // No point has been placed yet, so Escape ends the command at once and the read-only checks
  // start with nothing running.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(View->CommandRunning());

  View->SetReadOnly(true);
  // The same actions were enabled above with the same plan, so read-only alone turns them off.
  for (QAction* action : editing) EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  for (QAction* action : {View->ActChangeLegendVisibility, View->ActMoveLegend, View->ActLegendSetting})
    EXPECT_FALSE(action->isEnabled());
  // read-only keeps the codes, the sizes and the export
  EXPECT_TRUE(View->ActShowObjectName->isEnabled());
  EXPECT_TRUE(View->ActViewSize->isEnabled());
  EXPECT_TRUE(View->ActSave->isEnabled());
  // Being enabled is not enough: the trigger has to reach the plan, whose size display is switched
  // off even though the view is read-only.
  View->ActViewSize->trigger();
  EXPECT_FALSE(Plan->GetShowSizes());
  // Triggering an adding action from code must not get round read-only either, so no command
  // starts.
  View->ActAddRiskPoint->trigger();
  EXPECT_FALSE(View->CommandRunning());

  // Read-only is lifted first, which leaves the missing plan as the only reason for the actions to
  // be disabled. The plan itself lives on, as the fixture still holds it and frees it in TearDown.
  View->SetReadOnly(false);
  View->SetMap(nullptr);
  for (QAction* action : editing) EXPECT_FALSE(action->isEnabled());
  EXPECT_EQ(View->GetMap(), nullptr);
}

// Escape both finishes and cancels an outline: with enough points the object stays, with too few
// it is removed from its layer and from the plan. For a building, two clicks leave 0 objects and
// three leave 1; a pipeline needs only two points.
TEST_F(PlanFrameTest, OutlinesUnderTheirMinimumAreDiscardedWhenEscapeEnds) {
  struct TCase {
    // A pointer to member lets the table name an action without a view; it is bound to the
    // fixture's view when triggered.
    QAction* TIndastrialRiskMap::*Action;
    const char* Layer;
    int Clicks;  // points placed before Escape
    int Kept;
  };
  // Each kind has one row that is discarded and one that is kept. The residential area is tried
  // with 2 and 4 points, so its behaviour at 3 is not pinned here.
  const TCase cases[] = {
      {&TIndastrialRiskMap::ActAddBuilding, "Building", 2, 0},
      {&TIndastrialRiskMap::ActAddBuilding, "Building", 3, 1},
      {&TIndastrialRiskMap::ActResidentialArea, "ResidentialArea", 2, 0},
      {&TIndastrialRiskMap::ActResidentialArea, "ResidentialArea", 4, 1},
      {&TIndastrialRiskMap::ActPipeline, "Pipeline", 1, 0},
      {&TIndastrialRiskMap::ActPipeline, "Pipeline", 2, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Layer) + " " + std::to_string(c.Clicks));
    // Empties the plan so that the counts below belong to this case alone; otherwise the building
    // kept by the second row would be counted in the later ones.
    Plan->Clear();
    (View.get()->*c.Action)->trigger();
    ASSERT_TRUE(View->CommandRunning());
    // Corners of a square with a side of 40, taken in order from the first. Two clicks give one
    // edge, three a triangle and four the whole square, and no two neighbouring clicks share a
    // place.
    const double xs[] = {-20, 20, 20, -20};
    const double ys[] = {-20, -20, 20, 20};
    for (int i = 0; i < c.Clicks; ++i) ClickAt(xs[i], ys[i]);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(View->CommandRunning());
    // The plan was cleared, so the layer and the whole plan must hold the same number, 0 or 1.
    EXPECT_EQ(Layer(c.Layer)->GetChildCount(), c.Kept);
    EXPECT_EQ(Plan->GetObjectCount(), c.Kept);
    if (c.Kept) {
      auto* object = dynamic_cast<T_kv_IndastrialObject*>(Layer(c.Layer)->GetChild(0));
      ASSERT_NE(object, nullptr);
      // The outline keeps exactly the clicked points. A spare point left over from following the
      // cursor would make this c.Clicks + 1.
      EXPECT_EQ(object->GetPoints()->GetCount(), c.Clicks);
    }
  }
}

// These kinds need no Escape: the first click places the object and ends the command. The plan is
// not cleared between the cases, so the objects add up for the final count.
TEST_F(PlanFrameTest, PointKindsPlaceOneObjectPerClickAndSpaceRepeatsTheLastAdd) {
  struct TCase {
    QAction* TIndastrialRiskMap::*Action;
    const char* Layer;
    const char* Code;
  };
  const TCase cases[] = {
      {&TIndastrialRiskMap::ActAddReservoire, "Reservoir", "Р1"},
      {&TIndastrialRiskMap::ActAddContainer, "Container", "ЁМК1"},
      {&TIndastrialRiskMap::ActAddValses, "Valves", "ЗРА1"},
      {&TIndastrialRiskMap::ActAddRiskPoint, "MeasuringPoint", "ТР1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Layer);
    (View.get()->*c.Action)->trigger();
    // All four cases click the same spot, so an object already lying there must not keep the next
    // from being placed.
    ClickAt(10, 10);
    EXPECT_FALSE(View->CommandRunning());
    ASSERT_EQ(Layer(c.Layer)->GetChildCount(), 1);
    auto* object = dynamic_cast<T_kv_IndastrialObject*>(Layer(c.Layer)->GetChild(0));
    ASSERT_NE(object, nullptr);
    // The number in the code is 1 for each kind although the plan already holds objects of other
    // kinds, so codes are counted per kind.
    EXPECT_EQ(object->GetCode(), QString::fromUtf8(c.Code));
    EXPECT_EQ(object->GetPoints()->GetCount(), 1);
    // The finished add is remembered as the last action, which is what Space starts again below.
    EXPECT_EQ(View->GetLastAction(), View.get()->*c.Action);
  }
  // a bare Space starts the risk point again
  Key(Qt::Key_Space);
  // The risk point is the last row of the table, so it is the one repeated. Moving the rows would
  // change which layer gets the second object.
  ASSERT_TRUE(View->CommandRunning());
  ClickAt(-10, -10);
  EXPECT_EQ(Layer("MeasuringPoint")->GetChildCount(), 2);
  // Four objects from the table and one from Space make 5.
  EXPECT_EQ(Plan->GetObjectCount(), 5);
}

// One action switches the code layer both ways. After each trigger its caption and tooltip name
// what the next trigger will do, so they must change together with the layer.
TEST_F(PlanFrameTest, CodesToggledTwiceComeBackWithTheirCaptions) {
  TkvLayer* codes = Plan->GetCodeLayer();
  ASSERT_NE(codes, nullptr);
  // The layer has to start visible, as the first trigger is expected to hide it.
  ASSERT_TRUE(codes->GetVisible());
  View->ActShowObjectName->trigger();
  EXPECT_FALSE(codes->GetVisible());
  EXPECT_EQ(View->ActShowObjectName->text(), QStringLiteral("Отображать шифры"));
  EXPECT_EQ(View->ActShowObjectName->toolTip(), QStringLiteral("Отобразрить шифры объектов"));
  View->ActShowObjectName->trigger();
  EXPECT_TRUE(codes->GetVisible());
  EXPECT_EQ(View->ActShowObjectName->text(), QStringLiteral("Спрятать шифры"));
  EXPECT_EQ(View->ActShowObjectName->toolTip(), QStringLiteral("Спрятать шифры объектов"));
  // A third trigger gives the same state as the first, so the switch does not wear out after one
  // round.
  View->ActShowObjectName->trigger();
  EXPECT_FALSE(codes->GetVisible());
  EXPECT_EQ(View->ActShowObjectName->text(), QStringLiteral("Отображать шифры"));
}

// With an empty background layer these two actions stop at a message: no command is left running
// to wait for a pick, and no deletion is asked about.
TEST_F(PlanFrameTest, SubstrateActionsWithoutPicturesOnlySayTheDrawingHasNone) {
  View->ActScaleImage->trigger();
  View->ActDeleteBackgroundImages->trigger();
  // One message for each of the two triggers; the fixture's answerer logs them instead of showing
  // a box.
  EXPECT_EQ(Messages, QStringList({kvsDrawingNoImages, kvsDrawingNoImages}));
  EXPECT_FALSE(View->CommandRunning());
  EXPECT_TRUE(Questions.isEmpty());
}

// The legend is moved with the general move command, but started further on, so one click is
// enough to drop it.
TEST_F(PlanFrameTest, LegendMoveFollowsTheCursorAndDropsAtTheNextClick) {
  Legend()->SetVisible(true);
  View->UpdateActions();
  TkvGraphicObject* legend = Legend();
  // A copy taken before the move, since the legend's own position changes under the command.
  const TPoint3 anchor = legend->GetPosition()->GetPoint();
  View->ActMoveLegend->trigger();
  ASSERT_TRUE(View->CommandRunning());
  auto* command = dynamic_cast<TkvCommandMoveObjects*>(View->GetGraphicCommand());
  ASSERT_NE(command, nullptr);
  // Step 0 picks the objects, step 1 takes the base point and step 2 the target. The legend is
  // already known and is carried from its own position, so the command begins at 2.
  EXPECT_EQ(command->GetStep(), 2);
  // not recorded: Space does not move the legend again
  EXPECT_NE(View->GetLastAction(), View->ActMoveLegend);
  MoveTo(anchor.X + 10, anchor.Y + 5);
  ClickAt(anchor.X + 10, anchor.Y + 5);
  EXPECT_FALSE(View->CommandRunning());
  const TPoint3 moved = legend->GetPosition()->GetPoint();
  // Clicks land on whole window pixels, so the plan position can only be compared with a
  // tolerance.
  EXPECT_NEAR(moved.X, anchor.X + 10, 0.5);
  EXPECT_NEAR(moved.Y, anchor.Y + 5, 0.5);
  // hidden, the legend cannot be moved
  View->ActChangeLegendVisibility->trigger();
  // The visibility action refreshes the other actions itself: UpdateActions is not called here,
  // yet the move is already disabled.
  EXPECT_FALSE(legend->GetVisible());
  EXPECT_FALSE(View->ActMoveLegend->isEnabled());
}

}  // namespace
}  // namespace kvindplanviewtest
