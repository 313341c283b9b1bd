#pragma once
// Writes tuples of a COPY ... FROM STDIN BINARY that the caller started on a query:
//   q.ExecSQL("COPY t (a, b) FROM STDIN BINARY;");
//   TpqBinaryWriter w; w.FieldCount = 2; w.Start(conn, q.Result());
//   per row: w.WriteFieldCount(); w.WriteInt32Field(a); w.WriteDoubleField(b);
//   w.End(true);
// The caller holds the thread's handle (TkvHandleGuard) from the COPY statement to End.
// Never raises: a failure calls Error and the call returns false. Destroying an active
// writer aborts the COPY so that the connection stays usable.

#include <QString>

#include "db/kv_pqcopydataset.h"

class TpqBinaryWriter : public TpqCopyDataSet {
public:
  static constexpr int BufferSize = 1024;

  TpqBinaryWriter();
  ~TpqBinaryWriter() override;

  bool Active() const { return FActive; }
  int32_t FieldCount = -1;

  bool Start(PGconn* conn, const PGresult* result);
  bool WriteFieldCount();
  bool WriteInt16(int16_t value);
  // No data or a negative length writes NULL.
  bool WriteField(const void* data, int32_t length);
  bool WriteInt32Field(int32_t value);
  bool WriteInt64Field(int64_t value);
  bool WriteDoubleField(double value);
  bool WriteGUIDField(const TGUID* guid);  // none writes NULL
  bool WriteTextField(const QString& text);  // UTF-8; the empty text is ''
  // Success flushes and ends the COPY; failure makes the server discard it.
  bool End(bool success);
  void Reset() override;

private:
  bool Put(const void* data, int length);
  bool PutBE(uint64_t value, int size);
  bool Flush();
  bool Send(const char* data, int length);
  void Abort();

  bool FActive = false;
  char FBuffer[BufferSize];
  int FBufferUsed = 0;
};
