// The program's update: the list file the installer reads, the installer step itself
// (in process and as the real kvupdinst program), and the update table against the
// server from publishing a file to its replacement in the program folder.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/kv_test_env.h"
#include "core/kv_appparams.h"
#include "db/kv_autoupdate.h"
#include "db/kv_connection.h"
#include "db/kv_updatelist.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace kv_autoupdate_test {

// Permission bits don't stop root, so the tests that rely on a forbidden read or write ask this
// first and drop those expectations when the effective user is root.
bool IsRoot() { return ::geteuid() == 0; }

// Gives the digest as 32 lower-case hex digits. One check case upper-cases it on purpose, because
// the comparison with a row's MD5 has to ignore letter case.
QString Md5Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Missing parent folders are made first, so callers can name nested files directly. A failed
// ASSERT leaves only this helper: the test is marked failed but its body runs on.
void WriteFile(const QString& name, const QByteArray& bytes, int mode = 0644) {
  QDir().mkpath(QFileInfo(name).absolutePath());
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
  file.close();
  // Set explicitly because the umask affects a newly created file, and truncating an existing file
  // keeps its old mode. The tests compare exact modes, so neither may show through.
  ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), static_cast<mode_t>(mode)), 0);
}

// A file that can't be opened yields a marker text instead of empty bytes, so a comparison tells a
// missing file from an empty one and the failure message shows which it was.
QByteArray ReadFile(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

// The mask keeps the permission bits together with setuid, setgid and sticky and drops the file
// type. A failed stat gives -1, which equals no real mode, so a missing file fails the comparison.
int ModeOf(const QString& name) {
  struct stat st {};
  if (::stat(QFile::encodeName(name).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated. The array starts
// uninitialized, which is fine because the loop fills all of it with values from 0 to 255.
QByteArray RandomBytes(int size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(20240517u);
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(generator.bounded(256));
  return bytes;
}

// Polls every 20 ms. The condition is tested before the clock, so one that already holds succeeds
// even with a limit of 0, and the wait can overrun the limit by about one poll plus the time the
// condition itself takes.
bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QThread::msleep(20);
  }
  return true;
}

// The installer program built beside the program, or empty.
QString InstallerProgram() {
  const QString dir = kvtest::BinaryDir();
  const QString path = dir + QStringLiteral("/src/app/") + kvUpdateInstallerName;
  return QFileInfo(path).isExecutable() ? QFileInfo(path).absoluteFilePath() : QString();
}

// A script that leaves a mark beside itself when it runs: the program the installer
// starts again.
QByteArray MarkingScript(const char* mark) {
  // The folder is worked out from $0 when the script runs, so the mark lands wherever the
  // installer put the script. MarkingScript("new") run from the program folder writes "new\n" to
  // its file "restarted", which tells the tests which version was started.
  return QByteArray("#!/bin/sh\necho ") + mark + " > \"$(dirname \"$0\")/restarted\"\n";
}

// ---------------------------------------------------------------- list file

TEST(UpdateList, WritesCp1251LinesEndedByCrLf) {
  const QStringList names{QStringLiteral("kvupdinst"), QStringLiteral("Данные\\я.txt")};
  const QByteArray bytes = KvUpdateListToBytes(names);
  // The expected bytes are spelled in hex so that the UTF-8 of this source can't slip in: one byte
  // for each Cyrillic letter, six for the folder name and one for the file's letter. The backslash
  // of the input must come out as a slash.
  EXPECT_EQ(bytes, QByteArray::fromHex("6b76757064696e73740d0a") + QByteArray::fromHex("c4e0ededfbe5") + "/" +
                       QByteArray::fromHex("ff") + ".txt\r\n");
  // Reading back returns the normalised name and not the one passed in: the separator stays a
  // slash after the round trip.
  EXPECT_EQ(KvUpdateListFromBytes(bytes), (QStringList{QStringLiteral("kvupdinst"), QStringLiteral("Данные/я.txt")}));
  // LF alone, blank lines and backslashes written by another tool read the same
  EXPECT_EQ(KvUpdateListFromBytes(QByteArray("a\\b.dat\n\r\n\nc\r\n")), (QStringList{"a/b.dat", "c"}));
}

struct TNameCase {
  const char* Path;
  const char* FileName;
  const char* Expected;  // nullptr: refused
};

// The folder and the file name are judged after joining, since either part can lead outside.
// "Data/" with "../../a.dll" goes one level down and two up, and "Data\..\..\" does the same
// within the folder part alone. Absolute paths and drive letters are refused too, also when only
// the file name carries them.
TEST(UpdateList, RelativeNamesStayInsideTheProgramFolder) {
  const TNameCase cases[] = {
      {"", "kvupdinst", "kvupdinst"},
      {"Data\\Sub\\", "a.dll", "Data/Sub/a.dll"},
      {"Data", "a.dll", "Data/a.dll"},  // a folder without its separator gets one
      {"./Data//", "a.dll", "Data/a.dll"},
      {"..\\", "a.dll", nullptr},
      {"Data\\..\\..\\", "a.dll", nullptr},
      {"Data/", "../../a.dll", nullptr},
      {"", "/etc/passwd", nullptr},
      {"/usr/lib/", "a.so", nullptr},
      {"C:\\Windows\\", "a.dll", nullptr},
      {"c:", "a.dll", nullptr},
      {".\\", "C:\\a.dll", nullptr},
      {"Data\\", "", nullptr},
      {"", "", nullptr},
      {"Data/", ".", nullptr},
      {"", "a\r\nb", nullptr},
      {"", "..", nullptr},
  };
  for (const TNameCase& c : cases) {
    const QString path = QString::fromUtf8(c.Path), fileName = QString::fromUtf8(c.FileName);
    SCOPED_TRACE(std::string(c.Path) + " | " + c.FileName);
    // Fresh strings for each case, so the checks below see what this call left behind and not the
    // name or message of the case before.
    QString result, error;
    const bool ok = KvUpdateRelativeName(path, fileName, result, &error);
    if (c.Expected) {
      EXPECT_TRUE(ok) << error.toStdString();
      EXPECT_EQ(result, QString::fromUtf8(c.Expected));
    } else {
      EXPECT_FALSE(ok) << result.toStdString();
      EXPECT_TRUE(result.isEmpty());
      EXPECT_FALSE(error.isEmpty());
      // the list reader refuses the same line
      if (!fileName.isEmpty() && !fileName.contains(QLatin1Char('\n'))) {
        // A name with a line feed is kept out of this check because the reader would split it:
        // "a\r\nb" is simply two lines with two good names. A separator is added only where the
        // folder lacks one, so "c:" and "a.dll" become "c:/a.dll".
        const QString joined = path + (path.isEmpty() || path.endsWith('\\') || path.endsWith('/') ? "" : "/") + fileName;
        EXPECT_THROW(KvUpdateListFromBytes(joined.toLatin1() + "\r\n"), Exception);
      }
    }
  }
  QString result, error;
  // This overload takes a name that is already joined. Its message quotes the name as it was
  // given, backslash included, while the folder check further down reports the joined form with
  // slashes.
  EXPECT_FALSE(KvUpdateRelativeName(QStringLiteral("..\\evil"), result, &error));
  EXPECT_EQ(error, Format(kvsUpdatePathOutside, {QStringLiteral("..\\evil")}));
  EXPECT_FALSE(KvUpdateRelativeName(QStringLiteral("Data/"), result, &error));
  EXPECT_EQ(error, kvsUpdateNoFileName);
}

TEST(UpdateList, RefusedListIsNotWritten) {
  QTemporaryDir dir;
  const QString list = dir.filePath(kvUpdateListFileName);
  try {
    // The good name comes first on purpose: if names were written as they were checked, "ok.dat"
    // would be left in a partial list. The file must not exist after either refusal.
    KvWriteUpdateList(list, {QStringLiteral("ok.dat"), QStringLiteral("文件.dll")});
    ADD_FAILURE() << "a name CP1251 cannot hold was written";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), Format(kvsUpdateNameNotAnsi, {QStringLiteral("文件.dll")}));
  }
  EXPECT_THROW(KvWriteUpdateList(list, {QStringLiteral("../x")}), Exception);
  EXPECT_FALSE(QFileInfo::exists(list));
  KvWriteUpdateList(list, {QStringLiteral("a"), QStringLiteral("Data/b")});
  EXPECT_EQ(ReadFile(list), QByteArray("a\r\nData/b\r\n"));
  EXPECT_EQ(KvReadUpdateList(list), (QStringList{"a", "Data/b"}));
}

// ---------------------------------------------------------------- setting and setup

TEST(AutoUpdateSetup, AppIdComesFromTheSettingWithOurOwnDefault) {
  // Section and key are found whatever their letter case. Zero, a negative number, text that is no
  // number and a key in another section all fall back to the default, so only a positive number
  // replaces it.
  struct {
    const char* Ini;
    int Expected;
  } const cases[] = {
      {"", kvUpdateLinuxAppId},
      {"[RudodedClient]\nUpdateAppId=205\n", 205},
      {"[rudodedclient]\nupdateappid=7\n", 7},
      {"[RudodedClient]\nUpdateAppId=0\n", kvUpdateLinuxAppId},
      {"[RudodedClient]\nUpdateAppId=-1\n", kvUpdateLinuxAppId},
      {"[RudodedClient]\nUpdateAppId=abc\n", kvUpdateLinuxAppId},
      {"[Other]\nUpdateAppId=205\n", kvUpdateLinuxAppId},
  };
  // Pinned as a number because it is also the tp value that selects the program's rows on the
  // server; the SQL expected further down contains the literal 101.
  EXPECT_EQ(kvUpdateLinuxAppId, 101);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ini);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("program.ini"));
    WriteFile(ini, QByteArray(c.Ini));
    TkvAppParams params(ini);
    EXPECT_EQ(KvUpdateAppId(&params), c.Expected);
  }
}

TEST(AutoUpdateSetup, FolderMustExistAndEndsWithSlash) {
  auto table = TkvTable::Create<TkvAutoUpdate>();
  // -1 means that no application id was set, and Load raises in that state.
  EXPECT_EQ(table->AppId(), -1);
  // With this on, Load runs the check itself, which is why the server tests read CheckState right
  // after Load without calling CheckForUpdates.
  EXPECT_TRUE(table->CheckAfterLoad);
  EXPECT_EQ(table->RetryPause, 3000);
  try {
    table->SetFolder(QStringLiteral("/nonexistent/kv-update"));
    ADD_FAILURE() << "a missing folder was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Для таблицы автообновления указан ошибочный путь '/nonexistent/kv-update'."));
  }
  QTemporaryDir dir;
  table->SetFolder(dir.path());
  // The slash is added here once, and code that builds file names appends to Folder and
  // UpdateFolder without a separator of its own.
  EXPECT_EQ(table->Folder(), dir.path() + QStringLiteral("/"));
  EXPECT_EQ(table->UpdateFolder(), dir.path() + QStringLiteral("/UpdFiles/"));
}

TEST(AutoUpdateSetup, LoadWithoutAppIdRaises) {
  TkvConnection connection;  // never reached
  auto table = TkvTable::Create<TkvAutoUpdate>();
  table->SetConnection(&connection);
  try {
    table->Load();
    ADD_FAILURE() << "loaded without an application id";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Неизвестный идентификатор приложения"));
  }
  EXPECT_FALSE(table->GetActive());
  // The failed Load leaves the table usable: setting the id on the same object is enough to get
  // complete statements. The id is written into both texts, while $ITEM_ID$ is still a placeholder
  // in the delete statement.
  table->SetAppId(kvUpdateLinuxAppId);
  EXPECT_EQ(table->GetSQL()->Select(),
            QStringLiteral("SELECT id, filename, md5, description, pack_method, load_if_not_exists, path, tp FROM "
                           "sh_systems.vw_kv_rudoded_client_binary WHERE tp=101;"));
  EXPECT_EQ(table->GetSQL()->Delete(),
            QStringLiteral("SELECT sh_systems.fn_sys_kv_binary_d('$ITEM_ID$',101);"));
}

// ---------------------------------------------------------------- check against the folder

class AutoUpdateCheck : public ::testing::Test {
protected:
  // These tests need no server. Rows are put into the table by hand and CheckForUpdates is called
  // directly, so FFolder plays the installed program and the rows play what Load would have
  // brought.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FFolder = FDir.path() + QStringLiteral("/");
    FTable = TkvTable::Create<TkvAutoUpdate>();
    FTable->SetFolder(FDir.path());
  }
  // Fills only the fields the check looks at. The cast relies on the table's Items creating
  // TkvProgrammFile rows.
  TkvProgrammFile* AddRow(const char* path, const char* name, const QString& md5, bool loadIfNotExists = false) {
    auto* row = static_cast<TkvProgrammFile*>(FTable->Items()->AddItem());
    row->AfterConstruction();
    row->Path = QString::fromUtf8(path);
    row->FileName = QString::fromUtf8(name);
    row->MD5 = md5;
    row->LoadIfNotExists = loadIfNotExists;
    return row;
  }
  // Declared before the table, so it is destroyed after it: the folder still exists while the
  // table is being taken down.
  QTemporaryDir FDir;
  QString FFolder;
  std::unique_ptr<TkvAutoUpdate> FTable;
};

// A missing file is marked whether or not LoadIfNotExists is set. For a file that exists the
// digest decides, unless LoadIfNotExists is set: "keep.ini" differs from its row and still stays
// unmarked. "Data\" in a row must find Data/sub.dat on disk.
TEST_F(AutoUpdateCheck, MarksMissingAndChangedFilesOnly) {
  const QByteArray content("current");
  WriteFile(FFolder + "same.dat", content);
  WriteFile(FFolder + "differs.dat", content);
  WriteFile(FFolder + "keep.ini", content);
  WriteFile(FFolder + "Data/sub.dat", content);
  struct {
    TkvProgrammFile* Row;
    bool Marked;
  } const rows[] = {
      {AddRow("", "missing.dat", Md5Of("x")), true},
      {AddRow("", "missing.ini", Md5Of("x"), true), true},
      {AddRow("", "same.dat", Md5Of(content).toUpper()), false},
      {AddRow("", "differs.dat", Md5Of("other")), true},
      {AddRow("", "keep.ini", Md5Of("other"), true), false},
      {AddRow("Data\\", "sub.dat", Md5Of(content)), false},
  };
  FTable->CheckForUpdates();
  // 2 is a finished check, with or without something to fetch, so NeedsUpdate has to be asked
  // separately. 1 is a check ended by an error, and 0 is what remains when the table has no rows.
  EXPECT_EQ(FTable->CheckState(), 2);
  EXPECT_TRUE(FTable->NeedsUpdate());
  EXPECT_EQ(FTable->ErrorText(), QString());
  for (const auto& r : rows) EXPECT_EQ(r.Row->Marked, r.Marked) << r.Row->FileName.toStdString();
}

TEST_F(AutoUpdateCheck, ReadOnlyProgramFolderSkipsTheUpdate) {
  WriteFile(FFolder + "same.dat", "x");
  AddRow("", "same.dat", Md5Of("x"));
  // Replacing the probe makes the folder count as read-only for any user, root included, without
  // touching its mode.
  FTable->IsFolderWritable = [](const QString&) { return false; };
  // nothing to do: a read-only installation keeps working without a word
  FTable->CheckForUpdates();
  EXPECT_EQ(FTable->CheckState(), 2);
  EXPECT_FALSE(FTable->NeedsUpdate());

  AddRow("", "new.dat", Md5Of("y"));
  FTable->CheckForUpdates();
  // The same folder now fails the check because a file really has to be written. NeedsUpdate stays
  // false, so a caller that asks only that goes on without an update.
  EXPECT_EQ(FTable->CheckState(), 1);
  EXPECT_FALSE(FTable->NeedsUpdate());
  EXPECT_EQ(FTable->ErrorText(), Format(kvsUpdateFolderReadOnly, {FFolder}));

  // The download refuses before it creates anything: the update folder must not appear even as an
  // empty folder.
  EXPECT_FALSE(FTable->DownloadUpdates(false));
  EXPECT_EQ(FTable->DownloadState(), 1);
  EXPECT_EQ(FTable->ErrorText(), Format(kvsUpdateFolderReadOnly, {FFolder}));
  EXPECT_FALSE(QFileInfo::exists(FTable->UpdateFolder()));

  // the probe itself on a folder whose mode forbids writing
  EXPECT_TRUE(TkvAutoUpdate::CanWriteFolder(FFolder));
  // A folder that doesn't exist counts as not writable, and the probe doesn't create it.
  EXPECT_FALSE(TkvAutoUpdate::CanWriteFolder(FFolder + "nonexistent/"));
  const QString locked = FFolder + "locked/";
  QDir().mkpath(locked);
  ::chmod(QFile::encodeName(locked).constData(), 0555);
  if (!IsRoot()) {
    EXPECT_FALSE(TkvAutoUpdate::CanWriteFolder(locked));  // root writes anyway
  }
  // The probe must leave nothing behind, hidden files included. That matters most for root, whose
  // probe succeeds even in this folder.
  EXPECT_TRUE(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_F(AutoUpdateCheck, ErrorsEndTheCheck) {
  AddRow("..\\..\\", "evil.sh", Md5Of("x"));
  FTable->CheckForUpdates();
  EXPECT_EQ(FTable->CheckState(), 1);
  EXPECT_FALSE(FTable->NeedsUpdate());
  EXPECT_EQ(FTable->ErrorText(), Format(kvsUpdatePathOutside, {QStringLiteral("../../evil.sh")}));

  FTable->Items()->Clear();
  // The file exists but can't be read, so no digest can be computed and the check has to end with
  // an error. Root can read it all the same, hence the condition below.
  WriteFile(FFolder + "secret.dat", "x", 0000);
  AddRow("", "secret.dat", Md5Of("y"));
  FTable->CheckForUpdates();
  if (!IsRoot()) {
    EXPECT_EQ(FTable->CheckState(), 1);
    // Only the start of the message is compared, because the reason after the blank line is not
    // fixed by this test.
    EXPECT_TRUE(FTable->ErrorText().startsWith(QStringLiteral("Ошибка открытия файла '%1':\r\n\r\n").arg(FFolder + "secret.dat")))
        << FTable->ErrorText().toStdString();
  }
  // no rows: nothing checked, nothing failed
  FTable->Items()->Clear();
  FTable->CheckForUpdates();
  // The state starts anew with each check: the earlier error doesn't survive into one that has no
  // rows.
  EXPECT_EQ(FTable->CheckState(), 0);
}

// ---------------------------------------------------------------- the installer step

class UpdateInstaller : public ::testing::Test {
protected:
  // The program folder sits one level below the temporary folder, so a name that climbs out with
  // "../" still lands where the test can look and where cleanup reaches. File names are appended
  // straight to FUpdates, so kvUpdateFolderName has to end with a slash.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FProgram = FDir.path() + QStringLiteral("/program/");
    FUpdates = FProgram + kvUpdateFolderName;
    QDir().mkpath(FUpdates);
  }
  // Goes through the real list writer, which refuses bad names. Tests that need a bad list write
  // its bytes with WriteFile instead.
  void List(const QStringList& names) { KvWriteUpdateList(FUpdates + kvUpdateListFileName, names); }
  QTemporaryDir FDir;
  QString FProgram;
  QString FUpdates;
};

TEST_F(UpdateInstaller, ReplacesByRenameKeepingModes) {
  WriteFile(FProgram + "prog", "old program", 0750);
  WriteFile(FProgram + "Data/lib.dat", "old lib", 0600);
  // a second name of the old file sees whether it was written in place
  ASSERT_EQ(::link(QFile::encodeName(FProgram + "prog").constData(), QFile::encodeName(FDir.path() + "/old-prog").constData()), 0);
  // The downloaded copies all get 0644, so the 0750 and 0600 expected below can only come from the
  // files they replace.
  WriteFile(FUpdates + "prog", "new program");
  WriteFile(FUpdates + "Data/lib.dat", "new lib");
  WriteFile(FUpdates + "Data/New/tool.sh", "#!/bin/sh\nexit 0\n");
  WriteFile(FUpdates + "Data/New/readme.txt", "text");
  List({"prog", "Data/lib.dat", "Data/New/tool.sh", "Data/New/readme.txt"});

  QStringList log;
  ASSERT_TRUE(KvInstallUpdateList(FProgram, FUpdates, kvUpdateListFileName, log)) << log.join('\n').toStdString();
  // The first two rows keep the mode of the replaced file. The last two had no predecessor: the
  // shell script becomes executable with 0755 and the text file stays at 0644.
  struct {
    const char* Name;
    const char* Content;
    int Mode;
  } const expected[] = {
      {"prog", "new program", 0750},
      {"Data/lib.dat", "new lib", 0600},
      {"Data/New/tool.sh", "#!/bin/sh\nexit 0\n", 0755},
      {"Data/New/readme.txt", "text", 0644},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.Name);
    EXPECT_EQ(ReadFile(FProgram + e.Name), QByteArray(e.Content));
    EXPECT_EQ(ModeOf(FProgram + e.Name), e.Mode);
    EXPECT_FALSE(QFileInfo::exists(FProgram + e.Name + kvUpdateNewSuffix));
  }
  // The hard link still leads to the old inode. Writing into the file would have changed the
  // content seen here too, while a rename gives the name "prog" a new inode and leaves this one
  // alone.
  EXPECT_EQ(ReadFile(FDir.path() + "/old-prog"), QByteArray("old program"));
  // The list goes away once all of it is installed; after a failure it stays.
  EXPECT_FALSE(QFileInfo::exists(FUpdates + kvUpdateListFileName));
  EXPECT_TRUE(log.contains(QStringLiteral("Заменён файл 'Data/lib.dat'.")));
}

// The whole list has to be examined before the first replacement. In each case "a.dat" is valid,
// has a copy and comes first, yet it must keep its old content because a later line is bad.
TEST_F(UpdateInstaller, RefusedOrIncompleteListChangesNothing) {
  WriteFile(FProgram + "a.dat", "old a");
  WriteFile(FUpdates + "a.dat", "new a");
  WriteFile(FDir.path() + "/evil.dat", "outside");
  // Gives the climbing name a copy to find, so a missing copy can't be the reason for the refusal.
  // From UpdFiles the name "../evil.dat" leads to program/evil.dat, while as an installation
  // target it leads to evil.dat beside the program folder, the file checked below.
  WriteFile(FUpdates + "../evil.dat", "new evil");
  struct {
    QByteArray List;
    const char* LogLine;
  } const cases[] = {
      {"a.dat\r\nmissing.dat\r\n", "Нет загруженной копии файла 'missing.dat'."},
      {"a.dat\r\n../evil.dat\r\n", "указывает за пределы папки программы"},
      {"a.dat\r\n/etc/hostname\r\n", "указывает за пределы папки программы"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.List.toStdString());
    WriteFile(FUpdates + kvUpdateListFileName, c.List);
    QStringList log;
    EXPECT_FALSE(KvInstallUpdateList(FProgram, FUpdates, kvUpdateListFileName, log));
    const QString text = log.join('\n');
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.LogLine))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Файлы программы не изменены."))) << text.toStdString();
    EXPECT_EQ(ReadFile(FProgram + "a.dat"), QByteArray("old a"));
    EXPECT_EQ(ReadFile(FDir.path() + "/evil.dat"), QByteArray("outside"));
  }
  QStringList log;
  EXPECT_FALSE(KvInstallUpdateList(FProgram, FUpdates, QStringLiteral("../list"), log));
}

// Every copy exists here, so the list passes the first examination and the failure comes only
// while replacing. Files are taken in list order, the first failure stops the work, and what was
// already replaced is not rolled back.
TEST_F(UpdateInstaller, FailureHalfwayReportsWhatWasReplaced) {
  WriteFile(FProgram + "first.dat", "old first");
  QDir().mkpath(FProgram + "second.dat");  // a folder where the file should go
  WriteFile(FProgram + "third.dat", "old third");
  WriteFile(FUpdates + "first.dat", "new first");
  WriteFile(FUpdates + "second.dat", "new second");
  WriteFile(FUpdates + "third.dat", "new third");
  List({"first.dat", "second.dat", "third.dat"});
  QStringList log;
  EXPECT_FALSE(KvInstallUpdateList(FProgram, FUpdates, kvUpdateListFileName, log));
  EXPECT_EQ(ReadFile(FProgram + "first.dat"), QByteArray("new first"));
  EXPECT_TRUE(QFileInfo(FProgram + "second.dat").isDir());
  EXPECT_EQ(ReadFile(FProgram + "third.dat"), QByteArray("old third"));
  EXPECT_TRUE(log.contains(QStringLiteral("Уже заменены файлы: first.dat"))) << log.join('\n').toStdString();
  EXPECT_TRUE(QFileInfo::exists(FUpdates + kvUpdateListFileName));  // kept for another try
}

TEST_F(UpdateInstaller, ProgramWaitsReplacesAndRestarts) {
  const QString installer = InstallerProgram();
  if (installer.isEmpty()) GTEST_SKIP() << "kvupdinst is not built";
  WriteFile(FProgram + "prog", MarkingScript("old"), 0755);
  WriteFile(FUpdates + "prog", MarkingScript("new"));
  WriteFile(FUpdates + "Data/x.dat", "x");
  List({"prog", "Data/x.dat"});
  // the program that started the installer: still running for a moment
  qint64 pid = 0;
  // A detached process is not a child of the test, so it doesn't stay behind as a zombie waiting
  // for the test to collect it, which would make its pid look alive after the second is over.
  ASSERT_TRUE(QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("1")}, QString(), &pid));
  QElapsedTimer timer;
  timer.start();
  QProcess process;
  // The arguments are the program to start again, the folder with the copies and the name of the
  // list; --pid names the process that must end before files are replaced.
  process.start(installer, {FProgram + "prog", FUpdates, kvUpdateListFileName, "--pid", QString::number(pid)});
  ASSERT_TRUE(process.waitForFinished(30000));
  // The sleep began slightly before the timer, so the limit is below its full 1000 ms. An
  // installer that didn't wait would finish far sooner.
  EXPECT_GE(timer.elapsed(), 700);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  // The copy was written with 0644. Without the mode of the old file the new program couldn't be
  // executed and the restart would fail.
  EXPECT_EQ(ModeOf(FProgram + "prog"), 0755);
  EXPECT_EQ(ReadFile(FProgram + "Data/x.dat"), QByteArray("x"));
  // the new program was started
  EXPECT_TRUE(WaitFor([&] { return ReadFile(FProgram + "restarted") == "new\n"; }, 10000));
  const QString log = QString::fromUtf8(ReadFile(FUpdates + kvUpdateInstallerLogName));
  EXPECT_TRUE(log.contains(QStringLiteral("запущена"))) << log.toStdString();
}

TEST_F(UpdateInstaller, ProgramFailsWithoutRestart) {
  const QString installer = InstallerProgram();
  if (installer.isEmpty()) GTEST_SKIP() << "kvupdinst is not built";
  WriteFile(FProgram + "prog", MarkingScript("old"), 0755);
  List({"prog"});  // no copy downloaded
  QProcess process;
  process.start(installer, {FProgram + "prog", FUpdates, kvUpdateListFileName});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 1);
  const QString log = QString::fromUtf8(ReadFile(FUpdates + kvUpdateInstallerLogName));
  EXPECT_TRUE(log.contains(QStringLiteral("Нет загруженной копии файла 'prog'."))) << log.toStdString();
  // A restarted program would run on its own after the installer has ended, so its mark could
  // appear late. The pause gives it time before its absence is checked.
  QThread::msleep(200);
  EXPECT_FALSE(QFileInfo::exists(FProgram + "restarted"));

  // The list name is left out. Exit code 2 tells a wrong call from 1, an installation that failed.
  process.start(installer, {FProgram + "prog", FUpdates});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 2);
}

// ---------------------------------------------------------------- against the server

class AutoUpdateServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // tested here before the database is used. TearDown still runs afterwards, which is why it
    // checks FConnection and FAdmin.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FDir.isValid());
    // an application id of this process only: parallel runs never see each other's rows
    FAppId = 500000 + static_cast<int>(::getpid() % 400000);
    // Clears rows left by an interrupted run that had the same id. A process with pid 1234 works
    // with id 501234.
    Scalar("DELETE FROM sh_systems.tbl_kv_client_binary WHERE tp = " + std::to_string(FAppId));
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-autoupdate-%1").arg(::getpid()));
    // only the administrator publishes
    FAdmin = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + FAdmin + "', 'FF_ADMIN')");
    FConnection->SetSessionUser(QString::fromStdString(FAdmin));
    // Counts the fetches of file content by their SQL text; loading the list of files doesn't
    // match. If the wording of that query changes, this text must change with it, or the counts
    // stay at 0. The counter is atomic because a download may run on a worker thread.
    FConnection->OnLogQuery = [this](TkvCustomQuery*, const QString& sql) {
      if (sql.contains(QStringLiteral("SELECT data, pack_method"))) ++FContentQueries;
    };
    FProgram = FDir.path() + QStringLiteral("/program/");
    FSource = FDir.path() + QStringLiteral("/source/");
    QDir().mkpath(FProgram);
    QDir().mkpath(FSource);
  }
  // The test's rows go first and the base class last, because Scalar still needs the database the
  // base class provides. The user id is random for each test, so deleting by it touches only this
  // test's access and session rows.
  void TearDown() override {
    if (FConnection) Scalar("DELETE FROM sh_systems.tbl_kv_client_binary WHERE tp = " + std::to_string(FAppId));
    if (!FAdmin.empty()) {
      Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + FAdmin + "'");
      Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '" + FAdmin + "'");
    }
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }

  // Publishes a file as an administrator does: a row of the update table, posted.
  std::unique_ptr<TkvAutoUpdate> Publish(const QString& path, const QString& name, const QByteArray& content,
                                         bool loadIfNotExists = false) {
    // The source file is written before Post, which takes the content from it, and the next call
    // overwrites it. Callers may drop the returned table, since the row is then on the server;
    // keep it to go on working with the row. Post is checked with EXPECT because ASSERT can't be
    // used in a function that returns a value.
    auto publisher = TkvTable::Create<TkvAutoUpdate>();
    publisher->SetConnection(FConnection.get());
    publisher->SetAppId(FAppId);
    publisher->SetFolder(FSource);
    publisher->Open(true);
    auto* row = static_cast<TkvProgrammFile*>(publisher->AddItem());
    row->Path = path;
    row->FileName = name;
    row->Description = QStringLiteral("файл ") + name;
    row->LoadIfNotExists = loadIfNotExists;
    row->Tp = FAppId;
    row->SourceFileName = FSource + QStringLiteral("publish.bin");
    WriteFile(row->SourceFileName, content);
    EXPECT_TRUE(row->Post());
    return publisher;
  }
  // Without a pause the repeated passes cost no time. InstallerWaitPid is 0 because the test
  // process lives on after Install, and an installer waiting for it to end would get nowhere.
  std::unique_ptr<TkvAutoUpdate> Updater() {
    auto table = TkvTable::Create<TkvAutoUpdate>();
    table->SetConnection(FConnection.get());
    table->SetFolder(FProgram);
    table->SetAppId(FAppId);
    table->RetryPause = 0;
    table->InstallerWaitPid = 0;
    return table;
  }
  // Begins with a space so that it can be appended directly to a SELECT list.
  std::string Where(const char* fileName) {
    return " FROM sh_systems.tbl_kv_client_binary WHERE tp = " + std::to_string(FAppId) + " AND filename = '" +
           fileName + "'";
  }

  QTemporaryDir FDir;
  int FAppId = 0;
  std::string FAdmin;
  std::unique_ptr<TkvConnection> FConnection;
  std::atomic<int> FContentQueries{0};
  QString FProgram;
  QString FSource;
};

TEST_F(AutoUpdateServer, PublishingSendsDigestAndBestCompressionAndDeletes) {
  const QByteArray content = QByteArray("строка обновления\n").repeated(500);
  auto publisher = Publish(QStringLiteral("Data\\"), QStringLiteral("lib.dat"), content);
  EXPECT_EQ(Scalar("SELECT md5" + Where("lib.dat")), Md5Of(content).toStdString());
  // 78da is the zlib header of a stream packed at the highest level. The path is stored with its
  // backslash as published; it becomes a slash only on the updater's side.
  EXPECT_EQ(Scalar("SELECT encode(substr(data, 1, 2), 'hex') || ' ' || pack_method || ' ' || path || ' ' || "
                   "load_if_not_exists::text" + Where("lib.dat")),
            "78da ZLib Data\\ false");
  // One line is 34 bytes in UTF-8, so 500 of them make 17000 and the stored data has to stay below
  // 1700.
  EXPECT_LT(std::stoi(Scalar("SELECT length(data)" + Where("lib.dat"))), content.size() / 10);

  // the same function updates a stored row
  auto* row = static_cast<TkvProgrammFile*>(publisher->GetItem(0));
  row->Description = QStringLiteral("новое описание");
  // The row is marked as changed by hand, so that Post has something to send after the plain
  // assignment. A count of 1 then shows that the stored row was updated and no second one
  // inserted.
  row->DoChanged();
  EXPECT_TRUE(row->Post());
  EXPECT_EQ(Scalar("SELECT count(*)::text || ' ' || max(description)" + Where("lib.dat")), "1 новое описание");

  EXPECT_TRUE(publisher->DeleteItem(row, false));
  EXPECT_EQ(Scalar("SELECT count(*)" + Where("lib.dat")), "0");
}

TEST_F(AutoUpdateServer, PublishedFileReachesTheProgramFolder) {
  const QString installer = InstallerProgram();
  if (installer.isEmpty()) GTEST_SKIP() << "kvupdinst is not built";
  const QByteArray newProgram = MarkingScript("new");
  // The 17 extra bytes make the size 3145745, which is no multiple of a larger power of two, so
  // reading in chunks of such a size ends with a short one.
  const QByteArray newLib = RandomBytes(3 * 1024 * 1024 + 17);  // many chunks, incompressible
  Publish(QString(), QStringLiteral("prog"), newProgram);
  Publish(QStringLiteral("Data\\"), QStringLiteral("lib.dat"), newLib);
  WriteFile(FProgram + "prog", MarkingScript("old"), 0755);
  WriteFile(FProgram + "Data/lib.dat", "old lib", 0600);
  // Install looks for the installer in the program folder. It is copied there and not published,
  // so the table below still has only two rows.
  ASSERT_TRUE(QFile::copy(installer, FProgram + kvUpdateInstallerName));

  auto update = Updater();
  std::vector<std::pair<int, int>> progress;
  update->OnProgress = [&](int total, int done) { progress.emplace_back(total, done); };
  // This is the program the installer starts again; here it must be the script and not the running
  // test.
  update->ExecutablePath = FProgram + "prog";
  update->Load();
  ASSERT_EQ(update->GetCount(), 2);
  EXPECT_EQ(update->CheckState(), 2) << update->ErrorText().toStdString();
  EXPECT_TRUE(update->NeedsUpdate());

  ASSERT_TRUE(update->DownloadUpdates(true)) << update->ErrorText().toStdString();
  EXPECT_EQ(update->DownloadState(), 2);
  // The first call comes before any file is done, then one follows for each finished file.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}, {2, 2}}));
  EXPECT_EQ(KvFileMD5(update->UpdateFolder() + "Data/lib.dat"), Md5Of(newLib));
  EXPECT_EQ(ReadFile(update->UpdateFolder() + "prog"), newProgram);
  EXPECT_EQ(ReadFile(FProgram + "Data/lib.dat"), QByteArray("old lib"));  // nothing replaced yet

  ASSERT_TRUE(update->Install()) << update->ErrorText().toStdString();
  // Install only starts the installer and returns. The replacement goes on in another process, so
  // the test has to wait for the log and then for the mark.
  EXPECT_TRUE(update->MustTerminate());
  const QString log = FProgram + "UpdFiles/" + kvUpdateInstallerLogName;
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(log); }, 20000));
  EXPECT_TRUE(WaitFor([&] { return ReadFile(FProgram + "restarted") == "new\n"; }, 10000))
      << ReadFile(log).toStdString();
  // The restart comes after the last replacement, so once the mark is there the program folder can
  // be read without more waiting.
  EXPECT_EQ(ReadFile(FProgram + "prog"), newProgram);
  EXPECT_EQ(ModeOf(FProgram + "prog"), 0755);
  EXPECT_EQ(KvFileMD5(FProgram + "Data/lib.dat"), Md5Of(newLib));
  EXPECT_EQ(ModeOf(FProgram + "Data/lib.dat"), 0600);

  // the next start finds nothing to do
  auto again = Updater();
  again->Load();
  EXPECT_EQ(again->CheckState(), 2);
  EXPECT_FALSE(again->NeedsUpdate());
}

// "user.ini" differs from the published content but exists, so it is neither marked nor
// downloaded. Only the missing "new.ini" arrives.
TEST_F(AutoUpdateServer, LoadIfNotExistsOnlyFillsGaps) {
  Publish(QString(), QStringLiteral("user.ini"), "server defaults", true);
  Publish(QString(), QStringLiteral("new.ini"), "server defaults", true);
  WriteFile(FProgram + "user.ini", "the user's own settings");
  auto update = Updater();
  update->Load();
  ASSERT_EQ(update->CheckState(), 2);
  ASSERT_TRUE(update->DownloadUpdates(true));
  ASSERT_EQ(update->Downloaded().size(), 1u);
  EXPECT_EQ(update->Downloaded()[0]->FileName, QStringLiteral("new.ini"));
  EXPECT_FALSE(QFileInfo::exists(update->UpdateFolder() + "user.ini"));
}

// The installer isn't used to replace itself: Install puts the new one in place within this
// process and keeps the 0700 of the old. With nothing else to install, no program is started, no
// exit is asked for, and neither list nor copy stays in the update folder.
TEST_F(AutoUpdateServer, OnlyTheInstallerChanged) {
  const QByteArray newInstaller("#!/bin/sh\nexit 0\n");
  Publish(QString(), kvUpdateInstallerName, newInstaller);
  WriteFile(FProgram + kvUpdateInstallerName, "#!/bin/sh\nexit 1\n", 0700);
  auto update = Updater();
  update->Load();
  ASSERT_TRUE(update->DownloadUpdates(true));
  EXPECT_TRUE(update->Install()) << update->ErrorText().toStdString();
  EXPECT_FALSE(update->MustTerminate());
  EXPECT_EQ(ReadFile(FProgram + kvUpdateInstallerName), newInstaller);
  EXPECT_EQ(ModeOf(FProgram + kvUpdateInstallerName), 0700);
  EXPECT_FALSE(QFileInfo::exists(update->UpdateFolder() + kvUpdateListFileName));
  EXPECT_FALSE(QFileInfo::exists(update->UpdateFolder() + kvUpdateInstallerName));
}

// The calls have an order: Load, DownloadUpdates, Install. Installing too early raises, while a
// missing installer is reported by false and ErrorText.
TEST_F(AutoUpdateServer, InstallNeedsACompleteDownloadAndAnInstaller) {
  Publish(QString(), QStringLiteral("a.dat"), "a");
  auto update = Updater();
  update->Load();
  try {
    update->Install();
    ADD_FAILURE() << "installed before downloading";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), kvsUpdateInstallNotReady);
  }
  ASSERT_TRUE(update->DownloadUpdates(true));
  EXPECT_FALSE(update->Install());
  EXPECT_EQ(update->ErrorText(), kvsUpdateNoInstaller);
  EXPECT_FALSE(update->MustTerminate());
  // The finished download isn't thrown away when the installer is missing; the list still names
  // the file.
  EXPECT_EQ(ReadFile(update->UpdateFolder() + kvUpdateListFileName), QByteArray("a.dat\r\n"));
}

TEST_F(AutoUpdateServer, SecondDownloadWhileBusyRaises) {
  Publish(QString(), QStringLiteral("a.dat"), "a");
  auto update = Updater();
  update->Load();
  std::mutex lock;
  std::condition_variable changed;
  bool started = false, release = false;
  // The callback runs on the downloading thread, so blocking it at the first report holds the
  // download open for as long as the test needs. The two flags are read and written under the
  // lock.
  update->OnProgress = [&](int, int done) {
    if (done != 0) return;
    std::unique_lock<std::mutex> guard(lock);
    started = true;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
  };
  bool result = false;
  std::thread worker([&] { result = update->DownloadUpdates(true); });
  {
    std::unique_lock<std::mutex> guard(lock);
    // Waiting for the first report makes sure the worker is inside the download before Busy is
    // read. The predicate also covers a report that came before the wait and a spurious wake-up.
    changed.wait(guard, [&] { return started; });
  }
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that was not joined, and
  // that ends the whole process.
  EXPECT_TRUE(update->Busy());
  try {
    update->DownloadUpdates(true);
    ADD_FAILURE() << "a second download ran";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("В данный момент уже идёт загрузка обновлений."));
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  changed.notify_all();
  worker.join();
  // The worker wrote result without the lock; the join before this line makes it fit to read.
  EXPECT_TRUE(result) << update->ErrorText().toStdString();
  EXPECT_FALSE(update->Busy());
  EXPECT_EQ(ReadFile(update->UpdateFolder() + "a.dat"), QByteArray("a"));
}

TEST_F(AutoUpdateServer, GoodCopyIsNotFetchedAgain) {
  Publish(QStringLiteral("Data\\"), QStringLiteral("a.dat"), "good");
  // were the content fetched, this method would end the download
  Scalar("UPDATE sh_systems.tbl_kv_client_binary SET pack_method = 'LZMA' WHERE tp = " + std::to_string(FAppId));
  // The program folder has no such file, so the check marks it. The copy already waiting in the
  // update folder has the right digest and is accepted as it is.
  WriteFile(FProgram + "UpdFiles/Data/a.dat", "good");
  auto update = Updater();
  update->Load();
  EXPECT_TRUE(update->DownloadUpdates(true)) << update->ErrorText().toStdString();
  EXPECT_EQ(FContentQueries.load(), 0);
}

TEST_F(AutoUpdateServer, ContentThatDoesNotMatchItsDigestFails) {
  Publish(QString(), QStringLiteral("a.dat"), "content");
  WriteFile(FProgram + "UpdFiles/a.dat", "an earlier copy");
  // Changes the digest after publishing, so the content arrives undamaged and still can't match in
  // any pass.
  Scalar("UPDATE sh_systems.tbl_kv_client_binary SET md5 = '" + Md5Of("other").toStdString() + "' WHERE tp = " +
         std::to_string(FAppId));
  auto update = Updater();
  update->Load();
  EXPECT_FALSE(update->DownloadUpdates(true));
  EXPECT_EQ(update->DownloadState(), 1);
  EXPECT_EQ(FContentQueries.load(), 3);  // three passes
  ASSERT_EQ(update->Failed().size(), 1u);
  EXPECT_TRUE(update->Downloaded().empty());
  // a wrong copy never takes the place of what was there
  EXPECT_EQ(ReadFile(update->UpdateFolder() + "a.dat"), QByteArray("an earlier copy"));
  EXPECT_TRUE(QDir(update->UpdateFolder()).entryList(QDir::Files | QDir::Hidden).contains("a.dat"));
  // The old copy is the only file left: no temporary file remains, and no list was written that an
  // installer could act on.
  EXPECT_EQ(QDir(update->UpdateFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(AutoUpdateServer, StoredContentFormsAndMethods) {
  // rows written straight into the table: plain bytes, a damaged stream, an unknown method
  const std::string tp = std::to_string(FAppId);
  Scalar("INSERT INTO sh_systems.tbl_kv_client_binary (filename, md5, pack_method, data, tp) VALUES ('plain.dat', '" +
         Md5Of("plain bytes").toStdString() + "', '', 'plain bytes'::bytea, " + tp + ")");
  Scalar("INSERT INTO sh_systems.tbl_kv_client_binary (filename, md5, pack_method, data, tp) VALUES ('zlib.dat', '" +
         Md5Of("x").toStdString() + "', 'zlib', '\\x78da0000'::bytea, " + tp + ")");
  auto update = Updater();
  update->Load();
  // One damaged file makes the result false but doesn't stop the others: "plain.dat" is still
  // stored.
  EXPECT_FALSE(update->DownloadUpdates(true));
  EXPECT_EQ(ReadFile(update->UpdateFolder() + "plain.dat"), QByteArray("plain bytes"));
  ASSERT_EQ(update->Failed().size(), 1u);
  EXPECT_EQ(update->Failed()[0]->FileName, QStringLiteral("zlib.dat"));
  EXPECT_FALSE(QFileInfo::exists(update->UpdateFolder() + "zlib.dat"));

  // The table isn't loaded again after this change. The new method is noticed because it is
  // fetched together with the content.
  Scalar("UPDATE sh_systems.tbl_kv_client_binary SET pack_method = 'LZMA' WHERE filename = 'zlib.dat' AND tp = " + tp);
  EXPECT_FALSE(update->DownloadUpdates(false));
  EXPECT_EQ(update->DownloadState(), 1);
  EXPECT_EQ(update->ErrorText(), QStringLiteral("Неизвестный метод сжатия данных LZMA"));
  // An unknown method ends the download as a whole. Downloaded is empty although "plain.dat" is on
  // disk from the first call, so it describes the latest call only.
  EXPECT_TRUE(update->Downloaded().empty());
}

TEST_F(AutoUpdateServer, RowLeavingTheFolderIsRefused) {
  const std::string tp = std::to_string(FAppId);
  Scalar("INSERT INTO sh_systems.tbl_kv_client_binary (filename, md5, pack_method, data, path, tp) VALUES "
         "('evil.sh', '" + Md5Of("x").toStdString() + "', '', 'x'::bytea, '..\\..\\', " + tp + ")");
  Publish(QString(), QStringLiteral("good.dat"), "good");
  auto update = Updater();
  update->Load();
  EXPECT_EQ(update->CheckState(), 1);
  EXPECT_EQ(update->ErrorText(), Format(kvsUpdatePathOutside, {QStringLiteral("../../evil.sh")}));
  EXPECT_FALSE(update->NeedsUpdate());

  // The download goes on past the refused row and fetches the good file, but the result is still a
  // failure. The bad row is listed in Failed without its content having been asked for.
  EXPECT_FALSE(update->DownloadUpdates(false));
  EXPECT_EQ(update->DownloadState(), 1);
  EXPECT_EQ(update->ErrorText(), Format(kvsUpdatePathOutside, {QStringLiteral("../../evil.sh")}));
  ASSERT_EQ(update->Failed().size(), 1u);
  EXPECT_EQ(update->Failed()[0]->FileName, QStringLiteral("evil.sh"));
  EXPECT_EQ(FContentQueries.load(), 1);  // the good file only
  // Two steps up from program/UpdFiles is the temporary folder itself, so this is where a copy
  // would have landed had the row's path been followed.
  EXPECT_FALSE(QFileInfo::exists(FDir.path() + "/evil.sh"));
  EXPECT_FALSE(QFileInfo::exists(FProgram + "evil.sh"));
}

TEST_F(AutoUpdateServer, CancelStopsTheDownload) {
  Publish(QString(), QStringLiteral("a.dat"), "a");
  Publish(QString(), QStringLiteral("b.dat"), "b");
  auto update = Updater();
  update->Load();
  update->OnProgress = [&](int, int done) {
    // Cancels from within the report for the first finished file, so the second one is never asked
    // for. It doesn't matter which of the two came first.
    if (done == 1) update->Cancel();
  };
  EXPECT_FALSE(update->DownloadUpdates(true));
  // A cancelled download goes back to 0 and not to 1, so it can be told from a failed one.
  EXPECT_EQ(update->DownloadState(), 0);
  EXPECT_TRUE(update->Cancelled());
  EXPECT_EQ(FContentQueries.load(), 1);
}

}  // namespace kv_autoupdate_test
