#pragma once
// An allocator for the short lists objects of a drawing keep by the thousand (links, the
// openings of a room): their buffers are cut from the thread's blocks of small objects
// instead of being asked of the heap one by one.

#include "core/kv_xmlpool.h"

#include <cstddef>

template <class T>
class TkvPoolAllocator {
public:
  using value_type = T;

  TkvPoolAllocator() noexcept = default;
  template <class U>
  TkvPoolAllocator(const TkvPoolAllocator<U>& /*other*/) noexcept {}

  static_assert(alignof(T) <= 8, "the pool aligns to eight bytes");
  T* allocate(size_t n) { return static_cast<T*>(KvXMLPool::Allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { KvXMLPool::Free(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const TkvPoolAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};
