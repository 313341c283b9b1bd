#include "platform/collection.h"

#include "platform/sysutils.h"

#include <algorithm>
#include <iterator>
#include <vector>

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == FCollection) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  const auto& items = FCollection->FItems;
  if (FIndex < 0 || FIndex >= items.size() || items[FIndex] != this)
    FCollection->Renumber();
  return FIndex;
}

void TCollectionItem::SetIndex(int index) {
  const int current = Index();
  if (current < 0 || index == current) return;
  auto& items = FCollection->FItems;
  if (index < 0) index = 0;
  if (index >= static_cast<int>(items.size())) index = static_cast<int>(items.size()) - 1;
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
  FCollection->Changed();
}

QString TCollectionItem::GetDisplayName() const { return ClassNameOf(this); }

TCollection::~TCollection() {
  ++FUpdateCount;  // no Update calls while tearing down
  while (!FItems.empty()) delete FItems.back();
}

void TCollection::Renumber() const {
  for (qsizetype i = 0; i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<int>(i);
}

void TCollection::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw Exception(Format(QStringLiteral("Индекс %d выходит за пределы границ."), {index}));
}

TCollectionItem* TCollection::CreateItem() { return new TCollectionItem(this); }

namespace {

// Collections inside Add on this thread. The item joins the list from its base
// constructor; whoever hears of it must see the whole item, so the notice waits until
// CreateItem has made it.
thread_local std::vector<const TCollection*> tlsAdding;

bool IsAdding(const TCollection* collection) {
  return std::find(tlsAdding.rbegin(), tlsAdding.rend(), collection) != tlsAdding.rend();
}

}  // namespace

TCollectionItem* TCollection::AddHeard() {
  tlsAdding.push_back(this);
  TCollectionItem* item = nullptr;
  try {
    item = CreateItem();
  } catch (...) {
    tlsAdding.pop_back();
    throw;
  }
  tlsAdding.pop_back();
  Changed(item);
  return item;
}

TCollectionItem* TCollection::Insert(int index) {
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  CheckIndex(index);
  delete FItems[index];
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  while (!FItems.empty()) delete FItems.back();
  EndUpdate();
}

void TCollection::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(FItems[a], FItems[b]);
  Changed();
}

void TCollection::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Changed(TCollectionItem* item) {
  if (FUpdateCount == 0) Update(item);
}

void TCollection::InsertItem(TCollectionItem* item) {
  FItems.push_back(item);
  item->FIndex = static_cast<int>(FItems.size()) - 1;
  item->FCollection = this;
  item->FID = FNextID++;
  ItemInserted(item);
  // Inside a bracket nobody hears of it now: the thread's adding list is not looked at.
  if (FUpdateCount == 0 && (tlsAdding.empty() || !IsAdding(this))) Changed(item);
}

void TCollection::RemoveItem(TCollectionItem* item) {
  const int at = item->FIndex;
  if (at >= 0 && at < FItems.size() && FItems[at] == item) {
    FItems.erase(FItems.begin() + at);
  } else {
    // Freeing runs from the back, so search from there: clearing a wide list stays linear.
    auto it = std::find(FItems.rbegin(), FItems.rend(), item);
    if (it != FItems.rend()) FItems.erase(std::next(it).base());
  }
  item->FIndex = -1;
  item->FCollection = nullptr;
  ItemRemoved(item);
  Changed();
}
