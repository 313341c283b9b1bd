// The plan export through "Сохранить схему": a name ending in ".pdf" in any case writes a
// one-page PDF of the active floor with the layers "Images" (underlays only) and "EvacTime",
// any other name a JPEG at the picture settings' size; cancelled settings write nothing, and a
// failed write leaves the file that was there.

#include "plotsmapedit_fixture.h"

#include "graphics/objects/db/kv_dbimages.h"
#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/mapedit/kv_plotsmapexport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace plotsmapedit_test {

// The frame's hooks stand in for the file and settings dialogs. A test sets Chosen and
// ConfirmSettings, runs the action and reads from the counters which dialogs were asked for.
class PlotsMapExportTest : public PlotsMapEditTest {
public:
  void SetUp() override {
    PlotsMapEditTest::SetUp();
    ASSERT_TRUE(Dir.isValid());
    // An empty Chosen plays a cancelled file dialog.
    Frame->OnAskSaveFileName = [this](bool jpegOnly) {
      ++Asked;
      AskedJpegOnly = jpegOnly;
      return Chosen;
    };
    // The size is set even when the answer is a refusal; the JPEG test expects exactly these 320 ×
    // 200 pixels in the file.
    Frame->OnEditPrintSettings = [this](TkvSchemePrinter* printer) {
      ++PrintSettings;
      printer->SetPaperFormat(0);
      printer->SetImageWidth(320);
      printer->SetImageHeight(200);
      return ConfirmSettings;
    };
    Frame->OnEditPDFSettings = [this](TkvPDFSceneSettings*) {
      ++PDFSettings;
      return ConfirmSettings;
    };
  }
  QString Path(const QString& name) const { return Dir.filePath(name); }
  void Save() { Run(Frame->ActSaveMapToJPG); }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    // A missing file reads as empty, so callers fail on the size or the first bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // An underlay picture of the floor, 8 × 4 at the origin.
  T_kv_EteItImage* AddUnderlay() {
    QImage picture(40, 20, QImage::Format_RGB32);
    // The colours change from pixel to pixel, and the mask keeps red in one byte: x = 36 gives
    // 252, x = 37 gives 259, which becomes 3.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) picture.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, 90));
    QBuffer png;
    png.open(QIODevice::ReadWrite);
    picture.save(&png, "PNG");
    // Saving leaves the position at the end of the buffer; without going back the import would
    // find nothing to read.
    png.seek(0);
    auto* item = static_cast<T_kv_EteItImage*>(Map()->GetImages()->AddItem());
    item->GetImage()->ImportFromStream(&png, false);
    // The size in the scene has the same 2 : 1 shape as the 40 × 20 pixels. The PDF test searches
    // for these numbers, so they have to change together.
    item->SetImageSizeX(8);
    item->SetImageSizeY(4);
    item->SetLayer(dynamic_cast<TkvEteItLayer*>(Floor()));
    Map()->GetPlotsSettings()->SetShowImages(true);
    QApplication::processEvents();
    return item;
  }

  QTemporaryDir Dir;
  QString Chosen;
  bool ConfirmSettings = true;
  int Asked = 0;
  bool AskedJpegOnly = false;
  int PrintSettings = 0;
  int PDFSettings = 0;
};

TEST(PlotsMapExportName, PdfOnlyForThePdfExtensionInAnyCase) {
  EXPECT_TRUE(KvPlotsMapIsPDFName(QStringLiteral("/a/plan.pdf")));
  EXPECT_TRUE(KvPlotsMapIsPDFName(QStringLiteral("/a/plan.PDF")));
  // Only what follows the last dot of the file name counts: "plan.x.Pdf" passes, while the dot in
  // the folder "/a.pdf/" does not.
  EXPECT_TRUE(KvPlotsMapIsPDFName(QStringLiteral("/a/plan.x.Pdf")));
  EXPECT_FALSE(KvPlotsMapIsPDFName(QStringLiteral("/a/plan.jpeg")));
  EXPECT_FALSE(KvPlotsMapIsPDFName(QStringLiteral("/a/plan")));
  EXPECT_FALSE(KvPlotsMapIsPDFName(QStringLiteral("/a.pdf/plan")));
}

TEST_F(PlotsMapExportTest, AnUpperCasePdfNameWritesAPdfWithTwoLayers) {
  // The outlines are chosen so the searches below cannot mix them up with the underlay: the corner
  // (4, 8) of plot 2 is written "4 8", the underlay's corner "8 4".
  AddPlot(QStringLiteral("1"), 0, 0, 4, 3);
  AddPlot(QStringLiteral("2"), 0, 5, 4, 8);
  AddUnderlay();
  Chosen = Path(QStringLiteral("plan.PDF"));
  Save();
  EXPECT_EQ(Asked, 1);
  EXPECT_FALSE(AskedJpegOnly);
  EXPECT_EQ(PDFSettings, 1);
  EXPECT_EQ(PrintSettings, 0);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
  ASSERT_TRUE(QFile::exists(Chosen));

  QProcess check;
  // Needs the qpdf tool on the path; if it cannot start, the wait fails and the test stops here.
  // Exit code 0 means neither errors nor warnings.
  check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), Chosen});
  ASSERT_TRUE(check.waitForFinished(30000));
  EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString() << check.readAllStandardError().toStdString();

  // the content uncompressed: the picture inside the first layer, the plots inside the second
  const QString plain = Path(QStringLiteral("plain.pdf"));
  QProcess expand;
  // Page content is normally compressed, so this rewrites it as plain text in which the drawing
  // operators can be searched.
  expand.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), Chosen, plain});
  ASSERT_TRUE(expand.waitForFinished(30000));
  const QByteArray text = Read(plain);
  // A layer's content stands between BDC and EMC. The lazy match ends at the first EMC, so two
  // layers do not merge into one block, and the dot has to match line breaks because the content
  // runs over many lines.
  const QRegularExpression layerBlock(QStringLiteral("/OC /(\\w+) BDC(.*?)EMC"),
                                      QRegularExpression::DotMatchesEverythingOption);
  QStringList blocks;
  // Latin-1 turns every byte into one character, so binary data in the file does not upset the
  // search.
  for (auto it = layerBlock.globalMatch(QString::fromLatin1(text)); it.hasNext();) blocks << it.next().captured(2);
  ASSERT_EQ(blocks.size(), 2) << "two optional-content layers on the page";
  // the underlay's 8 × 4 frame in the first only, plot 1's corner (4, 3) in the second only
  EXPECT_TRUE(blocks[0].contains(QStringLiteral("8 4 l"))) << blocks[0].left(400).toStdString();
  EXPECT_FALSE(blocks[1].contains(QStringLiteral("8 4 l")));
  EXPECT_TRUE(blocks[1].contains(QStringLiteral("4 3 l"))) << blocks[1].left(400).toStdString();
  EXPECT_FALSE(blocks[0].contains(QStringLiteral("4 3 l")));
  // "Do" is the PDF operator that paints an external object, here the picture.
  EXPECT_TRUE(blocks[0].contains(QStringLiteral(" Do"))) << "the picture itself in the first";
  EXPECT_FALSE(blocks[1].contains(QStringLiteral(" Do")));
  // Searched in the whole file, because layer names are kept in objects outside the page content.
  EXPECT_TRUE(text.contains("Images"));
  EXPECT_TRUE(text.contains("EvacTime"));
}

TEST_F(PlotsMapExportTest, OtherNamesWriteAJpegOfThePrintSettingsSize) {
  AddPlot(QStringLiteral("1"), 0, 0, 4, 3);
  // The name without an extension is read back under exactly that name, so none may be added to
  // it.
  for (const char* name : {"plan.jpeg", "plan"}) {
    SCOPED_TRACE(name);
    Chosen = Path(QString::fromLatin1(name));
    Save();
    const QByteArray bytes = Read(Chosen);
    ASSERT_GE(bytes.size(), 4);
    EXPECT_EQ(bytes.left(3), QByteArray("\xFF\xD8\xFF")) << "a JPEG";
    QImage written;
    ASSERT_TRUE(written.loadFromData(bytes, "JPEG"));
    EXPECT_EQ(written.size(), QSize(320, 200));
    EXPECT_EQ(Frame->GetLastAction(), Frame->ActSaveMapToJPG);
  }
  // One settings dialog for each of the two names.
  EXPECT_EQ(PrintSettings, 2);
  EXPECT_EQ(PDFSettings, 0);
}

TEST_F(PlotsMapExportTest, CancelledDialogsWriteNothing) {
  ConfirmSettings = false;
  for (const char* name : {"plan.jpg", "plan.pdf"}) {
    SCOPED_TRACE(name);
    Chosen = Path(QString::fromLatin1(name));
    Save();
    EXPECT_FALSE(QFile::exists(Chosen));
  }
  // Each name reaches only its own settings dialog: the first the picture's, the second the PDF's.
  EXPECT_EQ(PrintSettings, 1);
  EXPECT_EQ(PDFSettings, 1);
  EXPECT_EQ(Frame->GetLastAction(), Frame->ActSaveMapToJPG) << "the JPEG way records even when cancelled";
  Chosen.clear();
  Save();
  EXPECT_EQ(PrintSettings + PDFSettings, 2) << "a cancelled file dialog asks nothing more";
  // The path is checked first because a QDir with an empty path means the current directory.
  EXPECT_EQ(Dir.path().size() > 0 && QDir(Dir.path()).entryList(QDir::Files).isEmpty(), true);
}

// Mended: the picture was written in place, so a write that failed half-way destroyed the
// file it replaced. Now it goes beside and is renamed over it only when whole.
TEST_F(PlotsMapExportTest, AFailedJpegWriteKeepsTheOldFile) {
  AddPlot(QStringLiteral("1"), 0, 0, 4, 3);
  Chosen = Path(QStringLiteral("plan.jpg"));
  // 200 bytes fit under the limit of 400 set below, so the old file itself is within it.
  const QByteArray old(200, 'o');
  {
    QFile file(Chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(old);
  }
  // files may grow to 400 bytes only: the picture cannot be written whole
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a file outgrows the limit. Ignored, it lets the
  // write fail with an error the export can report.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit goes down; with the hard one untouched, the process may raise it again
  // afterwards.
  small.rlim_cur = 400;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Save();
  // Restored before the checks, so their own output is not limited, and before the signal, so no
  // moment is left when a large write would end the process.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(Messages.size(), 1) << "the failure is shown";
  EXPECT_EQ(Read(Chosen).size(), old.size());
  EXPECT_TRUE(Read(Chosen) == old);
  // The full listing is compared, so a partly written temporary file would show up here.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.jpg")}) << "no leftovers";
}

TEST_F(PlotsMapExportTest, TheScreenPictureAsksAJpegNameAndRecordsEvenCancelled) {
  // The first run is cancelled by the empty name and still has to be recorded; the second gets a
  // name and has to write a file with the JPEG start bytes.
  Chosen.clear();
  Run(Frame->ActSaveCurrentDisplayToJPG);
  EXPECT_TRUE(AskedJpegOnly);
  EXPECT_EQ(Frame->GetLastAction(), Frame->ActSaveCurrentDisplayToJPG);
  Chosen = Path(QStringLiteral("screen.jpg"));
  Run(Frame->ActSaveCurrentDisplayToJPG);
  EXPECT_EQ(Read(Chosen).left(2), QByteArray("\xFF\xD8"));
}

}  // namespace plotsmapedit_test
