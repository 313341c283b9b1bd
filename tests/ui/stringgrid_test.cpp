/*
 * Drives a real TStringGrid widget through its public calls and synthetic Qt events, then checks
 * texts, geometry, selection, callbacks and painted pixels. The fixture builds and shows one grid
 * of known size for each test; Fill gives it cells whose text names their own position, and
 * CellRect turns a cell into the viewport point that the mouse and pixel checks use. Painting is
 * deferred, so tests that count repaints must drain the event queue with Flush before they start
 * counting, while Picture renders at once. Expected coordinates follow from the default sizes plus
 * one pixel for each grid line.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "ui/kv_stringgrid.h"

namespace stringgrid_test {

// Each test gets its own grid, so options, handlers and scroll positions never carry over from one
// test to the next. Within a test they do, which is why the table-driven tests set options or
// positions again for each case.
class StringGridTest : public ::testing::Test {
protected:
  void SetUp() override {
    Grid = std::make_unique<TStringGrid>();
    Grid->resize(420, 300);
    // With 1 px lines a column takes 61 px and a row 21 px. Cell (1,1) therefore starts at
    // (61,21), and the pixel arithmetic in the tests breaks if these defaults change.
    Grid->SetDefaultColWidth(60);
    Grid->SetDefaultRowHeight(20);
    // A hidden widget gets no paint events, so the grid must be shown before the drawing tests can
    // observe anything. The Flush after it lets the first paint pass before a test installs its
    // handlers.
    Grid->show();
    Flush();
  }

  // Delivers the pending events, including the repaints that Qt has merged since the last call.
  static void Flush() { QCoreApplication::processEvents(); }

  // cols × rows with "c,r" in every cell
  void Fill(int cols, int rows) {
    // The counts come first because writes outside the current range are ignored; storing texts
    // before growing the grid would lose them.
    Grid->SetColCount(cols);
    Grid->SetRowCount(rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) Grid->SetCells(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
    Flush();
  }

  // Valid for a cell in view only: CellRect is empty for a scrolled-away cell, and its centre
  // would then point at nothing useful.
  QPoint Center(int col, int row) const { return Grid->CellRect(col, row).center(); }
  void Click(int col, int row) { QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Center(col, row)); }
  // Keys go to the grid itself, whereas mouse events go to its viewport, whose coordinates
  // CellRect uses.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(Grid.get(), key, mods); }
  // Press, move with the button held, release (QTest's mouseMove carries no buttons).
  void Drag(const QPoint& from, const QPoint& to) {
    QTest::mousePress(Grid->viewport(), Qt::LeftButton, {}, from);
    // A Qt move event names no single button as its cause, hence NoButton, and lists the held ones
    // separately, here the left. Without that second value the grid would see plain hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), Grid->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Grid->viewport(), &move);
    QTest::mouseRelease(Grid->viewport(), Qt::LeftButton, {}, to);
  }
  std::pair<int, int> Current() const { return {Grid->Col(), Grid->Row()}; }

  // The viewport as painted now (viewport coordinates).
  QImage Picture() const { return Grid->viewport()->grab().toImage(); }
  // The offset counts from the cell's top left corner. The default of (1,1) lies inside the cell
  // but before the text margin of 2 px, so it samples the background and not a glyph.
  QColor PixelIn(const QImage& image, int col, int row, int dx = 1, int dy = 1) const {
    const QRect r = Grid->CellRect(col, row);
    return image.pixelColor(r.left() + dx, r.top() + dy);
  }

  std::unique_ptr<TStringGrid> Grid;
};

// ---------------------------------------------------------------------------------
// Cells and counts

TEST_F(StringGridTest, CountChangesKeepTextsAndMoveHiddenCellsWithTheLastColumn) {
  // With 3 columns, indexes 3 and 4 are the two hidden cells of a row, addressed as ColCount and
  // ColCount + 1. They can be read and written like the others but shift whenever ColCount
  // changes.
  Fill(3, 4);
  for (int r = 0; r < 4; ++r) {
    Grid->SetCells(3, r, QStringLiteral("id%1").arg(r));
    Grid->SetCells(4, r, QStringLiteral("key%1").arg(r));
  }
  // all ColCount + 2 texts of a row
  auto row = [&](int r) {
    QStringList texts;
    for (int c = 0; c < Grid->ColCount() + 2; ++c) texts << Grid->Cells(c, r);
    return texts;
  };
  // Growing from 3 to 5 columns moves the hidden pair from indexes 3 and 4 to 5 and 6, leaving the
  // new columns 3 and 4 empty. Shrinking to 2 drops the text of column 2 and brings the pair down
  // to 2 and 3.
  Grid->SetColCount(5);
  EXPECT_EQ(row(3), (QStringList{"0,3", "1,3", "2,3", "", "", "id3", "key3"}));
  Grid->SetColCount(2);
  EXPECT_EQ(row(0), (QStringList{"0,0", "1,0", "id0", "key0"}));
  EXPECT_EQ(row(3), (QStringList{"0,3", "1,3", "id3", "key3"}));
  Grid->SetRowCount(2);
  EXPECT_EQ(Grid->Cells(0, 2), QString());
  Grid->SetColCount(4);
  Grid->SetRowCount(4);
  EXPECT_EQ(row(1), (QStringList{"0,1", "1,1", "", "", "id1", "key1"}));
  EXPECT_EQ(row(2), (QStringList{"", "", "", "", "", ""}));  // a dropped row comes back empty
  // RowCells gives the same texts, hidden ones last
  QString* cells = Grid->RowCells(1);
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells[0], "0,1");
  EXPECT_EQ(cells[Grid->ColCount() + 1], "key1");
  // rows moved through RowCells
  std::swap(Grid->RowCells(0)[0], Grid->RowCells(1)[0]);
  // RowCells points into the grid's live storage, so the swap shows through Cells at once: row 1
  // now starts with the text that Fill gave row 0.
  EXPECT_EQ(Grid->Cells(0, 1), "0,0");
}

TEST_F(StringGridTest, OutOfRangeReadsAreEmptyAndWritesAreIgnored) {
  Fill(3, 3);
  // Column 5 is the first one outside, as 3 visible plus 2 hidden columns make 0 to 4 valid. Rows
  // have no hidden extras, so row 3 is already outside.
  const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {5, 0}, {0, 3}, {100, 100}};
  for (auto [c, r] : outside) {
    Grid->SetCells(c, r, "x");
    EXPECT_EQ(Grid->Cells(c, r), QString()) << c << "," << r;
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Grid->Cells(c, r), QStringLiteral("%1,%2").arg(c).arg(r));
  // Column 3 is the first hidden cell: in range, but never written here, and so empty for another
  // reason than the cells above.
  EXPECT_EQ(Grid->Cells(3, 0), QString());
  EXPECT_EQ(Grid->RowCells(-1), nullptr);
  EXPECT_EQ(Grid->RowCells(3), nullptr);
  Grid->SetColWidths(7, 5);
  Grid->SetRowHeights(-1, 5);
  EXPECT_EQ(Grid->ColWidths(2), 60);
}

TEST_F(StringGridTest, FixedCountsStayBelowTheTotalsAndTheCurrentCellStartsAfterThem) {
  Fill(4, 6);
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  // A current cell that falls among the fixed rows is pushed to the first free one, so Row and
  // TopRow both go from 1 to 2.
  Grid->SetFixedRows(2);
  EXPECT_EQ(Grid->Row(), 2);
  EXPECT_EQ(Grid->TopRow(), 2);
  // The fixed count is cut so that one scrolling column remains: 9 asked of 4 columns gives 3.
  // Shrinking to 2 rows below cuts 2 fixed rows to 1 by the same rule, and zero rows leave zero
  // fixed ones.
  Grid->SetFixedCols(9);
  EXPECT_EQ(Grid->FixedCols(), 3);
  Grid->SetRowCount(2);
  EXPECT_EQ(Grid->FixedRows(), 1);
  EXPECT_EQ(Grid->Row(), 1);
  Grid->SetRowCount(0);
  EXPECT_EQ(Grid->FixedRows(), 0);
  Grid->SetRowCount(3);
  Grid->SetRow(2);
  EXPECT_EQ(Grid->Row(), 2);
}

// Filling a big table only stores: one paint follows, of the cells in view only.
TEST_F(StringGridTest, BigFillPaintsOnceAndOnlyTheCellsInView) {
  std::set<std::pair<int, int>> drawn;
  int cornerPaints = 0;
  // The corner cell is fixed and so in view at any scroll position. Counting its draws counts the
  // paints that cover the corner.
  Grid->OnDrawCell = [&](TStringGrid*, int col, int row, const QRect&, TStringGridDrawState) {
    drawn.insert({col, row});
    if (col == 0 && row == 0) ++cornerPaints;
  };
  Grid->SetColCount(12);
  Grid->SetRowCount(10001);
  Flush();
  // The count changes caused paints of their own; after the Flush both records are emptied so that
  // what follows measures the filling alone.
  drawn.clear();
  cornerPaints = 0;
  for (int r = 1; r <= 10000; ++r)
    for (int c = 0; c < 12; ++c) Grid->SetCells(c, r, QString::number(r * 12 + c));
  Flush();
  EXPECT_EQ(cornerPaints, 1);
  // The two extra rows and columns leave room for the fixed one and for one cut off at the edge.
  const int inView = (Grid->VisibleRowCount() + 2) * (Grid->VisibleColCount() + 2);
  EXPECT_GT(drawn.size(), 0u);
  EXPECT_LE(static_cast<int>(drawn.size()), inView);

  // scrolled far down: the header row and the rows in view, nothing in between
  Grid->SetTopRow(9000);
  // Picture draws synchronously, so the record is emptied right before it and then holds what a
  // paint at top row 9000 touches.
  drawn.clear();
  Picture();
  EXPECT_TRUE(drawn.count({1, 0}));
  EXPECT_TRUE(drawn.count({1, 9000}));
  EXPECT_FALSE(drawn.count({1, 1}));
  EXPECT_FALSE(drawn.count({1, 8999}));
  EXPECT_LE(static_cast<int>(drawn.size()), inView);
}

// ---------------------------------------------------------------------------------
// Geometry and scrolling

TEST_F(StringGridTest, CellRectAndMouseToCellAgreeAndFixedCellsStayAfterScrolling) {
  Fill(20, 100);
  Grid->SetColWidths(0, 40);
  Grid->SetRowHeights(0, 30);
  Flush();
  EXPECT_EQ(Grid->CellRect(0, 0), QRect(0, 0, 40, 30));
  EXPECT_EQ(Grid->CellRect(1, 1), QRect(41, 31, 60, 20));  // 1 px grid lines between

  Grid->SetTopRow(50);
  Grid->SetLeftCol(10);
  EXPECT_EQ(Grid->TopRow(), 50);
  EXPECT_EQ(Grid->LeftCol(), 10);
  // The scroll bar value is the number of the top row or left column itself, not an offset from
  // the first scrolling one.
  EXPECT_EQ(Grid->verticalScrollBar()->value(), 50);
  EXPECT_EQ(Grid->horizontalScrollBar()->value(), 10);
  EXPECT_EQ(Grid->CellRect(0, 0), QRect(0, 0, 40, 30));
  EXPECT_EQ(Grid->CellRect(0, 50), QRect(0, 31, 40, 20));
  EXPECT_EQ(Grid->CellRect(10, 0), QRect(41, 0, 60, 30));
  // One cell right of and below the first scrolled cell: x = 41 + 61 = 102 and y = 31 + 21 = 52.
  // The positions depend on the distance from LeftCol and TopRow, not on the absolute indexes.
  EXPECT_EQ(Grid->CellRect(11, 51), QRect(102, 52, 60, 20));
  // scrolled away, or beyond the end of the view
  EXPECT_TRUE(Grid->CellRect(5, 0).isEmpty());
  EXPECT_TRUE(Grid->CellRect(1, 20).isEmpty());
  EXPECT_TRUE(Grid->CellRect(1, 99).isEmpty());

  for (auto [c, r] : {std::pair{0, 0}, {0, 52}, {10, 0}, {12, 55}, {11, 50}}) {
    SCOPED_TRACE(testing::Message() << c << "," << r);
    const QRect rect = Grid->CellRect(c, r);
    ASSERT_FALSE(rect.isEmpty());
    // The third point lies on the grid line behind the cell, which counts as part of that cell.
    // Column 10 covers x 41 to 100 here, so x = 101 must still give column 10, leaving no gap
    // between neighbours.
    for (QPoint p : {rect.center(), rect.topLeft(), rect.bottomRight() + QPoint(1, 1)}) {
      // Starts at -2 because a miss reports -1; a call that left the variables alone could not
      // pass for either result.
      int col = -2, row = -2;
      ASSERT_TRUE(Grid->MouseToCell(p, col, row));
      EXPECT_EQ(col, c);
      EXPECT_EQ(row, r);
    }
  }
  // A miss returns false and also overwrites both outputs with -1, so old values cannot be
  // mistaken for a cell.
  int col = 0, row = 0;
  EXPECT_FALSE(Grid->MouseToCell(QPoint(-1, 5), col, row));
  EXPECT_EQ(col, -1);
  EXPECT_EQ(row, -1);

  // the scroll bar moves the view by whole rows
  Grid->verticalScrollBar()->setValue(60);
  EXPECT_EQ(Grid->TopRow(), 60);
  EXPECT_EQ(Grid->CellRect(1, 60).isEmpty(), true);  // column 1 is still scrolled away
  EXPECT_EQ(Grid->CellRect(10, 60).top(), 31);
}

TEST_F(StringGridTest, ScrollRangeFollowsCountsAndTheLastRowEndsTheView) {
  Fill(3, 100);
  // The largest top row is below the row count, since the last page has to stay filled; asking for
  // 1000 is clamped to it.
  const int maxTop = Grid->verticalScrollBar()->maximum();
  Grid->SetTopRow(1000);
  EXPECT_EQ(Grid->TopRow(), maxTop);
  // the last row shows whole, and one row more would not fit
  const QRect last = Grid->CellRect(1, 99);
  ASSERT_FALSE(last.isEmpty());
  EXPECT_LE(last.bottom(), Grid->viewport()->height() - 1);
  EXPECT_GT(last.bottom() + 21, Grid->viewport()->height() - 1 - 21);
  // Five rows fit the view whole, so the range shrinks to the first row after the fixed one, and a
  // TopRow now out of range is pulled back to 1.
  Grid->SetRowCount(5);
  Flush();
  EXPECT_EQ(Grid->TopRow(), 1);
  EXPECT_EQ(Grid->verticalScrollBar()->maximum(), 1);
}

// ---------------------------------------------------------------------------------
// Selection and keys

TEST_F(StringGridTest, SelectCellRefusalKeepsTheCurrentCell) {
  Fill(5, 10);
  std::vector<std::pair<int, int>> asked;
  bool allow = false;
  // The handler is asked with the target cell before the move, whether it comes from code, mouse
  // or key, and canSelect decides whether the move happens.
  Grid->OnSelectCell = [&](QObject* sender, int col, int row, bool& canSelect) {
    EXPECT_EQ(sender, Grid.get());
    asked.push_back({col, row});
    canSelect = allow;
  };
  Grid->SetRow(4);
  Click(2, 3);
  Key(Qt::Key_Down);
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  // The last question is for row 2, not 5 or 4: both earlier moves were refused, so Down still
  // starts from row 1.
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 4}, {2, 3}, {1, 2}}));

  allow = true;
  Grid->SetRow(4);
  EXPECT_EQ(Current(), std::make_pair(1, 4));
  Click(2, 3);
  EXPECT_EQ(Current(), std::make_pair(2, 3));
  asked.clear();
  Grid->SetRow(3);  // no move, no question
  EXPECT_TRUE(asked.empty());
}

TEST_F(StringGridTest, KeysMoveTheCurrentCellAndScrollItIntoView) {
  Fill(12, 60);
  // Options are added to the four line options. A Row of -1 stands for one page below row 1, which
  // depends on the height of the viewport and cannot be written as a constant.
  struct Case {
    const char* Name;
    TStringGridOptions Options;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> Keys;
    int Col, Row;
  } cases[] = {
      {"down right", 0, {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Right, {}}}, 2, 3},
      {"up at the top stays", 0, {{Qt::Key_Up, {}}, {Qt::Key_Left, {}}}, 1, 1},
      {"ctrl end", 0, {{Qt::Key_End, Qt::ControlModifier}}, 11, 59},
      {"ctrl end, ctrl home", 0, {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home, Qt::ControlModifier}}, 1, 1},
      {"end moves along the row", 0, {{Qt::Key_Down, {}}, {Qt::Key_End, {}}}, 11, 2},
      {"end in whole-row mode goes down", sgoRowSelect, {{Qt::Key_End, {}}}, 1, 59},
      {"right in whole-row mode scrolls only", sgoRowSelect, {{Qt::Key_Right, {}}}, 1, 1},
      {"page down", 0, {{Qt::Key_PageDown, {}}}, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid->SetOptions(sgoFixedVertLine | sgoFixedHorzLine | sgoVertLine | sgoHorzLine | c.Options);
    // The cases share one grid, so view and current cell go back to (1,1) before the keys are
    // sent. The ASSERT stops the test if the reset fails, as the expected positions assume that
    // start.
    Grid->SetTopRow(1);
    Grid->SetLeftCol(1);
    Grid->SetRow(1);
    Grid->SetCol(1);
    ASSERT_EQ(Current(), std::make_pair(1, 1));
    const int page = Grid->VisibleRowCount();
    for (auto [key, mods] : c.Keys) Key(key, mods);
    EXPECT_EQ(Grid->Col(), c.Col);
    EXPECT_EQ(Grid->Row(), c.Row < 0 ? 1 + page : c.Row);
    // Right in whole-row mode shifts LeftCol to 2 while the current column stays 1. That cell is
    // now scrolled out and its rectangle empty, so the in-view checks below must be skipped.
    if ((c.Options & sgoRowSelect) && c.Keys[0].first == Qt::Key_Right) {
      EXPECT_EQ(Grid->LeftCol(), 2);
      continue;
    }
    // A rectangle that is not empty may still be cut off at the edge; the bottom and right checks
    // demand that the cell shows whole.
    const QRect r = Grid->CellRect(Grid->Col(), Grid->Row());
    EXPECT_FALSE(r.isEmpty());
    EXPECT_LE(r.bottom(), Grid->viewport()->height() - 1);
    EXPECT_LE(r.right(), Grid->viewport()->width() - 1);
  }
}

TEST_F(StringGridTest, KeyCodesAreTheClassicCharacterCodes) {
  // Ctrl with a letter gives its place in the alphabet, F = 6 and Z = 26, taken from the key even
  // when the text is empty and regardless of Shift. Other characters come from the text, as with
  // the Cyrillic letter on an unknown key. Zero means no character: Delete gives it despite
  // carrying text, and so do Ctrl with a digit and Alt with a letter.
  struct Case {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    QString Text;
    int Code;
  } cases[] = {
      {Qt::Key_F, Qt::ControlModifier, QStringLiteral("\x06"), 6},
      {Qt::Key_A, Qt::ControlModifier, QString(), 1},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QString(), 26},
      {Qt::Key_Return, {}, QStringLiteral("\r"), 13},
      {Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"), 13},
      {Qt::Key_Escape, {}, QStringLiteral("\x1b"), 27},
      {Qt::Key_Backspace, {}, QStringLiteral("\b"), 8},
      {Qt::Key_1, {}, QStringLiteral("1"), '1'},
      {Qt::Key_unknown, {}, QStringLiteral("я"), 0x044F},
      {Qt::Key_Delete, {}, QStringLiteral("\x7f"), 0},
      {Qt::Key_Down, {}, QString(), 0},
      {Qt::Key_1, Qt::ControlModifier, QStringLiteral("1"), 0},
      {Qt::Key_F, Qt::AltModifier, QStringLiteral("f"), 0},
  };
  for (const Case& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.Key, c.Mods, c.Text);
    EXPECT_EQ(KvStringGridKeyCode(&e), c.Code) << c.Key << " " << c.Text.toStdString();
  }
}

TEST_F(StringGridTest, TypedCharactersReachOnKeyPressAndNavigationKeysDoNot) {
  Fill(5, 10);
  std::vector<int> codes;
  Grid->OnKeyPress = [&](TStringGrid* sender, QChar& key) {
    EXPECT_EQ(sender, Grid.get());
    codes.push_back(key.unicode());
  };
  Key(Qt::Key_F, Qt::ControlModifier);
  Key(Qt::Key_Return);
  QTest::keyClick(Grid.get(), '1');
  Key(Qt::Key_Down);
  Key(Qt::Key_End, Qt::ControlModifier);
  // Down and Ctrl+End add no code, yet they still move the current cell, which ends in the last
  // cell (4,9).
  EXPECT_EQ(codes, (std::vector<int>{6, 13, '1'}));
  EXPECT_EQ(Current(), std::make_pair(4, 9));  // characters moved nothing

  // a key the handler leaves goes on to the parent; one it drops is taken
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Escape, {}, QStringLiteral("\x1b"));
  QApplication::sendEvent(Grid.get(), &left);
  EXPECT_FALSE(left.isAccepted());
  // Setting the character to zero is how a handler says it has used the key; the grid then keeps
  // the event from the parent.
  Grid->OnKeyPress = [](TStringGrid*, QChar& key) { key = QChar(0); };
  QKeyEvent dropped(QEvent::KeyPress, Qt::Key_Escape, {}, QStringLiteral("\x1b"));
  QApplication::sendEvent(Grid.get(), &dropped);
  EXPECT_TRUE(dropped.isAccepted());
}

// ---------------------------------------------------------------------------------
// Mouse

TEST_F(StringGridTest, FixedCellClicksReachTheEventOnlyWithTheOptionAndOnlyOnFixedCells) {
  Fill(5, 10);
  struct Case {
    bool Option;
    int Col, Row;
    bool Reported;
  } cases[] = {{true, 2, 0, true}, {true, 0, 3, true}, {true, 0, 0, true},
               {false, 2, 0, false}, {true, 2, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Option << " " << c.Col << "," << c.Row);
    Grid->SetOptions(sgoFixedVertLine | sgoFixedHorzLine | (c.Option ? TStringGridOptions{sgoFixedCellClick} : 0u));
    std::vector<std::pair<int, int>> clicked;
    int clicks = 0;
    Grid->OnFixedCellClick = [&](TStringGrid*, int col, int row) { clicked.push_back({col, row}); };
    Grid->OnClick = [&](TStringGrid*) { ++clicks; };
    Click(c.Col, c.Row);
    const std::vector<std::pair<int, int>> expected =
        c.Reported ? std::vector<std::pair<int, int>>{{c.Col, c.Row}} : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(clicked, expected);
    // The fixture keeps one fixed row and column, so data cells start at index 1. Those raise
    // OnClick and become current; fixed cells never raise OnClick here, with or without the
    // option.
    const bool data = c.Col >= 1 && c.Row >= 1;
    EXPECT_EQ(clicks, data ? 1 : 0);
    if (data) {
      EXPECT_EQ(Current(), std::make_pair(c.Col, c.Row));
    }
  }
  // released over another cell: no click
  Grid->SetOptions(sgoFixedCellClick);
  int count = 0;
  Grid->OnFixedCellClick = [&](TStringGrid*, int, int) { ++count; };
  QTest::mousePress(Grid->viewport(), Qt::LeftButton, {}, Center(1, 0));
  QTest::mouseRelease(Grid->viewport(), Qt::LeftButton, {}, Center(2, 0));
  EXPECT_EQ(count, 0);
}

TEST_F(StringGridTest, DraggingAColumnBorderInTheHeaderResizesTheColumn) {
  Fill(5, 10);
  int fixedClicks = 0;
  Grid->OnFixedCellClick = [&](TStringGrid*, int, int) { ++fixedClicks; };
  // from the grid line after column 1 in the given row
  auto dragColumn1 = [&](int row, int dx) {
    // Column 1 covers x 61 to 120 at first, so its line is x = 121 and the press lands on 122,
    // already inside column 2. The border must therefore react slightly beyond its own line.
    const QRect r = Grid->CellRect(1, row);
    const QPoint from(r.right() + 2, r.center().y());
    Drag(from, from + QPoint(dx, 0));
  };
  Grid->SetOptions(sgoFixedVertLine | sgoVertLine | sgoColSizing | sgoFixedCellClick);
  dragColumn1(0, 30);
  EXPECT_EQ(Grid->ColWidths(1), 90);
  // Column 0 takes 60 + 1 px and the widened column 1 takes 90 + 1, so column 2 starts at 152.
  EXPECT_EQ(Grid->CellRect(2, 0).left(), 0 + 61 + 91);
  // 90 - 200 would be negative; the width stops at 0.
  dragColumn1(0, -200);
  EXPECT_EQ(Grid->ColWidths(1), 0);
  // Both drags began and ended with sgoFixedCellClick set, yet a press that takes hold of a border
  // is not reported as a header click.
  EXPECT_EQ(fixedClicks, 0);
  Grid->SetColWidths(1, 60);
  // a column shrunk to nothing can be widened again from its border
  Grid->SetColWidths(2, 0);
  const QRect hidden = Grid->CellRect(2, 0);
  // The press is again at x = 122, which resized column 1 while column 2 had a width. With column
  // 2 at zero the same point must pick column 2, otherwise it could never be widened again; column
  // 1 keeping 60 proves the choice.
  Drag(QPoint(hidden.left(), 5), QPoint(hidden.left() + 25, 5));
  EXPECT_EQ(Grid->ColWidths(2), 25);
  EXPECT_EQ(Grid->ColWidths(1), 60);

  // a row border in the fixed column, with its own option
  Grid->SetOptions(sgoFixedHorzLine | sgoHorzLine | sgoRowSizing);
  const QRect row2 = Grid->CellRect(0, 2);
  const QPoint from(row2.center().x(), row2.bottom() + 1);
  // Row 2 covers y 42 to 61 and the press is on its line at 62; 10 px down turns the height of 20
  // into 30.
  Drag(from, from + QPoint(0, 10));
  EXPECT_EQ(Grid->RowHeights(2), 30);

  // not in a data row, and not without the option
  Grid->SetOptions(sgoFixedVertLine | sgoVertLine | sgoColSizing);
  dragColumn1(3, 30);
  EXPECT_EQ(Grid->ColWidths(1), 60);
  Grid->SetOptions(sgoFixedVertLine | sgoVertLine);
  dragColumn1(0, 30);
  EXPECT_EQ(Grid->ColWidths(1), 60);
}

// The events a model binds (a room list stores the cell its release fell on): every
// button, its modifiers and the viewport point, after the grid has selected the cell.
TEST_F(StringGridTest, MouseDownUpAndMoveReportButtonModifiersAndPoint) {
  Fill(5, 10);
  // Current is captured while the handler runs, which is what shows that the selection was made
  // before the event and not after it.
  struct Seen {
    char kind;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers shift;
    QPoint at;
    std::pair<int, int> current;
  };
  std::vector<Seen> seen;
  auto record = [&](char kind) {
    // kind is captured by value because the parameter of record is gone by the time the grid calls
    // the handler; seen outlives the handlers' use and is taken by reference.
    return [&, kind](TStringGrid* sender, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, const QPoint& at) {
      EXPECT_EQ(sender, Grid.get());
      seen.push_back({kind, buttons, shift, at, Current()});
    };
  };
  Grid->OnMouseDown = record('d');
  Grid->OnMouseUp = record('u');
  Grid->OnMouseMove = record('m');

  // The cases build on each other: the first selects (2,3), and the other three must leave it
  // there, so their order matters.
  struct Case {
    Qt::MouseButton button;
    Qt::KeyboardModifiers shift;
    int col, row;
    std::pair<int, int> current;  // after the press
  } cases[] = {
      {Qt::LeftButton, {}, 2, 3, {2, 3}},
      {Qt::RightButton, Qt::ShiftModifier, 3, 4, {2, 3}},  // only the left button selects
      {Qt::LeftButton, Qt::ControlModifier, 1, 0, {2, 3}},  // a fixed cell
      {Qt::MiddleButton, {}, 4, 5, {2, 3}},
  };
  for (const Case& c : cases) {
    seen.clear();
    const QPoint at = Center(c.col, c.row);
    QTest::mouseClick(Grid->viewport(), c.button, c.shift, at);
    ASSERT_EQ(seen.size(), 2u) << c.col << "," << c.row;
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(seen[k].kind, k == 0 ? 'd' : 'u');
      // Holds for the release too. Qt's own list of held buttons no longer contains the button
      // just let go, so the grid has to report the one that caused the event.
      EXPECT_EQ(seen[k].buttons, Qt::MouseButtons(c.button));
      EXPECT_EQ(seen[k].shift, c.shift);
      EXPECT_EQ(seen[k].at, at);
      EXPECT_EQ(seen[k].current, c.current);
    }
    int col = -1, row = -1;
    ASSERT_TRUE(Grid->MouseToCell(seen[1].at, col, row));
    EXPECT_EQ(std::make_pair(col, row), std::make_pair(c.col, c.row));
  }

  // a drag reports its move with the button held and has selected the cell under it
  seen.clear();
  Drag(Center(1, 1), Center(3, 2));
  // Exactly press, move and release. The press selected (1,1), so the (3,2) seen by the move was
  // chosen during the drag, before OnMouseMove ran.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].kind, 'm');
  EXPECT_EQ(seen[1].buttons, Qt::MouseButtons(Qt::LeftButton));
  EXPECT_EQ(seen[1].at, Center(3, 2));
  EXPECT_EQ(seen[1].current, std::make_pair(3, 2));
  EXPECT_EQ(seen[2].kind, 'u');

  // hovering: no buttons
  seen.clear();
  QMouseEvent hover(QEvent::MouseMove, QPointF(Center(2, 5)), Grid->viewport()->mapToGlobal(QPointF(Center(2, 5))),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Grid->viewport(), &hover);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, 'm');
  EXPECT_EQ(seen[0].buttons, Qt::MouseButtons(Qt::NoButton));
  EXPECT_EQ(seen[0].at, Center(2, 5));
}

TEST_F(StringGridTest, DoubleClickReportsDataCellsOnly) {
  Fill(5, 10);
  int doubles = 0;
  Grid->OnDblClick = [&](TStringGrid*) { ++doubles; };
  QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, {}, Center(2, 2));
  EXPECT_EQ(doubles, 1);
  QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, {}, Center(2, 0));
  EXPECT_EQ(doubles, 1);
}

TEST_F(StringGridTest, RightClickPopsUpTheMenuAfterItsOwnerRebuiltIt) {
  Fill(5, 10);
  QContextMenuEvent none(QContextMenuEvent::Mouse, Center(2, 2), Grid->viewport()->mapToGlobal(Center(2, 2)));
  // With no menu set the grid leaves the event unaccepted, so a parent could still answer it.
  QApplication::sendEvent(Grid->viewport(), &none);
  EXPECT_FALSE(none.isAccepted());

  QMenu menu;
  int shown = 0;
  // The menu starts empty and gets its item only here, so the grid must open it even though it has
  // no actions yet.
  QObject::connect(&menu, &QMenu::aboutToShow, [&] {
    ++shown;
    menu.clear();
    menu.addAction(QStringLiteral("Найти"));
    // Queued so that the close runs from the event loop once the menu is up; closing inside
    // aboutToShow would come before it is shown.
    QMetaObject::invokeMethod(&menu, &QMenu::close, Qt::QueuedConnection);
  });
  Grid->SetPopupMenu(&menu);
  QContextMenuEvent e(QContextMenuEvent::Mouse, Center(2, 2), Grid->viewport()->mapToGlobal(Center(2, 2)));
  QApplication::sendEvent(Grid->viewport(), &e);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(menu.actions().size(), 1);
}

// ---------------------------------------------------------------------------------
// Drawing

TEST_F(StringGridTest, DrawCellRunsAfterTheDefaultDrawingWithTheCellColoursOnTheCanvas) {
  Fill(5, 10);
  Grid->SetRow(3);
  std::vector<std::pair<std::pair<int, int>, QColor>> brushes;
  Grid->OnDrawCell = [&](TStringGrid* sender, int col, int row, const QRect& rect, TStringGridDrawState state) {
    TStringGridCanvas* canvas = sender->Canvas();
    ASSERT_NE(canvas->Painter(), nullptr);
    EXPECT_EQ(canvas->Grid(), sender);
    // Recorded before the handler changes any colour, so this is the brush the grid prepared for
    // the cell.
    brushes.push_back({{col, row}, canvas->BrushColor});
    EXPECT_EQ((state & sgdFixed) != 0, col == 0 || row == 0);
    EXPECT_EQ((state & sgdSelected) != 0, col == 1 && row == 3);
    if (col == 2 && row == 5) {
      // far larger than the cell: the neighbours must not see it
      canvas->BrushColor = QColor(255, 0, 0);
      canvas->FillRect(rect.adjusted(-30, -30, 30, 30));
    }
    if (col == 3 && row == 5) {
      canvas->BrushColor = QColor(0, 0, 255);
      canvas->TextOut(rect.left() + 4, rect.top() + 3, QStringLiteral("  "));
      canvas->PenColor = QColor(0, 128, 0);
      // The brush is still blue from the text box and must be set again, or the triangle would be
      // filled in blue.
      canvas->BrushColor = QColor(0, 128, 0);
      canvas->Polygon(QPolygon({rect.topRight() + QPoint(-10, 2), rect.topRight() + QPoint(-2, 2),
                                rect.topRight() + QPoint(-2, 10)}),
                      true);
    }
  };
  const QImage image = Picture();
  // The painter exists during a paint only; code that runs outside OnDrawCell can measure text on
  // the canvas but not draw.
  EXPECT_EQ(Grid->Canvas()->Painter(), nullptr);
  auto brushOf = [&](int col, int row) {
    for (auto& [cell, color] : brushes)
      if (cell == std::make_pair(col, row)) return color;
    return QColor();
  };
  EXPECT_EQ(brushOf(1, 3), TStringGrid::HighlightColor());
  EXPECT_EQ(brushOf(2, 3), TStringGrid::WindowColor());
  EXPECT_EQ(brushOf(0, 3), TStringGrid::FixedColor());
  EXPECT_EQ(brushOf(2, 0), TStringGrid::FixedColor());
  EXPECT_EQ(brushOf(4, 4), TStringGrid::WindowColor());

  EXPECT_EQ(PixelIn(image, 1, 3), TStringGrid::HighlightColor());
  EXPECT_EQ(PixelIn(image, 2, 3), TStringGrid::WindowColor());
  EXPECT_EQ(PixelIn(image, 0, 3), TStringGrid::FixedColor());
  EXPECT_EQ(PixelIn(image, 2, 5), QColor(255, 0, 0));
  // The cell is 60 by 20 px, so (58,18) is near its far corner: red at both ends shows that the
  // fill covered the default text and background as well.
  EXPECT_EQ(PixelIn(image, 2, 5, 58, 18), QColor(255, 0, 0));
  for (auto [c, r] : {std::pair{1, 5}, {3, 4}, {2, 6}}) EXPECT_EQ(PixelIn(image, c, r), TStringGrid::WindowColor());
  // the solid brush filled the text's box before the (blank) text
  const int w = Grid->Canvas()->TextWidth(QStringLiteral("  ")), h = Grid->Canvas()->TextHeight(QStringLiteral("  "));
  // The box starts at the TextOut point (4,3) and is w by h px large, so its last pixel is at 4 +
  // w - 1 and 3 + h - 1. Blanks leave no ink, and the samples show the brush alone.
  EXPECT_EQ(PixelIn(image, 3, 5, 4, 3), QColor(0, 0, 255));
  EXPECT_EQ(PixelIn(image, 3, 5, 4 + w - 1, 3 + h - 1), QColor(0, 0, 255));
  EXPECT_EQ(PixelIn(image, 3, 5, 4 + w + 1, 3), TStringGrid::WindowColor());
  // The triangle has corners at offsets (49,2), (57,2) and (57,10), which puts (57,5) on its right
  // edge.
  EXPECT_EQ(PixelIn(image, 3, 5, 57, 5), QColor(0, 128, 0));
  // the default text sits at left + 2, top + 2 in the cell's text colour
  bool textSeen = false;
  const QRect textBox = Grid->CellRect(4, 4).adjusted(2, 2, 0, 0);
  for (int y = textBox.top(); y <= textBox.bottom(); ++y)
    for (int x = textBox.left(); x <= textBox.right(); ++x)
      if (image.pixelColor(x, y).lightness() < 100) textSeen = true;
  EXPECT_TRUE(textSeen);
  EXPECT_EQ(PixelIn(image, 4, 4, 1, 1), TStringGrid::WindowColor());  // no ink before the margin
}

TEST_F(StringGridTest, CurrentRowIsHighlightedWholeOnlyInWholeRowMode) {
  Fill(5, 10);
  Grid->SetRow(2);
  Grid->SetCol(3);
  for (bool rowSelect : {false, true}) {
    SCOPED_TRACE(rowSelect);
    Grid->SetOptions(sgoFixedVertLine | sgoFixedHorzLine | sgoVertLine | sgoHorzLine | (rowSelect ? TStringGridOptions{sgoRowSelect} : 0u));
    const QImage image = Picture();
    for (int c = 1; c < 5; ++c) {
      // The current cell is (3,2): cell mode lights column 3 alone, whole-row mode columns 1 to 4.
      // Row 3 is sampled as a contrast, and the fixed column keeps its own colour in both modes.
      const bool lit = rowSelect || c == 3;
      EXPECT_EQ(PixelIn(image, c, 2), lit ? TStringGrid::HighlightColor() : TStringGrid::WindowColor()) << c;
      EXPECT_EQ(PixelIn(image, c, 3), TStringGrid::WindowColor()) << c;
    }
    EXPECT_EQ(PixelIn(image, 0, 2), TStringGrid::FixedColor());
  }
  // moving down repaints the row left and the row reached, not the whole view
  Flush();
  std::set<int> rows;
  Grid->OnDrawCell = [&](TStringGrid*, int, int row, const QRect&, TStringGridDrawState) { rows.insert(row); };
  Key(Qt::Key_Down);
  Flush();
  EXPECT_TRUE(rows.count(2));
  EXPECT_TRUE(rows.count(3));
  EXPECT_FALSE(rows.count(6));
  const QImage after = Picture();
  EXPECT_EQ(PixelIn(after, 2, 2), TStringGrid::WindowColor());
  // Whole-row mode is still on from the last pass of the loop, so column 2 is lit although the
  // current column is 3.
  EXPECT_EQ(PixelIn(after, 2, 3), TStringGrid::HighlightColor());
}

TEST_F(StringGridTest, GridFontFollowsTheWidgetUntilSetAndMeasuresOnTheCanvas) {
  EXPECT_EQ(Grid->GridFont(), Grid->font());
  QFont big = Grid->font();
  big.setPointSize(20);
  Grid->setFont(big);
  EXPECT_EQ(Grid->GridFont(), big);
  EXPECT_EQ(Grid->Canvas()->Font, big);
  QFont small = big;
  small.setPointSize(7);
  Grid->SetGridFont(small);
  EXPECT_EQ(Grid->Canvas()->Font, small);
  EXPECT_EQ(Grid->Canvas()->TextHeight("x"), QFontMetrics(small).height());
  EXPECT_EQ(Grid->Canvas()->TextWidth("abc"), QFontMetrics(small).horizontalAdvance("abc"));
  // Once a grid font has been set, later changes of the widget font no longer reach it.
  Grid->setFont(big);
  EXPECT_EQ(Grid->GridFont(), small);

  // a handler's font change stays inside the paint
  Grid->OnDrawCell = [](TStringGrid* sender, int, int, const QRect&, TStringGridDrawState) {
    QFont bold = sender->GridFont();
    bold.setBold(true);
    sender->Canvas()->Font = bold;
  };
  Picture();
  // The canvas font also serves TextWidth and TextHeight between paints, so a bold left behind by
  // the handler would change later measurements.
  EXPECT_EQ(Grid->Canvas()->Font, small);
}

}  // namespace stringgrid_test
