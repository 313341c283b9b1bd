#pragma once
// Memory for the many small objects of an XML tree (nodes, attributes, texts, child lists)
// and of a drawing (graphic objects, their vertices). Objects are cut one after another
// from 64 KiB blocks that belong to the allocating thread, so a large document costs no
// heap call per object; a block goes back once every object cut from it has been freed,
// from whatever thread. Larger objects come from the heap.
// A tree read from a source has an arena of its own instead (TkvXMLArena).

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KV_XMLPOOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_XMLPOOL_ASAN 1
#endif
#endif
#ifdef KV_XMLPOOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace KvXMLPool {
// Objects above this size come from the heap; Free must be given the size Allocate was.
constexpr size_t MaxObject = 2048;
void* Allocate(size_t size);
void Free(void* p, size_t size) noexcept;
// For classes whose derived classes may hold members aligned as operator new aligns
// (long double, vector types): 16-byte aligned, freed with FreeAligned and the same size.
void* AllocateAligned(size_t size);
inline void FreeAligned(void* p, size_t size) noexcept { Free(p, (size + 15) & ~size_t(15)); }
// Bytes held in blocks of all threads (for measurements).
size_t BlockBytes();
}  // namespace KvXMLPool

// The memory of one tree read from a source. Its objects are cut from blocks of its own,
// which Free handles like any other (an object that leaves the tree lives on, and so do
// the blocks it lies in). The holder lets go with Release: a tree nothing has changed since
// it was read goes block by block, with no call per object; a changed one is freed object
// by object first (by its owner), and each block goes with its last object.
class TkvXMLArena {
public:
  TkvXMLArena();
  TkvXMLArena(const TkvXMLArena&) = delete;
  TkvXMLArena& operator=(const TkvXMLArena&) = delete;

  // Counted in the block like a pool object; above KvXMLPool::MaxObject from the heap.
  void* Allocate(size_t size) {
    size = (size + 7) & ~size_t(7);
    if (size > KvXMLPool::MaxObject || size_t(FEnd - FPos) < size) return AllocateSlow(size);
    char* p = FPos;
    FPos += size;
    ++FCount;
    Unpoison(p, size);
    // the tree is written front to back into memory no cache holds: ask for it ahead
    __builtin_prefetch(p + 1024, 1);
    return p;
  }
  // The arena a pool object lies in, or nullptr (p must come from KvXMLPool or an arena,
  // and be no larger than KvXMLPool::MaxObject).
  static TkvXMLArena* Of(const void* p);
  // Anything that changes the tree (or could free one of its objects) marks it first.
  void Touch() { FTouched.store(true, std::memory_order_relaxed); }
  bool Touched() const { return FTouched.load(std::memory_order_relaxed); }
  // The holder lets go. Wholesale: every object of the arena still lies where the tree was
  // read into, unchanged, and nobody uses them any more; their memory goes at once.
  // Otherwise whatever the owner did not free keeps its blocks.
  void Release(bool wholesale);
  // Texts of the tree may point into these bytes: they are kept as long as the arena.
  void Keep(const QByteArray& bytes) { FInputs.push_back(bytes); }

private:
  ~TkvXMLArena();
  void* AllocateSlow(size_t size);
  static void Unpoison(void* p, size_t size) {
#ifdef KV_XMLPOOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
    (void)p, (void)size;
#endif
  }
  void NewBlock();
  void Unref();
  friend void KvXMLPoolReleaseArenaBlock(TkvXMLArena* arena);

  std::atomic<int64_t> FRefs{1};  // the holder and each block alive
  std::atomic<bool> FTouched{false};
  std::vector<void*> FBlocks;
  std::vector<void*> FLarge;  // what came from the heap
  std::vector<QByteArray> FInputs;
  void* FCurrent = nullptr;
  char* FPos = nullptr;
  char* FEnd = nullptr;
  int64_t FCount = 0;  // objects cut from the current block
};

// QString::fromUtf8, except that a byte-order mark at the start stays a character: inside a
// document it is one, as it was when the whole input was decoded at once.
QString KvXMLFromUtf8(const char* data, qsizetype size);

// The name as a text that lives as long as the program: the same names come back in every
// document, and a text that no one counts references to copies and frees without any
// atomic operation. Long names, and any once the table has grown to its limit, come back
// as ordinary texts.
QString KvXMLInternName(const char* utf8, qsizetype size);

// The character of the UTF-8 sequence that starts with a byte above 0x7F at p: its length
// in bytes, or 0 for a broken sequence (RFC 3629: no surrogates, nothing above U+10FFFF,
// no overlong forms).
inline int KvUtf8Next(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
  const unsigned c = *p;
  int more;
  uint32_t min;
  if (c >= 0xC2 && c <= 0xDF) more = 1, cp = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) more = 2, cp = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) more = 3, cp = c & 0x07, min = 0x10000;
  else return 0;
  if (end - p <= more) return 0;
  for (int i = 1; i <= more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return more + 1;
}

// Four two-byte characters (Cyrillic, say) in the eight bytes of a word, as UTF-8 wants them.
inline bool KvUtf8FourPairs(uint64_t word) {
  if ((word & 0xC0E0C0E0C0E0C0E0ull) != 0x80C080C080C080C0ull) return false;
  // no lead byte C0 or C1 (overlong)
  const uint64_t leads = word & 0x001E001E001E001Eull;
  return ((leads + 0x7FFF7FFF7FFF7FFFull) & 0x8000800080008000ull) == 0x8000800080008000ull;
}

// How many bytes from p are ASCII, in whole words of eight.
inline qsizetype KvAsciiWords(const unsigned char* p, const unsigned char* end) {
  const unsigned char* q = p;
  for (; end - q >= 8; q += 8) {
    uint64_t word;
    std::memcpy(&word, q, 8);
    if (word & 0x8080808080808080ull) break;
  }
  return q - p;
}

// How many bytes from p are two-byte characters, in whole words of four.
inline qsizetype KvUtf8PairWords(const unsigned char* p, const unsigned char* end) {
  const unsigned char* q = p;
  for (; end - q >= 8; q += 8) {
    uint64_t word;
    std::memcpy(&word, q, 8);
    if (!KvUtf8FourPairs(word)) break;
  }
  return q - p;
}

// Valid UTF-8 as RFC 3629 defines it (no surrogates, nothing above U+10FFFF, no overlong forms).
bool KvIsValidUtf8(const char* data, qsizetype size);

// A text of the XML tree: the empty text costs nothing; a text read from a document is kept
// as the UTF-8 it was read as, one set through the API as UTF-16 units, so any QString comes
// back exactly as it was given. Read bytes are checked for valid UTF-8 only when they are to
// be written out as they are, and the answer is kept.
class TkvXMLText {
public:
  TkvXMLText() = default;
  ~TkvXMLText() { Clear(); }
  TkvXMLText(const TkvXMLText&) = delete;
  TkvXMLText& operator=(const TkvXMLText&) = delete;

  bool IsEmpty() const { return FData == nullptr; }
  void Clear() {
    if (FData) Free();
  }
  // Broken UTF-8 reads back as QString::fromUtf8 makes it.
  void SetUtf8(const char* data, qsizetype size, TkvXMLArena* arena = nullptr);
  // The bytes stay where they are: whoever calls keeps them alive as long as the text
  // (the arena of a tree read keeps its input).
  void SetBorrowedUtf8(const char* data, qsizetype size) {
    Clear();
    if (size <= 0) return;
    FData = data;
    FSize = uint64_t(size) | kBorrowedFlag;
  }
  void SetText(QStringView text);
  QString ToString() const;
  bool IsUtf8() const { return FData && !(FSize & kUtf16Flag); }
  // Kept as UTF-8 that is valid, so it may be copied into UTF-8 output as it stands.
  bool IsValidUtf8() const;
  // Bytes (UTF-8) or units (UTF-16) of the text.
  qsizetype Size() const { return qsizetype(FSize & kSizeMask); }
  const char* Utf8() const { return FData; }
  const char16_t* Utf16() const { return reinterpret_cast<const char16_t*>(FData); }
  bool Equals(QStringView text) const;

private:
  static constexpr uint64_t kUtf16Flag = uint64_t(1) << 63;
  static constexpr uint64_t kCheckedFlag = uint64_t(1) << 62;
  static constexpr uint64_t kValidFlag = uint64_t(1) << 61;
  static constexpr uint64_t kBorrowedFlag = uint64_t(1) << 60;
  static constexpr uint64_t kSizeMask = (uint64_t(1) << 60) - 1;
  void Free();
  const char* FData = nullptr;  // pool memory of its own, or borrowed bytes
  mutable uint64_t FSize = 0;   // count of bytes or units; the top bits mark UTF-16, borrowed bytes and the UTF-8 check
};
