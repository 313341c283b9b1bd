#include "core/kv_xmlpool.h"

#include <QHash>
#include <QStringDecoder>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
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
#define KV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KV_POISON(p, n) ((void)(p), (void)(n))
#define KV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace kv_xmlpool_impl {

constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kHeader = 64;  // the header keeps its own cache line
// Blocks kept for reuse instead of going back to the system: a document loaded again and
// again does not fault its pages in every time.
constexpr size_t kCachedBlocks = 1024;  // 64 MiB
// While a block is being cut from, its count carries this bias, so frees from other threads
// can never bring it to zero before its thread lets go of it.
constexpr int64_t kBias = int64_t(1) << 40;

struct Block {
  std::atomic<int64_t> Live;
};

std::atomic<size_t> gBlockBytes{0};
std::mutex gCacheLock;
std::vector<void*>& Cache() {
  static auto* cache = new std::vector<void*>;  // never destroyed: threads may free late
  return *cache;
}

Block* NewBlock() {
  void* memory = nullptr;
  {
    std::lock_guard<std::mutex> lock(gCacheLock);
    auto& cache = Cache();
    if (!cache.empty()) {
      memory = cache.back();
      cache.pop_back();
    }
  }
  if (!memory) {
    memory = std::aligned_alloc(kBlockSize, kBlockSize);
    if (!memory) throw std::bad_alloc();
    gBlockBytes.fetch_add(kBlockSize, std::memory_order_relaxed);
  }
  KV_POISON(static_cast<char*>(memory) + kHeader, kBlockSize - kHeader);
  auto* block = static_cast<Block*>(memory);
  new (&block->Live) std::atomic<int64_t>(kBias);
  return block;
}

void ReleaseBlock(Block* block) {
  {
    std::lock_guard<std::mutex> lock(gCacheLock);
    auto& cache = Cache();
    if (cache.size() < kCachedBlocks) {
      cache.push_back(block);
      return;
    }
  }
  gBlockBytes.fetch_sub(kBlockSize, std::memory_order_relaxed);
  std::free(block);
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

size_t TkvXMLText::BlockSize(uint64_t size) {
  const uint64_t units = size & kSizeMask;
  return sizeof(Data) + size_t(units) * ((size & kUtf16Flag) ? 2 : 1);
}

void TkvXMLText::Clear() {
  if (!FData) return;
  Data* data = FData;
  FData = nullptr;
  KvXMLPool::Free(data, BlockSize(data->Size));
}

void TkvXMLText::SetUtf8(const char* data, qsizetype size) {
  Clear();
  if (size <= 0) return;
  auto* block = static_cast<Data*>(KvXMLPool::Allocate(sizeof(Data) + size_t(size)));
  block->Size = uint64_t(size);
  std::memcpy(block + 1, data, size_t(size));
  FData = block;
}

bool TkvXMLText::IsValidUtf8() const {
  if (!IsUtf8()) return false;
  if (!(FData->Size & kCheckedFlag)) {
    const bool valid = KvIsValidUtf8(Utf8(), Size());
    FData->Size |= kCheckedFlag | (valid ? kValidFlag : 0);
  }
  return FData->Size & kValidFlag;
}

void TkvXMLText::SetText(QStringView text) {
  Clear();
  if (text.isEmpty()) return;
  const size_t size = size_t(text.size());
  auto* block = static_cast<Data*>(KvXMLPool::Allocate(sizeof(Data) + size * 2));
  block->Size = uint64_t(size) | kUtf16Flag;
  std::memcpy(block + 1, text.utf16(), size * 2);
  FData = block;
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
