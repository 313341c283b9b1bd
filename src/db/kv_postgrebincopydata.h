#pragma once
// Uploads rows of the query's own field set with COPY ... FROM STDIN BINARY:
//   TkvPostgreBinCopyData copy(nullptr, connection);
//   per row: fill copy.Fields(); before the first row copy.BeginCopyFields("sh.t");
//            copy.WriteRow();
//   copy.Finish();
// The field order is the column order. One object serves one COPY. The thread's handle
// stays acquired from BeginCopy to EndCopy; destroying the object in the middle of a
// COPY aborts it, so the connection stays usable.

#include <QString>

#include <memory>

#include "db/kv_customquery.h"

class TkvDBField;

class TkvPostgreBinCopyData : public TkvCustomQuery {
  Q_OBJECT
public:
  static constexpr int CopyBufferSize = 4096;

  explicit TkvPostgreBinCopyData(QObject* owner = nullptr, TkvConnection* connection = nullptr);
  ~TkvPostgreBinCopyData() override;

  PGconn* CopyConn() const { return FCopyConn; }
  uint8_t CopyMode() const { return FCopyMode; }  // 0 idle, 1 copying (stays 1 after EndCopy)

  // Raises "Ошибочный режим объекта" when the object already served a COPY.
  bool BeginCopy(const QString& table, const QString& columns);
  // The column list is the names of Fields(); raises "Пустой набор полей" without fields.
  bool BeginCopyFields(const QString& table);
  bool WriteRow();
  // Unsupported types raise KvExceptionUsupportDataType; an inet text that is no IPv4
  // address raises "Ошибочный IP адрес <text>".
  bool WriteField(const TkvDBField* field);
  // Failure makes the server discard every row sent (message, or "Ошибка записи").
  void EndCopy(bool success, const QString& message = QString());
  void Finish() { EndCopy(true); }

  void FetchRecord() override {}

private:
  bool Put(const void* data, int length);
  bool PutBE(uint64_t value, int size);
  bool PutLength(int32_t length) { return PutBE(uint32_t(length), 4); }
  bool FlushBuffer();
  bool Send(const char* data, int length);
  void CheckCopying() const;
  void ReleaseCopy();

  PGconn* FCopyConn = nullptr;
  uint8_t FCopyMode = 0;
  bool FCopyOpen = false;  // COPY started and not yet ended
  std::unique_ptr<char[]> FBuffer;
  int FBufferSize = 0;
  int FBufferUsed = 0;
  bool FHeld = false;  // the thread's handle is acquired for the COPY
};
