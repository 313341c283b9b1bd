// The room and opening lists of the integral editor: header layouts, filling from the
// calculation, the optional columns nobody uses dropped with their headers.

#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_fr_int_model_tables.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace {

// Must equal the number of entries in room_header and the cells fill_rooms writes, 0 to 13. The
// grid is set back to this width on each fill, because an earlier fill may have dropped columns.
constexpr int kRoomColumns = 14;

// Each string becomes one line of the header cell, so {"Расход", "ППВ"} gives a two-line caption.
// Pass text = true for columns holding words; the others keep text_sort false.
TkvGridHeaderColumn col(std::initializer_list<const char*> lines, bool text = false) {
  TkvGridHeaderColumn c;
  for (const char* line : lines) c.lines << QString::fromUtf8(line);
  c.text_sort = text;
  return c;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The order of entries is the column numbering fill_rooms relies on: a column inserted here
// shifts its cell numbers and the arithmetic that drops unused columns.
const std::vector<TkvGridHeaderColumn>& room_header() {
  static const std::vector<TkvGridHeaderColumn> columns = {
      col({"№"}), col({"Название"}, true), col({"Размеры"}, true), col({"Свободный", "объем"}),
      col({"Высота размещения", "(отметка), м"}), col({"Высота рабочей", "зоны, м"}),
      col({"Начальная", "освещенность, лк"}), col({"Расход", "ППВ"}), col({"Расход", "ВПВ"}),
      col({"Координата датчика", "температуры, м"}), col({"Порог срабатывания", "датчика температуры, °C"}),
      col({"Координата датчика", "дыма, м"}), col({"Порог срабатывания", "датчика дыма, дБ/м"}),
      col({"№", "подгруппы"})};
  return columns;
}

const std::vector<TkvGridHeaderColumn>& opening_header() {
  static const std::vector<TkvGridHeaderColumn> columns = {
      col({"№"}), col({"Название"}, true), col({"Из помещения"}, true), col({"В помещение"}, true),
      col({"Ориентация"}, true), col({"Тип"}, true), col({"Размеры"}, true), col({"Уровень", "проема, м"}),
      col({"Коэффициент", "расхода"}), col({"Температура", "вскрытия, °C"}), col({"Время", "закрытия, с"}),
      col({"Щели"}, true)};
  return columns;
}

const std::vector<TkvGridHeaderColumn>& data_header() {
  static const std::vector<TkvGridHeaderColumn> columns = {
      col({"Время", "пожара,", "с"}),           col({"Помещение"}, true),
      col({"Температура,", "°C"}),              col({"Оптическая", "плотность", "дыма"}),
      col({"Парциальная", "плотность", "O2"}),  col({"Парциальная", "плотность", "CO"}),
      col({"Парциальная", "плотность", "CO2"}), col({"Парциальная", "плотность", "HCl"})};
  return columns;
}

const std::vector<TkvGridHeaderColumn>& data_res_header() {
  static const std::vector<TkvGridHeaderColumn> columns = {
      col({"№"}), col({"Помещение"}, true), col({"ОФП"}, true), col({"Время достижения", "крит. значений, с"}),
      col({"Необходимое время", "эвакуации, с"})};
  return columns;
}

const std::vector<TkvGridHeaderColumn>& event_header() {
  static const std::vector<TkvGridHeaderColumn> columns = {col({"№"}), col({"Время", "события, с"}),
                                                           col({"Событие"}, true)};
  return columns;
}

const std::vector<TkvGridHeaderColumn>& error_header() {
  static const std::vector<TkvGridHeaderColumn> columns = {col({"№"}), col({"Текст ошибки"}, true)};
  return columns;
}

// Seven entries, matching the width and the cells 0 to 6 written in fill_reports; the two have to
// change together.
const std::vector<TkvGridHeaderColumn>& report_header() {
  static const std::vector<TkvGridHeaderColumn> columns = {
      col({"№"}), col({"Имя файла"}, true), col({"Выслать", "на E-mail"}, true), col({"Статус"}, true),
      col({"Размер,", "байт"}), col({"Дата и время", "создания"}, true), col({"Длительность", "создания, c"})};
  return columns;
}

// The page must not have a layout yet, since Qt refuses a second one on the same widget. The page
// owns both the layout and the returned list, so callers keep the pointer without deleting it.
Tj_fr_sg_control_* make_list(QWidget* page, const char* name, const QString& caption) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* list = new Tj_fr_sg_control_(page);
  list->setObjectName(QLatin1String(name));
  list->gb()->setTitle(caption);
  layout->addWidget(list);
  return list;
}

// numbers the NULL-aware way: the marker prints empty, never as a number
QString num(double value) { return float_to_str(value); }

// The negated test sends zero, negative and NaN flows alike to the dash. The used flag is only
// ever raised here, never lowered, so one room with a real flow keeps the column for the whole
// list; the caller clears it before the first row. With old_unit set the value is followed by
// кг/с, otherwise by cubic metres per second.
QString flow_text(double flow, bool old_unit, bool& used) {
  if (!(flow > 0)) return QStringLiteral("-");
  used = true;
  return num(flow) + (old_unit ? QStringLiteral(" кг/с") : QStringLiteral(" м") + sup_3 + QStringLiteral("/с"));
}

}  // namespace

// Has to run once, before any of the select and fill methods, because they use the list pointers
// set here without checking them. Each page gets its layout here, so a second run would try to lay
// out the same pages again.
void Tfr_int_model_::build_lists() {
  {
    // the rooms over the openings of the current room
    auto* layout = new QVBoxLayout(th_placement);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, th_placement);
    splitter->setObjectName(QStringLiteral("sp_placement"));
    layout->addWidget(splitter);
    sg_placement = new Tj_fr_sg_control_(splitter);
    sg_placement->setObjectName(QStringLiteral("sg_placement"));
    sg_placement->gb()->setTitle(QStringLiteral("Список помещений"));
    sg_sub_embrasure = new Tj_fr_sg_control_(splitter);
    sg_sub_embrasure->setObjectName(QStringLiteral("sg_sub_embrasure"));
    sg_sub_embrasure->gb()->setTitle(QStringLiteral("Список проёмов, связанных с выделенным помещением"));
    // The splitter is already the parent of both lists; adding them explicitly fixes the order,
    // rooms on top and openings below, which the stretch factors and sizes that follow address by
    // position.
    splitter->addWidget(sg_placement);
    splitter->addWidget(sg_sub_embrasure);
    // Extra height goes to the rooms at index 0, while the openings at index 1 keep their height
    // when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({KvScaled(300, this), KvScaled(240, this)});
  }
  sg_embrasure = make_list(th_embrasure, "sg_embrasure", QStringLiteral("Список проёмов"));
  kv_set_grid_header(sg_placement, room_header());
  kv_set_grid_header(sg_embrasure, opening_header());
  kv_set_grid_header(sg_sub_embrasure, opening_header());
  sg_sub_embrasure->j_fr_sb_control_1->sb_select->hide();
  sg_sub_embrasure->set_data_visible(false);
  // The attached openings follow the current room once the selection has moved (the
  // select event comes before it), on every move, by keys as well as by clicks.
  sg_placement->sg()->OnSelectCell = [this](QObject*, int, int, bool&) {
    QMetaObject::invokeMethod(this, [this] { sg_sub_embrasure_select(); }, Qt::QueuedConnection);
  };
  // A click refreshes directly, without a turn of the event loop.
  sg_placement->sg()->OnClick = [this](TStringGrid*) { sg_sub_embrasure_select(); };
  sg_data_res = make_list(th_data_res, "sg_data_res", QStringLiteral("Таблица достижения критических значений ОФП"));
  sg_event = make_list(th_event, "sg_event", QStringLiteral("Список событий"));
  sg_error = make_list(th_error, "sg_error", QStringLiteral("Список ошибок"));
  sg_files_report_options =
      make_list(th_files_report_options, "sg_files_report_options", QStringLiteral("Список отчётов"));
  kv_set_grid_header(sg_data_res, data_res_header());
  kv_set_grid_header(sg_event, event_header());
  kv_set_grid_header(sg_error, error_header());
  kv_set_grid_header(sg_files_report_options, report_header());
  {
    // the dynamics table over the rooms no hazard reaches
    auto* layout = new QVBoxLayout(th_data);
    layout->setContentsMargins(0, 0, 0, 0);
    sg_data = new Tj_fr_sg_control_(th_data);
    sg_data->setObjectName(QStringLiteral("sg_data"));
    sg_data->gb()->setTitle(QStringLiteral("Динамика ОФП"));
    sg_data->sg()->SetFixedCols(0);
    layout->addWidget(sg_data, 1);
    auto* box = new QGroupBox(QStringLiteral("Перечень помещений, на которые отсутствует воздействие ОФП"), th_data);
    box->setFixedHeight(KvScaled(100, this));
    auto* boxLayout = new QVBoxLayout(box);
    sg_not_data = new TStringGrid(box);
    sg_not_data->setObjectName(QStringLiteral("sg_not_data"));
    sg_not_data->SetColCount(2);
    sg_not_data->SetRowCount(1);
    sg_not_data->SetFixedCols(0);
    // The flag is added to the options already set, so whole-row selection does not switch the
    // other options off.
    sg_not_data->SetOptions(sg_not_data->Options() | sgoRowSelect);
    sg_not_data->SetCells(0, 0, QStringLiteral("№"));
    sg_not_data->SetCells(1, 0, QStringLiteral("Помещение"));
    boxLayout->addWidget(sg_not_data);
    layout->addWidget(box);
    kv_set_grid_header(sg_data, data_header());
  }
  // These four lists show results, so the editing buttons go. The bar is arranged after hiding, so
  // that the remaining buttons are laid out without them.
  for (Tj_fr_sg_control_* list : {sg_data, sg_data_res, sg_event, sg_error}) {
    Tj_fr_sb_control_* bar = list->j_fr_sb_control_1;
    for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_delete, bar->sb_select}) b->hide();
    bar->arrange_buttons();
  }
  {
    // orders: placed, deleted, downloaded, copied and viewed; refresh and update unoffered
    Tj_fr_sb_control_* bar = sg_files_report_options->j_fr_sb_control_1;
    // Everything is hidden first and the five wanted buttons are shown again, so a button added to
    // the bar later stays off this page until it is named here.
    for (QToolButton* b : bar->buttons()) b->hide();
    for (QToolButton* b : {bar->sb_insert, bar->sb_delete, bar->sb_ok, bar->sb_copy, bar->sb_view}) b->show();
    bar->arrange_buttons();
  }
  for (Tj_fr_sg_control_* list : {sg_data, sg_data_res, sg_event, sg_error, sg_files_report_options})
    list->set_data_visible(false);
  // the charts: no legend, no title; their series come with the results
  const struct {
    QWidget* page;
    QChartView* Tfr_int_model_::*chart;
    const char* name;
  } charts[] = {{th_t, &Tfr_int_model_::c_t, "c_t"},       {th_dm, &Tfr_int_model_::c_dm, "c_dm"},
                {th_o2, &Tfr_int_model_::c_o2, "c_o2"},    {th_co, &Tfr_int_model_::c_co, "c_co"},
                {th_co2, &Tfr_int_model_::c_co2, "c_co2"}, {th_hcl, &Tfr_int_model_::c_hcl, "c_hcl"}};
  // Each table row pairs a page with the member that receives its view, through a pointer to
  // member. A new chart needs only a new row, provided its page has no layout yet.
  for (const auto& c : charts) {
    auto* layout = new QVBoxLayout(c.page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QChartView(c.page);
    view->setObjectName(QLatin1String(c.name));
    // QChartView creates its own chart when given none, so there is one to configure here straight
    // away.
    view->chart()->legend()->hide();
    layout->addWidget(view);
    this->*c.chart = view;
  }
}

// Refills the error list and shows its tab only while there are errors. With none it returns
// before touching the grid, whose old rows stay behind the hidden data area.
void Tfr_int_model_::sg_error_select() {
  const int n = calc->error_count();
  sg_error->set_data_visible(n > 0);
  // Read before the tab's visibility changes, because hiding a current tab makes Qt pick another
  // one. If the error page itself was current, Qt's choice is left standing.
  QWidget* active = pc_int_model->currentWidget();
  pc_int_model->setTabVisible(pc_int_model->indexOf(th_error), n > 0);
  if (n <= 0) {
    // hiding the page may move the tab bar on; the page the user was on stays
    if (active != th_error && pc_int_model->isTabVisible(pc_int_model->indexOf(active)))
      pc_int_model->setCurrentWidget(active);
    return;
  }
  TStringGrid* g = sg_error->sg();
  // Row 0 is the header, so record i goes to row i + 1 and n records need n + 1 rows.
  g->SetRowCount(n + 1);
  g->SetColCount(2);
  kv_write_header_numbers(g, 2);
  // The rows are written again in the order of the records, so the row mapping left from before is
  // dropped first.
  sg_error->row_map.clear();
  for (int i = 0; i < n; ++i) {
    g->SetCells(0, i + 1, QString::number(i + 1));
    g->SetCells(1, i + 1, calc->errors[i].text);
  }
  sg_error->auto_size_columns();
}

// Shows the report orders and sets the buttons by two conditions: whether there are rows and
// whether the user may write. With three reports and no write right, only viewing stays enabled;
// with a write right and no reports, only inserting does.
void Tfr_int_model_::fill_reports() {
  const int n = calc->report_count();
  const bool hasRows = n > 0;
  if (hasRows) {
    TStringGrid* g = sg_files_report_options->sg();
    g->SetRowCount(n + 1);
    g->SetColCount(7);
    kv_write_header_numbers(g, 7);
    sg_files_report_options->row_map.clear();
    for (int i = 0; i < n; ++i) {
      const auto& order = calc->reports[i];
      const int row = i + 1;
      g->SetCells(0, row, QString::number(row));
      g->SetCells(1, row, order.filename);
      g->SetCells(2, row, order.send_email ? QStringLiteral("Да") : QStringLiteral("Нет"));
      g->SetCells(3, row, order.status_text);
      g->SetCells(4, row, QString::number(order.size));
      g->SetCells(5, row, order.oper_date);
      // A generation time of -1 means there is no duration to show and prints as a dash; zero is a
      // real value and prints as 0.
      g->SetCells(6, row, order.generation_time == -1 ? QStringLiteral("-") : QString::number(order.generation_time));
    }
    sg_files_report_options->auto_size_columns();
  }
  sg_files_report_options->set_data_visible(hasRows);
  Tj_fr_sb_control_* bar = sg_files_report_options->j_fr_sb_control_1;
  kv_set_enabled(bar->sb_ok, hasRows && write_right);
  kv_set_enabled(bar->sb_copy, hasRows && write_right);
  kv_set_enabled(bar->sb_insert, write_right);
  kv_set_enabled(bar->sb_delete, hasRows && write_right);
  kv_set_enabled(bar->sb_view, hasRows);
}

// Refills the rooms with the fire-room combo silenced. Clearing it, adding names and setting the
// index would otherwise emit change signals as if the user had picked a room. The blocker restores
// the previous signal state on return; fill_rooms does no blocking of its own.
void Tfr_int_model_::sg_placement_select() {
  QComboBox* combo = cb_name_fire_placement->cb;
  const QSignalBlocker quiet(combo);
  fill_rooms();
}

// Rebuilds the room grid and the fire-room combo from the calculation, then the controls that
// depend on them. The column drops must follow the row loop, since only after the last room is it
// known which optional columns have a value.
void Tfr_int_model_::fill_rooms() {
  const int n = calc->placement_count();
  Tj_fr_sb_control_* bar = sg_placement->j_fr_sb_control_1;
  // The insert button is left out, so its state does not depend on these rows;
  // sg_sub_embrasure_select touches only the insert buttons of the opening lists.
  for (QToolButton* b : {bar->sb_update, bar->sb_delete, bar->sb_copy, bar->sb_view, bar->sb_dop1})
    kv_set_enabled(b, n > 0);
  sg_placement->set_data_visible(n > 0);
  QComboBox* combo = cb_name_fire_placement->cb;
  combo->clear();
  if (n == 0) {
    p_placement_group->hide();
  } else {
    TStringGrid* g = sg_placement->sg();
    g->SetRowCount(n + 1);
    g->SetColCount(kRoomColumns);
    kv_write_header_numbers(g, kRoomColumns);
    sg_placement->row_map.clear();
    // Entries 0 to 5 stand for columns 7 to 12. They are cleared on each fill, or a column used by
    // a room since deleted would never disappear.
    for (bool& flag : room_col_has_data) flag = false;
    const QString m = QStringLiteral("м");
    for (int i = 0; i < n; ++i) {
      const _RARADURU_INT_MODEL_PLACEMENT_& r = calc->placements[i];
      const int row = i + 1;
      combo->addItem(r.name);
      g->SetCells(0, row, QString::number(row));
      g->SetCells(1, row, r.name);
      // A positive area means the room is given by area and height; otherwise by its three sides.
      // A room 6 by 4 by 3 with area 0 reads "6м x 4м x 3м".
      g->SetCells(2, row, r.area > 0 ? num(r.area) + m + sup_2 + QStringLiteral(" x ") + num(r.height) + m
                                     : num(r.length) + QStringLiteral("м x ") + num(r.width) + QStringLiteral("м x ") +
                                           num(r.height) + m);
      g->SetCells(3, row, num(r.free_volume_percent) + QLatin1Char('%'));
      g->SetCells(4, row, num(r.floor_level));
      g->SetCells(5, row, num(r.work_zone_level));
      g->SetCells(6, row, num(r.start_illumination));
      g->SetCells(7, row, flow_text(r.vent_in_consumption_coeff, r.is_old_in_cc_unit, room_col_has_data[0]));
      g->SetCells(8, row, flow_text(r.vent_out_consumption_coeff, r.is_old_out_cc_unit, room_col_has_data[1]));
      // Writes the value or a dash and raises the column's flag on the first value shown. The test
      // is passed in because the lower limits differ: coordinates count from 0, the heat threshold
      // from absolute zero, so 0 °C and below still show, and the smoke threshold only above 0.
      const auto limited = [&](int c, double value, bool shown, bool& flag) {
        g->SetCells(c, row, shown ? num(value) : QStringLiteral("-"));
        if (shown) flag = true;
      };
      limited(9, r.h_ofp_t, r.h_ofp_t >= 0, room_col_has_data[2]);
      limited(10, r.ofp_t, r.ofp_t >= -273.15, room_col_has_data[3]);
      limited(11, r.h_ofp_nu, r.h_ofp_nu >= 0, room_col_has_data[4]);
      limited(12, r.ofp_nu, r.ofp_nu > 0, room_col_has_data[5]);
      g->SetCells(13, row, QString::number(r.group));
    }
    // each counted from the right end of what is left
    if (!room_col_has_data[0]) kv_drop_grid_column(g, 7);
    // Column 7 + k stands 7 - k places from the right end of the full 14, and drops to its left do
    // not change that distance. With columns 7 and 9 gone, 12 are left, and k = 3 gives 12 - 4 =
    // 8, where the original column 10 now stands.
    for (int k = 1; k < 6; ++k)
      if (!room_col_has_data[k]) kv_drop_grid_column(g, g->ColCount() - (7 - k));
    // The group column goes last, because the counting above includes it. With no groups in the
    // calculation, both the column and the group panel are hidden.
    if (calc->last_group == 0) {
      kv_drop_grid_column(g, g->ColCount() - 1);
      p_placement_group->hide();
    } else {
      p_placement_group->show();
    }
    sg_placement->auto_size_columns();
  }
  // 7.
  int fire = -1;
  // Combo items were added in room order, so a room's index is also its combo index. If no room
  // has the fire number, fire stays -1 and the combo shows no choice.
  for (int i = 0; i < n; ++i)
    if (calc->placements[i].number == calc->params.fire_placement_number) fire = i;
  combo->setCurrentIndex(fire);
  update_geometry_choices();
  // 8.
  const auto& p = calc->params;
  // Either kind of detector switches a ventilation system from a fixed start time to a delay. With
  // two exhaust vents and one heat detector the delay edit shows and the time edit hides; without
  // detectors it is the reverse; without vents both hide.
  const bool detectors = p.heat_detector_count > 0 || p.smoke_detector_count > 0;
  e_extraction_vent_delay->setVisible(p.exhaust_vent_count > 0 && detectors);
  e_forced_vent_delay->setVisible(p.supply_vent_count > 0 && detectors);
  // isHidden tells whether the edit itself was hidden, even while its page is not on screen.
  // isVisible would be false on any page not shown, and both edits would then appear.
  e_extraction_ventilation_time->setVisible(e_extraction_vent_delay->isHidden() && p.exhaust_vent_count > 0);
  e_forced_ventilation_time->setVisible(e_forced_vent_delay->isHidden() && p.supply_vent_count > 0);
  // 9.
  rooms_shown = true;
  // Needs the room grid already filled, as it reads the current room from its selection.
  sg_sub_embrasure_select();
  refresh_scheme_if_needed(false);
  // Comes after the column drops, so the search works from the columns that are left.
  sg_placement->j_fr_sg_search_1->fill_columns();
}

// Offers the fire shapes that suit the substance: none without a known substance or fire room,
// only the spill area when the linear speed is negative, otherwise radius or length and width.
// Showing a button does not check it, so after a change of substance none may be chosen.
void Tfr_int_model_::update_geometry_choices() {
  // -1 also covers a substance list that is not loaded, which then counts as no substance found.
  const int found =
      combustible_substances ? combustible_substances->index_of_number(calc->params.combustible_substance_number) : -1;
  const auto off = [](QRadioButton* rb) {
    // an exclusive radio button does not uncheck itself
    rb->setAutoExclusive(false);
    rb->setChecked(false);
    rb->setAutoExclusive(true);
    rb->hide();
  };
  if (found < 0 || calc->params.fire_placement_number < 0) {
    off(rb_geom_comb_subst_is_radius);
    off(rb_geom_comb_subst_is_spill_square);
    off(rb_geom_comb_subst_is_w_l);
  } else if (combustible_substances->items[found].lin_speed < 0) {
    rb_geom_comb_subst_is_spill_square->show();
    off(rb_geom_comb_subst_is_radius);
    off(rb_geom_comb_subst_is_w_l);
  } else {
    rb_geom_comb_subst_is_radius->show();
    rb_geom_comb_subst_is_w_l->show();
    off(rb_geom_comb_subst_is_spill_square);
  }
  // Called explicitly so the size panels follow the button still checked, or all hide if none is.
  rb_geom_comb_subst_Click();
}

// All four panels are hidden first, so exactly the fields of the checked shape remain; length and
// width come as a pair.
void Tfr_int_model_::rb_geom_comb_subst_Click() {
  for (QWidget* panel : {p_l, p_w, p_r, p_s}) panel->hide();
  if (rb_geom_comb_subst_is_radius->isChecked()) p_r->show();
  else if (rb_geom_comb_subst_is_spill_square->isChecked()) p_s->show();
  else if (rb_geom_comb_subst_is_w_l->isChecked()) {
    p_l->show();
    p_w->show();
  }
}

// Refreshes the full opening list. Inserting depends on rooms, not openings, because an opening
// needs a room to belong to.
void Tfr_int_model_::sg_embrasure_select() {
  const int rooms = calc->placement_count();
  const int n = calc->embrasure_count();
  Tj_fr_sb_control_* bar = sg_embrasure->j_fr_sb_control_1;
  kv_set_enabled(bar->sb_insert, rooms > 0);
  for (QToolButton* b : {bar->sb_update, bar->sb_delete, bar->sb_copy, bar->sb_view}) kv_set_enabled(b, n > 0);
  sg_embrasure->set_data_visible(n > 0);
  if (n == 0) {
    calc->embrasure_index = -1;
    return;
  }
  // The full list uses the same filler as the room's own list, so it passes every index: 0, 1, 2
  // for three openings.
  std::vector<int32_t> all(n);
  for (int i = 0; i < n; ++i) all[i] = i;
  fill_openings(sg_embrasure, all);
  // Read after the fill, so that it goes by the new rows; one is taken off to get the zero-based
  // index, for which -1 means none.
  calc->embrasure_index = sg_embrasure->row_to_index(-1) - 1;
}

// Makes the selected room current in the calculation and lists its openings. Data and buttons show
// only if a room is selected and has at least one link; inserting needs only that rooms exist.
void Tfr_int_model_::sg_sub_embrasure_select() {
  const int rooms = calc->placement_count();
  bool enable = true;
  Tj_fr_sb_control_* bar = sg_sub_embrasure->j_fr_sb_control_1;
  if (rooms > 0) {
    kv_set_enabled(bar->sb_insert, true);
    kv_set_enabled(sg_embrasure->j_fr_sb_control_1->sb_insert, true);
    calc->placement_index = kv_selected_record(sg_placement, rooms);
    if (calc->placement_index >= 0 && calc->placements[calc->placement_index].embrasure_link_count() == 0)
      enable = false;
  } else {
    enable = false;
    kv_set_enabled(bar->sb_insert, false);
    kv_set_enabled(sg_embrasure->j_fr_sb_control_1->sb_insert, false);
  }
  // Also covers the branch without rooms, where placement_index keeps its old value: with rooms at
  // 0 any index fails one of the two tests, so the links below are never read out of range.
  if (calc->placement_index < 0 || calc->placement_index >= rooms) enable = false;
  for (QToolButton* b : {bar->sb_update, bar->sb_delete, bar->sb_copy, bar->sb_view}) kv_set_enabled(b, enable);
  sg_sub_embrasure->set_data_visible(enable);
  if (!enable) return;
  // links name openings by index; one left stale by an unfinished relink is skipped
  FSubOpenings.clear();
  for (int32_t index : calc->placements[calc->placement_index].embrasure_links)
    if (index >= 0 && index < calc->embrasure_count()) FSubOpenings.push_back(index);
  fill_openings(sg_sub_embrasure, FSubOpenings);
}

void Tfr_int_model_::fill_openings(Tj_fr_sg_control_* list, const std::vector<int32_t>& indices) {
  int_fill_embrasure_rows(list, *calc, indices);
}

// Returns a pointer into the calculation, not a copy, so edits through it change the room itself.
// Null means no room is selected; do not hold the pointer across changes to the room list.
_RARADURU_INT_MODEL_PLACEMENT_* Tfr_int_model_::current_room() {
  const int32_t index = kv_selected_record(sg_placement, calc->placement_count());
  return index >= 0 ? &calc->placements[index] : nullptr;
}
