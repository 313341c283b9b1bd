// Local cache files of the zone model: CPE (inputs and scheme), RES (hazard times and
// events), DATA (time series) and REPORT (report orders).

#include <utility>
#include <vector>

#include "core/kv_application.h"
#include "models/common/kv_modelcache.h"
#include "models/common/kv_modelorders.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace {

using TZonParam = _RARADURU_ZON_MODEL_CALC_PARAMETR_;
using TZonRoom = _RARADURU_ZON_MODEL_PLACEMENT_;
using TZonOpening = _RARADURU_ZON_MODEL_EMBRESURE_;
using TZonSecond = _RARADURU_ZON_MODEL_DATA_;
using TZonOrder = _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS;
using TZonHazard = _RARADURU_ZON_MODEL_DATA_RES_;
using TZonEvent = _RARADURU_ZON_MODEL_EVENT;

// The values index both the table below and the stamp arrays, so the two lists must keep the same
// order.
enum : size_t { kZonCacheCpe, kZonCacheRes, kZonCacheData, kZonCacheReport };
constexpr TkvCachePart kZonCacheParts[] = {TkvCachePart::Cpe, TkvCachePart::Res, TkvCachePart::Data,
                                           TkvCachePart::Report};

// What a reader found: the file's stamp (empty for a missing or damaged file) and whether
// the part was read.
struct TZonCacheRead {
  QString stamp;
  bool read = false;
};

// Reads the stamp, and the whole file through `body` only when `wanted(stamp)`. A missing
// or damaged file gives an empty stamp.
template <class Wanted, class Body>
TZonCacheRead zon_cache_read(const QString& file_name, Wanted&& wanted, Body&& body) {
  // The stamp is fetched on its own first, so an unwanted file costs no full read. In that case
  // the caller still gets the stamp, with read left false.
  TZonCacheRead result;
  result.stamp = kv_cache_read_stamp(file_name);
  if (!wanted(result.stamp)) return result;
  const bool whole = kv_cache_read_file(file_name, [&](TkvCacheReader& r) {
    if (r.text() != result.stamp) return;  // replaced meanwhile: taken as damaged below
    body(r);
    r.expect_end();
    result.read = true;
  });
  // A failure discards the stamp too. The caller stores it in cache_stamp, which then differs from
  // a non-empty loaded stamp and lets cache_write replace the file.
  if (!whole || !result.read) result = TZonCacheRead();
  return result;
}

}  // namespace

// The name depends on param.id, so the id has to be set before a cache file is read or written. An
// empty cache_folder needs a running application.
QString Raraduru_zon_model_calc::cache_file_name(TkvCachePart part) const {
  const QString folder = cache_folder.isEmpty() ? KvApplication()->DataFolder() : cache_folder;
  return kv_cache_file_name(folder, kv_cache_tag_zone, part, param.id);
}

void Raraduru_zon_model_calc::cache_read_stamps() {
  for (size_t i = 0; i < cache_stamp.size(); ++i)
    cache_stamp[i] = kv_cache_read_stamp(cache_file_name(kZonCacheParts[i]));
}

void Raraduru_zon_model_calc::cache_write() {
  // a part not written keeps its cache stamp, so the next write tries it again
  const auto write = [this](size_t part, const std::function<void(TkvCacheWriter&)>& body) {
    // The loaded stamp describes the data now in memory, so that is the one saved with it. It goes
    // first in the file because zon_cache_read checks it before handing over to the body.
    const QString stamp = loaded_stamp[part];
    const bool written = kv_cache_write_file(cache_file_name(kZonCacheParts[part]), [&](TkvCacheWriter& w) {
      w.text(stamp);
      body(w);
    });
    if (written) cache_stamp[part] = stamp;
  };
  // Differing stamps mean that the disk holds another state than memory; equal ones save the
  // writing.
  if (loaded_stamp[kZonCacheCpe] != cache_stamp[kZonCacheCpe])
    write(kZonCacheCpe, [this](TkvCacheWriter& w) {
      // The order of these writes is the file format: cache_read_cpe reads parameters, rooms,
      // openings and scheme in the same sequence, and a change to one needs the same change in the
      // other.
      w.fields(TZonParam::fields(), param);
      w.int32(placement_count());
      for (const TZonRoom& room : placements) w.fields(TZonRoom::fields(), room);
      w.int32(embrasure_count());
      for (const TZonOpening& opening : embrasures) w.fields(TZonOpening::fields(), opening);
      w.flag(scheme_built);
      if (scheme_built) kv_cache_write_scheme(w, draw);
    });
  if (loaded_stamp[kZonCacheRes] != cache_stamp[kZonCacheRes])
    write(kZonCacheRes, [this](TkvCacheWriter& w) {
      w.int32(data_res_count());
      for (const TZonHazard& row : data_res) w.fields(TZonHazard::fields(), row);
      w.int32(event_count());
      for (const TZonEvent& event : events) w.fields(TZonEvent::fields(), event);
    });
  // Series go to disk only if they were asked for and the status is 3 to 6; with 2 or 7 the old
  // file is left alone.
  const bool series_kept = want_data && param.id_last_status > 2 && param.id_last_status < 7;
  if (series_kept && loaded_stamp[kZonCacheData] != cache_stamp[kZonCacheData])
    write(kZonCacheData, [this](TkvCacheWriter& w) {
      // Neither room ids nor a room count are stored, so the series can be matched only by the
      // order of the rooms.
      for (const TZonRoom& room : placements) {
        w.int32(room.data_count());
        for (const TZonSecond& row : room.data) w.fields(TZonSecond::fields(), row);
      }
    });
  if (loaded_stamp[kZonCacheReport] != cache_stamp[kZonCacheReport])
    write(kZonCacheReport, [this](TkvCacheWriter& w) {
      w.int32(report_order_count());
      for (const TZonOrder& order : report_orders) kv_cache_write_order(w, order);
    });
}

bool Raraduru_zon_model_calc::cache_read_cpe() {
  // Everything is read into locals first, so a missing or damaged file leaves the calculation as
  // it was. Starting from a copy of param keeps the values that the field list does not cover.
  TZonParam read_param = param;
  TkvRecordArray<TZonRoom> rooms;
  TkvRecordArray<TZonOpening> openings;
  bool built = false;
  TkvSchemeData canvas;
  bool held = false;
  const TZonCacheRead file = zon_cache_read(
      cache_file_name(TkvCachePart::Cpe),
      [&](const QString& stamp) {
        // When the file, the server and memory agree there is nothing to read, and the call
        // reports success without touching the data.
        held = stamp == server_stamp[kZonCacheCpe] && stamp == loaded_stamp[kZonCacheCpe];
        return stamp == server_stamp[kZonCacheCpe] && !held;
      },
      [&](TkvCacheReader& r) {
        r.fields(TZonParam::fields(), read_param);
        const int32_t room_count = r.count(kv_cache_min_bytes(TZonRoom::fields()));
        rooms.reserve(room_count);
        for (int32_t i = 0; i < room_count; ++i) r.fields(TZonRoom::fields(), rooms[rooms.add(1)]);
        const int32_t opening_count = r.count(kv_cache_min_bytes(TZonOpening::fields()));
        openings.reserve(opening_count);
        for (int32_t i = 0; i < opening_count; ++i) r.fields(TZonOpening::fields(), openings[openings.add(1)]);
        built = r.flag();
        if (built) kv_cache_read_scheme(r, canvas);
      });
  cache_stamp[kZonCacheCpe] = file.stamp;
  // Three empty stamps also count as equal, so the stamp is checked as well; otherwise a missing
  // file would pass as held.
  if (!file.read) return held && !file.stamp.isEmpty();

  clear_placements();
  clear_embrasures();
  param = std::move(read_param);
  // The index is a position in the substance list at hand, so it is looked up again by id; without
  // a list it is -1.
  param.combustible_substance_index = substances ? substances->index_of_id(param.id_combustible_substance) : -1;
  param.fire_placement_number = -1;
  placements = std::move(rooms);
  for (TZonRoom& room : placements) {
    // Numbers come from a running counter and need not equal the array index: with the counter at
    // 3, two rooms get 3 and 4. The fire room's number is found again by id in the same pass.
    room.number = next_placement_number++;
    if (room.id == param.id_fire_placement) param.fire_placement_number = room.number;
  }
  // Built after the rooms have moved into placements, because the positions it returns are used on
  // that array.
  const TkvIdIndex by_id(placements, &TZonRoom::id);
  embrasures = std::move(openings);
  for (TZonOpening& opening : embrasures) {
    const int32_t room1 = by_id.find(opening.id_placement1);
    const int32_t room2 = by_id.find(opening.id_placement2);
    // A room id that is not found gives -1 for that side of the opening.
    opening.placement1_number = room1 < 0 ? -1 : placements[room1].number;
    opening.placement2_number = room2 < 0 ? -1 : placements[room2].number;
  }
  relink();
  report_format_from_xml(param.report_format, param.report_format_record);
  scheme_built = built;
  if (built) {
    // Only the base part of draw is replaced; the fields that the derived record adds keep their
    // values.
    static_cast<TkvSchemeData&>(draw) = std::move(canvas);
  } else {
    draw.scheme_height = -1;
    draw.scheme_width = -1;
  }
  validate();
  // Set last, when the new data is in place, so the stamp does not vouch for a half-replaced
  // state.
  loaded_stamp[kZonCacheCpe] = file.stamp;
  return true;
}

bool Raraduru_zon_model_calc::cache_read_res() {
  // Unlike the inputs, old results go before the file is tried, so a stamp that does not match
  // leaves both lists empty.
  clear_data_res();
  clear_events();
  TkvRecordArray<TZonHazard> rows;
  TkvRecordArray<TZonEvent> read_events;
  const TZonCacheRead file = zon_cache_read(
      cache_file_name(TkvCachePart::Res), [&](const QString& stamp) { return stamp == server_stamp[kZonCacheRes]; },
      [&](TkvCacheReader& r) {
        const int32_t row_count = r.count(kv_cache_min_bytes(TZonHazard::fields()));
        rows.reserve(row_count);
        for (int32_t i = 0; i < row_count; ++i) r.fields(TZonHazard::fields(), rows[rows.add(1)]);
        const int32_t event_count = r.count(kv_cache_min_bytes(TZonEvent::fields()));
        read_events.reserve(event_count);
        for (int32_t i = 0; i < event_count; ++i) r.fields(TZonEvent::fields(), read_events[read_events.add(1)]);
      });
  cache_stamp[kZonCacheRes] = file.stamp;
  if (!file.read) return false;
  data_res = std::move(rows);
  // The derived values are worked out on the member arrays, hence after the move, and hazards come
  // before events as in read_results.
  derive_data_res();
  events = std::move(read_events);
  for (int32_t i = 0; i < event_count(); ++i) derive_event(i);
  loaded_stamp[kZonCacheRes] = file.stamp;
  return true;
}

bool Raraduru_zon_model_calc::cache_read_data() {
  std::vector<std::vector<TZonSecond>> series;
  const TZonCacheRead file = zon_cache_read(
      cache_file_name(TkvCachePart::Data),
      [&](const QString& stamp) { return want_data && stamp == server_stamp[kZonCacheData]; },
      [&](TkvCacheReader& r) {
        const int64_t row_bytes = kv_cache_min_bytes(TZonSecond::fields());
        // One series is expected per room now in memory, so the rooms must be loaded first and in
        // the order they had when the file was written.
        series.resize(static_cast<size_t>(placement_count()));
        for (std::vector<TZonSecond>& rows : series) {
          rows.resize(static_cast<size_t>(r.count(row_bytes)));
          for (TZonSecond& row : rows) r.fields(TZonSecond::fields(), row);
        }
      });
  cache_stamp[kZonCacheData] = file.stamp;
  // Until the file has been read in full, the rooms keep the series they had.
  if (!file.read) return false;
  for (int32_t i = 0; i < placement_count(); ++i) placements[i].data = std::move(series[static_cast<size_t>(i)]);
  loaded_stamp[kZonCacheData] = file.stamp;
  return true;
}

bool Raraduru_zon_model_calc::cache_read_report() {
  TkvRecordArray<TZonOrder> orders;
  const TZonCacheRead file = zon_cache_read(
      cache_file_name(TkvCachePart::Report),
      [&](const QString& stamp) { return stamp == server_stamp[kZonCacheReport]; },
      [&](TkvCacheReader& r) {
        const int32_t n = r.count(kv_cache_order_min_bytes);
        orders.reserve(n);
        for (int32_t i = 0; i < n; ++i) kv_cache_read_order(r, orders[orders.add(1)]);
      });
  cache_stamp[kZonCacheReport] = file.stamp;
  if (!file.read) return false;
  // The format record and the status text are rebuilt from the values just read, before the orders
  // replace the old ones.
  for (TZonOrder& order : orders) {
    report_format_from_xml(order.data, order.format);
    order.status_text = kv_orders::status_text(order.status, order.send_email);
  }
  clear_report_orders();
  report_orders = std::move(orders);
  loaded_stamp[kZonCacheReport] = file.stamp;
  return true;
}
