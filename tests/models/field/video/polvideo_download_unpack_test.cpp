// Unpacking the downloaded archive: chunks and percentages, the entry found by the
// target's name, the inflated size checked, an abort, and the target put in place only
// when whole.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <vector>

#include "models/field/video/kv_polvideodownload.h"
#include "models/field/video/kv_polvideoexception.h"

namespace kv_polvideo_download_unpack_test {

struct UnpackEntry {
  QString Name;
  QByteArray Data;
};

// A ZIP of deflated entries made with libzip.
bool MakeZip(const QString& path, const std::vector<UnpackEntry>& entries) {
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) return false;
  for (const UnpackEntry& e : entries) {
    zip_source_t* source = zip_source_buffer(zip, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
    if (!source || zip_file_add(zip, e.Name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_discard(zip);
      return false;
    }
  }
  return zip_close(zip) == 0;
}

QByteArray Le(uint32_t v, int bytes) {
  QByteArray b;
  for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 255));
  return b;
}

uint32_t Crc32(const QByteArray& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : data) {
    crc ^= uint8_t(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// A stored entry whose headers declare `declared` bytes while `data` follows.
QByteArray StoredZip(const QByteArray& name, const QByteArray& data, uint32_t declared) {
  const QByteArray head = Le(20, 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(33, 2) + Le(Crc32(data), 4) +
                          Le(uint32_t(data.size()), 4) + Le(declared, 4) + Le(uint32_t(name.size()), 2) + Le(0, 2);
  const QByteArray local = QByteArray("PK\x03\x04", 4) + head + name + data;
  const QByteArray central =
      QByteArray("PK\x01\x02", 4) + Le(20, 2) + head + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4) + Le(0, 4) + name;
  return local + central + QByteArray("PK\x05\x06", 4) + Le(0, 4) + Le(1, 2) + Le(1, 2) +
         Le(uint32_t(central.size()), 4) + Le(uint32_t(local.size()), 4) + Le(0, 2);
}

class PolVideoUnpack : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  QString Path(const QString& name) const { return FDir.filePath(name); }
  QStringList Files() const { return QDir(FDir.path()).entryList(QDir::Files); }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The message UnpackPolVideo raised, "" when none.
  static std::string Error(const QString& zip, const QString& target) {
    try {
      UnpackPolVideo(zip, target, {}, {}, {});
    } catch (const PolVideoException& e) {
      return e.what();
    }
    return {};
  }
  QTemporaryDir FDir;
};

TEST_F(PolVideoUnpack, CopiesTheEntryInChunksWithAPercentOnEveryChange) {
  QByteArray data(10000, '\0');
  for (int i = 0; i < data.size(); ++i) data[i] = char((i * 7) % 251);
  ASSERT_TRUE(MakeZip(Path("d.zip"), {{"other.pmv", "x"}, {"calc.pmv", data}}));
  std::vector<int> events;  // -1 for the start, else the percent
  ASSERT_TRUE(UnpackPolVideo(
      Path("d.zip"), Path("calc.pmv"), [&] { events.push_back(-1); }, [&](int p) { events.push_back(p); },
      [] { return false; }));
  EXPECT_EQ(Read(Path("calc.pmv")), data);
  // 4096, 8192, 10000 of 10000 bytes
  EXPECT_EQ(events, (std::vector<int>{-1, 40, 81, 100}));
}

TEST_F(PolVideoUnpack, SmallSteadyPercentIsToldOnce) {
  // 200 chunks: each percent once, none repeated
  QByteArray data(4096 * 200, 'a');
  ASSERT_TRUE(MakeZip(Path("d.zip"), {{"v.pmv", data}}));
  std::vector<int> percents;
  ASSERT_TRUE(UnpackPolVideo(Path("d.zip"), Path("v.pmv"), {}, [&](int p) { percents.push_back(p); }, {}));
  ASSERT_EQ(percents.size(), 100u);
  for (size_t i = 0; i < percents.size(); ++i) EXPECT_EQ(percents[i], int(i) + 1);
}

TEST_F(PolVideoUnpack, EmptyEntryGivesAnEmptyFileWithoutProgress) {
  ASSERT_TRUE(MakeZip(Path("d.zip"), {{"v.pmv", QByteArray()}}));
  bool told = false;
  ASSERT_TRUE(UnpackPolVideo(
      Path("d.zip"), Path("v.pmv"), [&] { told = true; }, [&](int) { told = true; }, {}));
  EXPECT_FALSE(told);
  EXPECT_TRUE(QFileInfo::exists(Path("v.pmv")));
  EXPECT_EQ(QFileInfo(Path("v.pmv")).size(), 0);
}

// Mend: the entry goes beside the target; an abort or a failure leaves no cut file and an
// existing one as it was.
TEST_F(PolVideoUnpack, AbortLeavesTheTargetAsItWas) {
  ASSERT_TRUE(MakeZip(Path("d.zip"), {{"v.pmv", QByteArray(20000, 'z')}}));
  EXPECT_FALSE(UnpackPolVideo(Path("d.zip"), Path("v.pmv"), {}, {}, [] { return true; }));
  EXPECT_FALSE(QFileInfo::exists(Path("v.pmv")));
  QFile old(Path("v.pmv"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  int chunks = 0;
  EXPECT_FALSE(UnpackPolVideo(Path("d.zip"), Path("v.pmv"), {}, {}, [&] { return ++chunks == 2; }));
  EXPECT_EQ(chunks, 2);
  EXPECT_EQ(Read(Path("v.pmv")), QByteArray("old"));
  EXPECT_EQ(Files(), (QStringList{"d.zip", "v.pmv"}));
}

TEST_F(PolVideoUnpack, BadArchivesRaiseAndLeaveNoFile) {
  const QByteArray data(3000, 'q');
  const struct {
    const char* name;
    QByteArray zip;
    const char* message;  // the start of it
  } cases[] = {
      {"declared larger", StoredZip("v.pmv", data, 3010), "POL VIDEO: "},
      {"declared smaller", StoredZip("v.pmv", data, 2990), "POL VIDEO: "},
      {"no such entry", StoredZip("w.pmv", data, 3000), "POL VIDEO: Архив видео не содержит файла \"v.pmv\""},
      {"not a zip", QByteArray("not a zip at all"), "POL VIDEO: Не удалось открыть архив видео"},
      {"cut", StoredZip("v.pmv", data, 3000).left(2000), "POL VIDEO: Не удалось открыть архив видео"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile f(Path("d.zip"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.zip);
    f.close();
    const std::string error = Error(Path("d.zip"), Path("v.pmv"));
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_FALSE(QFileInfo::exists(Path("v.pmv")));
    EXPECT_EQ(Files(), QStringList{"d.zip"});
  }
  // the well-formed one of the same making passes
  QFile f(Path("d.zip"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(StoredZip("v.pmv", data, 3000));
  f.close();
  EXPECT_EQ(Error(Path("d.zip"), Path("v.pmv")), "");
  EXPECT_EQ(Read(Path("v.pmv")), data);
}

TEST(PolVideoDownloadAddress, EndsInThePathTheIdAndZip) {
  EXPECT_EQ(PolVideoDownloadURL("http://host:8080", "df000000-0000-4000-8000-000000000008"),
            "http://host:8080/rudoded-war/getreport/tempFile.zip?id=df000000-0000-4000-8000-000000000008.zip");
  EXPECT_EQ(PolVideoDownloadURL("http://host/web//", "a b"),
            "http://host/web/rudoded-war/getreport/tempFile.zip?id=a%20b.zip");
}

}  // namespace kv_polvideo_download_unpack_test
