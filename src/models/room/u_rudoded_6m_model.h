#pragma once
// Room fire model: the inputs of one room up to 6 m high, its combustible loads, the
// result times per load, the validation messages and the report orders, with the
// analysis of the results, the validation, the save and the start on the server.

#include <QString>

#include <cstdint>

#include "db/kv_dbfiletable.h"
#include "models/common/kv_modelfields.h"
#include "models/common/kv_modelrecords.h"
#include "models/legacy/u_j_functions.h"

class Tj_pg_db;
class Raraduru_combustible_substances;
class TkvLoadLink;
struct pg_result;

struct _RARADURU_6M_MODEL_REPORT_FORMAT_ {
  QString fileFormat;
  bool methodicSection = false;
};

struct _RARADURU_6M_MODEL_CALC_PARAMETR_ {
  QString id;
  QString id_parent;
  QString name;
  QString description;
  QString after_calc_mode;
  QString report_format;
  double begin_temperature = legacy_null_double;
  double heat_loss_coeff = legacy_null_double;
  double specific_heat_isobaric_flue_gas = legacy_null_double;
  double width = legacy_null_double;
  double height = legacy_null_double;
  double length = legacy_null_double;
  double area = legacy_null_double;
  double free_volume_percent = legacy_null_double;
  bool is_geometry = false;
  double free_volume = legacy_null_double;
  bool is_rectangular = false;
  double work_zone_level = legacy_null_double;
  double platform_height = legacy_null_double;
  double level_difference = legacy_null_double;
  int32_t calc_work_zone = 0;  // 0 DEFAULT, 1 HANDLE, 2 CALCULATE
  double start_illumination = legacy_null_double;
  bool has_spill_load = false;
  bool has_spread_load = false;
  double spill_square = legacy_null_double;
  bool spill_square_by_hand = false;
  bool fire_type_radial = false;  // RADIAL, else BOTH_WAY
  double fire_zone = legacy_null_double;
  bool is_linear_speed_crop2_10min = false;
  double reflection_coeff = legacy_null_double;
  double max_smoke_visibility_distance = legacy_null_double;
  int32_t id_last_status = -1;
  bool fire_extinguishing_device = false;
  _RARADURU_6M_MODEL_REPORT_FORMAT_ report_options;
};

struct _RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_ {
  QString id;
  QString name;
  double q = legacy_null_double;
  double lin_speed = legacy_null_double;  // -1: no flame spread (a spill)
  double psi_ud = legacy_null_double;
  double dm = legacy_null_double;
  double l_o2 = legacy_null_double;
  double l_co = legacy_null_double;
  double l_co2 = legacy_null_double;
  double l_hcl = legacy_null_double;
  QString description;
};

// Factors 0-5: temperature, visibility, O2, CO, CO2, HCl.
inline constexpr int kv_6m_factor_count = 6;

struct _RARADURU_6M_MODEL_DATA_RES_ {
  QString id;
  QString name;
  double time_temperature = legacy_null_double;
  double time_visible = legacy_null_double;
  double time_o2 = legacy_null_double;
  double time_co = legacy_null_double;
  double time_co2 = legacy_null_double;
  double time_hcl = legacy_null_double;
  bool can_decrease_linear_speed = true;
  int32_t first_factor = -1;

  double time(int factor) const;
};

struct _RARADURU_6M_MODEL_DATA_RESS_ {
  int32_t critical_row = -1;
  int32_t critical_factor = 0;
  double critical_time = 0.0;
  QString critical_load_id;
  TkvRecordArray<_RARADURU_6M_MODEL_DATA_RES_> rows;
  int32_t count() const { return rows.count(); }
};

struct _RARADURU_6M_MODEL_ERROR_ {
  QString text;
};

struct _RARADURU_6M_MODEL_FILES_REPORT_OPTIONS {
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
  _RARADURU_6M_MODEL_REPORT_FORMAT_ format;
};

// Values the editor offers for a new calculation; never changed.
struct _RARADURU_6M_MODEL_DEFAULTS_ {
  int32_t default_free_volume_percent = 80;
  double default_work_zone_level = 1.7;
  double default_start_illumination = 50;
  double default_begin_temperature = 38;
  double default_specific_heat = 1003.4;
  double default_heat_loss_coeff = 0.55;
  double default_reflection_coeff = 0.3;
  double default_max_smoke_visibility_distance = 20;
};

// Field tables: server columns, NULL values, cache order and save forms.
const TkvFieldTable<_RARADURU_6M_MODEL_CALC_PARAMETR_>& room_model_param_fields();
const TkvFieldTable<_RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_>& room_model_load_fields();
const TkvFieldTable<_RARADURU_6M_MODEL_DATA_RES_>& room_model_res_fields();

class Raraduru_6m_model_calc {
public:
  Raraduru_6m_model_calc();
  ~Raraduru_6m_model_calc();
  Raraduru_6m_model_calc(const Raraduru_6m_model_calc&) = delete;
  Raraduru_6m_model_calc& operator=(const Raraduru_6m_model_calc&) = delete;

  _RARADURU_6M_MODEL_CALC_PARAMETR_ params;
  TkvRecordArray<_RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_> loads;
  _RARADURU_6M_MODEL_DATA_RESS_ results;
  TkvRecordArray<_RARADURU_6M_MODEL_ERROR_> errors;
  TkvRecordArray<_RARADURU_6M_MODEL_FILES_REPORT_OPTIONS> reports;
  int32_t report_index = -1;  // the order selected in the editor
  TFileChanges loaded_stamps;
  TFileChanges server_stamps;
  TFileChanges cache_stamps;
  Tj_pg_db* db = nullptr;                      // not owned
  Raraduru_combustible_substances* catalogue = nullptr;  // not owned
  const _RARADURU_6M_MODEL_DEFAULTS_ defaults{};

  void clear_loads();
  // Keeps critical_row, as the editor expects after a reset of the results.
  void clear_results();
  void clear_errors();
  void clear_report_orders();
  // Appends n empty messages; returns the first one's index.
  int32_t add_errors(int32_t n);

  // first_factor of every row, the critical factor, time, load and row; rows sorted by
  // their earliest time. Without any time critical_row is -1 and the load id empty.
  void analyse_results();

  // Base floor area: width × length for a rectangular floor, else area.
  double floor_area() const;
  // Free volume from the floor, the height and the free share.
  void compute_free_volume();

  // One message per failed check; true when none was added.
  bool validate();

  void report_format_default(_RARADURU_6M_MODEL_REPORT_FORMAT_& format) const;
  QString report_format_to_xml(const _RARADURU_6M_MODEL_REPORT_FORMAT_& format) const;
  // Never fails: defaults first, reading stops silently at a value that does not convert.
  void report_format_from_xml(const QString& xml, _RARADURU_6M_MODEL_REPORT_FORMAT_& format) const;

  // The save transaction; refreshes report_format and gives a new calculation its id
  // (kept whatever the server answers).
  QString save_sql();
  bool save();
  QString start_sql() const;
  bool start_calc();

  // Brings the data to the version the server's stamps name (TFileChanges order), from
  // the cache files or the server; false after the failure was shown, with loaded_stamps
  // "-1" so the next load reads everything again. The overload runs on the given link.
  bool load(const QString& id, const TFileChanges& stamps);
  bool load(const QString& id, const TFileChanges& stamps, TkvLoadLink& link);
  // The statements of a load.
  QString calc_sql() const;
  QString loads_sql() const;
  QString orders_sql() const;
  // Server rows into the object: the calculation row and its loads (results too above
  // status 1 but not 7); the orders all or none.
  void read_calc(const pg_result* calc, const pg_result* loads_rows);
  void parse_report_options(const pg_result* result);

  // Report orders on the server: reload, order, delete (own connection each).
  bool load_report_options();
  QString insert_report_sql(const _RARADURU_6M_MODEL_FILES_REPORT_OPTIONS& order) const;
  bool insert_report_options(const _RARADURU_6M_MODEL_FILES_REPORT_OPTIONS& order);
  bool delete_report_options(int32_t index);

  // Local cache files: CPE (inputs, loads, results) and REPORT (orders), each headed by
  // its server stamp, in the Data folder (cache_folder when set), named only for a GUID
  // id. A missing or damaged file is never found: its stamp matches nothing.
  QString cache_folder;
  QString cache_file_name(bool report) const;
  void cache_read_stamps();
  // True when the object holds the part at the server's stamp (read now or before).
  bool cache_read_cpe();
  bool cache_read_report();
  // Each part read and not yet in its file; a file that cannot be written is skipped.
  void cache_write();
  bool cache_cpe_found = false;
  bool cache_report_found = false;
};
