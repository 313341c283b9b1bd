#pragma once
// What a finished field-model calculation computed, bound to the calculation on its load
// and read part by part when first shown: the hazard dynamics, the critical values and
// the events.

#include <QString>

#include <memory>

class TkvConnection;
class TkvPolCalcResultData;
class TkvPolEvents;
class TkvPolMap;
class TkvPolModel;
class TkvPolOfpTable;
class TkvPolResultPart;

class TkvPolModelResult {
public:
  explicit TkvPolModelResult(const QString& schemaName);
  ~TkvPolModelResult();
  TkvPolModelResult(const TkvPolModelResult&) = delete;
  TkvPolModelResult& operator=(const TkvPolModelResult&) = delete;

  // Every part back to not loaded; the binding stays.
  void Clear();
  // Each passes a changed value on to the three parts.
  void SetConnection(TkvConnection* connection);
  void SetModel(TkvPolModel* model);
  void SetMap(TkvPolMap* map);

  const QString& GetSchemaName() const { return FSchemaName; }
  TkvConnection* GetConnection() const { return FConnection; }
  TkvPolModel* GetModel() const { return FModel; }
  TkvPolMap* GetMap() const { return FMap; }
  // Parts whose load was tried since the last Clear.
  int LoadedParts() const;

  TkvPolOfpTable* GetOfpTable() const { return FOfpTable.get(); }
  TkvPolCalcResultData* GetCalcResultData() const { return FCalcResultData.get(); }
  TkvPolEvents* GetEvents() const { return FEvents.get(); }

private:
  QString FSchemaName;
  TkvConnection* FConnection = nullptr;
  TkvPolModel* FModel = nullptr;
  TkvPolMap* FMap = nullptr;
  // made in the order events, dynamics, critical values (freed the other way)
  std::unique_ptr<TkvPolEvents> FEvents;
  std::unique_ptr<TkvPolOfpTable> FOfpTable;
  std::unique_ptr<TkvPolCalcResultData> FCalcResultData;
};
