/*
 * Exercises a file cache that maps text keys to data files through one binary index, from the
 * exact index bytes up to processes writing at once and a writer killed in mid-commit. Tests drive
 * T_kv_Cache and then read the index and folder directly, so the layout constants here must match
 * the format on disk. For concurrent use, Hammer writes values that describe themselves, and
 * ExpectConsistent judges the folder once the writers have ended. The process tests start this
 * same executable again for a single child test and pass it its folder through the environment;
 * without that, the child tests skip themselves.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/kv_cache.h"
#include "core/kv_cacheentrystream.h"
#include "core/kv_cacheindexfile.h"
#include "platform/sysutils.h"

namespace cache_test {

// Little-endian header of an index without entries: signature at 0, header size 19 (hex 13) at 4,
// version 4 at 8, entry size 75 (hex 4b) at 12, entry count at 14 and one more byte at 18. The
// damage cases further down change fields at these offsets.
const QByteArray kFreshIndex = QByteArray::fromHex("4943564b" "13000000" "04000000" "4b00" "00000000" "00");
constexpr int kHeader = 19;
// A flag byte (0 in use, 1 removed), 16 bytes of key digest, 10 file letters, 30 for the time
// stamp, 10 for the data type and an 8-byte time: 1 + 16 + 10 + 30 + 10 + 8 = 75.
constexpr int kEntry = 75;

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so a test that
// must tell them apart asks QFileInfo::exists.
QByteArray ReadAll(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

// Returns void because the ASSERT macros need that. A failure here ends only this helper; the
// calling test goes on with the failure recorded.
void WriteAllBytes(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Md5(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5); }

// Sorted by name, so two listings of an unchanged folder compare equal. Hidden keeps dot files
// from slipping past the checks for an empty folder.
QStringList FilesIn(const QString& folder, const QString& pattern) {
  return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

// The count lies at byte 14, after 4 + 4 + 4 + 2 bytes, so index must hold at least 18 bytes.
uint32_t CountOf(const QByteArray& index) { return qFromLittleEndian<quint32>(index.constData() + 14); }
// Slot 1 starts at 19 + 75 = 94. Past the end, mid gives fewer bytes or none, so a missing slot
// shows up as a failed comparison.
QByteArray EntryOf(const QByteArray& index, int slot) { return index.mid(kHeader + kEntry * slot, kEntry); }

// WriteBuffer refuses a size of 0, so an empty value makes this return false.
bool Store(T_kv_Cache& cache, const QString& key, const QByteArray& value, const QString& timeStamp = QString()) {
  return cache.WriteBuffer(key, timeStamp, value.size(), value.constData());
}

// An empty result means that no entry could be opened: the cache stores no empty values and does
// not open an entry whose file is empty.
QByteArray Load(T_kv_Cache& cache, const QString& key) {
  std::unique_ptr<QIODevice> stream;
  if (!cache.OpenCachedFile(key, stream)) return QByteArray();
  return stream->readAll();
}

// FDir is declared before FCache, so the cache is destroyed first and the folder under it is
// deleted only afterwards. The work folder is a subfolder, which leaves FDir.path() itself as a
// place outside the cache.
class CacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FPath = FDir.path() + QStringLiteral("/Data/");
    FCache.SetWorkPath(FPath);
    ASSERT_TRUE(FCache.Enabled());
  }
  QByteArray Index() const { return ReadAll(FCache.IndexFileName()); }

  QTemporaryDir FDir;
  QString FPath;
  T_kv_Cache FCache;
};

TEST_F(CacheTest, SetWorkPathMakesFoldersAndFreshIndex) {
  // The path lacks a trailing slash and its parents do not exist yet: the cache has to add the
  // slash and create the whole chain.
  const QString nested = FDir.path() + QStringLiteral("/a/b/Data");
  T_kv_Cache cache;
  cache.SetWorkPath(nested);
  ASSERT_TRUE(cache.Enabled());
  EXPECT_EQ(cache.WorkPath(), nested + u'/');
  EXPECT_EQ(cache.IndexFileName(), nested + QStringLiteral("/Index.cif"));
  EXPECT_EQ(cache.FilesFolder(), nested + QStringLiteral("/Files/"));
  EXPECT_TRUE(QFileInfo(cache.FilesFolder()).isDir());
  EXPECT_EQ(ReadAll(cache.IndexFileName()), kFreshIndex);
  EXPECT_TRUE(QFileInfo::exists(cache.IndexFile()->LockFileName()));
}

TEST_F(CacheTest, PutWritesEntryBytesAndReadsThemBack) {
  // The entry's time is taken somewhere between this reading and the one after the call, which
  // bounds it without a fixed clock.
  const double before = TCacheIndexFile::NowAsDateTime();
  const QString name = FCache.GetCachedFileName(QStringLiteral("Form.Main"), QStringLiteral("png"),
                                                QStringLiteral("Изм 2024-01-02"));
  const double after = TCacheIndexFile::NowAsDateTime();
  // Asking for a name also creates the file. It is called by ten capital letters and stays empty
  // until the caller writes to it.
  const QRegularExpression pattern(QRegularExpression::escape(FCache.FilesFolder()) + QStringLiteral("([A-Z]{10})\\.kvd"));
  const auto match = pattern.match(name);
  ASSERT_TRUE(match.hasMatch()) << name.toStdString();
  EXPECT_TRUE(QFileInfo::exists(name));
  EXPECT_EQ(QFileInfo(name).size(), 0);

  const QByteArray index = Index();
  ASSERT_EQ(index.size(), kHeader + kEntry);
  EXPECT_EQ(index.left(kHeader), QByteArray::fromHex("4943564b13000000040000004b000100000000"));
  const QByteArray entry = EntryOf(index, 0);
  EXPECT_EQ(entry.mid(0, 1), QByteArray(1, '\0'));
  // The index holds no key text, just the MD5 of its UTF-8 bytes, so a key can be found only by
  // computing its digest again.
  EXPECT_EQ(entry.mid(1, 16), Md5("Form.Main"));
  EXPECT_EQ(entry.mid(17, 10), match.captured(1).toLatin1());
  // The texts are CP1251 and zero-padded.
  EXPECT_EQ(entry.mid(27, 30), QByteArray::fromHex("c8e7ec20323032342d30312d3032") + QByteArray(16, '\0'));
  EXPECT_EQ(entry.mid(57, 10), QByteArray("png") + QByteArray(7, '\0'));
  double written = 0;
  // The double starts at 1 + 16 + 10 + 30 + 10 = 67, which is not aligned for it, hence a copy
  // instead of a cast.
  std::memcpy(&written, entry.constData() + 67, 8);
  EXPECT_GE(written, before);
  EXPECT_LE(written, after);

  QString fileName, timeStamp, dataType;
  ASSERT_TRUE(FCache.GetEntryInfo(QStringLiteral("Form.Main"), fileName, timeStamp, dataType));
  EXPECT_EQ(fileName, name);
  EXPECT_EQ(timeStamp, QStringLiteral("Изм 2024-01-02"));
  EXPECT_EQ(dataType, QStringLiteral("png"));
  // Asking again keeps the file and the slot.
  EXPECT_EQ(FCache.GetCachedFileName(QStringLiteral("Form.Main"), QStringLiteral("T2")), name);
  EXPECT_EQ(CountOf(Index()), 1u);
}

// The limits count characters of a one-byte code page: 29 letters and one zero byte fill the
// 30-byte field, although the same Ж letters take 58 bytes in UTF-8. When both texts are too long,
// the stamp's message comes out, so the stamp is checked first.
TEST_F(CacheTest, TextLengthLimits) {
  struct Case {
    int timeStamp, dataType;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {29, 9, nullptr},
      {30, 0, "Слишком большая строка времени (макс. 29)."},
      {0, 10, "Слишком большая строка типа данных (макс. 9)."},
      {30, 10, "Слишком большая строка времени (макс. 29)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.timeStamp << "/" << c.dataType);
    const QString timeStamp(c.timeStamp, u'Ж'), dataType(c.dataType, u't');
    if (!c.message) {
      EXPECT_FALSE(FCache.GetCachedFileName(QStringLiteral("k"), dataType, timeStamp).isEmpty());
      QString name, stamp, type;
      ASSERT_TRUE(FCache.GetEntryInfo(QStringLiteral("k"), name, stamp, type));
      EXPECT_EQ(stamp, timeStamp);
      EXPECT_EQ(type, dataType);
      continue;
    }
    // The message is part of what is tested, so the exception is caught by hand; EXPECT_THROW
    // would check only its type.
    try {
      FCache.GetCachedFileName(QStringLiteral("k"), dataType, timeStamp);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
  }
  EXPECT_THROW(FCache.SetEntryType(QStringLiteral("k"), QString(10, u'x')), Exception);
  // WriteBuffer lets the exception through, unlike CreateEntryStream further down, which turns the
  // same 30-letter stamp into false.
  EXPECT_THROW(Store(FCache, QStringLiteral("k"), "v", QString(30, u'x')), Exception);
  // An empty key fails before the texts are looked at.
  EXPECT_EQ(FCache.GetCachedFileName(QString(), QString(10, u'x'), QString()), QString());
  // CreateEntryStream reports every error as failure.
  std::unique_ptr<QIODevice> stream;
  EXPECT_FALSE(FCache.CreateEntryStream(QStringLiteral("k"), QString(30, u'x'), stream));
  EXPECT_EQ(stream, nullptr);
}

TEST_F(CacheTest, KeysDifferingOnlyInCyrillicLettersGetOwnEntries) {
  // A conversion that lost Cyrillic letters would make these two keys equal, and the second store
  // would overwrite the first. Taking the digest of the UTF-8 bytes keeps them apart.
  const QString a = QStringLiteral("Окно Настройки А"), b = QStringLiteral("Окно Настройки Б");
  ASSERT_TRUE(Store(FCache, a, "first"));
  ASSERT_TRUE(Store(FCache, b, "second"));
  EXPECT_EQ(Load(FCache, a), QByteArray("first"));
  EXPECT_EQ(Load(FCache, b), QByteArray("second"));
  const QByteArray index = Index();
  ASSERT_EQ(CountOf(index), 2u);
  EXPECT_EQ(EntryOf(index, 0).mid(1, 16), Md5(a.toUtf8()));
  EXPECT_EQ(EntryOf(index, 1).mid(1, 16), Md5(b.toUtf8()));
}

TEST_F(CacheTest, RemovedSlotsAreReusedLastFirstAndCountStays) {
  QStringList names;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(Store(FCache, QStringLiteral("k%1").arg(i), QByteArray::number(i)));
    QString name, stamp, type;
    ASSERT_TRUE(FCache.GetEntryInfo(QStringLiteral("k%1").arg(i), name, stamp, type));
    names << name;
  }
  // Removal marks the slot and deletes the file but does not shorten the index: four entries stay,
  // 19 + 4 * 75 = 319 bytes. Removing an unknown key changes nothing.
  FCache.RemoveEntry(QStringLiteral("k1"));
  FCache.RemoveEntry(QStringLiteral("k2"));
  FCache.RemoveEntry(QStringLiteral("absent"));
  QByteArray index = Index();
  ASSERT_EQ(CountOf(index), 4u);
  ASSERT_EQ(index.size(), kHeader + 4 * kEntry);
  EXPECT_EQ(index.at(kHeader + 1 * kEntry), 1);
  EXPECT_EQ(index.at(kHeader + 2 * kEntry), 1);
  EXPECT_FALSE(QFileInfo::exists(names[1]));
  EXPECT_FALSE(QFileInfo::exists(names[2]));
  EXPECT_TRUE(Load(FCache, QStringLiteral("k1")).isEmpty());

  // The last free slot of the scan is taken first, then the earlier one, then the end.
  const QString added[] = {QStringLiteral("n2"), QStringLiteral("n1"), QStringLiteral("n4")};
  // With slots 1 and 2 free, n2 goes to 2 and n1 to 1. Then none is free, so n4 is appended as
  // slot 4 and the count rises to 5.
  const int slots[] = {2, 1, 4};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Store(FCache, added[i], "x"));
    index = Index();
    EXPECT_EQ(EntryOf(index, slots[i]).mid(1, 16), Md5(added[i].toUtf8())) << i;
    EXPECT_EQ(index.at(kHeader + slots[i] * kEntry), 0);
  }
  EXPECT_EQ(CountOf(index), 5u);
  EXPECT_EQ(Load(FCache, QStringLiteral("k3")), QByteArray("3"));
}

// Builds an index with two entries, then applies each damage and opens it again.
TEST(CacheIndexDamageTest, DamagedIndexIsReplacedAndSoundOnesKept) {
  // The size cases fit one rule: the number of whole entries behind the header must equal the
  // count. Two entries make 169 bytes. One byte less leaves (168 - 19) div 75 = 1 and 75 bytes
  // more give 3, so both are rejected, while 74 stray bytes still give 2 and are tolerated.
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> damage;
    bool rebuilt;
  } cases[] = {
      {"signature", [](QByteArray& b) { b[0] = 'X'; }, true},
      {"header size", [](QByteArray& b) { b[4] = 20; }, true},
      {"version", [](QByteArray& b) { b[8] = 3; }, true},
      {"entry size", [](QByteArray& b) { b[12] = 74; }, true},
      {"one byte short", [](QByteArray& b) { b.chop(1); }, true},
      {"one entry too many", [](QByteArray& b) { b.append(QByteArray(75, '\0')); }, true},
      {"count beyond the file", [](QByteArray& b) { qToLittleEndian<quint32>(0x7fffffffu, b.data() + 14); }, true},
      {"short header", [](QByteArray& b) { b.truncate(10); }, true},
      {"trailing partial entry", [](QByteArray& b) { b.append(QByteArray(74, 'z')); }, false},
      {"empty file", [](QByteArray& b) { b.clear(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    QString indexName;
    {
      // This cache must be gone before its index is edited, so that the cache opened later learns
      // of the damage from the file alone.
      T_kv_Cache cache;
      cache.SetWorkPath(dir.path());
      ASSERT_TRUE(Store(cache, QStringLiteral("a"), "AAA"));
      ASSERT_TRUE(Store(cache, QStringLiteral("b"), "BBB"));
      indexName = cache.IndexFileName();
    }
    QByteArray bytes = ReadAll(indexName);
    c.damage(bytes);
    WriteAllBytes(indexName, bytes);

    T_kv_Cache cache;
    cache.SetWorkPath(dir.path());
    ASSERT_TRUE(cache.Enabled());
    // A rebuilt index names no files. The cleanup that deletes unnamed .kvd files when a folder is
    // opened must therefore not apply here, or both stored files would vanish along with the
    // index.
    if (c.rebuilt) {
      EXPECT_EQ(ReadAll(indexName), kFreshIndex);
      EXPECT_TRUE(Load(cache, QStringLiteral("a")).isEmpty());
      // The old entry files stay where they were.
      EXPECT_EQ(FilesIn(cache.FilesFolder(), QStringLiteral("*.kvd")).size(), 2);
    } else {
      EXPECT_EQ(Load(cache, QStringLiteral("b")), QByteArray("BBB"));
    }
    ASSERT_TRUE(Store(cache, QStringLiteral("c"), "CCC"));
    EXPECT_EQ(Load(cache, QStringLiteral("c")), QByteArray("CCC"));
    const QByteArray after = ReadAll(indexName);
    // This holds for the tolerated index too: storing c drops the 74 stray bytes and leaves 19 + 3
    // * 75 = 244.
    EXPECT_EQ(after.size(), kHeader + kEntry * int(CountOf(after)));
  }
}

TEST_F(CacheTest, IndexDamagedBetweenOperationsIsRebuiltByTheNextOne) {
  ASSERT_TRUE(Store(FCache, QStringLiteral("a"), "AAA"));
  QByteArray bytes = Index();
  // The cache is already open on this folder, so noticing the damage depends on reading the index
  // file again in the next operation. Even a mere lookup then rebuilds it.
  bytes.chop(1);
  WriteAllBytes(FCache.IndexFileName(), bytes);
  QString name, stamp, type;
  EXPECT_FALSE(FCache.GetEntryInfo(QStringLiteral("a"), name, stamp, type));
  EXPECT_EQ(Index(), kFreshIndex);
  EXPECT_EQ(FilesIn(FCache.FilesFolder(), QStringLiteral("*.kvd")).size(), 1);
  ASSERT_TRUE(Store(FCache, QStringLiteral("a"), "new"));
  EXPECT_EQ(Load(FCache, QStringLiteral("a")), QByteArray("new"));
}

TEST_F(CacheTest, ReadBufferNeedsTheWholeRequest) {
  ASSERT_TRUE(Store(FCache, QStringLiteral("long"), QByteArray("abcdefghijklmnopqrstuvwxyz0123")));
  ASSERT_TRUE(Store(FCache, QStringLiteral("short"), QByteArray("0123456789")));
  char buffer[40] = {};
  EXPECT_TRUE(FCache.ReadBuffer(QStringLiteral("long"), buffer, 20));
  EXPECT_EQ(QByteArray(buffer, 20), QByteArray("abcdefghijklmnopqrst"));
  // All 30 stored bytes may be asked for, but 31 fail as a whole: a request longer than the data
  // gives false instead of a partial success. Nothing is promised about what the buffer holds
  // after a failure.
  EXPECT_TRUE(FCache.ReadBuffer(QStringLiteral("long"), buffer, 30));
  EXPECT_FALSE(FCache.ReadBuffer(QStringLiteral("long"), buffer, 31));
  EXPECT_FALSE(FCache.ReadBuffer(QStringLiteral("short"), buffer, 20));
  EXPECT_FALSE(FCache.ReadBuffer(QStringLiteral("absent"), buffer, 1));
  EXPECT_FALSE(FCache.ReadBuffer(QStringLiteral("long"), nullptr, 1));
}

TEST_F(CacheTest, EmptyAndMissingEntryFiles) {
  // A registered key whose file is still empty is known but cannot be opened.
  const QString empty = FCache.GetCachedFileName(QStringLiteral("empty"), QStringLiteral("T1"));
  ASSERT_FALSE(empty.isEmpty());
  QString name, stamp, type;
  EXPECT_TRUE(FCache.GetEntryInfo(QStringLiteral("empty"), name, stamp, type));
  std::unique_ptr<QIODevice> stream;
  EXPECT_FALSE(FCache.OpenEntry(QStringLiteral("empty"), stream, stamp));
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(stamp, QString());

  ASSERT_TRUE(Store(FCache, QStringLiteral("gone"), "data", QStringLiteral("T2")));
  ASSERT_TRUE(FCache.OpenEntry(QStringLiteral("gone"), stream, stamp));
  EXPECT_EQ(stamp, QStringLiteral("T2"));
  EXPECT_EQ(stream->readAll(), QByteArray("data"));
  stream.reset();
  ASSERT_TRUE(FCache.GetEntryInfo(QStringLiteral("gone"), name, stamp, type));
  const QString oldName = name;
  // Deleted behind the cache's back: the index still names the file, so a lookup has to check the
  // disk. On failure it clears the outputs, so name and stamp do not keep the values of the
  // previous call.
  ASSERT_TRUE(QFile::remove(oldName));
  EXPECT_FALSE(FCache.GetEntryInfo(QStringLiteral("gone"), name, stamp, type));
  EXPECT_EQ(name, QString());
  EXPECT_EQ(stamp, QString());
  EXPECT_FALSE(FCache.OpenEntry(QStringLiteral("gone"), stream, stamp));
  // Asking for the file again gives a new one in the same slot.
  const QString newName = FCache.GetCachedFileName(QStringLiteral("gone"), QStringLiteral("T3"));
  ASSERT_FALSE(newName.isEmpty());
  EXPECT_NE(newName, oldName);
  EXPECT_TRUE(QFileInfo::exists(newName));
  // One slot each for the keys empty and gone; a third would mean that the stale entry was left
  // and a new one appended.
  EXPECT_EQ(CountOf(Index()), 2u);
}

TEST_F(CacheTest, DamagedLettersNeverNameAFileOutsideTheFolder) {
  ASSERT_TRUE(Store(FCache, QStringLiteral("k"), "data"));
  QByteArray index = Index();
  const QString oldName = FCache.FilesFolder() + QString::fromLatin1(EntryOf(index, 0).mid(17, 10)) + ".kvd";
  // Exactly ten characters, so the index keeps its size and still opens. Joined to Data/Files/
  // they would lead to EVIL.kvd beside Data, which is the file written next.
  index.replace(kHeader + 17, 10, "../../EVIL");
  WriteAllBytes(FCache.IndexFileName(), index);
  const QString outside = FDir.path() + QStringLiteral("/EVIL.kvd");
  WriteAllBytes(outside, "precious");

  QString name, stamp, type;
  EXPECT_FALSE(FCache.GetEntryInfo(QStringLiteral("k"), name, stamp, type));
  EXPECT_TRUE(Load(FCache, QStringLiteral("k")).isEmpty());
  // The slot is freed although its letters do not form a name the cache makes; just the deletion
  // of a file is left out.
  FCache.RemoveEntry(QStringLiteral("k"));
  EXPECT_EQ(ReadAll(outside), QByteArray("precious"));
  EXPECT_EQ(Index().at(kHeader), 1);

  // A damaged entry still in use gets a proper new file in its slot.
  index = Index();
  // Puts the damaged entry back in use, since the removal above freed it. The store must then
  // choose new letters but keep slot 0, hence the count of 1.
  index[kHeader] = 0;
  WriteAllBytes(FCache.IndexFileName(), index);
  ASSERT_TRUE(Store(FCache, QStringLiteral("k"), "fresh"));
  EXPECT_EQ(Load(FCache, QStringLiteral("k")), QByteArray("fresh"));
  EXPECT_EQ(CountOf(Index()), 1u);
  EXPECT_EQ(ReadAll(outside), QByteArray("precious"));
  EXPECT_TRUE(QFileInfo::exists(oldName));  // the old file is not ours to judge
}

TEST_F(CacheTest, SetEntryTypeKeepsTimeStamp) {
  const QString name = FCache.GetCachedFileName(QStringLiteral("pic"), QStringLiteral("bmp"), QStringLiteral("T1"));
  EXPECT_EQ(FCache.SetEntryType(QStringLiteral("pic"), QStringLiteral("jpg")), name);
  QString file, stamp, type;
  ASSERT_TRUE(FCache.GetEntryInfo(QStringLiteral("pic"), file, stamp, type));
  EXPECT_EQ(stamp, QStringLiteral("T1"));
  EXPECT_EQ(type, QStringLiteral("jpg"));
  // Setting a type does not create an entry: an unknown key gives an empty name and the count
  // stays 1.
  EXPECT_EQ(FCache.SetEntryType(QStringLiteral("absent"), QStringLiteral("jpg")), QString());
  EXPECT_EQ(CountOf(Index()), 1u);
}

TEST_F(CacheTest, WriteStreamCopiesFromCurrentPosition) {
  QByteArray source("0123456789");
  QBuffer buffer(&source);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  // The source is not rewound, so only the 6 bytes behind position 4 are stored.
  buffer.seek(4);
  ASSERT_TRUE(FCache.WriteStream(QStringLiteral("s"), QStringLiteral("T"), &buffer));
  EXPECT_EQ(Load(FCache, QStringLiteral("s")), QByteArray("456789"));
  // The refused calls, with a missing source, an empty key, a zero size and a null buffer, must
  // not touch the value already stored.
  EXPECT_FALSE(FCache.WriteStream(QStringLiteral("s"), QString(), nullptr));
  EXPECT_FALSE(FCache.WriteStream(QString(), QString(), &buffer));
  EXPECT_FALSE(FCache.WriteBuffer(QStringLiteral("s"), QString(), 0, "x"));
  EXPECT_FALSE(FCache.WriteBuffer(QStringLiteral("s"), QString(), 1, nullptr));
  EXPECT_EQ(Load(FCache, QStringLiteral("s")), QByteArray("456789"));
  // No temporary file is left behind by any of these.
  EXPECT_TRUE(FilesIn(FCache.FilesFolder(), QStringLiteral("*.tmp")).isEmpty());
}

TEST_F(CacheTest, EntryStreamReplacesContentOnlyWhenClosed) {
  ASSERT_TRUE(Store(FCache, QStringLiteral("e"), "old"));
  std::unique_ptr<QIODevice> stream;
  ASSERT_TRUE(FCache.CreateEntryStream(QStringLiteral("e"), QStringLiteral("T9"), stream));
  ASSERT_TRUE(stream->isWritable());
  ASSERT_EQ(stream->write("new content"), 11);
  // Flushing puts the bytes on disk, so the next check would fail if the stream wrote straight
  // into the entry's own file. The cast relies on the cache handing out a stream derived from
  // QFileDevice.
  ASSERT_TRUE(static_cast<QFileDevice*>(stream.get())->flush());
  // Readers see the whole old content until the stream is closed.
  EXPECT_EQ(Load(FCache, QStringLiteral("e")), QByteArray("old"));
  // Destroying the stream commits it. A destructor cannot report the outcome, so a caller that
  // needs it calls Commit, as is done further down for the removed entry.
  stream.reset();
  EXPECT_EQ(Load(FCache, QStringLiteral("e")), QByteArray("new content"));
  QString name, stamp, type;
  ASSERT_TRUE(FCache.GetEntryInfo(QStringLiteral("e"), name, stamp, type));
  EXPECT_EQ(stamp, QStringLiteral("T9"));

  // An entry removed while its stream is open is not brought back.
  ASSERT_TRUE(FCache.CreateEntryStream(QStringLiteral("e"), QString(), stream));
  stream->write("late");
  FCache.RemoveEntry(QStringLiteral("e"));
  auto* entry = dynamic_cast<TkvCacheEntryStream*>(stream.get());
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->Commit());
  stream.reset();
  // The pattern * covers both the data file of the removed entry and the temporary file of the
  // stream.
  EXPECT_TRUE(FilesIn(FCache.FilesFolder(), QStringLiteral("*")).isEmpty());

  // Nor is data of a stream that outlives its cache.
  {
    // The stream lives longer than this cache, so on closing it has to find that there is no cache
    // left to commit to, and delete its temporary file.
    T_kv_Cache other;
    other.SetWorkPath(FPath);
    ASSERT_TRUE(other.CreateEntryStream(QStringLiteral("f"), QString(), stream));
    stream->write("orphan");
  }
  stream.reset();
  EXPECT_TRUE(Load(FCache, QStringLiteral("f")).isEmpty());
  EXPECT_TRUE(FilesIn(FCache.FilesFolder(), QStringLiteral("*.tmp")).isEmpty());
}

TEST_F(CacheTest, ClearAllDeletesEntriesAndIndexButNotTheLock) {
  ASSERT_TRUE(Store(FCache, QStringLiteral("a"), "A"));
  ASSERT_TRUE(Store(FCache, QStringLiteral("b"), "B"));
  WriteAllBytes(FCache.FilesFolder() + QStringLiteral("keep.txt"), "other");
  // Only the cache's own files go. The lock file has to stay: flock locks belong to the file
  // itself, so if it were deleted and made again, two processes could each hold a lock on a
  // different file.
  FCache.ClearAll();
  EXPECT_TRUE(FilesIn(FCache.FilesFolder(), QStringLiteral("*.kvd")).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(FCache.FilesFolder() + QStringLiteral("keep.txt")));
  EXPECT_FALSE(QFileInfo::exists(FCache.IndexFileName()));
  EXPECT_TRUE(QFileInfo::exists(FCache.IndexFile()->LockFileName()));
  EXPECT_TRUE(Load(FCache, QStringLiteral("a")).isEmpty());
  // The first store after clearing has to create the index again, as no file is left to read.
  ASSERT_TRUE(Store(FCache, QStringLiteral("a"), "again"));
  EXPECT_EQ(Load(FCache, QStringLiteral("a")), QByteArray("again"));
}

TEST(CacheDisabledTest, EveryOperationFails) {
  QTemporaryDir dir;
  T_kv_Cache never;
  T_kv_Cache blocked;
  // A regular file where the work folder should be.
  WriteAllBytes(dir.path() + QStringLiteral("/file"), "x");
  blocked.SetWorkPath(dir.path() + QStringLiteral("/file/Data"));
  T_kv_Cache cleared;
  cleared.SetWorkPath(dir.path() + QStringLiteral("/ok"));
  ASSERT_TRUE(cleared.Enabled());
  cleared.SetWorkPath(QString());
  // Three ways to be disabled: no folder ever set, a folder that cannot be made, and a folder
  // taken away again with an empty path.
  for (T_kv_Cache* cache : {&never, &blocked, &cleared}) {
    EXPECT_FALSE(cache->Enabled());
    // A 40-letter type raises an exception in a working cache. Here the disabled state is looked
    // at first and gives an empty name.
    EXPECT_EQ(cache->GetCachedFileName(QStringLiteral("k"), QString(40, u'x')), QString());
    EXPECT_FALSE(Store(*cache, QStringLiteral("k"), "v"));
    std::unique_ptr<QIODevice> stream;
    EXPECT_FALSE(cache->CreateEntryStream(QStringLiteral("k"), QString(), stream));
    QString name, stamp, type;
    EXPECT_FALSE(cache->GetEntryInfo(QStringLiteral("k"), name, stamp, type));
    char c;
    EXPECT_FALSE(cache->ReadBuffer(QStringLiteral("k"), &c, 1));
    cache->RemoveEntry(QStringLiteral("k"));
    cache->ClearAll();
  }
  // Neither the empty path nor ClearAll on the disabled cache may touch the folder it used before.
  EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/ok/Index.cif")));
}

TEST_F(CacheTest, FilesAreReadableByOthersAsTheUmaskAllows) {
  // With this umask a file made the usual way gets 0666 & ~022 = 0644, while temporary files
  // commonly start as 0600, which a rename would keep. The umask belongs to the whole process, so
  // it is put back before an assertion can leave the test.
  const mode_t old = ::umask(022);
  const bool stored = Store(FCache, QStringLiteral("shared"), "x");
  ::umask(old);
  ASSERT_TRUE(stored);
  QString name, stamp, type;
  ASSERT_TRUE(FCache.GetEntryInfo(QStringLiteral("shared"), name, stamp, type));
  for (const QString& file : {name, FCache.IndexFileName()}) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << file.toStdString();
  }
}

TEST_F(CacheTest, IndexBusyInAnotherProcessWaitsThenGivesUp) {
  const QByteArray lockName = QFile::encodeName(FCache.IndexFile()->LockFileName());
  // A second open of the lock file has a flock lock of its own, even inside one process, so this
  // descriptor acts like another process that holds the index.
  const int fd = ::open(lockName.constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  FCache.IndexFile()->SetLockTimeout(200);
  QElapsedTimer timer;
  timer.start();
  // The store gives up with false and leaves no temporary file; the lower bound on the time shows
  // that it really waited. Open, called directly further down, reports the same state as an
  // exception.
  EXPECT_FALSE(Store(FCache, QStringLiteral("k"), "v"));
  EXPECT_GE(timer.elapsed(), 200);
  EXPECT_TRUE(FilesIn(FCache.FilesFolder(), QStringLiteral("*")).isEmpty());
  try {
    FCache.IndexFile()->Open(false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("занят"))) << e.Message().toStdString();
  }
  EXPECT_FALSE(FCache.IndexFile()->IsOpen());

  // A holder that lets go within the wait is waited for.
  FCache.IndexFile()->SetLockTimeout(10000);
  std::thread release([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::flock(fd, LOCK_UN);
  });
  timer.restart();
  EXPECT_TRUE(Store(FCache, QStringLiteral("k"), "v"));
  // The holder lets go after 150 ms, but its thread may have begun to sleep before the timer was
  // restarted, so the bound of 100 leaves a margin.
  EXPECT_GE(timer.elapsed(), 100);
  // The thread still uses fd, so it must end before fd is closed.
  release.join();
  ::close(fd);
  EXPECT_EQ(Load(FCache, QStringLiteral("k")), QByteArray("v"));
}

TEST_F(CacheTest, EntryStreamRecordsItsStampOnlyWithItsData) {
  ASSERT_TRUE(Store(FCache, QStringLiteral("old"), "old data", QStringLiteral("T1")));
  std::unique_ptr<QIODevice> updating, adding;
  // One stream replaces an entry and the other adds one. In both cases the index is written at the
  // commit, so not even a slot is reserved for the new key and the count stays 1.
  ASSERT_TRUE(FCache.CreateEntryStream(QStringLiteral("old"), QStringLiteral("T2"), updating));
  ASSERT_TRUE(FCache.CreateEntryStream(QStringLiteral("new"), QStringLiteral("T2"), adding));
  updating->write("new data");
  adding->write("new data");
  // Until the data is in place, the old entry keeps its stamp and the new key is unknown.
  QString name, stamp, type;
  ASSERT_TRUE(FCache.GetEntryInfo(QStringLiteral("old"), name, stamp, type));
  EXPECT_EQ(stamp, QStringLiteral("T1"));
  EXPECT_FALSE(FCache.GetEntryInfo(QStringLiteral("new"), name, stamp, type));
  EXPECT_EQ(CountOf(Index()), 1u);
  updating.reset();
  adding.reset();
  for (const QString& key : {QStringLiteral("old"), QStringLiteral("new")}) {
    std::unique_ptr<QIODevice> stream;
    ASSERT_TRUE(FCache.OpenEntry(key, stream, stamp)) << key.toStdString();
    EXPECT_EQ(stamp, QStringLiteral("T2"));
    EXPECT_EQ(stream->readAll(), QByteArray("new data"));
  }
  // Only the two entries' files are left.
  EXPECT_EQ(FilesIn(FCache.FilesFolder(), QStringLiteral("*")).size(), 2);
}

// What dead writers left is deleted when a cache opens the folder; what a live writer
// (here another cache of this process) is writing is not.
TEST_F(CacheTest, OpeningRemovesLeftoversButNotTheFilesOfLiveWriters) {
  ASSERT_TRUE(Store(FCache, QStringLiteral("kept"), "kept data", QStringLiteral("T0")));
  std::unique_ptr<QIODevice> live;
  ASSERT_TRUE(FCache.CreateEntryStream(QStringLiteral("live"), QStringLiteral("T1"), live));
  live->write("live data");
  ASSERT_TRUE(static_cast<QFileDevice*>(live.get())->flush());
  // The test does not know the name of the open stream's temporary file, so it takes the single
  // match from the folder. Comparing the listing later shows that this very file survived.
  const QStringList liveTemps = FilesIn(FCache.FilesFolder(), QStringLiteral("~*.tmp"));
  ASSERT_EQ(liveTemps.size(), 1);

  // One leftover of each kind: an unfinished data file, a data file the index does not name, and
  // an unfinished index. The text file does not have a name the cache makes.
  const QString deadTemp = FCache.FilesFolder() + QStringLiteral("~DEADWRIT.tmp");
  const QString orphan = FCache.FilesFolder() + QStringLiteral("ORPHANDATA.kvd");
  const QString indexTemp = FCache.IndexFileName() + QStringLiteral(".HALFDONE.tmp");
  const QString foreign = FCache.FilesFolder() + QStringLiteral("notes.txt");
  for (const QString& name : {deadTemp, orphan, indexTemp, foreign}) WriteAllBytes(name, "x");

  T_kv_Cache other;
  other.SetWorkPath(FPath);
  ASSERT_TRUE(other.Enabled());
  for (const QString& name : {deadTemp, orphan, indexTemp})
    EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
  EXPECT_TRUE(QFileInfo::exists(foreign));
  EXPECT_EQ(FilesIn(FCache.FilesFolder(), QStringLiteral("~*.tmp")), liveTemps);
  EXPECT_EQ(Load(other, QStringLiteral("kept")), QByteArray("kept data"));

  // Committing after the other cache has cleaned the folder shows that the temporary file was
  // still usable. The other cache then finds the new entry through the index on disk.
  live.reset();
  QString stamp;
  std::unique_ptr<QIODevice> stream;
  ASSERT_TRUE(other.OpenEntry(QStringLiteral("live"), stream, stamp));
  EXPECT_EQ(stream->readAll(), QByteArray("live data"));
  EXPECT_EQ(stamp, QStringLiteral("T1"));
}

// Only names the cache itself makes count as leftovers: near misses, folders and links
// to folders stay, and index temporaries are matched regardless of case.
TEST_F(CacheTest, OpeningRemovesOnlyNamesTheCacheMakes) {
  ASSERT_TRUE(Store(FCache, QStringLiteral("kept"), "kept data"));
  const QString files = FCache.FilesFolder();
  struct Case {
    QString name;
    bool folder;
    bool removed;
  };
  // A data file needs ten capital letters and a lower-case .kvd; a temporary one needs ~ and eight
  // letters, so the misses with seven and nine stay. An index temporary needs a part between
  // Index.cif and .tmp. Folders stay even when their names fit.
  const Case cases[] = {
      {files + QStringLiteral("ORPHANDATA.kvd"), false, true},
      {files + QStringLiteral("~DEADWRIT.tmp"), false, true},
      {FPath + QStringLiteral("Index.cif.HALF.tmp"), false, true},
      {FPath + QStringLiteral("index.CIF.half.TMP"), false, true},
      {files + QStringLiteral("ORPHANDATAX.kvd"), false, false},
      {files + QStringLiteral("ORPHANDATa.kvd"), false, false},
      {files + QStringLiteral("ORPHANDATA.KVD"), false, false},
      {files + QStringLiteral("~DEADWRI.tmp"), false, false},
      {files + QStringLiteral("~DEADWRITE.tmp"), false, false},
      {files + QStringLiteral("FOLDERDATA.kvd"), true, false},
      {FPath + QStringLiteral("Index.cif.tmp"), false, false},
      {FPath + QStringLiteral("Index.cif.dir.tmp"), true, false},
      {FPath + QStringLiteral("Other.cif.HALF.tmp"), false, false},
  };
  for (const Case& c : cases) {
    if (c.folder)
      ASSERT_TRUE(QDir().mkpath(c.name));
    else
      WriteAllBytes(c.name, "x");
  }
  // The ten letters would fit a data file, so only the fact that the link leads to a folder keeps
  // it from being deleted.
  const QString link = files + QStringLiteral("LINKFOLDER.kvd");
  ASSERT_TRUE(QFile::link(FDir.path(), link));

  T_kv_Cache other;
  other.SetWorkPath(FPath);
  ASSERT_TRUE(other.Enabled());
  for (const Case& c : cases) EXPECT_EQ(QFileInfo::exists(c.name), !c.removed) << c.name.toStdString();
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(Load(other, QStringLiteral("kept")), QByteArray("kept data"));
}

// A source whose read waits until the test lets it go, and tells when it is waiting.
class GatedSource : public QIODevice {
public:
  explicit GatedSource(QByteArray data) : FData(std::move(data)) {}
  qint64 size() const override { return FData.size(); }
  // Bounded, so that a store which never reads fails the test instead of hanging it. The predicate
  // also covers a read that began before this call.
  bool WaitUntilReading() {
    std::unique_lock<std::mutex> lock(FMutex);
    return FChanged.wait_for(lock, std::chrono::seconds(30), [this] { return FReading; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(FMutex);
    FReleased = true;
    FChanged.notify_all();
  }

protected:
  // A read announces itself and then waits for Release. That flag stays set, so later reads go
  // straight through. After 60 seconds without release it gives -1, a read error, which lets a
  // stuck store end. Once the data is used up, n is 0.
  qint64 readData(char* data, qint64 maxSize) override {
    std::unique_lock<std::mutex> lock(FMutex);
    FReading = true;
    FChanged.notify_all();
    if (!FChanged.wait_for(lock, std::chrono::seconds(60), [this] { return FReleased; })) return -1;
    const qint64 n = std::min<qint64>(maxSize, FData.size() - FRead);
    std::memcpy(data, FData.constData() + FRead, size_t(n));
    FRead += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FData;
  // Guards both flags and the read position. One condition variable serves both directions, which
  // works because each waiter checks its own flag.
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FReading = false;
  bool FReleased = false;
  qint64 FRead = 0;
};

TEST_F(CacheTest, LookupsGoOnWhileAStoreWaitsForItsSource) {
  ASSERT_TRUE(Store(FCache, QStringLiteral("slow"), "old data", QStringLiteral("T1")));
  ASSERT_TRUE(Store(FCache, QStringLiteral("other"), "other data"));
  const QByteArray fresh(200000, 'n');
  GatedSource source(fresh);
  // Unbuffered, so the store's reads reach readData directly instead of being served from
  // QIODevice's own buffer.
  ASSERT_TRUE(source.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  std::atomic<bool> stored{false};
  std::thread writer([&] { stored = FCache.WriteStream(QStringLiteral("slow"), QStringLiteral("T2"), &source); });
  // From here on the store is known to be inside a read of its source, and it stays there until
  // Release.
  ASSERT_TRUE(source.WaitUntilReading());

  QByteArray other, slow;
  QString stamp;
  std::promise<void> looked;
  // Looks up an unrelated key and also the one being stored, which must still give its old data
  // and old stamp.
  std::thread reader([&] {
    other = Load(FCache, QStringLiteral("other"));
    std::unique_ptr<QIODevice> stream;
    if (FCache.OpenEntry(QStringLiteral("slow"), stream, stamp)) slow = stream->readAll();
    looked.set_value();
  });
  // The lookups must finish while the source still holds the store back.
  const bool prompt = looked.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  source.Release();
  writer.join();
  reader.join();
  EXPECT_TRUE(prompt) << "the lookups waited for the store's source";
  EXPECT_EQ(other, QByteArray("other data"));
  // Compared inside EXPECT_TRUE, so that a failure prints 20 bytes rather than up to 200000.
  EXPECT_TRUE(slow == "old data") << slow.left(20).toStdString();
  EXPECT_EQ(stamp, QStringLiteral("T1"));
  EXPECT_TRUE(stored);
  EXPECT_TRUE(Load(FCache, QStringLiteral("slow")) == fresh);
}

// --- Concurrent use -------------------------------------------------------------------

const char* const kChildDirVar = "KV_CACHE_TEST_CHILD_DIR";
// Few keys for several writers, so that they often meet on the same entry.
constexpr int kKeyCount = 12;

// Dividing by 3 lets neighbours share a number: 0 gives ключ-0-а, 1 gives ключ-0-б, 2 gives key-2
// and 3 gives ключ-1-а.
QString KeyOf(int n) {
  // Some keys differ from others only in a Cyrillic letter.
  return n % 3 == 0 ? QStringLiteral("ключ-%1-а").arg(n / 3) : n % 3 == 1 ? QStringLiteral("ключ-%1-б").arg(n / 3)
                                                                          : QStringLiteral("key-%1").arg(n);
}

// A value that names its key, writer and sequence number, followed by a body made from
// them: whoever reads it can tell whether it is whole and whose it is.
QByteArray ValueOf(const QString& key, int writer, int sequence) {
  QByteArray value = key.toUtf8() + '\n' + QByteArray::number(writer) + '\n' + QByteArray::number(sequence) + '\n';
  // Between 1 and 6000 letters: writer 1 with sequence 0 gets 1 + 977 % 6000 = 978, and sequence 1
  // gets 1 + 1108 % 6000 = 1109. A replaced value thus tends to differ in length as well as in
  // content.
  const int length = 1 + (sequence * 131 + writer * 977) % 6000;
  value.reserve(value.size() + length);
  for (int i = 0; i < length; ++i) value.append(char('a' + (i * 7 + sequence + writer) % 26));
  return value;
}

// Empty when the value is whole and belongs to the key; else what is wrong.
std::string CheckValue(const QString& key, const QByteArray& value) {
  // Three line feeds end the header lines, so a whole value splits into four parts. The numbers
  // need no check of their own: toInt gives 0 for damaged digits, and the value rebuilt from that
  // differs from the one read.
  const QList<QByteArray> parts = value.split('\n');
  if (parts.size() < 4) return "value without header";
  if (QString::fromUtf8(parts[0]) != key) return "value of another key";
  const int writer = parts[1].toInt(), sequence = parts[2].toInt();
  if (ValueOf(key, writer, sequence) != value) return "value not whole";
  return std::string();
}

// Collects failures instead of asserting, so that each thread can fill its own object and the main
// thread checks them after the joins. Later failures are counted, but only the first text is kept.
struct HammerResult {
  int Operations = 0;
  int Failures = 0;
  std::string FirstFailure;
  void Fail(const std::string& what) {
    if (Failures++ == 0) FirstFailure = what;
  }
};

// Random writes, replacements, removals and reads on a small set of keys.
HammerResult Hammer(T_kv_Cache& cache, int writer, int operations, const std::function<bool()>& keepGoing) {
  HammerResult result;
  // Seeded from the writer's number, so a writer draws the same actions and keys in each run; only
  // the interleaving with the others changes.
  QRandomGenerator random(writer * 7919 + 1);
  for (int sequence = 0; sequence < operations && keepGoing(); ++sequence) {
    ++result.Operations;
    const QString key = KeyOf(int(random.bounded(kKeyCount)));
    const QByteArray value = ValueOf(key, writer, sequence);
    // Of the ten values, 0 and 1 store a buffer, 2 and 3 use an entry stream, 4 copies from a
    // device, 5 removes and 6 to 9 read, so reads make up about 40 percent.
    const int action = int(random.bounded(10));
    if (action < 2) {
      if (!Store(cache, key, value, QStringLiteral("w%1").arg(writer))) result.Fail("WriteBuffer failed");
    } else if (action < 4) {
      std::unique_ptr<QIODevice> stream;
      if (!cache.CreateEntryStream(key, QString(), stream)) {
        result.Fail("CreateEntryStream failed");
        continue;
      }
      // Written in two parts, so a reader in between would see half of it.
      stream->write(value.left(value.size() / 2));
      static_cast<QFileDevice*>(stream.get())->flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      stream->write(value.mid(value.size() / 2));
      // The commit may be refused when the entry was removed or replaced meanwhile.
      stream.reset();
    } else if (action == 4) {
      QByteArray copy = value;
      QBuffer buffer(&copy);
      buffer.open(QIODevice::ReadOnly);
      if (!cache.WriteStream(key, QString(), &buffer)) result.Fail("WriteStream failed");
    } else if (action == 5) {
      cache.RemoveEntry(key);
    } else {
      const QByteArray read = Load(cache, key);
      // An empty read is normal, because the key may not have been stored yet or may have been
      // removed by another writer. Only bytes that did come back are judged.
      if (!read.isEmpty()) {
        const std::string problem = CheckValue(key, read);
        if (!problem.empty()) result.Fail(problem + " for " + key.toStdString());
      }
    }
  }
  return result;
}

// The index is sound, every entry in use has its file, no file lies around unnamed, and
// every key reads back a whole value of its own.
void ExpectConsistent(const QString& folder) {
  // The writers must have ended before this runs: a temporary file still in use or a commit
  // between the steps would upset the comparisons of index and folder.
  T_kv_Cache cache;
  cache.SetWorkPath(folder);
  ASSERT_TRUE(cache.Enabled());
  const QByteArray index = ReadAll(cache.IndexFileName());
  ASSERT_GE(index.size(), kHeader);
  // The first 14 bytes are the fixed fields; the count behind them varies.
  EXPECT_EQ(index.left(14), kFreshIndex.left(14));
  const int count = int(CountOf(index));
  ASSERT_EQ(index.size(), kHeader + kEntry * count);
  QSet<QByteArray> digests;
  QSet<QString> named;
  for (int slot = 0; slot < count; ++slot) {
    const QByteArray entry = EntryOf(index, slot);
    if (entry.at(0) != 0) continue;
    // Two slots in use with the same digest would mean that two writers had each added the same
    // key.
    EXPECT_FALSE(digests.contains(entry.mid(1, 16))) << "slot " << slot;
    digests.insert(entry.mid(1, 16));
    named.insert(QString::fromLatin1(entry.mid(17, 10)) + QStringLiteral(".kvd"));
  }
  const QStringList files = FilesIn(cache.FilesFolder(), QStringLiteral("*"));
  EXPECT_EQ(QSet<QString>(files.begin(), files.end()), named);
  for (int n = 0; n < kKeyCount; ++n) {
    const QString key = KeyOf(n);
    const QByteArray value = Load(cache, key);
    if (!value.isEmpty()) {
      EXPECT_EQ(CheckValue(key, value), std::string()) << key.toStdString();
    }
  }
}

TEST(CacheConcurrencyTest, ThreadsOnOneCacheAndOnTwoCachesOfOneFolder) {
  QTemporaryDir dir;
  // Two threads share each cache, which tests the locking inside one object, while the two caches
  // meet only through the folder. Writer numbers 10 to 13 keep their values apart.
  T_kv_Cache first, second;
  first.SetWorkPath(dir.path());
  second.SetWorkPath(dir.path());
  ASSERT_TRUE(first.Enabled() && second.Enabled());
  // Sized in advance, so each thread assigns to its own element and the vector is not reallocated
  // while they run.
  std::vector<HammerResult> results(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { results[t] = Hammer(t < 2 ? first : second, 10 + t, 300, [] { return true; }); });
  for (auto& thread : threads) thread.join();
  for (const HammerResult& r : results) EXPECT_EQ(r.Failures, 0) << r.FirstFailure;
  ExpectConsistent(dir.path());
}

// Runs as the second process of the test below; skipped in ordinary runs.
TEST(CacheProcessTest, ChildHammer) {
  const QString folder = qEnvironmentVariable(kChildDirVar);
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as the child of TwoProcessesKeepIndexAndEntriesWhole";
  T_kv_Cache cache;
  cache.SetWorkPath(folder);
  ASSERT_TRUE(cache.Enabled());
  QElapsedTimer timer;
  timer.start();
  // Writer 2 here and writer 1 in the parent keep the values apart. The 20-second limit lies well
  // below the parent's 60, so that the parent works until this process is done.
  const HammerResult result = Hammer(cache, 2, 1500, [&] { return timer.elapsed() < 20000; });
  EXPECT_EQ(result.Failures, 0) << result.FirstFailure;
}

TEST(CacheProcessTest, TwoProcessesKeepIndexAndEntriesWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  T_kv_Cache cache;
  cache.SetWorkPath(dir.path());
  ASSERT_TRUE(cache.Enabled());

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The variable passes the folder and also switches the child test on, which skips itself when it
  // is empty.
  environment.insert(QString::fromLatin1(kChildDirVar), dir.path());
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Runs this same executable with a filter, so the second process performs the child test and
  // nothing else.
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=CacheProcessTest.ChildHammer")});
  ASSERT_TRUE(child.waitForStarted(10000));

  // This process works until the child is done (bounded by count and time).
  QElapsedTimer timer;
  timer.start();
  bool childDone = false;
  const HammerResult result = Hammer(cache, 1, 100000, [&] {
    // No event loop runs here, so waitForFinished(0) is what lets QProcess notice the exit without
    // blocking. It also returns false for a process that has already ended, hence the look at the
    // state.
    if (!childDone) childDone = child.waitForFinished(0) || child.state() == QProcess::NotRunning;
    return !childDone && timer.elapsed() < 60000;
  });
  // Reached with the child still running only if the loop ended by its own count or time limit.
  if (!childDone) child.waitForFinished(60000);
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // An exit code of 0 is not enough: a run that skipped the child test or matched no test also
  // exits with 0, but does not report one passed test.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  EXPECT_EQ(result.Failures, 0) << result.FirstFailure;
  // Guards against a run that proves nothing because the child ended before this process had done
  // much.
  EXPECT_GT(result.Operations, 50);
  ExpectConsistent(dir.path());
}

// --- A writer killed at each step -----------------------------------------------------

const char* const kKillDirVar = "KV_CACHE_TEST_KILL_DIR";
const char* const kKillStepVar = "KV_CACHE_TEST_KILL_STEP";  // a TStep, or -1: while streaming
const char* const kKillHowVar = "KV_CACHE_TEST_KILL_HOW";    // "buffer" or "stream"
// 32 characters a hundred times make 3200 bytes, 1600 in each half.
const QByteArray kNewData = QByteArray("new data, written in two halves ").repeated(100);

// Read by the step hook, a lambda without captures. The start value differs from -1, which already
// means a kill while streaming.
int GKillStep = -2;

// Runs as the child of WriterKilledAtEachStepLeavesOldOrNewAndNoLeftovers: stores key "k"
// and dies at the chosen step.
TEST(CacheKillTest, ChildStoresAndDies) {
  const QString folder = qEnvironmentVariable(kKillDirVar);
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as the child of WriterKilledAtEachStepLeavesOldOrNewAndNoLeftovers";
  GKillStep = qEnvironmentVariableIntValue(kKillStepVar);
  T_kv_Cache cache;
  cache.SetWorkPath(folder);
  ASSERT_TRUE(cache.Enabled());
  // Set after the folder has been opened, so that just the store below can trigger it. SIGKILL
  // cannot be caught: no destructor runs, and the writer gets no chance to remove its own files.
  TCacheIndexFile::StepHook = [](TCacheIndexFile::TStep step) {
    if (int(step) == GKillStep) ::kill(::getpid(), SIGKILL);
  };
  if (qEnvironmentVariable(kKillHowVar) == QStringLiteral("buffer")) {
    Store(cache, QStringLiteral("k"), kNewData, QStringLiteral("T2"));
  } else {
    std::unique_ptr<QIODevice> stream;
    ASSERT_TRUE(cache.CreateEntryStream(QStringLiteral("k"), QStringLiteral("T2"), stream));
    stream->write(kNewData.left(kNewData.size() / 2));
    static_cast<QFileDevice*>(stream.get())->flush();
    // At this point half of the data has been flushed to the temporary file and no commit has
    // begun.
    if (GKillStep == -1) ::kill(::getpid(), SIGKILL);
    stream->write(kNewData.mid(kNewData.size() / 2));
    // The commit runs when the stream is destroyed and reports its steps to the hook, so for the
    // steps of a commit the kill comes inside this call.
    stream.reset();
  }
  // Reached only if the chosen step was not reported. The parent then sees a normal exit instead
  // of a crash and fails too.
  ADD_FAILURE() << "still alive after the store";
}

// Entry file names the raw index gives keys in use.
QSet<QString> NamedFiles(const QByteArray& index) {
  QSet<QString> named;
  for (int slot = 0; slot < int(CountOf(index)); ++slot) {
    const QByteArray entry = EntryOf(index, slot);
    // Only slots with flag 0 count, so the letters of a removed slot do not excuse a file that is
    // still there.
    if (entry.at(0) == 0) named.insert(QString::fromLatin1(entry.mid(17, 10)) + QStringLiteral(".kvd"));
  }
  return named;
}

// Takes in folders and hidden files too, so the Files folder is one of the three names expected in
// the work folder and stray entries of other kinds are noticed.
QSet<QString> FileSet(const QString& folder) {
  const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  return QSet<QString>(names.begin(), names.end());
}

TEST(CacheKillTest, WriterKilledAtEachStepLeavesOldOrNewAndNoLeftovers) {
  using TStep = TCacheIndexFile::TStep;
  // Listed in the order a commit passes them. The comparisons with step further down rely on the
  // enum's values rising in this same order, with -1 below them all.
  const int steps[] = {-1, int(TStep::DataWritten), int(TStep::DataRenamed), int(TStep::IndexWritten),
                       int(TStep::IndexRenamed), int(TStep::Done)};
  for (const char* how : {"buffer", "stream"}) {
    for (const bool existing : {true, false}) {
      for (const int step : steps) {
        // WriteBuffer gets its data in a single call, so the child has no point between two halves
        // at which to kill itself.
        if (step == -1 && QByteArray(how) == "buffer") continue;
        SCOPED_TRACE(testing::Message() << how << (existing ? " over an entry" : " of a new key") << ", step " << step);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QString filesFolder, indexName;
        {
          T_kv_Cache cache;
          cache.SetWorkPath(dir.path());
          // A bystander: whatever happens to k, this entry must come through each kill unchanged,
          // which the last check of the round confirms.
          ASSERT_TRUE(Store(cache, QStringLiteral("other"), "other data", QStringLiteral("T0")));
          if (existing) {
            ASSERT_TRUE(Store(cache, QStringLiteral("k"), "old data", QStringLiteral("T1")));
          }
          filesFolder = cache.FilesFolder();
          indexName = cache.IndexFileName();
        }

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kKillDirVar), dir.path());
        environment.insert(QString::fromLatin1(kKillStepVar), QString::number(step));
        environment.insert(QString::fromLatin1(kKillHowVar), QString::fromLatin1(how));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CacheKillTest.ChildStoresAndDies")});
        ASSERT_TRUE(child.waitForFinished(60000));
        // QProcess reports a process ended by a signal as CrashExit; a normal exit would mean that
        // the kill did not happen.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();

        // The writer did leave something behind, unless it had nothing left to remove.
        const bool leftovers = FileSet(filesFolder) != NamedFiles(ReadAll(indexName)) ||
                               FileSet(dir.path()).size() != 3;
        // Before the index is renamed, there is a temporary file or new data that the index does
        // not name yet. Right after the rename, the replaced data file is what remains, so a new
        // key leaves nothing. At Done the replaced file is gone as well.
        EXPECT_EQ(leftovers, step < int(TStep::IndexRenamed) || (step == int(TStep::IndexRenamed) && existing));

        T_kv_Cache cache;
        // Opening the folder is all the repair that is needed: it removes the dead writer's files,
        // after which folder and index must agree exactly.
        cache.SetWorkPath(dir.path());
        ASSERT_TRUE(cache.Enabled());
        const QByteArray index = ReadAll(indexName);
        EXPECT_EQ(FileSet(dir.path()), QSet<QString>({QStringLiteral("Files"), QStringLiteral("Index.cif"),
                                                       QStringLiteral("Index.cif.lock")}));
        EXPECT_EQ(FileSet(filesFolder), NamedFiles(index));

        // The new stamp comes with the new data, once the index names it; before, the old
        // data with the old stamp, or for a new key no entry at all.
        const bool isNew = step >= int(TStep::IndexRenamed);
        QString stamp;
        std::unique_ptr<QIODevice> stream;
        if (isNew || existing) {
          ASSERT_TRUE(cache.OpenEntry(QStringLiteral("k"), stream, stamp));
          EXPECT_EQ(stamp, isNew ? QStringLiteral("T2") : QStringLiteral("T1"));
          EXPECT_EQ(stream->readAll(), isNew ? kNewData : QByteArray("old data"));
        } else {
          QString name, type;
          EXPECT_FALSE(cache.GetEntryInfo(QStringLiteral("k"), name, stamp, type));
          // The one file named belongs to the key other; the interrupted store of k left no slot
          // in use.
          EXPECT_EQ(NamedFiles(index).size(), 1);
        }
        stream.reset();
        ASSERT_TRUE(cache.OpenEntry(QStringLiteral("other"), stream, stamp));
        EXPECT_EQ(stream->readAll(), QByteArray("other data"));
      }
    }
  }
}

}  // namespace cache_test
