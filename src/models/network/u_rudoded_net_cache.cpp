// Local cache files of the network model: CPE (parameters, segments, segment results and
// routes) and REPORT (report orders), each headed by the server stamp of what it holds.

#include <QFileInfo>

#include "core/kv_application.h"
#include "models/network/kv_netcache_impl.h"
#include "models/network/u_rudoded_net_model.h"

namespace {

using TNetCacheCalc = Raraduru_net_model_calc;
using TNetCachePlot = _RARADURU_NET_MODEL_PLOT_;
using TNetCacheRes = _RARADURU_NET_MODEL_DATA_RES_;
using TNetCacheRoute = _RARADURU_net_model_RESULT_;

// Both parts of a calculation are filed under this tag, so only the part passed to file_name tells
// its CPE file from its REPORT file.
constexpr char kTagNet[] = "_TF_CALC_OFP_NET_";

// The fewest bytes a record takes in the file (a text at least its count).
constexpr int64_t kNetSegmentMinBytes = 4 * 4 + 4 + 3 * 8 + 1 + 4 + 2 * 4 + 4 * 8;
constexpr int64_t kNetPointBytes = 3 * 8;
// The terms follow the order in write_net_cpe, empty texts counted as 4 bytes each: 4 + 40 + 4 +
// 16 + 4 + 4 + 4 = 76. A field added to the record needs its term here as well.
constexpr int64_t kNetResultMinBytes = 4 + 5 * 8 + 4 + 2 * 8 + 4 + 4 + 4;
constexpr int64_t kNetRouteMinBytes = 4 + 8 + 4 + 4 + 8 + 8 + 4 + 4;

// Role of a segment whose result shows a lag: an end becomes an end with a lag, an
// ordinary segment one with a lag.
void net_lag_role(TNetCachePlot& s) {
  // Roles 3 and 4 match neither test, so a second lagging result for the same segment changes
  // nothing more.
  if (s.role == 2) s.role = 4;
  else if (s.role == 0) s.role = 3;
}

// Writes the body without the stamp. cache_read_cpe_body reads the same fields in the same order,
// so a change here needs the matching change there. A segment's role and type index are not
// written: the reader works them out again.
void write_net_cpe(const TNetCacheCalc& c, TkvCacheWriter& w) {
  w.text(c.id);
  w.text(c.id_parent);
  w.text(c.name);
  w.text(c.description);
  w.text(c.after_calc_mode);
  w.text(c.report_format);
  w.int32(c.id_mobility_group);
  w.real(c.people_projection);
  w.flag(c.has_crowd);
  w.int32(c.id_last_status);
  w.int32(c.count());
  for (int32_t i = 0; i < c.count(); ++i) {
    const TNetCachePlot& s = *c.segment(i);
    w.text(s.id);
    w.text(s.id_parent);
    w.text(s.type_plot);
    w.text(s.number);
    w.int32(s.people_count);
    w.real(s.people_projection);
    w.real(s.width);
    w.real(s.length);
    w.flag(s.crowd);
    w.int32(static_cast<int32_t>(s.geometry.points.size()));
    for (const TkvNetPoint& p : s.geometry.points) {
      w.real(p.x);
      w.real(p.y);
      w.real(p.z);
    }
    w.int32(s.geometry.arrow_edge);
    w.int32(s.geometry.flags);
    // The values carry no count: writer and reader both walk the whole array, which
    // kNetSegmentMinBytes takes as four reals.
    for (double v : s.geometry.values) w.real(v);
  }
  w.int32(c.segment_results.count());
  for (const TNetCacheRes& r : c.segment_results) {
    w.text(r.id);
    w.real(r.res_transit_time);
    w.real(r.res_lag_time);
    w.real(r.res_intensity);
    w.real(r.res_speed);
    w.real(r.res_flux_density);
    w.int32(r.res_people_count);
    w.real(r.res_people_projection);
    w.real(r.res_exit_time);
    w.text(r.res_id_plot_start);
    // Indexes are positions in the segment list written above, so they mean something only
    // together with the segments of the same file.
    w.int32(r.segment_index);
    w.int32(r.start_index);
  }
  w.int32(c.routes.count());
  for (const TNetCacheRoute& r : c.routes) {
    w.text(r.id);
    w.real(r.full_evac_time);
    w.text(r.path_begin);
    w.text(r.path_end);
    w.real(r.lag_time);
    // Stored although order_routes derives it: a load wholly from the cache returns without
    // calling order_routes.
    w.real(r.exit_max);
    w.int32(r.start_index);
    w.int32(r.end_index);
  }
}

}  // namespace

namespace kv_net_cache {

QString file_name(const QString& cache_folder, const char* tag, TkvCachePart part, const QString& id) {
  // the application object is the program's: a load on the worker never creates it
  const TkvApplication* app = KvApplicationIfExists();
  // A folder given by the caller wins over the application's data folder; with neither, the folder
  // is passed on empty.
  const QString folder = !cache_folder.isEmpty() ? cache_folder : app ? app->DataFolder() : QString();
  return kv_cache_file_name(folder, tag, part, id);
}

bool file_exists(const QString& name) { return !name.isEmpty() && QFileInfo::exists(name); }

}  // namespace kv_net_cache

QString Raraduru_net_model_calc::cache_file_name(TkvCachePart part) const {
  return kv_net_cache::file_name(cache_folder, kTagNet, part, id);
}

void Raraduru_net_model_calc::cache_read_stamps() {
  kv_net_cache::read_stamps(*this, {TkvCachePart::Cpe, TkvCachePart::Report});
}

bool Raraduru_net_model_calc::cache_matches(TkvCachePart part) const { return kv_net_cache::matches(*this, part); }

bool Raraduru_net_model_calc::cache_read_cpe(TkvNetProgress* progress) {
  if (progress) progress->set_position(0);
  return kv_net_cache::read_part(*this, TkvCachePart::Cpe, [&](TkvCacheReader& r, const QString& head) {
    // The body stays unread in this case. loaded_stamps.Calc is set as the last step of
    // cache_read_cpe_body and read_rows, so an equal stamp means that version was taken in
    // completely.
    if (head == loaded_stamps.Calc) return true;  // already held
    cache_read_cpe_body(r, head, progress);
    return true;
  });
}

// Works in three stages: parse into locals, build the tree from the new list, then move everything
// into the model. Lag roles are set again from the results once the segments are in place.
void Raraduru_net_model_calc::cache_read_cpe_body(TkvCacheReader& r, const QString& head, TkvNetProgress* progress) {
  using kv_net_cache::checked_index;
  // everything is read into locals first: a file that breaks off changes nothing
  QString texts[6];
  // The order is id, id_parent, name, description, after_calc_mode, report_format; the assignments
  // further down pick the texts by position.
  for (QString& t : texts) t = r.text();
  const int32_t group = r.int32();
  const double projection = r.real();
  const bool crowd = r.flag();
  const int32_t status = r.int32();
  if (progress) progress->set_position(20);
  // n is also the bound for the segment indexes of the results and routes further down.
  const int32_t n = r.count(kNetSegmentMinBytes);
  std::vector<std::unique_ptr<TNetCachePlot>> list;
  list.reserve(static_cast<size_t>(n));
  kv_net_cache::TkvNetReadIds ids;
  ids.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    auto s = std::make_unique<TNetCachePlot>();
    s->id = r.text();
    s->id_parent = r.text();
    s->type_plot = r.text();
    s->number = r.text();
    s->people_count = r.int32();
    s->people_projection = r.real();
    s->width = r.real();
    s->length = r.real();
    s->crowd = r.flag();
    s->geometry.points.resize(static_cast<size_t>(r.count(kNetPointBytes)));
    for (TkvNetPoint& p : s->geometry.points) {
      p.x = r.real();
      p.y = r.real();
      p.z = r.real();
    }
    s->geometry.arrow_edge = r.int32();
    s->geometry.flags = r.int32();
    for (double& v : s->geometry.values) v = r.real();
    // Derived from the type text, as read_rows does for rows from the server.
    s->type_index = kv_net_type_index(s->type_plot);
    // Has to come before the move below, which leaves s null.
    ids.add(*s);
    list.push_back(std::move(s));
  }
  TkvRecordArray<TNetCacheRes> res;
  res.add(r.count(kNetResultMinBytes));
  for (TNetCacheRes& x : res) {
    x.id = r.text();
    x.res_transit_time = r.real();
    x.res_lag_time = r.real();
    x.res_intensity = r.real();
    x.res_speed = r.real();
    x.res_flux_density = r.real();
    x.res_people_count = r.int32();
    x.res_people_projection = r.real();
    x.res_exit_time = r.real();
    x.res_id_plot_start = r.text();
    // The index comes from the file, so it passes through checked_index with the segment count
    // before a segment is looked up by it.
    x.segment_index = checked_index(r.int32(), n);
    x.start_index = checked_index(r.int32(), n);
  }
  TkvRecordArray<TNetCacheRoute> rts;
  rts.add(r.count(kNetRouteMinBytes));
  for (TNetCacheRoute& x : rts) {
    x.id = r.text();
    x.full_evac_time = r.real();
    x.path_begin = r.text();
    x.path_end = r.text();
    x.lag_time = r.real();
    x.exit_max = r.real();
    x.start_index = checked_index(r.int32(), n);
    x.end_index = checked_index(r.int32(), n);
  }
  // The end check and the tree building both stand before the first assignment to the model, so an
  // exception from either leaves it as it was.
  r.expect_end();
  list = kv_net_cache::built_tree(std::move(list), std::move(ids));

  id = texts[0];
  id_parent = texts[1];
  name = texts[2];
  description = texts[3];
  after_calc_mode = texts[4];
  report_format = texts[5];
  id_mobility_group = group;
  people_projection = projection;
  has_crowd = crowd;
  id_last_status = status;
  set_segments(std::move(list));
  if (count() > 0) rebuild_ordinary_list();
  report_format_from_xml(report_format, report_options);
  if (progress) progress->set_position(70);
  segment_results = std::move(res);
  // the stored index names the result's segment; the id is looked up only where it does not
  TkvNetIdMap map;
  for (const TNetCacheRes& x : segment_results) {
    // The negated test also skips a NaN lag, which a plain "<= 0" would let through.
    if (!(x.res_lag_time > 0.0)) continue;
    TNetCachePlot* s = segment(x.segment_index);
    if (!s || QStringView(s->id) != x.id) {
      // The map is built at the first mismatch and reused for later ones; a file whose indexes all
      // fit never pays for it.
      if (map.empty()) map = id_map();
      s = segment(find_id(map, x.id));
    }
    if (s) net_lag_role(*s);
  }
  if (progress) progress->set_position(80);
  routes = std::move(rts);
  if (progress) progress->set_position(90);
  validate();
  // Set last, so the stamp is held only when the data it names is in place.
  loaded_stamps.Calc = head;
}

// Unlike cache_read_cpe there is no test for a stamp already held: the orders are read again on
// each call.
bool Raraduru_net_model_calc::cache_read_report() {
  return kv_net_cache::read_part(*this, TkvCachePart::Report, [&](TkvCacheReader& r, const QString& head) {
    cache_read_report_body(r, head);
    return true;
  });
}

void Raraduru_net_model_calc::cache_read_report_body(TkvCacheReader& r, const QString& head) {
  // The list is replaced only after read_orders has returned, so an exception from it keeps the
  // old orders. The current index pointed into the old list and is reset with it.
  reports = kv_net_cache::read_orders(*this, r);
  report_index = -1;
  loaded_stamps.Report = head;
}

// The parts go to separate files, each with its own stamp, so load can take one from the cache and
// the other from the server.
void Raraduru_net_model_calc::cache_write() {
  kv_net_cache::write_part(*this, TkvCachePart::Cpe, [this](TkvCacheWriter& w) { write_net_cpe(*this, w); });
  kv_net_cache::write_part(*this, TkvCachePart::Report,
                           [this](TkvCacheWriter& w) { kv_net_cache::write_orders(*this, w); });
}

// The stamp comes first and the body after it, the order in which cache_read_cpe gets them: the
// stamp as head, the rest through the reader.
QByteArray Raraduru_net_model_calc::cache_cpe_bytes() const {
  TkvCacheWriter w;
  w.text(loaded_stamps.Calc);
  write_net_cpe(*this, w);
  return w.bytes();
}

QByteArray Raraduru_net_model_calc::cache_report_bytes() const {
  TkvCacheWriter w;
  w.text(loaded_stamps.Report);
  kv_net_cache::write_orders(*this, w);
  return w.bytes();
}
