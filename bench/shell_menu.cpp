// The main menu of 200 server rows (20 groups of 9 items, frame keys of every kind): building
// the items from rows held in memory, and the whole BuildMenu (query and items) against the
// stand-in server when its KV_TEST_PG* variables are set; there also a login through the
// login form (made, connected, logged in, closed).

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QMenuBar>

#include <benchmark/benchmark.h>

#include "kv_bench_app.h"
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "db/kv_clusterlist.h"
#include "db/kv_useraccess.h"
#include "db/kv_connection.h"
#include "models/legacy/u_j_functions.h"
#include "shell/login/kv_f_login.h"
#include "shell/mainwindow/kv_f_main.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "ui/data/kv_useroptiontable.h"
#include "ui/kv_fr_buttonsyesno.h"

namespace bench_shell_menu {

// Together 20 groups and 20 x 9 items give the 200 rows. Ids go in steps of ten per group, so
// PerGroup may not exceed 9: group 3 is 800030 with items 800031 to 800039, and a tenth item would
// take group 4's id.
constexpr int Groups = 20;
constexpr int PerGroup = 9;
// Item i of every group takes entry i - 1 as its class name, so the list needs at least PerGroup
// entries.
const char* const Keys[] = {"Tfr_ia_cs_gass_", "Tfr_files_shared_", "FF_USER_OPTIONS", "FF_EXPERT_SYSTEM_LABEL",
                            "Tfr_ia_underlayers_", "FF_ADMIN_USER", "FF_UNKNOWN", "", "Tfr_combustible_substances_"};
// Fixed, like the key and the login, so that Cleanup can find the rows of an earlier run that did
// not get to its end.
const char* const BenchUser = "be000000-0000-4000-8000-000000000200";
const char* const BenchKey = "FF_BENCH_MENU";
const char* const BenchLogin = "bench_menu_login";
const char* const BenchPassword = "bench-secret";
// Cleanup deletes the whole id range from here on, so the test database must hold no menu rows of
// its own in it. It has to stay a multiple of 10 for the sort values in Insert.
constexpr int BaseId = 800000;

QApplication& App() { return kvbench::OffscreenApp(); }

// All groups come before the items, so a parent's row always precedes its children. Groups leave
// id_parent at its default, which Insert writes as NULL when it is negative.
std::vector<Raraduru_menu> MakeRows() {
  std::vector<Raraduru_menu> rows;
  for (int g = 0; g < Groups; ++g) {
    Raraduru_menu group;
    group.id = BaseId + g * 10;
    group.title = QStringLiteral("Группа %1").arg(g);
    rows.push_back(group);
  }
  for (int g = 0; g < Groups; ++g)
    for (int i = 1; i <= PerGroup; ++i) {
      Raraduru_menu row;
      row.id = BaseId + g * 10 + i;
      row.id_parent = BaseId + g * 10;
      row.title = QStringLiteral("Пункт %1.%2").arg(g).arg(i);
      row.class_name = QString::fromLatin1(Keys[i - 1]);
      rows.push_back(row);
    }
  return rows;
}

void BM_BuildRowItems(benchmark::State& state) {
  App();
  Tf_kv_MainForm form;
  const std::vector<Raraduru_menu> rows = MakeRows();
  for (auto _ : state) {
    // The form is reused, so the previous iteration's items are cleared first. Clearing and
    // handing over the rows are part of the measured time.
    form.ClearMenuItems();
    form.Menus().SetRows(rows);
    form.BuildRowItems();
    benchmark::DoNotOptimize(form.menuBar()->actions().size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_BuildRowItems)->Unit(benchmark::kMillisecond);

// The stand-in's settings and the bench user's 200 rows, put there once.
struct Server {
  // Each server benchmark has its own static Server. The second one made deletes the rows and
  // inserts them again, and at exit both clean up, the later finding nothing left.
  QString Host, Port, Database, User, Password;
  bool Ready = false;

  Server() {
    Host = qEnvironmentVariable("KV_TEST_PGHOST");
    Port = qEnvironmentVariable("KV_TEST_PGPORT");
    Database = qEnvironmentVariable("KV_TEST_PGDATABASE");
    User = qEnvironmentVariable("KV_TEST_PGUSER");
    Password = qEnvironmentVariable("KV_TEST_PGPASSWORD");
    // Without a host, port or database, Ready stays false and the benchmarks skip themselves. An
    // empty user or password does not stop the attempt.
    if (Host.isEmpty() || Port.isEmpty() || Database.isEmpty()) return;
    // Deleting first clears leftovers with the same ids. Both parts go in one string, which
    // PostgreSQL runs as a single transaction, so a failed insert also takes back the deletes.
    Ready = Run(Cleanup() + Insert());
  }
  ~Server() {
    if (Ready) Run(Cleanup());
  }
  static std::string Cleanup() {
    // BETWEEN includes both ends: 800000 to 800200, while the last id in use is 800199.
    return "DELETE FROM sh_systems.tbl_kv_sys_menu WHERE id BETWEEN " + std::to_string(BaseId) + " AND " +
           std::to_string(BaseId + Groups * 10) + "; DELETE FROM sh_admin.tbl_af_user_ff_access WHERE name = '" +
           BenchKey + "'; DELETE FROM sh_admin.tbl_users WHERE id = '" + BenchUser + "';";
  }
  static std::string Insert() {
    // The password is stored as a pgcrypto hash, so the database needs that extension. Cost 4 is
    // the lowest for bf and keeps the hash's share of the login time small.
    std::string sql = "INSERT INTO sh_admin.tbl_users (id, login, email, password, is_active) VALUES ('" +
                      std::string(BenchUser) + "', '" + BenchLogin + "', 'bench@example.org', crypt('" + BenchPassword +
                      "', gen_salt('bf', 4)), true); INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + std::string(BenchUser) +
                      "', '" + BenchKey + "'); INSERT INTO sh_systems.tbl_kv_sys_menu "
                      "(id, id_parent, title, class_rudoded_client, sort, name_ff) VALUES ";
    bool first = true;
    for (const Raraduru_menu& row : MakeRows()) {
      if (!first) sql += ",";
      first = false;
      // appended piece by piece: GCC 12 warns (-Wrestrict) about the chain of temporaries
      sql += "(";
      sql += std::to_string(row.id);
      sql += ",";
      // A negative parent id marks a top-level row.
      sql += row.id_parent < 0 ? std::string("NULL") : std::to_string(row.id_parent);
      sql += ",'";
      sql += row.title.toStdString();
      sql += "','";
      sql += row.class_name.toStdString();
      sql += "',";
      // The last digit of the id is the sort value: 0 for a group and 1 to 9 for its items, so
      // 800037 sorts as 7.
      sql += std::to_string(row.id % 10);
      sql += ",'";
      // Every row carries the key that the statement above grants to the bench user.
      sql += BenchKey;
      sql += "')";
    }
    return sql + ";";
  }
  void Configure(TkvConnection& connection) const {
    connection.SetHost(Host);
    connection.SetDataBase(Database);
    connection.SetUserName(User);
    connection.SetPassword(Password);
    connection.SetPort(static_cast<uint16_t>(Port.toInt()));
  }
  // Opens a libpq connection of its own for each call, separate from the TkvConnection being
  // measured, and closes it again.
  bool Run(const std::string& sql) const {
    const std::string info = "host=" + Host.toStdString() + " port=" + Port.toStdString() +
                             " dbname=" + Database.toStdString() + " user=" + User.toStdString() +
                             " password='" + Password.toStdString() + "'";
    PGconn* conn = PQconnectdb(info.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
      PGresult* result = PQexec(conn, sql.c_str());
      // For several statements PQexec returns the last result only, but an error stops the rest
      // and becomes that result. Checking this one therefore covers the whole string.
      ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
      PQclear(result);
    }
    // Needed after a failed connection too, since libpq still allocates the object then.
    PQfinish(conn);
    return ok;
  }
};

void BM_BuildMenuFromServer(benchmark::State& state) {
  App();
  // Made at the first entry only and ahead of the timed loop, so preparing the rows is not
  // measured.
  static Server server;
  if (!server.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  Tf_kv_MainForm form;
  TkvConnection connection;
  server.Configure(connection);
  form.ConnectLegacyUnits(&connection, QString::fromLatin1(BenchUser), QStringLiteral("bench"));
  // No login takes place here, so the connected state is set by hand.
  KvApplication()->SetConnected(true);
  for (auto _ : state) {
    form.BuildMenu();
    // Fewer than 200 rows means that some of the bench rows are missing. More are accepted, as the
    // database may have others.
    if (form.Menus().Count() < Groups * (PerGroup + 1)) return state.SkipWithError("menu rows missing");
  }
  state.SetItemsProcessed(state.iterations() * form.Menus().Count());
}
BENCHMARK(BM_BuildMenuFromServer)->Unit(benchmark::kMillisecond);

// Waits, serving events, until done() or the time is up.
template <class F>
bool WaitFor(F done, int ms) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the time, so one that already holds succeeds even with a limit
  // of 0.
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    // Returns at once when nothing is pending, so the loop spins instead of sleeping and notices a
    // change quickly, at the price of CPU time.
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void BM_LoginThroughForm(benchmark::State& state) {
  App();
  static Server server;
  if (!server.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  TkvApplication* app = KvApplication();
  TkvConnection connection;
  server.Configure(connection);
  app->SetConnectionService(&connection);
  app->SetUserAccessService(app->Adopt(new TkvUserAccess()));
  app->SetClustersService(app->Adopt(new TkvClusterList()));
  app->SetUserOptionsService(app->Adopt(new TkvUserOptionTable()));
  app->SetAutoUpdate(false);
  // Every preset is pointed at the test server, so whichever one the form picks leads there.
  for (int i = 0; i < kvLoginPresetCount; ++i) {
    app->Params()->WriteString(kvsIniSectionServers, QStringLiteral("Preset%1.Host").arg(i), server.Host);
    app->Params()->WriteInteger(kvsIniSectionServers, QStringLiteral("Preset%1.Port").arg(i), server.Port.toInt());
  }
  app->Params()->WriteInteger(kvsIniKeyLastNetwork, 0);
  QString error;
  // The hooks are static and serve every Tf_login. This one collects the error text in a local
  // variable, which the waits below watch; the other two answer at once, as nobody is there to
  // click.
  Tf_login::OnShowError = [&error](const QString& text) { error = text; };
  Tf_login::OnShowStartMessage = [](const QString&) { return false; };
  Tf_login::OnAskYesNo = [](const QString&, const QString&) { return 0; };
  for (auto _ : state) {
    Tf_login form;
    // Set before show, so that it already holds when the form appears.
    form.UpdateCheckEnabled = false;
    form.show();
    // An error ends the wait as well as an enabled button, hence the second look at it afterwards.
    // The limit is 20 seconds.
    if (!WaitFor([&] { return form.Buttons->BtnYes->isEnabled() || !error.isEmpty(); }, 20000) || !error.isEmpty()) {
      state.SkipWithError("no connection");
      break;
    }
    form.Login->setEditText(QString::fromLatin1(BenchLogin));
    form.Password->setText(QString::fromLatin1(BenchPassword));
    form.LoginExecute();
    // The form hides at the end of a login, but being hidden alone does not prove success, so
    // LoggedIn decides.
    if (!WaitFor([&] { return !form.isVisible() || !error.isEmpty(); }, 20000) || !form.LoggedIn()) {
      state.SkipWithError("login failed");
      break;
    }
  }
  // Failures leave the loop with break, not return, so this is always reached. The first hook
  // refers to the local error text and must not outlive it.
  Tf_login::OnShowError = nullptr;
  Tf_login::OnShowStartMessage = nullptr;
  Tf_login::OnAskYesNo = nullptr;
  // The connection is a local object, so the application has to let go of it before the function
  // returns.
  app->SetConnectionService(nullptr);
}
// Much of a login is waiting for the server, which CPU time would not show, so the iterations are
// judged by wall time.
BENCHMARK(BM_LoginThroughForm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_shell_menu
