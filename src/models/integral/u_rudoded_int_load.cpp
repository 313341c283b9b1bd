// Loading an integral-model calculation part by part from the cache files and the server.

#include <libpq-fe.h>

#include "models/common/kv_modelloader.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_pg_db.h"

namespace {

// Returns a reference into the given record, so the caller can overwrite the stamp as well as read
// it. Report is answered by the return after the switch, which also gives the compiler a value for
// every path.
QString& int_stamp(TFileChanges& changes, TkvCachePart part) {
  switch (part) {
    case TkvCachePart::Cpe: return changes.Calc;
    case TkvCachePart::Res: return changes.Res;
    case TkvCachePart::Data: return changes.Data;
    case TkvCachePart::Report: break;
  }
  return changes.Report;
}

// Adapter through which kv_model_load drives one calculation: it forwards each step to the object
// and keeps no state beyond the reference. The calculation must outlive it, which holds in load,
// where the target is a local variable.
class TIntLoadTarget final : public TkvLoadTarget {
public:
  explicit TIntLoadTarget(Raraduru_int_model_calc& calc) : FCalc(calc) {}

  QString& stamp(TkvLoadStamps set, TkvCachePart part) override {
    switch (set) {
      case TkvLoadStamps::Loaded: return int_stamp(FCalc.loaded_changes, part);
      case TkvLoadStamps::Server: return int_stamp(FCalc.server_changes, part);
      case TkvLoadStamps::Cache: break;
    }
    return int_stamp(FCalc.cache_changes, part);
  }
  void begin(const QString& id, bool want_data) override {
    FCalc.params.id = id;
    FCalc.load_data_series = want_data;
  }
  void set_server_stamps(const std::array<QString, 5>& s) override {
    // Filled by position, so the order must stay the one in which load passes the stamps: Calc,
    // Res, Data, Report, VideoRes.
    FCalc.server_changes = {s[0], s[1], s[2], s[3], s[4]};
  }
  void clear_new() override {
    FCalc.clear_placements();
    FCalc.clear_embrasures();
    FCalc.clear_data_res();
    FCalc.clear_events();
    FCalc.clear_reports();
    // Numbering restarts only here. clear_inputs leaves the counter running, so three rooms
    // numbered 0 to 2 come back from a reload as 3 to 5, but as 0 to 2 after clear_new.
    FCalc.next_placement_number = 0;
  }
  // The rooms' time series go with them, since each room record holds its own. The parameters stay
  // until load_inputs overwrites them.
  void clear_inputs() override {
    FCalc.clear_placements();
    FCalc.clear_embrasures();
  }
  void clear_results() override {
    FCalc.clear_data_res();
    FCalc.clear_events();
  }
  void clear_orders() override { FCalc.clear_reports(); }
  int32_t status() const override { return FCalc.params.id_last_status; }
  void set_status(int32_t status) override { FCalc.params.id_last_status = status; }
  QString query(TkvLoadQuery query, const QString& id) const override {
    switch (query) {
      case TkvLoadQuery::Calc: return kv_load_function_sql("sh_computing_integral.fnw_calcs_s", id, false);
      case TkvLoadQuery::Placements: return kv_load_function_sql("sh_computing_integral.fnw_placements_s", id, true);
      case TkvLoadQuery::Embrasures: return kv_load_function_sql("sh_computing_integral.fnw_embrasures_s", id, true);
      case TkvLoadQuery::DataRes:
        return kv_load_function_sql("sh_computing_integral.fnw_sys_calc_data_res_s", id, false);
      case TkvLoadQuery::Events: return kv_load_function_sql("sh_computing_integral.fnw_sys_calc_events_s", id, true);
      case TkvLoadQuery::Orders: return kv_load_function_sql("sh_systems.fnw_files_report_options_s", id, false);
      case TkvLoadQuery::Data: break;
    }
    return kv_load_function_sql("sh_computing_integral.fnw_sys_calc_data_s", id, false);
  }
  void read_inputs(const PGresult* calc, const PGresult* rooms, const PGresult* openings) override {
    FCalc.load_inputs(calc, rooms, openings);
  }
  void read_results(const PGresult* hazards, const PGresult* events) override {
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
  Raraduru_int_model_calc& FCalc;
};

}  // namespace

bool Raraduru_int_model_calc::load(const QString& id, bool want_series, const TFileChanges& stamps) {
  // The link wraps the calculation's own connection and lives only for this call.
  TkvLegacyLoadLink link(db);
  return load(id, want_series, stamps, link);
}

bool Raraduru_int_model_calc::load(const QString& id, bool want_series, const TFileChanges& stamps,
                                   TkvLoadLink& link) {
  TIntLoadTarget target(*this);
  return kv_model_load(target, link, id, want_series,
                       {stamps.Calc, stamps.Res, stamps.Data, stamps.Report, stamps.VideoRes});
}

void Raraduru_int_model_calc::load_inputs(const PGresult* calc, const PGresult* rooms, const PGresult* openings) {
  const QString id = params.id;  // the row carries no id column to read
  int_model_param_fields().read_row(params, TkvLoadRow{calc, 0});
  params.id = id;
  // Position of the substance in the catalogue; -1 when no catalogue is attached.
  params.combustible_substance_number =
      combustible_substances ? combustible_substances->index_of_id(params.id_combustible_substance) : -1;
  // Reset first because the loop below sets it only on a match; without one the fire room stays
  // unset.
  params.fire_placement_number = -1;

  const int room_count = PQntuples(rooms);
  placements.clear();
  placements.add(room_count);
  for (int i = 0; i < room_count; ++i) {
    _RARADURU_INT_MODEL_PLACEMENT_& room = placements[i];
    int_model_placement_fields().read_row(room, TkvLoadRow{rooms, i});
    room.number = next_placement_number++;
    if (room.id == params.id_fire_placement) params.fire_placement_number = room.number;
  }

  const int opening_count = PQntuples(openings);
  embrasures.clear();
  embrasures.add(opening_count);
  // Built after the loop above, because the room ids must have been read before openings can be
  // matched to them.
  const TkvIdIndex room_ids(placements, &_RARADURU_INT_MODEL_PLACEMENT_::id);
  // Turns a room id into the room's number, not its index. With the counter at 3, the second row
  // gets number 4 at index 1; an opening naming it stores 4, and update_links then sets its index
  // to 1. An empty or unknown id gives -1.
  const auto number_of = [&](const QString& room_id) {
    const int32_t index = room_id.isEmpty() ? -1 : room_ids.find(room_id);
    return index < 0 ? -1 : placements[index].number;
  };
  for (int i = 0; i < opening_count; ++i) {
    _RARADURU_INT_MODEL_EMBRESURE_& opening = embrasures[i];
    int_model_embrasure_fields().read_row(opening, TkvLoadRow{openings, i});
    opening.placement1_number = number_of(opening.id_placement1);
    opening.placement2_number = number_of(opening.id_placement2);
  }

  report_format_from_xml(params.report_format, params.report_options);
  // Needs the numbers set above; it fills the indices, attached openings and groups.
  update_links();
  // A scheme laid out for the previous rooms no longer fits the new ones.
  scheme_built = false;
  // Set last, once the rows have been taken over and linked.
  loaded_changes.Calc = server_changes.Calc;
}

void Raraduru_int_model_calc::cache_write_scheme() {
  if (!scheme_built) {
    // The layout must come first: scheme_legend turns it into canvas records and then frees it.
    scheme_build();
    scheme_legend();
  }
  // Must precede cache_write: the marker in place of the real stamp is what requests a new
  // calculation file.
  cache_changes.Calc = QLatin1String(kv_cache_stamp_rewrite);
  cache_write();
}
