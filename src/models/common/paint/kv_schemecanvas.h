#pragma once
// A small drawing surface for the printed schemes, in pixels with y down, with the calls of
// a GDI canvas the pictures are drawn with; two backends: the enhanced metafile the user
// saves, and a QPainter on an image, the reference the metafile is compared with. Texts
// are measured with the scheme font (the engine's font data), the same on both.

#include <QPoint>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <memory>

class QPainter;
class TkvEmfWriter;
class TkvSchemeFont;

class TkvSchemeCanvas {
public:
  explicit TkvSchemeCanvas(TkvSchemeFont& font) : FFont(font) {}
  virtual ~TkvSchemeCanvas() = default;
  TkvSchemeCanvas(const TkvSchemeCanvas&) = delete;
  TkvSchemeCanvas& operator=(const TkvSchemeCanvas&) = delete;

  TkvSchemeFont& font() const { return FFont; }
  int32_t text_width(const QString& text, int32_t points) const;
  int32_t text_height(const QString& text, int32_t points) const;

  // [left, right) × [top, bottom) in one colour, no outline.
  virtual void fill_rect(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb color) = 0;
  // A 1-pixel outline over left..right−1 × top..bottom−1, the inside filled when fill is
  // given (wider outlines are nested rectangles: every reader draws those alike).
  virtual void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb pen, const QRgb* fill) = 0;
  virtual void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb pen, const QRgb* fill) = 0;
  // 1-pixel lines through the points.
  virtual void polyline(const QPoint* points, int32_t count, QRgb pen) = 0;
  // One cubic Bézier, 1 pixel: start, two control points, end.
  virtual void bezier(const QPoint (&points)[4], QRgb pen) = 0;
  // The text's cell with its top-left corner at (x, y), no background.
  virtual void text(int32_t x, int32_t y, const QString& text, int32_t points, QRgb color) = 0;

private:
  TkvSchemeFont& FFont;
};

// Into an enhanced metafile; its texts name the scheme font's family.
class TkvEmfSchemeCanvas : public TkvSchemeCanvas {
public:
  TkvEmfSchemeCanvas(int32_t width, int32_t height, TkvSchemeFont& font);
  ~TkvEmfSchemeCanvas() override;

  void fill_rect(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb color) override;
  void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb pen, const QRgb* fill) override;
  void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb pen, const QRgb* fill) override;
  void polyline(const QPoint* points, int32_t count, QRgb pen) override;
  void bezier(const QPoint (&points)[4], QRgb pen) override;
  void text(int32_t x, int32_t y, const QString& text, int32_t points, QRgb color) override;

  // The file; empty when a record failed.
  QByteArray finish();

private:
  void brush(const QRgb* fill);
  std::unique_ptr<TkvEmfWriter> FEmf;
  QRgb FTextColor = 0;
  bool FHasTextColor = false;
};

// With a painter (on an image), the reference a metafile is compared with.
class TkvPainterSchemeCanvas : public TkvSchemeCanvas {
public:
  TkvPainterSchemeCanvas(QPainter& painter, TkvSchemeFont& font) : TkvSchemeCanvas(font), FPainter(painter) {}

  void fill_rect(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb color) override;
  void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb pen, const QRgb* fill) override;
  void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb pen, const QRgb* fill) override;
  void polyline(const QPoint* points, int32_t count, QRgb pen) override;
  void bezier(const QPoint (&points)[4], QRgb pen) override;
  void text(int32_t x, int32_t y, const QString& text, int32_t points, QRgb color) override;

private:
  void stroke(QRgb pen, const QRgb* fill);
  QPainter& FPainter;
};
