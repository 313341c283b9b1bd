#include "db/kv_dbwriters.h"

#include <libpq-fe.h>

#include <utility>

#include "db/kv_connection.h"
#include "db/kv_copytextquery.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbitem.h"
#include "db/kv_postgrebincopydata.h"
#include "db/kv_pqcopydataset.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"

namespace kv_dbwriters_impl {

const QString NotOwnItem = QStringLiteral("Элемент не принадлежит таблице");
const QString UnknownMode = QStringLiteral("Неизвестный режим записи элементов.");
const QString NoTableName = QStringLiteral("Не указано имя таблицы");
// Added under the server's message when the failing row of a batch is known.
const QString FailedItem = QStringLiteral("Не удалось записать элемент '%s'.");

bool IsVariable(const QString& found, const QString& variable) {
  return found.compare(variable, Qt::CaseInsensitive) == 0;
}

bool HasVariable(const QString& text, const QString& variable) {
  return text.contains(variable, Qt::CaseInsensitive);
}

QStringList VariablesOf(const TkvQuery* query) {
  return query && query->Connection() ? query->Connection()->Variables() : QStringList();
}

// Insert or update text of a row: filled in one pass when the template names its values;
// otherwise the template's one "%s" takes the literals.
QString RowStatement(bool insert, const QString& sqlTemplate, const QString& tableName, TkvDBItem* item,
                     const TkvDBFields* fields, const QStringList& variables) {
  if (sqlTemplate.isEmpty()) throw Exception(insert ? sqlsNoInsertSQL : sqlsNoUpdateSQL);
  if (HasVariable(sqlTemplate, sqlvValues) || HasVariable(sqlTemplate, sqlvNValues))
    return FillRowTemplate(sqlTemplate, tableName, item, fields, variables);
  return insert ? BuildInsertSQL(tableName, sqlTemplate, fields) : BuildUpdateSQL(tableName, sqlTemplate, item, fields);
}

// A line joined to the next one must end its statement.
QString Terminated(const QString& line) {
  qsizetype end = line.size();
  while (end > 0 && line[end - 1].isSpace()) --end;
  if (end > 0 && line[end - 1] == QLatin1Char(';')) return line;
  return line + QLatin1Char(';');
}

// Index of the first line the server refuses, found by running the lines again one by
// one inside a transaction that is always rolled back, on one held handle; -1 when none
// can be told. A thread already inside a transaction of its own is left alone.
int FindFailingLine(TkvConnection* connection, const TkvDBCluster* ownerKey, const QStringList& lines,
                    const QList<QByteArray>& params) {
  if (!connection) return -1;
  TkvHandleGuard guard(connection, ownerKey, false);
  if (!guard || !guard.Conn() || PQtransactionStatus(guard.Conn()) != PQTRANS_IDLE) return -1;
  TkvQuery query(nullptr, connection);
  query.SetOwnerKey(ownerKey);
  int failing = -1;
  try {
    if (query.StartTransaction()) {
      // deferred checks would only fire at a commit, which never comes here
      query.ExecSQL(QStringLiteral("SET CONSTRAINTS ALL IMMEDIATE;"));
      for (int i = 0; i < lines.size(); ++i) {
        try {
          query.SetParams(params);  // each line refers to the batch's own numbers
          query.ExecSQL(lines[i]);
        } catch (const Exception&) {
          failing = i;
          break;
        }
      }
    }
  } catch (const Exception&) {
    // the replay only names the row; its own trouble changes nothing
  }
  try {
    query.Rollback();
  } catch (const Exception&) {
  }
  return failing;
}

// Notes whether the query reported an error through its OnError handler.
class TErrorWatch {
public:
  explicit TErrorWatch(TkvCustomQuery* query) : FQuery(query), FSaved(query->OnError) {
    if (FSaved)
      FQuery->OnError = [this](QObject* sender, const QString& text) {
        Failed = true;
        FSaved(sender, text);
      };
  }
  ~TErrorWatch() { FQuery->OnError = std::move(FSaved); }
  TErrorWatch(const TErrorWatch&) = delete;
  TErrorWatch& operator=(const TErrorWatch&) = delete;
  bool Failed = false;

private:
  TkvCustomQuery* FQuery;
  TkvCustomQuery::TErrorEvent FSaved;
};

}  // namespace kv_dbwriters_impl

// ---------------------------------------------------------------- free functions

QString FillRowTemplate(const QString& sqlTemplate, const QString& tableName, TkvDBItem* item,
                        const TkvDBFields* fields, const QStringList& variables) {
  using kv_dbwriters_impl::IsVariable;
  TSQLTemplateParser parser(sqlTemplate);
  while (parser.Next()) {
    const QString& v = parser.Variable();
    if (!tableName.isEmpty() && IsVariable(v, sqlvTable))
      parser.Replace(tableName);
    else if (item && IsVariable(v, sqlvItemID))
      parser.ReplaceID(item->GetID());
    else if (fields && IsVariable(v, sqlvValues))
      parser.Replace(fields->GetValuesText());
    else if (fields && IsVariable(v, sqlvNValues))
      parser.Replace(fields->GetNamedValuesText());
    else if (fields && IsVariable(v, sqlvNames))
      parser.Replace(fields->GetNamesText());
    else
      parser.ReplaceFrom(variables);  // an unfilled one raises at the next step
  }
  return parser.GetResult();
}

QString BuildRowDeleteSQL(const QString& tableName, const QString& sqlTemplate, TkvDBItem* item,
                          const QStringList& variables) {
  if (sqlTemplate.isEmpty()) throw Exception(sqlsNoDeleteSQL);
  if (!item) return QString();
  const QString id = item->GetID();
  if (id.isEmpty()) return QString();
  if (kv_dbwriters_impl::HasVariable(sqlTemplate, sqlvItemID))
    return FillRowTemplate(sqlTemplate, tableName, item, nullptr, variables);
  return BuildDeleteSQLForID(tableName, sqlTemplate, id);
}

// ---------------------------------------------------------------- TKvTableEnum

TKvTableEnum::~TKvTableEnum() = default;

void TKvTableEnum::Process(TkvDBItem*) { ++Count; }

// ---------------------------------------------------------------- TCustomDBWriter

TCustomDBWriter::TCustomDBWriter(TkvConnection* connection)
    : FQuery(std::make_unique<TkvQuery>(nullptr, connection)) {}

TCustomDBWriter::TCustomDBWriter(std::unique_ptr<TkvQuery> query) : FQuery(std::move(query)) {}

TCustomDBWriter::~TCustomDBWriter() = default;

// ---------------------------------------------------------------- TDBItemsWriter

TDBItemsWriter::TDBItemsWriter(TkvConnection* connection) : TCustomDBWriter(connection) {}

TDBItemsWriter::~TDBItemsWriter() = default;

void TDBItemsWriter::Process(TkvDBItem* item) {
  using namespace kv_dbwriters_impl;
  auto* table = item ? dynamic_cast<TkvTable*>(item->GetTable()) : nullptr;
  if (!table) throw Exception(NotOwnItem);
  const QString tableName = TableName.isEmpty() ? table->TableName() : TableName;
  const bool isNew = item->HasState(TkvDBItem::isNew);
  const bool modified = item->HasState(TkvDBItem::isModified);
  bool write = false;
  QString sql;
  switch (Mode) {
    case wmAll: write = true; break;
    case wmNew: write = isNew && item->CanSave(); break;
    case wmChanged: write = (isNew || modified) && item->CanSave(); break;
    case wmModified: write = !isNew && modified && item->CanSave(); break;
    case wmDelete:
      if (!isNew) sql = BuildRowDeleteSQL(tableName, DeleteSQL, item, VariablesOf(Query()));
      break;
    default: throw Exception(UnknownMode);
  }
  if (write) {
    TkvDBFields* fields = Query()->Fields();
    fields->Clear();
    item->WriteFields(fields);
    sql = RowStatement(isNew, isNew ? InsertSQL : UpdateSQL, tableName, item, fields, VariablesOf(Query()));
  }
  if (sql.isEmpty()) return;
  if (Batch) {
    AddLine(sql, item);
    return;
  }
  if (RunLines(QStringList{sql}, QStringList{item->GetDisplayName()})) ++Count;
}

void TDBItemsWriter::AddLine(const QString& sql, TkvDBItem* item) {
  if (sql.isEmpty()) return;
  QStringList& lines = Query()->SQL();
  // lines put in by hand have no row behind them
  while (FNames.size() < lines.size()) FNames.append(QString());
  lines.append(sql);
  FNames.append(item ? item->GetDisplayName() : QString());
  ++Count;
}

void TDBItemsWriter::Flush() {
  QStringList& queued = Query()->SQL();
  if (queued.isEmpty()) return;
  const QStringList lines = queued;
  const QStringList names = FNames;
  queued.clear();
  FNames.clear();
  RunLines(lines, names);
}

bool TDBItemsWriter::RunLines(const QStringList& lines, const QStringList& names) {
  using namespace kv_dbwriters_impl;
  FFailedName.clear();
  TkvQuery* query = Query();
  QString text;
  for (const QString& line : lines) text += Terminated(line) + QStringLiteral("\r\n");

  // the server's error must come back here as an exception, whatever handler is set
  TkvCustomQuery::TErrorEvent handler = std::move(query->OnError);
  query->OnError = nullptr;
  QString message;
  bool failed = false;
  // the batch's bytes, kept for the replay that names the failing row
  const QList<QByteArray> params = query->Params();
  try {
    query->ExecSQL(text);
  } catch (const Exception& e) {
    failed = true;
    message = e.Message();
  } catch (...) {
    query->OnError = std::move(handler);
    throw;
  }
  query->OnError = std::move(handler);
  if (!failed) return true;

  // one text is one implicit transaction: nothing of it was stored
  const int failing = lines.size() == 1 ? 0 : FindFailingLine(query->Connection(), query->OwnerKey(), lines, params);
  QString name = failing >= 0 && failing < names.size() ? names[failing] : QString();
  if (name.isEmpty() && failing >= 0) name = QStringLiteral("№%1").arg(failing + 1);
  RaiseForLine(message, name);
  return false;
}

void TDBItemsWriter::RaiseForLine(const QString& message, const QString& name) {
  FFailedName = name;
  const QString text = name.isEmpty()
                           ? message
                           : message + QStringLiteral("\r\n\r\n") + Format(kv_dbwriters_impl::FailedItem, {name});
  if (Query()->OnError) {
    Query()->OnError(Query(), text);
    return;
  }
  throw Exception(text);
}

// ---------------------------------------------------------------- TCopyMethodWriter

TCopyMethodWriter::TCopyMethodWriter(const QString& tableName, TkvConnection* connection)
    : TCustomDBWriter(std::make_unique<TkvCopyTextQuery>(nullptr, connection)), TableName(tableName) {
  if (TableName.isEmpty()) throw Exception(kv_dbwriters_impl::NoTableName);
  Fields()->NullText = QStringLiteral("\\N");
}

TCopyMethodWriter::~TCopyMethodWriter() = default;

TkvCopyTextQuery* TCopyMethodWriter::CopyQuery() const { return static_cast<TkvCopyTextQuery*>(Query()); }

TkvDBFields* TCopyMethodWriter::Fields() const { return Query()->Fields(); }

void TCopyMethodWriter::Process(TkvDBItem* item) {
  if (!item) return;
  if (OnlyNew && !item->HasState(TkvDBItem::isNew)) return;
  // a row that leaves a field out must not inherit the previous row's value
  Fields()->ClearValues();
  item->WriteFields(Fields());
  WriteRow();
}

void TCopyMethodWriter::WriteRow() {
  TkvDBFields* fields = Fields();
  fields->TypeCasts = false;
  Rows.append(TkvCopyTextQuery::CSVRowText(*fields));
  ++Count;
  if (Rows.size() >= BlockLines) Flush();
}

int TCopyMethodWriter::Flush() {
  if (Rows.isEmpty()) return 0;
  TkvCopyTextQuery* query = CopyQuery();
  // quoted values may hold line breaks of any kind; each row ends with one CR
  QString text = Rows.join(QLatin1Char('\r'));
  text += QLatin1Char('\r');
  kv_dbwriters_impl::TErrorWatch watch(query);
  try {
    if (!query->BeginCopyCSV(TableName, Fields()->GetNamesText())) {
      query->AbortCopyText(QString());
      return 0;
    }
    if (!query->PutCopyText(text)) {
      query->AbortCopyText(QString());
      return 0;
    }
    query->EndCopyText();
  } catch (const Exception& e) {
    query->AbortCopyText(e.Message());
    throw;
  }
  if (watch.Failed) return 0;
  const int sent = static_cast<int>(Rows.size());
  Rows.clear();
  return sent;
}

void TCopyMethodWriter::Reset() {
  Count = 0;
  Rows.clear();
  Fields()->Clear();
}

// ---------------------------------------------------------------- TBinCopyWriter

TBinCopyWriter::TBinCopyWriter(const QString& tableName, TkvConnection* connection)
    : TableName(tableName), FConnection(connection) {
  if (TableName.isEmpty()) throw Exception(kv_dbwriters_impl::NoTableName);
}

TBinCopyWriter::~TBinCopyWriter() = default;

void TBinCopyWriter::Process(TkvDBItem* item) {
  if (!item) return;
  const bool first = !FCopy;
  if (first) FCopy = std::make_unique<TkvPostgreBinCopyData>(nullptr, FConnection);
  TkvDBFields* fields = FCopy->Fields();
  fields->ResetValues();
  item->WriteFields(fields);
  // a false result was reported through the query's handler; the COPY is dropped
  if (first && !FCopy->BeginCopyFields(TableName)) throw Exception(pqsWriteFailed);
  if (!FCopy->WriteRow()) throw Exception(pqsWriteFailed);
  ++Count;
}

int TBinCopyWriter::Flush() {
  if (!FCopy) return 0;
  const std::unique_ptr<TkvPostgreBinCopyData> copy = std::move(FCopy);
  copy->Finish();
  return Count;
}
