// The field-model plan written out: a one-page PDF with the optional-content groups "Images"
// (underlays and free graphics) and "PolData" (the objects of the current floor) that qpdf
// accepts, a JPEG at the printer's pixel size, cancelled settings writing nothing, and a failed
// JPEG write leaving the old file as it was.

#include "kv_mapexport_fixture.h"

#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "models/field/ui/kv_polmapexport.h"
#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace polmapexport_test {

using kvmapexporttest::Rect;

const auto* const KOGLFonts = ::testing::AddGlobalTestEnvironment(new kvmapexporttest::TOGLFonts);

class PolMapExportTest : public kvmapexporttest::PolPlanScene {
 protected:
  void SetUp() override {
    PolPlanScene::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(Dir.isValid());
  }
  QString Path(const QString& name) const { return Dir.filePath(name); }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The editor has shown the plan before: the pictures are loaded.
  void ExportPdf(const QString& fileName) {
    QCoreApplication::processEvents();
    Picture();
    KvPolExportToPdf(Map.get(), fileName, [this](TkvPDFSceneSettings*) {
      ++Asked;
      return Confirm;
    });
  }
  void ExportJpeg(const QString& fileName) {
    KvPolExportToJpeg(&Scene, fileName, [this](TkvSchemePrinter* printer) {
      ++Asked;
      printer->SetPaperFormat(0);
      printer->SetImageWidth(320);
      printer->SetImageHeight(200);
      return Confirm;
    });
  }
  // The content of each optional-content group of the page, in order, and their names.
  QStringList Groups(const QString& pdf, QStringList* names = nullptr) {
    const QString plain = Path(QStringLiteral("plain.pdf"));
    QProcess expand;
    expand.start(QStringLiteral("qpdf"),
                 {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, plain});
    EXPECT_TRUE(expand.waitForFinished(30000));
    const QString text = QString::fromLatin1(Read(plain));
    QFile::remove(plain);
    const QRegularExpression block(QStringLiteral("/OC /(\\w+) BDC(.*?)EMC"),
                                   QRegularExpression::DotMatchesEverythingOption);
    QStringList blocks;
    for (auto it = block.globalMatch(text); it.hasNext();) blocks << it.next().captured(2);
    if (names) {
      const QRegularExpression name(
          QStringLiteral("/Type /OCG\\s*/Name \\((\\w+)\\)|/Name \\((\\w+)\\)\\s*/Type /OCG"));
      for (auto it = name.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        *names << (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1));
      }
    }
    return blocks;
  }

  QTemporaryDir Dir;
  bool Confirm = true;
  int Asked = 0;
};

// On the upper floor: its room in "PolData", the ground floor's room nowhere; the
// underlays the screen shows on that floor (one drawn on every floor, one listed for it) in
// "Images", though they lie at the ground floor's level.
TEST_F(PolMapExportTest, AnUpperCasePdfNameGivesBothGroupsWithTheUnderlaysOfTheFloor) {
  AddFloor(0, QStringLiteral("Первый"));
  TkvPolLayer* upper = AddFloor(3, QStringLiteral("Второй"));
  Add("PolRoom", Rect(0, 0, 4, 3, 3));
  Add("PolRoom", Rect(10, 10, 17, 13, 0));
  TkvPolImage* always = AddUnderlay(-9, -9, 0);
  always->SetAlwaysDraw(true);
  TkvPolImage* listed = AddUnderlay(-9, 20, 0);
  upper->AddImage(listed);
  AddUnderlay(20, 20, 0);  // of the ground floor only
  Map->GetFloors()->SetCurrent(upper);
  const QString file = Path(QStringLiteral("plan.PDF"));
  ExportPdf(file);
  EXPECT_EQ(Asked, 1);
  ASSERT_TRUE(QFile::exists(file));

  QProcess check;
  check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  ASSERT_TRUE(check.waitForFinished(30000));
  EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                 << check.readAllStandardError().toStdString();

  QStringList names;
  const QStringList blocks = Groups(file, &names);
  EXPECT_EQ(names, (QStringList{QStringLiteral("Images"), QStringLiteral("PolData")}));
  ASSERT_EQ(blocks.size(), 2);
  EXPECT_EQ(blocks[0].count(QStringLiteral(" Do")), 2)
      << "two underlay pictures in the first group: " << blocks[0].left(800).toStdString();
  EXPECT_FALSE(blocks[1].contains(QStringLiteral(" Do")));
  EXPECT_TRUE(blocks[1].contains(QStringLiteral("4 3 l"))) << blocks[1].left(600).toStdString();
  EXPECT_FALSE(blocks[0].contains(QStringLiteral("4 3 l")));
  EXPECT_FALSE(blocks[1].contains(QStringLiteral("17 13 l"))) << "the ground floor's room stays off";
}

// Hidden underlays stay hidden on paper as on screen, until the underlay page shows them.
TEST_F(PolMapExportTest, UnderlaysFollowTheShowMode) {
  Add("PolRoom", Rect(0, 0, 4, 3, 0));
  AddUnderlay(-9, -9, 0);
  Map->SetVisibleKinds(Map->GetVisibleKinds() & ~pkfImages);
  struct TCase {
    int Mode;
    int Pictures;
  } cases[] = {{0, 0}, {1, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    Map->SetShowMode(c.Mode);
    const QString file = Path(QStringLiteral("plan%1.pdf").arg(c.Mode));
    ExportPdf(file);
    const QStringList blocks = Groups(file);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].count(QStringLiteral(" Do")), c.Pictures);
  }
}

TEST_F(PolMapExportTest, AJpegHasThePrintersPixelSize) {
  Add("PolRoom", Rect(0, 0, 4, 3, 0));
  const QString file = Path(QStringLiteral("plan.jpg"));
  ExportJpeg(file);
  const QByteArray bytes = Read(file);
  ASSERT_GE(bytes.size(), 4);
  EXPECT_EQ(bytes.left(3), QByteArray("\xFF\xD8\xFF"));
  QImage written;
  ASSERT_TRUE(written.loadFromData(bytes, "JPEG"));
  EXPECT_EQ(written.size(), QSize(320, 200));
}

TEST_F(PolMapExportTest, CancelledSettingsWriteNothing) {
  Confirm = false;
  ExportPdf(Path(QStringLiteral("plan.pdf")));
  ExportJpeg(Path(QStringLiteral("plan.jpg")));
  EXPECT_EQ(Asked, 2);
  EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());
  EXPECT_THROW(KvPolExportToPdf(nullptr, Path(QStringLiteral("x.pdf")), [](TkvPDFSceneSettings*) { return true; }),
               Exception);
}

// Mended: the picture was saved in place, so a write failing half-way destroyed the file it
// replaced; now it is written beside and renamed over it only when whole.
TEST_F(PolMapExportTest, AFailedJpegWriteKeepsTheOldFile) {
  Add("PolRoom", Rect(0, 0, 4, 3, 0));
  const QString file = Path(QStringLiteral("plan.jpg"));
  const QByteArray old(200, 'o');
  {
    QFile target(file);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(old);
  }
  // files may grow to 400 bytes only: the picture cannot be written whole
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 400;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    ExportJpeg(file);
  } catch (const std::exception&) {
    failed = true;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_TRUE(failed) << "the failure is raised, not taken for success";
  EXPECT_TRUE(Read(file) == old);
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.jpg")}) << "no leftovers";
}

}  // namespace polmapexport_test
