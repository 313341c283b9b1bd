// Report options of the zone model as XML, and its report orders.

#include "models/common/kv_modelorders.h"
#include "models/common/kv_reportoptions.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace {

using TFormat = _RARADURU_ZON_MODEL_REPORT_FORMAT_;
using TOrder = _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS;

// The choice option and the room-list option of the table both point at this one object, so they
// read and write the same four members and cannot drift apart.
const TkvRoomChoice<TFormat> kTableChoice{&TFormat::includeTables, &TFormat::autoTable, &TFormat::allPlacementsTable,
                                          &TFormat::placementsTableKeys};
// The null second member is the place where the table has autoTable; the chart's format has no
// such member bound here.
const TkvRoomChoice<TFormat> kChartChoice{&TFormat::includeChart, nullptr, &TFormat::allPlacementsChart,
                                          &TFormat::placementsChartKeys};

// The one description of the report options, shared by setting defaults, writing XML and reading
// it, so an option added to the list takes part in all three.
const TkvReportOptionsXml<TFormat>& zon_report_xml() {
  using D = TkvOptionDefault;
  using F = TFormat;
  // Built on the first call and kept for the whole run. The strings are the option names in the
  // XML, so renaming one changes what is written and what is recognised in orders already stored.
  static const TkvReportOptionsXml<F> xml{
      kv_option_flag<F>("includeCombustibleData", &F::includeCombustibleData, true),
      kv_option_flag<F>("showSchema", &F::showSchema, true, 0),
      kv_option_text<F>("sectionNumber", &F::sectionNumber, "2.2.1"),
      kv_option_text<F>("sectionTitle", &F::sectionTitle, "", D::CalcName),
      kv_option_text<F>("fileFormat", &F::fileFormat, "DOCX"),
      kv_option_int<F>("tableStep", &F::tableStep, 1),
      kv_option_flag<F>("methodicSection", &F::methodicSection, true),
      kv_option_int<F>("startSecond", &F::startSecond, 0),
      kv_option_int<F>("endSecond", &F::endSecond, 0, D::MaxSeconds, true),
      kv_option_flag<F>("useStartSecond", &F::useStartSecond, false),
      kv_option_flag<F>("useEndSecond", &F::useEndSecond, false),
      kv_option_flag<F>("showCoChart", &F::showCoChart, true),
      kv_option_flag<F>("showCo2Chart", &F::showCo2Chart, true),
      kv_option_flag<F>("showO2Chart", &F::showO2Chart, true),
      kv_option_flag<F>("showHClChart", &F::showHClChart, true),
      kv_option_flag<F>("showTemperatureChart", &F::showTemperatureChart, true),
      kv_option_flag<F>("showDmChart", &F::showDmChart, true),
      kv_option_flag<F>("showSmokeLevelChart", &F::showSmokeLevelChart, true),
      kv_option_int<F>("roomCountOnChart", &F::roomCountOnChart, 5),
      kv_option_choice<F>("showPlacementsTable", &kTableChoice),
      kv_option_rooms<F>("idsPlacementsTable", &kTableChoice),
      kv_option_choice<F>("showPlacementsChart", &kChartChoice),
      kv_option_rooms<F>("idsPlacementsChart", &kChartChoice),
  };
  return xml;
}

// Gathers what the options need to know about this calculation: its name, its longest time and the
// id and number of each room. It is a snapshot, so it is built anew for each conversion and the
// placements have to be loaded before it is taken.
TkvReportContext zon_report_context(const Raraduru_zon_model_calc& calc) {
  TkvReportContext context;
  context.name = calc.param.name;
  context.max_seconds = calc.param.max_calc_time_second;
  context.rooms.reserve(static_cast<size_t>(calc.placement_count()));
  for (const _RARADURU_ZON_MODEL_PLACEMENT_& room : calc.placements) context.rooms.push_back({room.id, room.number});
  return context;
}

const QString kZonReportType = QStringLiteral("TF_CALC_OFP_ZONE");

}  // namespace

// Fills the format from the name and the time limit alone. The context carries no rooms here,
// unlike the one used for reading and writing XML.
void Raraduru_zon_model_calc::report_format_default(_RARADURU_ZON_MODEL_REPORT_FORMAT_& format) const {
  TkvReportContext context;
  context.name = param.name;
  context.max_seconds = param.max_calc_time_second;
  zon_report_xml().set_defaults(format, context);
}

QString Raraduru_zon_model_calc::report_format_to_xml(const _RARADURU_ZON_MODEL_REPORT_FORMAT_& format) const {
  return zon_report_xml().to_xml(format, zon_report_context(*this));
}

// Writes only into the format passed in; the calculation gives the context and stays unchanged.
void Raraduru_zon_model_calc::report_format_from_xml(const QString& xml,
                                                     _RARADURU_ZON_MODEL_REPORT_FORMAT_& format) const {
  zon_report_xml().from_xml(xml, format, zon_report_context(*this));
}

// One context serves all orders of the result, since the rooms do not change while they are read.
// The lambda turns the stored text of an order into its format record.
void Raraduru_zon_model_calc::parse_report_options(const pg_result* result) {
  const TkvReportContext context = zon_report_context(*this);
  kv_read_orders(result, report_orders,
                 [&context](TOrder& order) { zon_report_xml().from_xml(order.data, order.format, context); });
  // Set after the orders are read, so the loaded stamp matches the server's only once the list has
  // been filled.
  loaded_stamp[3] = server_stamp[3];
}

QString Raraduru_zon_model_calc::report_options_sql() const { return kv_orders::select_sql(param.id); }

// The XML is made afresh from order.format; order.data, the text an order was read from, is not
// used.
QString Raraduru_zon_model_calc::insert_report_options_sql(const _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS& order) const {
  return kv_orders::insert_sql(param.id, kZonReportType, report_format_to_xml(order.format), param.id_parent,
                               order.filename, order.send_email);
}

// An index outside the list gives an empty string instead of a statement.
QString Raraduru_zon_model_calc::delete_report_options_sql(int32_t index) const {
  return report_orders.valid(index) ? kv_orders::delete_sql(report_orders[index].id) : QString();
}

// The list is cleared before the query runs, so a failed load leaves no orders of an earlier one
// behind.
bool Raraduru_zon_model_calc::load_report_options() {
  clear_report_orders();
  return kv_legacy_run(db, report_options_sql(), TkvRunAccept::Tuples,
                       [this](const PGresult* result) { parse_report_options(result); });
}

// The limit is checked against the orders held in memory, so they should be loaded first. The new
// order goes to the database only; report_orders gets it with the next load_report_options.
bool Raraduru_zon_model_calc::insert_report_options(const _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS& order) {
  if (report_order_count() >= max_count_files_report_options) {
    show_legacy_error(kv_orders::too_many_text());
    return false;
  }
  return kv_legacy_run(db, insert_report_options_sql(order), TkvRunAccept::TuplesOrCommand);
}

bool Raraduru_zon_model_calc::delete_report_options(int32_t index) {
  // Checked before the statement is built, because delete_report_options_sql answers a bad index
  // with empty text, which must not be run.
  if (!report_orders.valid(index)) return false;
  return kv_legacy_run(db, delete_report_options_sql(index), TkvRunAccept::TuplesOrCommand);
}
