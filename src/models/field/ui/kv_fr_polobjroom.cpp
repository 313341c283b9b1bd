/*
 * Offers the rooms that have a wanted relation to an outline copy and tracks which one is chosen.
 * Bind starts with a preview and the object's own room; FillRooms then rebuilds the list whenever
 * the editor asks, keeping the choice if it is still listed. FShown holds the choice last shown,
 * so OnChange is raised for a different room and not for a mere refill.
 */
#include "models/field/ui/kv_fr_polobjroom.h"

#include "models/field/drawing/kv_polrooms.h"
#include "models/field/ui/kv_fr_polobjpreview.h"
#include "platform/sysutils.h"

#include <QComboBox>

// The pointer travels as a plain integer: the line neither owns the room nor notices its deletion,
// so lines must not outlive their rooms.
QVariant KvPolRoomVariant(TkvPolDBGItem* room) { return QVariant::fromValue(reinterpret_cast<quintptr>(room)); }

TkvPolDBGItem* KvPolRoomOfVariant(const QVariant& value) {
  return value.isValid() ? reinterpret_cast<TkvPolDBGItem*>(value.value<quintptr>()) : nullptr;
}

TFr_kv_PolObjectRoomEdit::TFr_kv_PolObjectRoomEdit(QWidget* parent) : TFr_kv_ComboBox(parent) {
  setObjectName(QStringLiteral("RoomEdit"));
  SetTitle(QStringLiteral("Помещение:"));
  SetDropDownList(true);
  SearchRelations = KvPolRelationBit(prVertexInside) | KvPolRelationBit(prCross);
  UpdateEnabled();
}

void TFr_kv_PolObjectRoomEdit::AddRoom(TkvPolDBGItem* room) {
  GetItems().AddObject(room->GetName(), KvPolRoomVariant(room));
}

int TFr_kv_PolObjectRoomEdit::IndexOfRoom(const TkvPolDBGItem* room) const {
  // Without this check a line that carries no room would match null and be returned as a hit.
  if (!room) return -1;
  for (int i = 0; i < ComboBox()->count(); ++i)
    if (KvPolRoomOfVariant(ComboBox()->itemData(i)) == room) return i;
  return -1;
}

TkvPolDBGItem* TFr_kv_PolObjectRoomEdit::GetSelectedRoom() const { return KvPolRoomOfVariant(GetSelectedObject()); }

void TFr_kv_PolObjectRoomEdit::Bind(TkvPolGraphicCopy* preview, TkvPolDBGItem* linkedRoom) {
  Preview = preview;
  LinkedRoom = linkedRoom;
  GetItems().Clear();
  ComboBox()->setEditText(QString());
  if (ReadOnly() && Preview && LinkedRoom) {
    // Read-only mode makes no search: the linked room is shown even if the outline no longer
    // touches it.
    AddRoom(LinkedRoom);
    SetItemIndex(0);
    LinkedRoom = nullptr;
    FShown = GetSelectedRoom();
    UpdateEnabled();
    return;
  }
  if (!Preview || ReadOnly()) {
    FShown = nullptr;
    UpdateEnabled();
    return;
  }
  FillRooms();
}

void TFr_kv_PolObjectRoomEdit::FillRooms() {
  if (!Preview) return;
  if (!Rooms) throw Exception(QStringLiteral("Редактор не связан с таблицей помещений."));
  // Read before the list is cleared, since clearing loses the selection. The linked room counts as
  // the earlier choice when nothing was selected.
  TkvPolDBGItem* remembered = GetSelectedRoom();
  if (!remembered) remembered = LinkedRoom;
  TkvStrings& items = GetItems();
  items.BeginUpdate();
  try {
    items.Clear();
    for (TkvPolRoom* room : CollectRooms(Rooms, Preview, SearchRelations)) AddRoom(room);
  } catch (...) {
    items.EndUpdate();
    throw;
  }
  items.EndUpdate();
  // Order of preference: the linked room, the earlier choice, the first line, nothing. If C was
  // chosen and the new list holds A and B, A is selected and reported.
  int index = IndexOfRoom(LinkedRoom);
  if (index < 0) index = IndexOfRoom(remembered);
  if (index < 0 && ComboBox()->count() > 0) index = 0;
  SetItemIndex(index);
  UpdateEnabled();
  // Used up by this fill; later fills follow the choice made in the list.
  LinkedRoom = nullptr;
  FShown = GetSelectedRoom();
  // Compared with the remembered room, so finding the linked room on the first fill raises
  // nothing.
  if (FShown != remembered && OnChange) OnChange(this);
}

void TFr_kv_PolObjectRoomEdit::SetReadOnly(bool value) {
  TFr_kv_ComboBox::SetReadOnly(value);
  if (!value && Preview && Rooms)
    FillRooms();
  else
    UpdateEnabled();
}

void TFr_kv_PolObjectRoomEdit::UpdateEnabled() {
  // With one room or none there is nothing to choose, so the box is disabled.
  const bool enabled = !ReadOnly() && ComboBox()->count() > 1;
  const int index = ComboBox()->currentIndex();
  // the simple style shows the one choice as plain text
  SetDropDownList(enabled);
  // Changing the style can lose the current line, so it is put back.
  if (ComboBox()->currentIndex() != index) SetItemIndex(index);
  ComboBox()->setEnabled(enabled);
}

void TFr_kv_PolObjectRoomEdit::ComboBoxChange() {
  TFr_kv_ComboBox::ComboBoxChange();
  // picking the shown room again is no change
  TkvPolDBGItem* chosen = GetSelectedRoom();
  if (chosen == FShown) return;
  FShown = chosen;
  if (OnChange) OnChange(this);
}
