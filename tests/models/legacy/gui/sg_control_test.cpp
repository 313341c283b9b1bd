// The older table frame: header layout, sorting with its row map, selection kept across
// sorts, keys, double clicks and the popup menu routed to the bar, the search hit and
// the export hand-off.

#include "docs/kv_stringgridexport.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/u_j_functions.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace legacy_sg_control_test {

// A frame as the models fill it: "№", a name (text), a count (integer) and a value
// (number), the hidden cells carrying each record's fill row.
class SgControl : public ::testing::Test {
protected:
  // The point is set before the rows are filled, because values such as "2.5" must be read as
  // numbers when sorting.
  void SetUp() override {
    set_decimal_separator(QLatin1Char('.'));
    frame = std::make_unique<Tj_fr_sg_control_>();
    frame->resize(640, 320);
    // A plain pointer into the frame, valid only until TearDown resets it.
    grid = frame->sg();
    Fill({{"beta", "12abc", "2.5"}, {"Alpha", "3", "x"}, {"alpha", "", "10"}, {"gamma", "7", "-1"}, {"Beta", "3", "0.5"}});
  }
  void TearDown() override {
    // The frame goes first, so no part of it lives on after the separator is reset.
    frame.reset();
    set_decimal_separator(QChar());
  }

  // Record r goes to grid row r + 1, below the header, and that number is its fill row. Tests
  // compare the sorted grid with these numbers.
  void Fill(const std::vector<std::vector<const char*>>& rows) {
    grid->SetColCount(4);
    grid->SetRowCount(static_cast<int>(rows.size()) + 1);
    // Header cells hold the number of their layout column, not a caption; the texts come from the
    // Tcols descriptors.
    for (int c = 0; c < 4; ++c) grid->SetCells(c, 0, QString::number(c));
    // The frame holds a plain pointer, so the old layout is released before the new one takes its
    // place. On a first filling it may be null, which delete accepts.
    delete frame->cols;
    frame->cols = new Tcols(grid->Canvas());
    Tcols* cols = frame->cols;
    cols->set_col_count(4);
    const char* lines[4][2] = {{"№", nullptr}, {"Название", nullptr}, {"Коли-", "чество"}, {"Значение", "(V), м/с"}};
    for (int c = 0; c < 4; ++c) {
      cols->set_line_count(c, lines[c][1] ? 2 : 1);
      for (int j = 0; j < cols->cols[c].line_count; ++j) cols->cols[c].lines[j].text = QString::fromUtf8(lines[c][j]);
    }
    // Kind 0 compares as text and kind 1 as integers; the value column keeps the kind it has by
    // default.
    cols->cols[1].sort_kind = 0;
    cols->cols[2].sort_kind = 1;
    // Measures the captions, so it has to follow the last change to the lines and come before the
    // columns are sized.
    cols->calc();
    for (size_t r = 0; r < rows.size(); ++r) {
      const int row = static_cast<int>(r) + 1;
      grid->SetCells(0, row, QString::number(row));
      for (int c = 0; c < 3; ++c) grid->SetCells(c + 1, row, QString::fromUtf8(rows[r][c]));
      // Columns 4 and 5 lie past the column count of 4: they are not displayed but must travel
      // with their row in a sort.
      grid->SetCells(4, row, QStringLiteral("mark%1").arg(row));
      grid->SetCells(5, row, QStringLiteral("id%1").arg(row));
    }
    // Also drops a row map left by an earlier sort, so the grid rows are the fill rows again.
    frame->set_data_visible(true);
    frame->auto_size_columns();
  }

  // Gives the data rows in their present order on the grid, without the header.
  QStringList Column(int col) const {
    QStringList v;
    for (int r = 1; r < grid->RowCount(); ++r) v << grid->Cells(col, r);
    return v;
  }
  // Every data row still carries its own hidden cells, and the map points at its fill row.
  void ExpectRowsIntact() {
    // For example, once "gamma", filled at row 4, is sorted to row 1, row_to_index(1) must give 4
    // and the hidden cells must read "mark4" and "id4", while the fixed column still shows 1.
    for (int r = 1; r < grid->RowCount(); ++r) {
      const int filled = frame->row_to_index(r);
      EXPECT_EQ(grid->Cells(4, r), QStringLiteral("mark%1").arg(filled)) << r;
      EXPECT_EQ(grid->Cells(5, r), QStringLiteral("id%1").arg(filled)) << r;
      EXPECT_EQ(grid->Cells(0, r), QString::number(r)) << "fixed column moved";
    }
  }

  std::unique_ptr<Tj_fr_sg_control_> frame;
  TStringGrid* grid = nullptr;
};

TEST_F(SgControl, HeaderClicksSortEachKindAndTheFixedColumnRestoresFillOrder) {
  grid->SetRow(2);  // "Alpha", filled at row 2
  struct Step {
    int col;
    QStringList names;
  };
  // The steps build on each other: each click starts from the order left by the one before, and
  // the second click on column 3 reverses only because that column is already current.
  const Step steps[] = {
      {3, {"gamma", "Beta", "beta", "alpha", "Alpha"}},   // -1, 0.5, 2.5, 10, x last
      {3, {"Alpha", "alpha", "beta", "Beta", "gamma"}},   // again: descending, x first
      {2, {"alpha", "Alpha", "Beta", "gamma", "beta"}},   // "" = 0, 3, 3, 7, 12abc = 12
      {1, {"Alpha", "Beta", "alpha", "beta", "gamma"}},   // capitals first
      {0, {"beta", "Alpha", "alpha", "gamma", "Beta"}},   // "№": fill order
  };
  for (const Step& s : steps) {
    frame->j_fr_sg_1sgFixedCellClick(s.col, 0);
    EXPECT_EQ(Column(1), s.names) << "column " << s.col;
    EXPECT_EQ(frame->cols->current_col, s.col);
    EXPECT_EQ(grid->Cells(1, grid->Row()), QStringLiteral("Alpha")) << "selection lost after column " << s.col;
    // -1 asks for the selected row. After the first step "Alpha" stands at row 5, yet its index is
    // still its fill row, 2.
    EXPECT_EQ(frame->row_to_index(-1), 2);
    ExpectRowsIntact();
  }
}

TEST_F(SgControl, SecondClickFlipsDirectionAndArrowWhileOtherColumnsKeepTheirs) {
  frame->j_fr_sg_1sgFixedCellClick(3, 0);
  EXPECT_TRUE(frame->cols->cols[3].ascending);
  frame->j_fr_sg_1sgFixedCellClick(3, 0);
  EXPECT_FALSE(frame->cols->cols[3].ascending);
  // A click on another column sorts that one ascending and leaves the direction stored for column
  // 3 alone.
  frame->j_fr_sg_1sgFixedCellClick(1, 0);
  EXPECT_TRUE(frame->cols->cols[1].ascending);
  // Returning to a column reuses its stored direction and does not flip it; only a click on the
  // current column does. Descending puts the non-number "x" first, hence "Alpha".
  frame->j_fr_sg_1sgFixedCellClick(3, 0);  // back to the value column: still descending
  EXPECT_EQ(Column(1).first(), QStringLiteral("Alpha"));
}

TEST_F(SgControl, UnsortableAndForeignColumnsAreIgnored) {
  frame->cols->cols[2].sortable = 0;
  frame->j_fr_sg_1sgFixedCellClick(2, 0);
  // An empty map means that no sort has taken place.
  EXPECT_TRUE(frame->row_map.empty());
  frame->j_fr_sg_1sgFixedCellClick(7, 0);  // no descriptor
  frame->j_fr_sg_1sgFixedCellClick(3, 2);  // not a fixed row
  EXPECT_TRUE(frame->row_map.empty());
  // sort_rows is given 2 for the column whose descriptor is cols[3]: it counts from the first
  // column after the fixed one.
  frame->cols->cols[3].sort_kind = -1;
  frame->sort_rows(2, true);
  EXPECT_TRUE(frame->row_map.empty());
  grid->SetCells(3, 0, QStringLiteral("9"));  // a header number past the layout
  frame->sort_rows(2, true);
  EXPECT_TRUE(frame->row_map.empty());
}

TEST_F(SgControl, RowToIndexAndSelectIndexAtTheEdges) {
  frame->sort_rows(2, true);
  ASSERT_EQ(frame->row_map_count(), 5);
  // Rows 0 and 6 lie outside the sorted rows 1 to 5, and both give 1.
  EXPECT_EQ(frame->row_to_index(0), 1);
  EXPECT_EQ(frame->row_to_index(1 + frame->row_map_count()), 1);
  int calls = 0, calledRow = -1;
  grid->OnSelectCell = [&](QObject*, int, int row, bool&) {
    ++calls;
    calledRow = row;
  };
  grid->SetRow(3);
  // Moving the selection above may already have called the handler, so the count restarts here.
  calls = 0;
  // The selection stays where it is, but the handler must still be called with the current row, so
  // that its listeners are brought up to date.
  frame->select_index(42);  // no entry holds it
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(calledRow, 3);
  // The argument is a fill row and not a grid row: the record is looked up in the map and selected
  // wherever the sort has put it.
  frame->select_index(4);
  EXPECT_EQ(frame->row_to_index(-1), 4);
  frame->set_data_visible(true);
  EXPECT_TRUE(frame->row_map.empty());
  // With no map, a fill row and a grid row are the same number, so 5 selects row 5.
  frame->select_index(5);
  EXPECT_EQ(grid->Row(), 5);
}

// The map was made for 5 rows; the caller refilled 7 without showing the data anew.
TEST_F(SgControl, MendMapOfAnotherRowCountIsRebuilt) {
  frame->sort_rows(2, true);
  // Eight rows are the header and seven records, while the map still has five entries.
  grid->SetRowCount(8);
  for (int r = 6; r < 8; ++r) grid->SetCells(1, r, QStringLiteral("new%1").arg(r));
  // -1 asks for the fill order, so the added rows must end up where they were written, "new7" in
  // row 7.
  frame->sort_rows(-1, true);
  ASSERT_EQ(frame->row_map_count(), 7);
  // No entry may be left at zero, because fill rows start at 1.
  for (int r = 1; r < 8; ++r) EXPECT_GE(frame->row_to_index(r), 1);
  EXPECT_EQ(grid->Cells(1, 7), QStringLiteral("new7"));
}

TEST_F(SgControl, HeaderLayoutSetsRowHeightAndLeastWidths) {
  Tcols* cols = frame->cols;
  EXPECT_EQ(cols->line_height, grid->Canvas()->TextHeight(QStringLiteral("Ёу")));
  EXPECT_EQ(cols->text_height, 2 * cols->line_height);
  // The header is as high as its tallest caption, two lines here, plus 4 pixels.
  EXPECT_EQ(grid->RowHeights(0), cols->text_height + 4);
  const Tcols::col& two = cols->cols[2];
  EXPECT_EQ(two.max_width, std::max(two.lines[0].width, two.lines[1].width));
  // Shorter lines are centred in the widest one: with widths of 40 and 50 the first line would
  // start at 5.
  EXPECT_EQ(two.lines[0].x, (two.max_width - two.lines[0].width) / 2);
  // a single line sits in the middle of the two-line block
  EXPECT_EQ(cols->cols[1].lines[0].y, cols->line_height / 2);
  for (int c = 0; c < 4; ++c) EXPECT_GE(grid->ColWidths(c), cols->cols[c].max_width + 4) << c;
  EXPECT_EQ(cols->joined_caption(3), QStringLiteral("Значение (V), м/с"));
}

TEST_F(SgControl, AutoSizeFitsTextsAndTheFirstColumnRule) {
  // Fitting adds 5 pixels to a text, one more than the least margin of 4 checked for the header
  // layout.
  const int pad = 5;
  grid->SetCells(1, 3, QStringLiteral("a much longer name than the others"));
  frame->auto_size_columns();
  const int w1 = grid->Canvas()->TextWidth(QStringLiteral("a much longer name than the others")) + pad;
  // The wider of the cell text and the caption decides, so a long caption is not cut by short
  // data.
  EXPECT_EQ(grid->ColWidths(1), std::max(w1, frame->cols->cols[1].max_width + pad));
  grid->SetCells(1, 3, QStringLiteral("x"));
  frame->auto_size_columns();  // shrinks again
  EXPECT_LT(grid->ColWidths(1), w1);
  const int w0 = grid->ColWidths(0);
  // The first column has some tolerance: a width slightly above the fitted one is kept, where the
  // other columns are set to their exact width.
  grid->SetColWidths(0, w0 + 1);  // exactly w + 11: left alone
  frame->auto_size_columns();
  EXPECT_EQ(grid->ColWidths(0), w0 + 1);
  // the plain fitting never narrows
  grid->SetColWidths(2, 400);
  // auto_size_grid may widen a column but not shrink it, unlike the frame's own auto_size_columns,
  // so 400 stays.
  auto_size_grid(grid);
  EXPECT_EQ(grid->ColWidths(2), 400);
}

TEST_F(SgControl, DoubleClickAndKeysGoToTheBar) {
  Tj_fr_sb_control_* bar = frame->j_fr_sb_control_1;
  QStringList clicked;
  // Clicks are recorded by object name, which shows that keys and double clicks go through the
  // bar's buttons and not past them.
  for (QToolButton* b : bar->buttons())
    QObject::connect(b, &QToolButton::clicked, [&clicked, b] { clicked << b->objectName(); });
  struct Case {
    bool update, ok, view, updateEnabled;
    const char* expected;
  };
  // The first visible button of update, ok and view takes the double click. Visibility alone
  // decides, so a disabled update button does not pass it on to ok.
  const Case cases[] = {
      {true, true, true, true, "sb_update"},
      {true, true, true, false, ""},  // a visible but disabled update button wins, doing nothing
      {false, true, true, true, "sb_ok"},
      {false, false, true, true, "sb_view"},
  };
  for (const Case& c : cases) {
    bar->sb_update->setHidden(!c.update);
    bar->sb_update->setEnabled(c.updateEnabled);
    bar->sb_ok->setHidden(!c.ok);
    bar->sb_view->setHidden(!c.view);
    // The bar is arranged anew after each change of visibility, before the double click is sent.
    bar->arrange_buttons();
    clicked.clear();
    frame->j_fr_sg_1sgDblClick();
    EXPECT_EQ(clicked.join(","), QString::fromLatin1(c.expected));
  }
  clicked.clear();
  bar->sb_delete->setHidden(true);
  // Control characters are numbered by letter: D is 4, N is 14 and F is 6. With the delete button
  // hidden the key is left as it was for others to handle.
  QChar key(4);  // Ctrl+D
  frame->j_fr_sg_1sgKeyPress(key);
  EXPECT_TRUE(clicked.isEmpty());
  EXPECT_EQ(key.unicode(), 4);  // not consumed
  bar->sb_insert->setHidden(false);
  key = QChar(14);
  frame->j_fr_sg_1sgKeyPress(key);
  EXPECT_EQ(clicked, QStringList{QStringLiteral("sb_insert")});
  // Ctrl+F opens the search even with the search button hidden
  bar->sb_find->setHidden(true);
  key = QChar(6);
  frame->j_fr_sg_1sgKeyPress(key);
  EXPECT_FALSE(frame->j_fr_sg_search_1->isHidden());
}

TEST_F(SgControl, PopupMirrorsVisibleEnabledButtonsInMenuOrder) {
  Tj_fr_sb_control_* bar = frame->j_fr_sb_control_1;
  bar->sb_exit->setHidden(false);
  bar->sb_dop1->setHidden(false);
  bar->sb_dop1->setToolTip(QStringLiteral("Доп"));
  // A visible but disabled button gets no menu entry, so delete is missing from the list below.
  bar->sb_delete->setEnabled(false);
  bar->arrange_buttons();
  frame->pm_controlPopup();
  QStringList items;
  // The entries take their texts from the buttons: the tool tip "Доп" set above appears as an
  // item.
  for (QAction* a : frame->pm_control->actions()) items << a->text();
  EXPECT_EQ(items, (QStringList{"Добавить (Ctrl+N)", "Редактировать (Ctrl+E)", "Обновить (Ctrl+R)",
                                "Экспорт в MS Word (1)", "Экспорт в MS Excel (2)", "Отмена", "Доп", "Поиск (Ctrl+F)"}));
  bool refreshed = false;
  QObject::connect(bar->sb_select, &QToolButton::clicked, [&] { refreshed = true; });
  // Entry 2 is "Обновить (Ctrl+R)", and the button behind it is sb_select, not sb_update.
  frame->pm_control->actions()[2]->trigger();
  EXPECT_TRUE(refreshed);
  for (QToolButton* b : bar->buttons()) b->setHidden(true);
  bar->arrange_buttons();
  // The menu is rebuilt on each opening; entries left from the first one would make this check
  // fail.
  frame->pm_controlPopup();
  EXPECT_TRUE(frame->pm_control->actions().isEmpty());
}

TEST_F(SgControl, NoDataStateAndExport) {
  std::vector<QString> boxes;
  // Both callbacks capture local variables by reference, so they have to be replaced before this
  // test returns.
  auto previous = SetKvMessageAnswerer([&](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
    boxes.push_back(text);
    return int(QMessageBox::Ok);
  });
  std::vector<QString> asked;
  SetKvStringGridColumnChooser([&](TStringGrid* g, const QString& title, Tcols* cols, std::vector<TkvChosenColumn>*) {
    EXPECT_EQ(g, grid);
    EXPECT_EQ(cols, frame->cols);
    asked.push_back(title);
    // Refusing the columns ends the export quietly: no document is written and no message appears.
    return false;
  });
  frame->gb()->setTitle(QStringLiteral("Список горючих нагрузок"));
  frame->j_fr_sb_control_1sb_excelClick();
  frame->j_fr_sb_control_1sb_wordClick();
  EXPECT_EQ(asked, (std::vector<QString>{"Список горючих нагрузок", "Список горючих нагрузок"}));
  EXPECT_TRUE(boxes.empty());

  // Without data the grid is hidden and the export and search buttons are disabled. The handlers
  // are still called directly below and must refuse by themselves.
  frame->set_data_visible(false);
  Tj_fr_sb_control_* bar = frame->j_fr_sb_control_1;
  EXPECT_TRUE(grid->isHidden());
  EXPECT_FALSE(bar->sb_excel->isEnabled());
  EXPECT_FALSE(bar->sb_word->isEnabled());
  EXPECT_FALSE(bar->sb_find->isEnabled());
  EXPECT_TRUE(frame->j_fr_sg_search_1->isHidden());
  frame->j_fr_sb_control_1sb_wordClick();
  frame->j_fr_sb_control_1sb_excelClick();
  EXPECT_EQ(boxes, (std::vector<QString>{"В действие отказано!  В таблице нет данных для экспорта в MS Word.",
                                         "В действие отказано!  В таблице нет данных для экспорта в MS Excel."}));
  // Still the two requests from before: the refusal comes before the column chooser is asked.
  EXPECT_EQ(asked.size(), 2u);
  SetKvStringGridColumnChooser({});
  SetKvMessageAnswerer(previous);
}

// The arrow is blue in the sorted column's header, pointing up ascending; the search
// hit is drawn black on yellow.
TEST_F(SgControl, PaintsArrowAndSearchHit) {
  // The frame must be shown first, so that the cells have their final places when the pixels are
  // read.
  frame->show();
  frame->j_fr_sg_1sgFixedCellClick(3, 0);
  // Takes a fresh picture on each call and tests one pixel, 5 in from the right and bottom edges
  // of the header cell, where the arrow is drawn.
  auto blueAt = [&](int col) {
    const QImage img = grid->viewport()->grab().toImage();
    const QRect r = grid->CellRect(col, 0);
    const QPoint centre(r.x() + r.width() - 5, r.y() + r.height() - 5);
    return img.pixelColor(centre) == QColor(0, 0, 255);
  };
  EXPECT_TRUE(blueAt(3));
  EXPECT_FALSE(blueAt(1));
  Tj_fr_sg_search_* search = frame->j_fr_sg_search_1;
  frame->gb()->setTitle(QStringLiteral("Список горючих нагрузок"));
  frame->j_fr_sb_control_1sb_findClick();
  ASSERT_FALSE(search->isHidden());
  // Capitals are typed on purpose: the search ignores case and also finds text inside a word.
  search->edit->setText(QStringLiteral("AMM"));  // finds "gamma"
  ASSERT_GE(search->found_row, 1);
  const QImage img = grid->viewport()->grab().toImage();
  const QRect cell = grid->CellRect(search->found_col, search->found_row);
  // Counting pixels avoids relying on one exact point, which a black letter or its smoothed edge
  // might cover.
  int yellow = 0;
  for (int x = cell.left(); x <= cell.right(); ++x)
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      if (img.pixelColor(x, y) == QColor(255, 255, 0)) ++yellow;
  EXPECT_GT(yellow, 10);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(frame.get()), QStringLiteral("legacy_sg_control")));
}

}  // namespace legacy_sg_control_test
