/*
 * Runs the common loading sequence of the result parts and keeps their state. Load checks the
 * prerequisites, opens a query for the model and hands it to the derived LoadFromQuery, which
 * calls OpenStatement and reads the rows. Clear returns a part to the not loaded state.
 */
#include "models/field/calc/kv_polresultpart.h"

#include <cmath>

#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/field/calc/kv_polmodel.h"
#include "platform/sysutils.h"

namespace kv_polresultpart_impl {

const QString sNoConnection = QStringLiteral("Для таблицы '%s' не установлен объект подключения.");
const QString sNoModel = QStringLiteral("Не установлен расчёт.");
const QString sNoMap = QStringLiteral(" - Не указан чертёж.");

}  // namespace kv_polresultpart_impl

TkvPolResultPart::TkvPolResultPart(const QString& schemeName) : FSchemeName(schemeName) {}

TkvPolResultPart::~TkvPolResultPart() = default;

void TkvPolResultPart::CheckReady() {
  using namespace kv_polresultpart_impl;
  if (!FConnection) throw Exception(Format(sNoConnection, {ClassName()}));
  if (!FModel) throw Exception(ClassName() + QStringLiteral(" - ") + sNoModel);
  if (!FMap) throw Exception(ClassName() + sNoMap);
}

void TkvPolResultPart::Clear() {
  if (FState == rsNotLoaded) return;
  try {
    DoClear();
  } catch (...) {
    // The state is reset even if clearing fails, so Load can run again.
    FState = rsNotLoaded;
    throw;
  }
  FState = rsNotLoaded;
}

void TkvPolResultPart::Load() {
  // A failed part is not retried until Clear resets its state.
  if (FState != rsNotLoaded) return;
  QString message;
  try {
    Clear();
    FState = rsLoading;
    CheckReady();
    TkvQuery query(nullptr, FConnection);
    query.SetOwnerKey(FModel->Cluster());
    LoadFromQuery(&query);
    FState = rsLoaded;
    return;
  } catch (const std::exception& e) {
    message = ExceptionMessage(e);
  }
  // what was read before the failure is not shown as a result
  try {
    // An error while discarding is swallowed so that the caller gets the message of the original
    // failure.
    DoClear();
  } catch (...) {
  }
  FState = rsFailed;
  throw Exception(message);
}

void TkvPolResultPart::OpenStatement(TkvQuery* query, const QString& statement) {
  // The prelude with the calculation's id must precede the statement in the SQL text.
  query->SQL().append(KvPolCalcIdPrelude(FModel->ID()));
  query->SQL().append(ReplaceSQLVariable(statement, sqlvSchemeName, FSchemeName));
  query->Open();
}
