#include "graphics/engine/kv_images.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QPainter>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

const char* const KV_IMAGE_ID_BMP = "bmp";
const char* const KV_IMAGE_ID_JPEG = "jpeg";
const char* const KV_IMAGE_ID_PNG = "png";

namespace {

const char* const ImgUnknownFormatText = "Неизвестный формат изображения";
const char* const ImgTooLargeText = "Изображение слишком велико (%d × %d)";
const char* const ImgPixelFormatText = "Формат пикселей не поддерживается";

// Formats decoded at all: what the program has always read. Everything else Qt could
// read (SVG, XPM, PBM...) counts as no image, so that untrusted bytes meet as few
// decoders as possible.
const char* const ImgIdGif = "gif";
const char* const ImgIdIco = "ico";

struct TkvImageLayer {
  QList<QByteArray> Encoders;
};

const TkvImageLayer& ImgLayer() {
  static const TkvImageLayer layer = [] {
    TkvImageLayer l;
    // Process-wide: Qt's readers refuse to allocate more than our own pixel limit
    // needs at 4 bytes a pixel (Qt's default of 128 MB would refuse an 8000 × 6000
    // photo, no limit would accept any header).
    QImageReader::setAllocationLimit(int((KV_IMAGE_MAX_PIXELS * 4) >> 20));
    l.Encoders = QImageWriter::supportedImageFormats();
    return l;
  }();
  return layer;
}

// The decoder for the bytes at the stream's position, chosen by signature only.
QByteArray ImgSniffFormat(QIODevice* stream) {
  const QByteArray head = stream->peek(8);
  const auto starts = [&head](const char* magic, int n) {
    return head.size() >= n && std::memcmp(head.constData(), magic, size_t(n)) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return KV_IMAGE_ID_PNG;
  if (starts("\xff\xd8\xff", 3)) return KV_IMAGE_ID_JPEG;
  if (starts("BM", 2)) return KV_IMAGE_ID_BMP;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImgIdGif;
  if (starts("\0\0\1\0", 4)) return ImgIdIco;
  return {};
}

qint32 ImgCodeOf(const QByteArray& formatId) {
  if (formatId == KV_IMAGE_ID_BMP) return KV_IMAGE_BMP;
  if (formatId == KV_IMAGE_ID_JPEG) return KV_IMAGE_JPEG;
  if (formatId == KV_IMAGE_ID_PNG) return KV_IMAGE_PNG;
  return KV_IMAGE_NONE;
}

bool ImgTooLarge(qint64 width, qint64 height) {
  return width > 0 && height > 0 && width * height > KV_IMAGE_MAX_PIXELS;
}

void ImgCheckSize(qint64 width, qint64 height) {
  if (ImgTooLarge(width, height)) throw EKvGDIPlusStatus(Format(QString::fromUtf8(ImgTooLargeText), {width, height}));
}

// The stream from its position on, as a device of its own: some of Qt's decoders
// (GIF) look for the image at offset 0.
class TkvImgWindow : public QIODevice {
public:
  explicit TkvImgWindow(QIODevice* base) : FBase(base), FOrigin(base->pos()) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return qMax<qint64>(0, FBase->size() - FOrigin); }

protected:
  qint64 readData(char* data, qint64 maxSize) override {
    if (FBase->pos() != FOrigin + pos() && !FBase->seek(FOrigin + pos())) return -1;
    return FBase->read(data, maxSize);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QIODevice* FBase;
  qint64 FOrigin;
};

// A reader bound to the one decoder the signature names, never guessing another.
class TkvImgReader {
public:
  TkvImgReader(QIODevice* stream, const QByteArray& format) {
    QIODevice* device = stream;
    if (!stream->isSequential()) {
      FWindow = std::make_unique<TkvImgWindow>(stream);
      device = FWindow.get();
    }
    Reader.setDevice(device);
    Reader.setFormat(format);
    Reader.setAutoDetectImageFormat(false);
    Reader.setAutoTransform(false);
  }

private:
  std::unique_ptr<TkvImgWindow> FWindow;

public:
  // Declared after the window: destroyed before it.
  QImageReader Reader;
};

// Puts the stream back where it was on every way out.
class TkvImgPosKeeper {
public:
  explicit TkvImgPosKeeper(QIODevice* stream) : FStream(stream), FPos(stream->pos()) {}
  ~TkvImgPosKeeper() {
    if (!FStream->isSequential()) FStream->seek(FPos);
  }
  TkvImgPosKeeper(const TkvImgPosKeeper&) = delete;
  TkvImgPosKeeper& operator=(const TkvImgPosKeeper&) = delete;

private:
  QIODevice* FStream;
  qint64 FPos;
};

// 24-bit targets have no alpha: transparent parts are shown on white, as on paper.
QImage ImgOpaque(const QImage& image) {
  if (!image.hasAlphaChannel()) return image;
  QImage canvas(image.size(), QImage::Format_RGB32);
  if (canvas.isNull()) CheckGdiPlusStatus(kvisOutOfMemory);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  painter.drawImage(0, 0, image);
  return canvas;
}

// The image drawn scaled into a new opaque image of the given size, white beneath.
QImage ImgScaled(const QImage& image, const QRectF& target, int width, int height) {
  QImage canvas(width, height, QImage::Format_RGB32);
  if (canvas.isNull()) CheckGdiPlusStatus(kvisOutOfMemory);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
  return canvas;
}

// One row of 32-bit pixels into blue-green-red, straight into the buffer: a third
// faster than Qt's conversion and a copy, which matters for 4096 × 4096 textures.
void ImgStoreBgrRow(const QRgb* source, uchar* target, qint32 count) {
  if (count <= 0) return;
  qint32 x = 0;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  // Four bytes a pixel (blue, green, red, alpha); the alpha byte is overwritten by
  // the next pixel, the last pixel is stored on its own.
  for (; x < count - 1; ++x, target += 3) std::memcpy(target, source + x, 4);
#endif
  for (; x < count; ++x, target += 3) {
    const QRgb p = source[x];
    target[0] = uchar(qBlue(p));
    target[1] = uchar(qGreen(p));
    target[2] = uchar(qRed(p));
  }
}

qint32 ImgWriterStatus(QImageWriter::ImageWriterError error) {
  switch (error) {
    case QImageWriter::UnsupportedFormatError:
      return kvisNotImplemented;
    case QImageWriter::InvalidImageError:
      return kvisInvalidParameter;
    default:
      return kvisGenericError;
  }
}

qint32 ImgReaderStatus(QImageReader::ImageReaderError error) {
  return error == QImageReader::UnsupportedFormatError ? kvisUnknownImageFormat : kvisGenericError;
}

}  // namespace

// --- exceptions

EKvGDIPlusStatus::EKvGDIPlusStatus(const QString& text) : Exception(QStringLiteral("GDI+ error: ") + text) {}

EKvImgUnknownFormat::EKvImgUnknownFormat(qint32 format)
    : Exception(QString::fromUtf8(ImgUnknownFormatText) + QLatin1Char(' ') + QString::number(format)),
      FFormat(format) {}

// --- status and encoders

void EnsureGdiPlus() { ImgLayer(); }

void CheckGdiPlusStatus(qint32 status) {
  static const char* const texts[] = {nullptr,
                                      "Generic Error",
                                      "Invalid Parameter",
                                      "Out Of Memory",
                                      "Object Busy",
                                      "Insufficient Buffer",
                                      "Not Implemented",
                                      nullptr,
                                      "Wrong State",
                                      "Aborted",
                                      "File Not Found",
                                      "Value Overflow",
                                      "Access Denied",
                                      ImgUnknownFormatText,
                                      "Font Family Not Found",
                                      "Font Style Not Found",
                                      "Not True Type Font",
                                      "Unsupported Gdiplus Version",
                                      "Gdiplus Not Initialized",
                                      "Property Not Found",
                                      "Property Not Supported"};
  if (status <= kvisOk || status > kvisPropertyNotSupported) return;
  if (status == kvisSystemError) throw Exception(qt_error_string(errno));
  throw EKvGDIPlusStatus(QString::fromUtf8(texts[status]));
}

TkvImageEncoder FindEncoder(const QByteArray& formatId) {
  TkvImageEncoder result;
  for (const QByteArray& format : ImgLayer().Encoders)
    if (format == formatId) {
      result.Format = format;
      break;
    }
  return result;
}

TkvImageEncoder EncoderForFormat(qint32 format) {
  const char* id = nullptr;
  switch (format) {
    case KV_IMAGE_BMP:
      id = KV_IMAGE_ID_BMP;
      break;
    case KV_IMAGE_JPEG:
      id = KV_IMAGE_ID_JPEG;
      break;
    case KV_IMAGE_PNG:
      id = KV_IMAGE_ID_PNG;
      break;
    default:
      throw EKvImgUnknownFormat(format);
  }
  const TkvImageEncoder encoder = FindEncoder(id);
  if (!encoder.IsDefined()) CheckGdiPlusStatus(kvisNotImplemented);
  return encoder;
}

void WriteImageBytes(QIODevice* target, const QByteArray& bytes) {
  if (!target || !target->isWritable() || target->write(bytes) != bytes.size()) CheckGdiPlusStatus(kvisGenericError);
}

void EncodeImage(const QImage& image, QIODevice* target, const TkvImageEncoder& encoder) {
  if (!encoder.IsDefined()) CheckGdiPlusStatus(kvisNotImplemented);
  if (image.isNull() || !target) CheckGdiPlusStatus(kvisInvalidParameter);
  // Encoded in memory first: a failing encoder leaves the target untouched, and a
  // short write of the target is seen whatever the encoder checks.
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, encoder.Format);
    const bool opaqueOnly = encoder.Format == KV_IMAGE_ID_JPEG;
    if (!writer.write(opaqueOnly ? ImgOpaque(image) : image)) CheckGdiPlusStatus(ImgWriterStatus(writer.error()));
  }
  WriteImageBytes(target, bytes);
}

// --- probing and converting

void ProbeImage(QIODevice* stream, qint32& format, qint32& width, qint32& height, bool raiseIfUnknown) {
  format = width = height = 0;
  if (stream) {
    EnsureGdiPlus();
    TkvImgPosKeeper keep(stream);
    const QByteArray id = ImgSniffFormat(stream);
    if (!id.isEmpty()) {
      TkvImgReader reader(stream, id);
      const QSize size = reader.Reader.size();
      if (size.width() > 0 && size.height() > 0) {
        width = size.width();
        height = size.height();
        format = ImgCodeOf(id);
      }
    }
  }
  if (format == KV_IMAGE_NONE && raiseIfUnknown) throw Exception(QString::fromUtf8(ImgUnknownFormatText));
}

QImage DecodeImage(QIODevice* stream) {
  if (!stream) CheckGdiPlusStatus(kvisInvalidParameter);
  EnsureGdiPlus();
  const QByteArray id = ImgSniffFormat(stream);
  if (id.isEmpty()) CheckGdiPlusStatus(kvisUnknownImageFormat);
  TkvImgReader reader(stream, id);
  // The header's size decides before a single pixel is allocated.
  const QSize size = reader.Reader.size();
  ImgCheckSize(size.width(), size.height());
  QImage image;
  if (!reader.Reader.read(&image)) CheckGdiPlusStatus(ImgReaderStatus(reader.Reader.error()));
  if (image.isNull()) CheckGdiPlusStatus(kvisGenericError);
  return image;
}

void ConvertImage(QIODevice* source, QIODevice* target, qint32 format, qint32 width, qint32 height) {
  if (!source || !target) return;
  EnsureGdiPlus();
  const TkvImageEncoder encoder = EncoderForFormat(format);
  const QImage image = DecodeImage(source);
  if (width <= 0 || height <= 0) {
    EncodeImage(image, target, encoder);
    return;
  }
  ImgCheckSize(width, height);
  EncodeImage(ImgScaled(image, QRectF(0, 0, width, height), width, height), target, encoder);
}

void FitToSize(qint32 maxWidth, qint32 maxHeight, bool onlyShrink, qint32& width, qint32& height) {
  if (onlyShrink && width <= maxWidth && height <= maxHeight) return;
  if (maxWidth <= 0 || maxHeight <= 0 || width <= 0 || height <= 0) return;
  const double s = double(maxWidth) / width;
  double w = width * s;
  double h = height * s;
  if (maxHeight < h) {
    const double t = maxHeight / h;
    w *= t;
    h *= t;
  }
  width = qint32(std::ceil(w));
  height = qint32(std::ceil(h));
}

// --- TkvBitmap

void TkvBitmap::Init() {
  Align = 0;
  Bits = nullptr;
  Size = 0;
  Width = 0;
  Height = 0;
  Stride = 0;
  BytesPerPixel = 0;
}

void TkvBitmap::Reset() {
  if (!Bits) return;
  std::free(Bits);
  Init();
}

void TkvBitmap::FreeBits() {
  std::free(Bits);
  Bits = nullptr;
}

bool TkvBitmap::Allocate(qint32 width, qint32 height, quint8 bytesPerPixel, quint8 align) {
  Reset();
  if (width <= 0 || height <= 0 || bytesPerPixel == 0) return false;
  const qint64 alignment = align ? align : 1;
  qint64 stride = qint64(width) * bytesPerPixel;
  if (alignment > 1) stride = (stride + alignment - 1) / alignment * alignment;
  // Size is 32-bit: a buffer it cannot count is refused, never wrapped round.
  if (stride > INT_MAX || stride * height > INT_MAX) return false;
  const qint64 size = stride * height;
  Bits = static_cast<uchar*>(std::malloc(size_t(size)));
  if (!Bits) {
    Init();
    return false;
  }
  Width = width;
  Height = height;
  BytesPerPixel = bytesPerPixel;
  Align = quint8(alignment);
  Stride = qint32(stride);
  Size = qint32(size);
  return true;
}

// --- buffers

bool LoadBitmapFromStream(TkvBitmap& bitmap, QIODevice* stream, qint32 width, qint32 height, qint32 drawWidth,
                          qint32 drawHeight, bool bottomUp) {
  bitmap.Reset();
  if (!stream) return false;
  TkvImgPosKeeper keep(stream);
  const QImage image = DecodeImage(stream);
  return DrawImageToBitmap(bitmap, image, width, height, drawWidth, drawHeight, bottomUp);
}

bool DrawImageToBitmap(TkvBitmap& bitmap, const QImage& image, qint32 width, qint32 height, qint32 drawWidth,
                       qint32 drawHeight, bool bottomUp) {
  bitmap.Reset();
  const qint32 w = width ? width : image.width();
  const qint32 h = height ? height : image.height();
  // A buffer beyond the pixel limit counts as a failed allocation.
  if (w <= 0 || h <= 0 || ImgTooLarge(w, h)) return false;
  if (!bitmap.Allocate(w, h, 3, 4)) return false;
  // No draw size would leave the whole buffer as allocated: draw at the buffer's size.
  if (drawWidth <= 0) drawWidth = w;
  if (drawHeight <= 0) drawHeight = h;
  // The part of the drawing rectangle inside the buffer, in upright rows; bottom-up
  // the image stands on the buffer's first rows.
  const qint32 top = bottomUp ? h - drawHeight : 0;
  const qint32 firstRow = qMax(top, 0);
  const qint32 rows = qMin(top + drawHeight, h) - firstRow;
  const qint32 cols = qMin(drawWidth, w);
  if (rows <= 0 || image.isNull()) return true;

  // The whole image when it is drawn as it is, else only the visible part, scaled.
  const bool asIs = drawWidth == image.width() && drawHeight == image.height() && !image.hasAlphaChannel();
  QImage source = asIs ? image : ImgScaled(image, QRectF(0, top - firstRow, drawWidth, drawHeight), cols, rows);
  if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32)
    source = source.convertToFormat(QImage::Format_RGB32);
  if (source.isNull()) {
    bitmap.Reset();
    return false;
  }
  const qint32 skip = asIs ? firstRow - top : 0;
  for (qint32 r = 0; r < rows; ++r) {
    const qint32 y = firstRow + r;
    const qint32 memRow = bottomUp ? h - 1 - y : y;
    ImgStoreBgrRow(reinterpret_cast<const QRgb*>(source.constScanLine(skip + r)),
                   bitmap.Bits + qint64(memRow) * bitmap.Stride, cols);
  }
  return true;
}

void SaveBitmapToStream(const TkvBitmap& bitmap, QIODevice* stream, qint32 width, qint32 height, qint32 format,
                        bool bottomUp) {
  if (bitmap.BytesPerPixel != 3) throw Exception(QString::fromUtf8(ImgPixelFormatText));
  if (format == KV_IMAGE_NONE) format = KV_IMAGE_JPEG;
  EnsureGdiPlus();
  const TkvImageEncoder encoder = EncoderForFormat(format);
  // Nothing to write from is no image, not a black one.
  if (!stream || bitmap.IsEmpty() || width <= 0 || height <= 0) CheckGdiPlusStatus(kvisInvalidParameter);
  ImgCheckSize(width, height);
  QImage out(width, height, QImage::Format_BGR888);
  if (out.isNull()) CheckGdiPlusStatus(kvisOutOfMemory);
  out.fill(Qt::black);
  const qint32 top = bottomUp ? bitmap.Height - height : 0;
  const qint32 cols = qMin(width, bitmap.Width);
  for (qint32 r = 0; r < height; ++r) {
    const qint32 y = top + r;
    if (y < 0 || y >= bitmap.Height) continue;
    const qint32 memRow = bottomUp ? bitmap.Height - 1 - y : y;
    std::memcpy(out.scanLine(r), bitmap.Bits + qint64(memRow) * bitmap.Stride, size_t(cols) * 3);
  }
  EncodeImage(out, stream, encoder);
}
