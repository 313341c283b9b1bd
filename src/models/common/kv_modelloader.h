#pragma once
// The stamped load of an older fire model's calculation (integral, zone, later the room and
// network models). A calculation has four parts: inputs (CPE), hazard times and events (RES),
// time series (DATA) and report orders (REPORT). Each part has three change stamps: what the
// object holds (loaded), what the server's file list gives (server) and what the local cache
// file holds (cache). A part whose cache stamp equals the server's comes from its cache file;
// the others are read from the server, as far as the calculation's status and the caller's
// wish for the time series allow, all on one connection. The model supplies its statements,
// readers and cache operations through TkvLoadTarget.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <libpq-fe.h>

#include "models/common/kv_modelcache.h"
#include "models/common/kv_modelfields.h"
#include "models/common/kv_modelrecords.h"

class Tj_pg_db;

// The statements of a load, in the order they may be sent.
enum class TkvLoadQuery : uint8_t { Calc, Placements, Embrasures, DataRes, Events, Orders, Data };
inline constexpr int kv_load_query_count = 7;

enum class TkvLoadStamps : uint8_t { Loaded, Server, Cache };

// A cache stamp no server gives: set as the CPE cache stamp, it makes the next cache write
// store the inputs again (with the scheme just built) under their unchanged stamp.
inline constexpr char kv_cache_stamp_rewrite[] = "test";

// "SELECT * FROM <function>('<id>');", with a blank before the parenthesis when asked (as the
// older clients send some of them); the id through quote_sql.
QString kv_load_function_sql(const char* function, const QString& id, bool blank);

// Decisions by the calculation's status (1 queued, 2 hazard times known, 3 finished, 5 finished
// at the maximum time, 7 running).
namespace kv_load {
// Hazard times and events exist on the server.
inline bool has_results(int32_t status) { return status > 1; }
// Report orders and time series are read from the server.
inline bool finished(int32_t status) { return status == 3 || status == 5; }
// The server could give the part: a cache file of it that fails to read must be replaced.
bool server_has(TkvCachePart part, int32_t status, bool want_data);
}  // namespace kv_load

// One connection for the whole load. The legacy database object's connection in the program;
// tests put a spy here.
class TkvLoadLink {
public:
  virtual ~TkvLoadLink() = default;
  // False with the reason in `error`; the link is closed either way by close().
  virtual bool open(QString& error) = 0;
  // The statement's result (owned by the caller), whatever its status.
  virtual PGresult* exec(const QString& sql) = 0;
  virtual QString error_message() const = 0;
  virtual void close() = 0;
};

class TkvLegacyLoadLink final : public TkvLoadLink {
public:
  explicit TkvLegacyLoadLink(Tj_pg_db* db) : FDb(db) {}
  ~TkvLegacyLoadLink() override { close(); }
  TkvLegacyLoadLink(const TkvLegacyLoadLink&) = delete;
  TkvLegacyLoadLink& operator=(const TkvLegacyLoadLink&) = delete;

  bool open(QString& error) override;
  PGresult* exec(const QString& sql) override;
  QString error_message() const override;
  void close() override;

private:
  Tj_pg_db* FDb;
  PGconn* FHandle = nullptr;
};

// What the loader needs of a model's calculation.
class TkvLoadTarget {
public:
  virtual ~TkvLoadTarget() = default;
  virtual QString& stamp(TkvLoadStamps set, TkvCachePart part) = 0;
  // The calculation's id and the caller's wish for the time series.
  virtual void begin(const QString& id, bool want_data) = 0;
  // The five stamps of the server's file list (the fifth is kept, never compared).
  virtual void set_server_stamps(const std::array<QString, 5>& stamps) = 0;
  // A new calculation: no rooms, openings, results or orders; numbering restarts.
  virtual void clear_new() = 0;
  virtual void clear_inputs() = 0;
  virtual void clear_results() = 0;
  virtual void clear_orders() = 0;
  virtual int32_t status() const = 0;
  virtual void set_status(int32_t status) = 0;
  virtual QString query(TkvLoadQuery query, const QString& id) const = 0;
  // Server rows into the object (statement results with status PGRES_TUPLES_OK).
  virtual void read_inputs(const PGresult* calc, const PGresult* rooms, const PGresult* openings) = 0;
  virtual void read_results(const PGresult* hazards, const PGresult* events) = 0;
  virtual void read_series(const PGresult* data) = 0;
  virtual void read_orders(const PGresult* orders) = 0;
  // The cache operations: true when the part was taken from its file.
  virtual void cache_read_stamps() = 0;
  virtual bool cache_read(TkvCachePart part) = 0;
  virtual void cache_write() = 0;
  virtual void validate() = 0;
};

// The program's end: from then on a load asks nothing of the server (its connection settings
// may be gone already) and shows no box; a load under way stops quietly at its next step.
// The program calls it when its last window closes; false undoes it (tests).
void kv_model_loads_end(bool ended = true);
bool kv_model_loads_ended();

// Fills the target with the calculation. True when it holds it; false after the failure was
// shown (show_legacy_error), or without a box once the program's end has begun. Blocks the
// calling (main) thread under a busy cursor.
bool kv_model_load(TkvLoadTarget& target, TkvLoadLink& link, const QString& id, bool want_data,
                   const std::array<QString, 5>& stamps);

// The text of the box for a calculation the server does not give.
QString kv_load_not_found_text();

// Reading rows of a statement's result.
// One row's columns for TkvFieldTable::read_row: the text, and true for NULL or a column
// the result does not have.
struct TkvLoadRow {
  const PGresult* result;
  int row;
  bool operator()(const QString& column, QString& text) const;
};

// Every row of the result as a record of the table, in row order: all of them, or none when a
// value does not convert (the conversion error passes, `records` stays as it was).
template <class R>
void kv_load_rows(const PGresult* result, const TkvFieldTable<R>& table, TkvRecordArray<R>& records) {
  const int n = result ? PQntuples(result) : 0;
  TkvRecordArray<R> rows;
  rows.add(n);
  for (int i = 0; i < n; ++i) table.read_row(rows[i], TkvLoadRow{result, i});
  records = std::move(rows);
}

// A number column by its index (kv_load_column): str_to_float of the text, no NULL test (a
// NULL or a missing column raises the conversion error).
int kv_load_column(const PGresult* result, const char* name);
double kv_load_real(const PGresult* result, int row, int column);

// The room of each row of a time series sent grouped by room: a room is looked up by
// id_placement only where the text changes from the previous row's (empty before the first
// row); -1 for a row of no room.
std::vector<int32_t> kv_series_rooms(const PGresult* result, const std::function<int32_t(const QString&)>& find_room);

// A time-series temperature's one-decimal value, halves to even (the comparison of two steps).
double kv_round_tenth(double value);
