/*
 * Lets the user pick one opening when a scheme link stands for several. execute takes the
 * calculation, gathers the indices of the openings on the selected link and passes them to the
 * base class's choose. The overrides then serve the base from the same calc, giving the table rows
 * and the room numbers of an opening.
 */
#include "models/integral/gui/u_f_int_model_embrasure_shema_select.h"

#include "models/common/gui/kv_gridheaders.h"
#include "models/common/gui/kv_helddialog.h"
#include "models/integral/gui/u_fr_int_model_tables.h"
#include "models/integral/u_rudoded_int_model.h"

// The columns must stay in the order in which int_fill_embrasure_rows writes its cells. A second
// string in a column is a second header line.
Tf_int_model_embrasure_shema_select::Tf_int_model_embrasure_shema_select(QWidget* parent)
    : TkvOpeningChoiceDialog("f_int_model_embrasure_shema_select", 1069, parent) {
  // numbers wherever the cells hold numbers, the slits as texts
  kv_set_grid_header(sg_embrasure, {{{"№"}},
                                    {{"Название"}},
                                    {{"Из помещения"}},
                                    {{"В помещение"}},
                                    {{"Ориентация"}},
                                    {{"Тип"}},
                                    {{"Размеры"}},
                                    {{"Уровень", "проема, м"}},
                                    {{"Коэффициент", "расхода"}},
                                    {{"Температура", "вскрытия, °C"}},
                                    {{"Время", "закрытия, с"}},
                                    {{"Щели"}, true}});
}

void Tf_int_model_embrasure_shema_select::execute(Raraduru_int_model_calc* calculation) {
  // Stored before choose, because fill_rows and room_numbers read it.
  calc = calculation;
  std::vector<int32_t> openings;
  const int32_t link = calc ? calc->scheme.pick[5] : -1;
  // Each search resumes one past the last hit, and a negative result ends the loop. With matches
  // at 1 and 4 the searches start at 0, 2 and 5. Without a calculation or a selected link the list
  // stays empty.
  for (int32_t i = link >= 0 ? calc->find_embrasure_by_scheme_link(link, 0) : -1; i >= 0;
       i = calc->find_embrasure_by_scheme_link(link, i + 1))
    openings.push_back(i);
  choose(openings);
}

void Tf_int_model_embrasure_shema_select::fill_rows(const std::vector<int32_t>& openings) {
  int_fill_embrasure_rows(sg_embrasure, *calc, openings);
}

bool Tf_int_model_embrasure_shema_select::room_numbers(int32_t opening, int32_t& first, int32_t& second,
                                                       int32_t& fire) const {
  // On false the three outputs are left untouched, so the caller must not read them.
  if (!calc || opening < 0 || opening >= calc->embrasure_count()) return false;
  const _RARADURU_INT_MODEL_EMBRESURE_& e = calc->embrasures[opening];
  first = e.placement1_number;
  second = e.placement2_number;
  fire = calc->params.fire_placement_number;
  return true;
}

Tf_int_model_embrasure_shema_select* int_model_embrasure_shema_select_dialog(QWidget* owner) {
  return kv_held_dialog<Tf_int_model_embrasure_shema_select>(&TkvModelDialogs::f_int_model_embrasure_shema_select,
                                                              owner);
}
