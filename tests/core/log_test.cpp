#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/kv_log.h"
#include "core/kv_logrecord.h"
#include "platform/sysutils.h"

namespace log_test {

// Gives empty bytes for a missing file as well as for an empty one, so a test that must tell them
// apart compares with non-empty content.
QByteArray ReadAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content and creates the file if needed, but not its folder, which must
// already exist.
void WriteAll(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// A log whose record names are fixed, to make them collide.
class FixedNameLog : public TkvLog {
 public:
  using TkvLog::TkvLog;
  // Name without folder and extension; set it before the first Write, because MakeFileNameBase
  // reads it when a record is named.
  QString Base;

 protected:
  // LogFolder() already ends with a slash, so Base follows directly; the log itself appends ".kvl"
  // or, for a taken name, ".1.kvl" and so on.
  QString MakeFileNameBase() const override { return LogFolder() + Base; }
};

// Does no sending; it raises the counter while it exists, so a test can see when the log creates
// and destroys its sender. The counter is held by reference and must outlive the sender.
class FakeSender : public TkvLogSender {
 public:
  explicit FakeSender(std::atomic<int>& alive) : FAlive(alive) { ++FAlive; }
  ~FakeSender() override { --FAlive; }

 private:
  std::atomic<int>& FAlive;
};

// Hands out logs on request and counts them. The host keeps no pointer to a created log, so
// whoever gets it from KvLog() has to delete it.
class CountingHost : public TkvLogHost {
 public:
  explicit CountingHost(const QString& folder) : FFolder(folder) {}
  void LockHost() override { FLock.lock(); }
  void UnlockHost() override { FLock.unlock(); }
  // Counts before sleeping, so a second thread that slipped in during the pause would show up as
  // Created == 2.
  TkvLog* CreateLog() override {
    ++Created;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // widen the race window
    return new TkvLog(FFolder);
  }
  std::atomic<int> Created{0};

 private:
  // Recursive, so the thread holding the host lock may take it again without blocking itself.
  std::recursive_mutex FLock;
  QString FFolder;
};

// "u" user, "c" calc, "p" par, "sp" subpar, "Ж" message, "" sql text
const char* const kRecordHex =
    "9901fcfa 01000000"
    "03000000 01000000 7500"
    "03000000 01000000 6300"
    "03000000 01000000 7000"
    "03000000 02000000 73007000"
    "03000000 01000000 1604"
    "03000000 00000000";

}  // namespace log_test

// Each test gets its own temporary directory, removed with the fixture. FFolder is just a path at
// first: the TkvLog constructor creates the folder, and a test that needs it earlier calls mkpath.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running with an unusable path.
    ASSERT_TRUE(FDir.isValid());
    FFolder = FDir.filePath(QStringLiteral("Log"));
  }
  // Hidden and system entries are included so that a leftover temporary file or a pipe cannot go
  // unnoticed; directories are left out. Sorted by name.
  QStringList Files() const { return QDir(FFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); }
  QTemporaryDir FDir;
  QString FFolder;
};

TEST_F(LogTest, WritesOneRecordFileWithExactBytesAndName) {
  TkvLog log(FFolder);
  EXPECT_EQ(log.LogFolder(), FFolder + QLatin1Char('/'));
  EXPECT_TRUE(QDir(FFolder).exists()) << "made by the constructor";
  log.SetUserId(QStringLiteral("u"));
  // The arguments come as calc, par, SQL text, message, subpar, while the file stores user, calc,
  // par, subpar, message, SQL text; distinct values in the fields reveal a swap.
  log.Write(QStringLiteral("c"), QStringLiteral("p"), QString(), QStringLiteral("Ж"), QStringLiteral("sp"));
  const QStringList files = Files();
  // Fatal, because files[0] is used below.
  ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
  // The process id is followed directly by one to four more digits: with process id 321, "01-02-24
  // 10.11.123.3217.kvl" fits.
  const QRegularExpression name(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\d\\.%1\\d{1,4}\\.kvl$")
                                    .arg(QCoreApplication::applicationPid()));
  EXPECT_TRUE(name.match(files[0]).hasMatch()) << files[0].toStdString();
  // Compares the complete file, so a change of field order, count width or byte order fails here
  // even if the reader was changed to match. fromHex skips the spaces in the constant.
  EXPECT_EQ(log_test::ReadAll(FFolder + QLatin1Char('/') + files[0]), QByteArray::fromHex(log_test::kRecordHex));
}

// A record's temporary file left by a crash goes at the next start; one young enough to
// be another instance's write in progress stays, and so does anything not of the log.
TEST_F(LogTest, StartRemovesStaleRecordTemporariesOnly) {
  // The files have to be in place before the log is constructed, since the clean-up runs in its
  // constructor.
  ASSERT_TRUE(QDir().mkpath(FFolder));
  const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
  struct Case {
    const char* name;
    // True moves the modification time one hour back; false leaves it at the moment of writing.
    bool old;
    bool kept;
  } cases[] = {
      {"aB3dE9.tmp", true, false},
      {"Zz0000.tmp", true, false},
      {"fresh1.tmp", false, true},
      {"notes-of-user.tmp", true, true},
      {"01-02-24 10.11.123.4567.kvl", true, true},
  };
  // Age and name both count: "aB3dE9.tmp" is old and goes, "fresh1.tmp" has the same shape but is
  // new, and "notes-of-user.tmp" is old but its name does not fit.
  for (const Case& c : cases) {
    const QString name = FFolder + QLatin1Char('/') + QString::fromLatin1(c.name);
    log_test::WriteAll(name, "x");
    if (c.old) {
      // The time is set after the content, because a later write would make the file fresh again.
      // setFileTime needs an open file.
      QFile file(name);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
    }
  }
  TkvLog log(FFolder);
  for (const Case& c : cases)
    EXPECT_EQ(QFile::exists(FFolder + QLatin1Char('/') + QString::fromLatin1(c.name)), c.kept) << c.name;
}

TEST_F(LogTest, EmptyMessageWritesNothing) {
  TkvLog log(FFolder);
  // The empty message alone decides; filled calc, par and SQL text do not cause a record.
  log.Write(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("s"), QString());
  log.WriteFmt(QString(), {1});
  log.WriteFmt(QStringLiteral("%s"), {QString()});  // formats to nothing
  EXPECT_EQ(Files(), QStringList());
}

TEST_F(LogTest, FormattedMessages) {
  TkvLog log(FFolder);
  struct Case {
    const char* name;
    // Runs one logging call on the shared log; the lambdas capture it by reference.
    std::function<void()> write;
    const char* message;
  };
  const Case cases[] = {
      {"fmt",
       [&] {
         log.WriteFmt(QStringLiteral("%s-%d"), {QStringLiteral("a"), 5});
       },
       "a-5"},
      {"fmt4",
       [&] {
         log.WriteFmt4(QStringLiteral("%s/%s/%s/%s"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                       QStringLiteral("4"));
       },
       "1/2/3/4"},
      // Format would raise; the record is kept with the format as it stands
      {"bad format", [&] { log.WriteFmt(QStringLiteral("%d of %s"), {QStringLiteral("x")}); }, "%d of %s"},
  };
  for (const Case& c : cases) {
    // Empties the folder so that CollectFiles can find just this case's record. The log made the
    // folder in its constructor, which does not run again, so it is recreated here.
    QDir(FFolder).removeRecursively();
    QDir().mkpath(FFolder);
    c.write();
    const std::vector<TkvLogRecord> found = log.CollectFiles({});
    ASSERT_EQ(found.size(), 1u) << c.name;
    // A copy, because LoadFile fills the record and the found list is const.
    TkvLogRecord record = found[0];
    ASSERT_TRUE(record.LoadFile()) << c.name;
    EXPECT_EQ(record.Message, QString::fromUtf8(c.message)) << c.name;
    EXPECT_EQ(record.IdCalc, QString());
  }
}

// With "….1234.kvl" and "….1234.1.kvl" present, the new record must land in "….1234.2.kvl" and
// leave the two older files untouched.
TEST_F(LogTest, TakenNamesGetTheNextAttemptNumber) {
  log_test::FixedNameLog log(FFolder);
  log.Base = QStringLiteral("01-02-24 03.04.005.1234");
  const QString base = log.LogFolder() + log.Base;
  log_test::WriteAll(base + QStringLiteral(".kvl"), "first");
  log_test::WriteAll(base + QStringLiteral(".1.kvl"), "second");
  log.Write(QString(), QString(), QString(), QStringLiteral("m"));
  EXPECT_EQ(log_test::ReadAll(base + QStringLiteral(".kvl")), QByteArray("first"));
  EXPECT_EQ(log_test::ReadAll(base + QStringLiteral(".1.kvl")), QByteArray("second"));
  TkvLogRecord record;
  record.FullPath = base + QStringLiteral(".2.kvl");
  ASSERT_TRUE(record.LoadFile());
  EXPECT_EQ(record.Message, QStringLiteral("m"));
  // Two old files plus the new record; a fourth would be a temporary file left behind.
  EXPECT_EQ(Files().size(), 3);
}

TEST_F(LogTest, RecordIsDroppedWhenAllHundredNamesAreTaken) {
  log_test::FixedNameLog log(FFolder);
  log.Base = QStringLiteral("x");
  log_test::WriteAll(log.LogFolder() + QStringLiteral("x.kvl"), "0");
  // Together with "x.kvl" this takes MaxNameAttempts names: for a limit of 100 they are "x.kvl"
  // and "x.1.kvl" to "x.99.kvl".
  for (int i = 1; i < TkvLog::MaxNameAttempts; ++i)
    log_test::WriteAll(log.LogFolder() + QStringLiteral("x.%1.kvl").arg(i), "0");
  log.Write(QString(), QString(), QString(), QStringLiteral("m"));
  const QStringList files = Files();
  EXPECT_EQ(files.size(), TkvLog::MaxNameAttempts) << "no new record, no temporary file left";
  // The untouched "0" in each file shows that the last attempt did not overwrite a record.
  for (const QString& f : files) EXPECT_EQ(log_test::ReadAll(FFolder + QLatin1Char('/') + f), QByteArray("0"));
}

TEST_F(LogTest, MissingFolderDropsTheRecordQuietly) {
  TkvLog log(FFolder);
  ASSERT_TRUE(QDir(FFolder).removeRecursively());
  // A plain file under the folder's name also defeats any attempt to make the folder again.
  log_test::WriteAll(FFolder, "a file where the folder was");
  log.Write(QString(), QString(), QString(), QStringLiteral("m"));  // must not raise
  EXPECT_EQ(log_test::ReadAll(FFolder), QByteArray("a file where the folder was"));
}

// A reader that opens each record the moment its name appears (as the sender may)
// only ever finds whole records.
TEST_F(LogTest, ConcurrentWritersNeverShowHalfARecord) {
  TkvLog log(FFolder);
  // About 4 MB per record at two bytes a character, so writing takes long enough for a reader to
  // catch a file that is published too early.
  const QString longText(2000000, QLatin1Char('x'));
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify, 0);
  // The watch has to exist before the first writer starts, or early records would be missed. The
  // two events cover a name that is newly created or linked and one that arrives by renaming.
  ASSERT_GE(::inotify_add_watch(inotify, QFile::encodeName(FFolder).constData(), IN_CREATE | IN_MOVED_TO), 0);
  std::atomic<bool> done{false};
  std::atomic<int> partial{0};
  std::atomic<int> seen{0};
  std::thread reader([&] {
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
      // Read before polling: if the writers were already done and the poll still finds nothing,
      // the queue is drained. Checking after the poll could lose events that arrived in between.
      const bool last = done.load();
      pollfd pfd{inotify, POLLIN, 0};
      if (::poll(&pfd, 1, 10) > 0) {
        const ssize_t n = ::read(inotify, buffer, sizeof buffer);
        // One read may return several events of varying length, so the loop walks the buffer by
        // offset.
        for (ssize_t off = 0; n > 0 && off < n;) {
          const auto* ev = reinterpret_cast<const struct inotify_event*>(buffer + off);
          const QString name = QFile::decodeName(ev->len ? ev->name : "");
          // Events for temporary files are skipped; a record counts from the moment its final name
          // appears.
          if (name.endsWith(TkvLog::FileExtension)) {
            TkvLogRecord r;
            r.FullPath = FFolder + QLatin1Char('/') + name;
            if (!r.LoadFile()) ++partial;
            ++seen;
          }
          // ev->len includes the padding after the name, so header size plus len leads exactly to
          // the next event.
          off += ssize_t(sizeof(struct inotify_event) + ev->len);
        }
      } else if (last) {
        break;
      }
    }
  });
  std::vector<std::thread> writers;
  constexpr int kThreads = 3, kPerThread = 5;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        log.Write(QString::number(t), QString::number(i), longText, QStringLiteral("m%1-%2").arg(t).arg(i));
    });
  for (auto& w : writers) w.join();
  // Set after the writers are joined, so their events are already queued when the reader sees the
  // flag.
  done = true;
  reader.join();
  ::close(inotify);
  // 3 threads times 5 records gives 15 appearances, one for each record.
  EXPECT_EQ(seen.load(), kThreads * kPerThread);
  EXPECT_EQ(partial.load(), 0) << "of " << seen.load() << " reads";

  const QStringList files = Files();
  ASSERT_EQ(files.size(), kThreads * kPerThread) << "no temporary file left";
  std::set<QString> messages;
  // The limit of 1000 is far above the 15 records, so nothing is cut off.
  for (TkvLogRecord& r : log.CollectFiles({}, 1000)) {
    ASSERT_TRUE(r.LoadFile());
    EXPECT_EQ(r.SqlText, longText);
    messages.insert(r.Message);
  }
  // A set drops duplicates, so 15 entries prove that no record was lost or written twice.
  EXPECT_EQ(messages.size(), size_t(kThreads * kPerThread));
}

TEST_F(LogTest, ReaderRejectsEveryDamagedRecord) {
  const QByteArray whole = QByteArray::fromHex(log_test::kRecordHex);
  // Cuts the 68-byte record at each length from 0 to 67, inside the header, the counts and the
  // texts alike.
  for (qsizetype n = 0; n < whole.size(); ++n) {
    QByteArray bytes = whole.left(n);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TkvLogRecord record;
    EXPECT_THROW(record.ReadFrom(&buffer), Exception) << "prefix of " << n << " bytes";
    // A prefix of 60 to 67 bytes already holds the complete message, yet the field stays empty: a
    // failed read must not leave a half-filled record.
    EXPECT_EQ(record.Message, QString());
  }
  struct Case {
    const char* name;
    const char* hex;
  };
  // Each case breaks one thing. The version 2 record is otherwise complete with six empty texts,
  // so the version alone must cause the refusal; the last case announces far more text than the
  // two bytes that follow.
  const Case cases[] = {
      {"foreign tag", "9901fcfb 01000000"},
      {"version 2",
       "9901fcfa 02000000 03000000 00000000 03000000 00000000 03000000 00000000 03000000 00000000"
       "03000000 00000000 03000000 00000000"},
      {"text mark 4", "9901fcfa 01000000 04000000 00000000"},
      {"negative count", "9901fcfa 01000000 03000000 ffffffff"},
      {"count beyond the end", "9901fcfa 01000000 03000000 ffffff7f 4100"},
  };
  for (const Case& c : cases) {
    QByteArray bytes = QByteArray::fromHex(c.hex);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TkvLogRecord record;
    EXPECT_THROW(record.ReadFrom(&buffer), Exception) << c.name;
  }
  // bytes after the six texts are not looked at
  QByteArray longer = whole + QByteArray("tail");
  QBuffer buffer(&longer);
  buffer.open(QIODevice::ReadOnly);
  TkvLogRecord record;
  record.ReadFrom(&buffer);
  EXPECT_EQ(record.Subpar, QStringLiteral("sp"));
}

TEST_F(LogTest, LoadFileTakesOnlyPlainFilesAndDeleteReportsTheOutcome) {
  QDir().mkpath(FFolder);
  const QString plain = FFolder + QStringLiteral("/a.kvl");
  log_test::WriteAll(plain, QByteArray::fromHex(log_test::kRecordHex));
  const QString link = FFolder + QStringLiteral("/link.kvl");
  // The link points to a loadable record, so a refusal can come from the link itself and not from
  // its content.
  ASSERT_EQ(::symlink(QFile::encodeName(plain).constData(), QFile::encodeName(link).constData()), 0);
  const QString fifo = FFolder + QStringLiteral("/pipe.kvl");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QDir().mkpath(FFolder + QStringLiteral("/dir.kvl"));

  struct Case {
    QString path;
    bool loads;
  };
  const Case cases[] = {{plain, true},
                        {link, false},
                        {fifo, false},  // would block a plain open
                        {FFolder + QStringLiteral("/dir.kvl"), false},
                        {FFolder + QStringLiteral("/missing.kvl"), false}};
  // A fresh record per path, so no state carries over from the previous load.
  for (const Case& c : cases) {
    TkvLogRecord record;
    record.FullPath = c.path;
    EXPECT_EQ(record.LoadFile(), c.loads) << c.path.toStdString();
  }

  TkvLogRecord record;
  record.FullPath = link;
  EXPECT_TRUE(record.DeleteFile());
  EXPECT_TRUE(record.Deleted);
  EXPECT_TRUE(QFile::exists(plain)) << "the link goes, not its target";
  // With the link gone the second call fails, and Deleted falls back to false: it tells the
  // outcome of the last call, not that a deletion once succeeded.
  EXPECT_FALSE(record.DeleteFile());
  EXPECT_FALSE(record.Deleted);
}

TEST_F(LogTest, CollectFilesSkipsLimitsAndStops) {
  TkvLog log(FFolder);
  // "x" is no valid record, yet these files are collected: the listing goes by name and kind and
  // leaves the content to LoadFile.
  for (int i = 0; i < 5; ++i) log_test::WriteAll(FFolder + QStringLiteral("/r%1.kvl").arg(i), "x");
  log_test::WriteAll(FFolder + QStringLiteral("/other.txt"), "x");
  log_test::WriteAll(FFolder + QStringLiteral("/123456.tmp"), "x");
  QDir().mkpath(FFolder + QStringLiteral("/sub.kvl"));

  // Besides gathering the names, checks that each FullPath is absolute and ends in its FileName. A
  // set is used because the order is not part of the check.
  auto names = [](const std::vector<TkvLogRecord>& records) {
    std::set<QString> out;
    for (const TkvLogRecord& r : records) {
      EXPECT_EQ(r.FullPath, QDir(r.FullPath).absolutePath());
      EXPECT_TRUE(r.FullPath.endsWith(QLatin1Char('/') + r.FileName));
      out.insert(r.FileName);
    }
    return out;
  };
  EXPECT_EQ(names(log.CollectFiles({})),
            (std::set<QString>{QStringLiteral("r0.kvl"), QStringLiteral("r1.kvl"), QStringLiteral("r2.kvl"),
                               QStringLiteral("r3.kvl"), QStringLiteral("r4.kvl")}));
  EXPECT_EQ(names(log.CollectFiles({QStringLiteral("r1.kvl"), QStringLiteral("r3.kvl")})),
            (std::set<QString>{QStringLiteral("r0.kvl"), QStringLiteral("r2.kvl"), QStringLiteral("r4.kvl")}));
  EXPECT_EQ(log.CollectFiles({}, 2).size(), 2u);
  int calls = 0;
  // The callback answers false three times and true on the fourth call; the three records gathered
  // by then are still returned.
  EXPECT_EQ(log.CollectFiles({}, 100, [&] { return ++calls > 3; }).size(), 3u);
}

TEST_F(LogTest, SenderSwitchesWithTheConnection) {
  // Declared outside the block, since the log's destructor still destroys a sender that counts
  // down here.
  std::atomic<int> alive{0};
  {
    TkvLog log(FFolder);
    try {
      log.SetActive(true);
      FAIL() << "no connection";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Для системы логирования не установлен объект подключения."));
    }
    EXPECT_FALSE(log.Active());

    int dummy1 = 0, dummy2 = 0;  // never used as connections, only compared
    auto* first = reinterpret_cast<TkvConnection*>(&dummy1);
    auto* second = reinterpret_cast<TkvConnection*>(&dummy2);
    log.SetConnection(first);
    // With a connection but an empty factory, activation still raises and the log stays inactive.
    SetKvLogSenderFactory({});
    EXPECT_THROW(log.SetActive(true), Exception);
    EXPECT_FALSE(log.Active());

    SetKvLogSenderFactory([&](TkvLog&) { return std::make_unique<log_test::FakeSender>(alive); });
    log.SetActive(true);
    EXPECT_TRUE(log.Active());
    EXPECT_EQ(alive.load(), 1);
    log.SetConnection(first);  // the same: nothing happens
    EXPECT_EQ(alive.load(), 1);
    // A different connection stops the running sender and leaves the log inactive; it does not
    // restart by itself, so SetActive(true) is needed again.
    log.SetConnection(second);
    EXPECT_EQ(alive.load(), 0);
    EXPECT_FALSE(log.Active());
    EXPECT_EQ(log.Connection(), second);
    log.SetActive(true);
    EXPECT_EQ(alive.load(), 1);
  }
  EXPECT_EQ(alive.load(), 0) << "the destructor stops the sender";
  // The factory holds a reference to the local counter and must be dropped before that goes out of
  // scope.
  SetKvLogSenderFactory({});
}

TEST_F(LogTest, KvLogIsCreatedOnceUnderTheHostLock) {
  log_test::CountingHost host(FFolder);
  SetKvLogHost(&host);
  std::vector<std::thread> threads;
  // Sized up front, so each thread writes its own element and the vector never reallocates under
  // them.
  std::vector<TkvLog*> seen(8, nullptr);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[size_t(i)] = KvLog(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(host.Created.load(), 1);
  for (TkvLog* log : seen) EXPECT_EQ(log, seen[0]);
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->LogFolder(), FFolder + QLatin1Char('/'));

  // Deleting the log must also clear what KvLog() remembers; otherwise the next call would return
  // a dangling pointer instead of creating a second log.
  delete seen[0];  // as its owner does at the end
  TkvLog* again = KvLog();
  EXPECT_EQ(host.Created.load(), 2);
  delete again;
  // The host lives on this stack frame, so it is unregistered before returning.
  SetKvLogHost(nullptr);
}
