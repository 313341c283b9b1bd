#pragma once
// Integral fire model: one calculation's parameters, rooms ("placements"), openings
// ("embrasures"), validation messages, results and report orders, with the operations on
// its arrays, the relinking of rooms and openings, and the input validation. Records
// refer to each other by index (kept current by update_links) or by id.

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

#include "db/kv_dbfiletable.h"
#include "models/common/kv_modelfields.h"
#include "models/common/kv_scheme.h"
#include "models/common/kv_modelrecords.h"
#include "models/legacy/u_j_functions.h"

class QPainter;
enum class TkvCachePart : uint8_t;
class Tj_pg_db;
class Raraduru_combustible_substances;
struct pg_result;

// Report options (filled from and written to XML by the report part).
struct _RARADURU_INT_MODEL_REPORT_FORMAT_ {
  bool includeCombustibleData = false;
  bool showSertificate = false;
  bool showSchema = false;
  QString sectionNumber;
  QString sectionTitle;
  QString fileFormat;
  int32_t tableStep = 0;
  bool methodicSection = false;
  bool isMethodicGost = false;
  int32_t startSecond = 0;
  int32_t endSecond = 0;
  bool useStartSecond = false;
  bool useEndSecond = false;
  bool showCoChart = false;
  bool showCo2Chart = false;
  bool showO2Chart = false;
  bool showHClChart = false;
  bool showTemperatureChart = false;
  bool showDmChart = false;
  int32_t roomCountOnChart = 0;
  bool table_shown = false;
  bool table_all = false;
  QString idsPlacementsTable;
  bool chart_shown = false;
  bool chart_all = false;
  QString idsPlacementsChart;
  bool table_auto = false;
};

struct _RARADURU_INT_MODEL_CALC_PARAMETR_ {
  QString id;
  QString id_parent;
  QString name;
  QString description;
  QString id_fire_placement;
  QString id_combustible_substance;
  QString after_calc_mode;
  QString report_format;
  double geom_comb_subst_w = legacy_null_double;
  double geom_comb_subst_l = legacy_null_double;
  double geom_comb_subst_radius = legacy_null_double;
  double spill_square = legacy_null_double;
  double mass_combust_subst_m2 = legacy_null_double;
  double begin_temperature = legacy_null_double;
  double specific_heat_isobaric = legacy_null_double;
  double heat_loss_coeff = legacy_null_double;
  double completeness_combustion_coeff = legacy_null_double;
  double min_oxygen_concentration = legacy_null_double;
  bool is_linear_speed_crop2_10min = false;
  double count_step = legacy_null_double;
  int32_t max_calc_time_second = -1;
  double pressure_at_zero = legacy_null_double;
  double atmospheric_temperature = legacy_null_double;
  double forced_ventilation_time = legacy_null_double;
  double extraction_ventilation_time = legacy_null_double;
  double critical_temperature = legacy_null_double;
  double critical_o2 = legacy_null_double;
  double critical_co2 = legacy_null_double;
  double critical_hcl = legacy_null_double;
  double critical_co = legacy_null_double;
  double reflection_coeff = legacy_null_double;
  double visibility_threshold = legacy_null_double;
  double max_smoke_visibility_distance = legacy_null_double;
  double adiabat_value = legacy_null_double;
  double extraction_vent_delay = legacy_null_double;
  double forced_vent_delay = legacy_null_double;
  bool fire_extinguishing_device = false;
  double q = legacy_null_double;
  double lin_speed = legacy_null_double;
  double psi_ud = legacy_null_double;
  double dm = legacy_null_double;
  double l_o2 = legacy_null_double;
  double l_co = legacy_null_double;
  double l_co2 = legacy_null_double;
  double l_hcl = legacy_null_double;
  int32_t id_last_status = -1;
  int32_t fire_time_second = 0;
  int32_t calc_time_second = 0;
  QString name_combustible_substance;
  int32_t fire_placement_number = -1;
  int32_t combustible_substance_number = -1;
  int32_t supply_vent_count = 0;
  int32_t exhaust_vent_count = 0;
  int32_t heat_detector_count = 0;
  int32_t smoke_detector_count = 0;
  _RARADURU_INT_MODEL_REPORT_FORMAT_ report_options;
};

// One time-series step of one room.
struct _RARADURU_INT_MODEL_DATA_ {
  int32_t fire_time_second = 0;
  double temperature = legacy_null_double;  // °C (the column is in kelvin)
  double o2 = legacy_null_double;
  double co2 = legacy_null_double;
  double hcl = legacy_null_double;
  double dm = legacy_null_double;
  double co = legacy_null_double;
  bool data_flag = false;
  QString data_text;
};

struct _RARADURU_INT_MODEL_PLACEMENT_ {
  QString id;
  QString name;
  double width = legacy_null_double;
  double height = legacy_null_double;
  double length = legacy_null_double;
  double area = legacy_null_double;
  double free_volume_percent = -1.0;
  double floor_level = legacy_null_double;
  double work_zone_level = legacy_null_double;
  double platform_height = legacy_null_double;
  double level_difference = legacy_null_double;
  double start_illumination = legacy_null_double;
  double start_temperature_atmosphere = legacy_null_double;
  double vent_in_consumption_coeff = legacy_null_double;
  double vent_out_consumption_coeff = legacy_null_double;
  double h_ofp_t = legacy_null_double;
  double ofp_t = legacy_null_double;
  double h_ofp_nu = legacy_null_double;
  double ofp_nu = legacy_null_double;
  bool is_old_in_cc_unit = false;
  bool is_old_out_cc_unit = false;
  TkvRecordArray<_RARADURU_INT_MODEL_DATA_> data;  // the room's time series
  bool data_changing = false;
  int32_t number = -1;
  std::vector<int32_t> embrasure_links;  // indices in embrasures (update_links)
  double min_fire_time_sec = legacy_null_double;
  int32_t group = 0;
  int32_t scheme_box = -1;  // index of the room's box in the scheme layout, -1 none

  int32_t data_count() const { return data.count(); }
  int32_t embrasure_link_count() const { return static_cast<int32_t>(embrasure_links.size()); }
};

struct _RARADURU_INT_MODEL_EMBRESURE_ {
  QString id;
  QString name;
  QString id_placement1;
  QString id_placement2;  // empty: the street
  double square = legacy_null_double;
  double height = legacy_null_double;
  double width = legacy_null_double;
  double level = legacy_null_double;
  double consumption_coeff = -1.0;
  double opening_temperature = legacy_null_double;
  double close_time = legacy_null_double;
  double slit_h1 = legacy_null_double;
  double slit_h2 = legacy_null_double;
  double slit_w1 = legacy_null_double;
  double slit_w2 = legacy_null_double;
  int32_t placement1 = -1;  // index of the first room (update_links), -1 not found
  int32_t placement2 = -1;  // index of the second room, -1 the street
  int32_t placement1_number = -1;
  int32_t placement2_number = -1;
  int32_t scheme_link = -1;
};

struct _RARADURU_INT_MODEL_ERROR_ {
  QString text;
};

struct _RARADURU_INT_MODEL_DATA_RES_ {
  QString id;
  QString id_placement;
  QString dff_name;
  double fire_time_sec = legacy_null_double;
  double danger_factor_value = legacy_null_double;
  QString danger_factor_name;
  int32_t placement = -1;  // index of the room with id_placement (update_links), -1 none
  double evacuation_time = legacy_null_double;
  bool is_room_min = false;
  int32_t danger_factor_kind = -1;
};

struct _RARADURU_INT_MODEL_EVENT {
  QString id;
  QString id_embrasure;
  QString id_placement;
  int32_t id_type_event = -1;
  double firetime_second = legacy_null_double;
  QString event_name;
  int32_t embrasure = -1;  // index of the opening with id_embrasure (update_links), -1 none
  int32_t placement = -1;  // index of the room with id_placement, -1 none
};

struct _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS {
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
  _RARADURU_INT_MODEL_REPORT_FORMAT_ report_options;
};

// Values the editors offer as defaults; never changed.
struct _RARADURU_INT_MODEL_DEFAULTS_ {
  int32_t free_volume_percent = 80;
  double work_zone_level = 1.7;
  double start_illumination = 33.9445;
  double ofp_t = 70.0;
  double ofp_nu = 0.2;
  double door_consumption_coeff = 0.64;
  double window_consumption_coeff = 0.8;
  double opening_temperature = 350.0;
  double mass_combust_subst_m2 = 200.0;
  double adiabat_value = 1.4;
  double begin_temperature = 38.0;
  double atmospheric_temperature = 38.0;
  double pressure_at_zero = 101325.0;
  double specific_heat_isobaric = 1003.4;
  double extraction_vent_delay = 1.0;
  double forced_vent_delay = 1.0;
  double heat_loss_coeff = 0.55;
  double completeness_combustion_coeff = 0.9;
  double min_oxygen_concentration = 0.000001;
  double count_step = 0.00001;
  double max_calc_time_second = 1800.0;
  double critical_temperature = 70.0;
  double critical_o2 = 0.226;
  double critical_co2 = 0.11;
  double critical_hcl = 0.000023;
  double critical_co = 0.00116;
  double reflection_coeff = 0.3;
  double visibility_threshold = 0.3;
  double max_smoke_visibility_distance = 20.0;
};

// The scheme of rooms and openings (the kernel's records, kv_scheme.h): the layout part
// (levels, boxes, states, links) until scheme_legend frees it, the canvas part, the picture
// and the pointer state of the OpenGL view.
using _RARADURU_INT_DRAW_LEVEL_ = TkvSchemeLevel;
using _RARADURU_INT_DRAW_BOX_ = TkvSchemeBox;
using _RARADURU_INT_DRAW_NEIGHBOUR_ = TkvSchemeNeighbour;
using _RARADURU_INT_DRAW_LINK_ = TkvSchemeLink;
using _RARADURU_INT_CANVAS_LEGENDS_ = TkvSchemeTable;
using _RARADURU_INT_CANVAS_LEGEND_ = TkvSchemeTableRow;

struct _RARADURU_INT_DRAW_PLACEMANTS_ : TkvSchemeData {
  _RARADURU_INT_DRAW_PLACEMANTS_() { clear_pick(); }
  void clear_pick() {
    for (int32_t& p : pick) p = -1;
  }

  QImage bitmap;  // the painted scheme (scheme_draw_canvas)
  int32_t pick[6];
};

// Field tables: server columns, NULL values, cache order and save forms.
const TkvFieldTable<_RARADURU_INT_MODEL_CALC_PARAMETR_>& int_model_param_fields();
const TkvFieldTable<_RARADURU_INT_MODEL_PLACEMENT_>& int_model_placement_fields();
const TkvFieldTable<_RARADURU_INT_MODEL_EMBRESURE_>& int_model_embrasure_fields();
const TkvFieldTable<_RARADURU_INT_MODEL_DATA_RES_>& int_model_data_res_fields();
const TkvFieldTable<_RARADURU_INT_MODEL_EVENT>& int_model_event_fields();
const TkvFieldTable<_RARADURU_INT_MODEL_DATA_>& int_model_data_fields();

class Raraduru_int_model_calc {
public:
  Raraduru_int_model_calc();
  ~Raraduru_int_model_calc();
  Raraduru_int_model_calc(const Raraduru_int_model_calc&) = delete;
  Raraduru_int_model_calc& operator=(const Raraduru_int_model_calc&) = delete;

  int32_t error_level = 2;
  _RARADURU_INT_MODEL_CALC_PARAMETR_ params;
  int32_t next_placement_number = 0;
  int32_t last_group = 0;
  int32_t placement_index = -1;
  TkvRecordArray<_RARADURU_INT_MODEL_PLACEMENT_> placements;
  int32_t embrasure_index = -1;
  TkvRecordArray<_RARADURU_INT_MODEL_EMBRESURE_> embrasures;
  int32_t error_index = -1;
  TkvRecordArray<_RARADURU_INT_MODEL_ERROR_> errors;
  TkvRecordArray<_RARADURU_INT_MODEL_DATA_RES_> data_res;
  TkvRecordArray<_RARADURU_INT_MODEL_EVENT> events;
  int32_t report_index = -1;
  TkvRecordArray<_RARADURU_INT_MODEL_FILES_REPORT_OPTIONS> reports;
  TFileChanges loaded_changes;
  TFileChanges server_changes;
  TFileChanges cache_changes;
  bool load_data_series = false;
  Tj_pg_db* db = nullptr;                                           // not owned
  Raraduru_combustible_substances* combustible_substances = nullptr;  // not owned
  const _RARADURU_INT_MODEL_DEFAULTS_ defaults{};
  bool scheme_built = false;
  _RARADURU_INT_DRAW_PLACEMANTS_ scheme;

  int32_t placement_count() const { return placements.count(); }
  int32_t embrasure_count() const { return embrasures.count(); }
  int32_t error_count() const { return errors.count(); }
  int32_t data_res_count() const { return data_res.count(); }
  int32_t event_count() const { return events.count(); }
  int32_t report_count() const { return reports.count(); }

  void clear_placements();
  void clear_placement_data(int32_t index);
  void clear_embrasures();
  void clear_errors();
  void clear_data_res();
  void clear_events();
  void clear_reports();
  // Appends n empty messages; returns the first one's index. error_level becomes the larger
  // of itself and the level.
  int32_t add_errors(int32_t n, int32_t level);

  int32_t find_placement_by_name(const QString& name, int32_t except_index) const;
  int32_t find_placement_by_id(const QString& id) const;
  int32_t find_placement_by_number(int32_t number) const;
  int32_t find_embrasure_by_name(const QString& name, int32_t except_index) const;
  int32_t find_embrasure_by_id(const QString& id) const;
  int32_t find_embrasure_by_scheme_link(int32_t link, int32_t start) const;

  // New rooms are reset and numbered from next_placement_number; the caller relinks.
  int32_t add_placements(int32_t n);
  // Deletes the room's openings, then the room; relinks and rebuilds the scheme.
  void delete_placement(int32_t index);
  void reset_placement(int32_t index);
  int32_t add_embrasures(int32_t n);
  void delete_embrasure(int32_t index);
  void reset_embrasure(int32_t index);

  // Counters, room references of the openings, attached openings, groups, and the room
  // and opening indices of results and events (by id).
  void update_links();

  // Each hazard row's room, evacuation time, name and kind, and the rooms' earliest times.
  void derive_data_res();

  // Fills the message list (always true; read error_count and error_level).
  bool validate();

  // Saving, report options and orders, start and export. Each server operation opens its
  // own connection of db, shows its own failure and answers false or an empty text.
  // The preparing steps of a save (ids, the fire room's and load's ids, the options XML)
  // and the text; empty, after the refusal was shown, without a fire room, a load from
  // the catalogue or an opening's first room. Ids given stay after a failed save.
  QString save_sql();
  bool save();
  // Every field its default: the section title the calculation's name, the last second
  // its max_calc_time_second.
  void report_format_default(_RARADURU_INT_MODEL_REPORT_FORMAT_& format) const;
  QString report_format_to_xml(const _RARADURU_INT_MODEL_REPORT_FORMAT_& format) const;
  // Never fails: defaults first, reading stops silently at a value that does not convert.
  void report_format_from_xml(const QString& xml, _RARADURU_INT_MODEL_REPORT_FORMAT_& format) const;
  // The orders from the answer's rows, all or none (a row that does not convert raises).
  void parse_report_options(const pg_result* result);
  QString report_options_sql() const;
  QString insert_report_options_sql(const _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS& order) const;
  QString delete_report_options_sql(int32_t index) const;
  bool load_report_options();
  // Refused without sending while the calculation holds max_count_files_report_options.
  bool insert_report_options(const _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS& order);
  bool delete_report_options(int32_t index);
  QString start_sql() const;
  bool start_calc();
  QString export_sql() const;
  // The new zone calculation's id; empty after a failure or for a NULL id.
  QString export_to_zon();

  // The scheme: layout by forces (sets scheme_built), then the canvas records in pixels
  // (frees the layout), then the picture. Failures show an error box and leave the scheme
  // consistent.
  void scheme_build();
  void scheme_clear_layout();
  void scheme_clear_canvas();
  void scheme_legend();
  void scheme_draw_canvas();
  void scheme_place_description(int32_t x, int32_t y, _TCANVAS_DESCRIPTION_& description, int32_t height,
                                int32_t width);
  void scheme_place_line_description(int32_t x, int32_t y, _TCANVAS_DESCRIPTION_& description, int32_t height,
                                     int32_t width);
  void scheme_draw_description(QPainter& canvas, const _TCANVAS_DESCRIPTION_& description);
  void scheme_draw_object(QPainter& canvas, int32_t index);

  // Local cache files (u_rudoded_int_cache.cpp): one file per part in the Data
  // folder, named only for a GUID id. A reader answers true when the object holds the part
  // at the server's stamp from the file (CPE: or held it already); a missing, stale or
  // damaged file answers false, a damaged one also empties its cache stamp, and the object
  // keeps what it had. A file that cannot be written is skipped.
  QString cache_folder;  // empty: the application's Data folder
  QString cache_file_name(TkvCachePart part) const;
  void cache_read_stamps();
  void cache_write();
  bool cache_read_cpe();
  bool cache_read_res();
  bool cache_read_data();
  bool cache_read_report();
  // The event's room, opening and name, as read from the server.
  void derive_event(int32_t index);

  // Loading part by part from the cache files and the server (u_rudoded_int_load.cpp) and
  // the readers of the result sets (u_rudoded_int_results.cpp). load takes the server's
  // stamps in TFileChanges order; false after the failure was shown. The overload runs on
  // the given connection.
  bool load(const QString& id, bool want_series, const TFileChanges& stamps);
  bool load(const QString& id, bool want_series, const TFileChanges& stamps, class TkvLoadLink& link);
  // The calculation row, rooms and openings; rooms are numbered on from next_placement_number.
  void load_inputs(const pg_result* calc, const pg_result* rooms, const pg_result* openings);
  void load_data_res(const pg_result* result);
  void load_events(const pg_result* result);
  // Replaces every room's series (a room's steps are never counted on top of old ones).
  void load_data(const pg_result* result);
  // The view-mode rewrite: the CPE file is written again with the scheme just built.
  void cache_write_scheme();

private:
  void link_results();
};
