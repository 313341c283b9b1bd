// The network model's load from sh_computing_evac_time, its results and route order, and
// its save, validation and report orders (what both share in kv_netcalc_impl.h).

#include "models/network/u_rudoded_net_model.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "models/common/kv_modelfields.h"
#include "models/network/kv_netcalc_impl.h"
#include "models/network/kv_netreport.h"
#include "platform/sysutils.h"

namespace {

using TCalc = Raraduru_net_model_calc;
using TPlot = _RARADURU_NET_MODEL_PLOT_;
using TRes = _RARADURU_NET_MODEL_DATA_RES_;
using TRoute = _RARADURU_net_model_RESULT_;
using F = TkvSaveForm;

// Used by save_sql only; the queries below spell the schema out themselves, so a change of schema
// touches both.
const QString kSchema = QStringLiteral("sh_computing_evac_time");

const TkvFieldTable<TCalc>& calc_fields() {
  static const TkvFieldTable<TCalc> table({
      kv_text_field<TCalc>("id_parent", &TCalc::id_parent, -1),
      kv_text_field<TCalc>("name", &TCalc::name, -1),
      kv_text_field<TCalc>("description", &TCalc::description, -1),
      kv_text_field<TCalc>("after_calc_mode", &TCalc::after_calc_mode, -1),
      kv_text_field<TCalc>("report_format", &TCalc::report_format, -1),
      // a NULL group (written for an id outside the catalogue) reads as no group
      kv_int_field<TCalc>("id_mobility_group", &TCalc::id_mobility_group, -1, 0.0),
      kv_real_field<TCalc>("people_projection", &TCalc::people_projection, -1),
      kv_flag_field<TCalc>("has_crowd", &TCalc::has_crowd, -1),
      kv_int_field<TCalc>("calc_time_second", &TCalc::calc_time_second, -1, 0.0),
  });
  return table;
}

// The numbers are not column positions of plots_sql: id_parent has 1 here but comes ninth in that
// query.
const TkvFieldTable<TPlot>& plot_fields() {
  static const TkvFieldTable<TPlot> table({
      kv_text_field<TPlot>("id", &TPlot::id, 0),
      kv_text_field<TPlot>("id_parent", &TPlot::id_parent, 1),
      kv_text_field<TPlot>("type_plot", &TPlot::type_plot, 2),
      kv_text_field<TPlot>("number", &TPlot::number, 3, F::Quoted),
      kv_int_field<TPlot>("people_count", &TPlot::people_count, 4, -1.0),
      kv_real_field<TPlot>("people_projection", &TPlot::people_projection, 5),
      kv_real_field<TPlot>("width", &TPlot::width, 6),
      kv_real_field<TPlot>("length", &TPlot::length, 7),
      kv_text_field<TPlot>("autocad_data", &TPlot::autocad_data, 8, F::None),
  });
  return table;
}

// Read from the same rows as plot_fields: plots_sql returns a segment and its result together, so
// id here is the segment's id and record i belongs to row i.
const TkvFieldTable<TRes>& res_fields() {
  static const TkvFieldTable<TRes> table({
      kv_text_field<TRes>("id", &TRes::id, 0),
      kv_real_field<TRes>("res_transit_time", &TRes::res_transit_time, 1),
      kv_real_field<TRes>("res_lag_time", &TRes::res_lag_time, 2),
      kv_real_field<TRes>("res_intensity", &TRes::res_intensity, 3),
      kv_real_field<TRes>("res_speed", &TRes::res_speed, 4),
      kv_real_field<TRes>("res_flux_density", &TRes::res_flux_density, 5),
      kv_int_field<TRes>("res_people_count", &TRes::res_people_count, 6, 0.0),
      kv_real_field<TRes>("res_people_projection", &TRes::res_people_projection, 7),
      kv_real_field<TRes>("res_exit_time", &TRes::res_exit_time, 8),
      kv_text_field<TRes>("res_id_plot_start", &TRes::res_id_plot_start, 9),
  });
  return table;
}

// exit_max and the two segment indexes are not columns; link_results and order_routes fill them
// in.
const TkvFieldTable<TRoute>& route_fields() {
  static const TkvFieldTable<TRoute> table({
      kv_text_field<TRoute>("id", &TRoute::id, 0),
      kv_real_field<TRoute>("full_evac_time", &TRoute::full_evac_time, 1),
      kv_text_field<TRoute>("path_begin", &TRoute::path_begin, 2),
      kv_text_field<TRoute>("path_end", &TRoute::path_end, 3),
      kv_real_field<TRoute>("lag_time", &TRoute::lag_time, 4),
  });
  return table;
}

// Crowd limit of a segment, minutes.
constexpr double kCrowdMinutes = 6.0;

}  // namespace

Raraduru_net_model_calc::Raraduru_net_model_calc() {
  // The stamps start as "-1" and not empty, because an empty cache stamp is what a damaged file
  // leaves behind.
  for (TFileChanges* s : {&loaded_stamps, &server_stamps, &cache_stamps})
    s->Calc = s->Res = s->Data = s->Report = QStringLiteral("-1");
}

Raraduru_net_model_calc::~Raraduru_net_model_calc() = default;

void Raraduru_net_model_calc::clear_report_orders() {
  reports.clear();
  report_index = -1;
}

QString Raraduru_net_model_calc::calc_sql() const {
  return QStringLiteral("SELECT * FROM sh_computing_evac_time.tbl_calcs_c WHERE id=") + sql_id(id) +
         QStringLiteral(" AND oper_type!=3;");
}

// The sort key is the digits among the first nine characters of the number: "12a-3" gives 123, and
// a number without digits gives 0. Nine digits are at most 999999999, which still fits INTEGER, so
// the cast cannot overflow.
QString Raraduru_net_model_calc::plots_sql() const {
  return QStringLiteral(
             "SELECT id, type_plot, number, autocad_data, people_count,           people_projection, width, length, "
             "id_parent, res_transit_time, res_lag_time, res_intensity,           res_speed, res_flux_density, "
             "res_people_count, res_people_projection, res_exit_time, res_id_plot_start           , "
             "CAST(COALESCE(NULLIF(regexp_replace(substr(number,1,9),'[^0-9]','','g'),''),'0') AS INTEGER) AS sort  "
             "         FROM sh_computing_evac_time.tbl_plots_c WHERE id_calc = ") +
         sql_id(id) + QStringLiteral(" AND oper_type<>3 ORDER BY sort ASC;");
}

// This order is not the final one, order_routes sorts again, but it is the starting order there
// and so affects how routes equal in time and number end up.
QString Raraduru_net_model_calc::routes_sql() const {
  return QStringLiteral(
             "SELECT id,full_evac_time, path_begin, path_end, lag_time FROM sh_computing_evac_time.tbl_sys_result "
             "WHERE id_calc = ") +
         sql_id(id) + QStringLiteral(" ORDER BY path_end ASC, full_evac_time DESC;");
}

QString Raraduru_net_model_calc::orders_sql() const {
  return QStringLiteral("SELECT * FROM sh_systems.tbl_files_report_options_c WHERE id_file=") + sql_id(id) +
         QStringLiteral(" AND oper_type!=3;");
}

bool Raraduru_net_model_calc::open_calc(const QString& calc_id, const QString& folder, bool results,
                                        const TFileChanges& stamps, TkvNetWaitRunner& runner) {
  TkvLegacyLoadLink link(db);
  return open_calc(calc_id, folder, results, stamps, runner, link);
}

bool Raraduru_net_model_calc::open_calc(const QString& calc_id, const QString& folder, bool results,
                                        const TFileChanges& stamps, TkvNetWaitRunner& runner, TkvLoadLink& link) {
  // load takes its arguments from these members, so they must be set before the runner starts.
  requested_id = calc_id;
  folder_id = folder;
  want_results = results;
  server_stamps_given = stamps;
  load_error.clear();
  // Cleared here as well as in load, so a run whose body never starts counts as a failure.
  load_ok = false;
  // the catalogue is the application's: opened here, never from the worker
  kv_net_impl::refresh_mobility(*this);
  // The body holds link by reference and load_ok is read right after, so run may return only when
  // the load has ended.
  runner.run(kv_net_text::load_caption(), [this, &link](TkvNetProgress& progress) { load(link, progress); });
  // load only stores the text of an error; it is shown here, after the run.
  if (!load_ok) show_legacy_error(load_error);
  return load_ok;
}

// Leaves its outcome in load_ok and load_error. load_ok becomes true at three exits: an empty id,
// both parts read from the cache, and the end of a load that used the server. Leaving any other
// way is a failure.
void Raraduru_net_model_calc::load(TkvLoadLink& link, TkvNetProgress& progress) {
  using namespace kv_net_impl;
  load_ok = false;
  load_error.clear();
  progress.set_maximum(100);
  id = requested_id;
  modified = true;
  clear_errors();
  // No id means nothing to fetch: results, routes and orders are emptied and the load succeeds
  // without a connection.
  if (id.isEmpty()) {
    clear_segment_results();
    clear_routes();
    clear_report_orders();
    load_ok = true;
    return;
  }
  try {
    // Both sets of stamps have to be in place before the first cache_matches below.
    server_stamps = server_stamps_given;
    cache_read_stamps();
    // The connection is opened only when this fails, so a calculation unchanged on the server
    // loads without one.
    if (cache_matches(TkvCachePart::Cpe) && cache_matches(TkvCachePart::Report)) {
      if (cache_read_cpe(&progress) && cache_read_report()) {
        sort_segment_results();
        // Needed even after a good read: cache_read_cpe returns early when the stamp is already
        // held, and then the options have not been parsed from the format.
        report_format_from_xml(report_format, report_options);
        load_ok = true;
        return;
      }
      // a damaged file reads as a missing one (its cache stamp is empty now): the server gives it
    }
    QString error;
    if (!link.open(error)) {
      link.close();
      load_error = error;
      return;
    }
    // Asked again because a damaged file has lost its stamp by now. If only REPORT failed above,
    // CPE still matches and its second read ends early on the held stamp.
    bool calc_from_server = !cache_matches(TkvCachePart::Cpe);
    if (!calc_from_server && !cache_read_cpe(&progress)) calc_from_server = true;
    TResultPtr calc = result_ptr(nullptr);
    TResultPtr plots = result_ptr(nullptr);
    TResultPtr route_rows = result_ptr(nullptr);
    if (calc_from_server) {
      calc = exec(*this, link, calc_sql());
      if (!calc) return;
      if (PQntuples(calc.get()) == 0) {
        link.close();
        load_error = kv_net_text::not_found();
        return;
      }
      progress.set_position(5);
      // The status is not among calc_fields, and both the orders query below and read_rows depend
      // on it, so it is read first. With CPE from the cache it comes from the file.
      id_last_status = read_status(calc.get());
      plots = exec(*this, link, plots_sql());
      if (!plots) return;
      progress.set_position(10);
      progress.set_position(15);
      route_rows = exec(*this, link, routes_sql());
      if (!route_rows) return;
    } else {
      report_format_from_xml(report_format, report_options);
    }
    TResultPtr orders = result_ptr(nullptr);
    // Orders are queried only for a finished calculation whose REPORT file is out of date.
    if (!cache_matches(TkvCachePart::Report) && kv_load::finished(id_last_status)) {
      clear_report_orders();
      orders = exec(*this, link, orders_sql());
      if (!orders) return;
    }
    // A libpq result stays valid after its connection is closed, so the rows are converted without
    // holding the connection.
    link.close();

    // read_rows returns false only when the tree cannot be built. The segments are already
    // replaced then, but loaded_stamps.Calc keeps its old value and no cache file is written.
    if (calc_from_server && !read_rows(calc.get(), plots.get(), route_rows.get(), &progress)) {
      load_error = kv_net_text::tree_error();
      return;
    }
    if (orders) parse_report_options(orders.get());
    else cache_read_report();
    progress.set_position(50);
    // Has to come before cache_write: the file keeps the routes in this order with their exit_max,
    // and a load wholly from the cache does not work them out again.
    order_routes();
    progress.set_position(70);
    // sorted before the file is written: a load from the file then finds them in order
    sort_segment_results();
    cache_write();
    progress.set_position(80);
    progress.set_position(95);
    load_ok = true;
  } catch (const std::exception& e) {
    // This can be the second close, since an exception from read_rows comes after the one above;
    // close has to bear the repeat.
    link.close();
    load_error = ExceptionMessage(e);
  }
}

bool Raraduru_net_model_calc::read_rows(const PGresult* calc, const PGresult* plots, const PGresult* route_rows,
                                        TkvNetProgress* progress) {
  // Row 0 is read without a test: load has already turned away an empty result. The segment rows,
  // in contrast, may be none.
  calc_fields().read_row(*this, TkvLoadRow{calc, 0});
  const int n = PQntuples(plots);
  std::vector<std::unique_ptr<TPlot>> list;
  list.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto s = std::make_unique<TPlot>();
    plot_fields().read_row(*s, TkvLoadRow{plots, i});
    s->type_index = kv_net_type_index(s->type_plot);
    list.push_back(std::move(s));
  }
  // results converted before anything is replaced: a bad value leaves the lists as they were
  const bool with_results = kv_net_impl::status_has_results(id_last_status) && n > 0;
  TkvRecordArray<TRes> res;
  TkvRecordArray<TRoute> rts;
  if (with_results) {
    // The result records come from the segment rows themselves, so there are exactly n of them, in
    // the order of list.
    kv_load_rows(plots, res_fields(), res);
    kv_load_rows(route_rows, route_fields(), rts);
  }
  set_segments(std::move(list));
  if (n > 0) {
    rebuild_ordinary_list();
    if (progress) progress->set_position(20);
    if (!build_tree()) return false;
  }
  if (with_results) {
    // Needs the new segments in place, because it looks ids up among them and changes their roles
    // and crowd flags.
    link_results(std::move(res), std::move(rts));
    if (progress) progress->set_position(30);
  } else {
    // results of another version would point at segments that are gone
    clear_segment_results();
    clear_routes();
  }
  report_format_from_xml(report_format, report_options);
  validate();
  loaded_stamps.Calc = server_stamps.Calc;
  return true;
}

void Raraduru_net_model_calc::link_results(TkvRecordArray<_RARADURU_NET_MODEL_DATA_RES_> res,
                                           TkvRecordArray<_RARADURU_net_model_RESULT_> rts) {
  const TkvNetIdMap map = id_map();
  for (int32_t i = 0; i < res.count(); ++i) {
    TRes& r = res[i];
    // Result and segment are paired by position, which holds only while set_segments and
    // build_tree keep the row order and the results are not yet sorted by exit time.
    if (TPlot* s = segment(i)) {
      if (r.res_lag_time > 0) {
        if (s->role == kv_net_role_end) s->role = kv_net_role_end_lag;
        else if (s->role == kv_net_role_ordinary) s->role = kv_net_role_ordinary_lag;
      }
      // The limit itself counts as a crowd: 4.5 + 1.5 = 6.0 minutes sets the flag, 5.9 clears it,
      // whatever it was before.
      s->crowd = r.res_transit_time + r.res_lag_time >= kCrowdMinutes;
    }
    r.segment_index = find_id(map, r.id);
    r.start_index = find_id(map, r.res_id_plot_start);
  }
  for (TRoute& route : rts) {
    // Only a placeholder until order_routes works out the largest time for the route's end.
    route.exit_max = legacy_null_double;
    route.start_index = find_id(map, route.path_begin);
    route.end_index = find_id(map, route.path_end);
  }
  segment_results = std::move(res);
  routes = std::move(rts);
}

// First gives each route the largest time among those sharing its end, then puts the slowest first
// and, at equal times, the smaller start number first.
void Raraduru_net_model_calc::order_routes() {
  // the largest full time of all routes with the same end, whatever their order
  std::unordered_map<QString, double, TkvNetIdHash> maxima;
  maxima.reserve(static_cast<size_t>(routes.count()));
  for (const TRoute& r : routes) {
    // emplace leaves an existing entry alone, so a repeated end comes back with added false and
    // raises the stored time only if its own is greater.
    auto [it, added] = maxima.emplace(r.path_end, r.full_evac_time);
    if (!added && r.full_evac_time > it->second) it->second = r.full_evac_time;
  }
  for (TRoute& r : routes) r.exit_max = maxima[r.path_end];

  // the exchange sort as the model has always ordered its routes, on keys, times and
  // positions computed once; the records move once at the end. Its two steps (exchange on
  // a smaller start number, then on a greater time) leave the pair as it was unless route
  // i comes first by time descending, number ascending (with the first step's outcome
  // kept when the times do not compare): one test, one exchange, the same order
  const int32_t n = routes.count();
  struct TKey {
    int32_t key;
    int32_t place;
    double time;
  };
  std::vector<TKey> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const TPlot* start = segment(routes[i].start_index);
    // A route whose start segment is not found sorts as number 0.
    keys[static_cast<size_t>(i)] = {start ? kv_net_leading_int(start->number) : 0, i, routes[i].full_evac_time};
  }
  // With (number, time) pairs A(3, 5), B(1, 5), C(2, 7) the first pass brings C to the front and
  // the second puts B before A. The exchange is not stable: equal routes A and B followed by a
  // slower C end as C, B, A, where std::stable_sort would give C, A, B.
  for (size_t r = 0; r + 1 < keys.size(); ++r) {
    TKey head = keys[r];
    for (size_t i = r + 1; i < keys.size(); ++i) {
      const TKey& k = keys[i];
      const bool first = k.key < head.key ? !(head.time > k.time) : k.time > head.time;
      if (first) std::swap(head, keys[i]);
    }
    keys[r] = head;
  }
  std::vector<TRoute> sorted;
  sorted.reserve(static_cast<size_t>(n));
  // place is the position before the sort and occurs once per route, so each record is moved out
  // exactly once.
  for (const TKey& k : keys) sorted.push_back(std::move(routes[k.place]));
  routes.items() = std::move(sorted);
}

// Afterwards result i no longer belongs to segment i; the way back is segment_index, which
// link_results or the cache file has set before. Equal exit times keep their order.
void Raraduru_net_model_calc::sort_segment_results() {
  const auto earlier = [](const TRes& a, const TRes& b) { return a.res_exit_time < b.res_exit_time; };
  // a cache file holds them sorted already
  if (std::is_sorted(segment_results.begin(), segment_results.end(), earlier)) return;
  std::stable_sort(segment_results.begin(), segment_results.end(), earlier);
}

bool Raraduru_net_model_calc::validate() { return kv_net_impl::validate(*this); }

QString Raraduru_net_model_calc::save_sql(QString* refusal) {
  // The callback can add text for each segment; this model has none to add and returns an empty
  // string.
  return kv_net_impl::save_text(*this, kSchema, refusal, [](const TPlot&, kv_save_sql::TNumberTexts&) { return QString(); });
}

bool Raraduru_net_model_calc::save() { return kv_net_impl::save(*this); }

void Raraduru_net_model_calc::report_format_default(TReportFormat& format) const { kv_net_report::set_defaults(format); }

QString Raraduru_net_model_calc::report_format_to_xml(const TReportFormat& format) const {
  return kv_net_report::to_xml(format);
}

void Raraduru_net_model_calc::report_format_from_xml(const QString& xml, TReportFormat& format) {
  kv_net_report::from_xml(xml, format, *this);
}

void Raraduru_net_model_calc::parse_report_options(const PGresult* result) { kv_net_impl::parse_orders(*this, result); }

bool Raraduru_net_model_calc::load_report_options() { return kv_net_impl::load_orders(*this); }

// The order is filed under this calculation's id, with its options turned into XML by
// report_format_to_xml.
QString Raraduru_net_model_calc::insert_report_sql(const TOrder& order) const {
  return kv_orders::insert_sql(id, QStringLiteral("TF_CALC_NET"), report_format_to_xml(order.options), id_parent,
                               order.filename, order.send_email);
}

bool Raraduru_net_model_calc::insert_report_options(const TOrder& order) { return kv_net_impl::insert_order(*this, order); }

bool Raraduru_net_model_calc::delete_report_options(int32_t index) { return kv_net_impl::delete_order(*this, index); }
