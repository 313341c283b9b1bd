#pragma once
// Text measured in font-independent units. Each distinct font description is realised once
// as font data: a device font 1000 units high with its metrics, its font box and a scale
// that turns device units into multiples of the box height. Widths and glyph extents come
// from the font's Unicode ranges, read from the face on first use and kept; a text is
// walked in runs of characters sharing a range.
//
// The device font is a FreeType face found through fontconfig and read unhinted at a
// 1000-unit em, so a drawing measures the same on every machine and no display is needed.

#include "graphics/engine/kv_fonts.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

struct FT_FaceRec_;
class TkvCMap;
class TkvCharRange;
class TkvTextSizeCalc;

// The device font: a FreeType face (FT_Face).
using TkvHFont = FT_FaceRec_*;

// --- TkvRectF

// In drawing coordinates Top is above Bottom.
struct TkvRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  void Clear() { *this = TkvRectF(); }
  void Set(float left, float top, float right, float bottom);
  void Move(float dx, float dy);
  void Multiply(float factor);
  float Width() const;
  float Height() const;
};

// --- Device metrics, in device units (the em is 1000)

// Pitch-and-family bits of the text metrics.
constexpr quint8 TMPF_FIXED_PITCH = 0x01;  // set for a variable pitch, as the platform has it
constexpr quint8 TMPF_VECTOR = 0x02;
constexpr quint8 TMPF_TRUETYPE = 0x04;
constexpr quint8 TMPF_DEVICE = 0x08;

struct TkvTextMetric {
  qint32 Height = 0;  // character height: ascent + descent
  qint32 Ascent = 0;
  qint32 Descent = 0;
  qint32 InternalLeading = 0;
  qint32 ExternalLeading = 0;
  qint32 AveCharWidth = 0;
  qint32 MaxCharWidth = 0;
  qint32 Weight = 0;
  quint16 FirstChar = 0;
  quint16 LastChar = 0;
  quint16 DefaultChar = 0;
  quint16 BreakChar = 0;
  quint8 Italic = 0;
  quint8 Underlined = 0;
  quint8 StruckOut = 0;
  quint8 PitchAndFamily = 0;
  quint8 CharSet = 0;
};

struct TkvIntRect {
  qint32 Left = 0;
  qint32 Top = 0;
  qint32 Right = 0;
  qint32 Bottom = 0;
};

struct TkvOutlineMetric {
  TkvTextMetric TextMetric;
  quint32 EMSquare = 0;  // the face's own units per em
  qint32 Ascent = 0;     // typographic
  qint32 Descent = 0;
  quint32 LineGap = 0;
  qint32 MacAscent = 0;
  qint32 MacDescent = 0;
  quint32 MacLineGap = 0;
  TkvIntRect FontBox;
  qint32 ItalicAngle = 0;  // tenths of a degree
  qint32 XHeight = 0;
  qint32 CapEmHeight = 0;
  qint32 UnderscoreSize = 0;
  qint32 UnderscorePosition = 0;
  qint32 StrikeoutSize = 0;
  qint32 StrikeoutPosition = 0;
};

// One character's outline extent and advance.
struct TkvGlyphMetrics {
  quint32 BlackBoxX = 0;
  quint32 BlackBoxY = 0;
  qint32 OriginX = 0;  // left of the black box
  qint32 OriginY = 0;  // top of the black box above the baseline
  qint16 CellIncX = 0;
  qint16 CellIncY = 0;
};

// --- Face files

struct TkvFaceFile {
  QByteArray File;
  int Index = 0;  // the face inside a collection
};

// Outline faces fontconfig finds for a family (empty: the default) and style, best first.
// Without a format the one best match, of any format; with one ("TrueType") at most limit
// faces of that format, in fontconfig's ranking. With a format, a character (not 0) keeps
// only the faces whose character set has it.
std::vector<TkvFaceFile> KvFindFaceFiles(const QString& family, bool bold, bool italic, const char* format = nullptr,
                                         int limit = 1, char32_t character = 0);

// --- TkvFontData

class TkvFontData : public TkvLogFont {
public:
  explicit TkvFontData(TkvFontManager* manager);
  ~TkvFontData() override;

  // Counted by the manager while there is one, else as a plain description.
  TkvLogFont* AddRef() override;
  void Release() override;
  // A new map over this font data with its ranges loaded.
  virtual TkvCMap* CreateCMap();

  TkvFontManager* GetManager() const { return FManager; }
  // The manager's part when it lets go of its cache.
  void DetachManager() { FManager = nullptr; }

  // The device font, made on first call; null when no face could be opened.
  TkvHFont GetHFont();
  // Null without a device font.
  const TkvTextMetric* GetTextMetric();
  // Null without a device font or outlines.
  const TkvOutlineMetric* GetOutlineMetric();
  // The map, made on first call when a device font can be made.
  TkvCMap* GetCMap();
  // The file of the face fontconfig chose (empty before the device font is made).
  const QString& GetFontFile() const { return FFontFile; }
  // The face's index inside that file (collections hold several).
  int GetFaceIndex() const { return FFaceIndex; }

  const TkvRectF& GetFontBox() const { return FFontBox; }
  float GetScale() const { return FScale; }
  bool GetFixedPitch() const { return FFixedPitch; }
  bool GetVector() const { return FVector; }
  bool GetTrueType() const { return FTrueType; }
  bool GetDevice() const { return FDevice; }

  // The text as one line: Left 0, Top the tallest black box, Right the advance, Bottom 0;
  // in multiples of the font box height when scaled. False, and a zero rectangle, for an
  // empty text or a font that cannot be made.
  bool MeasureText(const QChar* text, int length, TkvRectF& rect, bool scaled);
  bool MeasureText(const QString& text, TkvRectF& rect, bool scaled);
  float MeasureWidth(const QString& text, bool scaled);

private:
  void MakeDeviceFont();

  TkvFontManager* FManager;
  TkvHFont FHFont = nullptr;
  bool FHFontTried = false;
  QString FFontFile;
  int FFaceIndex = 0;
  std::unique_ptr<TkvTextMetric> FTextMetric;
  std::unique_ptr<TkvOutlineMetric> FOutlineMetric;
  TkvRectF FFontBox;
  float FScale = 1.0f;
  bool FFixedPitch = false;
  bool FVector = false;
  bool FTrueType = false;
  bool FDevice = false;
  std::unique_ptr<TkvCMap> FCMap;
  std::unique_ptr<TkvTextSizeCalc> FSizeCalc;
};

// --- TkvCMap

// The Unicode ranges of one device font, most used first.
class TkvCMap {
public:
  // The font data's device font.
  explicit TkvCMap(TkvFontData* fontData);
  // A device font of the caller's; the map has no font data then.
  explicit TkvCMap(TkvHFont hfont);
  TkvCMap(const TkvCMap&) = delete;
  TkvCMap& operator=(const TkvCMap&) = delete;
  virtual ~TkvCMap();

  virtual TkvCharRange* NewRange(quint16 first, quint16 count);

  void Clear();
  // Reads the runs of consecutive 16-bit codes of the face's character map, ascending.
  void LoadRanges();
  // The range holding the character, counted as used; null when none does.
  TkvCharRange* FindRange(quint16 ch);

  TkvHFont GetHFont() const { return FHFont; }
  TkvFontData* GetFontData() const { return FFontData; }
  int RangeCount() const { return int(FRanges.size()); }
  TkvCharRange* Ranges(int index) const { return FRanges[size_t(index)]; }

private:
  TkvHFont FHFont;
  TkvFontData* FFontData;
  std::vector<TkvCharRange*> FRanges;
};

// --- TkvCharRange

class TkvCharRange {
public:
  // A count of 0 gives 1; the range never runs past 0xFFFF.
  TkvCharRange(quint16 first, quint16 count);
  TkvCharRange(const TkvCharRange&) = delete;
  TkvCharRange& operator=(const TkvCharRange&) = delete;
  virtual ~TkvCharRange();

  // A subclass that fills the array itself returns true and no device query is made.
  virtual bool ProvideWidths(float* widths);
  virtual bool ProvideGlyphMetrics(TkvGlyphMetrics* metrics);

  // Count entries, read on first call.
  const float* GetWidths();
  const TkvGlyphMetrics* GetGlyphMetrics();
  // 0 outside the range.
  float CharWidth(quint16 ch);
  // Reads whichever array is given from the device font.
  void LoadFromDevice(float* widths, TkvGlyphMetrics* metrics);

  bool Contains(quint16 ch) const { return ch >= First && ch <= Last; }

  TkvCMap* CMap = nullptr;
  quint16 First;
  quint16 Count;
  quint16 Last;
  qint32 UseCount = 0;

private:
  std::unique_ptr<float[]> FWidths;
  std::unique_ptr<TkvGlyphMetrics[]> FGlyphMetrics;
};

// --- TkvCharEnum

// Walks a text (UTF-16 code units) in runs of characters that share a range.
class TkvCharEnum {
public:
  TkvCharEnum() = default;
  TkvCharEnum(const TkvCharEnum&) = delete;
  TkvCharEnum& operator=(const TkvCharEnum&) = delete;
  virtual ~TkvCharEnum() = default;

  virtual void EndEnum() {}
  virtual void BeginEnum() {}
  // One run: RunLength characters from RunStart, all in Range.
  virtual void ProcessRun() = 0;
  // Longest run; 0 = no limit.
  virtual void SetMaxRun(int n) { FMaxRun = n; }
  virtual void Reset();

  // A character no range holds is replaced by the font's default character, then "?".
  void Enumerate(TkvCMap* cmap, const QChar* text, int length);

  int GetMaxRun() const { return FMaxRun; }

protected:
  TkvCMap* CMap = nullptr;
  TkvCharRange* Range = nullptr;
  const QChar* RunStart = nullptr;
  int RunLength = 0;
  const QChar* Current = nullptr;
  const QChar* RunEnd = nullptr;
  const QChar* TextEnd = nullptr;
  QChar SubstChar;

private:
  int FMaxRun = 0;
};

// --- TkvTextSizeCalc

// Adds up the advances and glyph extents of the runs, in device units.
class TkvTextSizeCalc : public TkvCharEnum {
public:
  void ProcessRun() override;
  void Reset() override;

  float GetX() const { return FX; }
  float GetMaxWidth() const { return FMaxWidth; }
  float GetMaxHeight() const { return FMaxHeight; }
  float GetMaxAscent() const { return FMaxAscent; }
  float GetMaxDescent() const { return FMaxDescent; }
  qint32 GetLastDescent() const { return FLastDescent; }
  // Width of characters whose range has no widths; kept across Reset.
  float GetDefaultWidth() const { return FDefaultWidth; }
  void SetDefaultWidth(float width) { FDefaultWidth = width; }

private:
  float FX = 0;
  float FMaxWidth = 0;
  float FMaxHeight = 0;
  float FMaxAscent = 0;
  float FMaxDescent = 0;
  float FDefaultWidth = 0;
  qint32 FLastDescent = 0;
  const float* FWidths = nullptr;
  const TkvGlyphMetrics* FGlyphMetrics = nullptr;
};

// --- TkvTextAnchor

// Places a one-line text in Box: X, Y become the origin on its baseline.
struct TkvTextAnchor {
  TkvRectF Box;
  TkvRectF Extent;
  qint32 HAlign = 0;  // 0 left, 1 centre, 2 right
  qint32 VAlign = 0;  // 0 none, 1 top, 2 centre, 3 bottom
  float X = 0;
  float Y = 0;

  // No font raises.
  void Compute(TkvFont* font, const QString& text);
};
