/*
 * Writes error records as separate files and hands out the one log of the process. A record goes
 * from Write through WriteRecord into a temporary file, Publish gives it a free record name, and
 * CollectFiles later lists the finished files for the sender. KvLog creates the log under the
 * host's lock or a fallback one and keeps it in GLog until the destructor clears that.
 * SetActive(true) needs a connection set beforehand.
 */
#include "core/kv_log.h"

#include "core/kv_textutils.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>

#include "core/kv_tempfile.h"

namespace kv_log_impl {

std::atomic<TkvLog*> GLog{nullptr};
std::atomic<TkvLogHost*> GHost{nullptr};

std::mutex& FallbackLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<TkvLog>& FallbackLog() {
  static std::unique_ptr<TkvLog> log;
  return log;
}

std::mutex& SenderFactoryLock() {
  static std::mutex lock;
  return lock;
}

TkvLogSenderFactory& SenderFactory() {
  static TkvLogSenderFactory factory;
  return factory;
}

// Gives the finished temporary file its record name without ever replacing a file:
// a hard link fails when the name exists, so concurrent writers cannot collide.
bool Publish(const QString& tempFile, const QString& base, int attempts, const QString& extension) {
  const QByteArray temp = QFile::encodeName(tempFile);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // The first try uses the plain name and later ones add a number: base.kvl, base.1.kvl, up to
    // base.99.kvl with 100 attempts.
    QString name = base;
    if (attempt > 0) name += QLatin1Char('.') + QString::number(attempt);
    name += extension;
    const QByteArray target = QFile::encodeName(name);
    if (::link(temp.constData(), target.constData()) == 0) {
      ::unlink(temp.constData());
      return true;
    }
    if (errno == EEXIST) continue;
    // a file system without hard links: move instead, still never replacing
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
    // Here too a taken name only moves on to the next number; any other error gives up, and
    // WriteRecord removes the temporary file.
    if (errno == EEXIST) continue;
    return false;
  }
  return false;
}

// A record's temporary file lives for milliseconds; one this old belongs to a writer
// that died between writing and linking. A younger one may be another instance's.
constexpr qint64 kStaleTempSeconds = 10 * 60;

void RemoveStaleTemporaries(const QString& folder) {
  // The names GetTempFileNameIn gives, and no other file that may lie here.
  static const QRegularExpression tempName(QStringLiteral("^[A-Za-z0-9]{6}\\.tmp$"));
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QDirIterator it(folder, {QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (!tempName.match(info.fileName()).hasMatch() || info.isSymLink()) continue;
    // The age is in whole seconds: 599 keeps the file, 600 removes it, and a modification time in
    // the future gives a negative age and keeps it.
    if (info.lastModified().toUTC().secsTo(now) >= kStaleTempSeconds) QFile::remove(info.filePath());
  }
}

}  // namespace kv_log_impl

void SetKvLogSenderFactory(TkvLogSenderFactory factory) {
  std::lock_guard<std::mutex> guard(kv_log_impl::SenderFactoryLock());
  kv_log_impl::SenderFactory() = std::move(factory);
}

TkvLog::TkvLog(const QString& logFolder, QObject* owner)
    : QObject(owner), FLogFolder(WithTrailingSlash(logFolder)) {
  if (FLogFolder.isEmpty()) return;
  QDir().mkpath(FLogFolder);
  kv_log_impl::RemoveStaleTemporaries(FLogFolder);
}

TkvLog::~TkvLog() {
  // The sender was made with a reference to this log, so it has to stop while the members still
  // exist.
  FSender.reset();
  TkvLog* self = this;
  // Clears the global pointer just when it holds this log; destroying another instance leaves the
  // registered one in place.
  kv_log_impl::GLog.compare_exchange_strong(self, nullptr);
}

QString TkvLog::UserId() const {
  std::lock_guard<std::mutex> guard(FUserLock);
  return FUserId;
}

void TkvLog::SetUserId(const QString& userId) {
  std::lock_guard<std::mutex> guard(FUserLock);
  FUserId = userId;
}

void TkvLog::SetConnection(TkvConnection* connection) {
  if (connection == FConnection) return;
  // The running sender was started for the old connection, so it stops first; the log then stays
  // inactive until SetActive(true) is called again.
  SetActive(false);
  FConnection = connection;
}

void TkvLog::SetActive(bool value) {
  if (!value) {
    FSender.reset();
    FActive = false;
    return;
  }
  if (FActive) return;
  if (!FConnection) throw Exception(kvsLogNoConnection);
  TkvLogSenderFactory factory;
  {
    // The factory is copied under the lock and called after its release, so a slow factory, or one
    // that installs another, does not block here.
    std::lock_guard<std::mutex> guard(kv_log_impl::SenderFactoryLock());
    factory = kv_log_impl::SenderFactory();
  }
  // Set before the factory runs, so a sender that asks Active() while starting sees true; the
  // catch block takes it back.
  FActive = true;
  try {
    if (!factory) throw Exception(kvsLogNoSender);
    FSender = factory(*this);
    if (!FSender) throw Exception(kvsLogNoSender);
  } catch (...) {
    FActive = false;
    throw;
  }
}

QString TkvLog::MakeFileNameBase() const {
  // Process id and random number are joined without separator or padding, so 1234 and 56 give
  // 123456. The name need not be unique, as Publish settles clashes.
  return FLogFolder + QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yy mm.ss.zzz.")) +
         QString::number(QCoreApplication::applicationPid()) +
         QString::number(QRandomGenerator::global()->bounded(10000));
}

bool TkvLog::WriteRecord(const TkvLogRecord& record) const {
  if (FLogFolder.isEmpty()) return false;
  // The temporary name ends in ".tmp", so no reader takes it for a record.
  const QString temp = GetTempFileNameIn(FLogFolder);
  if (temp.isEmpty()) return false;
  bool ok = false;
  {
    QFile file(temp);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      try {
        record.WriteTo(&file);
        // Buffered data goes out here, so a full disk shows before the record is published; an
        // Exception from WriteTo leaves ok false.
        ok = file.flush();
      } catch (const Exception&) {
      }
      file.close();
      ok = ok && file.error() == QFileDevice::NoError;
    }
  }
  // Runs after the file is closed, so only complete content gets a record name.
  if (ok) ok = kv_log_impl::Publish(temp, MakeFileNameBase(), MaxNameAttempts, FileExtension);
  if (!ok) QFile::remove(temp);
  return ok;
}

void TkvLog::Write(const QString& idCalc, const QString& par, const QString& sqlText, const QString& message,
                   const QString& subpar) noexcept {
  // Taking the lock or building strings can throw, and an exception leaving a noexcept function
  // would end the program, so everything is swallowed here.
  try {
    if (message.isEmpty()) return;
    TkvLogRecord record;
    record.IdUser = UserId();
    record.IdCalc = idCalc;
    record.Par = par;
    record.Subpar = subpar;
    record.Message = message;
    record.SqlText = sqlText;
    WriteRecord(record);
  } catch (...) {
  }
}

void TkvLog::WriteFmt(const QString& format, std::initializer_list<TVarRec> args) noexcept {
  try {
    if (format.isEmpty()) return;
    QString message;
    try {
      message = Format(format, args);
    } catch (const Exception&) {
      // the record matters more than its layout
      message = format;
    }
    Write(QString(), QString(), QString(), message, QString());
  } catch (...) {
  }
}

void TkvLog::WriteFmt4(const QString& format, const QString& a1, const QString& a2, const QString& a3,
                       const QString& a4) noexcept {
  // The argument list is built before WriteFmt is entered, so the handlers there would not catch a
  // failure in building it.
  try {
    WriteFmt(format, {a1, a2, a3, a4});
  } catch (...) {
  }
}

std::vector<TkvLogRecord> TkvLog::CollectFiles(const QSet<QString>& skip, int maxCount,
                                               const std::function<bool()>& terminated) const {
  std::vector<TkvLogRecord> records;
  if (maxCount <= 0 || FLogFolder.isEmpty()) return records;
  QDirIterator it(FLogFolder, {QLatin1Char('*') + FileExtension}, QDir::Files | QDir::Hidden);
  while (it.hasNext()) {
    if (terminated && terminated()) break;
    it.next();
    const QString name = it.fileName();
    if (skip.contains(name)) continue;
    TkvLogRecord record;
    record.FileName = name;
    record.FullPath = it.filePath();
    records.push_back(std::move(record));
    if (static_cast<int>(records.size()) >= maxCount) break;
  }
  return records;
}

void SetKvLogHost(TkvLogHost* host) { kv_log_impl::GHost.store(host); }

TkvLog* KvLog() {
  using namespace kv_log_impl;
  TkvLog* log = GLog.load();
  if (log) return log;
  if (TkvLogHost* host = GHost.load()) {
    host->LockHost();
    try {
      log = GLog.load();
      if (!log) {
        log = host->CreateLog();
        GLog.store(log);
      }
    } catch (...) {
      // The host's lock has no guard object, so a failing CreateLog must release it by hand; GLog
      // stays null and the next call tries again.
      host->UnlockHost();
      throw;
    }
    host->UnlockHost();
    return log;
  }
  std::lock_guard<std::mutex> guard(FallbackLock());
  log = GLog.load();
  if (!log) {
    // applicationDirPath needs an application object; without one the working directory is used.
    QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    FallbackLog() = std::make_unique<TkvLog>(folder + QStringLiteral("/Log/"));
    log = FallbackLog().get();
    GLog.store(log);
  }
  return log;
}
