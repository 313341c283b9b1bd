/*
 * Fetches a result video as a ZIP archive and unpacks it to its target path, reporting to a
 * navigator object. StartPolVideoDownload runs the dialogue on the caller's side: it gets an id
 * and a size, asks the user, then queues a TkvPolVidHTTPFile. After the transfer DoDownloaded
 * unpacks the archive, and DoCompleted or DoError posts the closing message. Messages go through a
 * shared channel that outlives the download and loses its target when the navigator is destroyed.
 * FUserAbort links the user's abort, the unpacking loop and the way the end is reported.
 */
#include "models/field/video/kv_polvideodownload.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include <zip.h>

#include <memory>

#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "core/kv_question.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_tempfile.h"
#include "core/kv_textutils.h"
#include "core/kv_ziptexts.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "models/field/video/kv_polvideoexception.h"
#include "platform/sysutils.h"

namespace kv_polvideodownload_impl {

// Also sets how often the unpacking asks for an abort and can report a percentage.
constexpr int ChunkSize = 4096;

// The archive is only read, so it is closed by discarding, which writes nothing back.
struct TZipCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace kv_polvideodownload_impl

// The navigator as the messages find it: watched, and read on the main thread only.
struct TkvPolVidHTTPFile::TChannel {
  QPointer<QObject> Navigator;
  // Null when the navigator is gone or does not implement the interface; callers then drop the
  // message.
  IkvPolVideoDownloadReceiver* Receiver() const {
    return Navigator ? dynamic_cast<IkvPolVideoDownloadReceiver*>(Navigator.data()) : nullptr;
  }
};

// Example: base "x//" and id "a b" give "x/rudoded-war/getreport/tempFile.zip?id=a%20b.zip".
QString PolVideoDownloadURL(const QString& base, const QString& fileId) {
  QString root = base;
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root + QStringLiteral("/rudoded-war/getreport/tempFile") + QStringLiteral(".zip") + QStringLiteral("?id=") +
         QString::fromLatin1(QUrl::toPercentEncoding(fileId)) + QStringLiteral(".zip");
}

QString PolVideoFileId(TkvConnection* connection, const QString& calcId) {
  TkvQuery query(nullptr, connection);
  query.Fields()->SetUUID(QStringLiteral("id_calc"), calcId);
  query.ExecValues(QStringLiteral("SELECT sh_computing_field.fn_kv_video_file_i($VALUES$) AS id;"));
  return query.Eof() || query.IsNull(QStringLiteral("id")) ? QString() : query.GetString(QStringLiteral("id"));
}

bool UnpackPolVideo(const QString& zipFile, const QString& target, const std::function<void()>& started,
                    const std::function<void(int)>& percent, const std::function<bool()>& aborted) {
  using namespace kv_polvideodownload_impl;
  int code = 0;
  std::unique_ptr<zip_t, TZipCloser> zip(
      zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!zip) throw PolVideoException(Format(pvsZipOpenFailed, {zipFile, KvZipOpenErrorText(code, zipFile)}));
  const QString entry = QFileInfo(target).fileName();
  const zip_int64_t index = zip_name_locate(zip.get(), entry.toUtf8().constData(), 0);
  if (index < 0) throw PolVideoException(Format(pvsZipNoEntry, {entry}));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip.get(), zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    throw PolVideoException(
        Format(pvsZipReadFailed, {entry, KvZipErrorText(zip_error_code_zip(zip_get_error(zip.get())))}));
  // Declared after the archive's pointer, so on every exit the entry is closed before the archive
  // it belongs to.
  std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(zip.get(), zip_uint64_t(index), 0));
  if (!file)
    throw PolVideoException(
        Format(pvsZipReadFailed, {entry, KvZipErrorText(zip_error_code_zip(zip_get_error(zip.get())))}));

  // Beside the target and renamed into place when whole: a break leaves no cut video.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly))
    throw PolVideoException(Format(QStringLiteral("Не удалось создать файл \"%s\": %s"), {target, out.errorString()}));
  // The declared size is both the base of the percentage and the limit for what may be written.
  const uint64_t declared = stat.size;
  // An empty entry skips the loop and its callbacks, and still ends as an empty target file.
  if (declared > 0) {
    if (started) started();
    char buffer[ChunkSize];
    uint64_t done = 0;
    int last = 0;
    while (true) {
      const zip_int64_t n = zip_fread(file.get(), buffer, ChunkSize);
      if (n < 0)
        throw PolVideoException(
            Format(pvsZipReadFailed, {entry, KvZipErrorText(zip_error_code_zip(zip_file_get_error(file.get())))}));
      if (n == 0) break;
      // Checked before the write, so the output never outgrows the declared size and declared -
      // done cannot wrap below zero.
      if (uint64_t(n) > declared - done) throw PolVideoException(Format(pvsZipSizeMismatch, {entry}));
      if (out.write(buffer, n) != n)
        throw PolVideoException(Format(QStringLiteral("Ошибка записи в файл \"%s\": %s"), {target, out.errorString()}));
      done += uint64_t(n);
      // For 10000 bytes the chunks end at 4096, 8192 and 10000 and report 40, 81 and 100. A value
      // still at 0 is not reported.
      const int now = int(double(done) / double(declared) * 100.0);
      if (now != last) {
        last = now;
        if (percent) percent(now);
      }
      // Returning without commit makes QSaveFile drop what was written, as the exceptions here do
      // too.
      if (aborted && aborted()) return false;
    }
    if (done != declared) throw PolVideoException(Format(pvsZipSizeMismatch, {entry}));
  }
  if (!out.commit())
    throw PolVideoException(Format(QStringLiteral("Не удалось записать файл \"%s\": %s"), {target, out.errorString()}));
  return true;
}

TkvPolVidHTTPFile::TkvPolVidHTTPFile(QObject* navigator, const QString& target)
    : FTarget(target), FChannel(std::make_shared<TChannel>()) {
  FChannel->Navigator = navigator;
  SetSyncEvents(true);
}

TkvPolVidHTTPFile::~TkvPolVidHTTPFile() {
  // the worker posts through this object: it must be done first; an unpacking under way
  // is past the transfer, where only this flag stops it
  FUserAbort.store(true);
  Stop();
  // A direct call, not a queued one, so the navigator can forget the pointer before it dangles.
  // Messages queued earlier may still reach it afterwards, since they hold the channel and not
  // this object.
  if (IkvPolVideoDownloadReceiver* receiver = FChannel->Receiver()) receiver->PolVideoDownloadFreed(this);
  DeleteDownloadFile();
}

void TkvPolVidHTTPFile::AbortByUser() {
  // Set before Abort, so that a DoError that follows already sees the user's abort.
  FUserAbort.store(true);
  Abort();
}

void TkvPolVidHTTPFile::Post(int message, int64_t wParam, int64_t lParam) {
  // Captures the channel and not this: the download may be deleted before the message runs. The
  // navigator is looked up at delivery for the same reason.
  RunInMainThreadLater([channel = FChannel, message, wParam, lParam] {
    if (IkvPolVideoDownloadReceiver* receiver = channel->Receiver())
      receiver->PolVideoDownloadMessage(message, wParam, lParam);
  });
}

void TkvPolVidHTTPFile::PostError(const QString& text) {
  RunInMainThreadLater([channel = FChannel, text] {
    if (IkvPolVideoDownloadReceiver* receiver = channel->Receiver()) receiver->PolVideoDownloadError(text);
  });
}

void TkvPolVidHTTPFile::DeleteDownloadFile() const {
  const QString name = LocalFile();
  if (!name.isEmpty() && QFileInfo::exists(name)) QFile::remove(name);
}

// The archive is deleted whether the unpacking succeeds, fails or is aborted. An abort is turned
// into an exception, because returning normally would pass for a finished download.
void TkvPolVidHTTPFile::DoDownloaded() {
  bool whole = false;
  try {
    whole = UnpackPolVideo(
        LocalFile(), FTarget, [this] { Post(kvPolVideoMsgUnpackStart, 0, 0); },
        [this](int percent) { Post(kvPolVideoMsgUnpackPercent, percent, 0); }, [this] { return FUserAbort.load(); });
  } catch (...) {
    DeleteDownloadFile();
    throw;
  }
  DeleteDownloadFile();
  if (!whole) throw PolVideoException(kvsHTTPAborted);
}

void TkvPolVidHTTPFile::DoCompleted() {
  TkvHTTPFile::DoCompleted();
  Post(kvPolVideoMsgEnded, ResultCode(), 0);
}

void TkvPolVidHTTPFile::DoError() {
  // an abort while unpacking ends the unpacking with an exception: still the user's abort
  const bool byUser = FUserAbort.load() || ResultCode() == hrAborted;
  // Posted before the closing message, so the navigator has the error text by the time it hears of
  // the end.
  if (!byUser) PostError(Format(pvsDownloadFailed, {ErrorText()}) + kvsContactSupport);
  Post(kvPolVideoMsgEnded, byUser ? hrAborted : ResultCode(), 0);
  TkvHTTPFile::DoError();
}

void TkvPolVidHTTPFile::DoProgress(int64_t total, int64_t received) {
  Post(kvPolVideoMsgProgress, total, received);
  TkvHTTPFile::DoProgress(total, received);
}

TkvPolVideoDownloadStart StartPolVideoDownload(QObject* navigator, TkvConnection* connection, const QString& baseURL,
                                               const QString& calcId, const QString& target,
                                               const QString& dataFolder, TkvDownloadMaster* master,
                                               TkvPolVidHTTPFile** download) {
  if (download) *download = nullptr;
  // The old video goes first, so it is gone even if the server has no data or the user then
  // declines.
  if (QFileInfo::exists(target) && !QFile::remove(target)) throw Exception(Format(pvsCannotDelete, {target}));
  QString url;
  int64_t size = -1;
  {
    // The scope ends the hourglass before the question is shown, and also on the early return.
    TkvCursorScope hourglass;
    const QString fileId = PolVideoFileId(connection, calcId);
    if (fileId.isEmpty()) return TkvPolVideoDownloadStart::NoData;
    url = PolVideoDownloadURL(baseURL, fileId);
    size = GetRemoteSize(url);
  }
  // An unknown size counts as no data, just like an empty file.
  if (size <= 0) return TkvPolVideoDownloadStart::NoData;
  if (!KvAskYesNo(Format(pvsDownloadQuestion, {FormatFileSize(uint64_t(size))}), QString()))
    return TkvPolVideoDownloadStart::Declined;
  // Taken only after the user agreed, so declining leaves no temporary file behind.
  const QString temp = GetTempFileNameIn(dataFolder);
  if (temp.isEmpty()) throw Exception(Format(pvsNoTempFile, {dataFolder}));
  std::unique_ptr<TkvPolVidHTTPFile> made;
  try {
    made = std::make_unique<TkvPolVidHTTPFile>(navigator, target);
    made->SetLocalFile(temp);
    made->SetURL(url);
    made->SetFreeOnDone(true);
    // Raised inside the try, so a missing master gets the same cleanup as a failed Enqueue.
    if (!master) throw Exception(QStringLiteral("Не создан диспетчер загрузок"));
    master->Enqueue(made.get());
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    // Until the download object exists nobody else removes the temporary file; afterwards its
    // destructor does, and also tells the navigator.
    if (!made) QFile::remove(temp);
    made.reset();
    throw PolVideoException(message);
  }
  if (download) *download = made.get();
  // The queued download frees itself when done, so the pointer must let go here or the download
  // would be destroyed on return.
  made.release();
  return TkvPolVideoDownloadStart::Started;
}
