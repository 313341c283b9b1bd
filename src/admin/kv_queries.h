#pragma once
// The administrator's stored SQL queries: named texts kept on the server, listed (rows
// marked deleted are left out) and written through the table layer.

#include <QString>

#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

namespace kvqueries {

inline const QString TableName = QStringLiteral("sh_local_reports.tbl_queries");
inline const QString SelectSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_REFERENCE';"
    "SELECT * FROM sh_local_reports.tbl_queries WHERE oper_type!=3 ORDER BY name;");
inline const QString InsertSQL = QStringLiteral(
    "INSERT INTO sh_local_reports.tbl_queries(oper_id_user,oper_ip,name,description,sql_query) VALUES ($VALUES$); "
    "SELECT currval('sh_local_reports.tbl_queries_id_seq') AS id;");
inline const QString UpdateSQL =
    QStringLiteral("UPDATE sh_local_reports.tbl_queries SET $NVALUES$,oper_type=2 WHERE id=$ITEM_ID$;");
inline const QString DeleteSQL = QStringLiteral("DELETE FROM sh_local_reports.tbl_queries WHERE id = $ITEM_ID$;");

}  // namespace kvqueries

// One stored query; its id is the server's serial number as text.
class TkvQueriesItem : public TkvDBItem {
public:
  explicit TkvQueriesItem(TCollection* collection = nullptr);

  QString GetName() const override { return FName; }
  // Marks the query changed only for a different text.
  void SetName(const QString& name) override;
  QString Description;
  QString SqlQuery;

  void ReadFields(TkvDataSet* dataSet) override;
  // oper_id_user, oper_ip (left out of the XML form), id (a stored query only; always in
  // the XML form), name, description, sql_query.
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;

private:
  QString FName;
};

class TkvQueriesTable : public TkvTableTyped<TkvQueriesItem> {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvQueriesTable(QObject* owner = nullptr);
  ~TkvQueriesTable() override;

  TkvQueriesItem* GetQuery(int index) const { return static_cast<TkvQueriesItem*>(GetItem(index)); }
  // Always the application's current main connection.
  TkvConnection* GetConnection() const override;

protected:
  // The acting user of this load.
  void LoadFromQuery(TkvQuery* query) override;
};

// The one table of the program, made on first use (owned by the application object);
// none when create is false and it was not made yet.
TkvQueriesTable* GetQueriesTable(bool create = true);
