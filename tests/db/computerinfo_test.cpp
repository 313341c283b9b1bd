// The hardware report: its hash, the file of sent CRCs and the server call.

#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "core/kv_crc32.h"
#include "db/kv_computerinfowriter.h"
#include "db/kv_connection.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace {

// Runs the hardware report writer against a live test database and a temporary folder, then
// compares its result code, the row stored on the server and the bytes of the local file of sent
// CRCs. Writers are built from the connection, user id, folder and graphic record kept here, so
// changing the graphic record between two writers stands for a changed screen. A fresh user id for
// each fixture test keeps its rows apart from others in the same table and lets the teardown find
// them.
class ComputerInfoTest : public kvtest::DbTest {
 protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or failure inside the base SetUp returns from that function alone, so this one has to
    // stop by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FDir.isValid());
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-hstat-%1").arg(getpid()));
    FUser = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FConnection->SetSessionUser(FUser);
    FGraphic.Vendor = QStringLiteral("Mesa");
    FGraphic.Renderer = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    FGraphic.Version = QStringLiteral("4.5 (Compatibility Profile) Mesa 22.3.6");
    FGraphic.ScreenWidth = 1920;
    FGraphic.ScreenHeight = 1080;
  }
  void TearDown() override {
    // An empty id means SetUp stopped early and left no rows. The delete goes through Scalar, not
    // FConnection, which a test may have pointed at a dead port.
    if (FConn && !FUser.isEmpty())
      Scalar("DELETE FROM sh_test_db_speedmonitoring.tbl_hard_statistics WHERE oper_id_user = '" +
             FUser.toStdString() + "'");
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }

  std::unique_ptr<TkvComputerInfoWriter> Writer() {
    return std::make_unique<TkvComputerInfoWriter>(FConnection.get(), FUser, FDir.path(), FGraphic);
  }
  // An unreadable or missing file reads as empty here, so tests that need the file to be absent
  // ask QFile::exists instead.
  QByteArray StatFile() const {
    QFile f(FDir.path() + QStringLiteral("/hstat.dat"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The condition is glued on right after the closing quote, so it must begin with " AND ".
  std::string Rows(const std::string& where = std::string()) {
    return Scalar("SELECT count(*) FROM sh_test_db_speedmonitoring.tbl_hard_statistics WHERE oper_id_user = '" +
                  FUser.toStdString() + "'" + where);
  }

  // Lowest byte first whatever the host's own order: 0x12345678 becomes 78 56 34 12.
  static QByteArray LE32(uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TkvConnection> FConnection;
  QString FUser;
  TkvGraphicInfo FGraphic;
};

TEST_F(ComputerInfoTest, ReportLinesAndHashInTheirOrderWithNonAsciiAsQuestionMarks) {
  FGraphic.Renderer = QStringLiteral("Радеон");
  auto w = Writer();
  // Fixed processor and system values make the expected text the same on any machine.
  w->Processor = {8, true, false, QStringLiteral("GenuineIntel"), QStringLiteral("Intel(R) Core(TM) i7")};
  w->System = {QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("6.1 (0)")};
  const QString expected = FUser + QStringLiteral(
                                       "\r\nGenuineIntel\r\nIntel(R) Core(TM) i7\r\n8\r\nTrue\r\nFalse\r\nMesa\r\n"
                                       "Радеон\r\n4.5 (Compatibility Profile) Mesa 22.3.6\r\n1920\r\n1080\r\n"
                                       "Debian GNU/Linux 12 (bookworm)\r\n6.1 (0)\r\n");
  EXPECT_EQ(w->ReportText(), expected);
  QByteArray ascii = expected.toUtf8();
  // The replacement works on UTF-8 bytes: six letters in twelve bytes become six question marks,
  // one per character and not one per byte.
  ascii.replace("Радеон", "??????");
  EXPECT_EQ(w->RowHash(),
            QString::fromLatin1(QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex().toUpper()));
  EXPECT_EQ(w->StatFileName(), FDir.path() + QStringLiteral("/hstat.dat"));
}

TEST_F(ComputerInfoTest, SendsOnceThenOnlyAfterTheScreenChanges) {
  auto first = Writer();
  const QString hash1 = first->RowHash();
  ASSERT_EQ(first->Execute(), TkvComputerInfoWriter::wrSent);
  // The file keeps the CRC of the hash text, four bytes per report sent, not the hash itself.
  EXPECT_EQ(StatFile(), LE32(StringCRC32(hash1)));
  EXPECT_EQ(Rows(" AND hash_row = '" + hash1.toStdString() +
                 "' AND screen_size_x = 1920 AND screen_size_y = 1080 AND vendor_gpu = 'Mesa'"
                 " AND name_gpu LIKE 'llvmpipe%' AND open_gl_version LIKE '4.5 %' AND count_cores_cpu >= 1"
                 " AND name_od <> '' AND version_od ~ '^[0-9]+\\.[0-9]+ \\([0-9]+\\)$' AND send_count = 1"),
            "1");

  // the same computer, user and screen: nothing
  EXPECT_EQ(Writer()->Execute(), TkvComputerInfoWriter::wrKnown);
  // The row count alone would not show a repeat added to the existing row, hence the send_count
  // filter.
  EXPECT_EQ(Rows(" AND send_count = 1"), "1");
  EXPECT_EQ(StatFile().size(), 4);

  FGraphic.ScreenWidth = 2560;
  FGraphic.ScreenHeight = 1440;
  auto second = Writer();
  const QString hash2 = second->RowHash();
  EXPECT_NE(hash2, hash1);
  ASSERT_EQ(second->Execute(), TkvComputerInfoWriter::wrSent);
  // The new CRC goes after the old one, so the file grows from four to eight bytes.
  EXPECT_EQ(StatFile(), LE32(StringCRC32(hash1)) + LE32(StringCRC32(hash2)));
  EXPECT_EQ(Rows(), "2");
  EXPECT_EQ(Rows(" AND screen_size_x = 2560"), "1");
}

TEST_F(ComputerInfoTest, WithoutGraphicsInformationTheReportStillGoes) {
  FGraphic = TkvGraphicInfo();
  ASSERT_EQ(Writer()->Execute(), TkvComputerInfoWriter::wrSent);
  // Texts that were not given are stored as NULL, while the missing screen width is stored as 0.
  EXPECT_EQ(Rows(" AND vendor_gpu IS NULL AND name_gpu IS NULL AND open_gl_version IS NULL AND screen_size_x = 0"),
            "1");
}

TEST_F(ComputerInfoTest, AFailedCallRecordsNothingSoTheNextStartSendsAgain) {
  FConnection->SetHost(QStringLiteral("127.0.0.1"));
  FConnection->SetPort(1);
  EXPECT_EQ(Writer()->Execute(), TkvComputerInfoWriter::wrFailed);
  // With no CRC recorded, the next start cannot take the report for a known one.
  EXPECT_FALSE(QFile::exists(FDir.path() + QStringLiteral("/hstat.dat")));

  // refused by the server: a user id that is no uuid
  FConnection->SetHost(FParams.Host);
  FConnection->SetPort(static_cast<uint16_t>(FParams.Port.toInt()));
  auto w = std::make_unique<TkvComputerInfoWriter>(FConnection.get(), QStringLiteral("not-a-uuid"), FDir.path(), FGraphic);
  EXPECT_EQ(w->Execute(), TkvComputerInfoWriter::wrFailed);
  EXPECT_FALSE(QFile::exists(FDir.path() + QStringLiteral("/hstat.dat")));
}

TEST_F(ComputerInfoTest, ATornTailOfTheFileIsDroppedAndOtherCRCsKept) {
  {
    QFile f(FDir.path() + QStringLiteral("/hstat.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Six bytes: one whole CRC and half of another, as an interrupted write would leave.
    f.write(LE32(0x12345678) + QByteArray("\xAB\xCD", 2));
  }
  auto w = Writer();
  const uint32_t crc = StringCRC32(w->RowHash());
  EXPECT_EQ(TkvComputerInfoWriter::ReadSentCRCs(w->StatFileName()), std::vector<uint32_t>{0x12345678u});
  ASSERT_EQ(w->Execute(), TkvComputerInfoWriter::wrSent);
  // Were the two stray bytes kept, the new CRC would start at offset 6, be read back wrongly, and
  // the last check would send again.
  EXPECT_EQ(StatFile(), LE32(0x12345678) + LE32(crc));
  EXPECT_EQ(Writer()->Execute(), TkvComputerInfoWriter::wrKnown);
}

TEST_F(ComputerInfoTest, StartedWriterRunsOnItsOwnThread) {
  TkvComputerInfoWriter::Start(Writer());
  // The writer uses the fixture's connection, so it must finish before the rows are counted and
  // before TearDown destroys that connection.
  ASSERT_TRUE(TkvComputerInfoWriter::WaitForWriters(30000));
  EXPECT_EQ(Rows(), "1");
  EXPECT_EQ(StatFile().size(), 4);
}

TEST(TkvProcessorInfo, ThisMachineHasAProcessor) {
  const TkvProcessorInfo p = TkvProcessorInfo::Read();
  EXPECT_GE(p.Cores, 1);
  EXPECT_FALSE(p.Vendor.isEmpty());
  // Avx2 without Avx is the one combination rejected.
  EXPECT_TRUE(!p.Avx2 || p.Avx);
  const TkvSystemInfo s = TkvSystemInfo::Read();
  EXPECT_FALSE(s.Name.isEmpty());
  EXPECT_TRUE(s.Version.contains(QLatin1Char('(')));
}

}  // namespace
