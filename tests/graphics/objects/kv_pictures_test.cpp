// Pictures and images without a display: content detection, the picture's states and
// source ownership, saving back, the image's size, scaling and frame, and background
// loads (a picture destroyed in mid-load, freed when loaded, the PDF page's load and
// cancel). The owned streams count their frees: each is freed exactly once.

#include "core/kv_mainthread.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_pictures.h"
#include "graphics/objects/opengl/kv_ogltexture.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_watchdog.h"

#include "kv_image_testutil.h"
#include "kv_objectscene_testutil.h"
#include "kv_pictures_testutil.h"
#include "kv_test_scenes.h"

#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace kv_pictures_test {

using kvpicturetest::CountedBuffer;
using kvpicturetest::GatedPicture;
using kvtest::ErrorOf;

// Exercises pictures and images against a recording scene, so that content detection, loading,
// saving and freeing can be checked from plain state. A test hands a stream to a picture or image,
// draws it where the load is deferred or waits where it runs in the background, then checks the
// loaded state, the kept source and the free counter. That counter is static and shared by the
// tests, so it has to be zeroed before a count is compared. Error texts are mostly compared whole,
// which ties these tests to the exact wording of the messages.
const QString KUnknownFormat = QStringLiteral("Программе не удалось распознать формат графического файла.");
const QString KNoSource = QStringLiteral("Изображение не содержит исходных данных.");

// Adds to the base fixture a zeroed free counter, fixed texture limits and a temporary directory.
// Objects from Make are freed in TearDown, so a test that frees an object itself has to create it
// with KvNewGraphic instead.
class PicturesTest : public kvobjecttest::ObjectSceneTest<> {
protected:
  void SetUp() override {
    kvpicturetest::RegisterPictures();
    ObjectSceneTest::SetUp();
    // The counter is static and keeps its value from the test before, while tests here compare it
    // with absolute numbers such as 50.
    CountedBuffer::Freed = 0;
    // textures of the image's own size
    const TkvGLTextureLimits limits{true, 4096};
    KvSetGLTextureLimits(&limits);
  }
  void TearDown() override {
    // The base frees the objects in Made first, so they are destroyed while the limits the test
    // ran with are still set.
    ObjectSceneTest::TearDown();
    KvSetGLTextureLimits(nullptr);
  }
  // Hides the base fixture's Draw to add the monochrome switch. The log is cleared first, so
  // Scene.Primitives holds just this drawing, and the mode is switched back afterwards, so the
  // next drawing starts in colour.
  void Draw(TkvGraphicObject* o, bool monochrome = false) {
    Scene.ClearLog();
    Scene.SetMonochrome(monochrome);
    o->Draw(&Scene);
    Scene.SetMonochrome(false);
  }
  QTemporaryDir Dir;
};

// The size is a parameter so that a test can tell by the image width which source was loaded: 6
// for the default, 8 for Png(8, 2).
QByteArray Png(int w = 6, int h = 4) { return kvimgtest::Encoded(kvimgtest::Picture(w, h), "PNG"); }

// --- Detection

TEST_F(PicturesTest, DetectsPdfByLeadingSignatureAndRasterByContent) {
  // Raster is the expected output argument: 3 for PNG, 2 for JPEG, 1 for BMP and 0 for a PDF or a
  // failure.
  struct Case {
    const char* Name;
    QByteArray Bytes;
    qint32 Format;  // -1: raises
    qint32 Raster;
  };
  // The PDF rows show that leading blanks and letter case do not matter, even with the signature
  // 302 bytes in, while "%PDF" without its dash is refused. The GIF row shows that being an image
  // is not enough: the content must be in one of the supported formats.
  const Case cases[] = {
      {"blanks then the signature", QByteArray("  \t\n%PDF-1.7\n"), KV_PICTURE_PDF, 0},
      {"lower case", QByteArray("%pdf-1.4"), KV_PICTURE_PDF, 0},
      {"blanks past one block", QByteArray(300, ' ') + "\r\n%PDF-", KV_PICTURE_PDF, 0},
      {"PNG", Png(), KV_PICTURE_RASTER, 3},
      {"JPEG", kvimgtest::Encoded(kvimgtest::Picture(6, 4), "JPEG"), KV_PICTURE_RASTER, 2},
      {"BMP", kvimgtest::Encoded(kvimgtest::Picture(6, 4), "BMP"), KV_PICTURE_RASTER, 1},
      {"text", QByteArray("Пожарная нагрузка"), -1, 0},
      {"only blanks", QByteArray(600, '\n'), -1, 0},
      {"four bytes of the signature", QByteArray("%PDF"), -1, 0},
      {"empty", QByteArray(), -1, 0},
      {"GIF: an image of no picture format", kvimgtest::Gif3x2(), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // read from an offset: the position is where detection starts and is kept
    QBuffer buffer;
    // Three foreign bytes go in front of the content. Detection that began at 0 instead of the
    // current position would meet "xyz" and fail even on a good PDF.
    buffer.setData("xyz" + c.Bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(3);
    // No case expects -5, so finding 0 after an error proves that detection wrote the argument
    // before it raised.
    qint32 raster = -5;
    if (c.Format < 0) {
      EXPECT_EQ(ErrorOf([&] { DetectPictureFormat(&buffer, raster); }), KUnknownFormat);
      EXPECT_EQ(raster, 0);
      continue;
    }
    EXPECT_EQ(DetectPictureFormat(&buffer, raster), c.Format);
    EXPECT_EQ(raster, c.Raster);
    EXPECT_EQ(buffer.pos(), 3);
  }
  // by file name, and a missing file
  const QString png = Dir.filePath(QStringLiteral("план.png"));
  QFile file(png);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Png());
  file.close();
  qint32 raster = 0;
  EXPECT_EQ(DetectPictureFormat(png, raster), KV_PICTURE_RASTER);
  EXPECT_EQ(raster, 3);
  EXPECT_TRUE(ErrorOf([&] { DetectPictureFormat(Dir.filePath(QStringLiteral("нет.png")), raster); }).contains(QStringLiteral("нет.png")));
}

// --- TkvPicture states and ownership

TEST_F(PicturesTest, DeferredSourceNeedsOwnershipAndLoadsAtFirstColourDrawing) {
  auto* picture = Make<GatedPicture>();
  QBuffer kept;
  kept.setData("10 x 10");
  kept.open(QIODevice::ReadOnly);
  // A deferred load reads the stream after this call has returned, so a source given without
  // reference or ownership is refused. The picture stays usable: the same stream is accepted by
  // the next call.
  EXPECT_EQ(ErrorOf([&] { picture->SetSource(&kept, TkvPicture::psoNone, true); }),
            QStringLiteral("Для отложенной загрузки изображение требуется режим влядения ссылкой либо полным владением потока."));
  picture->SetSource(&kept, TkvPicture::psoReference, true);
  EXPECT_TRUE(picture->GetLoadPending());
  EXPECT_EQ(picture->Decoded, 0);
  // A monochrome drawing leaves the load pending and decodes nothing; the colour drawing below is
  // what triggers it.
  Draw(picture, true);  // monochrome: not yet
  EXPECT_TRUE(picture->GetLoadPending());
  EXPECT_EQ(picture->Decoded, 0);
  Draw(picture);
  EXPECT_FALSE(picture->GetLoadPending());
  EXPECT_TRUE(picture->GetLoaded());
  EXPECT_EQ(picture->Decoded, 1);
  Draw(picture);
  EXPECT_EQ(picture->Decoded, 1) << "loaded once";
  // ownership 1 keeps the stream: it saves back
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  picture->SaveToStream(&out);
  EXPECT_EQ(out.data(), QByteArray("10 x 10"));
  // async needs a kept stream
  picture->SetAsyncRequested(true);
  EXPECT_EQ(ErrorOf([&] { picture->LoadFromStreamEx(&kept, TkvPicture::psoNone); }),
            QStringLiteral("Для ассинхронного режима не установлено связывание с потоком."));
}

TEST_F(PicturesTest, OwnedStreamsAreFreedOnceOnEveryPath) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    bool Deferred;
    bool Loaded;
  };
  // The cases cross loading at once with loading at the drawing, each with good and bad content. A
  // failed load must release the stream just as a successful one does.
  const Case cases[] = {
      {"loaded", "10 x 10", false, true},
      {"nothing to load", "bad", false, false},
      {"deferred, then loaded at drawing", "10 x 10", true, true},
      {"deferred, nothing to load", "bad", true, false},
      {"empty", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CountedBuffer::Freed = 0;
    // Created outside Made because the test frees it below; TearDown would otherwise free it a
    // second time.
    auto* picture = KvNewGraphic<GatedPicture>();
    picture->SetSource(new CountedBuffer(c.Bytes), TkvPicture::psoOwned, c.Deferred);
    // Triggers the load in the deferred cases, so that one set of checks fits all the rows.
    Draw(picture);
    EXPECT_EQ(picture->GetLoaded(), c.Loaded);
    // an owned source does not outlive a load
    EXPECT_EQ(picture->GetSource(), nullptr);
    EXPECT_EQ(CountedBuffer::Freed, 1);
    EXPECT_EQ(ErrorOf([&] {
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                picture->SaveToStream(&out);
              }),
              KNoSource);
    TkvGraphicObject::Free(picture);
    // The count must still be 1: destroying the picture must not free a stream that its load has
    // already released.
    EXPECT_EQ(CountedBuffer::Freed, 1);
  }
}

TEST_F(PicturesTest, BitmapResetDropsPendingLoadAndFreesOwnedSource) {
  auto* picture = Make<TkvBitmapPicture>();
  // Deferred, so the stream is still unread and owned by the picture when Clear is called.
  picture->SetSource(new CountedBuffer(Png()), TkvPicture::psoOwned, true);
  ASSERT_TRUE(picture->GetLoadPending());
  picture->Clear();
  EXPECT_FALSE(picture->GetLoadPending());
  EXPECT_EQ(picture->GetSource(), nullptr);
  EXPECT_EQ(CountedBuffer::Freed, 1);
  // a file given to it is closed by the reset
  const QString name = Dir.filePath(QStringLiteral("a.png"));
  QFile out(name);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(Png());
  out.close();
  picture->LoadFromFile(name);
  EXPECT_TRUE(picture->GetLoaded());
  EXPECT_EQ(picture->GetImageWidth(), 6);
  EXPECT_EQ(picture->GetImageHeight(), 4);
  EXPECT_EQ(picture->GetSource(), nullptr) << "the file is closed once loaded";
  // not async even when asked: the bitmap decodes at once
  picture->SetAsyncRequested(true);
  // An 8 x 2 image in place of the 6 x 4 one: a width of 8 proves that the new source was decoded,
  // not that the old result stayed.
  QBuffer kept;
  kept.setData(Png(8, 2));
  kept.open(QIODevice::ReadOnly);
  picture->LoadFromStreamEx(&kept, TkvPicture::psoReference);
  EXPECT_FALSE(picture->GetLoading());
  EXPECT_TRUE(picture->GetLoaded());
  EXPECT_EQ(picture->GetImageWidth(), 8);
  EXPECT_EQ(ErrorOf([&] { picture->AssignGraphic(picture); }), QStringLiteral("Копирование не доступно"));
}

TEST_F(PicturesTest, FailedSaveToFileKeepsTheExistingFile) {
  const QString name = Dir.filePath(QStringLiteral("план.png"));
  {
    // The inner block ends the life of this QFile, which closes it, so the old contents are on
    // disk before the save is tried.
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old contents");
  }
  auto* picture = Make<TkvBitmapPicture>();
  // An owned stream is released by its load, which leaves the picture loaded but with nothing to
  // save back. That is how the failure is provoked.
  picture->LoadFromStreamEx(new CountedBuffer(Png()), TkvPicture::psoOwned);  // no source kept
  EXPECT_EQ(ErrorOf([&] { picture->SaveToFile(name); }), KNoSource);
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("old contents"));
  file.close();
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left";
  // with the source kept the file is replaced
  QBuffer kept;
  kept.setData(Png());
  kept.open(QIODevice::ReadOnly);
  picture->LoadFromStreamEx(&kept, TkvPicture::psoReference);
  picture->SaveToFile(name);
  // The file was closed above, so this opens it anew by name and reads what the save put there.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), Png());
}

// Uses no fixture, so it sets the limits for each row and must reset them itself at the end.
TEST(BitmapPictureSize, TextureSizeForTheRenderedPage) {
  struct Case {
    bool Npot;
    qint32 W, H, ExpectedW, ExpectedH;
  };
  // Both sides shrink by one factor. Without Npot, 3000 x 100 becomes 2048 x 68, since 100 * 2048
  // / 3000 is 68.3, yet 1000 x 100 stays although 1000 is no power of two. With Npot only the
  // limit of 4096 counts: 5000 x 2500 becomes 4096 x 2048.
  const Case cases[] = {
      {false, 3000, 100, 2048, 68}, {false, 1000, 100, 1000, 100}, {false, 100, 3000, 68, 2048},
      {false, 5000, 5000, 4096, 4096}, {true, 5000, 2500, 4096, 2048}, {true, 300, 200, 300, 200},
  };
  for (const Case& c : cases) {
    const TkvGLTextureLimits limits{c.Npot, 4096};
    KvSetGLTextureLimits(&limits);
    // TextureSizeFor changes its arguments in place, so it gets copies and the row stays intact
    // for the messages.
    qint32 w = c.W, h = c.H;
    TkvBitmapPicture::TextureSizeFor(w, h);
    EXPECT_EQ(w, c.ExpectedW) << c.W << " x " << c.H << " npot " << c.Npot;
    EXPECT_EQ(h, c.ExpectedH) << c.W << " x " << c.H << " npot " << c.Npot;
  }
  KvSetGLTextureLimits(nullptr);
}

// --- TkvImage

TEST_F(PicturesTest, ImageMakesThePictureOfItsContentAndFreesOwnedStreamsOnce) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    qint32 Format;
    QString Error;  // "*": any
    bool Loaded;
  };
  // a progressive JPEG whose second scan asks for coefficients 63 .. 0: its header reads,
  // its decoding fails
  QByteArray corruptJpeg;
  {
    QBuffer buffer(&corruptJpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    // Progressive writing spreads the image over several scans. The damage needs a second one, so
    // that the first stays intact.
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(kvimgtest::Picture(64, 64)));
  }
  // FF DA marks the start of a scan. The inner search finds the first, and the outer one goes on
  // two bytes later to find the second.
  const qsizetype scan = corruptJpeg.indexOf("\xFF\xDA", corruptJpeg.indexOf("\xFF\xDA") + 2);
  ASSERT_GT(scan, 0);
  // After the marker come two length bytes, the component count at scan + 4 and two bytes for each
  // component, then the first and last coefficient. With one component the selection is at scan +
  // 7, with three at scan + 11.
  const qsizetype selection = scan + 5 + 2 * corruptJpeg[scan + 4];
  corruptJpeg[selection] = 63;
  corruptJpeg[selection + 1] = 0;
  // Format tells what was detected, not whether it loaded: the corrupt JPEG still reports a
  // raster. The page-less PDF raises no error and merely stays unloaded.
  const Case cases[] = {
      {"PNG", Png(), KV_PICTURE_RASTER, {}, true},
      {"PDF", kvpicturetest::MakePdf(20, 10, Qt::red), KV_PICTURE_PDF, {}, true},
      {"text", "no picture", KV_PICTURE_NONE, KUnknownFormat, false},
      {"corrupt JPEG", corruptJpeg, KV_PICTURE_RASTER, QStringLiteral("*"), false},
      {"page-less PDF", kvpicturetest::PagelessPdf(), KV_PICTURE_PDF, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CountedBuffer::Freed = 0;
    auto* image = KvNewGraphic<TkvImage>();
    const QString error = ErrorOf([&] { image->LoadPicture(new CountedBuffer(c.Bytes), TkvPicture::psoOwned); });
    // The wildcard has to be tested first, or "*" would be compared as a literal message in the
    // last branch. ErrorOf returns "<no error>" when nothing was raised.
    if (c.Error == QLatin1String("*")) {
      EXPECT_NE(error, QStringLiteral("<no error>"));
    } else if (c.Error.isEmpty()) {
      EXPECT_EQ(error, QStringLiteral("<no error>"));
    } else {
      EXPECT_EQ(error, c.Error);
    }
    EXPECT_EQ(image->GetFormat(), c.Format);
    if (c.Format == KV_PICTURE_RASTER && c.Loaded) {
      EXPECT_EQ(image->GetRasterFormat(), 3);
    }
    if (image->GetPicture()) {
      EXPECT_EQ(image->GetPicture()->GetParent(), image);
      // The image was given no size here, so 1 is the width it starts with, passed on to its
      // picture.
      EXPECT_EQ(image->GetPicture()->GetWidth(), 1.0f);
      EXPECT_EQ(image->GetPicture()->GetLoaded(), c.Loaded);
    }
    // an owned stream is freed once it is of no more use
    EXPECT_EQ(CountedBuffer::Freed, 1);
    TkvGraphicObject::Free(image);
    EXPECT_EQ(CountedBuffer::Freed, 1);
  }
}

TEST_F(PicturesTest, ImageSizeScaleAndFrameThroughTheScene) {
  auto* image = Make<TkvImage>();
  EXPECT_TRUE(image->HasOption(goClosed));
  EXPECT_TRUE(image->HasOption(goSnapToPoints));
  image->SetWidth(10);
  image->SetHeight(5);
  image->GetPosition()->SetPoint(TPoint3(1, 2, 0));
  // Scaling multiplies the position as well as the size: 10 x 5 becomes 20 x 15 and (1, 2) becomes
  // (2, 6). Corner 2 is then (20, 15), without the position added, so corners are relative to it.
  image->Scale(TPoint3(2, 3, 1), false);
  EXPECT_EQ(image->GetWidth(), 20);
  EXPECT_EQ(image->GetHeight(), 15);
  EXPECT_EQ(image->GetPosition()->GetPoint(), TPoint3(2, 6, 0));
  EXPECT_EQ(image->GetPoint(2)->GetPoint(), TPoint3(20, 15, 0));
  // the frame is a primitive of the scene (PDF pages show it too): a loop, filled in monochrome
  for (bool monochrome : {false, true}) {
    Draw(image, monochrome);
    ASSERT_EQ(Scene.Primitives.size(), 1u) << monochrome;
    EXPECT_EQ(Scene.Primitives[0].Kind, monochrome ? kvpQuads : kvpLineLoop);
    const std::vector<TPoint3> corners = {{0, 0, 0}, {0, 15, 0}, {20, 15, 0}, {20, 0, 0}};
    EXPECT_EQ(Scene.Primitives[0].Vertices, corners);
  }
  EXPECT_EQ(ErrorOf([&] { image->AssignGraphic(image); }), QStringLiteral("Копирование изображений не поддерживается"));
  // the picture follows the image's size
  image->SetBitmap(kvimgtest::Picture(4, 4));
  ASSERT_NE(image->GetPicture(), nullptr);
  // The width comes from the image's 20 units, not from the bitmap's 4 pixels.
  EXPECT_EQ(image->GetPicture()->GetWidth(), 20.0f);
  image->SetWidth(7);
  EXPECT_EQ(image->GetPicture()->GetWidth(), 7.0f);
  EXPECT_EQ(image->GetPicture()->GetPoint(2)->GetPoint(), TPoint3(7, 15, 0));
  image->Clear();
  EXPECT_EQ(image->GetPicture(), nullptr);
  EXPECT_EQ(image->GetFormat(), KV_PICTURE_NONE);
  // the corners stay
  Draw(image);
  ASSERT_EQ(Scene.Primitives.size(), 1u);
  EXPECT_EQ(Scene.Primitives[0].Vertices[2], TPoint3(7, 15, 0));
}

// --- Loads on the loader thread

TEST_F(PicturesTest, PicturesDestroyedInMidLoad) {
  // The loader hands its result over while the main thread is destroying the picture:
  // neither waits for the other, and nothing is used after it was freed.
  std::mt19937 random(71);
  // A deadlock between the loader and the destruction would hang the test, so the watchdog puts a
  // bound on the whole loop.
  kvtest::THangWatchdog watchdog("a picture destroyed in mid-load", std::chrono::seconds(120));
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    auto* picture = KvNewGraphic<GatedPicture>();
    picture->SetAsyncRequested(true);
    // The gate must be closed before SetSource starts the load. WaitInLoad then confirms that the
    // loader has reached it, so each round frees the picture after the load has really begun.
    picture->Closed = true;
    picture->SetSource(new CountedBuffer("10 x 10"), TkvPicture::psoOwned, false);
    ASSERT_TRUE(picture->GetLoading());
    ASSERT_TRUE(picture->WaitInLoad(10000));
    picture->Open();
    // let the loader get anywhere from its decoding to its hand-off
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    TkvGraphicObject::Free(picture);
  }
  // Read without any wait after the last Free, so destroying a picture must not leave its stream
  // to be released later.
  EXPECT_EQ(CountedBuffer::Freed, 50);
}

TEST_F(PicturesTest, LoaderHandsTheResultToTheMainThreadAndFreesThereWhenAsked) {
  auto* picture = Make<GatedPicture>();
  picture->SetAsyncRequested(true);
  picture->SetSource(new CountedBuffer("10 x 10"), TkvPicture::psoOwned, false);
  // Waits for both states, since a picture that is merely no longer loading may also have failed.
  ASSERT_TRUE(WaitServing([&] { return picture->GetLoaded() && !picture->GetLoading(); }, 10000));
  EXPECT_EQ(picture->Marked, 1);
  EXPECT_TRUE(picture->MarkedOnMain);
  EXPECT_EQ(CountedBuffer::Freed, 1);
  // a failed background load stays silent and unloaded
  picture->FailImage = true;
  picture->SetSource(new CountedBuffer("10 x 10"), TkvPicture::psoOwned, false);
  ASSERT_TRUE(WaitServing([&] { return !picture->GetLoading(); }, 10000));
  EXPECT_FALSE(picture->GetLoaded());
  EXPECT_EQ(CountedBuffer::Freed, 2);

  // freed when loaded: on the main thread, not the loader
  GatedPicture::DestroyedOnMain = false;
  // This picture frees itself, so it must not be in Made. The weak reference is how the test sees
  // it go without touching freed memory.
  auto* self = KvNewGraphic<GatedPicture>();
  TkvWeakRef<TkvPicture> ref(self);
  self->SetAsyncRequested(true);
  self->SetFreeWhenLoaded(true);
  self->SetSource(new CountedBuffer("10 x 10"), TkvPicture::psoOwned, false);
  ASSERT_TRUE(WaitServing(
      [&] {
        // Runs pending Qt events between the checks, so that work posted to the main thread can
        // take place while the test waits.
        QCoreApplication::processEvents();
        return ref.Get() == nullptr;
      },
      10000));
  EXPECT_TRUE(GatedPicture::DestroyedOnMain);
  EXPECT_EQ(CountedBuffer::Freed, 3);
}

// --- The PDF page picture

TEST_F(PicturesTest, PdfPageLoadsInTheBackgroundAndCancels) {
  auto* image = Make<TkvImage>();
  image->SetWidth(4);
  image->SetHeight(2);
  image->SetAsyncPictures(true);
  image->LoadPicture(new CountedBuffer(kvpicturetest::MakePdf(40, 20, Qt::red)), TkvPicture::psoOwned);
  auto* pdf = dynamic_cast<TkvPDFPicture*>(image->GetPicture());
  ASSERT_NE(pdf, nullptr);
  // The page size is checked before any waiting, so it must be known as soon as LoadPicture
  // returns, ahead of the rendered page.
  EXPECT_EQ(pdf->GetImageWidth(), 40.0f);
  EXPECT_EQ(pdf->GetImageHeight(), 20.0f);
  ASSERT_TRUE(WaitServing([&] { return pdf->GetLoaded() && !pdf->GetLoading(); }, 20000));
  // ten times the natural size, within the texture rules
  qint32 w = 400, h = 200;
  // The page is 40 x 20, hence 400 x 200. Passing that through the same rule keeps the expectation
  // in step with the texture limits.
  TkvBitmapPicture::TextureSizeFor(w, h);
  EXPECT_EQ(pdf->GetRenderWidth(), w);
  EXPECT_EQ(pdf->GetRenderHeight(), h);
  ASSERT_NE(pdf->GetBitmap(), nullptr);
  EXPECT_EQ(pdf->GetBitmap()->GetParent(), pdf);
  EXPECT_TRUE(pdf->GetBitmap()->GetLoadPending()) << "the raster loads at its first drawing";
  EXPECT_EQ(pdf->GetBitmap()->GetWidth(), 4.0f);
  // The PDF stream is already released although the bitmap is still pending, so the bitmap's later
  // load cannot depend on it.
  EXPECT_EQ(CountedBuffer::Freed, 1);

  // cancelled: a large page asked to stop right away ends unloaded
  image->LoadPicture(new CountedBuffer(kvpicturetest::MakePdf(2000, 2000, Qt::blue)), TkvPicture::psoOwned);
  // The second LoadPicture gave the image a new picture, so the old pointer must not be used any
  // more.
  pdf = dynamic_cast<TkvPDFPicture*>(image->GetPicture());
  ASSERT_NE(pdf, nullptr);
  // The states are checked with no wait in between, so the call must return only after the load
  // has ended.
  pdf->CancelLoading(true);
  EXPECT_FALSE(pdf->GetLoading());
  EXPECT_FALSE(pdf->GetLoaded());
  EXPECT_EQ(pdf->GetBitmap(), nullptr);
  EXPECT_EQ(CountedBuffer::Freed, 2);
}

TEST_F(PicturesTest, PdfPicturesDestroyedInMidLoad) {
  const QByteArray bytes = kvpicturetest::MakePdf(60, 60, Qt::green);
  std::mt19937 random(17);
  kvtest::THangWatchdog watchdog("a PDF picture destroyed in mid-load", std::chrono::seconds(300));
  for (int i = 0; i < 50; ++i) {
    auto* image = KvNewGraphic<TkvImage>();
    image->SetAsyncPictures(true);
    image->LoadPicture(new CountedBuffer(bytes), TkvPicture::psoOwned);
    // There is no gate here, so a random delay of up to 20 ms spreads the destruction over the
    // stages of the load. The fixed seed repeats the same delays in each run.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    // Odd rounds take over any waiting result before the destruction; even rounds destroy the
    // image with the hand-off possibly still outstanding.
    if (i % 2) ServeMainThreadHandOffs();
    TkvGraphicObject::Free(image);
  }
  EXPECT_EQ(CountedBuffer::Freed, 50);
}

}  // namespace kv_pictures_test
