#include "app/services/kv_appservices.h"

#include "calc/kv_calccollection.h"
#include "calc/kv_calcstatus.h"
#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_http.h"
#include "db/kv_useraccess.h"
#include "ui/data/kv_useroptiontable.h"

void TkvProgramServices::CreateClusters(TkvApplication& app) {
  app.SetClustersService(app.Adopt(new TkvClusterList()));
}

void TkvProgramServices::CreateConnection(TkvApplication& app) {
  TkvConnection* connection = app.Adopt(new TkvConnection());
  connection->SetCache(app.Cache());
  for (const auto& [code, text] : KvServerErrorTexts()) connection->AddErrorText(code, text);
  app.SetConnectionService(connection);
}

void TkvProgramServices::CreateCalculations(TkvApplication& app) {
  // made after the connection and so freed before it, stopping its status thread first
  auto* calculations = app.Adopt(new TkvCalcCollection());
  calculations->SetCache(app.Cache());
  calculations->SetConnection(app.Connection());
  app.SetCalculationsService(calculations);
  // the file views show the status texts of the calculation framework
  TkvDBFileTable::SetStatusTextProvider(
      [](int fileType, int status) { return GetCalcStatusText(fileType, status, false); });
}

void TkvProgramServices::SetClientIPVariable(TkvApplication& app) {
  if (app.Connection()) app.Connection()->SetVariable(kvsVarClientIP, app.ClientIP());
}

void TkvProgramServices::CreateUserOptions(TkvApplication& app) {
  // the operator's id and address follow the application's; loaded after a login
  TkvUserOptionTable* options = app.Adopt(TkvTable::Create<TkvUserOptionTable>().release());
  options->SetConnection(app.Connection());
  app.SetUserOptionsService(options);
}

void TkvProgramServices::CreateUserAccess(TkvApplication& app) {
  // empty until a login loads it (TkvUserAccess::LoadFromServer)
  app.SetUserAccessService(app.Adopt(new TkvUserAccess()));
}

void TkvProgramServices::CreateDownloadMaster(TkvApplication& app) {
  // made on the main thread; freed before the connection, stopping running downloads
  app.SetDownloadMasterService(app.Adopt(new TkvDownloadMaster()));
}

void TkvProgramServices::CreateFileTable(TkvApplication& app) {
  // connection, user, address and clusters follow the application's
  app.SetFileTableService(app.Adopt(new TkvDBFileTable()));
}

void TkvProgramServices::UserIdChanged(TkvApplication& app) {
  if (app.Connection()) {
    app.Connection()->SetVariable(kvsVarUserId, app.UserId());
    // statements without the user prelude (a calculation's own thread) act for him too
    app.Connection()->SetSessionUser(app.UserId(), app.SessionKey());
  }
  // a new user's options are read at the next open
  if (TkvUserOptionTable* options = app.UserOptions()) options->SetUserId(app.UserId());
  // the previous user's rights never pass to the next one; the login loads his own
  if (TkvUserAccess* access = app.UserAccess()) access->Reset();
}

void TkvProgramServices::LogCreated(TkvApplication& app, TkvLog& log) { log.SetConnection(app.Connection()); }
