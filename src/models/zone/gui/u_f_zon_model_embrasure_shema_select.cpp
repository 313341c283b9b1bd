/*
 * Lets the user choose among the openings that share one link on the scheme. execute reads the
 * link selected in calc->draw, collects the openings on it and passes their indices to the base
 * dialog's choose. The base then calls back for the table rows and the room numbers, which come
 * from the same calc.
 */
#include "models/zone/gui/u_f_zon_model_embrasure_shema_select.h"

#include "models/common/gui/kv_helddialog.h"
#include "models/zone/gui/u_fr_zon_model_tables.h"
#include "models/zone/u_rudoded_zon_model.h"

Tf_zon_model_embrasure_shema_select::Tf_zon_model_embrasure_shema_select(QWidget* parent)
    : TkvOpeningChoiceDialog("f_zon_model_embrasure_shema_select", 1171, parent) {
  // the openings list's layout: texts in the name to size columns and the slits
  zon_set_embrasure_header(sg_embrasure);
}

void Tf_zon_model_embrasure_shema_select::execute(Raraduru_zon_model_calc* calculation) {
  calc = calculation;
  std::vector<int32_t> openings;
  const int32_t link = calc ? calc->draw.selected_index : -1;
  // Collects the openings by searching again from just after the last hit. If openings 2 and 5 lie
  // on the link, the searches start at 0, 3 and 6 and the last gives -1. With no calculation link
  // is -1, so calc isn't touched.
  for (int32_t i = link >= 0 ? calc->index_of_embrasure_link(link, 0) : -1; i >= 0;
       i = calc->index_of_embrasure_link(link, i + 1))
    openings.push_back(i);
  choose(openings);
}

void Tf_zon_model_embrasure_shema_select::fill_rows(const std::vector<int32_t>& openings) {
  zon_fill_embrasure_table(sg_embrasure, *calc, &openings);
}

bool Tf_zon_model_embrasure_shema_select::room_numbers(int32_t opening, int32_t& first, int32_t& second,
                                                       int32_t& fire) const {
  const _RARADURU_ZON_MODEL_EMBRESURE_* e = calc ? calc->embrasures.at_or_null(opening) : nullptr;
  // On false the three outputs are left as the caller set them.
  if (!e) return false;
  first = e->placement1_number;
  second = e->placement2_number;
  fire = calc->param.fire_placement_number;
  return true;
}

Tf_zon_model_embrasure_shema_select* zon_model_embrasure_shema_select_form(QWidget* owner) {
  return kv_held_dialog<Tf_zon_model_embrasure_shema_select>(&TkvModelDialogs::f_zon_model_embrasure_shema_select,
                                                              owner);
}
