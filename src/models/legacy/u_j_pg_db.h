#pragma once
// The older model units' database object: connection settings of the central server
// and SQL run through libpq on a connection of its own per statement. Callers build
// complete SQL texts and read the answers through libpq or the field accessors here.
//
// Threads: any one thread at a time may run statements (a load on a wait form's worker
// included). The settings are read and written under a lock, no connection is kept
// between calls, and an error box a worker raises is shown by the main thread.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <libpq-fe.h>

// Host, database and port for one connection instead of the object's; an empty field
// keeps the object's setting.
struct Tj_pg_db_target {
  QString host;
  QString dbname;
  QString port;
};

class Tj_pg_db : public QObject {
public:
  explicit Tj_pg_db(QObject* owner = nullptr);
  ~Tj_pg_db() override;

  // Settings. host takes a numeric address (written after "hostaddr=") or a name
  // ("host="), as the main connection does.
  QString host() const;
  void set_host(const QString& value);
  QString dbname() const;
  void set_dbname(const QString& value);
  QString user() const;
  void set_user(const QString& value);
  QString password() const;
  void set_password(const QString& value);
  QString port() const;  // decimal digits
  void set_port(const QString& value);
  // Repeat a statement whose connection failed, at most retry_limit more times,
  // retry_pause ms apart. A statement that reached the server is never repeated.
  bool retry() const;
  void set_retry(bool value);
  int32_t retry_pause() const;
  void set_retry_pause(int32_t ms);
  int32_t retry_limit() const;
  void set_retry_limit(int32_t count);
  // Show each failure of execute_query in an error box (show_legacy_error).
  bool show_errors() const;
  void set_show_errors(bool value);
  // Statements run on every connection opened without a target, right after it opens;
  // none by default. With parameters, one statement whose "$n" are bound beside it
  // (TkvConnection::ExecParams): a session key never stands in the text.
  QString startup_sql() const;
  void set_startup_sql(const QString& sql);
  QList<QByteArray> startup_params() const;
  void set_startup_params(const QList<QByteArray>& params);

  // The connection text (values quoted where they need it) with the program's session
  // options; what connect passes to libpq.
  QString connect_text(const std::optional<Tj_pg_db_target>& target = std::nullopt) const;

  // A new connection, returned whatever its status; the caller tests PQstatus and
  // closes it with disconnect. When the start-up statements fail, or the session reads
  // plain '' literals with backslash escapes (standard_conforming_strings off), the
  // session is ended (PQstatus gives CONNECTION_BAD) and error_message gives the reason.
  PGconn* connect(const std::optional<Tj_pg_db_target>& target = std::nullopt);
  // False for none; otherwise closes it.
  bool disconnect(PGconn* handle);

  // One SQL text on a connection of its own. Only a row set (PGRES_TUPLES_OK) is an
  // answer; the caller frees it with PQclear. None for a failed connection (after the
  // retries) or any other result; the connection is closed either way.
  PGresult* execute_query(const QString& sql);
  // The text, as UTF-8, on the caller's connection; libpq's result as it is.
  PGresult* execute_query_from_Connect(PGconn* handle, const QString& sql);

  // Field access by column name; NULL and an unknown column (or row) give "", false
  // and true.
  static QString get_value(const PGresult* result, const QString& field, int row);
  static bool get_bool(const PGresult* result, const QString& field, int row);
  static bool is_null(const PGresult* result, const QString& field, int row);
  static QString get_field_name(const PGresult* result, int column);
  // libpq's message of the connection (for one whose start-up statements failed, the
  // server's answer to them); empty for none.
  static QString error_message(const PGconn* handle);

  static constexpr const char* application_name = "Vuveduv Aduzod";

private:
  // connect; `startupError` is the text to report when the session's set-up failed.
  PGconn* open(const std::optional<Tj_pg_db_target>& target, QString& startupError);
  void report(const QString& operation, const QString& text) const;
  // Waits before a repeat; the main thread keeps serving workers' hand-offs meanwhile.
  static void pause(int32_t ms);

  mutable std::mutex FLock;
  QString FHost = QStringLiteral("127.0.0.1");
  QString FDbName = QStringLiteral("developer");
  QString FUser = QStringLiteral("postgres");
  QString FPassword;
  QString FPort = QStringLiteral("5432");
  bool FRetry = true;
  int32_t FRetryPause = 5000;
  int32_t FRetryLimit = 3;
  bool FShowErrors = false;
  QString FStartupSQL;
  QList<QByteArray> FStartupParams;
};

// The program's one database object of the older units; the main window makes it and
// it clears this pointer when it goes.
extern Tj_pg_db* pg_db;

// A row set held in memory.
class Tj_ds_pg {
public:
  ~Tj_ds_pg() { clear(); }
  void clear();

  int32_t record_count = 0;
  int32_t field_count = 0;
  std::vector<QString> field_names;
  std::vector<QString> field_captions;
  std::vector<std::vector<QVariant>> records;
};
