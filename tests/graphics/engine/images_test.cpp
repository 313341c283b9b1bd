/*
 * Checks image handling from raw stream bytes to pixel buffers and back: status codes turned into
 * exceptions, encoder lookup, size fitting, probing, conversion between formats, and loading and
 * saving of TkvBitmap buffers. Inputs are encoded or put together in memory, fed through small
 * stream helpers, and the results decoded and compared with a generated picture whose colour at a
 * point is known. Lossless formats must match exactly, while JPEG gets a tolerance of 40. Failure
 * cases also check what is left behind: the stream position, the state of the bitmap and the bytes
 * in the target.
 */
#include "graphics/engine/kv_images.h"

#include "kv_image_testutil.h"
#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace kv_images_test {

using kvimgtest::BufferPixel;
using kvimgtest::ColourAt;
using kvimgtest::Decoded;
using kvimgtest::Encoded;
using kvimgtest::MaxDiff;
using kvimgtest::Picture;
using kvtest::ErrorOf;

// A stream over bytes, open for reading, at a position.
struct TStream {
  // The buffer is attached before opening, since QBuffer doesn't accept a new array while open,
  // and seeking needs an open device. Buffer works on Bytes through a pointer, so Bytes is
  // declared first and destroyed last.
  explicit TStream(QByteArray bytes, qint64 pos = 0) : Bytes(std::move(bytes)) {
    Buffer.setBuffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    Buffer.seek(pos);
  }
  QByteArray Bytes;
  QBuffer Buffer;
};

// A stream to write into.
struct TSink {
  // The buffer writes straight into Bytes, so a test can look at the result without closing the
  // stream.
  TSink() {
    Buffer.setBuffer(&Bytes);
    Buffer.open(QIODevice::ReadWrite);
  }
  QByteArray Bytes;
  QBuffer Buffer;
};

// A device that takes at most Room bytes in all.
class TRefusingDevice : public QIODevice {
public:
  // Room is the budget left for the whole life of the device, not for one write: 0 refuses the
  // first byte, 10 takes the start of an image and then refuses.
  explicit TRefusingDevice(qint64 room) : Room(room) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  qint64 Room;

protected:
  qint64 readData(char*, qint64) override { return -1; }
  // With 10 left, a write of 16 bytes takes 10 and returns 10, and the next one returns -1.
  // Writers thus meet both a short count and an outright error.
  qint64 writeData(const char*, qint64 len) override {
    if (Room <= 0) return -1;
    const qint64 n = qMin(len, Room);
    Room -= n;
    return n;
  }
};

const QByteArray& Garbage() {
  static const QByteArray bytes("this is plain text and no picture at all", 40);
  return bytes;
}

const QImage& Picture100x50() {
  // Encoded and compared by many tests, so it is built once, on first use, and handed out by
  // reference.
  static const QImage image = Picture(100, 50);
  return image;
}

const QByteArray& Png100x50() {
  static const QByteArray bytes = Encoded(Picture100x50(), "png");
  return bytes;
}

// The bitwise CRC-32 that PNG uses, with all bits set at the start and inverted at the end. The
// subtraction makes a mask without a branch: a low bit of 1 gives all ones and applies the
// polynomial, 0 gives zero and leaves just the shift. The cast to quint8 keeps bytes above 127
// from being sign-extended.
quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= quint8(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length field counts the data alone, while the checksum covers type and data; both are
// big-endian. An IHDR chunk with its 13 bytes of data takes 4 + 4 + 13 + 4 = 25 bytes.
QByteArray PngChunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type) + data;
  char len[4], crc[4];
  qToBigEndian(quint32(data.size()), len);
  qToBigEndian(Crc32(body), crc);
  return QByteArray(len, 4) + body + QByteArray(crc, 4);
}

// A PNG with a valid header claiming width × height and a few bytes of pixel data.
QByteArray PngHeader(quint32 width, quint32 height) {
  // Width and height take the first eight bytes, big-endian. The last three, for compression,
  // filter and interlace, keep their zeros, which are the standard settings.
  char ihdr[13] = {};
  qToBigEndian(width, ihdr);
  qToBigEndian(height, ihdr + 4);
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 2;  // RGB
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", QByteArray(ihdr, 13)) +
         PngChunk("IDAT", QByteArray::fromHex("789c63000000010001"));
}

// A 24-bit BMP that is only its headers, claiming width × height.
QByteArray BmpHeader(qint32 width, qint32 height) {
  // A 14-byte file header and a 40-byte info header, little-endian. Fields not written below stay
  // zero, which among others means no compression.
  QByteArray bmp(54, '\0');
  char* p = bmp.data();
  p[0] = 'B';
  p[1] = 'M';
  // The file size counts the headers and the 64 filler bytes, 118 in all; the next field puts the
  // start of the pixels at 54, right after the headers.
  qToLittleEndian(quint32(54 + 64), p + 2);
  qToLittleEndian(quint32(54), p + 10);
  qToLittleEndian(quint32(40), p + 14);
  qToLittleEndian(width, p + 18);
  qToLittleEndian(height, p + 22);
  qToLittleEndian(quint16(1), p + 26);
  qToLittleEndian(quint16(24), p + 28);
  return bmp + QByteArray(64, '\x55');
}

// --- status texts and encoders

struct StatusCase {
  qint32 Status;
  const char* Message;  // null: no exception
};

class StatusTexts : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTexts, RaiseWithTheFixedText) {
  const StatusCase& c = GetParam();
  // A code without a text has to pass silently. For the others the handler names the exact
  // exception type, so an exception of another type fails the test.
  if (!c.Message) {
    EXPECT_NO_THROW(CheckGdiPlusStatus(c.Status));
    return;
  }
  try {
    CheckGdiPlusStatus(c.Status);
    FAIL() << "no exception";
  } catch (const EKvGDIPlusStatus& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
  }
}

// 0 is success; 21 and -1 lie just outside the table of texts and must not raise either.
INSTANTIATE_TEST_SUITE_P(Table, StatusTexts,
                         ::testing::Values(StatusCase{0, nullptr}, StatusCase{21, nullptr}, StatusCase{-1, nullptr},
                                           StatusCase{1, "GDI+ error: Generic Error"},
                                           StatusCase{3, "GDI+ error: Out Of Memory"},
                                           StatusCase{6, "GDI+ error: Not Implemented"},
                                           StatusCase{8, "GDI+ error: Wrong State"},
                                           StatusCase{13, "GDI+ error: Неизвестный формат изображения"},
                                           StatusCase{17, "GDI+ error: Unsupported Gdiplus Version"},
                                           StatusCase{20, "GDI+ error: Property Not Supported"}));

TEST(ImageStatus, SystemErrorIsAPlainExceptionWithTheSystemMessage) {
  // The message is taken from errno, so it is set immediately before the check, with nothing in
  // between that could change it.
  errno = ENOENT;
  try {
    CheckGdiPlusStatus(kvisSystemError);
    FAIL() << "no exception";
  } catch (const EKvGDIPlusStatus&) {
    FAIL() << "not a plain exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), qt_error_string(ENOENT));
  }
}

TEST(ImageEncoders, FormatCodesAndIdentifiers) {
  for (const qint32 code : {KV_IMAGE_BMP, KV_IMAGE_JPEG, KV_IMAGE_PNG}) EXPECT_TRUE(EncoderForFormat(code).IsDefined());
  EXPECT_EQ(EncoderForFormat(KV_IMAGE_JPEG).Format, QByteArray(KV_IMAGE_ID_JPEG));
  EXPECT_FALSE(FindEncoder("no-such-format").IsDefined());
  // The two lookups treat an unknown key differently: EncoderForFormat raises with the code in its
  // text, FindEncoder returns an undefined encoder that the caller has to test.
  for (const qint32 code : {0, 4, -1}) EXPECT_THROW(EncoderForFormat(code), EKvImgUnknownFormat) << code;
  EXPECT_EQ(ErrorOf([] { EncoderForFormat(4); }), QStringLiteral("Неизвестный формат изображения 4"));
}

// Mend: an undefined encoder raises instead of "saving" nothing.
TEST(ImageEncoders, UndefinedEncoderRaisesAndWritesNothing) {
  TSink sink;
  EXPECT_EQ(ErrorOf([&] { EncodeImage(Picture100x50(), &sink.Buffer, FindEncoder("no-such-format")); }),
            QStringLiteral("GDI+ error: Not Implemented"));
  EXPECT_TRUE(sink.Bytes.isEmpty());
}

// --- FitToSize

struct FitCase {
  // MaxW and MaxH are the box, W and H the size that FitToSize rewrites in place. With OnlyShrink
  // a size that already fits is left alone.
  qint32 MaxW, MaxH;
  bool OnlyShrink;
  qint32 W, H, ExpW, ExpH;
};

class FitSizes : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitSizes, KeepAspectRoundingUp) {
  const FitCase& c = GetParam();
  qint32 w = c.W, h = c.H;
  FitToSize(c.MaxW, c.MaxH, c.OnlyShrink, w, h);
  EXPECT_EQ(w, c.ExpW);
  EXPECT_EQ(h, c.ExpH);
}

// The smaller of the two ratios scales both sides: 5000 × 2500 in a 4096 box gives 4096 / 5000 =
// 0.8192, so 4096 × 2048. 10 × 20 in a 100 box grows five times to 50 × 100, as OnlyShrink is
// false. A zero in the box or the size leaves the size as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, FitSizes,
    ::testing::Values(FitCase{4096, 4096, true, 5000, 2500, 4096, 2048}, FitCase{4096, 4096, true, 300, 200, 300, 200},
                      FitCase{100, 100, false, 10, 20, 50, 100}, FitCase{100, 50, false, 100, 100, 50, 50},
                      FitCase{100, 100, false, 300, 200, 100, 67},  // 66.67 up
                      FitCase{0, 100, false, 30, 20, 30, 20}, FitCase{100, 0, false, 30, 20, 30, 20},
                      FitCase{100, 100, false, 0, 20, 0, 20}, FitCase{100, 100, false, 30, 0, 30, 0}));

// --- ProbeImage

struct ProbeCase {
  const char* Name;
  QByteArray Bytes;
  // Format 0 means that the image has no code here. Width and height may still be known, as for
  // the GIF.
  qint32 Format, Width, Height;
};

class Probes : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probes, ReportFormatAndSizeAndKeepThePosition) {
  const ProbeCase& c = GetParam();
  // Behind a prefix, so the probe must start at the position and put it back there.
  TStream s(QByteArray("prefix") + c.Bytes, 6);
  // Preset to -1, so that a zero in the result shows that the probe wrote it.
  qint32 format = -1, width = -1, height = -1;
  ProbeImage(&s.Buffer, format, width, height, false);
  EXPECT_EQ(format, c.Format);
  EXPECT_EQ(width, c.Width);
  EXPECT_EQ(height, c.Height);
  EXPECT_EQ(s.Buffer.pos(), 6);

  // With the last argument true, a format of 0 raises, even for the GIF whose size was found. The
  // position has to be restored on that path too.
  const QString error = ErrorOf([&] { ProbeImage(&s.Buffer, format, width, height, true); });
  EXPECT_EQ(error, c.Format ? QStringLiteral("<no error>") : QStringLiteral("Неизвестный формат изображения"));
  EXPECT_EQ(s.Buffer.pos(), 6);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Probes,
    ::testing::Values(ProbeCase{"Bmp", Encoded(Picture(30, 20), "bmp"), KV_IMAGE_BMP, 30, 20},
                      ProbeCase{"Jpeg", Encoded(Picture(30, 20), "jpeg"), KV_IMAGE_JPEG, 30, 20},
                      ProbeCase{"Png", Encoded(Picture(30, 20), "png"), KV_IMAGE_PNG, 30, 20},
                      // GIF: known size, no code of its own.
                      ProbeCase{"Gif", kvimgtest::Gif3x2(), 0, 3, 2}, ProbeCase{"Garbage", Garbage(), 0, 0, 0},
                      ProbeCase{"TruncatedPng", Png100x50().left(10), 0, 0, 0},
                      ProbeCase{"Empty", QByteArray(), 0, 0, 0},
                      // The header alone decides: nothing is allocated for the claimed size.
                      ProbeCase{"HugePngHeader", PngHeader(100000, 100000), KV_IMAGE_PNG, 100000, 100000}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ImageProbe, NoStream) {
  qint32 format = 1, width = 1, height = 1;
  ProbeImage(nullptr, format, width, height, false);
  EXPECT_EQ(format + width + height, 0);
  EXPECT_EQ(ErrorOf([&] { ProbeImage(nullptr, format, width, height, true); }),
            QStringLiteral("Неизвестный формат изображения"));
}

// --- ConvertImage

TEST(ImageConvert, OwnSizeRoundTripsExactlyThroughLosslessFormats) {
  for (const qint32 format : {KV_IMAGE_BMP, KV_IMAGE_PNG}) {
    TStream source(Png100x50());
    TSink target;
    target.Buffer.write("keep");  // written at the target's position
    // Zeros for width and height keep the image's own size.
    ConvertImage(&source.Buffer, &target.Buffer, format, 0, 0);
    EXPECT_TRUE(target.Bytes.startsWith("keep"));
    // Reading starts at 4, behind the word kept in front of the image.
    TStream out(target.Bytes, 4);
    qint32 f, w, h;
    ProbeImage(&out.Buffer, f, w, h, true);
    EXPECT_EQ(f, format);
    EXPECT_EQ(MaxDiff(Decoded(target.Bytes.mid(4)), Picture100x50()), 0) << format;
    // The source is read, not rewound.
    EXPECT_GT(source.Buffer.pos(), 0);
  }
}

TEST(ImageConvert, JpegWithinTolerance) {
  TStream source(Png100x50());
  TSink target;
  ConvertImage(&source.Buffer, &target.Buffer, KV_IMAGE_JPEG, 0, 0);
  // The bytes that open a JPEG file. The comparison after it allows for the loss of the encoder,
  // so it proves the right picture but not exact colours.
  EXPECT_TRUE(target.Bytes.startsWith("\xff\xd8\xff"));
  EXPECT_LE(MaxDiff(Decoded(target.Bytes), Picture100x50()), 40);
}

TEST(ImageConvert, ScaledToTheGivenSize) {
  TStream source(Png100x50());
  TSink target;
  ConvertImage(&source.Buffer, &target.Buffer, KV_IMAGE_PNG, 50, 25);
  // At half size the output pixel 20, 10 covers source columns 40 and 41 and rows 20 and 21, so
  // the source colour at 41, 21 is close to it but need not be equal.
  const QImage out = Decoded(target.Bytes);
  ASSERT_EQ(out.size(), QSize(50, 25));
  // A smooth half: each output pixel is near the average of its two source columns.
  EXPECT_NEAR(qRed(out.pixel(20, 10)), qRed(ColourAt(41, 21)), 3);
  EXPECT_NEAR(qGreen(out.pixel(20, 10)), qGreen(ColourAt(41, 21)), 4);
}

TEST(ImageConvert, MissingStreamDoesNothing) {
  TStream source(Png100x50());
  TSink target;
  ConvertImage(nullptr, &target.Buffer, KV_IMAGE_PNG, 0, 0);
  // The format code 4 is invalid, yet nothing is raised: a missing stream is noticed before the
  // code is looked at.
  ConvertImage(&source.Buffer, nullptr, 4, 0, 0);
  EXPECT_TRUE(target.Bytes.isEmpty());
  EXPECT_EQ(source.Buffer.pos(), 0);
}

TEST(ImageConvert, UnknownFormatCodeRaisesBeforeReading) {
  TStream source(Png100x50());
  TSink target;
  try {
    ConvertImage(&source.Buffer, &target.Buffer, 4, 0, 0);
    FAIL() << "no exception";
  } catch (const EKvImgUnknownFormat& e) {
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral(" 4"))) << e.what();
    // The exception carries the code as a number besides the text. The checks below show that the
    // code is examined before the source is read or the target written.
    EXPECT_EQ(e.GetFormat(), 4);
  }
  EXPECT_EQ(source.Buffer.pos(), 0);
  EXPECT_TRUE(target.Bytes.isEmpty());
}

TEST(ImageConvert, DecodingFailures) {
  struct Case {
    QByteArray Bytes;
    const char* Message;
  };
  QByteArray corruptPng = Png100x50();
  // The signature and the IHDR chunk take 8 + 25 = 33 bytes, so 60 bytes keep them whole. The
  // image is recognised and fails later, in decoding, which gives the other message.
  corruptPng.truncate(60);  // header fine, pixel data cut short
  for (const Case& c :
       {Case{Garbage(), "GDI+ error: Неизвестный формат изображения"}, Case{corruptPng, "GDI+ error: Generic Error"}}) {
    TStream source(c.Bytes);
    TSink target;
    EXPECT_EQ(ErrorOf([&] { ConvertImage(&source.Buffer, &target.Buffer, KV_IMAGE_PNG, 0, 0); }),
              QString::fromUtf8(c.Message));
    EXPECT_TRUE(target.Bytes.isEmpty());
  }
}

// Mend: a target that refuses the bytes raises; the conversion never looks done.
TEST(ImageConvert, RefusedWriteRaises) {
  // 0 fails at once, 10 after part of the image was taken; a partly written image must be reported
  // just like one that was not written.
  for (const qint64 room : {0, 10}) {
    TStream source(Png100x50());
    TRefusingDevice target(room);
    EXPECT_EQ(ErrorOf([&] { ConvertImage(&source.Buffer, &target, KV_IMAGE_PNG, 0, 0); }),
              QStringLiteral("GDI+ error: Generic Error"))
        << room;
  }
}

// Mend: sizes no one could hold fail with a clear text before anything is allocated
// (a 40-gigapixel allocation would end the test under the address sanitizer).
TEST(ImageLimits, HugeHeadersAndTargetsFailBeforeAllocating) {
  // Qt's BMP reader itself refuses headers beyond 16384 × 16384.
  for (const auto& [bytes, side] : {std::pair{PngHeader(100000, 100000), 100000}, {BmpHeader(16000, 16000), 16000}}) {
    // The one argument fills both %1 places, since the claimed images are square.
    const QString tooLarge = QStringLiteral("GDI+ error: Изображение слишком велико (%1 × %1)").arg(side);
    TStream s(bytes);
    TkvBitmap bitmap;
    EXPECT_EQ(ErrorOf([&] { LoadBitmapFromStream(bitmap, &s.Buffer, 0, 0, 0, 0, true); }), tooLarge);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(s.Buffer.pos(), 0);
    TSink target;
    // The failed load put the stream back to 0, so the same stream can be used again here and the
    // conversion meets the full header.
    EXPECT_EQ(ErrorOf([&] { ConvertImage(&s.Buffer, &target.Buffer, KV_IMAGE_PNG, 0, 0); }), tooLarge);
  }
  // At this size Qt's own reader gives up first, so the general error appears and not the text
  // about the size.
  EXPECT_EQ(ErrorOf([] {
              TStream s(BmpHeader(100000, 100000));
              TkvBitmap bitmap;
              LoadBitmapFromStream(bitmap, &s.Buffer, 0, 0, 0, 0, true);
            }),
            QStringLiteral("GDI+ error: Generic Error"));
  TStream source(Png100x50());
  TSink target;
  // The source is small here; it is the requested output size that is refused.
  EXPECT_EQ(ErrorOf([&] { ConvertImage(&source.Buffer, &target.Buffer, KV_IMAGE_PNG, 100000, 100000); }),
            QStringLiteral("GDI+ error: Изображение слишком велико (100000 × 100000)"));
  // The buffer a texture would draw into is refused the same way.
  TStream s(Png100x50());
  TkvBitmap bitmap;
  // 100000 × 100000 is the buffer, 100 × 50 the area the image is drawn into. A buffer that can't
  // be allocated returns false here and doesn't raise, so callers have to check the result.
  EXPECT_FALSE(LoadBitmapFromStream(bitmap, &s.Buffer, 100000, 100000, 100, 50, true));
}

// --- TkvBitmap

struct AllocCase {
  qint32 W, H;
  quint8 Bpp, Align;
  bool Ok;
  // Stride is the row length in bytes with its padding, and Size is Stride times the height.
  qint32 Stride, Size;
  quint8 ExpAlign;
};

class Allocations : public ::testing::TestWithParam<AllocCase> {};

TEST_P(Allocations, StrideSizeAndAlignment) {
  const AllocCase& c = GetParam();
  TkvBitmap bitmap;
  ASSERT_EQ(bitmap.Allocate(c.W, c.H, c.Bpp, c.Align), c.Ok);
  // A refused allocation must leave an empty bitmap with no buffer and a size of 0.
  if (!c.Ok) {
    EXPECT_EQ(bitmap.Bits, nullptr);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.Size, 0);
    return;
  }
  EXPECT_NE(bitmap.Bits, nullptr);
  EXPECT_EQ(bitmap.Stride, c.Stride);
  EXPECT_EQ(bitmap.Size, c.Size);
  EXPECT_EQ(bitmap.Align, c.ExpAlign);
  EXPECT_EQ(bitmap.Width, c.W);
  EXPECT_EQ(bitmap.Height, c.H);
  EXPECT_EQ(bitmap.BytesPerPixel, c.Bpp);
  std::memset(bitmap.Bits, 0, size_t(bitmap.Size));  // the whole size is really there
}

// Rows are padded up to the alignment: 5 pixels of 3 bytes are 15, padded to 16, and two rows make
// 32; 4 pixels are 12 and need no padding. An alignment of 0 counts as 1. 65536 × 65536 at 3 bytes
// would need 12,884,901,888 bytes, far more than the 32-bit Size can hold.
INSTANTIATE_TEST_SUITE_P(
    Table, Allocations,
    ::testing::Values(AllocCase{5, 2, 3, 4, true, 16, 32, 4}, AllocCase{4, 2, 3, 4, true, 12, 24, 4},
                      AllocCase{5, 2, 3, 0, true, 15, 30, 1}, AllocCase{5, 2, 3, 1, true, 15, 30, 1},
                      AllocCase{5, 2, 0, 4, false, 0, 0, 0}, AllocCase{0, 2, 3, 4, false, 0, 0, 0},
                      AllocCase{5, -1, 3, 4, false, 0, 0, 0},
                      // Mend: sizes whose byte count overflows 32 bits are refused.
                      AllocCase{65536, 65536, 3, 4, false, 0, 0, 0}, AllocCase{INT_MAX, 2, 3, 4, false, 0, 0, 0},
                      AllocCase{INT_MAX, INT_MAX, 255, 255, false, 0, 0, 0}));

TEST(ImageBitmap, FreeBitsResetAndInit) {
  TkvBitmap bitmap;
  EXPECT_TRUE(bitmap.IsEmpty());
  // 10 pixels of 3 bytes are 30, padded to a stride of 32; four rows give the 128 expected for
  // Size below.
  ASSERT_TRUE(bitmap.Allocate(10, 4, 3, 4));
  EXPECT_FALSE(bitmap.IsEmpty());

  bitmap.FreeBits();  // the size stays for the uploaded texture
  EXPECT_EQ(bitmap.Bits, nullptr);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(bitmap.Width, 10);
  EXPECT_EQ(bitmap.Height, 4);
  EXPECT_EQ(bitmap.Stride, 32);

  // Reset clears the fields only together with a buffer. After FreeBits there is none, so the size
  // survives this call, while the Reset after the next Allocate sets everything to zero.
  bitmap.Reset();  // no buffer: the fields stay
  EXPECT_EQ(bitmap.Width, 10);
  EXPECT_EQ(bitmap.Size, 128);

  ASSERT_TRUE(bitmap.Allocate(3, 3, 4, 4));
  bitmap.Reset();
  EXPECT_EQ(bitmap.Bits, nullptr);
  EXPECT_EQ(bitmap.Width + bitmap.Height + bitmap.Size + bitmap.Stride + bitmap.Align + bitmap.BytesPerPixel, 0);

  ASSERT_TRUE(bitmap.Allocate(3, 3, 3, 4));
  // Init drops the pointer without freeing the memory, so the test keeps its own copy and releases
  // it at the end. It uses std::free, which has to match the way Allocate obtains the buffer.
  uchar* bits = bitmap.Bits;
  bitmap.Init();  // forgets without freeing
  EXPECT_EQ(bitmap.Bits, nullptr);
  EXPECT_EQ(bitmap.Width, 0);
  std::free(bits);
}

// --- loading into buffers

TEST(ImageLoad, OwnSizeTopDown) {
  TStream s(Png100x50());
  TkvBitmap bitmap;
  ASSERT_TRUE(LoadBitmapFromStream(bitmap, &s.Buffer, 0, 0, 0, 0, false));
  EXPECT_EQ(bitmap.Width, 100);
  EXPECT_EQ(bitmap.Height, 50);
  // A row of 100 pixels takes 300 bytes, already a multiple of the alignment of 4, so there is no
  // padding.
  EXPECT_EQ(bitmap.Stride, 300);
  EXPECT_EQ(bitmap.BytesPerPixel, 3);
  EXPECT_EQ(bitmap.Align, 4);
  EXPECT_EQ(s.Buffer.pos(), 0);
  // Four corners and one inner point, enough to catch a flipped or shifted image. BufferPixel
  // takes the row before the column, ColourAt takes x before y.
  for (const auto& [x, y] : {std::pair{0, 0}, {99, 0}, {0, 49}, {99, 49}, {37, 21}})
    EXPECT_EQ(BufferPixel(bitmap.Bits, bitmap.Stride, y, x), ColourAt(x, y)) << x << "," << y;
}

TEST(ImageLoad, NoImageRaisesAndKeepsThePosition) {
  TStream s(QByteArray("xx") + Garbage(), 2);
  TkvBitmap bitmap;
  // The bitmap holds a buffer beforehand, so the test can see that a failed load empties it and
  // doesn't leave old pixels behind.
  ASSERT_TRUE(bitmap.Allocate(4, 4, 3, 4));
  EXPECT_EQ(ErrorOf([&] { LoadBitmapFromStream(bitmap, &s.Buffer, 0, 0, 0, 0, false); }),
            QStringLiteral("GDI+ error: Неизвестный формат изображения"));
  EXPECT_EQ(s.Buffer.pos(), 2);
  EXPECT_TRUE(bitmap.IsEmpty());
  // No stream is answered with false, in contrast to a stream without an image, which raises.
  EXPECT_FALSE(LoadBitmapFromStream(bitmap, nullptr, 0, 0, 0, 0, false));
}

// The texture's case: a power-of-two buffer, the image at its own size, bottom-up.
class BottomUp : public ::testing::Test {
protected:
  void SetUp() override {
    TStream s(Png100x50());
    // The first pair is the buffer, the second the area the image is drawn into, and true stores
    // the rows from the bottom up. An image of 100 × 50 therefore needs no scaling in a buffer of
    // 128 × 64.
    ASSERT_TRUE(LoadBitmapFromStream(Bitmap, &s.Buffer, 128, 64, 100, 50, true));
  }
  TkvBitmap Bitmap;
};

TEST_F(BottomUp, ImageStandsOnTheFirstRows) {
  EXPECT_EQ(Bitmap.Width, 128);
  EXPECT_EQ(Bitmap.Height, 64);
  EXPECT_EQ(Bitmap.Stride, 384);
  // Buffer row 0 holds image row 49 and buffer row 49 holds image row 0. The columns and rows
  // beyond the image are not checked.
  for (int row = 0; row < 50; ++row)
    for (int col : {0, 1, 50, 99})
      ASSERT_EQ(BufferPixel(Bitmap.Bits, Bitmap.Stride, row, col), ColourAt(col, 49 - row)) << row << "," << col;
}

TEST_F(BottomUp, SaveWritesTheImageUpright) {
  for (const qint32 format : {KV_IMAGE_BMP, KV_IMAGE_PNG}) {
    TSink sink;
    // The last argument has to match the one used for loading: true turns the rows over again, so
    // the file is upright. Just the 100 × 50 area is saved, not the whole buffer.
    SaveBitmapToStream(Bitmap, &sink.Buffer, 100, 50, format, true);
    EXPECT_EQ(MaxDiff(Decoded(sink.Bytes), Picture100x50()), 0) << format;
  }
  TSink jpeg;
  SaveBitmapToStream(Bitmap, &jpeg.Buffer, 100, 50, KV_IMAGE_NONE, true);  // 0 is JPEG
  EXPECT_TRUE(jpeg.Bytes.startsWith("\xff\xd8\xff"));
  EXPECT_LE(MaxDiff(Decoded(jpeg.Bytes), Picture100x50()), 40);
}

TEST(ImageLoad, ScaledDrawingFillsTheDrawRectangle) {
  TStream s(Png100x50());
  TkvBitmap bitmap;
  ASSERT_TRUE(LoadBitmapFromStream(bitmap, &s.Buffer, 256, 128, 200, 100, true));
  // Doubled: buffer (col, row) shows image (col / 2, 49 - row / 2).
  for (const auto& [col, row] : {std::pair{10, 10}, {150, 90}, {198, 2}}) {
    // Buffer column 150, row 90 is compared with image column 75, row 49 - 45 = 4. Smoothing mixes
    // neighbouring pixels, hence the tolerances.
    const QRgb expected = ColourAt(col / 2, 49 - row / 2), got = BufferPixel(bitmap.Bits, bitmap.Stride, row, col);
    EXPECT_NEAR(qRed(got), qRed(expected), 2) << col << "," << row;
    EXPECT_NEAR(qGreen(got), qGreen(expected), 4) << col << "," << row;
  }
}

TEST(ImageLoad, TransparencyShowsWhite) {
  QImage image(4, 2, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // One opaque pixel in a transparent image. The buffer has three bytes per pixel and no alpha, so
  // transparent parts have to become a definite colour, white, while this pixel stays red.
  image.setPixel(1, 0, qRgba(255, 0, 0, 255));
  TStream s(Encoded(image, "png"));
  TkvBitmap bitmap;
  ASSERT_TRUE(LoadBitmapFromStream(bitmap, &s.Buffer, 0, 0, 0, 0, false));
  EXPECT_EQ(BufferPixel(bitmap.Bits, bitmap.Stride, 0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(BufferPixel(bitmap.Bits, bitmap.Stride, 0, 1), qRgb(255, 0, 0));
}

TEST(ImageLoad, FormatsRoundTripThroughTheBuffer) {
  for (const char* format : {"bmp", "png", "jpeg"}) {
    const QByteArray bytes = Encoded(Picture100x50(), format);
    TStream s(bytes);
    TkvBitmap bitmap;
    ASSERT_TRUE(LoadBitmapFromStream(bitmap, &s.Buffer, 0, 0, 0, 0, false)) << format;
    TSink sink;
    SaveBitmapToStream(bitmap, &sink.Buffer, 100, 50, KV_IMAGE_PNG, false);
    // Saving goes through PNG, so the loss can come only from the JPEG that was loaded; the
    // lossless formats must come back unchanged.
    const int tolerance = std::strcmp(format, "jpeg") == 0 ? 40 : 0;
    EXPECT_LE(MaxDiff(Decoded(sink.Bytes), Picture100x50()), tolerance) << format;
  }
}

// --- saving buffers

TEST(ImageSave, RefusalsRaise) {
  TkvBitmap four;
  // Four bytes per pixel can be allocated but not saved; saving raises before it writes anything.
  ASSERT_TRUE(four.Allocate(4, 4, 4, 4));
  TSink sink;
  EXPECT_EQ(ErrorOf([&] { SaveBitmapToStream(four, &sink.Buffer, 4, 4, KV_IMAGE_PNG, false); }),
            QStringLiteral("Формат пикселей не поддерживается"));

  TkvBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(4, 4, 3, 4));
  std::memset(bitmap.Bits, 0x40, size_t(bitmap.Size));
  EXPECT_THROW(SaveBitmapToStream(bitmap, &sink.Buffer, 4, 4, 4, false), EKvImgUnknownFormat);
  // Mend: nothing to save from is an error, not a black picture.
  EXPECT_EQ(ErrorOf([&] { SaveBitmapToStream(bitmap, &sink.Buffer, 0, 4, KV_IMAGE_PNG, false); }),
            QStringLiteral("GDI+ error: Invalid Parameter"));
  TkvBitmap freed;
  ASSERT_TRUE(freed.Allocate(4, 4, 3, 4));
  // After FreeBits the width and height are still set, so a check of the size alone would let this
  // bitmap through; the missing buffer has to be noticed.
  freed.FreeBits();
  EXPECT_EQ(ErrorOf([&] { SaveBitmapToStream(freed, &sink.Buffer, 4, 4, KV_IMAGE_PNG, false); }),
            QStringLiteral("GDI+ error: Invalid Parameter"));
  // One sink served the refused saves above, so this single check shows that none of them wrote a
  // byte.
  EXPECT_TRUE(sink.Bytes.isEmpty());

  // Mend: a failed write is reported.
  for (const qint64 room : {0, 10}) {
    TRefusingDevice device(room);
    EXPECT_EQ(ErrorOf([&] { SaveBitmapToStream(bitmap, &device, 4, 4, KV_IMAGE_PNG, false); }),
              QStringLiteral("GDI+ error: Generic Error"))
        << room;
  }
  QByteArray readOnlyBytes;
  QBuffer readOnly(&readOnlyBytes);
  // A device that is open but not for writing must end in the same error as one that refuses the
  // bytes.
  readOnly.open(QIODevice::ReadOnly);
  EXPECT_EQ(ErrorOf([&] { SaveBitmapToStream(bitmap, &readOnly, 4, 4, KV_IMAGE_BMP, false); }),
            QStringLiteral("GDI+ error: Generic Error"));
}

TEST(ImageSave, RegionLargerThanTheBufferIsBlackBeyondIt) {
  TkvBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(2, 2, 3, 4));
  // Two pixels take 6 bytes and the stride is 8, so the padding becomes white as well. Black at 2,
  // 0 then shows that neither the padding nor the next row was taken for a pixel.
  std::memset(bitmap.Bits, 0xFF, size_t(bitmap.Size));
  TSink sink;
  // The region may exceed the buffer: the file gets the full 3 × 3 pixels, with the missing column
  // and row filled in black.
  SaveBitmapToStream(bitmap, &sink.Buffer, 3, 3, KV_IMAGE_PNG, false);
  const QImage out = Decoded(sink.Bytes);
  ASSERT_EQ(out.size(), QSize(3, 3));
  EXPECT_EQ(out.pixel(1, 1), qRgb(255, 255, 255));
  EXPECT_EQ(out.pixel(2, 0), qRgb(0, 0, 0));
  EXPECT_EQ(out.pixel(0, 2), qRgb(0, 0, 0));
}

}  // namespace kv_images_test
