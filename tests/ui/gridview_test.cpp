/*
 * Drives a shown grid widget with filled rows, synthetic mouse clicks and key presses, and checks
 * its layout, column widths, sorting, selection, editing, search and painting. Changes to rows and
 * columns post a layout request, so a test usually fills the grid, lets the event loop run through
 * Flush, and then reads the model or the cell rectangles. Two numberings meet here: grid positions
 * count the header as row 0 and the row-number column as column 0, while items, columns and model
 * indexes start at the first data cell. Item 0 in column 0 is therefore grid cell (1, 1), and many
 * expectations differ by one for that reason.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "core/gui/kv_imagelist.h"
#include "platform/sysutils.h"
#include "ui/kv_gridview.h"
#include "ui/kv_gridview_model.h"

namespace gridview_test {

// GoogleTest constructs a new fixture for each test, so handlers, sort state and options set in
// one test do not reach the next.
class GridViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    Grid = std::make_unique<TkvGridView>();
    Grid->resize(640, 400);
    Grid->show();
    // Serves the layout of the still empty grid, so that a test starts with no request pending and
    // counts just the effects of its own changes.
    Flush();
  }

  // Runs the posted layout request, as the event loop would.
  static void Flush() { QCoreApplication::processEvents(); }

  // Leaves the layout request pending: call Flush before reading the model or a cell rectangle.
  // The returned item belongs to the grid's collection and dies with Clear, Delete or a change of
  // the item class.
  TGridItem* AddRow(const QStringList& texts) {
    TGridItem* item = Grid->Items()->Add();
    item->SubItems()->Assign(texts);
    return item;
  }

  // Three columns A, B, C and the given rows, laid out.
  void Fill(const QList<QStringList>& rows, const QStringList& captions = {"A", "B", "C"}) {
    // The captions decide the number of columns, not the rows. A call such as Fill({{"b"}, {"a"}})
    // still makes three columns, and the missing texts show as empty cells.
    for (const QString& caption : captions) Grid->Columns()->AddCaption(caption);
    for (const QStringList& row : rows) AddRow(row);
    Flush();
  }

  // Takes model indexes, which leave out the header and the row-number column and count visible
  // columns. Shown(0, 1) reads what the user sees at grid cell (2, 1).
  QString Shown(int modelRow, int modelCol) const {
    return Grid->GridModel()->data(Grid->GridModel()->index(modelRow, modelCol)).toString();
  }
  QStringList ShownColumn(int modelCol) const {
    QStringList result;
    // Follows the model's rows and so the displayed, sorted order. A grid without items still has
    // one empty model row, which would give one empty string here.
    for (int r = 0; r < Grid->GridModel()->rowCount(); ++r) result << Shown(r, modelCol);
    return result;
  }

  // CellRect answers in the coordinates of the grid widget, but mouse events go to the viewport,
  // which starts below the header and right of the row numbers. Without the subtraction a click
  // would land too far down and to the right.
  QPoint ViewportPoint(int col, int row) const {
    return Grid->CellRect(col, row).center() - Grid->viewport()->geometry().topLeft();
  }
  void ClickCell(int col, int row, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(Grid->viewport(), button, {}, ViewportPoint(col, row));
  }
  void DoubleClickCell(int col, int row) {
    QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, {}, ViewportPoint(col, row));
  }
  // Same shift as in ViewportPoint, but relative to the horizontal header, which receives the
  // header clicks.
  QPoint HeaderPoint(int col) const {
    const QRect r = Grid->CellRect(col, 0);
    return r.center() - Grid->horizontalHeader()->geometry().topLeft();
  }
  void ClickHeader(int col) { QTest::mouseClick(Grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(col)); }
  // Searches direct children without descending, so a button placed deeper, for example inside the
  // viewport, cannot be taken for the corner.
  QAbstractButton* Corner() const { return Grid->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly); }
  void DoubleClickCorner() { QTest::mouseDClick(Corner(), Qt::LeftButton, {}, Corner()->rect().center()); }

  // Measures with the grid's font at the time of the call, so expectations follow the platform
  // font instead of fixed pixel numbers. The width tests add 10 pixels of padding to this value.
  int TextWidth(const QString& text) const { return QFontMetrics(Grid->font()).horizontalAdvance(text); }

  std::unique_ptr<TkvGridView> Grid;
};

// ---------------------------------------------------------------------------------
// Layout

TEST_F(GridViewTest, NewGridShowsTheRowNumberColumnAndOneEmptyDataColumn) {
  // Both counts include the fixed part: the row-number column plus one data column, and the header
  // plus one empty row. That empty row has no item behind it, which is why Count() is 0 and
  // ItemAtRow(1) is null.
  EXPECT_EQ(Grid->ColCount(), 2);
  EXPECT_EQ(Grid->RowCount(), 2);
  EXPECT_EQ(Grid->FixedCols(), 1);
  EXPECT_EQ(Grid->RowNumbersColumn()->Caption(), QStringLiteral("№"));
  EXPECT_EQ(Grid->Items()->Count(), 0);
  EXPECT_EQ(Grid->ItemAtRow(1), nullptr);
  EXPECT_TRUE(Grid->Sorted());
  EXPECT_TRUE(Grid->Options() & goRowSelect);
  EXPECT_TRUE(Grid->Options() & goFixedRowClick);
  EXPECT_FALSE(Grid->Options() & goRangeSelect);
  EXPECT_FALSE(Grid->wordWrap());
  EXPECT_EQ(Grid->selectionMode(), QAbstractItemView::NoSelection);
}

TEST_F(GridViewTest, ChangesAreLaidOutOnceByThePostedRequest) {
  // The model's signals are counted from before the first change, so separate notifications for
  // separate rows would show up as a larger number.
  int inserted = 0, columnsInserted = 0, resets = 0;
  QObject::connect(Grid->GridModel(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  QObject::connect(Grid->GridModel(), &QAbstractItemModel::columnsInserted, [&] { ++columnsInserted; });
  QObject::connect(Grid->GridModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  for (const char* caption : {"A", "B", "C"}) Grid->Columns()->AddCaption(QString::fromLatin1(caption));
  for (int i = 0; i < 500; ++i) AddRow({QString::number(i), "b", "c"});
  // nothing is laid out before the request is served
  EXPECT_TRUE(Grid->LayoutPosted());
  EXPECT_EQ(Grid->ColCount(), 2);
  EXPECT_EQ(Grid->RowCount(), 2);
  // One pass takes the model from 1 to 500 rows and from 1 to 3 columns, so each of the two insert
  // signals fires once. A reset would also give the right counts, but it would make the view drop
  // its state, hence the check on resets.
  Flush();
  EXPECT_FALSE(Grid->LayoutPosted());
  EXPECT_EQ(Grid->ColCount(), 4);
  EXPECT_EQ(Grid->RowCount(), 501);
  EXPECT_EQ(inserted, 1);  // the new grid already had one (empty) row
  EXPECT_EQ(columnsInserted, 1);
  EXPECT_EQ(resets, 0);
  // Row numbers start at 1 while the texts were made from i starting at 0, so the last row is
  // numbered "500" and shows "499".
  EXPECT_EQ(Grid->GridModel()->headerData(0, Qt::Vertical).toString(), "1");
  EXPECT_EQ(Grid->GridModel()->headerData(499, Qt::Vertical).toString(), "500");
  EXPECT_EQ(Shown(499, 0), "499");
  EXPECT_EQ(Grid->GridModel()->headerData(2, Qt::Horizontal).toString(), "C");

  // an update bracket lays out at its end, without waiting for the event loop
  Grid->BeginUpdate();
  // The rows move up after the first call, so deleting index 0 twice removes "0" and "1". That
  // leaves 498 items plus the header, 499 rows, with "2" on top; inside the bracket the old count
  // of 501 still stands.
  Grid->Items()->Delete(0);
  Grid->Items()->Delete(0);
  EXPECT_EQ(Grid->RowCount(), 501);
  Grid->EndUpdate();
  EXPECT_EQ(Grid->RowCount(), 499);
  EXPECT_EQ(Shown(0, 0), "2");
}

TEST_F(GridViewTest, HiddenColumnTakesNoGridColumnAndEveryMappingSkipsIt) {
  Fill({{"a1", "b1", "c1"}, {"a2", "b2", "c2"}});
  TGridColumn* b = Grid->Columns()->GetItem(1);
  TGridColumn* c = Grid->Columns()->GetItem(2);
  b->SetVisible(false);
  Flush();
  // The row-number column, A and C remain. C moves to model column 1 but keeps its own text, so
  // the items' texts are still addressed by the full column list.
  EXPECT_EQ(Grid->ColCount(), 3);
  EXPECT_EQ(Shown(0, 1), "c1");
  EXPECT_EQ(Grid->VisibleColumnAt(2), c);
  // GetVisibleIndex is a grid position, with the row-number column at 0, so C gets 2 and not 1; a
  // hidden column gets -1.
  EXPECT_EQ(c->GetVisibleIndex(), 2);
  EXPECT_EQ(b->GetVisibleIndex(), -1);

  std::vector<TGridColumn*> clicked;
  Grid->OnCellClick = [&](TkvGridView*, TGridColumn* column, TGridItem*, int, int) { clicked.push_back(column); };
  TGridItem* doubled = nullptr;
  Grid->OnItemDblClick = [&](TkvGridView*, TGridItem* item) { doubled = item; };
  ClickCell(2, 2);
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], c);
  DoubleClickCell(2, 2);
  EXPECT_EQ(doubled, Grid->Items()->GetItem(1));

  // one-column search by visible position: position 1 is column C
  EXPECT_EQ(Grid->FindText("b2", false, 0, 1, nullptr), nullptr);
  // The fourth argument counts visible data columns from 0, unlike VisibleColumnAt, and -1
  // searches through the visible columns. The null state makes each call an independent search.
  EXPECT_EQ(Grid->FindText("c2", false, 0, 1, nullptr), Grid->Items()->GetItem(1));
  EXPECT_EQ(Grid->FindText("b2", false, 0, -1, nullptr), nullptr);  // hidden text is not searched
}

// A click handler that empties the grid frees the clicked row while the click is still
// being delivered: the later handlers and the state-image check must not touch it (ASan
// reported the use after free).
TEST_F(GridViewTest, ClickHandlerThatClearsTheRowsEndsTheClickSafely) {
  Fill({{"a1", "b1", "c1"}, {"a2", "b2", "c2"}});
  TGridColumn* b = Grid->Columns()->GetItem(1);
  int itemClicks = 0, cellClicks = 0;
  // The column's own handler runs ahead of the grid's OnCellClick. Clearing the rows here
  // therefore takes the row away before the second handler is due, and that handler must be
  // skipped.
  b->OnItemClick = [&](TkvGridView* sender, TGridColumn*, TGridItem*, int, int) {
    ++itemClicks;
    sender->Items()->Clear();
  };
  Grid->OnCellClick = [&](TkvGridView*, TGridColumn*, TGridItem*, int, int) { ++cellClicks; };
  ClickCell(2, 1);
  EXPECT_EQ(itemClicks, 1);
  EXPECT_EQ(cellClicks, 0);  // its row is gone
  EXPECT_EQ(Grid->Items()->Count(), 0);
}

TEST_F(GridViewTest, HitTestsKnowTheHeaderRowAndTheRowNumberColumn) {
  Fill({{"a1", "b1", "c1"}, {"a2", "b2", "c2"}});
  // Maps a grid cell to the indexes of the item and column expected there. The fixed parts answer
  // just one of the two: {0, 2, 1, -1} is the number of the second row, which has an item but no
  // column, and {2, 0, -1, 1} is the header of B, which has a column but no item.
  struct Case {
    int Col, Row;
    int Item;    // -1 = none
    int Column;  // -1 = none
  } cases[] = {{1, 1, 0, 0}, {3, 2, 1, 2}, {0, 2, 1, -1}, {2, 0, -1, 1}, {0, 0, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.Col << "," << c.Row);
    // ItemAt and ColumnAt take the grid widget's coordinates, the same as CellRect returns, so the
    // viewport shift of ViewportPoint is not applied.
    const QPoint p = Grid->CellRect(c.Col, c.Row).center();
    EXPECT_EQ(Grid->ItemAt(p.x(), p.y()), c.Item < 0 ? nullptr : Grid->Items()->GetItem(c.Item));
    EXPECT_EQ(Grid->ColumnAt(p.x(), p.y()), c.Column < 0 ? nullptr : Grid->Columns()->GetItem(c.Column));
  }
  // below the last row
  const QRect last = Grid->CellRect(1, 2);
  EXPECT_EQ(Grid->ItemAt(last.center().x(), last.bottom() + 30), nullptr);
}

TEST_F(GridViewTest, FindColumnIgnoresCaseAndNamesTheMissingColumn) {
  // The first argument is the name FindColumn looks up; the second is the displayed caption and
  // plays no part in the lookup below.
  TGridColumn* column = Grid->Columns()->AddNameCaption("Length", "Длина");
  EXPECT_EQ(Grid->Columns()->FindColumn("LENGTH"), column);
  try {
    // A missing column is reported by an exception that quotes the requested name, not by a null
    // result. The callers of FindColumn may thus use its result without a null check.
    Grid->Columns()->FindColumn("Width");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Не удалось найти столбец 'Width'."));
  }
}

TEST_F(GridViewTest, LineBreaksShowAsSpacesUnlessWordWrap) {
  Fill({{"one\r\ntwo", "x\ny"}});
  // The pair \r\n turns into a single space, not two.
  EXPECT_EQ(Shown(0, 0), "one two");
  EXPECT_EQ(Shown(0, 1), "x y");
  // The switch works without a Flush, and the original \r\n comes back: the replacement happens
  // when the model is read and leaves the stored text alone.
  Grid->SetWordWrap(true);
  EXPECT_EQ(Shown(0, 0), "one\r\ntwo");
  EXPECT_TRUE(Grid->wordWrap());
}

// ---------------------------------------------------------------------------------
// Column widths

TEST_F(GridViewTest, AutomaticWidthsFollowCaptionAndData) {
  const QString shortText = "ab", longText = "a much longer cell text";
  // One column is made per case, in order, so column i is checked against cases[i]. casHeader
  // measures the caption alone, casData the cells alone, even under a wider caption, and casBoth
  // takes the wider of the two, which the last two cases show from either side.
  struct Case {
    TColumnAutoSize Size;
    QString Caption;
    int Expected;
  } cases[] = {
      {casHeader, "Caption of the column", TextWidth("Caption of the column") + 10},
      {casData, "Caption of the column", TextWidth(longText) + 10},
      {casBoth, "Caption", TextWidth(longText) + 10},
      {casBoth, "A caption wider than any of the cells", TextWidth("A caption wider than any of the cells") + 10},
  };
  for (const Case& c : cases) {
    TGridColumn* column = Grid->Columns()->AddCaption(c.Caption);
    column->SetAutoSize(c.Size);
  }
  const int n = Grid->Columns()->Count();
  // The same text goes into every column, so the differences in width can come only from the
  // sizing mode and the caption.
  AddRow(QStringList(n, shortText));
  AddRow(QStringList(n, longText));
  Flush();
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Grid->Columns()->GetItem(i)->Width(), cases[i].Expected);
    EXPECT_EQ(Grid->ColWidth(i + 1), cases[i].Expected);
  }
  // the row-number column fits its caption and the largest number
  EXPECT_GE(Grid->RowNumbersColumn()->Width(), TextWidth("№") + 10);

  // a changed cell is measured again: longer and then shorter
  TGridColumn* data = Grid->Columns()->GetItem(1);
  const QString longest = "the longest text of them all, by far";
  Grid->Items()->GetItem(0)->SubItems()->Put(1, longest);
  Flush();
  EXPECT_EQ(data->Width(), TextWidth(longest) + 10);
  // Width falls back to longText and not to shortText, because item 1 still holds longText in this
  // column. Shrinking therefore needs the widest of the remaining cells, not just the changed one.
  Grid->Items()->GetItem(0)->SubItems()->Put(1, shortText);
  Flush();
  EXPECT_EQ(data->Width(), TextWidth(longText) + 10);
  // a removed row no longer counts
  Grid->Items()->Delete(1);
  Flush();
  EXPECT_EQ(data->Width(), TextWidth(shortText) + 10);

  // a new caption of a caption-sized column resizes it
  TGridColumn* header = Grid->Columns()->GetItem(0);
  header->SetCaption("An even longer caption of the first column");
  Flush();
  EXPECT_EQ(header->Width(), TextWidth("An even longer caption of the first column") + 10);

  // an explicit width ends the automatic sizing
  data->SetWidth(77);
  EXPECT_EQ(data->AutoSize(), casNone);
  EXPECT_EQ(Grid->ColWidth(2), 77);
  Grid->Items()->GetItem(0)->SubItems()->Put(1, longest);
  Flush();
  EXPECT_EQ(data->Width(), 77);
}

TEST_F(GridViewTest, TextExtentIsThePlainAdvanceOfTheText) {
  // The samples include cases where adding up single character widths may go wrong: kerning pairs,
  // possible ligatures, a tab, a combining mark, right-to-left text and a character that takes two
  // UTF-16 units.
  const QString texts[] = {"",      "Hello, world",  "Пожарная безопасность №5", "office affluent", "AVATAR Ta Yo",
                           "a\tb",  "e\u0301t\u00e9", "\u0627\u0644\u0639\u0631\u0628\u064a\u0629", "x\U0001F600y",
                           "0.125", "«кавычки» — тире…"};
  for (bool kerning : {false, true}) {
    QFont f = Grid->font();
    f.setKerning(kerning);
    // The font is changed while the grid is in use, so widths remembered from the previous pass
    // would show up as a mismatch in the second one.
    Grid->setFont(f);
    for (const QString& text : texts) {
      SCOPED_TRACE(text.toStdString());
      EXPECT_EQ(Grid->TextExtent(text), QFontMetrics(Grid->font()).horizontalAdvance(text));
    }
  }
}

TEST_F(GridViewTest, UserResizedColumnKeepsItsWidthWithoutTheArrowAllowance) {
  Fill({{"a", "b", "c"}, {"d", "e", "f"}});
  TGridColumn* a = Grid->Columns()->GetItem(0);
  TGridColumn* b = Grid->Columns()->GetItem(1);
  const int before = a->Width();
  // the layout's own writes leave the sizing alone
  EXPECT_EQ(a->AutoSize(), casHeader);
  a->SetSorted(true);
  Flush();
  // The room for the sort arrow is added to the width on screen but not to the column's own Width.
  // Otherwise a column would grow a little with each sort.
  EXPECT_EQ(Grid->ColWidth(1), before + TkvGridView::SortArrowAllowance);
  EXPECT_EQ(a->AutoSize(), casHeader);
  EXPECT_EQ(a->Width(), before);

  // dragging borders (the header reports the same resize)
  Grid->SetColWidth(1, 120);
  // Column 1 is sorted, so the 120 pixels on screen contain the arrow's room, and it is taken off
  // before the width is stored. Column 2 is unsorted and keeps the full 90.
  EXPECT_EQ(a->Width(), 120 - TkvGridView::SortArrowAllowance);
  EXPECT_EQ(a->AutoSize(), casNone);
  Grid->SetColWidth(2, 90);
  EXPECT_EQ(b->Width(), 90);
  EXPECT_EQ(b->AutoSize(), casNone);
  // new rows do not undo the user's widths
  AddRow({"a very very long text indeed", "another very long text", "x"});
  Flush();
  EXPECT_EQ(Grid->ColWidth(1), 120);
  EXPECT_EQ(Grid->ColWidth(2), 90);
}

// ---------------------------------------------------------------------------------
// Sorting

TEST_F(GridViewTest, HeaderClicksSortAndACornerDoubleClickRestoresTheOrder) {
  Fill({{"b", "10", "x"}, {"", "9", "y"}, {"a", "100", "z"}, {"c", "-1", "w"}});
  // As text, "10" and "100" would come before "9"; the integer type is what makes the third click
  // below give -1, 9, 10, 100.
  Grid->Columns()->GetItem(1)->SetDataType(cdtInteger);
  TGridColumn* a = Grid->Columns()->GetItem(0);
  // The first click on a header sorts ascending and a second one reverses it. A click on another
  // header moves the sort there and clears the mark on the earlier column.
  ClickHeader(1);
  EXPECT_TRUE(a->Sorted());
  EXPECT_TRUE(a->SortIncrement());
  EXPECT_EQ(ShownColumn(0), QStringList({"", "a", "b", "c"}));
  EXPECT_EQ(Grid->GetSortedColumn(), a);
  ClickHeader(1);
  EXPECT_FALSE(a->SortIncrement());
  EXPECT_EQ(ShownColumn(0), QStringList({"c", "b", "a", ""}));
  ClickHeader(2);
  EXPECT_FALSE(a->Sorted());
  EXPECT_EQ(ShownColumn(1), QStringList({"-1", "9", "10", "100"}));

  // rows added after a sort come last in the insertion order
  AddRow({"d", "5", "v"});
  Flush();
  // Undoes the sort instead of choosing a new one: no column is marked as sorted, and the rows
  // return to the order in which they were added.
  DoubleClickCorner();
  EXPECT_EQ(Grid->GetSortedColumn(), nullptr);
  EXPECT_EQ(ShownColumn(2), QStringList({"x", "y", "z", "w", "v"}));
  // the corner's own click selects nothing and sorts nothing
  QTest::mouseClick(Corner(), Qt::LeftButton);
  EXPECT_EQ(ShownColumn(2), QStringList({"x", "y", "z", "w", "v"}));
}

TEST_F(GridViewTest, EachDataTypeSortsByItsOwnOrder) {
  // Cells are given in insertion order, next to the order expected from an ascending sort. In the
  // float case both "1,25" and "1.5" are read as fractions, and "-2e1" is -20, ahead of "abc". In
  // the text case the empty cell comes first and a small letter goes before its capital.
  struct Case {
    TColumnDataType Type;
    QStringList Cells;
    QStringList Ascending;
  } cases[] = {
      {cdtInteger, {"10", "9", "x", "-3", "$10"}, {"-3", "x", "9", "10", "$10"}},
      {cdtFloat, {"1.5", "1,25", "-2e1", "abc", "1e3"}, {"-2e1", "abc", "1,25", "1.5", "1e3"}},
      {cdtText, {"б", "", "Б", "а", "А"}, {"", "а", "А", "б", "Б"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Type));
    // Replacing the grid destroys the previous one together with its columns and items, so no
    // pointer taken from it may be used afterwards. The new grid is not shown; the model alone is
    // read.
    Grid = std::make_unique<TkvGridView>();
    TGridColumn* column = Grid->Columns()->AddCaptionDataType("v", c.Type);
    for (const QString& cell : c.Cells) AddRow({cell});
    Flush();
    column->SortBy(true);
    QStringList sorted = ShownColumn(0);
    EXPECT_EQ(sorted, c.Ascending);  // "$10" is hexadecimal 16, "x" and "abc" count as 0
    column->SortBy(false);
    // The reversed list is a valid expectation for the descending sort because the cells of a case
    // all have different values. With equal values the order among them would have to be stated
    // separately.
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(ShownColumn(0), sorted);
  }
  // states: the higher state first
  Grid = std::make_unique<TkvGridView>();
  TGridColumn* state = Grid->Columns()->AddCaptionDataType("s", cdtItemState);
  Grid->Columns()->AddCaption("name");
  // The state column has no text of its own, so each row repeats its state in the second column,
  // where the resulting order can be read.
  for (int s : {1, 3, -1, 2}) AddRow({"", QString::number(s)})->SetState(s);
  Flush();
  state->SortBy(true);
  EXPECT_EQ(ShownColumn(1), QStringList({"3", "2", "1", "-1"}));
}

TEST_F(GridViewTest, ForeignColumnIsRefusedAndTheRowsKeepTheirOrder) {
  Fill({{"b"}, {"a"}});
  TkvGridView other;
  TGridColumn* foreign = other.Columns()->AddCaption("x");
  try {
    // The refusal has to come before rows are moved or change their owner, which the two checks
    // after the handler confirm.
    Grid->SortByColumn(foreign);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Столбец не принадлежит таблице."));
  }
  EXPECT_EQ(ShownColumn(0), QStringList({"b", "a"}));
  EXPECT_EQ(Grid->Items()->GetItem(0)->Grid(), Grid.get());
}

TEST_F(GridViewTest, SortKeepsTheCurrentRowAndSelectsTheRowNowShownThere) {
  Fill({{"c"}, {"a"}, {"b"}});
  ClickCell(1, 1);
  ASSERT_EQ(Grid->SelectedIndex(), 0);
  Grid->Columns()->GetItem(0)->SortBy(true);
  // The position stays and the item changes: "c" was selected in row 1, and after the sort row 1
  // shows "a", which is now the selected item. Code that needs to follow an item through a sort
  // must remember the item itself.
  EXPECT_EQ(Grid->Row(), 1);
  EXPECT_EQ(Grid->Selected()->GetCellText(0), "a");
  // clearing the rows forgets the sort
  Grid->Clear();
  EXPECT_EQ(Grid->GetSortedColumn(), nullptr);
  EXPECT_EQ(Grid->Selected(), nullptr);
}

// ---------------------------------------------------------------------------------
// Selection, mouse and keys

TEST_F(GridViewTest, SelectionEventsComeInOrder) {
  Fill({{"1"}, {"2"}, {"3"}, {"4"}});
  QStringList log;
  // The handlers log the index they see at that moment. OnDeSelecting still sees the old row,
  // while OnSelected already sees the new one, or -1 when nothing is selected.
  Grid->OnSelected = [&](TkvGridView* g) { log << QString("selected %1").arg(g->SelectedIndex()); };
  Grid->OnDeSelecting = [&](TkvGridView* g) { log << QString("deselecting %1").arg(g->SelectedIndex()); };
  Grid->OnClick = [&](TkvGridView*) { log << "click"; };

  ClickCell(1, 2);
  EXPECT_EQ(log, QStringList({"selected 1", "click"}));
  log.clear();
  ClickCell(1, 3);  // moving the selection raises no OnDeSelecting
  EXPECT_EQ(log, QStringList({"selected 2", "click"}));
  log.clear();
  // Clearing the selection raises both events, unlike a move from row to row, which raises
  // OnSelected alone.
  Grid->SetSelected(nullptr);
  EXPECT_EQ(log, QStringList({"deselecting 2", "selected -1"}));
  EXPECT_EQ(Grid->Selected(), nullptr);
  EXPECT_EQ(Grid->Row(), 3);  // the current row stays apart from the selection
  log.clear();
  Grid->SetSelected(Grid->Items()->GetItem(2));  // already the current row: no click
  EXPECT_EQ(log, QStringList({"selected 2"}));
  log.clear();
  // Equals clearing the selection and selecting the same row again, so handlers run even though
  // the row ends up unchanged.
  Grid->Items()->GetItem(2)->Reselect();
  EXPECT_EQ(log, QStringList({"deselecting 2", "selected -1", "selected 2"}));
  log.clear();
  ClickCell(1, 1, Qt::RightButton);  // a right press selects the row for its menu
  EXPECT_EQ(Grid->SelectedIndex(), 0);
  EXPECT_EQ(Grid->Row(), 1);
}

// The current row is drawn as selected as soon as rows arrive: once the events queued by
// the fill have run it is the selected row as well (one OnSelected), unless the filling
// code chose a row of its own.
TEST_F(GridViewTest, TheRowDrawnAsCurrentBecomesTheSelectedRowWhenTheGridFills) {
  // The function in Fill receives a grid that is already shown and laid out without rows. Selected
  // is the item index expected once the queued events have run.
  struct Case {
    const char* Name;
    std::function<void(TkvGridView&)> Fill;
    int Selected;
    int Events;  // OnSelected raised from the start of the fill on
  } cases[] = {
      {"rows added one by one",
       [](TkvGridView& g) {
         for (const char* t : {"1", "2", "3"}) g.Items()->Add()->SubItems()->Add(t);
       },
       0, 1},
      {"rows added in an update bracket",
       [](TkvGridView& g) {
         g.Items()->BeginUpdate();
         for (const char* t : {"1", "2", "3"}) g.Items()->Add()->SubItems()->Add(t);
         g.Items()->EndUpdate();
       },
       0, 1},
      {"the filling code selects a row itself",
       [](TkvGridView& g) {
         for (const char* t : {"1", "2", "3"}) g.Items()->Add()->SubItems()->Add(t);
         // Chosen before the layout has been served. The single expected event shows that row 0 is
         // not selected first and then replaced.
         g.SetSelectedIndex(2);
       },
       2, 1},
      {"emptied and filled again in one bracket after a choice",
       [](TkvGridView& g) {
         for (const char* t : {"1", "2", "3"}) g.Items()->Add()->SubItems()->Add(t);
         // Three events are expected: one for this choice, and two more while the rows are emptied
         // and the first of the new ones takes over.
         g.SetSelectedIndex(1);
         g.BeginUpdate();
         g.Clear();
         for (const char* t : {"4", "5"}) g.Items()->Add()->SubItems()->Add(t);
         g.EndUpdate();
       },
       0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvGridView grid;
    grid.resize(300, 200);
    grid.Columns()->AddCaption("A");
    grid.show();
    Flush();
    int events = 0;
    // Attached after the first Flush, so an event raised while the empty grid was being shown is
    // not counted.
    grid.OnSelected = [&](TkvGridView*) { ++events; };
    c.Fill(grid);
    Flush();
    // Events posted while the first pass was running may still be waiting; a second pass serves
    // them before the checks.
    Flush();
    EXPECT_EQ(grid.SelectedIndex(), c.Selected);
    EXPECT_EQ(grid.Row() - grid.FixedRows(), grid.SelectedIndex()) << "the row drawn as current";
    EXPECT_EQ(events, c.Events);
  }
  // an empty grid selects nothing
  TkvGridView empty;
  empty.Columns()->AddCaption("A");
  empty.show();
  Flush();
  EXPECT_EQ(empty.Selected(), nullptr);
}

TEST_F(GridViewTest, DeletingTheSelectedRowSelectsANeighbour) {
  Fill({{"1"}, {"2"}, {"3"}});
  Grid->SetSelectedIndex(1);
  // Row "3" moves into the freed index 1 and becomes the selected one at once, before any layout.
  // The next Delete(1) removes the last row, so the selection steps back to index 0.
  Grid->Items()->Delete(1);
  EXPECT_EQ(Grid->Selected()->GetCellText(0), "3");
  Grid->Items()->Delete(1);  // the last row: the one before it
  EXPECT_EQ(Grid->Selected()->GetCellText(0), "1");
  Flush();
  EXPECT_EQ(Grid->Row(), 1);
  Grid->Items()->Delete(0);
  EXPECT_EQ(Grid->Selected(), nullptr);
  // a row freed directly leaves no dangling selection
  TGridItem* row = AddRow({"x"});
  Flush();
  Grid->SetSelected(row);
  // Destroys the item without going through Items()->Delete, so the selection has to be dropped as
  // a result of the item's own destruction.
  delete row;
  EXPECT_EQ(Grid->Selected(), nullptr);
}

TEST_F(GridViewTest, KeysMoveTheCurrentRowAndTheSelectionFollows) {
  QList<QStringList> rows;
  for (int i = 0; i < 100; ++i) rows << QStringList{QString::number(i)};
  Fill(rows);
  Grid->setFocus();
  ClickCell(1, 1);
  const int page = Grid->VisibleRowCount();
  ASSERT_GT(page, 3);
  // The steps build on each other: from row 0 down to 2, up to 1, to the end at 99 and home to 0.
  // PageDown then leaves row 0 by about a page, and PageUp stops exactly at 0 because there is
  // nothing above it.
  struct Case {
    Qt::Key Key;
    int Selected;  // -1: one page below the previous row
  } cases[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_End, 99},
               {Qt::Key_Home, 0}, {Qt::Key_PageDown, -1}, {Qt::Key_PageUp, 0}};
  int previous = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Key));
    QTest::keyClick(Grid.get(), c.Key);
    const int expected = c.Selected >= 0 ? c.Selected : previous + page - 1;
    if (c.Selected >= 0) {
      EXPECT_EQ(Grid->SelectedIndex(), expected);
    } else {
      // a page further, whatever the style takes a page to be
      EXPECT_GE(Grid->SelectedIndex(), previous + page - 2);
      EXPECT_LE(Grid->SelectedIndex(), previous + page + 1);
    }
    EXPECT_EQ(Grid->Row(), Grid->SelectedIndex() + 1);
    previous = Grid->SelectedIndex();
  }
  // the selected row is scrolled into view
  Grid->SetSelectedIndex(90);
  // Item 90 is grid row 91. The two checks together put it between the top row and the last
  // visible one.
  EXPECT_LE(Grid->TopRow(), 91);
  EXPECT_GT(Grid->TopRow() + Grid->VisibleRowCount(), 91);
}

TEST_F(GridViewTest, HeaderImageClickTogglesTheCheckInsteadOfSorting) {
  TkvImageList images("test", 16, 16);
  QPixmap off(16, 16), on(16, 16);
  off.fill(Qt::red);
  on.fill(Qt::green);
  images.Add(off);
  images.Add(on);
  Grid->SetColumnImages(&images);
  // The two indexes refer to the order in which the images were added: 0 is red for unchecked and
  // 1 is green for checked. GetImageIndex follows the check state between them.
  Grid->SetColumnImageIndexNonChecked(0);
  Grid->SetColumnImageIndexChecked(1);
  Fill({{"b"}, {"a"}}, {"Check"});
  TGridColumn* column = Grid->Columns()->GetItem(0);
  column->SetImageClickAction(ciaChangeChacked);
  Flush();
  // The automatic width must hold the image and its spacing as well as the caption and the usual
  // 10 pixels.
  EXPECT_GE(column->Width(), TextWidth("Check") + 16 + TkvGridView::ImageSpacing + 10);
  const QRect header = Grid->CellRect(1, 0).translated(-Grid->horizontalHeader()->geometry().topLeft());
  // Adding 8, half the image's width of 16, aims at the middle of the image; the same click
  // further right would sort the column instead.
  const QPoint onImage(header.left() + TkvGridView::ImageSpacing + 8, header.center().y());
  QTest::mouseClick(Grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, onImage);
  EXPECT_TRUE(column->Checked());
  EXPECT_EQ(column->GetImageIndex(), 1);
  EXPECT_FALSE(column->Sorted());
  QTest::mouseClick(Grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, onImage);
  EXPECT_FALSE(column->Checked());
  EXPECT_EQ(column->GetImageIndex(), 0);
  // beside the image the click sorts
  QTest::mouseClick(Grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(header.right() - 3, header.center().y()));
  EXPECT_TRUE(column->Sorted());
  EXPECT_EQ(ShownColumn(0), QStringList({"a", "b"}));
}

TEST_F(GridViewTest, CellEditingWritesTheSelectedRow) {
  Fill({{"a1", "b1"}, {"a2"}});
  // Both changes are needed: goEditing permits the editor, and goRowSelect would keep it shut, as
  // the end of this test shows.
  Grid->SetOptions((Grid->Options() | goEditing) & ~goRowSelect);
  QStringList edits;
  Grid->OnSetEditText = [&](TkvGridView*, int col, int row, const QString& value) {
    // Column and row arrive as grid positions, so the first data row and the second data column
    // are logged as "2,1".
    edits << QString("%1,%2=%3").arg(col).arg(row).arg(value);
  };
  Grid->setFocus();
  ClickCell(2, 1);
  QTest::keyClick(Grid.get(), Qt::Key_F2);
  auto* editor = Grid->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "b1");
  // The editor opens with the current text, so the selection makes the typed "new" replace "b1"
  // instead of being added to it.
  editor->selectAll();
  QTest::keyClicks(editor, "new");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the editor commits by a queued call
  // processEvents may leave deferred deletions pending, so they are sent explicitly. Otherwise the
  // closed editor could still be a child of the viewport and be found by the next findChild in
  // place of the new one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Grid->Items()->GetItem(0)->GetCellText(1), "new");
  // a row without a text for the cell gets one
  ClickCell(2, 2);
  QTest::keyClick(Grid.get(), Qt::Key_F2);
  editor = Grid->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "b2");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the editor commits by a queued call
  EXPECT_EQ(Grid->Items()->GetItem(1)->GetCellText(1), "b2");
  EXPECT_EQ(edits, QStringList({"2,1=new", "2,2=b2"}));
  // with whole-row selection the grid does not edit
  Grid->SetOptions(Grid->Options() | goRowSelect);
  EXPECT_EQ(Grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// ---------------------------------------------------------------------------------
// Search

TEST_F(GridViewTest, FindTextMatchesLowerCasedCellsAndWalksWithItsState) {
  Fill({{"Alpha", "BETA", "x"}, {"gamma", "beta max", "Beta"}, {"none", "", ""}});
  EXPECT_EQ(Grid->FindText("BETA", false, 0, -1, nullptr), nullptr);  // the cell is lower-cased, the text is not
  // Spaces around the searched text are trimmed before comparing. The caller has to pass it in
  // lower case, as the previous line shows.
  EXPECT_EQ(Grid->FindText("  beta ", false, 0, -1, nullptr), Grid->Items()->GetItem(0));

  // The position and state expected after one call. State is 0 for a hit, 2 when the walk has run
  // past the end and 1 when it has run past the beginning.
  struct Step {
    int Row, Column, State;
  };
  const Step forward[] = {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {3, 0, 2}};
  // Carries the position from call to call. The forward walk goes through BETA at (0, 1), then
  // "beta max" and "Beta" in row 1, and ends at row 3, one past the last item.
  TGridSearchState state;
  for (const Step& s : forward) {
    const TGridItem* found = Grid->FindText("beta", true, 0, -1, &state);
    EXPECT_EQ(state.Row, s.Row);
    EXPECT_EQ(state.Column, s.Column);
    EXPECT_EQ(state.State, s.State);
    EXPECT_EQ(found != nullptr, s.State == 0);
  }
  // Continues with the state left by the forward walk, so it starts beyond the end and meets the
  // same three hits in reverse. It stops at row -1 in the last column.
  const Step backward[] = {{1, 2, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 2, 1}};
  for (const Step& s : backward) {
    Grid->FindText("beta", true, 1, -1, &state);
    EXPECT_EQ(state.Row, s.Row);
    EXPECT_EQ(state.Column, s.Column);
    EXPECT_EQ(state.State, s.State);
  }
  // a match in the very first cell does not hold the walk there
  state = TGridSearchState{};
  EXPECT_EQ(Grid->FindText("alpha", false, 0, -1, &state), Grid->Items()->GetItem(0));
  EXPECT_EQ(state.State, 0);
  EXPECT_EQ(Grid->FindText("alpha", false, 0, -1, &state), nullptr);
  EXPECT_EQ(state.State, 2);
  // backward without a state starts from the end
  EXPECT_EQ(Grid->FindText("a", false, 1, -1, nullptr), Grid->Items()->GetItem(1));

  // the hit is selected and marked from its position for the text's length
  Grid->FindText("max", true, 0, -1, nullptr);
  EXPECT_EQ(Grid->SelectedIndex(), 1);
  EXPECT_EQ(Grid->Highlight()->Item(), Grid->Items()->GetItem(1));
  EXPECT_EQ(Grid->Highlight()->Column(), Grid->Columns()->GetItem(1));
  // Start counts characters from 1: in "beta max" the "m" is the sixth character.
  EXPECT_EQ(Grid->Highlight()->Start(), 6);
  EXPECT_EQ(Grid->Highlight()->Length(), 3);
  // a new search clears the mark; so does removing the row
  Grid->FindText("zzz", true, 0, -1, nullptr);
  EXPECT_EQ(Grid->Highlight()->Item(), nullptr);
  Grid->FindText("max", true, 0, -1, nullptr);
  // The mark refers to an item, so it must be dropped together with the row it points to.
  Grid->Items()->Delete(1);
  EXPECT_EQ(Grid->Highlight()->Item(), nullptr);
}

TEST_F(GridViewTest, FoundTextIsPaintedYellowOrBlueOnAYellowCell) {
  Fill({{"xxxx found here"}, {"other row"}, {"and found again"}}, {"Text column with room"});
  Grid->setFocus();
  Grid->FindText("found", true, 0, -1, nullptr);
  ClickCell(1, 2);  // the current row elsewhere, so the found cell keeps its own colour
  Grid->Highlight()->SetHighlight(Grid->Items()->GetItem(0), nullptr, 5, 6);
  const QFontMetrics fm(Grid->font());
  // Samples the cell's background halfway along the word "found". The point lies just 2 pixels
  // below the top of the cell, to stay clear of the letters. Cell rectangles are in logical pixels
  // and the image in physical ones, hence the factor devicePixelRatio.
  auto markedPixel = [&](int row) {
    QCoreApplication::processEvents();
    const QImage image = Grid->grab().toImage();
    const QRect cell = Grid->CellRect(1, row);
    const int x = cell.left() + 2 + fm.horizontalAdvance("xxxx ") + fm.horizontalAdvance("found") / 2;
    return image.pixelColor(x * image.devicePixelRatio(), (cell.top() + 2) * image.devicePixelRatio());
  };
  EXPECT_EQ(markedPixel(1), Grid->Highlight()->Color);
  // Paints the cells in yellow, where a yellow mark could not be seen, so the highlight has to
  // change to its alternative colour.
  Grid->OnGetCellBrushColor = [](TkvGridView*, TGridDrawState, TGridColumn*, TGridItem*, TGridColors& colors) {
    colors.BrushColor = QColor(255, 255, 0);
  };
  Grid->viewport()->update();
  EXPECT_EQ(markedPixel(1), Grid->Highlight()->ColorAlt);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Grid.get()), QStringLiteral("gridview_highlight")));
}

// The style's header background must not hide the captions drawn over it.
TEST_F(GridViewTest, HeaderCellsShowTheirCaptionsAndTheCornerItsNumberSign) {
  Fill({{"a", "b", "c"}}, {"Caption wide enough", "B", "C"});
  // Counts pixels darker than grey level 100 within the rectangle, edges included. A header
  // painted over its caption would leave next to none.
  auto darkPixels = [](const QImage& image, const QRect& r) {
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        dark += qGray(image.pixel(x, y)) < 100;
    return dark;
  };
  QCoreApplication::processEvents();
  const QImage image = Grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = image.devicePixelRatio();
  auto scaled = [&](const QRect& r) {
    // Converts to physical pixels and then cuts 2 pixels off each side, so that the cell's border
    // lines are not counted as text.
    return QRect(QPoint(r.left() * ratio, r.top() * ratio), QPoint(r.right() * ratio, r.bottom() * ratio)).adjusted(2, 2, -2, -2);
  };
  EXPECT_GT(darkPixels(image, scaled(Grid->CellRect(1, 0))), 10) << "caption of the first column";
  EXPECT_GT(darkPixels(image, scaled(Grid->CellRect(0, 0))), 3) << "the corner's number sign";
}

TEST_F(GridViewTest, ChangingTheRowClassFreesTheRows) {
  // A row class needs a constructor taking the collection, so that the grid can create its rows by
  // itself when Add is called.
  struct MyItem : TGridItem {
    explicit MyItem(TCollection* c) : TGridItem(c) {}
    int Extra = 7;
  };
  Fill({{"a"}, {"b"}});
  Grid->SetSelectedIndex(0);
  // Rows of the old class cannot be kept, so they are freed at once and the selection goes with
  // them. RowCount falls back to 2, the header and the empty row, without a Flush.
  Grid->SetItemClass(GridItemClassOf<MyItem>());
  EXPECT_EQ(Grid->Items()->Count(), 0);
  EXPECT_EQ(Grid->Selected(), nullptr);
  EXPECT_EQ(Grid->RowCount(), 2);
  auto* item = dynamic_cast<MyItem*>(Grid->Items()->Add());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Grid(), Grid.get());
  // A new item has null data, so searching for null finds it. The search compares addresses, which
  // is why a local int can serve as the data below.
  EXPECT_EQ(Grid->Items()->FindByData(nullptr), item);
  int data = 0;
  item->SetData(&data);
  EXPECT_EQ(Grid->Items()->FindByData(&data), item);
}

}  // namespace gridview_test
