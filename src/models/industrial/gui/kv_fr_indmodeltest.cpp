/*
 * Shows a tree of stored calculations and, for the one selected, a table with every intermediate
 * value of the pool-fire model. The tree is read through pg_db, cut down to calculations and their
 * folders by ia_files_select and turned into nodes by ReloadFileTree. Selecting a calculation
 * leads through j_fr_tv_1tvChange to ShowCalculation, which loads the input through the
 * application's connection, computes each row and writes its cells. Tree nodes and entries point
 * at each other's places in FFiles, so they have to be rebuilt together. The order of the table's
 * captions and that of its cells form one contract.
 */
#include "models/industrial/gui/kv_fr_indmodeltest.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QStackedLayout>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <libpq-fe.h>

#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_guid.h"
#include "db/kv_query.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_tv.h"
#include "models/legacy/gui/u_fr_tv_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "ui/kv_foldsplitter.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_fr_titled.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_indmodeltest_impl {

// ia_files_load puts one more SET, for the user, in front of this text and sends it all on one
// connection, so that the settings are in force when the SELECT runs.
const QString sqlFiles = QStringLiteral(
    "SET var.oper_key_ff = 'FF_FILES';"
    "SELECT id,id_parent,name,i_id_file_type FROM sh_computing.vw_kv_files_c WHERE i_id_file_type in(0,7) "
    // the view's joins give no order of their own: without one the tree's order changes
    "ORDER BY name,id");
const QString msgConnect = QStringLiteral("Произошла ошибка соединения с БД. ");
const QString msgTree = QStringLiteral("Произошла ошибка загрузки дерева файлов из БД. ");

// The probability is taken from the row that belongs to the calculation as a whole, the one with
// no object. ia_load_calc accepts the answer only if it is exactly one record.
const QString sqlCalc = QStringLiteral(
    "SELECT cc.temperature,cc.air_density,cc.average_wind_speed,apc.prob_heat_wave "
    "FROM sh_computing_industrial_accident.tbl_calcs_c cc,sh_computing_industrial_accident.tbl_acceptable_probability_c apc "
    "WHERE cc.id=$ID$ AND apc.id_calc=cc.id AND apc.id_object is NULL;");
// Each substance only with its own parameter set: a two-phase container holds two of each,
// and a plain join would pair them crosswise.
const QString sqlRows = QStringLiteral(
    "SELECT oc.name,sc.code,ec.mass,cic.specific_burnout_speed,cic.molar_mass,cic.normal_boiling_point,"
    "cic.liquid_density,cic.density,cic.id_cs_type,ec.has_banking,ec.banking_height,ec.banking_area,"
    "ec.banking_neighbors_area,ec.max_spill_area,ec.banking_spill_coeff,ec.spill_coeff,"
    "cic.calculate_heat_radiation_density,cic.is_oil_product,cic.liquid_type,cic.jet_radiation_density,"
    "cic.calculate_specific_burnout_speed,cic.heat_of_combustion,cic.specific_heat,cic.vaporization_heat "
    "FROM sh_computing_industrial_accident.tbl_situations_c sc, sh_computing_industrial_accident.tbl_objects_c oc, "
    "sh_computing_industrial_accident.tbl_combustible_instance_c cic, sh_computing_industrial_accident.tbl_equipment_c ec "
    "WHERE oc.id_calc=$ID$ AND sc.id_object=oc.id AND cic.id_object=oc.id AND ec.id_object=oc.id "
    "AND ((cic.id = oc.id_primary_combustible AND ec.id = oc.id_primary_equipment) "
    "OR (cic.id = oc.id_secondary_combustible AND ec.id = oc.id_secondary_equipment) "
    "OR (oc.id_primary_combustible IS NULL AND oc.id_secondary_combustible IS NULL)) "
    "AND type='CompleteDestruction' AND cic.id_cs_type in (2,3,4) AND oc.object_type in ('Reservoir','Container') "
    "ORDER BY oc.ord, sc.ord, cic.ord;");

// Stands in cells whose value took no part in the calculation, so that a stored but unused number
// is not mistaken for an input.
const QString NoComputation = QStringLiteral("Нет вычислений");

// A database NULL becomes the marker ia_null. Callers compare with it by ==, so a value has to be
// tested before any arithmetic: a marker that was shifted or scaled would no longer be recognised.
double Number(TkvQuery& query, const QString& name) {
  const kvDouble value = query.GetDouble(name);
  return value.IsNull() ? ia_null : value.Value();
}

// The position in the list is the result: "Diesel" gives 3, an unknown or empty text gives -1.
// ia_row_cells reads any value from 0 up as a tabulated liquid, so the order and the -1 both carry
// meaning.
int32_t LiquidType(const QString& text) {
  // The loop's limit of 4 is written separately, so a name added here also needs the limit raised.
  static const char* const names[] = {"LiquefiedGas", "HydrocarbonGas", "Gasoline", "Diesel"};
  for (int32_t i = 0; i < 4; ++i)
    if (text == QLatin1String(names[i])) return i;
  return -1;
}

QString Cell(double value) { return float_to_str(value); }

// These heads are the common beginnings of neighbouring captions. A column's own text is appended
// without a separator, so each head has to end in a line break.
const QString BurnHead = QStringLiteral("Расчёт удельной\nмассовой скорос-\nти выгорания\n\n");
const QString VapourHead = QStringLiteral("Расчёт плотности\nнасыщенных паров\nпри темпера-\nтуре кипения\n\n");
const QString MassHead = QStringLiteral("Расчёт массы ГЖ\nаврии\n\n");
const QString BankHead = QStringLiteral("Расчёт массы ГЖ\nаврии, поправка\n на обвалование\n\n");
const QString AreaHead = QStringLiteral("Расчёт площади\nпролива\n\n\n");
const QString PowerHead =
    QStringLiteral("Расчёт средне-\nповерхносной\nинтенсивности\nтеплового\nизлучения\nпламяни\n");
const QString FactorHead = QStringLiteral("Расчёт Углового\nкоэффициента\nоблучённости\n(q->4000)\n\n");
const QString ProbitHead = QStringLiteral("Расчёт пробит\nфункции\n(q->4000)\n\n");

}  // namespace kv_fr_indmodeltest_impl

using namespace kv_fr_indmodeltest_impl;

// Builds the list once, at the first call, and then returns the same object. There are 26 captions
// up to the radiation intensity, 15 symbols of the view factor and 3 closing ones, 44 in all.
// ia_row_cells must deliver 44 cells in the same order, because nothing but position ties a value
// to its caption.
const QStringList& ia_column_captions() {
  static const QStringList captions = [] {
    QStringList c;
    c << QStringLiteral("Имя объекта") << QStringLiteral("Код ситуации")
      << BurnHead + QStringLiteral("m'(исходная), \nкг/(м кв*с)\n")
      << BurnHead + QStringLiteral("Удельная теплота\nсгорания,Дж/кг.\n(Если m'расчитать)")
      << BurnHead + QStringLiteral("Удельная теплота\nиспарения жидкости,Дж/кг.\n(Если m'расчитать)")
      << BurnHead + QStringLiteral("Удельная теплоёмкость\nжидкости,Дж/(кг*К).\n(Если m'расчитать)")
      << BurnHead + QStringLiteral("m'(расчётная)\nкг/(м кв*с)\n") << VapourHead + QStringLiteral("Молярная масса\n")
      << VapourHead + QStringLiteral("Температуре кипения\n") << VapourHead + QStringLiteral("Ro_п(расчётная)\n")
      << MassHead + QStringLiteral("m(аварии)\n") << MassHead + QStringLiteral("Температуре кипения\n\n(Если ГЖ-СУГ)\n")
      << MassHead + QStringLiteral("Удельная теплота\nиспарения жидкости,Дж/кг.\n(Если ГЖ-СУГ)\n")
      << MassHead + QStringLiteral("Удельная теплоёмкость\nжидкости,Дж/(кг*К).\n(Если ГЖ-СУГ)\n")
      << MassHead + QStringLiteral("Массовая доля\nиспарившейся жидкости\n(Если ГЖ-СУГ)\n")
      << MassHead + QStringLiteral("Испарившейся мгновенно\nмасса жидкости\n(Если ГЖ-СУГ)\n")
      << BankHead + QStringLiteral("Ro плотность\nГЖ, кг/(м куб)\n")
      << BankHead + QStringLiteral("m_a' обычная или\nза обвалованием\n")
      << BankHead + QStringLiteral("m_a' в обвалование\n")
      << AreaHead + QStringLiteral("F_пр обычная или\nобщая(c обвалованием),\nм кв")
      << AreaHead + QStringLiteral("F_пр_обв в обвалование,\nм кв")
      << QStringLiteral("эфективный\nдиаметр\nпролива\n\nd, м") << QStringLiteral("u*")
      << QStringLiteral("Длинна\nпламени\nL, м") << PowerHead + QStringLiteral("способ")
      << PowerHead + QStringLiteral("E_f, Вт/(м кв)");
    // Some of these symbols contain Cyrillic letters, hence fromUtf8 and not a Latin-1 conversion.
    for (const char* symbol : {"X, м", "cos0", "a", "b", "A", "B", "C", "D", "E", "F", "Fv", "Fн", "Fq", "tau",
                               "q,Вт/(м кв)"})
      c << FactorHead + QString::fromUtf8(symbol);
    c << ProbitHead + QStringLiteral("x,м") << ProbitHead + QStringLiteral("Pr")
      << QStringLiteral("Безопасный\nрадиус\nпри q->4000\nдля человека\nRбез, м");
    return c;
  }();
  return captions;
}

// Formats a row that ia_calc_row has already filled; nothing is computed here. Inputs that a
// branch of the model did not use are replaced by NoComputation.
QStringList ia_row_cells(const _T_KV_IA_CALC_BASE_LVG_& r) {
  // A burnout speed of zero or more counts as given. ia_load_calc stores ia_null when the speed is
  // to be calculated, so this test depends on ia_null being negative.
  const bool given = r.specific_burnout_speed >= 0;
  const bool lpg = r.id_cs_type == 3;
  const auto ifCalculated = [given](double v) { return given ? NoComputation : Cell(v); };
  const auto ifLpg = [lpg](double v) { return lpg ? Cell(v) : NoComputation; };
  // The first match wins: a row with liquid_type 2 shows the table even if a radiation density of
  // 60000 was stored with it. Only rows without a tabulated liquid and without a given density are
  // told apart by is_oil_product.
  QString way;
  if (r.liquid_type >= 0)
    way = QStringLiteral("Таблица П3.4");
  else if (r.jet_radiation_density > 0)
    way = QStringLiteral("Задано пользователем");
  else if (r.is_oil_product)
    way = QStringLiteral("Нефти или нефтепродукт");
  else
    way = QStringLiteral("Однокомпонентная жидкость");
  QStringList c;
  c << r.name << r.code << (given ? Cell(r.specific_burnout_speed) : QStringLiteral("Рассчитать"))
    << ifCalculated(r.heat_of_combustion) << ifCalculated(r.vaporization_heat) << ifCalculated(r.specific_heat)
    << Cell(r.m_burn) << Cell(r.molar_mass) << Cell(r.normal_boiling_point) << Cell(r.ro_p) << Cell(r.mass)
    << ifLpg(r.normal_boiling_point) << ifLpg(r.vaporization_heat) << ifLpg(r.specific_heat) << ifLpg(r.flash_share)
    << ifLpg(r.m_flash) << Cell(r.density) << Cell(r.m_a) << Cell(r.m_a_bank) << Cell(r.F_pr) << Cell(r.F_pr_bank)
    << Cell(r.d) << Cell(r.u_star) << Cell(r.L) << way << Cell(r.E_f) << Cell(r.X) << Cell(r.cos0) << Cell(r.a)
    << Cell(r.b) << Cell(r.A) << Cell(r.B) << Cell(r.C) << Cell(r.D) << Cell(r.E) << Cell(r.F) << Cell(r.Fv)
    << Cell(r.Fh) << Cell(r.Fq) << Cell(r.tau) << Cell(r.q) << Cell(r.x) << Cell(r.Pr) << Cell(r.R_safe);
  return c;
}

// Keeps the calculations and the folders that lead to them, in the order of the rows, and drops
// folders with no calculation below. It works in three steps: resolve parents among all rows, mark
// upwards from each calculation, then copy the marked rows and resolve parents again among the
// copies.
void ia_files_select(const std::vector<T_kv_ia_file_row>& rows, T_kv_ia_files& files) {
  files.items.clear();
  const int n = static_cast<int>(rows.size());
  QHash<QString, int> firstById;
  // Inserting into a QHash replaces an earlier value, so running backwards leaves the first row
  // with a repeated id in place. entryById keeps the first one too, so both lookups agree on the
  // parent.
  for (int i = n - 1; i >= 0; --i) firstById.insert(rows[size_t(i)].id, i);
  std::vector<int> parent(size_t(n), -1);
  for (int i = 0; i < n; ++i)
    if (!rows[size_t(i)].id_parent.isEmpty()) parent[size_t(i)] = firstById.value(rows[size_t(i)].id_parent, -1);
  // a calculation marks its folders up to the root; a marked folder's are marked already
  std::vector<char> marked(size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    // Type 7 is a calculation. Other rows are not starting points and survive only when a
    // calculation's path passes through them.
    if (rows[size_t(i)].type != 7) continue;
    // With root 0, folder 1 in it and calculations 2 and 3 in the folder, row 2 marks 2, 1 and 0,
    // and row 3 marks itself and stops at 1. Stopping at a marked row also ends the walk when
    // parents form a ring.
    for (int k = i; k >= 0 && !marked[size_t(k)]; k = parent[size_t(k)]) marked[size_t(k)] = 1;
  }
  QHash<QString, int> entryById;
  for (int i = 0; i < n; ++i) {
    if (!marked[size_t(i)]) continue;
    const T_kv_ia_file_row& row = rows[size_t(i)];
    _T_KV_IA_FILE_ entry;
    entry.id = row.id;
    entry.id_parent = row.id_parent;
    entry.name = row.name;
    entry.type = row.type;
    // This is the place in files.items, not the row number: if rows 0 and 1 were dropped, row 2
    // becomes entry 0.
    entry.own_index = files.count();
    if (!entryById.contains(row.id)) entryById.insert(row.id, entry.own_index);
    files.items.push_back(entry);
  }
  // Parents are resolved after all entries exist, because a folder may come later in the list than
  // its contents. -1 means a root.
  for (_T_KV_IA_FILE_& entry : files.items) entry.parent = entryById.value(entry.id_parent, -1);
}

// Replaces the list with what the current user's query returns. The list is emptied first, so
// every early exit leaves it empty and not with old entries. Connection and query errors are shown
// to the user, while a missing pg_db ends the function silently.
void ia_files_load(T_kv_ia_files& files) {
  files.items.clear();
  if (!pg_db) return;
  // the session user goes in as one checked literal
  const QString user = IsGUIDText(id_user) ? sql_id(id_user) : QStringLiteral("NULL");
  PGconn* connection = pg_db->connect();
  if (PQstatus(connection) != CONNECTION_OK) {
    ShowErrorMessage(msgConnect + Tj_pg_db::error_message(connection));
    // A libpq connection has to be closed even if it failed to open, so this path disconnects as
    // well. The message is fetched first because it belongs to the connection.
    pg_db->disconnect(connection);
    return;
  }
  PGresult* result = pg_db->execute_query_from_Connect(
      connection, QStringLiteral("SET var.oper_id_user = ") + user + QLatin1Char(';') + sqlFiles);
  if (PQresultStatus(result) != PGRES_TUPLES_OK) {
    ShowErrorMessage(msgTree + Tj_pg_db::error_message(connection));
    PQclear(result);
    pg_db->disconnect(connection);
    return;
  }
  // A PGresult stays valid after its connection is closed, so the connection can be released
  // before the rows are read. The result itself still needs PQclear below.
  pg_db->disconnect(connection);
  std::vector<T_kv_ia_file_row> rows;
  const int n = PQntuples(result);
  rows.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    T_kv_ia_file_row row;
    row.id = Tj_pg_db::get_value(result, QStringLiteral("id"), i);
    row.id_parent = Tj_pg_db::get_value(result, QStringLiteral("id_parent"), i);
    row.name = Tj_pg_db::get_value(result, QStringLiteral("name"), i);
    row.type = Tj_pg_db::get_value(result, QStringLiteral("i_id_file_type"), i).toInt();
    rows.push_back(row);
  }
  PQclear(result);
  ia_files_select(rows, files);
}

// Fills calc with the general conditions and one row for each situation and substance found. If it
// returns false, only the id and an empty row list have been set and the other fields keep their
// former values. True does not promise rows: a calculation without matching objects gives an empty
// list.
bool ia_load_calc(TkvConnection* connection, const QString& id, _T_KV_IA_CALC_& calc) {
  calc.id = id;
  calc.rows.clear();
  // The id is put into the SQL text by replacement, so anything that is not a GUID is turned away
  // before a query is built.
  if (!IsGUIDText(id)) return false;
  const QString literal = sql_id(id);
  TkvQuery query(nullptr, connection);
  query.ExecSQL(QString(sqlCalc).replace(QStringLiteral("$ID$"), literal));
  if (query.RecordCount() != 1) return false;
  const double celsius = Number(query, QStringLiteral("temperature"));
  // Stored in Celsius and used in kelvin: 20 becomes 293.15. A missing temperature must stay
  // exactly ia_null to be recognised later.
  calc.temperature = celsius == ia_null ? ia_null : celsius + 273.15;
  calc.air_density = Number(query, QStringLiteral("air_density"));
  calc.average_wind_speed = Number(query, QStringLiteral("average_wind_speed"));
  calc.prob_heat_wave = Number(query, QStringLiteral("prob_heat_wave"));

  query.ExecSQL(QString(sqlRows).replace(QStringLiteral("$ID$"), literal));
  calc.rows.reserve(size_t(qMax(0, query.RecordCount())));
  for (; !query.Eof(); query.Next()) {
    _T_KV_IA_CALC_BASE_LVG_ r;
    r.name = query.GetString(QStringLiteral("name"));
    r.code = query.GetString(QStringLiteral("code"));
    const kvInt kind = query.GetInt(QStringLiteral("id_cs_type"));
    r.id_cs_type = kind.IsNull() ? -1 : kind.Value();
    r.mass = Number(query, QStringLiteral("mass"));
    // Without banking, the banking columns are not read at all, so figures left in them from an
    // earlier state of the equipment cannot enter the model.
    if (query.GetBool(QStringLiteral("has_banking"))) {
      r.banking_height = Number(query, QStringLiteral("banking_height"));
      r.banking_area = Number(query, QStringLiteral("banking_area"));
      r.banking_neighbors_area = Number(query, QStringLiteral("banking_neighbors_area"));
      r.banking_spill_coeff = Number(query, QStringLiteral("banking_spill_coeff"));
    } else {
      r.banking_height = ia_null;
      r.banking_area = 0;
      r.banking_neighbors_area = 0;
      r.banking_spill_coeff = 0;
    }
    r.max_spill_area = Number(query, QStringLiteral("max_spill_area"));
    // A negative limit means no limit and is replaced by the constant, so the calculation needs no
    // special case for it.
    if (r.max_spill_area < 0) r.max_spill_area = ia_unlimited_spill_area;
    r.spill_coeff = Number(query, QStringLiteral("spill_coeff"));
    // a liquid keeps its density in density: liquid_density is a liquefied gas's
    const double liquid = Number(query, QStringLiteral("liquid_density"));
    r.density = r.id_cs_type == 3 || liquid == ia_null ? Number(query, QStringLiteral("density")) : liquid;
    r.molar_mass = Number(query, QStringLiteral("molar_mass"));
    r.normal_boiling_point = Number(query, QStringLiteral("normal_boiling_point"));
    const bool calcRadiation = query.GetBool(QStringLiteral("calculate_heat_radiation_density"));
    const bool calcBurnout = query.GetBool(QStringLiteral("calculate_specific_burnout_speed"));
    // The two branches fill different fields. When the radiation is to be calculated, the oil flag
    // matters and the density is cleared to ia_null; when it is given, the density and the kind of
    // liquid are read and the oil flag keeps its default.
    if (calcRadiation) {
      r.is_oil_product = query.GetBool(QStringLiteral("is_oil_product"));
      r.jet_radiation_density = ia_null;
    } else {
      // stored in kW/m² as the substance editor shows it
      const double given = Number(query, QStringLiteral("jet_radiation_density"));
      // 60 in the database becomes 60000 W/m², the unit of the table's column. The marker is
      // passed on without being multiplied.
      r.jet_radiation_density = given == ia_null ? ia_null : given * 1000;
      r.liquid_type = LiquidType(query.GetString(QStringLiteral("liquid_type")));
    }
    // The heat of combustion is read for calculating the burnout speed, or the radiation of a
    // liquid that is not an oil product. Otherwise the field keeps its default.
    if (calcBurnout || (calcRadiation && !r.is_oil_product))
      r.heat_of_combustion = Number(query, QStringLiteral("heat_of_combustion"));
    r.specific_burnout_speed = calcBurnout ? ia_null : Number(query, QStringLiteral("specific_burnout_speed"));
    // Type 3 needs these two even when the burnout speed is given, because ia_row_cells shows them
    // among the inputs of the flash evaporation.
    if (calcBurnout || r.id_cs_type == 3) {
      r.vaporization_heat = Number(query, QStringLiteral("vaporization_heat"));
      r.specific_heat = Number(query, QStringLiteral("specific_heat"));
    }
    calc.rows.push_back(r);
  }
  return true;
}

TFr_kv_ia_ModelTest::TFr_kv_ia_ModelTest(QWidget* owner) : QWidget(owner) {
  setObjectName(QStringLiteral("Fr_kv_ia_ModelTest"));
  BuildLayout();
}

TFr_kv_ia_ModelTest::~TFr_kv_ia_ModelTest() = default;

// Builds the tree on the left and, on the right, a stack of the placeholder panel and the result
// tabs. The signals are connected at the very end, so nothing done while building can call a
// handler that expects finished widgets.
void TFr_kv_ia_ModelTest::BuildLayout() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new TkvFoldSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  root->addWidget(Splitter1);

  j_fr_files_control = new Tj_fr_tv_control_(Splitter1);
  j_fr_files_control->setObjectName(QStringLiteral("j_fr_files_control"));
  j_fr_files_control->setMinimumWidth(1);
  j_fr_files_control->j_fr_gb_tv_1->gb->setTitle(QStringLiteral("Проводник"));
  j_fr_files_control->j_fr_gb_tv_1->below_caption = true;
  Tj_fr_sb_control_* bar = j_fr_files_control->j_fr_sb_control_1;
  // The shared button bar brings more buttons than this view uses, so all are hidden and two are
  // shown again. arrange_buttons comes after that because it has to work with the final
  // visibility.
  for (QToolButton* button : bar->buttons()) button->setVisible(false);
  sb_select = bar->sb_select;
  sb_ok = bar->sb_ok;
  sb_select->setVisible(true);
  sb_ok->setVisible(true);
  // The button repeats the current calculation, so it stays off until j_fr_tv_1tvChange finds one
  // selected.
  sb_ok->setEnabled(false);
  bar->arrange_buttons();
  tv = j_fr_files_control->tree_view();
  // With a stretched last section the only column would be held to the width of the view. Sized to
  // its contents, it can grow beyond it and be scrolled, so long names stay readable.
  tv->header()->setStretchLastSection(false);
  tv->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  Splitter1->addWidget(j_fr_files_control);

  auto* work = new QWidget(Splitter1);
  auto* stack = new QStackedLayout(work);
  p_calc = MakeKvCalcPanel(work);
  stack->addWidget(p_calc);
  p_read = new QWidget(work);
  p_read->setObjectName(QStringLiteral("p_read"));
  auto* readLayout = new QVBoxLayout(p_read);
  readLayout->setContentsMargins(0, 0, 0, 0);
  pc_ia_main = new QTabWidget(p_read);
  pc_ia_main->setObjectName(QStringLiteral("pc_ia_main"));
  readLayout->addWidget(pc_ia_main);
  stack->addWidget(p_read);
  Splitter1->addWidget(work);
  // Factor 0 lets the tree keep its width when the window grows, and the work area takes the extra
  // space. The sizes below are just the starting split, 300 to 700 before scaling.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({KvScaled(300, this), KvScaled(700, this)});

  // Makes a tab page with a layout without margins and returns it, so that the caller only has to
  // create the content and add it.
  const auto page = [this](const char* name, const QString& caption) {
    auto* sheet = new QWidget(pc_ia_main);
    sheet->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    pc_ia_main->addTab(sheet, caption);
    return sheet;
  };
  QWidget* first = page("th_liquid__F_pr__u_0__t_fire_0", QStringLiteral("Fпр t_0 Резервуар, ёмкость"));
  sg_liquid__F_pr__u_0__t_fire_0 = new TFr_kv_TableControl(first);
  sg_liquid__F_pr__u_0__t_fire_0->setObjectName(QStringLiteral("sg_liquid__F_pr__u_0__t_fire_0"));
  sg_liquid__F_pr__u_0__t_fire_0->SetTitle(
      QStringLiteral("Пожар пролива, ёмкость(резервуар), мгновенное воспломенение, тепловое излучение"));
  first->layout()->addWidget(sg_liquid__F_pr__u_0__t_fire_0);
  TGridColumns* columns = sg_liquid__F_pr__u_0__t_fire_0->TableControl()->Columns();
  columns->BeginUpdate();
  // each column as wide as its header and its values: names and methods are long
  for (const QString& caption : ia_column_captions()) columns->AddCaption(caption)->SetAutoSize(casBoth);
  columns->EndUpdate();

  QWidget* second = page("TabSheet1", QStringLiteral("Fпр t_а Резервуар, ёмкость"));
  th_liquid__F_pr__u_0__t_fire_a = new TFr_kv_TableControl(second);
  th_liquid__F_pr__u_0__t_fire_a->setObjectName(QStringLiteral("th_liquid__F_pr__u_0__t_fire_a"));
  second->layout()->addWidget(th_liquid__F_pr__u_0__t_fire_a);

  QWidget* errors = page("th_error", QStringLiteral("Ошибки"));
  sg_error = new Tj_fr_sg_control_(errors);
  sg_error->setObjectName(QStringLiteral("sg_error"));
  sg_error->gb()->setTitle(QStringLiteral("Список ошибок"));
  errors->layout()->addWidget(sg_error);
  kv_set_grid_header(sg_error, {{{QStringLiteral("№")}, false}, {{QStringLiteral("Текст ошибки")}, true}});

  ShowWorkArea(false);
  connect(tv, &QTreeWidget::itemSelectionChanged, this, [this] { RunShowingErrors([this] { j_fr_tv_1tvChange(); }); });
  connect(sb_select, &QToolButton::clicked, this,
          [this] { RunShowingErrors([this] { j_fr_sb_control_1sb_selectClick(); }); });
  connect(sb_ok, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { j_fr_sb_control_1sb_okClick(); }); });
}

void TFr_kv_ia_ModelTest::ShowWorkArea(bool calculation) {
  // The stack is not kept in a field but found again through the parent of p_read. The static cast
  // holds only as long as BuildLayout gives that parent a QStackedLayout.
  auto* stack = static_cast<QStackedLayout*>(p_read->parentWidget()->layout());
  stack->setCurrentWidget(calculation ? p_read : static_cast<QWidget*>(p_calc));
}

// Finds the entry by its node pointer. The result points into FFiles.items and becomes invalid
// with the next ReloadFileTree, so callers must not keep it across a reload.
const _T_KV_IA_FILE_* TFr_kv_ia_ModelTest::SelectedEntry() const {
  const QList<QTreeWidgetItem*> selected = tv->selectedItems();
  if (selected.size() != 1) return nullptr;
  for (const _T_KV_IA_FILE_& entry : FFiles.items)
    if (entry.node == selected.front()) return &entry;
  return nullptr;
}

void TFr_kv_ia_ModelTest::ReloadFileTree() {
  TkvCursorScope hourGlass;
  // Clearing the tree would report a changed selection while nodes and entries do not match. As
  // the signals are blocked, a caller that wants the work area to follow must call
  // j_fr_tv_1tvChange itself, as SelectCalculation does.
  const QSignalBlocker block(tv);
  // the nodes go before the entries they stand for
  tv->clear();
  ia_files_load(FFiles);
  TKvData* images = KvData();
  std::vector<size_t> waiting;
  for (size_t i = 0; i < FFiles.items.size(); ++i) waiting.push_back(i);
  // parents may come after their children: passes until every entry has its node
  while (!waiting.empty()) {
    // Entries whose parent has no node yet wait for the next pass. If a child is entry 0 and its
    // folder entry 1, the first pass places the folder and the second the child.
    std::vector<size_t> next;
    for (size_t i : waiting) {
      _T_KV_IA_FILE_& entry = FFiles.items[i];
      if (entry.parent < 0)
        entry.node = new QTreeWidgetItem(tv, {entry.name});
      else if (QTreeWidgetItem* owner = FFiles.items[size_t(entry.parent)].node)
        entry.node = new QTreeWidgetItem(owner, {entry.name});
      else
        next.push_back(i);
      if (entry.node && images) entry.node->setIcon(0, images->FileTypeImages.Icon(entry.type));
    }
    // a cycle of parents would never place: those become roots
    if (next.size() == waiting.size()) {
      // A pass that placed nothing means a ring of parents. Only the first waiting entry is made a
      // root: if A and B name each other, A is cut loose, and in the next pass A is placed and B
      // goes under it. So each stuck pass is followed by progress and the loop ends.
      FFiles.items[next.front()].parent = -1;
    }
    waiting.swap(next);
  }
}

// Rebuilds the tree and selects the entry with this id, ignoring case. An id that is no longer in
// the tree leaves nothing selected.
void TFr_kv_ia_ModelTest::SelectCalculation(const QString& id) {
  ReloadFileTree();
  const QString wanted = id.toLower();
  for (const _T_KV_IA_FILE_& entry : FFiles.items) {
    if (entry.id.toLower() != wanted) continue;
    // Only the folders above the entry are expanded, from the nearest up to the root, so that the
    // selected node can be seen.
    for (QTreeWidgetItem* node = entry.node ? entry.node->parent() : nullptr; node; node = node->parent())
      node->setExpanded(true);
    {
      // The three calls below could each report a change and load the calculation again. They run
      // silently, and the single call after the block does the loading once.
      const QSignalBlocker block(tv);
      tv->clearSelection();
      tv->setCurrentItem(entry.node);
      entry.node->setSelected(true);
    }
    j_fr_tv_1tvChange();
    return;
  }
}

// Brings the button and the work area in line with the selection. A folder, no selection or
// several selected nodes all show the placeholder.
void TFr_kv_ia_ModelTest::j_fr_tv_1tvChange() {
  const _T_KV_IA_FILE_* entry = SelectedEntry();
  const bool calculation = entry && entry->type == 7;
  sb_ok->setEnabled(calculation);
  ShowWorkArea(calculation);
  if (calculation) ShowCalculation(entry->id);
}

void TFr_kv_ia_ModelTest::j_fr_sb_control_1sb_selectClick() {
  // The id is copied before the call because the reload empties FFiles.items, and a reference into
  // the entry would be left dangling while it is still being compared.
  if (const _T_KV_IA_FILE_* entry = SelectedEntry())
    SelectCalculation(QString(entry->id));
  else
    ReloadFileTree();
}

// Loads and computes the shown calculation again, so changed data appears without touching the
// tree. The id is copied because ia_load_calc writes to FCalc.id while reading its argument.
void TFr_kv_ia_ModelTest::j_fr_sb_control_1sb_okClick() { ShowCalculation(QString(FCalc.id)); }

void TFr_kv_ia_ModelTest::ShowCalculation(const QString& id) {
  TkvCursorScope hourGlass;
  TGridItems* items = sg_liquid__F_pr__u_0__t_fire_0->TableControl()->Items();
  items->BeginUpdate();
  try {
    items->Clear();
    // The result is not tested because a failed load leaves FCalc.rows empty, and the table then
    // simply stays empty.
    ia_load_calc(KvApplication()->Connection(), id, FCalc);
    for (_T_KV_IA_CALC_BASE_LVG_& row : FCalc.rows) {
      // The row is taken by reference: ia_calc_row stores its results in it, and ia_row_cells
      // reads them from there on the next line.
      ia_calc_row(FCalc, row);
      items->Add()->SubItems()->Assign(ia_row_cells(row));
    }
  } catch (...) {
    // BeginUpdate needs its EndUpdate on the failing path too, or the table would stay in update
    // mode after the error has been shown.
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
  sg_liquid__F_pr__u_0__t_fire_0->UpdateTableVisibility();
}
