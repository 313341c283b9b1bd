#pragma once
// The tree of folders and calculation files the server keeps for the logged-in user (own
// files and files shared with the user): a flat list of files linked into a tree, and the
// file operations that go through it (rename, move, delete statements).
//
// File objects belong to the table and live until the next Load or Clear; listeners are
// told before and after. The table works on the connection, user id, client address and
// cluster list given to it, or on those of the application object when none was given.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/kv_nullable.h"

struct TkvDBCluster;
class TkvClusterList;
class TkvConnection;
class TkvDBFields;
class TkvDBFileTable;
class TkvQuery;

inline const QString kvsFileKeyFF = QStringLiteral("FF_FILES");
inline const QString kvsFileTableLoadError = QStringLiteral("Во время загрузки списка файлов возникла ошибка:\r\n");
inline const QString kvsFileRenameError = QStringLiteral("Во время переименования файла возникла ошибка:\r\n");
inline const QString kvsFileTreeIntegrity =
    QStringLiteral("Ошибка построения древа файлов.\r\nФайл '%s' ('%s') нарушает логическую целостность данных.");
inline const QString kvsFileTreeCycle =
    QStringLiteral("Ошибка построения древа файлов.\r\nПапка '%s' ('%s') вложена сама в себя.");
inline const QString kvsFileTypeFilterInvalid = QStringLiteral("Неверный фильтр типов файлов: '%s'.");
inline const QString kvsClusterRestoreFailed =
    QStringLiteral("Не удалось вернуть прежнее имя и папку файла в базе кластера: ");

// Change stamps of a calculation's parts, as the server gives them.
struct TFileChanges {
  QString Calc;      // time_change_calc
  QString Res;       // time_change_res
  QString Data;      // stamp of the time-series data (the results' stamp)
  QString Report;    // time_change_report
  QString VideoRes;  // time_change_video_res
};

class TkvDBFile {
public:
  TkvDBFile() = default;
  TkvDBFile(const TkvDBFile&) = delete;
  TkvDBFile& operator=(const TkvDBFile&) = delete;

  bool Marked = false;  // free for the tree's users
  bool CanDelete = false;
  bool CanMove = false;
  bool CanEdit = false;
  std::vector<TkvDBFile*> Children;  // not owned
  TFileChanges Changes;
  int32_t FileType = -1;  // 0: folder
  QString ID;
  bool IsShared = false;
  QString Name;
  TkvDBFile* Parent = nullptr;
  QString ParentID;  // as read
  kvInt LastStatus;  // null: no calculation status
  bool ReadOnly = false;
  kvInt Version;
  TkvDBCluster* Cluster = nullptr;  // the cluster the file lives on, or none
  QString SharedFilesChanged;

  bool IsFolder() const { return FileType == 0; }
  // Appends the child; a child that cannot be deleted takes the right to delete from this
  // folder and every ancestor that still has it.
  void AddChild(TkvDBFile* file);
  int GetChildCount() const { return static_cast<int>(Children.size()); }
  TkvDBFile* GetChild(int index) const;  // raises KvExceptionInvalidIndex
  // The folder is among the file's ancestors (not the file itself).
  bool IsDescendantOf(const TkvDBFile* folder) const;
  // Rights from ReadOnly and LastStatus: a folder may be deleted and edited when
  // writable; a file may be moved when writable, deleted and edited while it has no
  // calculation status.
  void UpdateRights();
  // Root folders are never edited.
  bool GetCanEdit() const;
  // "A\B\name"; a folder's path ends with "\". Raises when the parents form a ring.
  QString GetPath() const;
  // The calculation framework's text of (file type, status); empty without a status or
  // without a provider (TkvDBFileTable::SetStatusTextProvider).
  QString GetStatusText() const;
  // The parent's ID when linked, else ParentID.
  QString GetParentID() const;

private:
  friend class TkvDBFileTable;
  uint8_t FVisit = 0;  // tree building
};

class IkvDBFileTableNotification {
public:
  enum : int { fnRegistered = 0, fnUnregistered = 1, fnCleared = 2, fnBeforeLoad = 3, fnAfterLoad = 4 };
  virtual ~IkvDBFileTableNotification() = default;
  virtual void Notify(TkvDBFileTable* table, int reserved, int kind) = 0;
};

class TkvDBFileTable : public QObject {
  Q_OBJECT
public:
  using TStatusTextProvider = std::function<QString(int fileType, int status)>;

  explicit TkvDBFileTable(QObject* owner = nullptr);
  // Tells every listener kind 1, then clears the table.
  ~TkvDBFileTable() override;

  bool Loaded() const { return FLoaded; }
  // Comma-separated file type ids; empty: all types.
  const QString& FileTypeFilter() const { return FFileTypeFilter; }
  void SetFileTypeFilter(const QString& value) { FFileTypeFilter = value; }

  // What the table works on; not given: the application object's.
  void SetConnection(TkvConnection* connection) { FConnection = connection; }
  void SetUserId(const QString& id) { FUserId = id; }
  void SetClientIP(const QString& ip) { FClientIP = ip; }
  void SetClusters(TkvClusterList* clusters) {
    FClusters = clusters;
    FClustersSet = true;
  }
  TkvConnection* Connection() const;
  QString UserId() const;
  QString ClientIP() const;
  TkvClusterList* Clusters() const;

  // The status texts of the calculation framework (one provider for the program).
  static void SetStatusTextProvider(TStatusTextProvider provider);
  static QString StatusText(int fileType, int status);

  // Reads the user's tree anew. Raises "Во время загрузки списка файлов возникла
  // ошибка: ..." and leaves the table empty on any failure.
  void Load();
  void Clear();
  // The part of Load after the statement: replaces the files by the rows of an executed
  // load query and builds the tree, without telling the listeners. Raises the tree's
  // integrity errors as they are; the files read so far stay until Clear.
  void ReadTree(TkvQuery& query);
  // The lines of the load statement (the session's user and key, the select).
  QStringList LoadSQL() const;

  int GetCount() const { return static_cast<int>(FFiles.size()); }
  TkvDBFile* GetFile(int index) const;  // raises KvExceptionInvalidIndex
  int GetRootCount() const { return static_cast<int>(FRoots.size()); }
  TkvDBFile* GetRoot(int index) const;  // raises KvExceptionInvalidIndex
  // Ids compare in lower case; -1 when there is none.
  int IndexOfID(const QString& id) const;
  TkvDBFile* FindByID(const QString& id) const;

  // A listener is told kind 0 when added and kind 1 when removed.
  void AddListener(IkvDBFileTableNotification* listener);
  void RemoveListener(IkvDBFileTableNotification* listener);

  // False for none or an empty id; otherwise RenameOrMove (errors pass through).
  bool MoveFile(TkvDBFile* file, const QString& newParentID);
  // False for none or an empty name; an error is raised as "Во время переименования
  // файла возникла ошибка: ...".
  bool RenameFile(TkvDBFile* file, const QString& newName);
  // Sends the new name and parent (empty: unchanged) to the server. A file on a cluster
  // is changed on the cluster and the main database in one transaction each: any error
  // before the commits rolls both back; when the main commit fails after the cluster's,
  // the cluster gets the old name and parent back.
  virtual void RenameOrMove(TkvDBFile* file, const QString& newName, const QString& newParentID);
  // Fills the query's fields and appends the file's delete line to its SQL list; the
  // caller collects the lines of every file to delete and runs them.
  virtual void AddDeleteStatement(TkvDBFile* file, TkvQuery* query);

private:
  void NotifyListeners(int kind);
  void FreeFiles();
  void ReadRows(TkvQuery& query);
  void BuildTree();
  void FillRenameFields(TkvDBFields* fields, const TkvDBFile* file, const QString& name, const QString& parentID) const;
  void RenameOnCluster(TkvDBFile* file, const QString& name, const QString& parentID);

  bool FLoaded = false;
  QString FFileTypeFilter;
  std::vector<std::unique_ptr<TkvDBFile>> FFiles;
  std::vector<IkvDBFileTableNotification*> FListeners;
  std::vector<TkvDBFile*> FRoots;
  std::vector<TkvDBFile*> FFolders;
  QHash<QString, int> FIndexByID;  // first file of each id

  TkvConnection* FConnection = nullptr;
  std::optional<QString> FUserId;
  std::optional<QString> FClientIP;
  TkvClusterList* FClusters = nullptr;
  bool FClustersSet = false;
};
