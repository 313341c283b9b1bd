/*
 * Turns a zone-model calculation into grid text, a room list and event wording; the calculation is
 * only read, and the grids are what changes. The column positions used by the two fillers have to
 * agree with the header layouts set by the two header functions. A filler first restores the full
 * column count, then writes the rows while noting which optional columns hold a value, and finally
 * drops the others and refreshes the search area. With nothing to list it hides the data and still
 * refreshes the search area.
 */
#include "models/zone/gui/u_fr_zon_model_tables.h"

#include "models/common/gui/kv_gridheaders.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace {

const QString kSquare = QStringLiteral("м²");
const QString kOutside = QStringLiteral("На улицу");

QString flow_text(double flow, bool old_unit) {
  // Written as a negated test so that NaN gives a dash as well as zero and negative flows.
  if (!(flow > 0)) return QStringLiteral("-");
  return zon_number_text(flow) + (old_unit ? QStringLiteral(" кг/с") : QStringLiteral(" м³/с"));
}

// An index that matches no room, such as -1, is read as the outside, so an opening's missing side
// still gets a name.
QString room_name(const Raraduru_zon_model_calc& calc, int32_t index) {
  const _RARADURU_ZON_MODEL_PLACEMENT_* room = calc.placements.at_or_null(index);
  return room ? room->name : kOutside;
}

}  // namespace

QString zon_number_text(double value) { return float_to_str(value); }

void zon_set_placement_header(Tj_fr_sg_control_* table) {
  // Positions matter here: the six optional columns stand at 7 to 12 and the subgroup at 13, which
  // is what the dropping code in zon_fill_placement_table counts on.
  kv_set_grid_header(table, {{{"№"}},
                     {{"Название"}, true},
                     {{"Размеры"}, true},
                     {{"Свободный", "объем"}},
                     {{"Высота размещения", "(отметка), м"}},
                     {{"Высота рабочей", "зоны, м"}},
                     {{"Начальная", "освещенность, лк"}},
                     {{"Расход", "ППВ"}},
                     {{"Расход", "ВПВ"}},
                     {{"Координата датчика", "температуры, м"}},
                     {{"Порог срабатывания", "датчика температуры, °C"}},
                     {{"Координата датчика", "дыма, м"}},
                     {{"Порог срабатывания", "датчика дыма, дБ/м"}},
                     {{"№", "подгруппы"}}});
}

void zon_set_embrasure_header(Tj_fr_sg_control_* table) {
  kv_set_grid_header(table, {{{"№"}},
                     {{"Название"}, true},
                     {{"Из помещения"}, true},
                     {{"В помещение"}, true},
                     {{"Ориентация"}, true},
                     {{"Тип"}, true},
                     {{"Размеры"}, true},
                     {{"Уровень", "проема, м"}},
                     {{"Коэффициент", "расхода"}},
                     {{"Температура", "вскрытия, °C"}},
                     {{"Время", "закрытия, с"}},
                     {{"Щели"}, true}});
}

TzonPlacementColumns zon_fill_placement_table(Tj_fr_sg_control_* table, const Raraduru_zon_model_calc& calc) {
  TzonPlacementColumns used;
  const int n = calc.placement_count();
  table->set_data_visible(n > 0);
  if (n == 0) {
    table->j_fr_sg_search_1->fill_columns();
    return used;
  }
  TStringGrid* g = table->sg();
  g->SetRowCount(n + 1);
  // A previous fill may have dropped columns, so the full set is restored before the fixed
  // positions below are used.
  g->SetColCount(zon_placement_columns);
  kv_write_header_numbers(g, zon_placement_columns);
  for (int i = 0; i < n; ++i) {
    const _RARADURU_ZON_MODEL_PLACEMENT_& p = calc.placements[i];
    const int row = i + 1;
    // A positive area takes precedence over length and width: area 25 and height 3 give "25м² x
    // 3м", while area 0 with 5, 4 and 3 gives "5м x 4м x 3м".
    const QString sizes =
        p.area > 0 ? zon_number_text(p.area) + kSquare + QStringLiteral(" x ") + zon_number_text(p.height) + QStringLiteral("м")
                   : zon_number_text(p.length) + QStringLiteral("м x ") + zon_number_text(p.width) +
                         QStringLiteral("м x ") + zon_number_text(p.height) + QStringLiteral("м");
    const QString texts[zon_placement_columns] = {
        QString::number(row),
        p.name,
        sizes,
        zon_number_text(p.free_volume_percent) + QStringLiteral("%"),
        zon_number_text(p.floor_level),
        zon_number_text(p.work_zone_level),
        zon_number_text(p.start_illumination),
        flow_text(p.vent_in_consumption_coeff, p.is_old_in_cc_unit),
        flow_text(p.vent_out_consumption_coeff, p.is_old_out_cc_unit),
        p.h_ofp_t2 < 0 ? QStringLiteral("-") : zon_number_text(p.h_ofp_t2),
        p.ofp_t2 < -273.15 ? QStringLiteral("-") : zon_number_text(p.ofp_t2),
        p.h_ofp_nu < 0 ? QStringLiteral("-") : zon_number_text(p.h_ofp_nu),
        p.ofp_nu > 0 ? zon_number_text(p.ofp_nu) : QStringLiteral("-"),
        QString::number(p.group_number)};
    for (int c = 0; c < zon_placement_columns; ++c) g->SetCells(c, row, texts[c]);
    // Index 14 is one past the last visible column, which is why the id is written apart from the
    // loop over the texts.
    g->SetCells(zon_placement_columns, row, p.id);
    // These tests mirror the ones that chose between a number and a dash above, so the two must
    // change together. A NaN fails them too and does not keep a column by itself.
    used.supply = used.supply || p.vent_in_consumption_coeff > 0;
    used.exhaust = used.exhaust || p.vent_out_consumption_coeff > 0;
    used.heat_height = used.heat_height || p.h_ofp_t2 >= 0;
    used.heat_threshold = used.heat_threshold || p.ofp_t2 >= -273.15;
    used.smoke_height = used.smoke_height || p.h_ofp_nu >= 0;
    used.smoke_threshold = used.smoke_threshold || p.ofp_nu > 0;
  }
  // from the right, so the positions of the ones still to test stay put
  const bool shown[] = {used.supply,       used.exhaust,      used.heat_height,
                        used.heat_threshold, used.smoke_height, used.smoke_threshold};
  // Flag k belongs to column 7 + k. If exhaust alone is used, columns 12, 11, 10, 9 and 7 go, in
  // that order, and 8 stays.
  for (int k = 5; k >= 0; --k)
    if (!shown[k]) kv_drop_grid_column(g, 7 + k);
  // The subgroup column is still the last one but may have moved left: after two drops it is at 11
  // instead of 13, hence the position taken from the current count.
  if (calc.extra_group_count == 0) kv_drop_grid_column(g, g->ColCount() - 1);
  table->auto_size_columns();
  // the search area lists the columns left after the drops
  table->j_fr_sg_search_1->fill_columns();
  return used;
}

void zon_fill_embrasure_table(Tj_fr_sg_control_* table, const Raraduru_zon_model_calc& calc,
                              const std::vector<int32_t>* refs) {
  // Indexes outside the calculation's openings are left out before the rows are counted, so the
  // grid gets no blank rows. A repeated index stays and gives a repeated row.
  std::vector<int32_t> shown;
  for (int32_t i = 0, count = refs ? static_cast<int32_t>(refs->size()) : calc.embrasure_count(); i < count; ++i) {
    const int32_t index = refs ? (*refs)[i] : i;
    if (index >= 0 && index < calc.embrasure_count()) shown.push_back(index);
  }
  const int n = static_cast<int>(shown.size());
  table->set_data_visible(n > 0);
  if (n == 0) {
    table->j_fr_sg_search_1->fill_columns();
    return;
  }
  TStringGrid* g = table->sg();
  g->SetRowCount(n + 1);
  g->SetColCount(zon_embrasure_columns);
  kv_write_header_numbers(g, zon_embrasure_columns);
  bool any_temperature = false, any_close = false, any_slit = false;
  for (int i = 0; i < n; ++i) {
    const _RARADURU_ZON_MODEL_EMBRESURE_& e = calc.embrasures[shown[i]];
    const int row = i + 1;
    // A positive area marks a horizontal opening; it decides the type, the orientation, the form
    // of the size and the unit of the slits.
    const bool horizontal = e.square > 0;
    QString type = horizontal ? QStringLiteral("люк") : QStringLiteral("дверь");
    QString temperature = QStringLiteral("-");
    // Absolute zero is the lowest real temperature, so a value below it means none was given. A
    // given one turns the type into a window, even for a horizontal opening.
    if (e.opening_temperature >= -273.15) {
      temperature = zon_number_text(e.opening_temperature);
      type = QStringLiteral("окно");
      any_temperature = true;
    }
    const bool closes = e.close_time >= 0;
    any_close = any_close || closes;
    QString slits;
    // The order of the widths has to match the side prefixes in the next array.
    const double widths[] = {e.slit_h1, e.slit_h2, e.slit_w1, e.slit_w2};
    const char* sides[] = {"Л-", "П-", "В-", "Н-"};
    // Slits that are not positive are passed over. For a vertical opening slit_h1 = 1 and slit_w1
    // = 2 build "Л-1м; В-2м; "; a horizontal one shows areas without a side.
    for (int k = 0; k < 4; ++k) {
      if (!(widths[k] > 0)) continue;
      slits += horizontal ? zon_number_text(widths[k]) + kSquare + QStringLiteral("; ")
                          : QString::fromUtf8(sides[k]) + zon_number_text(widths[k]) + QStringLiteral("м; ");
    }
    if (slits.isEmpty()) {
      slits = QStringLiteral("-");
    } else {
      // Removes the two characters of the trailing "; " left by the loop.
      slits.chop(2);
      any_slit = true;
    }
    const QString texts[zon_embrasure_columns] = {
        QString::number(row),
        e.name,
        room_name(calc, e.placement1),
        room_name(calc, e.placement2),
        horizontal ? QStringLiteral("горизонтальный") : QStringLiteral("вертикальный"),
        type,
        horizontal ? zon_number_text(e.square) + kSquare
                   : zon_number_text(e.width) + QStringLiteral("м x ") + zon_number_text(e.height) + QStringLiteral("м"),
        zon_number_text(e.level),
        zon_number_text(e.consumption_coeff),
        temperature,
        closes ? zon_number_text(e.close_time) : QStringLiteral("-"),
        slits};
    for (int c = 0; c < zon_embrasure_columns; ++c) g->SetCells(c, row, texts[c]);
  }
  // Dropped from right to left so that 10 and 9 still name the intended columns after 11 has gone.
  if (!any_slit) kv_drop_grid_column(g, 11);
  if (!any_close) kv_drop_grid_column(g, 10);
  if (!any_temperature) kv_drop_grid_column(g, 9);
  table->auto_size_columns();
  table->j_fr_sg_search_1->fill_columns();
}

// Two passes share the listed flags. Results naming rooms 2, 0, 2, with series in rooms 0, 1 and
// 2, give 2, 0, 1.
std::vector<int32_t> zon_listed_placements(const Raraduru_zon_model_calc& calc) {
  std::vector<int32_t> rooms;
  std::vector<char> listed(static_cast<size_t>(calc.placement_count()), 0);
  for (const _RARADURU_ZON_MODEL_DATA_RES_& r : calc.data_res) {
    const int32_t index = calc.index_of_placement_id(r.id_placement);
    if (index < 0 || listed[index]) continue;
    listed[index] = 1;
    rooms.push_back(index);
  }
  // The flags need no update here, because this pass visits a room just once.
  for (int32_t i = 0; i < calc.placement_count(); ++i)
    if (!listed[i] && calc.placements[i].data_count() > 0) rooms.push_back(i);
  return rooms;
}

// The event index must be valid, as it is not checked here. The opening and the room are optional
// and are added independently, so a caption may be followed by both, one or neither.
QString zon_event_text(const Raraduru_zon_model_calc& calc, int32_t event) {
  const _RARADURU_ZON_MODEL_EVENT& e = calc.events[event];
  QString text = e.caption;
  if (const _RARADURU_ZON_MODEL_EMBRESURE_* opening = calc.embrasures.at_or_null(e.embrasure))
    text += QStringLiteral(" - проём '") + opening->name + QStringLiteral("'.");
  if (const _RARADURU_ZON_MODEL_PLACEMENT_* room = calc.placements.at_or_null(e.placement))
    text += QStringLiteral(" - помещение '") + room->name + QStringLiteral("'.");
  return text;
}
