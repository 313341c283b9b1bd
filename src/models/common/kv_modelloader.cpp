#include "models/common/kv_modelloader.h"

#include <atomic>
#include <cmath>

#include "calc/kv_calcloads.h"
#include "core/kv_application.h"
#include "models/common/kv_modelfields.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "platform/sysutils.h"

QString kv_load_function_sql(const char* function, const QString& id, bool blank) {
  return QStringLiteral("SELECT * FROM ") + QLatin1String(function) +
         (blank ? QStringLiteral(" ('") : QStringLiteral("('")) + quote_sql(id) + QStringLiteral("');");
}

namespace {
std::atomic<bool> gLoadsEnded{false};
}  // namespace

void kv_model_loads_end(bool ended) {
  gLoadsEnded = ended;
  // the newer calculations' loads end with the older models' ones
  EndCalcLoads(ended);
}

bool kv_model_loads_ended() { return gLoadsEnded; }

QString kv_load_not_found_text() {
  return QStringLiteral("Ошибка! Расчёт не найден, обратитесь в службу технической поддержки Vizedavа.");
}

bool kv_load::server_has(TkvCachePart part, int32_t status, bool want_data) {
  switch (part) {
    case TkvCachePart::Cpe: return true;
    case TkvCachePart::Res: return has_results(status);
    case TkvCachePart::Data: return want_data && finished(status);
    case TkvCachePart::Report: return finished(status);
  }
  return false;
}

bool TkvLegacyLoadLink::open(QString& error) {
  close();
  if (!FDb) {
    error = QStringLiteral("Нет подключения к базе данных.");
    return false;
  }
  FHandle = FDb->connect();
  if (PQstatus(FHandle) == CONNECTION_OK) return true;
  error = Tj_pg_db::error_message(FHandle);
  return false;
}

PGresult* TkvLegacyLoadLink::exec(const QString& sql) { return FDb->execute_query_from_Connect(FHandle, sql); }

QString TkvLegacyLoadLink::error_message() const { return Tj_pg_db::error_message(FHandle); }

void TkvLegacyLoadLink::close() {
  if (FHandle) FDb->disconnect(FHandle);
  FHandle = nullptr;
}

bool TkvLoadRow::operator()(const QString& column, QString& text) const {
  if (Tj_pg_db::is_null(result, column, row)) return true;
  text = Tj_pg_db::get_value(result, column, row);
  return false;
}

int kv_load_column(const PGresult* result, const char* name) { return result ? PQfnumber(result, name) : -1; }

double kv_load_real(const PGresult* result, int row, int column) {
  return str_to_float(QString::fromUtf8(PQgetvalue(result, row, column)));
}

std::vector<int32_t> kv_series_rooms(const PGresult* result, const std::function<int32_t(const QString&)>& find_room) {
  const int n = result ? PQntuples(result) : 0;
  std::vector<int32_t> rooms(static_cast<size_t>(n), -1);
  const int column = kv_load_column(result, "id_placement");
  QString previous;
  int32_t room = -1;
  for (int i = 0; i < n; ++i) {
    const QString id = QString::fromUtf8(PQgetvalue(result, i, column));
    if (id != previous) {
      room = find_room(id);
      previous = id;
    }
    rooms[static_cast<size_t>(i)] = room;
  }
  return rooms;
}

double kv_round_tenth(double value) { return std::nearbyint(value * 10.0) / 10.0; }

namespace {

using Part = TkvCachePart;
using Query = TkvLoadQuery;
using PartFlags = std::array<bool, 4>;

constexpr Part kParts[] = {Part::Cpe, Part::Res, Part::Data, Part::Report};

size_t at(Part part) { return static_cast<size_t>(part); }

bool any(const PartFlags& flags) { return flags[0] || flags[1] || flags[2] || flags[3]; }

// The statements' results until the load has read them; freed however it ends.
class TModelLoadResults {
public:
  TModelLoadResults() = default;
  ~TModelLoadResults() { clear(); }
  TModelLoadResults(const TModelLoadResults&) = delete;
  TModelLoadResults& operator=(const TModelLoadResults&) = delete;

  PGresult*& operator[](Query query) { return FItems[static_cast<size_t>(query)]; }
  void clear() {
    for (PGresult*& result : FItems) {
      if (result) PQclear(result);
      result = nullptr;
    }
  }

private:
  std::array<PGresult*, kv_load_query_count> FItems{};
};

class TModelLoadRun {
public:
  TModelLoadRun(TkvLoadTarget& target, TkvLoadLink& link, const QString& id, bool want_data)
      : FTarget(target), FLink(link), FId(id), FWantData(want_data) {}
  ~TModelLoadRun() { FLink.close(); }

  bool run(const std::array<QString, 5>& stamps);
  // After an exception: nothing fetched stays, the connection is closed.
  void abandon() {
    FResults.clear();
    FLink.close();
  }

private:
  bool equal(Part part) {
    return FTarget.stamp(TkvLoadStamps::Cache, part) == FTarget.stamp(TkvLoadStamps::Server, part);
  }
  bool all_cached() {
    return equal(Part::Cpe) && equal(Part::Res) && equal(Part::Report) && (!FWantData || equal(Part::Data));
  }
  // Reads the part from its cache file; answers true for a miss: the file did not read while
  // the server has the part. A result part the server never stamped (no orders ever made, no
  // results yet) has no file either: it is held empty under the empty stamp, so no file is
  // written for it under the stamp of construction and the next opening needs no server.
  bool cache_miss(Part part) {
    if (FTarget.cache_read(part)) return false;
    if (part != Part::Cpe && FTarget.stamp(TkvLoadStamps::Server, part).isEmpty() && equal(part)) {
      if (part == Part::Report) FTarget.clear_orders();
      FTarget.stamp(TkvLoadStamps::Loaded, part).clear();
      return false;
    }
    return kv_load::server_has(part, FTarget.status(), FWantData);
  }
  bool connect();
  bool send(Query query);
  bool fail();
  // Steps 7 to 9: the statements of the results, the orders and the series, for the parts
  // `wanted` says; `sent` tells which were sent.
  bool send_parts(const PartFlags& wanted, PartFlags& sent);
  // Steps 12 to 14: the parts sent from their results, the others (when `from_cache`) from
  // their files; answers the parts whose file did not read.
  PartFlags read_parts(const PartFlags& sent, bool from_cache);

  TkvLoadTarget& FTarget;
  TkvLoadLink& FLink;
  const QString FId;
  const bool FWantData;
  TModelLoadResults FResults;
};

// A failure the user is told of, unless the program is ending: nobody waits for it then.
void show_load_error(const QString& text) {
  if (!kv_model_loads_ended()) show_legacy_error(text);
}

bool TModelLoadRun::connect() {
  QString error;
  if (!kv_model_loads_ended() && FLink.open(error)) return true;
  FLink.close();
  show_load_error(error);
  return false;
}

bool TModelLoadRun::send(Query query) {
  PGresult*& result = FResults[query];
  result = FLink.exec(FTarget.query(query, FId));
  return PQresultStatus(result) == PGRES_TUPLES_OK;
}

bool TModelLoadRun::fail() {
  const QString text = FLink.error_message();
  abandon();
  show_load_error(text);
  return false;
}

bool TModelLoadRun::send_parts(const PartFlags& wanted, PartFlags& sent) {
  if (wanted[at(Part::Res)]) {
    FTarget.clear_results();
    sent[at(Part::Res)] = true;
    if (!send(Query::DataRes) || !send(Query::Events)) return false;
  }
  if (wanted[at(Part::Report)]) {
    FTarget.clear_orders();
    sent[at(Part::Report)] = true;
    if (!send(Query::Orders)) return false;
  }
  if (wanted[at(Part::Data)]) {
    sent[at(Part::Data)] = true;
    if (!send(Query::Data)) return false;
  }
  return true;
}

PartFlags TModelLoadRun::read_parts(const PartFlags& sent, bool from_cache) {
  PartFlags miss{};
  if (sent[at(Part::Res)]) FTarget.read_results(FResults[Query::DataRes], FResults[Query::Events]);
  else if (from_cache) miss[at(Part::Res)] = cache_miss(Part::Res);
  if (sent[at(Part::Data)]) FTarget.read_series(FResults[Query::Data]);
  else if (from_cache) miss[at(Part::Data)] = cache_miss(Part::Data);
  if (sent[at(Part::Report)]) FTarget.read_orders(FResults[Query::Orders]);
  else if (from_cache) miss[at(Part::Report)] = cache_miss(Part::Report);
  return miss;
}

bool TModelLoadRun::run(const std::array<QString, 5>& stamps) {
  FTarget.set_server_stamps(stamps);
  FTarget.cache_read_stamps();

  if (all_cached()) {
    PartFlags miss{};
    for (Part part : kParts) {
      miss[at(part)] = cache_miss(part);
      // the other parts belong to the inputs: they are read after the inputs come below
      if (miss[at(Part::Cpe)]) break;
    }
    if (!any(miss)) {
      FTarget.validate();
      return true;
    }
    // a file that did not read: its part comes from the server below
    for (Part part : kParts)
      if (miss[at(part)]) FTarget.stamp(TkvLoadStamps::Cache, part).clear();
  }

  if (!connect()) return false;
  bool inputs_sent = false;
  if (!(equal(Part::Cpe) && FTarget.cache_read(Part::Cpe))) {
    FTarget.clear_inputs();
    inputs_sent = true;
    if (!send(Query::Calc)) return fail();
    const PGresult* calc = FResults[Query::Calc];
    const QString column = QStringLiteral("id_last_status");
    const bool none = PQntuples(calc) == 0 || Tj_pg_db::is_null(calc, column, 0);
    FTarget.set_status(
        none ? -1 : kv_fields::truncate_int(kv_fields::read_real(Tj_pg_db::get_value(calc, column, 0), false, -1.0)));
    if (!send(Query::Placements) || !send(Query::Embrasures)) return fail();
    if (PQntuples(calc) == 0) {
      abandon();
      show_load_error(kv_load_not_found_text());
      return false;
    }
  }

  const int32_t status = FTarget.status();
  PartFlags wanted{};
  wanted[at(Part::Res)] = !equal(Part::Res) && kv_load::has_results(status);
  wanted[at(Part::Report)] = !equal(Part::Report) && kv_load::finished(status);
  wanted[at(Part::Data)] = !equal(Part::Data) && FWantData && kv_load::finished(status);
  PartFlags sent{};
  if (!send_parts(wanted, sent)) return fail();
  FLink.close();

  if (inputs_sent)
    FTarget.read_inputs(FResults[Query::Calc], FResults[Query::Placements], FResults[Query::Embrasures]);
  PartFlags miss = read_parts(sent, true);
  FResults.clear();
  // the series takes the results' marks as it is read: results read again after it need it
  // read again too
  if (miss[at(Part::Res)] && sent[at(Part::Data)]) miss[at(Part::Data)] = true;

  // A damaged cache file found after the inputs came from the server: its part is read on a
  // connection of its own rather than left empty.
  if (any(miss)) {
    if (!connect()) return false;
    PartFlags again{};
    if (!send_parts(miss, again)) return fail();
    FLink.close();
    read_parts(again, false);
    FResults.clear();
  }

  // The cache only spares server reads: a part it cannot store is read again next time.
  try {
    FTarget.cache_write();
  } catch (const std::exception&) {
  }
  FTarget.validate();
  return true;
}

}  // namespace

bool kv_model_load(TkvLoadTarget& target, TkvLoadLink& link, const QString& id, bool want_data,
                   const std::array<QString, 5>& stamps) {
  target.begin(id, want_data);
  if (id.isEmpty()) {
    target.clear_new();
    return true;
  }
  TkvCursorScope busy;
  TModelLoadRun loader(target, link, id, want_data);
  try {
    return loader.run(stamps);
  } catch (const std::exception& e) {
    loader.abandon();
    show_load_error(ExceptionMessage(e));
    return false;
  }
}
