/*
 * Sets up the multi-stream network editor: net_ms_look() fills the description that the shared
 * TkvNetFrame constructor takes, and the constructor here then gives two of the frame's export
 * actions names of their own.
 */
#include "models/network/gui/u_fr_net_ms_model.h"

#include "db/kv_useraccess.h"

namespace {

TkvNetFrameLook net_ms_look() {
  TkvNetFrameLook look;
  look.frame_name = "fr_net_ms_model_";
  look.pages_name = "pc_net_ms_model";
  look.multi_stream = true;
  look.pages_help = 1312;
  look.calc_help = 1302;
  look.settings_help = 1311;
  look.report_help = 1310;
  look.sources_help = 1309;
  look.chart_help = 1308;
  look.results_help = 1303;
  look.error_help = 1307;
  look.orders_help = 1312;
  look.total_help = 1343;
  look.analysis_help = 1342;
  look.name_help = 1316;
  look.notes_help = 1315;
  look.projection_help = 1314;
  look.after_calc_help = 1324;
  look.save_help = 1306;
  look.start_help = 1304;
  look.export_help = 1305;
  look.pane_help = 1328;
  look.segments_width = 560;
  // the simulation model takes no multi-stream calculation: not offered
  look.exports = {{"Export_RV", QStringLiteral("Экспорт в модель «Vizedav-ЭВ»"), 0, TkvUserAccess::ftCalcNet},
                  {"Export_ETE_IT", QStringLiteral("Экспорт в модель «Vizedav-ЭВ» (индивидуально-поточная модель)"),
                   1, TkvUserAccess::ftCalcEteIt}};
  return look;
}

}  // namespace

Tfr_net_ms_model_::Tfr_net_ms_model_(QWidget* parent)
    : TkvNetFrame<Raraduru_net_ms_model_calc>(net_ms_look(), parent) {
  // The indices follow the order of look.exports in net_ms_look(), 0 for Export_RV and 1 for
  // Export_ETE_IT, so moving an entry there means changing the index here.
  Export_RV = export_items[0];
  Export_ETE_IT = export_items[1];
}
