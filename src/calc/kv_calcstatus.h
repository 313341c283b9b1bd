#pragma once
// Texts of the server's calculation status codes per file type, and the server's table of
// event types recorded during a calculation.

#include <QString>

#include "db/kv_dbitem.h"
#include "db/kv_table.h"

// Server status codes of a calculation.
enum : int {
  cssNotCalculated = 0,
  cssQueued = 1,
  cssSuspended = 2,
  cssFinished = 3,
  cssInputError = 4,
  cssFinishedAtLimit = 5,
  cssFatalError = 6,
  cssRunning = 7,
};

struct TkvCalcStatus {
  int Code;
  const char16_t* Text;
};

// Empty for status <= 0. A file type without texts or a status without a text gives an
// empty text, or raises when asked.
QString GetCalcStatusText(int fileType, int status, bool raiseWhenUnknown);

class TkvCalcEventType : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;

  int Id() const { return FId; }
  void SetId(int id) { FId = id; }
  const QString& Name() const { return FName; }
  void SetName(const QString& name) override { FName = name; }
  const QString& Description() const { return FDescription; }
  void SetDescription(const QString& text) { FDescription = text; }

  void LoadFromDataSet(TkvDataSet* dataSet) override;
  QString GetName() const override { return FName; }

private:
  int FId = 0;
  QString FName;
  QString FDescription;
};

class TkvCalcEventTypes : public TkvTable {
public:
  explicit TkvCalcEventTypes(QObject* owner = nullptr);
  ~TkvCalcEventTypes() override;

  // Open the table on first use.
  TkvCalcEventType* FindByID(int id);
  QString GetName(int id, bool formatUnknown = true, bool raiseUnknown = false);
};

// The application-wide table: made on first use, owned by the application object and bound
// to its main connection; not opened yet.
TkvCalcEventTypes* GetCalcEventTypes();
