#pragma once
// dynamic_cast for a walk over many objects of few classes. Where the wanted class lies in
// an object (or that it is not there) follows from the object's class and from which of
// its parts the pointer names, so the answer is kept for the last class seen: each further
// object of that class costs a typeid instead of a search of the class tree.

#include <cstddef>
#include <typeinfo>

template <class To>
class TkvCastMemo {
public:
  template <class From>
  To* operator()(From* object) {
    if (!object) return nullptr;
    const std::type_info* type = &typeid(*object);
    const auto* bytes = reinterpret_cast<const char*>(object);
    // the part named: an object may hold a base class more than once
    const std::ptrdiff_t part = bytes - static_cast<const char*>(dynamic_cast<const void*>(object));
    if (type != FType || part != FPart) {
      To* cast = dynamic_cast<To*>(object);
      FType = type;
      FPart = part;
      FFound = cast != nullptr;
      FShift = cast ? reinterpret_cast<const char*>(cast) - bytes : 0;
      return cast;
    }
    if (!FFound) return nullptr;
    return reinterpret_cast<To*>(const_cast<char*>(bytes) + FShift);
  }

private:
  const std::type_info* FType = nullptr;
  std::ptrdiff_t FPart = 0;
  std::ptrdiff_t FShift = 0;
  bool FFound = false;
};

// dynamic_cast through a memo of the calling thread shared by every caller of the same
// two classes: for hot casts whose callers walk runs of objects of one class.
template <class To, class From>
To* KvMemoCast(From* object) {
  thread_local TkvCastMemo<To> memo;
  return memo(object);
}
