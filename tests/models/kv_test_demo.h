#pragma once
// The demo data of ./run.sh, written by the demo scripts themselves into the test server
// under ids of the test's own: the demo user becomes the test's user, every other demo id
// (users, folders, calculations, catalogue loads and their materials) a new one. The
// catalogue's names are unique, so one test at a time writes it (an advisory lock of the
// owner's session, taken only by the tests whose scripts write the catalogue: the others
// run beside it); Remove, or the end of the object, takes it all away again.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/kv_test_env.h"

namespace kvtest {

// The demo scripts of the older calculation kinds, with the folders and loads they need.
inline const QStringList kLegacyKindDemo = {
    QStringLiteral("40_computing_files.sql"), QStringLiteral("50_legacy.sql"),
    QStringLiteral("51_combustible_catalogue.sql"), QStringLiteral("60_fire_models.sql"),
    QStringLiteral("64_room_model.sql"), QStringLiteral("65_network_model.sql"),
    QStringLiteral("66_network_demo.sql")};

struct TDemoCalc {
  QString Id, Name;
  int Type = 0;
};

class TDemoData {
public:
  // owner: a session of the schema's owner; user: whom the demo user becomes.
  TDemoData(PGconn* owner, const QString& user) : FOwner(owner), FUser(user) {}
  ~TDemoData() { Remove(); }
  TDemoData(const TDemoData&) = delete;
  TDemoData& operator=(const TDemoData&) = delete;

  // Runs the scripts of server/demo in the order given; false when one failed (recorded).
  bool Load(const QStringList& files) {
    static const QStringList catalogue = {QStringLiteral("50_legacy.sql"), QStringLiteral("51_combustible_catalogue.sql")};
    const bool writesCatalogue =
        std::any_of(files.cbegin(), files.cend(), [](const QString& f) { return catalogue.contains(f); });
    if (writesCatalogue && !FLocked) {
      Run("SELECT pg_advisory_lock(hashtextextended('kvtest demo data', 0))");
      FLocked = true;
    }
    FLoaded = true;
    FIds.insert(QStringLiteral("de000000-0000-4000-8000-000000000001"), FUser);
    for (const QString& name : files) {
      QFile file(SourceDir() + QStringLiteral("/server/demo/") + name);
      if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no demo script " << name.toStdString();
        return false;
      }
      if (!Exec(Mapped(QString::fromUtf8(file.readAll())).toStdString(), name)) return false;
    }
    return true;
  }

  // Another demo user (the administrator, say) played by the test's user as well.
  void Alias(const QString& demoUser, const QString& id) { FIds.insert(demoUser, id); }

  // A fixed id of the scripts (one the program itself knows, not a demo id) written as a
  // new one too: tests loading the same script side by side then share none of its rows.
  // Call before Load; Id answers what it became.
  void MapFixed(const QString& id) { FFixed << id; }

  // The id a demo id became (the demo id itself when the scripts never named it).
  QString Id(const QString& demoId) const { return FIds.value(demoId, demoId); }

  // The user's calculations of the types, by name.
  std::vector<TDemoCalc> Calculations(const QString& types) const {
    std::vector<TDemoCalc> out;
    PGresult* res = PQexec(FOwner, ("SELECT id, name, i_id_file_type FROM sh_computing.tbl_kv_files WHERE id_user = '" +
                                    FUser.toStdString() + "' AND i_id_file_type IN (" + types.toStdString() +
                                    ") ORDER BY name")
                                       .c_str());
    if (PQresultStatus(res) == PGRES_TUPLES_OK)
      for (int r = 0; r < PQntuples(res); ++r)
        out.push_back({QString::fromUtf8(PQgetvalue(res, r, 0)), QString::fromUtf8(PQgetvalue(res, r, 1)),
                       std::atoi(PQgetvalue(res, r, 2))});
    else
      ADD_FAILURE() << PQresultErrorMessage(res);
    PQclear(res);
    return out;
  }

  void Remove() {
    if (!FLoaded) return;
    QStringList users{QLatin1Char('\'') + FUser + QLatin1Char('\'')}, others;
    for (auto it = FIds.cbegin(); it != FIds.cend(); ++it)
      (it.key().startsWith(QLatin1String("de")) ? users : others) << QLatin1Char('\'') + it.value() + QLatin1Char('\'');
    const std::string u = users.join(QLatin1Char(',')).toStdString();
    const std::string o = others.isEmpty() ? std::string("NULL") : others.join(QLatin1Char(',')).toStdString();
    Run("DELETE FROM sh_web.tbl_reports WHERE id IN (SELECT r.id::text FROM sh_systems.tbl_files_report_options_s r "
        "JOIN sh_computing.tbl_kv_files f ON f.id = r.id_file WHERE f.id_user IN (" + u + "))");
    Run("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN (" + u + ")");
    Run("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE id::text IN (" + o + ")");
    Run("DELETE FROM sh_computing_fds.tbl_base_mat_cs_c WHERE id::text IN (" + o + ")");
    Run("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user IN (" + u + ")");
    Run("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user IN (" + u + ")");
    if (FLocked) Run("SELECT pg_advisory_unlock(hashtextextended('kvtest demo data', 0))");
    FLocked = false;
    FLoaded = false;
    FIds.clear();
  }

private:
  QString Mapped(QString sql) {
    static const QRegularExpression demoId(QStringLiteral("\\b(de|df|dc|c0|d0)000000-0000-4000-8000-[0-9a-f]{12}\\b"));
    for (const QString& fixed : std::as_const(FFixed))
      if (sql.contains(fixed)) sql.replace(fixed, NewIdOf(fixed));
    QString out;
    qsizetype at = 0;
    for (auto it = demoId.globalMatch(sql); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      out += sql.mid(at, m.capturedStart() - at) + NewIdOf(m.captured(0));
      at = m.capturedEnd();
    }
    return out + sql.mid(at);
  }
  QString NewIdOf(const QString& scriptId) {
    QString& id = FIds[scriptId];
    if (id.isEmpty()) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
  }
  bool Exec(const std::string& sql, const QString& what) {
    PGresult* res = PQexec(FOwner, sql.c_str());
    const ExecStatusType st = PQresultStatus(res);
    const bool ok = st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK;
    if (!ok) ADD_FAILURE() << what.toStdString() << ": " << PQresultErrorMessage(res);
    PQclear(res);
    return ok;
  }
  void Run(const std::string& sql) { Exec(sql, QString::fromStdString(sql)); }

  PGconn* FOwner;
  QString FUser;
  QHash<QString, QString> FIds;  // demo id -> the test's
  QStringList FFixed;  // fixed ids written as new ones too
  bool FLocked = false;  // holds the catalogue's lock
  bool FLoaded = false;
};

}  // namespace kvtest
