// The map-object commands in the editor: markers by two corners, the floor legend placed
// and put back on Esc, the size of visual elements measured, plots mirrored about an axis,
// and pasted plots disposed of with their rows.

#include "eteitcommands_fixture.h"

#include "models/evacuation/eteit/kv_eteitlegend.h"

namespace eteitcommands_test {

class EteItMapCommandTest : public EteItCommandsTest {
protected:
  // Skips rows flagged as destroyed or deleted, so the number can be lower than the table's own
  // count.
  int Markers() const {
    int n = 0;
    T_kv_EteItMarkerTable* table = Map()->GetMarkers();
    for (int i = 0; i < table->GetCount(); ++i) n += table->GetMarker(i)->IsDestroyedOrDeleted() ? 0 : 1;
    return n;
  }
  // The index is the position in the table, flagged rows included. Marker(0) is the marker just
  // drawn because the test clears the table before each case.
  T_kv_EteItMarker* Marker(int i) const { return Map()->GetMarkers()->GetMarker(i); }
};

// The first click already puts a marker into the table and the second one fixes its size. The
// command then starts over for the next marker, so an Esc between the two clicks has to remove the
// half-made marker and leave the finished one.
TEST_F(EteItMapCommandTest, AMarkerSpansItsTwoCornersUntilEsc) {
  struct TCase {
    const char* name;
    // A pointer to member names the frame's action without needing a frame, so the table can be
    // static in content and be applied to the fixture's Frame in the loop.
    QAction* Tfr_kv_PlotsMapEdit::*action;
    int kind;
  };
  const TCase cases[] = {
      {"fire point", &Tfr_kv_PlotsMapEdit::ActAddFirePoint, T_kv_EteItMarker::mkFirePoint},
      {"blocked path", &Tfr_kv_PlotsMapEdit::ActAddBlockedPath, T_kv_EteItMarker::mkBlockedPath},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before leaves its finished marker behind, and the counts below start from zero.
    Map()->GetMarkers()->Clear();
    // The raw pointer is needed because unique_ptr has no ->* operator.
    Run(Frame.get()->*c.action);
    auto* command = RunningAs<T_kv_EteItCreateMarkerCommand>();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->MarkerKind, c.kind);
    EXPECT_EQ(Prompt(), QStringLiteral("Укажите первую точку"));
    ExactClick(0, 0);
    EXPECT_EQ(Prompt(), QStringLiteral("Укажите вторую точку"));
    ASSERT_EQ(Markers(), 1);
    ExactMove(4, -2);
    ExactClick(4, -2);
    ASSERT_EQ(Markers(), 1);
    T_kv_EteItMarker* marker = Marker(0);
    EXPECT_EQ(marker->GetMarkerType(), c.kind);
    EXPECT_EQ(marker->GetFloor(), Floor());
    const TPoint3 at = marker->GetPosition()->GetPoint();
    // The position is the middle of the two corners: (0 + 4) / 2 = 2 and (0 - 2) / 2 = -1. The
    // sizes are the absolute differences, 4 and 2, although the second corner lies below the
    // first.
    EXPECT_DOUBLE_EQ(at.X, 2);
    EXPECT_DOUBLE_EQ(at.Y, -1);
    EXPECT_DOUBLE_EQ(marker->GetSizeX(), 4);
    EXPECT_DOUBLE_EQ(marker->GetSizeY(), 2);
    EXPECT_EQ(command->GetMarker(), nullptr) << "finished, forgotten";
    EXPECT_EQ(Prompt(), QStringLiteral("Укажите первую точку"));
    // Esc after the first click of the next one leaves no marker
    ExactClick(6, 6);
    EXPECT_EQ(Markers(), 2);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Running(), nullptr);
    EXPECT_EQ(Markers(), 1);
  }
}

// Three runs of the same action: a new legend finished, the finished legend placed again and
// abandoned, and a new legend abandoned. Esc returns to the state before the run, which is the old
// place and size in the second case and no legend in the third.
TEST_F(EteItMapCommandTest, AFloorsLegendIsPlacedAndPutBackOnEsc) {
  // a new legend by two corners
  Run(Frame->ActCreateLegend);
  ASSERT_NE(RunningAs<T_kv_EteItCreateLegendCommand>(), nullptr);
  ExactClick(5, 5);
  ExactMove(1, 8);
  ExactClick(1, 8);
  // Unlike the marker command, this one ends by itself at the second corner.
  EXPECT_EQ(Running(), nullptr);
  auto* legend = dynamic_cast<TkvEteItLegend*>(Floor()->GetLegend());
  ASSERT_NE(legend, nullptr);
  // The corners (5, 5) and (1, 8) give |1 - 5| = 4 and |8 - 5| = 3. The position is the smallest X
  // and Y of the two, (1, 5), although neither click was made there.
  EXPECT_DOUBLE_EQ(legend->GetWidth(), 4);
  EXPECT_DOUBLE_EQ(legend->GetHeight(), 3);
  EXPECT_DOUBLE_EQ(legend->GetPosition()->GetPoint().X, 1);
  EXPECT_DOUBLE_EQ(legend->GetPosition()->GetPoint().Y, 5);
  // the floor's legend again, then Esc: back where it was, as large as it was
  Run(Frame->ActCreateLegend);
  ExactClick(-10, -10);
  ExactMove(-2, -4);
  // The existing legend follows the cursor during the run: from -10 to -2 it is 8 wide. Both width
  // and position have really changed before Esc, so the checks after it prove a restore.
  EXPECT_DOUBLE_EQ(legend->GetWidth(), 8);
  EXPECT_DOUBLE_EQ(legend->GetPosition()->GetPoint().X, -10);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Running(), nullptr);
  // It must be the same object, not a copy with equal sizes.
  ASSERT_EQ(Floor()->GetLegend(), legend);
  EXPECT_DOUBLE_EQ(legend->GetWidth(), 4);
  EXPECT_DOUBLE_EQ(legend->GetHeight(), 3);
  EXPECT_DOUBLE_EQ(legend->GetPosition()->GetPoint().X, 1);
  EXPECT_DOUBLE_EQ(legend->GetPosition()->GetPoint().Y, 5);
  // a new one abandoned leaves the floor without
  Floor()->SetLegend(nullptr);
  Run(Frame->ActCreateLegend);
  ExactClick(0, 0);
  // The legend is attached to the floor at the first click, so abandoning the command has to
  // detach it again.
  EXPECT_NE(Floor()->GetLegend(), nullptr);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Floor()->GetLegend(), nullptr);
}

// The size is the distance between two clicks, rounded to four decimals and stored in the map's
// plot settings. A distance of zero is stored as 0.01, so the elements keep a size above zero.
TEST_F(EteItMapCommandTest, TheElementsSizeIsTheMeasuredLengthToFourDecimals) {
  struct TCase {
    const char* name;
    // The measurement starts at (0, 0), so the length of this vector is the measured distance; (3,
    // 4) gives 5.
    TPoint2 second;
    double size;
  };
  const TCase cases[] = {
      {"2.34567 rounds to 2.3457", {2.34567, 0}, 2.3457},
      {"a slanted 3-4-5", {3, 4}, 5},
      {"no length: 0.01", {0, 0}, 0.01},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(Frame->ActScaleItems);
    auto* command = RunningAs<T_kv_EteItVisualElementsScaleCommand>();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(Prompt(), QStringLiteral("Установка размеров визуальныъ элементов.\r\nУкажите первую точку"));
    ExactClick(0, 0);
    EXPECT_EQ(Prompt(), QStringLiteral("Установка размеров визуальныъ элементов.\r\nУкажите вторую точку"));
    ExactMove(c.second.X, c.second.Y);
    // While the cursor moves the command still reports the bare length, 0 for two equal points.
    // The 0.01 takes its place at the second click.
    EXPECT_DOUBLE_EQ(command->GetNewSize(), c.size == 0.01 ? 0 : c.size);
    ExactClick(c.second.X, c.second.Y);
    EXPECT_EQ(Running(), nullptr);
    EXPECT_DOUBLE_EQ(Map()->GetPlotsSettings()->GetElementsSize(), c.size);
  }
}

// The command takes its plots from the selection when it starts, so M has to be selected
// beforehand and the unselected N must stay in place. Mirroring changes the coordinates but not
// the order of the vertices.
TEST_F(EteItMapCommandTest, SelectedPlotsAreMirroredAboutTheAxisKeepingTheirExitIndexes) {
  T_kv_EteItPlot* plot = AddPlot(QStringLiteral("M"), 1, 2, 3, 4);
  T_kv_EteItPlot* other = AddPlot(QStringLiteral("N"), -8, 2, -6, 4);
  ClickAt(2.5, 3.5);
  ASSERT_TRUE(plot->GetGraphic()->GetSelected());
  Run(Frame->ActRotateMirror);
  auto* command = RunningAs<TkvEteItCommandRotateMirror>();
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->GetPlots(), (std::vector<T_kv_Plot*>{plot}));
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите первую точку оси поворота"));
  ExactClick(-5, 0);
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите вторую точку оси поворота"));
  ExactClick(5, 0);
  EXPECT_EQ(Running(), nullptr);
  // The axis is the line y = 0, so every Y changes its sign: (1, 2) becomes (1, -2) and (3, 4)
  // becomes (3, -4). The exit stays on vertices 2 and 3, which now form the lower edge.
  ExpectOutline(plot, {{1, -2}, {3, -2}, {3, -4}, {1, -4}});
  EXPECT_EQ(plot->OutputFacet().GetStart(), 2);
  EXPECT_EQ(plot->OutputFacet().GetEnd(), 3);
  ExpectOutline(other, {{-8, 2}, {-6, 2}, {-6, 4}, {-8, 4}});
  EXPECT_EQ(Scene()->GetSelection()->GetCount(), 0);
  // an axis of no length mirrors nothing (not through a point)
  ClickAt(2.5, -3.5);
  Run(Frame->ActRotateMirror);
  // Both clicks hit the same point, so there is no direction to mirror about. The command still
  // ends, and the outline equals the one after the first mirroring.
  ExactClick(1, 1);
  ExactClick(1, 1);
  EXPECT_EQ(Running(), nullptr);
  ExpectOutline(plot, {{1, -2}, {3, -2}, {3, -4}, {1, -4}});
}

// The plot's own graphic is handed to the paste command as if it had just been pasted, so Esc
// disposes of a real plot and the effect on its row can be checked.
TEST_F(EteItMapCommandTest, APastedPlotDisposedOfTakesItsRow) {
  T_kv_EteItPlot* plot = AddPlot(QStringLiteral("P"), 1, 2, 3, 4);
  auto* command = new TkvEteItCommandPasteObjects();
  EXPECT_TRUE(command->HotChange) << "the pasted objects follow the cursor themselves";
  Frame->SetGraphicCommand(command);
  ASSERT_TRUE(command->StartPaste({plot->GetGraphic()}));
  Key(Qt::Key_Escape);
  EXPECT_EQ(Running(), nullptr);
  EXPECT_TRUE(OwnPlots().empty()) << "the row went with its outline";
}

}  // namespace eteitcommands_test

#include "support/kv_test_errors.h"

namespace eteitcommands_test {

// Each case leaves out one thing the command depends on and compares the text of the error raised.
// The last part lets a running command fail in the middle of its work and checks that the map and
// the command are still usable.
TEST_F(EteItMapCommandTest, ACommandWithoutWhatItNeedsRaisesAndGoesOn) {
  using kvtest::ErrorOf;
  struct TCase {
    const char* name;
    // Each case builds its own command inside the lambda, so nothing set for one case reaches the
    // next.
    std::function<QString()> raise;
    QString message;
  };
  const TCase cases[] = {
      {"no editor",
       [] {
         T_kv_EteItLinkCommand command;
         return ErrorOf([&] { command.CheckEditor(); });
       },
       QStringLiteral("Для команды не задан редактор карты")},
      {"an editor without a map",
       [] {
         Tfr_kv_PlotsMapEdit unbound;
         T_kv_EteItLinkCommand command;
         command.Editor = &unbound;
         return ErrorOf([&] { command.GetMap(); });
       },
       QStringLiteral("Редактор карты не связан с картой.")},
      {"a plot command's move without editor",
       [] {
         T_kv_EteItCreatePlotCommand command;
         // The step is set by hand to get past the first point without clicks, which leaves the
         // missing editor as the thing the move runs into.
         command.SetStep(2);
         return ErrorOf([&] { command.DoMouseMove(nullptr, 0, QPoint(), TPoint3()); });
       },
       QStringLiteral("Для команды не установлена карта")},
      {"a marker of no kind",
       [this] {
         T_kv_EteItCreateMarkerCommand command;
         command.Editor = Frame.get();
         // The target is given and the kind is not, so the error can come from the kind alone. The
         // next case turns this round.
         command.SetTarget(Floor()->GetMarkersGroup());
         return ErrorOf([&] { command.MouseDown(); });
       },
       QStringLiteral("Для команды не указан тип маркера.")},
      {"a marker without target",
       [this] {
         T_kv_EteItCreateMarkerCommand command;
         command.Editor = Frame.get();
         command.MarkerKind = T_kv_EteItMarker::mkFirePoint;
         return ErrorOf([&] { command.MouseDown(); });
       },
       QStringLiteral("Не установлен родительский графический объект.")},
      {"a legend without scene",
       [this] {
         T_kv_EteItCreateLegendCommand command;
         command.Editor = Frame.get();
         return ErrorOf([&] { command.MouseDown(); });
       },
       QStringLiteral("Для команды не установлен объект сцены.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.raise(), c.message);
  }
  EXPECT_EQ(Map()->GetMarkers()->GetCount(), 0);
  // no active floor: the plot table raises through the command, which stays
  auto* command = new T_kv_EteItCreatePlotCommand();
  command->Editor = Frame.get();
  Frame->SetGraphicCommand(command);
  Map()->SetWorkLayer(nullptr);
  command->DoMouseDown(Window(), mbLeft, 0, At(-10, -10), TPoint3(-10, -10, 0));
  command->DoMouseMove(Window(), 0, At(-6, -7), TPoint3(-6, -7, 0));
  // The first corner and the move pass without an active floor. The error comes at the second
  // corner, where the plot is created.
  EXPECT_EQ(ErrorOf([&] { command->DoMouseDown(Window(), mbLeft, 0, At(-6, -7), TPoint3(-6, -7, 0)); }),
            QStringLiteral("Карта участков не содержит активного слоя."));
  EXPECT_EQ(Map()->GetUpdateCount(), 0) << "the map's bracket closed";
  EXPECT_EQ(RunningAs<T_kv_EteItCreatePlotCommand>(), command);
  // The failed creation leaves no usable plot behind.
  EXPECT_TRUE(OwnPlots().empty());
}

}  // namespace eteitcommands_test
