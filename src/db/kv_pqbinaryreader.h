#pragma once
// Reads the tuples of a COPY ... TO STDOUT BINARY that the caller started on a query:
//   q.ExecSQL("COPY (SELECT a, b FROM t) TO STDOUT BINARY;");
//   TpqBinaryReader r; r.Start(conn, q.Result());
//   while (r.Next()) { r.Fields()[0].AsInteger(); r.Fields()[1].AsDouble(); }
// The caller holds the thread's handle (TkvHandleGuard) until Next returned false.
// Every length is checked against the bytes that remain before it is used. Never raises:
// a failure calls Error and Next returns false; the rest of the COPY is then read away
// so the connection stays usable.

#include <QtGlobal>

#include "db/kv_pqcopydataset.h"

class TpqBinaryReader : public TpqCopyDataSet {
public:
  enum : int { rsIdle = 0, rsHeader = 1, rsTuples = 2, rsFinished = 3 };

  TpqBinaryReader();
  ~TpqBinaryReader() override;

  int State() const { return FState; }

  bool Start(PGconn* conn, const PGresult* result);
  // Reads the binary COPY format from memory (a file's bytes) instead of a connection;
  // the bytes must stay valid while the fields are used.
  void StartBuffer(const char* data, qint64 length);
  // The next tuple into Fields(); false at the end of data, at the trailer and after an error.
  bool Next();
  void Reset() override;

private:
  bool ReadMessage();
  // Header when expected, then one tuple. 1: a tuple; 0: the trailer; -1: the piece held
  // only the header. Damaged data raises Exception.
  int ParseStep();
  void Need(qint64 count) const;
  int32_t ReadInt32();
  int16_t ReadInt16();
  void FreeRow();
  void AbandonCopy();
  void FinishCopy();

  const char* FRow = nullptr;
  char* FOwnedRow = nullptr;  // libpq's buffer, freed with PQfreemem
  qint64 FRowLength = 0;
  qint64 FReadPos = 0;
  qint64 FRemaining = 0;
  int FState = rsIdle;
  bool FCopyRunning = false;  // the server's COPY has not been read to its end
};
