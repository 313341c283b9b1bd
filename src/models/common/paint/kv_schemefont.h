#pragma once
// The scheme's one face ("Tahoma", which falls to the system's sans face), measured with the
// engine's font data at 96 pixels per inch as the picture's canvas measures it, and drawn
// from the same face file with FreeType, so that measured and painted texts agree and no
// display is needed.

#include <QColor>
#include <QString>

#include <memory>

#include "models/common/kv_scheme.h"

class QPainter;
struct FT_FaceRec_;

class TkvSchemeFont : public TkvSchemeMeasure {
public:
  explicit TkvSchemeFont(const QString& face);
  ~TkvSchemeFont() override;
  TkvSchemeFont(const TkvSchemeFont&) = delete;
  TkvSchemeFont& operator=(const TkvSchemeFont&) = delete;

  // The program's scheme font; its face is the one set last (made anew on a change).
  static TkvSchemeFont& shared();
  static void set_shared_face(const QString& face);
  static QString shared_face();

  // Pixels of the em at a size in points (96 per inch, rounded as the platform does).
  static int32_t em_pixels(int32_t points);

  int32_t text_width(const QString& text, int32_t points, bool bold) override;
  int32_t text_height(const QString& text, int32_t points, bool bold) override;

  // The text with its top-left corner at (x, y); the cell behind it (text width by text
  // height) filled first when a background is given.
  void draw_text(QPainter& painter, int32_t x, int32_t y, const QString& text, int32_t points, bool bold,
                 const QColor& color, const QColor* background = nullptr);

  // The family asked for.
  const QString& face() const { return FFace; }
  // The face file used for a style (empty when none was found).
  QString face_file(bool bold);
  // The FreeType face the texts are drawn from (FT_Face; null when none could be opened);
  // owned by this font. Its pixel size is whatever was set last.
  FT_FaceRec_* render_face(bool bold);

private:
  struct TStyle;
  TStyle& style(bool bold);

  QString FFace;
  std::unique_ptr<TStyle> FRegular;
  std::unique_ptr<TStyle> FBold;
};
