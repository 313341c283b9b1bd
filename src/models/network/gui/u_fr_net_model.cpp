/*
 * Sets up the shared network editor frame for the single-stream network model. A filled look
 * record with names, help numbers and export targets goes to the base constructor, and the derived
 * class then names the resulting export actions.
 */
#include "models/network/gui/u_fr_net_model.h"

#include "db/kv_useraccess.h"

namespace {

TkvNetFrameLook net_look() {
  TkvNetFrameLook look;
  look.frame_name = "fr_net_model_";
  look.pages_name = "pc_net_model";
  look.multi_stream = false;
  look.pages_help = 1255;
  look.calc_help = 1004;
  look.settings_help = 1255;
  look.report_help = 1256;
  look.sources_help = 1257;
  look.chart_help = 1258;
  look.results_help = 1263;
  look.error_help = 1259;
  look.orders_help = 1264;
  look.total_help = 1294;
  look.analysis_help = 1295;
  look.name_help = 1265;
  look.notes_help = 1266;
  look.projection_help = 1267;
  look.after_calc_help = 1269;
  look.save_help = 1260;
  look.start_help = 1262;
  look.export_help = 0;
  look.pane_help = 1284;
  look.segments_width = 500;
  // The order matters: the constructor below picks the export actions by position, so a reordered
  // entry would end up under the wrong member.
  look.exports = {
      {"Export_RVplus", QStringLiteral("Экспорт в модель «Vizedav-ЭВ+»"), 0, TkvUserAccess::ftCalcNetMs},
      {"Export_ETE_IT", QStringLiteral("Экспорт в модель «Vizedav-ЭВ» (индивидуально-поточная модель)"), 1,
       TkvUserAccess::ftCalcEteIt},
      {"Export_ETE_IS", QStringLiteral("Экспорт в модель «Vizedav-ЭВ» (имитационно-стохастическая модель)"), 2,
       TkvUserAccess::ftCalcEteIs}};
  return look;
}

}  // namespace

Tfr_net_model_::Tfr_net_model_(QWidget* parent) : TkvNetFrame<Raraduru_net_model_calc>(net_look(), parent) {
  // The base constructor has finished by now; export_items must hold at least three entries.
  Export_RVplus = export_items[0];
  Export_ETE_IT = export_items[1];
  Export_ETE_IS = export_items[2];
}
