#pragma once
// The text form of COPY on a query: CSV rows (comma between fields, the single quote as
// quote character, \N for NULL) fed as ready-made text.
//   TkvCopyTextQuery q(nullptr, connection);
//   q.BeginCopyCSV("sh.t", "a,b"); q.PutCopyText(rows); ...; q.EndCopyText();
// The thread's handle stays acquired from BeginCopyCSV to EndCopyText; destroying the
// query in the middle aborts the COPY so that the connection stays usable.

#include <QString>

#include "db/kv_query.h"

class TkvDBField;
class TkvDBFields;

class TkvCopyTextQuery : public TkvQuery {
  Q_OBJECT
public:
  explicit TkvCopyTextQuery(QObject* owner = nullptr, TkvConnection* connection = nullptr);
  ~TkvCopyTextQuery() override;

  // An empty column list copies every column in table order.
  bool BeginCopyCSV(const QString& table, const QString& columns);
  // Sends every byte of the text (UTF-8); false for the empty text or without a handle.
  bool PutCopyText(const QString& text);
  // Ends the COPY; a server error (bad row data) is reported through DoError.
  void EndCopyText();
  // Ends the COPY as failed: the server discards every row sent.
  void AbortCopyText(const QString& message);
  bool CopyActive() const { return FHeld; }

  // One CSV line (without line break) for the COPY above: time stamps in ISO form with
  // milliseconds, doubles exact ("NaN", "Infinity", "-Infinity" for the rest), bytea as
  // \x and hex digits, quoting where the text needs it.
  static QString CSVFieldText(const TkvDBField* field);
  static QString CSVRowText(const TkvDBFields& fields);

private:
  void ReleaseCopy();
  bool FHeld = false;
  PGconn* FCopyConn = nullptr;
};
