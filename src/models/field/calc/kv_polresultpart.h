#pragma once
// One part of a finished field-model calculation's results: read once, on the main thread,
// when the tab that shows it is first opened, and kept until the model reloads.

#include <QString>

#include "core/kv_rounding.h"

class TkvConnection;
class TkvPolMap;
class TkvPolModel;
class TkvQuery;

class TkvPolResultPart {
public:
  enum TState : int { rsNotLoaded = 0, rsLoading = 1, rsLoaded = 2, rsFailed = 3 };

  explicit TkvPolResultPart(const QString& schemeName);
  virtual ~TkvPolResultPart();
  TkvPolResultPart(const TkvPolResultPart&) = delete;
  TkvPolResultPart& operator=(const TkvPolResultPart&) = delete;

  // Raises without a connection, a model or a drawing.
  virtual void CheckReady();
  // True until a load was tried.
  bool IsEmpty() const { return FState == rsNotLoaded; }
  // Back to not loaded (from any state), the rows freed.
  void Clear();
  // Reads the part when it is not loaded; a failed load stays failed (and raises) until
  // Clear. Main thread.
  void Load();

  int GetState() const { return FState; }
  const QString& GetSchemeName() const { return FSchemeName; }
  TkvConnection* GetConnection() const { return FConnection; }
  void SetConnection(TkvConnection* connection) { FConnection = connection; }
  TkvPolModel* GetModel() const { return FModel; }
  void SetModel(TkvPolModel* model) { FModel = model; }
  TkvPolMap* GetMap() const { return FMap; }
  void SetMap(TkvPolMap* map) { FMap = map; }

  // The class name the messages give.
  virtual QString ClassName() const = 0;

protected:
  virtual void DoClear() {}
  virtual void LoadFromQuery(TkvQuery* /*query*/) {}
  // The view's statement for the query: the calculation's session line, then the select
  // with the schema put in; opens it.
  void OpenStatement(TkvQuery* query, const QString& statement);
  // Set by the destructors of the parts: DoClear leaves the rows to them.
  bool FDestroying = false;

private:
  QString FSchemeName;
  TkvConnection* FConnection = nullptr;
  TkvPolModel* FModel = nullptr;
  TkvPolMap* FMap = nullptr;
  int FState = rsNotLoaded;
};
