/*
 * Connects the shared opening dialog to a zone calculation. The base dialog asks the overrides for
 * rooms, the current opening, its values and the defaults, and hands the edited values back to
 * store_opening. The data stays in calc, which the caller sets before a show; with no calc the
 * overrides return empty values or do nothing. One table of member pairs copies the numbers in
 * both directions, so reading and storing can't drift apart.
 */
#include "models/zone/gui/u_f_zon_model_embrasure.h"

#include <utility>

#include "models/common/gui/kv_helddialog.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace {

const TkvOpeningDialogSetup kZonOpeningSetup{"f_zon_model_embrasure", QSize(458, 581), 1174, 1175, 1176, 1177,
                                             1178, 1179, 1180, 1181, 1182, 1174};

using TZonOpeningRecord = _RARADURU_ZON_MODEL_EMBRESURE_;
using TZonOpeningValues = TkvOpeningValues;

// The opening's numbers as the form's values name them.
const std::pair<double TZonOpeningValues::*, double TZonOpeningRecord::*> kZonOpeningNumbers[] = {
    {&TZonOpeningValues::square, &TZonOpeningRecord::square},
    {&TZonOpeningValues::height, &TZonOpeningRecord::height},
    {&TZonOpeningValues::width, &TZonOpeningRecord::width},
    {&TZonOpeningValues::consumption_coeff, &TZonOpeningRecord::consumption_coeff},
    {&TZonOpeningValues::close_time, &TZonOpeningRecord::close_time},
    {&TZonOpeningValues::opening_temperature, &TZonOpeningRecord::opening_temperature},
    {&TZonOpeningValues::level, &TZonOpeningRecord::level},
    {&TZonOpeningValues::slit_h1, &TZonOpeningRecord::slit_h1},
    {&TZonOpeningValues::slit_h2, &TZonOpeningRecord::slit_h2},
    {&TZonOpeningValues::slit_w1, &TZonOpeningRecord::slit_w1},
    {&TZonOpeningValues::slit_w2, &TZonOpeningRecord::slit_w2}};

}  // namespace

Tf_zon_model_embrasure::Tf_zon_model_embrasure(QWidget* parent) : TkvOpeningDialog(kZonOpeningSetup, parent) {}

// Turns the room pointer into its index by comparing addresses, so the pointer must refer to an
// element of calc->placements and not to a copy. With no room, no calculation or no match the
// start stays -1.
void Tf_zon_model_embrasure::show_create(const _RARADURU_ZON_MODEL_PLACEMENT_* room) {
  int32_t start = -1;
  for (int32_t i = 0; calc && room && i < calc->placement_count(); ++i)
    if (&calc->placements[i] == room) start = i;
  show_create(start);
}

std::vector<TkvDialogRoom> Tf_zon_model_embrasure::dialog_rooms() const {
  std::vector<TkvDialogRoom> rooms;
  if (!calc) return rooms;
  rooms.reserve(static_cast<size_t>(calc->placement_count()));
  // Rooms are listed in the order of calc->placements, so a position in this list is also the
  // room's index, as show_create passes it.
  for (const _RARADURU_ZON_MODEL_PLACEMENT_& p : calc->placements)
    rooms.push_back({p.name, p.number, p.floor_level, p.height, p.width, p.length, p.area});
  return rooms;
}

int32_t Tf_zon_model_embrasure::opening_index() const { return calc ? calc->embrasure_index : -1; }

void Tf_zon_model_embrasure::set_opening_index(int32_t index) {
  if (calc) calc->embrasure_index = index;
}

TkvStoredOpening Tf_zon_model_embrasure::read_opening(int32_t index) const {
  TkvStoredOpening v;
  // An index outside the list, including -1 for a new opening, gives a default-made value instead
  // of an error.
  const _RARADURU_ZON_MODEL_EMBRESURE_* e = calc ? calc->embrasures.at_or_null(index) : nullptr;
  if (!e) return v;
  v.name = e->name;
  v.placement1_number = e->placement1_number;
  v.placement2_number = e->placement2_number;
  for (const auto& [value, field] : kZonOpeningNumbers) v.*value = e->*field;
  return v;
}

bool Tf_zon_model_embrasure::opening_name_taken(const QString& name, int32_t except) const {
  return calc && calc->index_of_embrasure_name(name, except) >= 0;
}

// Writes the form's values into a new or an existing opening. A negative index adds one; otherwise
// the old record is reset first, so fields the form doesn't carry keep nothing from before.
void Tf_zon_model_embrasure::store_opening(int32_t index, const TkvOpeningValues& v) {
  if (!calc) return;
  if (index < 0) {
    index = calc->add_embrasures(1);
  } else {
    calc->reset_embrasure(index);
  }
  // The added opening becomes the current one, so a form opened as new goes on with a real index.
  calc->embrasure_index = index;
  // The reference is taken only after add_embrasures, since growing the list may move its
  // elements.
  _RARADURU_ZON_MODEL_EMBRESURE_& e = calc->embrasures[index];
  e.name = v.name;
  e.placement1_number = v.placement1_number;
  e.placement2_number = v.placement2_number;
  for (const auto& [value, field] : kZonOpeningNumbers) e.*field = v.*value;
  // The links depend on the room numbers just written, so they are rebuilt after the copy. The
  // scheme is marked as not built because it still shows the old opening.
  calc->relink();
  calc->scheme_built = false;
}

// The door and window coefficients are handed over separately, as the calculation holds one
// default for each.
TkvOpeningDefaults Tf_zon_model_embrasure::opening_defaults() const {
  TkvOpeningDefaults d;
  if (!calc) return d;
  d.door_consumption_coeff = calc->def_consumption_coeff_door;
  d.window_consumption_coeff = calc->def_consumption_coeff_window;
  d.opening_temperature = calc->def_opening_temperature;
  return d;
}

Tf_zon_model_embrasure* zon_model_embrasure_form(QWidget* owner) {
  return kv_held_dialog<Tf_zon_model_embrasure>(&TkvModelDialogs::f_zon_model_embrasure, owner);
}
