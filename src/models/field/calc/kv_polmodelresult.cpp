/*
 * Owns the three parts of a calculation's result and keeps them bound to the same connection,
 * model and map. Each setter stores a changed pointer and hands it to the parts through their
 * common base TkvPolResultPart; the parts do their own loading. The three pointers are held as
 * plain pointers and are not deleted here.
 */
#include "models/field/calc/kv_polmodelresult.h"

#include "models/field/calc/kv_polresultcritical.h"
#include "models/field/calc/kv_polresultevents.h"
#include "models/field/calc/kv_polresultofp.h"

// The parts are created unbound: they get the schema name only, and the pointers follow through
// the setters.
TkvPolModelResult::TkvPolModelResult(const QString& schemaName)
    : FSchemaName(schemaName),
      FEvents(std::make_unique<TkvPolEvents>(schemaName)),
      FOfpTable(std::make_unique<TkvPolOfpTable>(schemaName)),
      FCalcResultData(std::make_unique<TkvPolCalcResultData>(schemaName)) {}

TkvPolModelResult::~TkvPolModelResult() = default;

void TkvPolModelResult::Clear() {
  FOfpTable->Clear();
  FCalcResultData->Clear();
  FEvents->Clear();
}

void TkvPolModelResult::SetConnection(TkvConnection* connection) {
  // An unchanged pointer is not passed on, so repeated calls leave the parts alone.
  if (connection == FConnection) return;
  FConnection = connection;
  for (TkvPolResultPart* part : {static_cast<TkvPolResultPart*>(FOfpTable.get()),
                                 static_cast<TkvPolResultPart*>(FCalcResultData.get()),
                                 static_cast<TkvPolResultPart*>(FEvents.get())})
    part->SetConnection(connection);
}

void TkvPolModelResult::SetModel(TkvPolModel* model) {
  if (model == FModel) return;
  FModel = model;
  for (TkvPolResultPart* part : {static_cast<TkvPolResultPart*>(FOfpTable.get()),
                                 static_cast<TkvPolResultPart*>(FCalcResultData.get()),
                                 static_cast<TkvPolResultPart*>(FEvents.get())})
    part->SetModel(model);
}

void TkvPolModelResult::SetMap(TkvPolMap* map) {
  if (map == FMap) return;
  FMap = map;
  for (TkvPolResultPart* part : {static_cast<TkvPolResultPart*>(FOfpTable.get()),
                                 static_cast<TkvPolResultPart*>(FCalcResultData.get()),
                                 static_cast<TkvPolResultPart*>(FEvents.get())})
    part->SetMap(map);
}

// Gives 0 to 3 and loads nothing itself.
int TkvPolModelResult::LoadedParts() const {
  int count = 0;
  if (!FOfpTable->IsEmpty()) ++count;
  if (!FCalcResultData->IsEmpty()) ++count;
  if (!FEvents->IsEmpty()) ++count;
  return count;
}
