#pragma once
// Network evacuation model: one calculation with its segment tree, the server's results
// per segment and per route, the validation messages and the report orders; the load from
// sh_computing_evac_time on a wait runner's worker, the save, validation and report orders.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/kv_dbfiletable.h"
#include "models/common/kv_modelcache.h"
#include "models/common/kv_modelrecords.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/kv_netcalc.h"
#include "models/network/kv_nettree.h"

class Tj_pg_db;
class TkvLoadLink;
struct pg_result;

struct _RARADURU_NET_MODEL_PLOT_ {
  QString id;
  QString id_parent;
  QString type_plot;
  QString number;
  int32_t people_count = -1;
  double people_projection = legacy_null_double;
  double width = legacy_null_double;
  double length = legacy_null_double;
  QString autocad_data;
  TkvNetGeometry geometry;
  bool selected_for_report = false;
  int32_t type_index = -1;
  int32_t role = 0;
  double exit_opening_width = 0.0;
  TkvNetRect rect;
  _RARADURU_NET_MODEL_PLOT_* parent = nullptr;
  int32_t child_slots[4] = {-1, -1, -1, -1};
  std::vector<_RARADURU_NET_MODEL_PLOT_*> children;
  bool crowd = false;
};

struct _RARADURU_NET_MODEL_DATA_RES_ {
  QString id;
  double res_transit_time = legacy_null_double;
  double res_lag_time = legacy_null_double;
  double res_intensity = legacy_null_double;
  double res_speed = legacy_null_double;
  double res_flux_density = legacy_null_double;
  int32_t res_people_count = 0;
  double res_people_projection = legacy_null_double;
  double res_exit_time = legacy_null_double;
  QString res_id_plot_start;
  int32_t segment_index = -1;
  int32_t start_index = -1;
};

struct _RARADURU_net_model_RESULT_ {
  QString id;
  double full_evac_time = legacy_null_double;
  QString path_begin;
  QString path_end;
  double lag_time = legacy_null_double;
  double exit_max = legacy_null_double;  // largest full_evac_time of the routes to path_end
  int32_t start_index = -1;
  int32_t end_index = -1;
};

struct _RARADURU_NET_MODEL_ERROR_ {
  QString text;
};

struct _RARADURU_net_model_REPORT_FORMAT_ {
  QString sectionNumber = QStringLiteral("2.1");
  int32_t subSectionNumber = 1;
  QString mark;
  QString fileFormat = QStringLiteral("DOCX");
  int32_t tabNumber = 1;
  bool timeInMinutes = false;
  QString lastPlotType = QStringLiteral("ALL");
  QString lastPlotProvider;  // "(" + segment id + ")," per chosen segment
  bool printBlankPages = true;
  bool showMethodicSection = true;
  bool isPrintSchema = false;
  bool isPrintSertificate = false;
  int32_t provider_count = 0;  // entries of lastPlotProvider the writer emits
};

struct _RARADURU_NET_MODEL_FILES_REPORT_OPTIONS {
  QString id;
  QString data;
  QString status;
  QString filename;
  QString filepath;
  bool send_email = false;
  int32_t size = -1;
  int32_t generation_time = -1;
  QString oper_date;
  QString status_text;
  _RARADURU_net_model_REPORT_FORMAT_ options;
};

class Raraduru_net_model_calc : public TkvNetTree<_RARADURU_NET_MODEL_PLOT_> {
public:
  using TPlot = _RARADURU_NET_MODEL_PLOT_;
  using TReportFormat = _RARADURU_net_model_REPORT_FORMAT_;
  using TOrder = _RARADURU_NET_MODEL_FILES_REPORT_OPTIONS;

  Raraduru_net_model_calc();
  ~Raraduru_net_model_calc();

  TFileChanges server_stamps_given;  // as open_calc received them
  QString requested_id;
  QString folder_id;  // stored, not read
  bool want_results = true;
  QString load_error;
  bool load_ok = false;

  QString id;
  QString id_parent;
  QString name;
  QString description;
  QString after_calc_mode;
  QString report_format;
  int32_t id_mobility_group = 1;
  double people_projection = legacy_null_double;
  bool has_crowd = false;
  int32_t calc_time_second = 0;
  int32_t id_last_status = -1;
  TReportFormat report_options;
  // segments and the ordinary list: TkvNetTree
  TkvRecordArray<_RARADURU_NET_MODEL_DATA_RES_> segment_results;
  TkvRecordArray<_RARADURU_net_model_RESULT_> routes;
  TkvRecordArray<_RARADURU_NET_MODEL_ERROR_> errors;
  TkvRecordArray<TOrder> reports;
  int32_t report_index = -1;
  TFileChanges loaded_stamps;
  TFileChanges server_stamps;
  TFileChanges cache_stamps;
  Tj_pg_db* db = nullptr;  // not owned
  bool modified = false;
  int32_t scheme_width = 0;
  int32_t scheme_height = 0;
  int32_t scheme_root_right = 0;
  int32_t scheme_last_row = 0;
  int32_t scheme_depth = 0;
  const double default_people_projection = 0.125;

  // The catalogue validation and save read, taken on the calling (main) thread before a
  // load and at each save; empty: GetMobilityGroups(true).
  std::function<TkvNetMobility()> mobility_source;
  TkvNetMobility mobility;

  void clear_segment_results() { segment_results.clear(); }
  void clear_routes() { routes.clear(); }
  void clear_errors() { errors.clear(); }
  void clear_report_orders();
  int32_t add_error_slots(int32_t n) { return errors.add(n); }

  // Loads through the runner (caption "Идёт загрузка данных расчёта, подождите ..."); the
  // failure's text is shown after the runner has returned. The second form takes the
  // connection to use (tests, spies).
  bool open_calc(const QString& calc_id, const QString& folder, bool results, const TFileChanges& stamps,
                 TkvNetWaitRunner& runner);
  bool open_calc(const QString& calc_id, const QString& folder, bool results, const TFileChanges& stamps,
                 TkvNetWaitRunner& runner, TkvLoadLink& link);
  // The load body (the worker's job): sets load_ok and load_error.
  void load(TkvLoadLink& link, TkvNetProgress& progress);
  QString calc_sql() const;
  QString plots_sql() const;
  QString routes_sql() const;
  QString orders_sql() const;
  // Server rows into the object (load steps 9 to 12); raises on a value that does not
  // convert; false when the tree does not build.
  bool read_rows(const pg_result* calc, const pg_result* plots, const pg_result* route_rows,
                 TkvNetProgress* progress = nullptr);
  // Segment results (row i is segment i) and routes linked to the segments by id (the first
  // segment holding an id wins); lag roles and crowd flags set.
  void link_results(TkvRecordArray<_RARADURU_NET_MODEL_DATA_RES_> res, TkvRecordArray<_RARADURU_net_model_RESULT_> rts);

  // Exit maxima over all routes with the same end, then the order of the routes.
  void order_routes();
  void sort_segment_results();

  bool validate();
  // The save text; empty with the reason in `refusal` when the tree cannot be written.
  QString save_sql(QString* refusal = nullptr);
  bool save();

  void report_format_default(TReportFormat& format) const;
  QString report_format_to_xml(const TReportFormat& format) const;
  // Also marks the chosen segments selected for the report.
  void report_format_from_xml(const QString& xml, TReportFormat& format);
  void parse_report_options(const pg_result* result);
  bool load_report_options();
  QString insert_report_sql(const TOrder& order) const;
  bool insert_report_options(const TOrder& order);
  bool delete_report_options(int32_t index);

  // Local cache files under the program's Data folder (or cache_folder when set), one per
  // kind of data, headed by the stamp of the data they hold. A missing or damaged file reads as
  // missing: its data comes from the server. Each reader sets its cache stamp to the head
  // it read; true when the object now holds the file's data.
  QString cache_folder;
  bool cache_found[4] = {false, false, false, false};  // by TkvCachePart, at cache_read_stamps
  QString cache_file_name(TkvCachePart part) const;
  void cache_read_stamps();
  // The cache stamp equals the server's and the file was there (an empty stamp of a missing
  // file matches nothing).
  bool cache_matches(TkvCachePart part) const;
  bool cache_read_cpe(TkvNetProgress* progress = nullptr);
  bool cache_read_report();
  void cache_write();
  // A file's body after its head: raises on damage (the object then unchanged), commits
  // the whole file once everything has read.
  void cache_read_cpe_body(TkvCacheReader& r, const QString& head, TkvNetProgress* progress = nullptr);
  void cache_read_report_body(TkvCacheReader& r, const QString& head);
  QByteArray cache_cpe_bytes() const;
  QByteArray cache_report_bytes() const;

  // Start and export; each opens a connection of db and shows its failure in one box.
  QString start_sql() const;
  bool start_calc();
  // Empty for a mode the model has no target for.
  QString export_sql(int32_t mode) const;
  // The new calculation's id; empty when nothing was created ("export" is a keyword).
  QString export_calc(int32_t mode);

  // Used by the load: fills segments from rows (for tests and the cache reader too).
  void set_segments(std::vector<std::unique_ptr<TPlot>> segments) { replace_segments(std::move(segments)); }
};
