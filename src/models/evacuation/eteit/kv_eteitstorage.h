#pragma once
// The statements the individual-flow calculation speaks to its server schema. Ids enter
// them only through the id writers (ReplaceSQLID and the row writers' "$ITEM_ID$"), so an
// id read from a file or a cache can never become more than one SQL value.
//
// The calculation's own load and save (LoadData, SaveData and their parts) are defined in
// kv_eteitstorage.cpp.

#include <QString>

namespace kv_eteitdb {

inline const QString Schema = QStringLiteral("sh_computing_ete_it");
inline const QString TypicalProjectionsTable = QStringLiteral("sh_computing_ete_it.tbl_typical_people_projections_c");
inline const QString ImagesTable = QStringLiteral("sh_computing_ete_it.tbl_calc_floors_imgs_c");
inline const QString ImageFloorLinksTable = QStringLiteral("sh_computing_ete_it.tbl_calc_imgs_floors_links_c");
// The bulk tables of a save.
inline const QString PlotsTable = QStringLiteral("sh_computing_ete_it.tbl_plots_c");
inline const QString LinksTable = QStringLiteral("sh_computing_ete_it.tbl_plots_links_c");
inline const QString PeopleTable = QStringLiteral("sh_computing_ete_it.tbl_people_c");

// Session of a load or a save; a saved version adds its tid.
inline const QString Prelude =
    QStringLiteral("SET var.oper_id_user='$USER_ID$';SET var.oper_ip='$CLIENT_IP$';SET var.id_calc='$CALC_ID$';");
inline const QString PreludeVersion = QStringLiteral("SET var.tid='$TID$';");

inline const QString CalcBeforeWrite = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_calc_before_iu('$CALC_ID$');");
inline const QString CalcAfterWrite = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_calc_after_iu('$CALC_ID$');");
inline const QString StampsWrite = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_od_u('$CALC_ID$');");

inline const QString CalcSelect = QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_kv_calcs_c;");
inline const QString PlotsSelect =
    QStringLiteral("SET var.id_calc='$CALC_ID$'; SELECT * FROM sh_computing_ete_it.vw_kv_plots_c ORDER BY i_id;");
inline const QString LinksSelect =
    QStringLiteral("SET var.id_calc='$CALC_ID$'; SELECT * FROM sh_computing_ete_it.vw_kv_plots_links_c;");
inline const QString PeopleSelect = QStringLiteral(
    "SET var.id_calc='$CALC_ID$'; SELECT * FROM sh_computing_ete_it.vw_kv_people_c ORDER BY id_plot, x ASC;");
inline const QString FloorsSelect =
    QStringLiteral("SET var.id_calc='$CALC_ID$'; SELECT * FROM sh_computing_ete_it.vw_kv_floors_c;");
inline const QString StampsSelect =
    QStringLiteral("SELECT plots_od,links_od,people_od FROM sh_computing_ete_it.vw_kv_calc_state WHERE id='$CALC_ID$';");

inline const QString CalcClear = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_calc_clear_d($VALUES$);");
inline const QString CalcWrite = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_calcs_iu($VALUES$);");
inline const QString PlotWrite = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_plots_iu($VALUES$);");
inline const QString PlotDelete = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_plots_d('$ITEM_ID$');");
inline const QString LinkWrite = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_plots_links_iu($VALUES$);");
inline const QString LinkDelete = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_plots_links_d('$ITEM_ID$');");
inline const QString PersonWrite = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_people_iu($VALUES$);");
inline const QString PersonDelete = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_people_d('$ITEM_ID$');");

// Saved versions of a calculation.
inline const QString VersionCreate = QStringLiteral("SELECT sh_computing_ete_it_tst.fn_create_tid('$CALC_ID$');");
inline const QString VersionsSelect =
    QStringLiteral("SET var.id_calc='$CALC_ID$';SELECT * FROM sh_computing_ete_it_tst.vw_calcs_tids;");

inline const QString Begin = QStringLiteral("BEGIN;");

// The step every user without the step flag calculates with.
inline constexpr double FixedCountStep = 0.0001;

inline const QString CalcNotFound = QStringLiteral("Расчёт не найден.");
inline const QString UnknownError = QStringLiteral("Неизвестная ошибка");

}  // namespace kv_eteitdb
