/*
 * Opens font faces with FreeType, reads their metrics, glyph ids and advances, and yields the font
 * program a PDF embeds. The static finders open candidate files and keep the first whose tables
 * and licence bits permit embedding; ReadFace fills the fields once at opening, and the const
 * queries answer from them or from the open face. Program then chooses between the raw file and a
 * HarfBuzz subset. HarfBuzz reads the file separately from FreeType, so a face may hold two
 * library handles, both given back by the destructor. FreeType's shared library object is locked
 * while faces open and close.
 */
#include "docs/pdf/kv_pdffontface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-subset.h>
#include <hb.h>

#include <QFile>

#include <cmath>
#include <mutex>

#include "graphics/engine/kv_fontdata.h"

namespace kv_pdffontface_impl {

// Opening and closing faces share one FreeType library; it lives until the program ends.
struct TFaceLibrary {
  std::mutex Lock;
  // Stays null when FreeType fails to start; Open then returns none for every file.
  FT_Library Library = nullptr;
};

TFaceLibrary& FaceLibrary() {
  // Allocated and never deleted, so a face destroyed during program shutdown still finds the mutex
  // and the library. The function-local static makes the first call run the initialiser once even
  // with several threads.
  static TFaceLibrary* library = [] {
    auto* made = new TFaceLibrary;
    if (FT_Init_FreeType(&made->Library) != 0) made->Library = nullptr;
    return made;
  }();
  return *library;
}

// fontconfig ranks every installed face; a handful of TrueType ones is enough to find one
// that may be embedded.
constexpr int kTrueTypeTries = 8;

// Tables a PDF viewer never reads: shaping is done before the glyph ids are written.
constexpr hb_tag_t kDroppedTables[] = {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                                       HB_TAG('G', 'D', 'E', 'F'), HB_TAG('k', 'e', 'r', 'n'),
                                       HB_TAG('h', 'd', 'm', 'x'), HB_TAG('V', 'D', 'M', 'X')};

// The first that may be embedded and, given a character, has it.
std::unique_ptr<TPDFFontFace> FirstEmbeddable(const std::vector<TkvFaceFile>& faces, char32_t ch = 0) {
  // A zero character skips the glyph test. A rejected face closes at the end of its turn, so no
  // more than one candidate is open at a time.
  for (const TkvFaceFile& file : faces) {
    std::unique_ptr<TPDFFontFace> face = TPDFFontFace::Open(file.File, file.Index);
    if (face && face->CanEmbed() && (!ch || face->GlyphOf(ch))) return face;
  }
  return nullptr;
}

// OS/2 fsType bits.
constexpr uint16_t kUsageRestricted = 0x0002;
// Two bits in one mask, 0x0004 and 0x0008: either one lifts the restriction of 0x0002.
constexpr uint16_t kUsagePrintAndEdit = 0x000C;  // preview & print, editable
constexpr uint16_t kNoSubsetting = 0x0100;
constexpr uint16_t kBitmapOnly = 0x0200;

// A face with only a Windows symbol character map.
bool IsSymbolFace(const FT_FaceRec_* face) {
  // A Unicode map anywhere in the list decides at once, even after a symbol map was seen; a face
  // with no maps is not symbolic.
  bool symbol = false;
  for (int i = 0; i < face->num_charmaps; ++i) {
    if (face->charmaps[i]->encoding == FT_ENCODING_UNICODE) return false;
    symbol = symbol || face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL;
  }
  return symbol;
}

// Font units to the 1000-unit em, rounded to nearest: 1434 units at 2048 per em give 700.2, so
// 700. Bitmap faces have no units per em and give 0 instead of a division by zero.
int32_t Scaled(const FT_FaceRec_* face, double units) {
  return face->units_per_EM ? static_cast<int32_t>(std::lround(units * 1000.0 / face->units_per_EM)) : 0;
}

}  // namespace kv_pdffontface_impl

using namespace kv_pdffontface_impl;

// 0x0006 (restricted plus preview) passes the first test and gives a subset, 0x0104 gives the
// whole face. The bitmap test precedes the subsetting one, so 0x0300 gives none.
TPDFEmbedding PDFEmbeddingOf(uint16_t fsType) {
  if ((fsType & kUsageRestricted) && !(fsType & kUsagePrintAndEdit)) return pdfEmbedNone;
  if (fsType & kBitmapOnly) return pdfEmbedNone;
  return (fsType & kNoSubsetting) ? pdfEmbedWhole : pdfEmbedSubset;
}

QByteArray PDFSubsetTag(const std::vector<uint16_t>& glyphs, const QByteArray& face) {
  // FNV-1a over the name and the ids, two bytes each
  uint64_t hash = 14695981039346656037ull;
  const auto add = [&hash](uint8_t byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  for (char c : face) add(static_cast<uint8_t>(c));
  for (uint16_t glyph : glyphs) {
    // Low byte first, whatever the machine's byte order: glyph 0x0124 adds 0x24, then 0x01.
    add(glyph & 0xFF);
    add(glyph >> 8);
  }
  QByteArray tag(6, 'A');
  for (char& letter : tag) {
    // Each letter is the next base-26 digit of the hash, lowest first.
    letter = static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

TPDFFontFace::~TPDFFontFace() {
  if (FSubsetSource) hb_face_destroy(FSubsetSource);
  if (FFace) {
    TFaceLibrary& library = FaceLibrary();
    std::lock_guard<std::mutex> guard(library.Lock);
    FT_Done_Face(FFace);
  }
}

std::unique_ptr<TPDFFontFace> TPDFFontFace::Open(const QByteArray& file, int index) {
  // The path is UTF-8 bytes, handed to FreeType and HarfBuzz as they are and decoded again for
  // QFile in Program.
  if (file.isEmpty()) return nullptr;
  std::unique_ptr<TPDFFontFace> face(new TPDFFontFace);
  {
    TFaceLibrary& library = FaceLibrary();
    std::lock_guard<std::mutex> guard(library.Lock);
    if (!library.Library || FT_New_Face(library.Library, file.constData(), index, &face->FFace) != 0) return nullptr;
  }
  face->FFile = file;
  face->FIndex = index;
  face->ReadFace();
  return face;
}

std::unique_ptr<TPDFFontFace> TPDFFontFace::ForFont(TkvFontData* data) {
  if (!data) return nullptr;
  // the engine resolves the face when it first makes its device font
  data->GetHFont();
  // A face that opens but may not be embedded is kept in hand: it is the last resort if the search
  // finds nothing, and can still give glyph ids and advances, though Program returns empty for it.
  std::unique_ptr<TPDFFontFace> own = Open(data->GetFontFile().toUtf8(), data->GetFaceIndex());
  if (own && own->CanEmbed()) return own;
  std::unique_ptr<TPDFFontFace> other = FindTrueType(data->FaceName, data->Style & fsBold, data->Style & fsItalic);
  return other ? std::move(other) : std::move(own);
}

std::unique_ptr<TPDFFontFace> TPDFFontFace::FindTrueType(const QString& family, bool bold, bool italic) {
  if (auto face = FirstEmbeddable(KvFindFaceFiles(family, bold, italic, "TrueType", kTrueTypeTries))) return face;
  // The last resort is asked for in the plain style, whatever style the text had.
  return FirstEmbeddable(KvFindFaceFiles(QStringLiteral("DejaVu Sans"), false, false, "TrueType", kTrueTypeTries));
}

std::unique_ptr<TPDFFontFace> TPDFFontFace::FindForCharacter(char32_t ch, bool bold, bool italic) {
  return FirstEmbeddable(KvFindFaceFiles(QString(), bold, italic, "TrueType", kTrueTypeTries, ch), ch);
}

void TPDFFontFace::ReadFace() {
  FT_Face face = FFace;
  // GlyphOf looks characters up in the map selected here. The result is not checked: without a
  // Unicode map the selection stays as FreeType left it.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  FT_ULong glyfLength = 0;
  // With no buffer and a zero length FreeType only reports the table's size, so success means the
  // table exists and nothing is loaded.
  FTrueTypeOutlines = FT_IS_SFNT(face) && FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyfLength) == 0;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  // FreeType marks a missing OS/2 table with version 0xFFFF, so the pointer alone is not enough.
  const bool hasOs2 = os2 && os2->version != 0xFFFF;
  FEmbeddingType = hasOs2 ? os2->fsType : 0;

  if (const char* name = FT_Get_Postscript_Name(face))
    FPostScriptName = name;
  else if (face->family_name)
    FPostScriptName = QByteArray(face->family_name).replace(' ', QByteArray());

  TPDFFaceMetrics& m = FMetrics;
  if (head) {
    m.BoxLeft = Scaled(face, head->xMin);
    m.BoxBottom = Scaled(face, head->yMin);
    m.BoxRight = Scaled(face, head->xMax);
    m.BoxTop = Scaled(face, head->yMax);
  } else {
    // Formats without a 'head' table still carry a box in FreeType's own record.
    m.BoxLeft = Scaled(face, face->bbox.xMin);
    m.BoxBottom = Scaled(face, face->bbox.yMin);
    m.BoxRight = Scaled(face, face->bbox.xMax);
    m.BoxTop = Scaled(face, face->bbox.yMax);
  }
  m.Ascent = Scaled(face, hasOs2 ? os2->sTypoAscender : face->ascender);
  m.Descent = Scaled(face, hasOs2 ? os2->sTypoDescender : face->descender);
  if (hasOs2) m.Weight = os2->usWeightClass;
  else if (face->style_flags & FT_STYLE_FLAG_BOLD) m.Weight = 700;
  // a face without a capital height gives its ascent: viewers need some value
  m.CapHeight = hasOs2 && os2->version >= 2 && os2->sCapHeight > 0 ? Scaled(face, os2->sCapHeight) : m.Ascent;
  // Without an average in OS/2, half the widest advance stands in for it.
  m.AverageWidth =
      hasOs2 && os2->xAvgCharWidth > 0 ? Scaled(face, os2->xAvgCharWidth) : Scaled(face, face->max_advance_width) / 2;
  // A 16.16 fixed-point number: -786432 / 65536 is -12 degrees.
  if (post) m.ItalicAngle = static_cast<int32_t>(std::lround(post->italicAngle / 65536.0));
  // Assigned, not added: this replaces the default flag, so exactly one of symbolic and
  // nonsymbolic is set before the others are added.
  m.Flags = IsSymbolFace(face) ? pdfFlagSymbolic : pdfFlagNonsymbolic;
  if (post ? post->isFixedPitch != 0 : FT_IS_FIXED_WIDTH(face)) m.Flags |= pdfFlagFixedPitch;
  if (m.ItalicAngle != 0 || (face->style_flags & FT_STYLE_FLAG_ITALIC)) m.Flags |= pdfFlagItalic;
}

TPDFEmbedding TPDFFontFace::Embedding() const {
  return FTrueTypeOutlines ? PDFEmbeddingOf(FEmbeddingType) : pdfEmbedNone;
}

int TPDFFontFace::GlyphCount() const { return static_cast<int>(FFace->num_glyphs); }

uint16_t TPDFFontFace::GlyphOf(char32_t ch) const {
  const FT_UInt glyph = FT_Get_Char_Index(FFace, ch);
  // Ids from 0xFFFF up count as missing: the cast would cut larger ones to another glyph's id, and
  // 0xFFFF itself is the id for missing characters.
  return glyph < PDFMissingGlyph ? static_cast<uint16_t>(glyph) : 0;
}

int32_t TPDFFontFace::AdvanceOf(uint16_t glyph) const {
  FT_Fixed advance = 0;
  // NO_SCALE returns font units, so no character size has to be set on the face first.
  if (FT_Get_Advance(FFace, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
  return Scaled(FFace, static_cast<double>(advance));
}

QByteArray TPDFFontFace::Program(const std::vector<uint16_t>& glyphs, const std::vector<char32_t>& characters) const {
  switch (Embedding()) {
    case pdfEmbedSubset:
      return Subset(glyphs, characters);
    case pdfEmbedWhole:
      break;
    case pdfEmbedNone:
      return QByteArray();
  }
  if (FIndex == 0) {
    QFile file(QString::fromUtf8(FFile));
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray program = file.readAll();
    // Index 0 may also be the first face of a collection, whose file starts with "ttcf". A
    // FontFile2 stream holds a single font, so a collection goes on to the cut below.
    if (!program.startsWith("ttcf")) return program;
  }
  // a face of a collection is cut out with every glyph it has
  std::vector<uint16_t> all(static_cast<size_t>(GlyphCount()));
  // The ids fit 16 bits because a TrueType face counts its glyphs in a 16-bit field.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
  return Subset(all, characters);
}

QByteArray TPDFFontFace::Subset(const std::vector<uint16_t>& glyphs, const std::vector<char32_t>& characters) const {
  // Made at the first cut and kept for later ones, since a document saved again cuts the same file
  // again.
  if (!FSubsetSource) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(FFile.constData());
    if (!blob) return QByteArray();
    FSubsetSource = hb_face_create(blob, static_cast<unsigned>(FIndex));
    // The face holds its own reference to the blob, so only the local one goes.
    hb_blob_destroy(blob);
  }
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return QByteArray();
  hb_set_t* glyphSet = hb_subset_input_glyph_set(input);
  // HarfBuzz adds the parts of composite glyphs itself, so the list needs just the glyphs shown.
  for (uint16_t glyph : glyphs) hb_set_add(glyphSet, glyph);
  hb_set_t* unicodes = hb_subset_input_unicode_set(input);
  // The characters keep their entries in the subset's character map and bring their glyphs with
  // them.
  for (char32_t ch : characters) hb_set_add(unicodes, ch);
  hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  // Added to the tables HarfBuzz drops by default; the set is not cleared first.
  for (hb_tag_t tag : kDroppedTables) hb_set_add(dropped, tag);
  // the text is written as glyph ids of the whole face (/CIDToGIDMap /Identity)
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_face_t* subset = hb_subset_or_fail(FSubsetSource, input);
  hb_subset_input_destroy(input);
  if (!subset) return QByteArray();
  hb_blob_t* blob = hb_face_reference_blob(subset);
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(blob, &length);
  // Copies the bytes, which belong to the blob released next.
  QByteArray program(bytes, static_cast<qsizetype>(length));
  hb_blob_destroy(blob);
  hb_face_destroy(subset);
  return program;
}
