// The tabs file: what the reader takes whole, what it refuses (and deletes), and that a save
// replaces the file through a temporary one instead of overwriting it in place.

#include "shell/mainwindow/kv_tabsfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tabsfile_test {

// Spells out tabs files byte by byte and holds TkvTabsFile's ToBytes, Save and Load against them,
// so the expected layout does not come from the class under test. Int, Text and Header build the
// parts; a whole file is a header, the texts of its entries and the index of the active page. The
// tests cover a round trip, a table of damaged files that Load must refuse and delete, and the way
// Save puts a new file in place of the old one.
QByteArray Int(int32_t value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian<int32_t>(value, bytes.data());
  return bytes;
}

// A text is the mark 3, its length in UTF-16 units (not bytes) and the units themselves. "x"
// becomes 03 00 00 00, 01 00 00 00, 78 00: ten bytes in all.
QByteArray Text(const QString& text) {
  QByteArray bytes = Int(3) + Int(int32_t(text.size()));
  for (QChar c : text) {
    char unit[2];
    qToLittleEndian<uint16_t>(c.unicode(), unit);
    bytes.append(unit, 2);
  }
  return bytes;
}

// Twelve bytes: magic, version 1 and entry count. The magic lies on disk as FE FC FB FA, which is
// why the "short magic" case below starts with FE FC.
QByteArray Header(int32_t count) { return Int(int32_t(0xFAFBFCFE)) + Int(1) + Int(count); }

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so a path can be used again for shorter content. A failed ASSERT leaves
// only this helper; the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(TabsFileTest, WritesTheLayoutAndReadsItBack) {
  TkvTabsFile file;
  // Covers an empty class name, classes with a selection, one of them with an empty selection, and
  // a class that has none. An empty selection is still written as a text of length 0, because the
  // reader tells from the class name whether one follows.
  file.Entries = {{QString(), QString()},
                  {QStringLiteral("Tfr_files_"), QStringLiteral("de000000-0000-4000-8000-000000000001")},
                  {QStringLiteral("Tfr_files_shared_"), QString()},
                  {QStringLiteral("Tfr_combustible_substances_"), QStringLiteral("вещество 7")},
                  {QStringLiteral("FF_MESSENGER"), QString()}};
  file.ActivePage = 3;
  // only the three classes with a selection carry one more text
  const QByteArray expected = Header(5) + Text(QString()) + Text(QStringLiteral("Tfr_files_")) +
                              Text(QStringLiteral("de000000-0000-4000-8000-000000000001")) +
                              Text(QStringLiteral("Tfr_files_shared_")) + Text(QString()) +
                              Text(QStringLiteral("Tfr_combustible_substances_")) + Text(QStringLiteral("вещество 7")) +
                              Text(QStringLiteral("FF_MESSENGER")) + Int(3);
  EXPECT_EQ(file.ToBytes(), expected);

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("1.0.0.0_tabs.kvf"));
  ASSERT_TRUE(file.Save(path));
  EXPECT_EQ(ReadFile(path), expected);
  TkvTabsFile read;
  // A value the file does not hold, so the 3 checked below must come from Load.
  read.ActivePage = 99;
  EXPECT_EQ(read.Load(path), TkvTabsFile::TReadResult::Ok);
  EXPECT_EQ(read.Entries, file.Entries);
  EXPECT_EQ(read.ActivePage, 3);
  EXPECT_TRUE(QFile::exists(path));
}

TEST(TabsFileTest, RefusesDamagedFilesKeepingTheEntriesReadWholeAndDeletesThem) {
  // Two entries but three texts: the first class carries a selection, the second does not.
  const QByteArray two = Text(QStringLiteral("Tfr_files_shared_")) + Text(QStringLiteral("x")) +
                         Text(QStringLiteral("FF_MESSENGER"));
  struct Case {
    const char* name;
    QByteArray bytes;
    TkvTabsFile::TReadResult result;
    int entries;
  };
  // The last number is how many entries were read whole before the damage. A count of 0x7FFFFFFF
  // keeps none although two good entries follow, so it is refused up front, while a count of 3
  // with two entries keeps both. The text of 0x40000000 units would take 2147483648 bytes, one
  // more than a signed 32-bit number holds. The last case is a valid empty file with a long tail,
  // refused for its size alone.
  const Case cases[] = {
      {"empty file", QByteArray(), TkvTabsFile::TReadResult::BadHeader, 0},
      {"short magic", QByteArray("\xFE\xFC"), TkvTabsFile::TReadResult::BadHeader, 0},
      {"other magic", Int(int32_t(0xFAFBFCFF)) + Int(1) + Int(0) + Int(0), TkvTabsFile::TReadResult::BadHeader, 0},
      {"other version", Int(int32_t(0xFAFBFCFE)) + Int(2) + Int(0) + Int(0), TkvTabsFile::TReadResult::BadHeader, 0},
      {"no count", Int(int32_t(0xFAFBFCFE)) + Int(1), TkvTabsFile::TReadResult::Damaged, 0},
      {"negative count", Header(-1) + Int(0), TkvTabsFile::TReadResult::Damaged, 0},
      {"count beyond the file", Header(0x7FFFFFFF) + two + Int(0), TkvTabsFile::TReadResult::Damaged, 0},
      {"no active index", Header(2) + two, TkvTabsFile::TReadResult::Damaged, 2},
      {"one entry short", Header(3) + two + Int(0), TkvTabsFile::TReadResult::Damaged, 2},
      {"text mark not 3", Header(2) + Text(QStringLiteral("Tfr_files_shared_")) + Text(QStringLiteral("x")) + Int(4) +
                              Int(0) + Int(0),
       TkvTabsFile::TReadResult::Damaged, 1},
      {"text past the end", Header(1) + Int(3) + Int(0x40000000) + QByteArray("a\0", 2),
       TkvTabsFile::TReadResult::Damaged, 0},
      {"selection missing", Header(1) + Text(QStringLiteral("Tfr_files_")) + Int(0),
       TkvTabsFile::TReadResult::Damaged, 0},
      {"too big for a tabs file", Header(0) + Int(0) + QByteArray(TkvTabsFile::MaxFileSize, 'z'),
       TkvTabsFile::TReadResult::Damaged, 0},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tabs.kvf"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, since the Load before it deleted the file.
    WriteFile(path, c.bytes);
    TkvTabsFile file;
    EXPECT_EQ(file.Load(path), c.result);
    EXPECT_EQ(file.Entries.size(), c.entries);
    if (c.entries >= 1) {
      EXPECT_EQ(file.Entries[0], (TkvTabsFileEntry{QStringLiteral("Tfr_files_shared_"), QStringLiteral("x")}));
    }
    EXPECT_FALSE(QFile::exists(path));
  }
  // trailing bytes after a whole file are not damage
  WriteFile(path, Header(2) + two + Int(1) + QByteArray("junk"));
  TkvTabsFile file;
  EXPECT_EQ(file.Load(path), TkvTabsFile::TReadResult::Ok);
  EXPECT_EQ(file.ActivePage, 1);
  EXPECT_TRUE(QFile::exists(path));
  QFile::remove(path);
  // The same object still holds two entries from the Load above; a missing file must clear them.
  EXPECT_EQ(file.Load(path), TkvTabsFile::TReadResult::Missing);
  EXPECT_TRUE(file.Entries.isEmpty());
}

TEST(TabsFileTest, SaveReplacesTheFileThroughATemporaryOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("1.0.0.0_tabs.kvf"));
  const QByteArray old = Header(0) + Int(0);
  WriteFile(path, old);
  struct stat before {};
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
  // a reader that still has the old file open sees it whole: the new one is a new file
  QFile reader(path);
  ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

  TkvTabsFile file;
  file.Entries = {{QStringLiteral("Tfr_files_"), QStringLiteral("папка")}};
  ASSERT_TRUE(file.Save(path));
  // On POSIX an open descriptor stays with the old file after another takes its name; writing in
  // place would show the new bytes here.
  EXPECT_EQ(reader.readAll(), old);
  struct stat after {};
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0);
  // The open reader keeps the old inode in use, so its number cannot be given to the new file and
  // the comparison holds.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(path), file.ToBytes());
  // nothing is left beside it
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("1.0.0.0_tabs.kvf")});

  // a folder that does not exist: refused, nothing made
  EXPECT_FALSE(file.Save(dir.filePath(QStringLiteral("нет/tabs.kvf"))));
  EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("нет"))).exists());
}

}  // namespace tabsfile_test
