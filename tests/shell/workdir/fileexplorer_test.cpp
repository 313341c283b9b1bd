// The file explorer: the server tree drawn from a file table (folders only, expansion,
// selection), following the table's notifications before its files go, the tabs and the
// connect panel, and the dialog as the save-as chooser for both sources.

#include "shell/workdir/kv_fr_fileexplorer.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "calc/gui/kv_calcsavedestination.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "kv_test_explorer.h"
#include "shell/workdir/kv_f_fileexplorerdialog.h"
#include "shell/workdir/kv_fr_localfileexplorer.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace fileexplorer_test {

// One row for Fill. An empty Parent makes a root, and the default Type 0 is a folder; the tests
// use 3 and 8 for calculations.
struct Entry {
  QString Id, Parent, Name;
  int Type = 0;
  bool Shared = false;
};

// Sets the application's connection flags and puts them back.
struct ConnectionState {
  // Declared first because the two saved flags are read through it. Member initialisers run before
  // the constructor body, so wasOnline and wasOffline hold the state from before the change.
  TkvApplication* app = KvApplication();
  const bool wasOnline = app->Online(), wasOffline = app->Offline();
  ConnectionState(bool online, bool offline) {
    app->SetConnected(online);
    app->SetOffline(offline);
  }
  ~ConnectionState() {
    app->SetOffline(wasOffline);
    app->SetConnected(wasOnline);
    // A handler set by a test captures that test's locals by reference, so it must not stay
    // installed after the test.
    app->OnPrepareConnection = nullptr;
  }
};

class FileExplorer : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the connection parameters are used.
    if (IsSkipped() || HasFatalFailure()) return;
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("fileexplorer_test"));
    FTable.SetConnection(FConnection.get());
    // A fresh random user owns no files on the server, so a real Load gives an empty tree whatever
    // other tests have stored.
    FTable.SetUserId(QUuid::createUuid().toString(QUuid::WithoutBraces));
  }
  void TearDown() override {
    // The explorer may still be showing FTable, so it goes first, while the table and its
    // connection exist.
    FExplorer.reset();
    DbTest::TearDown();
  }

  // Replaces the table's files by the entries, as a load would read them.
  void Fill(const std::vector<Entry>& entries) {
    // Builds one bracketed row per entry and joins them into a VALUES list. Type and flag are
    // passed as text like the rest, which is why ReadRows casts ft and sh. At least one entry is
    // needed, since an empty VALUES list is not valid SQL.
    QStringList rows;
    for (const Entry& e : entries)
      rows << FillSQLLiterals(QStringLiteral("($ID$, $PARENT$, $NAME$, $TYPE$, $SHARED$)"),
                              {{QStringLiteral("$ID$"), e.Id},
                               {QStringLiteral("$PARENT$"), e.Parent},
                               {QStringLiteral("$NAME$"), e.Name},
                               {QStringLiteral("$TYPE$"), QString::number(e.Type)},
                               {QStringLiteral("$SHARED$"), e.Shared ? QStringLiteral("t") : QStringLiteral("f")}});
    ReadRows(QStringLiteral("(VALUES ") + rows.join(QLatin1Char(',')) + QStringLiteral(") AS t(id, p, name, ft, sh)"));
  }
  // `source` gives the columns id, p (parent, empty for none), name, ft and sh.
  void ReadRows(const QString& source) {
    TkvQuery query(nullptr, FConnection.get());
    // NULLIF turns the empty parent of a root into NULL. The columns these tests have no use for
    // are filled with typed NULLs, so the result has the same columns and types whatever source is
    // given.
    query.ExecSQL(QStringLiteral(
                      "SELECT t.id, NULLIF(t.p, '') AS id_parent, t.name, true AS write, NULL::text AS time_change_calc, "
                      "NULL::text AS time_change_res, NULL::text AS time_change_report, "
                      "NULL::text AS time_change_shared_files, t.ft::int AS i_id_file_type, t.sh::bool AS is_shared, "
                      "NULL::int AS version, NULL::text AS time_change_video_res, NULL::int AS id_cluster_db, "
                      "NULL::int AS id_last_status FROM ") +
                  source);
    // Pointers to TkvDBFile taken before this call must not be used after it, as the table's files
    // are replaced.
    FTable.ReadTree(query);
  }
  // Projects/{Warehouse (a calculation), Old/{Shop}}, and a second root when asked.
  void FillProjects(bool secondRoot = false) {
    // Entries without a type are folders, so p, o and x are folders while w and s are
    // calculations. A parent stands before its children.
    std::vector<Entry> entries = {{QStringLiteral("p"), {}, QStringLiteral("Проекты")},
                                  {QStringLiteral("w"), QStringLiteral("p"), QStringLiteral("Склад"), 3, true},
                                  {QStringLiteral("o"), QStringLiteral("p"), QStringLiteral("Старые")},
                                  {QStringLiteral("s"), QStringLiteral("o"), QStringLiteral("Цех"), 8}};
    if (secondRoot) entries.push_back({QStringLiteral("x"), {}, QStringLiteral("Общие")});
    Fill(entries);
  }
  TFr_kv_FileExplorer& Explorer() {
    // A second call in one test destroys the earlier explorer and every reference to it. FChanges
    // is not cleared here, so it goes on collecting across explorers.
    FExplorer = std::make_unique<TFr_kv_FileExplorer>();
    FExplorer->OnChange = [this](TkvDBFile* file) { FChanges.push_back(file); };
    return *FExplorer;
  }
  // The names of the tree, depth first, children indented by two spaces.
  QStringList Names() const {
    QStringList names;
    QAbstractItemModel* model = FExplorer->DBFileTree->model();
    // A std::function rather than auto, because the lambda calls itself by name. It walks the
    // model and not the view, so collapsed branches are listed too.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
      for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        names << QString(depth * 2, QLatin1Char(' ')) + index.data().toString();
        walk(index, depth + 1);
      }
    };
    walk(QModelIndex(), 0);
    return names;
  }
  QModelIndex Root(int row) const { return FExplorer->DBFileTree->model()->index(row, 0, QModelIndex()); }

  // Members are destroyed in reverse order, so the explorer goes before the table it shows and the
  // table before its connection.
  std::unique_ptr<TkvConnection> FConnection;
  TkvDBFileTable FTable;
  std::unique_ptr<TFr_kv_FileExplorer> FExplorer;
  // The files reported by OnChange, in order. The table owns them; after a reload these pointers
  // are good for nothing but clearing.
  std::vector<TkvDBFile*> FChanges;
};

TEST_F(FileExplorer, FoldersOnlyHidesTheFilesOfBothTrees) {
  FillProjects();
  TFr_kv_FileExplorer& explorer = Explorer();
  explorer.SetTable(&FTable);
  const QStringList all = {QStringLiteral("Проекты"), QStringLiteral("  Склад"), QStringLiteral("  Старые"),
                           QStringLiteral("    Цех")};
  EXPECT_EQ(Names(), all);
  explorer.SetFoldersOnly(true);
  EXPECT_TRUE(explorer.LocalFiles->FoldersOnly());
  // Type 3 and type 8 both disappear. The folder that held the type 8 file stays, although it now
  // has no children.
  EXPECT_EQ(Names(), (QStringList{QStringLiteral("Проекты"), QStringLiteral("  Старые")}));
  // a reload keeps to folders
  explorer.TableNotify(&FTable, IkvDBFileTableNotification::fnAfterLoad);
  EXPECT_EQ(Names(), (QStringList{QStringLiteral("Проекты"), QStringLiteral("  Старые")}));
  explorer.SetFoldersOnly(false);
  EXPECT_FALSE(explorer.LocalFiles->FoldersOnly());
  EXPECT_EQ(Names(), all);
}

TEST_F(FileExplorer, OneRootShowsExpandedTwoRootsCollapsed) {
  FillProjects();
  TFr_kv_FileExplorer& explorer = Explorer();
  explorer.SetTable(&FTable);
  EXPECT_TRUE(explorer.DBFileTree->isExpanded(Root(0)));
  // Row 1 under the root is the inner folder, the one node at that level with a child, so it is
  // the one that could have been expanded.
  EXPECT_FALSE(explorer.DBFileTree->isExpanded(explorer.DBFileTree->model()->index(1, 0, Root(0))));  // one level

  FillProjects(true);
  // FillProjects reads the rows without going through Load, so the test sends the after-load
  // notification itself to have the tree rebuilt.
  explorer.TableNotify(&FTable, IkvDBFileTableNotification::fnAfterLoad);
  ASSERT_EQ(explorer.DBFileTree->model()->rowCount(QModelIndex()), 2);
  EXPECT_FALSE(explorer.DBFileTree->isExpanded(Root(0)));
  EXPECT_FALSE(explorer.DBFileTree->isExpanded(Root(1)));
}

TEST_F(FileExplorer, SelectionByEntryAndIdAndTheFolderOfTheSelection) {
  FillProjects();
  TFr_kv_FileExplorer& explorer = Explorer();
  explorer.SetTable(&FTable);
  // With nothing selected the file and the folder are null and the id is empty, so callers have to
  // check before they dereference.
  EXPECT_EQ(explorer.GetSelectedFile(), nullptr);
  EXPECT_EQ(explorer.GetSelectedFolder(), nullptr);
  EXPECT_EQ(explorer.GetSelectedId(), QString());

  explorer.SelectById(QStringLiteral("s"));
  TkvDBFile* shop = FTable.FindByID(QStringLiteral("s"));
  ASSERT_EQ(explorer.GetSelectedFile(), shop);
  EXPECT_EQ(FChanges, std::vector<TkvDBFile*>{shop});
  EXPECT_EQ(explorer.GetSelectedId(), QStringLiteral("s"));
  // The entry lies two levels down and its parent folder starts collapsed, so selecting by id also
  // has to open the way to it.
  EXPECT_TRUE(explorer.DBFileTree->isExpanded(explorer.DBFileTree->currentIndex().parent()));
  // a file: its folder; a folder: itself
  EXPECT_EQ(explorer.GetSelectedFolder(), FTable.FindByID(QStringLiteral("o")));
  explorer.SelectFile(FTable.FindByID(QStringLiteral("o")));
  EXPECT_EQ(explorer.GetSelectedFolder(), FTable.FindByID(QStringLiteral("o")));
  // One change for s and one for o: each real move of the selection is reported once.
  EXPECT_EQ(FChanges.size(), 2u);

  // the current selection again: no second change
  explorer.SelectById(QStringLiteral("o"));
  explorer.SelectFile(FTable.FindByID(QStringLiteral("o")));
  EXPECT_EQ(FChanges.size(), 2u);
  // unknown ids and entries without a node change nothing
  explorer.SelectById(QStringLiteral("nobody"));
  explorer.SelectById(QString());
  explorer.SetFoldersOnly(true);
  // Drops whatever the switch to folders may have reported, so only the next call counts. Entry w
  // is still in the table, but as a calculation it has no node in a folders-only tree.
  FChanges.clear();
  explorer.SelectFile(FTable.FindByID(QStringLiteral("w")));
  EXPECT_TRUE(FChanges.empty());
}

// The tree's nodes point at the table's files: they go before the files do (also on a
// load, which frees the files after notification 3 without a notification 2: a mend).
TEST_F(FileExplorer, TheTreeIsEmptiedBeforeTheTableFreesItsFiles) {
  // Records how many root rows the tree has at the moment the table says its files are going. A
  // count taken after the call would also be 0 if the tree were emptied too late, so it has to be
  // read inside the notification.
  class Watcher : public IkvDBFileTableNotification {
  public:
    explicit Watcher(TFr_kv_FileExplorer* explorer) : FExplorer(explorer) {}
    void Notify(TkvDBFileTable*, int, int kind) override {
      if (kind == fnCleared || kind == fnBeforeLoad) RowsSeen.push_back(FExplorer->DBFileTree->model()->rowCount(QModelIndex()));
    }
    std::vector<int> RowsSeen;

  private:
    TFr_kv_FileExplorer* FExplorer;
  };
  // The tree is shown only while the application is connected; otherwise the connect panel takes
  // its place and the painting below would not touch the nodes.
  ConnectionState connected(true, false);
  FillProjects();
  TFr_kv_FileExplorer& explorer = Explorer();
  explorer.SetTable(&FTable);
  explorer.resize(400, 500);
  explorer.show();
  explorer.SetActiveSource(kvSourceServer);
  explorer.SelectById(QStringLiteral("s"));
  Watcher watcher(&explorer);
  FTable.AddListener(&watcher);  // told after the explorer

  FTable.Clear();
  EXPECT_EQ(watcher.RowsSeen, std::vector<int>{0});
  // painted with the files gone
  explorer.grab();
  // Lets paint events that were queued rather than run at once come through, as they too would
  // reach the freed files through a stale node.
  QTest::qWait(20);
  EXPECT_EQ(explorer.GetSelectedFile(), nullptr);

  FillProjects();
  explorer.TableNotify(&FTable, IkvDBFileTableNotification::fnAfterLoad);
  // Makes sure there are rows again; without them the 0 expected from the load would prove
  // nothing.
  ASSERT_FALSE(Names().isEmpty());
  FTable.Load();  // the test user has no files
  // The first 0 is from Clear and the second from Load. Refilling adds none, and the notification
  // sent by hand goes to the explorer alone.
  EXPECT_EQ(watcher.RowsSeen, (std::vector<int>{0, 0}));
  EXPECT_TRUE(Names().isEmpty());
  explorer.grab();
  // The watcher is a local while FTable belongs to the fixture, so it has to be taken off the list
  // before the test body ends.
  FTable.RemoveListener(&watcher);
}

TEST_F(FileExplorer, FollowsItsTableAndLetsGoOfItWhenItGoes) {
  TFr_kv_FileExplorer& explorer = Explorer();
  {
    // The table is destroyed at the end of this block with the explorer still registered, which is
    // the case under test: the explorer has to drop its pointer by itself.
    TkvDBFileTable table;
    table.AddListener(&explorer);  // registering makes it the shown table
    EXPECT_EQ(explorer.Table(), &table);
  }
  EXPECT_EQ(explorer.Table(), nullptr);
  explorer.SetTable(&FTable);
  FillProjects();
  explorer.TableNotify(&FTable, IkvDBFileTableNotification::fnAfterLoad);
  EXPECT_EQ(Names().size(), 4);
  // Being taken off the list counts as losing the table: the pointer is reset and the tree
  // emptied, though FTable itself lives on.
  FTable.RemoveListener(&explorer);
  EXPECT_EQ(explorer.Table(), nullptr);
  EXPECT_TRUE(Names().isEmpty());
}

TEST_F(FileExplorer, TenThousandFilesAreShownAndSelected) {
  // One root, 100 folders f1 to f100 and 9899 calculations make 10000 rows. Calculation g goes
  // into folder g % 100 + 1, which spreads them evenly, about 99 to a folder.
  ReadRows(QStringLiteral(
      "(SELECT 'root' AS id, '' AS p, 'Все' AS name, 0 AS ft, false AS sh UNION ALL "
      "SELECT 'f' || g, 'root', 'Папка ' || g, 0, false FROM generate_series(1, 100) g UNION ALL "
      "SELECT 'c' || g, 'f' || (g % 100 + 1), 'Расчёт ' || g, 3, g % 7 = 0 FROM generate_series(1, 9899) g) AS t"));
  ASSERT_EQ(FTable.GetCount(), 10000);
  TFr_kv_FileExplorer& explorer = Explorer();
  explorer.resize(400, 500);
  explorer.show();
  explorer.SetTable(&FTable);
  // Expanding everything before the grab makes the view lay out the whole tree and not just the
  // top rows.
  explorer.DBFileTree->expandAll();
  explorer.grab();
  EXPECT_EQ(Names().size(), 10000);
  explorer.SelectById(QStringLiteral("c9899"));
  // 9899 % 100 is 99, plus 1 gives folder f100.
  EXPECT_EQ(explorer.GetSelectedFolder()->ID, QStringLiteral("f100"));
}

TEST_F(FileExplorer, TabsAndTheConnectPanel) {
  TFr_kv_FileExplorer& explorer = Explorer();
  explorer.resize(398, 594);
  explorer.show();
  EXPECT_EQ(explorer.Tabs->tabText(0), QStringLiteral("Мой компьютер"));
  EXPECT_EQ(explorer.Tabs->tabText(1), QStringLiteral("vuveduv.ru"));
  EXPECT_EQ(explorer.Label1->text(), QStringLiteral("Подключитесь к vuveduv.ru"));
  EXPECT_EQ(explorer.ConnectButton->text(), QStringLiteral("Подключиться"));
  explorer.SetActiveSource(kvSourceServer);
  EXPECT_EQ(explorer.GetActiveSource(), kvSourceServer);
  explorer.SetActiveSource(kvSourceLocal);
  EXPECT_EQ(explorer.GetActiveSource(), kvSourceLocal);
  explorer.SetServerTabVisible(false);
  // Asking for a source whose tab is hidden is ignored, so the local one stays active. Once the
  // tab is back the same call is needed again for the panel checks below.
  explorer.SetActiveSource(kvSourceServer);
  EXPECT_EQ(explorer.GetActiveSource(), kvSourceLocal);
  explorer.SetServerTabVisible(true);
  explorer.SetActiveSource(kvSourceServer);

  // Declared after the explorer, so the old flags are put back before the explorer is destroyed.
  ConnectionState offline(false, true);
  explorer.SetTable(&FTable);
  explorer.UpdateConnectState();
  EXPECT_TRUE(explorer.DBFileTree->isHidden());
  ASSERT_TRUE(explorer.ConnectPanel->isVisible());
  const QWidget* host = explorer.ConnectPanel->parentWidget();
  // Both halves are rounded down separately, as integer division does; computing (host - panel) /
  // 2 could differ by one pixel when a width is odd.
  EXPECT_EQ(explorer.ConnectPanel->x(), host->width() / 2 - explorer.ConnectPanel->width() / 2);
  EXPECT_EQ(explorer.ConnectPanel->y(), host->height() / 2 - explorer.ConnectPanel->height() / 2);

  // the login refused: the panel stays
  int asked = 0;
  // Stands in for the login. It counts the call and leaves the flags as they are, which is what a
  // refused login looks like to the explorer.
  KvApplication()->OnPrepareConnection = [&](QObject*) { ++asked; };
  explorer.ConnectButton->click();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(explorer.ConnectPanel->isVisible());
  EXPECT_FALSE(FTable.Loaded());

  // logged in: the table is loaded and the tree shows
  KvApplication()->OnPrepareConnection = [&](QObject*) {
    ++asked;
    // The handler runs inside the click, so the new flags are in place when the explorer looks at
    // them again and loads the table.
    KvApplication()->SetOffline(false);
    KvApplication()->SetConnected(true);
  };
  explorer.ConnectButton->click();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(FTable.Loaded());
  EXPECT_TRUE(explorer.ConnectPanel->isHidden());
  EXPECT_TRUE(explorer.DBFileTree->isVisible());
  explorer.ConnectButton->click();  // connected already: nothing
  EXPECT_EQ(asked, 2);
}

// Fixture for the dialog as the installed save-as chooser. The application's file table service is
// pointed at the filled FTable, which is where the dialog finds its server tree, and both the
// chooser and the service are put back afterwards.
class FileExplorerDialog : public FileExplorer {
protected:
  void SetUp() override {
    FileExplorer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FDir.isValid());
    FillProjects();
    KvApplication()->SetFileTableService(&FTable);
    // Passing null hands back the chooser that was in place, so TearDown can restore it once the
    // explorer's own has been installed.
    FPrevious = SetKvSaveAsChooser(nullptr);
    InstallKvFileExplorerChooser();
  }
  void TearDown() override {
    SetKvSaveAsChooser(FPrevious);
    // The service is a bare pointer to the fixture's table, so it has to be cleared before the
    // table is destroyed. The application may be gone by then, hence the check.
    if (KvApplicationIfExists()) KvApplication()->SetFileTableService(nullptr);
    FileExplorer::TearDown();
  }
  // Runs the installed chooser; `answer` looks at the dialog, then it is confirmed.
  bool Choose(const TkvSaveAsRequest& request, TkvSaveAsDestination& destination,
              const std::function<void(TF_kv_FileExplorerDialog*)>& answer) {
    // ChooseSaveAsDestination does not return until its dialog is closed, so the dialog is reached
    // through this hook, which is handed the modal window while it is open.
    kvtest::TExplorerModals modals;
    int seen = 0;
    modals.OnModal = [&](QWidget* modal) {
      auto* dialog = qobject_cast<TF_kv_FileExplorerDialog*>(modal);
      if (!dialog) return;
      ++seen;
      answer(dialog);
      dialog->ButtonsBtnYesClick();
    };
    const bool chosen = ChooseSaveAsDestination(nullptr, request, destination);
    // Without this count a chooser that opened no dialog would leave the expectations in answer
    // unrun and unnoticed.
    EXPECT_EQ(seen, 1);
    return chosen;
  }

  QTemporaryDir FDir;
  kvtest::TFilesIniScope FIni;
  // Built with the fixture and therefore before SetUp: the application already counts as online
  // when the table is filled and the chooser installed.
  ConnectionState FConnected{true, false};
  TkvSaveAsChooser FPrevious;
};

TEST_F(FileExplorerDialog, IsTheExplorerWithAChooseButton) {
  TF_kv_FileExplorerDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Файловый проводник"));
  EXPECT_EQ(dialog.GetYesButton()->text(), QStringLiteral("Выбрать"));
  EXPECT_EQ(dialog.Control(), dialog.Explorer);
  EXPECT_EQ(dialog.SettingsKey, QStringLiteral("KvDialog:TFr_kv_FileExplorer"));
  EXPECT_TRUE(dialog.Explorer->ToolBarPanel->isHidden());
  EXPECT_TRUE(dialog.Explorer->LocalFiles->ToolBarPanel->isHidden());
  // The dialog was given no table; it took the one SetUp registered with the application.
  EXPECT_EQ(dialog.Explorer->Table(), &FTable);
  // 510 x 530 unless a size is remembered
  TkvFormPlacement placement;
  const QSize expected = KvApplication()->ReadFormPlacement(dialog.SettingsKey, placement)
                             ? QSize(placement.Width, placement.Height)
                             : QSize(510, 530);
  EXPECT_EQ(dialog.size(), expected);
}

TEST_F(FileExplorerDialog, ChoosesAServerFolderShowingFoldersOnlyWhenAsked) {
  TkvSaveAsRequest request;
  request.FoldersOnly = false;
  request.LocalTabVisible = false;
  request.ActiveSource = kvSourceServer;
  request.SelectedId = QStringLiteral("s");
  TkvSaveAsDestination destination;
  // Starts on the other source, so the check after the call shows that the chooser really wrote
  // the field.
  destination.Source = kvSourceLocal;
  ASSERT_TRUE(Choose(request, destination, [](TF_kv_FileExplorerDialog* dialog) {
    TFr_kv_FileExplorer* explorer = dialog->Explorer;
    EXPECT_FALSE(explorer->FoldersOnly());
    EXPECT_EQ(explorer->GetActiveSource(), kvSourceServer);
    EXPECT_FALSE(explorer->Tabs->isTabVisible(0));
    EXPECT_EQ(explorer->GetSelectedId(), QStringLiteral("s"));
  }));
  EXPECT_EQ(destination.Source, kvSourceServer);
  EXPECT_EQ(destination.FolderId, QStringLiteral("o"));  // the file's folder

  request.FoldersOnly = true;
  request.SelectedId = QStringLiteral("p");
  ASSERT_TRUE(Choose(request, destination, [](TF_kv_FileExplorerDialog* dialog) {
    TFr_kv_FileExplorer* explorer = dialog->Explorer;
    EXPECT_TRUE(explorer->FoldersOnly());
    EXPECT_TRUE(explorer->LocalFiles->FoldersOnly());
    QAbstractItemModel* model = explorer->DBFileTree->model();
    const QModelIndex root = model->index(0, 0, QModelIndex());
    ASSERT_EQ(model->rowCount(root), 1);
    EXPECT_EQ(model->index(0, 0, root).data().toString(), QStringLiteral("Старые"));
    // Moves away from the preselected root p. The result o therefore comes from the selection in
    // the dialog and not from the request.
    explorer->SelectById(QStringLiteral("o"));
  }));
  EXPECT_EQ(destination.FolderId, QStringLiteral("o"));
}

TEST_F(FileExplorerDialog, ChoosesALocalFolder) {
  // The path is cleaned because it is compared as a string with what the explorer returns.
  const QString folder = QDir::cleanPath(FDir.path()) + QStringLiteral("/Проекты");
  QDir().mkpath(folder);
  QFile file(folder + QStringLiteral("/Склад.krrtef"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  TkvSaveAsRequest request;
  request.ServerTabVisible = false;
  request.ActiveSource = kvSourceLocal;
  request.LocalPath = file.fileName();  // a file: its folder in a tree of folders
  TkvSaveAsDestination destination;
  ASSERT_TRUE(Choose(request, destination, [&](TF_kv_FileExplorerDialog* dialog) {
    TFr_kv_FileExplorer* explorer = dialog->Explorer;
    EXPECT_EQ(explorer->GetActiveSource(), kvSourceLocal);
    EXPECT_FALSE(explorer->Tabs->isTabVisible(1));
    EXPECT_TRUE(explorer->LocalFiles->FoldersOnly());
    EXPECT_EQ(explorer->LocalFiles->GetPath(), folder);
  }));
  EXPECT_EQ(destination.Source, kvSourceLocal);
  // The destination carries a trailing slash, while GetPath above returns the same folder without
  // one.
  EXPECT_EQ(destination.LocalFolder, folder + QLatin1Char('/'));

  // refused: nothing chosen
  kvtest::TExplorerModals modals;
  // Choose confirms the dialog in every case, so a refusal needs a hook of its own.
  modals.OnModal = [](QWidget* modal) {
    if (auto* dialog = qobject_cast<TF_kv_FileExplorerDialog*>(modal)) dialog->ButtonsBtnNoClick();
  };
  EXPECT_FALSE(ChooseSaveAsDestination(nullptr, request, destination));
}

}  // namespace fileexplorer_test
