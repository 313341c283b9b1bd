// The frame's own operations on selected plots, started from its menus: disconnecting with the
// one direction question, unlocking directions, doorways made and removed, the people dialogs
// and their refusals, the evacuation start time, the snap switch, Space repeating the last
// action and a running plot command switching its kind.

#include "plotsmapedit_fixture.h"

#include "graphics/engine/kv_cursorsnap.h"
#include "models/evacuation/mapedit/kv_eteitcommands.h"
#include "models/evacuation/rescue/gui/kv_etscommands.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_objectedit.h"

#include <QLineEdit>
#include <QPushButton>

namespace plotsmapedit_test {

// Compared whole with the recorded question, so any change of the wording in the editor has to be
// made here too.
const QString kDirectionQuestion =
    QStringLiteral("Разрешить автоматически изменять направление движение по выбранным участкам?");

class PlotsMapActionsTest : public PlotsMapEditTest {
public:
  // Three plots in a chain 1 → 2 → 3, 1 and 2 with locked directions.
  void Chain() {
    // The third plot stays unlocked and has no link out. The tests of unlocking and of doorways
    // rely on both, so a change here changes what they check.
    A = AddPlot(QStringLiteral("1"), -10, 0, -6, 3);
    B = AddPlot(QStringLiteral("2"), -10, 5, -6, 8);
    C = AddPlot(QStringLiteral("3"), 0, 5, 4, 8);
    A->LinkTo(B, false, 0);
    B->LinkTo(C, false, 0);
    A->SetDirectionLocked(true);
    B->SetDirectionLocked(true);
    QApplication::processEvents();
  }
  // Types into the next number form and confirms it.
  void Type(const QString& text) {
    // This only arms a timer, so it has to be called before Run: the form's modal loop blocks
    // there, and the timer types from inside it. Each call serves one form.
    WhenShown<Tf_input_query>([text](Tf_input_query* form) {
      form->e_text->setText(text);
      QTest::mouseClick(form->BtnYes, Qt::LeftButton);
    });
  }
  // The rows belong to Model, so these pointers are good only until TearDown; Chain sets them
  // again for a new Model.
  T_kv_EteItPlot* A = nullptr;
  T_kv_EteItPlot* B = nullptr;
  T_kv_EteItPlot* C = nullptr;
};

TEST_F(PlotsMapActionsTest, DisconnectingAsksOnceAboutLockedDirections) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    // The framework has already run SetUp, so each pass first takes that state down and builds a
    // new one; the last pass is taken down by the framework. Questions is cleared by hand because
    // SetUp leaves it as it was.
    TearDown();
    Questions.clear();
    SetUp();
    Chain();
    Select({A, B});
    Answer = yes;
    Run(Frame->ActDisconnectPlots);
    EXPECT_EQ(Questions, QStringList{kDirectionQuestion}) << "once, however many are locked";
    // The links are 1 → 2 and 2 → 3, and both touch a selected plot, so none remains. The answer
    // decides only about the locks: No keeps them, Yes clears them.
    EXPECT_EQ(Links(), 0) << "every link of the two goes either way";
    EXPECT_EQ(A->GetDirectionLocked(), !yes);
    EXPECT_EQ(B->GetDirectionLocked(), !yes);
    EXPECT_EQ(Frame->GetLastAction(), Frame->ActDisconnectPlots);
  }
}

TEST_F(PlotsMapActionsTest, UnlockingStopsOnNoAndUnlocksEveryLockedOnYes) {
  Chain();
  // The unlocked plot comes first in the selection, so the locked ones behind it still have to be
  // found.
  Select({C, A, B});
  Answer = false;
  Run(Frame->ActUnlockOutputFace);
  EXPECT_EQ(Questions.size(), 1);
  EXPECT_TRUE(A->GetDirectionLocked());
  EXPECT_TRUE(B->GetDirectionLocked());
  Answer = true;
  Run(Frame->ActUnlockOutputFace);
  // The second run adds one question for two locked plots: the total goes from 1 to 2, not to 3.
  EXPECT_EQ(Questions.size(), 2);
  EXPECT_FALSE(A->GetDirectionLocked());
  EXPECT_FALSE(B->GetDirectionLocked());
  Run(Frame->ActUnlockOutputFace);
  EXPECT_EQ(Questions.size(), 2) << "nothing locked: no question";
}

TEST_F(PlotsMapActionsTest, DoorwaysOnOutgoingLinksOrAnExitThenRemoved) {
  Chain();
  Select({B, C});
  // One form is armed for two plots, so the width is asked once and used for both. The decimal
  // comma is read as 1.2.
  Type(QStringLiteral("1,2"));
  Run(Frame->ActCreateEmbrasures);
  TkvPlotLink* through = B->GetFirstOutputLink();
  ASSERT_NE(through, nullptr);
  ASSERT_TRUE(through->IsThroughDoorway()) << "B's link to C gets a doorway";
  EXPECT_DOUBLE_EQ(through->GetDoorway()->GetWidth().Value(), 1.2);
  TkvPlotLink* exit = C->GetFirstOutputLink();
  ASSERT_NE(exit, nullptr) << "C had no way on: an exit";
  EXPECT_TRUE(exit->IsExit());
  EXPECT_TRUE(exit->IsThroughDoorway());
  EXPECT_EQ(Frame->GetLastAction(), Frame->ActCreateEmbrasures);

  // Taken after the doorways were made, so the exit of C is counted in it and the removal has to
  // bring the number down.
  const int links = Links();
  Run(Frame->ActDeleteEmbrasures);
  // The links are asked from the plots again instead of using through and exit, because the
  // removal may have deleted those rows.
  EXPECT_FALSE(B->GetFirstOutputLink()->IsThroughDoorway()) << "an inner link keeps its way";
  EXPECT_EQ(B->GetFirstOutputLink()->GetToPlot(), C);
  EXPECT_EQ(C->GetFirstOutputLink(), nullptr) << "the exit goes";
  EXPECT_LT(Links(), links);
}

TEST_F(PlotsMapActionsTest, ACancelledWidthMakesNoDoorway) {
  Chain();
  Select({B});
  // The action closes the form itself with the "No" result, so no width is confirmed. The number
  // of plots and the link of B then have to be as before.
  WhenShown<Tf_input_query>([](Tf_input_query* form) { form->done(2); });
  const int plots = Plots();
  Run(Frame->ActCreateEmbrasures);
  EXPECT_EQ(Plots(), plots);
  EXPECT_FALSE(B->GetFirstOutputLink()->IsThroughDoorway());
}

TEST_F(PlotsMapActionsTest, PeopleDialogsGetTheSelectedPlotsAndTheirMode) {
  Chain();
  std::vector<T_kv_EteItPlot*> given;
  int mode = -1;
  // Takes the place of the real dialogs, so no modal loop starts and the call can be checked
  // directly.
  Frame->OnPeoplesDialog = [&](const std::vector<T_kv_EteItPlot*>& plots, int m) {
    given = plots;
    mode = m;
  };
  // C is selected before A, against the order in which they were added, so a list built in row
  // order would fail below.
  Select({C, A});
  const struct {
    QAction* Tfr_kv_PlotsMapEdit::*Action;
    int Mode;
  } cases[] = {
      {&Tfr_kv_PlotsMapEdit::ActSetPeoplesCount, 0},
      {&Tfr_kv_PlotsMapEdit::ActAllocatePeoples, 1},
      {&Tfr_kv_PlotsMapEdit::ActAllocateMaxPeoplesCount, 2},
      {&Tfr_kv_PlotsMapEdit::ActAllocateMaxPeoplesCountWithPeopleSquare, 3},
      {&Tfr_kv_PlotsMapEdit::ActSetPlotPeoplesParams, 4},
  };
  for (const auto& c : cases) {
    // Without this a call that never came would pass on the list of the previous case. The mode
    // needs no reset, as it differs in each case.
    given.clear();
    // unique_ptr has no ->* operator, so the member pointer is applied to the raw frame.
    Run(Frame.get()->*c.Action);
    EXPECT_EQ(mode, c.Mode);
    EXPECT_EQ(given, (std::vector<T_kv_EteItPlot*>{C, A})) << "in selection order";
  }
  EXPECT_EQ(Frame->GetLastAction(), nullptr) << "the people dialogs record nothing";
}

TEST_F(PlotsMapActionsTest, RefusalsOfThePeopleOperations) {
  Chain();
  Select({A, B});
  // no person of group М1 on them
  Run(Frame->ActAllocateMGNPercent);
  // The whole list is compared, so exactly one message may have appeared.
  EXPECT_EQ(Messages,
            QStringList{QStringLiteral("На выбранных участках должно быть не менее 2-х человек с группой мобильности М1.")});
  // a negative start time changes nothing
  const kvDouble before = A->t0;
  // The form is confirmed, not cancelled, so it is the value itself that has to be turned down.
  Type(QStringLiteral("-1"));
  Run(Frame->ActSetStartEvacuationTime);
  EXPECT_EQ(A->t0, before);
  Type(QStringLiteral("2,5"));
  Run(Frame->ActSetStartEvacuationTime);
  EXPECT_DOUBLE_EQ(A->t0.Value(), 2.5);
  EXPECT_DOUBLE_EQ(B->t0.Value(), 2.5);
  // declined: nobody's people go
  Answer = false;
  // Three people are put on A first, so there is something to lose. The single question below also
  // shows that the operations before it asked nothing.
  A->SetPeopleCount(kvInt(3));
  Run(Frame->ActDeletePlotPeoples);
  EXPECT_EQ(Questions.size(), 1);
  EXPECT_EQ(A->people_count, kvInt(3));
}

TEST_F(PlotsMapActionsTest, TheSnapSwitchAndSpaceRepeatingIt) {
  TkvCursorSnap* snap = Scene()->GetCursorSnap();
  ASSERT_NE(snap, nullptr);
  // The starting state is read, not assumed, so the test holds with the snap on or off at first.
  const bool on = snap->GetEnabled();
  EXPECT_EQ(Frame->ActCursorSnap->isChecked(), on);
  Run(Frame->ActCursorSnap);
  EXPECT_EQ(snap->GetEnabled(), !on);
  // The caption names what the next click will do. If on was true, the snap is now off and the
  // text offers to switch it on.
  EXPECT_EQ(Frame->ActCursorSnap->text(),
            on ? QStringLiteral("Включить объектную привязку") : QStringLiteral("Отключить объектную привязку"));
  Key(Qt::Key_Space);
  EXPECT_EQ(snap->GetEnabled(), on) << "Space repeats the last action";
  EXPECT_EQ(Frame->ActCursorSnap->isChecked(), on);
}

TEST_F(PlotsMapActionsTest, ARunningPlotCommandSwitchesItsKind) {
  Run(Frame->ActAddPolygonPlot);
  auto* command = dynamic_cast<T_kv_EteItCreatePlotCommand*>(Frame->GetGraphicCommand());
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetKind(), T_kv_EteItCreatePlotCommand::kdPolygon);
  EXPECT_EQ(command->Editor, Frame.get());
  Run(Frame->ActAddOrtogonalPlot);
  // The same object stays in the frame, which also keeps the command pointer good for the rest of
  // the test.
  EXPECT_EQ(Frame->GetGraphicCommand(), command) << "no second command";
  EXPECT_EQ(command->GetKind(), T_kv_EteItCreatePlotCommand::kdOrtogonal);
  EXPECT_EQ(Frame->GetLastAction(), Frame->ActAddOrtogonalPlot);
  // A vertical direction, so its Y of 1 can be told from the 0 expected once the direction is to
  // be asked anew.
  Frame->LastDirection = TPoint2(0, 1);
  Run(Frame->ActAddOrtogonalAnglePlot);
  EXPECT_EQ(command->GetKind(), T_kv_EteItCreatePlotCommand::kdInclined);
  EXPECT_DOUBLE_EQ(command->Direction.Y, 1);
  Run(Frame->ActSetDirectionAndAddOrtogonalPlot);
  EXPECT_DOUBLE_EQ(command->Direction.Y, 0) << "the direction is asked first";
  EXPECT_EQ(Frame->GetLastAction(), Frame->ActAddOrtogonalAnglePlot) << "the direction-first variants record the inclined action";
}

TEST_F(PlotsMapActionsTest, RescueActionsStartTheirCommandsOnTheFloor) {
  // Run accepts only actions found on the shown tab, so the tab has to be opened first.
  ClickTab(Tfr_kv_PlotsMapEdit::tabSalvage);
  Run(Frame->ActAddSalvationPath);
  auto* command = dynamic_cast<TkvEtsCmdAddSalvationPath*>(Frame->GetGraphicCommand());
  ASSERT_NE(command, nullptr);
  // These three tie the new path to its place: the rescue model of this calculation, the
  // identifier of the floor and the floor's group for such graphics.
  EXPECT_EQ(command->GetModel(), Model->Rescue);
  EXPECT_EQ(command->GetLayerID(), Floor()->GetIdentifier());
  EXPECT_EQ(command->GetParentGraphic(), Floor()->GetSalvationGroup());
  EXPECT_EQ(Frame->GetLastAction(), Frame->ActAddSalvationPath);
}

}  // namespace plotsmapedit_test

namespace plotsmapedit_test {

TEST_F(PlotsMapActionsTest, ThePropertiesOfTheOneSelectedPlotOpenItsEditor) {
  Chain();
  Select({B});
  QString frame;
  WhenShown<Tkv_ObjectEditForm>([&](Tkv_ObjectEditForm* form) {
    // "-" stands for a form without a frame, while an empty string means that no form opened, so a
    // failure tells the two apart.
    frame = form->Frame() ? QString::fromLatin1(form->Frame()->metaObject()->className()) : QStringLiteral("-");
    form->done(2);
  });
  Run(Frame->ActPlotPropertys);
  // Lets queued events run, so that a late message still gets into Messages before the check.
  QTest::qWait(100);
  EXPECT_EQ(frame, QStringLiteral("TFr_kv_PlotEdit")) << "the plot's own editor, not the outline's";
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
}

}  // namespace plotsmapedit_test
