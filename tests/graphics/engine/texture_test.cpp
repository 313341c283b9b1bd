/*
 * Drives TkvTexture's loading and saving through a subclass that keeps its pixels in a bitmap and
 * logs the upload, load and save hooks the base calls. Byte arrays wrapped as streams go into
 * LoadFromStream, and the tests then compare sizes, kept source, log and output bytes. The last
 * log entry tells which way SaveToStream went. The order pinned here is the save-request handler
 * first, then the kept source, copied or converted, and SaveImage last.
 */
#include "graphics/engine/kv_texture.h"

#include "graphics/engine/kv_images.h"
#include "kv_image_testutil.h"
#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QPointer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kv_texture_test {

using kvimgtest::Decoded;
using kvimgtest::Encoded;
using kvimgtest::MaxDiff;
using kvimgtest::Picture;
using kvtest::ErrorOf;

// A texture whose "back end" is a pixel buffer; it records what the base asks of it.
class TTestTexture : public TkvTexture {
public:
  enum TLoadMode { lmDecode, lmFail, lmRaise };
  TLoadMode LoadMode = lmDecode;
  std::vector<std::string> Log;
  TkvBitmap Buffer;

  // Once the base destructor runs, a virtual call no longer reaches this class's Release, so the
  // pixels are dropped here.
  ~TTestTexture() override { Buffer.Reset(); }

  void Upload() override {
    Log.push_back("upload");
    // An empty buffer leaves FHandle untouched; otherwise the handle is the fixed value that the
    // load test expects from GetHandle.
    if (!Buffer.IsEmpty()) FHandle = 7;
  }
  bool LoadImage(QIODevice* stream) override {
    // Logged before the mode is looked at, so a load that fails or raises still counts.
    // LoadFailures needs this to tell a failed LoadImage from one that was not reached.
    Log.push_back("load");
    if (LoadMode == lmFail) return false;
    if (LoadMode == lmRaise) throw Exception(QStringLiteral("load failed"));
    return LoadBitmapFromStream(Buffer, stream, 0, 0, 0, 0, true);
  }
  void SaveImage(QIODevice* stream, qint32 format) override {
    // Records the format as the base passes it on, which can differ from the one asked for: 0
    // given to SaveToStream arrives here as 2.
    Log.push_back("save " + std::to_string(format));
    SaveBitmapToStream(Buffer, stream, FWidth, FHeight, format, true);
  }
  void Release() override {
    Buffer.Reset();
    TkvTexture::Release();
  }
};

struct TStream {
  explicit TStream(QByteArray bytes) : Bytes(std::move(bytes)) {
    // The buffer works directly on Bytes, so what is written through it shows up there. Bytes is
    // declared first and therefore outlives Buffer. The array has to be set before open.
    Buffer.setBuffer(&Bytes);
    Buffer.open(QIODevice::ReadWrite);
  }
  QByteArray Bytes;
  QBuffer Buffer;
};

const QImage& Image() {
  // Built once and shared by the tests. Width and height differ, so a mix-up of the two would
  // show.
  static const QImage image = Picture(60, 30);
  return image;
}

void ExpectEmptySizes(const TkvTexture& t) {
  EXPECT_EQ(t.GetWidth(), 0);
  EXPECT_EQ(t.GetHeight(), 0);
  EXPECT_EQ(t.GetUScale(), 0);
  EXPECT_EQ(t.GetVScale(), 0);
  EXPECT_EQ(t.GetSource(), nullptr);
}

// --- loading

TEST(Texture, NewAndNilStreamAreEmpty) {
  TTestTexture t;
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_FALSE(t.LoadFromStream(nullptr, true));
  EXPECT_TRUE(t.IsEmpty());
  ExpectEmptySizes(t);
}

TEST(Texture, LoadKeepsSizeScalesAndTheSourceNotOwned) {
  TStream s(Encoded(Image(), "png"));
  TTestTexture t;
  ASSERT_TRUE(t.LoadFromStream(&s.Buffer, true));
  EXPECT_EQ(t.GetWidth(), 60);
  EXPECT_EQ(t.GetHeight(), 30);
  EXPECT_EQ(t.GetUScale(), 1.0);
  EXPECT_EQ(t.GetVScale(), 1.0);
  EXPECT_EQ(t.GetSource(), &s.Buffer);
  EXPECT_FALSE(t.GetOwnsSource());
  // Reading moved the position; the load has to put it back to the start so that the kept source
  // can be read again.
  EXPECT_EQ(s.Buffer.pos(), 0);

  // The upload happens once, on the first ask for the handle.
  EXPECT_FALSE(t.IsEmpty());
  EXPECT_EQ(t.GetHandle(), 7u);
  EXPECT_EQ(t.Log, (std::vector<std::string>{"load", "upload"}));

  t.Release();
  ExpectEmptySizes(t);
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_TRUE(s.Buffer.isOpen());  // not owned: still there
}

TEST(Texture, WithoutKeepSourceNoSourceIsKept) {
  TStream s(Encoded(Image(), "bmp"));
  TTestTexture t;
  ASSERT_TRUE(t.LoadFromStream(&s.Buffer, false));
  EXPECT_EQ(t.GetSource(), nullptr);
}

struct FailCase {
  const char* Name;
  QByteArray Bytes;
  TTestTexture::TLoadMode Mode;
  const char* Error;  // null: answers false
  // False where the bytes are refused before LoadImage is called, which leaves the log empty; true
  // gives exactly one entry, "load".
  bool LoadImageRuns;
};

class LoadFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(LoadFailures, LeaveSizesScalesAndSourceEmpty) {
  const FailCase& c = GetParam();
  TStream s(c.Bytes);
  TTestTexture t;
  t.LoadMode = c.Mode;
  // Starts as true so that only a real answer of false passes the check below. When the load
  // raises, nothing is assigned and the value is not looked at.
  bool result = true;
  const QString error = ErrorOf([&] { result = t.LoadFromStream(&s.Buffer, true); });
  if (c.Error) {
    EXPECT_EQ(error, QString::fromUtf8(c.Error));
  } else {
    EXPECT_EQ(error, QStringLiteral("<no error>"));
    EXPECT_FALSE(result);
  }
  ExpectEmptySizes(t);
  EXPECT_EQ(t.Log.size(), c.LoadImageRuns ? 1u : 0u);
}

// The first two rows stop at recognising the format. The last two carry a valid PNG, so their
// failure comes from LoadImage itself.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadFailures,
    ::testing::Values(
        FailCase{"Garbage", QByteArray("no picture"), TTestTexture::lmDecode, "Неизвестный формат изображения", false},
        FailCase{"Gif", kvimgtest::Gif3x2(), TTestTexture::lmDecode, "Неизвестный формат изображения", false},
        FailCase{"LoadImageFalse", Encoded(Picture(8, 8), "png"), TTestTexture::lmFail, nullptr, true},
        FailCase{"LoadImageRaises", Encoded(Picture(8, 8), "png"), TTestTexture::lmRaise, "load failed", true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Texture, ReloadReleasesFirstAndAnOwnedSourceIsFreed) {
  auto* owned = new QBuffer;
  owned->setData(Encoded(Image(), "png"));
  owned->open(QIODevice::ReadOnly);
  // QPointer turns null when its object is destroyed, which makes the freeing visible without
  // touching the freed buffer.
  QPointer<QBuffer> watch(owned);
  TStream other(Encoded(Picture(10, 20), "png"));
  {
    TTestTexture t;
    ASSERT_TRUE(t.LoadFromStream(owned, true));
    // A load leaves the source not owned, so ownership has to be given after it, not before.
    t.SetOwnsSource(true);  // handed over
    ASSERT_TRUE(t.LoadFromStream(&other.Buffer, true));
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(t.GetWidth(), 10);
    EXPECT_EQ(t.GetSource(), &other.Buffer);
    // The flag must go with the old source. If it survived the reload, the texture would delete
    // other.Buffer, a member of a local object.
    EXPECT_FALSE(t.GetOwnsSource());

    auto* second = new QBuffer;
    second->setData(Encoded(Image(), "png"));
    second->open(QIODevice::ReadOnly);
    watch = second;
    ASSERT_TRUE(t.LoadFromStream(second, true));
    t.SetOwnsSource(true);
  }
  EXPECT_TRUE(watch.isNull());  // the destructor's release frees it
}

// --- saving

TEST(Texture, SaveFormatZeroWritesJpegThroughSaveImage) {
  TStream s(Encoded(Image(), "png"));
  TTestTexture t;
  ASSERT_TRUE(t.LoadFromStream(&s.Buffer, false));
  TStream out{QByteArray()};
  // The load kept no source, so the true passed here finds none and the pixels have to go through
  // SaveImage.
  t.SaveToStream(&out.Buffer, 0, true);
  EXPECT_TRUE(out.Bytes.startsWith("\xff\xd8\xff"));
  EXPECT_EQ(t.Log.back(), "save 2");
  // JPEG loses detail, hence a tolerance; the PNG and BMP checks in this file demand a difference
  // of 0.
  EXPECT_LE(MaxDiff(Decoded(out.Bytes), Image()), 40);
}

TEST(Texture, HandledSaveRequestUsesNeitherSourceNorSaveImage) {
  TStream s(Encoded(Image(), "png"));
  TTestTexture t;
  ASSERT_TRUE(t.LoadFromStream(&s.Buffer, true));
  std::vector<qint32> formats;
  // Captured by reference, so changing it later changes the handler's answer without setting a new
  // handler.
  bool handle = true;
  t.SetOnSaveRequest([&](TkvTexture* texture, QIODevice* stream, bool& handled, qint32 format) {
    EXPECT_EQ(texture, &t);
    stream->write("mine");
    formats.push_back(format);
    handled = handle;
  });
  TStream out{QByteArray()};
  t.SaveToStream(&out.Buffer, 0, true);
  EXPECT_EQ(out.Bytes, QByteArray("mine"));
  // The default format is resolved before the handler is asked: it sees 2, not 0.
  EXPECT_EQ(formats, std::vector<qint32>{2});
  // The log held only "load" before the save, so SaveToStream itself caused the upload, and no
  // "save" entry followed.
  EXPECT_EQ(t.Log.back(), "upload");

  // Not handled: the kept source answers next.
  handle = false;
  t.SaveToStream(&out.Buffer, KV_IMAGE_PNG, true);
  // What a handler wrote before declining is not taken back: the first "mine", the second "mine"
  // and then the source's PNG bytes stand one after another.
  EXPECT_EQ(out.Bytes, "minemine" + s.Bytes);
}

TEST(Texture, SameFormatSourceIsCopiedAsItIs) {
  TStream s(Encoded(Image(), "png"));
  TTestTexture t;
  ASSERT_TRUE(t.LoadFromStream(&s.Buffer, true));
  TStream out{QByteArray()};
  t.SaveToStream(&out.Buffer, KV_IMAGE_PNG, true);
  // Equal bytes, not just equal pixels: the source is copied without being encoded again.
  EXPECT_EQ(out.Bytes, s.Bytes);
  EXPECT_EQ(s.Buffer.pos(), 0);
  EXPECT_EQ(t.Log.back(), "upload");
}

TEST(Texture, OtherFormatSourceIsConvertedAtItsOwnSize) {
  TStream s(Encoded(Image(), "png"));
  TTestTexture t;
  ASSERT_TRUE(t.LoadFromStream(&s.Buffer, true));
  s.Buffer.seek(0);
  TStream out{QByteArray()};
  t.SaveToStream(&out.Buffer, KV_IMAGE_BMP, true);
  EXPECT_TRUE(out.Bytes.startsWith("BM"));
  // PNG and BMP both keep pixels exactly, so the conversion may not change any.
  EXPECT_EQ(MaxDiff(Decoded(out.Bytes), Image()), 0);
  EXPECT_EQ(s.Buffer.pos(), 0);
  EXPECT_EQ(t.Log.back(), "upload");
}

TEST(Texture, SourceUnusedWhenNotAskedOrUnrecognised) {
  TStream s(Encoded(Image(), "png"));
  TTestTexture t;
  ASSERT_TRUE(t.LoadFromStream(&s.Buffer, true));
  TStream out{QByteArray()};
  // The kept source has the right format, yet false rules it out, so SaveImage encodes the buffer.
  t.SaveToStream(&out.Buffer, KV_IMAGE_PNG, false);
  EXPECT_EQ(t.Log.back(), "save 3");
  EXPECT_EQ(MaxDiff(Decoded(out.Bytes), Image()), 0);

  // A source overwritten with something that is no image: the texture's own pixels.
  s.Bytes.fill('x');
  t.SaveToStream(&out.Buffer, KV_IMAGE_BMP, true);
  // The stream out already holds the PNG from the first save, so this second one is judged by the
  // log alone.
  EXPECT_EQ(t.Log.back(), "save 1");
  EXPECT_EQ(s.Buffer.pos(), 0);
}

TEST(Texture, EmptyTextureSavesNothing) {
  TTestTexture t;
  bool asked = false;
  t.SetOnSaveRequest([&](TkvTexture*, QIODevice*, bool&, qint32) { asked = true; });
  TStream out{QByteArray()};
  t.SaveToStream(&out.Buffer, KV_IMAGE_PNG, true);
  // An empty texture returns before the handler is asked, so a handler cannot count on being
  // called for each save.
  EXPECT_FALSE(asked);
  EXPECT_TRUE(out.Bytes.isEmpty());
}

TEST(Texture, UnknownFormatCodeRaises) {
  TStream s(Encoded(Image(), "png"));
  TTestTexture t;
  ASSERT_TRUE(t.LoadFromStream(&s.Buffer, true));
  TStream out{QByteArray()};
  EXPECT_EQ(ErrorOf([&] { t.SaveToStream(&out.Buffer, 4, true); }), QStringLiteral("Неизвестный формат изображения 4"));
  // The source position stays at the start even when the save ends in an exception.
  EXPECT_EQ(s.Buffer.pos(), 0);
}

}  // namespace kv_texture_test
