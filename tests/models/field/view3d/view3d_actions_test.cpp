// The 3D page's actions: which show by the calculation's state, the show/hide pairs sharing
// one menu item, the missing grid, the rebuild of the 3D model, the refresh when the page
// comes up, the switches a subclass turns off, and read-only lists.

#include "kv_view3d_fixture.h"

#include "models/field/calc/kv_pol3dgrid.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/primitives/kv_polprims.h"
#include "models/field/ui/kv_fr_poltables.h"
#include "models/field/ui/kv_fr_polvideonavigator.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_tools.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace view3d_actions_test {

using kvview3dtest::View3D;

kvInt Int(int value) {
  kvInt v;
  v.SetValue(value);
  return v;
}

void SetState(TkvPolModel* model, const kvInt& status, const kvInt& stage, const kvInt& video = kvInt()) {
  model->SetStatus(status);
  model->SetIdStage(stage);
  model->SetIdStageVideo(video);
}

// The menu's items by their texts, separators as "-", hidden items in brackets.
QStringList MenuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) {
    const QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
    texts << (action->isVisible() ? text : "[" + text + "]");
  }
  return texts;
}

// Model and grid items show only for a calculation that ran (status above 0) and reached
// server stage 3; the rebuild is offered only before the first start.
TEST_F(View3D, ModelAndGridActionsFollowTheCalculationsState) {
  ShowFrame();
  struct TCase {
    const char* name;
    bool calculation;
    kvInt status;
    kvInt stage;
    bool visible;
    bool rebuild;
  };
  const TCase cases[] = {
      {"no calculation", false, Int(3), Int(3), false, false},
      {"never started", true, Int(0), Int(5), false, true},
      {"status null", true, kvInt(), Int(5), false, true},
      {"stage null", true, Int(3), kvInt(), false, false},
      {"stage 2", true, Int(3), Int(2), false, false},
      {"finished at stage 3", true, Int(3), Int(3), true, false},
      {"running at stage 4", true, Int(7), Int(4), true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetState(Model.get(), c.status, c.stage);
    Frame->SetCalculation(c.calculation ? Model.get() : nullptr);
    Frame->UpdateModelActions();
    for (QAction* action : std::initializer_list<QAction*>{Frame->ActShow3dModel, Frame->ActHide3dModel,
                                                          Frame->ActShow3dGrid, Frame->ActHide3dGrid,
                                                          Frame->ModelMenuSeparator()})
      EXPECT_EQ(action->isVisible(), c.visible) << action->objectName().toStdString();
    Frame->ActRebuild3DModel->Update();
    EXPECT_EQ(Frame->ActRebuild3DModel->isEnabled(), c.rebuild);
    Frame->SetCalculation(nullptr);
  }
}

// Each show/hide pair shares one place in the menu: executing one puts its opposite there
// and switches the free volume; the two hidden items toggle their checks into it.
TEST_F(View3D, ShowHidePairsShareOneMenuItem) {
  ShowFrame();
  SetState(Model.get(), Int(3), Int(3));
  Frame->SetCalculation(Model.get());
  TkvPolFreeVolume* volume = Model->GetFreeVolume();
  ASSERT_EQ(Frame->GetFreeVolume(), volume);
  EXPECT_EQ(MenuTexts(Frame->MenuMapSettings),
            (QStringList{"Убрать 3D модель", "Показать сетку расчёта", "-", "Включить каркасный вид",
                         "[Заливать треугольники]", "[Отрисовывать нормали]", "-", "Развернуть на весь экран", "-",
                         "Перестроить 3D модель"}));
  struct TStep {
    QAction* trigger;
    QAction* (Tfr_kv_PolMapView3D::*item)() const;
    QAction* opposite;
    std::function<bool()> state;
    bool expected;
  };
  const TStep steps[] = {
      {Frame->ActHide3dModel, &Tfr_kv_PolMapView3D::ModelMenuItem, Frame->ActShow3dModel,
       [&] { return volume->GetShowModel(); }, false},
      {Frame->ActShow3dModel, &Tfr_kv_PolMapView3D::ModelMenuItem, Frame->ActHide3dModel,
       [&] { return volume->GetShowModel(); }, true},
      {Frame->ActCarcassView, &Tfr_kv_PolMapView3D::CarcassMenuItem, Frame->ActDisableCarcassView,
       [&] { return volume->GetCarcassView(); }, true},
      {Frame->ActDisableCarcassView, &Tfr_kv_PolMapView3D::CarcassMenuItem, Frame->ActCarcassView,
       [&] { return volume->GetCarcassView(); }, false},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.trigger->objectName().toStdString());
    const int place = int(Frame->MenuMapSettings->actions().indexOf(step.trigger));
    ASSERT_GE(place, 0);
    step.trigger->trigger();
    EXPECT_EQ(step.state(), step.expected);
    EXPECT_EQ((Frame.get()->*step.item)(), step.opposite);
    EXPECT_EQ(Frame->MenuMapSettings->actions().indexOf(step.opposite), place);
    EXPECT_FALSE(Frame->MenuMapSettings->actions().contains(step.trigger));
  }
  EXPECT_TRUE(volume->GetFillTriangles());
  Frame->MenuItemFillTrianglesClick();
  EXPECT_FALSE(Frame->MenuItemFillTriangles->isChecked());
  EXPECT_FALSE(volume->GetFillTriangles());
  Frame->MenuItemDrawNormalsClick();
  EXPECT_TRUE(Frame->MenuItemDrawNormals->isChecked());
  EXPECT_TRUE(volume->GetDrawNormals());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A grid without time ranges: the exact message, nothing shown, the item unchanged.
TEST_F(View3D, MissingGridDataIsReportedAndNothingShows) {
  ShowFrame();
  SetState(Model.get(), Int(0), Int(3));
  Frame->SetCalculation(Model.get());
  const QString message = QStringLiteral(
      "Данных о сетке расчёта нет.\n Убедитесь что расчёт находится в стадии \"Идёт расчёт\" и повторите попытку.");
  try {
    Frame->ActShow3dGridExecute();
    ADD_FAILURE() << "no error raised";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), message);
  }
  // through the action the user sees it
  Frame->ActShow3dGrid->trigger();
  EXPECT_EQ(Errors, QStringList{message});
  EXPECT_FALSE(Model->GetFreeVolume()->GetShowGrid());
  EXPECT_FALSE(Frame->GridTimeIntervals->isVisibleTo(Frame.get()));
  EXPECT_EQ(Frame->GridMenuItem(), Frame->ActShow3dGrid);
}

// The rebuild, offered before the first start, marks the drawing and the next paint builds
// it again (a room added since shows in the triangles); after a start it does nothing.
TEST_F(View3D, RebuildActionRebuildsOnTheNextPaint) {
  ShowFrame();
  kvtest::TPolBuilding building(Map());
  building.Build({1, 1, 1, 4, 3, false});
  Model->GetFreeVolume()->BuildModel();
  const int before = Map()->GetTriangleTable()->Count();
  ASSERT_GT(before, 0);
  // a room the model does not hold yet, with no rebuild asked for
  building.Add("PolRoom", kvtest::TPolBuilding::Rect(10, 0, 14, 4, 0), 3);
  Map()->Invalidate3D(false);
  for (const int status : {3, 0}) {
    SCOPED_TRACE(status);
    SetState(Model.get(), Int(status), Int(3));
    Frame->SetCalculation(Model.get());
    // as the menu offers it
    Frame->MenuMapSettings->popup(Frame->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(Frame->ActRebuild3DModel->isEnabled(), status == 0);
    Frame->ActRebuild3DModel->trigger();
    Frame->MenuMapSettings->hide();
    EXPECT_EQ(Map()->GetRebuild3D(), status == 0);
    Picture();
    QApplication::processEvents();
    Picture();
    EXPECT_FALSE(Map()->GetRebuild3D());
    if (status == 0)
      EXPECT_GT(Map()->GetTriangleTable()->Count(), before);
    else
      EXPECT_EQ(Map()->GetTriangleTable()->Count(), before);
    Frame->SetCalculation(nullptr);
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A pending rebuild is done when the page comes up only in edit mode or for a calculation
// from a local file; the camera is then fitted to the new model.
TEST_F(View3D, RefreshRebuildsOnlyInEditModeOrForALocalFile) {
  ShowFrame();
  struct TCase {
    const char* name;
    bool editing;
    bool local;
    bool rebuilt;
  };
  const TCase cases[] = {
      {"server, viewing", false, false, false},
      {"edit mode", true, false, true},
      {"local file", false, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Model = std::make_unique<TkvPolModel>();
    Map()->GetFloors()->AddItem();
    kvtest::TPolBuilding(Map()).Add("PolRoom", kvtest::TPolBuilding::Rect(0, 0, 4, 30, 0), 3);
    Map()->Invalidate3D(true);
    Model->SetEditMode(c.editing);
    Model->SetIsLocal(c.local);
    Frame->SetCalculation(Model.get());
    Frame->RefreshModelIfNeeded();
    EXPECT_EQ(Map()->GetRebuild3D(), !c.rebuilt);
    EXPECT_EQ(Map()->GetTriangleTable()->Count() > 0, c.rebuilt);
    EXPECT_DOUBLE_EQ(View()->GetAxisLength(), c.rebuilt ? 15 : 10);
    Frame->SetCalculation(nullptr);
    View()->SetModelBounds(TkvBounds());
  }
  // nothing without a calculation
  EXPECT_NO_THROW(Frame->RefreshModelIfNeeded());
}

// A subclass that switches the model, grid and video parts off: nothing of them shows, where
// the frame itself shows the actions and the player.
class TNoModelView : public Tfr_kv_PolMapView3D {
public:
  bool CanShowModelAndGrid() override { return false; }
  bool CanShowVideoStatus() override { return false; }
};

TEST_F(View3D, SubclassSwitchesHideModelGridAndVideo) {
  SetState(Model.get(), Int(3), Int(3), Int(8));
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "subclass" : "frame");
    Frame.reset();
    ShowFrame(hidden ? std::make_unique<TNoModelView>() : std::make_unique<Tfr_kv_PolMapView3D>(), 900, 600);
    Frame->SetCalculation(Model.get());
    Frame->UpdateVideoStatus(Model.get());
    for (QAction* action : {Frame->ActShow3dModel, Frame->ActHide3dModel, Frame->ActShow3dGrid, Frame->ActHide3dGrid})
      EXPECT_EQ(action->isVisible(), !hidden) << action->objectName().toStdString();
    EXPECT_EQ(Frame->Video->isVisibleTo(Frame.get()), !hidden);
    EXPECT_FALSE(Frame->LabelVideoStatus->isVisibleTo(Frame.get()));
    // a failed preparation would show its text and the restart only in the frame itself
    Model->SetIdStageVideo(Int(120));
    Frame->UpdateVideoStatus(Model.get());
    EXPECT_EQ(Frame->LabelVideoStatus->isVisibleTo(Frame.get()), !hidden);
    EXPECT_EQ(Frame->BtnRestartVideo->isVisibleTo(Frame.get()), !hidden);
    EXPECT_FALSE(Frame->Video->isVisibleTo(Frame.get()));
    Model->SetIdStageVideo(Int(8));
    Frame->SetCalculation(nullptr);
  }
}

// The frame's read-only state reaches all seven lists; the lists follow the bound drawing.
TEST_F(View3D, ReadOnlyAndTablesReachTheSevenLists) {
  ShowFrame();
  Frame->SetCalculation(Model.get());
  const std::vector<TFr_kv_DataBaseTableView*> views = Frame->ObjectViews();
  ASSERT_EQ(views.size(), 7u);
  const std::vector<TkvTable*> tables = {Map()->GetRooms(), Map()->GetOpenings(),  Map()->GetWalls(),
                                         Map()->GetRemovedVolumes(), Map()->GetPlots(), Map()->GetVentilation(),
                                         Map()->GetSensors()};
  const QStringList captions = {"Помещения", "Проёмы", "Преграды", "Удал. объёмы", "Участки замера", "Вентиляция",
                                "Извещатели"};
  for (size_t i = 0; i < views.size(); ++i) {
    EXPECT_EQ(views[i]->GetTable(), tables[i]) << i;
    EXPECT_EQ(Frame->TabsObjects->tabText(int(i)), captions[int(i)]);
    EXPECT_FALSE(views[i]->ReadOnly()) << i;
  }
  for (const bool readOnly : {true, false}) {
    Frame->SetReadOnly(readOnly);
    for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->ReadOnly(), readOnly) << i;
  }
  // the drawing editor's own actions (paste, delete, draw ...) never reach the free volume
  for (QAction* action : Frame->MapViewActions()) EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  Frame->SetCalculation(nullptr);
  for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->GetTable(), nullptr) << i;
}

}  // namespace view3d_actions_test

namespace view3d_actions_test {

// The player starting to play shows the grid when its action is offered, then hides the
// model; other states change nothing.
TEST_F(View3D, PlayingHidesTheModel) {
  ShowFrame();
  SetState(Model.get(), Int(0), Int(3));
  Frame->SetCalculation(Model.get());
  TkvPolFreeVolume* volume = Model->GetFreeVolume();
  for (const int state : {TFr_kv_PolVideoNavigator::nsIdle, TFr_kv_PolVideoNavigator::nsDownloading,
                          TFr_kv_PolVideoNavigator::nsPaused}) {
    Frame->VideoStateChange(state);
    EXPECT_TRUE(volume->GetShowModel()) << state;
  }
  // the grid's action is not offered before a run: only the model goes
  Frame->VideoStateChange(TFr_kv_PolVideoNavigator::nsPlaying);
  EXPECT_FALSE(volume->GetShowModel());
  EXPECT_FALSE(volume->GetShowGrid());
  EXPECT_EQ(Frame->ModelMenuItem(), Frame->ActShow3dModel);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace view3d_actions_test

namespace view3d_actions_test {

// Counts the frame's exits.
class TExitCounting : public Tfr_kv_PolMapView3D {
public:
  int Exits = 0;

protected:
  void DoExit() override {
    ++Exits;
    Tfr_kv_PolMapView3D::DoExit();
  }
};

// The focus going to another control of the frame's window is its exit (the video stops
// there); moving inside the frame, or to another window such as a dialog or the full screen
// form, is not.
TEST_F(View3D, FocusLeavingTheFrameIsItsExit) {
  auto* counting = new TExitCounting();
  ShowFrame(std::unique_ptr<Tfr_kv_PolMapView3D>(counting), 800, 500);
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  layout->addWidget(counting);
  auto* sibling = new QLineEdit(&host);
  layout->addWidget(sibling);
  // the fixture owns the frame: give it back before the host goes
  const std::unique_ptr<QWidget, void (*)(QWidget*)> release(counting, [](QWidget* w) { w->setParent(nullptr); });
  host.resize(800, 540);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QLineEdit elsewhere;
  elsewhere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
  const auto focus = [](QWidget* widget) {
    widget->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(widget->window()));
    widget->setFocus();
    QApplication::processEvents();
  };
  focus(Window());
  focus(counting->RoomsView->GetGrid());
  EXPECT_EQ(counting->Exits, 0);
  focus(&elsewhere);
  EXPECT_EQ(counting->Exits, 0);
  focus(counting->RoomsView->GetGrid());
  EXPECT_EQ(counting->Exits, 0);
  focus(sibling);
  EXPECT_EQ(counting->Exits, 1);
  focus(sibling);
  EXPECT_EQ(counting->Exits, 1);
}

}  // namespace view3d_actions_test
