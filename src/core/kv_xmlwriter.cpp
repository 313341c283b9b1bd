#include "core/kv_xmlwriter.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#define KV_XML_SSSE3 1
#endif

#include "core/kv_xmlname.h"
#include "core/kv_xmlpool.h"
#include "platform/sysutils.h"

namespace kv_xmlwriter_impl {
// Bits set in a byte; the library call the compiler makes for it without POPCNT costs more.
struct BitCounts {
  unsigned char Of[256] = {};
  constexpr BitCounts() {
    for (int i = 1; i < 256; ++i) Of[i] = static_cast<unsigned char>((i & 1) + Of[i / 2]);
  }
};
constexpr BitCounts kBitCounts;
}  // namespace kv_xmlwriter_impl

namespace kv_xmlwriter_impl {
const QString kActive = QStringLiteral("Документ активен");
const QString kNotActive = QStringLiteral("Документ не активен");
const QString kNoStream = QStringLiteral("Не установлен поток данных");
const QString kNoNodeName = QStringLiteral("Не указано имя узла");
const QString kNoAttrName = QStringLiteral("Не указано имя атрибута");
const QString kBadNodeName = QStringLiteral("Недопустимое имя узла \"%s\"");
const QString kBadAttrName = QStringLiteral("Недопустимое имя атрибута \"%s\"");
const QString kCannotAddAttr = QStringLiteral("Нельзя добавить атрибут");
const QString kCannotAddData = QStringLiteral("Нельзя добавить данные");
const QString kCannotAddXML = QStringLiteral("Нельзя добавить XML в текущую позицию");
const QString kSingleTopLevel = QStringLiteral("Документ может содержать только один элемент верхнего уровня");
const QString kHasData = QStringLiteral("Элемент содержит данные");
const QString kHasChildren = QStringLiteral("Элемент содержит дочерние узлы");
const QString kNoOpenNodes = QStringLiteral("Отсутствуют открытые узлы");
const QString kWriteError = QStringLiteral("Ошибка записи XML");

constexpr qint64 kCopyChunk = 64 * 1024;
// Room for a surrogate left over from the previous piece and for an entity copied whole.
constexpr qsizetype kSlack = 8;

// "&", "<", ">" and, in attribute values, '"' as bits of one word: all are below 64.
constexpr quint64 kTextSpecials = (1ull << '&') | (1ull << '<') | (1ull << '>');
constexpr quint64 kAttrSpecials = kTextSpecials | (1ull << '"');

template <quint64 Specials>
inline bool IsSpecial(unsigned c) {
  return c < 64 && ((Specials >> c) & 1) != 0;
}

// The entity of a special character, ASCII; its length through `size`. Each is padded
// to 8 bytes, so that it may be copied as a whole.
inline const char* EntityOf(unsigned c, int& size) {
  static constexpr char kEntities[4][8] = {"&amp;", "&lt;", "&gt;", "&quot;"};
  switch (c) {
    case '&': size = 5; return kEntities[0];
    case '<': size = 4; return kEntities[1];
    case '>': size = 4; return kEntities[2];
    default: size = 6; return kEntities[3];
  }
}

inline char* PutReplacement(char* out) {
  // U+FFFD, what the UTF-8 encoder makes of a lone surrogate
  out[0] = char(0xEF);
  out[1] = char(0xBF);
  out[2] = char(0xBD);
  return out + 3;
}

inline char* PutPair(char* out, char16_t high, char16_t low) {
  const char32_t c = QChar::surrogateToUcs4(high, low);
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return out + 4;
}

#if defined(__SSE2__)
// Of the next 16 units, how many lead that are ASCII and need no escaping; they are stored
// as bytes at `out` (16 bytes are always stored).
template <quint64 Specials>
inline int PlainAsciiUnits(const char16_t* p, char* out) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  const __m128i high = _mm_set1_epi16(short(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  // 0xFFFF for a unit above 0x7F, packed to one byte per unit
  const __m128i wideA = _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(a, high), zero), _mm_set1_epi16(-1));
  const __m128i wideB = _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(b, high), zero), _mm_set1_epi16(-1));
  unsigned stop = unsigned(_mm_movemask_epi8(_mm_packs_epi16(wideA, wideB)));
  // units above 0xFF saturate to 0 or 0xFF, neither of which is special
  const __m128i bytes = _mm_packus_epi16(a, b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  if constexpr (Specials != 0) {
    __m128i special = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                                   _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')),
                                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))));
    if constexpr ((Specials >> '"') & 1) special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    stop |= unsigned(_mm_movemask_epi8(special));
  }
  return stop == 0 ? 16 : __builtin_ctz(stop);
}

// Whether the next 8 units are all two-byte characters (U+0080..U+07FF, as Cyrillic);
// they are then stored as 16 bytes at `out`.
inline bool TwoByteUnits(const char16_t* p, char* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  const __m128i below800 = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xF800))), zero);
  const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))), zero);
  if (_mm_movemask_epi8(_mm_andnot_si128(ascii, below800)) != 0xFFFF) return false;
  const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
  const __m128i trail = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(lead, _mm_slli_epi16(trail, 8)));
  return true;
}

// Of the next 16 bytes, how many lead that need no escaping; they are copied to `out`.
template <quint64 Specials>
inline int PlainBytes(const char* p, char* out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  __m128i special = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))));
  if constexpr ((Specials >> '"') & 1) special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
  const unsigned stop = unsigned(_mm_movemask_epi8(special));
  return stop == 0 ? 16 : __builtin_ctz(stop);
}
#endif

#if defined(KV_XML_SSSE3)
// For 8 units of which n are two-byte characters: which bytes of their two-byte forms make
// the UTF-8 (the first of each, and the second for a two-byte one); 0x80 clears the rest.
struct MixedShuffles {
  alignas(16) unsigned char Byte[256][16]{};
  constexpr MixedShuffles() {
    for (int mask = 0; mask < 256; ++mask) {
      int k = 0;
      for (int i = 0; i < 8; ++i) {
        Byte[mask][k++] = static_cast<unsigned char>(2 * i);
        if (mask & (1 << i)) Byte[mask][k++] = static_cast<unsigned char>(2 * i + 1);
      }
      while (k < 16) Byte[mask][k++] = 0x80;
    }
  }
};
constexpr MixedShuffles kMixedShuffles;

bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

// 8 units below U+0800 with no special among them, ASCII and two-byte mixed as in Cyrillic
// text with blanks and digits: stored as UTF-8 at `out` (16 bytes are always stored).
// Returns the bytes made, or -1 when the units are not such.
template <quint64 Specials>
__attribute__((target("ssse3"))) int MixedUnits(const char16_t* p, char* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xF800))), zero)) != 0xFFFF) return -1;
  __m128i special = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('&')),
                                 _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('<')), _mm_cmpeq_epi16(v, _mm_set1_epi16('>'))));
  if constexpr ((Specials >> '"') & 1) special = _mm_or_si128(special, _mm_cmpeq_epi16(v, _mm_set1_epi16('"')));
  if constexpr (Specials != 0)
    if (_mm_movemask_epi8(special) != 0) return -1;
  const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))), zero);
  const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
  const __m128i trail = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
  const __m128i two = _mm_or_si128(lead, _mm_slli_epi16(trail, 8));
  const __m128i forms = _mm_or_si128(_mm_and_si128(ascii, v), _mm_andnot_si128(ascii, two));
  const int mask = _mm_movemask_epi8(_mm_packs_epi16(_mm_andnot_si128(ascii, _mm_set1_epi16(-1)), zero)) & 0xFF;
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kMixedShuffles.Byte[mask]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(forms, shuffle));
  return 8 + kBitCounts.Of[mask];
}
#endif

// UTF-16 to UTF-8 the way QStringEncoder does it, escaping the specials on the way: a lone
// surrogate becomes U+FFFD, and a surrogate that ends the piece is kept in `pending` until
// the next piece shows whether its pair follows. `out` must have room for 6 bytes a unit
// and kSlack more.
template <quint64 Specials>
char* EncodeUtf8(const char16_t* p, const char16_t* const end, char* out, char16_t& pending) {
  if (pending && p < end) {
    if (QChar::isHighSurrogate(pending) && QChar::isLowSurrogate(*p)) out = PutPair(out, pending, *p++);
    else out = PutReplacement(out);
    pending = 0;
  }
#if defined(KV_XML_SSSE3)
  const bool mixed = HasSsse3();
#endif
  while (p < end) {
#if defined(KV_XML_SSSE3)
    if (mixed && end - p >= 8) {
      const int n = MixedUnits<Specials>(p, out);
      if (n >= 0) {
        p += 8;
        out += n;
        continue;
      }
    }
#endif
#if defined(__SSE2__)
    if (end - p >= 16) {
      const int n = PlainAsciiUnits<Specials>(p, out);
      p += n;
      out += n;
      if (n == 16) continue;
    }
#endif
    unsigned u = *p++;
    if (u < 0x80) {
      if (IsSpecial<Specials>(u)) {
        int size;
        std::memcpy(out, EntityOf(u, size), 8);
        out += size;
      } else {
        *out++ = char(u);
      }
      continue;
    }
    // a run of non-ASCII units, as in Cyrillic words
    for (;;) {
#if defined(__SSE2__)
      if (end - p >= 7 && TwoByteUnits(p - 1, out)) {
        p += 7;
        out += 16;
        if (p == end || *p < 0x80) break;
        u = *p++;
        continue;
      }
#endif
      if (u < 0x800) {
        const quint16 pair = quint16((0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8));
        qToLittleEndian(pair, out);
        out += 2;
      } else if (!QChar::isSurrogate(u)) {
        out[0] = char(0xE0 | (u >> 12));
        out[1] = char(0x80 | ((u >> 6) & 0x3F));
        out[2] = char(0x80 | (u & 0x3F));
        out += 3;
      } else if (p == end) {
        pending = char16_t(u);
        return out;
      } else if (QChar::isHighSurrogate(u) && QChar::isLowSurrogate(*p)) {
        out = PutPair(out, char16_t(u), *p++);
      } else {
        out = PutReplacement(out);
      }
      if (p == end || *p < 0x80) break;
      u = *p++;
    }
  }
  return out;
}

// Valid UTF-8 copied with the specials escaped. `out` must have room for 6 bytes a byte.
template <quint64 Specials>
char* EscapeUtf8(const char* p, const char* const end, char* out) {
  while (p < end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
      const int n = PlainBytes<Specials>(p, out);
      p += n;
      out += n;
      if (n == 16) continue;
    }
#endif
    const unsigned c = static_cast<unsigned char>(*p++);
    if (IsSpecial<Specials>(c)) {
      int size;
      std::memcpy(out, EntityOf(c, size), 8);
      out += size;
    } else {
      *out++ = char(c);
    }
  }
  return out;
}

// ASCII widened to UTF-16 in the byte order of the encoding.
inline char* WidenAscii(const char* text, int size, bool bigEndian, char* out) {
  for (int i = 0; i < size; ++i) {
    out[bigEndian ? 1 : 0] = text[i];
    out[bigEndian ? 0 : 1] = 0;
    out += 2;
  }
  return out;
}

// Units in an encoding with one unit per byte or per two bytes; stateless.
inline char* EncodeUnits(TkvXMLEncoding encoding, const char16_t* p, qsizetype size, char* out) {
  if (size == 0) return out;  // an empty text may have no data at all
  switch (encoding) {
    case TkvXMLEncoding::ANSI: return KvAnsiEncode(QStringView(p, size), out);
    case TkvXMLEncoding::UTF16BE: qToBigEndian<char16_t>(p, size, out); return out + 2 * size;
    default: qToLittleEndian<char16_t>(p, size, out); return out + 2 * size;
  }
}

template <quint64 Specials>
char* EncodeOther(TkvXMLEncoding encoding, const char16_t* p, const char16_t* const end, char* out) {
  if constexpr (Specials == 0) {
    return EncodeUnits(encoding, p, end - p, out);
  } else {
    const bool bigEndian = encoding == TkvXMLEncoding::UTF16BE;
    for (;;) {
      const char16_t* run = p;
      while (p < end && !IsSpecial<Specials>(*p)) ++p;
      out = EncodeUnits(encoding, run, p - run, out);
      if (p == end) return out;
      int size;
      const char* entity = EntityOf(*p++, size);
      if (encoding == TkvXMLEncoding::ANSI) {
        std::memcpy(out, entity, size);
        out += size;
      } else {
        out = WidenAscii(entity, size, bigEndian, out);
      }
    }
  }
}

// What the XML Name rule allows in an ASCII name: 1 anywhere, 2 also first.
struct AsciiNameChars {
  unsigned char Kind[128]{};
  constexpr AsciiNameChars() {
    for (int c = 'a'; c <= 'z'; ++c) Kind[c] = 2;
    for (int c = 'A'; c <= 'Z'; ++c) Kind[c] = 2;
    Kind[int('_')] = 2;
    for (int c = '0'; c <= '9'; ++c) Kind[c] = 1;
    Kind[int('-')] = Kind[int('.')] = 1;
  }
};
constexpr AsciiNameChars kAsciiName;

// -1 a valid name of ASCII letters, digits, "_", "-" and "." (the usual one), 0 an invalid
// one, 1 another: the full rule decides (":" has its own rules for elements).
inline int AsciiNameVerdict(QStringView name) {
  const char16_t* p = name.utf16();
  const qsizetype n = name.size();
  if (n == 0 || p[0] >= 0x80 || p[0] == u':') return 1;
  if (kAsciiName.Kind[p[0]] != 2) return 0;
  for (qsizetype i = 1; i < n; ++i) {
    if (p[i] >= 0x80 || p[i] == u':') return 1;
    if (kAsciiName.Kind[p[i]] == 0) return 0;
  }
  return -1;
}

inline bool IsElementName(QStringView name) {
  if (KvXMLNameTooLong(name)) return false;
  const int verdict = AsciiNameVerdict(name);
  return verdict < 0 || (verdict > 0 && KvIsXMLElementName(name));
}

inline bool IsName(QStringView name) {
  if (KvXMLNameTooLong(name)) return false;
  const int verdict = AsciiNameVerdict(name);
  return verdict < 0 || (verdict > 0 && KvIsXMLName(name));
}
}  // namespace kv_xmlwriter_impl

TkvXMLWriter::TkvXMLWriter(QObject* owner) : QObject(owner) {}

TkvXMLWriter::~TkvXMLWriter() {
  if (FActive) {
    try {
      EndDocument();
    } catch (const Exception&) {
      // a destructor cannot report it; the caller saw the stream fail already
    }
  }
  ResetState();
}

void TkvXMLWriter::CheckIdle() const {
  if (FActive) throw Exception(kv_xmlwriter_impl::kActive);
}

void TkvXMLWriter::ThrowNotActive() {
  throw Exception(kv_xmlwriter_impl::kNotActive);
}

void TkvXMLWriter::SetEncoding(TkvXMLEncoding encoding) {
  CheckIdle();
  FEncoding = encoding;
}

void TkvXMLWriter::SetFormatting(bool value) {
  CheckIdle();
  FFormatting = value;
}

void TkvXMLWriter::SetIndentUnit(const QString& value) {
  CheckIdle();
  FIndentUnit = value;
}

void TkvXMLWriter::SetInitialIndent(const QString& value) {
  CheckIdle();
  FInitialIndent = value;
}

void TkvXMLWriter::SetShortEmptyElements(bool value) {
  CheckIdle();
  FShortEmptyElements = value;
}

void TkvXMLWriter::SetSingleTopLevel(bool value) {
  CheckIdle();
  FSingleTopLevel = value;
}

void TkvXMLWriter::BeginDocument(QIODevice* stream) {
  CheckIdle();
  if (!stream) throw Exception(kv_xmlwriter_impl::kNoStream);
  FStream = stream;
  FActive = true;
  FDepth = -1;
  FTagState = 0;
  // not zeroed: most documents fill a small part of it
  FBuffer = std::make_unique_for_overwrite<char[]>(BufferBytes);
  FBufferSize = BufferBytes;
  FBufferCount = 0;
  // "&quot;" is the longest a unit gets: 6 bytes, twice that in UTF-16
  const bool wide = FEncoding != TkvXMLEncoding::UTF8 && FEncoding != TkvXMLEncoding::ANSI;
  FMaxUnitBytes = wide ? 12 : 6;
  FPendingSurrogate = 0;
  FPreamblePending = true;
  FTopLevelClosed = false;
  FTopLevelCount = 0;
  FNodes.clear();
  FNodes.emplace_back();
  FNodes[0].Prefix = FDefaultPrefix;
  if (FFormatting) FNodes[0].Indent = FInitialIndent;
  FAsciiIndent.clear();
  if (FFormatting && (FEncoding == TkvXMLEncoding::UTF8 || FEncoding == TkvXMLEncoding::ANSI)) {
    FAsciiIndent.assign(16, ' ');  // the slack; taken away by the first indentation that is not ASCII
    AppendAsciiIndent(FInitialIndent);
  }
}

void TkvXMLWriter::AppendAsciiIndent(const QString& text) {
  FAsciiIndent.resize(FAsciiIndent.size() - 16);
  for (const QChar ch : text) {
    if (ch.unicode() >= 0x80) {
      FAsciiIndent.clear();
      return;
    }
    FAsciiIndent += char(ch.unicode());
  }
  FAsciiIndent.append(16, ' ');
}

void TkvXMLWriter::ResetState() {
  FActive = false;
  FStream = nullptr;
  FNodes.clear();
  FDepth = -1;
  FTagState = 0;
  FBuffer.reset();
  FBufferSize = 0;
  FBufferCount = 0;
  FPendingSurrogate = 0;
}

void TkvXMLWriter::CloseStartTag() {
  if (FTagState == 1) {
    PutAscii(">", 1);
    FTagState = 2;
  }
}

bool TkvXMLWriter::Known(QString* slots, const QString& name, bool (*valid)(QStringView)) {
  // the same few names come over and over, mostly as the same shared texts
  QString& known = slots[(quintptr(name.constData()) >> 4) % KnownNameSlots];
  if (known.constData() == name.constData() && known.size() == name.size()) return true;
  if (!valid(name)) return false;
  known = name;
  return true;
}

TkvXMLWriter::TNode& TkvXMLWriter::BeginElement(const QString& name) {
  CheckActive();
  if (name.isEmpty()) throw Exception(kv_xmlwriter_impl::kNoNodeName);
  // a name the reader would refuse is never written; one this level holds was checked
  bool known = false;
  if (FDepth + 1 < static_cast<int>(FNodes.size())) {
    const QString& last = FNodes[FDepth + 1].Name;
    known = last.size() == name.size() &&
            (last.constData() == name.constData() ||
             std::memcmp(last.constData(), name.constData(), size_t(name.size()) * 2) == 0);
  }
  if (!known && !Known(FKnownElements, name, kv_xmlwriter_impl::IsElementName))
    throw Exception(Format(kv_xmlwriter_impl::kBadNodeName, {name}));
  CloseStartTag();
  if (FSingleTopLevel && FTopLevelClosed) throw Exception(kv_xmlwriter_impl::kSingleTopLevel);
  if (FDepth >= 0 && FNodes[FDepth].HasText) throw Exception(kv_xmlwriter_impl::kHasData);
  FTagState = 1;
  ++FDepth;
  if (FDepth > 0) {
    // a level's indentation is fixed for the document, so it is made once with the node
    if (static_cast<int>(FNodes.size()) <= FDepth) {
      FNodes.emplace_back();
      if (FFormatting) {
        FNodes[FDepth].Indent = FNodes[FDepth - 1].Indent + FIndentUnit;
        if (!FAsciiIndent.empty()) AppendAsciiIndent(FIndentUnit);
      }
    }
    FNodes[FDepth - 1].HasChildren = true;
  } else {
    ++FTopLevelCount;
  }
  TNode& node = FNodes[FDepth];
  if (node.Name.constData() != name.constData() || node.Name.size() != name.size()) node.Name = name;
  node.HasChildren = false;
  node.HasText = false;
  return node;
}

inline char* TkvXMLWriter::LineStart(char* out, const QString& indent) {
  if (FAsciiIndent.size() >= size_t(indent.size()) + 16 && !FPendingSurrogate) {
    // whole blocks: the room and the indentation text have the slack for it
    // held in locals: the stores would make the compiler load both again every round
    const char* const from = FAsciiIndent.data();
    const qsizetype size = indent.size();
    for (qsizetype i = 0; i < size; i += 16) std::memcpy(out + i, from + i, 16);
    return out + size;
  }
  return Units<TEscape::None>(out, indent);
}

void TkvXMLWriter::StartElement(const QString& name) {
  TNode& node = BeginElement(name);
  const QString& prefix = FDepth == 0 ? FDefaultPrefix : FNodes[FDepth - 1].Prefix;
  if (node.Prefix.constData() != prefix.constData() || node.Prefix.size() != prefix.size()) node.Prefix = prefix;
  Commit(StartTag(node, name, 0));
}

char* TkvXMLWriter::StartTag(const TNode& node, const QString& name, qsizetype moreUnits) {
  const bool indent = FFormatting && !node.Indent.isEmpty();
  const bool lineBreak = indent && (FDepth > 0 || FTopLevelCount > 1);
  char* out = Room(Need(3 + (indent ? node.Indent.size() : 0) + node.Prefix.size() + name.size() + moreUnits));
  if (lineBreak) out = Ascii(out, "\r\n", 2);
  if (indent) out = LineStart(out, node.Indent);
  out = Ascii(out, "<", 1);
  out = Units<TEscape::None>(out, node.Prefix);
  return Units<TEscape::None>(out, name);
}

void TkvXMLWriter::StartElementNS(const QString& name, const QString& prefix, const QString& namespaceText) {
  if (!prefix.isEmpty() && !KvIsXMLName(prefix)) throw Exception(Format(kv_xmlwriter_impl::kBadNodeName, {prefix}));
  TNode& node = BeginElement(name);
  if (prefix.isEmpty()) node.Prefix.clear();
  else node.Prefix = prefix + QLatin1Char(':');
  char* out = StartTag(node, name, 9 + prefix.size());
  if (prefix.isEmpty()) {
    Commit(out);
    return;
  }
  out = Ascii(out, " xmlns:", 7);
  out = Units<TEscape::None>(out, prefix);
  Commit(Ascii(out, "=\"", 2));
  PutUnits<TEscape::Attribute>(namespaceText);
  PutAscii("\"", 1);
}

void TkvXMLWriter::BeginAttribute(const QString& name) {
  CheckActive();
  if (name.isEmpty()) throw Exception(kv_xmlwriter_impl::kNoAttrName);
  if (!Known(FKnownNames, name, kv_xmlwriter_impl::IsName))
    throw Exception(Format(kv_xmlwriter_impl::kBadAttrName, {name}));
  if (FDepth < 0 || FTagState != 1) throw Exception(kv_xmlwriter_impl::kCannotAddAttr);
}

inline char* TkvXMLWriter::AttributeStart(char* out, const QString& name) {
  out = Ascii(out, " ", 1);
  out = Units<TEscape::None>(out, name);
  return Ascii(out, "=\"", 2);
}

void TkvXMLWriter::WriteAttribute(const QString& name, const QString& value) {
  BeginAttribute(name);
  const qsizetype need = Need(4 + name.size() + value.size());
  if (need <= BufferBytes / 4) {
    char* out = Units<TEscape::Attribute>(AttributeStart(Room(need), name), value);
    Commit(Ascii(out, "\"", 1));
    return;
  }
  Commit(AttributeStart(Room(Need(3 + name.size())), name));
  PutUnits<TEscape::Attribute>(value);
  PutAscii("\"", 1);
}

void TkvXMLWriter::WriteAttributeUtf8(const QString& name, const char* data, qsizetype size) {
  if (FEncoding != TkvXMLEncoding::UTF8) {
    WriteAttribute(name, KvXMLFromUtf8(data, size));
    return;
  }
  BeginAttribute(name);
  Commit(AttributeStart(Room(Need(3 + name.size())), name));
  PutEscapedUtf8(data, size, TEscape::Attribute);
  PutAscii("\"", 1);
}

void TkvXMLWriter::BeginText() {
  CloseStartTag();
  if (FDepth >= 0 && FNodes[FDepth].HasChildren) throw Exception(kv_xmlwriter_impl::kHasChildren);
  if (FDepth < 0 || (FTagState != 2 && FTagState != 3)) throw Exception(kv_xmlwriter_impl::kCannotAddData);
  FNodes[FDepth].HasText = true;
}

void TkvXMLWriter::WriteText(const QString& text) {
  CheckActive();
  if (text.isEmpty()) return;
  BeginText();
  PutUnits<TEscape::Text>(text);
  FTagState = 3;
}

void TkvXMLWriter::WriteTextUtf8(const char* data, qsizetype size) {
  CheckActive();
  if (size <= 0) return;
  if (FEncoding != TkvXMLEncoding::UTF8) {
    WriteText(KvXMLFromUtf8(data, size));
    return;
  }
  BeginText();
  PutEscapedUtf8(data, size, TEscape::Text);
  FTagState = 3;
}

void TkvXMLWriter::WriteXML(QIODevice* stream) {
  if (!stream) return;
  if (stream->isSequential() ? stream->bytesAvailable() <= 0 : stream->size() - stream->pos() <= 0) return;
  CheckActive();
  CloseStartTag();
  if (FDepth < 0) throw Exception(kv_xmlwriter_impl::kCannotAddXML);
  TNode& node = FNodes[FDepth];
  if (node.HasText) throw Exception(kv_xmlwriter_impl::kHasData);
  node.HasChildren = true;
  if (FFormatting) PutAscii("\r\n", 2);
  Flush();
  std::vector<char> chunk(kv_xmlwriter_impl::kCopyChunk);
  for (;;) {
    const qint64 n = stream->read(chunk.data(), kv_xmlwriter_impl::kCopyChunk);
    if (n <= 0) break;
    WriteBytes(chunk.data(), n);
  }
}

void TkvXMLWriter::EndElement() {
  CheckActive();
  if (FDepth < 0) throw Exception(kv_xmlwriter_impl::kNoOpenNodes);
  const TNode& node = FNodes[FDepth];
  const bool indent = FFormatting && node.HasChildren;
  char* out = Room(Need(6 + (indent ? node.Indent.size() : 0) + node.Prefix.size() + node.Name.size()));
  if (FTagState == 1 && FShortEmptyElements && !node.HasChildren && !node.HasText) {
    out = Ascii(out, "/>", 2);
  } else {
    if (FTagState == 1) out = Ascii(out, ">", 1);
    if (indent) {
      out = Ascii(out, "\r\n", 2);
      out = LineStart(out, node.Indent);
    }
    out = Ascii(out, "</", 2);
    out = Units<TEscape::None>(out, node.Prefix);
    out = Units<TEscape::None>(out, node.Name);
    out = Ascii(out, ">", 1);
  }
  Commit(out);
  if (FDepth == 0) FTopLevelClosed = true;
  --FDepth;
  FTagState = 0;
}

void TkvXMLWriter::EndDocument() {
  CheckActive();
  CloseStartTag();
  while (FDepth >= 0) EndElement();
  Flush();
  ResetState();
}

void TkvXMLWriter::WriteBytes(const char* data, qint64 size) {
  if (size <= 0) return;
  if (FStream->write(data, size) != size) throw Exception(kv_xmlwriter_impl::kWriteError);
}

void TkvXMLWriter::Flush() {
  if (FBufferCount == 0 || !FActive) return;
  const qsizetype size = FBufferCount;
  FBufferCount = 0;
  if (FPreamblePending) {
    FPreamblePending = false;
    if (FWritePreamble) {
      const QByteArray preamble = KvXMLPreamble(FEncoding);
      WriteBytes(preamble.constData(), preamble.size());
    }
  }
  WriteBytes(FBuffer.get(), size);
}

char* TkvXMLWriter::RoomSlow(qsizetype bytes) {
  Flush();
  if (bytes > FBufferSize) {
    // only a name or an indentation longer than the buffer comes here
    FBuffer = std::make_unique_for_overwrite<char[]>(size_t(bytes));
    FBufferSize = bytes;
  }
  return FBuffer.get();
}

inline qsizetype TkvXMLWriter::Need(qsizetype units) const {
  return units * FMaxUnitBytes + kv_xmlwriter_impl::kSlack;
}

inline char* TkvXMLWriter::Ascii(char* out, const char* text, int size) {
  if (FEncoding == TkvXMLEncoding::UTF8 || FEncoding == TkvXMLEncoding::ANSI) {
    if (FPendingSurrogate) {
      // markup after a lone surrogate: the encoder's U+FFFD
      FPendingSurrogate = 0;
      out = kv_xmlwriter_impl::PutReplacement(out);
    }
    std::memcpy(out, text, size_t(size));
    return out + size;
  }
  return kv_xmlwriter_impl::WidenAscii(text, size, FEncoding == TkvXMLEncoding::UTF16BE, out);
}

void TkvXMLWriter::PutAscii(const char* text, int size) {
  Commit(Ascii(Room(Need(size)), text, size));
}

template <TkvXMLWriter::TEscape Escape>
inline char* TkvXMLWriter::Units(char* out, QStringView text) {
  using namespace kv_xmlwriter_impl;
  constexpr quint64 specials = Escape == TEscape::None ? 0 : Escape == TEscape::Text ? kTextSpecials : kAttrSpecials;
  const char16_t* p = text.utf16();
  if constexpr (Escape == TEscape::None) {
    // names are short and mostly ASCII: copied here, the rest goes to the encoder
    if (FEncoding == TkvXMLEncoding::UTF8 && !FPendingSurrogate) {
      const char16_t* const end = p + text.size();
      for (; p < end && *p < 0x80; ++p) *out++ = char(*p);
      return p == end ? out : EncodeUtf8<0>(p, end, out, FPendingSurrogate);
    }
  }
  if (FEncoding == TkvXMLEncoding::UTF8) return EncodeUtf8<specials>(p, p + text.size(), out, FPendingSurrogate);
  return EncodeOther<specials>(FEncoding, p, p + text.size(), out);
}

template <TkvXMLWriter::TEscape Escape>
void TkvXMLWriter::PutUnits(QStringView text) {
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  while (p < end) {
    qsizetype n = end - p;
    if (Need(n) > FBufferSize - FBufferCount) {
      // too long for what is left: the buffer is written first when it holds enough
      if (FBufferCount >= FBufferSize / 2) Flush();
      n = std::min(n, (FBufferSize - FBufferCount - kv_xmlwriter_impl::kSlack) / FMaxUnitBytes);
    }
    Commit(Units<Escape>(FBuffer.get() + FBufferCount, QStringView(p, n)));
    p += n;
  }
}

void TkvXMLWriter::PutEscapedUtf8(const char* data, qsizetype size, TEscape escape) {
  using namespace kv_xmlwriter_impl;
  // valid UTF-8 holds no low surrogate for a pending one to pair with
  if (FPendingSurrogate) PutAscii("", 0);
  const char* p = data;
  const char* const end = data + size;
  while (p < end) {
    qsizetype n = end - p;
    if (6 * n + kSlack > FBufferSize - FBufferCount) {
      if (FBufferCount >= FBufferSize / 2) Flush();
      n = std::min(n, (FBufferSize - FBufferCount - kSlack) / 6);
    }
    char* out = FBuffer.get() + FBufferCount;
    if (escape == TEscape::Text) out = EscapeUtf8<kTextSpecials>(p, p + n, out);
    else out = EscapeUtf8<kAttrSpecials>(p, p + n, out);
    Commit(out);
    p += n;
  }
}

void TkvXMLWriter::InheritFrom(const TkvXMLWriter* other) {
  if (!other || other == this) return;
  CheckIdle();
  FSingleTopLevel = false;
  FWritePreamble = false;
  FShortEmptyElements = other->FShortEmptyElements;
  FEncoding = other->FEncoding;
  FFormatting = other->FFormatting;
  if (FFormatting) FIndentUnit = other->FIndentUnit;
  if (other->FActive && other->FDepth >= 0) {
    const TNode& node = other->FNodes[other->FDepth];
    if (FFormatting) FInitialIndent = node.Indent + FIndentUnit;
    FDefaultPrefix = node.Prefix;
  } else {
    if (FFormatting) FInitialIndent = other->FInitialIndent + FIndentUnit;
    FDefaultPrefix = other->FDefaultPrefix;
  }
}
