/*
 * Turns text into glyph codes for PDF text operators and builds the font objects that let a viewer
 * draw and copy that text. Encoding a character records it in the font's character map; at the
 * save that map yields the ToUnicode text, the widths and the embedded glyph set, so text has to
 * be encoded before the font is prepared. Characters the face lacks go to fallback fonts, each
 * with its own map and objects. The canvas font links the engine's font description to a PDF font
 * from the canvas's list and drops the link when the description changes.
 */
#include "docs/pdf/kv_pdffont.h"

#include <algorithm>

#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdffontface.h"
#include "docs/pdf/kv_pdffontlist.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "graphics/engine/kv_fontdata.h"
#include "platform/sysutils.h"

namespace kv_pdffont_impl {

// Viewers read bfchar blocks of at most 100 entries.
constexpr int kCMapBlock = 100;

// The engine's symbol character set.
constexpr quint8 kSymbolCharSet = 2;

// Four upper-case digits, the two-byte code used throughout: 65 becomes "0041".
QByteArray Hex4(uint16_t value) { return QByteArray::number(value, 16).toUpper().rightJustified(4, '0'); }

// UTF-16BE, a surrogate pair for a character beyond the first plane.
QByteArray HexUtf16(char32_t code) {
  if (code < 0x10000) return Hex4(static_cast<uint16_t>(code));
  // For U+1F600 the rest is 0xF600: its upper bits give 0xD83D and its low ten bits 0xDE00, so the
  // result is "D83DDE00".
  const char32_t rest = code - 0x10000;
  return Hex4(static_cast<uint16_t>(0xD800 + (rest >> 10))) + Hex4(static_cast<uint16_t>(0xDC00 + (rest & 0x3FF)));
}

// Characters of a text; a lone surrogate counts as itself.
template <class Visit>
void ForEachCharacter(const QString& text, Visit visit) {
  const qsizetype length = text.size();
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < length && QChar::isLowSurrogate(text[i + 1].unicode())) {
      visit(static_cast<char32_t>(QChar::surrogateToUcs4(unit, text[i + 1].unicode())));
      // The low half was consumed with the high one, so it must not be visited again.
      ++i;
    } else {
      visit(static_cast<char32_t>(unit));
    }
  }
}

const QString kErrNoFontData = QStringLiteral("Объект шрифта не связан с данными шрифта");
const QString kErrNoCanvas = QStringLiteral("TPDFCanvasFont должен быть связан с канвой");
const QString kErrNoFontList = QStringLiteral("PDF канва не связана со списком PDF шрифтов");

// Called from TPDFCanvasFont's initializer list, so a missing canvas raises before the base is
// built. A canvas without a font list falls back to the application's manager.
TkvFontManager* ManagerOf(TPDFCanvas* canvas) {
  if (!canvas) throw Exception(kErrNoCanvas);
  TPDFFontList* fonts = canvas->GetFontList();
  return fonts ? fonts->GetFontManager() : AppFontManager();
}

}  // namespace kv_pdffont_impl

using namespace kv_pdffont_impl;

// --- TPDFUnicodeCMap

const TPDFUnicodeEntry& TPDFUnicodeCMap::Items(int index) const {
  if (index < 0 || index >= Count()) throw PDFExceptionInvalidIndex(index);
  return FItems[static_cast<size_t>(index)];
}

// Binary search, so FItems must stay sorted by code. On a miss, index is where the code belongs,
// and AddChar inserts there.
bool TPDFUnicodeCMap::Find(char32_t code, int& index) const {
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), code,
                                   [](const TPDFUnicodeEntry& entry, char32_t c) { return entry.Code < c; });
  index = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && it->Code == code;
}

// Returns the entry of a character, adding it on first use. The reference points into the vector
// and holds only until the next insertion, so callers take the glyph from it at once.
const TPDFUnicodeEntry& TPDFUnicodeCMap::AddChar(const TPDFFontFace* face, char32_t code) {
  int index = 0;
  if (Find(code, index)) return FItems[static_cast<size_t>(index)];
  TPDFUnicodeEntry entry;
  entry.Code = code;
  const uint16_t glyph = face ? face->GlyphOf(code) : 0;
  if (glyph) {
    entry.Glyph = glyph;
    entry.Advance = face->AdvanceOf(glyph);
  } else {
    // an id no glyph has draws nothing, and the ToUnicode map gives each its character
    const int id = PDFMissingGlyph - FMissing;
    const bool free = id >= (face ? face->GlyphCount() : 1);
    if (free) ++FMissing;
    entry.Glyph = free ? static_cast<uint16_t>(id) : PDFMissingGlyph;
    // A missing character is as wide as glyph 0, the face's own missing-glyph shape, though its id
    // draws nothing.
    entry.Advance = face ? face->AdvanceOf(0) : 0;
    entry.Missing = true;
  }
  return *FItems.insert(FItems.begin() + index, entry);
}

// One entry per glyph, in glyph order. If codes 0x20 and 0xA0 share glyph 3, only the entry for
// 0x20 remains, so copied text gives a plain space.
std::vector<TPDFUnicodeEntry> TPDFUnicodeCMap::Glyphs() const {
  std::vector<TPDFUnicodeEntry> glyphs(FItems);
  // stable: among the characters of one glyph the lowest code stays first
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const TPDFUnicodeEntry& a, const TPDFUnicodeEntry& b) { return a.Glyph < b.Glyph; });
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end(),
                           [](const TPDFUnicodeEntry& a, const TPDFUnicodeEntry& b) { return a.Glyph == b.Glyph; }),
               glyphs.end());
  return glyphs;
}

QByteArray TPDFUnicodeCMap::BuildText() const {
  QByteArray text;
  const auto line = [&text](const QByteArray& content) { text += content + PDFText::CRLF; };
  line("/CIDInit /ProcSet findresource begin");
  line("12 dict begin");
  line("begincmap");
  line("/CIDSystemInfo");
  line("<< /Registry (Quenmora) /Ordering (Identity) /Supplement 0 >> def");
  line("/CMapName /Quenmora def");
  line("/CMapType 2 def");
  line("1 begincodespacerange");
  // Codes are two bytes long, matching the four hex digits EncodeText writes per character.
  line("<0000> <FFFF>");
  line("endcodespacerange");
  const std::vector<TPDFUnicodeEntry> glyphs = Glyphs();
  // 250 glyphs make blocks of 100, 100 and 50; a map without glyphs writes no block at all.
  for (size_t from = 0; from < glyphs.size(); from += kCMapBlock) {
    const size_t to = std::min(glyphs.size(), from + kCMapBlock);
    line(QByteArray::number(static_cast<qulonglong>(to - from)) + " beginbfchar");
    for (size_t i = from; i < to; ++i) line('<' + Hex4(glyphs[i].Glyph) + "> <" + HexUtf16(glyphs[i].Code) + '>');
    line("endbfchar");
  }
  line("endcmap");
  line("CMapName currentdict /CMap defineresource pop");
  line("end");
  line("end");
  return text;
}

// --- TPDFFont

QByteArray PDFFaceBaseName(const QString& faceName) {
  QByteArray name;
  // Drops spaces, control characters and DEL, and keeps the bytes of non-ASCII letters. "Times New
  // Roman" goes on as "TimesNewRoman".
  for (char c : faceName.toUtf8())
    if (static_cast<unsigned char>(c) >= 33 && c != 127) name += c;
  // a leading "/" of the face is part of the name, not the name's marker
  return name.isEmpty() ? name : NormalizeName('/' + name);
}

TPDFFont::TPDFFont(TPDFObjects* collection)
    : TPDFObject(collection), FUnicodeMap(std::make_unique<TPDFUnicodeCMap>()) {
  SetType(PDFText::Font);
  // Provisional: SetFace turns the font into a composite /Type0 one.
  SetSubtype(PDFText::Type1);
}

TPDFFont::~TPDFFont() {
  if (FFontData) FFontData->Release();
}

void TPDFFont::CheckFontData() const {
  if (!FFontData) throw Exception(kErrNoFontData);
}

// The name stands in three dictionaries that must agree, so a change goes through all that exist.
void TPDFFont::SetNames(const QByteArray& name) {
  Dictionary().SetText(PDFText::BaseFont, name);
  if (FDescendant) FDescendant->Dictionary().SetText(PDFText::BaseFont, name);
  if (FDescriptor) FDescriptor->Dictionary().SetText(PDFText::FontName, name);
}

// Keeps one count on the font data and gives up the count on the previous one. Null releases the
// held data and then raises, since a font cannot go on without it.
void TPDFFont::HoldFontData(TkvFontData* fontData) {
  CheckObjects();
  if (fontData != FFontData) {
    if (fontData) fontData->AddRef();
    if (FFontData) FFontData->Release();
    FFontData = fontData;
  }
  CheckFontData();
}

void TPDFFont::SetFontData(TkvFontData* fontData) {
  HoldFontData(fontData);
  SetFace(TPDFFontFace::ForFont(FFontData));
}

// Fills the font, its descendant and its descriptor from the face. FFontData must already be held,
// because the name is read from it. Objects from an earlier call are refilled rather than
// replaced, so references to them stay valid.
void TPDFFont::SetFace(std::unique_ptr<TPDFFontFace> face) {
  SetSubtype(PDFText::Type0);
  FFace = std::move(face);
  // Without a face the default width is 1000, a full em in PDF glyph units.
  FDefaultWidth = FFace ? FFace->Metrics().AverageWidth : 1000;

  // an embedded face is named after itself; the subset tag joins at the save
  QByteArray baseName = PDFFaceBaseName(FFontData->FaceName);
  if (FFace && FFace->CanEmbed() && !FFace->PostScriptName().isEmpty())
    baseName = NormalizeName('/' + FFace->PostScriptName());
  PDFDictionary& font = Dictionary();
  font.SetText(PDFText::BaseFont, baseName);
  font.SetText(PDFText::Name, Name());
  font.SetText(PDFText::Encoding, "/Identity-H");

  PDFDictionary cid;
  cid.SetText(PDFText::Type, PDFText::Font);
  cid.SetText(PDFText::Subtype, "/CIDFontType2");
  cid.SetText(PDFText::BaseFont, baseName);
  cid.SetInt("/DW", static_cast<uint16_t>(FDefaultWidth));
  // Identity: the codes in the text are the glyph numbers of the font program, so that program
  // must keep the face's numbering.
  cid.SetText("/CIDToGIDMap", "/Identity");
  PDFDictionary& system = cid.SubDictionary("/CIDSystemInfo");
  system.SetInt("/Supplement", 0);
  system.SetText("/Ordering", "(Identity)");
  system.SetText("/Registry", "(Adobe)");
  if (FDescendant)
    FDescendant->Dictionary().Assign(cid);
  else
    FDescendant = GetObjects()->AddWithDictionary(cid);
  PDFArray descendants;
  descendants.Add(std::make_unique<PDFReference>(FDescendant->GetReference()));
  font.SetArray("/DescendantFonts", descendants);

  if (!FDescriptor) FDescriptor = GetObjects()->Add();
  // Reads /BaseFont from this font's dictionary, so the name has to be set before this call.
  FillDescriptor(FDescriptor->Dictionary());
  // Set after the descendant was filled, since a repeated call assigns it a dictionary that has no
  // descriptor entry.
  FDescendant->Dictionary().SetReference(PDFText::FontDescriptor, FDescriptor->GetReference());
}

void TPDFFont::FillDescriptor(PDFDictionary& dictionary) {
  CheckFontData();
  dictionary.Clear();
  dictionary.SetText(PDFText::Type, "/FontDescriptor");
  dictionary.SetText(PDFText::FontName, Dictionary().GetText(PDFText::BaseFont));
  const TPDFFaceMetrics metrics = FFace ? FFace->Metrics() : TPDFFaceMetrics();
  dictionary.SetValue("/FontBBox", PDFRect(static_cast<float>(metrics.BoxLeft), static_cast<float>(metrics.BoxBottom),
                                           static_cast<float>(metrics.BoxRight), static_cast<float>(metrics.BoxTop)));
  dictionary.SetInt("/FontWeight", metrics.Weight);
  dictionary.SetInt("/Ascent", metrics.Ascent);
  dictionary.SetInt("/Descent", metrics.Descent);
  dictionary.SetInt("/ItalicAngle", metrics.ItalicAngle);
  // The face's own flags win; without a face only the character set tells symbolic from
  // nonsymbolic.
  dictionary.SetInt("/Flags", FFace ? metrics.Flags
                                    : FFontData->CharSet == kSymbolCharSet ? pdfFlagSymbolic : pdfFlagNonsymbolic);
  dictionary.SetInt("/CapHeight", std::max(0, metrics.CapHeight));
  dictionary.SetInt("/StemV", 67);
}

// Encodes with this font alone, so characters it lacks become missing ids; EncodeRuns is the
// variant that looks for fallbacks. Glyphs 36 and 37 give "<00240025>".
QByteArray TPDFFont::EncodeText(const QString& text) {
  if (text.isEmpty()) return QByteArray();
  CheckFontData();
  QByteArray hex("<");
  hex.reserve(text.size() * 4 + 2);
  ForEachCharacter(text, [&](char32_t code) { hex += Hex4(FUnicodeMap->AddChar(FFace.get(), code).Glyph); });
  hex += '>';
  return hex;
}

// Picks the font to draw a character with: this one if its face has the glyph, then the fallbacks
// already made, then a newly found face. If none has it, this font is returned and the character
// becomes a missing one.
TPDFFont* TPDFFont::FontFor(char32_t code) {
  int index = 0;
  if (!FFace || FFace->GlyphOf(code) || FNoFace.count(code)) return this;
  if (FUnicodeMap->Find(code, index) && !FUnicodeMap->Items(index).Missing) return this;
  // Fallbacks in use are tried before a new search, which keeps the number of fonts in the file
  // down.
  for (TPDFFont* other : FFallbacks)
    if (other->FFace->GlyphOf(code)) return other;
  std::unique_ptr<TPDFFontFace> face =
      TPDFFontFace::FindForCharacter(code, FFontData->Style & fsBold, FFontData->Style & fsItalic);
  if (!face) {
    // Remembers the failure, so the next use of this character skips the search.
    FNoFace.insert(code);
    return this;
  }
  auto* font = new TPDFFont(GetObjects());
  // Named after this font with a running number, ".1" for the first fallback. This comes before
  // SetFace, which copies the name into the dictionary.
  font->SetName(Name() + '.' + QByteArray::number(static_cast<qulonglong>(FFallbacks.size() + 1)));
  try {
    // The fallback shares this font's data for style and character set; only its face differs.
    font->HoldFontData(FFontData);
    font->SetFace(std::move(face));
  } catch (...) {
    delete font;
    throw;
  }
  FFallbacks.push_back(font);
  return font;
}

// Splits text where the font changes. If only the middle character of three needs a fallback, the
// result is three runs, the first and last in this font.
std::vector<TPDFTextRun> TPDFFont::EncodeRuns(const QString& text) {
  std::vector<TPDFTextRun> runs;
  if (text.isEmpty()) return runs;
  CheckFontData();
  ForEachCharacter(text, [&](char32_t code) {
    TPDFFont* font = FontFor(code);
    if (runs.empty() || runs.back().Font != font) runs.push_back({font, QByteArray()});
    // The character goes into the map of the font that draws it, so each font's widths and
    // embedded glyphs cover its own characters.
    runs.back().Hex += Hex4(font->FUnicodeMap->AddChar(font->FFace.get(), code).Glyph);
  });
  for (TPDFTextRun& run : runs) run.Hex = '<' + run.Hex + '>';
  return runs;
}

QByteArray TPDFFont::ShowText(const QString& text, float size, TPDFCanvas* canvas) {
  if (text.isEmpty()) return QByteArray();
  // Switching fonts needs a size for Tf and resources to list the fallback in. Without them the
  // whole text stays in this font.
  if (size == 0 || !canvas || !canvas->GetResources()) return EncodeText(text) + " Tj";
  const QByteArray sizeText = ' ' + FormatFloat(size) + " Tf";
  QByteArray lines;
  for (const TPDFTextRun& run : EncodeRuns(text)) {
    if (!lines.isEmpty()) lines += PDFText::CRLF;
    if (run.Font == this) {
      lines += run.Hex + " Tj";
      continue;
    }
    // Makes the fallback known to the canvas before its name appears in the content.
    canvas->UseFont(run.Font);
    // Selects the fallback, shows the run, then selects this font again, so the following run and
    // later text find the font they expect.
    lines += run.Font->Name() + sizeText + PDFText::CRLF + run.Hex + " Tj" + PDFText::CRLF + Name() + sizeText;
  }
  return lines;
}

// Writes each glyph followed by its width in an array of its own, as in 36 [722] 37 [667].
void TPDFFont::BuildWidths(PDFArray& array) const {
  array.Clear();
  for (const TPDFUnicodeEntry& entry : FUnicodeMap->Glyphs()) {
    // Without a face every advance is 0; leaving those entries out lets the default width /DW
    // apply.
    if (entry.Missing && entry.Advance == 0) continue;
    array.Add(std::make_unique<PDFInt>(entry.Glyph));
    auto width = std::make_unique<PDFArray>();
    width->Add(std::make_unique<PDFInt>(entry.Advance));
    array.Add(std::move(width));
  }
}

// Brings ToUnicode, widths and font program up to date with the characters encoded so far, so it
// has to follow all encoding for that save. It may add objects to the collection.
bool TPDFFont::PrepareToWrite() {
  CheckObjects();
  // replaced, not appended: a second save writes the same bytes
  if (!FToUnicode) FToUnicode = GetObjects()->Add();
  FToUnicode->FreeData(false);
  FToUnicode->WriteData(FUnicodeMap->BuildText());
  Dictionary().SetReference("/ToUnicode", FToUnicode->GetReference());
  if (FDescendant) {
    PDFArray widths;
    BuildWidths(widths);
    FDescendant->Dictionary().SetArray("/W", widths);
  }
  Embed();
  return true;
}

// Stores the font program for the glyphs in use and links it to the descriptor. Does nothing
// without a face, without a descriptor or when the face cannot be embedded.
void TPDFFont::Embed() {
  if (!FFace || !FFace->CanEmbed() || !FDescriptor) return;
  std::vector<uint16_t> glyphs;
  std::vector<char32_t> characters;
  for (const TPDFUnicodeEntry& entry : FUnicodeMap->Glyphs())
    if (!entry.Missing) glyphs.push_back(entry.Glyph);
  // Walks all codes, not Glyphs(), so that every character sharing a glyph is passed on; missing
  // ones are left out of both lists.
  for (int i = 0; i < FUnicodeMap->Count(); ++i)
    if (!FUnicodeMap->Items(i).Missing) characters.push_back(FUnicodeMap->Items(i).Code);
  const QByteArray program = FFace->Program(glyphs, characters);
  // without a program the font stays as it was: named after the face, not embedded
  if (program.isEmpty()) return;
  if (!FFontFile) FFontFile = GetObjects()->Add();
  FFontFile->Dictionary().SetInt("/Length1", static_cast<int32_t>(program.size()));
  FFontFile->FreeData(false);
  FFontFile->WriteData(program);
  FDescriptor->Dictionary().SetReference("/FontFile2", FFontFile->GetReference());
  // only a subset carries a tag
  if (FFace->Embedding() == pdfEmbedSubset)
    SetNames(NormalizeName('/' + PDFSubsetTag(glyphs, FFace->PostScriptName()) + '+' + FFace->PostScriptName()));
}

// --- TPDFCanvasFont

TPDFCanvasFont::TPDFCanvasFont(TPDFCanvas* canvas) : TkvFont(canvas, ManagerOf(canvas)), FCanvas(canvas) {}

void TPDFCanvasFont::CheckFontList() const {
  if (!FCanvas->GetFontList()) throw Exception(kErrNoFontList);
}

TkvFontManager* TPDFCanvasFont::GetFontManager() { return ManagerOf(FCanvas); }

// The PDF font belongs to the old description, so it is forgotten before the base handles the
// change; the next request looks it up again.
void TPDFCanvasFont::DoChanged() {
  FPDFFont = nullptr;
  TkvFont::DoChanged();
}

// Gets the PDF font for a description from the canvas's list and registers it with the canvas.
// Raises if the canvas has no list.
TPDFFont* TPDFCanvasFont::RealizeLogFont(const TkvLogFont* description) {
  CheckFontList();
  FPDFFont = FCanvas->GetFontList()->FindOrCreate(description);
  FCanvas->UseFont(FPDFFont);
  return FPDFFont;
}

// The added count belongs to the caller, apart from the one the PDF font keeps for itself.
TkvFontData* TPDFCanvasFont::CreateFontData(const TkvLogFont* description) {
  TPDFFont* font = RealizeLogFont(description);
  // the font keeps the data it is given one count of
  return font && font->FontData() ? static_cast<TkvFontData*>(font->FontData()->AddRef()) : nullptr;
}

TPDFFont* TPDFCanvasFont::GetPDFFont() {
  CheckFontList();
  FontData();
  // Font data already at hand does not bring FPDFFont back after a change, so the PDF font is then
  // looked up directly.
  if (!FPDFFont) RealizeLogFont(GetLogFont());
  return FPDFFont;
}
