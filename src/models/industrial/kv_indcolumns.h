#pragma once
// One column of a row class's declared list: the member it is read into and written from,
// the server's column, and the value's name in the validator where the row feeds one.

#include "core/kv_nullable.h"

template <class Owner, class T>
struct TkvIndColumn {
  T Owner::*Value;
  const char16_t* Column;
  const char16_t* Name = nullptr;
};

// Assigns only a different value: a row settled before its save is then only read by the
// save's thread while the plan may be painted.
template <class T>
void KvIndSettle(T& field, const T& value) {
  if (!(field == value)) field = value;
}

// kvBool compares by value only: a null flag must still take a stated false.
inline void KvIndSettle(kvBool& field, bool value) {
  if (field.IsNull() || field.Value() != value) field = value;
}
