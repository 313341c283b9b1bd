/*
 * Gives a drawing row one owned link to a room and lets its table fill or drop these links for all
 * its rows, while the link itself decides which room fits.
 */
#include "models/field/drawing/kv_polkinds.h"

#include "models/field/primitives/kv_polconsts.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"

#include <algorithm>

// ---------------------------------------------------------------- room-linked rows

TkvPolRoomLinkedItem::TkvPolRoomLinkedItem(TCollection* collection) : TkvPolDBGItem(collection) {
  // The link has to name its owner, so it is made in the constructor body on an already built
  // base.
  FRoomLink = std::make_unique<TkvPolGeometryLink>(this);
}

TkvPolRoomLinkedItem::~TkvPolRoomLinkedItem() = default;

TkvPolDBGItem* TkvPolRoomLinkedItem::GetRoom() const { return FRoomLink ? FRoomLink->GetTarget() : nullptr; }

void TkvPolRoomLinkedTable::AutoLink() {
  TkvPolMap* map = GetPolMap();
  TkvTable* rooms = map ? map->GetRoomTable() : nullptr;
  if (!rooms) return;
  // A row that already has a room is skipped and keeps it; ClearLinks first makes the search start
  // afresh.
  for (int i = 0; i < GetCount(); ++i)
    if (auto* row = dynamic_cast<TkvPolRoomLinkedItem*>(GetItem(i)); row && !row->GetRoom())
      row->GetRoomLink()->AutoLinkIn(rooms);
}

void TkvPolRoomLinkedTable::ClearLinks() {
  for (int i = 0; i < GetCount(); ++i)
    if (auto* row = dynamic_cast<TkvPolRoomLinkedItem*>(GetItem(i))) row->GetRoomLink()->Unlink();
}

// ---------------------------------------------------------------- kinds

