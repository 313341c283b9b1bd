#pragma once
// A stand-in connection for the loads of the older fire models: it answers each statement from
// rows the test gives (by the function or table the statement names), counts connections and
// keeps the statements sent. Results are built with libpq's own result functions, no server.

#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "models/common/kv_modelloader.h"

namespace kvtest {

using Cell = std::optional<QString>;  // nullopt: NULL

struct Rows {
  QStringList columns;
  std::vector<std::vector<Cell>> rows;

  Rows& add(std::vector<Cell> row) {
    rows.push_back(std::move(row));
    return *this;
  }
};

// A PGRES_TUPLES_OK result of text columns.
inline PGresult* make_result(const Rows& rows, ExecStatusType status = PGRES_TUPLES_OK) {
  PGresult* result = PQmakeEmptyPGresult(nullptr, status);
  if (status != PGRES_TUPLES_OK) return result;
  std::vector<QByteArray> names;
  for (const QString& column : rows.columns) names.push_back(column.toUtf8());
  std::vector<PGresAttDesc> attributes(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    attributes[i] = PGresAttDesc{};
    attributes[i].name = names[i].data();
    attributes[i].typid = 25;  // text
    attributes[i].typlen = -1;
    attributes[i].atttypmod = -1;
  }
  PQsetResultAttrs(result, static_cast<int>(attributes.size()), attributes.data());
  for (size_t r = 0; r < rows.rows.size(); ++r)
    for (size_t c = 0; c < rows.rows[r].size() && c < names.size(); ++c) {
      const Cell& cell = rows.rows[r][c];
      QByteArray value = cell ? cell->toUtf8() : QByteArray();
      PQsetvalue(result, static_cast<int>(r), static_cast<int>(c), cell ? value.data() : nullptr,
                 cell ? static_cast<int>(value.size()) : -1);
    }
  return result;
}

class LoadSpy final : public TkvLoadLink {
public:
  // The answer of the first statement that contains the key (a function or table name);
  // a statement no key matches gets an empty row set.
  std::map<QString, Rows> answers;
  QString refuse_connection;  // non-empty: open fails with this text
  QString fail_statement;     // a statement containing it fails
  QStringList sent;
  int opens = 0;
  bool open_now = false;

  bool open(QString& error) override {
    ++opens;
    if (!refuse_connection.isEmpty()) {
      error = refuse_connection;
      return false;
    }
    open_now = true;
    return true;
  }
  PGresult* exec(const QString& sql) override {
    sent << sql;
    if (!fail_statement.isEmpty() && sql.contains(fail_statement)) return make_result({}, PGRES_FATAL_ERROR);
    // the longest key that matches, so "fnw_sys_calc_data_s" does not answer "..._data_res_s"
    const Rows* best = nullptr;
    qsizetype best_length = -1;
    for (const auto& [key, rows] : answers)
      if (sql.contains(key + QLatin1Char('(')) || sql.contains(key + QLatin1String(" (")) ||
          (key.startsWith(QLatin1String("sh_systems.tbl")) && sql.contains(key)))
        if (key.size() > best_length) {
          best = &rows;
          best_length = key.size();
        }
    return make_result(best ? *best : Rows{});
  }
  QString error_message() const override { return QStringLiteral("ошибка сервера: отказано"); }
  void close() override { open_now = false; }
};

// Answers a statement by the first key it contains (any table or view name); counts
// connections and records the thread that opened the last.
class KeySpy final : public TkvLoadLink {
public:
  std::vector<std::pair<QString, Rows>> answers;
  QString fail_statement;  // a statement containing it fails
  QStringList sent;
  std::thread::id thread;
  int opens = 0;
  int closes = 0;

  bool open(QString&) override {
    ++opens;
    thread = std::this_thread::get_id();
    return true;
  }
  PGresult* exec(const QString& sql) override {
    sent << sql;
    if (!fail_statement.isEmpty() && sql.contains(fail_statement)) return make_result({}, PGRES_FATAL_ERROR);
    for (const auto& [key, rows] : answers)
      if (sql.contains(key)) return make_result(rows);
    return make_result({});
  }
  QString error_message() const override { return QStringLiteral("ошибка сервера"); }
  void close() override { ++closes; }
  bool sent_any(const char* key) const { return !sent.filter(QLatin1String(key)).isEmpty(); }
};

}  // namespace kvtest
