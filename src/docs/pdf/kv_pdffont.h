#pragma once
// Fonts of the PDF writer: each font a drawing uses is a Type0 font (/Identity-H) over a
// CIDFontType2 font whose character ids are the glyph ids of the face (/CIDToGIDMap
// /Identity). The face's glyphs that the text used are embedded as a TrueType subset
// (/FontFile2), so the file shows the same text on every machine; a ToUnicode CMap gives
// the characters back for copying and searching. A character the face lacks is drawn with
// a font of its own over a face that has it; one no face has gets an id of its own, so it
// still copies out as itself.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "docs/pdf/kv_pdfobjects.h"
#include "graphics/engine/kv_fonts.h"

class TkvFontData;
class TPDFCanvas;
class TPDFFontFace;

// One character the font has shown.
struct TPDFUnicodeEntry {
  char32_t Code = 0;  // a whole character: a surrogate pair is one
  uint16_t Glyph = 0;  // for a missing character an id above the face's glyphs
  int32_t Advance = 0;  // at the 1000-unit em
  bool Missing = false;  // the face lacks it
};

// The characters a font has shown, ascending by code.
class TPDFUnicodeCMap {
public:
  void Clear() {
    FItems.clear();
    FMissing = 0;
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TPDFUnicodeEntry& Items(int index) const;
  // True and the entry's index, or false and where it would go.
  bool Find(char32_t code, int& index) const;
  // The entry of the character, added with its glyph and advance from the face when new;
  // a character the face lacks gets the next free id counted down from PDFMissingGlyph
  // and the advance of the face's missing glyph.
  const TPDFUnicodeEntry& AddChar(const TPDFFontFace* face, char32_t code);
  // Each glyph once, ascending by id; a glyph several characters share maps to the
  // lowest of them.
  std::vector<TPDFUnicodeEntry> Glyphs() const;
  // The ToUnicode CMap program, glyph ids to characters in blocks of at most 100.
  QByteArray BuildText() const;

private:
  std::vector<TPDFUnicodeEntry> FItems;
  int FMissing = 0;
};

class TPDFFont;

// Text in one font: its glyph ids as a hex string.
struct TPDFTextRun {
  TPDFFont* Font = nullptr;
  QByteArray Hex;
};

class TPDFFont : public TPDFObject {
public:
  explicit TPDFFont(TPDFObjects* collection);
  ~TPDFFont() override;

  int32_t DefaultWidth() const { return FDefaultWidth; }
  TkvFontData* FontData() const { return FFontData; }
  TPDFObject* DescriptorObject() const { return FDescriptor; }
  TPDFObject* DescendantObject() const { return FDescendant; }
  TPDFObject* ToUnicodeObject() const { return FToUnicode; }
  // The embedded subset, made at the first save.
  TPDFObject* FontFileObject() const { return FFontFile; }
  TPDFUnicodeCMap& UnicodeMap() { return *FUnicodeMap; }
  // The face the text is shown and embedded with, or none.
  const TPDFFontFace* Face() const { return FFace.get(); }

  // Builds the font's dictionaries; called once, right after creation. Adds a reference.
  void SetFontData(TkvFontData* fontData);
  // Raises "Объект шрифта не связан с данными шрифта".
  void CheckFontData() const;
  // The glyph ids of the text as a hex string ("<00240025>"), recording its characters.
  QByteArray EncodeText(const QString& text);
  // The text in runs of one font each: a character the face lacks goes to a font of a face
  // that has it (made on first need, an object of the document named after this one:
  // /F1.1, /F1.2 ...), the others stay in this font.
  std::vector<TPDFTextRun> EncodeRuns(const QString& text);
  // The lines showing the text at the size: "<...> Tj" runs, those of other fonts between
  // "Tf" switches to them and back, each used on the canvas. Without a size or a canvas
  // with resources the whole text stays in this font.
  QByteArray ShowText(const QString& text, float size, TPDFCanvas* canvas);
  // The fonts made for the characters the face lacks, in order.
  const std::vector<TPDFFont*>& Fallbacks() const { return FFallbacks; }
  void FillDescriptor(PDFDictionary& dictionary);
  // The ToUnicode map, the widths and the subset, rebuilt at every save.
  bool PrepareToWrite() override;
  // Glyph id and a one-element width array per glyph shown, ascending by id.
  void BuildWidths(PDFArray& array) const;

private:
  void Embed();
  void SetNames(const QByteArray& name);
  void HoldFontData(TkvFontData* fontData);
  // Builds the dictionaries over the face.
  void SetFace(std::unique_ptr<TPDFFontFace> face);
  TPDFFont* FontFor(char32_t code);

  int32_t FDefaultWidth = 1000;
  TkvFontData* FFontData = nullptr;
  TPDFObject* FDescriptor = nullptr;
  TPDFObject* FDescendant = nullptr;
  std::unique_ptr<TPDFUnicodeCMap> FUnicodeMap;
  TPDFObject* FToUnicode = nullptr;
  TPDFObject* FFontFile = nullptr;
  std::unique_ptr<TPDFFontFace> FFace;
  std::vector<TPDFFont*> FFallbacks;  // objects of the document
  std::unordered_set<char32_t> FNoFace;  // searched for in vain
};

// The name of a face the way a font without an embedded face is named: characters below
// 33 and 127 dropped, escaped as a PDF name ("Times New Roman" gives /TimesNewRoman); empty
// when nothing is left.
QByteArray PDFFaceBaseName(const QString& faceName);

// The drawing font of a page canvas, bound to the PDF font of its settings.
class TPDFCanvasFont : public TkvFont {
public:
  // Raises "TPDFCanvasFont должен быть связан с канвой" without a canvas.
  explicit TPDFCanvasFont(TPDFCanvas* canvas);

  TPDFCanvas* Canvas() const { return FCanvas; }
  // Raises "PDF канва не связана со списком PDF шрифтов" when the page is not in a document.
  void CheckFontList() const;
  // The PDF font of the current settings, found or made and used on the page.
  TPDFFont* GetPDFFont();

  TkvFontManager* GetFontManager() override;
  // Forgets the PDF font: the next GetPDFFont finds the one of the new settings.
  void DoChanged() override;
  // Realises the description through the document's font list.
  TkvFontData* CreateFontData(const TkvLogFont* description) override;

private:
  TPDFFont* RealizeLogFont(const TkvLogFont* description);

  TPDFCanvas* FCanvas;
  TPDFFont* FPDFFont = nullptr;
};
