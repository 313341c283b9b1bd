// Results of an integral-model calculation as the server gives them: hazard times, events and
// the rooms' time series.

#include <libpq-fe.h>

#include <cmath>

#include "models/common/kv_modelloader.h"
#include "models/integral/u_rudoded_int_model.h"

// Copies the result sets of a finished calculation into the model: hazard times, events and each
// room's time series. The series loader ends by marking the steps at which hazards occur, and
// reads data_res for it, so the hazard times must be loaded before the series. After the hazard
// times and after the series, the server's change stamp is copied to the loaded one.
void Raraduru_int_model_calc::load_data_res(const PGresult* result) {
  kv_load_rows(result, int_model_data_res_fields(), data_res);
  derive_data_res();
  loaded_changes.Res = server_changes.Res;
}

void Raraduru_int_model_calc::load_events(const PGresult* result) {
  kv_load_rows(result, int_model_event_fields(), events);
  for (int32_t i = 0; i < event_count(); ++i) derive_event(i);
}

void Raraduru_int_model_calc::load_data(const PGresult* result) {
  using TStep = _RARADURU_INT_MODEL_DATA_;
  // A room may still hold the series of an earlier load (its inputs kept by their stamp):
  // the new series replaces it.
  for (int32_t i = 0; i < placement_count(); ++i) clear_placement_data(i);

  // Gives a room index per row, negative for a row whose room is not in the model; such rows are
  // skipped below.
  const std::vector<int32_t> row_rooms =
      kv_series_rooms(result, [this](const QString& id) { return find_placement_by_id(id); });
  // Two passes: the first counts rows per room so that each series is sized once, the second fills
  // it.
  if (!row_rooms.empty()) {
    std::vector<int32_t> counts(static_cast<size_t>(placement_count()), 0);
    for (int32_t room : row_rooms)
      if (room >= 0) ++counts[static_cast<size_t>(room)];
    for (int32_t i = 0; i < placement_count(); ++i) {
      placements[i].data.add(counts[static_cast<size_t>(i)]);
      placements[i].data_changing = false;
    }
    const int c_time = kv_load_column(result, "fire_time_second");
    const int c_temperature = kv_load_column(result, "temperature");
    const int c_o2 = kv_load_column(result, "o2");
    const int c_co2 = kv_load_column(result, "co2");
    const int c_hcl = kv_load_column(result, "hcl");
    const int c_dm = kv_load_column(result, "dm");
    const int c_co = kv_load_column(result, "co");
    // Next free position per room, so rows of different rooms may be interleaved; within a room
    // they keep the order of the result.
    std::vector<int32_t> filled(static_cast<size_t>(placement_count()), 0);
    for (int row = 0; row < static_cast<int>(row_rooms.size()); ++row) {
      const int32_t room_index = row_rooms[static_cast<size_t>(row)];
      if (room_index < 0) continue;
      _RARADURU_INT_MODEL_PLACEMENT_& room = placements[room_index];
      int32_t& position = filled[static_cast<size_t>(room_index)];
      TStep& step = room.data[position];
      step.fire_time_second = kv_fields::truncate_int(kv_load_real(result, row, c_time));
      step.temperature = kv_load_real(result, row, c_temperature) - 273.15;  // kelvin on the server
      step.o2 = kv_load_real(result, row, c_o2);
      step.co2 = kv_load_real(result, row, c_co2);
      step.hcl = kv_load_real(result, row, c_hcl);
      step.dm = kv_load_real(result, row, c_dm);
      step.co = kv_load_real(result, row, c_co);
      step.data_flag = false;
      step.data_text.clear();
      // Once set, the flag stays. Temperature is compared in tenths, so 20.01 to 20.04 is no
      // change, while the other quantities count at the slightest difference.
      if (position > 0 && !room.data_changing) {
        const TStep& before = room.data[position - 1];
        room.data_changing =
            std::fabs(kv_round_tenth(before.temperature) - kv_round_tenth(step.temperature)) >= 0.1 ||
            before.o2 != step.o2 || before.co2 != step.co2 || before.hcl != step.hcl || before.dm != step.dm ||
            before.co != step.co;
      }
      ++position;
    }
  }

  // Uses the time in seconds directly as the step index, which relies on one step per second from
  // 0: a hazard at 12.7 s marks step 12.
  for (const _RARADURU_INT_MODEL_DATA_RES_& hazard : data_res) {
    _RARADURU_INT_MODEL_PLACEMENT_* room = placements.at_or_null(hazard.placement);
    // asked as "inside", so that a NaN time, false to both, is skipped too
    const double time = hazard.fire_time_sec;
    if (!room || !hazard.is_room_min || !(time >= 0 && time < room->data_count())) continue;
    TStep& step = room->data[static_cast<int32_t>(std::trunc(hazard.fire_time_sec))];
    step.data_flag = true;
    // Appended, so hazards falling in the same step add up: kinds 1 and 3 give "13".
    step.data_text += QString::number(hazard.danger_factor_kind);
  }
  loaded_changes.Data = server_changes.Data;
}
