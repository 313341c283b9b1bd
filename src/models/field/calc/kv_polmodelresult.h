#pragma once
// What a finished field-model calculation computed, bound to the calculation on its load
// and read part by part when first shown. Holds the binding only so far.

#include <QString>

class TkvConnection;
class TkvPolMap;
class TkvPolModel;

class TkvPolModelResult {
public:
  explicit TkvPolModelResult(const QString& schemaName) : FSchemaName(schemaName) {}

  // Forgets what was read; the binding stays.
  void Clear() { FLoadedParts = 0; }
  void SetConnection(TkvConnection* connection) { FConnection = connection; }
  void SetModel(TkvPolModel* model) { FModel = model; }
  void SetMap(TkvPolMap* map) { FMap = map; }

  const QString& GetSchemaName() const { return FSchemaName; }
  TkvConnection* GetConnection() const { return FConnection; }
  TkvPolModel* GetModel() const { return FModel; }
  TkvPolMap* GetMap() const { return FMap; }
  // Parts read so far; 0 after Clear.
  int LoadedParts() const { return FLoadedParts; }

private:
  QString FSchemaName;
  TkvConnection* FConnection = nullptr;
  TkvPolModel* FModel = nullptr;
  TkvPolMap* FMap = nullptr;
  int FLoadedParts = 0;
};
