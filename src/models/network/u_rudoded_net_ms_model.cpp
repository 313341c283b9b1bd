// The multi-stream model's load from sh_computing_evac_time_multistream, its stream results,
// and its save, validation and report orders (what both share in kv_netcalc_impl.h).

#include "models/network/u_rudoded_net_ms_model.h"

#include <algorithm>
#include <exception>

#include "models/common/kv_modelfields.h"
#include "models/network/kv_netcalc_impl.h"
#include "models/network/kv_netreport.h"
#include "platform/sysutils.h"

namespace {

using TMsCalc = Raraduru_net_ms_model_calc;
using TMsPlot = _RARADURU_NET_MS_MODEL_PLOT_;
using TStream = _RARADURU_NET_MS_MODEL_STREAM_;
using TPair = _RARADURU_NET_MS_MODEL_STREAM_PAIR_;
using F = TkvSaveForm;

// Loads a calculation from the local cache files or the server, derives what the stream table
// shows, and builds the save text. open_calc takes the mobility catalogue on the calling thread
// and runs load through the wait runner; load compares stamps to choose a source for each part,
// then fills parameters and segments, stream results, compositions and orders in that order.
// Stream rows are linked to segments by id, so segments must come first. Start times are minutes
// in the database and seconds in memory, and read_rows and save_sql convert in opposite
// directions.
const QString kMsSchema = QStringLiteral("sh_computing_evac_time_multistream");

// Built on the first call and shared afterwards; C++ makes that first initialisation thread-safe.
// id_last_status is not among the fields, so load reads it separately.
const TkvFieldTable<TMsCalc>& ms_calc_fields() {
  static const TkvFieldTable<TMsCalc> table({
      kv_text_field<TMsCalc>("id_parent", &TMsCalc::id_parent, -1),
      kv_text_field<TMsCalc>("name", &TMsCalc::name, -1),
      kv_text_field<TMsCalc>("description", &TMsCalc::description, -1),
      kv_text_field<TMsCalc>("after_calc_mode", &TMsCalc::after_calc_mode, -1),
      kv_text_field<TMsCalc>("report_format", &TMsCalc::report_format, -1),
      // a NULL group (written for an id outside the catalogue) reads as no group
      kv_int_field<TMsCalc>("id_mobility_group", &TMsCalc::id_mobility_group, -1, 0.0),
      kv_real_field<TMsCalc>("people_projection", &TMsCalc::people_projection, -1),
      kv_flag_field<TMsCalc>("has_crowd", &TMsCalc::has_crowd, -1),
      kv_int_field<TMsCalc>("calc_time_second", &TMsCalc::calc_time_second, -1, 0.0),
      kv_text_field<TMsCalc>("result_stream_name", &TMsCalc::result_stream_name, -1),
      kv_text_field<TMsCalc>("result_stream_composition_name", &TMsCalc::result_stream_composition_name, -1),
  });
  return table;
}

// A NULL people_count becomes -1, so it stays distinct from a segment with zero people.
const TkvFieldTable<TMsPlot>& ms_plot_fields() {
  static const TkvFieldTable<TMsPlot> table({
      kv_text_field<TMsPlot>("id", &TMsPlot::id, 0),
      kv_text_field<TMsPlot>("id_parent", &TMsPlot::id_parent, 1),
      kv_text_field<TMsPlot>("type_plot", &TMsPlot::type_plot, 2),
      kv_text_field<TMsPlot>("number", &TMsPlot::number, 3, F::Quoted),
      kv_int_field<TMsPlot>("people_count", &TMsPlot::people_count, 4, -1.0),
      kv_real_field<TMsPlot>("people_projection", &TMsPlot::people_projection, 5),
      kv_real_field<TMsPlot>("width", &TMsPlot::width, 6),
      kv_real_field<TMsPlot>("length", &TMsPlot::length, 7),
      kv_real_field<TMsPlot>("time_start", &TMsPlot::time_start, 8),  // minutes until scaled
      kv_text_field<TMsPlot>("id_res_stream", &TMsPlot::id_res_stream, 9),
  });
  return table;
}

// The column names must match the column list in streams_sql; note that time_transit fills
// transit_time. The members first_row, crowding_time, segment_index and segment_number have no
// column and are computed in read_streams.
const TkvFieldTable<TStream>& stream_fields() {
  static const TkvFieldTable<TStream> table({
      kv_text_field<TStream>("id_plot", &TStream::id_plot, 0),
      kv_real_field<TStream>("time_coming", &TStream::time_coming, 1),
      kv_real_field<TStream>("time_transit", &TStream::transit_time, 2),
      kv_real_field<TStream>("time_lag", &TStream::time_lag, 3),
      kv_real_field<TStream>("flux_density", &TStream::flux_density, 4),
      kv_real_field<TStream>("intensity", &TStream::intensity, 5),
      kv_real_field<TStream>("speed", &TStream::speed, 6),
      kv_int_field<TStream>("people_count", &TStream::people_count, 7, -1.0),
      kv_real_field<TStream>("people_projection", &TStream::people_projection, 8),
      kv_real_field<TStream>("time_exit", &TStream::time_exit, 9),
      kv_text_field<TStream>("name", &TStream::name, 10),
      kv_int_field<TStream>("int_id", &TStream::int_id, 11, -1.0),
  });
  return table;
}

const TkvFieldTable<TPair>& pair_fields() {
  static const TkvFieldTable<TPair> table({
      kv_int_field<TPair>("int_id_stream", &TPair::int_id_stream, 0, -1.0),
      kv_int_field<TPair>("int_id_stream_child", &TPair::int_id_stream_child, 1, -1.0),
  });
  return table;
}

// Compared directly with time_exit minus time_coming, so the stream times must stay in minutes,
// unlike time_start, which is scaled to seconds.
constexpr double kMsCrowdMinutes = 6.0;

}  // namespace

Raraduru_net_ms_model_calc::Raraduru_net_ms_model_calc() {
  // server_stamps_given is not in the list because open_calc fills it before each load.
  for (TFileChanges* s : {&loaded_stamps, &server_stamps, &cache_stamps})
    s->Calc = s->Res = s->Data = s->Report = QStringLiteral("-1");
}

Raraduru_net_ms_model_calc::~Raraduru_net_ms_model_calc() = default;

void Raraduru_net_ms_model_calc::clear_report_orders() {
  reports.clear();
  report_index = -1;
}

// Rows with oper_type 3 are left out, so such a calculation gives no row and load reports it as
// not found.
QString Raraduru_net_ms_model_calc::calc_sql() const {
  return QStringLiteral("SELECT * FROM sh_computing_evac_time_multistream.tbl_calcs_c WHERE id=") + sql_id(id) +
         QStringLiteral(" AND oper_type!=3;");
}

// The sort key takes the first nine characters of the number and drops everything but digits:
// "12a" gives 12, "A-3" gives 3, and a number without digits gives 0 and comes first. Nine digits
// at most keep the cast within INTEGER, whose limit is 2147483647. Segments with equal keys come
// in no fixed order.
QString Raraduru_net_ms_model_calc::plots_sql() const {
  return QStringLiteral(
             "SELECT id, type_plot, number, id_calc, people_count,           people_projection, width, length, "
             "id_parent, time_start, id_res_stream           , "
             "CAST(COALESCE(NULLIF(regexp_replace(substr(number,1,9),'[^0-9]','','g'),''),'0') AS INTEGER) AS sort  "
             "         FROM sh_computing_evac_time_multistream.tbl_plots_c WHERE id_calc = ") +
         sql_id(id) + QStringLiteral(" AND oper_type<>3 ORDER BY sort ASC;");
}

QString Raraduru_net_ms_model_calc::orders_sql() const {
  return QStringLiteral("SELECT * FROM sh_systems.tbl_files_report_options_c WHERE id_file=") + sql_id(id) +
         QStringLiteral(" AND oper_type!=3;");
}

// The function is called with a column definition list, which PostgreSQL requires for a function
// returning plain records. Names here are free to choose but must agree with stream_fields, while
// types and order must agree with what the function returns.
QString Raraduru_net_ms_model_calc::streams_sql() const {
  return QStringLiteral("SELECT r.* FROM             sh_computing_evac_time_multistream.fnw_sys_result_stream_s (") +
         sql_id(id) +
         QStringLiteral(
             ")AS r(id_plot UUID,time_coming DOUBLE PRECISION,time_transit DOUBLE PRECISION,"
             "time_lag DOUBLE PRECISION,flux_density DOUBLE PRECISION,intensity DOUBLE PRECISION,"
             "speed DOUBLE PRECISION,people_count INTEGER,people_projection  DOUBLE PRECISION,"
             "time_exit  DOUBLE PRECISION,name TEXT,int_id INTEGER);");
}

QString Raraduru_net_ms_model_calc::compositions_sql() const {
  return QStringLiteral(
             "SELECT int_id_stream,int_id_stream_child           FROM "
             "sh_computing_evac_time_multistream.fnw_sys_result_stream_composition_s(") +
         sql_id(id) + QStringLiteral(") AS r(int_id_stream INTEGER,int_id_stream_child  INTEGER);");
}

bool Raraduru_net_ms_model_calc::open_calc(const QString& calc_id, const QString& folder, bool results,
                                           const TFileChanges& stamps, TkvNetWaitRunner& runner) {
  // The link lives on this stack frame, which is enough because the other form does not return
  // before the runner does.
  TkvLegacyLoadLink link(db);
  return open_calc(calc_id, folder, results, stamps, runner, link);
}

// The request is stored in members first, since load takes no arguments for it and reads them on
// the worker.
bool Raraduru_net_ms_model_calc::open_calc(const QString& calc_id, const QString& folder, bool results,
                                           const TFileChanges& stamps, TkvNetWaitRunner& runner, TkvLoadLink& link) {
  requested_id = calc_id;
  folder_id = folder;
  want_results = results;
  server_stamps_given = stamps;
  load_error.clear();
  load_ok = false;
  kv_net_impl::refresh_mobility(*this);  // main thread: the worker never opens the catalogue
  // The job holds link by reference and writes load_ok and load_error, so the runner must not
  // return before the job has ended.
  runner.run(kv_net_text::load_caption(), [this, &link](TkvNetProgress& progress) { load(link, progress); });
  if (!load_ok) show_legacy_error(load_error);
  return load_ok;
}

// Each early return leaves load_ok false, except for an empty id and a load served wholly from the
// cache. Exceptions end in the handler at the bottom, which closes the link and keeps the text for
// open_calc to show.
void Raraduru_net_ms_model_calc::load(TkvLoadLink& link, TkvNetProgress& progress) {
  using namespace kv_net_impl;
  load_ok = false;
  load_error.clear();
  progress.set_maximum(100);
  // Set before anything else is read, because the cache file names and all the queries are built
  // from id.
  id = requested_id;
  modified = true;
  clear_errors();
  // With no id there is nothing to fetch: results and orders are emptied and the load succeeds,
  // while the parameters and segments stay as they are.
  if (id.isEmpty()) {
    clear_segment_results();
    clear_stream_compositions();
    clear_report_orders();
    load_ok = true;
    return;
  }
  try {
    server_stamps = server_stamps_given;
    // Must run before the first cache_matches call, which compares the stamps read here with
    // server_stamps.
    cache_read_stamps();
    if (cache_matches(TkvCachePart::Cpe) && (!want_results || cache_matches(TkvCachePart::Res)) &&
        cache_matches(TkvCachePart::Report)) {
      // The path without a connection. A part is read only if the object does not already hold it:
      // when loaded, cached and server stamps agree, the data in memory is kept. Parameters come
      // before results because stream rows look up their segment by position.
      bool taken = true;
      if (loaded_stamps.Calc != cache_stamps.Calc || loaded_stamps.Calc != server_stamps.Calc)
        taken = cache_read_cpe(&progress);
      if (taken && want_results &&
          (loaded_stamps.Data != cache_stamps.Data || loaded_stamps.Data != server_stamps.Data))
        taken = cache_read_res();
      if (taken) {
        // Repeated here because cache_read_cpe may have been skipped or may have returned early,
        // and then report_options would not follow report_format.
        report_format_from_xml(report_format, report_options);
        taken = cache_read_report();
      }
      if (taken) {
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
    // From here each part picks its own source, so a current parameter file can be combined with
    // results from the server. A file that fails to read switches the parameters to the server
    // too.
    bool calc_from_server = !cache_matches(TkvCachePart::Cpe);
    if (!calc_from_server && !cache_read_cpe(&progress)) calc_from_server = true;
    TResultPtr calc = result_ptr(nullptr);
    TResultPtr plots = result_ptr(nullptr);
    if (calc_from_server) {
      // A null result ends the load with load_ok still false. Both queries run before read_rows,
      // so a failing one leaves the old segments in place.
      calc = exec(*this, link, calc_sql());
      if (!calc) return;
      if (PQntuples(calc.get()) == 0) {
        link.close();
        load_error = kv_net_text::not_found();
        return;
      }
      progress.set_position(5);
      // Needed this early because the steps below use the status to decide whether to ask for
      // orders and results.
      id_last_status = read_status(calc.get());
      plots = exec(*this, link, plots_sql());
      if (!plots) return;
      progress.set_position(10);
    }
    TResultPtr orders = result_ptr(nullptr);
    // Orders are asked for only when the cached ones are out of date and the status counts as
    // finished. The rows are kept until the parameters are in place and are parsed near the end.
    if (!cache_matches(TkvCachePart::Report) && kv_load::finished(id_last_status)) {
      clear_report_orders();
      orders = exec(*this, link, orders_sql());
      if (!orders) return;
    }
    // The segments are already replaced when this returns false, so after a tree error the object
    // holds the new, unlinked list.
    if (calc_from_server && !read_rows(calc.get(), plots.get())) {
      link.close();
      load_error = kv_net_text::tree_error();
      return;
    }
    progress.set_position(15);
    // the stream rows name segments: the results file is read once the segments are in place
    if (want_results && cache_matches(TkvCachePart::Res) && loaded_stamps.Data != server_stamps.Data)
      cache_read_res();
    progress.set_position(20);
    if (want_results && status_has_results(id_last_status) && !cache_matches(TkvCachePart::Res)) {
      TResultPtr streams = exec(*this, link, streams_sql());
      if (!streams) return;
      progress.set_position(30);
      // Looks up segment ids in the current list, so it cannot move above read_rows.
      read_streams(streams.get());
      progress.set_position(40);
      progress.set_position(45);
      TResultPtr pairs = exec(*this, link, compositions_sql());
      if (!pairs) return;
      progress.set_position(50);
      read_compositions(pairs.get());
      // Set only after both streams and compositions have arrived; if the second query fails, the
      // old stamp remains and the results are not taken for current.
      loaded_stamps.Data = server_stamps.Data;
    } else if (!status_has_results(id_last_status)) {
      // a queued or running calculation has none: older ones would name other segments
      clear_segment_results();
      clear_stream_compositions();
    }
    progress.set_position(60);
    // Nothing below needs the server, so the connection is not held during validation and file
    // writing.
    link.close();
    report_format_from_xml(report_format, report_options);
    validate();
    loaded_stamps.Calc = server_stamps.Calc;
    // orders is null when the cached orders are current or the status is not a finished one; then
    // the orders file is tried and its outcome does not affect the load.
    if (orders) parse_report_options(orders.get());
    else cache_read_report();
    progress.set_position(80);
    // Comes after the loaded stamps are set, because they head the files.
    cache_write();
    progress.set_position(90);
    // The last step, so an exception in any step above counts as a failed load.
    load_ok = true;
  } catch (const std::exception& e) {
    link.close();
    load_error = ExceptionMessage(e);
  }
}

// Reads row 0 of calc without checking that it exists; load has already turned an empty answer
// into an error.
bool Raraduru_net_ms_model_calc::read_rows(const PGresult* calc, const PGresult* plots) {
  ms_calc_fields().read_row(*this, TkvLoadRow{calc, 0});
  const int n = PQntuples(plots);
  std::vector<std::unique_ptr<TMsPlot>> list;
  list.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto s = std::make_unique<TMsPlot>();
    ms_plot_fields().read_row(*s, TkvLoadRow{plots, i});
    // Minutes to seconds: 1.5 becomes 90. The marker for a NULL time is multiplied as well, and
    // save_sql recognises it in that form.
    s->time_start *= 60.0;
    s->type_index = kv_net_type_index(s->type_plot);
    list.push_back(std::move(s));
  }
  set_segments(std::move(list));
  // A calculation without segments is valid, so it must not reach the tree building and be
  // reported as a tree error.
  if (n == 0) return true;
  rebuild_ordinary_list();
  return build_tree();
}

void Raraduru_net_ms_model_calc::read_streams(const PGresult* rows) {
  TkvRecordArray<TStream> streams;
  kv_load_rows(rows, stream_fields(), streams);
  // Built once for all rows, from the segment list as it stands now.
  const TkvNetIdMap map = id_map();
  QString previous;
  for (TStream& s : streams) {
    // Marks the first of consecutive rows with the same segment: ids A, A, B give true, false,
    // true. It relies on the server's row order, so it is worked out before sorting, and the flag
    // then travels with its row.
    s.first_row = s.id_plot != previous;
    previous = s.id_plot;
    // a missing time is no crowd: the marker would make the difference huge
    s.crowding_time = s.time_exit == legacy_null_double || s.time_coming == legacy_null_double
                          ? legacy_null_double
                          : s.time_exit - s.time_coming;
    // A row whose id matches no segment is kept, with an empty segment number.
    s.segment_index = find_id(map, s.id_plot);
    const TMsPlot* plot = segment(s.segment_index);
    s.segment_number = plot ? plot->number : QString();
  }
  stream_results = std::move(streams);
  sort_stream_results();
}

void Raraduru_net_ms_model_calc::read_compositions(const PGresult* rows) {
  kv_load_rows(rows, pair_fields(), compositions);
}

// Crowded streams come first, then the rest, each group by the leading integer of the segment
// number. A stream with crowding_time 6.0 on segment 12 goes before one with 5.9 on segment 3, as
// the limit itself counts as crowded. The sort is stable, so streams with equal keys keep the
// server's order, though streams of one segment can fall into different groups.
void Raraduru_net_ms_model_calc::sort_stream_results() {
  struct TKey {
    int group;
    int32_t number;
  };
  const auto key = [](const TStream& s) {
    return TKey{s.crowding_time >= kMsCrowdMinutes ? 0 : 1, kv_net_leading_int(s.segment_number)};
  };
  std::stable_sort(stream_results.begin(), stream_results.end(), [&key](const TStream& a, const TStream& b) {
    const TKey ka = key(a);
    const TKey kb = key(b);
    return ka.group != kb.group ? ka.group < kb.group : ka.number < kb.number;
  });
}

bool Raraduru_net_ms_model_calc::validate() { return kv_net_impl::validate(*this); }

QString Raraduru_net_ms_model_calc::save_sql(QString* refusal) {
  // The shared text covers the common columns, and this callback adds the start time for each
  // segment, turning 90 seconds back into 1.5. The NULL marker is tested both scaled, as read_rows
  // leaves it, and unscaled, as a value that never went through the scaling.
  return kv_net_impl::save_text(*this, kMsSchema, refusal, [](const TMsPlot& g, kv_save_sql::TNumberTexts& numbers) {
    // a NULL start time stays NULL: the marker was scaled when read
    const double minutes = g.time_start <= legacy_null_double * 60.0 || g.time_start == legacy_null_double
                               ? legacy_null_double
                               : g.time_start / 60.0;
    // The leading comma joins the value to the segment's values already written.
    return QLatin1Char(',') + numbers.text(minutes);
  });
}

bool Raraduru_net_ms_model_calc::save() { return kv_net_impl::save(*this); }

void Raraduru_net_ms_model_calc::report_format_default(TReportFormat& format) const { kv_net_report::set_defaults(format); }

QString Raraduru_net_ms_model_calc::report_format_to_xml(const TReportFormat& format) const {
  return kv_net_report::to_xml(format);
}

// Const, so only the format passed in changes; load passes report_options to update the
// calculation's own settings.
void Raraduru_net_ms_model_calc::report_format_from_xml(const QString& xml, TReportFormat& format) const {
  kv_net_report::from_xml(xml, format);
}

void Raraduru_net_ms_model_calc::parse_report_options(const PGresult* result) { kv_net_impl::parse_orders(*this, result); }

bool Raraduru_net_ms_model_calc::load_report_options() { return kv_net_impl::load_orders(*this); }

// The order's options are stored as XML text, the same form as report_format, and the order is
// tied to this calculation through id, by which orders_sql finds it again.
QString Raraduru_net_ms_model_calc::insert_report_sql(const TOrder& order) const {
  return kv_orders::insert_sql(id, QStringLiteral("TF_CALC_NET_MS"), report_format_to_xml(order.options), id_parent,
                               order.filename, order.send_email);
}

bool Raraduru_net_ms_model_calc::insert_report_options(const TOrder& order) {
  return kv_net_impl::insert_order(*this, order);
}

bool Raraduru_net_ms_model_calc::delete_report_options(int32_t index) { return kv_net_impl::delete_order(*this, index); }
