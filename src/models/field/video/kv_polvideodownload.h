#pragma once
// The result video downloaded from the server's web application: a ZIP archive whose
// entry "<calc id>.pmv" is unpacked on the download's own thread. The download talks to the
// navigator only through its messages, delivered on the main thread in the order sent and
// dropped once the navigator is gone.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "db/kv_http.h"

class QObject;

// The navigator's messages (the platform's first private message number is 0x0400).
constexpr int kvPolVideoWMUser = 0x0400;
constexpr int kvPolVideoMsgProgress = kvPolVideoWMUser + 4001;  // wParam total bytes, lParam received
constexpr int kvPolVideoMsgUnpackStart = kvPolVideoWMUser + 4002;
constexpr int kvPolVideoMsgUnpackPercent = kvPolVideoWMUser + 4003;  // wParam percent
constexpr int kvPolVideoMsgEnded = kvPolVideoWMUser + 4004;          // wParam result code (TkvHTTPFile::hr*)

inline const QString pvsDownloadFailed = QStringLiteral("Во время загрузки файла видео произошла ошибка:\r\n%s\r\n");
inline const QString pvsDownloadQuestion = QStringLiteral("Вы действительно хотите загрузкить файл видео размером %s?");
inline const QString pvsNoData = QStringLiteral("Отсутствуют данные для отображения.");
inline const QString pvsNoTempFile = QStringLiteral("Не удалось получить имя временного файла в папке \"%s\"");
inline const QString pvsCannotDelete = QStringLiteral("Не удалось удалить файл \"%s\"");
inline const QString pvsZipOpenFailed = QStringLiteral("Не удалось открыть архив видео \"%s\": %s");
inline const QString pvsZipNoEntry = QStringLiteral("Архив видео не содержит файла \"%s\"");
inline const QString pvsZipReadFailed = QStringLiteral("Ошибка чтения файла \"%s\" из архива видео: %s");
inline const QString pvsZipSizeMismatch =
    QStringLiteral("Размер файла \"%s\" в архиве видео не совпадает с заявленным");

class TkvConnection;
class TkvPolVidHTTPFile;

// What the navigator (the download's owner and the target of its messages) implements.
// Every call comes on the main thread.
class IkvPolVideoDownloadReceiver {
 public:
  virtual ~IkvPolVideoDownloadReceiver() = default;
  // One of the kvPolVideoMsg* messages.
  virtual void PolVideoDownloadMessage(int message, int64_t wParam, int64_t lParam) = 0;
  // A failed download's text for the modal error dialog; comes just before its
  // kvPolVideoMsgEnded. A user's abort sends none.
  virtual void PolVideoDownloadError(const QString& text) = 0;
  // The download is being freed: forget it.
  virtual void PolVideoDownloadFreed(TkvPolVidHTTPFile* download) = 0;
};

// The address of a calculation's video: base (trailing slashes dropped) +
// "/rudoded-war/getreport/tempFile" + ".zip" + "?id=" + fileId + ".zip"; fileId is one
// PolVideoFileId made.
QString PolVideoDownloadURL(const QString& base, const QString& fileId);

// The id to download the calculation's video under: the server makes a fresh one per
// download for the session's user when he may read the calculation and the video is
// ready; empty otherwise.
QString PolVideoFileId(TkvConnection* connection, const QString& calcId);

// Unpacks the entry named like target's file name from the ZIP at zipFile into target,
// written beside it and renamed into place when whole. started runs before the first
// chunk of a non-empty entry, percent(p) after a 4096-byte chunk that changed the
// percentage; aborted is asked between chunks (true: stop, target untouched, returns
// false). Raises PolVideoException; the inflated size must be the declared one.
bool UnpackPolVideo(const QString& zipFile, const QString& target, const std::function<void()>& started,
                    const std::function<void(int)>& percent, const std::function<bool()>& aborted);

class TkvPolVidHTTPFile : public TkvHTTPFile {
 public:
  // navigator: the owner and the target of the messages (a QObject implementing
  // IkvPolVideoDownloadReceiver), watched; target: the ".pmv" path. Events run on the
  // main thread. Make it on the main thread.
  TkvPolVidHTTPFile(QObject* navigator, const QString& target);
  // Stops a running download, tells the navigator, deletes the downloaded file when it is
  // still there.
  ~TkvPolVidHTTPFile() override;

  const QString& Target() const { return FTarget; }
  // The user's abort: also stops an unpacking that runs.
  void AbortByUser();

 protected:
  void DoDownloaded() override;
  void DoCompleted() override;
  void DoError() override;
  void DoProgress(int64_t total, int64_t received) override;

 private:
  struct TChannel;
  // Hands a message to the navigator through the main thread's queue (any thread).
  void Post(int message, int64_t wParam, int64_t lParam);
  void PostError(const QString& text);
  void DeleteDownloadFile() const;

  QString FTarget;
  std::shared_ptr<TChannel> FChannel;
  std::atomic<bool> FUserAbort{false};
};

// How starting a download went.
enum class TkvPolVideoDownloadStart {
  Started,   // the download is queued in the master
  Declined,  // the user said no
  NoData,    // the server has nothing (pvsNoData is for the user)
};

// The navigator's start of a download: deletes an existing target (Exception when it
// cannot), asks the server on connection for an id to download the video under and the
// size under the hourglass, asks the user with the size as text, takes
// a temporary file in dataFolder and queues the download in master. *download gets the
// new download when started; the master frees it when it ends (the navigator hears of it
// through PolVideoDownloadFreed), the navigator may free it before.
// Raises PolVideoException when the download cannot be made or queued.
TkvPolVideoDownloadStart StartPolVideoDownload(QObject* navigator, TkvConnection* connection, const QString& baseURL,
                                               const QString& calcId,
                                               const QString& target, const QString& dataFolder,
                                               TkvDownloadMaster* master, TkvPolVidHTTPFile** download);
