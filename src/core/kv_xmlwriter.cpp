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
const QString kBadTextChar = QStringLiteral("Недопустимый в XML символ %s в тексте элемента \"%s\"");
const QString kBadValueChar = QStringLiteral("Недопустимый в XML символ %s в значении атрибута \"%s\" элемента \"%s\"");

constexpr qint64 kCopyChunk = 64 * 1024;
// Room past what a piece may make: a surrogate left over from the previous piece, an entity
// copied whole, and the whole blocks of 16 bytes the kernels and the markup copies store.
constexpr qsizetype kSlack = 32;

// "&", "<", ">" and, in attribute values, '"' as bits of one word: all are below 64.
constexpr quint64 kTextSpecials = (1ull << '&') | (1ull << '<') | (1ull << '>');
constexpr quint64 kAttrSpecials = kTextSpecials | (1ull << '"');

template <quint64 Specials>
inline bool IsSpecial(unsigned c) {
  return c < 64 && ((Specials >> c) & 1) != 0;
}

// The reader refuses NUL wherever it meets it, so a file holding one could not be opened
// again; every other character reads back as written (the other C0 controls, U+FFFE and
// U+FFFF too, which files already saved may hold), so they stay writable.
inline bool IsWritable(unsigned c) { return c != 0; }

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

// Copies `size` bytes in whole blocks of 16: the source and the room have the slack for it.
inline char* PutBlocks(char* out, const char* from, qsizetype size) {
  for (qsizetype i = 0; i < size; i += 16) std::memcpy(out + i, from + i, 16);
  return out + size;
}

#if defined(__SSE2__)
// The specials among bytes, or among units known to be below U+0100 (the "16" variant):
// "<" and ">" differ in one bit, and so do '"' and "&".
template <quint64 Specials>
inline __m128i SpecialBytes(__m128i v) {
  const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
  if constexpr ((Specials >> '"') & 1)
    return _mm_or_si128(angle, _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(4)), _mm_set1_epi8('&')));
  return _mm_or_si128(angle, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
}
template <quint64 Specials>
inline __m128i SpecialUnits(__m128i v) {
  const __m128i angle = _mm_cmpeq_epi16(_mm_or_si128(v, _mm_set1_epi16(2)), _mm_set1_epi16('>'));
  if constexpr ((Specials >> '"') & 1)
    return _mm_or_si128(angle, _mm_cmpeq_epi16(_mm_or_si128(v, _mm_set1_epi16(4)), _mm_set1_epi16('&')));
  return _mm_or_si128(angle, _mm_cmpeq_epi16(v, _mm_set1_epi16('&')));
}

// 16 bytes from p of which only the first `count` (fewer) belong to the text: read past them
// when that stays within the page, which cannot fault (the bytes past are never used), else
// copied. Short texts, most of them, so go through the vector code whole.
__attribute__((no_sanitize("address", "thread"))) inline __m128i LoadShort(const void* p, qsizetype count) {
  if ((quintptr(p) & 4095) <= 4096 - 16) return _mm_loadu_si128(static_cast<const __m128i*>(p));
  alignas(16) char copy[16] = {};
  std::memcpy(copy, p, size_t(count));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(copy));
}

// Of 16 bytes of UTF-8, those that end a plain run: the specials and the C0 controls (NUL
// among them, told apart one at a time as they are rare).
template <quint64 Specials>
inline unsigned StopBytes(__m128i v) {
  __m128i stop = SpecialBytes<Specials>(v);
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
  return unsigned(_mm_movemask_epi8(stop));
}

// Of the next 16 units (all there), how many lead that are ASCII and need no escaping;
// they are stored as bytes at `out` (16 bytes are always stored).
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
  // units above 0xFF saturate to 0 or 0xFF: they stop the run anyway
  const __m128i bytes = _mm_packus_epi16(a, b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  if constexpr (Specials != 0) {
    __m128i special = SpecialBytes<Specials>(bytes);
    special = _mm_or_si128(special, _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes));
    stop |= unsigned(_mm_movemask_epi8(special));
  }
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

const bool kHasSsse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();

// 8 units as UTF-8 at `out` (16 bytes always stored), right for those below U+0800 (ASCII
// and two-byte mixed, as in Cyrillic text with blanks and digits); returns the units that
// are not such or are specials or C0 controls, as bits, and the two-byte ones in `two`.
template <quint64 Specials>
__attribute__((target("ssse3"))) inline unsigned MixedUnits(__m128i v, char* out, unsigned& two) {
  const __m128i zero = _mm_setzero_si128();
  __m128i stop;
  if constexpr (Specials != 0) {
    // below U+0020 or from U+0800 on: less 0x20, they wrap or stay at 0x7E0 and above
    const __m128i beyond = _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(0x20)), _mm_set1_epi16(0x7DF));
    stop = _mm_andnot_si128(SpecialUnits<Specials>(v), _mm_cmpeq_epi16(beyond, zero));  // the units that go on
    stop = _mm_xor_si128(stop, _mm_set1_epi16(-1));
  } else {
    stop = _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xF800))), zero), _mm_set1_epi16(-1));
  }
  const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))), zero);
  const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
  const __m128i trail = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
  const __m128i forms = _mm_or_si128(_mm_and_si128(ascii, v), _mm_andnot_si128(ascii, _mm_or_si128(lead, _mm_slli_epi16(trail, 8))));
  // one byte a unit: the stops in the low half, the two-byte units in the high one
  const unsigned bits = unsigned(_mm_movemask_epi8(_mm_packs_epi16(stop, _mm_andnot_si128(ascii, _mm_set1_epi16(-1)))));
  two = bits >> 8;
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kMixedShuffles.Byte[two]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(forms, shuffle));
  return bits & 0xFF;
}
#endif

// One character of UTF-16 as UTF-8, past the blocks the vector code takes: see EncodeUtf8.
template <quint64 Specials>
inline char* EncodeOne(const char16_t*& p, const char16_t* const end, char* out, char16_t& pending, char32_t& bad) {
  constexpr bool kChecked = Specials != 0;
  const unsigned u = *p++;
  if (u < 0x80) {
    if (IsSpecial<Specials>(u)) {
      int size;
      std::memcpy(out, EntityOf(u, size), 8);
      return out + size;
    }
    if (kChecked && u < 0x20 && !IsWritable(u)) {
      bad = u;
      return nullptr;
    }
    *out = char(u);
    return out + 1;
  }
  if (u < 0x800) {
    const quint16 pair = quint16((0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8));
    qToLittleEndian(pair, out);
    return out + 2;
  }
  if (!QChar::isSurrogate(u)) {
    out[0] = char(0xE0 | (u >> 12));
    out[1] = char(0x80 | ((u >> 6) & 0x3F));
    out[2] = char(0x80 | (u & 0x3F));
    return out + 3;
  }
  if (p == end) {
    pending = char16_t(u);
    return out;
  }
  if (QChar::isHighSurrogate(u) && QChar::isLowSurrogate(*p)) return PutPair(out, char16_t(u), *p++);
  return PutReplacement(out);
}

#if defined(KV_XML_SSSE3)
// EncodeUtf8 on a processor with SSSE3: blocks of 8 units below U+0800.
template <quint64 Specials>
__attribute__((target("ssse3"))) char* EncodeUtf8Mixed(const char16_t* p, const char16_t* const end, char* out,
                                                       char16_t& pending, char32_t& bad) {
  while (p < end) {
    const qsizetype left = end - p;
    const __m128i v = left >= 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : LoadShort(p, left * 2);
    unsigned two;
    unsigned stops = MixedUnits<Specials>(v, out, two);
    if (left < 8) stops |= 0xFFu << left;
    if (stops == 0) {
      out += 8 + kBitCounts.Of[two];
      p += 8;
      continue;
    }
    const int n = __builtin_ctz(stops);
    out += n + kBitCounts.Of[two & ((1u << n) - 1)];
    p += n;
    if (p == end) break;
    out = EncodeOne<Specials>(p, end, out, pending, bad);
    if (!out) return nullptr;
  }
  return out;
}
#endif

// UTF-16 to UTF-8 the way QStringEncoder does it, escaping the specials on the way: a lone
// surrogate becomes U+FFFD, and a surrogate that ends the piece is kept in `pending` until
// the next piece shows whether its pair follows. With specials (a text or a value) a
// character XML does not allow gives nullptr, the character in `bad`. `out` must have room
// for 6 bytes a unit and kSlack more.
template <quint64 Specials>
char* EncodeUtf8(const char16_t* p, const char16_t* const end, char* out, char16_t& pending, char32_t& bad) {
  if (pending && p < end) {
    if (QChar::isHighSurrogate(pending) && QChar::isLowSurrogate(*p)) out = PutPair(out, pending, *p++);
    else out = PutReplacement(out);
    pending = 0;
  }
#if defined(KV_XML_SSSE3)
  if (kHasSsse3) return EncodeUtf8Mixed<Specials>(p, end, out, pending, bad);
#endif
  while (p < end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
      const int n = PlainAsciiUnits<Specials>(p, out);
      p += n;
      out += n;
      if (n == 16) continue;
    }
#endif
    out = EncodeOne<Specials>(p, end, out, pending, bad);
    if (!out) return nullptr;
  }
  return out;
}

// Valid UTF-8 copied with the specials escaped; a character XML does not allow gives nullptr,
// the character in `bad`. `out` must have room for 6 bytes a byte and kSlack more.
template <quint64 Specials>
[[gnu::always_inline]] inline char* EscapeUtf8(const char* p, const char* const end, char* out, char32_t& bad) {
  while (p < end) {
#if defined(__SSE2__)
    const qsizetype left = end - p;
    const __m128i v = left >= 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : LoadShort(p, left);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    unsigned stop = StopBytes<Specials>(v);
    if (left < 16) stop |= 0xFFFFu << left;
    if (stop == 0) {
      p += 16;
      out += 16;
      continue;
    }
    const int n = __builtin_ctz(stop);
    p += n;
    out += n;
    if (p == end) break;
#endif
    const unsigned c = static_cast<unsigned char>(*p++);
    if (IsSpecial<Specials>(c)) {
      int size;
      std::memcpy(out, EntityOf(c, size), 8);
      out += size;
    } else if (c < 0x20 && !IsWritable(c)) {
      bad = c;
      return nullptr;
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
char* EncodeOther(TkvXMLEncoding encoding, const char16_t* p, const char16_t* const end, char* out, char32_t& bad) {
  if constexpr (Specials == 0) {
    return EncodeUnits(encoding, p, end - p, out);
  } else {
    const bool bigEndian = encoding == TkvXMLEncoding::UTF16BE;
    for (;;) {
      const char16_t* run = p;
      while (p < end && !IsSpecial<Specials>(*p) && *p >= 0x20 && *p < 0xFFFE) ++p;
      out = EncodeUnits(encoding, run, p - run, out);
      if (p == end) return out;
      const unsigned u = *p;
      if (!IsSpecial<Specials>(u)) {
        if (!IsWritable(u)) {
          bad = u;
          return nullptr;
        }
        out = EncodeUnits(encoding, p++, 1, out);
        continue;
      }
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

TkvXMLWriter::TkvXMLWriter(QObject* owner)
    : QObject(owner),
      FKnownElements(std::make_unique<TName[]>(size_t(1) << KnownNameBits)),
      FKnownNames(std::make_unique<TName[]>(size_t(1) << KnownNameBits)) {}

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
  const bool asciiUnit = std::all_of(FIndentUnit.cbegin(), FIndentUnit.cend(), [](QChar c) { return c.unicode() < 0x80; });
  FFastUtf8 = FEncoding == TkvXMLEncoding::UTF8 && (!FFormatting || (!FAsciiIndent.empty() && asciiUnit));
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
  for (int i = 0; i < (1 << KnownNameBits); ++i) FKnownElements[i].Users = 0;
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

void TkvXMLWriter::KeepUtf8(TName& slot, const char* lead, int leadSize, const char* tail, int tailSize) {
  const QByteArray name = slot.Text.toUtf8();  // a valid name: no lone surrogate
  const qsizetype size = leadSize + name.size() + tailSize;
  if (size > TName::Room - 16) {
    slot.Size = -1;
    return;
  }
  std::memcpy(slot.Utf8, lead, size_t(leadSize));
  std::memcpy(slot.Utf8 + leadSize, name.constData(), size_t(name.size()));
  std::memcpy(slot.Utf8 + leadSize + name.size(), tail, size_t(tailSize));
  slot.Size = int(size);
}

TkvXMLWriter::TName& TkvXMLWriter::LearnElement(TName& slot, const QString& name) {
  // a name the reader would refuse is never written
  if (!kv_xmlwriter_impl::IsElementName(name)) throw Exception(Format(kv_xmlwriter_impl::kBadNodeName, {name}));
  slot.Text = name;
  KeepUtf8(slot, "", 0, "", 0);
  return slot;
}

const TkvXMLWriter::TName& TkvXMLWriter::LearnAttribute(TName& slot, const QString& name) {
  if (!kv_xmlwriter_impl::IsName(name)) throw Exception(Format(kv_xmlwriter_impl::kBadAttrName, {name}));
  slot.Text = name;
  KeepUtf8(slot, " ", 1, "=\"", 2);
  return slot;
}

[[gnu::always_inline]] inline TkvXMLWriter::TNode& TkvXMLWriter::BeginElement(const QString& name, TName*& tag,
                                                                          bool& close) {
  CheckActive();
  if (name.isEmpty()) throw Exception(kv_xmlwriter_impl::kNoNodeName);
  TName& slot = Slot(FKnownElements.get(), name);
  if (Holds(slot, name)) {
    tag = &slot;
  } else if (slot.Users == 0) {
    tag = &LearnElement(slot, name);
  } else {
    // the slot holds the name of an open element, which its end tag takes from there
    if (!kv_xmlwriter_impl::IsElementName(name)) throw Exception(Format(kv_xmlwriter_impl::kBadNodeName, {name}));
    tag = nullptr;
  }
  // no element can be open after the only top-level one, nor start its tag in a text
  close = FTagState == 1;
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
  node.HasChildren = false;
  node.HasText = false;
  return node;
}

inline char* TkvXMLWriter::LineStart(char* out, const QString& indent) {
  if (FAsciiIndent.size() >= size_t(indent.size()) + 16 && !FPendingSurrogate)
    return kv_xmlwriter_impl::PutBlocks(out, FAsciiIndent.data(), indent.size());
  return Units<TEscape::None>(out, indent, FBad);
}

void TkvXMLWriter::StartElement(const QString& name) {
  TName* tag;
  bool close;
  TNode& node = BeginElement(name, tag, close);
  const QString& prefix = FDepth == 0 ? FDefaultPrefix : FNodes[FDepth - 1].Prefix;
  if (!SameText(node.Prefix, prefix)) node.Prefix = prefix;
  if (FFastUtf8 && tag && tag->Size >= 0 && prefix.isEmpty()) {
    node.Tag = tag;
    ++tag->Users;
    Commit(StartTagUtf8(node, *tag, close));
    return;
  }
  node.Tag = nullptr;
  if (!SameText(node.Name, name)) node.Name = name;
  Commit(StartTag(node, name, 0, close));
}

inline char* TkvXMLWriter::EndPending(char* out) {
  FPendingSurrogate = 0;
  return kv_xmlwriter_impl::PutReplacement(out);
}

inline char* TkvXMLWriter::StartTagUtf8(const TNode& node, const TName& tag, bool close) {
  const qsizetype indent = FFormatting ? node.Indent.size() : 0;
  char* out = Room(indent + tag.Size + 64);
  if (FPendingSurrogate) [[unlikely]]
    out = EndPending(out);
  *out = '>';
  out += close;
  if (indent) {
    if (FDepth > 0 || FTopLevelCount > 1) {
      std::memcpy(out, "\r\n", 2);
      out += 2;
    }
    out = kv_xmlwriter_impl::PutBlocks(out, FAsciiIndent.data(), indent);
  }
  *out++ = '<';
  return kv_xmlwriter_impl::PutBlocks(out, tag.Utf8, tag.Size);
}

char* TkvXMLWriter::StartTag(const TNode& node, const QString& name, qsizetype moreUnits, bool close) {
  const bool indent = FFormatting && !node.Indent.isEmpty();
  const bool lineBreak = indent && (FDepth > 0 || FTopLevelCount > 1);
  char* out = Room(Need(4 + (indent ? node.Indent.size() : 0) + node.Prefix.size() + name.size() + moreUnits));
  if (close) out = Ascii(out, ">", 1);
  if (lineBreak) out = Ascii(out, "\r\n", 2);
  if (indent) out = LineStart(out, node.Indent);
  out = Ascii(out, "<", 1);
  out = Units<TEscape::None>(out, node.Prefix, FBad);
  return Units<TEscape::None>(out, name, FBad);
}

void TkvXMLWriter::StartElementNS(const QString& name, const QString& prefix, const QString& namespaceText) {
  if (!prefix.isEmpty() && !KvIsXMLName(prefix)) throw Exception(Format(kv_xmlwriter_impl::kBadNodeName, {prefix}));
  TName* tag;
  bool close;
  TNode& node = BeginElement(name, tag, close);
  node.Tag = nullptr;
  node.Name = name;
  if (prefix.isEmpty()) node.Prefix.clear();
  else node.Prefix = prefix + QLatin1Char(':');
  char* out = StartTag(node, name, 9 + prefix.size(), close);
  if (prefix.isEmpty()) {
    Commit(out);
    return;
  }
  const TMark mark = Mark(out);
  out = Ascii(out, " xmlns:", 7);
  out = Units<TEscape::None>(out, prefix, FBad);
  Commit(Ascii(out, "=\"", 2));
  const QString attribute = QStringLiteral("xmlns:") + prefix;
  PutUnits<TEscape::Attribute>(namespaceText, &attribute, mark);
  PutAscii("\"", 1);
}

[[gnu::always_inline]] inline const TkvXMLWriter::TName& TkvXMLWriter::BeginAttribute(const QString& name) {
  CheckActive();
  if (name.isEmpty()) throw Exception(kv_xmlwriter_impl::kNoAttrName);
  TName& slot = Slot(FKnownNames.get(), name);
  const TName& known = Holds(slot, name) ? slot : LearnAttribute(slot, name);
  if (FDepth < 0 || FTagState != 1) throw Exception(kv_xmlwriter_impl::kCannotAddAttr);
  return known;
}

inline char* TkvXMLWriter::AttributeStart(char* out, const QString& name, const TName& known) {
  if (FFastUtf8 && known.Size >= 0) {
    if (FPendingSurrogate) [[unlikely]]
      out = EndPending(out);
    return kv_xmlwriter_impl::PutBlocks(out, known.Utf8, known.Size);
  }
  out = Ascii(out, " ", 1);
  out = Units<TEscape::None>(out, name, FBad);
  return Ascii(out, "=\"", 2);
}

void TkvXMLWriter::WriteAttribute(const QString& name, const QString& value) {
  const TName& known = BeginAttribute(name);
  const qsizetype need = Need(4 + name.size() + value.size());
  if (FFastUtf8 && known.Size >= 0 && need <= BufferBytes / 4) {
    char* out = Room(need);
    const TMark mark = Mark(out);
    if (FPendingSurrogate) [[unlikely]]
      out = EndPending(out);
    out = kv_xmlwriter_impl::PutBlocks(out, known.Utf8, known.Size);
    const char16_t* p = QStringView(value).utf16();
    out = kv_xmlwriter_impl::EncodeUtf8<kv_xmlwriter_impl::kAttrSpecials>(p, p + value.size(), out, FPendingSurrogate, FBad);
    if (!out) Refuse(&name, mark);
    if (FPendingSurrogate) [[unlikely]]
      out = EndPending(out);
    *out = '"';
    Commit(out + 1);
    return;
  }
  if (need <= BufferBytes / 4) {
    char* out = Room(need);
    const TMark mark = Mark(out);
    out = Units<TEscape::Attribute>(AttributeStart(out, name, known), value, FBad);
    if (!out) Refuse(&name, mark);
    Commit(Ascii(out, "\"", 1));
    return;
  }
  char* out = Room(Need(3 + name.size()));
  const TMark mark = Mark(out);
  Commit(AttributeStart(out, name, known));
  PutUnits<TEscape::Attribute>(value, &name, mark);
  PutAscii("\"", 1);
}

void TkvXMLWriter::WriteAttributeUtf8(const QString& name, const char* data, qsizetype size) {
  if (FEncoding != TkvXMLEncoding::UTF8) {
    WriteAttribute(name, KvXMLFromUtf8(data, size));
    return;
  }
  const TName& known = BeginAttribute(name);
  if (size <= BufferBytes / 8) {
    char* out = Room(Need(4 + name.size()) + 6 * size);
    const TMark mark = Mark(out);
    out = kv_xmlwriter_impl::EscapeUtf8<kv_xmlwriter_impl::kAttrSpecials>(data, data + size, AttributeStart(out, name, known), FBad);
    if (!out) Refuse(&name, mark);
    *out = '"';
    Commit(out + 1);
    return;
  }
  char* out = Room(Need(3 + name.size()));
  const TMark mark = Mark(out);
  Commit(AttributeStart(out, name, known));
  PutEscapedUtf8(data, size, &name, mark);
  PutAscii("\"", 1);
}

[[gnu::always_inline]] inline bool TkvXMLWriter::BeginText() {
  // the start tag's ">" comes with the text
  const bool close = FTagState == 1;
  if (FDepth >= 0 && FNodes[FDepth].HasChildren) throw Exception(kv_xmlwriter_impl::kHasChildren);
  if (FDepth < 0 || (FTagState != 2 && FTagState != 3 && !close)) throw Exception(kv_xmlwriter_impl::kCannotAddData);
  FNodes[FDepth].HasText = true;
  return close;
}

void TkvXMLWriter::WriteText(const QString& text) {
  CheckActive();
  if (text.isEmpty()) return;
  const bool close = BeginText();
  if (FFastUtf8 && text.size() <= BufferBytes / 32) {
    char* out = Room(Need(text.size() + 1));
    if (close) {
      if (FPendingSurrogate) [[unlikely]]
        out = EndPending(out);
      *out++ = '>';
      FTagState = 2;
    }
    const TMark mark = Mark(out);
    out = Units<TEscape::Text>(out, text, FBad);
    if (!out) Refuse(nullptr, mark);
    Commit(out);
  } else {
    if (close) {
      PutAscii(">", 1);
      FTagState = 2;
    }
    PutUnits<TEscape::Text>(text, nullptr, Mark(FBuffer.get() + FBufferCount));
  }
  FTagState = 3;
}

void TkvXMLWriter::WriteTextUtf8(const char* data, qsizetype size) {
  CheckActive();
  if (size <= 0) return;
  if (FEncoding != TkvXMLEncoding::UTF8) {
    WriteText(KvXMLFromUtf8(data, size));
    return;
  }
  const bool close = BeginText();
  if (size <= BufferBytes / 8) {
    char* out = Room(6 * size + kv_xmlwriter_impl::kSlack + 4);
    // valid UTF-8 holds no low surrogate for a pending one to pair with
    if (FPendingSurrogate) [[unlikely]]
      out = EndPending(out);
    if (close) {
      *out++ = '>';
      FTagState = 2;
    }
    const TMark mark = Mark(out);
    out = kv_xmlwriter_impl::EscapeUtf8<kv_xmlwriter_impl::kTextSpecials>(data, data + size, out, FBad);
    if (!out) Refuse(nullptr, mark);
    Commit(out);
  } else {
    if (close) {
      PutAscii(">", 1);
      FTagState = 2;
    }
    if (FPendingSurrogate) PutAscii("", 0);
    PutEscapedUtf8(data, size, nullptr, Mark(FBuffer.get() + FBufferCount));
  }
  FTagState = 3;
}

void TkvXMLWriter::Refuse(const QString* attribute, const TMark& mark) {
  // taken back while the buffer holds the whole call's output, as a refused name writes nothing
  if (FFlushes == mark.Flushes) {
    FBufferCount = mark.Count;
    FPendingSurrogate = mark.Pending;
    if (!attribute && FTagState != 3) FNodes[FDepth].HasText = false;
  }
  const QString code = QStringLiteral("U+%1").arg(uint(FBad), 4, 16, QLatin1Char('0')).toUpper();
  const QString& element = NameOf(FNodes[FDepth]);
  if (attribute) throw Exception(Format(kv_xmlwriter_impl::kBadValueChar, {code, *attribute, element}));
  throw Exception(Format(kv_xmlwriter_impl::kBadTextChar, {code, element}));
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
  TName* const tag = node.Tag;
  char* out;
  if (FTagState == 1 && FShortEmptyElements && !node.HasChildren && !node.HasText) {
    out = Ascii(Room(Need(2)), "/>", 2);
  } else if (tag) {
    out = Room(node.Indent.size() + tag->Size + 64);
    if (FPendingSurrogate) [[unlikely]]
      out = EndPending(out);
    *out = '>';
    out += FTagState == 1;
    if (indent) {
      std::memcpy(out, "\r\n", 2);
      out = kv_xmlwriter_impl::PutBlocks(out + 2, FAsciiIndent.data(), node.Indent.size());
    }
    std::memcpy(out, "</", 2);
    out = kv_xmlwriter_impl::PutBlocks(out + 2, tag->Utf8, tag->Size);
    *out++ = '>';
  } else {
    out = Room(Need(6 + (indent ? node.Indent.size() : 0) + node.Prefix.size() + node.Name.size()));
    if (FTagState == 1) out = Ascii(out, ">", 1);
    if (indent) {
      out = Ascii(out, "\r\n", 2);
      out = LineStart(out, node.Indent);
    }
    out = Ascii(out, "</", 2);
    out = Units<TEscape::None>(out, node.Prefix, FBad);
    out = Units<TEscape::None>(out, node.Name, FBad);
    out = Ascii(out, ">", 1);
  }
  Commit(out);
  if (tag) --tag->Users;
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
  ++FFlushes;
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
    // markup after a lone surrogate: the encoder's U+FFFD
    if (FPendingSurrogate) out = EndPending(out);
    std::memcpy(out, text, size_t(size));
    return out + size;
  }
  return kv_xmlwriter_impl::WidenAscii(text, size, FEncoding == TkvXMLEncoding::UTF16BE, out);
}

void TkvXMLWriter::PutAscii(const char* text, int size) {
  Commit(Ascii(Room(Need(size)), text, size));
}

template <TkvXMLWriter::TEscape Escape>
inline char* TkvXMLWriter::Units(char* out, QStringView text, char32_t& bad) {
  using namespace kv_xmlwriter_impl;
  constexpr quint64 specials = Escape == TEscape::None ? 0 : Escape == TEscape::Text ? kTextSpecials : kAttrSpecials;
  const char16_t* p = text.utf16();
  if constexpr (Escape == TEscape::None) {
    // names are short and mostly ASCII: copied here, the rest goes to the encoder
    if (FEncoding == TkvXMLEncoding::UTF8 && !FPendingSurrogate) {
      const char16_t* const end = p + text.size();
      for (; p < end && *p < 0x80; ++p) *out++ = char(*p);
      return p == end ? out : EncodeUtf8<0>(p, end, out, FPendingSurrogate, bad);
    }
  }
  if (FEncoding == TkvXMLEncoding::UTF8) return EncodeUtf8<specials>(p, p + text.size(), out, FPendingSurrogate, bad);
  return EncodeOther<specials>(FEncoding, p, p + text.size(), out, bad);
}

template <TkvXMLWriter::TEscape Escape>
void TkvXMLWriter::PutUnits(QStringView text, const QString* attribute, const TMark& mark) {
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  while (p < end) {
    qsizetype n = end - p;
    if (Need(n) > FBufferSize - FBufferCount) {
      // too long for what is left: the buffer is written first when it holds enough
      if (FBufferCount >= FBufferSize / 2) Flush();
      n = std::min(n, (FBufferSize - FBufferCount - kv_xmlwriter_impl::kSlack) / FMaxUnitBytes);
    }
    char* out = Units<Escape>(FBuffer.get() + FBufferCount, QStringView(p, n), FBad);
    if (!out) Refuse(attribute, mark);
    Commit(out);
    p += n;
  }
}

void TkvXMLWriter::PutEscapedUtf8(const char* data, qsizetype size, const QString* attribute, const TMark& mark) {
  using namespace kv_xmlwriter_impl;
  const char* p = data;
  const char* const end = data + size;
  while (p < end) {
    qsizetype n = end - p;
    if (6 * n + kSlack > FBufferSize - FBufferCount) {
      if (FBufferCount >= FBufferSize / 2) Flush();
      n = std::min(n, (FBufferSize - FBufferCount - kSlack) / 6);
      // whole characters in a piece
      while (n > 1 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) --n;
    }
    char* out = FBuffer.get() + FBufferCount;
    if (attribute) out = EscapeUtf8<kAttrSpecials>(p, p + n, out, FBad);
    else out = EscapeUtf8<kTextSpecials>(p, p + n, out, FBad);
    if (!out) Refuse(attribute, mark);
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
