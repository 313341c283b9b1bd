// The plan written to a file: a PDF page after its settings when the name ends in ".pdf"
// in any letter case, a JPEG picture after the image settings for any other name; the
// cursor comes back on every way out and a cancelled dialog writes nothing.

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/kv_application.h"
#include "docs/pdf/pdf_test_tools.h"
#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "kv_indplanview_fixture.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indobject.h"
#include "support/kv_test_widgets.h"

namespace kvindplanviewtest {
namespace {

class PlanExportTest : public PlanViewTest {
protected:
  void SetUp() override {
    PlanViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Folder.isValid());
    View->OnEditPDFSettings = [this](TkvPDFSceneSettings*) {
      ++PdfAsked;
      return Accept;
    };
    View->OnEditImageSettings = [this](TkvSchemePrinter* printer) {
      ++ImageAsked;
      printer->SetPaperFormat(0);
      printer->SetImageWidth(320);
      printer->SetImageHeight(240);
      return Accept;
    };
    // a site with codes pdftotext can find
    T_kv_Building* building = Place<T_kv_Building>(-20, -20);
    building->GetPoints()->AddXYZ(20, -20, 0);
    building->GetPoints()->AddXYZ(20, 20, 0);
    Place<T_kv_RiskPoint>(30, 30);
  }
  QString Path(const char* name) const { return QDir(Folder.path()).filePath(QString::fromUtf8(name)); }
  static QByteArray Head(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
  }

  QTemporaryDir Folder;
  bool Accept = true;
  int PdfAsked = 0;
  int ImageAsked = 0;
};

TEST_F(PlanExportTest, TheExtensionChoosesPdfOrJpegWhateverItsCase) {
  struct TCase {
    const char* Name;
    bool Pdf;
  };
  for (const TCase c : {TCase{"plan.PDF", true}, TCase{"plan.pdf", true}, TCase{"plan.png", false},
                        TCase{"plan.jpeg", false}, TCase{"plan", false}}) {
    SCOPED_TRACE(c.Name);
    PdfAsked = ImageAsked = 0;
    View->OnAskSaveFileName = [&] { return Path(c.Name); };
    View->ActSave->trigger();
    EXPECT_EQ(PdfAsked, c.Pdf ? 1 : 0);
    EXPECT_EQ(ImageAsked, c.Pdf ? 0 : 1);
    ASSERT_TRUE(QFile::exists(Path(c.Name)));
    if (c.Pdf) {
      EXPECT_EQ(Head(Path(c.Name)), QByteArray("%PDF"));
    } else {
      QImageReader reader(Path(c.Name));
      EXPECT_EQ(reader.format(), QByteArray("jpeg"));
      EXPECT_EQ(reader.size(), QSize(320, 240));
    }
    // nothing left beside it
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files).filter(QStringLiteral(".tmp")), QStringList());
  }
}

TEST_F(PlanExportTest, ThePdfPassesQpdfAndCarriesTheCodes) {
  View->SaveToFile(Path("plan.PDF"));
  pdf_test_tools::ExpectQpdfCheck(Path("plan.PDF"));
  const pdf_test_tools::TToolRun text =
      pdf_test_tools::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), Path("plan.PDF"), QStringLiteral("-")});
  const QString found = QString::fromUtf8(text.Output);
  EXPECT_TRUE(found.contains(QStringLiteral("П1"))) << found.toStdString();
  EXPECT_TRUE(found.contains(QStringLiteral("ТР1"))) << found.toStdString();
}

// Every dimension label lies on the page whole, also those of the edges at the plan's
// rims: pdftotext finds the rim building's labels inside the page's box, and the plan's
// extent holds them only while they are shown.
TEST_F(PlanExportTest, EveryDimensionLabelLiesInsideThePage) {
  // a second building that makes the plan's right, top and bottom rims
  T_kv_Building* rim = Place<T_kv_Building>(60, -30);
  for (const TPoint3& p : {TPoint3(90, -30, 0), TPoint3(90, 30, 0), TPoint3(60, 30, 0)})
    rim->GetPoints()->AddXYZ(p.X, p.Y, p.Z);
  ASSERT_TRUE(Plan->GetShowSizes());
  View->SaveToFile(Path("sizes.pdf"));
  const pdf_test_tools::TToolRun run =
      pdf_test_tools::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                                             QStringLiteral("UTF-8"), Path("sizes.pdf"), QStringLiteral("-")});
  const QString html = QString::fromUtf8(run.Output);
  const QRegularExpressionMatch page =
      QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"")).match(html);
  ASSERT_TRUE(page.hasMatch()) << html.toStdString();
  const double width = page.captured(1).toDouble(), height = page.captured(2).toDouble();
  QStringList words;
  const QRegularExpression word(QStringLiteral(
      "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    words << m.captured(5);
    EXPECT_GE(m.captured(1).toDouble(), 0) << m.captured(5).toStdString();
    EXPECT_GE(m.captured(2).toDouble(), 0) << m.captured(5).toStdString();
    EXPECT_LE(m.captured(3).toDouble(), width) << m.captured(5).toStdString();
    EXPECT_LE(m.captured(4).toDouble(), height) << m.captured(5).toStdString();
  }
  // the rim building's sides, 30 and 60 long, each labelled
  EXPECT_EQ(words.count(QStringLiteral("30")), 2) << words.join(u' ').toStdString();
  EXPECT_EQ(words.count(QStringLiteral("60")), 2) << words.join(u' ').toStdString();

  TPoint3 min, max;
  ASSERT_TRUE(Plan->GetExtent(min, max, false));
  EXPECT_GT(max.X, 90);
  Plan->SetShowSizes(false);
  ASSERT_TRUE(Plan->GetExtent(min, max, false));
  EXPECT_EQ(max.X, 90);
}

// The legend the screen shows is on the PDF page too, wherever it stands on the plan: its
// picture (256 pixels wide) is one of the page's images. The pages go to the pictures'
// folder for the eye.
TEST_F(PlanExportTest, ThePdfCarriesTheLegendTheScreenShows) {
  auto* legend = dynamic_cast<T_kv_Legend*>(Legend());
  ASSERT_NE(legend, nullptr);
  legend->SetVisible(true);
  struct TCase {
    const char* Name;
    double X, Y;
  } const cases[] = {{"among_objects", -15, 15}, {"beside_objects", 60, 60}, {"right_of_objects", 90, 10}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvTransformationPoint* position = legend->GetPosition();
    position->SetXYZ(c.X, c.Y, position->GetZ());
    ShowArea(20, 20, 160);
    (void)Grab();  // drawn on screen first, as the user sees it before saving
    const QString file = Path("legend.pdf");
    QFile::remove(file);
    View->SaveToFile(file);
    const pdf_test_tools::TToolRun images = pdf_test_tools::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    QStringList widths;
    const QStringList lines = QString::fromUtf8(images.Output).split('\n', Qt::SkipEmptyParts);
    for (int i = 2; i < lines.size(); ++i) widths << lines[i].simplified().section(' ', 3, 3);
    EXPECT_TRUE(widths.contains(QStringLiteral("256"))) << images.Output.constData();
    const QString shot = kvtest::ScreenshotDir() + QStringLiteral("/plan_pdf_legend_") + QLatin1String(c.Name);
    pdf_test_tools::RunTool(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"), file, shot});
  }
}

TEST_F(PlanExportTest, CancelledSettingsWriteNothingAndTheCursorComesBackOnFailure) {
  TkvApplication* app = KvApplication();
  const int cursors = app->CursorStackSize();
  Accept = false;
  View->SaveToFile(Path("plan.pdf"));
  View->SaveToFile(Path("plan.jpg"));
  EXPECT_FALSE(QFile::exists(Path("plan.pdf")));
  EXPECT_FALSE(QFile::exists(Path("plan.jpg")));
  Accept = true;
  // a folder that is not there: the writing fails after the cursor went up
  for (const char* name : {"missing/plan.pdf", "missing/plan.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_ANY_THROW(View->SaveToFile(Path(name)));
    EXPECT_EQ(app->CursorStackSize(), cursors);
  }
  // an existing file is replaced
  QFile old(Path("plan.jpg"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  View->SaveToFile(Path("plan.jpg"));
  EXPECT_EQ(Head(Path("plan.jpg")).left(2), QByteArray("\xFF\xD8"));
  EXPECT_EQ(app->CursorStackSize(), cursors);
}

}  // namespace
}  // namespace kvindplanviewtest
