#pragma once
// List of pointers of an XML node (its children or attributes): one pointer in the node,
// the items in one piece of pool memory, nothing at all while the list is empty.

#include <cstdint>
#include <cstring>
#include <utility>

#include "core/kv_xmlpool.h"

template <typename T>
class TkvXMLPtrList {
public:
  TkvXMLPtrList() = default;
  ~TkvXMLPtrList() { Release(); }
  TkvXMLPtrList(const TkvXMLPtrList&) = delete;
  TkvXMLPtrList& operator=(const TkvXMLPtrList&) = delete;
  TkvXMLPtrList(TkvXMLPtrList&& other) noexcept : FData(std::exchange(other.FData, nullptr)) {}
  TkvXMLPtrList& operator=(TkvXMLPtrList&& other) noexcept {
    if (this != &other) {
      Release();
      FData = std::exchange(other.FData, nullptr);
    }
    return *this;
  }

  bool empty() const { return !FData || FData->Count == 0; }
  size_t size() const { return FData ? FData->Count : 0; }
  T* operator[](size_t index) const { return FData->Items[index]; }
  T* back() const { return FData->Items[FData->Count - 1]; }
  T* const* begin() const { return FData ? FData->Items : nullptr; }
  T* const* end() const { return FData ? FData->Items + FData->Count : nullptr; }

  void push_back(T* item) {
    if (!FData || FData->Count == FData->Capacity) Grow();
    FData->Items[FData->Count++] = item;
  }
  // Removes the first entry of the item, searching from the back (nodes mostly leave in
  // reverse order of arrival); the memory goes when the last entry leaves.
  bool remove(T* item) {
    if (!FData) return false;
    for (uint32_t i = FData->Count; i-- > 0;) {
      if (FData->Items[i] != item) continue;
      std::memmove(FData->Items + i, FData->Items + i + 1, (FData->Count - i - 1) * sizeof(T*));
      if (--FData->Count == 0) Release();
      return true;
    }
    return false;
  }
  // Room for exactly this many items (the list being empty), in memory of the arena.
  void Reserve(size_t count, TkvXMLArena* arena) {
    Release();
    if (count == 0) return;
    const size_t bytes = Bytes(uint32_t(count));
    auto* data = static_cast<Data*>(arena ? arena->Allocate(bytes) : KvXMLPool::Allocate(bytes));
    data->Capacity = uint32_t(count);
    data->Count = 0;
    FData = data;
  }
  // The list holds just these items, in memory of the arena (of the pool without one).
  void Assign(T* const* items, size_t count, TkvXMLArena* arena) {
    Reserve(count, arena);
    if (count == 0) return;
    FData->Count = uint32_t(count);
    std::memcpy(FData->Items, items, count * sizeof(T*));
  }
  void pop_back() {
    if (--FData->Count == 0) Release();
  }
  void Release() {
    if (!FData) return;
    KvXMLPool::Free(FData, Bytes(FData->Capacity));
    FData = nullptr;
  }

private:
  struct Data {
    uint32_t Count;
    uint32_t Capacity;
    T* Items[1];
  };
  static size_t Bytes(uint32_t capacity) { return sizeof(Data) + (capacity - 1) * sizeof(T*); }
  void Grow() {
    const uint32_t capacity = FData ? FData->Capacity * 2 : 4;
    auto* data = static_cast<Data*>(KvXMLPool::Allocate(Bytes(capacity)));
    data->Capacity = capacity;
    data->Count = 0;
    if (FData) {
      data->Count = FData->Count;
      std::memcpy(data->Items, FData->Items, FData->Count * sizeof(T*));
      KvXMLPool::Free(FData, Bytes(FData->Capacity));
    }
    FData = data;
  }
  Data* FData = nullptr;
};
