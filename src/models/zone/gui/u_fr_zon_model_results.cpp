// The zone editor's result pages: hazard dynamics (table, seven charts and the room list),
// НВЭ and events.

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include "models/common/gui/kv_gridheaders.h"
#include "models/common/gui/kv_resultvalues.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace {

// Fills and paints the zone model's result pages from the calculation object. Showing the hazard
// page loads the second-by-second data once, then builds the table and the room list, then draws
// the charts, which depend on that list. Three flags keep this lazy: data_loaded, data_table_built
// and charts_dirty, so a repeated showing redoes just the stale part. A check in the room list
// sets charts_dirty and comes back through the same path from a zero timer. The critical-time and
// event pages have no such flags and are refilled at each call.
constexpr int kDataColumns = 9;
// Rooms 0 to 14 of the list start checked; the sixteenth and later ones start unchecked, which
// keeps the first drawing of a large model readable.
constexpr int kCheckedAtFirst = 15;

// Chart positions in Tfr_zon_model_::charts.
enum { kT, kDm, kO2, kCo, kCo2, kHcl, kZd };

// The chart number follows the enum above, and kZd is served by the default branch, so a new chart
// needs its own case or it would silently show zd.
double hazard_value(const _RARADURU_ZON_MODEL_DATA_& d, int chart) {
  switch (chart) {
    case kT: return d.temperature;
    case kDm: return d.dm;
    case kO2: return d.o2;
    case kCo: return d.co;
    case kCo2: return d.co2;
    case kHcl: return d.hcl;
    default: return d.zd;
  }
}

// A page that already has a layout must have a QVBoxLayout, since the cast is not checked. The
// table stays hidden until a select method finds rows for it.
Tj_fr_sg_control_* add_result_table(QWidget* page, const char* name, const QString& title) {
  auto* layout = page->layout() ? static_cast<QVBoxLayout*>(page->layout()) : new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* t = new Tj_fr_sg_control_(page);
  t->setObjectName(QLatin1String(name));
  t->gb()->setTitle(title);
  layout->addWidget(t);
  t->set_data_visible(false);
  return t;
}

// Yellow under black text, as the tables mark a reached critical value.
void paint_mark(TStringGrid* grid, int col, int row, const QRect& rect, const QColor& colour) {
  TStringGridCanvas* canvas = grid->Canvas();
  canvas->BrushColor = colour;
  canvas->BrushStyle = Qt::SolidPattern;
  canvas->FillRect(rect);
  canvas->FontColor = Qt::black;
  canvas->TextOut(rect.left() + 2, rect.top() + 2, grid->Cells(col, row));
}

// The box covers x 2 to 11 and y 3 to 9 of the 12 by 12 icon; the rest stays transparent so that
// the list's background shows through.
QIcon colour_box(const QColor& colour) {
  QPixmap box(12, 12);
  box.fill(Qt::transparent);
  QPainter p(&box);
  p.fillRect(QRect(2, 3, 10, 7), colour);
  return QIcon(box);
}

}  // namespace

// Has to run before any select method, because those use the tables created here. The page
// control, the chart views and the room list must exist already.
void Tfr_zon_model_::build_result_pages() {
  QWidget* tablePage = pc_data_ofp->widget(0);
  sg_data = add_result_table(tablePage, "sg_data", QStringLiteral("Динамика ОФП"));
  // Nine headings for the kDataColumns columns. From column 2 on they follow the chart enum, which
  // both fill_data_table and sg_data_DrawCell rely on.
  kv_set_grid_header(sg_data, {{{"Время", "пожара,", "с"}},
                               {{"Помещение"}, true},
                               {{"Температура,", "°C"}},
                               {{"Оптическая", "плотность", "дыма"}},
                               {{"Парциальная", "плотность", "O2"}},
                               {{"Парциальная", "плотность", "CO"}},
                               {{"Парциальная", "плотность", "CO2"}},
                               {{"Парциальная", "плотность", "HCl"}},
                               {{"Расстояние", "от пола до", "дыма, м"}}});
  sg_data->sg()->SetFixedCols(0);
  sg_data_res = add_result_table(th_data_res, "sg_data_res", QStringLiteral("НВЭ"));
  kv_set_grid_header(sg_data_res, {{{"№"}},
                                   {{"Помещение"}, true},
                                   {{"ОФП"}, true},
                                   {{"Время достижения", "крит. значений, с"}},
                                   {{"Необходимое время", "эвакуации, с"}}});
  sg_event = add_result_table(th_event, "sg_event", QStringLiteral("События"));
  kv_set_grid_header(sg_event, {{{"№"}}, {{"Время", "события, с"}}, {{"Событие"}, true}});
  sg_data->sg()->OnDrawCell = [this](TStringGrid* sender, int col, int row, const QRect& rect,
                                     TStringGridDrawState state) { sg_data_DrawCell(sender, col, row, rect, state); };
  sg_data_res->sg()->OnDrawCell = [this](TStringGrid* sender, int col, int row, const QRect& rect,
                                         TStringGridDrawState state) {
    sg_data_res_DrawCell(sender, col, row, rect, state);
  };
  for (QChartView* view : charts) {
    view->chart()->legend()->hide();
    view->setRenderHint(QPainter::Antialiasing, false);
  }
  // a check (or the select-all box) redraws once, after all its changes
  QListWidget* list = clp_placement->j_fr_clb_1->clb;
  // charts_dirty doubles as the "redraw already queued" mark: if select-all changes 20 items, the
  // first change starts the timer and the other 19 return at once.
  auto later = [this] {
    if (charts_dirty) return;
    charts_dirty = true;
    // The zero timer fires when control is back in the event loop, after the whole batch of
    // changes; with this as its context it is dropped if the frame is destroyed first.
    QTimer::singleShot(0, this, [this] { j_fr_clb_1clbClickCheck(); });
  };
  connect(list, &QListWidget::itemChanged, this, later);
  clp_placement->j_fr_clb_1->OnClickCheck = later;
}

// The order is fixed: loading makes the table and charts stale, the table step fills
// placement_props, and the charts read it. Without loaded rooms nothing happens and the flags stay
// as they are.
void Tfr_zon_model_::sg_data_select() {
  if (!placements_loaded) return;
  if (!data_loaded) {
    // a failed read leaves the flag clear, so the next showing reads again
    if (!calc->load(calc_id, true, {change_stamps.Calc, change_stamps.Res, change_stamps.Data, change_stamps.Report,
                                    change_stamps.VideoRes}))
      return;
    // Set only after a successful load; fresh data makes both the table and the charts out of
    // date.
    data_loaded = true;
    charts_dirty = true;
    data_table_built = false;
  }
  if (!data_table_built) fill_data_table();
  if (charts_dirty) draw_charts();
}

// Rows run by second and, within a second, by room in list order. The room list and
// placement_props are rebuilt first, so earlier check marks and series colours are lost.
void Tfr_zon_model_::fill_data_table() {
  QListWidget* list = clp_placement->j_fr_clb_1->clb;
  const std::vector<int32_t> rooms = zon_listed_placements(*calc);
  {
    // Setting the check states of new items would otherwise raise itemChanged and count as clicks
    // by the user.
    const QSignalBlocker quiet(list);
    list->clear();
    placement_props.clear();
    for (size_t k = 0; k < rooms.size(); ++k) {
      auto* item = new QListWidgetItem(calc->placements[rooms[k]].name, list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(k < kCheckedAtFirst ? Qt::Checked : Qt::Unchecked);
      // Entry k belongs to list item k, and draw_charts pairs them by that position. The colour
      // stays invalid until the room is drawn.
      placement_props.push_back({rooms[k], QColor()});
    }
  }
  TStringGrid* g = sg_data->sg();
  int rows = 0;
  const int32_t last = calc->param.fire_time_second;
  // Seconds 0 to last make last + 1 rows at most per room. With last = 600, a room of 700 records
  // adds 601 rows and one of 300 adds 300. This count must match the loop below, which writes rows
  // without a check of its own.
  for (int32_t room : rooms) rows += std::min<int32_t>(calc->placements[room].data_count(), last + 1);
  if (rows == 0) {
    sg_data->set_data_visible(false);
    // An empty result counts as built too, so the next showing does not repeat the work.
    data_table_built = true;
    return;
  }
  g->SetRowCount(rows + 1);
  g->SetColCount(kDataColumns);
  kv_write_header_numbers(g, kDataColumns);
  static constexpr int digits[7] = {1, 3, 4, 8, 8, 8, 2};  // temperature, dm, o2, co, co2, hcl, zd
  // a rounded value often stays for many seconds: its text is shared, not formatted again
  struct TShown {
    // NaN equals nothing, so the first comparison for each room and hazard fails and the text gets
    // formatted.
    double value = std::nan("");
    QString text;
  };
  // Kept per room as well as per hazard, because neighbouring rows belong to different rooms and a
  // value has to be compared with the same room's previous second.
  std::vector<std::array<TShown, 7>> shown(rooms.size());
  int row = 1;
  for (int32_t t = 0; t <= last; ++t) {
    for (size_t k = 0; k < rooms.size(); ++k) {
      const _RARADURU_ZON_MODEL_PLACEMENT_& p = calc->placements[rooms[k]];
      // A room with a shorter series drops out once its records end, while the others go on.
      if (p.data_count() <= t) continue;
      const _RARADURU_ZON_MODEL_DATA_& d = p.data[static_cast<size_t>(t)];
      QString* cells = g->RowCells(row++);
      cells[0] = QString::number(d.fire_time_second);
      cells[1] = p.name;
      const double values[7] = {d.temperature, d.dm, d.o2, d.co, d.co2, d.hcl, d.zd};
      for (int h = 0; h < 7; ++h) {
        const double rounded = kv_round_to(values[h], digits[h]);
        TShown& prev = shown[k][h];
        if (!(rounded == prev.value)) {
          prev.value = rounded;
          prev.text = float_to_str(rounded);
        }
        cells[2 + h] = prev.text;
      }
      // Two values go past the nine shown columns for sg_data_DrawCell: column 9 holds "t" for a
      // critical row, column 10 the digits of the hazards concerned.
      cells[kDataColumns] = d.is_critical ? QStringLiteral("t") : QString();
      cells[kDataColumns + 1] = d.critical_kinds;
    }
  }
  g->Invalidate();
  sg_data->set_data_visible(true);
  sg_data->auto_size_columns();
  data_table_built = true;
}

void Tfr_zon_model_::clear_chart(QChartView* chart) {
  QChart* c = chart->chart();
  c->removeAllSeries();
  // removeAxis hands the axis back to the caller, so it has to be deleted here; removeAllSeries
  // deletes its series itself.
  for (QAbstractAxis* axis : c->axes()) {
    c->removeAxis(axis);
    delete axis;
  }
}

// Rebuilds all seven charts from nothing: room series first, then the limit lines, then the axes.
// It needs placement_props to match the room list.
void Tfr_zon_model_::draw_charts() {
  for (QChartView* view : charts) clear_chart(view);
  QListWidget* list = clp_placement->j_fr_clb_1->clb;
  bool anySeries = false;
  for (const T_zon_DataProp& prop : placement_props)
    anySeries = anySeries || calc->placements[prop.room_index].data_count() > 0;
  if (anySeries) {
    // CO2 has to come first, since the room's colour is taken from that series and is still
    // invalid before it.
    static constexpr int order[7] = {kCo2, kCo, kO2, kHcl, kT, kDm, kZd};
    for (int k = 0; k < list->count() && k < static_cast<int>(placement_props.size()); ++k) {
      if (list->item(k)->checkState() != Qt::Checked) continue;
      const _RARADURU_ZON_MODEL_PLACEMENT_& p = calc->placements[placement_props[k].room_index];
      QColor colour;
      for (int chart : order) {
        QList<QPointF> points;
        points.reserve(p.data_count());
        for (const _RARADURU_ZON_MODEL_DATA_& d : p.data) {
          const double v = hazard_value(d, chart);
          // Unset values are left out, so the line joins the points on either side of the gap.
          if (v != legacy_null_double) points.append(QPointF(d.fire_time_second, v));
        }
        auto* series = new QLineSeries();
        series->replace(points);
        charts[chart]->chart()->addSeries(series);
        // the CO2 series takes the chart's next colour, the room's others follow it
        if (chart == kCo2)
          colour = series->color();
        else
          series->setColor(colour);
      }
      placement_props[k].series_color = colour;
    }
    // Indexed by the chart enum; dm and zd have no limit and get no line.
    const double critical[7] = {calc->param.critical_temperature, legacy_null_double, calc->param.critical_o2,
                                calc->param.critical_co, calc->param.critical_co2, calc->param.critical_hcl,
                                legacy_null_double};
    for (int chart = 0; chart < 7; ++chart) {
      // an unset limit would stretch the axis to -1e300
      if (critical[chart] == legacy_null_double) continue;
      auto* line = new QLineSeries();
      line->setObjectName(QStringLiteral("critical"));
      line->append(0, critical[chart]);
      line->append(calc->param.fire_time_second, critical[chart]);
      // after adding: the chart gives every new series a theme colour
      charts[chart]->chart()->addSeries(line);
      line->setColor(Qt::black);
    }
    for (QChartView* view : charts)
      if (!view->chart()->series().isEmpty()) view->chart()->createDefaultAxes();
  }
  {
    // A new icon raises itemChanged just as a check does, so signals are held back to keep the
    // drawing from passing for a click.
    const QSignalBlocker quiet(list);
    for (int k = 0; k < list->count() && k < static_cast<int>(placement_props.size()); ++k) {
      QListWidgetItem* item = list->item(k);
      // The check state is tested as well as the colour, because a room unchecked later still
      // keeps the colour of its last drawing.
      item->setIcon(item->checkState() == Qt::Checked && placement_props[k].series_color.isValid()
                        ? colour_box(placement_props[k].series_color)
                        : QIcon());
    }
  }
  charts_dirty = false;
}

// Goes through sg_data_select and not straight to draw_charts, so that data and room list are in
// place before the charts are drawn.
void Tfr_zon_model_::j_fr_clb_1clbClickCheck() {
  charts_dirty = true;
  sg_data_select();
}

void Tfr_zon_model_::sg_data_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state) {
  if (row > 0 && sender->Cells(kDataColumns, row) == QLatin1String("t")) {
    // Digit d in the hidden column marks column d + 2: "03" paints temperature (2) and CO (5) red
    // and the rest of the row yellow. Time and room are never red.
    const bool red = col >= 2 && sender->Cells(kDataColumns + 1, row).contains(QString::number(col - 2));
    paint_mark(sender, col, row, rect, red ? QColor(Qt::red) : QColor(Qt::yellow));
  }
  sg_data->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

void Tfr_zon_model_::sg_data_res_select() {
  const int32_t n = calc->data_res_count();
  sg_data_res->set_data_visible(n > 0);
  if (n == 0) return;
  TStringGrid* g = sg_data_res->sg();
  g->SetRowCount(n + 1);
  g->SetColCount(5);
  kv_write_header_numbers(g, 5);
  for (int32_t i = 0; i < n; ++i) {
    const _RARADURU_ZON_MODEL_DATA_RES_& r = calc->data_res[i];
    // The record holds a room id, not an index, so it is looked up; an id with no room leaves the
    // name empty.
    const _RARADURU_ZON_MODEL_PLACEMENT_* room = calc->placements.at_or_null(calc->index_of_placement_id(r.id_placement));
    const QString texts[5] = {QString::number(i + 1), room ? room->name : QString(), r.caption,
                              float_to_str(r.fire_time_sec), float_to_str(r.evacuation_time)};
    for (int c = 0; c < 5; ++c) g->SetCells(c, i + 1, texts[c]);
  }
  sg_data_res->auto_size_columns();
}

void Tfr_zon_model_::sg_data_res_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect,
                                          unsigned state) {
  // The header and the number column are never marked.
  if (row > 0 && col > 0) {
    // the row shown is not the row filled once the table is sorted
    const _RARADURU_ZON_MODEL_DATA_RES_* r = calc->data_res.at_or_null(sg_data_res->row_to_index(row) - 1);
    if (r && r->is_first && r->fire_time_sec != legacy_null_double) paint_mark(sender, col, row, rect, Qt::yellow);
  }
  sg_data_res->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

// With no events the table is hidden and its old rows are left in place; otherwise event i goes to
// row i + 1, below the header.
void Tfr_zon_model_::sg_event_select() {
  const int32_t n = calc->event_count();
  sg_event->set_data_visible(n > 0);
  if (n == 0) return;
  TStringGrid* g = sg_event->sg();
  g->SetRowCount(n + 1);
  g->SetColCount(3);
  kv_write_header_numbers(g, 3);
  for (int32_t i = 0; i < n; ++i) {
    g->SetCells(0, i + 1, QString::number(i + 1));
    g->SetCells(1, i + 1, kv_seconds_text(calc->events[i].firetime_second));
    g->SetCells(2, i + 1, zon_event_text(*calc, i));
  }
  sg_event->auto_size_columns();
}
