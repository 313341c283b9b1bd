#pragma once
// Outline fonts of the OpenGL scenes. Each character range of a font becomes one display
// list per character: the face's outline in em units (the em square 1.0), flattened to
// 0.001 em and tessellated with the non-zero rule; a list draws its glyph and advances by
// it, so a run of characters is one glCallLists. The lists live in the share group of the
// process's shared context, so every scene draws with the lists any of them built.
//
// Widths and glyph metrics come from the same face, with or without a context: a text
// measured before the first paint measures as its glyphs draw. Only the lists wait for a
// current context.

#include "graphics/engine/kv_fontdata.h"
#include "graphics/engine/kv_fonts.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// --- TkvOGLFontManager

class TkvOGLFontManager : public TkvFontManager {
public:
  // The driver's name "OGFD", also its type tag (compared by identity).
  static const char* const DriverName;

  TkvFontData* CreateFontData(TkvFont* font) override;
  const char* GetTypeTag() const override { return DriverName; }

  // Whether the manager is an OpenGL font manager (by its type tag); false for null.
  static bool IsOGLManager(const TkvFontManager* manager);
  // The manager when it is the OpenGL one; otherwise raises naming the one there is
  // (none: "Не установлен"). For the scenes that draw text with display lists.
  static TkvFontManager* Require(TkvFontManager* manager);
};

// --- TkvOGLVectorFontData

class TkvOGLVectorFontData : public TkvFontData {
public:
  explicit TkvOGLVectorFontData(TkvFontManager* manager) : TkvFontData(manager) {}

  TkvCMap* CreateCMap() override;
};

// --- TkvOGLCMap

class TkvOGLCMap : public TkvCMap {
public:
  explicit TkvOGLCMap(TkvFontData* fontData) : TkvCMap(fontData) {}

  TkvCharRange* NewRange(quint16 first, quint16 count) override;
};

// --- TkvOGLCharRange

class TkvOGLCharRange : public TkvCharRange {
public:
  // Deviation of the flattened curves from the outline, em.
  static constexpr double Deviation = 0.001;

  TkvOGLCharRange(quint16 first, quint16 count) : TkvCharRange(first, count) {}
  // Deletes the lists: in the current context when it shares them, else with the shared
  // context made current for the moment.
  ~TkvOGLCharRange() override;

  // em values divided by the font data's scale (1 without font data); the metrics
  // truncated to whole units. Read from the face, not from the built lists: were they
  // left to the engine's device metrics until a context came (a fifth narrower, as the
  // font box is taller than the em), a text measured before the first paint would keep
  // widths its glyphs never have.
  bool ProvideWidths(float* widths) override;
  bool ProvideGlyphMetrics(TkvGlyphMetrics* metrics) override;

  // The first list of the range, built on first request; 0 while it cannot be built (no
  // current context sharing with the shared one): every request tries again.
  quint32 GetListBase();
  // The base without building.
  quint32 ListBase() const { return FListBase; }

  // A glyph as its list draws it: Count triangle corners (x, y pairs in em, as floats)
  // from First of Corners(), then the move by its advance (em, as a float). Each triangle's
  // bounds (least x and y, greatest x and y) are at First / 3 of Bounds(), the glyph's in Box.
  struct TGlyph {
    quint32 First = 0;
    quint32 Count = 0;
    float Advance = 0;
    float Box[4] = {};
  };
  // The range's glyphs, built on first request (no context needed); empty without a face.
  const std::vector<TGlyph>& Glyphs();
  // Counts up whenever the glyphs of any range are built or go: what was worked out from
  // glyphs before holds while it stays.
  static quint64 GlyphsGeneration();
  const std::vector<float>& Corners() const { return FCorners; }
  const std::vector<float>& Bounds() const { return FBounds; }
  // For each corner, the glyph's first corner at the same place (from the glyph's First).
  const std::vector<quint32>& Shared() const { return FShared; }

private:
  bool BuildGlyphs();
  bool BuildLists();
  // The face and the scale of the owning font data; false without a face.
  bool FaceAndScale(TkvHFont& face, double& scale) const;

  quint32 FListBase = 0;
  std::vector<TGlyph> FGlyphs;
  std::vector<float> FCorners;
  std::vector<float> FBounds;
  std::vector<quint32> FShared;
};

// --- IkvOGLGlyphSink

// Takes the glyphs of a text in place of GL.
class IkvOGLGlyphSink {
public:
  // The glyph's triangles, their bounds and the corners each shares its place with, then
  // its advance (em).
  virtual void TakeGlyph(const TkvOGLCharRange::TGlyph& glyph, const float* corners, const float* bounds,
                         const quint32* shared) = 0;

protected:
  ~IkvOGLGlyphSink() = default;
};

// --- TkvGLLTextRender

// Draws texts of outline fonts from the current position, in em units: the caller's
// matrix scales the em to the text height.
class TkvGLLTextRender : public TkvCharEnum {
public:
  // Most characters one glCallLists is given.
  static constexpr int MaxRun = 256;

  TkvGLLTextRender();

  // Clamped to 1..MaxRun.
  void SetMaxRun(int n) override;
  void ProcessRun() override;

  // The font data's characters, left to right from the current position; a context of
  // the shared group is current. Each run is one glCallLists.
  void Draw(TkvFontData* fontData, const QChar* text, int length);
  void Draw(TkvFontData* fontData, const QString& text) { Draw(fontData, text.constData(), int(text.size())); }
  // The same characters given to `sink` glyph by glyph; no GL.
  void Gather(TkvFontData* fontData, const QChar* text, int length, IkvOGLGlyphSink* sink);

  // Blending, alpha test, smooth shading and polygon and line smoothing (hints nicest) for
  // small text; off disables blend, alpha test and the smoothing. Acts only on a change.
  void SetSmoothing(bool on);
  bool GetSmoothing() const { return FSmoothing; }
  // The GL calls of SetSmoothing, whatever was set before.
  static void ApplySmoothing(bool on);
  // Whether smoothing lights pixels whose centres no triangle holds (a renderer may leave
  // polygon smoothing out): probed once, in a scratch framebuffer of the current context;
  // true where it cannot be told.
  static bool SmoothingCoversMore();

  // The scene's text brackets: their nesting and the height the matrix is scaled by
  // within them (1 at each BeginText).
  qint32 TextMode = 0;
  float CurrentScale = 1.0f;

private:
  bool FSmoothing = false;
  IkvOGLGlyphSink* FSink = nullptr;
  // Offsets of one run from its range's first character.
  quint16 FOffsets[MaxRun] = {};
};
