/*
 * Turns JPEG data into image objects of the PDF and encodes RGB pixels as JPEG. PDFReadJpegInfo
 * walks the header without decoding, and Assign uses its component count to choose the path: grey
 * and three-component data are embedded byte for byte, while four-component data are decoded to
 * RGB with libjpeg, encoded again and their header read anew. The libjpeg helpers return false
 * with a message in a caller's buffer, and their callers turn that into an exception or an error
 * text once the library's jump is over.
 */
#include "docs/pdf/kv_pdfimage.h"

#include <QBuffer>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "docs/pdf/kv_pdfdocument.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

namespace kv_pdfimage_impl {

// A CMYK picture is decoded whole; 64 megapixels take 192 MB as colour.
constexpr qint64 kMaxConvertedPixels = 64 * 1024 * 1024;

[[noreturn]] void RaiseJpeg(const QString& text) { throw Exception(text); }

[[noreturn]] void RaiseMalformed() { RaiseJpeg(QStringLiteral("Ошибка в заголовке изображения JPEG.")); }

[[noreturn]] void RaiseTruncated() { RaiseJpeg(QStringLiteral("Изображение JPEG обрезано.")); }

bool IsFrameMarker(uint8_t marker) {
  // Of the range C0 to CF, C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding
  // conditions) are not frame headers.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// JPEG stores numbers high byte first: 0x01 0x2C is 300.
int Word(const uint8_t* p) { return (p[0] << 8) | p[1]; }

// libjpeg reports errors through a jump back into the call that set it up; only plain
// data lives between the two, so nothing is skipped that needs freeing.
struct TJpegError {
  // Must stay the first member: OnJpegError gets a pointer to it and casts that back to the whole
  // structure.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  (*info->err->format_message)(info, error->Message);
  // libjpeg requires that error_exit does not return; its default one would end the program.
  std::longjmp(error->Jump, 1);
}

// Drops warnings and traces, so damage that libjpeg can bridge neither prints anything nor stops
// the decoding.
void OnJpegMessage(j_common_ptr, int) {}

jpeg_error_mgr* Reporting(TJpegError& error) {
  // Fills in every handler, so it has to come before the two replacements.
  jpeg_std_error(&error.Manager);
  error.Manager.error_exit = OnJpegError;
  error.Manager.emit_message = OnJpegMessage;
  return &error.Manager;
}

// After the jump: the message out, the library's memory freed.
bool Failed(const TJpegError& error, j_common_ptr info, char* message) {
  std::memcpy(message, error.Message, sizeof error.Message);
  jpeg_destroy(info);
  return false;
}

// Decodes the CMYK pixels as RGB into rgb; false with the library's message on failure.
// The buffers belong to the caller: a jump must not skip a destructor.
bool DecodeCmyk(const QByteArray& jpeg, std::vector<uint8_t>* rgb, std::vector<uint8_t>* row, int* width,
                int* height, char* message) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = Reporting(error);
  // Set before the first library call, since creating the decompressor can already report an error
  // and needs a place to land.
  if (setjmp(error.Jump)) return Failed(error, reinterpret_cast<j_common_ptr>(&info), message);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  // Has to stand between reading the header and starting. libjpeg converts YCCK to CMYK by itself,
  // so the loop below sees one layout.
  info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  // Adobe writes the inks inverted (255 is no ink)
  const bool inverted = info.saw_Adobe_marker;
  rgb->resize(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3);
  row->resize(static_cast<size_t>(*width) * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row->data()};
    // Taken before the read, which moves output_scanline on to the next row.
    const size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, rows, 1);
    uint8_t* out = rgb->data() + y * static_cast<size_t>(*width) * 3;
    for (int x = 0; x < *width; ++x) {
      const uint8_t* ink = row->data() + x * 4;
      for (int channel = 0; channel < 3; ++channel) {
        const unsigned paper = inverted ? ink[channel] : 255u - ink[channel];
        const unsigned light = inverted ? ink[3] : 255u - ink[3];
        // Both factors are amounts of light, 255 for no ink, and adding 127 rounds to nearest.
        // Inverted C 200 and K 128 give (25600 + 127) / 255 = 100; the same inks stored plainly,
        // 55 and 127, give the same result.
        out[x * 3 + channel] = static_cast<uint8_t>((paper * light + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool EncodeRgb(const uint8_t* rgb, int width, int height, qsizetype stride, int quality, unsigned char** out,
               unsigned long* outSize, char* message) {
  jpeg_compress_struct info;
  TJpegError error;
  info.err = Reporting(error);
  if (setjmp(error.Jump)) return Failed(error, reinterpret_cast<j_common_ptr>(&info), message);
  jpeg_create_compress(&info);
  // With a null pointer in out, libjpeg allocates the buffer itself with malloc; the caller has to
  // release it with free.
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set first, and the quality afterwards, since
  // the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Steps by stride, not by width * 3, so rows may have padding. The cast is there because
    // libjpeg's row type is not const; the compressor only reads the pixels.
    JSAMPROW rows[1] = {const_cast<uint8_t*>(rgb) + info.next_scanline * static_cast<size_t>(stride)};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

[[noreturn]] void RaiseLibrary(const char* message) {
  RaiseJpeg(QStringLiteral("Ошибка преобразования изображения JPEG: %1").arg(QString::fromLocal8Bit(message)));
}

}  // namespace kv_pdfimage_impl

using namespace kv_pdfimage_impl;

// Goes from segment to segment up to the first frame header. Each read is preceded by a check of
// the bytes left, so cut data raise an error and are not read past their end.
TPDFJpegInfo PDFReadJpegInfo(const QByteArray& jpeg) {
  const auto* data = reinterpret_cast<const uint8_t*>(jpeg.constData());
  const qsizetype size = jpeg.size();
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
    RaiseJpeg(QStringLiteral("Данные не являются изображением JPEG."));
  TPDFJpegInfo result;
  qsizetype pos = 2;
  for (;;) {
    if (pos >= size) RaiseTruncated();
    if (data[pos] != 0xFF) RaiseMalformed();
    while (pos < size && data[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= size) RaiseTruncated();
    const uint8_t marker = data[pos++];
    // 0x01 and the restart markers D0 to D7 stand alone, with no length field to skip.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    // A scan or the end of the image before a frame header means there are no dimensions to find.
    if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
      RaiseJpeg(QStringLiteral("В изображении JPEG нет заголовка кадра."));
    if (size - pos < 2) RaiseTruncated();
    const int length = Word(data + pos);
    // The length counts its own two bytes; a smaller value would make the body negative.
    if (length < 2) RaiseMalformed();
    if (size - pos < length) RaiseTruncated();
    const uint8_t* segment = data + pos + 2;
    const int body = length - 2;
    if (IsFrameMarker(marker)) {
      if (body < 6) RaiseMalformed();
      result.Precision = segment[0];
      // Height comes before width in a frame header.
      result.Height = Word(segment + 1);
      result.Width = Word(segment + 3);
      result.Components = segment[5];
      // Six fixed bytes, then three per component: a three-component frame needs a body of 15, so
      // a length of 17.
      if (result.Components < 1 || body < 6 + 3 * result.Components) RaiseMalformed();
      if (result.Width == 0 || result.Height == 0)
        RaiseJpeg(QStringLiteral("В изображении JPEG не указаны размеры."));
      if (result.Precision != 8)
        RaiseJpeg(QStringLiteral("Изображения JPEG с точностью %1 бит не поддерживаются.").arg(result.Precision));
      return result;
    }
    // Noted only when the marker precedes the frame header, because the walk ends there.
    if (marker == 0xEE && body >= 12 && std::memcmp(segment, "Adobe", 5) == 0) result.Adobe = true;
    // pos still stands at the length field, so adding the length lands on the next marker.
    pos += length;
  }
}

QByteArray PDFJpegCmykToRgb(const QByteArray& jpeg, int quality) {
  // the header's size is checked before a pixel is allocated for it
  const TPDFJpegInfo info = PDFReadJpegInfo(jpeg);
  // Multiplied in 64 bits: two 16-bit sides can exceed an int. 8192 × 8192 is exactly the limit
  // and passes.
  if (static_cast<qint64>(info.Width) * info.Height > kMaxConvertedPixels)
    RaiseJpeg(QStringLiteral("Изображение JPEG %1 × %2 слишком велико для преобразования цветов.")
                  .arg(info.Width)
                  .arg(info.Height));
  std::vector<uint8_t> rgb;
  std::vector<uint8_t> row;
  int width = 0;
  int height = 0;
  char message[JMSG_LENGTH_MAX] = {};
  if (!DecodeCmyk(jpeg, &rgb, &row, &width, &height, message)) RaiseLibrary(message);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool done = EncodeRgb(rgb.data(), width, height, qsizetype(width) * 3, quality, &out, &outSize, message);
  QByteArray result;
  // Copied out before the library's buffer is freed.
  if (done) result = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
  std::free(out);
  if (!done) RaiseLibrary(message);
  return result;
}

// Reports failure by its result instead of raising: on success only jpeg is written, on failure
// only message.
bool KvEncodeJpegRgb(const uint8_t* rgb, int width, int height, qsizetype stride, int quality, QByteArray& jpeg,
                     QString& message) {
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  char text[JMSG_LENGTH_MAX] = {};
  const bool done = kv_pdfimage_impl::EncodeRgb(rgb, width, height, stride, quality, &out, &outSize, text);
  if (done) jpeg = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
  else message = QString::fromLocal8Bit(text);
  std::free(out);
  return done;
}

TPDFPicture::TPDFPicture(TPDFObjects* collection) : TPDFObject(collection) {
  SetType("/XObject");
  SetSubtype(PDFText::Image);
}

void TPDFPicture::Assign(const QByteArray& jpeg) {
  // The header and the component count are checked before SetData, so unsuitable data raise an
  // error while the picture is still unchanged.
  TPDFJpegInfo info = PDFReadJpegInfo(jpeg);
  QByteArray bytes = jpeg;
  QByteArray colorSpace;
  switch (info.Components) {
    case 1:
      colorSpace = "/DeviceGray";
      break;
    case 3:
      colorSpace = PDFText::DeviceRGB;
      break;
    case 4:
      bytes = PDFJpegCmykToRgb(jpeg);
      // The size written to the dictionary has to describe the bytes embedded, which are now the
      // new three-component image.
      info = PDFReadJpegInfo(bytes);
      colorSpace = PDFText::DeviceRGB;
      break;
    default:
      throw Exception(QStringLiteral("Формат пикселей '%1' не обрабатывается").arg(info.Components));
  }
  QBuffer source(&bytes);
  source.open(QIODevice::ReadOnly);
  SetData(&source);
  FWidth = static_cast<float>(info.Width);
  FHeight = static_cast<float>(info.Height);
  PDFDictionary& dictionary = Dictionary();
  dictionary.SetText(PDFText::Filter, PDFText::DCTDecode);
  dictionary.SetInt(PDFText::Width, info.Width);
  dictionary.SetInt(PDFText::Height, info.Height);
  dictionary.SetText(PDFText::ColorSpace, colorSpace);
  dictionary.SetText(PDFText::BitsPerComponent, "8");
}

// Lives with the pictures: the document knows pictures only by name.
TPDFPicture* TPDFPage::AddPicture(const QByteArray& jpeg) {
  // No data gives no picture and no error, so callers must expect null.
  if (jpeg.isEmpty()) return nullptr;
  CheckDocument();
  auto* picture = new TPDFPicture(Document()->Objects());
  try {
    picture->Assign(jpeg);
    picture->SetName("/Img" + QByteArray::number(picture->Number()));
    AddResourceObject(PDFText::XObject, picture);
  } catch (const std::exception& e) {
    // Assign can refuse the data after the picture object exists, so it is deleted before the
    // error goes on to the caller.
    delete picture;
    throw Exception(ExceptionMessage(e));
  }
  return picture;
}
