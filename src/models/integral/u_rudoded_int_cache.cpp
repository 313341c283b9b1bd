// Local cache files of the integral model: CPE (inputs and scheme), RES (hazard times and
// events), DATA (time series) and REPORT (report orders).

#include <utility>
#include <vector>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "models/common/kv_modelcache.h"
#include "models/common/kv_modelderive.h"
#include "models/common/kv_modelorders.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"

namespace {

using TIntCacheRoom = _RARADURU_INT_MODEL_PLACEMENT_;
using TIntCacheOpening = _RARADURU_INT_MODEL_EMBRESURE_;
using TIntCacheStep = _RARADURU_INT_MODEL_DATA_;
using TIntCacheOrder = _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS;
using TIntCacheEvent = _RARADURU_INT_MODEL_EVENT;

// What a reader found: the file's stamp (empty for a missing or damaged file) and whether
// the part was read.
struct TIntCacheRead {
  QString stamp;
  bool read = false;
};

// Reads the stamp, and the whole file through `body` only when `wanted(stamp)`. A missing
// or damaged file gives an empty stamp.
template <class Wanted, class Body>
TIntCacheRead int_cache_read(const QString& file_name, Wanted&& wanted, Body&& body) {
  TIntCacheRead result;
  // The stamp is read on its own first, so a file that is not wanted costs no full read. Its stamp
  // is still returned, and the callers keep it as the cache's state.
  result.stamp = kv_cache_read_stamp(file_name);
  if (!wanted(result.stamp)) return result;
  const bool whole = kv_cache_read_file(file_name, [&](TkvCacheReader& r) {
    if (r.text() != result.stamp) return;  // replaced meanwhile: taken as damaged below
    body(r);
    // The read counts only once the body has run and the end of the file has been checked, so read
    // is set last.
    r.expect_end();
    result.read = true;
  });
  // Clearing the stamp as well makes the part look absent from the cache, so a later cache_write
  // with a loaded stamp writes it afresh.
  if (!whole || !result.read) result = TIntCacheRead();
  return result;
}

// Holds for statuses 3, 4, 5 and 6; with any other status cache_write leaves the time series
// alone.
bool int_data_cached_status(int32_t status) { return status >= 3 && status <= 6; }

}  // namespace

// The calculation's id goes into the file name, so params.id must be set before any part is read
// or written.
QString Raraduru_int_model_calc::cache_file_name(TkvCachePart part) const {
  const QString folder = cache_folder.isEmpty() ? KvApplication()->DataFolder() : cache_folder;
  return kv_cache_file_name(folder, kv_cache_tag_int, part, params.id);
}

void Raraduru_int_model_calc::cache_read_stamps() {
  cache_changes.Calc = kv_cache_read_stamp(cache_file_name(TkvCachePart::Cpe));
  cache_changes.Res = kv_cache_read_stamp(cache_file_name(TkvCachePart::Res));
  cache_changes.Data = kv_cache_read_stamp(cache_file_name(TkvCachePart::Data));
  cache_changes.Report = kv_cache_read_stamp(cache_file_name(TkvCachePart::Report));
}

void Raraduru_int_model_calc::cache_write() {
  // a part not written keeps its cache stamp, so the next write tries it again
  if (loaded_changes.Calc != cache_changes.Calc) {
    const bool written = kv_cache_write_file(cache_file_name(TkvCachePart::Cpe), [this](TkvCacheWriter& w) {
      // The stamp goes first in every part, because the readers fetch it alone before deciding on
      // the rest. The order of fields after it must match cache_read_cpe exactly, as nothing in
      // the file names them.
      w.text(loaded_changes.Calc);
      w.fields(int_model_param_fields(), params);
      w.int32(placement_count());
      for (const TIntCacheRoom& room : placements) w.fields(int_model_placement_fields(), room);
      w.int32(embrasure_count());
      for (const TIntCacheOpening& opening : embrasures) w.fields(int_model_embrasure_fields(), opening);
      w.flag(scheme_built);
      if (scheme_built) kv_cache_write_scheme(w, scheme);
    });
    if (written) cache_changes.Calc = loaded_changes.Calc;
  }
  if (loaded_changes.Res != cache_changes.Res) {
    const bool written = kv_cache_write_file(cache_file_name(TkvCachePart::Res), [this](TkvCacheWriter& w) {
      w.text(loaded_changes.Res);
      w.int32(data_res_count());
      for (const auto& row : data_res) w.fields(int_model_data_res_fields(), row);
      w.int32(event_count());
      for (const TIntCacheEvent& event : events) w.fields(int_model_event_fields(), event);
    });
    if (written) cache_changes.Res = loaded_changes.Res;
  }
  // The series are written only if they were asked for and the status allows it. Without the
  // load_data_series test, rooms whose series were never loaded could be stored under a valid
  // stamp.
  if (load_data_series && int_data_cached_status(params.id_last_status) &&
      loaded_changes.Data != cache_changes.Data) {
    const bool written = kv_cache_write_file(cache_file_name(TkvCachePart::Data), [this](TkvCacheWriter& w) {
      w.text(loaded_changes.Data);
      // No room count is stored here: the series follow in room order, and cache_read_data relies
      // on the calculation having the same rooms in the same order.
      for (const TIntCacheRoom& room : placements) {
        w.flag(room.data_changing);
        w.int32(room.data_count());
        for (const TIntCacheStep& step : room.data) w.fields(int_model_data_fields(), step);
      }
    });
    if (written) cache_changes.Data = loaded_changes.Data;
  }
  if (loaded_changes.Report != cache_changes.Report) {
    const bool written = kv_cache_write_file(cache_file_name(TkvCachePart::Report), [this](TkvCacheWriter& w) {
      w.text(loaded_changes.Report);
      w.int32(report_count());
      for (const TIntCacheOrder& order : reports) kv_cache_write_order(w, order);
    });
    if (written) cache_changes.Report = loaded_changes.Report;
  }
}

// Everything is read into locals first, so a missing, damaged or outdated file leaves the loaded
// calculation as it was. Only after a complete read are the rooms, openings and parameters
// replaced and their derived values worked out.
bool Raraduru_int_model_calc::cache_read_cpe() {
  _RARADURU_INT_MODEL_CALC_PARAMETR_ param = params;
  TkvRecordArray<TIntCacheRoom> rooms;
  TkvRecordArray<TIntCacheOpening> openings;
  bool built = false;
  TkvSchemeData canvas;
  bool held = false;
  const TIntCacheRead file = int_cache_read(
      cache_file_name(TkvCachePart::Cpe),
      [&](const QString& stamp) {
        // When file, server and loaded data all carry the same stamp, the data in memory is
        // already current. The reader then declines the body, and the function still reports
        // success.
        held = stamp == server_changes.Calc && stamp == loaded_changes.Calc;
        return stamp == server_changes.Calc && !held;
      },
      [&](TkvCacheReader& r) {
        r.fields(int_model_param_fields(), param);
        const int32_t room_count = r.count(kv_cache_min_bytes(int_model_placement_fields()));
        rooms.reserve(room_count);
        for (int32_t i = 0; i < room_count; ++i) r.fields(int_model_placement_fields(), rooms[rooms.add(1)]);
        const int32_t opening_count = r.count(kv_cache_min_bytes(int_model_embrasure_fields()));
        openings.reserve(opening_count);
        for (int32_t i = 0; i < opening_count; ++i)
          r.fields(int_model_embrasure_fields(), openings[openings.add(1)]);
        built = r.flag();
        if (built) kv_cache_read_scheme(r, canvas);
      });
  cache_changes.Calc = file.stamp;
  // The stamp must not be empty, because three empty stamps are equal too: with no file and
  // nothing loaded, held is true although there is no data.
  if (!file.read) return held && !file.stamp.isEmpty();

  clear_placements();
  clear_embrasures();
  params = std::move(param);
  // Positions and numbers are not taken from the file but found again from the ids, since the
  // substance list may be ordered differently now. Without a list the substance number is -1.
  params.combustible_substance_number =
      combustible_substances ? combustible_substances->index_of_id(params.id_combustible_substance) : -1;
  // Set to -1 first, so a fire room id that matches no room leaves no fire room; the loop below
  // fills it in on a match.
  params.fire_placement_number = -1;
  placements = std::move(rooms);
  for (TIntCacheRoom& room : placements) {
    room.data_changing = false;
    // Rooms get new numbers on each read, which is why the openings' room numbers have to be
    // worked out after this loop.
    room.number = next_placement_number++;
    if (room.id == params.id_fire_placement) params.fire_placement_number = room.number;
  }
  // The index is built once the rooms are in their final array, so the positions it returns can be
  // used directly on placements.
  const TkvIdIndex by_id(placements, &TIntCacheRoom::id);
  embrasures = std::move(openings);
  for (TIntCacheOpening& opening : embrasures) {
    const int32_t room1 = by_id.find(opening.id_placement1);
    const int32_t room2 = by_id.find(opening.id_placement2);
    // An id that belongs to no room gives -1. For example, if id_placement1 is found at position
    // 2, the opening takes the number of placements[2], not the 2 itself.
    opening.placement1_number = room1 < 0 ? -1 : placements[room1].number;
    opening.placement2_number = room2 < 0 ? -1 : placements[room2].number;
  }
  // The links depend on the room numbers just given to the openings, so this cannot move above the
  // loop.
  update_links();
  report_format_from_xml(params.report_format, params.report_options);
  scheme_built = built;
  if (built) {
    // The cast limits the move to the common scheme data; whatever the integral scheme type adds
    // to it keeps its value.
    static_cast<TkvSchemeData&>(scheme) = std::move(canvas);
  } else {
    scheme.scheme_height = -1;
    scheme.scheme_width = -1;
  }
  validate();
  // Set last, when the data in memory really matches the file. It equals cache_changes.Calc now,
  // so cache_write will not write this part again.
  loaded_changes.Calc = file.stamp;
  return true;
}

// Unlike cache_read_cpe, this clears the old results and events before looking at the file, so
// after a false return both are empty and have to come from elsewhere.
bool Raraduru_int_model_calc::cache_read_res() {
  clear_data_res();
  clear_events();
  TkvRecordArray<_RARADURU_INT_MODEL_DATA_RES_> rows;
  TkvRecordArray<TIntCacheEvent> read_events;
  const TIntCacheRead file = int_cache_read(
      cache_file_name(TkvCachePart::Res), [&](const QString& stamp) { return stamp == server_changes.Res; },
      [&](TkvCacheReader& r) {
        const int32_t row_count = r.count(kv_cache_min_bytes(int_model_data_res_fields()));
        rows.reserve(row_count);
        for (int32_t i = 0; i < row_count; ++i) r.fields(int_model_data_res_fields(), rows[rows.add(1)]);
        const int32_t event_count = r.count(kv_cache_min_bytes(int_model_event_fields()));
        read_events.reserve(event_count);
        for (int32_t i = 0; i < event_count; ++i) r.fields(int_model_event_fields(), read_events[read_events.add(1)]);
      });
  cache_changes.Res = file.stamp;
  if (!file.read) return false;
  data_res = std::move(rows);
  derive_data_res();
  events = std::move(read_events);
  // The events are derived against the rooms and openings in memory, so those must be loaded
  // before this part is read.
  for (int32_t i = 0; i < event_count(); ++i) derive_event(i);
  loaded_changes.Res = file.stamp;
  return true;
}

bool Raraduru_int_model_calc::cache_read_data() {
  std::vector<std::pair<bool, TkvRecordArray<TIntCacheStep>>> series;
  const TIntCacheRead file = int_cache_read(
      cache_file_name(TkvCachePart::Data),
      [&](const QString& stamp) { return load_data_series && stamp == server_changes.Data; },
      [&](TkvCacheReader& r) {
        const int64_t step_bytes = kv_cache_min_bytes(int_model_data_fields());
        // The room count comes from the calculation, so the rooms must be in place first. If the
        // file was written with three rooms and two are loaded, the third series is left over when
        // the end of the file is checked.
        series.resize(static_cast<size_t>(placement_count()));
        for (auto& [changing, steps] : series) {
          changing = r.flag();
          const int32_t n = r.count(step_bytes);
          steps.reserve(n);
          for (int32_t i = 0; i < n; ++i) r.fields(int_model_data_fields(), steps[steps.add(1)]);
        }
      });
  cache_changes.Data = file.stamp;
  if (!file.read) return false;
  for (int32_t i = 0; i < placement_count(); ++i) {
    // The series are moved into the rooms only after the whole file has been read, so a file
    // damaged halfway cannot leave some rooms with new data and others with old.
    placements[i].data_changing = series[static_cast<size_t>(i)].first;
    placements[i].data = std::move(series[static_cast<size_t>(i)].second);
  }
  loaded_changes.Data = file.stamp;
  return true;
}

bool Raraduru_int_model_calc::cache_read_report() {
  TkvRecordArray<TIntCacheOrder> orders;
  const TIntCacheRead file = int_cache_read(
      cache_file_name(TkvCachePart::Report), [&](const QString& stamp) { return stamp == server_changes.Report; },
      [&](TkvCacheReader& r) {
        const int32_t n = r.count(kv_cache_order_min_bytes);
        orders.reserve(n);
        for (int32_t i = 0; i < n; ++i) kv_cache_read_order(r, orders[orders.add(1)]);
      });
  cache_changes.Report = file.stamp;
  if (!file.read) return false;
  // The file holds only the stored order data; the report options and the status text are rebuilt
  // from it before the orders go into the calculation.
  for (TIntCacheOrder& order : orders) {
    report_format_from_xml(order.data, order.report_options);
    order.status_text = kv_orders::status_text(order.status, order.send_email);
  }
  // The old reports are cleared only here, so a failed read keeps them, while cache_read_res has
  // dropped its data by that point.
  clear_reports();
  reports = std::move(orders);
  loaded_changes.Report = file.stamp;
  return true;
}

void Raraduru_int_model_calc::derive_event(int32_t index) {
  // This table of member pointers tells the shared template which fields of this model's event,
  // room and opening to use. It is static, so it is built once, and its order must follow the
  // members of TkvEventMembers.
  static const TkvEventMembers<TIntCacheEvent, TIntCacheRoom, TIntCacheOpening> members{
      &TIntCacheEvent::id_embrasure, &TIntCacheEvent::id_placement, &TIntCacheEvent::id_type_event,
      &TIntCacheEvent::event_name,   &TIntCacheEvent::embrasure,    &TIntCacheEvent::placement,
      &TIntCacheRoom::id,            &TIntCacheOpening::id};
  TIntCacheEvent* event = events.at_or_null(index);
  // An index outside the events is ignored.
  if (!event) return;
  kv_derive_event(*event, placements, embrasures, members,
                  [](int32_t type) { return GetCalcEventTypes()->GetName(type, true, false); });
}
