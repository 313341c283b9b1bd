#pragma once
// One column of a row class's declared list: the member it is read into and written from,
// the server's column, and the value's name in the validator where the row feeds one.

template <class Owner, class T>
struct TkvIndColumn {
  T Owner::*Value;
  const char16_t* Column;
  const char16_t* Name = nullptr;
};
