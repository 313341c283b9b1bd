// Loading a zone-model calculation part by part from the cache files and the server, and the
// readers of its result sets.

#include <libpq-fe.h>

#include <cmath>

#include "models/common/kv_modelloader.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace {

using Room = _RARADURU_ZON_MODEL_PLACEMENT_;
using Opening = _RARADURU_ZON_MODEL_EMBRESURE_;

// Lets the common loader kv_model_load drive this calculation: the loader decides what to clear,
// query or take from the cache, and these overrides pass it on. It holds a reference, so the
// calculation must outlive it.
class TZonLoadTarget final : public TkvLoadTarget {
public:
  explicit TZonLoadTarget(Raraduru_zon_model_calc& calc) : FCalc(calc) {}

  QString& stamp(TkvLoadStamps set, TkvCachePart part) override {
    // The part's numeric value is the index in all three stamp arrays, the same index that the
    // load functions below use as 0, 1 and 2.
    const size_t i = static_cast<size_t>(part);
    switch (set) {
      case TkvLoadStamps::Loaded: return FCalc.loaded_stamp[i];
      case TkvLoadStamps::Server: return FCalc.server_stamp[i];
      case TkvLoadStamps::Cache: break;
    }
    return FCalc.cache_stamp[i];
  }
  void begin(const QString& id, bool want_data) override {
    // The id goes in first because the cache file names are built from it.
    FCalc.param.id = id;
    FCalc.want_data = want_data;
  }
  void set_server_stamps(const std::array<QString, 5>& stamps) override { FCalc.server_stamp = stamps; }
  void clear_new() override {
    FCalc.clear_placements();
    FCalc.clear_embrasures();
    FCalc.clear_data_res();
    FCalc.clear_events();
    FCalc.clear_report_orders();
    // Numbering restarts with a new calculation. clear_inputs does not set the counter itself.
    FCalc.next_placement_number = 0;
  }
  void clear_inputs() override {
    FCalc.clear_placements();
    FCalc.clear_embrasures();
  }
  void clear_results() override {
    FCalc.clear_data_res();
    FCalc.clear_events();
  }
  void clear_orders() override { FCalc.clear_report_orders(); }
  int32_t status() const override { return FCalc.param.id_last_status; }
  void set_status(int32_t status) override { FCalc.param.id_last_status = status; }
  QString query(TkvLoadQuery query, const QString& id) const override {
    switch (query) {
      case TkvLoadQuery::Calc: return kv_load_function_sql("sh_computing_zone.fnw_calcs_s", id, false);
      case TkvLoadQuery::Placements: return kv_load_function_sql("sh_computing_zone.fnw_placements_s", id, true);
      case TkvLoadQuery::Embrasures: return kv_load_function_sql("sh_computing_zone.fnw_embrasures_s", id, true);
      case TkvLoadQuery::DataRes: return kv_load_function_sql("sh_computing_zone.fnw_sys_calc_data_res_s", id, false);
      case TkvLoadQuery::Events: return kv_load_function_sql("sh_computing_zone.fnw_sys_calc_events_s", id, true);
      case TkvLoadQuery::Orders:
        // The orders are selected straight from their table, with the id quoted for the literal;
        // rows whose oper_type is 3 are left out.
        return QStringLiteral("SELECT * FROM sh_systems.tbl_files_report_options_c WHERE id_file='") + quote_sql(id) +
               QStringLiteral("' AND oper_type!=3;");
      case TkvLoadQuery::Data: break;
    }
    return kv_load_function_sql("sh_computing_zone.fnw_sys_calc_data_s", id, false);
  }
  void read_inputs(const PGresult* calc, const PGresult* rooms, const PGresult* openings) override {
    FCalc.load_inputs(calc, rooms, openings);
  }
  void read_results(const PGresult* hazards, const PGresult* events) override {
    // Hazards come first: load_data_res also sets the stamp that covers the events.
    FCalc.load_data_res(hazards);
    FCalc.load_events(events);
  }
  void read_series(const PGresult* data) override { FCalc.load_data(data); }
  void read_orders(const PGresult* orders) override { FCalc.parse_report_options(orders); }
  void cache_read_stamps() override { FCalc.cache_read_stamps(); }
  bool cache_read(TkvCachePart part) override {
    switch (part) {
      case TkvCachePart::Cpe: return FCalc.cache_read_cpe();
      case TkvCachePart::Res: return FCalc.cache_read_res();
      case TkvCachePart::Data: return FCalc.cache_read_data();
      case TkvCachePart::Report: break;
    }
    return FCalc.cache_read_report();
  }
  void cache_write() override { FCalc.cache_write(); }
  void validate() override { FCalc.validate(); }

private:
  Raraduru_zon_model_calc& FCalc;
};

}  // namespace

bool Raraduru_zon_model_calc::load(const QString& id, bool want_series, const std::array<QString, 5>& stamps) {
  // Wraps the calculation's own connection; the other overload takes a link from the caller and
  // does the work.
  TkvLegacyLoadLink link(db.data());
  return load(id, want_series, stamps, link);
}

bool Raraduru_zon_model_calc::load(const QString& id, bool want_series, const std::array<QString, 5>& stamps,
                                   TkvLoadLink& link) {
  TZonLoadTarget target(*this);
  return kv_model_load(target, link, id, want_series, stamps);
}

void Raraduru_zon_model_calc::load_inputs(const PGresult* calc, const PGresult* rooms, const PGresult* openings) {
  // Kept aside because reading the row may overwrite it, and the cache file names depend on it.
  const QString id = param.id;  // the row's id, if any, is the same calculation's
  _RARADURU_ZON_MODEL_CALC_PARAMETR_::fields().read_row(param, TkvLoadRow{calc, 0});
  param.id = id;
  param.combustible_substance_index = substances ? substances->index_of_id(param.id_combustible_substance) : -1;
  // Stays -1 when no loaded room has the fire room's id.
  param.fire_placement_number = -1;

  kv_load_rows(rooms, Room::fields(), placements);
  placement_index = -1;
  for (Room& room : placements) {
    // The counter goes on from its current value, so a number identifies a room without being its
    // position.
    room.number = next_placement_number++;
    if (room.id == param.id_fire_placement) param.fire_placement_number = room.number;
  }

  kv_load_rows(openings, Opening::fields(), embrasures);
  embrasure_index = -1;
  // Needs the loaded rooms, and the openings below need it to turn room ids into numbers.
  const TkvIdIndex room_ids(placements, &Room::id);
  const auto number_of = [&](const QString& room_id) {
    // An empty id means no room on that side and skips the search; an unknown id ends as -1 too.
    const int32_t index = room_id.isEmpty() ? -1 : room_ids.find(room_id);
    return index < 0 ? -1 : placements[index].number;
  };
  for (Opening& opening : embrasures) {
    opening.placement1_number = number_of(opening.id_placement1);
    opening.placement2_number = number_of(opening.id_placement2);
  }

  report_format_from_xml(param.report_format, param.report_format_record);
  relink();
  // The scheme is built anew from the inputs just read, after numbers and links are set, whereas
  // the cache can bring a finished one.
  scheme_built = false;
  scheme_build();
  scheme_legend();
  // Memory now matches the server. If the cache file has another stamp, the next cache_write
  // replaces it.
  loaded_stamp[0] = server_stamp[0];
}

void Raraduru_zon_model_calc::load_data_res(const PGresult* result) {
  kv_load_rows(result, _RARADURU_ZON_MODEL_DATA_RES_::fields(), data_res);
  derive_data_res();
  loaded_stamp[1] = server_stamp[1];
}

// Events have no stamp of their own; they share the one set in load_data_res.
void Raraduru_zon_model_calc::load_events(const PGresult* result) {
  kv_load_rows(result, _RARADURU_ZON_MODEL_EVENT::fields(), events);
  for (int32_t i = 0; i < event_count(); ++i) derive_event(i);
}

void Raraduru_zon_model_calc::load_data(const PGresult* result) {
  using Second = _RARADURU_ZON_MODEL_DATA_;
  // Clears every room, so one without rows in the new result ends up with no series.
  for (int32_t i = 0; i < placement_count(); ++i) clear_placement_data(i);

  const std::vector<int32_t> row_rooms =
      kv_series_rooms(result, [this](const QString& id) { return index_of_placement_id(id); });
  if (!row_rooms.empty()) {
    // A first pass counts the rows per room so that the series get their final size at once; rows
    // of unknown rooms are negative and not counted.
    std::vector<size_t> counts(static_cast<size_t>(placement_count()), 0);
    for (int32_t room : row_rooms)
      if (room >= 0) ++counts[static_cast<size_t>(room)];
    for (int32_t i = 0; i < placement_count(); ++i) placements[i].data.resize(counts[static_cast<size_t>(i)]);
    const int c_time = kv_load_column(result, "fire_time_second");
    const int c_temperature = kv_load_column(result, "temperature");
    const int c_o2 = kv_load_column(result, "o2");
    const int c_co2 = kv_load_column(result, "co2");
    const int c_hcl = kv_load_column(result, "hcl");
    const int c_dm = kv_load_column(result, "dm");
    const int c_co = kv_load_column(result, "co");
    const int c_zd = kv_load_column(result, "zd");
    // Holds the next free place in each room's series, so the rows of different rooms may be
    // mixed. For rooms 1, 0, 1 the first and third rows become entries 0 and 1 of room 1.
    std::vector<size_t> filled(static_cast<size_t>(placement_count()), 0);
    for (int row = 0; row < static_cast<int>(row_rooms.size()); ++row) {
      const int32_t room = row_rooms[static_cast<size_t>(row)];
      if (room < 0) continue;
      Second& second = placements[room].data[filled[static_cast<size_t>(room)]++];
      second.fire_time_second = kv_fields::truncate_int(kv_load_real(result, row, c_time));
      // A stored 293.15 becomes 20 °C.
      second.temperature = kv_load_real(result, row, c_temperature) - 273.15;  // kelvin on the server
      second.o2 = kv_load_real(result, row, c_o2);
      second.co2 = kv_load_real(result, row, c_co2);
      second.hcl = kv_load_real(result, row, c_hcl);
      second.dm = kv_load_real(result, row, c_dm);
      second.co = kv_load_real(result, row, c_co);
      second.zd = kv_load_real(result, row, c_zd);
      second.is_critical = false;
      second.critical_kinds.clear();
    }
  }

  // Marks the rows where a first hazard is reached, so data_res must be loaded before the series.
  for (const _RARADURU_ZON_MODEL_DATA_RES_& hazard : data_res) {
    Room* room = placements.at_or_null(hazard.placement);
    // asked as "inside", so that a NaN time, false to both, is skipped too
    const double second = std::trunc(hazard.fire_time_sec);
    if (!room || !hazard.is_first || !(hazard.fire_time_sec < room->data_count() && second >= 0)) continue;
    Second& row = room->data[static_cast<size_t>(second)];
    row.is_critical = true;
    // Several hazards may fall on one second; kinds 1 and 3 add up to "13".
    row.critical_kinds += QString::number(hazard.kind);
  }
  loaded_stamp[2] = server_stamp[2];
}
