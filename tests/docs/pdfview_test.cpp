// The PDF view over real documents made here with QPdfWriter: opening (file and memory)
// and its failures, page checks, fitting, drawing, single-page extraction, and the
// page viewer and chooser driven with the real view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "docs/kv_pdfview.h"
#include "platform/sysutils.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_objecteditpdfview.h"

#include "support/kv_test_pdf.h"

namespace pdfview_test {

// Page i: size Sizes[i] points, its left half filled with Colors[i], the right half blank.
const QSize Sizes[] = {{200, 400}, {300, 150}, {100, 100}};
const QColor Colors[] = {QColor(220, 0, 0), QColor(0, 180, 0), QColor(0, 0, 220)};

// Pages come from the front of Sizes and Colors, so pages may be at most 3; MakePdf(1) holds just
// the red page of 200 x 400.
QByteArray MakePdf(int pages = 3) {
  std::vector<kvtest::TPdfPage> made;
  for (int i = 0; i < pages; ++i) made.push_back({Sizes[i], Colors[i]});
  return kvtest::HalfFilledPdf(made);
}

// Compares channel by channel, leaving room for rendering differences. The page colours, white and
// black stay well apart: Colors[1] differs from black by 180 in green, far above 40, so a missing
// drawing cannot pass for a page.
bool Near(const QColor& a, const QColor& b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Hands back the text of an Exception so that a test can compare it in one line. An action that
// ends normally gives a marker that equals none of the expected messages; an exception of another
// type passes through and fails the test.
QString Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no exception>");
}

class PDFView : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on FFile being a
  // path inside a usable folder.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FFile = Write(QStringLiteral("plan.pdf"), MakePdf());
  }
  // The file is closed when f goes out of scope, so the bytes are on disk before the caller opens
  // the returned path. An existing file of that name is replaced. The check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = FDir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // A closed view has current page -1, which keeps it apart from an open document standing on its
  // first page, 0.
  static void ExpectClosed(const TkvPDFView& view) {
    EXPECT_FALSE(view.IsLoaded());
    EXPECT_EQ(view.FileName(), QString());
    EXPECT_EQ(view.PageCount(), 0);
    EXPECT_EQ(view.CurrentPage(), -1);
  }
  static void ExpectPageSize(const TkvPDFView& view, int index, QSize size) {
    float w = 0, h = 0;
    view.GetPageSize(index, w, h);
    EXPECT_NEAR(w, size.width(), 0.5) << index;
    EXPECT_NEAR(h, size.height(), 0.5) << index;
  }

  // Deletes the folder with everything the test wrote when the fixture goes. The views are locals
  // of the test bodies, so they are destroyed before it.
  QTemporaryDir FDir;
  QString FFile;
};

TEST_F(PDFView, OpensFileAndMemoryWithPagesAndNaturalSizes) {
  TkvPDFView view;
  ExpectClosed(view);
  EXPECT_TRUE(view.OpenFile(FFile));
  EXPECT_TRUE(view.IsLoaded());
  EXPECT_EQ(view.FileName(), FFile);
  EXPECT_EQ(view.PageCount(), 3);
  EXPECT_EQ(view.CurrentPage(), 0);
  for (int i = 0; i < 3; ++i) ExpectPageSize(view, i, Sizes[i]);

  // a second file replaces the first
  const QString single = Write(QStringLiteral("одна страница.pdf"), MakePdf(1));
  // Leaves the first page on purpose: index 2 does not exist in the one-page file, so the 0
  // expected below shows that opening resets the current page.
  view.SetPage(2);
  EXPECT_TRUE(view.OpenFile(single));
  EXPECT_EQ(view.FileName(), single);
  EXPECT_EQ(view.PageCount(), 1);
  EXPECT_EQ(view.CurrentPage(), 0);

  // Kept in a named variable until after Close, so the memory handed to the view stays valid for
  // as long as the document is open.
  const QByteArray bytes = MakePdf();
  EXPECT_TRUE(view.OpenFromMemory(bytes.constData(), bytes.size()));
  EXPECT_EQ(view.FileName(), QString());
  EXPECT_EQ(view.PageCount(), 3);
  EXPECT_EQ(view.CurrentPage(), 0);
  ExpectPageSize(view, 1, Sizes[1]);

  view.Close();
  ExpectClosed(view);
}

// Every failed open leaves the view closed, also when a document was open before.
TEST_F(PDFView, FailedOpensRaiseAndLeaveTheViewClosed) {
  const QString missing = FDir.filePath(QStringLiteral("нет.pdf"));
  // Begins like a PDF but has no pages. From a file such content is reported as a document without
  // pages, while the memory cases below expect the message that the document could not be opened.
  const QString garbage = Write(QStringLiteral("garbage.pdf"), QByteArray("%PDF-1.4 this is no document"));
  const QString empty = Write(QStringLiteral("empty.pdf"), QByteArray());
  const QByteArray junk("not a pdf at all");
  struct Case {
    const char* what;
    std::function<void(TkvPDFView&)> open;
    QString message;
  } cases[] = {
      {"missing file", [&](TkvPDFView& v) { v.OpenFile(missing); }, QStringLiteral("Файл '%1' не существует.").arg(missing)},
      {"folder", [&](TkvPDFView& v) { v.OpenFile(FDir.path()); },
       QStringLiteral("Файл '%1' не существует.").arg(FDir.path())},
      {"garbage file", [&](TkvPDFView& v) { v.OpenFile(garbage); }, QStringLiteral("Документ не содержит страниц.")},
      {"empty file", [&](TkvPDFView& v) { v.OpenFile(empty); }, QStringLiteral("Документ не содержит страниц.")},
      {"garbage bytes", [&](TkvPDFView& v) { v.OpenFromMemory(junk.constData(), junk.size()); },
       QStringLiteral("Не удалось открыть документ.")},
      {"no bytes", [&](TkvPDFView& v) { v.OpenFromMemory(nullptr, 0); }, QStringLiteral("Не удалось открыть документ.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkvPDFView view;
    // Opened first so that ExpectClosed proves the old document is gone too. Page 0 would be valid
    // in it, so the "not loaded" message from SetPage(0) confirms the same.
    view.OpenFile(FFile);
    EXPECT_EQ(Message([&] { c.open(view); }), c.message);
    ExpectClosed(view);
    EXPECT_EQ(Message([&] { view.SetPage(0); }), QStringLiteral("Документ не загружен."));
  }
}

TEST_F(PDFView, PageIndicesAreChecked) {
  TkvPDFView view;
  float w = 0, h = 0;
  EXPECT_EQ(Message([&] { view.GetPageSize(0, w, h); }), QStringLiteral("Документ не загружен."));
  EXPECT_EQ(Message([&] { view.SavePage(FDir.filePath("x.pdf"), 0); }), QStringLiteral("Документ не загружен."));
  view.SetPage(-1);  // the current index is not checked again, even without a document

  view.OpenFile(FFile);
  // Just below the range, just past the last index (2), and far outside. Here -1 is refused,
  // unlike above, because the current index is now 0; a refused index leaves the current page
  // unchanged.
  for (int bad : {-1, 3, 100}) {
    EXPECT_EQ(Message([&] { view.SetPage(bad); }), Format(QStringLiteral("Индекс страницы %d выходит за допустимые пределы."), {bad}));
    EXPECT_EQ(view.CurrentPage(), 0);
  }
  EXPECT_EQ(Message([&] { view.GetPageSize(3, w, h); }), QStringLiteral("Индекс страницы 3 выходит за допустимые пределы."));
  QImage image(10, 10, QImage::Format_RGB32);
  QPainter painter(&image);
  EXPECT_EQ(Message([&] { view.DrawPage(&painter, image.rect(), 3); }),
            QStringLiteral("Индекс страницы 3 выходит за допустимые пределы."));
  view.SetPage(2);
  EXPECT_EQ(view.CurrentPage(), 2);
  view.SetCurrentPage(1);
  EXPECT_EQ(view.CurrentPage(), 1);
}

// The page is scaled by the smaller of the two ratios, and fractions are cut off, not rounded. For
// 200x400 in 100x141 the ratios are 0.5 and 0.3525; the second wins and gives 70.5 x 141, so 70 x
// 141.
TEST_F(PDFView, FitPageKeepsProportionsAndTruncates) {
  TkvPDFView view;
  view.OpenFile(FFile);
  struct Case {
    int page, width, height, fitWidth, fitHeight;
  } cases[] = {
      {0, 100, 100, 50, 100},   // 200x400: height limits
      {0, 100, 300, 100, 200},  // width limits
      {0, 100, 141, 70, 141},   // 70.5 truncated
      {0, 100, 200, 100, 200},  // exact
      {1, 100, 100, 100, 50},   // 300x150
      {1, 7, 100, 7, 3},        // 3.5 truncated
      {2, 33, 40, 33, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << ": " << c.width << "x" << c.height);
    // FitPageSize takes the available box in w and h and overwrites them with the fitted size, so
    // each case works on copies.
    int w = c.width, h = c.height;
    view.FitPageSize(c.page, w, h);
    EXPECT_EQ(QSize(w, h), QSize(c.fitWidth, c.fitHeight));
    // FitPage has no page argument and uses the current page, which must therefore be set first;
    // both ways have to agree.
    view.SetPage(c.page);
    EXPECT_EQ(view.FitPage(c.width, c.height), QSize(c.fitWidth, c.fitHeight));
  }
}

TEST_F(PDFView, DrawPageFillsTheRectOnWhite) {
  TkvPDFView view;
  QImage image(140, 240, QImage::Format_RGB32);
  // Black shows what was painted: the blank half of a page must turn white, and the margin around
  // the rect must stay black.
  image.fill(Qt::black);
  {
    // The inner block ends the painter before the image is filled again or its pixels are read.
    QPainter painter(&image);
    EXPECT_FALSE(view.DrawPage(&painter, QRect(0, 0, 100, 100), 0));  // closed: no exception
    EXPECT_FALSE(view.DrawPage(&painter, QRect(0, 0, 100, 100)));
  }
  view.OpenFile(FFile);
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    image.fill(Qt::black);
    const QRect rect(20, 20, 100, 200);  // every page is stretched over the whole rect
    {
      QPainter painter(&image);
      EXPECT_TRUE(view.DrawPage(&painter, rect, page));
    }
    // The rect covers x from 20 to 119, so x = 40 lies in the coloured left half and x = 100 in
    // the blank right half, both at mid-height.
    EXPECT_TRUE(Near(image.pixelColor(40, 120), Colors[page])) << image.pixelColor(40, 120).name().toStdString();
    EXPECT_TRUE(Near(image.pixelColor(100, 120), Qt::white)) << image.pixelColor(100, 120).name().toStdString();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::black));    // outside the rect
    EXPECT_EQ(image.pixelColor(130, 230), QColor(Qt::black));
  }
  // the current page through the viewer's entry
  view.SetPage(1);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    EXPECT_TRUE(view.DrawPage(&painter, image.rect()));
  }
  EXPECT_TRUE(Near(image.pixelColor(10, 120), Colors[1]));
  // an abort holds while the document is open, so one sent before a draw still ends it;
  // the document opened again draws
  view.Abort();
  // Wipes the page drawn before, so the colour checked at the end can only come from the draw
  // after reopening.
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    EXPECT_FALSE(view.DrawPage(&painter, image.rect()));
    view.OpenFile(FFile);
    EXPECT_TRUE(view.DrawPage(&painter, image.rect(), 1));
  }
  EXPECT_TRUE(Near(image.pixelColor(10, 120), Colors[1]));
}

TEST_F(PDFView, SavePageWritesThatPageAlone) {
  TkvPDFView view;
  view.OpenFile(FFile);
  const QString dest = FDir.filePath(QStringLiteral("страница 2.pdf"));
  EXPECT_TRUE(view.SavePage(dest, 1));

  TkvPDFView saved;
  saved.OpenFile(dest);
  EXPECT_EQ(saved.PageCount(), 1);
  ExpectPageSize(saved, 0, Sizes[1]);
  // Has the 2:1 proportions of the 300 x 150 page; x = 10 of 60 falls in its coloured half.
  QImage image(60, 30, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    EXPECT_TRUE(saved.DrawPage(&painter, image.rect(), 0));
  }
  EXPECT_TRUE(Near(image.pixelColor(10, 15), Colors[1]));

  // the current page through the viewer's entry; the source may be the destination itself
  view.SetPage(2);
  const QString copy = Write(QStringLiteral("copy.pdf"), MakePdf());
  TkvPDFView self;
  // The view still has this file open while SavePage writes over it. It must be opened again to
  // see the result: one page of 100 x 100, the third of the original.
  self.OpenFile(copy);
  self.SetPage(2);
  EXPECT_TRUE(self.SavePage(copy));
  self.OpenFile(copy);
  EXPECT_EQ(self.PageCount(), 1);
  ExpectPageSize(self, 0, Sizes[2]);

  // failures answer false and leave no file behind
  const QString noFolder = FDir.filePath(QStringLiteral("no/such/folder/x.pdf"));
  // Index 0 is valid, so the false answer comes from the missing folder alone.
  EXPECT_FALSE(view.SavePage(noFolder, 0));
  EXPECT_FALSE(QFile::exists(noFolder));
  const QByteArray bytes = MakePdf();
  TkvPDFView memory;
  memory.OpenFromMemory(bytes.constData(), bytes.size());
  const QString fromMemory = FDir.filePath(QStringLiteral("m.pdf"));
  EXPECT_FALSE(memory.SavePage(fromMemory, 0));  // no source file
  EXPECT_FALSE(QFile::exists(fromMemory));
}

// The page viewer and chooser of the program with the real view installed.
TEST_F(PDFView, ChooserShowsPagesAndExtractsTheChosenOne) {
  InstallKvPDFView();
  QString label, labelAfter;
  QColor shown;
  bool answered = false;
  // ChoosePDFPage blocks in a modal form, so the steps that operate it are queued beforehand and
  // run inside the form's event loop. The captured locals are still alive then, since the call has
  // not returned.
  QTimer::singleShot(0, [&] {
    std::function<void(int)> answer = [&](int tries) {
      auto* form = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
      if (!form) {
        if (tries > 0) QTimer::singleShot(10, [&, tries] { answer(tries - 1); });
        return;
      }
      auto* frame = qobject_cast<TFr_kv_PDFView*>(form->Frame());
      if (frame) {
        label = frame->LabelPage->text();
        frame->BtnNext->click();
        labelAfter = frame->LabelPage->text();
        // The picture is read after the click on Next, so it should show the second page; a
        // quarter of the width at mid-height lies in its coloured half.
        const QImage image = frame->Image->pixmap().toImage();
        if (!image.isNull()) shown = image.pixelColor(image.width() / 4, image.height() / 2);
      }
      answered = true;
      // Pressed even when the frame is not the expected one, so the modal call can return; the
      // empty labels then fail the checks instead of leaving the test waiting.
      form->ExOkClick();
    };
    answer(300);
  });
  TkvPDFPageChoice choice;
  choice.Extract = true;
  const bool chosen = ChoosePDFPage(FFile, choice);
  // The factory is removed before the first ASSERT, which may leave the test early, so the real
  // view does not stay installed for other tests.
  SetPDFViewFactory({});
  ASSERT_TRUE(answered);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(label, QStringLiteral("Страница 1 из 3"));
  EXPECT_EQ(labelAfter, QStringLiteral("Страница 2 из 3"));
  EXPECT_TRUE(Near(shown, Colors[1])) << shown.name().toStdString();
  // Page counts from 0 while the label counts from 1, so "Страница 2" is page 1 here.
  EXPECT_EQ(choice.Page, 1);
  ASSERT_FALSE(choice.ExtractedFileName.isEmpty());
  TkvPDFView extracted;
  extracted.OpenFile(choice.ExtractedFileName);
  EXPECT_EQ(extracted.PageCount(), 1);
  ExpectPageSize(extracted, 0, Sizes[1]);
  // Closed before the file is removed, because Windows refuses to delete a file that is still
  // open. The extracted file is left to the caller to delete.
  extracted.Close();
  QFile::remove(choice.ExtractedFileName);

  // the chooser's open failures reach the caller
  InstallKvPDFView();
  TkvPDFPageChoice other;
  EXPECT_EQ(Message([&] { ChoosePDFPage(FDir.filePath("нет.pdf"), other); }),
            QStringLiteral("Файл '%1' не существует.").arg(FDir.filePath("нет.pdf")));
  SetPDFViewFactory({});
  // After a failed open the choice holds -1, which is no page index, so it cannot be taken for the
  // first page.
  EXPECT_EQ(other.Page, -1);
}

}  // namespace pdfview_test
