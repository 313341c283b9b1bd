// The result views of the network editors: "Итог" and "Анализ" under "Результаты".
// Network: the routes with their exit maximum, the segments with people, every route and the
// selected route's segments with the largest delay met on the way. Multi-stream: the summary
// per segment, a segment's exit streams and the composition of the selected stream.

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <initializer_list>

#include "models/common/gui/kv_editorlists.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/u_j_sort.h"
#include "models/network/gui/kv_netframe.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace {

// Fills the result grids of both editors and keeps the dependent ones in step. fill_results writes
// the main grids, and choosing a row there fills the detail grid: a route gives its segments, an
// exit stream its composition. Each fill sets the header, sizes the grid, writes the rows and
// shows it, in that order. Vectors such as routes_shown and summary_rows remember what stands
// behind each row, so a click leads back to the data. The multi-stream side refills just when
// results_dirty is set and may read its results on first need.
constexpr uint32_t kYellow = 0x00FFFF;  // COLORREF of RGB (255, 255, 0)
constexpr uint32_t kYellowSelected = 0x00DDDD;  // RGB (221, 221, 0)
// The low byte is red: FF, then 80 for green and 00 for blue.
constexpr uint32_t kOrange = 0x0080FF;  // RGB (255, 128, 0)

// The prefixes hold Cyrillic letters, so they are decoded as UTF-8.
QString unit(bool seconds, const char* prefix) {
  return QString::fromUtf8(prefix) + (seconds ? QStringLiteral("сек") : QStringLiteral("мин"));
}

TkvGridHeaderColumn head(QStringList lines, bool text = false) { return {std::move(lines), text}; }

// The columns' lines; integer_cols sort as integers.
void set_header(Tj_fr_sg_control_* grid, const std::vector<TkvGridHeaderColumn>& columns,
                std::initializer_list<int> integer_cols = {}) {
  // Callers set the header before writing rows, because put_row and put_cells need the column
  // count set here.
  grid->j_fr_sb_control_1->arrange_buttons();
  grid->sg()->SetColCount(static_cast<int>(columns.size()));
  kv_set_grid_header(grid, columns);
  // Cells are text, and as text "10" would sort before "2". Indexes count from 0, which is the row
  // number column.
  for (int c : integer_cols) grid->cols->cols[c].sort_kind = sk_integer;
}

// The shared columns of the segment values: length, width, people, density, intensity, speed.
void add_segment_columns(std::vector<TkvGridHeaderColumn>& c, bool size) {
  // Leaving out length and width moves the later columns two places to the left, so the column
  // numbers given to put_cells and to the crowd painting depend on this flag.
  if (size) {
    c.push_back(head({QStringLiteral("Длина"), QStringLiteral("участка"), QStringLiteral("l, м")}));
    c.push_back(head({QStringLiteral("Ширина"), QStringLiteral("участка"), QStringLiteral("δ, м")}));
  }
  c.push_back(head({QStringLiteral("Кол-во"), QStringLiteral("людей"), QStringLiteral("N, чел.")}));
  c.push_back(head({QStringLiteral("Плотность"), QStringLiteral("потока"), QStringLiteral("D, м²/м²")}));
  c.push_back(head({QStringLiteral("Интенсив-"), QStringLiteral("ность"), QStringLiteral("q, м/мин")}));
  c.push_back(head({QStringLiteral("Скорость"), QStringLiteral("на участке"), QStringLiteral("V, м/мин")}));
}

// Transit, delay, exit and crowding times of the multi-stream grids.
void add_stream_times(std::vector<TkvGridHeaderColumn>& c, bool seconds, const char* crowd_unit) {
  // These four follow the segment columns in the same order as the last four texts of
  // stream_cells; a change to one needs the same change in the other.
  c.push_back(head({QStringLiteral("Время про-"), QStringLiteral("хождения"), unit(seconds, "tуч., ")}));
  c.push_back(head({QStringLiteral("Время"), QStringLiteral("задержки"), unit(seconds, "tзад., ")}));
  c.push_back(head({QStringLiteral("Время покидания"), QStringLiteral("с начала пожара"), unit(seconds, "tпокидания, ")}));
  c.push_back(head({QStringLiteral("Время"), QStringLiteral("скопления"), unit(seconds, crowd_unit)}));
}

// Writes a data row in place (a cell at a time would repaint for each).
void put_row(TStringGrid* g, int row, std::initializer_list<QString> cells) {
  // Writes straight into the row's storage without a bounds check, so the grid must already have
  // this row and one column more than there are cells. Column 0 takes the row number and the cells
  // go from column 1 on.
  QString* at = g->RowCells(row);
  at[0] = QString::number(row);
  int c = 1;
  for (const QString& text : cells) at[c++] = text;
}

// Shows the grid with its rows (rows + 1 with the header) or hides it without any.
void show_rows(Tj_fr_sg_control_* grid, int rows) {
  if (rows > 0) {
    TStringGrid* g = grid->sg();
    // The rows were written past the grid's own setters, so the repaint is asked for once here.
    g->Invalidate();
    grid->set_data_visible(true);
    grid->auto_size_columns();
    if (g->Row() < g->FixedRows()) {
      // the first data row is current (the caller selects it itself)
      const TStringGrid::TSelectCellEvent handler = std::move(g->OnSelectCell);
      // The handler is taken off during this move, otherwise the detail grid would be filled here
      // and again by the caller.
      g->SetRow(g->FixedRows());
      // Put back so that later row changes by the user still reach the detail grid.
      g->OnSelectCell = handler;
    }
  } else {
    grid->set_data_visible(false);
  }
}

// Prepares a grid for a new fill; show_rows is its counterpart once the rows are written.
void start_rows(Tj_fr_sg_control_* grid, int rows) {
  // A map left over from the previous rows must not be applied to the new ones.
  grid->row_map.clear();
  // a grid without data rows stays hidden as it was: one row only would take its header row
  if (rows == 0) return;
  TStringGrid* g = grid->sg();
  // One row more for the header: 5 results make 6 rows. There are at least two rows from here on,
  // so fixing one still leaves a data row.
  g->SetRowCount(rows + 1);
  if (g->FixedRows() < 1) g->SetFixedRows(1);
}

QString fixed2(double v) { return kv_net_fixed(v, 2, 15, QString()); }
QString fixed3(double v) { return kv_net_fixed(v, 3); }

// An index without a segment gives an empty cell instead of a failure.
QString segment_number(const Raraduru_net_model_calc& calc, int32_t index) {
  const auto* s = calc.segment(index);
  return s ? s->number : QString();
}

// The cells of a stream row from its people on: people, density, intensity, speed, transit,
// delay, exit, crowding.
QStringList stream_cells(const _RARADURU_NET_MS_MODEL_STREAM_& r, bool seconds) {
  // The transit time is not stored but derived as crowding time less delay: 7.5 and 2 minutes give
  // 5.5. If either value is the null result the difference has no meaning, and the cell shows a
  // dash.
  const bool known = !kv_net_result_null(r.crowding_time) && !kv_net_result_null(r.time_lag);
  return {QString::number(r.people_count),
          fixed3(r.flux_density),
          fixed3(r.intensity),
          fixed3(r.speed),
          known ? kv_net_time_text(r.crowding_time - r.time_lag, seconds) : QStringLiteral("-"),
          kv_net_time_text(r.time_lag, seconds),
          kv_net_time_text(r.time_exit, seconds),
          kv_net_time_text(r.crowding_time, seconds)};
}

// Adds the stream texts behind the cells put_row has written. from is the first free column: in
// the summary the row number and four cells take columns 0 to 4, so it is 5 there. The row must
// have room for them all, as nothing is checked.
void put_cells(TStringGrid* g, int row, int from, const QStringList& cells) {
  QString* at = g->RowCells(row);
  for (int i = 0; i < cells.size(); ++i) at[from + i] = cells[i];
}

}  // namespace

// Tells whether a selection event may be ignored because its row is already shown. For four events
// on row 3 in an inner column, the first passes, the next two are absorbed and the fourth passes
// again. The first and last columns are not absorbed, and the fill methods rely on this: they pass
// column 0 to force a refresh of the detail grid.
template <class Calc>
bool TkvNetFrame<Calc>::absorb_selection(const Tj_fr_sg_control_* grid, int col, int row) {
  // the grid raises one event per change; only repeats of the same row are absorbed
  const bool inner = col > 0 && col < grid->sg()->ColCount() - 1;
  if (inner && grid == select_grid && row == select_row && select_skip < 2) {
    ++select_skip;
    return true;
  }
  select_skip = 0;
  select_row = row;
  select_grid = grid;
  return false;
}

// Creates the widgets of both result pages and wires their events. Each kind creates just its own
// grids, so the members of the other kind are not set here and must not be used without a check of
// the kind.
template <class Calc>
void TkvNetFrame<Calc>::build_results_pages() {
  const auto top_panel = [this](QWidget* page, QVBoxLayout* layout, int height) {
    auto* panel = new QWidget(page);
    panel->setFixedHeight(KvScaled(height, this));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(KvScaled(4, this), 0, 0, 0);
    layout->addWidget(panel);
    return row;
  };
  const auto splitter = [](QWidget* page, QLayout* layout, Qt::Orientation o, const char* name) {
    auto* s = new QSplitter(o, page);
    s->setObjectName(QLatin1String(name));
    s->setHandleWidth(5);
    s->setChildrenCollapsible(false);
    layout->addWidget(s);
    return s;
  };
  const auto grid = [](QSplitter* s, const char* name, const QString& caption) {
    auto* g = new Tj_fr_sg_control_(s);
    g->setObjectName(QLatin1String(name));
    g->gb()->setTitle(caption);
    kv_set_view_only_list(g);
    s->addWidget(g);
    return g;
  };
  auto* total = new QVBoxLayout(th_total);
  total->setContentsMargins(0, 0, 0, 0);
  auto* analysis = new QVBoxLayout(th_analysis);
  analysis->setContentsMargins(0, 0, 0, 0);
  // The checkbox sits on the overall page for multi-stream and on the analysis page otherwise, the
  // same choice l_warningClick makes when it opens a page.
  cb_show_all_crowds = new QCheckBox(look.multi_stream
                                         ? QStringLiteral("Показать все скопления длительностью более 6 минут")
                                         : QStringLiteral("Показать все скопления длительностью 6 минут и более"),
                                     look.multi_stream ? th_total : th_analysis);
  cb_show_all_crowds->setObjectName(QStringLiteral("cb_show_all_crowds"));
  if (!look.multi_stream) {
    QSplitter* left = splitter(th_total, total, Qt::Horizontal, "sp_total");
    sg_data_res_max_time =
        grid(left, "sg_data_res_max_time", QStringLiteral("Пути эвакуации с максимальным временем эвакуации"));
    sg_data_res_intermediate = grid(left, "sg_data_res_intermediate", QStringLiteral("Промежуточные участки"));
    // The second grid takes the extra width when the window grows; the sizes below are just the
    // starting split.
    left->setStretchFactor(1, 1);
    left->setSizes({KvScaled(380, this), KvScaled(600, this)});
    top_panel(th_analysis, analysis, 23)->addWidget(cb_show_all_crowds);
    QSplitter* routes = splitter(th_analysis, analysis, Qt::Horizontal, "sp_analysis");
    sg_data_res_routes = grid(routes, "sg_data_res_routes", QStringLiteral("Пути эвакуации"));
    sg_data_res_plots = grid(routes, "sg_data_res_plots", QStringLiteral("Данные по участкам"));
    routes->setStretchFactor(1, 1);
    routes->setSizes({KvScaled(280, this), KvScaled(700, this)});
    // Choosing a route fills the segment grid next to it.
    sg_data_res_routes->sg()->OnSelectCell = [this](QObject*, int c, int r, bool&) { sg_routes_SelectCell(c, r); };
    sg_data_res_routes->sg()->OnDrawCell = [this](TStringGrid* g, int c, int r, const QRect& rect, unsigned state) {
      sg_routes_DrawCell(g, c, r, rect, state);
    };
    sg_data_res_plots->sg()->OnDrawCell = [this](TStringGrid* g, int c, int r, const QRect& rect, unsigned state) {
      sg_res_plots_DrawCell(g, c, r, rect, state);
    };
  } else {
    top_panel(th_total, total, 23)->addWidget(cb_show_all_crowds);
    QSplitter* one = splitter(th_total, total, Qt::Vertical, "sp_total");
    sg_summary_routes = grid(one, "sg_summary_routes", QStringLiteral("Эвакуационные параметры участков"));
    QHBoxLayout* choice = top_panel(th_analysis, analysis, 35);
    auto* caption = new QLabel(QStringLiteral("Номер участка:"), th_analysis);
    choice->addWidget(caption);
    cb_plot = new QComboBox(th_analysis);
    cb_plot->setObjectName(QStringLiteral("cb_plot"));
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPointSize(8);
    bold.setBold(true);
    cb_plot->setFont(bold);
    cb_plot->setStyleSheet(QStringLiteral("color: navy"));
    cb_plot->setMinimumWidth(KvScaled(120, this));
    choice->addWidget(cb_plot);
    choice->addStretch(1);
    QSplitter* streams = splitter(th_analysis, analysis, Qt::Vertical, "sp_analysis");
    sg_exit_streams = grid(streams, "sg_exit_streams", QStringLiteral("Потоки на выходе с участка"));
    sg_stream_comp = grid(streams, "sg_stream_comp", QStringLiteral("Состав выбранного выходящего потока"));
    streams->setStretchFactor(1, 1);
    streams->setSizes({KvScaled(222, this), KvScaled(300, this)});
    // This signal also comes when code changes the index, so the fills below block it and call
    // cb_plotChange themselves.
    connect(cb_plot, &QComboBox::currentIndexChanged, this, [this] { cb_plotChange(); });
    sg_exit_streams->sg()->OnSelectCell = [this](QObject*, int c, int r, bool&) { sg_exit_streams_SelectCell(c, r); };
    sg_summary_routes->sg()->OnDblClick = [this](TStringGrid*) { sg_summary_routesDblClick(); };
    // Each grid with the index of its crowding time column. In the summary the row number,
    // segment, name, two sizes, four flow values, transit, delay and exit times take 0 to 11,
    // which leaves 12. The other two lack the sizes, and the exit streams lack the segment number
    // as well.
    const std::pair<Tj_fr_sg_control_*, int> crowd_cols[] = {
        {sg_summary_routes, 12}, {sg_exit_streams, 9}, {sg_stream_comp, 10}};
    for (auto [g, c] : crowd_cols) {
      // The pair's parts are copied into the handler, so each grid keeps its own column after the
      // loop has ended.
      g->sg()->OnDrawCell = [this, g = g, c = c](TStringGrid* sender, int col, int row, const QRect& rect, unsigned state) {
        crowd_DrawCell(g, c, sender, col, row, rect, state);
      };
    }
  }
  // Bound to clicked, not toggled, so setChecked from code does not start a refill by itself.
  connect(cb_show_all_crowds, &QCheckBox::clicked, this, [this] { cb_show_over_6_minClick(); });
  connect(cb_show_by_seconds, &QCheckBox::clicked, this, [this] { cb_show_by_secondsClick(); });
}

// Asks whether the results tab is offered at all, not whether it is the current one, so the grids
// can be filled while another tab is open.
template <class Calc>
bool TkvNetFrame<Calc>::results_page_shown() const {
  return pc_net_model->isTabVisible(pc_net_model->indexOf(th_data_res));
}

// Prepares freshly read multi-stream results. Clearing plots_listed makes the next fill that gets
// past the results_dirty test rebuild the segment choice from the new calculation.
template <class Calc>
void TkvNetFrame<Calc>::results_read() {
  if constexpr (std::is_same_v<Calc, Raraduru_net_ms_model_calc>) {
    // once per load: the marks of the scheme from every stream row
    kv_net_ms_mark_results(*calc);
    plots_listed = false;
  }
}

template <class Calc>
void TkvNetFrame<Calc>::cb_show_over_6_minClick() {
  if constexpr (std::is_same_v<Calc, Raraduru_net_model_calc>) {
    // The network filter is applied here, into route_rows, and fill_results then just picks the
    // shown elements.
    kv_net_route_rows(*calc, cb_show_all_crowds->isChecked(), route_rows);
  } else {
    // The summary is filtered inside fill_results, which would return early without this flag.
    results_dirty = true;
  }
  fill_results();
}

// The unit appears in headers and in cells, so both are written again.
template <class Calc>
void TkvNetFrame<Calc>::cb_show_by_secondsClick() {
  if constexpr (std::is_same_v<Calc, Raraduru_net_ms_model_calc>) results_dirty = true;
  fill_results();
  // fill_results refreshes the exit streams just when it lists the segments anew, so a change of
  // unit has to refresh them here.
  if (look.multi_stream) cb_plotChange();
}

template <class Calc>
void TkvNetFrame<Calc>::pc_net_ms_modelChange() {
  // Tab changes raised during loading would fill the grids from a half-read calculation.
  if (loading) return;
  if (pc_net_model->currentWidget() == th_data_res) fill_results();
}

// Refills the result pages and does nothing while the results tab is hidden. The network branch
// rewrites its grids on each call; the multi-stream branch returns at once unless results_dirty is
// set.
template <class Calc>
void TkvNetFrame<Calc>::fill_results() {
  if (!results_page_shown()) return;
  const bool seconds = cb_show_by_seconds->isChecked();
  if constexpr (std::is_same_v<Calc, Raraduru_net_model_calc>) {
    set_header(sg_data_res_max_time,
               {head({QStringLiteral("№")}), head({QStringLiteral("Начальный"), QStringLiteral("участок")}),
                head({QStringLiteral("Конечный"), QStringLiteral("участок")}),
                head({QStringLiteral("Время эвакуации,"), unit(seconds, "")}),
                head({QStringLiteral("Время задержки,"), unit(seconds, "")})},
               {1, 2});
    set_header(sg_data_res_intermediate,
               {head({QStringLiteral("№")}), head({QStringLiteral("Промежуточный"), QStringLiteral("участок")}),
                head({QStringLiteral("Начальный"), QStringLiteral("участок")}),
                head({QStringLiteral("Время в пути,"), unit(seconds, "")})},
               {1, 2});
    set_header(sg_data_res_routes,
               {head({QStringLiteral("№")}),
                head({QStringLiteral("Началь-"), QStringLiteral("ный"), QStringLiteral("участок")}),
                head({QStringLiteral("Конеч-"), QStringLiteral("ный"), QStringLiteral("участок")}),
                head({QStringLiteral("Время"), QStringLiteral("эвакуации,"), unit(seconds, "")}),
                head({QStringLiteral("Время"), QStringLiteral("задержки,"), unit(seconds, "")})},
               {1, 2});
    // Just the header of this grid is set here, for its unit; the rows come from
    // sg_routes_SelectCell. The crowding time must stay in column 13, where sg_res_plots_DrawCell
    // looks for it.
    std::vector<TkvGridHeaderColumn> plots = {head({QStringLiteral("№")}),
                                              head({QStringLiteral("Номер"), QStringLiteral("участка")})};
    add_segment_columns(plots, true);
    plots.push_back(head({QStringLiteral("Время про-"), QStringLiteral("хождения"), unit(seconds, "t, ")}));
    plots.push_back(head({QStringLiteral("Время"), QStringLiteral("задержки"), unit(seconds, "tзад.,")}));
    plots.push_back(head({QStringLiteral("Время"), QStringLiteral("в пути"), unit(seconds, "tпути, ")}));
    plots.push_back(
        head({QStringLiteral("Участок с"), QStringLiteral("макс. задерж."), QStringLiteral("tзад.max")}));
    plots.push_back(head({QStringLiteral("Время в пути"), QStringLiteral("с учётом задерж."),
                         unit(seconds, "tпути+tзад.max, ")}));
    plots.push_back(head({QStringLiteral("Время"), QStringLiteral("скопления"), unit(seconds, "tск., ")}));
    set_header(sg_data_res_plots, plots, {1});

    // The vector holds indexes into segment_results, one for each grid row.
    intermediate_rows = kv_net_intermediate_results(*calc);
    TStringGrid* g = sg_data_res_intermediate->sg();
    start_rows(sg_data_res_intermediate, static_cast<int>(intermediate_rows.size()));
    int row = 0;
    for (int32_t i : intermediate_rows) {
      const auto& r = calc->segment_results[i];
      put_row(g, ++row,
              {segment_number(*calc, r.segment_index), segment_number(*calc, r.start_index),
               kv_net_time_text(r.res_exit_time, seconds)});
    }
    show_rows(sg_data_res_intermediate, row);

    // Cleared before the test for routes, so a calculation without any leaves no rows or pointers
    // from the previous fill.
    max_time_rows.clear();
    routes_shown.clear();
    if (calc->routes.count() > 0) {
      max_time_rows = kv_net_max_time_routes(*calc);
      g = sg_data_res_max_time->sg();
      start_rows(sg_data_res_max_time, static_cast<int>(max_time_rows.size()));
      row = 0;
      for (int32_t i : max_time_rows) {
        const auto& r = calc->routes[i];
        put_row(g, ++row,
                {segment_number(*calc, r.start_index), segment_number(*calc, r.end_index),
                 kv_net_time_text(r.full_evac_time, seconds), kv_net_time_text(r.lag_time, seconds)});
      }
      show_rows(sg_data_res_max_time, row);
      const _RARADURU_net_model_RESULT_* last = nullptr;
      // route_rows has an element per segment of a route, and comparing with the last pointer
      // takes each run once: shown elements A, A, B, B give A, B. This relies on the elements of
      // one route standing together.
      for (const auto& element : route_rows)
        if (element.shown && element.route != last) routes_shown.push_back(last = element.route);
      g = sg_data_res_routes->sg();
      start_rows(sg_data_res_routes, static_cast<int>(routes_shown.size()));
      row = 0;
      for (const auto* r : routes_shown) {
        put_row(g, ++row,
                {segment_number(*calc, r->start_index), segment_number(*calc, r->end_index),
                 kv_net_time_text(r->full_evac_time, seconds), kv_net_time_text(r->lag_time, seconds)});
      }
      show_rows(sg_data_res_routes, row);
    } else {
      // start_rows and show_rows are skipped on this path, so the two grids are hidden directly;
      // the call below then hides the segment grid too.
      sg_data_res_max_time->set_data_visible(false);
      sg_data_res_routes->set_data_visible(false);
    }
    // Column 0 gets past absorb_selection, so the segment rows are rewritten even when the same
    // route row stays current.
    sg_routes_SelectCell(0, sg_data_res_routes->sg()->Row());
  } else {
    if (!results_dirty) return;
    bool loaded = results_loaded;
    // Applies just to a saved calculation opened read-only, and not while a load is already under
    // way.
    if (!loaded && read_only && !calc_id.isEmpty() && !loading) {
      // the stream results are read on first need; a failed read is tried again next time
      loaded = load_with_retry([this] { return load_calc(calc_id, true); }, load_failed_question());
      if (loaded) fill_segment_grid();
      else forget_stamps();
    }
    results_loaded = loaded;
    // Runs once after results_read has cleared the flag. If the results are not there yet the flag
    // stays clear, and a later fill does the listing.
    if (!plots_listed && results_loaded) {
      plots_listed = true;
      {
        // Clearing, adding and choosing would each raise currentIndexChanged and run cb_plotChange
        // on a half-filled list.
        const QSignalBlocker quiet(cb_plot);
        cb_plot->clear();
        // The segment's index goes with the entry as its data; fill_exit_streams and the double
        // click find the segment by it.
        for (int32_t i = 0; i < calc->count(); ++i) cb_plot->addItem(calc->segment(i)->number, i);
        // Adding the first entry makes it current, so the choice is taken back. The fill below
        // then empties the detail grids before the first segment is chosen.
        cb_plot->setCurrentIndex(-1);
      }
      fill_exit_streams();
      if (cb_plot->count() > 0) {
        const QSignalBlocker quiet(cb_plot);
        cb_plot->setCurrentIndex(0);
      }
      // Called directly because the blocker has kept the change of index quiet.
      cb_plotChange();
    }
    std::vector<TkvGridHeaderColumn> summary = {head({QStringLiteral("№")}),
                                                head({QStringLiteral("Номер участка")}),
                                                head({QStringLiteral("Имя потока")}, true)};
    add_segment_columns(summary, true);
    add_stream_times(summary, seconds, "tск., ");
    set_header(sg_summary_routes, summary, {1});
    // Indexes into stream_results, already filtered by the checkbox; the double click uses them to
    // find the segment of a row.
    summary_rows = kv_net_ms_summary_rows(*calc, cb_show_all_crowds->isChecked());
    TStringGrid* g = sg_summary_routes->sg();
    start_rows(sg_summary_routes, static_cast<int>(summary_rows.size()));
    int row = 0;
    for (int32_t i : summary_rows) {
      const auto& r = calc->stream_results[i];
      const auto* s = calc->segment(r.segment_index);
      // A result whose segment is not found keeps its row, with length and width empty. These four
      // cells fill columns 1 to 4, and the stream values follow from 5.
      put_row(g, ++row, {r.segment_number, r.name, s ? fixed2(s->length) : QString(), s ? fixed2(s->width) : QString()});
      put_cells(g, row, 5, stream_cells(r, seconds));
    }
    show_rows(sg_summary_routes, row);
    // a failed read leaves the page to be filled again
    results_dirty = !results_loaded;
  }
}

// Shows the segments of the chosen route. It is reached from the grid's selection event and from
// fill_results.
template <class Calc>
void TkvNetFrame<Calc>::sg_routes_SelectCell(int col, int row) {
  if constexpr (std::is_same_v<Calc, Raraduru_net_model_calc>) {
    if (absorb_selection(sg_data_res_routes, col, row)) return;
    // Rows are mapped through row_to_index, as their order on screen may differ from that of
    // routes_shown. The result counts from 1, and the header or an empty grid falls outside the
    // range and hides the segments.
    const int a = sg_data_res_routes->row_to_index(row);
    if (a < 1 || a > static_cast<int>(routes_shown.size()) || sg_data_res_routes->sg()->isHidden()) {
      sg_data_res_plots->set_data_visible(false);
      return;
    }
    const bool seconds = cb_show_by_seconds->isChecked();
    // The position among the shown routes, from 0, picks the route in route_rows. Both lists must
    // therefore come from the same filtering.
    const std::vector<TkvNetRouteSegment> rows = kv_net_route_segments(route_rows, a - 1);
    TStringGrid* g = sg_data_res_plots->sg();
    start_rows(sg_data_res_plots, static_cast<int>(rows.size()));
    int n = 0;
    for (const TkvNetRouteSegment& e : rows) {
      const auto& r = *e.row->result;
      const auto* s = calc->segment(r.segment_index);
      // Thirteen cells for columns 1 to 13, in the order of the header built in fill_results. A
      // negative largest_segment means that there is none to name, so a dash is written.
      put_row(g, ++n,
              {s ? s->number : QString(), s ? fixed2(s->length) : QString(), s ? fixed2(s->width) : QString(),
               QString::number(r.res_people_count), fixed3(r.res_flux_density), fixed3(r.res_intensity),
               fixed3(r.res_speed), kv_net_time_text(r.res_transit_time, seconds, 6),
               kv_net_time_text(r.res_lag_time, seconds, 6), kv_net_time_text(e.path_time, seconds, 6),
               e.row->largest_segment < 0 ? QStringLiteral("-") : segment_number(*calc, e.row->largest_segment),
               kv_net_time_text(e.path_with_delay, seconds, 6),
               kv_net_time_text(kv_net_crowding_time(r), seconds, 6)});
    }
    show_rows(sg_data_res_plots, n);
  }
}

// Marks in yellow the routes whose evacuation time equals the maximum of their exit. With a
// maximum of 4.2, a route of 4.2 is marked and one of 3.9 is not. The header and the number column
// are left out.
template <class Calc>
void TkvNetFrame<Calc>::sg_routes_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state) {
  if (row >= 1 && col >= 1) {
    const int a = sg_data_res_routes->row_to_index(row);
    if (a >= 1 && a <= static_cast<int>(routes_shown.size())) {
      const auto* r = routes_shown[static_cast<size_t>(a - 1)];
      if (r->full_evac_time == r->exit_max)
        kv_paint_cell(sender, col, row, rect, (state & sgdSelected) ? kYellowSelected : kYellow, Qt::black);
    }
  }
  // The grid's own drawing runs for each cell, marked or not.
  sg_data_res_routes->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

template <class Calc>
void TkvNetFrame<Calc>::sg_res_plots_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect,
                                              unsigned state) {
  // 13 is the crowding time column of the header in fill_results and has to change together with
  // it.
  crowd_DrawCell(sg_data_res_plots, 13, sender, col, row, rect, state);
}

// Paints crowding times that reach kv_net_crowd_minutes in orange; the limit itself counts as
// reached. The grids with a crowding column share it, each giving its own column number.
template <class Calc>
void TkvNetFrame<Calc>::crowd_DrawCell(Tj_fr_sg_control_* grid, int crowd_col, TStringGrid* sender, int col, int row,
                                       const QRect& rect, unsigned state) {
  if (col == crowd_col && row >= 1) {
    // the cell as shown, read back with the separator it was written with ("-" is no number)
    const double minutes = kv_net_cell_minutes(sender->Cells(col, row), cb_show_by_seconds->isChecked());
    if (!kv_net_result_null(minutes) && minutes >= kv_net_crowd_minutes)
      kv_paint_cell(sender, col, row, rect, kOrange, Qt::black);
  }
  grid->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

template <class Calc>
void TkvNetFrame<Calc>::cb_plotChange() {
  fill_exit_streams();
}

// Lists the streams leaving the segment chosen in cb_plot, then refreshes the composition below.
// It leaves the grids as they are while the results are hidden or not loaded.
template <class Calc>
void TkvNetFrame<Calc>::fill_exit_streams() {
  if constexpr (std::is_same_v<Calc, Raraduru_net_ms_model_calc>) {
    if (!results_page_shown() || !results_loaded) return;
    const bool seconds = cb_show_by_seconds->isChecked();
    std::vector<TkvGridHeaderColumn> columns = {head({QStringLiteral("№")}), head({QStringLiteral("Имя потока")}, true)};
    // The sizes are left out because the segment is the same for all these rows. The stream values
    // thus start at column 2, behind the number and the name, and crowding is column 9.
    add_segment_columns(columns, false);
    add_stream_times(columns, seconds, "tск., ");
    set_header(sg_exit_streams, columns);
    // With no segment chosen the list stays empty, so the grid is hidden and no old rows can be
    // picked.
    exit_stream_rows.clear();
    // the entry carries its segment: equal numbers are told apart
    if (calc->stream_results.count() > 0 && cb_plot->currentIndex() >= 0)
      exit_stream_rows = kv_net_ms_exit_streams(*calc, cb_plot->currentData().toInt());
    TStringGrid* g = sg_exit_streams->sg();
    start_rows(sg_exit_streams, static_cast<int>(exit_stream_rows.size()));
    int row = 0;
    for (int32_t i : exit_stream_rows) {
      const auto& r = calc->stream_results[i];
      put_row(g, ++row, {r.name});
      put_cells(g, row, 2, stream_cells(r, seconds));
    }
    show_rows(sg_exit_streams, row);
    // Column 0 keeps this call from being absorbed: the row number may be the same while the
    // stream behind it is another one.
    sg_exit_streams_SelectCell(0, g->Row());
  }
}

// Shows which streams make up the chosen exit stream. Without a valid choice the list stays empty
// and the grid is hidden.
template <class Calc>
void TkvNetFrame<Calc>::sg_exit_streams_SelectCell(int col, int row) {
  if constexpr (std::is_same_v<Calc, Raraduru_net_ms_model_calc>) {
    if (absorb_selection(sg_exit_streams, col, row)) return;
    const int a = sg_exit_streams->row_to_index(row);
    composition_rows.clear();
    // The range test protects the access to exit_stream_rows below: a counts from 1, so 1 to the
    // number of rows is allowed.
    const bool chosen = results_page_shown() && results_loaded && !sg_exit_streams->sg()->isHidden() && a >= 1 &&
                        a <= static_cast<int>(exit_stream_rows.size());
    if (chosen) {
      const bool seconds = cb_show_by_seconds->isChecked();
      std::vector<TkvGridHeaderColumn> columns = {head({QStringLiteral("№")}), head({QStringLiteral("Имя потока")}, true),
                                                  head({QStringLiteral("Номер участка")})};
      add_segment_columns(columns, false);
      add_stream_times(columns, seconds, "tск, ");
      set_header(sg_stream_comp, columns, {2});
      // The number passed is the stream's index in stream_results, not its row in the grid.
      composition_rows = kv_net_ms_composition(*calc, exit_stream_rows[static_cast<size_t>(a - 1)]);
      TStringGrid* g = sg_stream_comp->sg();
      start_rows(sg_stream_comp, static_cast<int>(composition_rows.size()));
      int n = 0;
      for (int32_t i : composition_rows) {
        const auto& r = calc->stream_results[i];
        put_row(g, ++n, {r.name, r.segment_number});
        // The row number, name and segment number take columns 0 to 2, so the stream values start
        // at 3.
        put_cells(g, n, 3, stream_cells(r, seconds));
      }
    }
    show_rows(sg_stream_comp, static_cast<int>(composition_rows.size()));
    sg_stream_comp->j_fr_sb_control_1->arrange_buttons();
  }
}

// Opens the analysis page on the segment of the summary row that was double-clicked.
template <class Calc>
void TkvNetFrame<Calc>::sg_summary_routesDblClick() {
  if constexpr (std::is_same_v<Calc, Raraduru_net_ms_model_calc>) {
    // -1 asks for the current row; the index counts from 1, as in the other selection handlers.
    const int a = sg_summary_routes->row_to_index(-1);
    if (a < 1 || a > static_cast<int>(summary_rows.size()) || sg_summary_routes->sg()->isHidden()) return;
    // the row's segment itself, not the first segment of its number
    const int32_t segment = calc->stream_results[summary_rows[static_cast<size_t>(a - 1)]].segment_index;
    // Matches the segment index kept as entry data. If segments 3 and 8 are both numbered "5", a
    // row of segment 8 still finds the entry of 8. A segment that is not in the list ends the
    // action.
    const int entry = segment < 0 ? -1 : cb_plot->findData(segment);
    if (entry < 0) return;
    {
      // Quiet, so the streams are filled once by the call below. That call is also needed when the
      // entry was already current, as no signal would come then.
      const QSignalBlocker quiet(cb_plot);
      cb_plot->setCurrentIndex(entry);
    }
    cb_plotChange();
    pc_res->setCurrentWidget(th_analysis);
  }
}

// the class itself is instantiated with the frame; these are its members defined here
#define KV_NET_RESULTS(C)                                                                                       \
  template bool TkvNetFrame<C>::absorb_selection(const Tj_fr_sg_control_*, int, int);                          \
  template void TkvNetFrame<C>::build_results_pages();                                                          \
  template bool TkvNetFrame<C>::results_page_shown() const;                                                     \
  template void TkvNetFrame<C>::results_read();                                                                 \
  template void TkvNetFrame<C>::cb_show_over_6_minClick();                                                      \
  template void TkvNetFrame<C>::cb_show_by_secondsClick();                                                      \
  template void TkvNetFrame<C>::pc_net_ms_modelChange();                                                        \
  template void TkvNetFrame<C>::fill_results();                                                                 \
  template void TkvNetFrame<C>::sg_routes_SelectCell(int, int);                                                 \
  template void TkvNetFrame<C>::sg_routes_DrawCell(TStringGrid*, int, int, const QRect&, unsigned);             \
  template void TkvNetFrame<C>::sg_res_plots_DrawCell(TStringGrid*, int, int, const QRect&, unsigned);          \
  template void TkvNetFrame<C>::crowd_DrawCell(Tj_fr_sg_control_*, int, TStringGrid*, int, int, const QRect&,   \
                                               unsigned);                                                       \
  template void TkvNetFrame<C>::cb_plotChange();                                                                \
  template void TkvNetFrame<C>::fill_exit_streams();                                                            \
  template void TkvNetFrame<C>::sg_exit_streams_SelectCell(int, int);                                           \
  template void TkvNetFrame<C>::sg_summary_routesDblClick();
// Both kinds get the full set of members; where if constexpr leaves one with nothing to do for a
// kind, it is simply an empty function there.
KV_NET_RESULTS(Raraduru_net_model_calc)
KV_NET_RESULTS(Raraduru_net_ms_model_calc)
#undef KV_NET_RESULTS
