#pragma once
// Weak references to graphic objects and their vertices: links that outlive what they
// point at (shared-property links, clipboard, history, commands) read null afterwards
// instead of dangling.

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
    TkvWeakTarget* Target;
    int Refs;  // the references plus one for a living target
  };
  TBlock* AcquireWeak();

  TBlock* FWeak = nullptr;
};

// A pointer that turns null when its object starts being destroyed.
template <class T>
class TkvWeakRef {
public:
  TkvWeakRef() = default;
  TkvWeakRef(T* object) : FBlock(object ? object->AcquireWeak() : nullptr) {}  // NOLINT
  TkvWeakRef(const TkvWeakRef& other) : FBlock(other.FBlock) {
    if (FBlock) ++FBlock->Refs;
  }
  TkvWeakRef(TkvWeakRef&& other) noexcept : FBlock(std::exchange(other.FBlock, nullptr)) {}
  TkvWeakRef& operator=(TkvWeakRef other) noexcept {
    std::swap(FBlock, other.FBlock);
    return *this;
  }
  ~TkvWeakRef() { Drop(); }

  T* Get() const { return FBlock && FBlock->Target ? static_cast<T*>(FBlock->Target) : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    Drop();
    FBlock = nullptr;
  }

private:
  void Drop() {
    if (FBlock && --FBlock->Refs == 0) delete FBlock;
  }

  TkvWeakTarget::TBlock* FBlock = nullptr;
};
