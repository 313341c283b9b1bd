// The map reloaded (every plot, link and marker gone, new rows made) while a command holds
// plots or a marker, then a click: the command forgets what went and goes on with the new
// rows. Run under AddressSanitizer (the dev preset), which reports any touch of a freed row.

#include "eteitcommands_fixture.h"

namespace eteitcommands_test {

// Commands are read through pointers taken before Reload, since the running command outlives the
// rows. Plot pointers such as a are not used after it: the tests fetch the new rows through
// OwnPlots().
class EteItCommandReloadTest : public EteItCommandsTest {
protected:
  // Inside the first new plot (-10, 5)–(-6, 9), off its centre handle.
  void ClickFirstNew() { ClickAt(-7, 8); }
  void ClickSecondNew() { ClickAt(-1, 8); }
};

TEST_F(EteItCommandReloadTest, ThePlotCommandsChainStartsAnew) {
  ASSERT_NE(DrawRect(-10, -10, -6, -7), nullptr);
  auto* command = RunningAs<T_kv_EteItCreatePlotCommand>();
  ASSERT_NE(command->GetPlot(), nullptr);
  // The command still holds the plot drawn last when its row goes, so GetPlot() has to turn null
  // by itself, before any further input.
  Reload(2);
  EXPECT_EQ(command->GetPlot(), nullptr);
  T_kv_EteItPlot* drawn = DrawRect(2, -10, 6, -7);
  ASSERT_NE(drawn, nullptr);
  EXPECT_TRUE(drawn->InputLinks().empty()) << "no link from a plot that went";
  // the direction of a plot that goes meanwhile
  Key(Qt::Key_Escape);
  // Escape after a drawn plot leads to the step that asks its direction. Reloading here takes the
  // plot away in mid-question, and the next click has to end the command without asking.
  ASSERT_EQ(command->GetStep(), 5);
  Reload(1);
  ExactClick(0, 0);
  EXPECT_TRUE(Questions.isEmpty()) << "nothing to lock";
  EXPECT_EQ(Running(), nullptr);
}

TEST_F(EteItCommandReloadTest, TheLinkCommandsCurrentPlotIsForgotten) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("A"), -10, -10, -6, -7);
  AddPlot(QStringLiteral("B"), -4, -10, 0, -7);  // linking wants two
  ClickAt(-7, -8);
  ASSERT_TRUE(a->GetGraphic()->GetSelected());
  Run(Frame->ActAddLinks);
  auto* command = RunningAs<T_kv_EteItLinkCommand>();
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->GetPlot(), a);
  Reload(2);
  // A move before the first click runs the command's hover handling too while the plot it held is
  // already gone.
  MoveTo(0, 0);
  ClickFirstNew();
  ASSERT_NE(command->GetPlot(), nullptr);
  EXPECT_EQ(command->GetPlot(), OwnPlots()[0]);
  // The first click only makes the new plot current. Had the command kept the old one, this click
  // would have tried to link from it.
  EXPECT_TRUE(OwnPlots()[0]->InputLinks().empty());
  ClickSecondNew();
  EXPECT_EQ(OwnPlots()[0]->OutputLinks().size(), 1u) << "linking goes on with the new rows";
  // With no plots left, a click finds nothing to link and ends the command.
  Reload(0);
  MoveTo(0, 0);
  ClickAt(0, 0);
  EXPECT_EQ(Running(), nullptr);
}

TEST_F(EteItCommandReloadTest, TheDoorwayCommandsCurrentPlotIsForgotten) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("A"), -10, -10, -6, -7);
  AddPlot(QStringLiteral("B"), -4, -10, 0, -7);
  ClickAt(-7, -8);
  Run(Frame->ActSetLinkAcrossEmbrasure);
  auto* command = RunningAs<T_kv_EteItSetLinkAcrossEmbrasure>();
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->GetPlot(), a);
  Reload(2);
  ClickFirstNew();
  EXPECT_EQ(command->GetPlot(), OwnPlots()[0]);
  // Two clicks make one doorway: the first picks the plot to start from, so the count goes from 0
  // to 1 only at the second.
  EXPECT_EQ(Doorways(), 0);
  ClickSecondNew();
  EXPECT_EQ(Doorways(), 1);
}

TEST_F(EteItCommandReloadTest, PickedPlotsThatWentAreNotRun) {
  AddPlot(QStringLiteral("A"), -10, -10, -6, -7);
  std::vector<std::vector<T_kv_EteItPlot*>> runs;
  Frame->ExecuteForSelectedPlots(true, [&runs](const std::vector<T_kv_EteItPlot*>& plots) { runs.push_back(plots); });
  Window()->setFocus();
  ClickAt(-7, -8);
  ASSERT_EQ(RunningAs<TEteItSelectPlotAndExecuteCommand>()->GetPlots().size(), 1u);
  Reload(2);
  ClickFirstNew();
  Key(Qt::Key_Return);
  ASSERT_EQ(runs.size(), 1u);
  // One plot was picked before the reload and one after it, yet the run gets a list of one: the
  // plot that went is dropped, not passed on.
  EXPECT_EQ(runs[0], (std::vector<T_kv_EteItPlot*>{OwnPlots()[0]}));
}

TEST_F(EteItCommandReloadTest, MirroredPlotsThatWentAreLeftOut) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("A"), -10, -10, -6, -7);
  ClickAt(-7, -8);
  Run(Frame->ActRotateMirror);
  auto* command = RunningAs<TkvEteItCommandRotateMirror>();
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->GetPlots(), (std::vector<T_kv_Plot*>{a}));
  // The clicks at (-5, 0) and (5, 0) lie on either side of the reload. The new plot was not among
  // those chosen, so its corners have to stay at y 5 to 9; mirrored about y = 0 they would lie at
  // -5 to -9.
  ExactClick(-5, 0);
  Reload(1);
  EXPECT_TRUE(command->GetPlots().empty());
  ExactMove(5, 1);
  ExactClick(5, 0);
  EXPECT_EQ(Running(), nullptr);
  ExpectOutline(OwnPlots()[0], {{-10, 5}, {-6, 5}, {-6, 9}, {-10, 9}});
}

TEST_F(EteItCommandReloadTest, AMarkerThatWentStartsAnew) {
  Run(Frame->ActAddFirePoint);
  auto* command = RunningAs<T_kv_EteItCreateMarkerCommand>();
  ASSERT_NE(command, nullptr);
  ExactClick(0, 0);
  ASSERT_NE(command->GetMarker(), nullptr);
  Reload(0);
  EXPECT_EQ(command->GetMarker(), nullptr);
  ExactClick(4, -2);
  EXPECT_NE(command->GetMarker(), nullptr) << "a click starts the next marker";
  Key(Qt::Key_Escape);
  // Escape also drops the marker just begun, so no row is left behind.
  EXPECT_EQ(Map()->GetMarkers()->GetCount(), 0);
}

}  // namespace eteitcommands_test
