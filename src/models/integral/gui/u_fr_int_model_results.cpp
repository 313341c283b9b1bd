// The result pages of the integral editor: hazard dynamics (table, charts, rooms no hazard
// reaches), the times the hazards reach their critical values (НВЭ) and the events.

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QValueAxis>

#include <cmath>

#include "models/common/gui/kv_gridheaders.h"
#include "models/common/gui/kv_resultvalues.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "ui/kv_stringgrid.h"

namespace {

// The red component sits in the low byte, so 0x00FFFF is red 255, green 255, blue 0, which shows
// as yellow; paint_marked unpacks the bytes in that order.
constexpr uint32_t kYellow = 0x00FFFF;  // COLORREF
constexpr uint32_t kRed = 0x0000FF;

// Counts the legacy null marker, NaN and both infinities as "no value", so one test covers a
// column the server left empty and a number that can't be drawn or cast.
bool is_null(double value) { return value == legacy_null_double || !std::isfinite(value); }

// Fills the cell and writes its text in black itself, since the fill would otherwise cover the
// text. Both draw handlers call it before handing the same cell on to the grid control's own
// drawing.
void paint_marked(TStringGrid* grid, int col, int row, const QRect& rect, uint32_t colour) {
  TStringGridCanvas* canvas = grid->Canvas();
  canvas->BrushColor = QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  canvas->BrushStyle = Qt::SolidPattern;
  canvas->FillRect(rect);
  canvas->FontColor = Qt::black;
  canvas->TextOut(rect.left() + 2, rect.top() + 2, grid->Cells(col, row));
}

constexpr int kValueColumns = 6;  // temperature, dm, o2, co, co2, hcl: column = kind + 2
// Column 8 holds the row's mark and column 9 the digits of the hazards concerned. The grid is
// given 8 columns, 0 to 7, so both cells travel with the row without being shown.
constexpr int kFlagColumn = 2 + kValueColumns;

}  // namespace

void Tfr_int_model_::connect_result_pages() {
  // the series are read on the dynamics page's first showing
  connect(pc_int_model, &QTabWidget::currentChanged, this, [this] {
    // While the frame is being edited, turning to the page reads nothing; the series are fetched
    // for a stored calculation that is being viewed.
    if (pc_int_model->currentWidget() == th_data_ofp && read_only && !editing) sg_data_select();
  });
  clp_placement->j_fr_clb_1->OnClickCheck = [this] { j_fr_clb_1clbClickCheck(); };
  sg_data->sg()->OnDrawCell = [this](TStringGrid* sender, int col, int row, const QRect& rect,
                                     TStringGridDrawState state) { sg_data_DrawCell(sender, col, row, rect, state); };
  sg_data_res->sg()->OnDrawCell = [this](TStringGrid* sender, int col, int row, const QRect& rect,
                                         TStringGridDrawState state) {
    sg_data_res_DrawCell(sender, col, row, rect, state);
  };
}

void Tfr_int_model_::j_fr_clb_1clbClickCheck() {
  // A tick changes which rooms are drawn but not the table's rows, so just the charts are marked
  // stale and a table already filled stays as it is.
  charts_dirty = true;
  sg_data_select();
}

// Brings the page up to date in three lazy steps, each guarded by its own flag: read the series,
// fill the table, draw the charts. The order matters, because fill_dynamics_table rebuilds the
// room list and placement_props, and draw_charts reads both.
void Tfr_int_model_::sg_data_select() {
  if (!rooms_shown) return;
  if (!data_loaded) {
    // a failed read keeps what the calculation holds and is tried again on the next showing
    data_loaded = calc->load(calc_id, true, file_changes);
    charts_dirty = true;
    // Reset after each read attempt, a failed one included, so that table and charts are rebuilt
    // from whatever the calculation now holds.
    data_table_filled = false;
  }
  if (!data_table_filled) fill_dynamics_table();
  if (charts_dirty) draw_charts();
}

// Rebuilds the room list and then the table. Entry k of placement_props belongs to item k of the
// list, and draw_charts relies on that pairing, so the two must be cleared and extended together.
void Tfr_int_model_::fill_dynamics_table() {
  QListWidget* list = clp_placement->j_fr_clb_1->clb;
  const QSignalBlocker quiet(list);  // the marks set here are no user's clicks
  list->clear();
  placement_props.clear();
  // One mark per room: data_res can name the same room for several hazards, and the second pass
  // meets those rooms again.
  std::vector<char> listed(static_cast<size_t>(calc->placement_count()), 0);
  const auto add = [&](int32_t room) {
    if (room < 0 || room >= calc->placement_count() || listed[room]) return;
    listed[room] = 1;
    auto* item = new QListWidgetItem(calc->placements[room].name, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The size is read before the push below, so the first room sees 0 and exactly the first
    // kCheckedRooms rooms start ticked.
    item->setCheckState(placement_props.size() < kCheckedRooms ? Qt::Checked : Qt::Unchecked);
    placement_props.push_back({room, QColor()});
  };
  // Rooms named in the critical times go first and so get the initial ticks; the remaining rooms
  // that have records follow in room order.
  for (const _RARADURU_INT_MODEL_DATA_RES_& r : calc->data_res) add(r.placement);
  for (int32_t i = 0; i < calc->placement_count(); ++i)
    if (calc->placements[i].data_count() > 0) add(i);

  TStringGrid* g = sg_data->sg();
  // a fire time the server left NULL (or absurd) gives no rows rather than a wild cast
  const double reached = calc->params.fire_time_second;
  // Capping at 1e9 before the cast keeps the value inside int, and fire_time + 1 below can't
  // overflow. With -1 the row count takes min(count, 0), that is no rows.
  const int fire_time = is_null(reached) || reached < 0 ? -1 : static_cast<int>(std::min(reached, 1e9));
  int rows = 0;
  for (const T_int_DataProp& prop : placement_props) {
    const auto& p = calc->placements[prop.room_index];
    // Has to agree with the filling loop below, which writes rows in place through a running row
    // number. With 100 records and a fire time of 60, both give 61 rows, n = 0 to 60.
    if (p.data_changing) rows += std::min(p.data_count(), fire_time + 1);
  }
  sg_data->row_map.clear();
  if (rows == 0) {
    sg_data->set_data_visible(false);
    // An empty result also counts as filled, so it isn't worked out again until the next read
    // clears the flag.
    data_table_filled = true;
    return;
  }
  // the two mark cells are the grid's hidden cells right of its last column
  g->SetColCount(kFlagColumn);
  g->SetRowCount(rows + 1);
  kv_write_header_numbers(g, kFlagColumn);
  static constexpr int kDigits[kValueColumns] = {1, 3, 4, 8, 8, 8};  // temperature, dm, o2, co, co2, hcl
  struct {
    double value = 0;
    QString text;
  } last[kValueColumns];
  int row = 1;
  // Steps are the outer loop and rooms the inner one, so the rows interleave: record 0 of each
  // room in list order, then record 1, and so on. A room whose records run out early just drops
  // out.
  for (int n = 0; n <= fire_time; ++n) {
    for (const T_int_DataProp& prop : placement_props) {
      const auto& p = calc->placements[prop.room_index];
      if (!p.data_changing || p.data_count() <= n) continue;
      const _RARADURU_INT_MODEL_DATA_& d = p.data[n];
      // written in place: a cell at a time would repaint for each
      QString* cells = g->RowCells(row++);
      cells[0] = QString::number(d.fire_time_second);
      cells[1] = p.name;
      const double values[kValueColumns] = {d.temperature, d.dm, d.o2, d.co, d.co2, d.hcl};
      for (int k = 0; k < kValueColumns; ++k) {
        // neighbouring rows often repeat a value (a gas not yet arrived, rooms alike): its
        // text is shared instead of formatted again
        const double v = kv_round_to(values[k], kDigits[k]);
        // The null text catches the first row, where a value of 0 would equal the initial 0
        // without having been formatted. Writing the test as !(a == b) makes a NaN differ from
        // everything, so it is formatted anew.
        if (!(v == last[k].value) || last[k].text.isNull()) last[k] = {v, float_to_str(v)};
        cells[2 + k] = last[k].text;
      }
      cells[kFlagColumn] = d.data_flag ? QStringLiteral("t") : QString();
      cells[kFlagColumn + 1] = d.data_text;
    }
  }
  // The cells were written behind the grid's back, so it has to be told once to repaint.
  g->Invalidate();
  sg_data->set_data_visible(true);
  sg_data->auto_size_columns();
  data_table_filled = true;
}

// Removing an axis hands its ownership back to the caller, hence the delete; removeAllSeries
// deletes the series itself.
void Tfr_int_model_::clear_chart(QChartView* chart) {
  QChart* c = chart->chart();
  c->removeAllSeries();
  for (QAbstractAxis* axis : c->axes()) {
    c->removeAxis(axis);
    delete axis;
  }
}

void Tfr_int_model_::draw_charts() {
  // Paired by index with the values array below, so the two must change together. CO2 has to stay
  // first, because its series supplies the room's colour.
  QChartView* const charts[] = {c_co2, c_co, c_o2, c_hcl, c_t, c_dm};
  for (QChartView* view : charts) clear_chart(view);
  QListWidget* list = clp_placement->j_fr_clb_1->clb;
  bool anySeries = false;
  for (const T_int_DataProp& prop : placement_props)
    anySeries = anySeries || calc->placements[prop.room_index].data_count() > 0;
  if (anySeries) {
    using TValue = double _RARADURU_INT_MODEL_DATA_::*;
    const TValue values[] = {&_RARADURU_INT_MODEL_DATA_::co2, &_RARADURU_INT_MODEL_DATA_::co,
                             &_RARADURU_INT_MODEL_DATA_::o2,  &_RARADURU_INT_MODEL_DATA_::hcl,
                             &_RARADURU_INT_MODEL_DATA_::temperature, &_RARADURU_INT_MODEL_DATA_::dm};
    // Both sizes bound the loop, as item k and placement_props[k] are read side by side.
    for (int k = 0; k < list->count() && k < static_cast<int>(placement_props.size()); ++k) {
      if (list->item(k)->checkState() != Qt::Checked) continue;
      const auto& p = calc->placements[placement_props[k].room_index];
      for (int c = 0; c < 6; ++c) {
        auto* series = new QLineSeries;
        series->setName(p.name);
        series->setUseOpenGL(false);
        QList<QPointF> points;
        points.reserve(p.data_count());
        // Missing values are left out rather than plotted, so the line joins the neighbouring
        // points directly.
        for (const _RARADURU_INT_MODEL_DATA_& d : p.data)
          if (!is_null(d.*values[c])) points.append(QPointF(d.fire_time_second, d.*values[c]));
        series->replace(points);
        // Must come before the colour is read or set: the chart's theme gives a series its colour
        // when it is added.
        charts[c]->chart()->addSeries(series);
        // the CO2 chart's automatic colour is the room's in every chart and on its list mark
        if (c == 0) placement_props[k].series_color = series->color();
        else series->setColor(placement_props[k].series_color);
      }
    }
    const double fire_time = calc->params.fire_time_second;
    // There is no entry for c_dm, so that chart gets no critical line.
    const std::pair<QChartView*, double> critical[] = {{c_t, calc->params.critical_temperature},
                                                       {c_o2, calc->params.critical_o2},
                                                       {c_co, calc->params.critical_co},
                                                       {c_co2, calc->params.critical_co2},
                                                       {c_hcl, calc->params.critical_hcl}};
    // Two points, at time 0 and at the fire time, are enough for a horizontal line at the critical
    // value.
    for (const auto& [view, value] : critical) {
      auto* line = new QLineSeries;
      line->append(0, value);
      line->append(fire_time, value);
      view->chart()->addSeries(line);
      line->setColor(Qt::black);  // after adding: the chart's theme colours a new series
    }
  }
  // Run after all the series are in, since the default axes take their ranges from the series
  // present at the time.
  for (QChartView* view : charts) view->chart()->createDefaultAxes();
  // A room that has been unticked keeps the colour of its last drawing; one not drawn since the
  // list was built has an invalid colour and gets no mark.
  for (int k = 0; k < list->count() && k < static_cast<int>(placement_props.size()); ++k)
    list->item(k)->setData(Qt::DecorationRole, placement_props[k].series_color.isValid()
                                                   ? QVariant(placement_props[k].series_color)
                                                   : QVariant());
  list->viewport()->update();
  // the rooms no hazard reaches; unknown while the calculation runs
  int listed = 0;
  if (calc->params.id_last_status != 7) {
    // Sized for the case where all rooms qualify, then cut to the real number below. Because
    // listed is raised before the writing, it is both the shown number and the grid row, and row 0
    // stays the header.
    sg_not_data->SetRowCount(calc->placement_count() + 1);
    for (int32_t i = 0; i < calc->placement_count(); ++i) {
      if (calc->placements[i].data_changing) continue;
      ++listed;
      sg_not_data->SetCells(0, listed, QString::number(listed));
      sg_not_data->SetCells(1, listed, calc->placements[i].name);
    }
  }
  sg_not_data->setVisible(listed > 0);
  if (listed > 0) {
    sg_not_data->SetRowCount(listed + 1);
    for (int col = 0; col < 2; ++col) {
      int width = 0;
      for (int r = 0; r <= listed; ++r)
        width = std::max(width, sg_not_data->Canvas()->TextWidth(sg_not_data->Cells(col, r)));
      // The widest text, header included, plus 8 pixels of room.
      sg_not_data->SetColWidths(col, width + 8);
    }
  }
  charts_dirty = false;
}

// In a marked row the hazards named in the hidden text turn red and the other cells yellow. Column
// 4 is o2, kind 2, so it is red when the text contains the digit 2; columns 0 and 1 stay yellow.
void Tfr_int_model_::sg_data_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state) {
  if (row > 0 && sender->Cells(kFlagColumn, row) == QLatin1String("t")) {
    const bool hazard = col >= 2 && col < kFlagColumn &&
                        sender->Cells(kFlagColumn + 1, row).contains(QChar('0' + (col - 2)));
    paint_marked(sender, col, row, rect, hazard ? kRed : kYellow);
  }
  sg_data->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

// Puts record i into row i + 1; sg_data_res_DrawCell makes the way back from row to record.
void Tfr_int_model_::sg_data_res_select() {
  const int n = calc->data_res_count();
  sg_data_res->set_data_visible(n > 0);
  if (n <= 0) return;
  TStringGrid* g = sg_data_res->sg();
  g->SetRowCount(n + 1);
  g->SetColCount(5);
  kv_write_header_numbers(g, 5);
  // The draw handler turns rows into records, so a mapping kept from earlier contents must not
  // outlive them.
  sg_data_res->row_map.clear();
  for (int i = 0; i < n; ++i) {
    const _RARADURU_INT_MODEL_DATA_RES_& r = calc->data_res[i];
    const int row = i + 1;
    g->SetCells(0, row, QString::number(row));
    // An index outside the room list leaves the name empty instead of reading past the rooms.
    g->SetCells(1, row, r.placement >= 0 && r.placement < calc->placement_count() ? calc->placements[r.placement].name
                                                                                   : QString());
    g->SetCells(2, row, r.danger_factor_name);
    // a time the server left NULL is an empty cell, not -1e300
    g->SetCells(3, row, float_to_str(is_null(r.fire_time_sec) ? legacy_null_double : r.fire_time_sec));
    g->SetCells(4, row, float_to_str(is_null(r.evacuation_time) ? legacy_null_double : r.evacuation_time));
  }
  sg_data_res->auto_size_columns();
}

void Tfr_int_model_::sg_data_res_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect,
                                          unsigned state) {
  if (col >= 1 && row > 0 && calc->data_res_count() > 0) {
    // Row numbers start at 1 under the header and records at 0, hence the minus one; the range
    // test below then rejects rows without a record.
    const int index = sg_data_res->row_to_index(row) - 1;
    if (index >= 0 && index < calc->data_res_count()) {
      const _RARADURU_INT_MODEL_DATA_RES_& r = calc->data_res[index];
      // A record flagged as its room's minimum stays unmarked if it has no time, as there is
      // nothing to point out.
      if (r.is_room_min && !is_null(r.fire_time_sec)) paint_marked(sender, col, row, rect, kYellow);
    }
  }
  sg_data_res->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

void Tfr_int_model_::sg_event_select() {
  const int n = calc->event_count();
  sg_event->set_data_visible(n > 0);
  if (n <= 0) return;
  TStringGrid* g = sg_event->sg();
  g->SetRowCount(n + 1);
  g->SetColCount(3);
  kv_write_header_numbers(g, 3);
  sg_event->row_map.clear();
  for (int i = 0; i < n; ++i) {
    const _RARADURU_INT_MODEL_EVENT& e = calc->events[i];
    const int row = i + 1;
    g->SetCells(0, row, QString::number(row));
    g->SetCells(1, row, kv_seconds_text(e.firetime_second));
    QString text = e.event_name;
    // The opening and the room are independent: an index out of range adds nothing, and an event
    // that has both gets both endings, the opening first.
    if (e.embrasure >= 0 && e.embrasure < calc->embrasure_count())
      text += QStringLiteral(" - проём '") + calc->embrasures[e.embrasure].name + QStringLiteral("'.");
    if (e.placement >= 0 && e.placement < calc->placement_count())
      text += QStringLiteral(" - помещение '") + calc->placements[e.placement].name + QStringLiteral("'.");
    g->SetCells(2, row, text);
  }
  sg_event->auto_size_columns();
}
