// The PDF page picture: a page written by the PDF writer, placed as a picture, gives back
// its strokes and fills where drawn (in the picture's content, scaled to its size) and a
// bitmap; without bitmap, or when the page cannot be rendered, the content alone; a load
// cancelled on a large page ends without objects, leak or hang.

#include "docs/kv_pdfpicture.h"
#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "core/kv_mainthread.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "support/kv_test_watchdog.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace kv_pdfpicture_test {

// One page of the size (points) drawn by the writer; the saved bytes.
QByteArray Written(float width, float height, const std::function<void(TPDFCanvas*)>& draw) {
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  page->SetSize(width, height);
  page->Canvas()->SetDirectMode();
  draw(page->Canvas());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  document.SaveToStream(&buffer);
  return bytes;
}

// A red L and a blue triangle on a page of 200 x 100.
QByteArray Drawing() {
  return Written(200, 100, [](TPDFCanvas* canvas) {
    canvas->SetColor(0x0000FF);
    const TPDFPoint line[] = {{20, 80}, {120, 80}, {120, 30}};
    canvas->DrawPolyline(line, 3, false);
    canvas->WriteCommand("0 0 1 rg 150 10 m 190 10 l 170 40 l f");
  });
}

struct TContent {
  std::vector<std::pair<TPoint2F, TPoint2F>> Segments;
  std::vector<TkvArray<TPoint2F>> Fills;
};

void Gather(TkvGraphicObject* object, TContent& out) {
  if (auto* line = dynamic_cast<TkvMultiLine2D*>(object)) {
    const TkvArray<TPoint2F>& p = line->GetLinePoints();
    for (int i = 0; i + 1 < line->GetIndexCount(); i += 2)
      out.Segments.push_back({p[line->GetPointIndex(i)], p[line->GetPointIndex(i + 1)]});
  }
  if (auto* polygon = dynamic_cast<TkvPolygon2D*>(object)) out.Fills.push_back(polygon->GetPoints2F());
  for (int i = 0; i < object->GetChildCount(); ++i) Gather(object->GetChild(i), out);
}

bool Near(const TPoint2F& a, float x, float y) { return std::fabs(a.X - x) < 0.01f && std::fabs(a.Y - y) < 0.01f; }

class PdfPicture : public ::testing::Test {
protected:
  void TearDown() override {
    if (Picture) TkvGraphicObject::Free(Picture);
  }
  void Load(const QByteArray& bytes, bool async) {
    Picture = KvNewGraphic<TkvPDFPicture>();
    Picture->SetRenderBitmap(RenderBitmap);
    Picture->SetAsyncRequested(async);
    auto* stream = new QBuffer;
    stream->setData(bytes);
    stream->open(QIODevice::ReadOnly);
    Picture->SetSource(stream, TkvPicture::psoOwned, false);
  }
  bool RenderBitmap = true;
  TkvPDFPicture* Picture = nullptr;
};

TEST_F(PdfPicture, AWrittenPageGivesBackItsStrokesAndFillsWhereDrawn) {
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async ? "in the background" : "at once");
    Load(Drawing(), async);
    ASSERT_TRUE(WaitServing([&] { return Picture->GetLoaded() && !Picture->GetLoading(); }, 20000));
    TkvGraphicObject* content = Picture->GetContent();
    ASSERT_NE(content, nullptr);
    // attached on the main thread, owned by the picture
    EXPECT_EQ(content->GetOwner(), Picture);
    EXPECT_EQ(content->GetParent(), Picture);
    TContent got;
    Gather(content, got);
    ASSERT_EQ(got.Segments.size(), 2u);
    EXPECT_TRUE(Near(got.Segments[0].first, 20, 80) && Near(got.Segments[0].second, 120, 80));
    EXPECT_TRUE(Near(got.Segments[1].first, 120, 80) && Near(got.Segments[1].second, 120, 30));
    ASSERT_EQ(got.Fills.size(), 1u);
    EXPECT_TRUE(Near(got.Fills[0][2], 170, 40));
    ASSERT_NE(Picture->GetBitmap(), nullptr);
    EXPECT_EQ(Picture->GetBitmap()->GetParent(), Picture);
    // the content is in page points: the picture's size scales it
    Picture->SetSize(20, 10);
    ASSERT_TRUE(content->HasScale());
    EXPECT_NEAR(content->NeedScale()->GetX(), 0.1, 1e-6);
    EXPECT_NEAR(content->NeedScale()->GetY(), 0.1, 1e-6);
    TkvGraphicObject::Free(std::exchange(Picture, nullptr));
  }
}

// Without the bitmap, and with a page too large to render (10 x its size passes every
// texture), the vector content stays and no blank bitmap stands for the page.
TEST_F(PdfPicture, ContentWithoutABitmap) {
  struct TCase {
    const char* Name;
    bool Render;
    float Width;
  } cases[] = {{"bitmap off", false, 200}, {"render fails", true, 200000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RenderBitmap = c.Render;
    Load(Written(c.Width, 100, [](TPDFCanvas* canvas) {
           const TPDFPoint line[] = {{20, 80}, {120, 80}};
           canvas->DrawPolyline(line, 2, false);
         }),
         false);
    EXPECT_TRUE(Picture->GetLoaded());
    ASSERT_NE(Picture->GetContent(), nullptr);
    TContent got;
    Gather(Picture->GetContent(), got);
    EXPECT_EQ(got.Segments.size(), 1u);
    EXPECT_EQ(Picture->GetBitmap(), nullptr);
    TkvGraphicObject::Free(std::exchange(Picture, nullptr));
  }
}

// A large page asked to stop at once, or a little later, ends unloaded: no content, no
// bitmap, nothing left over (LeakSanitizer), no hang.
TEST_F(PdfPicture, ACancelledLoadOnALargePageEndsWithoutObjects) {
  const QByteArray large = Written(2000, 2000, [](TPDFCanvas* canvas) {
    std::vector<TPDFPoint> points;
    for (int i = 0; i < 100000; ++i) points.push_back({float(i % 2000), float((i * 7) % 2000)});
    canvas->DrawLines(points.data(), int(points.size()));
  });
  kvtest::THangWatchdog watchdog("a cancelled PDF picture load", std::chrono::seconds(240));
  for (const int delayMs : {0, 5, 30, 120}) {
    SCOPED_TRACE(delayMs);
    Load(large, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    Picture->CancelLoading(true);
    EXPECT_FALSE(Picture->GetLoading());
    EXPECT_FALSE(Picture->GetLoaded());
    EXPECT_EQ(Picture->GetContent(), nullptr);
    EXPECT_EQ(Picture->GetBitmap(), nullptr);
    TkvGraphicObject::Free(std::exchange(Picture, nullptr));
  }
}

}  // namespace kv_pdfpicture_test
