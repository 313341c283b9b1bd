/*
 * Covers two ways of getting a temporary file: functions that create an empty file and return its
 * name, and a stream that owns its file and deletes it when destroyed. The stream tests keep the
 * name outside the stream's scope, let the scope end and then look for the path on disk. Failure
 * shows differently in the two: the functions return an empty string, the stream's constructor
 * throws.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include "core/kv_streamio.h"
#include "core/kv_tempfile.h"
#include "core/kv_tempfilestream.h"
#include "platform/sysutils.h"

TEST(TempFileNameTest, NewNamesAreDistinctEmptyFilesInTempFolder) {
  const QString a = NewTempFileName();
  const QString b = NewTempFileName();
  ASSERT_FALSE(a.isEmpty());
  ASSERT_FALSE(b.isEmpty());
  EXPECT_NE(a, b);
  for (const QString& name : {a, b}) {
    const QFileInfo info(name);
    EXPECT_TRUE(info.exists()) << name.toStdString();
    EXPECT_EQ(info.size(), 0);
    EXPECT_EQ(info.absoluteDir(), QDir(QDir::tempPath()));
    // The file stays on disk after the name is returned, so it is removed here to keep the shared
    // temp folder from filling up.
    QFile::remove(name);
  }
}

TEST(TempFileNameTest, NamesInGivenFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = GetTempFileNameIn(dir.path());
  ASSERT_FALSE(name.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(name));
  EXPECT_EQ(QFileInfo(name).absoluteDir(), QDir(dir.path()));
  // A trailing separator makes no difference.
  const QString second = GetTempFileNameIn(dir.path() + QLatin1Char('/'));
  EXPECT_EQ(QFileInfo(second).absoluteDir(), QDir(dir.path()));
  EXPECT_NE(second, name);

  // QString() equals any empty string, so this accepts an empty result as well as a null one.
  EXPECT_EQ(GetTempFileNameIn(dir.filePath(QStringLiteral("no/such/folder"))), QString());
}

TEST(TempFileStreamTest, CreateMakesFileOthersCanOpenAndDeletesIt) {
  QString name;
  {
    TkvTempFileStream stream;
    name = stream.fileName();
    ASSERT_TRUE(QFileInfo::exists(name));
    EXPECT_EQ(QFileInfo(name).absoluteDir(), QDir(QDir::tempPath()));
    EXPECT_TRUE(stream.isReadable());
    EXPECT_TRUE(stream.isWritable());

    TkvStreamIO io(&stream);
    io.WriteText(QStringLiteral("abc"));
    // Text still held in the stream's buffer would not be seen through the second handle opened
    // below.
    ASSERT_TRUE(stream.flush());

    // Others may open it by name while the stream is open.
    QFile other(name);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    TkvStreamIO otherIo(&other);
    EXPECT_EQ(otherIo.ReadText(), QStringLiteral("abc"));

    // Writing left the position after the text, so reading back needs a rewind.
    stream.seek(0);
    EXPECT_EQ(io.ReadText(), QStringLiteral("abc"));
  }
  // Locals are destroyed in reverse order: the second handle closes before the stream deletes the
  // file.
  EXPECT_FALSE(QFileInfo::exists(name));
}

TEST(TempFileStreamTest, CreateWithNameTruncatesAndDeletes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("данные.tmp"));
  {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents");
  }
  {
    auto stream = TkvTempFileStream::CreateWithName(name);
    EXPECT_EQ(stream->size(), 0);
    EXPECT_EQ(stream->fileName(), name);
  }
  EXPECT_FALSE(QFileInfo::exists(name));

  // A name that does not exist yet is created.
  { TkvTempFileStream stream(name); EXPECT_TRUE(QFileInfo::exists(name)); }
  EXPECT_FALSE(QFileInfo::exists(name));
}

TEST(TempFileStreamTest, FileDeletedByOthersIsNoFailure) {
  auto stream = TkvTempFileStream::Create();
  const QString name = stream->fileName();
  ASSERT_TRUE(QFile::remove(name));
  // Destroying the stream must tolerate that its file is already gone.
  EXPECT_NO_THROW(stream.reset());
  EXPECT_FALSE(QFileInfo::exists(name));
}

TEST(TempFileStreamTest, UnopenableNameRaises) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("missing/x.tmp"));
  // Braces matter: with parentheses the statement would declare a default-constructed variable
  // called name, and the constructor under test would not run.
  EXPECT_THROW(TkvTempFileStream{name}, Exception);
  try {
    TkvTempFileStream stream(name);
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(name)) << e.Message().toStdString();
  }
}
