// The PDF file scene: a drawing through the scene gives a file qpdf accepts whose labels
// pdftotext finds at their layout's place and width; the primitive table with its
// incomplete groups; widths, dashes and text runs as written; pages of objects without
// extent; print style -1; JPEG underlays kept as they are.

#include "docs/kv_pdffilescene.h"
#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "docs/pdf/kv_pdffontlist.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_texture.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"
#include "support/kv_test_errors.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_objecteditpdf.h"
#include "ui/kv_fr_paperorientation.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_pdfsettingsbase.h"

#include "graphics/objects/opengl/kv_oglfonts_testutil.h"
#include "pdf/pdf_test_tools.h"
#include "pdf_scene_testutil.h"

#include <QBuffer>
#include <QImage>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kv_pdffilescene_test {

struct TWordBox {
  QString Word;
  double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

// The words of page 1 with their boxes (points from the top-left corner).
std::vector<TWordBox> WordBoxes(const QString& file) {
  const pdf_test_tools::TToolRun run =
      pdf_test_tools::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                                            QStringLiteral("UTF-8"), file, QStringLiteral("-")});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors.constData();
  std::vector<TWordBox> words;
  static const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
  for (auto it = word.globalMatch(QString::fromUtf8(run.Output)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                     m.captured(4).toDouble()});
  }
  return words;
}

using kvpdfscenetest::TJpegTexture;

class PdfFileScene : public ::testing::Test {
protected:
  void SetUp() override {
    kvtest::EnsureOGLFontManager();
    ASSERT_TRUE(Dir.isValid());
    Document = std::make_unique<TkvPDFDocument>();
    Document->Fonts()->SetFontManager(AppFontManager());
    Page = Document->AddPage();
    Scene = std::make_unique<TkvPDFFileScene>();
    Root = KvNewGraphic<TkvGraphicObject>();
  }
  void TearDown() override {
    TkvGraphicObject::Free(Root);
    Scene.reset();
    Document.reset();
  }

  template <class T>
  T* Add() {
    T* o = KvNewGraphic<T>(Root);
    o->SetParent(Root);
    return o;
  }
  TkvPolyLine* AddOutline(std::initializer_list<TPoint3> points, quint32 color) {
    auto* line = Add<TkvPolyLine>();
    for (const TPoint3& p : points) line->GetPoints()->AddPoint(p);
    line->SetColor(color);
    return line;
  }
  // The recorded page's content as it is written into the file.
  QByteArray Content() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Page->Canvas()->Write(&buffer);
    return bytes;
  }
  QString Save(const QString& name = QStringLiteral("scene.pdf")) {
    const QString file = Dir.filePath(name);
    Document->SaveToFile(file);
    return file;
  }
  // A world x on the page after DrawToPage.
  double PageX(double x) const { return Scene->PagePoint(TPoint3(x, 0, 0)).X; }

  QTemporaryDir Dir;
  std::unique_ptr<TkvPDFDocument> Document;
  TPDFPage* Page = nullptr;
  std::unique_ptr<TkvPDFFileScene> Scene;
  TkvGraphicObject* Root = nullptr;
};

// A drawing of outlines, a fill, thick and dashed lines, a clip, Cyrillic labels and a
// layer: qpdf accepts the file and each label sits at its layout's place with its width
// (the em is the font height in drawing units: a size in screen points gave three
// quarters of the width, and a width that depended on the exporting screen).
TEST_F(PdfFileScene, ADrawingGivesACheckedFileWithLabelsAtTheirLayoutPlaceAndWidth) {
  Scene->GetExportSettings()->PaperFormat = *KvFindPaperFormat("A4");
  AddOutline({TPoint3(0, 0, 0), TPoint3(100, 0, 0), TPoint3(100, 60, 0), TPoint3(0, 60, 0)}, 0x000000)
      ->SetOption(goClosed, true);
  auto* thick = AddOutline({TPoint3(10, 10, 0), TPoint3(90, 10, 0)}, 0x0000FF);
  thick->SetLineWeight(1.5f);
  auto* fill = Add<TkvPolygon2D>();
  fill->SetColor(0x00C000);
  TkvArray<TPoint2F> square;
  for (TPoint2F p : {TPoint2F{60, 30}, TPoint2F{80, 30}, TPoint2F{80, 50}, TPoint2F{60, 50}}) square.Add(p);
  fill->SetPoints(square);
  struct TLabel {
    QString Text;
    TPoint3 At;
    float Height;
  };
  const std::vector<TLabel> labels = {{QStringLiteral("Помещение 12"), TPoint3(5, 40, 0), 4},
                                      {QStringLiteral("Коридор"), TPoint3(10, 20, 0), 2.5f},
                                      {QStringLiteral("Exit"), TPoint3(70, 5, 0), 3}};
  std::vector<TkvText*> texts;
  for (const TLabel& l : labels) {
    auto* text = Add<TkvText>();
    text->NeedPosition()->SetPoint(l.At);
    text->SetFontHeight(l.Height);
    text->SetText(l.Text);
    texts.push_back(text);
  }

  Page->Canvas()->SetDirectMode();
  Scene->DrawToPage(Page, Root);
  EXPECT_NEAR(Page->Width(), PDFMillimetresToPoints(210), 1e-3);
  TPDFCanvas* canvas = Page->Canvas();
  canvas->AddLayer(QStringLiteral("Images"), true);
  Root->Draw(Scene.get());
  canvas->PopContainer();
  // a dashed line cut by a clip, in a layer of its own
  canvas->AddLayer(QStringLiteral("EvacTime"), true);
  Scene->SetClipRect(TRect2(0, 0, 50, 60));
  Scene->SetPenColorOpaque(0x0000FF);
  Scene->SetLineStipple(0x00FF, 1);
  Scene->DrawLine(TPoint3(0, 55, 0), TPoint3(100, 55, 0));
  Scene->ResetClip();
  canvas->PopContainer();
  const QString file = Save();
  pdf_test_tools::ExpectQpdfCheck(file);

  const std::vector<TWordBox> words = WordBoxes(file);
  for (size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(labels[i].Text.toStdString());
    const QStringList parts = labels[i].Text.split(' ');
    auto first = std::find_if(words.begin(), words.end(), [&](const TWordBox& w) { return w.Word == parts.first(); });
    auto last = std::find_if(words.begin(), words.end(), [&](const TWordBox& w) { return w.Word == parts.last(); });
    ASSERT_NE(first, words.end());
    ASSERT_NE(last, words.end());
    const TkvBounds& box = texts[i]->GetBounds();
    const double left = PageX(box.Min.X), width = PageX(box.Max.X) - left;
    ASSERT_GT(width, 10);
    EXPECT_NEAR(last->XMax - first->XMin, width, 0.02 * width);
    EXPECT_NEAR(first->XMin, left, 0.02 * width);
  }
}

// Kinds 1, 2, 3 stroke, 4, 7, 9 fill; too few points draw nothing; an incomplete last
// group of triangles or quads is dropped instead of reading past the points.
TEST_F(PdfFileScene, PrimitiveKindsAndTheirPointCounts) {
  struct TCase {
    qint32 Kind;
    int Points;
    int Moves, Lines, Closes;
    const char* Paint;  // "S", "f" or "" for nothing
  };
  const TCase cases[] = {
      {kvpLines, 5, 2, 2, 0, "S"},     {kvpLines, 1, 0, 0, 0, ""},     {kvpLineLoop, 3, 1, 2, 1, "S"},
      {kvpLineStrip, 4, 1, 3, 0, "S"}, {kvpLineStrip, 1, 0, 0, 0, ""}, {kvpTriangles, 7, 2, 4, 0, "f"},
      {kvpTriangles, 2, 0, 0, 0, ""},  {kvpQuads, 6, 1, 3, 0, "f"},    {kvpQuads, 3, 0, 0, 0, ""},
      {kvpPolygon, 5, 1, 4, 0, "f"},   {kvpPolygon, 2, 0, 0, 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.Kind << ", " << c.Points << " points");
    TkvPDFDocument document;
    TPDFPage* page = document.AddPage();
    TkvPDFFileScene scene;
    auto* object = AddOutline({TPoint3(0, 0, 0), TPoint3(10, 10, 0)}, 0);
    scene.DrawToPage(page, object);
    scene.BeginPrimitive(c.Kind);
    for (int i = 0; i < c.Points; ++i) scene.Vertex2D(i, i % 2);
    scene.EndPrimitive();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page->Canvas()->Write(&buffer);
    const QList<QByteArray> lines = bytes.split('\n');
    auto count = [&](const QByteArray& op) {
      return std::count_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.trimmed().endsWith(" " + op) || l.trimmed() == op; });
    };
    EXPECT_EQ(count("m"), c.Moves) << bytes.constData();
    EXPECT_EQ(count("l"), c.Lines) << bytes.constData();
    EXPECT_EQ(count("h"), c.Closes) << bytes.constData();
    EXPECT_EQ(count("S") + count("f"), c.Paint[0] ? 1 : 0) << bytes.constData();
    if (c.Paint[0]) {
      EXPECT_EQ(count(c.Paint), 1);
    }
  }
  TkvPDFDocument document;
  TkvPDFFileScene scene;
  // before a page every drawing call says so; an unknown kind is named
  EXPECT_EQ(kvtest::ErrorOf([&] { scene.SetPenColor(0, 255); }), QStringLiteral("Для сцены не установлена страница PDF"));
  scene.DrawToPage(document.AddPage(), AddOutline({TPoint3(0, 0, 0), TPoint3(1, 1, 0)}, 0));
  scene.BeginPrimitive(5);
  scene.Vertex2D(0, 0);
  EXPECT_EQ(kvtest::ErrorOf([&] { scene.EndPrimitive(); }), QStringLiteral("Отрисовка примитива не реализована 5"));
  EXPECT_EQ(kvtest::ErrorOf([&] { scene.DrawText(nullptr, nullptr, 1, reinterpret_cast<const QChar*>(u"x")); }), QStringLiteral("PDF Scene: Сцена не находится в режиме вывода текста"));
}

// Widths in mm are mm on paper, pixel widths the thinnest line; a stipple bit is a point;
// text runs: the object carries font, size (the font height) and colour, the second run
// its colour and size again, a run like its predecessor nothing, a run of another height
// its font and size (a size alone is never written).
TEST_F(PdfFileScene, WidthsDashesAndTextRunsAsWritten) {
  // 200 x 100 units on landscape A4 without margins: 297 mm / 200 units
  Scene->GetExportSettings()->PaperFormat = {QByteArray(), 297, 210};
  Scene->GetExportSettings()->Margins.SetLeft(0);
  Scene->GetExportSettings()->Margins.SetRight(0);
  Scene->GetExportSettings()->Margins.SetTop(0);
  Scene->GetExportSettings()->Margins.SetBottom(0);
  AddOutline({TPoint3(0, 0, 0), TPoint3(200, 100, 0)}, 0);
  Scene->DrawToPage(Page, Root);
  const double s = Scene->GetPixelsPerUnitX();
  EXPECT_NEAR(s, PDFMillimetresToPoints(297) / 200, 1e-3);
  EXPECT_NEAR(Scene->GetMillimetreFactor(), 72 / 25.4 / s, 1e-5);
  EXPECT_NEAR(Scene->GetDashUnit(), 1 / s, 1e-6);
  Scene->SetLineWidthMM(0.5f);
  EXPECT_NEAR(Page->Canvas()->GetLineWidth(), 0.5 * 72 / 25.4 / s, 1e-5);
  Scene->SetLineWidth(3);
  EXPECT_EQ(Page->Canvas()->GetLineWidth(), 0);
  Scene->SetLineWidthMM(-1);
  EXPECT_EQ(Page->Canvas()->GetLineWidth(), 0);
  Scene->SetLineStipple(0x00FF, 1);
  EXPECT_TRUE(Page->Canvas()->GetLineDash() == PDFLineDash(0x00FF, float(1 / s)));

  TkvFont* font = Scene->GetFont();
  font->SetName(QStringLiteral("Liberation Sans"));
  font->SetHeight(2.5f);
  font->SetColor(0x0000FF);
  const TPoint3 at(10, 20, 0);
  Scene->BeginText(&at, nullptr);
  Scene->DrawText(nullptr, nullptr, 2, reinterpret_cast<const QChar*>(u"ab"));
  Scene->DrawText(nullptr, nullptr, 2, reinterpret_cast<const QChar*>(u"cd"));
  Scene->DrawText(nullptr, nullptr, 2, reinterpret_cast<const QChar*>(u"ef"));
  font->SetHeight(5);
  Scene->DrawText(nullptr, nullptr, 2, reinterpret_cast<const QChar*>(u"gh"));
  Scene->EndText();
  const QByteArray content = Content();
  const QList<QByteArray> tf = [&] {
    QList<QByteArray> out;
    for (const QByteArray& l : content.split('\n'))
      if (l.trimmed().endsWith("Tf")) out << l.trimmed();
    return out;
  }();
  // the first run's item has no size of its own, so the second names font and size again
  EXPECT_EQ(tf, QList<QByteArray>({"/F1 2.5 Tf", "/F1 2.5 Tf", "/F1 5 Tf"})) << content.constData();
  EXPECT_EQ(content.count("1 0 0 rg"), 3) << content.constData();
  EXPECT_TRUE(content.contains("10 20 Td")) << content.constData();
}

// A label ended on a recorded page becomes its lines at once: a second page drawing the
// same font names it among its own resources (the font found again is not taken as
// used there already), and a label that something was drawn after while it was open
// keeps its place before it.
TEST_F(PdfFileScene, EndedLabelsKeepTheirPlaceAndEveryPageNamesItsFont) {
  AddOutline({TPoint3(0, 0, 0), TPoint3(200, 100, 0)}, 0);
  TPDFPage* second = Document->AddPage();
  TkvPDFFileScene other;
  Scene->DrawToPage(Page, Root);
  other.DrawToPage(second, Root);
  const TPoint3 at(10, 20, 0);
  for (TkvPDFFileScene* scene : {Scene.get(), &other}) {
    scene->GetFont()->SetName(QStringLiteral("Liberation Sans"));
    scene->GetFont()->SetHeight(2.5f);
    scene->BeginText(&at, nullptr);
    scene->DrawText(nullptr, nullptr, 2, reinterpret_cast<const QChar*>(u"ab"));
    scene->EndText();
  }
  // open while a line is drawn: the label stays before the line
  Scene->BeginText(&at, nullptr);
  Scene->DrawText(nullptr, nullptr, 2, reinterpret_cast<const QChar*>(u"cd"));
  const TPoint3 line[2] = {TPoint3(0, 0, 0), TPoint3(5, 5, 0)};
  Scene->BeginPrimitive(kvpLineStrip);
  for (const TPoint3& p : line) Scene->Vertex3DV(&p);
  Scene->EndPrimitive();
  Scene->EndText();
  const QByteArray content = Content();
  const qsizetype label = content.lastIndexOf("BT");
  ASSERT_GE(label, 0) << content.constData();
  EXPECT_EQ(content.count("BT"), 2) << content.constData();
  EXPECT_LT(label, content.indexOf("0 0 m", label)) << content.constData();
  for (TPDFPage* page : {Page, second})
    EXPECT_TRUE(page->Dictionary().GetText("/Resources").contains("/Font <</F1 ")) << page->Number();
  const QString file = Save();
  pdf_test_tools::ExpectQpdfCheck(file);
  const pdf_test_tools::TToolRun run =
      pdf_test_tools::RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  EXPECT_EQ(run.Output.count("ab"), 2) << run.Output.constData();
  EXPECT_EQ(run.Output.count("cd"), 1) << run.Output.constData();
}

// An empty object, a point far from the origin and a line of no width all give a page qpdf accepts and a
// finite transformation.
TEST_F(PdfFileScene, ObjectsWithoutExtentStillGiveAValidPage) {
  const std::vector<std::vector<TPoint3>> shapes = {
      {},
      {TPoint3(5, 5, 0)},
      {TPoint3(5000, -3000, 0), TPoint3(5000, -3000, 0)},
      {TPoint3(5000, 0, 0), TPoint3(5000, 50, 0)}};
  int n = 0;
  for (const auto& points : shapes) {
    SCOPED_TRACE(n);
    TkvPDFDocument document;
    TPDFPage* page = document.AddPage();
    page->Canvas()->SetDirectMode();
    TkvPDFFileScene scene;
    auto* line = KvNewGraphic<TkvPolyLine>();
    for (const TPoint3& p : points) line->GetPoints()->AddPoint(p);
    scene.DrawToPage(page, line);
    EXPECT_TRUE(std::isfinite(scene.GetDashUnit()) && scene.GetDashUnit() > 0);
    EXPECT_TRUE(std::isfinite(scene.GetMillimetreFactor()) && scene.GetMillimetreFactor() > 0);
    // what there is lands on the paper
    for (const TPoint3& p : points) {
      const TPoint2 at = scene.PagePoint(p);
      EXPECT_TRUE(at.X >= 0 && at.X <= page->Width() && at.Y >= 0 && at.Y <= page->Height()) << at.X << " " << at.Y;
    }
    line->Draw(&scene);
    TkvGraphicObject::Free(line);
    const QString file = Dir.filePath(QStringLiteral("empty%1.pdf").arg(n++));
    document.SaveToFile(file);
    pdf_test_tools::ExpectQpdfCheck(file);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll().toLower();
    EXPECT_FALSE(bytes.contains("nan") || bytes.contains("inf ")) << "a transformation of no finite size";
  }
}

// The export settings frame edits the scene's own settings: landscape A4 with 10 mm
// margins. The margins are millimetres of the object's extent per paper millimetre, so on
// the deciding axis each comes out as 10 x 297 / 317 mm of paper.
TEST_F(PdfFileScene, TheSettingsFrameSetsPaperAndMargins) {
  {
    TFr_kv_PDFExportSettings frame;
    frame.SetObject(Scene->GetExportSettings());
    frame.SelectPaperFormat(KvFindPaperFormat("A4"));
    frame.Orientation->Horizontal()->click();
    frame.BtnWithPadding->click();
    for (TFr_kv_Edit* edit : {frame.PaddingLeft, frame.PaddingRight, frame.PaddingTop, frame.PaddingBottom})
      edit->SetText(QStringLiteral("10"));
    ASSERT_TRUE(frame.Save(false));
  }
  AddOutline({TPoint3(0, 0, 0), TPoint3(297, 100, 0)}, 0);
  Scene->DrawToPage(Page, Root);
  EXPECT_NEAR(Page->Width(), PDFMillimetresToPoints(297), 1e-3);
  EXPECT_NEAR(Page->Height(), PDFMillimetresToPoints(210), 1e-3);
  const double mm = PDFMillimetresToPoints(1);
  EXPECT_NEAR(Scene->PagePoint(TPoint3(0, 0, 0)).X / mm, 10.0 * 297 / 317, 0.01);
  EXPECT_NEAR((Page->Width() - Scene->PagePoint(TPoint3(297, 0, 0)).X) / mm, 10.0 * 297 / 317, 0.01);
  // dash unit and millimetre factor follow the horizontal scale of a landscape page
  EXPECT_NEAR(Scene->GetMillimetreFactor(), mm / Scene->GetPixelsPerUnitX(), 1e-5);
}

// An object of print style -1 stays off paper, its siblings are drawn.
TEST_F(PdfFileScene, PrintStyleMinusOneIsSkipped) {
  AddOutline({TPoint3(0, 0, 0), TPoint3(10, 0, 0)}, 0x0000FF);
  AddOutline({TPoint3(0, 5, 0), TPoint3(10, 5, 0)}, 0x00FF00)->SetPrintStyle(-1);
  AddOutline({TPoint3(0, 10, 0), TPoint3(10, 10, 0)}, 0xFF0000);
  Scene->DrawToPage(Page, Root);
  Root->Draw(Scene.get());
  const QByteArray content = Content();
  EXPECT_TRUE(content.contains("1 0 0 RG")) << content.constData();
  EXPECT_TRUE(content.contains("0 0 1 RG")) << content.constData();
  EXPECT_FALSE(content.contains("0 1 0 RG")) << content.constData();
}

// Colour and grey JPEG sources go into the file as they are (no read-back), over the
// image's size at the current origin.
TEST_F(PdfFileScene, JpegSourcesGoInAsTheyAre) {
  QImage colour(16, 8, QImage::Format_RGB32);
  colour.fill(Qt::red);
  QImage grey(8, 8, QImage::Format_Grayscale8);
  grey.fill(128);
  TJpegTexture colourTexture(colour), greyTexture(grey);
  AddOutline({TPoint3(0, 0, 0), TPoint3(40, 20, 0)}, 0);
  Page->Canvas()->SetDirectMode();
  Scene->DrawToPage(Page, Root);
  Scene->DrawImage(TSegment3(TPoint3(20, 10, 0), TPoint3(1, 1, 0)), &colourTexture);
  Scene->Translate(20, 0, 0);
  Scene->DrawImage(TSegment3(TPoint3(10, 10, 0), TPoint3(1, 1, 0)), &greyTexture);
  EXPECT_EQ(colourTexture.ReadBacks + greyTexture.ReadBacks, 0);
  const QString file = Save();
  pdf_test_tools::ExpectQpdfCheck(file);
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_TRUE(bytes.contains(colourTexture.Bytes().mid(2, 200)));
  EXPECT_TRUE(bytes.contains(greyTexture.Bytes().mid(2, 200)));
  const pdf_test_tools::TToolRun list = pdf_test_tools::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
  EXPECT_TRUE(list.Output.contains("rgb")) << list.Output.constData();
  EXPECT_TRUE(list.Output.contains("gray")) << list.Output.constData();
}

}  // namespace kv_pdffilescene_test
