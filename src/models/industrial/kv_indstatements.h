#pragma once
// Every statement the industrial-risk model sends to sh_computing_industrial_accident,
// the column names of its catalogues and the declared argument lists of its positional
// writers. The texts go out as they stand once their holes are filled: some lack the
// closing semicolon and one has no blank after its first SET; the server takes them so.
//
// Holes are filled only through the helpers below: ids must be GUIDs (or empty), values
// enter as literals of the field set or QuoteSQLString, never pasted.

#include <QString>

#include "db/kv_dbfields.h"


namespace iasql {

inline const QString Schema = QStringLiteral("sh_computing_industrial_accident");
inline const QString FeatureReference = QStringLiteral("FF_REFERENCE");

// ---- writes: "%s" or "$VALUES$" takes the literal list of a field set (FillValues) ----
inline const QString CombustibleInstanceIU =
    QStringLiteral("SELECT sh_computing_industrial_accident.fnw_combustible_instance_iu(%s);");
inline const QString CalcCsIU = QStringLiteral("SELECT sh_computing_industrial_accident.fnw_calc_cs_iu(%s);");
inline const QString EquipmentIU = QStringLiteral("SELECT sh_computing_industrial_accident.fnw_equipment_iu(%s);");
inline const QString UnderlayerI =
    QStringLiteral("SELECT * FROM sh_computing_industrial_accident.fnw_underlayer_i(%s) AS id;");
inline const QString UnderlayerU =
    QStringLiteral("SELECT * FROM sh_computing_industrial_accident.fnw_underlayer_u(%s) AS id;");
inline const QString PositionsIU = QStringLiteral("SELECT sh_computing_industrial_accident.fnw_positions_iu(%s);");
inline const QString PositionObjectsIU =
    QStringLiteral("SELECT sh_computing_industrial_accident.fnw_position_objects_iu(%s);");
inline const QString LiteratureI = QStringLiteral("SELECT sh_computing_industrial_accident.fn_literature_i(%s) AS id;");
inline const QString LiteratureU = QStringLiteral("SELECT sh_computing_industrial_accident.fn_literature_u(%s) AS id;");
inline const QString CalcLiteratureIU =
    QStringLiteral("SELECT sh_computing_industrial_accident.fnw_calc_literature_iu(%s);");
inline const QString ActivityI = QStringLiteral("SELECT sh_computing_industrial_accident.fn_activity_i(%s) AS id;");
inline const QString ActivityU = QStringLiteral("SELECT sh_computing_industrial_accident.fn_rl_activity_u(%s) AS id;");
inline const QString CalcActivitiesIU =
    QStringLiteral("SELECT sh_computing_industrial_accident.fnw_calc_activites_iu(%s);");
inline const QString SituationsIU = QStringLiteral("SELECT sh_computing_industrial_accident.fnw_situations_iu(%s);");
inline const QString AcceptableProbabilityIU =
    QStringLiteral("SELECT sh_computing_industrial_accident.fnw_acceptable_probability_iu(%s);");
inline const QString CalcImgsIU = QStringLiteral("SELECT sh_computing_industrial_accident.fnw_calc_imgs_iu(%s);");
inline const QString FireRiskIU = QStringLiteral("SELECT sh_computing_industrial_accident.fnw_fire_risk_iu($VALUES$)");
inline const QString ObjectsDistancesU =
    QStringLiteral("SELECT sh_computing_industrial_accident.fn_objects_distances_u($VALUES$);");
inline const QString IncludingObjectsPartU =
    QStringLiteral("SELECT sh_computing_industrial_accident.fn_rl_including_objects_part_u($VALUES$);");

// ---- deletes: user id, client address, row id (FillDelete) ----
inline const QString UnderlayerD =
    QStringLiteral("SELECT sh_computing_industrial_accident.fnw_underlayer_d('%s','%s','%s');");
inline const QString LiteratureD =
    QStringLiteral("SELECT sh_computing_industrial_accident.fn_literature_d('%s','%s','%s');");
inline const QString ActivityD =
    QStringLiteral("SELECT sh_computing_industrial_accident.fn_activity_d('%s','%s','%s')");

// ---- reads of one calculation: "%s" or "$CALC_ID$" takes the calculation id (FillID) ----
inline const QString CombustibleInstanceS =
    QStringLiteral("SELECT * FROM sh_computing_industrial_accident.vw_combustible_instance_c WHERE id_calc='%s';");
inline const QString CalcCsS =
    QStringLiteral("SET var.id_calc='%s'; SELECT * FROM sh_computing_industrial_accident.vw_calc_cs_c;");
inline const QString EquipmentS =
    QStringLiteral("SELECT * FROM sh_computing_industrial_accident.vw_equipment_c WHERE id_calc='%s';");
inline const QString PositionsS =
    QStringLiteral("SET var.id_calc='%s'; SELECT * FROM sh_computing_industrial_accident.vw_positions_c "
                   "ORDER BY name;");
inline const QString CalcLiteratureS =
    QStringLiteral("SET var.id_calc='%s'; SELECT * FROM sh_computing_industrial_accident.vw_calc_literature_c;");
inline const QString CalcActivitiesS =
    QStringLiteral("SET var.id_calc='%s'; SELECT * FROM sh_computing_industrial_accident.vw_calc_activites_c;");
inline const QString SituationsS =
    QStringLiteral("SET var.id_calc='%s'; SELECT * FROM sh_computing_industrial_accident.vw_situations_c;");
// "$NAMES$" takes the column list of the COPY (ReplaceSQLVariable), "$CALC_ID$" the id.
inline const QString DamageProbabilityCopy = QStringLiteral(
    "SET var.id_calc='$CALC_ID$'; COPY (SELECT $NAMES$ FROM "
    "sh_computing_industrial_accident.vw_kv_sys_damage_probability) TO STDOUT BINARY");
inline const QString PositionObjectsS =
    QStringLiteral("SET var.id_calc='%s'; SELECT * FROM sh_computing_industrial_accident.vw_position_objects_c;");
inline const QString ObjectDistancesS =
    QStringLiteral("SET var.id_calc='%s'; SELECT * FROM sh_computing_industrial_accident.vw_object_distances_c;");
inline const QString AcceptableProbabilityS =
    QStringLiteral("SET var.id_calc='%s'; SELECT * FROM sh_computing_industrial_accident.vw_acceptable_probability_c;");
inline const QString CalcImgsS =
    QStringLiteral("SET var.id_calc='$CALC_ID$'; SELECT * FROM sh_computing_industrial_accident.vw_calc_imgs_c;");
inline const QString FireRiskS =
    QStringLiteral("SET var.id_calc='$CALC_ID$'; SELECT * FROM sh_computing_industrial_accident.vw_fire_risk_c;");
inline const QString IncludingObjectsS =
    QStringLiteral("SET var.id_calc='$CALC_ID$'; SELECT * FROM "
                   "sh_computing_industrial_accident.vw_including_objects_c;");

// ---- reference catalogues: "%s" takes the user id (FillID, CatalogueSelect) ----
inline const QString UnderlayerS = QStringLiteral(
    "SET var.oper_id_user='%s'; SET var.oper_key_ff='FF_REFERENCE'; SELECT * FROM "
    "sh_computing_industrial_accident.vw_underlayer_c ORDER BY name;");
inline const QString LiteratureS = QStringLiteral(
    "SET var.oper_id_user='%s';SET var.oper_key_ff='FF_REFERENCE'; SELECT * FROM "
    "sh_computing_industrial_accident.vw_literature_c ORDER BY reference;");
inline const QString ActivityS = QStringLiteral(
    "SET var.oper_id_user='%s'; SET var.oper_key_ff='FF_REFERENCE'; SELECT id, id_parent, label, required, write "
    "FROM sh_computing_industrial_accident.vw_activity ORDER BY label;");
inline const QString EquipmentDescriptionS =
    QStringLiteral("SELECT * FROM sh_computing_industrial_accident.tbl_sys_equipment_description;");
inline const QString ModelSituationsS =
    QStringLiteral("SELECT * FROM sh_computing_industrial_accident.vw_kv_sys_model_situations;");

// ---- column names (the literal words NULL, TRUE, FALSE: sqlNull, sqlTrue, sqlFalse of
// db/kv_sqltemplate.h; id, id_parent, id_calc, write, oper_*: its sqlField* names) ----
// underlying surfaces
inline const QString ColName = QStringLiteral("name");
inline const QString ColHeatConductivityCoeff = QStringLiteral("heat_conductivity_coeff");
inline const QString ColSpecificHeat = QStringLiteral("specific_heat");
inline const QString ColDensity = QStringLiteral("density");
// literature and the calculation's literature
inline const QString ColReference = QStringLiteral("reference");
inline const QString ColRequired = QStringLiteral("required");
inline const QString ColIDLiterature = QStringLiteral("id_literature");
// measures and the calculation's measures
inline const QString ColLabel = QStringLiteral("label");
inline const QString ColIDActivity = QStringLiteral("id_activity");

// ---- declared argument lists (TkvDBFields::DefineFields), in the server's order ----
extern const TkvFieldDef EquipmentArgs[];       // fnw_equipment_iu, 53
extern const TkvFieldDef LiquefiedGasArgs[];    // fnw_cs_liquefied_gas_i/_u, 30 (id appended for _u)
extern const TkvFieldDef SituationArgs[];       // fnw_situations_iu, 27
extern const TkvFieldDef SiteObjectArgs[];      // site-plan object, 45
// Entries before the closing one without a name.
int ArgCount(const TkvFieldDef* defs);

// ---- filling ----
// The id when it is empty or a GUID; anything else raises sqlsBadItemID.
const QString& CheckedID(const QString& id);
// The template's "$VALUES$", else its one "%s", takes fields->GetValuesText().
QString FillValues(const QString& sqlTemplate, const TkvDBFields* fields);
// A checked id into the template's "$CALC_ID$", else its one "%s".
QString FillID(const QString& sqlTemplate, const QString& id);
// A catalogue read for the user logged in now (KvCurrentUserId).
QString CatalogueSelect(const QString& sqlTemplate);
// The three "'%s'" of a delete: checked user id, the client address as a literal,
// checked row id.
QString FillDelete(const QString& sqlTemplate, const QString& userID, const QString& clientIP,
                   const QString& itemID);
// FillDelete for the user logged in now, from this client.
QString FillDelete(const QString& sqlTemplate, const QString& itemID);

}  // namespace iasql
