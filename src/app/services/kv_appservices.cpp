#include "app/services/kv_appservices.h"

#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"

void TkvProgramServices::CreateClusters(TkvApplication& app) {
  app.SetClustersService(app.Adopt(new TkvClusterList()));
}

void TkvProgramServices::CreateConnection(TkvApplication& app) {
  TkvConnection* connection = app.Adopt(new TkvConnection());
  connection->SetCache(app.Cache());
  for (const auto& [code, text] : KvServerErrorTexts()) connection->AddErrorText(code, text);
  app.SetConnectionService(connection);
}

void TkvProgramServices::SetClientIPVariable(TkvApplication& app) {
  if (app.Connection()) app.Connection()->SetVariable(kvsVarClientIP, app.ClientIP());
}

void TkvProgramServices::UserIdChanged(TkvApplication& app) {
  if (app.Connection()) app.Connection()->SetVariable(kvsVarUserId, app.UserId());
}

void TkvProgramServices::LogCreated(TkvApplication& app, TkvLog& log) { log.SetConnection(app.Connection()); }
