#pragma once
// The parameters row of a field-model calculation: initial state, fire load, critical
// values, ventilation times, the fire plane's ids and the report options' XML, as the
// server's row (vw_kv_calcs, fn_kv_calcs_iu) and the calculation file hold them.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include "core/kv_nullable.h"

class TkvCombustibleInstance;
class TkvDataSet;
class TkvDBFields;
class TkvPolModel;
class TkvPolModelParams;
class TkvQuery;

// What a new calculation gets; the parameter editor shows these as its defaults.
struct TkvPolModelDefaultParams {
  kvDouble mass_combust_subst_m2 = 200;
  kvTemperatureC begin_temperature_internal{38};
  kvTemperatureC begin_temperature_external{38};
  kvTemperatureC critical_temperature{70};
  kvDouble begin_pressure_internal = 101325;
  kvDouble begin_pressure_external = 101325;
  kvDouble min_oxygen_concentration = 1e-06;
  kvInt64 max_calc_time_second = 300;
  kvDouble critical_o2 = 0.226;
  kvDouble critical_co2 = 0.11;
  kvDouble critical_hcl = 2.3e-05;
  kvDouble critical_co = 0.00116;
  kvDouble critical_q = 1.4;  // kW/m²
  kvDouble reflection_coeff = 0.3;
  kvDouble visibility_threshold = 0.3;
  kvDouble max_smoke_visibility_distance = 20;
  kvDouble dx = 1.0;
  kvDouble dy = 1.0;
  kvDouble dz = 1.0;
  kvDouble flame_height = 0.5;
  kvDouble extraction_ventilation_time = 1.0;
  kvDouble forced_ventilation_time = 1.0;
  kvDouble natural_ventilation_time = 1.0;
  kvDouble extraction_vent_delay = 1.0;
  kvDouble forced_vent_delay = 1.0;
  kvDouble natural_vent_delay = 1.0;
  kvDouble ef = 40;  // kW/m²
  kvBool fire_extinguishing_device = false;
  kvInt version = 1;
};

class TkvPolModelParams {
public:
  // The server's maximum fire time: 7200 s with "FF_RET_IMODEL_CALC_MAX_TIME", else 1800 s.
  static constexpr int64_t MaxCalcTime = 1800;
  static constexpr int64_t MaxCalcTimeExtended = 7200;

  // Null fields with their ranges (the maximum fire time's from the user's rights).
  explicit TkvPolModelParams(TkvPolModel* model);
  virtual ~TkvPolModelParams();
  TkvPolModelParams(const TkvPolModelParams&) = delete;
  TkvPolModelParams& operator=(const TkvPolModelParams&) = delete;

  // ---- in the order of the virtual table ----
  // The model's CreateCombustible.
  virtual TkvCombustibleInstance* CreateCombustible();
  // graphic_data: the free-graphics stream settled before the save (SettleSaveValues);
  // without value when the layer had no objects.
  virtual void WriteGraphicData(TkvDBFields* fields);
  // A non-null graphic_data loads the free-graphics layer on the main thread; its errors
  // are ignored.
  virtual void ReadGraphicData(TkvDataSet* row);
  // The values of fn_kv_calcs_iu in its argument order (full: 47, with id_parent,
  // free_volume and graphic_data) or of the calculation file (44). version and
  // drawing_scale are never written.
  virtual void WriteFields(TkvDBFields* fields, bool full);
  // By column name; full also reads the server's own columns.
  virtual void ReadFields(TkvDataSet* row, bool full);

  // WriteFields(full) into the query's fields, then fn_kv_calcs_iu.
  void SaveToServer(TkvQuery* query);
  // vw_kv_calcs of the session's calculation; "Расчёт не найден." without a row.
  void LoadFromServer(TkvQuery* query);
  // Defaults into the fields and null into the combustible load's numbers.
  void ApplyDefaults();
  // Main thread, before a save's thread starts: the fire plane's ids, the report options'
  // XML, the 3D error flag, the free-graphics stream and the free volume as they are now;
  // the next SaveToServer writes these and reads nothing of the drawing.
  void SettleSaveValues();

  // Taken again from the drawing's fire plane; empty without a plane (or its room).
  QString GetFireVertexId();
  QString GetFireRoomId();
  // report_format := the report options' XML; returned.
  QString GetReportFormat();
  // Stores a different value and calls OnFlameHeightChanged.
  void SetFlameHeight(const kvDouble& value);
  // Upper bound of max_calc_time_second for the current user.
  static int64_t MaxCalcTimeLimit();

  TkvPolModel* GetModel() const { return FModel; }
  TkvCombustibleInstance* GetCombustible() const { return FCombustible.get(); }
  const TkvPolModelDefaultParams& Defaults() const { return FDefaults; }
  // 1 / drawing_scale as last read; 1 when it was null or 0.
  double DrawingFactor() const { return FDrawingFactor; }
  // The settled values a full WriteFields sends.
  const QByteArray& SettledGraphicData() const { return FGraphicData; }
  const kvDouble& SettledFreeVolume() const { return FSettledFreeVolume; }

  kvDouble mass_combust_subst_m2;
  kvTemperatureC begin_temperature_internal;
  kvTemperatureC begin_temperature_external;
  kvTemperatureC critical_temperature;
  kvDouble begin_pressure_internal;
  kvDouble begin_pressure_external;
  kvDouble min_oxygen_concentration;
  kvInt64 calc_time_second;
  kvInt64 fire_time_second;
  kvInt64 max_calc_time_second;
  kvDouble critical_o2;
  kvDouble critical_co2;
  kvDouble critical_hcl;
  kvDouble critical_co;
  kvDouble critical_q;  // kW/m²; W/m² on the server
  kvDouble reflection_coeff;
  kvDouble visibility_threshold;
  kvDouble max_smoke_visibility_distance;
  kvDouble dx;
  kvDouble dy;
  kvDouble dz;
  kvDouble flame_height;
  kvDouble extraction_ventilation_time;
  kvDouble forced_ventilation_time;
  kvDouble natural_ventilation_time;
  kvDouble extraction_vent_delay;
  kvDouble forced_vent_delay;
  kvDouble natural_vent_delay;
  kvDouble ef;  // kW/m²; W/m² on the server
  kvBool fire_extinguishing_device;
  kvBool debug;
  kvInt version;
  kvInt count_restart_video;
  kvDouble drawing_scale;
  kvDouble free_volume;  // as the server last gave it
  QString report_format;
  QString id_fire_vertex;
  QString id_fire_rooms;

  // Called when SetFlameHeight changed the value.
  std::function<void(TkvPolModelParams* sender)> OnFlameHeightChanged;

private:
  TkvPolModel* FModel;
  std::unique_ptr<TkvCombustibleInstance> FCombustible;
  TkvPolModelDefaultParams FDefaults;
  double FDrawingFactor = 1.0;
  QByteArray FGraphicData;  // null: no value
  kvDouble FSettledFreeVolume;
  bool FSettledError3D = false;
  bool FSettled = false;
};
