#pragma once
// The query every newer unit uses: run a text, then read the rows by column name.
//   TkvQuery q(nullptr, connection);
//   q.ExecSQL(QStringLiteral("SELECT id, name FROM t;"));
//   while (!q.Eof()) { ...q.GetString(QStringLiteral("name"))...; q.Next(); }
// Column names are looked up with PQfnumber (unquoted names fold to lower case).

#include <QString>
#include <QStringList>

#include "db/kv_customquery.h"

// Type code (kvft...) of a server column type id.
uint8_t PgTypeToFieldType(Oid type);

class TkvQuery : public TkvCustomQuery {
  Q_OBJECT
public:
  explicit TkvQuery(QObject* owner = nullptr, TkvConnection* connection = nullptr);
  ~TkvQuery() override;

  QStringList& SQL() { return FSQL; }
  const QStringList& SQL() const { return FSQL; }
  // Copies the list; none clears it.
  void SetSQL(const QStringList* list);

  bool ExecSQL(const QString& sql) { return Execute(sql); }
  // "$VALUES$" takes the literals of Fields() (read before the statement closes the query).
  bool ExecValues(const QString& sqlTemplate);
  // Runs the SQL lines, each followed by CR LF; raises "Не указана SQL строка." when empty.
  bool Open();
  bool StartTransaction();
  // Raises (through DoError) when the thread's connection was lost inside the
  // transaction, even when the server then had nothing to commit.
  bool Commit();
  bool Rollback();

  void RequireResult() const;  // raises "Отсутствует результат запроса."
  int FieldIndex(const QString& name, bool raiseIfMissing) const;
  void GetFieldNames(QStringList& list) const;
  void GetRowValues(QStringList& list) const;
  uint8_t GetFieldType(int column) const;

  QString GetString(const QString& name) override;
  kvDouble GetDouble(const QString& name) override;
  TDateTime GetDate(const QString& name) override;
  kvInt GetInt(const QString& name) override;
  kvInt64 GetInt64(const QString& name) override;
  bool GetBool(const QString& name) override;
  bool IsNull(const QString& name) override;
  TkvTimeStamp GetTimestamp(const QString& name) override;
  bool FieldExists(const QString& name) override;
  bool GetBinary(const QString& name, QIODevice* stream) override;
  QString GetStringDef(const QString& name, const QString& defaultValue) override;
  kvBool GetBoolDef(const QString& name, const kvBool& defaultValue) override;
  kvInt GetIntDef(const QString& name, const kvInt& defaultValue) override;
  kvDouble GetDoubleDef(const QString& name, const kvDouble& defaultValue) override;

private:
  bool CellNull(int column) const;
  QString CellText(int column) const;

  QStringList FSQL;
};
