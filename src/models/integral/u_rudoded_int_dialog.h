#pragma once
// The integral model's rooms and openings as the shared room and opening dialogs see them
// (kv_dialogrules.h), and the writing back of a dialog's values into the calculation.

#include <cstdint>
#include <vector>

#include "models/common/kv_dialogrules.h"
#include "models/integral/u_rudoded_int_model.h"

std::vector<TkvDialogRoom> int_model_dialog_rooms(const Raraduru_int_model_calc& calc);
TkvRoomValues int_model_room_values(const _RARADURU_INT_MODEL_PLACEMENT_& room);
// Index -1 adds a room, else resets that one (values the dialog does not show become
// NULL); then writes, relinks, renames the room inside its openings' names when old_name
// is set, and clears scheme_built. Returns the room's index.
int32_t int_model_store_room(Raraduru_int_model_calc& calc, int32_t index, const TkvRoomValues& values,
                             const QString& old_name);
TkvOpeningValues int_model_opening_values(const _RARADURU_INT_MODEL_EMBRESURE_& opening);
// Index -1 adds an opening, else resets that one (its ids stay); then writes, relinks and
// clears scheme_built. Returns the opening's index.
int32_t int_model_store_opening(Raraduru_int_model_calc& calc, int32_t index, const TkvOpeningValues& values);
