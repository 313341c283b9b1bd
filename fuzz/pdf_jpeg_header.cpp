// Reads arbitrary bytes as the header of a JPEG picture for a PDF file. The reader
// either raises the program's exception or answers a frame with a size, 8-bit samples
// and components; what follows the frame header never changes the answer.

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "docs/pdf/kv_pdfimage.h"
#include "platform/sysutils.h"

namespace fuzz_pdf_jpeg_header {

bool Read(const QByteArray& bytes, TPDFJpegInfo& info) {
  try {
    info = PDFReadJpegInfo(bytes);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace fuzz_pdf_jpeg_header

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_pdf_jpeg_header;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TPDFJpegInfo info;
  if (!Read(bytes, info)) return 0;
  if (info.Width <= 0 || info.Height <= 0 || info.Components <= 0 || info.Precision != 8) abort();
  TPDFJpegInfo longer;
  if (!Read(bytes + QByteArray(16, '\xFF'), longer)) abort();
  if (longer.Width != info.Width || longer.Height != info.Height || longer.Components != info.Components ||
      longer.Adobe != info.Adobe)
    abort();
  return 0;
}
