/*
 * Shows a user's calculation queue as two stacked grids, each filled from its own SQL statement
 * through the shared pg_db connection. The constructor builds the grids with MakeGrid and wires
 * both select buttons, plus a left click on the lower frame, to sg_files_queue_selectClick. That
 * method runs the queue statement first and the counter statement second, and FillGrid copies the
 * rows over. The column tables and the text lists built in that method must agree in order,
 * because texts are matched to columns by position alone. The frame maker registered at the end
 * does the first fill as soon as the tab is made.
 */
#include "shell/workdir/u_fr_files_queue.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "core/kv_filetypetitles.h"
#include "db/kv_sqltemplate.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/plugin/kv_framefactory.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace u_fr_files_queue_impl {

// Fields are fetched by name, so the select list may be reordered but not renamed. FillGrid
// numbers rows as they arrive, so ORDER BY decides what the user sees.
const QString sqlFilesQueue = QStringLiteral(
    "SELECT id, name,i_id_file_type, pth, num_order FROM sh_computing.vw_files_queue WHERE id_user_owner "
    "='$USER_ID$' ORDER BY i_id_file_type,num_order ASC;");
// The end time is formatted by the server and shown as it comes, while out_time_calc arrives as a
// number of seconds and goes through DurationText.
const QString sqlCounterStat = QStringLiteral(
    "SELECT out_id_calc,out_time_calc,to_char(out_time_end_calc,'DD.MM.YYYY HH24:MI:SS')AS "
    "out_time_end_calc,out_name_calc, out_i_id_file_type, out_pth, out_description FROM "
    "sh_computing.fnw_files_get_counter_stat_s ('$USER_ID$') ORDER BY out_i_id_file_type,out_name_calc ASC;");

// Header lines and sort kinds of a grid's columns; column 0 keeps the layout's number kind.
struct TColumn {
  std::vector<QString> lines;
  int sortKind;
};

// Five columns for four texts per row: column 0 takes the row number written by FillGrid. Adding a
// column here needs a matching text in sg_files_queue_selectClick.
const std::vector<TColumn>& QueueColumns() {
  static const std::vector<TColumn> columns = {{{QStringLiteral("№")}, 2},
                                               {{QStringLiteral("№ в очереди")}, 1},
                                               {{QStringLiteral("Тип")}, 0},
                                               {{QStringLiteral("Наменование")}, 0},
                                               {{QStringLiteral("Путь")}, 0}};
  return columns;
}

// Seven columns for six texts per row. Headers may have different numbers of lines, from one for
// the type to three for the expected end.
const std::vector<TColumn>& CounterColumns() {
  static const std::vector<TColumn> columns = {
      {{QStringLiteral("№")}, 2},
      {{QStringLiteral("Информация о"), QStringLiteral("состоянии расчёта")}, 0},
      {{QStringLiteral("Предполагаемое"), QStringLiteral("время расчёта")}, 0},
      {{QStringLiteral("Предполагаемые"), QStringLiteral("дата/время"), QStringLiteral("окончания расчёта")}, 0},
      {{QStringLiteral("Тип")}, 0},
      {{QStringLiteral("Наменование")}, 0},
      {{QStringLiteral("Путь")}, 0}};
  return columns;
}

// Lets unique_ptr release a libpq result with PQclear, so the early returns need no clean-up of
// their own.
struct TResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using TResult = std::unique_ptr<PGresult, TResultFree>;

// A statement with the database object's error display on, as the view wants its
// failures shown; the caller's setting comes back whatever happens.
TResult RunShowingErrors(const QString& sql) {
  Tj_pg_db* db = pg_db;
  // Without a database object the caller gets null, the same as for a statement that yields no
  // result, and hides its grid.
  if (!db) return nullptr;
  struct TRestore {
    Tj_pg_db* db;
    bool shown;
    ~TRestore() { db->set_show_errors(shown); }
  } restore{db, db->show_errors()};
  // The old setting was read into restore just above. Switching before that would make the
  // destructor put back true instead of the caller's value.
  db->set_show_errors(true);
  return TResult(db->execute_query(sql));
}

Tj_fr_sg_control_* MakeGrid(QWidget* parent, const char* name, const QString& title,
                            const std::vector<TColumn>& columns) {
  auto* frame = new Tj_fr_sg_control_(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->gb()->setTitle(title);
  Tj_fr_sb_control_* bar = frame->j_fr_sb_control_1;
  // The view is read-only, so the editing buttons go. arrange_buttons has to follow the changes in
  // visibility to lay out what is left.
  for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_delete}) b->hide();
  bar->sb_select->show();
  bar->arrange_buttons();
  QComboBox* area = frame->j_fr_sg_search_1->cb_cols;
  area->resize(KvScaled(185, area), area->height());

  TStringGrid* grid = frame->sg();
  const int n = static_cast<int>(columns.size());
  grid->SetColCount(n);
  for (int c = 0; c < n; ++c) grid->SetCells(c, 0, QString::number(c));
  auto* cols = new Tcols(grid->Canvas());
  frame->cols = cols;
  cols->set_col_count(n);
  for (int c = 0; c < n; ++c) {
    const int lines = static_cast<int>(columns[c].lines.size());
    // The line count is set before the texts, since the loop below writes into lines[j] for each
    // of them.
    cols->set_line_count(c, lines);
    for (int j = 0; j < lines; ++j) cols->cols[c].lines[j].text = columns[c].lines[j];
    cols->cols[c].sort_kind = columns[c].sortKind;
  }
  // Runs last, when the line counts, texts and sort kinds of all columns are in place.
  cols->calc();
  return frame;
}

// Fills data rows 1..n from the result, one text per column after the row number; a
// result without rows hides the grid.
template <typename RowTexts>
void FillGrid(Tj_fr_sg_control_* frame, const PGresult* result, RowTexts rowTexts) {
  // libpq counts no tuples in an error result, so a failed statement that still returned an object
  // also ends with a hidden grid.
  const int n = PQntuples(result);
  if (n < 1) {
    frame->set_data_visible(false);
    return;
  }
  TStringGrid* grid = frame->sg();
  // Row 0 holds the header, so 3 records need 4 grid rows and fill rows 1 to 3.
  grid->SetRowCount(n + 1);
  for (int i = 0; i < n; ++i) {
    const std::vector<QString> texts = rowTexts(i);
    grid->SetCells(0, i + 1, QString::number(i + 1));
    // Texts are shifted by one column: texts[0] lands in column 1, next to the row number.
    for (int c = 0; c < static_cast<int>(texts.size()); ++c) grid->SetCells(c + 1, i + 1, texts[c]);
  }
  // Widths are taken after the cells are filled, so that they fit the new texts.
  frame->auto_size_columns();
  frame->set_data_visible(true);
}

}  // namespace u_fr_files_queue_impl

Tfr_files_queue_::Tfr_files_queue_(QWidget* parent) : QWidget(parent) {
  using namespace u_fr_files_queue_impl;
  setObjectName(QStringLiteral("fr_files_queue_"));
  // The size is set before the splitter is divided, because height() is used for the lower part
  // below.
  resize(KvScaled(451, this), KvScaled(304, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(KvScaled(5, this));
  Splitter1->setChildrenCollapsible(false);
  layout->addWidget(Splitter1);
  sg_files_queue = MakeGrid(Splitter1, "sg_files_queue", QStringLiteral("Очередь расчётов"), QueueColumns());
  sg_files_get_counter_stat =
      MakeGrid(Splitter1, "sg_files_get_counter_stat",
               QStringLiteral("Информация о расчётах, расчитываемых программами"), CounterColumns());
  // MakeGrid already made both frames children of the splitter. Adding them here fixes their
  // order, which the stretch factors and sizes rely on: index 0 is the queue, index 1 the counter
  // grid.
  Splitter1->addWidget(sg_files_queue);
  Splitter1->addWidget(sg_files_get_counter_stat);
  // the queue keeps its height; the running calculations take what the tab adds
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  const int top = KvScaled(162, this);
  // At a scale of 1 the height of 304 splits into 162 for the queue, 5 for the handle and 137 for
  // the rest.
  Splitter1->setSizes({top, height() - top - Splitter1->handleWidth()});

  // Both buttons share one handler, so either of them refreshes both grids.
  for (Tj_fr_sg_control_* frame : {sg_files_queue, sg_files_get_counter_stat})
    connect(frame->j_fr_sb_control_1->sb_select, &QToolButton::clicked, this, [this] { sg_files_queue_selectClick(); });
  sg_files_get_counter_stat->installEventFilter(this);
}

// A release counts only inside the frame's rectangle, so dragging out before letting go cancels
// the refresh. The event is not consumed: it goes on to the base class and the frame.
bool Tfr_files_queue_::eventFilter(QObject* watched, QEvent* event) {
  // a click on the running calculations' frame itself refreshes too
  if (watched == sg_files_get_counter_stat && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
      sg_files_get_counter_stat->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
    sg_files_queue_selectClick();
  return QWidget::eventFilter(watched, event);
}

QString Tfr_files_queue_::QueueSQL(const QString& userId) {
  return FillSQLLiterals(u_fr_files_queue_impl::sqlFilesQueue, {{sqlvUserID, userId}});
}

QString Tfr_files_queue_::CounterStatSQL(const QString& userId) {
  return FillSQLLiterals(u_fr_files_queue_impl::sqlCounterStat, {{sqlvUserID, userId}});
}

// An empty or non-numeric text fails toInt and gets the unknown-type text, as do -1 and codes from
// 15 up. So "14" is looked up by GetFileTypeTitle, while "15" is not.
QString Tfr_files_queue_::FileTypeText(const QString& code) {
  bool ok = false;
  const int value = code.toInt(&ok);
  if (!ok || value == -1 || value >= 15) return QStringLiteral("Не известный тип файла");
  return GetFileTypeTitle(value);
}

// Only a whole number converts: "3725" gives 01:02:05, while an empty text or "12.5" gives "-".
QString Tfr_files_queue_::DurationText(const QString& seconds) {
  bool ok = false;
  const int value = seconds.toInt(&ok);
  return ok ? sec_to_time_str(value) : QStringLiteral("-");
}

void Tfr_files_queue_::sg_files_queue_selectClick() {
  using namespace u_fr_files_queue_impl;
  const TResult queue = RunShowingErrors(QueueSQL(id_user));
  if (!queue) {
    // Returning here means the counter statement is not run and the lower grid keeps what it
    // showed before.
    sg_files_queue->set_data_visible(false);
    return;
  }
  // The four texts follow columns 1 to 4 of QueueColumns. The result is captured by reference,
  // which holds because FillGrid calls the lambda only before it returns.
  FillGrid(sg_files_queue, queue.get(), [&queue](int i) {
    const auto value = [&](const char* field) { return Tj_pg_db::get_value(queue.get(), QString::fromLatin1(field), i); };
    return std::vector<QString>{value("num_order"), FileTypeText(value("i_id_file_type")), value("name"),
                                value("pth")};
  });

  // The upper grid is already filled at this point, so a failure here hides the lower grid only.
  const TResult counter = RunShowingErrors(CounterStatSQL(id_user));
  if (!counter) {
    sg_files_get_counter_stat->set_data_visible(false);
    return;
  }
  FillGrid(sg_files_get_counter_stat, counter.get(), [&counter](int i) {
    const auto value = [&](const char* field) {
      return Tj_pg_db::get_value(counter.get(), QString::fromLatin1(field), i);
    };
    // The order follows columns 1 to 6 of CounterColumns, beginning with the state description.
    return std::vector<QString>{value("out_description"), DurationText(value("out_time_calc")),
                                value("out_time_end_calc"), FileTypeText(value("out_i_id_file_type")),
                                value("out_name_calc"), value("out_pth")};
  });
}

void RegisterKvFilesQueueFrame() {
  TkvFrameFactory::Instance().Register(QStringLiteral("Tfr_files_queue_"), [](QWidget* tab) -> QWidget* {
    // Reuses the tab's layout if it has one, since a Qt widget takes only one. A new layout built
    // on the tab installs itself.
    QLayout* layout = tab->layout() ? tab->layout() : new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new Tfr_files_queue_(tab);
    layout->addWidget(frame);
    // The statements therefore run while the tab is being created, and their errors appear then.
    frame->sg_files_queue_selectClick();
    return frame;
  });
}
