// The plot-map editor frame: which actions are enabled in which state, the tabs and what
// they make selectable, the floor question of the drawing actions, deletion of a selection
// of plots with their links and doorways, the drawing search, and the underlay dialog.

#include "plotsmapedit_fixture.h"

#include "graphics/objects/gui/kv_fr_graphicproperties.h"
#include "graphics/objects/gui/kv_fr_layerscombobox.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/mapedit/kv_eteitcommands.h"
#include "ui/kv_search.h"

#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>

#include <map>
#include <string>

namespace plotsmapedit_test {

// --- the enabling table

struct TEnableCase {
  const char* Name;
  // Prepares the state of one row. It runs on a frame that SetUp has just built, so no row may
  // count on what an earlier one arranged.
  std::function<void(PlotsMapEditTest&)> Arrange;
  // the groups that must be enabled; every other group disabled
  std::string Groups;
};

// One action or two standing for each row of the table.
std::map<char, std::vector<QAction* Tfr_kv_PlotsMapEdit::*>> EnableGroups() {
  using F = Tfr_kv_PlotsMapEdit;
  // The keys are the letters used in the Groups strings of the table, and case matters: 'N' and
  // 'n', 'U' and 'u' are separate groups. With one plot on the floor and none selected, "ENBW"
  // expects ActPlotPropertys enabled but ActUnlockOutputFace disabled. An action whose rule
  // differs from its neighbours needs a letter of its own, since a whole group is checked against
  // one expected value.
  return {
      {'E', {&F::ActAddOrtogonalPlot, &F::ActFindErrors, &F::ActSetPlotsStartNumber, &F::ActAddSalvationPath,
             &F::ActAddObjectFromCatalog, &F::ActScaleCurrentLayer}},
      {'S', {&F::ActMoveObjects, &F::ActDeleteSelectedObjects}},
      {'L', {&F::ActAddLinks, &F::ActDisconnectPlots, &F::ActSetLinkAcrossEmbrasure}},
      {'N', {&F::ActPlotPropertys, &F::ActCreateEmbrasures, &F::ActSetPlotOutputFacet}},
      {'n', {&F::ActUnlockOutputFace}},
      {'P', {&F::ActRenamePlots, &F::ActRotateMirror, &F::ActSetPeoplesCount, &F::ActDeleteEmbrasures}},
      {'2', {&F::ActAllocatePeoples}},
      {'B', {&F::ActScaleItems}},
      {'C', {&F::ActCopy}},
      {'X', {&F::ActCut}},
      {'U', {&F::ActAddImage, &F::ActMoveImage, &F::ActScaleImage}},
      {'u', {&F::ActDeleteImage}},
      {'W', {&F::ActDeleteUnassignedEmbrasures}},
  };
}

// Each row is checked in both directions: actions of the listed groups must be enabled and those
// of all other groups disabled. A new group letter therefore has to be added to each row in which
// it is enabled.
TEST_F(PlotsMapEditTest, TheEnablingTable) {
  const TEnableCase cases[] = {
      {"no map", [](PlotsMapEditTest& t) { t.Frame->SetMap(nullptr); }, ""},
      {"read-only, one plot selected",
       [](PlotsMapEditTest& t) {
         // The plot is added and selected while the map can still be edited; only then is the
         // frame switched to read-only.
         t.Select({t.AddPlot("1", 0, 0, 4, 3)});
         t.Frame->SetReadOnly(true);
       },
       "BC"},
      {"an empty floor", [](PlotsMapEditTest&) {}, "EBW"},
      {"one plot, none selected", [](PlotsMapEditTest& t) { t.AddPlot("1", 0, 0, 4, 3); }, "ENBW"},
      {"two plots, one selected",
       [](PlotsMapEditTest& t) {
         // Only plot "1" is kept in a variable, because the click at (2, 1.5), the middle of its 4
         // by 3 rectangle, must select it and not plot "2", which starts at y = 5.
         T_kv_EteItPlot* a = t.AddPlot("1", 0, 0, 4, 3);
         t.AddPlot("2", 0, 5, 4, 8);
         // by a click on its outline's inside
         t.ClickAt(2, 1.5);
         // A failed ASSERT leaves only this lambda, not the test: the loop goes on and the group
         // checks of the row still run.
         ASSERT_TRUE(a->GetGraphic()->GetSelected());
       },
       "ESLNnPBCXW"},
      {"two plots, both selected",
       [](PlotsMapEditTest& t) { t.Select({t.AddPlot("1", 0, 0, 4, 3), t.AddPlot("2", 0, 5, 4, 8)}); },
       "ESLNnP2BCXW"},
      {"the underlay tab", [](PlotsMapEditTest& t) { t.ClickTab(Tfr_kv_PlotsMapEdit::tabImages); }, "EBUW"},
  };
  const auto groups = EnableGroups();
  for (const TEnableCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // All rows share one fixture object, so the fixture is rebuilt by hand. GoogleTest has already
    // called SetUp before the body, hence TearDown comes first; the SetUp of the last row is
    // matched by the TearDown that GoogleTest calls after the test.
    TearDown();
    Questions.clear();
    Messages.clear();
    SetUp();
    c.Arrange(*this);
    // Pending events are handled before the actions are read, so that updates queued by the
    // arrangement have taken effect.
    QApplication::processEvents();
    for (const auto& [group, actions] : groups) {
      const bool expected = c.Groups.find(group) != std::string::npos;
      for (QAction* Tfr_kv_PlotsMapEdit::*member : actions) {
        // The member pointer is resolved against the present Frame in each row, because the
        // rebuilding above means that action pointers must not be carried over from one row to the
        // next.
        QAction* action = Frame.get()->*member;
        EXPECT_EQ(action->isEnabled(), expected) << "group " << group << ": " << action->objectName().toStdString();
      }
    }
  }
}

// --- tabs

TEST_F(PlotsMapEditTest, TabsSetTheSectionTheSelectionRootAndThePropertiesPanel) {
  T_kv_EteItPlot* plot = AddPlot("1", 0, 0, 4, 3);
  struct TCase {
    int Tab;
    int Section;
    TkvGraphicObject* Root;
    bool Panel;
  };
  // The drawing tab comes last on purpose: it is reached from the underlay tab, where the panel is
  // visible, so its hidden panel is a real change and not just the starting state. The rescue and
  // underlay tabs root the selection in a group of the floor, the drawing tab in the whole map.
  const TCase cases[] = {
      {Tfr_kv_PlotsMapEdit::tabSalvage, 1, Floor()->GetSalvationGroup(), false},
      {Tfr_kv_PlotsMapEdit::tabImages, 2, Floor()->GetUnderlayGroup(), true},
      {Tfr_kv_PlotsMapEdit::tabDrawing, 0, Map(), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Tab);
    // The plot is selected anew in each row because the tab change of the row before cleared it.
    // The count of 1 checked next gives meaning to the zero expected after the click.
    Select({plot});
    ASSERT_EQ(Selection()->GetCount(), 1);
    ClickTab(c.Tab);
    EXPECT_EQ(Frame->GetActiveTab(), c.Tab);
    EXPECT_EQ(Map()->GetSection(), c.Section);
    EXPECT_EQ(Frame->GetSelectionRoot(), c.Root);
    // A missing panel counts as a hidden one, so the frame may create it as late as the first
    // visit to the underlay tab.
    EXPECT_EQ(Frame->GetPropertiesPanel() != nullptr && Frame->GetPropertiesPanel()->isVisible(), c.Panel);
    EXPECT_EQ(Selection()->GetCount(), 0) << "a tab change clears the selection";
    EXPECT_EQ(Frame->GetMapSelection()->GetPlotCount(), 0);
  }
}

TEST_F(PlotsMapEditTest, WhatIsSelectableFollowsTheTab) {
  bool allow = true;
  // the scene asks for the floor's own groups
  const auto canSelect = [&](TkvGraphicObject* object) {
    // The answer comes back through the reference argument. Without this reset a refusal from one
    // call would still stand in the next, and a later object could look refused when the scene had
    // left the flag alone.
    allow = true;
    Scene()->CanSelectObject(object, allow);
    return allow;
  };
  TkvGraphicObject* underlay = Floor()->GetUnderlayGroup();
  TkvGraphicObject* rescue = Floor()->GetSalvationGroup();
  TkvGraphicObject* network = Floor()->GetEteItGroup();
  // No tab has been clicked yet, so these three checks also fix the starting state: only the plot
  // network can be selected.
  EXPECT_FALSE(canSelect(underlay));
  EXPECT_FALSE(canSelect(rescue));
  EXPECT_TRUE(canSelect(network));
  ClickTab(Tfr_kv_PlotsMapEdit::tabImages);
  EXPECT_TRUE(canSelect(underlay));
  EXPECT_FALSE(canSelect(rescue));
  EXPECT_FALSE(canSelect(network));
  ClickTab(Tfr_kv_PlotsMapEdit::tabSalvage);
  EXPECT_FALSE(canSelect(underlay));
  EXPECT_TRUE(canSelect(rescue));
  EXPECT_FALSE(canSelect(network));
}

TEST_F(PlotsMapEditTest, AFloorChangeClearsTheSelection) {
  T_kv_PlotsLayer* first = Floor();
  T_kv_PlotsLayer* second = AddFloor(QStringLiteral("Этаж 2"));
  // The first floor is made the working one again, so that choosing the second in the list is a
  // real change. The list is then reloaded to hold both floors, which the count of 2 below
  // confirms.
  Map()->SetWorkLayer(first);
  Frame->LayersEdit->Reload();
  Select({AddPlot("1", 0, 0, 4, 3, first)});
  ASSERT_EQ(Frame->GetMapSelection()->GetPlotCount(), 1);
  QComboBox* combo = Frame->LayersEdit->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 2);
  // The search is for a part of the text, so the list may show more than the bare floor name.
  const int index = combo->findText(QStringLiteral("Этаж 2"), Qt::MatchContains);
  ASSERT_GE(index, 0);
  combo->setCurrentIndex(index);
  // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the test
  // emits it itself.
  Q_EMIT combo->activated(index);
  QApplication::processEvents();
  EXPECT_EQ(Map()->GetWorkLayer(), second);
  EXPECT_EQ(Selection()->GetCount(), 0);
}

// --- the floor question

class PlotsMapEditNoFloorTest : public PlotsMapEditTest {
protected:
  // GoogleTest constructs the fixture before it calls SetUp, so the flag is already in place when
  // the map is built.
  PlotsMapEditNoFloorTest() { WithFloor = false; }
};

// Mended: a map without any floor leaves the drawing actions on, so that the floor dialog
// they open first can be reached at all.
TEST_F(PlotsMapEditNoFloorTest, ADrawingActionWithoutFloorsAsksForOneAndCancelledRaises) {
  ASSERT_EQ(Map()->GetFloorCount(), 0);
  bool dialogShown = false;
  // The handler is registered before the action runs, because the dialog opens while the action is
  // being handled. The flag matters: a frame that raised the message without asking first would
  // pass the other checks.
  WhenShown<QDialog>([&](QDialog* dialog) {
    dialogShown = true;
    // Result 2 stands for cancelling here. The next test confirms with 1, the value of
    // QDialog::Accepted.
    dialog->done(2);
  });
  Run(Frame->ActAddOrtogonalPlot);
  EXPECT_TRUE(dialogShown) << "the add-floor dialog";
  EXPECT_EQ(Map()->GetFloorCount(), 0) << "cancelled: no floor";
  EXPECT_EQ(Messages, QStringList{QStringLiteral("Выберите активный этаж")});
  EXPECT_EQ(Frame->GetGraphicCommand(), nullptr) << "no command starts";
}

TEST_F(PlotsMapEditNoFloorTest, AConfirmedFloorDialogAddsTheFloorAndTheCommandStarts) {
  WhenShown<QDialog>([](QDialog* dialog) { dialog->done(1); });
  Run(Frame->ActAddOrtogonalPlot);
  EXPECT_EQ(Map()->GetFloorCount(), 1);
  EXPECT_EQ(Map()->GetWorkLayer(), Floor(0));
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
  // The cast gives null both when no command runs and when a command of another kind does, so this
  // checks that the one started is the one asked for.
  EXPECT_NE(dynamic_cast<T_kv_EteItCreatePlotCommand*>(Frame->GetGraphicCommand()), nullptr);
}

// --- deleting

TEST_F(PlotsMapEditTest, DeletingASelectionTakesItsPlotsLinksAndDoorwaysOnce) {
  T_kv_EteItPlot* a = AddPlot("1", -10, 0, -6, 3);
  T_kv_EteItPlot* b = AddPlot("2", -10, 5, -6, 8);
  T_kv_EteItPlot* c = AddPlot("3", 0, 5, 4, 8);
  T_kv_EteItPlot* kept = AddPlot("4", 8, 5, 12, 8);
  a->LinkTo(b, true, 0.9);
  b->LinkTo(c, false, 0);
  c->LinkTo(kept, true, 1.2);
  QApplication::processEvents();
  // Two of the three LinkTo calls pass true and each yields a doorway, which is itself an item of
  // the plot table: 4 plots and 2 doorways make 6.
  const int doorways = 2;
  ASSERT_EQ(Plots(), 4 + doorways);
  ASSERT_GE(Links(), 3);
  // the plots, a link and a doorway's outline together, as a band would take them
  Select({a, b, c});
  for (int i = 0; i < Model->Links->GetCount(); ++i)
    if (TkvGraphicObject* graphic = Model->Links->GetLink(i)->GetGraphic()) {
      // One link graphic is added to the three selected plots, so that the link is reached twice
      // in the deletion: by its own selection and through its plots.
      graphic->SetSelected(true);
      break;
    }
  for (int i = 0; i < Plots(); ++i)
    if (Plot(i)->IsDoorway()) {
      Plot(i)->GetGraphic()->SetSelected(true);
      break;
    }
  Answer = true;
  Key(Qt::Key_Delete);
  // One question covers the whole mixed selection, however many plots, links and doorways it
  // holds.
  ASSERT_EQ(Questions.size(), 1) << Questions.join(" | ").toStdString();
  // Plot "4" was not selected and stays, but its link to "3" and the doorway between them go,
  // since one of their ends is deleted.
  EXPECT_EQ(Names(), QStringList{QStringLiteral("4")}) << "the doorways go with their plots";
  EXPECT_EQ(Links(), 0);
  EXPECT_EQ(Selection()->GetCount(), 0);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
  // The graphics are counted apart from the table: only the outline of the plot that was kept may
  // remain in the group.
  EXPECT_EQ(Floor()->GetPlotsGroup()->GetChildCount(), 1);
}

TEST_F(PlotsMapEditTest, ADeclinedDeletionKeepsEverything) {
  T_kv_EteItPlot* a = AddPlot("1", -10, 0, -6, 3);
  T_kv_EteItPlot* b = AddPlot("2", -10, 5, -6, 8);
  a->LinkTo(b, false, 0);
  Select({a, b});
  Answer = false;
  Key(Qt::Key_Delete);
  EXPECT_EQ(Plots(), 2);
  EXPECT_EQ(Links(), 1);
}

// --- search

TEST_F(PlotsMapEditTest, SearchFindsNamesHoldingTheTextInChildOrderAndWraps) {
  // The plots may lie on top of each other, as only the order in which they are added counts: "1",
  // "3", "10", "4", "21" become children 0 to 4.
  for (const char* name : {"1", "3", "10", "4", "21"}) AddPlot(QString::fromLatin1(name), 0, 0, 4, 3);
  Key(Qt::Key_F, Qt::ControlModifier);
  Tfr_kv_Search* bar = Frame->GetSearchFrame();
  ASSERT_NE(bar, nullptr);
  // Without a delay the search follows the typing at once, and handling the pending events is
  // enough to see its result.
  bar->SearchDelay = 0;
  QTest::keyClicks(bar->Edit, QStringLiteral("1"));
  QApplication::processEvents();
  TkvGraphicObject* plots = Floor()->GetPlotsGroup();
  const auto found = [&]() -> QString {
    // SearchIndex is a position among the children of the plots group; a negative value means
    // nothing is found and must not be used as an index.
    if (Frame->SearchIndex < 0) return QStringLiteral("-");
    return static_cast<TEtePolyLine*>(plots->GetChild(Frame->SearchIndex))->GetItem()->GetName();
  };
  EXPECT_EQ(found(), QStringLiteral("1"));
  QStringList steps;
  // Typing has already found child 0. The names holding "1" are at 0, 2 and 4, so four steps down
  // visit 2, 4, 0 and 2.
  for (int i = 0; i < 4; ++i) {
    QTest::mouseClick(bar->BtnSearchToDown, Qt::LeftButton);
    QApplication::processEvents();
    steps << found();
  }
  EXPECT_EQ(steps, (QStringList{"10", "21", "1", "10"})) << "past the end again from the first";
}

TEST_F(PlotsMapEditTest, SearchStepStatesAndCase) {
  AddPlot(QStringLiteral("a1"), 0, 0, 4, 3);
  AddPlot(QStringLiteral("B"), 0, 5, 4, 8);
  // The state is both read and written by SearchStep. A hit leaves 0, running past the last child
  // leaves 2, and running out at the front leaves 1; the values 1 and 2 also serve as the starting
  // states for searching from the front and from the end.
  int state = 1;
  EXPECT_TRUE(Frame->SearchStep(QStringLiteral("A"), false, state)) << "upper case both";
  EXPECT_EQ(state, 0);
  EXPECT_EQ(Frame->SearchIndex, 0);
  EXPECT_FALSE(Frame->SearchStep(QStringLiteral("A"), false, state));
  EXPECT_EQ(state, 2) << "ended at the last";
  EXPECT_EQ(Frame->SearchIndex, -1);
  state = 2;
  // With true the step goes backwards: from the end it meets "B" at index 1 first. The next step
  // has only "a1" left, which holds no "b", so it fails.
  EXPECT_TRUE(Frame->SearchStep(QStringLiteral("b"), true, state));
  EXPECT_EQ(Frame->SearchIndex, 1);
  EXPECT_FALSE(Frame->SearchStep(QStringLiteral("b"), true, state));
  EXPECT_EQ(state, 1) << "ended below index 1";
}

TEST_F(PlotsMapEditTest, SearchShowsADoorwaysSourceAndMakesItsFloorActive) {
  T_kv_PlotsLayer* first = Floor();
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("7"), 0, 0, 4, 3);
  T_kv_EteItPlot* b = AddPlot(QStringLiteral("8"), 0, 5, 4, 8);
  a->LinkTo(b, true, 0.9);
  QApplication::processEvents();
  T_kv_Plot* doorway = nullptr;
  for (int i = 0; i < Plots(); ++i)
    if (Plot(i)->IsDoorway()) doorway = Plot(i);
  ASSERT_NE(doorway, nullptr);
  ASSERT_NE(doorway->GetGraphic(), nullptr);
  T_kv_PlotsLayer* second = AddFloor(QStringLiteral("Этаж 2"));
  // Adding a floor makes it the working one, so the first floor has to be set again before the
  // search.
  ASSERT_EQ(Map()->GetWorkLayer(), second);
  Map()->SetWorkLayer(first);
  // far off, then the search brings the source plot into view
  Scene()->SetExtents2D(500, 500);
  int state = 1;
  // The search is given the name of the doorway, yet the checks below look for plot "7", the plot
  // the link was made from.
  ASSERT_TRUE(Frame->SearchStep(doorway->GetName(), false, state)) << doorway->GetName().toStdString();
  EXPECT_EQ(Map()->GetWorkLayer(), first);
  EXPECT_LT(Scene()->GetExtents().X, 50) << "zoomed to plot 7";
  // These two points lie 0.1 inside opposite corners of the 4 by 3 plot, so together they show
  // that the whole plot is in view and not just a part of it.
  EXPECT_TRUE(Window()->rect().contains(At(0.1, 0.1)));
  EXPECT_TRUE(Window()->rect().contains(At(3.9, 2.9)));
}

// --- underlays

TEST_F(PlotsMapEditTest, ACancelledUnderlayFileLeavesNoImage) {
  ClickTab(Tfr_kv_PlotsMapEdit::tabImages);
  int asked = 0;
  // Returning false plays the user who cancels the file choice. The counter proves that the
  // question was asked at all; otherwise an action that did nothing would pass too.
  Frame->OnSelectImageFile = [&](TkvImage*, QString&) {
    ++asked;
    return false;
  };
  Run(Frame->ActAddImage);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Map()->GetImages()->GetCount(), 0);
  EXPECT_EQ(Frame->GetGraphicCommand(), nullptr);
}

// --- errors

TEST_F(PlotsMapEditTest, CheckingErrorsWithoutACalculationEditorSaysSo) {
  // No calculation editor has been given to the frame in this test, so the action can only answer
  // with the message.
  Run(Frame->ActFindErrors);
  EXPECT_EQ(Messages, QStringList{QStringLiteral("Не установлен редактор расчёта")});
}

}  // namespace plotsmapedit_test

namespace plotsmapedit_test {

TEST_F(PlotsMapEditTest, ALoadedUnderlayIsNamedAfterItsFileAndPlacedOnTheFloor) {
  ClickTab(Tfr_kv_PlotsMapEdit::tabImages);
  // Showing images is switched off first, so the true value checked at the end can only come from
  // adding the underlay.
  Map()->GetPlotsSettings()->SetShowImages(false);
  Frame->OnSelectImageFile = [](TkvImage* image, QString& fileName) {
    LoadBluePicture(image);
    // The callback hands the chosen path back through the reference. The item takes its name from
    // it without folder and extension, here "этаж 1".
    fileName = QStringLiteral("/plans/этаж 1.png");
    return true;
  };
  Run(Frame->ActAddImage);
  ASSERT_EQ(Map()->GetImages()->GetCount(), 1) << Messages.join(", ").toStdString();
  auto* item = static_cast<T_kv_EteItImage*>(Map()->GetImages()->GetItem(0));
  EXPECT_EQ(item->GetName(), QStringLiteral("этаж 1"));
  EXPECT_EQ(item->GetLayer(), Floor());
  EXPECT_TRUE(Map()->GetPlotsSettings()->GetShowImages());
  EXPECT_NE(Frame->GetGraphicCommand(), nullptr) << "the user places the picture";
  EXPECT_EQ(Frame->GetLastAction(), Frame->ActAddImage);
}

}  // namespace plotsmapedit_test
