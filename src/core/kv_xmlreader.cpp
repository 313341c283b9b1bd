#include "core/kv_xmlreader.h"

#include <QStringView>
#include <QVariant>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "core/kv_xmldatabuf.h"
#include "core/kv_xmlname.h"
#include "core/kv_xmlpool.h"
#include "core/kv_xmlsourcestring.h"
#include "core/kv_xmlstream.h"
#include "platform/sysutils.h"

namespace kv_xmlreader_impl {
const QString kActive = QStringLiteral("Документ активен");
const QString kNoSource = QStringLiteral("Не указан источник XML");
const QString kParseError = QStringLiteral("Ошибка разбора XML");
const QString kParseErrorAt = QStringLiteral(" Строка: ");
const QString kTooDeep = QStringLiteral("Ошибка разбора XML: вложенность элементов больше %d");
const QString kBadName = QStringLiteral(": недопустимое имя \"%s\"");
const QString kBadEntity = QStringLiteral("Ошибочный закодированный символ ");
const QString kLongName = QStringLiteral(": имя длиннее %d байт");
const QString kLongToken = QStringLiteral(": фрагмент длиннее %d байт");
const QString kNulChar = QStringLiteral(": недопустимый символ с кодом 0");
// what a message box shows of the text at the error: a damaged file may hold anything there
constexpr qsizetype kErrorPieceLength = 60;
// enough UTF-8 for kErrorPieceLength UTF-16 units, however they are encoded
constexpr qsizetype kErrorPieceBytes = 4 * kErrorPieceLength;
constexpr qsizetype kErrorNameLength = 30;
constexpr qsizetype kErrorNameBytes = 4 * kErrorNameLength;
constexpr int kMaxEntityLength = 10;  // with "&" and ";"

// At most `length` units of the text as a message can show it: blanks become spaces, and
// what is no printable character (a control or format code, a byte that was no UTF-8, a
// lone surrogate) becomes "?".
QString Printable(const QString& text, qsizetype length) {
  QString out;
  out.reserve(std::min(text.size(), length));
  for (qsizetype i = 0; i < text.size() && out.size() < length; ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
      if (out.size() + 2 > length) break;
      if (QChar::isPrint(code)) {
        out += c;
        out += text[i + 1];
      } else {
        out += u'?';
      }
      ++i;
    } else if (c == u'\t' || c == u'\r' || c == u'\n') {
      out += u' ';
    } else {
      out += c.isPrint() && c != QChar::ReplacementCharacter ? c : QChar(u'?');
    }
  }
  return out;
}
constexpr size_t kMaxBlankRuns = 1 << 16;

// Classes of bytes, one table lookup each instead of a chain of comparisons.
enum : unsigned char { kBlank = 1, kNameEnd = 2, kAttrNameEnd = 4, kDeclEnd = 8, kNameByte = 16 };
struct CharClasses {
  unsigned char Of[256] = {};
  constexpr CharClasses() {
    for (unsigned char c : {' ', '\t', '\n', '\r'}) Of[c] = kBlank | kNameEnd | kAttrNameEnd;
    for (unsigned char c : {'/', '>'}) Of[c] = kNameEnd | kAttrNameEnd;
    Of[static_cast<unsigned char>('=')] = kAttrNameEnd;
    Of[static_cast<unsigned char>('?')] = kDeclEnd;
    // what a name may hold; beyond ASCII the name rule decides once the name is whole
    for (int c = 'a'; c <= 'z'; ++c) Of[c] = kNameByte;
    for (int c = 'A'; c <= 'Z'; ++c) Of[c] = kNameByte;
    for (int c = '0'; c <= '9'; ++c) Of[c] = kNameByte;
    for (unsigned char c : {'_', ':', '-', '.'}) Of[c] = kNameByte;
    for (int c = 0x80; c < 0x100; ++c) Of[c] = kNameByte;
  }
};
constexpr CharClasses kClasses;
inline bool Is(char c, unsigned char mask) { return kClasses.Of[static_cast<unsigned char>(c)] & mask; }
inline bool IsBlank(char c) { return Is(c, kBlank); }
// end of an element name
inline bool IsNameEnd(char c) { return Is(c, kNameEnd); }
// end of an attribute name; in the declaration "?" ends it too
inline bool IsAttrNameEnd(char c, bool declaration) { return Is(c, declaration ? kAttrNameEnd | kDeclEnd : kAttrNameEnd); }
inline bool IsValueEnd(char c, bool declaration) { return Is(c, declaration ? kNameEnd | kDeclEnd : kNameEnd); }

// The end of the run of bytes equal to *p, eight at a time.
const char* RunEnd(const char* p, const char* end) {
  const char c = *p;
  const uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(c);
  for (++p; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word != pattern) break;
  }
  while (p < end && *p == c) ++p;
  return p;
}

bool AllBlank(const char* p, const char* end) {
  // a line break and an indentation, mostly
  if (end - p <= 64) {
    for (; p < end; ++p)
      if (!IsBlank(*p)) return false;
    return true;
  }
  // long blank runs are mostly one character repeated
  while (p < end) {
    if (!IsBlank(*p)) return false;
    p = RunEnd(p, end);
  }
  return true;
}

inline const char* Find(const char* p, const char* end, char c) {
  // most runs are short names, values and texts, where a loop beats the call
  if (end - p > 256) return static_cast<const char*>(std::memchr(p, c, size_t(end - p)));
#ifdef __SSE2__
  const __m128i wanted = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted));
    if (mask) return p + __builtin_ctz(unsigned(mask));
  }
#endif
  for (; p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

// The first `c` or NUL: XML allows no NUL anywhere, and a damaged file's run of zeroes must
// be refused as it is met, not held up to the token cap. `amp` is set when an "&" comes
// before, which spares another pass for entities.
inline const char* FindOrNul(const char* p, const char* end, char c, bool& amp) {
#ifdef __SSE2__
  const __m128i wanted = _mm_set1_epi8(c), zero = _mm_setzero_si128(), ampersand = _mm_set1_epi8('&');
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned stop = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, wanted), _mm_cmpeq_epi8(v, zero))));
    const unsigned amps = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ampersand)));
    if (stop) {
      const unsigned at = unsigned(__builtin_ctz(stop));
      if (amps & ((1u << at) - 1)) amp = true;
      return p + at;
    }
    if (amps) amp = true;
  }
#endif
  for (; p < end; ++p) {
    if (*p == c || *p == 0) return p;
    if (*p == '&') amp = true;
  }
  return nullptr;
}

// The five predefined entities of attribute values; any other "&" stays as it stands.
void DecodeAttribute(const char* first, const char* last, std::string& out) {
  struct Entity {
    const char* Name;
    size_t Length;
    char Char;
  };
  static const Entity kEntities[] = {{"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"quot;", 5, '"'}, {"apos;", 5, '\''}};
  out.clear();
  const char* p = first;
  while (const char* at = Find(p, last, '&')) {
    out.append(p, at);
    p = at + 1;
    char c = '&';
    for (const Entity& e : kEntities)
      if (size_t(last - p) >= e.Length && std::memcmp(p, e.Name, e.Length) == 0) {
        c = e.Char;
        p += e.Length;
        break;
      }
    out.push_back(c);
  }
  out.append(p, last);
}

// The UTF-16 units of the UTF-8 character at p (one or two), for the entity rules that
// count units; a broken sequence is one U+FFFD for its first byte. Returns the bytes taken.
int NextUnits(const char* p, const char* end, char16_t units[2], int& count) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  count = 1;
  if (u[0] < 0x80) {
    units[0] = u[0];
    return 1;
  }
  uint32_t cp;
  const int bytes = KvUtf8Next(u, reinterpret_cast<const unsigned char*>(end), cp);
  if (!bytes) {
    units[0] = 0xFFFD;
    return 1;
  }
  if (cp >= 0x10000) {
    units[0] = QChar::highSurrogate(cp);
    units[1] = QChar::lowSurrogate(cp);
    count = 2;
  } else {
    units[0] = char16_t(cp);
  }
  return bytes;
}

}  // namespace kv_xmlreader_impl

struct TkvCustomXMLReader::TNameEntry {
  QByteArray Key;
  uint64_t Head = 0;      // the first eight bytes of the key, zero-padded
  uint32_t Generation = 0;  // grows whenever the entry takes another name
  QString Name;    // the whole name
  QString Local;   // of an element: the name after its prefix
  QString Prefix;  // of an element
  signed char ElementOk = -1;
  signed char AttributeOk = -1;
  bool Split = false;
  // What came after this name last time, the first guess for the next name: documents
  // repeat their elements and attributes in the same order over and over.
  TNameEntry* AfterElement = nullptr;    // the next start tag's name
  TNameEntry* FirstAttribute = nullptr;  // of an element
  TNameEntry* AfterAttribute = nullptr;  // the next attribute's name in the same tag
};

// The guessed entry when the input at p holds its name, ended by a byte of the class `ends`:
// what ScanName and LookUpName would find, for a few loads and compares.
[[gnu::always_inline]] inline TkvCustomXMLReader::TNameEntry* TkvCustomXMLReader::Guess(TNameEntry* guess, const char* p, unsigned char ends) const {
  if (!guess) return nullptr;
  const qsizetype size = guess->Key.size();
  if (size == 0 || FEnd - p <= std::max<qsizetype>(size, 8)) return nullptr;
  uint64_t head;
  std::memcpy(&head, p, 8);
  if (size < 8) head &= (uint64_t(1) << (size * 8)) - 1;
  if (head != guess->Head || !kv_xmlreader_impl::Is(p[size], ends)) return nullptr;
  if (size > 8 && std::memcmp(p + 8, guess->Key.constData() + 8, size_t(size - 8)) != 0) return nullptr;
  return guess;
}

TkvCustomXMLReader::TkvCustomXMLReader() = default;

TkvCustomXMLReader::~TkvCustomXMLReader() {
  Close();
  FreeNodes();
  DetachSource();
}

void TkvCustomXMLReader::DoStartElement(TkvXMLReaderNode*) {}
void TkvCustomXMLReader::DoEndElement(TkvXMLReaderNode*) {}
void TkvCustomXMLReader::DoAttribute(TkvXMLReaderNode*, const TData&) {}
void TkvCustomXMLReader::DoText(TkvXMLReaderNode*, const QString&) {}
void TkvCustomXMLReader::DoReset() {}

namespace kv_xmlreader_impl {
// UTF-8 to UTF-16 for valid input; false at the first broken sequence, which is left to
// QString::fromUtf8 so that it is replaced just as everywhere else.
bool DecodeValid(const unsigned char* p, const unsigned char* end, char16_t*& out) {
  while (p < end) {
#ifdef __SSE2__
    // sixteen ASCII bytes or eight two-byte characters at once
    if (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (_mm_movemask_epi8(v) == 0) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        out += 16;
        p += 16;
        continue;
      }
      const __m128i pairs = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xC0E0))), _mm_set1_epi16(short(0x80C0)));
      const __m128i overlong = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(0x001E)), _mm_setzero_si128());
      if (_mm_movemask_epi8(_mm_andnot_si128(overlong, pairs)) == 0xFFFF) {
        const __m128i lead = _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x001F)), 6);
        const __m128i trail = _mm_and_si128(_mm_srli_epi16(v, 8), _mm_set1_epi16(0x003F));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(lead, trail));
        out += 8;
        p += 16;
        continue;
      }
    }
#endif
    if (*p < 0x80) {
      *out++ = *p++;
      for (const unsigned char* stop = p + KvAsciiWords(p, end); p < stop;) *out++ = *p++;
      continue;
    }
    uint32_t cp;
    const int bytes = KvUtf8Next(p, end, cp);
    if (!bytes) return false;
    p += bytes;
    if (cp >= 0x10000) {
      *out++ = QChar::highSurrogate(cp);
      *out++ = QChar::lowSurrogate(cp);
      continue;
    }
    *out++ = char16_t(cp);
    if (bytes == 2) {
      for (const unsigned char* stop = p + KvUtf8PairWords(p, end); p < stop; p += 2)
        *out++ = char16_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
    }
  }
  return true;
}

// Decodes into the text's own memory when nobody else holds it, which spares an allocation
// per text and value.
void Decode(QString& text, const char* data, qsizetype size) {
  if (!text.isDetached() || text.capacity() < size) text = QString(size, Qt::Uninitialized);
  else text.resize(size);
  char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
  char16_t* out = begin;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  if (!DecodeValid(p, p + size, out)) {
    text = KvXMLFromUtf8(data, size);
    return;
  }
  text.truncate(out - begin);
}
}  // namespace kv_xmlreader_impl

void TkvCustomXMLReader::DoTextUtf8(TkvXMLReaderNode* node, const char* data, qsizetype size) {
  kv_xmlreader_impl::Decode(FData.Text, data, size);
  DoText(node, FData.Text);
}

void TkvCustomXMLReader::DoAttributeUtf8(TkvXMLReaderNode* node, const QString& name, const char* data, qsizetype size) {
  SyncNames();
  KvShareText(FData.AttrName, name);
  kv_xmlreader_impl::Decode(FData.AttrValue, data, size);
  DoAttribute(node, FData);
}

QByteArray TkvCustomXMLReader::WindowHolder() const {
  if (FWindow.capacity() != 0) return FWindow;
  return FSource && FBegin ? FSource->Holder(FBegin) : QByteArray();
}

bool TkvCustomXMLReader::LoadFromStream(QIODevice* stream) {
  if (!stream) return false;
  const QVariant cap = stream->property(TokenLimitProperty);
  if (!cap.isValid()) return Open(new TkvXMLStream(this, stream), true);
  const qsizetype own = FTokenLimit;
  FTokenLimit = std::clamp<qsizetype>(qsizetype(cap.toLongLong()), 1, own);
  try {
    const bool complete = Open(new TkvXMLStream(this, stream), true);
    FTokenLimit = own;
    return complete;
  } catch (...) {
    FTokenLimit = own;
    if (FTokenRefused) stream->setProperty(TokenRefusedProperty, true);
    throw;
  }
}

bool TkvCustomXMLReader::LoadFromString(const QString& text) {
  return Open(new TkvXMLSourceString(this, text), true);
}

void TkvCustomXMLReader::DetachSource() {
  if (FOwnsSource) delete FSource;
  FSource = nullptr;
  FOwnsSource = false;
}

void TkvCustomXMLReader::FreeNodes() {
  TkvXMLReaderNode* node = FFirst;
  while (node) {
    TkvXMLReaderNode* next = node->Next;
    delete node;
    node = next;
  }
  FFirst = nullptr;
  FCurrent = nullptr;
}

void TkvCustomXMLReader::Close() {
  if (!FActive) return;
  FActive = false;
  FEof = false;
  FData = TData();
  FStarted = nullptr;
  FWindow = QByteArray();
  FBegin = FPos = FEnd = nullptr;
  FBase = 0;
  FMore = false;
  FAttrs = std::vector<TAttr>();
  FScratch = std::string();
  FNames.reset();
  FLastElement = nullptr;
  DoReset();
  FEncoding = TkvXMLEncoding::UTF8;
  FreeNodes();
  DetachSource();
}

bool TkvCustomXMLReader::Open(TkvXMLSource* source, bool owns) {
  if (FActive) {
    if (owns) delete source;
    throw Exception(kv_xmlreader_impl::kActive);
  }
  if (!source) throw Exception(kv_xmlreader_impl::kNoSource);
  DetachSource();
  FSource = source;
  FOwnsSource = owns;
  FErrorRaised = false;
  FTokenRefused = false;
  FLastErrorText.clear();
  try {
    FActive = FSource->Open();
    if (!FActive) {
      DetachSource();
      return false;
    }
    FWindow = QByteArray();
    FBase = 0;
    FMore = FSource->ReadBytes(FWindow);
    FBegin = FWindow.constData();
    FPos = FBegin;
    FEnd = FBegin + FWindow.size();
    FEof = false;
    FNames = std::make_unique<TNameEntry[]>(NameCacheSize);
    FLastElement = nullptr;
    ReadDeclaration();
    ReadBody();
  } catch (const Exception& e) {
    const QString message = e.Message();
    FActive = true;  // so that Close clears everything
    Close();
    throw Exception(message);
  } catch (...) {
    FActive = true;
    Close();
    throw;
  }
  return FActive;
}

bool TkvCustomXMLReader::Refill(const char* keep, qsizetype atLeast) {
  if (!FMore) return false;
  const qsizetype kept = FEnd - keep;
  // one piece of the source at a time; a token that outgrows the window doubles it, so a
  // long one is not copied over and over, but not far past the longest token allowed
  atLeast = std::max({atLeast, std::min(kept, FTokenLimit + 1 - kept), qsizetype(1)});
  QByteArray window;
  window.reserve(kept + atLeast);
  window.append(keep, kept);
  QByteArray piece;
  while (window.size() - kept < atLeast) {
    if (!FSource->ReadBytes(piece)) {
      FMore = false;
      break;
    }
    window.append(piece);
  }
  const bool grown = window.size() > kept;
  const qsizetype dropped = Offset(keep);
  const QByteArray old = std::move(FWindow);
  const char* const oldBegin = FBegin;
  const qsizetype oldBase = FBase;
  FBase = dropped;
  FWindow = std::move(window);
  FBegin = FWindow.constData();
  FPos = FBegin;
  FEnd = FBegin + FWindow.size();
  // open elements whose start tags leave the window keep the input from there on, for the
  // message of a document that breaks off
  constexpr qsizetype kMax = kv_xmlreader_impl::kErrorPieceBytes;
  for (TkvXMLReaderNode* node = FCurrent; node; node = node->Parent) {
    if (node->Position >= FBase) continue;
    if (node->Piece.isEmpty() && node->Position >= oldBase) {
      const char* from = oldBegin + (node->Position - oldBase);
      node->Piece = QByteArray(from, std::min<qsizetype>(keep - from, kMax));
    }
    const qsizetype have = node->Position + node->Piece.size();
    if (node->Piece.size() < kMax && have >= FBase && have < FBase + FWindow.size()) {
      const char* from = FBegin + (have - FBase);
      node->Piece.append(from, std::min<qsizetype>(FEnd - from, kMax - node->Piece.size()));
    }
  }
  return grown;
}

void TkvCustomXMLReader::GrowToken(const char* start) {
  if (FEnd - start > FTokenLimit) TokenTooLong(start);
  Refill(start);
}

void TkvCustomXMLReader::TokenTooLong(const char* at) {
  FTokenRefused = true;
  ParseError(at, Format(kv_xmlreader_impl::kLongToken, {FTokenLimit}));
}

void TkvCustomXMLReader::SetTokenLimit(qsizetype bytes) { FTokenLimit = std::max<qsizetype>(bytes, 1); }

void TkvCustomXMLReader::ParseErrorText(const QString& piece, const QString& detail) {
  FErrorRaised = true;
  QString message = kv_xmlreader_impl::kParseError + detail;
  FLastErrorText = kv_xmlreader_impl::Printable(piece, kv_xmlreader_impl::kErrorPieceLength);
  if (!FLastErrorText.isEmpty()) message += kv_xmlreader_impl::kParseErrorAt + FLastErrorText;
  throw Exception(message);
}

void TkvCustomXMLReader::ParseError(const char* at, const QString& detail) {
  // the piece shown runs on past the window when the input has more
  if (FMore && FEnd - at < kv_xmlreader_impl::kErrorPieceBytes) {
    const qsizetype offset = at - FBegin;
    Refill(FBegin, kv_xmlreader_impl::kErrorPieceBytes);
    at = FBegin + offset;
  }
  const qsizetype n = std::min<qsizetype>(FEnd - at, kv_xmlreader_impl::kErrorPieceBytes);
  ParseErrorText(n > 0 ? KvXMLFromUtf8(at, n) : QString(), detail);
}

void TkvCustomXMLReader::NameError(const char* first, const char* last) {
  const QString name = kv_xmlreader_impl::Printable(KvXMLFromUtf8(first, last - first), kv_xmlreader_impl::kErrorNameLength);
  ParseError(first, Format(kv_xmlreader_impl::kBadName, {name}));
}

void TkvCustomXMLReader::NameTooLong(const char* first) {
  ParseError(first, Format(kv_xmlreader_impl::kLongName, {KvXMLMaxNameBytes}));
}

void TkvCustomXMLReader::EntityError(const QString& chars) {
  throw Exception(kv_xmlreader_impl::kBadEntity + kv_xmlreader_impl::Printable(chars, kv_xmlreader_impl::kMaxEntityLength));
}

TkvCustomXMLReader::TNameEntry& TkvCustomXMLReader::LookUpName(const char* first, const char* last) {
  // the length and the first and last eight bytes tell names apart well enough for a cache
  const qsizetype size = last - first;
  uint64_t head = 0, tail = 0;
  if (FEnd - first >= 8) {
    std::memcpy(&head, first, 8);
    if (size < 8) head &= (uint64_t(1) << (size * 8)) - 1;
  } else {
    std::memcpy(&head, first, size_t(std::min<qsizetype>(size, 8)));
  }
  if (size > 8) std::memcpy(&tail, last - 8, 8);
  uint64_t mixed = (head ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ uint64_t(size)) * 0x9E3779B97F4A7C15ull;
  TNameEntry& entry = FNames[(mixed >> 40) % NameCacheSize];
  if (entry.Head == head && entry.Key.size() == size &&
      (size <= 8 || std::memcmp(entry.Key.constData() + 8, first + 8, size_t(size - 8)) == 0))
    return entry;
  const uint32_t generation = entry.Generation + 1;
  entry = TNameEntry();
  entry.Key = QByteArray(first, size);
  entry.Head = head;
  entry.Generation = generation;
  entry.Name = KvXMLInternName(first, size);
  return entry;
}

[[gnu::always_inline]] inline TkvCustomXMLReader::TNameEntry& TkvCustomXMLReader::Entry(TNameEntry* entry, uint32_t generation, const char* first,
                                                          const char* last) {
  return entry->Generation == generation ? *entry : LookUpName(first, last);
}

void TkvCustomXMLReader::ReadDeclaration() {
  using namespace kv_xmlreader_impl;
  while (FEnd - FPos < 6 && Refill(FPos)) {
  }
  const char* p = FPos;
  if (FEnd - p < 6 || p[0] != '<' || p[1] != '?') return;
  if (QLatin1String(p + 2, 3).compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0) return;
  if (!IsBlank(p[5])) return;
  for (;;) {
    // scanned whole before anything moves on, so that a window ending inside it can grow
    p = FPos + 6;
    TStep step = TStep::Done;
    for (;;) {
      if (!SkipBlanks(p)) {
        step = FMore ? TStep::NeedMore : TStep::Done;
        if (step == TStep::Done) ParseError(FPos);
        break;
      }
      if (*p == '?') {
        ++p;
        if (p == FEnd && FMore) step = TStep::NeedMore;
        else if (p == FEnd || *p != '>') ParseError(p - 1);
        break;
      }
      step = ScanAttribute(p, true, nullptr);
      if (step != TStep::Done) break;
    }
    if (step == TStep::NeedMore) {
      GrowToken(FPos);
      continue;
    }
    FPos = p + 1;
    return;
  }
}

// The two most common texts of all at once: a line break and indentation before the next
// tag, and an element's text right after its start tag (tried first after a start tag, as
// each call site learns its own pattern). False leaves the text to ReadText.
[[gnu::always_inline]] inline bool TkvCustomXMLReader::QuickText(bool textFirst) {
  using namespace kv_xmlreader_impl;
#ifdef __SSE2__
  const char* const p = FPos;
  if (FEnd - p < 16) return false;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
  const unsigned other = ~unsigned(_mm_movemask_epi8(blank)) & 0xFFFFu;
  if (!other) return false;
  const char* const first = p + __builtin_ctz(other);
  auto text = [&] {
    bool amp = false;
    const char* const lt = FindOrNul(p, FEnd, '<', amp);
    if (!lt || !*lt || MarkupAhead(lt)) return false;
    FPos = lt;
    if (amp) {
      EmitText(p, lt, false, nullptr, 0);
    } else {
      FData.Position = Offset(p);
      DoTextUtf8(FCurrent, p, lt - p);
    }
    return true;
  };
  if (textFirst && first == p && *p != '<' && FCurrent) return text();
  if (*first == '<') {
    if (MarkupAhead(first)) return false;  // the blanks may begin a text
    FPos = first;
    return true;
  }
  if (!textFirst && first == p && FCurrent) return text();
#else
  (void)textFirst;
#endif
  return false;
}

void TkvCustomXMLReader::ReadBody() {
  for (;;) {
    if (SkipBlanks(FPos)) break;
    if (!Refill(FEnd)) ParseError(FEnd);
  }
  for (;;) {
    if (FPos == FEnd && !Refill(FPos)) break;
    if (!ReadTag()) {
      // stopped without a message: the reading is not complete
      Close();
      return;
    }
    if (FPos == FEnd && !Refill(FPos)) break;
    if (FTagName && !FTagEmpty ? !QuickText(true) : !QuickText(false)) ReadText();
  }
  FEof = true;
  // a document cut off before its elements close is damaged, not complete
  if (FCurrent) {
    if (FCurrent->Position >= FBase) ParseError(FBegin + (FCurrent->Position - FBase));
    ParseErrorText(KvXMLFromUtf8(FCurrent->Piece.constData(), FCurrent->Piece.size()));
  }
}

[[gnu::always_inline]] inline TkvXMLReaderNode* TkvCustomXMLReader::NextNode() {
  TkvXMLReaderNode* node;
  if (!FCurrent) {
    if (!FFirst) FFirst = new TkvXMLReaderNode;
    node = FFirst;
    node->Parent = nullptr;
    node->Depth = 0;
  } else {
    if (!FCurrent->Next) FCurrent->Next = new TkvXMLReaderNode;
    node = FCurrent->Next;
    node->Parent = FCurrent;
    node->Depth = FCurrent->Depth + 1;
  }
  node->UserData = nullptr;
  if (!node->Piece.isEmpty()) node->Piece = QByteArray();
  return node;
}

TkvCustomXMLReader::TStep TkvCustomXMLReader::ScanName(const char* first, const char*& p, unsigned char ends) {
  using namespace kv_xmlreader_impl;
  const char* const limit = FEnd - first > KvXMLMaxNameBytes ? first + KvXMLMaxNameBytes + 1 : FEnd;
  p = first;
  while (p < limit && Is(*p, kNameByte)) ++p;
  if (p - first > KvXMLMaxNameBytes) NameTooLong(first);
  if (p == FEnd) return FMore ? TStep::NeedMore : TStep::Done;
  if (Is(*p, ends)) return TStep::Done;
  // the message shows the name as far as it runs on before something ends it
  const char* shown = p;
  while (shown < FEnd && shown - first < kErrorNameBytes && !Is(*shown, ends)) ++shown;
  if (shown == FEnd && FMore && shown - first < kErrorNameBytes) return TStep::NeedMore;
  NameError(first, shown);
}

// Scans an attribute from p (not a blank, not the end); the value is not decoded here.
[[gnu::always_inline]] inline TkvCustomXMLReader::TStep TkvCustomXMLReader::ScanAttribute(const char*& p, bool declaration,
                                                                                          TAttr* attr, TNameEntry* guess) {
  using namespace kv_xmlreader_impl;
  const char* const start = p;
  TNameEntry* entry = declaration ? nullptr : Guess(guess, start, kAttrNameEnd);
  if (entry) {
    p += entry->Key.size();
  } else {
    if (const TStep step = ScanName(start, p, declaration ? kAttrNameEnd | kDeclEnd : kAttrNameEnd); step != TStep::Done)
      return step;
    if (p == start) ParseError(start);
    entry = &LookUpName(start, p);
  }
  const char* const nameEnd = p;
  TNameEntry& name = *entry;
  if (name.AttributeOk < 0) name.AttributeOk = KvIsXMLName(name.Name) ? 1 : 0;
  if (!name.AttributeOk) NameError(start, nameEnd);
  // mostly name="value", with no blanks about the "="
  if (FEnd - p >= 2 && p[0] == '=' && p[1] == '"') {
    ++p;
  } else {
    if (!SkipBlanks(p) && FMore) return TStep::NeedMore;
    if (p == FEnd || *p != '=') ParseError(p == FEnd ? start : p);
    ++p;
    if (!SkipBlanks(p)) {
      if (FMore) return TStep::NeedMore;
      ParseError(start);
    }
  }
  const char* valueStart;
  const char* valueEnd;
  bool amp = false;
  if (*p == '"') {
    valueStart = p + 1;
    valueEnd = FindOrNul(valueStart, FEnd, '"', amp);
    if (!valueEnd) {
      if (FMore) return TStep::NeedMore;
      ParseError(start);
    }
    if (!*valueEnd) ParseError(start, kNulChar);
    p = valueEnd + 1;
  } else {
    valueStart = p;
    while (p < FEnd && !IsValueEnd(*p, declaration)) {
      if (!*p) ParseError(start, kNulChar);
      amp = amp || *p == '&';
      ++p;
    }
    if (p == FEnd && FMore) return TStep::NeedMore;
    valueEnd = p;
  }
  if (attr) *attr = {start, nameEnd, valueStart, valueEnd, &name, name.Generation, amp};
  return TStep::Done;
}

// Scans a whole start or end tag from start ("<") before anything is reported, so that a
// window ending inside it can grow and the scan start again.
[[gnu::always_inline]] inline TkvCustomXMLReader::TStep TkvCustomXMLReader::ScanTag(const char* start) {
  using namespace kv_xmlreader_impl;
  const char* p = start + 1;
  if (p == FEnd && FMore) return TStep::NeedMore;
  if (p < FEnd && *p == '/') {
    ++p;
    const char* name = p;
    // mostly the name of the element it ends
    if (FCurrent && Guess(static_cast<TNameEntry*>(FCurrent->NameEntry), name, kNameEnd)) {
      p += static_cast<TNameEntry*>(FCurrent->NameEntry)->Key.size();
      if (*p == '>') {
        FTagName = nullptr;
        FTagEnd = p + 1;
        return TStep::Done;
      }
    }
    // whatever the name holds, as it is not looked at; but not without end
    const char* const limit = FEnd - name > KvXMLMaxNameBytes ? name + KvXMLMaxNameBytes + 1 : FEnd;
#ifdef __SSE2__
    // mostly a short name and ">": sixteen bytes at once
    if (FEnd - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
      stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
      stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
      if (const unsigned mask = unsigned(_mm_movemask_epi8(stop))) p += __builtin_ctz(mask);
    }
#endif
    while (p < limit && !IsNameEnd(*p)) {
      if (!*p) ParseError(start, kNulChar);
      ++p;
    }
    if (p - name > KvXMLMaxNameBytes) NameTooLong(name);
    if (p == FEnd && FMore) return TStep::NeedMore;
    if (p == name) return TStep::Stopped;
    if (!SkipBlanks(p) && FMore) return TStep::NeedMore;
    if (p == FEnd || *p != '>') return TStep::Stopped;
    if (!FCurrent) ParseError(start);
    FTagName = nullptr;
    FTagEnd = p + 1;
    return TStep::Done;
  }
  const char* name = p;
  TNameEntry* guessed = Guess(FLastElement ? FLastElement->AfterElement : nullptr, name, kNameEnd);
  if (guessed) {
    p += guessed->Key.size();
  } else {
    if (const TStep step = ScanName(name, p, kNameEnd); step != TStep::Done) return step;
    if (p == name) return TStep::Stopped;
    guessed = &LookUpName(name, p);
  }
  TNameEntry& entry = *guessed;
  if (entry.ElementOk < 0) entry.ElementOk = KvIsXMLElementName(entry.Name) ? 1 : 0;
  if (!entry.ElementOk) NameError(name, p);
  if ((FCurrent ? FCurrent->Depth + 1 : 0) >= MaxDepth) throw Exception(Format(kTooDeep, {MaxDepth}));
  FTagName = name;
  FTagNameEnd = p;
  FTagEntry = &entry;
  FTagGeneration = entry.Generation;
  FAttrs.clear();
  TNameEntry* previous = nullptr;  // the attribute before
  auto done = [&](bool empty) {
    FTagEmpty = empty;
    FTagEnd = p + 1;
    if (FLastElement) FLastElement->AfterElement = &entry;
    FLastElement = &entry;
    return TStep::Done;
  };
  for (;;) {
    if (!SkipBlanks(p)) {
      if (FMore) return TStep::NeedMore;
      ParseError(start);
    }
    const char c = *p;
    if (c == '>') return done(false);
    if (c == '/') {
      ++p;
      if (p == FEnd && FMore) return TStep::NeedMore;
      if (p == FEnd || *p != '>') ParseError(p - 1);
      return done(true);
    }
    // scanned straight into its place: a copy of the fields just stored one by one costs
    // a stall loading them whole
    TNameEntry*& after = previous ? previous->AfterAttribute : entry.FirstAttribute;
    TAttr& attr = FAttrs.emplace_back();
    const TStep step = ScanAttribute(p, false, &attr, after);
    if (step != TStep::Done) {
      FAttrs.pop_back();
      return step;
    }
    after = attr.Entry;
    previous = attr.Entry;
  }
}

// Inlined into the body loop, with the scans it calls: out of line, every tag paid for the
// calls and for the reader's state going through memory between them (a quarter of the time).
[[gnu::always_inline]] inline bool TkvCustomXMLReader::ReadTag() {
  using namespace kv_xmlreader_impl;
  FData.Position = Offset(FPos);
  if (*FPos != '<') ParseError(FPos);
  if (MarkupAhead(FPos) && ReadMixedText(FPos, FPos, nullptr, 0)) {
    FTagName = nullptr;
    FTagEmpty = true;
    return true;
  }
  for (;;) {
    const TStep step = ScanTag(FPos);
    if (step == TStep::Stopped) return false;
    if (step == TStep::Done) break;
    GrowToken(FPos);
  }
  const char* const start = FPos;
  FPos = FTagEnd;
  if (!FTagName) {
    TkvXMLReaderNode* node = FCurrent;
    DoEndElement(node);
    FCurrent = node->Parent;
    return true;
  }

  TNameEntry& entry = Entry(FTagEntry, FTagGeneration, FTagName, FTagNameEnd);
  if (!entry.Split) {
    // the last ":" splits off the prefix, unless nothing would be left of the name
    const QByteArray& whole = entry.Key;
    qsizetype colon = whole.lastIndexOf(':');
    if (colon == 0 && whole.size() == 1) colon = -1;
    if (colon >= 0 && colon + 1 < whole.size()) {
      entry.Prefix = KvXMLInternName(whole.constData(), colon);
      entry.Local = KvXMLInternName(whole.constData() + colon + 1, whole.size() - colon - 1);
    } else {
      entry.Local = entry.Name;
    }
    entry.Split = true;
  }
  TkvXMLReaderNode* node = NextNode();
  node->NameEntry = &entry;
  KvShareText(node->Prefix, entry.Prefix);
  KvShareText(node->LocalName, entry.Local);
  node->Position = Offset(start);
  FStarted = node;
  FCurrent = node;
  DoStartElement(node);
  for (const TAttr& attr : FAttrs) {
    FData.Position = Offset(attr.Name);
    const TNameEntry& name = Entry(attr.Entry, attr.Generation, attr.Name, attr.NameEnd);
    if (attr.Amp) {
      DecodeAttribute(attr.Value, attr.ValueEnd, FScratch);
      DoAttributeUtf8(FCurrent, name.Name, FScratch.data(), qsizetype(FScratch.size()));
    } else {
      DoAttributeUtf8(FCurrent, name.Name, attr.Value, attr.ValueEnd - attr.Value);
    }
  }
  if (FTagEmpty) {
    DoEndElement(node);
    FCurrent = node->Parent;
  }
  return true;
}

void TkvCustomXMLReader::ReadText() {
  using namespace kv_xmlreader_impl;
  const char* p = FPos;
  if (p < FEnd && *p == '\n') ++p;
  else if (FEnd - p >= 2 && p[0] == '\r' && p[1] == '\n') p += 2;
  for (uint64_t word; FEnd - p >= 8 && (std::memcpy(&word, p, 8), word == 0x2020202020202020ull);) p += 8;
  for (; p < FEnd; ++p) {
    if (IsBlank(*p)) continue;
    if (*p == '<' && !MarkupAhead(p)) {
      FPos = p;
      return;
    }
    break;
  }
  const char* lt;
  qsizetype scanned = 0;
  // Blanks that run on past the window (padding, say) are kept as runs of one character,
  // not in the window: a gigabyte of them must not be held to see whether text follows.
  std::vector<std::pair<char, qsizetype>> runs;
  qsizetype foldedAt = -1;
  bool blank = true;  // so far
  bool amp = false;
  for (;;) {
    lt = FindOrNul(FPos + scanned, FEnd, '<', amp);
    if (lt && !*lt) {
      if (runs.empty()) ParseError(FPos, kNulChar);
      // the text began with blanks that have left the window: the piece shown starts with
      // them, as when the input comes whole
      std::string piece;
      for (const auto& [c, n] : runs) piece.append(size_t(std::min<qsizetype>(n, kErrorPieceBytes - qsizetype(piece.size()))), c);
      const qsizetype more = kErrorPieceBytes - qsizetype(piece.size());
      if (more > 0) {
        if (FMore && FEnd - FPos < more) Refill(FPos, more);
        piece.append(FPos, size_t(std::min<qsizetype>(FEnd - FPos, more)));
      }
      ParseErrorText(KvXMLFromUtf8(piece.data(), qsizetype(piece.size())), kNulChar);
    }
    if (lt || !FMore) break;
    blank = blank && AllBlank(FPos + scanned, FEnd);
    if (blank && runs.size() < kMaxBlankRuns) {
      if (foldedAt < 0) foldedAt = Offset(FPos);
      for (const char* p = FPos; p < FEnd;) {
        const char* next = RunEnd(p, FEnd);
        if (!runs.empty() && runs.back().first == *p) runs.back().second += next - p;
        else runs.emplace_back(*p, next - p);
        p = next;
      }
      Refill(FEnd);
      scanned = 0;
      continue;
    }
    scanned = FEnd - FPos;
    GrowToken(FPos);
  }
  const char* const start = FPos;
  const char* const end = lt ? lt : FEnd;
  FPos = end;
  const bool markup = lt && MarkupAhead(lt);
  if (runs.empty() && markup) {
    ReadMixedText(start, end, nullptr, 0);
    return;
  }
  if (runs.empty()) {
    // a text of an element with no entity, the common case, goes straight out
    if (lt && FCurrent && !amp && !IsBlank(*start)) {
      FData.Position = Offset(start);
      DoTextUtf8(FCurrent, start, end - start);
      return;
    }
    EmitText(start, end, !lt, nullptr, 0);
    return;
  }
  if (!markup && AllBlank(start, end)) return;
  // blanks then a text: all of it is the text, held as any other
  qsizetype total = end - start;
  for (const auto& run : runs) total += run.second;
  if (total > FTokenLimit) TokenTooLong(start);
  std::string folded;
  folded.reserve(size_t(total));
  for (const auto& [c, n] : runs) folded.append(size_t(n), c);
  folded.append(start, end);
  if (markup) {
    ReadMixedText(folded.data(), folded.data() + folded.size(), &folded, foldedAt);
    return;
  }
  EmitText(folded.data(), folded.data() + folded.size(), !lt, &folded, foldedAt);
}

// The text of [first, last); atEnd: the input ended in it. A text whose start has left the
// window comes in `folded`, beginning at offset `position` of the input.
void TkvCustomXMLReader::EmitText(const char* first, const char* last, bool atEnd, const std::string* folded,
                                  qsizetype position) {
  using namespace kv_xmlreader_impl;
  auto error = [&] {
    FData.Position = folded ? position : Offset(first);
    if (!folded) ParseError(first);
    // the piece runs on from the text into the input after it, as for any other error
    std::string piece = folded->substr(0, size_t(kErrorPieceBytes));
    const qsizetype more = kErrorPieceBytes - qsizetype(piece.size());
    if (more > 0) {
      if (FMore && FEnd - FPos < more) Refill(FPos, more);
      piece.append(FPos, size_t(std::min<qsizetype>(FEnd - FPos, more)));
    }
    ParseErrorText(KvXMLFromUtf8(piece.data(), qsizetype(piece.size())));
  };
  // the line breaks and indentation between tags are the most common text of all
  if (AllBlank(first, last)) return;
  const char* amp = Find(first, last, '&');
  if (!amp) {
    if (!FCurrent || atEnd) error();
    FData.Position = folded ? position : Offset(first);
    DoTextUtf8(FCurrent, first, last - first);
    return;
  }
  // entities are decoded in order, and their errors come before any other of the text
  FScratch.assign(first, amp);
  QString open;
  const bool closed = DecodeText(amp, last, FScratch, open);
  if (!FCurrent || atEnd) error();
  FData.Position = folded ? position : Offset(first);
  if (!closed) EntityError(open);
  DoTextUtf8(FCurrent, FScratch.data(), qsizetype(FScratch.size()));
}

bool TkvCustomXMLReader::DecodeText(const char* first, const char* last, std::string& out, QString& open) {
  using namespace kv_xmlreader_impl;
  const char* p = first;
  // the entities the writer writes, spelled as it spells them, go without the general loop
  for (;;) {
    if (last - p >= 5 && std::memcmp(p, "&amp;", 5) == 0) out.push_back('&'), p += 5;
    else if (last - p >= 4 && std::memcmp(p, "&lt;", 4) == 0) out.push_back('<'), p += 4;
    else if (last - p >= 4 && std::memcmp(p, "&gt;", 4) == 0) out.push_back('>'), p += 4;
    else break;  // anything else: the general loop from here
    const char* const next = Find(p, last, '&');
    out.append(p, next ? next : last);
    p = next ? next : last;
    if (!next) break;
  }
  char16_t entity[kMaxEntityLength];
  int length = 0;
  bool inEntity = false;
  auto chars = [&] { return QString(reinterpret_cast<const QChar*>(entity), length); };
  while (p < last) {
    if (!inEntity) {
      const char* next = Find(p, last, '&');
      if (!next) {
        out.append(p, last);
        break;
      }
      out.append(p, next);
      p = next + 1;
      inEntity = true;
      entity[0] = u'&';
      length = 1;
      continue;
    }
    char16_t units[2];
    int count = 1;
    const int bytes = NextUnits(p, last, units, count);
    p += bytes;
    for (int i = 0; i < count && inEntity; ++i) {
      const char16_t c = units[i];
      if (c == u';') {
        const char decoded = char(KvXMLDecodeEntity(entity + 1, length - 1));
        if (!decoded) EntityError(chars() + QLatin1Char(';'));
        out.push_back(decoded);
        inEntity = false;
        length = 0;
      } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
        EntityError(chars());
      } else if (length + 1 >= kMaxEntityLength) {
        EntityError(chars() + QChar(c));
      } else {
        entity[length++] = c;
      }
    }
  }
  if (inEntity) open = chars();
  return !inEntity;
}

TkvCustomXMLReader::TMarkup TkvCustomXMLReader::MarkupAt(const char* keep) {
  using namespace kv_xmlreader_impl;
  constexpr qsizetype kLongest = 9;  // "<![CDATA["
  while (FEnd - FPos < kLongest && FMore) {
    const qsizetype at = FPos - keep;
    Refill(keep, kLongest);
    FPos = FBegin + at;
  }
  const qsizetype n = FEnd - FPos;
  if (n >= 4 && std::memcmp(FPos, "<!--", 4) == 0) return TMarkup::Comment;
  if (n >= 9 && std::memcmp(FPos, "<![CDATA[", 9) == 0) return TMarkup::CData;
  if (n < 2 || FPos[1] != '?') return TMarkup::None;
  // the target "xml", in any case, is reserved for the declaration
  if (n >= 5 && QLatin1String(FPos + 2, 3).compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0 &&
      (n == 5 || !Is(FPos[5], kNameByte)))
    return TMarkup::None;
  return TMarkup::PI;
}

const char* TkvCustomXMLReader::ScanMarkup(TMarkup kind, const char*& content, const char*& contentEnd) {
  using namespace kv_xmlreader_impl;
  const qsizetype open = kind == TMarkup::Comment ? 4 : kind == TMarkup::CData ? 9 : 2;
  const char* const close = kind == TMarkup::Comment ? "--" : kind == TMarkup::CData ? "]]>" : "?>";
  const qsizetype closeSize = qsizetype(std::strlen(close));
  for (qsizetype scanned = open;;) {
    const char* p = FPos + scanned;
    for (;;) {
      bool amp = false;
      p = FindOrNul(p, FEnd, close[0], amp);
      if (!p || FEnd - p < closeSize + (kind == TMarkup::Comment ? 1 : 0)) break;
      if (!*p) ParseError(FPos, kNulChar);
      if (std::memcmp(p, close, size_t(closeSize)) != 0) {
        ++p;
        continue;
      }
      content = FPos + open;
      contentEnd = p;
      if (kind == TMarkup::Comment) {
        // "--" ends a comment, and only with ">"
        if (p[2] != '>') ParseError(p);
        return p + 3;
      }
      if (kind == TMarkup::PI) {
        // the target is a name, followed by blanks before anything else
        const char* target = content;
        while (target < contentEnd && !IsBlank(*target)) ++target;
        const QString name = KvXMLFromUtf8(content, target - content);
        if (target == content || !KvIsXMLName(name)) NameError(content, target);
      }
      return p + closeSize;
    }
    if (!p) p = FEnd;
    if (!FMore) ParseError(FPos);
    // from where the search stopped, less what may be the start of the end
    scanned = std::max<qsizetype>(open, (p - FPos) - closeSize);
    GrowToken(FPos);
  }
}

bool TkvCustomXMLReader::ReadMixedText(const char* first, const char* last, const std::string* folded, qsizetype position) {
  using namespace kv_xmlreader_impl;
  // a text outside any element is refused as usual, before anything else
  if (!FCurrent && !AllBlank(first, last)) EmitText(first, last, false, folded, position);
  const qsizetype firstAt = folded ? position : Offset(first);
  const TMarkup kind = MarkupAt(folded ? FPos : first);
  if (!folded) {
    first = FBegin + (firstAt - FBase);
    last = FPos;
  }
  if (kind == TMarkup::None) {
    EmitText(first, last, false, folded, position);
    return false;
  }
  std::string text;
  QString open;
  if (!DecodeText(first, last, text, open)) EntityError(open);
  for (TMarkup markup = kind; markup != TMarkup::None; markup = MarkupAt(FPos)) {
    const char* content = nullptr;
    const char* contentEnd = nullptr;
    const char* const after = ScanMarkup(markup, content, contentEnd);
    if (markup == TMarkup::CData) {
      if (!FCurrent) ParseError(FPos);
      text.append(content, contentEnd);
    }
    FPos = after;
    // the character data up to the next tag or markup
    const char* lt;
    for (;;) {
      bool amp = false;
      lt = FindOrNul(FPos, FEnd, '<', amp);
      if (lt && !*lt) ParseError(FPos, kNulChar);
      if (lt || !FMore) break;
      GrowToken(FPos);
    }
    const char* const end = lt ? lt : FEnd;
    if (!AllBlank(FPos, end) && (!FCurrent || !lt)) ParseError(FPos);
    if (!DecodeText(FPos, end, text, open)) EntityError(open);
    if (qsizetype(text.size()) > FTokenLimit) TokenTooLong(FPos);
    FPos = end;
    if (!lt) break;
  }
  if (FCurrent && !AllBlank(text.data(), text.data() + text.size())) {
    FData.Position = firstAt;
    DoTextUtf8(FCurrent, text.data(), qsizetype(text.size()));
  }
  return true;
}
