// The room editor's load grid over the combustible-load catalogue (the selection marks,
// the catalogue's own actions) and its results page.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/common/gui/kv_editorlists.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/common/kv_modelcheck.h"
#include "models/legacy/gui/u_f_combustible_substance.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"
#include "models/room/gui/u_fr_6m_model.h"
#include "models/room/u_rudoded_6m_model.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace {

// Colours as the stored form gives them (0x00BBGGRR).
QColor vcl_color(uint32_t value) {
  // Takes the lowest byte as red, the reverse of the usual RRGGBB order: 0xFF0000 gives red 0,
  // green 0, blue 255, and 0x00FFFF gives red 255, green 255, blue 0.
  return QColor::fromRgb(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}
constexpr uint32_t kMarkColor = 0xFF0000;      // blue
constexpr uint32_t kBoxBorder = 0x808080;
constexpr uint32_t kCriticalColor = 0x00FFFF;  // yellow

// The selection lives in the grid itself: column 1 of a chosen load holds this text and that of
// any other load is empty. Painting, counting and collecting all compare with it.
const QString kMarked = QStringLiteral("t");
// Shared by the code that writes the result cells and the code that draws them, which recognises
// an over-limit cell by comparing with this same string.
const QString kOver1800 = QStringLiteral("более 1800");

TkvGridHeaderColumn col(QStringList lines, bool text = false) { return {std::move(lines), text}; }

// Column 1 (the selection) only in edit mode; the description only in edit mode and for
// a calculation never started.
std::vector<TkvGridHeaderColumn> load_header(bool edit, bool description) {
  // The order here must match the order in which fill_load_grid writes its cells. Edit mode gives
  // 13 columns; view mode gives 11, or 12 with the description. The selection column shifts
  // everything after it by one, so the name stands in column 2 when editing and in column 1 when
  // viewing.
  std::vector<TkvGridHeaderColumn> columns;
  columns.push_back(col({QStringLiteral("№")}));
  if (edit) columns.push_back(col({QStringLiteral("...")}, true));
  columns.push_back(col({QStringLiteral("Название")}, true));
  columns.push_back(col({QStringLiteral("Тип")}, true));
  columns.push_back(col({QStringLiteral("Линейная"), QStringLiteral("скорость"), QStringLiteral("распро-"),
                         QStringLiteral("странения"), QStringLiteral("пламени (V),"), QStringLiteral("м/с")}));
  columns.push_back(col({QStringLiteral("Низшая"), QStringLiteral("теплота"), QStringLiteral("сгорания"),
                         QStringLiteral("материала"), QStringLiteral("(Q), Дж/кг")}));
  columns.push_back(col({QStringLiteral("Удельная"), QStringLiteral("массовая"), QStringLiteral("скорость"),
                         QStringLiteral("выгорания"), QStringLiteral("(") + FI + QStringLiteral("), кг/м")}));
  columns.push_back(col({QStringLiteral("Дымообра-"), QStringLiteral("зующая"), QStringLiteral("способ-"),
                         QStringLiteral("ность"), QStringLiteral("(Dm),"), QStringLiteral("Нп*м") + sup_2 +
                         QStringLiteral("/кг")}));
  const auto gas = [](const QString& verb, const QString& verb2, const QString& gas) {
    return col({QStringLiteral("Количество"), verb, verb2, gas + QStringLiteral(" при"), QStringLiteral("сгорании 1"),
                QStringLiteral("кг вещества"), QStringLiteral("(") + gas + QStringLiteral("), кг/кг")});
  };
  columns.push_back(gas(QStringLiteral("поглоща-"), QStringLiteral("ющегося"), QStringLiteral("O2")));
  columns.push_back(gas(QStringLiteral("выделяю-"), QStringLiteral("щегося"), QStringLiteral("CO2")));
  columns.push_back(gas(QStringLiteral("выделяю-"), QStringLiteral("щегося"), QStringLiteral("CO")));
  columns.push_back(gas(QStringLiteral("выделяю-"), QStringLiteral("щегося"), QStringLiteral("HCl")));
  if (description) columns.push_back(col({QStringLiteral("Описание")}, true));
  return columns;
}

const std::vector<TkvGridHeaderColumn>& result_header() {
  const auto by = [](const QString& a, const QString& b, const QString& c) {
    return col({QStringLiteral("По"), a, b, c});
  };
  // Columns 2 to 7 follow the factor index plus 2, the same order as the factor names in
  // show_results. CO stands before CO2 here, while the load grid has CO2 first.
  static const std::vector<TkvGridHeaderColumn> columns = {
      col({QStringLiteral("№")}),
      col({QStringLiteral("Наименование нагрузки")}, true),
      by(QStringLiteral("повышенной"), QStringLiteral("температуре,"), QStringLiteral("c,")),
      by(QStringLiteral("оптической"), QStringLiteral("плотности"), QStringLiteral("дыма, с")),
      by(QStringLiteral("парциальной"), QStringLiteral("плотности"), QStringLiteral("O2, с")),
      by(QStringLiteral("парциальной"), QStringLiteral("плотности"), QStringLiteral("CO, с")),
      by(QStringLiteral("парциальной"), QStringLiteral("плотности"), QStringLiteral("CO2, с")),
      by(QStringLiteral("парциальной"), QStringLiteral("плотности"), QStringLiteral("HCl, с"))};
  return columns;
}

QString time_text(double t) {
  // An unset time means the factor has no critical moment to show, so it becomes a dash. The limit
  // itself still prints as a number: 1800 gives "1800.0", 1800.5 gives the over-limit text.
  if (!kv_is_set(t)) return QStringLiteral("-");
  if (t > 1800) return kOver1800;
  return QString::number(t, 'f', 1);
}

// Null without an application object; sg_comb_Click then treats the user as having no rights to
// change or delete.
const TkvUserAccess* user_access() { return KvApplication() ? KvApplication()->UserAccess() : nullptr; }

}  // namespace

void Tfr_6m_model_::build_load_grid() {
  // The page must already have a vertical box layout: the cast gives null for any other kind, and
  // the stretch factor below is set through this pointer.
  auto* layout = qobject_cast<QVBoxLayout*>(th_comb->layout());
  sg_combustible_substances =
      kv_add_list(th_comb, layout, "sg_combustible_substances", QStringLiteral("Список горючих нагрузок"));
  layout->setStretchFactor(sg_combustible_substances, 1);
  Tj_fr_sb_control_* bar = sg_combustible_substances->j_fr_sb_control_1;
  bar->sb_dop1->setToolTip(QStringLiteral("Поменять флаг использования"));
  bar->sb_select->hide();
  bar->sb_view->show();
  bar->arrange_buttons();
  connect(bar->sb_insert, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_insertClick(); });
  connect(bar->sb_update, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_updateClick(); });
  connect(bar->sb_delete, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_deleteClick(); });
  connect(bar->sb_view, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_viewClick(); });
  connect(bar->sb_dop1, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_dop1Click(); });
  TStringGrid* grid = sg_combustible_substances->sg();
  grid->OnClick = [this](TStringGrid*) { sg_comb_Click(); };
  grid->OnDblClick = [this](TStringGrid*) { sg_comb_DblClick(); };
  // The double-click handler gets no cell, so the release of the left button records the cell for
  // it.
  grid->OnMouseUp = [this](TStringGrid*, Qt::MouseButtons buttons, Qt::KeyboardModifiers, const QPoint& at) {
    if (buttons & Qt::LeftButton) sg_comb_MouseUp(at);
  };
  // The ordinary cell drawing goes first and the selection box is painted over it; in the other
  // order the cell background could cover the box.
  grid->OnDrawCell = [this](TStringGrid* sender, int c, int r, const QRect& rect, TStringGridDrawState state) {
    sg_combustible_substances->j_fr_sg_1sgDrawCell(sender, c, r, rect, state);
    sg_comb_DrawCell(sender, c, r, rect);
  };
  // Mouse events of a scrolling widget arrive at its viewport, so the filter has to sit there and
  // not on the grid.
  grid->viewport()->installEventFilter(this);
  // Reads calc->params for the description column, so calc must exist before the pages are built.
  build_load_grid_header();
  sg_combustible_substances->set_data_visible(false);
}

bool Tfr_6m_model_::eventFilter(QObject* watched, QEvent* event) {
  // The filter may run for other watched objects before the load grid is built, hence the null
  // test.
  TStringGrid* grid = sg_combustible_substances ? sg_combustible_substances->sg() : nullptr;
  if (!grid || watched != grid->viewport() || event->type() != QEvent::MouseButtonDblClick)
    return TkvLegacyEditorFrame::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  int c = 0, r = 0;
  if (!grid->MouseToCell(mouse->position().toPoint(), c, r)) return false;
  // the release of the first click named this cell already; a synthetic double click may
  // come without it
  clicked_col = c;
  clicked_row = r;
  // A double click on a data row is passed on after the clicked cell has been stored, so the
  // grid's OnDblClick runs with the right column and row.
  if (r >= grid->FixedRows()) return false;  // the grid's own double click
  // In view mode column 1 is the load name, so a header double click there must not toggle
  // anything. Header double clicks are consumed in both modes.
  if (c == 1 && !read_only) sg_comb_DblClick();
  return true;
}

void Tfr_6m_model_::build_result_grids() {
  // results: the three label pairs, the grid, the note
  auto* resLayout = new QVBoxLayout(th_data_res);
  auto* p_data_res = new QWidget(th_data_res);
  p_data_res->setObjectName(QStringLiteral("p_data_res"));
  auto* labels = new QGridLayout(p_data_res);
  // Builds one caption and value line and returns the value label, so that show_results can later
  // set its text by member pointer.
  const auto pair = [&](int row, const QString& caption, const char* name) {
    labels->addWidget(new QLabel(caption, p_data_res), row, 0);
    auto* value = new QLabel(p_data_res);
    // a long load name wraps rather than widening the whole editor
    value->setWordWrap(true);
    value->setObjectName(QLatin1String(name));
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    value->setStyleSheet(QStringLiteral("color: navy"));
    labels->addWidget(value, row, 1);
    return value;
  };
  combustible_substance_label = pair(0, QStringLiteral("Наименование горючей нагрузки:"), "combustible_substance_label");
  critical_time_label = pair(
      1, QStringLiteral("Критическая продолжительность пожара(с учетом коэффициента безопасности 0.8), с : "),
      "critical_time_label");
  critical_factor_label = pair(2, QStringLiteral("Критический фактор пожара:"), "critical_factor_label");
  labels->setColumnStretch(1, 1);
  resLayout->addWidget(p_data_res);
  sg_data_res = kv_add_list(th_data_res, resLayout, "sg_data_res",
                          QStringLiteral("Таблица достижения критических значений ОФП"));
  resLayout->setStretchFactor(sg_data_res, 1);
  p_can_decrase = new QWidget(th_data_res);
  p_can_decrase->setObjectName(QStringLiteral("p_can_decrase"));
  auto* noteLayout = new QVBoxLayout(p_can_decrase);
  auto* note = new QLabel(
      QStringLiteral("* - Обращаем внимание, что Вами было выбрано уменьшение линейной скорости в два раза, но так "
                     "как критическая продолжительность пожара составила более 10 минут, расчёт был произведён по "
                     "начальной скорости."),
      p_can_decrase);
  note->setWordWrap(true);
  noteLayout->addWidget(note);
  resLayout->addWidget(p_can_decrase);
  p_can_decrase->hide();
  kv_set_grid_header(sg_data_res, result_header());
  // The handler depends on calc->results, because it highlights the cells whose time equals the
  // critical one.
  sg_data_res->sg()->OnDrawCell = [this](TStringGrid* sender, int c, int r, const QRect& rect,
                                         TStringGridDrawState) {
    sg_data_res_DrawCell(sender, c, r, rect);
    // the legacy drawing after the yellow, with an empty state
    sg_data_res->j_fr_sg_1sgDrawCell(sender, c, r, rect, 0);
  };

  const TkvErrorReportLists lists = kv_build_error_report_lists(th_error, th_files_report_options);
  sg_error = lists.sg_error;
  sg_files_report_options = lists.sg_files_report_options;
  for (Tj_fr_sg_control_* list : {sg_data_res, sg_error}) kv_set_view_only_list(list);
  connect(sg_error->j_fr_sb_control_1->sb_select, &QToolButton::clicked, this, [this] { sg_error_select(); });
  // orders: download, order, delete, view; copy and refresh stay unoffered
  Tj_fr_sb_control_* bar = sg_files_report_options->j_fr_sb_control_1;
  bar->sb_ok->setToolTip(QStringLiteral("Выбрать (Enter)"));
  for (QToolButton* b : {bar->sb_ok, bar->sb_insert, bar->sb_delete, bar->sb_view}) b->show();
  for (QToolButton* b : {bar->sb_update, bar->sb_copy, bar->sb_select}) b->hide();
  bar->arrange_buttons();
  connect(bar->sb_ok, &QToolButton::clicked, this, [this] { sg_files_report_options_getClick(); });
  connect(bar->sb_insert, &QToolButton::clicked, this, [this] { sg_files_report_options_insert_Click(); });
  connect(bar->sb_delete, &QToolButton::clicked, this, [this] { sg_files_report_options_delete_Click(); });
  connect(bar->sb_view, &QToolButton::clicked, this, [this] { sg_files_report_options_view_Click(); });
  // a double click downloads, with or without the write right
  sg_files_report_options->sg()->OnDblClick = [this](TStringGrid*) { sg_files_report_options_getClick(); };
  // Hidden until the grid has been filled, so that an empty row is not offered as an order.
  sg_files_report_options->set_data_visible(false);
}

void Tfr_6m_model_::build_load_grid_header() {
  // Called again on every fill, since the mode and the calculation's status decide both the
  // columns and the buttons.
  const bool edit = !read_only;
  Tj_fr_sb_control_* bar = sg_combustible_substances->j_fr_sb_control_1;
  for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_delete, bar->sb_dop1}) b->setVisible(edit);
  bar->sb_view->show();
  bar->arrange_buttons();
  kv_set_grid_header(sg_combustible_substances, load_header(edit, edit || calc->params.id_last_status == -1));
  // The search is bound after the header because it takes the column list just set. Its starting
  // column is the load name: 2 behind the selection column, otherwise 1.
  sg_combustible_substances->j_fr_sg_search_1->bind(sg_combustible_substances->sg(), sg_combustible_substances->cols,
                                                    edit ? 2 : 1);
}

int32_t Tfr_6m_model_::load_record(int row) {
  TStringGrid* g = sg_combustible_substances->sg();
  // Row 0 is the header, so the records start at row 1.
  if (row < 1 || row >= g->RowCount()) return -1;
  // the row shown is not the row filled once the user sorted the grid
  const int32_t index = sg_combustible_substances->row_to_index(row) - 1;
  // The grid shows a different list in each mode: the calculation's own loads when viewing, the
  // whole catalogue when editing. The result is an index into that list and must not be used for
  // the other one. The count also rejects the blank row kept in an empty grid.
  const int32_t count = read_only ? calc->loads.count() : (combustible_substances ? combustible_substances->item_count : 0);
  return index >= 0 && index < count ? index : -1;
}

void Tfr_6m_model_::fill_load_grid() {
  build_load_grid_header();
  // The catalogue is read on first need and then reused; a catalogue that is still empty is asked
  // for again at each fill.
  if (combustible_substances && combustible_substances->item_count == 0) combustible_substances->load();
  catalogue_tick = combustible_substances ? combustible_substances->load_time : 0;
  TStringGrid* g = sg_combustible_substances->sg();
  const bool edit = !read_only;
  const int columns = sg_combustible_substances->cols->col_count;
  const bool halved = FirePlacementContainsAUP->isChecked();
  // Writes ten cells from column c on and returns the next free column. In view mode it starts at
  // 1 and returns 11, which is a valid column only if the description was added; in edit mode it
  // starts at 2 and returns 12, the description's column.
  const auto row_of = [&](int row, int c, const QString& name, double lin_speed, double q, double psi, double dm,
                          double o2, double co2, double co, double hcl) {
    g->SetCells(c++, row, name);
    // A negative spread speed is the sign of a liquid load, not a real speed, so the cell shows a
    // dash. update_load_kinds uses the same test.
    const bool liquid = lin_speed < 0;
    g->SetCells(c++, row, liquid ? QStringLiteral("Жидкая") : QStringLiteral("Твёрдая"));
    g->SetCells(c++, row, liquid ? QStringLiteral("-") : float_to_str(lin_speed));
    for (double v : {q, psi, dm, o2, co2, co, hcl}) g->SetCells(c++, row, float_to_str(v));
    return c;
  };
  int n = 0;
  // The rows are about to be written in record order again, so the map left by an earlier sort no
  // longer applies.
  sg_combustible_substances->row_map.clear();
  if (!edit) {
    n = calc->loads.count();
    // One data row stays under the header even with no loads; the grid is hidden below in that
    // case.
    g->SetRowCount(std::max(n + 1, 2));
    g->SetColCount(columns);
    kv_write_header_numbers(g, columns);
    for (int i = 0; i < n; ++i) {
      const auto& l = calc->loads[i];
      const int row = i + 1;
      g->SetCells(0, row, QString::number(row));
      const int c = row_of(row, 1, l.name, l.lin_speed, l.q, l.psi_ud, l.dm, l.l_o2, l.l_co2, l.l_co, l.l_hcl);
      // Without the description column c equals the column count, and writing there would fall
      // outside the grid.
      if (c < columns) g->SetCells(c, row, l.description);
    }
  } else {
    n = combustible_substances ? combustible_substances->item_count : 0;
    g->SetRowCount(std::max(n + 1, 2));
    g->SetColCount(columns);
    kv_write_header_numbers(g, columns);
    for (int i = 0; i < n; ++i) {
      const auto& s = combustible_substances->items[i];
      const int row = i + 1;
      bool chosen = false;
      // Marks are rebuilt from the calculation's loads by id, not from the old cells. A refill
      // after a catalogue change therefore keeps the selection even when the records have moved.
      for (int k = 0; k < calc->loads.count() && !chosen; ++k) chosen = calc->loads[k].id == s.id;
      g->SetCells(0, row, QString::number(row));
      g->SetCells(1, row, chosen ? kMarked : QString());
      // Shows the value that collect_selected_loads will store, for example 0.01 for a catalogue
      // value of 0.02 with the box checked. An unset value is a marker and must not be divided.
      // View mode prints the stored value as it is, without halving it again.
      const double psi = kv_is_set(s.psi_ud) && halved ? s.psi_ud / 2 : s.psi_ud;
      const int c = row_of(row, 2, s.name, s.lin_speed, s.q, psi, s.dm, s.l_o2, s.l_co2, s.l_co, s.l_hcl);
      g->SetCells(c, row, s.description);
    }
    if (n > 0) g->SetRow(1);
    sync_select_all();
    Tj_fr_sb_control_* bar = sg_combustible_substances->j_fr_sb_control_1;
    // sg_comb_Click at the end narrows change and delete to the current record's rights. It does
    // not touch the flag button, whose state is decided here.
    for (QToolButton* b : {bar->sb_update, bar->sb_delete, bar->sb_dop1}) b->setEnabled(n > 0);
  }
  // Has to come before the closing sg_comb_Click, which takes a hidden grid to mean that there is
  // nothing to act on.
  sg_combustible_substances->set_data_visible(n > 0);
  if (n > 0) sg_combustible_substances->auto_size_columns();
  sg_combustible_substances->j_fr_sb_control_1->sb_view->setEnabled(n > 0);
  sg_comb_Click();
}

void Tfr_6m_model_::collect_selected_loads() {
  // The list is emptied before the mode is checked, so a call in view mode would drop the loaded
  // loads; update_load_kinds makes the call in edit mode only.
  calc->clear_loads();
  if (read_only || !combustible_substances) return;
  TStringGrid* g = sg_combustible_substances->sg();
  const bool halved = FirePlacementContainsAUP->isChecked();
  // Goes by the rows as shown, so the loads enter the calculation in the grid's current sort
  // order.
  for (int row = 1; row < g->RowCount(); ++row) {
    if (g->Cells(1, row) != kMarked) continue;
    const int32_t index = load_record(row);
    if (index < 0) continue;
    const auto& s = combustible_substances->items[index];
    // add returns the position of the new element. The reference is taken anew for each row and
    // not kept across the next add, which may move the elements.
    auto& l = calc->loads[calc->loads.add(1)];
    // The load is a copy of the catalogue record: a later change in the catalogue reaches the
    // calculation only when the selection is collected again.
    l.id = s.id;
    l.name = s.name;
    l.q = s.q;
    l.lin_speed = s.lin_speed;
    // Always computed from the catalogue value and not from the previous copy, so collecting
    // repeatedly does not halve it twice.
    l.psi_ud = kv_is_set(s.psi_ud) && halved ? s.psi_ud / 2 : s.psi_ud;
    l.dm = s.dm;
    l.l_o2 = s.l_o2;
    l.l_co = s.l_co;
    l.l_co2 = s.l_co2;
    l.l_hcl = s.l_hcl;
    l.description = s.description;
  }
}

void Tfr_6m_model_::update_load_kinds() {
  auto& p = calc->params;
  // Both flags start from false, so removing the last load of a kind also hides that kind's
  // inputs.
  p.has_spill_load = false;
  p.has_spread_load = false;
  // In edit mode the marks are copied first, since the loop below looks at the calculation's
  // loads. In view mode those loads are already the ones to show.
  if (!read_only) collect_selected_loads();
  for (int i = 0; i < calc->loads.count(); ++i) {
    // One load of each kind sets both flags: speeds of -1 and 0.01 show the spill area as well as
    // the fire type. A speed of 0 counts as spreading.
    if (calc->loads[i].lin_speed < 0) p.has_spill_load = true;
    else p.has_spread_load = true;
  }
  const bool any = p.has_spill_load || p.has_spread_load;
  p_luquid_square->setVisible(any);
  p_spill_square->setVisible(p.has_spill_load);
  p_fire_type->setVisible(p.has_spread_load);
  p_cb_is_linear_speed_crop2_10min->setVisible(p.has_spread_load);
  // The zone input needs both a spreading load and the two-way fire type; the radio alone is not
  // enough.
  p_fire_zone->setVisible(p.has_spread_load && rb_fire_type_both_way->isChecked());
}

void Tfr_6m_model_::sync_select_all() {
  TStringGrid* g = sg_combustible_substances->sg();
  // Limited by both the catalogue and the grid, because the two can differ in size until the grid
  // is refilled, and the blank row of an empty catalogue is not counted.
  const int n = combustible_substances ? std::min(combustible_substances->item_count, g->RowCount() - 1) : 0;
  int marked = 0;
  for (int row = 1; row <= n; ++row)
    if (g->Cells(1, row) == kMarked) ++marked;
  // The test for n keeps an empty catalogue from counting as fully selected. With three loads,
  // three marks set the flag and none clears it; one or two leave it as it was.
  if (n > 0 && marked == n) all_selected = true;
  else if (marked == 0) all_selected = false;
  else return;
  g->viewport()->update();
}

void Tfr_6m_model_::loads_changed() {
  // The order matters: this call copies the marks into calc->loads, and dirty has to be set before
  // collect_inputs, which takes the controls over only while it is set.
  update_load_kinds();
  sync_select_all();
  dirty = true;
  collect_inputs();
}

void Tfr_6m_model_::sg_comb_MouseUp(const QPoint& at) {
  int c = 0, r = 0;
  // A release outside the cells leaves the previously stored cell in place.
  if (sg_combustible_substances->sg()->MouseToCell(at, c, r)) {
    clicked_col = c;
    clicked_row = r;
  }
}

void Tfr_6m_model_::sg_comb_DblClick() {
  TStringGrid* g = sg_combustible_substances->sg();
  // In edit mode the selection column toggles marks and the other columns open the record.
  if (!read_only && clicked_col == 1) {
    const int n = g->RowCount() - 1;
    // The record check keeps the blank row of an empty catalogue from being marked.
    if (clicked_row >= 1 && clicked_row <= n && load_record(clicked_row) >= 0) {
      g->SetCells(1, clicked_row, g->Cells(1, clicked_row) == kMarked ? QString() : kMarked);
    } else if (clicked_row == 0) {
      // The flag is flipped first and then written to every record: if it was false, all loads
      // become marked, and the next double click on the header clears them all. The sync in
      // loads_changed then confirms the value from the marks.
      all_selected = !all_selected;
      for (int row = 1; row <= n; ++row)
        if (load_record(row) >= 0) g->SetCells(1, row, all_selected ? kMarked : QString());
    }
    g->viewport()->update();
    loads_changed();
    return;
  }
  Tj_fr_sb_control_* bar = sg_combustible_substances->j_fr_sb_control_1;
  // The button's state stands for the user's right to change the current record; without it, and
  // in view mode, the double click falls back to viewing.
  if (!read_only && bar->sb_update->isEnabled()) j_fr_sb_control_1sb_updateClick();
  else j_fr_sb_control_1sb_viewClick();
}

void Tfr_6m_model_::j_fr_sb_control_1sb_dop1Click() {
  Tj_fr_sb_control_* bar = sg_combustible_substances->j_fr_sb_control_1;
  if (read_only || !bar->sb_dop1->isEnabled()) return;
  TStringGrid* g = sg_combustible_substances->sg();
  // The button acts on the current row, not on the last clicked cell, so it also works after
  // moving with the keyboard.
  const int row = g->Row();
  if (load_record(row) < 0) return;
  g->SetCells(1, row, g->Cells(1, row) == kMarked ? QString() : kMarked);
  g->viewport()->update();
  loads_changed();
}

void Tfr_6m_model_::sg_comb_DrawCell(TStringGrid* sender, int c, int r, const QRect& rect) {
  // In view mode column 1 holds the load name, so no box is drawn.
  if (read_only || c != 1) return;
  QPainter* painter = sender->Canvas()->Painter();
  if (!painter) return;
  // in the header the box stands on the header's text line; sizes as the stored form's, scaled
  const auto px = [sender](int v) { return KvScaled(v, sender); };
  // Unscaled, a header cell with its bottom at 100 gets the box top at 84, while a data cell with
  // its top at 50 gets it at 52.
  const int top = r == 0 ? rect.bottom() - px(16) : rect.top() + px(2);
  const QRect box(rect.left() + px(2), top, px(12), px(12));
  // The painter is shared with the grid's own drawing, so the pen and brush are put back at the
  // end.
  painter->save();
  painter->setPen(QPen(vcl_color(kBoxBorder), 1));
  painter->setBrush(Qt::white);
  // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's size; the
  // reduction keeps the box at its 12 by 12.
  painter->drawRect(box.adjusted(0, 0, -1, -1));
  const bool marked = r == 0 ? all_selected : sender->Cells(1, r) == kMarked;
  if (marked) {
    painter->setPen(QPen(vcl_color(kMarkColor), px(2)));
    // the tick's points are given from the cell's corner, the box standing at (2, 2)
    const QPoint o = box.topLeft() - QPoint(px(2), px(2));
    const QPoint tick[] = {o + QPoint(px(4), px(8)), o + QPoint(px(6), px(11)), o + QPoint(px(10), px(4))};
    painter->drawPolyline(tick, 3);
  }
  painter->restore();
}

void Tfr_6m_model_::sg_comb_Click() {
  Tj_fr_sb_control_* bar = sg_combustible_substances->j_fr_sb_control_1;
  // A hidden grid has no loads, so no record may be looked up for the rights.
  if (sg_combustible_substances->sg()->isHidden()) {
    for (QToolButton* b : {bar->sb_update, bar->sb_delete, bar->sb_view}) b->setEnabled(false);
    return;
  }
  const TkvUserAccess* access = user_access();
  bool writable = false;
  if (!read_only) {
    const int32_t index = load_record(sg_combustible_substances->sg()->Row());
    // Two conditions must hold to change or delete: the record's own write flag here and the
    // user's right below. In view mode the value stays false, so both buttons are off.
    writable = index >= 0 && combustible_substances->items[index].write;
  }
  bar->sb_update->setEnabled(writable && access && access->RetIModelCombSubstanceUpdate);
  bar->sb_delete->setEnabled(writable && access && access->RetIModelCombSubstanceDelete);
  bar->sb_view->setEnabled(true);
}

void Tfr_6m_model_::j_fr_sb_control_1sb_insertClick() {
  if (!combustible_substances || !f_combustible_substance) return;
  // Reset so that a value of 0 or more after the dialog means a record has been chosen since, and
  // it can be selected in the refilled grid.
  combustible_substances->current = -1;
  if (!f_combustible_substance->create_item()) return;
  fill_load_grid();
  // The catalogue counts from 0 and select_index from 1, the reverse of the subtraction in
  // load_record.
  if (combustible_substances->current >= 0) sg_combustible_substances->select_index(combustible_substances->current + 1);
}

void Tfr_6m_model_::j_fr_sb_control_1sb_updateClick() {
  if (sg_combustible_substances->sg()->isHidden()) {
    room_error_box(QStringLiteral("В действие отказано!  Выберите горючую нагрузку, которую хотите изменить."));
    return;
  }
  // Brings the button up to date for the current row, so that the check below tests this record's
  // rights and not those of a row chosen earlier.
  sg_comb_Click();
  if (!sg_combustible_substances->j_fr_sb_control_1->sb_update->isEnabled() || !f_combustible_substance) return;
  const int32_t index = load_record(sg_combustible_substances->sg()->Row());
  if (index < 0) return;
  // The dialog takes no argument; the record to edit is handed over through the catalogue's
  // current index.
  combustible_substances->current = index;
  if (!f_combustible_substance->edit_item()) return;
  fill_load_grid();
  if (combustible_substances->current >= 0) sg_combustible_substances->select_index(combustible_substances->current + 1);
}

void Tfr_6m_model_::j_fr_sb_control_1sb_deleteClick() {
  if (sg_combustible_substances->sg()->isHidden()) {
    room_error_box(QStringLiteral("В действие отказано!  Выберите горючую нугрузку, которую хотите удалить."));
    return;
  }
  sg_comb_Click();
  if (!sg_combustible_substances->j_fr_sb_control_1->sb_delete->isEnabled()) return;
  const int32_t index = load_record(sg_combustible_substances->sg()->Row());
  if (index < 0) return;
  combustible_substances->current = index;
  // A copy rather than a reference: its name is used in the question and its id during the
  // removal, when the catalogue's items may move.
  const _RARADURU_COMBUSTIBLE_SUBSTANCE_ record = combustible_substances->items[index];
  if (!QuestionYesNo(QStringLiteral("Вы уверены, что хотите удалить горючую нугрузку '") + record.name +
                     QStringLiteral("'.")))
    return;
  combustible_substances->remove(record.id);
  fill_load_grid();
}

void Tfr_6m_model_::j_fr_sb_control_1sb_viewClick() {
  if (sg_combustible_substances->sg()->isHidden()) {
    room_error_box(QStringLiteral("В действие отказано!  Выберите горючую нугрузку, которую хотите посмотреть."));
    return;
  }
  if (!combustible_substances) return;
  const int32_t row = load_record(sg_combustible_substances->sg()->Row());
  int32_t current = -1;
  if (read_only) {
    // The viewed loads come from the calculation, so the catalogue may not have been read yet, and
    // the id search needs it.
    if (combustible_substances->item_count == 0) combustible_substances->load();
    // In view mode the row is a position among the calculation's loads and has to be translated by
    // id: row 0 may be record 7 of the catalogue. A record no longer there leaves a negative
    // index, which ends in the message below.
    if (row >= 0) current = combustible_substances->index_of_id(calc->loads[row].id);
  } else {
    current = row;
  }
  combustible_substances->current = current;
  if (current < 0) {
    room_error_box(QStringLiteral("В действие отказано!  Выбранная горючая нагрузка, которую хотите посмотреть была "
                             "удалена из общего справочника."));
    return;
  }
  if (f_combustible_substance) f_combustible_substance->view_item();
}

void Tfr_6m_model_::show_results() {
  // Must run before anything is read here: the critical row, time and factor used below are taken
  // from the results after this call.
  calc->analyse_results();
  const auto& res = calc->results;
  const int n = res.count();
  // With no results the old texts are cleared and the table and note hidden, so nothing of an
  // earlier calculation remains.
  if (n == 0) {
    for (QLabel* label : {combustible_substance_label, critical_time_label, critical_factor_label}) label->clear();
    sg_data_res->set_data_visible(false);
    p_can_decrase->hide();
    return;
  }
  // without a critical row no row is read and the time is over the limit
  const bool critical = res.critical_row >= 0 && res.critical_row < n;
  combustible_substance_label->setText(critical ? res.rows[res.critical_row].name : QString());
  // Rounded to one decimal below the limit, so 431.27 shows as 431.3.
  critical_time_label->setText(!critical || res.critical_time > 1800
                                   ? kOver1800
                                   : QString::number(res.critical_time, 'f', 1) + QStringLiteral(" c"));
  // Indexed by the critical factor, so the order must stay the same as that of the time columns in
  // the result header.
  static const char* const factors[] = {"Температура",
                                        "Оптическая плотность дыма",
                                        "Парциальная плотность O2",
                                        "Парциальная плотность CO",
                                        "Парциальная плотность CO2",
                                        "Парциальная плотность HCL"};
  if (res.critical_factor >= 0 && res.critical_factor < kv_6m_factor_count)
    critical_factor_label->setText(QString::fromUtf8(factors[res.critical_factor]));
  TStringGrid* g = sg_data_res->sg();
  // No minimum is needed as in the load grid, since n is at least 1 here.
  g->SetRowCount(n + 1);
  g->SetColCount(8);
  kv_write_header_numbers(g, 8);
  sg_data_res->row_map.clear();
  bool noted = false;
  for (int i = 0; i < n; ++i) {
    const auto& row = res.rows[i];
    g->SetCells(0, i + 1, QString::number(i + 1));
    g->SetCells(1, i + 1, row.name);
    // Factor 3, for CO, goes to column 5; the first two columns are the number and the name.
    for (int f = 0; f < kv_6m_factor_count; ++f) g->SetCells(f + 2, i + 1, time_text(row.time(f)));
    if (!row.can_decrease_linear_speed) {
      noted = true;
      // The asterisk ties the time of the row's first factor to the note under the table. The
      // index is checked because a row may have no such factor.
      if (row.first_factor >= 0 && row.first_factor < kv_6m_factor_count)
        g->SetCells(row.first_factor + 2, i + 1, g->Cells(row.first_factor + 2, i + 1) + QLatin1Char('*'));
    }
  }
  // The note is shown only if the user asked for the halved speed and at least one row could not
  // have it.
  p_can_decrase->setVisible(calc->params.is_linear_speed_crop2_10min && noted);
  sg_data_res->set_data_visible(true);
  sg_data_res->auto_size_columns();
}

void Tfr_6m_model_::sg_data_res_DrawCell(TStringGrid* sender, int c, int r, const QRect& rect) {
  // Only columns 2 to 7 hold times; the header, number and name are left to the ordinary drawing.
  if (r < 1 || c < 2 || c > 7) return;
  QString text = sender->Cells(c, r);
  // The asterisk added by show_results has to go before the text can be read as a number.
  if (text.endsWith(QLatin1Char('*'))) text.chop(1);
  if (text == QLatin1String("-") || text == kOver1800) return;
  double value = 0;
  // Cell text that is not a number makes the conversion throw; an exception must not leave a paint
  // handler, so such a cell is simply not highlighted.
  try {
    value = str_to_float(text);
  } catch (const std::exception&) {
    return;
  }
  // Both times are compared as printed by the same function, not as raw doubles. Every cell with
  // the critical time turns yellow, so there may be several.
  if (float_to_str(value) != float_to_str(calc->results.critical_time)) return;
  TStringGridCanvas* canvas = sender->Canvas();
  canvas->BrushColor = vcl_color(kCriticalColor);
  canvas->FillRect(rect);
  canvas->FontColor = Qt::black;
  // The fill has covered the cell, so its text is written again, this time with the asterisk.
  canvas->TextOut(rect.left() + 2, rect.top() + 2, sender->Cells(c, r));
}
