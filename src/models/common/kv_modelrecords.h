#pragma once
// Record arrays and look-ups of the older fire models. Records refer to each other by
// index or id, never by address, so an add or delete that reallocates an array leaves
// no stale reference behind.

#include <QHash>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

// An owned array of records; count() is always the number of records.
template <class T>
class TkvRecordArray {
public:
  int32_t count() const { return static_cast<int32_t>(FItems.size()); }
  bool empty() const { return FItems.empty(); }
  bool valid(int32_t index) const { return index >= 0 && index < count(); }
  T& operator[](int32_t index) { return FItems[static_cast<size_t>(index)]; }
  const T& operator[](int32_t index) const { return FItems[static_cast<size_t>(index)]; }
  // The record at the index, or null for an index out of range (-1 included).
  T* at_or_null(int32_t index) { return valid(index) ? &FItems[static_cast<size_t>(index)] : nullptr; }
  const T* at_or_null(int32_t index) const { return valid(index) ? &FItems[static_cast<size_t>(index)] : nullptr; }

  // Appends n default records; returns the index of the first (the former count). The
  // array grows or stays as it was (strong guarantee).
  int32_t add(int32_t n) {
    const int32_t first = count();
    if (n > 0) FItems.resize(FItems.size() + static_cast<size_t>(n));
    return first;
  }
  // Removes one record, keeping the order of the others.
  void remove(int32_t index) {
    if (valid(index)) FItems.erase(FItems.begin() + index);
  }
  void clear() { FItems.clear(); }
  void reserve(int32_t n) { FItems.reserve(static_cast<size_t>(n)); }

  auto begin() { return FItems.begin(); }
  auto end() { return FItems.end(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  std::vector<T>& items() { return FItems; }
  const std::vector<T>& items() const { return FItems; }

private:
  std::vector<T> FItems;
};

// Index of the first record whose member equals the value at another index than
// `except_index` (-1 excludes none); -1 when none.
template <class T, class M, class V>
int32_t kv_index_of(const TkvRecordArray<T>& records, M T::*member, const V& value, int32_t except_index = -1) {
  for (int32_t i = 0; i < records.count(); ++i)
    if (i != except_index && records[i].*member == value) return i;
  return -1;
}
// The same for a number: -1 for a negative number (the models' "none").
template <class T>
int32_t kv_index_of_number(const TkvRecordArray<T>& records, int32_t T::*member, int32_t number) {
  if (number < 0) return -1;
  return kv_index_of(records, member, number);
}
// First opening at or after `start` (a negative start counts as 0) whose member equals
// the value: repeated calls from the previous result + 1 walk all of them.
template <class T>
int32_t kv_index_of_from(const TkvRecordArray<T>& records, int32_t T::*member, int32_t value, int32_t start) {
  for (int32_t i = start < 0 ? 0 : start; i < records.count(); ++i)
    if (records[i].*member == value) return i;
  return -1;
}

// Index of the first record of each key, for look-ups done many times over one array
// (relinking, deriving results). Built once; stale after the array changes.
template <class K>
class TkvFirstIndex {
public:
  TkvFirstIndex() = default;
  template <class T, class M>
  TkvFirstIndex(const TkvRecordArray<T>& records, M T::*member) {
    FMap.reserve(static_cast<size_t>(records.count()));
    for (int32_t i = 0; i < records.count(); ++i) FMap.emplace(records[i].*member, i);  // keeps the first
  }
  int32_t find(const K& key) const {
    const auto it = FMap.find(key);
    return it == FMap.end() ? -1 : it->second;
  }

private:
  struct Hash {
    size_t operator()(const QString& s) const { return qHash(s); }
    size_t operator()(int32_t v) const { return std::hash<int32_t>()(v); }
  };
  std::unordered_map<K, int32_t, Hash> FMap;
};
using TkvIdIndex = TkvFirstIndex<QString>;
using TkvNumberIndex = TkvFirstIndex<int32_t>;

// A room number's index: -1 for a negative number even when some room holds one.
inline int32_t kv_find_number(const TkvNumberIndex& index, int32_t number) {
  return number < 0 ? -1 : index.find(number);
}
