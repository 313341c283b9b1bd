#pragma once
// Growable array of plain values or non-owned pointers. Copies share one storage
// block with a plain (single-thread) reference count; only changes of count or
// capacity detach a shared copy. Writing through ItemPtr never detaches: the
// change is seen by every array sharing the block.

#include "platform/sysutils.h"

#include <QString>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <class T>
class TkvArray {
  static_assert(std::is_trivially_copyable_v<T>,
                "TkvArray holds plain values or pointers it does not own");
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned elements are not supported");

public:
  TkvArray() : FBlock(NewBlock(0, DefaultCapacity(0))) {}

  TkvArray(const TkvArray& src) : FBlock(src.FBlock) { ++FBlock->RefCount; }

  // A new unshared block with a copy of src's elements start .. start + count - 1;
  // the count is cut to what the source holds, a negative count means none.
  TkvArray(const TkvArray& src, int start, int count) {
    if (&src == this) throw Exception(QStringLiteral("Itself constructor"));
    src.CheckIndex(start);
    const int available = src.GetCount() - start;
    if (count < 0) count = 0;
    if (count > available) count = available;
    FBlock = NewBlock(count, DefaultCapacity(count));
    CopyElements(Data(FBlock), Data(src.FBlock) + start, count);
  }

  ~TkvArray() { Release(FBlock); }

  TkvArray& operator=(const TkvArray& other) {
    Assign(other);
    return *this;
  }

  // Shares other's block.
  void Assign(const TkvArray& other) {
    if (&other == this) return;
    Block* incoming = other.FBlock;
    ++incoming->RefCount;
    Block* old = FBlock;
    FBlock = incoming;
    Release(old);
  }

  int GetCount() const { return FBlock->Count; }
  int GetCapacity() const { return FBlock->Capacity; }
  // Number of arrays sharing this array's block.
  int RefCount() const { return FBlock->RefCount; }

  void SetCount(int n) {
    if (n < 0) throw Exception(QStringLiteral("Invalid count value ") + QString::number(n));
    const int count = FBlock->Count;
    if (n == count) return;
    if (n < count) {
      if (FBlock->RefCount > 1) Replace(NewCopy(n, DefaultCapacity(n)));
      else FBlock->Count = n;
      return;
    }
    if (FBlock->RefCount > 1) Replace(NewCopy(count, DefaultCapacity(n)));
    else if (FBlock->Capacity < n) Resize(DefaultCapacity(n));
    T* data = Data(FBlock);
    for (int i = count; i < n; ++i) data[i] = T{};
    FBlock->Count = n;
  }

  // Ignored when n equals the capacity or is below the count.
  void SetCapacity(int n) {
    if (n == FBlock->Capacity || n < FBlock->Count) return;
    if (FBlock->RefCount > 1) Replace(NewCopy(FBlock->Count, n));
    else Resize(n);
  }

  T Add(const T& value) {
    const T copy = value;  // value may live inside the block that is about to move
    SetCount(FBlock->Count + 1);
    Data(FBlock)[FBlock->Count - 1] = copy;
    return copy;
  }

  T GetItem(int index) const {
    CheckIndex(index);
    return Data(FBlock)[index];
  }
  T operator[](int index) const { return GetItem(index); }

  // Address of the element inside the current block (no detach).
  T* ItemPtr(int index) {
    CheckIndex(index);
    return Data(FBlock) + index;
  }
  const T* ItemPtr(int index) const {
    CheckIndex(index);
    return Data(FBlock) + index;
  }

  void Delete(int index) {
    CheckIndex(index);
    const int count = FBlock->Count;
    if (FBlock->RefCount > 1) {
      Block* block = NewBlock(count - 1, DefaultCapacity(count - 1));
      const T* src = Data(FBlock);
      T* dst = Data(block);
      CopyElements(dst, src, index);
      CopyElements(dst + index, src + index + 1, count - 1 - index);
      Replace(block);
      return;
    }
    T* data = Data(FBlock);
    std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + 1),
                 sizeof(T) * static_cast<size_t>(count - 1 - index));
    data[count - 1] = T{};
    FBlock->Count = count - 1;
  }

  void CheckIndex(int index) const {
    if (index < 0 || index >= FBlock->Count)
      throw Exception(QStringLiteral("Invalid index ") + QString::number(index));
  }

  // Read-only iteration over the elements in use.
  const T* begin() const { return Data(FBlock); }
  const T* end() const { return Data(FBlock) + FBlock->Count; }

private:
  struct Block {
    int RefCount;
    int Count;
    int Capacity;
  };
  static constexpr size_t kDataOffset = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);

  static int DefaultCapacity(int n) {
    if (n > INT_MAX - 4) throw std::bad_alloc();
    return n / 4 * 4 + 4;
  }
  static size_t BlockBytes(int capacity) {
    return kDataOffset + sizeof(T) * static_cast<size_t>(capacity);
  }
  static T* Data(Block* block) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(block) + kDataOffset);
  }
  static void CopyElements(T* dst, const T* src, int count) {
    if (count > 0)
      std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T) * static_cast<size_t>(count));
  }

  // Blocks live in malloc'ed memory so that an unshared block can grow with realloc
  // (large blocks are then remapped instead of copied).
  static Block* NewBlock(int count, int capacity) {
    void* memory = std::malloc(BlockBytes(capacity));
    if (!memory) throw std::bad_alloc();
    Block* block = static_cast<Block*>(memory);
    block->RefCount = 1;
    block->Count = count;
    block->Capacity = capacity;
    return block;
  }
  // GCC 12 cannot see that a shared block is freed only by its last owner and warns
  // at inlined call sites; the count makes the free reachable exactly once.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
  static void Release(Block* block) {
    if (--block->RefCount == 0) std::free(block);
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

  // A new unshared block with the first `count` elements of the current one.
  Block* NewCopy(int count, int capacity) const {
    Block* block = NewBlock(count, capacity);
    CopyElements(Data(block), Data(FBlock), count);
    return block;
  }
  void Replace(Block* block) {
    Block* old = FBlock;
    FBlock = block;
    Release(old);
  }
  // Unshared block only.
  void Resize(int capacity) {
    void* memory = std::realloc(FBlock, BlockBytes(capacity));
    if (!memory) throw std::bad_alloc();
    FBlock = static_cast<Block*>(memory);
    FBlock->Capacity = capacity;
  }

  Block* FBlock;
};

using TkvIntArray = TkvArray<int>;
using TkvDoubleArray = TkvArray<double>;
