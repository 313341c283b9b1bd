#pragma once
// Makes the application object's services of the higher layers, in the order the
// application object asks for them, and keeps them in step with the login.

#include "core/kv_application.h"

class TkvProgramServices : public TkvAppServiceFactory {
public:
  void CreateClusters(TkvApplication& app) override;
  void CreateConnection(TkvApplication& app) override;
  void CreateCalculations(TkvApplication& app) override;
  void SetClientIPVariable(TkvApplication& app) override;
  void CreateUserOptions(TkvApplication& app) override;
  void CreateUserAccess(TkvApplication& app) override;
  void CreateDownloadMaster(TkvApplication& app) override;
  void CreateFileTable(TkvApplication& app) override;
  void UserIdChanged(TkvApplication& app) override;
  void LogCreated(TkvApplication& app, TkvLog& log) override;
};

// The template variables the application keeps in the main connection's list.
inline const QString kvsVarClientIP = QStringLiteral("$CLIENT_IP$");
inline const QString kvsVarUserId = QStringLiteral("$USER_ID$");
