#pragma once
// The face a PDF font shows its text with and embeds: glyph ids, advances and metrics read
// with FreeType at a 1000-unit em, and a subset of the face's file cut with HarfBuzz that
// keeps every glyph at its own id. A face that cannot be embedded (outlines other than
// TrueType, or a licence that restricts embedding) gives way to a TrueType face fontconfig
// finds for the same family and style, and at last to DejaVu Sans.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TkvFontData;
struct FT_FaceRec_;
struct hb_face_t;

// The highest character id; a character no face has gets an id of its own counted down
// from here, above the face's glyphs, and this one once they run out.
inline constexpr uint16_t PDFMissingGlyph = 0xFFFF;

// What the OS/2 fsType lets a PDF carry of a face.
enum TPDFEmbedding : int32_t {
  pdfEmbedNone = 0,  // restricted, or bitmaps only: the outlines stay out
  pdfEmbedWhole = 1,  // no subsetting: the whole face
  pdfEmbedSubset = 2,
};

// Font descriptor flags (PDF 32000-1, 9.8.2).
enum : int32_t { pdfFlagFixedPitch = 1, pdfFlagSymbolic = 4, pdfFlagNonsymbolic = 32, pdfFlagItalic = 64 };

// At the 1000-unit em.
struct TPDFFaceMetrics {
  int32_t BoxLeft = 0;
  int32_t BoxBottom = 0;
  int32_t BoxRight = 0;
  int32_t BoxTop = 0;
  int32_t Weight = 400;
  int32_t Ascent = 0;
  int32_t Descent = 0;  // negative below the baseline
  int32_t ItalicAngle = 0;  // degrees, counter-clockwise from vertical
  int32_t CapHeight = 0;
  int32_t AverageWidth = 0;
  int32_t Flags = pdfFlagNonsymbolic;  // descriptor flags from the face's own tables
};

class TPDFFontFace {
public:
  TPDFFontFace(const TPDFFontFace&) = delete;
  TPDFFontFace& operator=(const TPDFFontFace&) = delete;
  ~TPDFFontFace();

  // None when FreeType cannot read the face.
  static std::unique_ptr<TPDFFontFace> Open(const QByteArray& file, int index);
  // The font data's own face when it can be embedded, else the first embeddable TrueType
  // face for its family and style, else DejaVu Sans; the font data's face, not embeddable,
  // when none of them can; none without any face.
  static std::unique_ptr<TPDFFontFace> ForFont(TkvFontData* data);
  // The best embeddable TrueType face fontconfig ranks for a family and style; none.
  static std::unique_ptr<TPDFFontFace> FindTrueType(const QString& family, bool bold, bool italic);
  // An embeddable TrueType face that has the character, fontconfig's best by its
  // character sets; none.
  static std::unique_ptr<TPDFFontFace> FindForCharacter(char32_t ch, bool bold, bool italic);

  const QByteArray& File() const { return FFile; }
  int Index() const { return FIndex; }
  // A 'glyf' table: outlines a CIDFontType2 font can carry.
  bool HasTrueTypeOutlines() const { return FTrueTypeOutlines; }
  // OS/2 fsType; 0 (installable) without an OS/2 table.
  uint16_t EmbeddingType() const { return FEmbeddingType; }
  // pdfEmbedNone without TrueType outlines.
  TPDFEmbedding Embedding() const;
  bool CanEmbed() const { return Embedding() != pdfEmbedNone; }
  int GlyphCount() const;
  // The face's PostScript name, or its family name without blanks when it has none.
  QByteArray PostScriptName() const { return FPostScriptName; }
  const TPDFFaceMetrics& Metrics() const { return FMetrics; }

  // 0 when the face has no glyph for the character.
  uint16_t GlyphOf(char32_t ch) const;
  // Rounded to whole units of the 1000-unit em; 0 when the face gives none.
  int32_t AdvanceOf(uint16_t glyph) const;

  // The face's program cut to the glyphs and characters given (glyph 0 always stays),
  // each glyph at its own id; empty when HarfBuzz cannot cut it.
  QByteArray Subset(const std::vector<uint16_t>& glyphs, const std::vector<char32_t>& characters) const;
  // The program to embed: the subset where the licence allows one, else the whole face;
  // empty when it may not be embedded or cannot be read.
  QByteArray Program(const std::vector<uint16_t>& glyphs, const std::vector<char32_t>& characters) const;

private:
  TPDFFontFace() = default;
  void ReadFace();

  QByteArray FFile;
  int FIndex = 0;
  FT_FaceRec_* FFace = nullptr;
  mutable hb_face_t* FSubsetSource = nullptr;
  bool FTrueTypeOutlines = false;
  uint16_t FEmbeddingType = 0;
  QByteArray FPostScriptName;
  TPDFFaceMetrics FMetrics;
};

// The licence of OS/2 fsType as OpenType reads it: "restricted" (0x0002) alone among the
// usage bits forbids embedding (the least restrictive usage bit wins), "bitmap only"
// (0x0200) keeps outlines out, "no subsetting" (0x0100) asks for the whole face.
TPDFEmbedding PDFEmbeddingOf(uint16_t fsType);
// Six upper-case letters from a hash of the face's name and the glyph ids (sorted, each
// once): the same glyph set gives the same tag, so saving again writes the same name, and
// two faces cut to the same glyphs (regular and bold) still get tags of their own.
QByteArray PDFSubsetTag(const std::vector<uint16_t>& glyphs, const QByteArray& face = QByteArray());
