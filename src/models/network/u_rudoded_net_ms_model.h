#pragma once
// Multi-stream network evacuation model: the twin of the network model whose segments carry
// a start time and a result stream, and whose results are rows per people stream and
// segment plus the composition of the streams (schema sh_computing_evac_time_multistream).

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

struct _RARADURU_NET_MS_MODEL_PLOT_ {
  QString id;
  QString id_parent;
  QString type_plot;
  QString number;
  int32_t people_count = -1;
  double people_projection = legacy_null_double;
  double width = legacy_null_double;
  double length = legacy_null_double;
  double time_start = legacy_null_double;  // seconds; the server holds minutes
  QString id_res_stream;
  int32_t type_index = -1;
  int32_t role = 0;
  double exit_opening_width = 0.0;
  TkvNetRect rect;
  _RARADURU_NET_MS_MODEL_PLOT_* parent = nullptr;
  int32_t child_slots[4] = {-1, -1, -1, -1};
  std::vector<_RARADURU_NET_MS_MODEL_PLOT_*> children;
  bool crowd = false;
};

struct _RARADURU_NET_MS_MODEL_STREAM_ {
  QString id_plot;
  double time_coming = legacy_null_double;
  double transit_time = legacy_null_double;
  double time_lag = legacy_null_double;
  double flux_density = legacy_null_double;
  double intensity = legacy_null_double;
  double speed = legacy_null_double;
  int32_t people_count = -1;
  double people_projection = legacy_null_double;
  double time_exit = legacy_null_double;
  QString name;
  int32_t int_id = -1;
  bool first_row = false;  // the rows of another segment begin here
  double crowding_time = legacy_null_double;  // time_exit - time_coming; NULL when either is
  QString segment_number;
  int32_t segment_index = -1;
};

struct _RARADURU_NET_MS_MODEL_STREAM_PAIR_ {
  int32_t int_id_stream = -1;
  int32_t int_id_stream_child = -1;
};

struct _RARADURU_NET_MS_MODEL_ERROR_ {
  QString text;
};

struct _RARADURU_NET_MS_MODEL_REPORT_FORMAT_ {
  QString sectionNumber = QStringLiteral("2.1");
  int32_t subSectionNumber = 1;
  QString mark;
  QString fileFormat = QStringLiteral("DOCX");
  int32_t tabNumber = 1;
  bool timeInMinutes = false;
  bool printBlankPages = true;
  bool showMethodicSection = true;
  bool isPrintSchema = false;
  bool isPrintStreamsTable = true;
  QString lastPlotType = QStringLiteral("ALL");
};

struct _RARADURU_NET_MS_MODEL_FILES_REPORT_OPTIONS {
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
  _RARADURU_NET_MS_MODEL_REPORT_FORMAT_ options;
};

class Raraduru_net_ms_model_calc : public TkvNetTree<_RARADURU_NET_MS_MODEL_PLOT_> {
public:
  using TPlot = _RARADURU_NET_MS_MODEL_PLOT_;
  using TReportFormat = _RARADURU_NET_MS_MODEL_REPORT_FORMAT_;
  using TOrder = _RARADURU_NET_MS_MODEL_FILES_REPORT_OPTIONS;

  Raraduru_net_ms_model_calc();
  ~Raraduru_net_ms_model_calc();

  TFileChanges server_stamps_given;
  QString requested_id;
  QString folder_id;
  bool want_results = false;
  QString load_error;
  bool load_ok = false;

  QString id;
  QString id_parent;
  QString name;
  QString description;
  QString after_calc_mode;
  QString report_format;
  int32_t id_mobility_group = 0;
  double people_projection = legacy_null_double;
  bool has_crowd = false;
  int32_t calc_time_second = 0;
  int32_t id_last_status = -1;
  QString result_stream_name;
  QString result_stream_composition_name;
  TReportFormat report_options;
  TkvRecordArray<_RARADURU_NET_MS_MODEL_STREAM_> stream_results;
  TkvRecordArray<_RARADURU_NET_MS_MODEL_STREAM_PAIR_> compositions;
  TkvRecordArray<_RARADURU_NET_MS_MODEL_ERROR_> errors;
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

  std::function<TkvNetMobility()> mobility_source;
  TkvNetMobility mobility;

  void clear_segment_results() { stream_results.clear(); }
  void clear_stream_compositions() { compositions.clear(); }
  void clear_errors() { errors.clear(); }
  void clear_report_orders();
  int32_t add_error_slots(int32_t n) { return errors.add(n); }

  bool open_calc(const QString& calc_id, const QString& folder, bool results, const TFileChanges& stamps,
                 TkvNetWaitRunner& runner);
  bool open_calc(const QString& calc_id, const QString& folder, bool results, const TFileChanges& stamps,
                 TkvNetWaitRunner& runner, TkvLoadLink& link);
  void load(TkvLoadLink& link, TkvNetProgress& progress);
  QString calc_sql() const;
  QString plots_sql() const;
  QString orders_sql() const;
  QString streams_sql() const;
  QString compositions_sql() const;
  // The calculation row and the segments; false when the tree does not build.
  bool read_rows(const pg_result* calc, const pg_result* plots);
  // Stream rows: crowding time, first-row flag, segment index and number; then the order.
  void read_streams(const pg_result* rows);
  void read_compositions(const pg_result* rows);

  // Crowds of 6 minutes or more first, each group by the segment number's leading integer.
  void sort_stream_results();

  bool validate();
  QString save_sql(QString* refusal = nullptr);
  bool save();

  void report_format_default(TReportFormat& format) const;
  QString report_format_to_xml(const TReportFormat& format) const;
  void report_format_from_xml(const QString& xml, TReportFormat& format) const;
  void parse_report_options(const pg_result* result);
  bool load_report_options();
  QString insert_report_sql(const TOrder& order) const;
  bool insert_report_options(const TOrder& order);
  bool delete_report_options(int32_t index);

  void set_segments(std::vector<std::unique_ptr<TPlot>> segments) { replace_segments(std::move(segments)); }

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
  bool cache_read_res();
  void cache_read_res_body(TkvCacheReader& r, const QString& head);
  QByteArray cache_res_bytes() const;

  // Start and export; each opens a connection of db and shows its failure in one box.
  QString start_sql() const;
  bool start_calc();
  // Empty for a mode the model has no target for.
  QString export_sql(int32_t mode) const;
  // The new calculation's id; empty when nothing was created ("export" is a keyword).
  QString export_calc(int32_t mode);
};
