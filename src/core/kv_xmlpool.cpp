#include "core/kv_xmlpool.h"

#include <QHash>
#include <QStringDecoder>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#ifdef KV_XMLPOOL_ASAN
#define KV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KV_POISON(p, n) ((void)(p), (void)(n))
#define KV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

void KvXMLPoolReleaseArenaBlock(TkvXMLArena* arena);

namespace kv_xmlpool_impl {

constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kHeader = 64;  // the header keeps its own cache line
// Blocks kept for reuse instead of going back to the system: a document loaded again and
// again does not fault its pages in every time.
constexpr size_t kCachedBlocks = 4096;  // 256 MiB: the tree of a 50 MB file and more
// Blocks are cut from slabs of this size, asked for as huge pages: a large model's objects
// then cost a page fault per two megabytes instead of one per four kilobytes.
constexpr size_t kSlabSize = 2 * 1024 * 1024;
// While a block is being cut from, its count carries this bias, so frees from other threads
// can never bring it to zero before its thread lets go of it.
constexpr int64_t kBias = int64_t(1) << 40;

struct Block {
  std::atomic<int64_t> Live;
  TkvXMLArena* Arena;  // the arena the block belongs to, or nullptr for a thread's block
};

std::atomic<size_t> gBlockBytes{0};
std::mutex gCacheLock;
// Blocks whose memory is still there, taken first; and blocks whose pages were handed back
// (the system takes them when it needs them, not before, so they are often still there).
// Never destroyed: threads may free late.
std::vector<void*>& Cache() {
  static auto* cache = new std::vector<void*>;
  return *cache;
}
std::vector<void*>& Released() {
  static auto* released = new std::vector<void*>;
  return *released;
}
// Blocks beyond the cache wait here to hand their pages back in runs: each call to the
// system flushes the address translations of every thread.
std::vector<void*>& Releasing() {
  static auto* releasing = new std::vector<void*>;
  return *releasing;
}
constexpr size_t kReleaseBatch = 64;
char* gSlabPos = nullptr;
char* gSlabEnd = nullptr;

// Under gCacheLock. Slabs stay mapped: blocks beyond the cache hand their pages back instead.
void* CutBlock() {
  if (gSlabPos == gSlabEnd) {
#ifdef KV_XMLPOOL_ASAN
    // the leak checker looks for pointers in heap memory only: objects in a mapped slab
    // would hide what they hold
    char* aligned = static_cast<char*>(std::aligned_alloc(kSlabSize, kSlabSize));
    if (!aligned) throw std::bad_alloc();
    gSlabPos = aligned;
    gSlabEnd = aligned + kSlabSize;
#else
    const size_t mapped = 2 * kSlabSize;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(memory);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kSlabSize - 1) & ~uintptr_t(kSlabSize - 1));
    if (aligned > start) munmap(start, size_t(aligned - start));
    char* end = aligned + kSlabSize;
    if (end < start + mapped) munmap(end, size_t(start + mapped - end));
    madvise(aligned, kSlabSize, MADV_HUGEPAGE);
    gSlabPos = aligned;
    gSlabEnd = end;
#endif
  }
  void* block = gSlabPos;
  gSlabPos += kBlockSize;
  return block;
}

Block* NewBlock() {
  void* memory = nullptr;
  {
    std::lock_guard<std::mutex> lock(gCacheLock);
    auto& cache = Cache();
    auto& releasing = Releasing();
    auto& released = Released();
    if (!cache.empty()) {
      memory = cache.back();
      cache.pop_back();
    } else if (!releasing.empty()) {
      memory = releasing.back();
      releasing.pop_back();
    } else {
      if (!released.empty()) {
        memory = released.back();
        released.pop_back();
      } else {
        memory = CutBlock();
      }
      gBlockBytes.fetch_add(kBlockSize, std::memory_order_relaxed);
    }
  }
  KV_POISON(static_cast<char*>(memory) + kHeader, kBlockSize - kHeader);
  auto* block = static_cast<Block*>(memory);
  new (&block->Live) std::atomic<int64_t>(kBias);
  block->Arena = nullptr;
  return block;
}

void FreeBlock(Block* block) {
  KV_POISON(reinterpret_cast<char*>(block) + kHeader, kBlockSize - kHeader);
  std::lock_guard<std::mutex> lock(gCacheLock);
  auto& cache = Cache();
  if (cache.size() < kCachedBlocks) {
    cache.push_back(block);
    return;
  }
  auto& releasing = Releasing();
  releasing.push_back(block);
  if (releasing.size() < kReleaseBatch)
    return;
  // neighbours go in one call; a block's header is written anew when it is taken again
  std::sort(releasing.begin(), releasing.end());
  for (size_t i = 0; i < releasing.size();) {
    size_t j = i + 1;
    while (j < releasing.size() && static_cast<char*>(releasing[j]) == static_cast<char*>(releasing[j - 1]) + kBlockSize)
      ++j;
    madvise(releasing[i], (j - i) * kBlockSize, MADV_FREE);
    i = j;
  }
  Released().insert(Released().end(), releasing.begin(), releasing.end());
  gBlockBytes.fetch_sub(releasing.size() * kBlockSize, std::memory_order_relaxed);
  releasing.clear();
}

void ReleaseBlock(Block* block) {
  TkvXMLArena* const arena = block->Arena;
  FreeBlock(block);
  if (arena) KvXMLPoolReleaseArenaBlock(arena);
}

void Drop(Block* block, int64_t count) {
  if (block->Live.fetch_sub(count, std::memory_order_acq_rel) == count) ReleaseBlock(block);
}

struct ThreadState {
  Block* Current = nullptr;
  char* Pos = nullptr;
  char* End = nullptr;
  int64_t Count = 0;
  // Frees are counted here and settled with the block at once when the next free goes to
  // another block: a tree is mostly freed in the order it was made, block after block.
  Block* Freeing = nullptr;
  int64_t Freed = 0;
  bool Dead = false;  // the thread is ending: what its last destructors free is settled at once
  bool Guarded = false;

  void Settle() {
    if (!Freeing) return;
    Block* block = Freeing;
    Freeing = nullptr;
    Drop(block, std::exchange(Freed, 0));
  }

  void Retire() {
    if (!Current) return;
    Block* block = Current;
    Current = nullptr;
    Pos = End = nullptr;
    const int64_t share = kBias - Count;
    Count = 0;
    Drop(block, share);
  }
  void Guard();
  void Renew() {
    Guard();
    Retire();
    Current = NewBlock();
    Pos = reinterpret_cast<char*>(Current) + kHeader;
    End = reinterpret_cast<char*>(Current) + kBlockSize;
  }
};

// Plain data, so that reaching it costs no initialisation check; the guard below settles it
// when the thread ends.
constinit thread_local ThreadState tState;

struct ThreadGuard {
  volatile bool Touched = false;
  ~ThreadGuard() {
    tState.Settle();
    tState.Retire();
    tState.Dead = true;
  }
};
thread_local ThreadGuard tGuard;

void ThreadState::Guard() {
  if (Guarded) return;
  Guarded = true;
  tGuard.Touched = true;  // constructs the guard of this thread
}

}  // namespace kv_xmlpool_impl

void* KvXMLPool::Allocate(size_t size) {
  using namespace kv_xmlpool_impl;
  size = (size + 7) & ~size_t(7);
  if (size > MaxObject) return ::operator new(size);
  ThreadState& t = tState;
  if (size_t(t.End - t.Pos) < size) t.Renew();
  char* p = t.Pos;
  t.Pos += size;
  ++t.Count;
  KV_UNPOISON(p, size);
  return p;
}

void* KvXMLPool::AllocateAligned(size_t size) {
  using namespace kv_xmlpool_impl;
  size = (size + 15) & ~size_t(15);
  if (size > MaxObject) return ::operator new(size);
  ThreadState& t = tState;
  // blocks begin and end 16-aligned; the padding belongs to no object
  char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(t.Pos) + 15) & ~uintptr_t(15));
  if (!t.Pos || size_t(t.End - p) < size) {
    t.Renew();
    p = t.Pos;
  }
  t.Pos = p + size;
  ++t.Count;
  KV_UNPOISON(p, size);
  return p;
}

void KvXMLPool::Free(void* p, size_t size) noexcept {
  using namespace kv_xmlpool_impl;
  if (!p) return;
  size = (size + 7) & ~size_t(7);
  if (size > MaxObject) {
    ::operator delete(p);
    return;
  }
  KV_POISON(p, size);
  auto* block = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kBlockSize - 1));
  ThreadState& t = tState;
  if (t.Dead) {
    Drop(block, 1);
    return;
  }
  if (t.Freeing != block) {
    t.Guard();
    t.Settle();
    t.Freeing = block;
  }
  ++t.Freed;
}

void KvXMLPoolReleaseArenaBlock(TkvXMLArena* arena) { arena->Unref(); }

TkvXMLArena::TkvXMLArena() = default;

TkvXMLArena::~TkvXMLArena() = default;

void TkvXMLArena::NewBlock() {
  using namespace kv_xmlpool_impl;
  auto* finished = static_cast<Block*>(FCurrent);
  if (finished) finished->Live.fetch_add(std::exchange(FCount, 0), std::memory_order_relaxed);
  if (FBlocks.size() == FBlocks.capacity()) FBlocks.reserve(FBlocks.size() * 2 + 16);  // no throw once the block is made
  Block* block = kv_xmlpool_impl::NewBlock();
  block->Arena = this;
  FRefs.fetch_add(1, std::memory_order_relaxed);
  FBlocks.push_back(block);
  FCurrent = block;
  FPos = reinterpret_cast<char*>(block) + kHeader;
  FEnd = reinterpret_cast<char*>(block) + kBlockSize;
}

void* TkvXMLArena::AllocateSlow(size_t size) {
  using namespace kv_xmlpool_impl;
  if (size > KvXMLPool::MaxObject) {
    if (FLarge.size() == FLarge.capacity()) FLarge.reserve(FLarge.size() * 2 + 16);
    void* p = ::operator new(size);
    FLarge.push_back(p);
    return p;
  }
  if (size_t(FEnd - FPos) < size) NewBlock();
  char* p = FPos;
  FPos += size;
  ++FCount;
  KV_UNPOISON(p, size);
  return p;
}

TkvXMLArena* TkvXMLArena::Of(const void* p) {
  using namespace kv_xmlpool_impl;
  return reinterpret_cast<const Block*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kBlockSize - 1))->Arena;
}

void TkvXMLArena::Unref() {
  if (FRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void TkvXMLArena::Release(bool wholesale) {
  using namespace kv_xmlpool_impl;
  if (FCurrent) static_cast<Block*>(FCurrent)->Live.fetch_add(std::exchange(FCount, 0), std::memory_order_relaxed);
  FCurrent = nullptr;
  FPos = FEnd = nullptr;
  if (wholesale) {
    // nothing was freed from a tree left as it was read; whatever this thread counted
    // against a block of it goes with the block
    if (tState.Freeing && tState.Freeing->Arena == this) {
      tState.Freeing = nullptr;
      tState.Freed = 0;
    }
    for (void* p : FLarge) ::operator delete(p);
    for (void* block : FBlocks) FreeBlock(static_cast<Block*>(block));
    delete this;
    return;
  }
  // the blocks no object holds go now, the others with their last object
  std::vector<void*> blocks = std::move(FBlocks);
  FLarge = std::vector<void*>();
  for (void* block : blocks) Drop(static_cast<Block*>(block), kBias);
  Unref();
}

namespace kv_xmlpool_impl {
constexpr qsizetype kMaxInternedName = 128;
constexpr size_t kMaxInternedBytes = 4 * 1024 * 1024;

struct NameTable {
  std::mutex Lock;
  QHash<QByteArray, QString> Names;  // values are raw data over Storage, never freed
  size_t Bytes = 0;
};

NameTable& Names() {
  static auto* table = new NameTable;  // never destroyed: the texts it hands out must stay
  return *table;
}
}  // namespace kv_xmlpool_impl

QString KvXMLFromUtf8(const char* data, qsizetype size) {
  if (size < 3 || std::memcmp(data, "\xEF\xBB\xBF", 3) != 0) return QString::fromUtf8(data, size);
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  return decoder.decode(QByteArrayView(data, size));
}

QString KvXMLInternName(const char* utf8, qsizetype size) {
  using namespace kv_xmlpool_impl;
  if (size > kMaxInternedName) return KvXMLFromUtf8(utf8, size);
  NameTable& table = Names();
  const QByteArray key = QByteArray::fromRawData(utf8, size);
  std::lock_guard<std::mutex> lock(table.Lock);
  const auto found = table.Names.constFind(key);
  if (found != table.Names.cend()) return *found;
  const QString text = KvXMLFromUtf8(utf8, size);
  if (table.Bytes + size_t(text.size()) * 2 > kMaxInternedBytes) return text;
  auto* storage = new char16_t[size_t(text.size()) + 1];
  std::memcpy(storage, text.utf16(), size_t(text.size() + 1) * 2);
  const QString raw = QString::fromRawData(reinterpret_cast<const QChar*>(storage), text.size());
  table.Names.insert(QByteArray(utf8, size), raw);
  table.Bytes += size_t(text.size()) * 2 + size_t(size) + 64;
  return raw;
}

size_t KvXMLPool::BlockBytes() { return kv_xmlpool_impl::gBlockBytes.load(std::memory_order_relaxed); }

bool KvIsValidUtf8(const char* data, qsizetype size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* const end = p + size;
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      p += KvAsciiWords(p, end);
      continue;
    }
    uint32_t cp;
    const int bytes = KvUtf8Next(p, end, cp);
    if (!bytes) return false;
    p += bytes;
    // two-byte characters (Cyrillic) are the common case: four at a time
    if (bytes == 2) p += KvUtf8PairWords(p, end);
  }
  return true;
}

void TkvXMLText::Free() {
  const char* data = std::exchange(FData, nullptr);
  const uint64_t size = std::exchange(FSize, 0);
  if (size & kBorrowedFlag) return;
  const uint64_t units = size & kSizeMask;
  KvXMLPool::Free(const_cast<char*>(data), size_t(units) * ((size & kUtf16Flag) ? 2 : 1));
}

void TkvXMLText::SetUtf8(const char* data, qsizetype size, TkvXMLArena* arena) {
  Clear();
  if (size <= 0) return;
  auto* bytes = static_cast<char*>(arena ? arena->Allocate(size_t(size)) : KvXMLPool::Allocate(size_t(size)));
  std::memcpy(bytes, data, size_t(size));
  FData = bytes;
  FSize = uint64_t(size);
}

bool TkvXMLText::IsValidUtf8() const {
  if (!IsUtf8()) return false;
  if (!(FSize & kCheckedFlag)) {
    const bool valid = KvIsValidUtf8(Utf8(), Size());
    FSize |= kCheckedFlag | (valid ? kValidFlag : 0);
  }
  return FSize & kValidFlag;
}

void TkvXMLText::SetText(QStringView text) {
  Clear();
  if (text.isEmpty()) return;
  const size_t size = size_t(text.size());
  auto* units = static_cast<char*>(KvXMLPool::Allocate(size * 2));
  std::memcpy(units, text.utf16(), size * 2);
  FData = units;
  FSize = uint64_t(size) | kUtf16Flag;
}

QString TkvXMLText::ToString() const {
  if (!FData) return QString();
  if (IsUtf8()) return KvXMLFromUtf8(Utf8(), Size());
  return QString(reinterpret_cast<const QChar*>(Utf16()), Size());
}

bool TkvXMLText::Equals(QStringView text) const {
  if (!FData) return text.isEmpty();
  if (!IsUtf8()) return QStringView(Utf16(), Size()) == text;
  return QAnyStringView::compare(QUtf8StringView(Utf8(), Size()), text) == 0;
}
