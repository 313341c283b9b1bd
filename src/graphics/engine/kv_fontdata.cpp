/*
 * Measures one line of text with FreeType faces that fontconfig finds, and works out where to
 * anchor it in a box. A font data object opens its face on first demand, reads the metrics and
 * derives a scale from the font box; its character map then splits the face's 16-bit codes into
 * ranges. Measuring walks the text in runs that share a range, adds up widths and glyph extents
 * from arrays the ranges cache, and optionally scales the result. The anchor multiplies that by
 * the font height to get drawing units. The face must outlive the map and its ranges, since they
 * read from it lazily.
 */
#include "graphics/engine/kv_fontdata.h"

#include "platform/sysutils.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

const char* const KErrRangeNotFound = "Диапазон символа %d - '%s' + не найден.\n"
                                      "Для корректной обработки ситуации необходимо что бы карта символов "
                                      "была связана с данными шрифта.";
const char* const KErrNoSubstRange = "Не удалос обнаружить диапазон символа.";
const char* const KErrNoAnchorFont = "Не указан шрифт.";

// Height of the device font in device units: the em, as a character height of 1000.
constexpr double KDeviceEm = 1000.0;
// The platform cuts face names to this many characters.
constexpr int KMaxFaceName = 31;

// One FreeType library for the process; opening and closing faces is serialised on it.
// It is never freed: font data of the application manager lives until the program ends.
struct TFreeTypeLib {
  std::mutex Lock;
  FT_Library Library = nullptr;
};

TFreeTypeLib& FreeTypeLib() {
  static TFreeTypeLib* lib = [] {
    auto* made = new TFreeTypeLib;
    // A failed start leaves Library null, which MakeDeviceFont tests before opening a face. The
    // initialiser of a local static runs once even when several threads arrive together, so it
    // needs no lock of its own.
    if (FT_Init_FreeType(&made->Library) != 0) made->Library = nullptr;
    return made;
  }();
  return *lib;
}

// The file and face index fontconfig gives for a face; nothing without a file.
void AppendFaceFile(const FcPattern* face, std::vector<TkvFaceFile>& faces) {
  // Fontconfig hands out a pointer into the pattern's own memory. The path is copied into File, so
  // the caller can destroy the pattern or font set right afterwards.
  FcChar8* path = nullptr;
  if (FcPatternGetString(face, FC_FILE, 0, &path) != FcResultMatch) return;
  TkvFaceFile file{QByteArray(reinterpret_cast<const char*>(path)), 0};
  if (FcPatternGetInteger(face, FC_INDEX, 0, &file.Index) != FcResultMatch) file.Index = 0;
  faces.push_back(file);
}

// Font units to device units at the 1000-unit em, rounded as the platform rounds.
struct TDeviceScale {
  double Factor;
  // With 2048 units per em the factor is 1000 / 2048, so an advance of 1229 becomes 600.1 and is
  // rounded to 600. A face that reports 0 units per em gets factor 0, which turns every scaled
  // value into 0 instead of dividing by zero.
  explicit TDeviceScale(const FT_FaceRec_* face) : Factor(face->units_per_EM ? KDeviceEm / face->units_per_EM : 0.0) {}
  // lround takes halves away from zero, so values above and below the baseline round
  // symmetrically.
  qint32 operator()(double units) const { return qint32(std::lround(units * Factor)); }
};

quint8 FamilyBits(const FT_FaceRec_* face, const TT_OS2* os2) {
  // the mapper's family from the PANOSE classification
  constexpr quint8 kRoman = 0x10, kSwiss = 0x20, kModern = 0x30, kScript = 0x40, kDecorative = 0x50;
  // Fixed width is tested first and wins over whatever the PANOSE bytes say.
  if (FT_IS_FIXED_WIDTH(face)) return kModern;
  // FreeType marks an absent OS/2 table with version 0xFFFF, so a non-null pointer alone does not
  // prove that the fields hold data.
  if (!os2 || os2->version == 0xFFFF) return 0;
  switch (os2->panose[0]) {
    case 2:  // latin text: sans serif styles 11 to 13
      return (os2->panose[1] >= 11 && os2->panose[1] <= 13) ? kSwiss : kRoman;
    case 3:
      return kScript;
    case 4:
    case 5:
      return kDecorative;
    default:
      return 0;
  }
}

// The platform's text and outline metrics of the face at the 1000-unit em:
//   ascent, descent      OS/2 usWinAscent, usWinDescent (hhea ascender, descender without OS/2)
//   height               ascent + descent; internal leading = height - em
//   external leading     hhea lineGap less what the Windows ascent and descent add to the
//                        hhea ascender and descender, never below 0
//   average width        OS/2 xAvgCharWidth; maximum width: hhea advanceWidthMax
//   default, break char  OS/2 usDefaultChar (0x1F when the face names none), usBreakChar
//   first, last char     OS/2 usFirstCharIndex, usLastCharIndex
//   pitch and family     variable pitch from post isFixedPitch, vector and TrueType for
//                        scalable sfnt outlines (TrueType and CFF), family from PANOSE
//   font box             head xMin, yMax, xMax, yMin
//   typographic metrics  OS/2 sTypoAscender, sTypoDescender, sTypoLineGap; Mac ones from hhea
void ReadDeviceMetrics(const FT_FaceRec_* face, const TkvLogFont& font, TkvTextMetric& tm,
                       std::unique_ptr<TkvOutlineMetric>& outline) {
  // FreeType's table query takes a non-const face; the cast is there for that signature, and the
  // code here only reads through it.
  auto* ftFace = const_cast<FT_Face>(face);
  const TDeviceScale scale(face);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_HHEA));
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_HEAD));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_POST));
  const bool hasOs2 = os2 && os2->version != 0xFFFF;

  const double hheaAscender = hhea ? hhea->Ascender : face->ascender;
  const double hheaDescender = hhea ? hhea->Descender : face->descender;  // negative below the baseline
  const double lineGap = hhea ? hhea->Line_Gap : std::max(0, face->height - (face->ascender - face->descender));
  double winAscent = hheaAscender;
  double winDescent = -hheaDescender;
  // A table with both Windows values at 0 would give a character height of 0, so the hhea or face
  // values set above stay in force.
  if (hasOs2 && os2->usWinAscent + os2->usWinDescent > 0) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
  }

  tm.Ascent = scale(winAscent);
  tm.Descent = scale(winDescent);
  // Height is the sum of the two rounded parts, not a rounded sum, so Height = Ascent + Descent
  // holds exactly.
  tm.Height = tm.Ascent + tm.Descent;
  tm.InternalLeading = tm.Height - qint32(KDeviceEm);
  // Example at 1000 units per em: hhea 800 and -200 with line gap 90, Windows 820 and 210. The
  // Windows pair is 30 taller, so 60 remains. With Windows 900 and 250 it is 150 taller, 90 - 150
  // is negative and the result is 0.
  tm.ExternalLeading =
      std::max(0, scale(lineGap - ((winAscent + winDescent) - (hheaAscender - hheaDescender))));
  tm.MaxCharWidth = scale(hhea ? hhea->advance_Width_Max : face->max_advance_width);
  tm.AveCharWidth = hasOs2 && os2->xAvgCharWidth > 0 ? scale(os2->xAvgCharWidth) : tm.MaxCharWidth / 2;
  // Weight comes from the face that was actually found, while the italic, underline and strikeout
  // flags below repeat what the description asked for. The two can differ when fontconfig
  // substitutes another face.
  tm.Weight = hasOs2 ? os2->usWeightClass : ((font.Style & fsBold) ? 700 : 400);
  tm.FirstChar = hasOs2 ? os2->usFirstCharIndex : 0x20;
  tm.LastChar = hasOs2 ? os2->usLastCharIndex : 0xFFFF;
  tm.DefaultChar = hasOs2 && os2->version >= 2 && os2->usDefaultChar ? os2->usDefaultChar : 0x1F;
  tm.BreakChar = hasOs2 && os2->version >= 2 && os2->usBreakChar ? os2->usBreakChar : 0x20;
  tm.Italic = (font.Style & fsItalic) ? 1 : 0;
  tm.Underlined = (font.Style & fsUnderline) ? 1 : 0;
  tm.StruckOut = (font.Style & fsStrikeOut) ? 1 : 0;
  tm.CharSet = font.CharSet;
  const bool scalable = FT_IS_SCALABLE(face);
  tm.PitchAndFamily = FamilyBits(face, hasOs2 ? os2 : nullptr);
  // The bit means the reverse of its name: it is set when the pitch varies. MakeDeviceFont negates
  // it when it fills FFixedPitch.
  if (!FT_IS_FIXED_WIDTH(face)) tm.PitchAndFamily |= TMPF_FIXED_PITCH;
  if (scalable) tm.PitchAndFamily |= TMPF_VECTOR;
  if (scalable && FT_IS_SFNT(face)) tm.PitchAndFamily |= TMPF_TRUETYPE;

  // A face without outlines leaves the outline pointer null, and callers take that as the sign to
  // build the font box from the text metrics.
  if (!scalable) return;
  outline = std::make_unique<TkvOutlineMetric>();
  TkvOutlineMetric& om = *outline;
  // This is a copy, so tm has to be complete by now; later changes to tm would not reach it.
  om.TextMetric = tm;
  om.EMSquare = face->units_per_EM;
  if (hasOs2) {
    om.Ascent = scale(os2->sTypoAscender);
    // The typographic descent keeps the table's sign, normally negative, unlike the text metric's
    // Descent, which is a distance below the baseline.
    om.Descent = scale(os2->sTypoDescender);
    om.LineGap = quint32(std::max(0, scale(os2->sTypoLineGap)));
    om.StrikeoutSize = scale(os2->yStrikeoutSize);
    om.StrikeoutPosition = scale(os2->yStrikeoutPosition);
    // The x-height and cap height fields exist from table version 2 on; for older tables both stay
    // 0.
    if (os2->version >= 2) {
      om.XHeight = scale(os2->sxHeight);
      om.CapEmHeight = scale(os2->sCapHeight);
    }
  }
  om.MacAscent = scale(hheaAscender);
  om.MacDescent = scale(hheaDescender);
  om.MacLineGap = quint32(std::max(0, scale(lineGap)));
  if (head) {
    om.FontBox = {scale(head->xMin), scale(head->yMax), scale(head->xMax), scale(head->yMin)};
  } else {
    om.FontBox = {scale(face->bbox.xMin), scale(face->bbox.yMax), scale(face->bbox.xMax), scale(face->bbox.yMin)};
  }
  if (post) {
    // The table stores the angle as 16.16 fixed point degrees: -12 degrees is -786432, which
    // divided by 65536 and multiplied by 10 gives -120.
    om.ItalicAngle = qint32(std::lround(post->italicAngle / 65536.0 * 10));
    om.UnderscoreSize = scale(post->underlineThickness);
    om.UnderscorePosition = scale(post->underlinePosition);
  }
}

// The platform's glyph metrics of an unhinted outline at the 1000-unit em: the black box
// is the outline's extent widened to whole units and never narrower than one.
TkvGlyphMetrics GlyphMetricsOf(FT_Face face, FT_UInt glyph, const TDeviceScale& scale) {
  TkvGlyphMetrics gm;
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0) gm.CellIncX = qint16(scale(double(advance)));
  double left = 0, right = 0, bottom = 0, top = 0;
  // A glyph without points, such as a space, or one that fails to load skips this block. The
  // extents stay 0, and the clamp below gives it a 1 by 1 box at origin 0, 0, while its advance is
  // kept.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
      face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_BBox(&face->glyph->outline, &box);
    // Lower edges round down and upper edges round up, so the box never cuts the outline. At 2048
    // units per em, xMin 100 gives 48.8 and then 48, xMax 1100 gives 537.1 and then 538, so the
    // box is 490 wide.
    left = std::floor(box.xMin * scale.Factor);
    right = std::ceil(box.xMax * scale.Factor);
    bottom = std::floor(box.yMin * scale.Factor);
    top = std::ceil(box.yMax * scale.Factor);
  }
  gm.BlackBoxX = quint32(std::max(1.0, right - left));
  gm.BlackBoxY = quint32(std::max(1.0, top - bottom));
  gm.OriginX = qint32(left);
  gm.OriginY = qint32(top);
  return gm;
}

}  // namespace

std::vector<TkvFaceFile> KvFindFaceFiles(const QString& family, bool bold, bool italic, const char* format, int limit,
                                         char32_t character) {
  std::vector<TkvFaceFile> faces;
  FcPattern* pattern = FcPatternCreate();
  const QByteArray name = family.toUtf8();
  if (!name.isEmpty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(bold ? 700 : 400));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (format) FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>(format));
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  if (character) {
    FcCharSet* characters = FcCharSetCreate();
    FcCharSetAddChar(characters, character);
    // The pattern keeps its own reference to the character set, so the local one can be released
    // at once.
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcCharSetDestroy(characters);
  }
  // Substitution has to run before matching: it adds the configured aliases and fallback families,
  // then the defaults for whatever the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Without a format a single best match is enough and limit is not consulted. With one, the whole
  // ranking is needed, because the best match may be of another format.
  if (!format) {
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      AppendFaceFile(match, faces);
      // FcFalse keeps faces that add no new characters to the ranking. Trimming them could drop
      // faces of the wanted format before the loop sees them.
      FcPatternDestroy(match);
    }
  } else if (FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
    // the ranking also holds near faces of other formats
    for (int i = 0; i < set->nfont && static_cast<int>(faces.size()) < limit; ++i) {
      FcChar8* found = nullptr;
      FcCharSet* characters = nullptr;
      // Asking for a character in the pattern only influences the ranking, so each face's own
      // character set is checked before it is accepted.
      if (character && (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch ||
                        !FcCharSetHasChar(characters, character)))
        continue;
      if (FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &found) == FcResultMatch &&
          qstrcmp(reinterpret_cast<const char*>(found), format) == 0)
        AppendFaceFile(set->fonts[i], faces);
    }
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
  return faces;
}

// --- TkvRectF

void TkvRectF::Set(float left, float top, float right, float bottom) {
  Left = left;
  Top = top;
  Right = right;
  Bottom = bottom;
}

void TkvRectF::Move(float dx, float dy) {
  Left += dx;
  Right += dx;
  Top += dy;
  Bottom += dy;
}

void TkvRectF::Multiply(float factor) {
  Left *= factor;
  Top *= factor;
  Right *= factor;
  Bottom *= factor;
}

float TkvRectF::Width() const { return std::fabs(Right - Left); }

float TkvRectF::Height() const { return std::fabs(Top - Bottom); }

// --- TkvFontData

TkvFontData::TkvFontData(TkvFontManager* manager) : TkvLogFont(true), FManager(manager) {
  RefCount = -1;
  OutPrecision = 0;
  Quality = 4;  // antialiased
}

TkvFontData::~TkvFontData() {
  // the map's ranges may hold what they built on the face
  FSizeCalc.reset();
  FCMap.reset();
  if (FHFont) {
    std::lock_guard<std::mutex> guard(FreeTypeLib().Lock);
    FT_Done_Face(FHFont);
  }
}

TkvLogFont* TkvFontData::AddRef() {
  if (FManager)
    FManager->AddRefData(this);
  else
    TkvLogFont::AddRef();
  return this;
}

void TkvFontData::Release() {
  if (FManager)
    FManager->ReleaseData(this);
  else
    TkvLogFont::Release();
}

TkvCMap* TkvFontData::CreateCMap() {
  auto* map = new TkvCMap(this);
  // Ranges are loaded here and not in the map's constructor, because LoadRanges calls the virtual
  // NewRange and a subclass's override is not reachable while the base is being constructed.
  map->LoadRanges();
  return map;
}

TkvHFont TkvFontData::GetHFont() {
  if (!FHFontTried) MakeDeviceFont();
  return FHFont;
}

void TkvFontData::MakeDeviceFont() {
  // Set before anything can fail, so a font that cannot be opened is looked up once and not again
  // on each call.
  FHFontTried = true;
  FScale = 0.001f;
  // the default family and any missing face fall to the system's substitute
  const std::vector<TkvFaceFile> faces = KvFindFaceFiles(FaceName.left(KMaxFaceName), Style & fsBold, Style & fsItalic);
  if (faces.empty()) return;
  const QByteArray& file = faces.front().File;
  const int index = faces.front().Index;
  {
    TFreeTypeLib& lib = FreeTypeLib();
    std::lock_guard<std::mutex> guard(lib.Lock);
    if (!lib.Library || FT_New_Face(lib.Library, file.constData(), index, &FHFont) != 0) {
      FHFont = nullptr;
      return;
    }
  }
  FFontFile = QString::fromUtf8(file);
  FFaceIndex = index;
  // subclasses that build outlines load them at the device size
  if (FT_IS_SCALABLE(FHFont)) FT_Set_Char_Size(FHFont, 0, FT_F26Dot6(KDeviceEm * 64), 72, 72);

  FTextMetric = std::make_unique<TkvTextMetric>();
  ReadDeviceMetrics(FHFont, *this, *FTextMetric, FOutlineMetric);
  const quint8 bits = FTextMetric->PitchAndFamily;
  FFixedPitch = !(bits & TMPF_FIXED_PITCH);
  FVector = bits & TMPF_VECTOR;
  FTrueType = bits & TMPF_TRUETYPE;
  FDevice = bits & TMPF_DEVICE;
  if (FOutlineMetric) {
    const TkvIntRect& box = FOutlineMetric->FontBox;
    FFontBox.Set(box.Left, box.Top, box.Right, box.Bottom);
  } else {
    FFontBox.Set(0, FTextMetric->Height, FTextMetric->MaxCharWidth, -FTextMetric->Descent);
  }
  const float height = FFontBox.Height();
  // A box from 950 down to -250 is 1200 high, so the scale is 1/1200 and an advance of 600 becomes
  // 0.5. A box of height 0 gets scale 1 to avoid dividing by zero.
  FScale = height != 0 ? 1.0f / height : 1.0f;
}

const TkvTextMetric* TkvFontData::GetTextMetric() {
  GetHFont();
  return FTextMetric.get();
}

const TkvOutlineMetric* TkvFontData::GetOutlineMetric() {
  GetHFont();
  return FOutlineMetric.get();
}

TkvCMap* TkvFontData::GetCMap() {
  // A missing device font leaves the map null, and each later call returns null again without a
  // new font lookup.
  if (!FCMap && GetHFont()) FCMap.reset(CreateCMap());
  return FCMap.get();
}

bool TkvFontData::MeasureText(const QChar* text, int length, TkvRectF& rect, bool scaled) {
  rect.Clear();
  if (!text || length <= 0) return false;
  TkvCMap* map = GetCMap();
  if (!map) return false;
  if (!FSizeCalc) {
    FSizeCalc = std::make_unique<TkvTextSizeCalc>();
    // A map exists only after the device font was made, so FTextMetric is set here.
    FSizeCalc->SetDefaultWidth(float(FTextMetric->MaxCharWidth));
  }
  // Enumerate resets the totals first, which lets one calculator serve successive texts. It throws
  // when neither a character nor its substitutes are in the font; rect then stays zero.
  FSizeCalc->Enumerate(map, text, length);
  rect.Set(0, FSizeCalc->GetMaxHeight(), FSizeCalc->GetMaxWidth(), 0);
  if (scaled) rect.Multiply(FScale);
  return true;
}

bool TkvFontData::MeasureText(const QString& text, TkvRectF& rect, bool scaled) {
  return MeasureText(text.constData(), int(text.size()), rect, scaled);
}

float TkvFontData::MeasureWidth(const QString& text, bool scaled) {
  if (text.isEmpty()) return 0;
  TkvRectF rect;
  // The return value can be ignored: MeasureText clears rect before anything else, so a font that
  // cannot be made gives width 0.
  MeasureText(text, rect, scaled);
  return rect.Width();
}

// --- TkvCMap

TkvCMap::TkvCMap(TkvFontData* fontData) : FHFont(fontData ? fontData->GetHFont() : nullptr), FFontData(fontData) {}

TkvCMap::TkvCMap(TkvHFont hfont) : FHFont(hfont), FFontData(nullptr) {}

TkvCMap::~TkvCMap() { Clear(); }

TkvCharRange* TkvCMap::NewRange(quint16 first, quint16 count) { return new TkvCharRange(first, count); }

void TkvCMap::Clear() {
  // The map owns its ranges, including those a subclass returns from NewRange, so pointers
  // obtained from FindRange or Ranges are invalid after this.
  for (TkvCharRange* range : FRanges) delete range;
  FRanges.clear();
}

void TkvCMap::LoadRanges() {
  Clear();
  if (!FHFont) return;
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(FHFont, &glyph);
  // the platform's ranges cover 16-bit codes only, each at most 0xFFFF long
  FT_ULong first = 0, count = 0;
  auto flush = [&] {
    if (count == 0) return;
    TkvCharRange* range = NewRange(quint16(first), quint16(count));
    range->CMap = this;
    FRanges.push_back(range);
    count = 0;
  };
  while (glyph != 0 && code <= 0xFFFF) {
    // A run ends at a gap in the codes or at 0xFFFF characters, the largest count that fits 16
    // bits. Codes 0x20 to 0x7E followed by 0xA0 give a range of 95 characters and then a new one.
    if (count == 0 || code != first + count || count == 0xFFFF) {
      flush();
      first = code;
    }
    ++count;
    code = FT_Get_Next_Char(FHFont, code, &glyph);
  }
  flush();
}

TkvCharRange* TkvCMap::FindRange(quint16 ch) {
  const auto begin = FRanges.begin();
  for (auto it = begin; it != FRanges.end(); ++it) {
    TkvCharRange* range = *it;
    if (!range->Contains(ch)) continue;
    // The counter stops at its maximum instead of overflowing, which would break the ordering by
    // use.
    if (range->UseCount < std::numeric_limits<qint32>::max()) ++range->UseCount;
    auto to = it;
    while (to != begin && (*(to - 1))->UseCount < range->UseCount) --to;
    // The range moves in front of those used less, and the rest shift back one place. With counts
    // 5, 3, 3, a hit on the third makes it 4 and puts it second. An index passed to Ranges can
    // therefore mean another range after a lookup.
    if (to != it) std::rotate(to, it, it + 1);
    return range;
  }
  return nullptr;
}

// --- TkvCharRange

TkvCharRange::TkvCharRange(quint16 first, quint16 count)
    : First(first), Count(count ? count : quint16(1)), Last(0) {
  // First 0xFFF0 with count 0x20 would end at 0x1000F; the count is cut to 0x10 so that Last is
  // 0xFFFF and does not wrap round below First.
  if (int(First) + Count - 1 > 0xFFFF) Count = quint16(0x10000 - First);
  Last = quint16(First + Count - 1);
}

TkvCharRange::~TkvCharRange() = default;

bool TkvCharRange::ProvideWidths(float* /*widths*/) { return false; }

bool TkvCharRange::ProvideGlyphMetrics(TkvGlyphMetrics* /*metrics*/) { return false; }

const float* TkvCharRange::GetWidths() {
  if (!FWidths) {
    // The array starts at zero, so a character whose advance cannot be read, or a range without a
    // usable face, reports width 0. The first request fills the entire range, not just the
    // characters in the text.
    FWidths.reset(new float[Count]());
    if (!ProvideWidths(FWidths.get())) LoadFromDevice(FWidths.get(), nullptr);
  }
  return FWidths.get();
}

const TkvGlyphMetrics* TkvCharRange::GetGlyphMetrics() {
  if (!FGlyphMetrics) {
    FGlyphMetrics.reset(new TkvGlyphMetrics[Count]());
    if (!ProvideGlyphMetrics(FGlyphMetrics.get())) LoadFromDevice(nullptr, FGlyphMetrics.get());
  }
  return FGlyphMetrics.get();
}

float TkvCharRange::CharWidth(quint16 ch) {
  if (!Contains(ch)) return 0;
  const float* widths = GetWidths();
  return widths ? widths[ch - First] : 0;
}

void TkvCharRange::LoadFromDevice(float* widths, TkvGlyphMetrics* metrics) {
  TkvHFont face = CMap ? CMap->GetHFont() : nullptr;
  if (!face || !face->units_per_EM) return;
  const TDeviceScale scale(face);
  for (int i = 0; i < Count; ++i) {
    // First + i is computed as int and stays within 0xFFFF because the constructor limits Count.
    const FT_UInt glyph = FT_Get_Char_Index(face, First + i);
    if (widths) {
      FT_Fixed advance = 0;
      if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0) widths[i] = float(scale(double(advance)));
    }
    if (metrics) metrics[i] = GlyphMetricsOf(face, glyph, scale);
  }
}

// --- TkvCharEnum

void TkvCharEnum::Reset() {
  // The map, the run limit and the substitute character are not reset; the limit thus carries over
  // from one text to the next.
  Range = nullptr;
  RunStart = nullptr;
  RunLength = 0;
  Current = nullptr;
  RunEnd = nullptr;
  TextEnd = nullptr;
}

void TkvCharEnum::Enumerate(TkvCMap* cmap, const QChar* text, int length) {
  // Resetting before the argument check means an empty text leaves zero totals and not those of
  // the previous one.
  Reset();
  if (!text || length <= 0 || !cmap) return;
  CMap = cmap;
  BeginEnum();
  Current = text;
  TextEnd = RunEnd = text + length;
  while (Current < TextEnd) {
    RunStart = Current;
    // Lookup is by UTF-16 unit, so the two halves of a surrogate pair are treated as two separate
    // characters.
    const quint16 ch = Current->unicode();
    // FindRange is called per run, not per character, so the use counts that order the ranges
    // count runs.
    Range = cmap->FindRange(ch);
    if (Range) {
      // a negative limit would never advance: it counts as none
      if (FMaxRun > 0) RunEnd = TextEnd - RunStart > FMaxRun ? RunStart + FMaxRun : TextEnd;
      // The first character is already known to be in the range, so the scan starts at the next
      // one. With a limit of 4, ten characters of one range come out as runs of 4, 4 and 2.
      const quint16 first = Range->First, last = Range->Last;
      ++Current;
      while (Current < RunEnd && Current->unicode() >= first && Current->unicode() <= last) ++Current;
      RunLength = int(Current - RunStart);
      ProcessRun();
      continue;
    }
    TkvFontData* data = cmap->GetFontData();
    if (!data) throw Exception(Format(QString::fromUtf8(KErrRangeNotFound), {int(ch), QString(*Current)}));
    const TkvTextMetric* tm = data->GetTextMetric();
    if (tm) {
      SubstChar = QChar(tm->DefaultChar);
      Range = cmap->FindRange(tm->DefaultChar);
    }
    // The default character may itself be absent from the map, for instance the 0x1F used when the
    // font names none, so "?" is tried next.
    if (!Range) {
      SubstChar = QLatin1Char('?');
      Range = cmap->FindRange(SubstChar.unicode());
    }
    if (!Range) throw Exception(QString::fromUtf8(KErrNoSubstRange));
    ++Current;
    // The run points at the member and not at the text, so ProcessRun reads a substitute like any
    // other character. Each missing character forms a run of its own, and the pointer's content
    // lasts until the next substitution.
    RunStart = &SubstChar;
    RunLength = 1;
    ProcessRun();
  }
  EndEnum();
}

// --- TkvTextSizeCalc

void TkvTextSizeCalc::Reset() {
  TkvCharEnum::Reset();
  FX = 0;
  FMaxWidth = 0;
  FMaxHeight = 0;
  FMaxAscent = 0;
  FMaxDescent = 0;
  FLastDescent = 0;
  FWidths = nullptr;
  FGlyphMetrics = nullptr;
}

void TkvTextSizeCalc::ProcessRun() {
  FWidths = Range->GetWidths();
  FGlyphMetrics = Range->GetGlyphMetrics();
  if (!FWidths && FDefaultWidth == 0) {
    if (TkvCharRange* x = CMap->FindRange(u'X')) FDefaultWidth = x->CharWidth(u'X');
  }
  const quint16 first = Range->First;
  float advance = FX;
  float maxHeight = FMaxHeight, maxAscent = FMaxAscent, maxDescent = FMaxDescent;
  qint32 lastDescent = FLastDescent;
  for (int i = 0; i < RunLength; ++i) {
    // The arrays are indexed from the range's first code: in a range starting at 0x20, "A" (0x41)
    // is entry 33. Enumerate guarantees that each character of the run lies in Range.
    const int at = RunStart[i].unicode() - first;
    advance += FWidths ? FWidths[at] : FDefaultWidth;
    if (FGlyphMetrics) {
      const TkvGlyphMetrics& gm = FGlyphMetrics[at];
      // This is the tallest single box, not the highest top plus the lowest bottom. A glyph from 0
      // to 700 beside one from -200 to 500 gives 700, not 900.
      maxHeight = std::max(maxHeight, float(gm.BlackBoxY));
      // Box height less the top leaves the depth below the baseline: a glyph from -200 to 500 is
      // 700 high, and 700 - 500 = 200.
      lastDescent = qint32(gm.BlackBoxY) - gm.OriginY;
      maxDescent = std::max(maxDescent, float(lastDescent));
      maxAscent = std::max(maxAscent, float(gm.OriginY));
    }
  }
  FX = advance;
  FMaxHeight = maxHeight;
  FMaxAscent = maxAscent;
  FMaxDescent = maxDescent;
  FLastDescent = lastDescent;
  FMaxWidth = std::max(FMaxWidth, FX);
}

// --- TkvTextAnchor

void TkvTextAnchor::Compute(TkvFont* font, const QString& text) {
  if (!font) throw Exception(QString::fromUtf8(KErrNoAnchorFont));
  X = Box.Left;
  Y = Box.Bottom;
  // An empty text or the default alignment keeps the box's lower left corner as origin and leaves
  // Extent as it was.
  if (text.isEmpty() || (HAlign == 0 && VAlign == 0)) return;
  TkvFontData* data = font->FontData();
  const float height = font->GetHeight();
  data->MeasureText(text, Extent, true);
  Extent.Multiply(height);
  const float w = Extent.Width();
  const float t = Extent.Height();
  // Converts device units to drawing units. With a font box 1250 high and height 10 it is 0.008,
  // so a descent of 250 becomes 2. GetScale is valid only once the device font was tried, which
  // MeasureText above has done.
  const float k = data->GetScale() * height;
  // Centring example: a box from 10 to 110 and a text 40 wide give 50 + 10 - 20 = 40.
  if (HAlign == 2)
    X = Box.Right - w;
  else if (HAlign == 1)
    X = (Box.Width() / 2 + Box.Left) - w / 2;
  if (VAlign == 0) return;
  const float h = Box.Height();
  // Null when no device font could be made; descent and leading then count as 0, and the measured
  // extent is zero as well.
  const TkvTextMetric* tm = data->GetTextMetric();
  const float descent = tm ? float(tm->Descent) : 0;
  const float internalLeading = tm ? float(tm->InternalLeading) : 0;
  if (VAlign == 1)
    Y = h != 0 ? Box.Top - t : Box.Top + descent * k;
  else if (VAlign == 3)
    Y = h != 0 ? Box.Bottom + internalLeading * k : Box.Bottom - (t + internalLeading * k);
  else
    Y = (Box.Bottom + h / 2) - t / 2;
}
