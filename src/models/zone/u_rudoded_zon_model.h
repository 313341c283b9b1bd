#pragma once
// The data of one zone-model calculation: parameters, rooms, openings, validation
// messages, results, events, time series and report orders, with their record operations,
// relinking and input validation. Records refer to each other by index or id, so adding or
// deleting rooms and openings leaves no stale reference behind.

#include <QImage>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "models/common/kv_modelcheck.h"
#include "models/common/kv_modelfields.h"
#include "models/common/kv_scheme.h"
#include "models/common/kv_modelrecords.h"
#include "models/legacy/u_j_functions.h"

class QPainter;
enum class TkvCachePart : uint8_t;
class Tj_pg_db;
class Raraduru_combustible_substances;

// The scheme of rooms and openings (the kernel's records, kv_scheme.h, named as the
// integral model names them: a node is a box, level_count is n_level, nodes is box,
// node_coords is state, links is link, canvas_width/height are scheme_width/height);
// the picture and the hover and selection of the picture and the OpenGL view.
using _TZON_DRAW_LEVEL_ = TkvSchemeLevel;
using _TZON_DRAW_NODE_ = TkvSchemeBox;
using _TZON_DRAW_NEIGHBOUR_ = TkvSchemeNeighbour;
using _TZON_DRAW_LINK_ = TkvSchemeLink;
using _RARADURU_ZON_CANVAS_LEGENDS_ = TkvSchemeTable;
using _RARADURU_ZON_CANVAS_LEGEND_ = TkvSchemeTableRow;

struct _RARADURU_ZON_DRAW_PLACEMANTS_ : TkvSchemeData, TkvSchemeHover {
  QImage canvas_bitmap;
};
struct pg_result;

// The report options of one zone-model report (carried as XML in `report_format`).
struct _RARADURU_ZON_MODEL_REPORT_FORMAT_ {
  bool includeCombustibleData = true;
  bool showSchema = true;
  QString sectionNumber = QStringLiteral("2.2.1");
  QString sectionTitle;
  QString fileFormat = QStringLiteral("DOCX");
  int32_t tableStep = 1;
  bool methodicSection = true;
  int32_t startSecond = 0;
  int32_t endSecond = 0;
  bool useStartSecond = false;
  bool useEndSecond = false;
  bool showCoChart = true;
  bool showCo2Chart = true;
  bool showO2Chart = true;
  bool showHClChart = true;
  bool showTemperatureChart = true;
  bool showDmChart = true;
  bool showSmokeLevelChart = true;
  int32_t roomCountOnChart = 5;
  bool includeTables = true;
  bool allPlacementsTable = true;
  QString placementsTableKeys;
  bool includeChart = true;
  bool allPlacementsChart = true;
  QString placementsChartKeys;
  bool autoTable = true;
};

struct _RARADURU_ZON_MODEL_CALC_PARAMETR_ {
  QString id;
  QString id_parent;
  QString name;
  QString description;
  QString id_fire_placement;
  QString id_combustible_substance;
  QString after_calc_mode;
  QString report_format;
  bool fire_extinguishing_device = false;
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
  double flame_height = legacy_null_double;
  double absorption_part = legacy_null_double;
  double adiabat_value = legacy_null_double;
  double extraction_vent_delay = legacy_null_double;
  double forced_vent_delay = legacy_null_double;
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
  int32_t combustible_substance_index = -1;
  // kept by relink
  int32_t count_vent_in = 0;
  int32_t count_vent_out = 0;
  int32_t count_heat_detector = 0;
  int32_t count_smoke_detector = 0;
  _RARADURU_ZON_MODEL_REPORT_FORMAT_ report_format_record;

  static const TkvFieldTable<_RARADURU_ZON_MODEL_CALC_PARAMETR_>& fields();
};

// One second of one room's time series.
struct _RARADURU_ZON_MODEL_DATA_ {
  int32_t fire_time_second = 0;
  double temperature = legacy_null_double;
  double o2 = legacy_null_double;
  double co2 = legacy_null_double;
  double hcl = legacy_null_double;
  double dm = legacy_null_double;
  double co = legacy_null_double;
  double zd = legacy_null_double;
  bool is_critical = false;
  QString critical_kinds;

  static const TkvFieldTable<_RARADURU_ZON_MODEL_DATA_>& fields();
};

// A room ("помещение").
struct _RARADURU_ZON_MODEL_PLACEMENT_ {
  QString id;
  QString name;
  double width = legacy_null_double;
  double height = legacy_null_double;
  double length = legacy_null_double;
  double area = legacy_null_double;
  double free_volume_percent = -1;
  double floor_level = legacy_null_double;
  double work_zone_level = legacy_null_double;
  double platform_height = legacy_null_double;
  double level_difference = legacy_null_double;
  double start_illumination = legacy_null_double;
  double start_temperature_atmosphere = legacy_null_double;
  double vent_in_consumption_coeff = legacy_null_double;
  double vent_out_consumption_coeff = legacy_null_double;
  double h_ofp_t2 = legacy_null_double;
  double ofp_t2 = legacy_null_double;
  double h_ofp_nu = legacy_null_double;
  double ofp_nu = legacy_null_double;
  bool is_old_in_cc_unit = false;
  bool is_old_out_cc_unit = false;
  std::vector<_RARADURU_ZON_MODEL_DATA_> data;
  int32_t number = -1;
  std::vector<int32_t> embrasure_refs;  // opening indices, set by relink
  double min_fire_time = legacy_null_double;
  int32_t group_number = 0;
  int32_t draw_node = -1;  // scheme node index, -1 none

  int32_t data_count() const { return static_cast<int32_t>(data.size()); }
  int32_t embrasure_ref_count() const { return static_cast<int32_t>(embrasure_refs.size()); }

  static const TkvFieldTable<_RARADURU_ZON_MODEL_PLACEMENT_>& fields();
};

// An opening ("проём").
struct _RARADURU_ZON_MODEL_EMBRESURE_ {
  QString id;
  QString name;
  QString id_placement1;
  QString id_placement2;  // empty: the outside
  double square = legacy_null_double;
  double height = legacy_null_double;
  double width = legacy_null_double;
  double level = legacy_null_double;
  double consumption_coeff = -1;
  double opening_temperature = legacy_null_double;
  double close_time = legacy_null_double;
  double slit_h1 = legacy_null_double;
  double slit_h2 = legacy_null_double;
  double slit_w1 = legacy_null_double;
  double slit_w2 = legacy_null_double;
  int32_t placement1 = -1;  // room index, set by relink; -1 none
  int32_t placement2 = -1;  // room index; -1 the outside
  int32_t placement1_number = -1;
  int32_t placement2_number = -1;
  int32_t link_index = -1;

  static const TkvFieldTable<_RARADURU_ZON_MODEL_EMBRESURE_>& fields();
};

struct _RARADURU_ZON_MODEL_ERROR_ {
  QString text;
};

// When one hazard reaches its critical value in one room.
struct _RARADURU_ZON_MODEL_DATA_RES_ {
  QString id;
  QString id_placement;
  QString dff_name;
  double fire_time_sec = legacy_null_double;
  double danger_factor_value = legacy_null_double;
  QString caption;
  int32_t placement = -1;  // room index, -1 none
  double evacuation_time = legacy_null_double;
  bool is_first = false;
  int32_t kind = -1;

  static const TkvFieldTable<_RARADURU_ZON_MODEL_DATA_RES_>& fields();
};

struct _RARADURU_ZON_MODEL_EVENT {
  QString id;
  QString id_embrasure;
  QString id_placement;
  int32_t id_type_event = -1;
  double firetime_second = legacy_null_double;
  QString caption;
  int32_t embrasure = -1;  // opening index, -1 none
  int32_t placement = -1;  // room index, -1 none

  static const TkvFieldTable<_RARADURU_ZON_MODEL_EVENT>& fields();
};

// A report order.
struct _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS {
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
  _RARADURU_ZON_MODEL_REPORT_FORMAT_ format;

  static const TkvFieldTable<_RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS>& fields();
};

class Raraduru_zon_model_calc {
public:
  Raraduru_zon_model_calc();
  ~Raraduru_zon_model_calc();
  Raraduru_zon_model_calc(const Raraduru_zon_model_calc&) = delete;
  Raraduru_zon_model_calc& operator=(const Raraduru_zon_model_calc&) = delete;

  int32_t error_level = 0;
  _RARADURU_ZON_MODEL_CALC_PARAMETR_ param;
  int32_t next_placement_number = 0;
  int32_t extra_group_count = 0;
  int32_t placement_index = -1;
  TkvRecordArray<_RARADURU_ZON_MODEL_PLACEMENT_> placements;
  int32_t embrasure_index = -1;
  TkvRecordArray<_RARADURU_ZON_MODEL_EMBRESURE_> embrasures;
  int32_t error_index = -1;
  TkvRecordArray<_RARADURU_ZON_MODEL_ERROR_> errors;
  TkvRecordArray<_RARADURU_ZON_MODEL_DATA_RES_> data_res;
  TkvRecordArray<_RARADURU_ZON_MODEL_EVENT> events;
  int32_t report_order_index = -1;
  TkvRecordArray<_RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS> report_orders;
  // CPE, RES, DATA, REPORT (and a fifth, never compared, in server_stamp)
  std::array<QString, 4> loaded_stamp;
  std::array<QString, 5> server_stamp;
  std::array<QString, 4> cache_stamp;
  bool want_data = false;
  QPointer<Tj_pg_db> db;                                 // not owned
  Raraduru_combustible_substances* substances = nullptr;  // not owned
  // The user's calculation flags; empty reads them from the application at each run.
  std::function<TkvModelCalcFlags()> calc_flags;

  int32_t def_free_volume_percent = 80;
  double def_work_zone_level = 1.7;
  double def_start_illumination = 33.9445;
  double def_ofp_t2 = 70.0;
  double def_ofp_nu = 0.2;
  double def_consumption_coeff_door = 0.64;
  double def_consumption_coeff_window = 0.8;
  double def_opening_temperature = 350.0;
  double def_mass_combust_subst_m2 = 200.0;
  double def_flame_height = 0.5;
  double def_absorption_part = 0.25;
  double def_adiabat_value = 1.4;
  double def_begin_temperature = 38.0;
  double def_atmospheric_temperature = 38.0;
  double def_pressure_at_zero = 101325.0;
  double def_specific_heat_isobaric = 1003.4;
  double def_extraction_vent_delay = 1.0;
  double def_forced_vent_delay = 1.0;
  double def_heat_loss_coeff = 0.25;
  double def_completeness_combustion_coeff = 0.9;
  double def_min_oxygen_concentration = 1e-6;
  double def_count_step = 1e-5;
  double def_max_calc_time_second = 1800.0;
  double def_critical_temperature = 70.0;
  double def_critical_o2 = 0.226;
  double def_critical_co2 = 0.11;
  double def_critical_hcl = 2.3e-5;
  double def_critical_co = 0.00116;
  double def_reflection_coeff = 0.3;
  double def_visibility_threshold = 0.3;
  double def_max_smoke_visibility_distance = 20.0;

  bool scheme_built = false;
  _RARADURU_ZON_DRAW_PLACEMANTS_ draw;

  int32_t placement_count() const { return placements.count(); }
  int32_t embrasure_count() const { return embrasures.count(); }
  int32_t error_count() const { return errors.count(); }
  int32_t data_res_count() const { return data_res.count(); }
  int32_t event_count() const { return events.count(); }
  int32_t report_order_count() const { return report_orders.count(); }

  void clear_placements();
  void clear_placement_data(int32_t index);
  void clear_embrasures();
  void clear_errors();
  void clear_data_res();
  void clear_events();
  void clear_report_orders();

  int32_t index_of_placement_id(const QString& id) const;
  int32_t index_of_placement_name(const QString& name, int32_t excluded) const;
  int32_t index_of_placement_number(int32_t number) const;
  int32_t index_of_embrasure_id(const QString& id) const;
  int32_t index_of_embrasure_name(const QString& name, int32_t excluded) const;
  int32_t index_of_embrasure_link(int32_t link_index, int32_t start) const;

  int32_t add_placements(int32_t n);
  void reset_placement(int32_t index);
  void delete_placement(int32_t index);
  int32_t add_embrasures(int32_t n);
  void reset_embrasure(int32_t index);
  void delete_embrasure(int32_t index);
  void relink();

  int32_t add_errors(int32_t n, int32_t level);

  void derive_data_res();
  void derive_event(int32_t index);

  // Rebuilds the message list; false when an exception stopped it (the messages added
  // until then stay).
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
  void report_format_default(_RARADURU_ZON_MODEL_REPORT_FORMAT_& format) const;
  QString report_format_to_xml(const _RARADURU_ZON_MODEL_REPORT_FORMAT_& format) const;
  // Never fails: defaults first, reading stops silently at a value that does not convert.
  void report_format_from_xml(const QString& xml, _RARADURU_ZON_MODEL_REPORT_FORMAT_& format) const;
  // The orders from the answer's rows, all or none (a row that does not convert raises).
  void parse_report_options(const pg_result* result);
  QString report_options_sql() const;
  QString insert_report_options_sql(const _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS& order) const;
  QString delete_report_options_sql(int32_t index) const;
  bool load_report_options();
  // Refused without sending while the calculation holds max_count_files_report_options.
  bool insert_report_options(const _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS& order);
  bool delete_report_options(int32_t index);
  QString start_sql() const;
  // A refused start shows in the error dialog (ShowCalcError).
  bool start_calc();
  QString export_sql() const;
  // The new integral calculation's id; empty after a failure or for a NULL id.
  QString export_to_int();

  // The scheme: layout by forces (sets scheme_built), then the canvas records in pixels
  // (frees the layout), then the picture and its highlights. Failures show an error box and
  // leave the scheme consistent.
  void scheme_build();
  void scheme_clear();
  void scheme_clear_canvas();
  void scheme_legend();
  void scheme_place_description(int32_t x, int32_t y, _TCANVAS_DESCRIPTION_& line, int32_t h, int32_t w);
  void scheme_place_link_description(int32_t x, int32_t y, _TCANVAS_DESCRIPTION_& line, int32_t h, int32_t w);
  void scheme_draw_canvas();
  void scheme_draw_object(QPainter& canvas, int32_t index);
  void scheme_draw_description(QPainter& canvas, const _TCANVAS_DESCRIPTION_& line);
  // canvas shows canvas_bitmap at (0, 0); (x, y) a point of the picture.
  void scheme_highlight_canvas(QPainter& canvas, int32_t x, int32_t y);

  // Local cache files (u_rudoded_zon_cache.cpp): one file per part in the Data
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

  // Loading part by part from the cache files and the server (u_rudoded_zon_load.cpp) and
  // the readers of the result sets. load takes the server's stamps in the order CPE, RES,
  // DATA, REPORT, fifth; false after the failure was shown. The overload runs on the given
  // connection.
  bool load(const QString& id, bool want_series, const std::array<QString, 5>& stamps);
  bool load(const QString& id, bool want_series, const std::array<QString, 5>& stamps, class TkvLoadLink& link);
  // The calculation row, rooms and openings, then the scheme; rooms are numbered on from
  // next_placement_number.
  void load_inputs(const pg_result* calc, const pg_result* rooms, const pg_result* openings);
  void load_data_res(const pg_result* result);
  void load_events(const pg_result* result);
  // Replaces every room's series.
  void load_data(const pg_result* result);
};
