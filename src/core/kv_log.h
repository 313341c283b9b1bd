#pragma once
// The error log: model code that meets an unexpected state writes a record; each
// record becomes one ".kvl" file in the log folder at once, so nothing is lost when
// the program ends or the server cannot be reached. A sender (made by the database
// layer) uploads the files after login and deletes what the server accepted.
//
// A record is written under a temporary name and then linked to its ".kvl" name
// without replacing anything, so a reader never sees half a record.

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "core/kv_logrecord.h"
#include "platform/sysutils.h"

class TkvConnection;
class TkvLog;

// The running upload of a log; destroying it stops it (terminate, wake, wait for the
// end). Made by the factory the database layer installs with SetKvLogSenderFactory.
class TkvLogSender {
 public:
  virtual ~TkvLogSender() = default;
};
using TkvLogSenderFactory = std::function<std::unique_ptr<TkvLogSender>(TkvLog& log)>;
void SetKvLogSenderFactory(TkvLogSenderFactory factory);

inline const QString kvsLogNoConnection = QStringLiteral("Для системы логирования не установлен объект подключения.");
inline const QString kvsLogNoSender = QStringLiteral("Отправка журнала ошибок недоступна.");

class TkvLog : public QObject {
  Q_OBJECT
 public:
  static inline const QString FileExtension = QStringLiteral(".kvl");
  // Names tried for one record.
  static constexpr int MaxNameAttempts = 100;
  // Upload limits the sender keeps.
  static constexpr int MaxFilesPerCycle = 100;
  static constexpr int BatchTextLength = 10240;
  static constexpr int SendIntervalMs = 600000;

  // Creates the folder (a failure shows later as records that cannot be written).
  explicit TkvLog(const QString& logFolder, QObject* owner = nullptr);
  // Stops the sender.
  ~TkvLog() override;

  // With a trailing "/".
  const QString& LogFolder() const { return FLogFolder; }

  // The user id written into every record (empty before login); any thread.
  QString UserId() const;
  void SetUserId(const QString& userId);

  TkvConnection* Connection() const { return FConnection; }
  // When it differs, the sender is stopped and the connection stored.
  void SetConnection(TkvConnection* connection);
  bool Active() const { return FActive; }
  // On: raises "Для системы логирования не установлен объект подключения." without a
  // connection; otherwise starts the sender (when that fails, Active stays false and
  // the error is raised). Off: stops the sender.
  void SetActive(bool value);

  // Writes one record file; nothing when `message` is empty. Any thread; never raises:
  // a record that cannot be written is dropped.
  void Write(const QString& idCalc, const QString& par, const QString& sqlText, const QString& message,
             const QString& subpar = QString()) noexcept;
  // Write with only the message, formatted like Format; nothing for an empty format.
  // A format that does not fit its arguments is written as it stands.
  void WriteFmt(const QString& format, std::initializer_list<TVarRec> args) noexcept;
  void WriteFmt4(const QString& format, const QString& a1, const QString& a2, const QString& a3,
                 const QString& a4) noexcept;

  // For the sender: up to maxCount pending record files (name and path only), in the
  // order the folder lists them, skipping names in `skip`; stops early once
  // `terminated` says so.
  std::vector<TkvLogRecord> CollectFiles(const QSet<QString>& skip, int maxCount = MaxFilesPerCycle,
                                         const std::function<bool()>& terminated = {}) const;

 protected:
  // Path and name of a record before its ".kvl" (attempt numbers go between):
  // folder + "dd-mm-yy nn.ss.zzz." + per-process number + random 0..9999.
  virtual QString MakeFileNameBase() const;

 private:
  bool WriteRecord(const TkvLogRecord& record) const;

  QString FLogFolder;
  mutable std::mutex FUserLock;
  QString FUserId;
  TkvConnection* FConnection = nullptr;
  bool FActive = false;
  std::unique_ptr<TkvLogSender> FSender;
};

// What KvLog needs of the one who owns the log (the application object).
class TkvLogHost {
 public:
  virtual ~TkvLogHost() = default;
  // The lock the log is created under.
  virtual void LockHost() = 0;
  virtual void UnlockHost() = 0;
  // Makes the log (owner, folder, connection, user id); called once, inside the lock.
  virtual TkvLog* CreateLog() = 0;
};
// Installed at start-up, cleared (nullptr) when the host goes.
void SetKvLogHost(TkvLogHost* host);

// The single log, created on the first call (checked again inside the host's lock).
// Without a host, a log in "Log/" beside the executable, freed at process end.
TkvLog* KvLog();
