// The search strip under the older tables: typing, next and previous over a string grid
// with its wrap questions, the area list's names, and the same strip over a grid view.

#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/gui/u_j_cols.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace sg_search_test {

// Answers the strip's questions from a queue (OK when it runs dry) and records them.
class Questions {
public:
  // The lambda holds this object's address, so a Questions must stay where it was built while it
  // is installed. Installing returns the previous answerer, which is kept for the destructor to
  // put back.
  Questions() {
    FOld = SetKvMessageAnswerer([this](TkvMessageKind kind, const QString& text, const QString& caption,
                                       QMessageBox::StandardButtons buttons) {
      // The expectations cover each box raised while this answerer is installed: a notice, a
      // foreign caption or another set of buttons fails the test, though the call still gets an
      // answer.
      EXPECT_EQ(kind, TkvMessageKind::Question);
      EXPECT_EQ(caption, KvApplicationTitle());
      EXPECT_EQ(buttons, QMessageBox::Ok | QMessageBox::Cancel);
      Asked << text;
      // The queue is read before it is popped, and both steps test for empty because front and
      // pop_front on an empty deque are undefined. With Answers = {false} the first question gets
      // Cancel and any later one gets OK.
      const bool ok = Answers.empty() || Answers.front();
      if (!Answers.empty()) Answers.pop_front();
      return static_cast<int>(ok ? QMessageBox::Ok : QMessageBox::Cancel);
    });
  }
  // Putting the old answerer back ends the recording with the scope, so a test can open a fresh
  // Questions in each pass of a loop.
  ~Questions() { SetKvMessageAnswerer(FOld); }
  QStringList Asked;
  std::deque<bool> Answers;

private:
  TkvMessageAnswerer FOld;
};

// A hit in grid coordinates, fixed rows and columns included, with pos counted from 1 inside the
// cell text. No hit is -1 in all three fields.
struct Hit {
  int row;
  int col;
  int pos;
};

// Rows 1–5 of columns 1–3 hold the data; column 0 and row 0 are fixed.
const char* const Data[5][3] = {
    {"Стена", "бетон", "кирпич"},     {"Окно", "стекло", "рама"},    {"Дверь", "Бетон бетон", "дерево"},
    {"Пол", "плитка", "бетон"},       {"Потолок", "гипс", "краска"},
};

// Fixture with the strip bound to a 4 by 6 string grid without a column layout. The window is the
// Qt parent of both widgets, so the raw pointers stay valid until the unique_ptr deletes it.
class SgSearch : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    grid = new TStringGrid(window.get());
    grid->SetColCount(4);
    grid->SetRowCount(6);
    grid->SetFixedCols(1);
    grid->SetFixedRows(1);
    for (int c = 1; c < 4; ++c) grid->SetCells(c, 0, QStringLiteral("Кол %1").arg(c));
    // Data counts from 0 while the grid's data cells start at 1, hence the two subtractions:
    // Data[2][1], "Бетон бетон", lands in column 2, row 3.
    for (int r = 1; r < 6; ++r) {
      grid->SetCells(0, r, QString::number(r));
      for (int c = 1; c < 4; ++c) grid->SetCells(c, r, QString::fromUtf8(Data[r - 1][c - 1]));
    }
    layout->addWidget(grid);
    panel = new Tj_fr_sg_search_(window.get());
    layout->addWidget(panel);
    panel->OnFound = [this](QObject* sender) {
      EXPECT_EQ(sender, panel);
      ++found;
    };
    // No layout and column -1: the area list takes the header cells as they are and stays on the
    // whole table. Headers and data must be filled in before this call, because binding reads the
    // header row.
    panel->bind(grid, nullptr, -1);
    window->resize(600, 300);
    window->show();
  }

  // The search is started by the edit's change signal. QLineEdit sends none when the text stays
  // the same, so typing the same word twice searches once.
  void type(const QString& text) { panel->edit->setText(text); }
  void choose_area(int entry) {
    // Setting the index from code does not send activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand to imitate one.
    panel->cb_cols->setCurrentIndex(entry);
    Q_EMIT panel->cb_cols->activated(entry);
  }
  Hit hit() const { return {panel->found_row, panel->found_col, panel->found_pos}; }

  std::unique_ptr<QWidget> window;
  TStringGrid* grid = nullptr;
  Tj_fr_sg_search_* panel = nullptr;
  int found = 0;
};

// Compares field by field, so a failure names the coordinate that is off.
void ExpectHit(const Hit& actual, const Hit& expected) {
  EXPECT_EQ(actual.row, expected.row);
  EXPECT_EQ(actual.col, expected.col);
  EXPECT_EQ(actual.pos, expected.pos);
}

TEST(SgSearchPanel, StartsUnboundWithTheWholeTableOnlyAndItsHints) {
  Tj_fr_sg_search_ panel;
  EXPECT_EQ(panel.height(), 25);
  EXPECT_EQ(panel.grid, nullptr);
  EXPECT_EQ(panel.search_col, -1);
  EXPECT_EQ(panel.fixed_cols, 0);
  EXPECT_EQ(panel.fixed_rows, 0);
  EXPECT_EQ(panel.found_row, -1);
  EXPECT_EQ(panel.view_pos.Row, -1);
  EXPECT_EQ(panel.view_pos.Column, -1);
  // State 1 is the view walk's start at the top; the view tests below use 2 for the far end.
  EXPECT_EQ(panel.view_pos.State, 1);
  ASSERT_EQ(panel.cb_cols->count(), 1);
  EXPECT_EQ(panel.cb_cols->currentText(), QStringLiteral("<вся таблица>"));
  EXPECT_EQ(panel.cb_cols->maxVisibleItems(), 20);
  EXPECT_EQ(panel.edit->maxLength(), 1000);
  EXPECT_EQ(panel.Label1->text(), QStringLiteral("Найти: "));
  EXPECT_EQ(panel.l_where->text(), QStringLiteral("Область: "));
  const std::pair<QWidget*, const char*> hints[] = {
      {panel.Panel1, "Панель поиска"},    {panel.sb_close, "Закрыть"},      {panel.edit, "Строка для поиска"},
      {panel.sb_down, "Искать далее"},    {panel.sb_up, "Искать назад"},    {panel.cb_cols, "Область для поиска"},
  };
  for (const auto& [w, hint] : hints) EXPECT_EQ(w->toolTip(), QString::fromUtf8(hint)) << w->objectName().toStdString();
  // Searching with nothing bound does nothing.
  panel.edit->setText(QStringLiteral("x"));
  panel.sb_down->click();
  panel.sb_up->click();
  EXPECT_EQ(panel.found_row, -1);
}

TEST(SgSearchPanel, AreaListStretchesToTheRightEdgeUpTo400) {
  Tj_fr_sg_search_ panel;
  // A hidden widget gets its resize event only once it is shown, so the panel has to be visible
  // before its width is changed.
  panel.show();
  panel.resize(panel.cb_cols->x() + 200, panel.height());
  // QRect::right() is one less than left plus width, so right() + 1 is the true edge, and the list
  // stops one pixel short of the panel's. With 200 pixels to the right of the list's left side the
  // limit of 400 is not reached; with 1000 it is.
  EXPECT_EQ(panel.cb_cols->geometry().right() + 1, panel.Panel1->width() - 1);
  panel.resize(panel.cb_cols->x() + 1000, panel.height());
  EXPECT_EQ(panel.cb_cols->width(), 400);
}

TEST_F(SgSearch, TypingFindsTheFirstCellCaseBlindAndCountsFromOne) {
  // "Стена" does not hold the text, so the walk goes on to column 2, where "бетон" has "тон" from
  // its third letter: row 1, column 2, position 3.
  type(QStringLiteral("ТОН"));
  ExpectHit(hit(), {1, 2, 3});
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(panel->search_text(), QStringLiteral("тон"));
  // Blanks only: no hit and no notice.
  type(QStringLiteral("   "));
  ExpectHit(hit(), {-1, -1, -1});
  EXPECT_EQ(found, 1);
  // A miss clears the hit just as blanks do, and OnFound stays silent, so the count remains at the
  // one real hit.
  type(QStringLiteral("нет такого"));
  ExpectHit(hit(), {-1, -1, -1});
  EXPECT_EQ(found, 1);
}

TEST_F(SgSearch, NextStepsCellByCellAndOffersToStartOver) {
  Questions q;
  // Outer blanks and case are dropped before comparing, so this looks for "бетон". The hits in
  // walking order are row 1 column 2, row 3 column 2 and row 4 column 3.
  type(QStringLiteral("  БЕТОН "));
  ExpectHit(hit(), {1, 2, 1});
  panel->sb_down->click();
  ExpectHit(hit(), {3, 2, 1});  // the cell holds it twice: one hit
  panel->sb_down->click();
  ExpectHit(hit(), {4, 3, 1});
  EXPECT_TRUE(q.Asked.isEmpty());
  panel->sb_down->click();
  EXPECT_EQ(q.Asked, QStringList{QStringLiteral("Продолжить поиск с начала?")});
  ExpectHit(hit(), {1, 2, 1});
  EXPECT_EQ(grid->Row(), 1);
  // One notice from typing and three from Next, the wrapped search among them. Over a grid view
  // the wrapped search sends none.
  EXPECT_EQ(found, 4);
  EXPECT_EQ(panel->backward, 0);
}

TEST_F(SgSearch, CancelAtEitherEndKeepsTheLastHitAndNotifiesAgain) {
  struct Case {
    bool down;
    int start_row;
    Hit last;
    const char* question;
  };
  const Case cases[] = {
      {true, 4, {4, 3, 1}, "Продолжить поиск с начала?"},
      {false, 1, {1, 2, 1}, "Продолжить поиск с конца?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    // The edit is emptied first because both cases type the same word, and the second would
    // otherwise raise no change and start no search.
    type(QString());
    type(QStringLiteral("бетон"));
    // Walk to the wanted hit: the last one from the top for Next.
    while (panel->found_row != c.start_row) panel->sb_down->click();
    // For Next the loop has walked rows 1, 3 and 4. For Previous the typed search already stands
    // on row 1 and the loop does not run.
    ExpectHit(hit(), c.last);
    // Set up after the walk, so that Asked holds just the question raised by the click under test.
    Questions q;
    q.Answers = {false};
    // The grid already stands on this row, as it follows the hit. A move to another row would drop
    // the hit and change where the search starts.
    grid->SetRow(c.start_row);
    // Zeroed so that the count of 1 below is the notice sent again after Cancel, not one from the
    // walk.
    found = 0;
    (c.down ? panel->sb_down : panel->sb_up)->click();
    EXPECT_EQ(q.Asked, QStringList{QString::fromUtf8(c.question)});
    ExpectHit(hit(), c.last);
    EXPECT_EQ(grid->Row(), c.last.row);
    EXPECT_EQ(found, 1);
  }
}

TEST_F(SgSearch, WrapQuestionIsAskedOnceAndAnOnlyHitFindsItselfAgain) {
  Questions q;
  type(QStringLiteral("гипс"));
  ExpectHit(hit(), {5, 2, 1});
  // No cell before row 5 holds the word, so the strip asks, starts again from the end and comes
  // back to the same cell.
  panel->sb_up->click();
  EXPECT_EQ(q.Asked, QStringList{QStringLiteral("Продолжить поиск с конца?")});
  ExpectHit(hit(), {5, 2, 1});
  EXPECT_EQ(panel->backward, 1);
  // Nothing anywhere: one question, then the hit is gone.
  q.Asked.clear();
  // With the signals blocked the new text starts no search of its own, so the click below is the
  // first to look for it.
  panel->edit->blockSignals(true);
  panel->edit->setText(QStringLiteral("мрамор"));
  panel->edit->blockSignals(false);
  grid->SetRow(3);
  panel->sb_down->click();
  // The walk down from row 3 fails and asks; after OK the second walk fails too and must end
  // without asking again, or the strip would go round forever.
  EXPECT_EQ(q.Asked.size(), 1);
  ExpectHit(hit(), {-1, -1, -1});
}

TEST_F(SgSearch, PreviousWithoutAHitLooksOnlyAtTheFirstColumnOfTheCurrentRow) {
  type(QStringLiteral("о"));
  // "Стена" has no "о", and in "бетон" it is the fourth letter.
  ExpectHit(hit(), {1, 2, 4});
  // Moving the selection drops the hit; row 3 has "о" only right of its first column.
  grid->SetRow(3);
  panel->sb_up->click();
  ExpectHit(hit(), {2, 2, 6});  // row 2 right to left: "стекло" before "Окно"
  panel->sb_up->click();
  // "Окно" matches at its capital first letter, not at the small "о" in fourth place: also when
  // going backwards, the position is the first one in the cell.
  ExpectHit(hit(), {2, 1, 1});
  // A row whose first column matches is found there.
  grid->SetRow(5);
  panel->sb_up->click();
  ExpectHit(hit(), {5, 1, 2});
}

TEST_F(SgSearch, ChangingTheAreaSearchesThatColumnFromTheTop) {
  type(QStringLiteral("бетон"));
  ExpectHit(hit(), {1, 2, 1});
  // The whole table plus the three data columns, so here the entry number equals the grid column.
  ASSERT_EQ(panel->cb_cols->count(), 4);
  choose_area(3);
  EXPECT_EQ(panel->search_col, 3);
  // Column 3 reads "кирпич", "рама", "дерево", "бетон", which puts the hit in row 4.
  ExpectHit(hit(), {4, 3, 1});
  EXPECT_EQ(grid->Row(), 4);
  // One column: Next stays in it.
  {
    Questions q;
    // Cancel keeps the hit. An OK would wrap inside the column to the same cell and hide whether
    // Next had left it.
    q.Answers = {false};
    panel->sb_down->click();
    EXPECT_EQ(q.Asked.size(), 1);
    ExpectHit(hit(), {4, 3, 1});
  }
  choose_area(0);
  // A search column below the fixed count stands for the whole table. The hit goes back to row 1
  // although the grid stood on row 4, so a change of area does not search on from the current row.
  EXPECT_LT(panel->search_col, panel->fixed_cols);
  ExpectHit(hit(), {1, 2, 1});
}

TEST_F(SgSearch, CloseClearsTheHitAndGivesTheGridTheFocus) {
  window->activateWindow();
  // A widget has the focus only in an active window, so the check at the end needs the window
  // active first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  type(QStringLiteral("рама"));
  ExpectHit(hit(), {2, 3, 1});
  panel->sb_close->click();
  EXPECT_TRUE(panel->isHidden());
  ExpectHit(hit(), {-1, -1, -1});
  EXPECT_TRUE(grid->hasFocus());
}

TEST_F(SgSearch, BeforeSearchMayTakeTheSearchOver) {
  class Own : public Tj_fr_sg_search_ {
  public:
    using Tj_fr_sg_search_::Tj_fr_sg_search_;
    // The hook runs before each search; setting handled stops the built-in one. The second
    // argument tells a button press (true) from typing (false).
    void before_search(bool& handled, bool buttons) override {
      flags << buttons;
      handled = take;
    }
    QList<bool> flags;
    bool take = true;
  };
  Own own;
  own.bind(grid, nullptr, -1);
  own.edit->setText(QStringLiteral("бетон"));
  own.sb_down->click();
  own.sb_up->click();
  EXPECT_EQ(own.flags, (QList<bool>{false, true, true}));
  // All three searches were taken over, so the strip never looked in the grid, though row 1 would
  // have matched.
  EXPECT_EQ(own.found_row, -1);
  own.take = false;
  // Called directly, as the text is unchanged and would start nothing. With the hook now
  // declining, the built-in search runs and finds row 1.
  own.cb_colsChange();
  EXPECT_EQ(own.found_row, 1);
}

// --- the area list ---------------------------------------------------------------

class SgSearchNames : public SgSearch {
protected:
  // Adds a layout of four columns with header lines. A grid header cell holding a number refers to
  // one of them, counted from 0: "1" stands for the lines "Тепло-" and "ёмкость".
  void SetUp() override {
    SgSearch::SetUp();
    layout = new Tcols(grid->Canvas());
    const QStringList lines[] = {
        {QStringLiteral("Материал")},
        {QStringLiteral("Тепло-"), QStringLiteral("ёмкость")},
        {QStringLiteral("Масса,"), QStringLiteral("кг")},
        {QStringLiteral("-"), QStringLiteral("знак ")},
    };
    layout->set_col_count(4);
    for (int i = 0; i < 4; ++i) {
      layout->set_line_count(i, static_cast<int>(lines[i].size()));
      for (int j = 0; j < lines[i].size(); ++j) layout->cols[i].lines[j].text = lines[i][j];
    }
  }
  // The layout was built on the grid's canvas. TearDown runs before the fixture's members are
  // destroyed, so it goes while the grid still exists.
  void TearDown() override { delete layout; }

  QStringList names() const {
    QStringList out;
    for (int i = 0; i < panel->cb_cols->count(); ++i) out << panel->cb_cols->itemText(i);
    return out;
  }
  // The list is built during binding, so changed headers count only after the next bind.
  void headers(const QStringList& cells) {
    for (int c = 1; c < 4; ++c) grid->SetCells(c, 0, cells[c - 1]);
  }

  Tcols* layout = nullptr;
};

TEST_F(SgSearchNames, HeaderLinesAreJoinedByTheHyphenRule) {
  struct Case {
    QStringList cells;
    bool with_layout;
    QStringList expected;
  };
  // A hyphen at the end of a line is dropped and the parts are joined directly; other lines are
  // joined with a blank, and a line that is just "-" keeps it. " 2 шт" still leads to layout
  // column 2, and an empty cell is named by its column number. Without a layout the cells are
  // taken untouched, blanks included.
  const Case cases[] = {
      {{"1", "2", "3"}, true, {"Теплоёмкость", "Масса, кг", "- знак"}},
      {{"0", "", " 2 шт"}, true, {"Материал", "2-я колонка", "Масса, кг"}},
      {{"", " x ", "2"}, false, {"", " x ", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells.join(QLatin1Char('|')).toStdString());
    headers(c.cells);
    panel->bind(grid, c.with_layout ? layout : nullptr, -1);
    EXPECT_EQ(names(), QStringList{QStringLiteral("<вся таблица>")} + c.expected);
    EXPECT_EQ(panel->cb_cols->currentIndex(), 0);
  }
}

TEST_F(SgSearchNames, MendColumnsAfterAHeaderOutsideTheLayoutKeepTheirOwnColumn) {
  // The layout has columns 0 to 3, so "9" matches none and grid column 2 gets no entry. From there
  // on entry number and grid column differ: entry 2 is column 3.
  headers({QStringLiteral("0"), QStringLiteral("9"), QStringLiteral("2")});
  // A decoy: if the entry number were used as the column, the search would stop here in row 2
  // instead of row 4 of column 3.
  grid->SetCells(2, 2, QStringLiteral("кг"));  // column 2: left out of the list
  grid->SetCells(3, 4, QStringLiteral("кг"));
  panel->bind(grid, layout, 3);
  EXPECT_EQ(names(), (QStringList{QStringLiteral("<вся таблица>"), QStringLiteral("Материал"), QStringLiteral("Масса, кг")}));
  EXPECT_EQ(panel->cb_cols->currentIndex(), 2);  // bound to grid column 3
  type(QStringLiteral("кг"));
  EXPECT_EQ(panel->search_col, 3);
  ExpectHit(hit(), {4, 3, 1});
  Questions q;
  panel->sb_up->click();
  EXPECT_EQ(q.Asked.size(), 1);
  EXPECT_EQ(panel->search_col, 3);
  ExpectHit(hit(), {4, 3, 1});
}

TEST_F(SgSearchNames, BindingClearsTextAndHitAndTakesTheFixedCounts) {
  type(QStringLiteral("бетон"));
  ASSERT_EQ(panel->found_row, 1);
  // With two fixed columns the list starts at grid column 2, so "Материал" from column 1 is
  // missing and column 2 becomes entry 1.
  grid->SetFixedCols(2);
  headers({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
  panel->bind(grid, layout, 2);
  EXPECT_EQ(panel->fixed_cols, 2);
  EXPECT_EQ(panel->fixed_rows, 1);
  EXPECT_TRUE(panel->edit->text().isEmpty());
  EXPECT_EQ(panel->found_row, -1);
  EXPECT_EQ(names(), (QStringList{QStringLiteral("<вся таблица>"), QStringLiteral("Теплоёмкость"), QStringLiteral("Масса, кг")}));
  EXPECT_EQ(panel->cb_cols->currentIndex(), 1);
}

TEST(SgSearchPanel, ViewColumnNamesFlattenLineBreaks) {
  Tj_fr_sg_search_ panel;
  const std::pair<const char*, const char*> cases[] = {
      {"Имя\r\nфайла", "Имя файла"},
      {"Высота,\nм", "Высота, м"},
      {" \r\n ", "3-я колонка"},
      {"\r\nЗона\r\n", "Зона"},
      {"", "5-я колонка"},
  };
  // Starting at 10 keeps the stored column apart from the list position. The fallback name follows
  // the position: the third caption is blank and becomes "3-я колонка" although its column is 12.
  int column = 10;
  for (const auto& [caption, name] : cases) {
    panel.add_view_column(QString::fromUtf8(caption), column);
    EXPECT_EQ(panel.cb_cols->itemText(panel.cb_cols->count() - 1), QString::fromUtf8(name)) << caption;
    EXPECT_EQ(panel.cb_cols->itemData(panel.cb_cols->count() - 1).toInt(), column);
    ++column;
  }
  panel.cb_cols->setCurrentIndex(3);
  EXPECT_EQ(panel.view_column(), 12);
  panel.cb_cols->setCurrentIndex(0);
  EXPECT_EQ(panel.view_column(), -1);
}

// --- over a grid view ------------------------------------------------------------

class SgSearchView : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    view = new TkvGridView(window.get());
    view->Columns()->AddCaption(QStringLiteral("Имя"));
    view->Columns()->AddCaption(QStringLiteral("Материал\r\nстены"));
    const char* rows[][2] = {{"Стена", "бетон"}, {"Окно", "стекло"}, {"Дверь", "Бетон"}};
    for (const auto& r : rows) {
      TGridItem* item = view->Items()->Add();
      item->SubItems()->Add(QString::fromUtf8(r[0]));
      item->SubItems()->Add(QString::fromUtf8(r[1]));
    }
    layout->addWidget(view);
    panel = new Tj_fr_sg_search_(window.get());
    // Hidden explicitly, so showing the window leaves it hidden and its appearance can come only
    // from bind_view.
    panel->hide();
    layout->addWidget(panel);
    panel->OnFound = [this](QObject*) { ++found; };
    window->resize(500, 300);
    window->show();
    panel->bind_view(view, -1);
  }

  std::unique_ptr<QWidget> window;
  TkvGridView* view = nullptr;
  Tj_fr_sg_search_* panel = nullptr;
  int found = 0;
};

TEST_F(SgSearchView, BindingListsTheCaptionsAndShowsTheStrip) {
  EXPECT_TRUE(panel->isVisible());
  ASSERT_EQ(panel->cb_cols->count(), 3);
  // The line break in the caption becomes a blank, as the list shows one line per entry.
  EXPECT_EQ(panel->cb_cols->itemText(2), QStringLiteral("Материал стены"));
  panel->bind_view(view, 1);
  // View columns count from 0 and the whole table takes entry 0, so column 1 is entry 2.
  EXPECT_EQ(panel->cb_cols->currentIndex(), 2);
  EXPECT_EQ(panel->view_column(), 1);
}

TEST_F(SgSearchView, CapitalsFindSmallLettersAndTheWrapSearchIsNotNotified) {
  Questions q;
  panel->edit->setText(QStringLiteral("БЕТОН"));
  EXPECT_EQ(view->Highlight()->Item(), view->Items()->GetItem(0));
  EXPECT_EQ(view->Highlight()->Start(), 1);
  EXPECT_EQ(view->Highlight()->Length(), 5);
  EXPECT_EQ(found, 1);
  panel->sb_down->click();
  EXPECT_EQ(view->Highlight()->Item(), view->Items()->GetItem(2));
  EXPECT_EQ(found, 2);
  // Item 2 holds the last match, so this press asks and wraps to item 0. Mark and selection move,
  // but the count stays at 2.
  panel->sb_down->click();
  EXPECT_EQ(q.Asked, QStringList{QStringLiteral("Продолжить поиск с начала?")});
  EXPECT_EQ(view->Highlight()->Item(), view->Items()->GetItem(0));
  EXPECT_EQ(view->SelectedIndex(), 0);
  EXPECT_EQ(found, 2);
  // Nothing matches before item 0, so Previous asks as well and wraps to item 2, again without a
  // notice.
  panel->sb_up->click();
  EXPECT_EQ(q.Asked.size(), 2);
  EXPECT_EQ(q.Asked.last(), QStringLiteral("Продолжить поиск с конца?"));
  EXPECT_EQ(view->Highlight()->Item(), view->Items()->GetItem(2));
  EXPECT_EQ(found, 2);
  // Blanks only search nothing and take the mark away.
  panel->edit->setText(QStringLiteral("  "));
  EXPECT_EQ(view->Highlight()->Item(), nullptr);
  EXPECT_EQ(found, 2);
}

TEST_F(SgSearchView, NoQuestionWhenTheWalkStartedAtTheFarEnd) {
  struct Case {
    int state;
    bool down;
    bool asks;
  };
  // A walk that began at its own starting end (1 for Next, 2 for Previous) has already covered
  // everything, so a miss ends it quietly. From the opposite end a rest remains, and the strip
  // asks.
  const Case cases[] = {{1, true, false}, {2, false, false}, {2, true, true}, {1, false, true}};
  for (const Case& c : cases) {
    // The trace shows state and direction as one number: 21 is state 2 with Next, 10 is state 1
    // with Previous.
    SCOPED_TRACE(c.state * 10 + c.down);
    panel->edit->setText(QStringLiteral("мрамор"));
    Questions q;
    // Written after typing, because the typed search moves the position itself. Row and column -1
    // mean that no cell has been reached.
    panel->view_pos = TGridSearchState{-1, -1, c.state};
    (c.down ? panel->sb_down : panel->sb_up)->click();
    EXPECT_EQ(q.Asked.size(), c.asks ? 1 : 0);
    EXPECT_EQ(found, 0);
  }
}

TEST_F(SgSearchView, OneColumnAreaAndCloseRemovesTheMark) {
  panel->cb_cols->setCurrentIndex(1);
  Q_EMIT panel->cb_cols->activated(1);
  panel->edit->setText(QStringLiteral("о"));
  EXPECT_EQ(view->Highlight()->Item(), view->Items()->GetItem(1));  // "Окно", not "бетон"
  EXPECT_EQ(view->Highlight()->Column(), view->Columns()->GetItem(0));
  panel->sb_close->click();
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(view->Highlight()->Item(), nullptr);
}

}  // namespace sg_search_test
