/*
 * Turns names of update files into checked relative names, stores them in a list file and installs
 * the listed copies over the program's files. KvUpdateRelativeName is the common gate: writing and
 * reading a list both pass each name through it, while the replace functions take paths as given
 * and check no names. The installer reads the whole list and looks for every copy before it
 * replaces the first file. New content reaches a target by a rename, so a reader of the target
 * sees either the old file or the new one.
 */
#include "db/kv_updatelist.h"

#include "core/kv_textutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/kv_xmlencoding.h"
#include "platform/sysutils.h"

namespace kv_updatelist_impl {

inline const QString BadName = QStringLiteral("Недопустимое имя файла обновления '%s'.");
inline const QString TargetIsFolder = QStringLiteral("на месте файла находится папка");
inline const QString SourceNotFile = QStringLiteral("загруженная копия не является файлом");

constexpr size_t CopyBufferSize = 64 * 1024;

// Returns false so that a caller can store the message and leave in one statement; a null error
// pointer drops the message.
bool Fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

// One write may take fewer bytes than asked: if 40000 of 65536 are taken, the next round starts at
// byte 40000 with 25536 left. A call interrupted by a signal is repeated. After false, errno still
// holds the reason for the caller.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A new file gets the executable bits when it starts like a program.
mode_t ModeForNewFile(const char* head, ssize_t size) {
  // The literal is split because E and F are hex digits and would otherwise be read as part of the
  // \x escape.
  const bool elf = size >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0;
  const bool script = size >= 2 && head[0] == '#' && head[1] == '!';
  return (elf || script) ? 0755 : 0644;
}

// A rename is an entry in the folder, so the folder has to be flushed too if the rename is to
// survive a power loss. Failures are passed over, since the file has already been replaced by
// then.
void SyncFolderOf(const QString& file) {
  const int dir = ::open(Encoded(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// Owns one descriptor and closes it on every way out. Copying is deleted because two owners would
// close the same number twice.
class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  bool Close() {
    if (FFd < 0) return true;
    const bool ok = ::close(FFd) == 0;
    // Cleared even when close fails, so the destructor cannot close a number that may meanwhile
    // belong to another file.
    FFd = -1;
    return ok;
  }

private:
  int FFd;
};

}  // namespace kv_updatelist_impl

QString KvSystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The result is cleared before the name is read, so both must not be the same string. For
// Data\.\Sub//a.dat the slashes are unified first, the parts are "Data", ".", "Sub", "" and
// "a.dat", and the three that remain give "Data/Sub/a.dat". Without the replacement coming first,
// a ".." between backslashes would not be seen as a part.
bool KvUpdateRelativeName(const QString& name, QString& result, QString* error) {
  using namespace kv_updatelist_impl;
  result.clear();
  QString text = name;
  text.replace(QLatin1Char('\\'), QLatin1Char('/'));
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return Fail(error, Format(BadName, {name}));
  if (text.isEmpty()) return Fail(error, kvsUpdateNoFileName);
  if (text.startsWith(QLatin1Char('/'))) return Fail(error, Format(kvsUpdatePathOutside, {name}));
  const QStringList parts = text.split(QLatin1Char('/'));
  QStringList kept;
  for (const QString& part : parts) {
    // A ".." is refused, not resolved, so "a/../b" fails too although it would end inside the
    // folder.
    if (part == QLatin1String("..")) return Fail(error, Format(kvsUpdatePathOutside, {name}));
    if (!part.isEmpty() && part != QLatin1String(".")) kept << part;
  }
  // "C:..." names another drive, also behind "./"
  if (!kept.isEmpty()) {
    const QString& head = kept.first();
    if (head.size() >= 2 && head[1] == QLatin1Char(':') && head[0].unicode() < 0x80 && head[0].isLetter())
      return Fail(error, Format(kvsUpdatePathOutside, {name}));
  }
  // the last part names the file: "Data/" or "Data/." name none
  const QString& last = parts.last();
  if (kept.isEmpty() || last.isEmpty() || last == QLatin1String(".")) return Fail(error, kvsUpdateNoFileName);
  result = kept.join(QLatin1Char('/'));
  return true;
}

bool KvUpdateRelativeName(const QString& path, const QString& fileName, QString& result, QString* error) {
  // the folder and the name are joined directly, as the server means them
  QString folder = path;
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  folder = WithTrailingSlash(folder);
  // The joined text is what gets checked, so a file name may bring folders of its own: "Data" with
  // "Sub\a.dat" gives "Data/Sub/a.dat".
  return KvUpdateRelativeName(folder + fileName, result, error);
}

QString KvCheckedUpdateName(const QString& path, const QString& fileName) {
  QString result, error;
  if (!KvUpdateRelativeName(path, fileName, result, &error)) throw Exception(error);
  return result;
}

QByteArray KvUpdateListToBytes(const QStringList& names) {
  QByteArray bytes;
  for (const QString& name : names) {
    QString checked, error;
    if (!KvUpdateRelativeName(name, checked, &error)) throw Exception(error);
    // CP1251 uses one byte per character, so the name's length is room enough; the line is then
    // cut to where the encoder stopped.
    QByteArray line(checked.size(), '\0');
    char* end = KvAnsiEncode(checked, line.data());
    line.resize(end - line.constData());
    // Decoding the bytes again shows whether a character was lost. Otherwise the list would name a
    // different file from the one that was downloaded.
    if (KvAnsiDecode(line.constData(), line.size()) != checked)
      throw Exception(Format(kvsUpdateNameNotAnsi, {name}));
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

QStringList KvUpdateListFromBytes(const QByteArray& bytes) {
  QStringList names;
  qsizetype start = 0;
  while (start < bytes.size()) {
    // For the bytes of "a", CR LF, CR LF, "b", the first round ends at 2, drops the CR and gives
    // "a"; the second starts and stops at 3 and is skipped; the third finds no LF and takes "b" up
    // to the end.
    qsizetype end = bytes.indexOf('\n', start);
    const qsizetype next = end < 0 ? bytes.size() : end + 1;
    if (end < 0) end = bytes.size();
    qsizetype stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    if (stop > start) {
      const QString line = KvAnsiDecode(bytes.constData() + start, stop - start);
      QString checked, error;
      if (!KvUpdateRelativeName(line, checked, &error)) throw Exception(error);
      names << checked;
    }
    start = next;
  }
  return names;
}

void KvWriteUpdateList(const QString& fileName, const QStringList& names) {
  const QByteArray bytes = KvUpdateListToBytes(names);
  QSaveFile file(fileName);
  // A short write counts as a failure. Until commit succeeds the old list stays in place, because
  // QSaveFile writes to a temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw Exception(Format(kvsUpdateListWrite, {fileName, file.errorString()}));
}

QStringList KvReadUpdateList(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(Format(kvsUpdateListRead, {fileName, file.errorString()}));
  if (file.size() > kvUpdateListMaxSize) throw Exception(Format(kvsUpdateListTooLarge, {fileName}));
  // Asking for one byte more than the limit also catches a file that has grown since its size was
  // tested.
  const QByteArray bytes = file.read(kvUpdateListMaxSize + 1);
  if (bytes.size() > kvUpdateListMaxSize) throw Exception(Format(kvsUpdateListTooLarge, {fileName}));
  return KvUpdateListFromBytes(bytes);
}

bool KvReplaceFileByCopy(const QString& source, const QString& target, QString& error) {
  using namespace kv_updatelist_impl;
  const QString temp = target + kvUpdateNewSuffix;
  const QByteArray targetName = Encoded(target);
  const QByteArray tempName = Encoded(temp);
  struct stat old {};
  const bool hadOld = ::lstat(targetName.constData(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) {
    error = TargetIsFolder;
    return false;
  }
  if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
    error = KvSystemErrorText(errno);
    return false;
  }
  // The source is opened and tested before the temporary file is created, so a missing or
  // unsuitable source leaves nothing to clean up. The test uses the open descriptor and so
  // concerns the very file that is read below.
  TFd in(::open(Encoded(source).constData(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0) {
    error = KvSystemErrorText(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = SourceNotFile;
    return false;
  }
  // a leftover of an earlier try (or a link planted there) is never written through
  ::unlink(tempName.constData());
  // O_EXCL makes the open fail if the name has appeared again since the unlink. Mode 0600 keeps
  // the unfinished copy private until fchmod sets the final mode.
  TFd out(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.Get() < 0) {
    error = KvSystemErrorText(errno);
    return false;
  }
  // The error code comes in as an argument because closing and unlinking may overwrite errno.
  auto failed = [&](int code) {
    error = KvSystemErrorText(code);
    out.Close();
    ::unlink(tempName.constData());
    return false;
  };
  std::vector<char> buffer(CopyBufferSize);
  mode_t mode = hadOld ? (old.st_mode & 07777) : 0644;
  bool first = true;
  for (;;) {
    const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) break;
    // Only the first block can show how the file starts. An empty source never gets here and keeps
    // 0644; a replaced file keeps its old mode whatever the content.
    if (first && !hadOld) mode = ModeForNewFile(buffer.data(), n);
    first = false;
    if (!WriteAll(out.Get(), buffer.data(), static_cast<size_t>(n))) return failed(errno);
  }
  // Mode, flush and close must all succeed before the rename. Renaming earlier could leave the
  // target's name on incomplete data after a crash.
  if (::fchmod(out.Get(), mode) != 0) return failed(errno);
  if (::fsync(out.Get()) != 0) return failed(errno);
  if (!out.Close()) return failed(errno);
  if (::rename(tempName.constData(), targetName.constData()) != 0) {
    const int code = errno;
    ::unlink(tempName.constData());
    error = KvSystemErrorText(code);
    return false;
  }
  SyncFolderOf(target);
  return true;
}

bool KvReplaceFileByRename(const QString& source, const QString& target, QString& error) {
  const QByteArray sourceName = kv_updatelist_impl::Encoded(source);
  const QByteArray targetName = kv_updatelist_impl::Encoded(target);
  struct stat old {};
  // The mode is set on the source before the rename, so the target never appears with the wrong
  // one. If the rename then fails, the source stays where it was but with the new mode.
  const mode_t mode = ::stat(targetName.constData(), &old) == 0 ? (old.st_mode & 07777) : 0755;
  if (::chmod(sourceName.constData(), mode) != 0 || ::rename(sourceName.constData(), targetName.constData()) != 0) {
    error = KvSystemErrorText(errno);
    return false;
  }
  kv_updatelist_impl::SyncFolderOf(target);
  return true;
}

bool KvInstallUpdateList(const QString& programFolder, const QString& updateFolder, const QString& listName,
                         QStringList& log) {
  using namespace kv_updatelist_impl;
  const QString program = WithTrailingSlash(programFolder);
  const QString updates = WithTrailingSlash(updateFolder);
  log << QStringLiteral("Папка программы: %1").arg(program) << QStringLiteral("Папка обновлений: %1").arg(updates);
  if (program.isEmpty() || updates.isEmpty()) {
    log << QStringLiteral("Не указана папка программы или папка обновлений.");
    return false;
  }
  QString listRelative, error;
  if (!KvUpdateRelativeName(listName, listRelative, &error)) {
    log << error;
    return false;
  }
  QStringList names;
  try {
    // Reading also checks every name, so the paths built below stay under the two folders by name.
    names = KvReadUpdateList(updates + listRelative);
  } catch (const Exception& e) {
    log << e.Message() << QStringLiteral("Файлы программы не изменены.");
    return false;
  }
  for (const QString& name : names) {
    struct stat st {};
    if (::stat(Encoded(updates + name).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
      log << QStringLiteral("Нет загруженной копии файла '%1'.").arg(name) << QStringLiteral("Файлы программы не изменены.");
      return false;
    }
  }
  QStringList replaced;
  // Files are replaced in list order and nothing is rolled back: if the second of three fails, the
  // first stays new and the third stays old. A name listed twice is copied and counted twice.
  for (const QString& name : names) {
    if (!KvReplaceFileByCopy(updates + name, program + name, error)) {
      log << QStringLiteral("Не удалось заменить файл '%1': %2").arg(name, error);
      if (replaced.isEmpty())
        log << QStringLiteral("Файлы программы не изменены.");
      else
        log << QStringLiteral("Уже заменены файлы: %1").arg(replaced.join(QStringLiteral(", ")));
      return false;
    }
    replaced << name;
    log << QStringLiteral("Заменён файл '%1'.").arg(name);
  }
  // The list goes only after the last replacement, so a run that stopped earlier can be repeated
  // with the same list.
  QFile::remove(updates + listRelative);
  log << QStringLiteral("Обновление установлено, файлов: %1.").arg(replaced.size());
  return true;
}
