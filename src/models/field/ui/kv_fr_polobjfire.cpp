/*
 * Keeps three linked values of a fire plane in step while they are edited: the level Z, the room,
 * and the height above the room's floor. A new Z recomputes the height; a new height or room
 * recomputes Z as room level plus height. Each handler raises Syncing for its own duration, so the
 * change it causes in another field is not taken for a fresh edit. Loading takes the height from
 * the model, and saving writes it back there and to the plane.
 */
#include "models/field/ui/kv_fr_polobjfire.h"

#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polmodellink.h"
#include "models/field/ui/kv_fr_polobjroom.h"
#include "ui/kv_fr_textedit.h"

#include <cmath>

namespace kv_fr_polobjfire_impl {

// On while it lives, back as it was after.
class TSyncing {
 public:
  // Remembers the earlier value instead of assuming false, so a guard nested inside another leaves
  // the flag set until the outer one ends.
  explicit TSyncing(bool& flag) : FFlag(flag), FWas(flag) { FFlag = true; }
  ~TSyncing() { FFlag = FWas; }
  // A copy would put the flag back a second time, possibly while another guard still needs it.
  TSyncing(const TSyncing&) = delete;
  TSyncing& operator=(const TSyncing&) = delete;

 private:
  bool& FFlag;
  bool FWas;
};

}  // namespace kv_fr_polobjfire_impl

TFr_kv_PolFirePlaneEdit::TFr_kv_PolFirePlaneEdit(QWidget* parent) : TFr_kv_PolObjectEdit(parent) {
  QWidget* content = ContainerWidget();
  RoomEdit = new TFr_kv_PolObjectRoomEdit(content);
  RoomEdit->SetTitle(QStringLiteral("Помещение пожара:"));
  RoomEdit->OnChange = [this](QObject*) { RoomEditChange(); };
  FirePlaneLevel = new TFr_kv_Edit(content);
  FirePlaneLevel->setObjectName(QStringLiteral("FirePlaneLevel"));
  FirePlaneLevel->SetTitle(QStringLiteral("Расстояние от плоскости горения до пола, м:"));
  FirePlaneLevel->SetValueKind(2);
  HookEnterAndExit(FirePlaneLevel, [this] { FirePlaneLevelEditChange(); });
  SetRowOrder({ZOverLayer, Z, Square, RoomEdit, FirePlaneLevel});
}

void TFr_kv_PolFirePlaneEdit::LoadFromItem() {
  TFr_kv_PolObjectEdit::LoadFromItem();
  auto* plane = dynamic_cast<TkvPolFirePlane*>(PolObject());
  if (!plane) return;
  TkvPolMap* map = Drawing();
  RoomEdit->SetReadOnly(ReadOnly());
  // Set ahead of Bind because Bind may fill the list at once, and FillRooms throws when it has a
  // preview but no room table.
  RoomEdit->Rooms = map ? map->GetRooms() : nullptr;
  RoomEdit->Bind(Preview(), plane->GetRoom());
  IkvPolModelLink* model = map ? map->GetModel() : nullptr;
  // The height belongs to the model, not to the plane; without a model the field is left empty.
  FirePlaneLevel->SetDoubleValue(model ? model->GetFlameHeight() : kvDouble());
  FirePlaneLevel->SetValueKind(2);
  // Limits are rebuilt from scratch on each load. Zero itself is allowed: the plane may lie on the
  // floor.
  FirePlaneLevel->DoubleLimits() = TDoubleLimits();
  FirePlaneLevel->DoubleLimits().SetLower(0);
  FirePlaneLevel->DoubleLimits().LowerInclusive = true;
}

void TFr_kv_PolFirePlaneEdit::ZChanged() {
  TFr_kv_PolObjectEdit::ZChanged();
  // Z was set by the height or room handler, which already holds the matching height; recomputing
  // it here would overwrite what the user typed.
  if (Syncing) return;
  kv_fr_polobjfire_impl::TSyncing syncing(Syncing);
  // Refilled under the guard: the fill may settle on another room and report it, and
  // RoomEditChange must not answer by moving Z.
  if (RoomEdit->Rooms) RoomEdit->FillRooms();
  const kvDouble z = KvPolEditNumber(Z);
  if (z.IsNull()) return;
  TkvPolDBGItem* room = RoomEdit->GetSelectedRoom();
  // Without a room the height is counted from FloorLevel(). With Z at 4.2 and a base of 3 the
  // field shows 1.2; rounding to thousandths drops the floating-point tail of the subtraction.
  const double base = room ? room->GetLevel() : FloorLevel();
  // halves away from zero, as std::round does
  FirePlaneLevel->SetValueText(kvDouble(std::round((z.Value() - base) * 1000.0) / 1000.0));
}

void TFr_kv_PolFirePlaneEdit::FirePlaneLevelEditChange() {
  if (Loading() || FirePlaneLevel->IsUpdating()) return;
  TkvPolDBGItem* room = RoomEdit->GetSelectedRoom();
  // Without a room there is no floor to add the height to, so Z stays.
  if (!room) return;
  const kvDouble d = KvPolEditNumber(FirePlaneLevel);
  if (d.IsNull()) return;
  kv_fr_polobjfire_impl::TSyncing syncing(Syncing);
  SetZ(room->GetLevel() + d.Value());
}

void TFr_kv_PolFirePlaneEdit::RoomEditChange() {
  TkvPolDBGItem* room = RoomEdit->GetSelectedRoom();
  // the picker's fallback choice while loading moves nothing
  if (!room || Syncing || Loading()) return;
  kv_fr_polobjfire_impl::TSyncing syncing(Syncing);
  // A height already in the field is carried over to the new room: with 1.2 typed, going from a
  // room at level 3 to one at 6 moves Z from 4.2 to 7.2. Only an empty or unreadable field falls
  // back to the model's height.
  kvDouble d = KvPolEditNumber(FirePlaneLevel);
  if (d.IsNull()) {
    TkvPolMap* map = Drawing();
    IkvPolModelLink* model = map ? map->GetModel() : nullptr;
    if (model) d = model->GetFlameHeight();
    if (d.IsNull()) return;
    FirePlaneLevel->SetValueText(d);
  }
  SetZ(room->GetLevel() + d.Value());
}

bool TFr_kv_PolFirePlaneEdit::SaveToItem() {
  auto* plane = dynamic_cast<TkvPolFirePlane*>(PolObject());
  if (!plane) return TFr_kv_PolObjectEdit::SaveToItem();
  bool result = false;
  // the plane's own guard: the move below is no user's move that changes the flame height
  plane->Adjusting([&] {
    result = TFr_kv_PolObjectEdit::SaveToItem();
    // A refused base save ends here, before the height or the room is written.
    if (!result) return;
    const kvDouble height = KvPolEditNumber(FirePlaneLevel);
    TkvPolMap* map = Drawing();
    if (!height.IsNull())
      if (IkvPolModelLink* model = map ? map->GetModel() : nullptr) model->SetFlameHeight(height);
    // An empty height is passed on as null here, while the model above keeps the height it had.
    plane->SetRoom(RoomEdit->GetSelectedRoom(), height);
    // Read after SetRoom, so the fire point gets the level the plane has with its new room and
    // height.
    plane->FirePoint.Z = plane->GetLevel();
  });
  // Filled in by the lambda through a reference, so Adjusting has to run it before returning.
  return result;
}
