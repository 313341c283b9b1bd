// The working directory frame on a user's server tree of 10,000 entries (400 folders up to
// five levels deep, 9,600 calculations of the listed types, some with a status): the file
// table's load alone, the frame's reload (load and tree widget), selecting by id between two
// deep files, and one step of the search bar by name and by id, each landing near the end of
// the tree. Needs the test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeView>
#include <QUuid>

#include <memory>
#include <string>
#include <vector>

#include "calc/kv_calccollection.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "kv_bench_app.h"
#include "shell/workdir/u_fr_files.h"
#include "ui/kv_search.h"

namespace bench_shell_workdir {

constexpr int kFolders = 400;
constexpr int kFiles = 9600;
constexpr int kRows = kFolders + kFiles;

// Folder i > 0 lies in folder (i - 1) / 5 (levels 0..4); file j in folder j % 400, its type
// one of the listed calculation types. Padded numbers keep every name a unique search text.
std::string FillSQL(const std::string& user) {
  const std::string u = "'" + user + "'";
  return "INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, id_last_status, "
         "time_change_calc) "
         "SELECT md5(" +
         u + " || 'd' || i)::uuid, CASE WHEN i > 0 THEN md5(" + u + " || 'd' || ((i - 1) / 5))::uuid END, " + u +
         "::uuid, 'Папка ' || lpad(i::text, 3, '0'), 0, NULL, NULL FROM generate_series(0, " +
         std::to_string(kFolders - 1) +
         ") i; "
         "INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, id_last_status, "
         "time_change_calc) "
         "SELECT md5(" +
         u + " || 'f' || j)::uuid, md5(" + u + " || 'd' || (j % " + std::to_string(kFolders) + "))::uuid, " + u +
         "::uuid, 'Расчёт ' || lpad(j::text, 4, '0'), (ARRAY[1,2,3,4,5,6,7,8,9,10,11,14,15])[1 + j % 13], "
         "CASE WHEN j % 7 = 0 THEN 2 END, localtimestamp FROM generate_series(0, " +
         std::to_string(kFiles - 1) + ") j; ANALYZE sh_computing.tbl_kv_files;";
}

// The id the fill gives a file: md5 of the same text as a uuid.
QString FileId(const std::string& user, int j) {
  const QByteArray hex =
      QCryptographicHash::hash(QByteArray::fromStdString(user + "f" + std::to_string(j)), QCryptographicHash::Md5)
          .toHex();
  return QUuid::fromRfc4122(QByteArray::fromHex(hex)).toString(QUuid::WithoutBraces);
}

// The user's rows, written and removed through the program's own connection, and the
// application the way the working directory's tests set it up.
struct TBenchServer {
  std::unique_ptr<TkvConnection> Connection;
  std::unique_ptr<TKvData> Data;
  std::unique_ptr<TkvCalcCollection> Calcs;
  std::unique_ptr<TkvUserAccess> Access;
  std::unique_ptr<TkvDBFileTable> Table;
  std::string User;
  bool Filled = false;
  bool Ready = false;
  QString Error;

  TBenchServer() {
    kvbench::OffscreenApp(true);
    if (qEnvironmentVariable("KV_TEST_PGHOST").isEmpty()) {
      Error = QStringLiteral("KV_TEST_PG* not set: start scripts/server.sh and export its env");
      return;
    }
    Connection = std::make_unique<TkvConnection>();
    Connection->SetApplicationName(QStringLiteral("bench_shell_workdir"));
    Connection->SetHost(qEnvironmentVariable("KV_TEST_PGHOST"));
    Connection->SetPort(static_cast<uint16_t>(qEnvironmentVariable("KV_TEST_PGPORT").toInt()));
    Connection->SetDataBase(qEnvironmentVariable("KV_TEST_PGDATABASE"));
    Connection->SetUserName(qEnvironmentVariable("KV_TEST_PGUSER"));
    Connection->SetPassword(qEnvironmentVariable("KV_TEST_PGPASSWORD"));
    User = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    Filled = Run(FillSQL(User));
    if (!Filled) return;

    TkvApplication* app = KvApplication();
    app->SetConnectionService(Connection.get());
    app->SetConnected(true);
    app->SetUserId(QString::fromStdString(User));
    Data = std::make_unique<TKvData>();
    Calcs = std::make_unique<TkvCalcCollection>();
    Calcs->SetConnection(Connection.get());
    app->SetCalculationsService(Calcs.get());
    Access = std::make_unique<TkvUserAccess>();
    for (const char* type : {"TF_FOLDER", "TF_CALC_FIELD", "TF_CALC_ES_FSD"})
      Access->SetFileTypeByName(QString::fromLatin1(type));
    app->SetUserAccessService(Access.get());
    Table = std::make_unique<TkvDBFileTable>();
    app->SetFileTableService(Table.get());
    Ready = true;
  }

  ~TBenchServer() {
    if (Filled) Run("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + User + "'");
    if (TkvApplication* app = KvApplicationIfExists()) {
      app->SetCalculationsService(nullptr);
      app->SetUserAccessService(nullptr);
      app->SetFileTableService(nullptr);
      app->SetConnectionService(nullptr);
    }
    Calcs.reset();
    Table.reset();
  }

  bool Run(const std::string& sql) {
    try {
      TkvQuery query(nullptr, Connection.get());
      if (query.ExecSQL(QString::fromStdString(sql))) return true;
      Error = QStringLiteral("the statement failed");
    } catch (const std::exception& e) {
      Error = QString::fromUtf8(e.what());
    }
    return false;
  }

  // A frame, shown on the server tab, with the tree loaded. Each measure makes its own: a widget
  // left to the exit would outlive Qt's own statics.
  std::unique_ptr<Tfr_files_> ShownFrame() {
    auto frame = std::make_unique<Tfr_files_>();
    frame->resize(1073, 474);
    frame->show();
    frame->Tabs->setCurrentWidget(frame->TabDBFiles);
    QApplication::processEvents();
    frame->Reload();
    return frame;
  }
};

TBenchServer* Server(benchmark::State& state) {
  static TBenchServer server;
  if (!server.Ready) state.SkipWithError(server.Error.toStdString().c_str());
  return server.Ready ? &server : nullptr;
}

// The file table's load alone (statement, rows, tree of files), on a table no frame listens to.
void BM_FileTableLoad(benchmark::State& state) {
  TBenchServer* server = Server(state);
  if (!server) return;
  TkvDBFileTable table;
  table.SetFileTypeFilter(Tfr_files_::FileTypeFilter);
  for (auto _ : state) table.Load();
  if (table.GetCount() != kRows) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FileTableLoad)->Unit(benchmark::kMillisecond);

// The frame's reload: the load above and building the tree widget; with the argument 1 also
// the events the reload leaves (layout and paint of the shown tree).
void BM_FrameReload(benchmark::State& state) {
  TBenchServer* server = Server(state);
  if (!server) return;
  const auto frame = server->ShownFrame();
  const bool events = state.range(0) != 0;
  for (auto _ : state) {
    frame->Reload();
    if (events) QApplication::processEvents();
  }
  if (frame->DBFiles->model()->rowCount() != 1 || server->Table->GetCount() != kRows)
    state.SkipWithError("wrong tree");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FrameReload)->ArgName("events")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Selecting by id, in turn one of two files in folders of the fifth level in different branches.
void BM_SelectById(benchmark::State& state) {
  TBenchServer* server = Server(state);
  if (!server) return;
  const auto frame = server->ShownFrame();
  const QString ids[2] = {FileId(server->User, 160 + kFolders * 3), FileId(server->User, 399 + kFolders * 23)};
  for (const QString& id : ids)
    if (!server->Table->FindByID(id)) {
      state.SkipWithError("file not in the tree");
      return;
    }
  int turn = 0, missed = 0;
  for (auto _ : state) {
    const QString& id = ids[turn];
    turn ^= 1;
    frame->SelectById(id);
    if (frame->SelectedId() != id) ++missed;
  }
  if (missed) state.SkipWithError("the selection did not change");
}
BENCHMARK(BM_SelectById)->Unit(benchmark::kMillisecond);

// The last two calculations in the tree's node order: what a search from the top reaches last.
std::pair<QModelIndex, QModelIndex> LastTwoCalcs(const Tfr_files_* frame) {
  const QAbstractItemModel* model = frame->DBFiles->model();
  QModelIndex found[2];
  std::vector<QModelIndex> stack;
  for (int i = model->rowCount() - 1; i >= 0; --i) stack.push_back(model->index(i, 0));
  while (!stack.empty()) {
    const QModelIndex node = stack.back();
    stack.pop_back();
    if (const TkvDBFile* file = frame->GetFile(node); file && !file->IsFolder()) {
      found[0] = found[1];
      found[1] = node;
    }
    for (int i = model->rowCount(node) - 1; i >= 0; --i) stack.push_back(model->index(i, 0, node));
  }
  return {found[0], found[1]};
}

// One step of the search bar: a new text typed (no pause), searched from the top; the texts of
// two files near the end of the tree in turn, by name (0) or by id (1).
void BM_Search(benchmark::State& state) {
  TBenchServer* server = Server(state);
  if (!server) return;
  const auto frame = server->ShownFrame();
  const auto [first, second] = LastTwoCalcs(frame.get());
  if (!first.isValid() || !second.isValid()) {
    state.SkipWithError("no calculations in the tree");
    return;
  }
  const bool byId = state.range(0) != 0;
  const QModelIndex targets[2] = {first, second};
  QString texts[2];
  for (int i = 0; i < 2; ++i) texts[i] = byId ? frame->GetFile(targets[i])->ID.toLower() : frame->GetFile(targets[i])->Name;
  frame->DBSearch->SearchDelay = 0;
  frame->DBSearch->ShowSearch();
  int turn = 0, missed = 0;
  for (auto _ : state) {
    frame->DBSearch->Edit->setText(texts[turn]);
    if (frame->DBFiles->currentIndex() != targets[turn]) ++missed;
    turn ^= 1;
  }
  if (missed) state.SkipWithError("the search did not reach the file");
  frame->DBSearch->HideSearch();
}
BENCHMARK(BM_Search)->ArgName("by_id")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace bench_shell_workdir
