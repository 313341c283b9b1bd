#pragma once
// Menu rows on the stand-in under a feature key of the test's own, granted to a user of its
// own; removed again after the test.

#include <QCoreApplication>
#include <QString>

#include <string>
#include <vector>

#include "support/kv_db_fixture.h"

namespace kvtest {

class MenuRowsTest : public DbTest {
protected:
  struct TRow {
    int n;            // the row's id is the base + n
    int parent;       // 0: top level
    std::string title, className;
    int sort;
    std::string keySuffix;  // appended to the key: another key the user lacks
  };

  // userTag: the first group of the user's id; base: the first of the test's id blocks.
  void PrepareRows(const char* userTag, const char* keyPrefix, int base) {
    const qint64 pid = QCoreApplication::applicationPid();
    FUser = QStringLiteral("%1-0000-4000-8000-%2").arg(QLatin1String(userTag)).arg(pid % 1000000000000LL, 12, 10, QLatin1Char('0'));
    FKey = QStringLiteral("%1_%2").arg(QLatin1String(keyPrefix)).arg(pid);
    FBase = base + static_cast<int>(pid % 90000) * 10;
    Cleanup();
  }
  // Adds the rows and grants the key to the user.
  void AddRows(const std::vector<TRow>& rows) {
    const std::string key = FKey.toStdString();
    std::string values;
    for (const TRow& r : rows) {
      if (!values.empty()) values += ", ";
      values += "(" + std::to_string(FBase + r.n) + ", " + (r.parent ? std::to_string(FBase + r.parent) : "NULL") + ", '" +
                r.title + "', '" + r.className + "', " + std::to_string(r.sort) + ", '" + key + r.keySuffix + "')";
    }
    Scalar("INSERT INTO sh_systems.tbl_kv_sys_menu (id, id_parent, title, class_rudoded_client, sort, name_ff) VALUES " +
           values);
    Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + FUser.toStdString() + "', '" + key +
           "')");
  }
  void TearDown() override {
    if (FConn) Cleanup();
    DbTest::TearDown();
  }
  void Cleanup() {
    Scalar("DELETE FROM sh_systems.tbl_kv_sys_menu WHERE id BETWEEN " + std::to_string(FBase) + " AND " +
           std::to_string(FBase + 9));
    Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE name LIKE '" + FKey.toStdString() + "%'");
  }

  QString FUser, FKey;
  int FBase = 0;
};

}  // namespace kvtest
