#pragma once
// Enhanced metafiles (EMF) written with libuemf: the header, the records, the end record,
// saved through QSaveFile so that a failed write leaves the old file as it was.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The picture as one 24-bit StretchDIBits record at 96 pixels per inch.
QByteArray kv_emf_picture(const QImage& picture);

// Writes kv_emf_picture(picture) to the file; false with the reason in error on failure.
bool kv_emf_save_picture(const QString& path, const QImage& picture, QString* error = nullptr);

// Writes a made metafile (empty: it could not be made) to the file, the old file kept on
// failure; false with the reason in error.
bool kv_emf_save(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Vector records of a picture width × height pixels at 96 per inch, y down: pens, brushes and
// a font are made when they change (the one they replace deleted), drawing records use the
// current ones. Text is kept in UTF-16, drawn with its top-left corner at the point on a
// transparent background. A record that cannot be made fails the whole file (finish()).
class TkvEmfWriter {
public:
  TkvEmfWriter(int32_t width, int32_t height);
  ~TkvEmfWriter();
  TkvEmfWriter(const TkvEmfWriter&) = delete;
  TkvEmfWriter& operator=(const TkvEmfWriter&) = delete;

  void pen(QRgb color, int32_t width);  // solid; width 0: no pen
  void brush(QRgb color);
  void clear_brush();                                     // hollow
  void font(const QString& face, int32_t pixel_height);  // the em's pixels, regular
  void text_color(QRgb color);

  void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void polyline(const QPoint* points, int32_t count);
  void polygon(const QPoint* points, int32_t count);
  void bezier(const QPoint* points, int32_t count);  // 1 + 3k points
  // advances: one per UTF-16 unit, the pixels to the next character's start.
  void text(int32_t x, int32_t y, const QString& text, const std::vector<uint32_t>& advances);

  // The whole file; empty when a record failed or after a first finish().
  QByteArray finish();

private:
  struct TState;
  std::unique_ptr<TState> F;
};
