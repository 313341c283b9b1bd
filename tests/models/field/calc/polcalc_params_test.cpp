// The field model's parameters row without a server: the values fn_kv_calcs_iu takes in its
// argument order (server 47, file 44), the heat fluxes in W/m² sent and kW/m² held, the
// defaults, the maximum fire time by the user's right, the change callback; the session
// preludes with hostile ids; the default name; the report class of the orders.

#include <gtest/gtest.h>

#include <QDateTime>

#include <memory>

#include "calc/kv_cat_combustiblesubstances.h"
#include "calc/kv_reportorders.h"
#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "db/kv_useraccess.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polreport.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "graphics/engine/kv_gclassfactory.h"

namespace polcalc_params_test {

const char* const kServerOrder[] = {
    "name", "description", "id_parent", "id_fire_rooms", "id_fire_vertex", "id_combustible_substance",
    "mass_combust_subst_m2", "begin_temperature_internal", "begin_pressure_internal", "begin_temperature_external",
    "begin_pressure_external", "min_oxygen_concentration", "is_linear_speed_crop2_10min", "after_calc_mode",
    "report_format", "max_calc_time_second", "critical_temperature", "critical_o2", "critical_co2", "critical_hcl",
    "critical_co", "reflection_coeff", "visibility_threshold", "max_smoke_visibility_distance",
    "name_combustible_substance", "q", "lin_speed", "psi_ud", "dm", "l_o2", "l_co", "l_co2", "l_hcl", "t_st",
    "flame_height", "extraction_vent_delay", "forced_vent_delay", "natural_vent_delay", "forced_ventilation_time",
    "extraction_ventilation_time", "natural_ventilation_time", "free_volume", "fire_extinguishing_device",
    "error_3d", "critical_q", "ef", "graphic_data"};

QStringList Names(const TkvDBFields& fields) {
  QStringList names;
  for (int i = 0; i < fields.Count(); ++i) names << fields[i]->Name();
  return names;
}

QString Literal(const TkvDBFields& fields, const char* name) { return fields.FieldByName(name)->GetSQLValue(); }

TEST(PolCalcParams, ValuesInTheFunctionsOrder) {
  TkvPolModel model;
  TkvPolModelParams* params = model.GetParams();
  params->ApplyDefaults();
  QStringList server;
  for (const char* name : kServerOrder) server << name;
  QStringList file = server;
  for (const char* serverOnly : {"id_parent", "free_volume", "graphic_data"}) file.removeAll(serverOnly);

  TkvDBFields full;
  params->WriteFields(&full, true);
  EXPECT_EQ(full.Count(), 47);
  EXPECT_EQ(Names(full), server);
  TkvDBFields local;
  params->WriteFields(&local, false);
  EXPECT_EQ(local.Count(), 44);
  EXPECT_EQ(Names(local), file);
  // read, never sent
  for (const char* readOnly : {"version", "drawing_scale", "id", "dx", "calc_time_second"})
    EXPECT_EQ(full.FindField(readOnly), nullptr) << readOnly;
}

// Held in kW/m², sent in W/m²: twice in a row the same, the held value untouched; a null
// stays NULL. Empty texts and ids go as NULL, the free-graphics layer without objects too.
TEST(PolCalcParams, HeatFluxSentInWattsHeldInKilowatts) {
  TkvPolModel model;
  TkvPolModelParams* params = model.GetParams();
  params->ApplyDefaults();
  EXPECT_DOUBLE_EQ(params->critical_q.Value(), 1.4);
  EXPECT_DOUBLE_EQ(params->ef.Value(), 40);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    TkvDBFields fields;
    params->WriteFields(&fields, true);
    EXPECT_EQ(Literal(fields, "critical_q"), "1400");
    EXPECT_EQ(Literal(fields, "ef"), "40000");
    EXPECT_DOUBLE_EQ(params->critical_q.Value(), 1.4);
    EXPECT_DOUBLE_EQ(params->ef.Value(), 40);
  }
  params->ef.SetNull();
  TkvDBFields fields;
  params->WriteFields(&fields, true);
  EXPECT_EQ(Literal(fields, "ef"), "NULL");
  EXPECT_EQ(Literal(fields, "id_fire_vertex"), "NULL");
  EXPECT_EQ(Literal(fields, "id_combustible_substance"), "NULL");
  EXPECT_EQ(Literal(fields, "graphic_data"), "NULL");
  EXPECT_EQ(Literal(fields, "max_calc_time_second"), "300::bigint");
  EXPECT_EQ(Literal(fields, "error_3d"), "FALSE");
}

TEST(PolCalcParams, DefaultsOfANewCalculation) {
  TkvPolModel model;
  TkvPolModelParams* p = model.GetParams();
  // nothing before the defaults: a read or a new calculation fills the fields
  EXPECT_TRUE(p->flame_height.IsNull());
  p->GetCombustible()->Q = 5;
  p->ApplyDefaults();
  struct Case {
    const char* Name;
    const kvDouble* Value;
    double Expected;
  };
  const Case cases[] = {
      {"mass", &p->mass_combust_subst_m2, 200},        {"t in", &p->begin_temperature_internal, 38},
      {"t out", &p->begin_temperature_external, 38},   {"t crit", &p->critical_temperature, 70},
      {"p in", &p->begin_pressure_internal, 101325},   {"p out", &p->begin_pressure_external, 101325},
      {"o2 min", &p->min_oxygen_concentration, 1e-06}, {"o2", &p->critical_o2, 0.226},
      {"co2", &p->critical_co2, 0.11},                 {"hcl", &p->critical_hcl, 2.3e-05},
      {"co", &p->critical_co, 0.00116},                {"q", &p->critical_q, 1.4},
      {"refl", &p->reflection_coeff, 0.3},             {"vis", &p->visibility_threshold, 0.3},
      {"dist", &p->max_smoke_visibility_distance, 20}, {"dx", &p->dx, 1},
      {"flame", &p->flame_height, 0.5},                {"ext t", &p->extraction_ventilation_time, 1},
      {"frc t", &p->forced_ventilation_time, 1},       {"nat t", &p->natural_ventilation_time, 1},
      {"ext d", &p->extraction_vent_delay, 1},         {"frc d", &p->forced_vent_delay, 1},
      {"nat d", &p->natural_vent_delay, 1},            {"ef", &p->ef, 40},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.Value->IsNull()) << c.Name;
    EXPECT_DOUBLE_EQ(c.Value->Value(), c.Expected) << c.Name;
  }
  EXPECT_EQ(p->max_calc_time_second.Value(), 300);
  EXPECT_FALSE(p->fire_extinguishing_device.Value());
  EXPECT_EQ(p->version.Value(), 1);
  EXPECT_TRUE(p->calc_time_second.IsNull());
  EXPECT_TRUE(p->GetCombustible()->Q.IsNull());
  EXPECT_FALSE(model.IsOldFormat());
  p->version = 0;
  EXPECT_TRUE(model.IsOldFormat());
}

// Up to 1800 s, 7200 s with the right "FF_RET_IMODEL_CALC_MAX_TIME".
TEST(PolCalcParams, MaximumFireTimeFollowsTheRight) {
  TkvApplication* app = KvApplication();
  TkvUserAccess* before = app->UserAccess();
  TkvUserAccess access;
  app->SetUserAccessService(&access);
  for (const bool right : {false, true}) {
    access.RetIModelCalcMaxTime = right;
    TkvPolModel model;
    const TInt64Limits* limits = model.GetParams()->max_calc_time_second.Limits();
    ASSERT_NE(limits, nullptr);
    EXPECT_TRUE(model.GetParams()->max_calc_time_second.RangeCheck());
    EXPECT_EQ(limits->Lower(), 1);
    EXPECT_EQ(limits->Upper(), right ? 7200 : 1800);
    EXPECT_EQ(TkvPolModelParams::MaxCalcTimeLimit(), right ? 7200 : 1800);
  }
  app->SetUserAccessService(before);
}

TEST(PolCalcParams, FlameHeightCallsBackOnlyOnAChange) {
  TkvPolModel model;
  TkvPolModelParams* params = model.GetParams();
  int own = 0, models = 0;
  params->OnFlameHeightChanged = [&](TkvPolModelParams* sender) {
    EXPECT_EQ(sender, params);
    ++own;
  };
  model.OnFlameHeightChanged = [&](TkvPolModel*) { ++models; };
  for (const double value : {0.5, 0.5, 0.75, 0.75}) params->SetFlameHeight(value);
  EXPECT_EQ(own, 2);
  EXPECT_EQ(models, 2);
  EXPECT_DOUBLE_EQ(model.GetFlameHeight().Value(), 0.75);
}

// Ids from a file or the user go in as one literal each; an empty id stays ''; the client
// address is quoted as well.
TEST(PolCalcParams, PreludesPutIdsInAsOneValue) {
  TkvApplication* app = KvApplication();
  const QString user = app->UserId();
  app->SetUserId("u'1");
  const QString hostile = "x'; DELETE FROM t; --";
  EXPECT_EQ(KvPolCalcIdPrelude(hostile), "SET var.id_calc = " + QuoteSQLString(hostile) + ";");
  EXPECT_EQ(KvPolCalcIdPrelude(QString()), "SET var.id_calc = '';");
  EXPECT_EQ(KvPolTIDPrelude(QString()), "SET var.tid='';");
  EXPECT_EQ(KvPolTIDPrelude("t';--"), "SET var.tid=" + QuoteSQLString("t';--") + ";");
  EXPECT_EQ(KvPolSessionPrelude(hostile), "SET var.id_calc = " + QuoteSQLString(hostile) +
                                              ";SET var.oper_id_user = " + QuoteSQLString("u'1") +
                                              ";SET var.oper_ip = " + QuoteSQLString(app->ClientIP()) + ";");
  app->SetUserId(user);
}

TEST(PolCalcParams, DefaultNameIsDatedWithoutTheLocale) {
  const QDateTime at(QDate(2026, 3, 5), QTime(7, 8, 9));
  EXPECT_EQ(KvPolDefaultCalcName(at), "Расчёт от 05.03.2026 07:08:09");
  TkvPolModel model;
  // as a new calculation is made: its data cleared, then its defaults
  model.ClearData();
  model.SetDefaults();
  EXPECT_TRUE(model.Name().startsWith("Расчёт от ")) << model.Name().toStdString();
  EXPECT_EQ(model.GetParams()->flame_height.Value(), 0.5);
  EXPECT_EQ(model.GetReport()->SectionTitle, model.Name());
  EXPECT_EQ(model.GetReport()->EndSecond.Value(), 300);
  // a name given stays
  model.SetName("Свой");
  model.SetDefaults();
  EXPECT_EQ(model.Name(), "Свой");
}

// The orders of the calculation's report table are field-model reports.
TEST(PolCalcParams, OrdersAreFieldModelReports) {
  TkvPolModel model;
  TkvDBItemClass maker = ReportClassMaker(model.GetReportClass());
  ASSERT_NE(maker, nullptr);
  std::unique_ptr<TkvDBItem> order(maker(nullptr));
  EXPECT_NE(dynamic_cast<TkvPolReport*>(order.get()), nullptr);
}

// A load that ended well: a floor at least; a calculation without status of the old format
// builds its 3D model again, one of the current format does not.
TEST(PolCalcParams, EndOfALoad) {
  struct Case {
    kvInt Version;
    bool Rebuild;
  };
  for (const Case& c : {Case{kvInt(), true}, Case{0, true}, Case{1, false}}) {
    TkvPolModel model;
    model.SetStatus(kvInt());
    model.SetVersion(c.Version);
    model.GetMap()->GetFloors()->AddItem();
    model.GetMap()->Invalidate3D(false);
    ASSERT_FALSE(model.GetMap()->GetRebuild3D());
    model.EndLoad(true);
    EXPECT_EQ(model.GetMap()->GetFloors()->GetCount(), 1);
    EXPECT_EQ(model.GetMap()->GetRebuild3D(), c.Rebuild) << c.Version.ToText().toStdString();
  }
  TkvPolModel empty;
  empty.EndLoad(true);
  EXPECT_EQ(empty.GetMap()->GetFloors()->GetCount(), 1);
  // a failed load changes nothing
  TkvPolModel failed;
  failed.EndLoad(false);
  EXPECT_EQ(failed.GetMap()->GetFloors()->GetCount(), 0);
}

}  // namespace polcalc_params_test
