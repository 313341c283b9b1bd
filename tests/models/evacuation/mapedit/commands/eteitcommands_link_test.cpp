// The link commands in the editor: plot after plot with the exit edge pointed at the end,
// loops refused, a doorway kept when relinked, links split through 0.9 m doorways, links
// removed with one question, and plots picked for an operation.

#include "eteitcommands_fixture.h"

#include "ui/kv_f_objectedit.h"

#include <QPointer>
#include <QTimer>

namespace eteitcommands_test {

// Three plots side by side on the floor, leaving through their upper edges (2–3).
class EteItLinkCommandTest : public EteItCommandsTest {
protected:
  // The base SetUp has to run first, because AddPlot works through the Calc and the Frame that it
  // creates. The three plots are 4 by 3 with centres at (-8, -8.5), (-2, -8.5) and (4, -8.5), so
  // there is empty floor between and above them for pointing at nothing.
  void SetUp() override {
    EteItCommandsTest::SetUp();
    A = AddPlot(QStringLiteral("A"), -10, -10, -6, -7);
    B = AddPlot(QStringLiteral("B"), -4, -10, 0, -7);
    C = AddPlot(QStringLiteral("C"), 2, -10, 6, -7);
  }
  // Relies on no command running, so that the click selects the plot instead of being taken as a
  // pick. The ASSERT leaves just this helper, not the calling test.
  void Select(T_kv_Plot* plot) {
    ClickAt(plot->GetCenter().X, plot->GetCenter().Y);
    ASSERT_TRUE(plot->GetGraphic()->GetSelected());
  }
  // Off the centre, where a selected outline has its move handle.
  void Click(T_kv_Plot* plot) { ClickAt(plot->GetCenter().X + 1, plot->GetCenter().Y + 0.7); }
  // Gives null both for no outgoing link and for several, so a comparison with a plot also proves
  // that the link is the single one.
  static T_kv_Plot* TargetOf(T_kv_Plot* plot) {
    return plot->OutputLinks().size() == 1 ? plot->OutputLinks()[0]->GetTargetPlot() : nullptr;
  }

  // Filled by SetUp for every test, since gtest builds a new fixture object each time.
  T_kv_EteItPlot* A = nullptr;
  T_kv_EteItPlot* B = nullptr;
  T_kv_EteItPlot* C = nullptr;
};

// One command goes through two phases. A click on another plot links the current plot to it and
// makes that plot current; a click on the current plot itself sets its exit edge, asks about
// locking the direction and ends the command.
TEST_F(EteItLinkCommandTest, LinksPlotAfterPlotThenPointsTheLastExit) {
  Select(A);
  Run(Frame->ActAddLinks);
  auto* command = RunningAs<T_kv_EteItLinkCommand>();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetPlot(), A) << "the selected plot comes first";
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите следующий участок"));
  // The click lands at (-1, -7.8), inside B but off its centre (-2, -8.5).
  Click(B);
  EXPECT_EQ(TargetOf(A), B);
  EXPECT_FALSE(A->OutputLinks()[0]->IsThroughDoorway());
  EXPECT_EQ(command->GetPlot(), B);
  EXPECT_TRUE(B->GetGraphic()->GetSelected());
  EXPECT_FALSE(A->GetGraphic()->GetSelected());
  // off every plot: the cursor points B's exit
  MoveTo(-2, 2);
  EXPECT_TRUE(command->GetDirectionMode());
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите следующий участок либо задайте направление движения в участке."));
  MoveTo(C->GetCenter().X, C->GetCenter().Y);
  EXPECT_FALSE(command->GetDirectionMode()) << "over another plot";
  // a click on B itself below its centre: its lower side 0–1
  Answer = true;
  // The cursor was last over C, where direction mode is off; ExactClick moves first, so the
  // command sees the new position before the press. The point is 1 below B's centre, which chooses
  // the lower side, from vertex 0 to vertex 1. The command is gone after this click, so its
  // pointer must not be used any more.
  ExactClick(-2, -9.5);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_EQ(B->OutputFacet().GetStart(), 0);
  EXPECT_TRUE(B->GetDirectionLocked());
  EXPECT_EQ(Running(), nullptr);
  EXPECT_TRUE(B->OutputLinks().empty());
}

// With A already leading to B, a link from B to A would close the ring A, B, A. The refusal has to
// leave the existing link and the current plot as they were, so that the user can go on with
// another plot.
TEST_F(EteItLinkCommandTest, ALinkClosingALoopIsRefusedSilently) {
  Calc->Link(A, B);
  Select(B);
  Run(Frame->ActAddLinks);
  auto* command = RunningAs<T_kv_EteItLinkCommand>();
  ASSERT_NE(command, nullptr);
  Click(A);
  EXPECT_TRUE(B->OutputLinks().empty());
  EXPECT_EQ(TargetOf(A), B);
  EXPECT_EQ(command->GetPlot(), B) << "B stays current";
  EXPECT_TRUE(Messages.isEmpty());
  // The same rule asked without the mouse: a plot that already leads here is refused, a plot is
  // refused as its own target, and the unconnected C is accepted.
  EXPECT_FALSE(T_kv_EteItLinkCommand::CanLink(B, A));
  EXPECT_FALSE(T_kv_EteItLinkCommand::CanLink(B, B));
  EXPECT_TRUE(T_kv_EteItLinkCommand::CanLink(B, C));
}

// Relinking moves the target end of the existing link instead of replacing the link. That is why
// the test compares pointers: the link and its doorway must be the same objects, while B loses its
// incoming link.
TEST_F(EteItLinkCommandTest, ARelinkedPlotKeepsItsDoorway) {
  TkvPlotLink* through = Calc->LinkThrough(A, B, 1.2);
  T_kv_Plot* doorway = through->GetDoorway();
  ASSERT_NE(doorway, nullptr);
  Select(A);
  Run(Frame->ActAddLinks);
  Click(C);
  ASSERT_EQ(A->OutputLinks().size(), 1u);
  TkvPlotLink* link = A->OutputLinks()[0];
  EXPECT_EQ(link, through);
  EXPECT_EQ(link->GetDoorway(), doorway) << "the same doorway";
  EXPECT_EQ(link->GetTargetPlot(), C);
  // The width 1.2 differs from the 0.9 that the splitting command gives its doorways, so a doorway
  // made anew with that width would show here.
  EXPECT_DOUBLE_EQ(doorway->GetWidth().Value(), 1.2);
  EXPECT_TRUE(B->InputLinks().empty());
  EXPECT_EQ(Doorways(), 1);
}

// The click acts according to what joins the two plots already: a plain link is converted in
// place, a missing link is made together with its doorway, and a link that already runs through a
// doorway is left alone.
TEST_F(EteItLinkCommandTest, SplittingFlowsMakesOneDoorwayOfNinetyCentimetres) {
  Calc->Link(A, B);
  Select(A);
  Run(Frame->ActSetLinkAcrossEmbrasure);
  auto* command = RunningAs<T_kv_EteItSetLinkAcrossEmbrasure>();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetPlot(), A);
  EXPECT_EQ(Prompt(), QStringLiteral("Разделение потоков\r\nВыберите следующий участок"));
  TkvPlotLink* link = nullptr;
  // CheckLink answers 2 while a plain link from A to B exists, and 0 further down, once that link
  // runs through a doorway.
  EXPECT_EQ(command->CheckLink(B, link), 2);
  Click(B);
  ASSERT_EQ(A->OutputLinks().size(), 1u);
  ASSERT_TRUE(A->OutputLinks()[0]->IsThroughDoorway()) << "the plain link converted";
  EXPECT_EQ(A->OutputLinks()[0]->GetTargetPlot(), B);
  EXPECT_DOUBLE_EQ(A->OutputLinks()[0]->GetDoorway()->GetWidth().Value(), 0.9);
  EXPECT_EQ(Doorways(), 1);
  EXPECT_EQ(command->GetPlot(), B);
  // back to A would close a loop: refused
  Click(A);
  EXPECT_TRUE(B->OutputLinks().empty());
  EXPECT_EQ(command->GetPlot(), B);
  // from B on to C: a new link through a new doorway
  Click(C);
  ASSERT_EQ(B->OutputLinks().size(), 1u);
  EXPECT_TRUE(B->OutputLinks()[0]->IsThroughDoorway());
  EXPECT_DOUBLE_EQ(B->OutputLinks()[0]->GetDoorway()->GetWidth().Value(), 0.9);
  EXPECT_EQ(Doorways(), 2);
  // The command goes on after each link, so it has to be ended before the click in Select can
  // select A again.
  Key(Qt::Key_Escape);
  EXPECT_EQ(Running(), nullptr);
  // the same pair again does nothing
  Select(A);
  Run(Frame->ActSetLinkAcrossEmbrasure);
  ASSERT_NE(RunningAs<T_kv_EteItSetLinkAcrossEmbrasure>(), nullptr);
  EXPECT_EQ(RunningAs<T_kv_EteItSetLinkAcrossEmbrasure>()->CheckLink(B, link), 0);
  Click(B);
  EXPECT_EQ(Doorways(), 2);
  EXPECT_EQ(A->OutputLinks().size(), 1u);
}

// Clicking the middle plot removes its links on both sides, so A loses its outgoing link without
// being clicked. The question comes up at the first click and its answer is kept for the following
// ones.
TEST_F(EteItLinkCommandTest, DeletingLinksAsksOnceAboutLockedDirections) {
  Calc->Link(A, B);
  Calc->Link(B, C);
  ASSERT_TRUE(A->GetDirectionLocked());
  Run(Frame->ActDisconnectPlots);
  auto* command = RunningAs<T_kv_EteItDeleteLinks>();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(Prompt(), QStringLiteral("Удаление связей участка.\r\nВыберите участок"));
  Answer = true;
  Click(B);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_EQ(Questions[0], QStringLiteral("Разрешить автоматически изменять направление движение по выбранным участкам?"));
  EXPECT_TRUE(B->OutputLinks().empty());
  EXPECT_TRUE(B->InputLinks().empty());
  EXPECT_TRUE(A->OutputLinks().empty());
  EXPECT_FALSE(B->GetDirectionLocked());
  // A's link went together with B's, so what this click has left to change is A's direction lock.
  // The remembered yes clears it without a second question.
  Click(A);
  EXPECT_EQ(Questions.size(), 1) << "the answer holds for the command";
  EXPECT_FALSE(A->GetDirectionLocked());
  EXPECT_EQ(command->GetUnlockAnswer(), 1);
  EXPECT_NE(Running(), nullptr) << "goes on until Esc";
}

TEST_F(EteItLinkCommandTest, PickedPlotsRunTheOperationOnEnterAndNothingOnEsc) {
  // Each call of the operation adds one inner list, so the outer size counts the runs and the
  // inner list holds the picks of that run.
  std::vector<std::vector<T_kv_EteItPlot*>> runs;
  const TEteItPlotsOperation record = [&runs](const std::vector<T_kv_EteItPlot*>& plots) { runs.push_back(plots); };
  Frame->ExecuteForSelectedPlots(true, record);
  auto* command = RunningAs<TEteItSelectPlotAndExecuteCommand>();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите участок\r\nНажмите Ввод (Enter) для завершения."));
  Click(A);
  Click(B);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Running(), nullptr);
  EXPECT_TRUE(runs.empty()) << "Esc runs nothing";
  Frame->ExecuteForSelectedPlots(true, record);
  Window()->setFocus();
  command = RunningAs<TEteItSelectPlotAndExecuteCommand>();
  ASSERT_NE(command, nullptr);
  Click(A);
  Click(B);
  Click(A);
  ClickAt(10, 10);  // empty space picks nothing
  Key(Qt::Key_Return);
  EXPECT_EQ(Running(), nullptr);
  ASSERT_EQ(runs.size(), 1u);
  // The picks arrive in the order of the clicks, and a plot clicked twice is listed twice.
  EXPECT_EQ(runs[0], (std::vector<T_kv_EteItPlot*>{A, B, A}));
  // one plot: the first click runs
  Frame->GetScene()->GetSelection()->Clear();
  Frame->ExecuteForSelectedPlots(false, record);
  Window()->setFocus();
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите участок"));
  Click(C);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1], (std::vector<T_kv_EteItPlot*>{C}));
  EXPECT_EQ(Running(), nullptr);
}

}  // namespace eteitcommands_test

namespace eteitcommands_test {

// The editor form is modal, so the click does not return until the form is closed. Whatever closes
// the form must therefore be set going before the click.
TEST_F(EteItLinkCommandTest, EachPlotClickedOpensItsEditor) {
  Run(Frame->ActPlotPropertys);
  auto* command = RunningAs<T_kv_EteItShowPlotPropertysCommand>();
  ASSERT_NE(command, nullptr) << "no single plot selected: the user picks";
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите участок"));
  QStringList opened;
  for (T_kv_Plot* plot : {static_cast<T_kv_Plot*>(B), static_cast<T_kv_Plot*>(C)}) {
    // The QPointer becomes null when the timer deletes itself after finding the form, which makes
    // the delete at the end of the loop body harmless in that case.
    QPointer<QTimer> timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, &opened] {
      auto* form = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
      // The timer repeats every 10 ms, so a tick that comes before the form is shown simply waits
      // for the next one.
      if (!form) return;
      timer->stop();
      timer->deleteLater();
      opened << form->windowTitle();
      form->done(2);
    });
    timer->start(10);
    Click(plot);
    QTest::qWait(200);
    delete timer.data();  // still there when no form came
    Window()->setFocus();
  }
  EXPECT_EQ(opened.size(), 2) << opened.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(RunningAs<T_kv_EteItShowPlotPropertysCommand>(), command) << "goes on until Esc";
  ClickAt(10, 10);
  EXPECT_EQ(opened.size(), 2) << "empty space opens nothing";
}

}  // namespace eteitcommands_test
