#pragma once
// JPEG pictures of a PDF document: image XObjects that embed the JPEG bytes unchanged
// (/DCTDecode), with the size and colour space read from the frame header.

#include <QByteArray>

#include <cstdint>

#include "docs/pdf/kv_pdfobjects.h"

class TPDFPage;

// What the frame header of a JPEG stream tells.
struct TPDFJpegInfo {
  int Width = 0;
  int Height = 0;
  int Components = 0;  // 1 grey, 3 colour, 4 CMYK
  int Precision = 0;   // bits per sample
  bool Adobe = false;  // an APP14 "Adobe" segment came before the frame
};

// Reads the header up to the first frame marker (SOF0..SOF15 but DHT, JPG and DAC).
// Truncated or malformed data, a frame without size or with a precision other than 8
// raise Exception with a Russian text; nothing is decoded.
TPDFJpegInfo PDFReadJpegInfo(const QByteArray& jpeg);

// A four-component (CMYK or YCCK, Adobe's inverted values too) JPEG decoded and encoded
// again as a colour one, since viewers disagree on how to show CMYK. Raises on failure.
QByteArray PDFJpegCmykToRgb(const QByteArray& jpeg, int quality = 92);

// 24-bit RGB rows, `stride` bytes apart, encoded as a JPEG of the given quality; false with
// libjpeg's message.
bool KvEncodeJpegRgb(const uint8_t* rgb, int width, int height, qsizetype stride, int quality, QByteArray& jpeg,
                     QString& message);

class TPDFPicture : public TPDFObject {
public:
  // /Type /XObject /Subtype /Image; no size until an image is assigned.
  explicit TPDFPicture(TPDFObjects* collection);

  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  // Embeds a JPEG: grey as /DeviceGray, colour as /DeviceRGB, both byte for byte; CMYK
  // as colour through PDFJpegCmykToRgb. Anything else raises "Формат пикселей '%d' не
  // обрабатывается" (the component count); data that is no JPEG raises the reader's
  // message. On failure the picture keeps no data.
  void Assign(const QByteArray& jpeg);

private:
  float FWidth = -1;
  float FHeight = -1;
};

