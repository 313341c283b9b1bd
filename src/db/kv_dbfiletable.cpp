/*
 * Loads the file tree of a user from the database into memory, keeps it for listeners, and sends
 * renames, moves and deletes back as calls to server functions. Load runs the select, ReadRows
 * turns rows into owned objects plus an id index, and BuildTree sets parents, rules out rings and
 * then links children. The table owns its files through FFiles; roots, folders, children and
 * parents are plain pointers into it, so they die with FreeFiles. Renaming writes to the database
 * and leaves the loaded objects as they were. A file with a cluster is renamed on two servers,
 * with two transactions committed one after the other.
 */
#include "db/kv_dbfiletable.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <mutex>

#include "core/kv_application.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "platform/sysutils.h"

namespace kv_dbfiletable_impl {

// Rename and move share this statement: both send the full set of name and parent, with the
// unchanged one filled in from the file.
const QString kRenameSQL = QStringLiteral("SELECT sh_computing.fn_files_u($VALUES$) as id;");
const QString kDeleteSQL = QStringLiteral("SELECT sh_computing.fn_files_d($VALUES$) as id;");
// ReadRows looks these columns up by name, so a column removed or renamed here must change there
// too.
const QString kColumns = QStringLiteral(
    "id,id_parent,name,write,time_change_calc,time_change_res,time_change_report,time_change_shared_files,"
    "i_id_file_type,is_shared,version,time_change_video_res,id_cluster_db,id_last_status");

// Guards the provider below, which is one for the whole process and not one per table. Hold it for
// every access to the reference StatusTextProvider returns.
std::mutex gStatusTextLock;
TkvDBFileTable::TStatusTextProvider& StatusTextProvider() {
  static TkvDBFileTable::TStatusTextProvider provider;
  return provider;
}

// Walks up the parent chain with a second pointer at half speed, so a ring of parents
// (made by hand) ends the walk instead of looping.
class TParentWalk {
public:
  // Both pointers begin at the start file, which Next does not return first: the walk yields
  // ancestors. In a ring the start can come back as its own ancestor.
  explicit TParentWalk(const TkvDBFile* start) : FSlow(start), FCurrent(start) {}
  // The next ancestor, or none at the top or when the chain turned out to be a ring.
  const TkvDBFile* Next() {
    // After the top or a detected ring the current pointer is null, so further calls keep giving
    // none.
    if (!FCurrent) return nullptr;
    FCurrent = FCurrent->Parent;
    // The slow pointer moves on every second call and only over files the fast one has passed, so
    // it is never null here.
    if (FOdd) FSlow = FSlow->Parent;
    FOdd = !FOdd;
    // Example: A and B are each other's parent and the walk starts at A. The calls give B, then A,
    // and the third finds both pointers on B and ends. Files of a ring may thus be returned more
    // than once before it is noticed.
    if (FCurrent && FCurrent == FSlow) {
      FRing = true;
      FCurrent = nullptr;
    }
    return FCurrent;
  }
  // Meaningful only once Next has returned none; before that a ring may simply not have been met
  // yet.
  bool Ring() const { return FRing; }

private:
  const TkvDBFile* FSlow;
  const TkvDBFile* FCurrent;
  bool FOdd = false;
  bool FRing = false;
};

// Result cells read in place: the load reads tens of thousands of rows.
class TRowReader {
public:
  // Column lookup happens once per column here and not once per cell. The reader keeps the raw
  // result pointer, so it must not be used after the query drops that result.
  TRowReader(TkvQuery& query, const QString& name) : FResult(query.Result()), FColumn(query.FieldIndex(name, true)) {}
  bool Null(int row) const { return PQgetisnull(FResult, row, FColumn) != 0; }
  QString Text(int row) const {
    if (Null(row)) return QString();
    return ServerText(PQgetvalue(FResult, row, FColumn), PQgetlength(FResult, row, FColumn));
  }
  // The server sends booleans as "t" or "f"; a null cell counts as false.
  bool Bool(int row) const { return !Null(row) && PQgetvalue(FResult, row, FColumn)[0] == 't'; }
  kvInt Int(int row) const {
    if (Null(row)) return kvInt();
    const char* value = PQgetvalue(FResult, row, FColumn);
    const int length = PQgetlength(FResult, row, FColumn);
    int number = 0;
    // The whole cell has to be a number: "42" is taken here, while "42abc" stops early and falls
    // through to the slower conversions below.
    const auto [end, error] = std::from_chars(value, value + length, number);
    if (error == std::errc() && end == value + length) return kvInt(number);
    // NaN in any letter case becomes the same value as dbNaNInt, as DBTextToInt does it.
    if (QByteArray(value, length).compare("nan", Qt::CaseInsensitive) == 0) return kvInt(2147483647);
    return kvInt(Text(row));  // raises the conversion error naming the text
  }

private:
  PGresult* FResult;
  int FColumn;
};

// Only integers separated by commas reach the WHERE line.
bool ValidTypeFilter(const QString& filter) {
  // The filter is pasted into the SQL as it stands, so each item must parse as an int: "1, 2"
  // passes, while "1,,2" fails on its empty item. An empty filter fails as well, which is why
  // LoadSQL tests for that first.
  const QStringList items = filter.split(QLatin1Char(','));
  for (const QString& item : items) {
    bool ok = false;
    item.trimmed().toInt(&ok);
    if (!ok) return false;
  }
  return true;
}

// For use inside catch blocks, where an exception from the rollback would take the place of the
// one being handled.
void RollbackQuietly(TkvQuery& query) {
  try {
    query.Rollback();
  } catch (...) {
    // the first error is the one reported
  }
}

}  // namespace kv_dbfiletable_impl

// ---- TkvDBFile

void TkvDBFile::AddChild(TkvDBFile* file) {
  // Expects the Parent pointers to be set already, since the loss of the delete right climbs
  // through them. If a file that can't be deleted is added to B, and B lies in A, both B and A
  // lose CanDelete. A folder that is read-only from the start passes its own loss on when it is
  // itself added to its parent.
  Children.push_back(file);
  if (!CanDelete || file->CanDelete) return;
  // Ancestors that lost the right already passed the loss further up when they lost it.
  CanDelete = false;
  kv_dbfiletable_impl::TParentWalk walk(this);
  for (const TkvDBFile* p = walk.Next(); p && p->CanDelete; p = walk.Next())
    const_cast<TkvDBFile*>(p)->CanDelete = false;
}

TkvDBFile* TkvDBFile::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) throw Exception(Format(kvsIndexOutOfBoundsDot, {index}));
  return Children[static_cast<size_t>(index)];
}

// A file is not its own descendant unless it sits in a ring; a null folder gives false.
bool TkvDBFile::IsDescendantOf(const TkvDBFile* folder) const {
  if (!folder) return false;
  kv_dbfiletable_impl::TParentWalk walk(this);
  for (const TkvDBFile* p = walk.Next(); p; p = walk.Next())
    if (p == folder) return true;
  return false;
}

// Sets the rights from the file's own state only. It has to run before children are added: a later
// call would give a folder back the CanDelete that AddChild took away.
void TkvDBFile::UpdateRights() {
  if (IsFolder()) {
    CanDelete = !ReadOnly;
    CanEdit = !ReadOnly;
  } else {
    CanMove = !ReadOnly;
    CanDelete = !ReadOnly && LastStatus.IsNull();
    // a started calculation is no longer edited
    CanEdit = !ReadOnly && LastStatus.IsNull();
  }
}

bool TkvDBFile::GetCanEdit() const {
  // A folder at the root is not editable, whatever its own flag says.
  if (IsFolder()) return CanEdit && Parent;
  return CanEdit;
}

QString TkvDBFile::GetPath() const {
  QStringList parts;
  // Folders end in a backslash, also when they are the file asked for: file c in folder B in root
  // A gives A\B\c, and B itself gives A\B\.
  parts.prepend(IsFolder() ? Name + QLatin1Char('\\') : Name);
  kv_dbfiletable_impl::TParentWalk walk(this);
  for (const TkvDBFile* p = walk.Next(); p; p = walk.Next()) parts.prepend(p->Name + QLatin1Char('\\'));
  // The ring is known only after the walk has ended, so the check comes last and the collected
  // parts are thrown away.
  if (walk.Ring()) throw Exception(Format(kvsFileTreeCycle, {Name, ID}));
  return parts.join(QString());
}

QString TkvDBFile::GetStatusText() const {
  if (IsFolder() || LastStatus.IsNull()) return QString();
  return TkvDBFileTable::StatusText(FileType, LastStatus.Value());
}

// The linked parent wins; the id read from the row serves while no parent is linked.
QString TkvDBFile::GetParentID() const { return Parent ? Parent->ID : ParentID; }

// ---- TkvDBFileTable

TkvDBFileTable::TkvDBFileTable(QObject* owner) : QObject(owner) {}

TkvDBFileTable::~TkvDBFileTable() {
  std::vector<IkvDBFileTableNotification*> listeners;
  // The list is emptied before anyone is told, so a listener calling RemoveListener from its
  // Notify finds nothing to remove, and the Clear below reaches nobody. Listeners get
  // fnUnregistered while the files still exist, and no fnCleared.
  listeners.swap(FListeners);
  for (IkvDBFileTableNotification* l : listeners) l->Notify(this, 0, IkvDBFileTableNotification::fnUnregistered);
  Clear();
}

TkvConnection* TkvDBFileTable::Connection() const {
  if (FConnection) return FConnection;
  TkvApplication* app = KvApplicationIfExists();
  return app ? app->Connection() : nullptr;
}

QString TkvDBFileTable::UserId() const {
  if (FUserId) return *FUserId;
  return KvCurrentUserId();
}

QString TkvDBFileTable::ClientIP() const {
  if (FClientIP) return *FClientIP;
  return KvCurrentClientIP();
}

TkvClusterList* TkvDBFileTable::Clusters() const {
  // The flag tells "set to none" from "not set": a null list that was set is returned as it is,
  // without asking the application.
  if (FClustersSet) return FClusters;
  TkvApplication* app = KvApplicationIfExists();
  return app ? app->Clusters() : nullptr;
}

void TkvDBFileTable::SetStatusTextProvider(TStatusTextProvider provider) {
  std::lock_guard<std::mutex> guard(kv_dbfiletable_impl::gStatusTextLock);
  kv_dbfiletable_impl::StatusTextProvider() = std::move(provider);
}

QString TkvDBFileTable::StatusText(int fileType, int status) {
  TStatusTextProvider provider;
  {
    std::lock_guard<std::mutex> guard(kv_dbfiletable_impl::gStatusTextLock);
    // The provider is copied under the lock and called outside it. Otherwise a provider that calls
    // SetStatusTextProvider would lock a non-recursive mutex twice, and a slow one would hold up
    // other threads.
    provider = kv_dbfiletable_impl::StatusTextProvider();
  }
  return provider ? provider(fileType, status) : QString();
}

void TkvDBFileTable::NotifyListeners(int kind) {
  // A listener may remove itself (or another) while being told.
  const std::vector<IkvDBFileTableNotification*> listeners = FListeners;
  // Goes over the copy but checks each entry against the live list, so a listener removed during
  // the round is skipped. One added during the round is not in the copy and first hears of the
  // next event.
  for (IkvDBFileTableNotification* l : listeners)
    if (std::find(FListeners.begin(), FListeners.end(), l) != FListeners.end()) l->Notify(this, 0, kind);
}

void TkvDBFileTable::AddListener(IkvDBFileTableNotification* listener) {
  // Null and repeated registrations are ignored, so a listener is told once per event.
  if (!listener || std::find(FListeners.begin(), FListeners.end(), listener) != FListeners.end()) return;
  FListeners.push_back(listener);
  listener->Notify(this, 0, IkvDBFileTableNotification::fnRegistered);
}

void TkvDBFileTable::RemoveListener(IkvDBFileTableNotification* listener) {
  const auto it = std::find(FListeners.begin(), FListeners.end(), listener);
  if (it == FListeners.end()) return;
  // Erased before being told, so that fnUnregistered is the last call it gets from this table.
  FListeners.erase(it);
  listener->Notify(this, 0, IkvDBFileTableNotification::fnUnregistered);
}

// Tells no one; callers notify first, while pointers held by listeners are still valid. The
// containers of plain pointers are emptied before FFiles destroys the objects.
void TkvDBFileTable::FreeFiles() {
  FRoots.clear();
  FFolders.clear();
  FIndexByID.clear();
  FFiles.clear();
}

void TkvDBFileTable::Clear() {
  FLoaded = false;
  // An empty table sends no fnCleared, but FLoaded has been reset by then in either case.
  if (FFiles.empty()) return;
  NotifyListeners(IkvDBFileTableNotification::fnCleared);
  FreeFiles();
}

TkvDBFile* TkvDBFileTable::GetFile(int index) const {
  if (index < 0 || index >= GetCount()) throw KvExceptionInvalidIndex(index);
  return FFiles[static_cast<size_t>(index)].get();
}

TkvDBFile* TkvDBFileTable::GetRoot(int index) const {
  if (index < 0 || index >= GetRootCount()) throw KvExceptionInvalidIndex(index);
  return FRoots[static_cast<size_t>(index)];
}

int TkvDBFileTable::IndexOfID(const QString& id) const {
  if (FFiles.empty() || id.isEmpty()) return -1;
  // Keys are stored in lower case by ReadRows, so the search ignores letter case. With duplicate
  // ids the first row is found; an unknown id gives -1.
  return FIndexByID.value(id.toLower(), -1);
}

TkvDBFile* TkvDBFileTable::FindByID(const QString& id) const {
  const int index = IndexOfID(id);
  return index < 0 ? nullptr : FFiles[static_cast<size_t>(index)].get();
}

QStringList TkvDBFileTable::LoadSQL() const {
  using namespace kv_dbfiletable_impl;
  QStringList lines;
  // The two settings go out in the same script as the select, so they are in force on the session
  // that runs it.
  lines << QStringLiteral("SET var.oper_id_user = ") + SQLTextLiteral(UserId()) + QLatin1Char(';')
        << QStringLiteral("SET var.oper_key_ff = '") + kvsFileKeyFF + QStringLiteral("';")
        << QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM sh_computing.vw_kv_files_c");
  if (!FFileTypeFilter.isEmpty()) {
    if (!ValidTypeFilter(FFileTypeFilter)) throw Exception(Format(kvsFileTypeFilterInvalid, {FFileTypeFilter}));
    lines << QStringLiteral("WHERE i_id_file_type in(") + FFileTypeFilter + QLatin1Char(')');
  }
  // Sorting by parent puts roots first and siblings side by side, which BuildTree uses to save
  // lookups. Children and roots are linked in row order, so this is also the order in which they
  // appear in the tree. It does not promise that a parent's row precedes those of its children.
  lines << QStringLiteral("ORDER BY id_parent NULLS FIRST, sort_file_type ASC, name ASC;");
  return lines;
}

void TkvDBFileTable::Load() {
  FLoaded = false;
  // Listeners must drop their file pointers on this event: the old files are freed right after it,
  // without fnCleared.
  NotifyListeners(IkvDBFileTableNotification::fnBeforeLoad);
  FreeFiles();
  try {
    TkvQuery query(nullptr, Connection());
    query.SQL() = LoadSQL();
    query.Open();
    ReadTree(query);
    FLoaded = true;
  } catch (const std::exception& e) {
    // The text is taken before Clear removes whatever was read so far. Listeners get fnAfterLoad
    // on failure too, so each fnBeforeLoad is paired, and they see an empty table with FLoaded
    // false.
    const QString message = ExceptionMessage(e);
    Clear();
    NotifyListeners(IkvDBFileTableNotification::fnAfterLoad);
    throw Exception(kvsFileTableLoadError + message + QStringLiteral("\r\n") + kvsContactSupport);
  }
  NotifyListeners(IkvDBFileTableNotification::fnAfterLoad);
}

// Works on a query that is already open. It sends no events and leaves FLoaded alone; if it
// throws, the files read so far remain until the caller clears them.
void TkvDBFileTable::ReadTree(TkvQuery& query) {
  FreeFiles();
  ReadRows(query);
  BuildTree();
}

void TkvDBFileTable::ReadRows(TkvQuery& query) {
  using kv_dbfiletable_impl::TRowReader;
  const int rows = query.RecordCount();
  if (rows <= 0) return;
  const TRowReader id(query, QStringLiteral("id")), idParent(query, QStringLiteral("id_parent")),
      name(query, QStringLiteral("name")), write(query, QStringLiteral("write")),
      calc(query, QStringLiteral("time_change_calc")), res(query, QStringLiteral("time_change_res")),
      report(query, QStringLiteral("time_change_report")), shared(query, QStringLiteral("time_change_shared_files")),
      fileType(query, QStringLiteral("i_id_file_type")), isShared(query, QStringLiteral("is_shared")),
      version(query, QStringLiteral("version")), video(query, QStringLiteral("time_change_video_res")),
      cluster(query, QStringLiteral("id_cluster_db")), lastStatus(query, QStringLiteral("id_last_status"));
  TkvClusterList* clusters = Clusters();
  FFiles.reserve(static_cast<size_t>(rows));
  FIndexByID.reserve(rows);
  for (int r = 0; r < rows; ++r) {
    auto file = std::make_unique<TkvDBFile>();
    const kvInt type = fileType.Int(r);
    file->FileType = type.IsNull() ? 0 : type.Value();
    file->ID = id.Text(r);
    file->ParentID = idParent.Text(r);
    file->Name = name.Text(r);
    // A null in the write column reads as false, so such a file is read-only.
    file->ReadOnly = !write.Bool(r);
    file->Version = version.Int(r);
    file->IsShared = isShared.Bool(r);
    file->LastStatus = lastStatus.Int(r);
    file->SharedFilesChanged = shared.Text(r);
    file->Changes.Calc = calc.Text(r);
    file->Changes.Res = res.Text(r);
    file->Changes.Data = file->Changes.Res;
    file->Changes.Report = report.Text(r);
    file->Changes.VideoRes = video.Text(r);
    const kvInt clusterID = cluster.Int(r);
    if (!clusterID.IsNull() && clusters) file->Cluster = clusters->Find(clusterID.Value(), false);
    // Needs FileType, ReadOnly and LastStatus, so it follows their assignment.
    file->UpdateRights();
    // The plain pointer stays valid after the move into FFiles, because the move hands over
    // ownership and leaves the object where it is.
    if (file->IsFolder()) FFolders.push_back(file.get());
    const QString key = file->ID.toLower();
    // The size before push_back is the index this file is about to get.
    if (!FIndexByID.contains(key)) FIndexByID.insert(key, static_cast<int>(FFiles.size()));  // the first one counts
    FFiles.push_back(std::move(file));
  }
}

void TkvDBFileTable::BuildTree() {
  // Folders by id: the first folder of an id is the parent found.
  QHash<QString, TkvDBFile*> folders;
  folders.reserve(static_cast<qsizetype>(FFolders.size()));
  for (auto it = FFolders.rbegin(); it != FFolders.rend(); ++it) folders.insert((*it)->ID, *it);

  // Parents first, without linking, so that no walk runs before rings are ruled out.
  QString lastParentID;
  TkvDBFile* lastParent = nullptr;
  for (const auto& file : FFiles) {
    file->Parent = nullptr;
    // Visit marks are reset here for the ring search that follows.
    file->FVisit = 0;
    if (file->ParentID.isEmpty()) continue;
    if (!lastParent || file->ParentID != lastParentID) {  // siblings are neighbours
      lastParent = folders.value(file->ParentID.toLower(), nullptr);
      lastParentID = file->ParentID;
      // A parent that can't be found fails the whole load; the file is not turned into a root.
      if (!lastParent) throw Exception(Format(kvsFileTreeIntegrity, {file->Name, file->ParentID}));
    }
    file->Parent = lastParent;
  }

  // A ring of parents: every chain is walked once (1: on the current chain, 2: done).
  std::vector<TkvDBFile*> chain;
  for (const auto& file : FFiles) {
    chain.clear();
    TkvDBFile* p = file.get();
    // The climb ends at a root, at a file cleared by an earlier chain (2), or at one of the
    // current chain (1), and only the last means a ring. With A under B, B under C and C under B,
    // the climb from A marks A, B and C, then meets B again with mark 1. Each file is marked once,
    // so the cost grows with the number of files and not with the depth.
    while (p && p->FVisit == 0) {
      p->FVisit = 1;
      chain.push_back(p);
      p = p->Parent;
    }
    if (p && p->FVisit == 1) {
      // All parents are unset before throwing, so the files left in the table contain no ring for
      // a later walk to meet.
      for (const auto& f : FFiles) f->Parent = nullptr;
      throw Exception(Format(kvsFileTreeCycle, {p->Name, p->ID}));
    }
    for (TkvDBFile* f : chain) f->FVisit = 2;
  }

  for (const auto& file : FFiles) {
    if (file->Parent)
      file->Parent->AddChild(file.get());
    else
      FRoots.push_back(file.get());
  }
}

void TkvDBFileTable::FillRenameFields(TkvDBFields* fields, const TkvDBFile* file, const QString& name,
                                      const QString& parentID) const {
  // Clears first because a query may be filled twice, as the cluster query is when the old name
  // has to be restored.
  fields->Clear();
  fields->SetUUID(QStringLiteral("oper_id_user"), UserId());
  fields->SetInet(QStringLiteral("oper_ip"), ClientIP());
  fields->SetUUID(QStringLiteral("id"), file->ID);
  fields->SetInteger(QStringLiteral("i_id_file_type"), file->FileType);
  fields->SetUUID(QStringLiteral("id_parent"), parentID);
  fields->SetText(QStringLiteral("name"), name);
}

void TkvDBFileTable::RenameOrMove(TkvDBFile* file, const QString& newName, const QString& newParentID) {
  if (!file || (newName.isEmpty() && newParentID.isEmpty())) return;
  // An empty argument means "keep": a move passes no name, a rename passes no parent. The file
  // object itself is not changed, so the new values show only after a reload.
  const QString name = newName.isEmpty() ? file->Name : newName;
  const QString parentID = newParentID.isEmpty() ? file->GetParentID() : newParentID;
  if (file->Cluster) {
    RenameOnCluster(file, name, parentID);
    return;
  }
  TkvQuery query(nullptr, Connection());
  FillRenameFields(query.Fields(), file, name, parentID);
  query.ExecValues(kv_dbfiletable_impl::kRenameSQL);
}

void TkvDBFileTable::RenameOnCluster(TkvDBFile* file, const QString& name, const QString& parentID) {
  using namespace kv_dbfiletable_impl;
  TkvConnection* connection = Connection();
  if (!connection) throw Exception(kvsNoConnectionObject);
  connection->Open(nullptr);
  connection->Open(file->Cluster);
  // A shared handle of this thread would take the cluster's statements to the main server.
  const TPGHandle* clusterHandle = connection->FindHandle(0, file->Cluster);
  // The handle found must belong to this very cluster; if it does not, the rename stops before
  // either transaction starts.
  if (!clusterHandle || clusterHandle->OwnerKey != file->Cluster)
    throw Exception(QStringLiteral("Нет отдельного подключения к базе кластера '%1'.").arg(file->Cluster->Name));

  TkvQuery mainQuery(nullptr, connection);
  TkvQuery clusterQuery(nullptr, connection);
  clusterQuery.SetOwnerKey(file->Cluster);
  mainQuery.StartTransaction();
  try {
    clusterQuery.StartTransaction();
    FillRenameFields(clusterQuery.Fields(), file, name, parentID);
    clusterQuery.ExecValues(kRenameSQL);
    FillRenameFields(mainQuery.Fields(), file, name, parentID);
    mainQuery.ExecValues(kRenameSQL);
    // The cluster commits inside this block, while the main transaction is still open, so if its
    // commit fails both sides can be rolled back. Committing the main one first would lose that.
    clusterQuery.Commit();
  } catch (...) {
    RollbackQuietly(clusterQuery);
    RollbackQuietly(mainQuery);
    throw;
  }
  try {
    mainQuery.Commit();
  } catch (const std::exception& e) {
    QString message = ExceptionMessage(e);
    RollbackQuietly(mainQuery);
    // The cluster has committed already: give it the old name and folder back.
    try {
      // The file still holds its old name and parent, since nothing here writes the new ones to
      // it; the restore depends on that.
      FillRenameFields(clusterQuery.Fields(), file, file->Name, file->GetParentID());
      clusterQuery.ExecValues(kRenameSQL);
    } catch (const std::exception& restore) {
      // A failed restore is added to the commit error, so the message shows that the two servers
      // may now differ.
      message += QStringLiteral("\r\n") + kvsClusterRestoreFailed + ExceptionMessage(restore);
    }
    throw Exception(message);
  }
}

// False means only that an argument was missing. Database errors come through as raised, whereas
// RenameFile wraps them in its own message.
bool TkvDBFileTable::MoveFile(TkvDBFile* file, const QString& newParentID) {
  if (!file || newParentID.isEmpty()) return false;
  RenameOrMove(file, QString(), newParentID);
  return true;
}

bool TkvDBFileTable::RenameFile(TkvDBFile* file, const QString& newName) {
  if (!file || newName.isEmpty()) return false;
  try {
    RenameOrMove(file, newName, QString());
  } catch (const std::exception& e) {
    throw Exception(kvsFileRenameError + ExceptionMessage(e) + QStringLiteral("\r\n") + kvsContactSupport);
  }
  return true;
}

// Runs nothing: it appends one statement to the query's SQL, and the caller executes it. The
// values are written into the text at once, so the fields can be cleared and refilled for the next
// file and several deletes can be gathered in one query.
void TkvDBFileTable::AddDeleteStatement(TkvDBFile* file, TkvQuery* query) {
  if (!file || !query) return;
  TkvDBFields* fields = query->Fields();
  fields->Clear();
  fields->SetUUID(QStringLiteral("oper_id_user"), UserId());
  fields->SetInet(QStringLiteral("oper_ip"), ClientIP());
  fields->SetText(QStringLiteral("oper_key"), kvsFileKeyFF);
  fields->SetUUID(QStringLiteral("id"), file->ID);
  query->SQL().append(ReplaceSQLVariable(kv_dbfiletable_impl::kDeleteSQL, sqlvValues, fields->GetValuesText()));
}
