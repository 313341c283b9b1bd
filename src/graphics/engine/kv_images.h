#pragma once
// The engine's small image toolkit: format codes, probing a stream for an image's
// format and size, converting between formats, fitting sizes, and the 24-bit pixel
// buffer that textures are drawn into. Qt's image readers and writers do the decoding
// and encoding; streams are never owned here. Failures carry the status texts the
// program has always shown ("GDI+ error: ...").

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "platform/sysutils.h"

class QIODevice;
class QImage;

// Image format codes used by every caller.
constexpr qint32 KV_IMAGE_NONE = 0;
constexpr qint32 KV_IMAGE_BMP = 1;
constexpr qint32 KV_IMAGE_JPEG = 2;
constexpr qint32 KV_IMAGE_PNG = 3;

// The largest image decoded, drawn or encoded: 2^27 pixels (16384 × 8192), 512 MB as
// 32-bit pixels. Textures stay within 4096 × 4096 and stored pictures are re-encoded
// to that size, so only a broken or hostile header comes near it.
constexpr qint64 KV_IMAGE_MAX_PIXELS = qint64(1) << 27;

// Status codes of the image layer, numbered as the program has always numbered them.
enum TkvImageStatus : qint32 {
  kvisOk = 0,
  kvisGenericError = 1,
  kvisInvalidParameter = 2,
  kvisOutOfMemory = 3,
  kvisObjectBusy = 4,
  kvisInsufficientBuffer = 5,
  kvisNotImplemented = 6,
  kvisSystemError = 7,
  kvisWrongState = 8,
  kvisAborted = 9,
  kvisFileNotFound = 10,
  kvisValueOverflow = 11,
  kvisAccessDenied = 12,
  kvisUnknownImageFormat = 13,
  kvisFontFamilyNotFound = 14,
  kvisFontStyleNotFound = 15,
  kvisNotTrueTypeFont = 16,
  kvisUnsupportedVersion = 17,
  kvisNotInitialized = 18,
  kvisPropertyNotFound = 19,
  kvisPropertyNotSupported = 20,
};

// A failing image operation; the message is "GDI+ error: " and the text.
class EKvGDIPlusStatus : public Exception {
public:
  explicit EKvGDIPlusStatus(const QString& text);
};

// A format code outside 1..3; the message is "Неизвестный формат изображения <code>".
class EKvImgUnknownFormat : public Exception {
public:
  explicit EKvImgUnknownFormat(qint32 format);
  qint32 GetFormat() const { return FFormat; }

private:
  qint32 FFormat;
};

// An installed encoder: the writer format of Qt's image writers. The undefined encoder
// (no writer) is an empty one.
struct TkvImageEncoder {
  QByteArray Format;
  bool IsDefined() const { return !Format.isEmpty(); }
};

// Format identifiers, the names of Qt's image formats.
extern const char* const KV_IMAGE_ID_BMP;
extern const char* const KV_IMAGE_ID_JPEG;
extern const char* const KV_IMAGE_ID_PNG;

// One-time start of the image layer: the list of installed encoders and the decode
// limit of Qt's readers. Every stream operation calls it; calling it again is free.
void EnsureGdiPlus();
// Raises for a failing status; returns for 0 and for codes above 20.
void CheckGdiPlusStatus(qint32 status);
// The installed encoder for a format identifier; undefined when there is none.
TkvImageEncoder FindEncoder(const QByteArray& formatId);
// The encoder of a format code. Codes other than 1..3 raise EKvImgUnknownFormat; a
// format without an installed encoder raises "Not Implemented" rather than letting a
// later save fail unseen.
TkvImageEncoder EncoderForFormat(qint32 format);
// Encodes the image with the encoder and writes it at the target's current position.
// A missing encoder, a failed encoding or a short write raises.
void EncodeImage(const QImage& image, QIODevice* target, const TkvImageEncoder& encoder);
// Writes all bytes at the target's position; a short write raises "Generic Error".
void WriteImageBytes(QIODevice* target, const QByteArray& bytes);

// Format code and pixel size of the image at the stream's position, from its header
// only; the position is kept. A recognised image of another format (GIF, ICO) keeps
// its size with code 0; no image gives 0, 0, 0. Code 0 raises "Неизвестный формат
// изображения" only when asked.
void ProbeImage(QIODevice* stream, qint32& format, qint32& width, qint32& height, bool raiseIfUnknown);
// Decodes the image at the source's position (not rewound afterwards) and writes it at
// the target's position in the format, scaled to width × height when both are
// positive. Nothing happens when either stream is missing.
void ConvertImage(QIODevice* source, QIODevice* target, qint32 format, qint32 width, qint32 height);
// Scales a size into maxWidth × maxHeight keeping its aspect ratio, each side rounded
// up; with onlyShrink a size that already fits is kept.
void FitToSize(qint32 maxWidth, qint32 maxHeight, bool onlyShrink, qint32& width, qint32& height);
// Decodes the image at the stream's position; raises through the status texts. The
// position is not restored.
QImage DecodeImage(QIODevice* stream);

// --- TkvBitmap

// A plain pixel buffer: rows of Stride bytes, Height rows, owned.
class TkvBitmap {
public:
  TkvBitmap() = default;
  TkvBitmap(const TkvBitmap&) = delete;
  TkvBitmap& operator=(const TkvBitmap&) = delete;
  ~TkvBitmap() { Reset(); }

  // Zeroes every field without freeing anything.
  void Init();
  // True unless there are pixels and both sides are non-zero.
  bool IsEmpty() const { return !Bits || Width == 0 || Height == 0; }
  // Frees the buffer and zeroes every field; without a buffer nothing changes.
  void Reset();
  // Frees the pixels but keeps the sizes (a texture keeps its size after the upload).
  void FreeBits();
  // A buffer of width × height pixels, rows rounded up to align bytes (0 = 1); the
  // contents are not cleared. False, with no buffer, for a non-positive size, no
  // bytes a pixel, a size beyond 2 GB or a failed allocation.
  bool Allocate(qint32 width, qint32 height, quint8 bytesPerPixel, quint8 align);

  quint8 Align = 0;
  uchar* Bits = nullptr;
  qint32 Size = 0;
  qint32 Width = 0;
  qint32 Height = 0;
  qint32 Stride = 0;
  quint8 BytesPerPixel = 0;
};

// Decodes the image at the stream's position and draws it into a new 24-bit buffer
// (blue, green, red; rows aligned to 4 bytes) of width × height (0: the image's own),
// the image scaled to drawWidth × drawHeight (0: the buffer's side) at the origin;
// bottomUp stores the last row first. The position is restored on every way out.
// False when no buffer could be made; a stream that is no image raises.
bool LoadBitmapFromStream(TkvBitmap& bitmap, QIODevice* stream, qint32 width, qint32 height, qint32 drawWidth,
                          qint32 drawHeight, bool bottomUp);
// The drawing step of LoadBitmapFromStream.
bool DrawImageToBitmap(TkvBitmap& bitmap, const QImage& image, qint32 width, qint32 height, qint32 drawWidth,
                       qint32 drawHeight, bool bottomUp);
// Writes the width × height region at the origin of a 24-bit buffer (bottomUp: its
// last row is the image's top) as an image file of the format (0 = JPEG) at the
// stream's position. Every failure raises: a save never looks done when it is not.
void SaveBitmapToStream(const TkvBitmap& bitmap, QIODevice* stream, qint32 width, qint32 height, qint32 format,
                        bool bottomUp);
