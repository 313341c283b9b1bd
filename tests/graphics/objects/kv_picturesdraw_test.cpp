// Images drawn by the OpenGL scene under Xvfb, checked by their pixels: a raster picture
// inside its frame, and a PDF page rendered in the background then shown as a texture;
// a picture of both is saved with the screenshots.

#include "core/kv_mainthread.h"
#include "graphics/objects/kv_pictures.h"
#include "graphics/objects/kv_textobjects.h"
#include "support/kv_test_widgets.h"

#include "kv_image_testutil.h"
#include "kv_pictures_testutil.h"
#include "kv_shapesdraw_testutil.h"
#include "kv_textobjects_testutil.h"

#include <QDir>

namespace kv_picturesdraw_test {

using kvpicturetest::CountedBuffer;
using kvpicturetest::GatedPicture;
using kvshapesdraw::ShapesDraw;

const QRgb KWhite = qRgb(255, 255, 255);
const QRgb KBlack = qRgb(0, 0, 0);
const QRgb KRed = qRgb(255, 0, 0);

class PicturesDraw : public ShapesDraw {
protected:
  void SetUp() override {
    ShapesDraw::SetUp();
    kvpicturetest::RegisterPictures();
    kvtexttest::EnsureFonts();  // the image shows a text while its picture loads
  }
  // An image of width x height units with its lower left corner at (x, y).
  TkvImage* AddImage(double x, double y, double width, double height) {
    auto* image = Add<TkvImage>();
    image->SetWidth(width);
    image->SetHeight(height);
    image->GetPosition()->SetPoint(TPoint3(x, y, 0));
    return image;
  }
};

TEST_F(PicturesDraw, RasterPictureInsideItsFrame) {
  QImage red(16, 8, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  TkvImage* image = AddImage(-8, -2, 8, 4);
  image->SetBitmap(red);
  ASSERT_TRUE(image->GetPicture() && image->GetPicture()->GetLoaded());
  const QImage picture = Picture();
  // the inside is the picture
  EXPECT_TRUE(Near(picture.pixel(Column(-4), Row(0)), KRed, 8)) << std::hex << picture.pixel(Column(-4), Row(0));
  EXPECT_GT(CountNear(picture, KRed, 8, Column(-7.5), Row(1.5), Column(-0.5), Row(-1.5)), 7 * 20 * 3 * 20 - 40);
  // the frame, 2 pixels wide, black on every side (a pixel of tolerance)
  for (const auto& [x, y] : {std::pair{-8.0, 0.0}, {0.0, 0.0}, {-4.0, 2.0}, {-4.0, -2.0}}) {
    const int cx = Column(x), cy = Row(y);
    EXPECT_GE(CountNear(picture, KBlack, 60, cx - 1, cy - 1, cx + 1, cy + 1), 2) << x << ", " << y;
  }
  // nothing beyond it
  EXPECT_TRUE(Near(picture.pixel(Column(-8.5), Row(0)), KWhite, 8));
  EXPECT_TRUE(Near(picture.pixel(Column(0.5), Row(0)), KWhite, 8));
  EXPECT_TRUE(Near(picture.pixel(Column(-4), Row(2.5)), KWhite, 8));
}

TEST_F(PicturesDraw, PdfPageShownOnceRenderedInTheBackground) {
  TkvImage* image = AddImage(1, -2, 8, 4);
  image->SetAsyncPictures(true);
  // its left half red
  image->LoadPicture(new CountedBuffer(kvpicturetest::MakePdf(80, 40, QColor(255, 0, 0))), TkvPicture::psoOwned);
  TkvPicture* page = image->GetPicture();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(WaitServing([&] { return page->GetLoaded() && !page->GetLoading(); }, 20000));
  Picture();  // the first drawing loads the rendered page into its texture
  const QImage picture = Picture();
  EXPECT_GT(CountNear(picture, KRed, 24, Column(1.5), Row(1.5), Column(4.5), Row(-1.5)), 3 * 20 * 3 * 20 - 40);
  EXPECT_EQ(CountNear(picture, KRed, 60, Column(5.5), Row(1.5), Column(8.5), Row(-1.5)), 0);
  EXPECT_GT(CountNear(picture, KWhite, 8, Column(5.5), Row(1.5), Column(8.5), Row(-1.5)), 3 * 20 * 3 * 20 - 40);
  // the raster picture beside it, for the screenshot
  TkvImage* raster = AddImage(-9, -3, 8, 6);
  raster->SetBitmap(kvimgtest::Picture(128, 96));
  ASSERT_TRUE(Picture().save(QDir(kvtest::ScreenshotDir()).filePath(QStringLiteral("images.png"))));
}

TEST_F(PicturesDraw, LoadingTextWhileThePictureLoads) {
  GatedPicture* gated = nullptr;
  KvSetPictureCreator(KV_PICTURE_PDF, [&gated] { return gated = KvNewGraphic<GatedPicture>(); });
  TkvImage* image = AddImage(-8, -4, 16, 8);
  image->SetAsyncPictures(true);
  image->LoadPicture(new CountedBuffer("%PDF-1.4 steered"), TkvPicture::psoOwned, true);
  kvpicturetest::RegisterPictures();
  ASSERT_NE(gated, nullptr);
  gated->Closed = true;
  EXPECT_TRUE(gated->GetLoadPending());
  Picture();  // the first drawing starts the load on the loader
  ASSERT_TRUE(gated->GetLoading());
  const QImage loading = Picture();
  TkvText* text = image->GetLoadingText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), QStringLiteral("Изображение загружается"));
  EXPECT_EQ(text->GetColor(), 0xC0C0C0u);
  EXPECT_EQ(text->GetLayout(), 3);
  EXPECT_FLOAT_EQ(text->GetFontHeight(), 0.8f);
  EXPECT_EQ(text->GetPosition()->GetPoint(), TPoint3(0, 8, 0));
  EXPECT_EQ(text->GetAnchor()->GetPoint(), TPoint3(16, 8, 0));
  // grey glyphs hang below the image's top edge, 0.8 units = 16 pixels at the most
  const QRgb grey = qRgb(0xC0, 0xC0, 0xC0);
  EXPECT_GT(CountNear(loading, grey, 40, Column(-7.9), Row(3.9), Column(7.9), Row(3.2)), 30);
  EXPECT_EQ(CountNear(loading, grey, 40, Column(-7.9), Row(2.8), Column(7.9), Row(-3.9)), 0);
  gated->Open();
  ASSERT_TRUE(WaitServing([&] { return gated->GetLoaded() && !gated->GetLoading(); }, 10000));
  const QImage loaded = Picture();
  EXPECT_EQ(image->GetLoadingText(), nullptr) << "gone once loaded";
  EXPECT_EQ(CountNear(loaded, grey, 40, Column(-7.9), Row(3.9), Column(7.9), Row(-3.9)), 0);
}

}  // namespace kv_picturesdraw_test
