// The page collector: node records of a page become multilines and polygons in the cells
// of the grid (the edge cases as a table), malformed nodes end safely, long paths keep
// every segment, unbuilt objects go with the collector; and a page written by the PDF
// writer gives its strokes and fills back where they were drawn.

#include "docs/kv_pdfpagecollector.h"
#include "docs/kv_pdfrenderer.h"
#include "docs/kv_pdfview.h"
#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_lines.h"
#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv_pdfpagecollector_test {

struct TNode {
  int Kind = 2;
  std::string Letters;
  std::vector<float> Operands;
  quint32 Color = 0x0000FF;
  std::vector<float> Matrix = {1, 0, 0, 1, 0, 0};
};

void Feed(TkvPDFPageCollector& collector, const TNode& n) {
  kvpdf::TPageNode node;
  node.Kind = n.Kind;
  node.Commands = n.Letters.data();
  node.CommandCount = int32_t(n.Letters.size());
  node.Operands = n.Operands.data();
  node.OperandCount = int32_t(n.Operands.size());
  node.Color = n.Color;
  std::copy(n.Matrix.begin(), n.Matrix.end(), node.Matrix);
  collector.AddNode(node);
}

struct TPlaced {
  TkvGraphicObject* Object;
  int Depth;
};

// Every object of every cell with the cell's depth, cells in order.
void Placed(const TkvPDFPageCollector& cell, std::vector<TPlaced>& out) {
  for (TkvGraphicObject* o : cell.GetObjects()) out.push_back({o, cell.GetDepth()});
  for (int i = 0; i < cell.GetCellCount(); ++i) Placed(*cell.GetCell(i), out);
}

std::vector<TPlaced> Placed(const TkvPDFPageCollector& root) {
  std::vector<TPlaced> out;
  Placed(root, out);
  return out;
}

// The segments of a multiline as point pairs.
std::vector<std::pair<TPoint2F, TPoint2F>> Segments(const TkvMultiLine2D* line) {
  std::vector<std::pair<TPoint2F, TPoint2F>> out;
  const TkvArray<TPoint2F>& p = line->GetLinePoints();
  for (int i = 0; i + 1 < line->GetIndexCount(); i += 2)
    out.push_back({p[line->GetPointIndex(i)], p[line->GetPointIndex(i + 1)]});
  return out;
}

struct TCase {
  const char* Name;
  std::vector<TNode> Nodes;
  // what is placed: "<class>@<depth>:<points>" in cell order, and for multilines the
  // segment count, for colours the pen or fill colour
  std::vector<std::string> Expected;
};

std::string Describe(const TPlaced& p) {
  std::string s;
  if (auto* line = dynamic_cast<TkvMultiLine2D*>(p.Object))
    s = "line@" + std::to_string(p.Depth) + ":" + std::to_string(line->GetPointCount()) + "/" +
        std::to_string(line->GetIndexCount() / 2) + "#" + std::to_string(line->GetPen()->GetColor());
  else if (auto* polygon = dynamic_cast<TkvPolygon2D*>(p.Object))
    s = "polygon@" + std::to_string(p.Depth) + ":" + std::to_string(polygon->GetPoints2F().GetCount()) + "#" +
        std::to_string(polygon->GetColor());
  return s;
}

// On a page of 200 x 100 with the identity transformation.
TEST(PdfPageCollector, NodesBecomeObjectsInTheirCells) {
  const float nan = std::nanf("");
  const std::vector<TCase> cases = {
      {"100 wide fits no depth-1 cell (40 x 20): the root", {{2, "ML", {0, 0, 100, 0}}}, {"line@0:2/1#255"}},
      {"a small box lands in a depth-3 cell holding its lower corner", {{2, "ML", {1, 1, 2, 1}}}, {"line@3:2/1#255"}},
      {"l closes the path", {{2, "MLLl", {10, 10, 20, 10, 20, 20, 10, 20}}}, {"line@1:4/4#255"}},
      {"two paths of one colour in one depth-2 cell share a line",
       {{2, "ML", {10, 10, 12, 10}}, {2, "ML", {10, 11, 12, 11}}},
       {"line@2:4/2#255"}},
      {"at the root they stay apart",
       {{2, "ML", {0, 0, 100, 0}}, {2, "ML", {0, 50, 100, 50}}},
       {"line@0:2/1#255", "line@0:2/1#255"}},
      {"R in a filled node is one polygon of 4 points", {{3, "R", {0, 0, 50, 50}}}, {"polygon@0:4#255"}},
      {"a letter outside the table flushes in the node's colour, later paths take 0",
       {{2, "MLQML", {0, 0, 100, 0, 0, 50, 100, 50}}},
       {"line@0:2/1#255", "line@0:2/1#0"}},
      {"after a single pending point Q drops it and keeps the colour",
       {{2, "MQML", {0, 0, 0, 50, 100, 50}}},
       {"line@0:2/1#255"}},
      {"a pending single point is dropped at the next move (m h)",
       {{2, "MML", {150, 90, 0, 50, 100, 50}}},
       {"line@0:2/1#255"}},
      {"a curve across the shorter side: 30 steps", {{2, "MC", {0, 0, 0, 30, 100, 30, 100, 0}}}, {"line@0:31/30#255"}},
      {"V starts its curve on the last point", {{2, "MV", {0, 0, 0, 30, 100, 0}}}, {"line@0:31/30#255"}},
      {"a tiny curve: 10 steps", {{2, "MC", {1, 1, 1, 1.1f, 1.1f, 1.1f, 1.1f, 1}}}, {"line@3:11/10#255"}},
      {"letters wanting more operands than carried end the node", {{2, "MLL", {0, 0, 100, 0, 5}}}, {"line@0:2/1#255"}},
      {"no operands at all", {{2, "ML", {}}}, {}},
      {"non-finite values make no object", {{2, "ML", {0, 0, nan, 0}}, {3, "MLL", {0, 0, 1, 1, 2, nan}}}, {}},
      {"V and Y without points are ignored, their operands untouched",
       {{2, "VML", {0, 0, 100, 0}}},
       {"line@0:2/1#255"}},
      {"kinds other than 2 and 3 give nothing", {{10, "ML", {0, 0, 100, 0}}, {7, "ML", {0, 0, 100, 0}}}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvPDFPageCollector root(200, 100);
    for (const TNode& n : c.Nodes) Feed(root, n);
    std::vector<std::string> got;
    for (const TPlaced& p : Placed(root)) got.push_back(Describe(p));
    EXPECT_EQ(got, c.Expected);
  }
  // y is flipped: drawing y grows upward from the page's lower edge
  TkvPDFPageCollector root(200, 100);
  Feed(root, {2, "ML", {0, 0, 100, 0}});
  const auto segments = Segments(static_cast<TkvMultiLine2D*>(root.GetObjects().at(0)));
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].first.Y, 100);
  EXPECT_EQ(segments[0].second.X, 100);
  // the closing pair of "l" goes back to the first point
  TkvPDFPageCollector closing(200, 100);
  Feed(closing, {2, "MLLl", {10, 10, 20, 10, 20, 20, 10, 20}});
  const auto loop = Segments(static_cast<TkvMultiLine2D*>(Placed(closing).at(0).Object));
  ASSERT_EQ(loop.size(), 4u);
  EXPECT_EQ(loop[3].first.X, 10);
  EXPECT_EQ(loop[3].first.Y, 80);
  EXPECT_EQ(loop[3].second.X, 10);
  EXPECT_EQ(loop[3].second.Y, 90);
}

int CellsBelow(const TkvPDFPageCollector& cell) {
  int count = cell.GetCellCount();
  for (int i = 0; i < cell.GetCellCount(); ++i) count += CellsBelow(*cell.GetCell(i));
  return count;
}

// The full grid is over 16,000 cells and most pages, and most fuzz inputs, fill a few:
// a cell is split only when an object is sought in it.
TEST(PdfPageCollector, CellsAreMadeOnlyWhereObjectsAreSought) {
  TkvPDFPageCollector root(200, 100);
  EXPECT_EQ(CellsBelow(root), 0);
  Feed(root, {2, "ML", {0, 0, 100, 0}});  // fits no depth-1 cell: only the root splits
  EXPECT_EQ(CellsBelow(root), 25);
  Feed(root, {2, "ML", {1, 1, 2, 1}});  // down to depth 3 through one cell of each level
  EXPECT_EQ(CellsBelow(root), 75);
  Feed(root, {2, "ML", {1, 1.5f, 2, 1.5f}});  // the same cells again
  EXPECT_EQ(CellsBelow(root), 75);
  Feed(root, {3, "R", {190, 90, 190.5f, 90.5f}});  // another corner: two more levels of 25
  EXPECT_EQ(CellsBelow(root), 125);
  std::vector<std::string> got;
  for (const TPlaced& p : Placed(root)) got.push_back(Describe(p));
  EXPECT_EQ(got, (std::vector<std::string>{"line@0:2/1#255", "polygon@3:4#255", "line@3:4/2#255"}));
}

// A page of no size still collects, without flattening (its steps would divide by 0).
TEST(PdfPageCollector, APageOfNoSizeDoesNotFlatten) {
  for (const auto& [w, h] : {std::pair{0.f, 0.f}, std::pair{0.f, 100.f}, std::pair{-5.f, 100.f}}) {
    TkvPDFPageCollector root(w, h);
    Feed(root, {2, "MC", {0, 0, 0, 30, 100, 30, 100, 0}});
    const std::vector<TPlaced> placed = Placed(root);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Object->GetPointCount(), 2);
  }
}

// More points than a 16-bit index reaches: every segment is kept on its own points.
TEST(PdfPageCollector, ALongPathKeepsEverySegment) {
  constexpr int n = 70000;
  TNode node{2, "M", {0, 0}};
  for (int i = 1; i < n; ++i) {
    node.Letters += 'L';
    node.Operands.push_back(float(i % 2) * 50);
    node.Operands.push_back(float(i) * 0.001f);
  }
  TkvPDFPageCollector root(200, 100);
  Feed(root, node);
  int segments = 0;
  bool zigzag = true;
  for (const TPlaced& p : Placed(root)) {
    auto* line = dynamic_cast<TkvMultiLine2D*>(p.Object);
    ASSERT_TRUE(line);
    for (const auto& [a, b] : Segments(line)) {
      ++segments;
      zigzag = zigzag && std::fabs(std::fabs(a.X - b.X) - 50) < 1e-3 && std::fabs(std::fabs(a.Y - b.Y) - 0.001f) < 1e-4;
    }
  }
  EXPECT_EQ(segments, n - 1);
  EXPECT_TRUE(zigzag) << "a segment joins points that were never neighbours";
}

// Built: the objects belong to the container (cells of more than 5 in a group of their
// own); never built (a cancelled load): they go with the collector (LeakSanitizer).
TEST(PdfPageCollector, BuiltObjectsBelongToTheContainerAndUnbuiltOnesGoWithTheCollector) {
  {
    TkvPDFPageCollector unbuilt(200, 100);
    for (int i = 0; i < 20; ++i) Feed(unbuilt, {3, "R", {float(i), 0, float(i) + 0.5f, 0.5f}});
    EXPECT_EQ(unbuilt.GetDescendantCount(), 20);
  }
  TkvGraphicObject* content = KvNewGraphic<TkvGraphicObject>();
  {
    TkvPDFPageCollector root(200, 100);
    // seven polygons in one depth-3 cell, one line at the root
    for (int i = 0; i < 7; ++i) Feed(root, {3, "R", {1 + i * 0.05f, 1, 1.04f + i * 0.05f, 1.04f}});
    Feed(root, {2, "ML", {0, 0, 150, 0}});
    root.BuildObjects(content);
    EXPECT_TRUE(Placed(root).empty());
  }
  EXPECT_EQ(content->GetChildCount(), 2);
  int groups = 0, lines = 0;
  for (int i = 0; i < content->GetChildCount(); ++i) {
    TkvGraphicObject* child = content->GetChild(i);
    EXPECT_EQ(child->GetOwner(), content);
    if (dynamic_cast<TkvMultiLine2D*>(child)) ++lines;
    if (child->GetChildCount() == 7) {
      ++groups;
      for (int k = 0; k < 7; ++k) EXPECT_EQ(child->GetChild(k)->GetOwner(), child);
    }
  }
  EXPECT_EQ(groups, 1);
  EXPECT_EQ(lines, 1);
  TkvGraphicObject::Free(content);
}

// --- through the renderer

class PdfPageNodes : public ::testing::Test {
protected:
  // One A4 page drawn by the writer; the bytes of the saved file.
  QByteArray Written(const std::function<void(TPDFCanvas*)>& draw) {
    TkvPDFDocument document;
    TPDFPage* page = document.AddPage();
    page->SetPaperFormat(PDFPaperFormats[PDFPaperA4]);
    page->Canvas()->SetDirectMode();
    draw(page->Canvas());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    document.SaveToStream(&buffer);
    return bytes;
  }
  struct TCollected {
    bool Ok = false;
    std::vector<std::string> Objects;
    std::vector<std::pair<TPoint2F, TPoint2F>> Segments;
    std::vector<TkvArray<TPoint2F>> Fills;
  };
  TCollected Collect(const QByteArray& pdf, bool abortFirst = false) {
    TCollected out;
    kvpdf::THandle doc = kvpdf::OpenFromMemory(pdf.constData(), pdf.size());
    EXPECT_TRUE(doc);
    if (!doc) return out;
    float w = 0, h = 0;
    kvpdf::GetPageSize(doc, 0, &w, &h);
    TkvPDFPageCollector root(w, h);
    if (abortFirst) kvpdf::Abort(doc);
    out.Ok = kvpdf::EnumPageNodes(doc, 0, &root, &TkvPDFPageCollector::NodeCallback);
    for (const TPlaced& p : Placed(root)) {
      out.Objects.push_back(Describe(p));
      if (auto* line = dynamic_cast<TkvMultiLine2D*>(p.Object))
        for (const auto& s : Segments(line)) out.Segments.push_back(s);
      if (auto* polygon = dynamic_cast<TkvPolygon2D*>(p.Object)) out.Fills.push_back(polygon->GetPoints2F());
    }
    kvpdf::Free(doc);
    return out;
  }
};

bool Near(const TPoint2F& a, float x, float y) { return std::fabs(a.X - x) < 0.01f && std::fabs(a.Y - y) < 0.01f; }

TEST_F(PdfPageNodes, AWrittenPageGivesBackItsStrokesAndFillsWhereDrawn) {
  const QByteArray pdf = Written([](TPDFCanvas* canvas) {
    canvas->SetColor(0x0000FF);
    const TPDFPoint line[] = {{100, 700}, {300, 700}, {300, 500}};
    canvas->DrawPolyline(line, 3, false);
    canvas->SetColor(0x00FF00);
    const TPDFPoint square[] = {{400, 100}, {450, 100}, {450, 150}, {400, 150}};
    canvas->DrawPolyline(square, 4, true);
    canvas->WriteCommand("0 0 1 rg");
    canvas->WriteCommand("50 50 m 90 50 l 90 80 l f");
    // a text and an image-free page otherwise: text gives no node
    canvas->WriteCommand("10 10 m h");
    canvas->WriteCommand("1 0 0 RG 200 200 m 260 200 l S");
  });
  const TCollected got = Collect(pdf);
  ASSERT_TRUE(got.Ok);
  // the red polyline: 2 segments at their drawn places (y up from the lower edge)
  auto has = [&](float x1, float y1, float x2, float y2) {
    return std::any_of(got.Segments.begin(), got.Segments.end(), [&](const auto& s) {
      return (Near(s.first, x1, y1) && Near(s.second, x2, y2)) || (Near(s.first, x2, y2) && Near(s.second, x1, y1));
    });
  };
  EXPECT_TRUE(has(100, 700, 300, 700));
  EXPECT_TRUE(has(300, 700, 300, 500));
  // the green square closes back to its first point
  EXPECT_TRUE(has(400, 150, 400, 100));
  // "m h" before the red line draws no extra segment from (10, 10)
  EXPECT_TRUE(has(200, 200, 260, 200));
  for (const auto& s : got.Segments) EXPECT_FALSE(Near(s.first, 10, 10) || Near(s.second, 10, 10));
  EXPECT_EQ(got.Segments.size(), 2u + 4u + 1u);
  ASSERT_EQ(got.Fills.size(), 1u);
  EXPECT_EQ(got.Fills[0].GetCount(), 3);
  EXPECT_TRUE(Near(got.Fills[0][1], 90, 50));
  const std::vector<std::string> colours = got.Objects;
  EXPECT_NE(std::find_if(colours.begin(), colours.end(),
                         [](const std::string& s) { return s.rfind("polygon", 0) == 0 && s.find("#16711680") != s.npos; }),
            colours.end())
      << "the fill's colour is 0x00BBGGRR of its RGB (blue)";
}

// The view's page-content entry: no collector is false, a page outside the document is the
// view's message, a page gives its paths.
TEST_F(PdfPageNodes, TheViewCollectsAPage) {
  const QByteArray pdf = Written([](TPDFCanvas* canvas) {
    const TPDFPoint line[] = {{100, 700}, {300, 700}};
    canvas->DrawPolyline(line, 2, false);
  });
  TkvPDFView view;
  view.OpenFromMemory(pdf.constData(), pdf.size());
  EXPECT_FALSE(view.CollectPage(0, nullptr));
  TkvPDFPageCollector root(595, 842);
  EXPECT_EQ(kvtest::ErrorOf([&] { view.CollectPage(1, &root); }),
            QStringLiteral("Индекс страницы 1 выходит за допустимые пределы."));
  EXPECT_TRUE(view.CollectPage(0, &root));
  EXPECT_EQ(Placed(root).size(), 1u);
  // a document opened from its file is read again from there
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("страница.pdf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
  file.close();
  view.OpenFile(file.fileName());
  TkvPDFPageCollector fromFile(595, 842);
  EXPECT_TRUE(view.CollectPage(0, &fromFile));
  EXPECT_EQ(Placed(fromFile).size(), 1u);
}

// An abort sent before the enumeration starts ends it: the abort is never taken back.
TEST_F(PdfPageNodes, AnAbortSentBeforeTheStartEndsTheEnumeration) {
  const QByteArray pdf = Written([](TPDFCanvas* canvas) {
    const TPDFPoint line[] = {{100, 700}, {300, 700}};
    canvas->DrawPolyline(line, 2, false);
  });
  const TCollected aborted = Collect(pdf, true);
  EXPECT_FALSE(aborted.Ok);
  EXPECT_TRUE(aborted.Objects.empty());
  EXPECT_TRUE(Collect(pdf).Ok);
  // so does a draw
  kvpdf::THandle doc = kvpdf::OpenFromMemory(pdf.constData(), pdf.size());
  ASSERT_TRUE(doc);
  QImage image(60, 80, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    EXPECT_TRUE(kvpdf::DrawPage(doc, 0, &painter, 0, 0, 60, 80));
    kvpdf::Abort(doc);
    EXPECT_FALSE(kvpdf::DrawPage(doc, 0, &painter, 0, 0, 60, 80));
  }
  kvpdf::Free(doc);
}

// A page's matrix [a b c d e f] maps (x, y) to (a x + c y + e, b x + d y + f), y then
// flipped on a page 100 high: rotated and skewed matrices tell b from c.
TEST(PdfPageCollector, PointsGoThroughTheNodesMatrix) {
  struct TMatrixCase {
    const char* Name;
    std::vector<float> Matrix;
    TPoint2F From, To;  // (10, 20) and (30, 20) on the page
  };
  const TMatrixCase cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, {10, 80}, {30, 80}},
      {"a quarter turn and a shift", {0, 1, -1, 0, 100, 0}, {80, 90}, {80, 70}},
      {"skewed along x", {1, 0, 0.5f, 1, 0, 0}, {20, 80}, {40, 80}},
      {"skewed along y", {1, 0.5f, 0, 1, 0, 0}, {10, 75}, {30, 65}},
  };
  for (const TMatrixCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvPDFPageCollector root(200, 100);
    TNode node{2, "ML", {10, 20, 30, 20}};
    node.Matrix = c.Matrix;
    Feed(root, node);
    const std::vector<TPlaced> placed = Placed(root);
    ASSERT_EQ(placed.size(), 1u);
    const auto segments = Segments(static_cast<TkvMultiLine2D*>(placed[0].Object));
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].first.X, c.From.X, 1e-4);
    EXPECT_NEAR(segments[0].first.Y, c.From.Y, 1e-4);
    EXPECT_NEAR(segments[0].second.X, c.To.X, 1e-4);
    EXPECT_NEAR(segments[0].second.Y, c.To.Y, 1e-4);
  }
}

// A page as a viewer shows it: a media box away from the origin starts at (0, 0), a page
// of /Rotate 90 turns clockwise with its size, a skewing "cm" skews.
TEST_F(PdfPageNodes, RotatedPagesAndOffsetMediaBoxesAsShown) {
  auto pdf = [](const QByteArray& pageEntries, const QByteArray& content) {
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    auto add = [&](const QByteArray& object) {
      offsets << int(out.size());
      out += QByteArray::number(offsets.size()) + " 0 obj\n" + object + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R " + pageEntries + " /Contents 4 0 R >>");
    add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const int xref = int(out.size());
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
  };
  struct TPageCase {
    const char* Name;
    QByteArray Entries;
    QByteArray Content;
    float Width, Height;
    TPoint2F From, To;
  };
  const TPageCase cases[] = {
      {"offset media box", "/MediaBox [100 50 300 150]", "110 70 m 150 70 l S", 200, 100, {10, 20}, {50, 20}},
      {"/Rotate 90", "/MediaBox [0 0 200 100] /Rotate 90", "50 20 m 150 20 l S", 100, 200, {20, 150}, {20, 50}},
      {"a skewed content matrix", "/MediaBox [0 0 200 100]", "1 0 0.5 1 0 0 cm 10 20 m 30 20 l S", 200, 100,
       {20, 20}, {40, 20}},
      {"/Rotate 90 of an offset box", "/MediaBox [100 50 300 150] /Rotate 90", "150 70 m 250 70 l S", 100, 200,
       {20, 150}, {20, 50}},
  };
  for (const TPageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QByteArray bytes = pdf(c.Entries, c.Content);
    kvpdf::THandle doc = kvpdf::OpenFromMemory(bytes.constData(), bytes.size());
    ASSERT_TRUE(doc);
    float w = 0, h = 0;
    kvpdf::GetPageSize(doc, 0, &w, &h);
    kvpdf::Free(doc);
    EXPECT_NEAR(w, c.Width, 0.01);
    EXPECT_NEAR(h, c.Height, 0.01);
    const TCollected got = Collect(bytes);
    ASSERT_TRUE(got.Ok);
    ASSERT_EQ(got.Segments.size(), 1u);
    const auto& [from, to] = got.Segments[0];
    EXPECT_TRUE(Near(from, c.From.X, c.From.Y)) << from.X << ", " << from.Y;
    EXPECT_TRUE(Near(to, c.To.X, c.To.Y)) << to.X << ", " << to.Y;
  }
}

}  // namespace kv_pdfpagecollector_test
