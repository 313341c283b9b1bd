#include "core/kv_sort.h"

#include "platform/collection.h"

void SortCollection(TCollection* collection, const TCollectionSortCompare& compare, void* context) {
  if (!collection || collection->Count() < 2) return;
  // Re-attaches whatever the list holds, in its current order, and closes the bracket.
  struct Restore {
    TCollection* Collection;
    std::vector<TCollectionItem*> Items;
    ~Restore() {
      for (TCollectionItem* item : Items) item->SetCollection(Collection);
      Collection->EndUpdate();
    }
  };
  const int count = collection->Count();
  std::vector<TCollectionItem*> items(static_cast<size_t>(count));
  collection->BeginUpdate();
  Restore restore{collection, {}};
  // Taken from the back (cheaper for the underlying list); the list keeps the order.
  for (int i = count - 1; i >= 0; --i) {
    TCollectionItem* item = collection->GetItem(i);
    item->SetCollection(nullptr);
    items[static_cast<size_t>(i)] = item;
  }
  restore.Items.swap(items);
  SortList(restore.Items, compare, context);
}
