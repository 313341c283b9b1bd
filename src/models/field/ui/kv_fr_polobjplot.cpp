/*
 * Adds the initial illuminance and the room to the base object editor. Loading hands the picker
 * its room table and then binds it to the outline copy, a changed level refills the room list, and
 * saving writes the two extra values once the base save has succeeded.
 */
#include "models/field/ui/kv_fr_polobjplot.h"

#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_fr_polobjroom.h"
#include "ui/kv_fr_checkboxededit.h"

TFr_kv_PolPlotEdit::TFr_kv_PolPlotEdit(QWidget* parent) : TFr_kv_PolObjectEdit(parent) {
  QWidget* content = ContainerWidget();
  StartIllumination = new TFr_kv_CheckBoxedEdit(content);
  StartIllumination->setObjectName(QStringLiteral("StartIllumination"));
  StartIllumination->SetTitle(QStringLiteral("Начальная освещённость, лк:"));
  StartIllumination->SetValueKind(2);
  StartIllumination->SetDefaultValue(QStringLiteral("33.9445"));
  RoomEdit = new TFr_kv_PolObjectRoomEdit(content);
  RoomEdit->SetTitle(QStringLiteral("Помещение участка:"));
  SetRowOrder({NameEdit, ZOverLayer, Z, Square, StartIllumination, RoomEdit});
}

void TFr_kv_PolPlotEdit::LoadFromItem() {
  TFr_kv_PolObjectEdit::LoadFromItem();
  auto* plot = dynamic_cast<TkvPolPlot*>(PolObject());
  if (!plot) return;
  StartIllumination->SetValueText(plot->GetStartIllumination());
  StartIllumination->UpdateCheckState();
  RoomEdit->SetReadOnly(ReadOnly());
  // Must precede Bind, which may fill the list straight away.
  RoomEdit->Rooms = Drawing() ? Drawing()->GetRooms() : nullptr;
  RoomEdit->Bind(Preview(), plot->GetRoom());
}

void TFr_kv_PolPlotEdit::ZChanged() {
  TFr_kv_PolObjectEdit::ZChanged();
  // Rooms is null until a plot with a drawing has been loaded, and FillRooms throws if a preview
  // is bound without a table.
  if (RoomEdit->Rooms) RoomEdit->FillRooms();
}

bool TFr_kv_PolPlotEdit::SaveToItem() {
  if (!TFr_kv_PolObjectEdit::SaveToItem()) return false;
  if (auto* plot = dynamic_cast<TkvPolPlot*>(PolObject())) {
    plot->SetStartIllumination(KvPolEditNumber(StartIllumination));
    // With nothing chosen this passes null, so the plot is left without a room.
    plot->SetRoom(RoomEdit->GetSelectedRoom());
  }
  return true;
}
