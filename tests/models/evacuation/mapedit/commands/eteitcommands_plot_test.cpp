// The plot drawing command in the editor: each kind draws its outline, the size check at
// 0.3 m, the chain of links on one floor, the base line of a three-point plot, and the exit
// edge pointed at after Esc and from the popup menu.

#include "eteitcommands_fixture.h"

#include "ui/kv_f_inputquery.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace kvmapedit_angle {

// The number form, once shown: its text is read into `shown`, `typed` typed and confirmed.
inline void Answer(QString& shown, const QString& typed) {
  // The form is modal and blocks whoever opens it, so this must be called before the form is
  // opened. The timer then answers from inside the form's own event loop.
  auto* timer = new QTimer();
  // The result is captured by reference and must outlive the form, while the typed text is copied
  // because the argument may be gone when the timer fires.
  QObject::connect(timer, &QTimer::timeout, [timer, &shown, typed] {
    auto* form = qobject_cast<Tf_input_query*>(QApplication::activeModalWidget());
    if (!form) return;
    // Stopping the timer before the click keeps a later tick from answering a second time.
    timer->stop();
    timer->deleteLater();
    shown = form->e_text->text();
    form->e_text->setText(typed);
    QTest::mouseClick(form->BtnYes, Qt::LeftButton);
  });
  timer->start(10);
}

}  // namespace kvmapedit_angle

namespace eteitcommands_test {

using TPlotCmd = T_kv_EteItCreatePlotCommand;

// Adds nothing to the fixture, so each test starts with an empty plot table, and the absolute plot
// counts below rely on that.
class EteItPlotCommandTest : public EteItCommandsTest {};

// Runs each drawing action with its own number of clicks and compares the outline vertex by
// vertex, so the order of the corners is tested as well as their places. The exit edge is given by
// the index of its first vertex and depends on that order.
TEST_F(EteItPlotCommandTest, EachKindDrawsItsOutline) {
  // Each component of the unit vector along (1, 1): 1 / √2, about 0.7071.
  const double h = std::sqrt(0.5);
  struct TCase {
    const char* name;
    QAction* Tfr_kv_PlotsMapEdit::*action;
    int kind;
    std::vector<TPoint2> clicks;
    std::vector<TPoint2> outline;
    int facetStart;
  };
  // In the inclined case the first two clicks give the direction (1, 1) and the other two the
  // diagonal (0, 6). Split along the direction and across it, the diagonal gives (3, 3) and (-3,
  // 3), so the corners next to (-10, -10) are (-7, -7) and (-13, -7). In the three-point case the
  // third click, 4 above the base line, supplies just the width: its X of -6 does not appear in
  // the outline.
  const TCase cases[] = {
      {"axis-parallel rectangle", &Tfr_kv_PlotsMapEdit::ActAddOrtogonalPlot, TPlotCmd::kdOrtogonal,
       {{-10, -10}, {-6, -7}}, {{-10, -10}, {-10, -7}, {-6, -7}, {-6, -10}}, 1},
      {"inclined, the direction by two clicks", &Tfr_kv_PlotsMapEdit::ActSetDirectionAndAddOrtogonalPlot,
       TPlotCmd::kdInclined, {{0, 0}, {1, 1}, {-10, -10}, {-10, -4}}, {{-10, -10}, {-13, -7}, {-10, -4}, {-7, -7}}, 1},
      {"four free corners", &Tfr_kv_PlotsMapEdit::ActAddPolygonPlot, TPlotCmd::kdPolygon,
       {{-10, -10}, {-4, -10}, {-4, -6}, {-10, -5}}, {{-10, -10}, {-4, -10}, {-4, -6}, {-10, -5}}, 2},
      {"base side and width", &Tfr_kv_PlotsMapEdit::ActAddPlotByThreePoints, TPlotCmd::kdThreePoints,
       {{-10, -10}, {-4, -10}, {-6, -6}}, {{-10, -10}, {-4, -10}, {-4, -6}, {-10, -6}}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(Frame.get()->*c.action);
    auto* command = RunningAs<TPlotCmd>();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetKind(), c.kind);
    EXPECT_EQ(command->Editor, Frame.get());
    const int before = Plots();
    for (const TPoint2& p : c.clicks) ExactClick(p.X, p.Y);
    ASSERT_EQ(Plots(), before + 1);
    T_kv_EteItPlot* plot = Plot(Plots() - 1);
    // A drawn axis-parallel rectangle goes up from its first corner, so edge 1 is the upper one.
    // AddPlot runs along the bottom first, which makes the upper edge number 2 there.
    ExpectOutline(plot, c.outline);
    EXPECT_EQ(plot->OutputFacet().GetStart(), c.facetStart);
    EXPECT_EQ(plot->GetLayer(), Floor());
    EXPECT_EQ(command->GetStep(), 1) << "ready for the next plot";
    EXPECT_TRUE(Prompt().endsWith(QStringLiteral("Укажите первую точку"))) << Prompt().toStdString();
    if (c.kind == TPlotCmd::kdInclined) {
      // The two direction clicks are stored as a vector of length 1, not as the difference (1, 1).
      EXPECT_NEAR(command->Direction.X, h, 1e-9);
      EXPECT_NEAR(Frame->LastDirection.Y, h, 1e-9) << "the frame keeps the direction";
    }
    Key(Qt::Key_Escape);  // the last plot's direction
    Key(Qt::Key_Escape);
    // The command keeps hold of the last plot, so it is ended before the tables are emptied, and
    // the links go before the plots they join.
    Frame->EndCommand();
    Calc->Links->Clear();
    Calc->Plots->Clear();
  }
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EteItPlotCommandTest, PlotsSmallerThanThirtyCentimetresAreRefused) {
  // For the corners (0, 0) and (0.2, 5) the width is the extent along X and the length the extent
  // along Y, both printed with two decimals.
  const QString tooSmall = QStringLiteral(
      "Размеры участка (ширина=0.20 длина=5.00) меньше минимально допустимых размеров (ширина=0.30 длина=0.30)");
  struct TCase {
    const char* name;
    TPoint2 corner;
    bool accepted;
  };
  // The sizes are rounded to four decimals before they are compared with 0.3, which puts the
  // border between 0.29994 and 0.29996. Width and length are checked separately, so one long side
  // does not make up for a short one.
  const TCase cases[] = {
      {"0.2 by 5", {0.2, 5}, false},
      {"0.3 by 0.3", {0.3, 0.3}, true},
      {"0.29996 rounds to 0.3", {0.29996, 1}, true},
      {"0.29994 rounds to 0.2999", {0.29994, 1}, false},
      {"1 by 0.29994 (the length)", {1, 0.29994}, false},
  };
  Run(Frame->ActAddOrtogonalPlot);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Messages.clear();
    const int before = Plots();
    ExactClick(0, 0);
    ExactClick(c.corner.X, c.corner.Y);
    auto* command = RunningAs<TPlotCmd>();
    ASSERT_NE(command, nullptr) << "the command goes on";
    // Accepted or refused, the second corner uses up both points and the command waits for a first
    // corner again.
    EXPECT_EQ(command->GetStep(), 1);
    EXPECT_EQ(command->GetPointCount(), 0);
    EXPECT_EQ(Plots(), before + (c.accepted ? 1 : 0));
    EXPECT_EQ(Messages.size(), c.accepted ? 0 : 1);
  }
  ASSERT_EQ(Plots(), 2);
  // the refused ones broke no chain: the accepted two are linked
  EXPECT_EQ(Plot(0)->OutputLinks().size(), 1u);
  Messages.clear();
  ExactClick(0, 0);
  ExactClick(0.2, 5);
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0], tooSmall);
}

// DrawRect starts the action just when no plot command is running, so all three rectangles come
// from one command. That command remembers its last plot and links it to the next one, provided
// both are on the same floor.
TEST_F(EteItPlotCommandTest, PlotsDrawnOneAfterAnotherAreLinkedOnTheirFloorOnly) {
  T_kv_EteItPlot* a = DrawRect(-10, -10, -6, -7);
  T_kv_EteItPlot* b = DrawRect(-4, -10, 0, -7);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->OutputLinks().size(), 1u);
  EXPECT_EQ(a->OutputLinks()[0]->GetTargetPlot(), b);
  EXPECT_FALSE(a->OutputLinks()[0]->IsThroughDoorway());
  // another floor, the same command
  T_kv_PlotsLayer* upper = Map()->AddFloor(QStringLiteral("Этаж 2"), 3);
  Map()->SetWorkLayer(upper);
  QApplication::processEvents();
  // A new command would have no previous plot to link from, so the missing link below proves
  // something just because the same command kind is still running and DrawRect goes on with it.
  ASSERT_NE(RunningAs<TPlotCmd>(), nullptr);
  T_kv_EteItPlot* c = DrawRect(2, -10, 6, -7);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetLayer(), upper);
  EXPECT_TRUE(b->OutputLinks().empty()) << "no link across floors";
  EXPECT_TRUE(c->InputLinks().empty());
}

// The width is the distance of the third point from the base line. With (-7, -10) lying on the
// line through (-10, -10) and (-4, -10) the width is 0 and the length 6, so the size check refuses
// the plot.
TEST_F(EteItPlotCommandTest, AThreePointPlotWithItsWidthOnTheBaseLineIsRefused) {
  Run(Frame->ActAddPlotByThreePoints);
  ExactClick(-10, -10);
  ExactClick(-4, -10);
  auto* command = RunningAs<TPlotCmd>();
  ASSERT_NE(command, nullptr);
  // Step 4 waits for the width, after both ends of the base side are given.
  EXPECT_EQ(command->GetStep(), 4);
  EXPECT_EQ(command->Facet().GetStart(), 1) << "the far side of the base line is the exit";
  EXPECT_TRUE(Prompt().endsWith(QStringLiteral("Установите ширину участка")));
  ExactClick(-7, -10);
  EXPECT_EQ(Plots(), 0);
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Размеры участка (ширина=0.00 длина=6.00)")))
      << Messages[0].toStdString();
  EXPECT_EQ(command->GetStep(), 1);
}

// The first Esc turns the drawing command into one that points the exit of the plot just drawn.
// Pointing picks the side that lies in the cursor's direction from the centre, and the click
// stores it and asks whether to lock it.
TEST_F(EteItPlotCommandTest, EscPointsTheLastPlotsExitThenEndsTheCommand) {
  T_kv_EteItPlot* plot = DrawRect(-10, -10, -6, -7);
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->OutputFacet().GetStart(), 1) << "the upper edge by default";
  Key(Qt::Key_Escape);
  auto* command = RunningAs<TPlotCmd>();
  ASSERT_NE(command, nullptr) << "Esc after a plot does not end the command";
  EXPECT_EQ(command->GetKind(), TPlotCmd::kdDirection);
  EXPECT_EQ(command->GetStep(), 5);
  EXPECT_EQ(Prompt(), QStringLiteral("Задание направление движения в участке.\r\n"
                                     "Укажите точку направления выхода из участка"));
  // to the left of the centre (-8, -8.5): the left side, vertices 0 and 1
  ExactMove(-14, -8.5);
  EXPECT_EQ(command->Facet().GetStart(), 0);
  // The cursor is at X = -14, outside the plot, and the direction point is brought back to the
  // left side at X = -10.
  EXPECT_NEAR(command->GetDirectionPoint().X, -10, 1e-9);
  Answer = true;
  ExactClick(-14, -8.5);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_EQ(Questions[0], QStringLiteral("Запретить автоматически изменять направление движение по данному участку?"));
  EXPECT_EQ(plot->OutputFacet().GetStart(), 0);
  EXPECT_EQ(plot->OutputFacet().GetEnd(), 1);
  EXPECT_TRUE(plot->GetDirectionLocked());
  EXPECT_EQ(Running(), nullptr) << "the direction begun by Esc ends the command";
}

// Direction mode entered from the popup menu is temporary: after the click the command returns to
// the kind it had before and still knows its last plot. Entered by Esc, the same mode ends the
// command.
TEST_F(EteItPlotCommandTest, ThePopupPointsTheLastPlotsExitAndDrawingGoesOn) {
  T_kv_EteItPlot* plot = DrawRect(-10, -10, -6, -7);
  ASSERT_NE(plot, nullptr);
  MoveTo(0, 0);
  // The event is sent straight to the window, and the menu has to be open without blocking for the
  // test to go on and find it as the active popup.
  QContextMenuEvent event(QContextMenuEvent::Mouse, At(0, 0), Window()->mapToGlobal(At(0, 0)));
  QApplication::sendEvent(Window(), &event);
  QApplication::processEvents();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> items = menu->actions();
  EXPECT_FALSE(items.contains(Frame->ActAddOrtogonalPlot)) << "the running kind is left out";
  for (QAction* offered : {Frame->ActAddOrtogonalAnglePlot, Frame->ActSetDirectionAndAddOrtogonalPlot,
                           Frame->ActSetAngleAndAddOrtogonalPlot, Frame->ActAddPolygonPlot, Frame->ActAddPlotByThreePoints})
    EXPECT_TRUE(items.contains(offered)) << offered->text().toStdString();
  // This entry is looked up by its text, which ends with the name of the last plot.
  QAction* direction = nullptr;
  for (QAction* item : items)
    if (item->text() == QStringLiteral("Задать направление движения в участке ") + plot->GetName()) direction = item;
  ASSERT_NE(direction, nullptr);
  EXPECT_EQ(items.last(), direction);
  direction->trigger();
  menu->close();
  QApplication::processEvents();
  Window()->setFocus();
  auto* command = RunningAs<TPlotCmd>();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetKind(), TPlotCmd::kdDirection);
  EXPECT_TRUE(command->GetTemporary());
  // Answering no still stores the new exit edge; it is just the lock that is not set.
  Answer = false;
  // below the centre: the lower side, vertices 3 and 0
  ExactClick(-8, -20);
  EXPECT_EQ(plot->OutputFacet().GetStart(), 3);
  EXPECT_FALSE(plot->GetDirectionLocked());
  ASSERT_EQ(RunningAs<TPlotCmd>(), command) << "back to drawing";
  EXPECT_EQ(command->GetKind(), TPlotCmd::kdOrtogonal);
  EXPECT_EQ(command->GetStep(), 1);
  // and the chain goes on from that plot
  T_kv_EteItPlot* next = DrawRect(-4, -10, 0, -7);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(plot->OutputLinks().size(), 1u);
  EXPECT_EQ(plot->OutputLinks()[0]->GetTargetPlot(), next);
}

// Step 0 waits for a plot and step 5 for the direction of its exit. Each direction click returns
// the command to step 0, so several plots can be handled in one run.
TEST_F(EteItPlotCommandTest, TheDirectionActionCyclesOverPlotsUntilEsc) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("A"), -10, -10, -6, -7);
  T_kv_EteItPlot* b = AddPlot(QStringLiteral("B"), -4, -10, 0, -7);
  Run(Frame->ActSetPlotOutputFacet);
  auto* command = RunningAs<TPlotCmd>();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetStep(), 0);
  EXPECT_TRUE(Prompt().endsWith(QStringLiteral("Выберите участок")));
  ClickAt(5, 5);  // empty space
  EXPECT_EQ(command->GetStep(), 0);
  ClickAt(-8, -8.5);
  EXPECT_EQ(command->GetPlot(), a);
  EXPECT_EQ(command->GetStep(), 5);
  // the corners run (x1, y1), (x2, y1), (x2, y2), (x1, y2): the left side is 3–0
  ExactClick(-14, -8.5);
  EXPECT_EQ(a->OutputFacet().GetStart(), 3);
  EXPECT_EQ(command->GetStep(), 0) << "the next plot may be chosen";
  ClickAt(-2, -8.5);
  // Straight below B's centre (-2, -8.5), which chooses the lower side 0–1 in the corner order of
  // AddPlot.
  ExactClick(-2, -20);
  EXPECT_EQ(b->OutputFacet().GetStart(), 0);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Running(), nullptr);
}

// The form opens with the angle of the saved vector in degrees, counted from 0 up, so (0, -1) is
// shown as 270 and not as -90. A zero vector has no angle and is shown as 0.
TEST_F(EteItPlotCommandTest, TheDrawingAngleStartsFromTheSavedVector) {
  struct TCase {
    TPoint2 saved;
    QString start;
  };
  const TCase cases[] = {{{0, 0}, QStringLiteral("0")}, {{0, -1}, QStringLiteral("270")}, {{0, 1}, QStringLiteral("90")}};
  for (const TCase& c : cases) {
    QString shown;
    TPoint2 direction = c.saved;
    // The name is qualified because the fixture has a member called Answer, which would be found
    // first.
    kvmapedit_angle::Answer(shown, QStringLiteral("90"));
    ASSERT_TRUE(AskDrawingAngle(direction));
    EXPECT_EQ(shown, c.start);
    // The typed 90 comes back as (cos 90°, sin 90°) = (0, 1). The tolerance is there because the
    // cosine of a rounded π/2 is not exactly zero.
    EXPECT_NEAR(direction.X, 0, 1e-12);
    EXPECT_NEAR(direction.Y, 1, 1e-12);
  }
}

}  // namespace eteitcommands_test

namespace eteitcommands_test {

// A running command changes its kind in place and keeps its last plot. Esc in an unfinished
// polygon drops the corners clicked so far and goes over to the exit of the last plot.
TEST_F(EteItPlotCommandTest, AnotherPlotActionSwitchesTheRunningCommandsKind) {
  T_kv_EteItPlot* first = DrawRect(-10, -10, -6, -7);
  auto* command = RunningAs<TPlotCmd>();
  ASSERT_NE(command, nullptr);
  Run(Frame->ActAddPolygonPlot);
  ASSERT_EQ(RunningAs<TPlotCmd>(), command) << "the same command";
  EXPECT_EQ(command->GetKind(), TPlotCmd::kdPolygon);
  EXPECT_EQ(command->GetPlot(), first) << "the chain goes on";
  // three corners, then Esc: the last plot's direction instead of the outline
  ExactClick(-4, -10);
  ExactClick(0, -10);
  // A polygon needs four corners, so after this third one the plot does not exist yet.
  ExactClick(0, -6);
  Key(Qt::Key_Escape);
  EXPECT_EQ(command->GetKind(), TPlotCmd::kdDirection);
  EXPECT_EQ(command->GetPointCount(), 4) << "the last plot's outline";
  EXPECT_EQ(Plots(), 1);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Running(), nullptr) << "Esc in the direction ends the command";
}

// The two direction clicks coincide and give no direction, which is kept as the zero vector.
// Rectangles drawn with it come out as in the axis-parallel kind, with the same corner order.
TEST_F(EteItPlotCommandTest, TwoEqualDirectionPointsLeaveRectanglesAxisParallel) {
  Run(Frame->ActSetDirectionAndAddOrtogonalPlot);
  auto* command = RunningAs<TPlotCmd>();
  ASSERT_NE(command, nullptr);
  // Step 6 waits for the first of the two direction points, before the corners of the plot.
  EXPECT_EQ(command->GetStep(), 6);
  EXPECT_TRUE(Prompt().endsWith(QStringLiteral("Укажите первую точку направления")));
  ExactClick(1, 1);
  EXPECT_TRUE(Prompt().endsWith(QStringLiteral("Укажите направление")));
  ExactClick(1, 1);
  EXPECT_EQ(command->Direction, TPoint2(0, 0));
  ExactClick(-10, -10);
  ExactClick(-6, -7);
  ASSERT_EQ(Plots(), 1);
  ExpectOutline(Plot(0), {{-10, -10}, {-10, -7}, {-6, -7}, {-6, -10}});
}

}  // namespace eteitcommands_test
