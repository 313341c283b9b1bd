/*
 * Compares a local program folder with a list of files kept in the database, fetches the files
 * that differ and hands them to a separate installer process. Loading the list may run
 * CheckForUpdates, which marks rows; DownloadUpdates puts verified copies into the update folder;
 * Install then needs the download state to be 2. FDownloaded and FFailed hold plain pointers to
 * rows, so they have to be emptied of rows that are removed. A download can be stopped by Cancel
 * through the shared FCancelled flag and a cancel of the running query. The same row class also
 * publishes files, storing them zlib-packed with the MD5 of their unpacked content.
 */
#include "db/kv_autoupdate.h"

#include "core/kv_textutils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <libpq-fe.h>
#include <zlib.h>

#include "core/kv_application.h"
#include "core/kv_appparams.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_updatelist.h"
#include "platform/sysutils.h"

namespace kv_autoupdate_impl {

// These names are shared by ReadFields, WriteFields and DownloadFile, so a change here has to
// agree with the SQL texts as well.
inline const QString ColumnID = QStringLiteral("id");
inline const QString ColumnFileName = QStringLiteral("filename");
inline const QString ColumnMD5 = QStringLiteral("md5");
inline const QString ColumnDescription = QStringLiteral("description");
inline const QString ColumnData = QStringLiteral("data");
inline const QString ColumnPackMethod = QStringLiteral("pack_method");
inline const QString ColumnLoadIfNotExists = QStringLiteral("load_if_not_exists");
inline const QString ColumnPath = QStringLiteral("path");
inline const QString ColumnTp = QStringLiteral("tp");
inline const QString ListTable = QStringLiteral("sh_systems.vw_kv_rudoded_client_binary");

// The first attempt and two retries; files still left after the third make the download end in
// state 1.
constexpr int Passes = 3;
// Bytes fed at a time (a cancel is seen between them), and inflated output at a time.
constexpr size_t FeedChunk = 64 * 1024;
constexpr size_t InflateChunk = 256 * 1024;

using TSink = std::function<bool(const char* data, size_t size)>;

// Feeds the bytes to `sink`, inflated when packed, a chunk at a time: the inflated
// content is never held whole in memory. False for damaged zlib data, a cancel, or a sink
// that refused.
class TContentStream {
public:
  // The flag is kept by reference so that a cancel set during Run is seen; it has to outlive this
  // object.
  TContentStream(bool packed, const std::atomic<bool>& cancelled, TSink sink)
      : FPacked(packed), FCancelled(cancelled), FSink(std::move(sink)) {}
  // inflateEnd may run only on a stream that inflateInit accepted, which is what FZInit records.
  ~TContentStream() {
    if (FZInit) inflateEnd(&FZ);
  }
  // A copy would share zlib's internal memory and release it twice.
  TContentStream(const TContentStream&) = delete;
  TContentStream& operator=(const TContentStream&) = delete;

  // Call it once per object, as FEnded and the zlib state are not reset. An input of 150000 bytes
  // is fed as 65536, 65536 and 18928, unless the packed data ends sooner.
  bool Run(const char* data, size_t length) {
    if (FPacked) {
      FZ = z_stream{};
      if (inflateInit(&FZ) != Z_OK) return false;
      FZInit = true;
      FOut.resize(InflateChunk);
    }
    // zlib's input is not const, yet inflate only reads it
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
    size_t pos = 0;
    while (pos < length) {
      if (FCancelled) return false;
      const size_t size = std::min(FeedChunk, length - pos);
      if (!Put(bytes + pos, size)) return false;
      pos += size;
      // Bytes that follow the end of the zlib data are ignored.
      if (FEnded) break;
    }
    // Packed data counts as complete only when zlib has reported its end, so a truncated value
    // gives false even though no call failed. Raw data has no such mark: an empty value gives true
    // without the sink being called.
    return !FPacked || FEnded;
  }

private:
  // A completely filled output buffer may mean that zlib holds more, so the loop goes on until
  // some room is left. Input that inflates to 614400 bytes reaches the sink as 262144, 262144 and
  // 90112.
  bool Put(unsigned char* data, size_t size) {
    if (!FPacked) return FSink(reinterpret_cast<const char*>(data), size);
    FZ.next_in = data;
    FZ.avail_in = static_cast<uInt>(size);
    do {
      FZ.next_out = FOut.data();
      FZ.avail_out = static_cast<uInt>(FOut.size());
      const int rc = inflate(&FZ, Z_NO_FLUSH);
      // This happens when the previous round used up the input and filled the buffer exactly, so
      // it is not damage.
      if (rc == Z_BUF_ERROR) break;  // no progress possible: more input needed
      // Z_NEED_DICT is positive but is refused here as well, since no dictionary is supplied.
      if (rc != Z_OK && rc != Z_STREAM_END) return false;
      const size_t produced = FOut.size() - FZ.avail_out;
      // The output is passed on before the end is recorded, because the call that returns
      // Z_STREAM_END may also have produced the last bytes.
      if (produced > 0 && !FSink(reinterpret_cast<const char*>(FOut.data()), produced)) return false;
      if (rc == Z_STREAM_END) FEnded = true;
      // A small packed chunk can inflate to a very large output, so the cancel is looked at
      // between output pieces too.
      if (FCancelled) return false;
    } while (!FEnded && FZ.avail_out == 0);
    return true;
  }

  bool FPacked;
  const std::atomic<bool>& FCancelled;
  TSink FSink;
  z_stream FZ{};
  bool FZInit = false;
  bool FEnded = false;
  std::vector<unsigned char> FOut;
};

// toHex gives lower-case digits; a digest stored in upper case still has to match.
bool SameDigest(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// compressBound gives the worst-case size, so the output cannot run out of room. The result has
// the zlib header and checksum that inflateInit expects when TContentStream reads it back.
QByteArray Deflate(const QByteArray& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  QByteArray packed(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw Exception(QStringLiteral("Не удалось сжать данные файла"));
  // compress2 has replaced the bound in `size` with the real length; without the cut,
  // uninitialized bytes would follow the data.
  packed.resize(static_cast<qsizetype>(size));
  return packed;
}

}  // namespace kv_autoupdate_impl

// ---------------------------------------------------------------- helpers

int KvUpdateAppId(TkvAppParams* params) {
  // Without given parameters those of the running application are used, and without an application
  // the built-in id.
  if (!params) {
    TkvApplication* app = KvApplicationIfExists();
    params = app ? app->Params() : nullptr;
  }
  if (!params) return kvUpdateLinuxAppId;
  const int id = params->ReadInteger(TkvAppParams::DefaultSection, kvsIniKeyUpdateAppId, kvUpdateLinuxAppId);
  // Zero and negative settings fall back to the built-in id, so a stored -1 does not become the
  // value that BeforeLoad refuses.
  return id > 0 ? id : kvUpdateLinuxAppId;
}

// The file is hashed through the device rather than loaded whole. A file that cannot be opened or
// read raises an exception, so no digest of a partial read is returned.
QString KvFileMD5(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(Format(kvsUpdateFileOpen, {fileName, file.errorString()}));
  QCryptographicHash hash(QCryptographicHash::Md5);
  if (!hash.addData(&file)) throw Exception(Format(kvsUpdateFileOpen, {fileName, file.errorString()}));
  return QString::fromLatin1(hash.result().toHex());
}

// ---------------------------------------------------------------- TkvProgrammFile

TkvProgrammFile::TkvProgrammFile(TCollection* collection) : TkvDBItem(collection) { SetState(isAutoID, true); }

// Gives nullptr when the row belongs to no table or to one of another class; WriteFields handles
// that case.
TkvAutoUpdate* TkvProgrammFile::Owner() const { return dynamic_cast<TkvAutoUpdate*>(GetTable()); }

QString TkvProgrammFile::RelativeName() const { return KvCheckedUpdateName(Path, FileName); }

// The content column is not read here: DownloadFile fetches it separately for one file at a time.
void TkvProgrammFile::ReadFields(TkvDataSet* dataSet) {
  using namespace kv_autoupdate_impl;
  SetID(dataSet->GetString(ColumnID));
  FileName = dataSet->GetString(ColumnFileName);
  MD5 = dataSet->GetString(ColumnMD5);
  Description = dataSet->GetString(ColumnDescription);
  // A NULL flag counts as false, so the local file is compared by digest.
  LoadIfNotExists = !dataSet->IsNull(ColumnLoadIfNotExists) && dataSet->GetBool(ColumnLoadIfNotExists);
  Path = dataSet->GetString(ColumnPath);
  Tp = dataSet->IsNull(ColumnTp) ? 1 : dataSet->GetInt(ColumnTp).Value();
}

// Publishes the file's current content: the digest is recomputed from the bytes just read,
// replacing whatever MD5 the row held.
void TkvProgrammFile::WriteFields(TkvDBFields* fields) {
  using namespace kv_autoupdate_impl;
  QString source = SourceFileName;
  if (source.isEmpty()) {
    TkvAutoUpdate* owner = Owner();
    // With no explicit source the copy in the program folder is published; without an owning table
    // the bare name is opened relative to the current directory.
    source = owner ? owner->LocalFileName(this) : FileName;
  }
  QFile file(source);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(Format(kvsUpdateFileOpen, {source, file.errorString()}));
  const QByteArray raw = file.readAll();
  // readAll returns what it got before an error, so without this check a truncated file would be
  // stored with a matching digest.
  if (file.error() != QFileDevice::NoError) throw Exception(Format(kvsUpdateFileOpen, {source, file.errorString()}));
  // Taken before packing, because both the check of local files and the download hash unpacked
  // content.
  MD5 = QString::fromLatin1(QCryptographicHash::hash(raw, QCryptographicHash::Md5).toHex());
  fields->SetUUID(ColumnID, GetID());
  fields->SetText(ColumnFileName, FileName);
  fields->SetText(ColumnMD5, MD5);
  fields->SetText(ColumnDescription, Description);
  fields->SetBytes(ColumnData, Deflate(raw));
  fields->SetText(ColumnPackMethod, sqlCompressionZLib);
  fields->SetBoolean(ColumnLoadIfNotExists, LoadIfNotExists);
  fields->SetText(ColumnPath, Path);
  fields->SetInteger(ColumnTp, kvInt(Tp));
}

// For a row of this class the base method is not called, and the id is not among the copied
// fields. A new field has to be added here to survive an assignment.
void TkvProgrammFile::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvProgrammFile*>(source);
  if (!other) return TkvDBItem::DoAssign(source);
  FileName = other->FileName;
  Path = other->Path;
  Description = other->Description;
  MD5 = other->MD5;
  LoadIfNotExists = other->LoadIfNotExists;
  Tp = other->Tp;
  Marked = other->Marked;
  SourceFileName = other->SourceFileName;
}

// ---------------------------------------------------------------- TkvAutoUpdate

TkvAutoUpdate::TkvAutoUpdate(QObject* owner) : TkvTableTyped<TkvProgrammFile>(owner) {
  SetTableName(kv_autoupdate_impl::ListTable);
  TTableSQL* sql = GetSQL();
  sql->SetSelect(sqlUpdateList);
  // Inserts and updates share one statement, as WriteFields supplies the same fields for both.
  sql->SetInsert(sqlUpdateWrite);
  sql->SetUpdate(sqlUpdateWrite);
  sql->SetDelete(ReplaceSQLVariable(sqlUpdateDelete, sqlvAppID, QStringLiteral("0")));
  // The earlier handler is kept and called first, so whoever set it still hears of removed rows.
  FOldRowRemoved = Items()->OnRowRemoved;
  Items()->OnRowRemoved = [this](TkvDBItem* row) {
    if (FOldRowRemoved) FOldRowRemoved(row);
    ForgetRow(row);
  };
  if (TkvApplication* app = KvApplicationIfExists(); app && app->Connection()) SetConnection(app->Connection());
}

TkvAutoUpdate::~TkvAutoUpdate() {
  // the base frees the rows after this object's lists are gone
  Items()->OnRowRemoved = FOldRowRemoved;
  FDownloaded.clear();
  FFailed.clear();
}

// Compares addresses alone, so a row that is in neither list changes nothing.
void TkvAutoUpdate::ForgetRow(TkvDBItem* row) {
  auto drop = [row](std::vector<TkvProgrammFile*>& list) {
    list.erase(std::remove(list.begin(), list.end(), row), list.end());
  };
  drop(FDownloaded);
  drop(FFailed);
}

// Both lists are dropped at once, without a search for single rows.
void TkvAutoUpdate::ClearingItems(T_kv_DBCollection*) {
  FDownloaded.clear();
  FFailed.clear();
}

// The table is closed before the id changes, so rows of the previous id do not stay under the new
// one. An id of 7 puts "7" into both statements; -3 puts "-3" into the select but "0" into the
// delete.
void TkvAutoUpdate::SetAppId(int32_t id) {
  if (id == FAppId) return;
  Close();
  FAppId = id;
  const QString value = QString::number(id);
  GetSQL()->SetSelect(ReplaceSQLVariable(sqlUpdateList, sqlvValue, value));
  GetSQL()->SetDelete(ReplaceSQLVariable(sqlUpdateDelete, sqlvAppID, id < 0 ? QStringLiteral("0") : value));
}

// The folder is stored absolute and with a trailing slash, as file names are simply appended:
// "/opt/app" becomes "/opt/app/". An empty value is accepted while no folder is set, but cannot
// clear one that is.
void TkvAutoUpdate::SetFolder(const QString& folder) {
  QString value = folder;
  if (!value.isEmpty()) {
    QFileInfo info(value);
    if (!info.isDir()) throw Exception(Format(kvsUpdateBadFolder, {folder}));
    value = WithTrailingSlash(info.absoluteFilePath());
  }
  if (value == FFolder) return;
  if (value.isEmpty()) throw Exception(Format(kvsUpdateBadFolder, {folder}));
  FFolder = value;
  FUpdateFolder = FFolder + kvUpdateFolderName;
}

QString TkvAutoUpdate::LocalFileName(const TkvProgrammFile* file) const { return FFolder + file->RelativeName(); }

QString TkvAutoUpdate::UpdateFileName(const TkvProgrammFile* file) const {
  return FUpdateFolder + file->RelativeName();
}

void TkvAutoUpdate::CheckFolder() const {
  // Checked again at the time of use, since the folder may have disappeared after SetFolder
  // accepted it.
  if (FFolder.isEmpty() || !QFileInfo(FFolder).isDir()) throw Exception(Format(kvsUpdateBadFolder, {FFolder}));
}

// Really creates a file, which QTemporaryFile removes on return; permission bits alone would not
// reveal a read-only mount. The folder must end with a slash, or the probe lands beside it.
bool TkvAutoUpdate::CanWriteFolder(const QString& folder) {
  QTemporaryFile probe(folder + QStringLiteral(".kvupdate-probe-XXXXXX"));
  return probe.open();
}

bool TkvAutoUpdate::FolderWritable() const {
  return IsFolderWritable ? IsFolderWritable(FFolder) : CanWriteFolder(FFolder);
}

void TkvAutoUpdate::BeforeLoad() {
  if (FAppId == -1) throw Exception(kvsUpdateUnknownApp);
}

void TkvAutoUpdate::AfterLoad() {
  if (CheckAfterLoad) CheckForUpdates();
}

// Ends in state 2 when the check succeeded, 1 when it failed and 0 when the list is empty.
// Failures are not thrown but left in FErrorText.
void TkvAutoUpdate::CheckForUpdates() {
  FCheckState = 0;
  FErrorText.clear();
  FNeedsUpdate = false;
  if (GetCount() == 0) return;
  try {
    CheckFolder();
    bool needs = false;
    for (int i = 0; i < GetCount(); ++i) {
      TkvProgrammFile* file = File(i);
      file->Marked = false;
      const QString local = LocalFileName(file);
      // A missing file is marked in either case. One that exists is compared by digest, unless
      // LoadIfNotExists is set: then it is left alone even when its content differs.
      if (!QFileInfo::exists(local))
        file->Marked = true;
      else if (!file->LoadIfNotExists)
        file->Marked = !kv_autoupdate_impl::SameDigest(KvFileMD5(local), file->MD5);
      needs = needs || file->Marked;
    }
    // a folder the update cannot write to is no reason to stop the program
    if (needs && !FolderWritable()) throw Exception(Format(kvsUpdateFolderReadOnly, {FFolder}));
    // Set after the loop and the write test, so an unreadable file or a read-only folder leaves it
    // false even though some rows may already be marked.
    FNeedsUpdate = needs;
    FCheckState = 2;
  } catch (const std::exception& e) {
    FNeedsUpdate = false;
    FErrorText = ExceptionMessage(e);
    FCheckState = 1;
  }
}

bool TkvAutoUpdate::DownloadUpdates(bool onlyMarked) {
  // The exchange tests and claims the flag in one step, so two threads cannot both pass. The guard
  // is created afterwards, or a refused call would release the flag of the running one.
  if (FBusy.exchange(true)) throw Exception(kvsUpdateBusy);
  struct TBusyGuard {
    std::atomic<bool>& Busy;
    ~TBusyGuard() { Busy = false; }
  } busyGuard{FBusy};

  FDownloaded.clear();
  FFailed.clear();
  FDownloadState = 0;
  // Cancel needs this id to reach the query running on the downloading thread.
  FThreadId = KvCurrentThreadId();
  FCancelled = false;
  FErrorText.clear();
  CheckFolder();
  if (!FolderWritable()) {
    FDownloadState = 1;
    FErrorText = Format(kvsUpdateFolderReadOnly, {FFolder});
    return false;
  }
  if (!QDir().mkpath(FUpdateFolder)) {
    FDownloadState = 1;
    FErrorText = KvSystemErrorText(errno);
    throw Exception(FErrorText);
  }
  // A list from an earlier run would not match the files fetched now; Install writes a new one.
  QFile::remove(FUpdateFolder + kvUpdateListFileName);

  std::vector<TkvProgrammFile*> work;
  std::vector<TkvProgrammFile*> refused;
  for (int i = 0; i < GetCount(); ++i) {
    TkvProgrammFile* file = File(i);
    if (onlyMarked && !file->Marked) continue;
    // a name that leaves the folder is refused at once: nothing is fetched or written for it
    QString relative, error;
    if (!KvUpdateRelativeName(file->Path, file->FileName, relative, &error)) {
      // Refused files still count in the total and rejoin the unfinished ones at the end, so one
      // bad name keeps the state from reaching 2.
      refused.push_back(file);
      FErrorText = error;
    } else {
      work.push_back(file);
    }
  }
  try {
    const int total = static_cast<int>(work.size() + refused.size());
    if (OnProgress) OnProgress(total, 0);
    for (int pass = 0; pass < kv_autoupdate_impl::Passes && !work.empty() && !FCancelled; ++pass) {
      if (pass > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(RetryPause);
        // The pause is slept in slices of 20 ms, so a cancel does not have to wait for the whole
        // RetryPause.
        while (!FCancelled && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (FCancelled) break;
      }
      // Goes backwards because finished files are erased on the way: removing index 2 of three
      // leaves indexes 0 and 1 in place.
      for (int i = static_cast<int>(work.size()) - 1; i >= 0 && !FCancelled; --i) {
        TkvProgrammFile* file = work[static_cast<size_t>(i)];
        // False leaves the file for the next pass, while an exception ends the whole download.
        if (!DownloadFile(file)) continue;
        FDownloaded.push_back(file);
        work.erase(work.begin() + i);
        if (OnProgress) OnProgress(total, static_cast<int>(FDownloaded.size()));
      }
    }
    work.insert(work.end(), refused.begin(), refused.end());
    // A cancel takes precedence over the result, even when the last file has just been finished.
    // With nothing to fetch and no cancel the state becomes 2.
    if (FCancelled) {
      FDownloadState = 0;
    } else if (!work.empty()) {
      FDownloadState = 1;
      FFailed = work;
    } else {
      FDownloadState = 2;
    }
  } catch (const std::exception& e) {
    // The copies already fetched stay on disk, and a later run accepts them by their digest.
    FDownloaded.clear();
    if (FCancelled) {
      // the cancelled statement's error is the cancel itself
      FDownloadState = 0;
    } else {
      FErrorText = ExceptionMessage(e);
      FDownloadState = 1;
    }
  }
  return FDownloadState == 2;
}

// Returns true once a copy with the right digest is in the update folder. False stands for
// failures worth another pass, such as a missing row or damaged content; an unknown packing or a
// failed write raises instead.
bool TkvAutoUpdate::DownloadFile(TkvProgrammFile* file) {
  using namespace kv_autoupdate_impl;
  const QString target = UpdateFileName(file);
  if (!QDir().mkpath(QFileInfo(target).absolutePath())) return false;
  // A good copy left by an earlier run or pass is taken without asking the database.
  if (QFileInfo::exists(target) && SameDigest(KvFileMD5(target), file->MD5)) return true;

  TkvQuery query(nullptr, Connection());
  query.BinaryResults = true;
  query.ExecSQL(ReplaceSQLID(sqlUpdateContent, sqlvItemID, file->GetID()));
  if (!query.Active() || query.Eof()) return false;
  // NULL and an empty method both mean unpacked content.
  const QString method = query.IsNull(ColumnPackMethod) ? QString() : query.GetString(ColumnPackMethod);
  bool packed = false;
  if (!method.isEmpty()) {
    if (method.compare(sqlCompressionZLib, Qt::CaseInsensitive) != 0) throw Exception(kvsUpdateUnknownPacking + method);
    packed = true;
  }
  const int column = query.FieldIndex(ColumnData, true);
  PGresult* result = query.Result();
  if (PQgetisnull(result, 0, column)) return false;
  // The value is used as raw bytes below, so its type and format are verified first; a textual
  // form would be hashed and written as characters.
  if (PQftype(result, column) != 17 || PQfformat(result, column) != 1)
    throw Exception(Format(kvsUpdateNotBinary, {file->FileName}));
  // The pointer leads into memory owned by the result, so the query must stay open until Run has
  // finished.
  const char* data = PQgetvalue(result, 0, column);
  const size_t length = static_cast<size_t>(PQgetlength(result, 0, column));

  // QSaveFile writes to a temporary file and puts it in the place of the target on commit.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) throw Exception(Format(kvsUpdateSaveFailed, {target, out.errorString()}));
  QCryptographicHash hash(QCryptographicHash::Md5);
  bool writeFailed = false;
  // The hash sees the unpacked bytes in the order they are written. A failed write is noted
  // separately, since Run also returns false for damaged data or a cancel.
  TContentStream stream(packed, FCancelled, [&](const char* data, size_t size) {
    hash.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
    writeFailed = out.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size);
    return !writeFailed;
  });
  const bool complete = stream.Run(data, length);
  query.Close();  // the bytes are no longer needed
  if (writeFailed) {
    const QString reason = out.errorString();
    out.cancelWriting();
    throw Exception(Format(kvsUpdateSaveFailed, {target, reason}));
  }
  // an incomplete or wrong copy never takes the place of the one there
  if (!complete || !SameDigest(QString::fromLatin1(hash.result().toHex()), file->MD5)) {
    out.cancelWriting();
    return false;
  }
  if (!out.commit()) throw Exception(Format(kvsUpdateSaveFailed, {target, out.errorString()}));
  // The file is read back from disk, so the digest covers what was really stored and not just what
  // was sent.
  if (!SameDigest(KvFileMD5(target), file->MD5)) {
    QFile::remove(target);
    return false;
  }
  return true;
}

// Meant for a thread other than the downloading one. The flag is set before the query is
// cancelled, so that the resulting error is already recognised as a cancel when DownloadUpdates
// catches it.
void TkvAutoUpdate::Cancel() {
  if (!FBusy) return;
  FCancelled = true;
  const TkvThreadId thread = FThreadId;
  if (Connection() && thread) Connection()->CancelQuery(thread);
}

QString TkvAutoUpdate::InstallerPath() const { return FFolder + kvUpdateInstallerName; }

QString TkvAutoUpdate::RunningExecutable() const {
  return ExecutablePath.isEmpty() ? QCoreApplication::applicationFilePath() : ExecutablePath;
}

// Calling it before a complete download raises; later failures give false with the reason in
// FErrorText. This method does not end the program: FMustTerminate tells the caller to do so.
bool TkvAutoUpdate::Install() {
  if (FDownloadState != 2) throw Exception(kvsUpdateInstallNotReady);
  FMustTerminate = false;
  FErrorText.clear();
  try {
    const QString installer = InstallerPath();
    // A new installer is put in place here, before it is started, and is not passed on in the
    // list.
    auto own = std::find_if(FDownloaded.begin(), FDownloaded.end(), [](TkvProgrammFile* file) {
      QString relative;
      return KvUpdateRelativeName(file->Path, file->FileName, relative) &&
             relative.compare(kvUpdateInstallerName, Qt::CaseInsensitive) == 0;
    });
    if (own != FDownloaded.end()) {
      // The path is taken first, because erase invalidates `own`.
      const QString copy = UpdateFileName(*own);
      FDownloaded.erase(own);
      QString error;
      if (!KvReplaceFileByRename(copy, installer, error))
        throw Exception(kvsUpdateFileFailed + kvUpdateInstallerName + QStringLiteral("\n") + error);
    }
    // With no files left there is nothing to start and no need to end the program.
    if (FDownloaded.empty()) return true;

    QStringList names;
    for (TkvProgrammFile* file : FDownloaded) names << file->RelativeName();
    KvWriteUpdateList(FUpdateFolder + kvUpdateListFileName, names);
    if (!QFileInfo::exists(installer)) throw Exception(kvsUpdateNoInstaller);

    QStringList arguments{RunningExecutable(), FUpdateFolder, kvUpdateListFileName};
    // A negative InstallerWaitPid means this process and zero leaves the option out; 4321 is
    // passed as "--pid 4321".
    const qint64 pid = InstallerWaitPid < 0 ? QCoreApplication::applicationPid() : InstallerWaitPid;
    if (pid > 0) arguments << QStringLiteral("--pid") << QString::number(pid);
    QProcess process;
    process.setProgram(installer);
    process.setArguments(arguments);
    process.setWorkingDirectory(FFolder);
    // Started detached, so the installer goes on after this program has ended.
    if (!process.startDetached())
      throw Exception(kvsUpdateInstallerFailed + QStringLiteral("\n") + process.errorString());
    FMustTerminate = true;
    return true;
  } catch (const std::exception& e) {
    FErrorText = ExceptionMessage(e);
    return false;
  }
}
