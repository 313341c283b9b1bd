#pragma once
// Row visitors and the writers that send a table's rows to the server.
//
//   TDBItemsWriter w(connection);          // statements from templates, one batch
//   w.InsertSQL = ...; w.Mode = TDBItemsWriter::wmChanged;
//   table->EnumItems(&w); w.Flush();
//
//   TCopyMethodWriter c(QStringLiteral("sh.t"), connection);   // CSV COPY in blocks
//   for each row: c.Process(row);  then c.Flush();
//
//   TBinCopyWriter b(QStringLiteral("sh.t"), connection);      // one binary COPY
//   for each row: b.Process(row);  then b.Flush();
//
// A batch runs as one statement text, so the server stores all of it or nothing. When
// it fails, the lines are replayed one by one inside a transaction that is rolled back,
// to tell which row broke it; the error then names that row.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TkvConnection;
class TkvCopyTextQuery;
class TkvDBFields;
class TkvDBItem;
class TkvPostgreBinCopyData;
class TkvQuery;

class TKvTableEnum {
public:
  virtual ~TKvTableEnum();
  // Counts the row; writers count what they wrote instead.
  virtual void Process(TkvDBItem* item);

  void* Data = nullptr;  // free for the user of the visitor
  int32_t Count = 0;
};

class TCustomDBWriter : public TKvTableEnum {
public:
  explicit TCustomDBWriter(TkvConnection* connection = nullptr);
  ~TCustomDBWriter() override;

  TkvQuery* Query() const { return FQuery.get(); }

protected:
  explicit TCustomDBWriter(std::unique_ptr<TkvQuery> query);

private:
  std::unique_ptr<TkvQuery> FQuery;
};

class TDBItemsWriter : public TCustomDBWriter {
public:
  // Which rows Process writes.
  enum : int {
    wmAll = 0,       // every row
    wmNew = 1,       // new rows that may be saved
    wmChanged = 2,   // new or modified rows that may be saved
    wmModified = 3,  // stored and modified rows that may be saved
    wmDelete = 4,    // no row is written; a stored row gives its delete statement
  };

  explicit TDBItemsWriter(TkvConnection* connection = nullptr);
  ~TDBItemsWriter() override;

  // Builds the row's statement by Mode and queues it (Batch) or runs it at once; Count
  // counts the statements. Rows' state bits are left alone.
  void Process(TkvDBItem* item) override;
  // Queues a ready statement on behalf of a row (named when the batch fails).
  void AddLine(const QString& sql, TkvDBItem* item);
  // Runs the queued statements as one text, then empties the queue, also on failure:
  // a failed batch is never sent again.
  void Flush();

  // The display name of the row whose statement failed in the last failed batch
  // (empty when none could be told).
  const QString& FailedItemName() const { return FFailedName; }

  QString TableName;  // empty: the table of each row gives it
  QString InsertSQL;
  QString UpdateSQL;
  QString DeleteSQL;
  int32_t Mode = wmChanged;
  bool Batch = true;

private:
  // False after a failure reported through the query's OnError (otherwise it raises).
  bool RunLines(const QStringList& lines, const QStringList& names);
  void RaiseForLine(const QString& message, const QString& name);

  QStringList FNames;  // display name of the row behind each queued line
  QString FFailedName;
};

class TCopyMethodWriter : public TCustomDBWriter {
public:
  static constexpr int BlockLines = 5000;

  // Raises "Не указано имя таблицы" for an empty name.
  explicit TCopyMethodWriter(const QString& tableName, TkvConnection* connection = nullptr);
  ~TCopyMethodWriter() override;

  TkvCopyTextQuery* CopyQuery() const;
  TkvDBFields* Fields() const;

  // Skips stored rows when OnlyNew; otherwise the row writes its fields and WriteRow.
  void Process(TkvDBItem* item) override;
  // Buffers the current field values as one CSV line; sends a block at BlockLines.
  void WriteRow();
  // Sends the buffered lines as one COPY block; the number of lines it sent. On a
  // failure the COPY is aborted (nothing of the block is stored) and the lines stay.
  int Flush();
  // Count 0, buffer and field set emptied.
  void Reset();

  QString TableName;
  QStringList Rows;
  bool OnlyNew = false;
};

// Rows of any tables' items as one binary COPY into TableName, begun by the first row (no
// row, no statement): the server parses no text, and a row's values go as the field
// setters typed them, so each must match its column's width. Every row names the columns
// of the first one.
class TBinCopyWriter : public TKvTableEnum {
public:
  // Raises "Не указано имя таблицы" for an empty name.
  explicit TBinCopyWriter(const QString& tableName, TkvConnection* connection = nullptr);
  // A COPY not flushed is dropped: the server keeps none of its rows.
  ~TBinCopyWriter() override;

  // Sends the row's fields; raises "Ошибка записи" when they cannot be sent.
  void Process(TkvDBItem* item) override;
  // Ends the COPY (a server error raises here); the number of rows it sent.
  int Flush();

  QString TableName;

private:
  TkvConnection* FConnection = nullptr;
  std::unique_ptr<TkvPostgreBinCopyData> FCopy;
};

// A row statement filled in one pass, so nothing put in is searched again: "$TABLE$"
// takes the table name (when given), "$ITEM_ID$" the id as one SQL value (asked only
// when used; see ReplaceSQLID), and
// with a field set "$VALUES$", "$NVALUES$" and "$NAMES$" its texts; every other
// variable comes from the connection's lines. A variable left without value raises.
QString FillRowTemplate(const QString& sqlTemplate, const QString& tableName, TkvDBItem* item,
                        const TkvDBFields* fields, const QStringList& variables);

// The delete statement of a row: raises "Не указан SQL удаления элемента" for an empty
// template; the empty text for a row without id; without "$ITEM_ID$" the template's one
// "%s" takes the id.
QString BuildRowDeleteSQL(const QString& tableName, const QString& sqlTemplate, TkvDBItem* item,
                          const QStringList& variables);
