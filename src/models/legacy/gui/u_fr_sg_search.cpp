/*
 * Runs a search strip over either a string grid or a grid view; a view that has items takes
 * precedence over the grid. Typing or choosing an area starts a fresh search from the top, while
 * the arrow buttons step from the present place and may wrap round after a question. Both ways
 * first call before_search, which can take the search over. A grid hit is kept in found_row,
 * found_col and found_pos for the owner to paint, a view's progress in view_pos. The grid, layout
 * and fixed counts must be set before fill_columns builds the area list.
 */
#include "models/legacy/gui/u_fr_sg_search.h"

#include "models/legacy/gui/u_j_cols.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace u_fr_sg_search_impl {

const QString WholeTable = QStringLiteral("<вся таблица>");

QString nth_column(int n) { return QString::number(n) + QStringLiteral("-я колонка"); }

// The leading integer of a header cell, read as the older units read it: blanks, a sign,
// digits; 0 when there are none.
int leading_int(const QString& text) {
  // " -12 abc" gives -12, "+7" gives 7 and "abc" gives 0; what follows the digits is not looked
  // at.
  int i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
  long long n = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    n = n * 10 + (text[i].unicode() - '0');
    if (n > 1000000000) break;  // far outside any layout
  }
  return static_cast<int>(negative ? -n : n);
}

// 1-based position of `text` in the cell, 0 when absent.
int match_at(const TStringGrid* grid, int col, int row, const QString& text) {
  // Only the cell is lowered here, so `text` must already be in small letters, as search_text
  // returns it. "ов" in "Иванов" is at index 4 and gives 5; a miss gives -1 + 1 = 0, which callers
  // test as false.
  return static_cast<int>(grid->Cells(col, row).toLower().indexOf(text)) + 1;
}

bool ask(const QString& question) {
  // Any answer but Ok counts as a refusal.
  return KvMessageBox(TkvMessageKind::Question, question, KvApplicationTitle(), QMessageBox::Ok | QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

QToolButton* flat_button(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icon) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setAutoRaise(true);
  // A click on an arrow then leaves the focus in the edit, so typing can go on.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace u_fr_sg_search_impl

using namespace u_fr_sg_search_impl;

Tj_fr_sg_search_::Tj_fr_sg_search_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_sg_search"));
  setFixedHeight(KvScaled(25, this));
  resize(KvScaled(700, this), height());
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setToolTip(QStringLiteral("Панель поиска"));

  const int top = KvScaled(2, this);
  const int h = KvScaled(21, this);
  const int gap = KvScaled(4, this);
  int x = KvScaled(2, this);
  // Each call moves x on, so the order of the calls is the order on screen. Unscaled, the close
  // button takes 2 to 24 and the next control starts at 28.
  auto place = [&](QWidget* w, int width) {
    w->setGeometry(x, top, width, h);
    x += width + gap;
  };
  auto label = [&](const char* name, const QString& text) {
    auto* l = new QLabel(text, Panel1);
    l->setObjectName(QString::fromLatin1(name));
    place(l, l->fontMetrics().horizontalAdvance(text) + KvScaled(2, this));
    return l;
  };

  sb_close = flat_button(Panel1, "sb_close", QStringLiteral("Закрыть"), QStyle::SP_TitleBarCloseButton);
  place(sb_close, KvScaled(22, this));
  Label1 = label("Label1", QStringLiteral("Найти: "));
  edit = new QLineEdit(Panel1);
  edit->setObjectName(QStringLiteral("edit"));
  edit->setToolTip(QStringLiteral("Строка для поиска"));
  edit->setMaxLength(1000);
  place(edit, KvScaled(200, this));
  sb_down = flat_button(Panel1, "sb_down", QStringLiteral("Искать далее"), QStyle::SP_ArrowDown);
  place(sb_down, KvScaled(22, this));
  sb_up = flat_button(Panel1, "sb_up", QStringLiteral("Искать назад"), QStyle::SP_ArrowUp);
  place(sb_up, KvScaled(22, this));
  x += gap;
  l_where = label("l_where", QStringLiteral("Область: "));
  cb_cols = new QComboBox(Panel1);
  cb_cols->setObjectName(QStringLiteral("cb_cols"));
  cb_cols->setToolTip(QStringLiteral("Область для поиска"));
  cb_cols->setEditable(false);
  cb_cols->setMaxVisibleItems(20);
  place(cb_cols, KvScaled(145, this));

  // The edit reports code-set texts too; the list only the user's choice.
  connect(edit, &QLineEdit::textChanged, this, [this] { editChange(); });
  connect(cb_cols, &QComboBox::activated, this, [this] { cb_colsChange(); });
  connect(sb_close, &QToolButton::clicked, this, [this] { sb_closeClick(); });
  connect(sb_down, &QToolButton::clicked, this, [this] { sb_downClick(); });
  connect(sb_up, &QToolButton::clicked, this, [this] { sb_upClick(); });

  // Needs the edit and the list to exist already; it leaves the whole table as the only area.
  bind(nullptr, nullptr, -1);
  Panel1->setGeometry(rect());
  Panel1Resize();
}

// ---------------------------------------------------------------------------------
// Binding and the area list

void Tj_fr_sg_search_::bind(TStringGrid* grid_, Tcols* cols_, int column) {
  grid = grid_;
  cols = cols_;
  // The counts come before fill_columns, which starts its list at fixed_cols.
  fixed_cols = grid ? grid->FixedCols() : 0;
  fixed_rows = grid ? grid->FixedRows() : 0;
  search_col = column;
  fill_columns();
  // Entries carry their grid column, so a column left out of the list cannot shift
  // the choice onto its neighbour.
  const int entry = search_col >= fixed_cols ? cb_cols->findData(search_col) : 0;
  // findData gives -1 for a column without an entry, and that falls back to the whole table.
  // Setting the index from code does not emit activated, so no search starts.
  cb_cols->setCurrentIndex(std::max(entry, 0));
}

void Tj_fr_sg_search_::fill_columns() {
  cb_cols->clear();
  // This entry must stay first: view_column and selected_grid_col take index 0, or no selection,
  // as the whole table without reading its data.
  cb_cols->addItem(WholeTable, -1);
  cb_cols->setCurrentIndex(0);
  clear_hit();
  {
    // Clearing the text is no search of its own.
    const QSignalBlocker quiet(edit);
    edit->clear();
  }
  if (grid) {
    QString name;
    for (int c = fixed_cols; c < grid->ColCount(); ++c)
      if (column_name(c, name)) cb_cols->addItem(name, c);
    // The repaint removes the mark of the hit just cleared.
    grid->Invalidate();
  }
  cb_cols->setCurrentIndex(0);
}

// With a layout, the top cell of a column holds the number of its layout entry, not its title: "3"
// leads to cols->cols[3], whose lines make up the name. Without a layout the cell text itself is
// the name.
bool Tj_fr_sg_search_::column_name(int c, QString& name) const {
  const QString header = grid->Cells(c, 0);
  if (!cols) {
    name = header;
    return true;
  }
  if (header.isEmpty()) {
    // This is the grid's column number, so the first data column is called 1 when there is one
    // fixed column.
    name = nth_column(c);
    return true;
  }
  const int n = leading_int(header);
  // A number outside the layout gives the column no entry in the list; a text without digits reads
  // as 0 and so takes entry 0.
  if (n < 0 || n >= cols->col_count || n >= static_cast<int>(cols->cols.size())) return false;
  const Tcols::col& layout = cols->cols[n];
  // Bounded by both counts, so a line_count larger than the stored lines reads nothing past them.
  const int lines = std::min(layout.line_count, static_cast<int>(layout.lines.size()));
  name.clear();
  // The lines "Коли-", "чество" and "шт" give "Количество шт"; a line that is just "-" is kept as
  // it is.
  for (int i = 0; i < lines; ++i) {
    const QString& line = layout.lines[i].text;
    // A word broken by a hyphen at the line's end is joined back together.
    if (line.size() > 1 && line.endsWith(QLatin1Char('-')))
      name += line.left(line.size() - 1);
    else
      name += line + QLatin1Char(' ');
  }
  name = name.trimmed();
  return true;
}

// `column` is a place among the shown columns, not a grid column. Entry 0 is the whole table, so
// column 2 selects entry 3, and a place past the list falls back to entry 0.
void Tj_fr_sg_search_::bind_view(TkvGridView* view_, int column) {
  view = view_;
  view_pos = TGridSearchState{-1, -1, 1};
  cb_cols->clear();
  cb_cols->addItem(WholeTable, -1);
  // FindText counts columns among the shown ones, so the list does too.
  if (view)
    for (int i = 0; i < view->Columns()->GetVisibleCount(); ++i)
      add_view_column(view->Columns()->GetVisibleColumn(i)->Caption(), i);
  const int entry = column < 0 ? 0 : column + 1;
  cb_cols->setCurrentIndex(entry < cb_cols->count() ? entry : 0);
  show_search();
}

void Tj_fr_sg_search_::add_view_column(const QString& caption, int column) {
  QString name = caption;
  // The pair goes first; replacing "\n" alone before it would leave a stray "\r" in the name.
  name.replace(QLatin1String("\r\n"), QLatin1String(" "));
  name.replace(QLatin1Char('\n'), QLatin1Char(' '));
  name = name.trimmed();
  // The whole-table entry is already counted, so the first column gets number 1 and the third, at
  // a count of 3, number 3.
  if (name.isEmpty()) name = nth_column(cb_cols->count());
  cb_cols->addItem(name, column);
}

int Tj_fr_sg_search_::view_column() const {
  if (cb_cols->currentIndex() <= 0) return -1;
  return cb_cols->currentData().toInt();
}

// The whole table is reported as fixed_cols - 1, which callers recognise by comparing with
// fixed_cols; -1 would serve only while there are no fixed columns to tell apart.
int Tj_fr_sg_search_::selected_grid_col() const {
  if (cb_cols->currentIndex() <= 0) return fixed_cols - 1;
  return cb_cols->currentData().toInt();
}

void Tj_fr_sg_search_::show_search() {
  show();
  edit->setFocus();
  // With the old text selected, typing replaces it.
  edit->selectAll();
}

void Tj_fr_sg_search_::before_search(bool& handled, bool) { handled = false; }

QString Tj_fr_sg_search_::search_text() const { return edit->text().trimmed().toLower(); }

void Tj_fr_sg_search_::clear_hit() {
  found_row = -1;
  found_col = -1;
  found_pos = -1;
}

void Tj_fr_sg_search_::notify_found() {
  if (OnFound) OnFound(this);
}

// ---------------------------------------------------------------------------------
// Searches

void Tj_fr_sg_search_::editChange() {
  // Set before before_search, so an override can read the direction.
  backward = 0;
  bool handled = false;
  before_search(handled, false);
  if (handled) return;
  // Every change of text or area forgets how far the view was searched and starts over.
  view_pos = TGridSearchState{-1, -1, 1};
  const QString text = search_text();
  if (view && view->Items()->Count() > 0) {
    // An empty text would mark the first cell: it searches nothing instead.
    if (text.isEmpty())
      view->ClearFoundText();
    else if (view->FindText(text, true, 0, view_column(), &view_pos))
      notify_found();
    return;
  }
  clear_hit();
  if (!grid) return;
  if (!text.isEmpty()) {
    search_col = selected_grid_col();
    // With one fixed column and five columns in all, the whole table means columns 1 to 4, while
    // area 3 means column 3 alone.
    const bool whole = search_col < fixed_cols;
    const int first = whole ? fixed_cols : search_col;
    const int last = whole ? grid->ColCount() - 1 : search_col;
    // Goes row by row, so the topmost match wins and, within its row, the leftmost. The break
    // leaves only the inner loop; found_row in the condition ends the outer one.
    for (int r = fixed_rows; r < grid->RowCount() && found_row < 0; ++r)
      for (int c = first; c <= last; ++c)
        if (const int pos = match_at(grid, c, r, text)) {
          found_row = r;
          found_col = c;
          found_pos = pos;
          break;
        }
  }
  if (found_row >= 0) grid->SetRow(found_row);
  grid->Invalidate();
  // Comes last, so the listener finds the cursor already on the hit's row.
  if (found_row >= 0) notify_found();
}

void Tj_fr_sg_search_::cb_colsChange() { editChange(); }

void Tj_fr_sg_search_::sb_downClick() { button_search(1); }

void Tj_fr_sg_search_::sb_upClick() { button_search(-1); }

void Tj_fr_sg_search_::button_search(int step) {
  backward = step < 0 ? 1 : 0;
  bool handled = false;
  before_search(handled, true);
  if (handled) return;
  const QString text = search_text();
  // An empty text would match at position 1 in every cell, so it must not reach the stepping code.
  if (text.isEmpty()) return;
  if (view && view->Items()->Count() > 0)
    step_view(text, step);
  else if (grid)
    step_grid(text, step);
}

void Tj_fr_sg_search_::step_view(const QString& text, int step) {
  const int direction = step > 0 ? 0 : 1;
  // Started from the end the walk came to, a miss means there is nothing at all.
  const int far_end = step > 0 ? 1 : 2;
  // Read before FindText, which receives view_pos by address and may change it.
  const bool from_far_end = view_pos.State == far_end;
  if (view->FindText(text, true, direction, view_column(), &view_pos)) {
    notify_found();
    return;
  }
  if (from_far_end)
    return;
  if (!ask(step > 0 ? QStringLiteral("Продолжить поиск с начала?") : QStringLiteral("Продолжить поиск с конца?")))
    return;
  view_pos = TGridSearchState{-1, -1, far_end};
  view->FindText(text, true, direction, view_column(), &view_pos);
}

// Walks from the current place to the table's end, then, if the user agrees, once more from the
// opposite end. A hit found on the second pass may be the one the walk started from.
void Tj_fr_sg_search_::step_grid(const QString& text, int step) {
  const bool whole = selected_grid_col() < fixed_cols;
  search_col = whole ? fixed_cols : selected_grid_col();
  const int last_col = grid->ColCount() - 1;
  const int last_row = grid->RowCount() - 1;
  // When the cursor has left the hit's row, the old hit no longer counts and the walk starts from
  // the cursor's row.
  if (grid->Row() != found_row) clear_hit();
  // The first match met is the current hit itself, when there is one.
  bool skip = found_row >= 0;
  // Next runs to the row's last column (the whole table) or the chosen one; Previous back to search_col.
  const int end_col = step > 0 && whole ? last_col : search_col;
  const int row_start_col = whole ? (step > 0 ? fixed_cols : last_col) : search_col;
  int col = found_row >= 0 ? found_col : search_col;
  int row = grid->Row();
  for (int pass = 0; pass < 2; ++pass) {
    // `col` differs from row_start_col only in the first row. For the whole table with columns 1
    // to 4 and a hit at row 2, column 3, Next checks columns 3 and 4, then row 3 from 1 to 4;
    // Previous checks 3, 2, 1, then row 1 from 4 to 1.
    for (; row >= fixed_rows && row <= last_row; row += step, col = row_start_col)
      for (int c = col; step > 0 ? c <= end_col : c >= end_col; c += step) {
        const int pos = match_at(grid, c, row, text);
        if (!pos) continue;
        if (skip) {
          skip = false;
          continue;
        }
        found_row = row;
        found_col = c;
        found_pos = pos;
        grid->SetRow(row);
        grid->Invalidate();
        notify_found();
        return;
      }
    if (pass == 1 ||
        !ask(step > 0 ? QStringLiteral("Продолжить поиск с начала?") : QStringLiteral("Продолжить поиск с конца?")))
      break;
    row = step > 0 ? fixed_rows : last_row;
    col = row_start_col;
  }
  // The fields change only on a new match, so here they still hold the old hit: it stays marked
  // and is reported again.
  if (found_row >= 0 && found_col >= 0 && found_pos >= 1) {
    grid->SetRow(found_row);
    notify_found();
  } else {
    clear_hit();
  }
  grid->Invalidate();
}

void Tj_fr_sg_search_::sb_closeClick() {
  if (view) view->ClearFoundText();
  hide();
  if (!grid) return;
  // The frame paints the hit even while its grid cannot take the focus.
  clear_hit();
  grid->Invalidate();
  // Hiding the strip takes the focus away from its edit, so the grid gets it when it can.
  if (grid->isVisible() && grid->isEnabled() && grid->focusPolicy() != Qt::NoFocus) grid->setFocus();
}

// ---------------------------------------------------------------------------------
// Layout

void Tj_fr_sg_search_::Panel1Resize() {
  // The list takes the width left to its right, at most 400 scaled pixels; a panel too narrow
  // gives a negative rest, which becomes 0.
  const int width = Panel1->width() - cb_cols->x() - KvScaled(1, this);
  cb_cols->resize(std::clamp(width, 0, KvScaled(400, this)), cb_cols->height());
}

void Tj_fr_sg_search_::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Panel1 is in no layout, so it must be stretched by hand, and before Panel1Resize, which reads
  // its width.
  Panel1->setGeometry(rect());
  Panel1Resize();
}
