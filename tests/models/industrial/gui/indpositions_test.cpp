// The positions tab and the distance matrix on plans of stand-in objects: the minutes of
// the shift in their colours, the entry editor offering free objects only, several
// objects at once, the read-only tab; the matrix's cells, widths and colours.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>

#include <memory>

#include "core/kv_application.h"
#include "models/industrial/gui/kv_fr_indobjectsdistance.h"
#include "models/industrial/gui/kv_fr_indpositions.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indpositions.h"
#include "models/industrial/kv_indplan_testutil.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "support/kv_test_messages.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace indpositions_test {

using kvindplantest::TKindKeys;
using kvindplantest::TPlanBoard;
using kvindplantest::TProbeKind;
using kvindguitest::TModalSteps;

// The two sets of keys differ in code and names but have the same three flags. Where an editor
// treats a reservoir unlike a container, as with the minutes per year, the flags cannot be the
// cause.
inline constexpr TKindKeys kReservoir = {kvIndReservoir, "Reservoir", "Р", "Резервуар", true, true, true};
inline constexpr TKindKeys kContainer = {kvIndContainer, "Container", "Е", "Ёмкость", true, true, true};
using TReservoir = TProbeKind<kReservoir>;
using TContainer = TProbeKind<kContainer>;

// Puts a reservoir and a container on a plan and connects the positions table to it. The view is
// created without a table; a test first adds its positions and entries and then calls Show, which
// binds the table and waits for the window.
class IndPositions : public ::testing::Test {
protected:
  void SetUp() override {
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FYes));
    FTable = TkvTable::Create<T_kv_PositionsTable>();
    FTable->Open(true);
    FReservoir = FBoard.Add<TReservoir>({TPoint3(0, 0, 0), TPoint3(10, 0, 0), TPoint3(10, 10, 0)});
    FReservoir->SetCode(QStringLiteral("Р1"));
    FContainer = FBoard.Add<TContainer>({TPoint3(20, 0, 0), TPoint3(30, 0, 0), TPoint3(30, 10, 0)});
    FContainer->SetCode(QStringLiteral("Е1"));
    FTable->SetMap(FBoard.Plan);
    FView = std::make_unique<TFr_kv_PositionsTableView>();
    FView->resize(900, 420);
  }
  // The view goes before the table it displays, and both go while the recording answerer is still
  // installed, so a message raised during their destruction would not open a real box.
  void TearDown() override {
    FView.reset();
    FTable.reset();
    SetKvMessageAnswerer(FOldAnswerer);
  }
  // The hours set the limit shown in the label: 8 hours make 480 minutes. The cast relies on
  // FTable having been created as a T_kv_PositionsTable.
  T_kv_Position* AddPosition(double hours) {
    auto* position = static_cast<T_kv_Position*>(FTable->AddItem(false, nullptr));
    position->Name = QStringLiteral("Оператор");
    position->ShiftHours = hours;
    return position;
  }
  // An object has one entry per position, so a second call for the same object changes the minutes
  // of the existing entry instead of adding another.
  static T_kv_PositionObject* AddEntry(T_kv_Position* position, T_kv_IndastrialObject* object, double minutes) {
    T_kv_PositionObject* entry = position->Objects()->FindOrAddByObject(object);
    entry->MinutesPerShift = minutes;
    return entry;
  }
  // The assertion needs a function returning void, and its failure leaves only this helper, not
  // the test that called it.
  void Show() {
    FView->SetTable(FTable.get());
    FView->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FView.get()));
  }
  QColor LabelColor() const { return FView->LabelUsedMinutes->palette().color(QPalette::WindowText); }

  TPlanBoard FBoard;
  std::unique_ptr<T_kv_PositionsTable> FTable;
  std::unique_ptr<TFr_kv_PositionsTableView> FView;
  T_kv_IndastrialObject* FReservoir = nullptr;
  T_kv_IndastrialObject* FContainer = nullptr;
  TkvMessageAnswerer FOldAnswerer;
  QStringList FErrors, FInfos, FQuestions;
  bool FYes = true;
};

TEST_F(IndPositions, UsedMinutesOfTheShiftInRedGreenOrWindowText) {
  // The three cases lie on, above and below the limit. Exactly used up counts as green, not red,
  // and the last case takes its colour from the application's palette because ordinary window text
  // has no fixed colour.
  struct Case {
    const char* What;
    double First, Second;
    const char* Text;
    QColor Color;
  } cases[] = {
      {"all of the shift", 300, 180, "Минут использовано: 480 из 480, осталось: 0", QColor(0, 128, 0)},
      {"more than the shift", 300, 200, "Минут использовано: 500 из 480, осталось: -20", QColor(Qt::red)},
      {"less than the shift", 300, 100, "Минут использовано: 400 из 480, осталось: 80",
       QPalette().color(QPalette::WindowText)},
  };
  T_kv_Position* position = AddPosition(8);
  T_kv_PositionObject* first = AddEntry(position, FReservoir, 0);
  T_kv_PositionObject* second = AddEntry(position, FContainer, 0);
  Show();
  // The click makes the position current, which also brings up the view of its objects; the label
  // is computed for the current position.
  kvindguitest::ClickRow(FView->Positions->GetGrid(), 0);
  ASSERT_EQ(FView->CurrentPosition(), position);
  EXPECT_TRUE(FView->ObjectsView->isVisible());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    first->MinutesPerShift = c.First;
    second->MinutesPerShift = c.Second;
    // The minutes are written straight into the entries, so the view has to be told to recompute.
    // For 300 and 200 it adds up 500, and 480 less 500 leaves -20: the remainder may go negative
    // and is shown as such.
    FView->UpdateUsedMinutes();
    EXPECT_EQ(FView->LabelUsedMinutes->text(), QString::fromUtf8(c.Text));
    EXPECT_EQ(LabelColor(), c.Color);
  }
}

TEST_F(IndPositions, WithoutAPositionTheObjectsAreHiddenAndTheLabelReadsZerosInGreen) {
  Show();
  EXPECT_EQ(FView->CurrentPosition(), nullptr);
  EXPECT_FALSE(FView->ObjectsView->isVisible());
  EXPECT_EQ(FView->LabelUsedMinutes->text(), QStringLiteral("Минут использовано: 0 из 0, осталось: 0"));
  // Zero used of zero available is the same case as a shift used up exactly, hence green and not
  // the plain text colour.
  EXPECT_EQ(LabelColor(), QColor(0, 128, 0));
}

TEST_F(IndPositions, EntryEditorOffersFreeObjectsAndTheYearOnlyForAReservoir) {
  T_kv_Position* position = AddPosition(8);
  AddEntry(position, FReservoir, 120);
  // This entry is created without minutes and then loaded into the editor, so the editor works on
  // an entry that already has its object.
  T_kv_PositionObject* fresh = position->Objects()->FindOrAddByObject(FContainer);
  TFr_kv_PositionObjectEdit editor;
  editor.SetItem(fresh);
  editor.show();
  QComboBox* box = editor.ObjectName->ComboBox();
  // the reservoir is another entry's
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->currentText(), FContainer->GetDisplayName());
  EXPECT_EQ(editor.Code->GetText(), QStringLiteral("Е1"));
  EXPECT_FALSE(editor.MinutesPerYear->isVisible());
  // A value is planted in the field whose edit is hidden for a container. Saving must reset it to
  // null, so that minutes per year do not linger on an object that has none.
  fresh->MinutesPerYear = 40.0;
  editor.MinutesPerShift->SetText(QStringLiteral("60"));
  ASSERT_TRUE(editor.SaveToItem());
  EXPECT_TRUE(fresh->MinutesPerYear.IsNull());
  EXPECT_EQ(fresh->MinutesPerShift, kvDouble(60.0));

  // the reservoir's own entry offers both and shows the year
  TFr_kv_PositionObjectEdit own;
  own.SetItem(position->Objects()->FindByObjectID(FReservoir->GetID()));
  own.show();
  // The only object offered is the reservoir itself: an entry keeps its own object in the list,
  // while the container is taken by the entry made above.
  EXPECT_EQ(own.ObjectName->ComboBox()->count(), 1);
  EXPECT_EQ(own.Code->GetText(), QStringLiteral("Р1"));
  EXPECT_TRUE(own.MinutesPerYear->isVisible());
}

TEST_F(IndPositions, SeveralObjectsAtOnceNoneTickedAddsNothingAndCancelledEntriesGo) {
  T_kv_Position* position = AddPosition(8);
  Show();
  kvindguitest::ClickRow(FView->Positions->GetGrid(), 0);
  ASSERT_EQ(FView->CurrentPosition(), position);
  // Refreshes the state of the actions directly, so that the check below does not depend on when
  // the view would do it by itself.
  FView->ObjectsViewTableActionListUpdate();
  ASSERT_TRUE(FView->MenuAddObjects->isEnabled());

  // Ticks the given rows in the selection dialog and accepts it. Each click is aimed at the middle
  // of the row's check mark in viewport coordinates, and an empty list of ticks just presses the
  // button.
  auto accept = [](QWidget* window, std::initializer_list<int> ticks) {
    auto* list = window->findChild<TkvCheckListBox*>();
    ASSERT_TRUE(list);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Выбор объектов"));
    for (int i : ticks) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CheckRect(i).center());
    auto* buttons = window->findChild<Tj_fr_bb_yes_no*>();
    EXPECT_EQ(buttons->bb_yes->text(), QStringLiteral("Принять"));
    QTest::mouseClick(buttons->bb_yes, Qt::LeftButton);
  };
  {
    // Only one step is given: accepting without a tick must end there, with no entry editor
    // following and no entry left behind.
    TModalSteps steps({[&](QWidget* w) { accept(w, {}); }});
    FView->MenuAddObjects->trigger();
    EXPECT_TRUE(steps.Done());
  }
  EXPECT_EQ(position->Objects()->GetCount(), 0);

  const auto answerEditor = [](bool confirm, const char* minutes) {
    // The returned function captures by value because it runs later, after answerEditor and its
    // parameters are gone.
    return [confirm, minutes](QWidget* w) {
      auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
      ASSERT_TRUE(dialog);
      auto* editor = qobject_cast<TFr_kv_PositionObjectEdit*>(dialog->Editor());
      ASSERT_TRUE(editor);
      editor->MinutesPerShift->SetText(QString::fromLatin1(minutes));
      // a reservoir's year is required
      if (editor->MinutesPerYear->isVisible()) editor->MinutesPerYear->SetText(QStringLiteral("30"));
      QTest::mouseClick(confirm ? dialog->GetYesButton() : dialog->GetNoButton(), Qt::LeftButton);
    };
  };
  {
    // The steps follow the order of the dialogs: the selection with both rows ticked, then one
    // editor per object. The reservoir's is confirmed with 200 minutes and the container's is
    // cancelled, so one entry remains and the label reads 480 - 200 = 280 left.
    TModalSteps steps({[&](QWidget* w) { accept(w, {0, 1}); }, answerEditor(true, "200"), answerEditor(false, "50")});
    FView->MenuAddObjects->trigger();
    EXPECT_TRUE(steps.Done());
  }
  ASSERT_EQ(position->Objects()->GetCount(), 1);
  EXPECT_EQ(position->Objects()->GetItem(0)->GetObject(), FReservoir);
  EXPECT_EQ(FView->LabelUsedMinutes->text(), QStringLiteral("Минут использовано: 200 из 480, осталось: 280"));

  // only the container is free now; then nothing is
  AddEntry(position, FContainer, 10);
  // No steps are prepared, since with both objects in use the command must show an information
  // message instead of the selection dialog. The recorded list holds that one text and nothing
  // from earlier in the test.
  FView->MenuAddObjects->trigger();
  EXPECT_EQ(FInfos, QStringList({TFr_kv_PositionsTableView::NoFreeObjects}));
}

TEST_F(IndPositions, AddingIsOffOnlyWhenReadOnlyOrThePlanIsEmpty) {
  AddPosition(8);
  Show();
  kvindguitest::ClickRow(FView->Positions->GetGrid(), 0);
  // The case without a plan is not read-only, so there the state of the object actions depends on
  // the plan alone. Adding a position, checked last in the loop, depends only on read-only and
  // stays possible without a plan.
  struct Case {
    const char* What;
    bool ReadOnly;
    bool WithPlan;
    bool Enabled;
  } cases[] = {{"editable with objects", false, true, true},
               {"read-only", true, true, false},
               {"no plan", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FView->SetReadOnly(c.ReadOnly);
    // The plan is changed on the table and the view of the objects is then updated explicitly, so
    // the actions are read in the state of this case and not of the one before.
    FTable->SetMap(c.WithPlan ? FBoard.Plan : nullptr);
    FView->ObjectsView->Update();
    EXPECT_EQ(FView->ObjectsView->ActAdd->isEnabled(), c.Enabled);
    EXPECT_EQ(FView->MenuAddObjects->isEnabled(), c.Enabled);
    EXPECT_EQ(FView->Positions->ActAdd->isEnabled(), !c.ReadOnly);
  }
}

// ---- the distance matrix

TEST(IndObjectsDistance, MatrixOfThePlanWithNamesDistancesAndEmptyCells) {
  TPlanBoard board;
  TFr_kv_ObjectsDistance frame;
  frame.resize(600, 300);
  frame.show();
  frame.ShowMap(board.Plan);
  EXPECT_FALSE(frame.Grid->isVisible());
  // The hidden grid of an empty plan still has two rows, just as many as for one object, so the
  // row count cannot tell the two apart; visibility does.
  EXPECT_EQ(frame.Grid->RowCount(), 2);

  auto* a = board.Add<kvindplantest::TProbeRiskPoint>({TPoint3(0, 0, 0)});
  a->SetName(QStringLiteral("Точка А"));
  frame.ShowMap(board.Plan);
  ASSERT_TRUE(frame.Grid->isVisible());
  EXPECT_EQ(frame.Grid->RowCount(), 2);
  EXPECT_EQ(frame.Grid->ColCount(), 2);
  // Cells takes the column first, then the row. Names stand in row 0 and in column 0 in the same
  // order, and the cell where an object meets itself stays empty.
  EXPECT_EQ(frame.Grid->Cells(1, 0), a->GetDisplayName());
  EXPECT_EQ(frame.Grid->Cells(0, 1), a->GetDisplayName());
  EXPECT_EQ(frame.Grid->Cells(1, 1), QString());

  // The offsets 3000 and 4000 form a right triangle with a hypotenuse of 5000, shown with a
  // thousands separator and two decimals, and the same in both halves of the matrix.
  auto* b = board.Add<kvindplantest::TProbeRiskPoint>({TPoint3(3000, 4000, 0)});
  b->SetName(QStringLiteral("Б"));
  // An object without vertices still gets its row and column, which makes three objects plus the
  // header, but its distances are left empty rather than shown as zero.
  auto* empty = board.Add<kvindplantest::TProbeBuilding>();
  empty->SetName(QStringLiteral("Без вершин"));
  frame.ShowMap(board.Plan);
  EXPECT_EQ(frame.Grid->RowCount(), 4);
  EXPECT_EQ(frame.Grid->ColCount(), 4);
  EXPECT_EQ(frame.Grid->Cells(2, 1), QStringLiteral("5,000.00"));
  EXPECT_EQ(frame.Grid->Cells(1, 2), QStringLiteral("5,000.00"));
  EXPECT_EQ(frame.Grid->Cells(3, 1), QString());
  EXPECT_EQ(frame.Grid->Cells(1, 3), QString());
}

TEST(IndObjectsDistance, NamesWidenTheirColumnsByAtMostFifteenAndTheFirstColumnStopsAt200) {
  TPlanBoard board;
  TFr_kv_ObjectsDistance frame;
  const int width = frame.Grid->DefaultColWidth();
  const TStringGridCanvas* canvas = frame.Grid->Canvas();
  // names whose text plus margin is the column width plus the given pixels
  const auto nameOf = [&](int extra) {
    // Adds one narrow letter at a time until the text plus a margin of 5 reaches the wanted width,
    // so the result overshoots by less than one letter whatever font is in use.
    QString name;
    while (canvas->TextWidth(name) + 5 < width + extra) name += QLatin1Char('i');
    return name;
  };
  const QString names[] = {nameOf(0), nameOf(10), nameOf(30), QString(80, QLatin1Char('W'))};
  for (const QString& name : names) board.Add<kvindplantest::TProbeRiskPoint>({TPoint3(0, 0, 0)})->SetName(name);
  frame.ShowMap(board.Plan);
  // The names are read back from the header cells, because the width depends on the text shown
  // there and that need not equal the name that was set.
  const QString shown[] = {frame.Grid->Cells(1, 0), frame.Grid->Cells(2, 0), frame.Grid->Cells(3, 0)};
  EXPECT_EQ(frame.Grid->ColWidths(1), std::max(width, canvas->TextWidth(shown[0]) + 5));
  // About 10 pixels more than the default is within the allowance, so the column takes the full
  // text width plus 5.
  EXPECT_EQ(frame.Grid->ColWidths(2), canvas->TextWidth(shown[1]) + 5);
  EXPECT_GT(frame.Grid->ColWidths(2), width);
  // A name that needs about 30 pixels more gets no widening at all: the column stays at the
  // default instead of growing by the permitted fifteen. The 80 wide letters of the fourth name
  // give the same result.
  EXPECT_EQ(frame.Grid->ColWidths(3), width);
  EXPECT_EQ(frame.Grid->ColWidths(4), width);
  // The first column has to hold every name, and the longest one pushes it to its limit.
  EXPECT_EQ(frame.Grid->ColWidths(0), TFr_kv_ObjectsDistance::MaxFirstColumnWidth);
}

TEST(IndObjectsDistance, TheCurrentCellsCrossIsHighlightedAndRowsAlternate) {
  TPlanBoard board;
  // Four objects give a grid of five by five with the headers, enough to have cells on every side
  // of the cell clicked below.
  for (int i = 0; i < 4; ++i) board.Add<kvindplantest::TProbeRiskPoint>({TPoint3(i * 10.0, 0, 0)});
  TFr_kv_ObjectsDistance frame;
  frame.resize(700, 300);
  frame.show();
  frame.ShowMap(board.Plan);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // the user clicks cell (3, 2)
  QTest::mouseClick(frame.Grid->viewport(), Qt::LeftButton, {}, frame.Grid->CellRect(3, 2).center());
  ASSERT_EQ(frame.Grid->Col(), 3);
  ASSERT_EQ(frame.Grid->Row(), 2);
  const QColor navy(0, 0, 0x80), white(Qt::white), diagonal(0x80, 0x81, 0x80), odd(0xF0, 0xF0, 0xF0),
      even(0xC8, 0xE0, 0xFF);
  // The highlight runs from the headers up to the current cell and stops there: (3, 1) and (2, 2)
  // are navy, but (3, 3) below and (4, 2) to the right keep their usual colours. It also wins over
  // the diagonal, as (2, 2) shows, while the rest follow the diagonal, the header or the parity of
  // their row.
  struct Case {
    int Col, Row;
    QColor Background, Font;
  } cases[] = {
      {3, 0, navy, white},     {3, 1, navy, white},  {3, 2, navy, white}, {0, 2, navy, white}, {2, 2, navy, white},
      {3, 3, diagonal, Qt::black}, {4, 2, even, Qt::black}, {1, 0, white, Qt::black}, {2, 1, odd, Qt::black},
      {1, 4, even, Qt::black}, {1, 1, diagonal, Qt::black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Col << "," << c.Row);
    QColor background, font;
    // CellColors returns both colours through its last two arguments, so the rules are checked
    // directly and not by reading painted pixels.
    frame.CellColors(c.Col, c.Row, background, font);
    EXPECT_EQ(background, c.Background);
    EXPECT_EQ(font, c.Font);
  }
}

}  // namespace indpositions_test
