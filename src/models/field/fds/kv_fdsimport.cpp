/*
 * Turns a parsed device file into two bulk copies and a status change that commit or roll back
 * together. KvFdsImportResults gives the parser the critical limits and the map's sections,
 * parses, and opens the transaction only if a value remains after TCut has dropped the late
 * seconds. SendDynamics and SendCriticalTimes then share one writer, switched from the first table
 * to the second between them. The TkvFdsModel methods at the end only forward to the free
 * functions.
 */
#include "models/field/fds/kv_fdsimport.h"

#include <QRegularExpression>

#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbwriters.h"
#include "db/kv_query.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/fds/kv_fdsdevicefile.h"
#include "models/field/fds/kv_fdsmodel.h"

namespace kv_fdsimport_impl {

const QString sBadTableName = QStringLiteral("Недопустимое имя таблицы результатов FDS: \"%1\"");
const QString sqlSetStatus = QStringLiteral("SELECT $SCHEME_NAME$.fn_sys_calcs_set_status($VALUES$)");

const QString fIdCalc = QStringLiteral("id_calc");
const QString fIdPlot = QStringLiteral("id_plot");
const QString fSecond = QStringLiteral("fire_time_second");
const QString fDffName = QStringLiteral("dff_name");
const QString fTime = QStringLiteral("fire_time_sec");
const QString fValue = QStringLiteral("danger_factor_value");
// the data table's value columns in factor-code order
const QString fValues[kvFdsFactorCount] = {QStringLiteral("temperature"), QStringLiteral("o2"), QStringLiteral("co2"),
                                           QStringLiteral("co"),          QStringLiteral("hcl"), QStringLiteral("dm")};

// Seconds past the latest section's critical time are left out once every section reached one.
struct TCut {
  // While Active is false nothing is skipped and Limit has no meaning. The comparison is strict:
  // with Limit 50, second 50 is still sent and 51 is not.
  bool Active = false;
  double Limit = 0;
  bool Skips(double second) const { return Active && second > Limit; }
};

// Applies the same cut as SendDynamics, so a value that lies only in skipped seconds does not
// count. It asks for one real value because SendDynamics also writes rows whose factors are all
// null.
bool AnyValueToSend(const TkvFDSResultParser& parser, const TCut& cut) {
  for (const auto& plot : parser.Plots)
    for (const TkvFdsOFP& ofp : plot->Seconds)
      if (!cut.Skips(ofp.Second) && ofp.HasAnyValue()) return true;
  return false;
}

void SendDynamics(TCopyMethodWriter& writer, const TkvFDSResultParser& parser, const TCut& cut, const QString& calcId) {
  TkvDBFields* fields = writer.Fields();
  for (const auto& plot : parser.Plots)
    for (const TkvFdsOFP& ofp : plot->Seconds) {
      if (cut.Skips(ofp.Second)) continue;
      fields->SetUUID(fIdCalc, calcId);
      fields->SetUUID(fIdPlot, plot->Id);
      fields->SetInteger(fSecond, ofp.Second);
      // The factor code indexes both the column name and the value, so fValues must keep the
      // enum's order; a swapped entry would store values under the wrong column without an error.
      for (int f = 0; f < kvFdsFactorCount; ++f) fields->SetDouble(fValues[f], ofp.Value(f));
      writer.WriteRow();
    }
  writer.Flush();
}

void SendCriticalTimes(TCopyMethodWriter& writer, const TkvFDSResultParser& parser, const TCut& cut,
                       const QString& calcId) {
  TkvDBFields* fields = writer.Fields();
  for (const TkvFdsCriticalOFP* record : parser.CriticalList) {
    // The list can hold a factor reached after the cut. Dropping it keeps this table within the
    // seconds that SendDynamics wrote.
    if (cut.Skips(record->Time.Value())) continue;
    fields->SetUUID(fIdCalc, calcId);
    fields->SetUUID(fIdPlot, record->PlotId);
    fields->SetText(fDffName, KvFdsFactorKey(record->Factor));
    fields->SetDouble(fTime, record->Time);
    fields->SetDouble(fValue, record->Value);
    writer.WriteRow();
  }
  writer.Flush();
}

}  // namespace kv_fdsimport_impl

QString KvFdsQuotedTableName(const QString& name) {
  // Exactly one dot and 1 to 63 characters on each side. Quotes and blanks cannot match, so the
  // captured parts need no escaping when they are quoted below.
  static const QRegularExpression plain(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]{0,62})\\.([A-Za-z_][A-Za-z0-9_]{0,62})$"));
  const QRegularExpressionMatch match = plain.match(name);
  if (!match.hasMatch()) throw Exception(kv_fdsimport_impl::sBadTableName.arg(name));
  // Sh_Data.Tbl_1 becomes "sh_data"."tbl_1". The lowering is needed because a quoted name is
  // matched exactly by the server.
  return QLatin1Char('"') + match.captured(1).toLower() + QStringLiteral("\".\"") + match.captured(2).toLower() +
         QLatin1Char('"');
}

void KvFdsSetServerStatus(TkvPolModel* model, int status) {
  // Runs on the model's connection, which the import's writer also uses, so during an import the
  // status change belongs to the open transaction.
  TkvQuery query(nullptr, model->Connection());
  TkvDBFields* fields = query.Fields();
  fields->SetUUID(QStringLiteral("id"), model->ID());
  fields->SetInteger(QStringLiteral("id_last_status"), status);
  fields->SetInet(QStringLiteral("oper_ip"), KvApplication()->ClientIP());
  query.ExecValues(model->FillSchemeName(kv_fdsimport_impl::sqlSetStatus));
}

bool KvFdsImportResults(TkvPolModel* model, const QString& dataName, const QString& calcDataResTable,
                        const QString& fileName) {
  using namespace kv_fdsimport_impl;
  // both names go into statement texts: checked before anything is read or sent
  const QString dataTable = KvFdsQuotedTableName(dataName);
  const QString resultTable = KvFdsQuotedTableName(calcDataResTable);

  TkvFDSResultParser parser(fileName);
  const TkvPolModelParams* params = model->GetParams();
  // The parser holds temperatures in kelvin, so this limit is converted; the other limits are
  // passed as they are.
  parser.CritT = kvTemperature::ToKelvin(params->critical_temperature);
  parser.CritO2 = params->critical_o2;
  parser.CritCO2 = params->critical_co2;
  parser.CritCO = params->critical_co;
  parser.CritHCL = params->critical_hcl;
  TkvPolPlotTable* sections = model->GetMap()->GetPlots();
  for (int i = 0; i < sections->GetCount(); ++i) {
    auto* section = static_cast<TkvPolPlot*>(sections->GetItem(i));
    // Sections are registered before Parse, which fails without one. A repeated id finds the
    // existing plot, and the last section's limit stays.
    parser.FindOrAddPlot(section->GetID())->CriticalDM = section->GetNuDop();
  }
  if (!parser.Parse()) return false;

  TCut cut;
  cut.Active = parser.AllReached && !parser.MaxCriticalTime.IsNull();
  // Read even when the time is null; Active is then false, so Limit is never compared.
  cut.Limit = parser.MaxCriticalTime.Value();
  // a file whose devices name no section would only finish the calculation without results
  if (!AnyValueToSend(parser, cut)) return false;

  TCopyMethodWriter writer(dataTable, model->Connection());
  TkvQuery* query = writer.Query();
  // Stands before the try, so a failed start goes out as it is, with no rollback attempted.
  query->StartTransaction();
  try {
    // the server checks the acting user's right to the calculation the rows name
    query->ExecSQL(KvPolSessionPrelude(model->ID()) + KvPolTIDPrelude(QString()));
    SendDynamics(writer, parser, cut, model->ID());
    if (!parser.CriticalList.empty()) {
      // SendDynamics has flushed its rows by now; the writer must be reset and renamed before the
      // first critical time is written.
      writer.Reset();
      writer.TableName = resultTable;
      SendCriticalTimes(writer, parser, cut, model->ID());
    }
    KvFdsSetServerStatus(model, 3);
    query->Commit();
  } catch (const std::exception& e) {
    // Taken before the rollback, which may fail itself, so the caller gets the upload's own error.
    const QString message = ExceptionMessage(e);
    try {
      query->Rollback();
    } catch (const std::exception&) {
      // the connection is gone: the server has dropped the transaction itself
    }
    throw Exception(message);
  }
  // Comes after the commit and outside the try, so an error raised while notifying cannot lead to
  // a rollback of stored results.
  model->NotifyDataChanged();
  return true;
}

bool TkvFdsModel::ImportResults(const QString& fileName) {
  return KvFdsImportResults(this, DataName(), CalcDataResTable(), fileName);
}

void TkvFdsModel::SetServerStatus(int status) { KvFdsSetServerStatus(this, status); }
