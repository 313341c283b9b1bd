#pragma once
// Weak references: links that outlive what they point at read null afterwards instead of
// dangling (graphic objects and their vertices in shared-property links, clipboard,
// history and commands; error list entries in the grids that show them).
//
// The shared block's counts are atomic: references are copied and dropped on several
// threads (the clipboard list is read under its own lock by any thread, history items
// live on the main thread). A reference says only whether the object was alive when
// asked; using the object itself stays the business of the thread that owns it.

#include <atomic>
#include <utility>

// Base of what weak references may point at. The control block is made when the first
// reference is taken, so an object nobody watches pays one null pointer.
class TkvWeakTarget {
public:
  TkvWeakTarget() = default;
  TkvWeakTarget(const TkvWeakTarget&) = delete;
  TkvWeakTarget& operator=(const TkvWeakTarget&) = delete;

protected:
  ~TkvWeakTarget() { ReleaseWeak(); }
  // From here on every reference answers null.
  void ReleaseWeak();

private:
  template <class T>
  friend class TkvWeakRef;
  struct TBlock {
    std::atomic<TkvWeakTarget*> Target;
    std::atomic<int> Refs;  // the references plus one for a living target
  };
  TBlock* AcquireWeak();

  std::atomic<TBlock*> FWeak = nullptr;
};

// A pointer that turns null when its object starts being destroyed.
template <class T>
class TkvWeakRef {
public:
  TkvWeakRef() = default;
  TkvWeakRef(T* object) : FBlock(object ? object->AcquireWeak() : nullptr) {}  // NOLINT
  TkvWeakRef(const TkvWeakRef& other) : FBlock(other.FBlock) {
    if (FBlock) FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  TkvWeakRef(TkvWeakRef&& other) noexcept : FBlock(std::exchange(other.FBlock, nullptr)) {}
  TkvWeakRef& operator=(TkvWeakRef other) noexcept {
    std::swap(FBlock, other.FBlock);
    return *this;
  }
  ~TkvWeakRef() { Drop(); }

  T* Get() const {
    TkvWeakTarget* target = FBlock ? FBlock->Target.load(std::memory_order_acquire) : nullptr;
    return target ? static_cast<T*>(target) : nullptr;
  }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    Drop();
    FBlock = nullptr;
  }

private:
  void Drop() {
    if (FBlock && FBlock->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete FBlock;
  }

  TkvWeakTarget::TBlock* FBlock = nullptr;
};
