#pragma once
// Rows of the industrial-risk views kept in memory, and the logged-in user of a test.

#include <QString>
#include <QStringList>

#include "core/kv_application.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_table.h"
#include "db/kv_tablelink.h"

#include <vector>

namespace kvindtest {

// One row: the columns are whatever the test sets into Fields(); a column added without
// a value is NULL.
class TIndRow : public TkvDataSet {
public:
  TkvDBFields* CreateFields() override { return new TkvDBFields(this); }
  void FetchRecord() override {}
};

// The application's user for the life of the scope.
class TUserScope {
public:
  explicit TUserScope(const QString& id) : FOld(KvApplication()->UserId()) { KvApplication()->SetUserId(id); }
  ~TUserScope() { KvApplication()->SetUserId(FOld); }
  TUserScope(const TUserScope&) = delete;
  TUserScope& operator=(const TUserScope&) = delete;

private:
  QString FOld;
};

inline const QString UserID = QStringLiteral("0a000000-0000-4000-8000-0000000000a1");

// The rows a table reports changed to its views.
class TChangedRows : public IkvTableLink {
public:
  explicit TChangedRows(TkvTable* table) { table->AddLink(this); }
  ~TChangedRows() override {
    if (FTable) FTable->RemoveLink(this);
  }
  TkvTable* LinkedTable() const override { return FTable; }
  void SetLinkedTable(TkvTable* table) override { FTable = table; }
  void Notify(int kind, TkvDBItem* item, int) override {
    if (kind == lnkChanged) Rows.push_back(item);
  }
  void Fill() override {}
  void Refresh() override { ++Refreshes; }
  void TableClosed() override {}
  void TableChanged() override {}
  void UpdateState() override {}
  void BeforeRefresh() override {}
  void AfterRefresh() override {}
  void DropCurrent() override {}
  void ClientNotification(TkvClientMessage&) override {}

  std::vector<TkvDBItem*> Rows;
  int Refreshes = 0;

private:
  TkvTable* FTable = nullptr;
};

// The names of a field set, in order.
inline QStringList FieldNames(const TkvDBFields& fields) {
  QStringList names;
  for (int i = 0; i < fields.Count(); ++i) names << fields.Fields(i)->Name();
  return names;
}

}  // namespace kvindtest
