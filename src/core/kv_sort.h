#pragma once
// Quicksort of pointer lists and collections with a caller's comparison
// compare(context, a, b) -> negative, 0 or positive. The algorithm is fixed (middle
// pivot held by value, not stable): the order it leaves equal keys in is visible to
// users of sorted error lists, so do not swap it for std::sort.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class TCollection;
class TCollectionItem;

namespace kv_sort_impl {

template <class P, class Compare>
void QuickSort(std::vector<P>& list, int low, int high, Compare& compare, void* context) {
  // The bounds checks only matter for a comparison that is not a consistent
  // ordering; with a consistent one the scans stop at a stopper first.
  int i;
  do {
    i = low;
    int j = high;
    const P pivot = list[static_cast<size_t>((low + high) / 2)];
    do {
      while (compare(context, list[static_cast<size_t>(i)], pivot) < 0) {
        if (i == high) break;
        ++i;
      }
      while (compare(context, list[static_cast<size_t>(j)], pivot) > 0) {
        if (j == low) break;
        --j;
      }
      if (i <= j) {
        if (i != j) std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (low < j) QuickSort(list, low, j, compare, context);
    low = i;
  } while (i < high);
}

}  // namespace kv_sort_impl

// Sorts a list of pointers in place; nothing for fewer than two items.
template <class P, class Compare>
void SortList(std::vector<P>& list, Compare compare, void* context) {
  if (list.size() < 2) return;
  kv_sort_impl::QuickSort(list, 0, static_cast<int>(list.size()) - 1, compare, context);
}

using TCollectionSortCompare = std::function<int(void* context, TCollectionItem* a, TCollectionItem* b)>;

// Detaches the items into a list, sorts it and attaches them again in the new order,
// all inside one update bracket; the items are re-attached also when the comparison
// raises. Nothing for fewer than two items.
void SortCollection(TCollection* collection, const TCollectionSortCompare& compare, void* context);
