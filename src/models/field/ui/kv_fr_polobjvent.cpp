/*
 * Edits a ventilation object: type, working face, flow, room and, for a vertical one, its height.
 * Being vertical decides what the two face buttons mean and whether the height row is shown; the
 * chosen type decides whether the flow row is shown. Loading fills the rows and then runs the type
 * handler by hand, a changed level or height refreshes the room list, and saving lets the base go
 * first and then writes the ventilation's own values.
 */
#include "models/field/ui/kv_fr_polobjvent.h"

#include "graphics/engine/kv_points.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_fr_polobjpreview.h"
#include "models/field/ui/kv_fr_polobjroom.h"
#include "ui/kv_fr_checkboxededit2.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_radio.h"
#include "ui/kv_fr_textedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

TFr_kv_PolVentilationEdit::TFr_kv_PolVentilationEdit(QWidget* parent) : TFr_kv_PolObjectEdit(parent) {
  QWidget* content = ContainerWidget();
  VentTypeEdit = new TFr_kv_ComboBox(content);
  VentTypeEdit->setObjectName(QStringLiteral("VentTypeEdit"));
  VentTypeEdit->SetTitle(QStringLiteral("Тип вентиляции:"));
  VentTypeEdit->SetDropDownList(true);
  // The type's ID is the line's object, so loading and saving find a type by ID and not by its
  // position in the list.
  for (const TkvPolVentilationType& type : KvPolVentilationTypes())
    VentTypeEdit->GetItems().AddObject(type.Name, QVariant(type.ID));
  OperatingFace = new TFr_kv_RadioButton(content);
  OperatingFace->setObjectName(QStringLiteral("OperatingFace"));
  OperatingFace->SetTitle(QStringLiteral("Рабочая грань:"));
  ConsumptionCoeff = new TFr_kv_CheckBoxedEdit2(content);
  ConsumptionCoeff->setObjectName(QStringLiteral("ConsumptionCoeff"));
  ConsumptionCoeff->SetTitle(QStringLiteral("Расход:"));
  ConsumptionCoeff->SetValueKind(2);
  ConsumptionCoeff->CheckBox()->setText(QStringLiteral("кг/с"));
  ConsumptionCoeff->CheckBox2()->setText(QStringLiteral("м³/с"));
  ConsumptionCoeff->SetExclusive(true);
  // One of the two units is in force at a time, so SaveToItem needs to ask the first box only.
  ConsumptionCoeff->SetOneRequired(true);
  VentHeight = new TFr_kv_Edit(content);
  VentHeight->setObjectName(QStringLiteral("VentHeight"));
  VentHeight->SetTitle(QStringLiteral("Высота вентиляции, м:"));
  VentHeight->SetValueKind(2);
  RoomEdit = new TFr_kv_PolObjectRoomEdit(content);
  RoomEdit->SetTitle(QStringLiteral("Помещение вентиляции:"));
  // QComboBox emits activated for a choice by the user, not for one made in code; loading
  // therefore calls the handler itself.
  connect(VentTypeEdit->ComboBox(), &QComboBox::activated, this, [this] { VentTypeEditComboBoxChange(); });
  // after the edit's own change handling
  connect(VentHeight->Edit(), &QLineEdit::textChanged, this, [this] { VentHeightEditChange(); });
  SetRowOrder({NameEdit, VentTypeEdit, OperatingFace, ConsumptionCoeff, VentHeight, ZOverLayer, Z, RoomEdit, Square});
}

// Also false when no object is loaded or it is of another kind.
bool TFr_kv_PolVentilationEdit::IsVerticalObject() const {
  auto* vent = dynamic_cast<TkvPolVentilation*>(PolObject());
  return vent && vent->IsVertical();
}

// Null when no line is chosen, so callers have to allow for it.
const TkvPolVentilationType* TFr_kv_PolVentilationEdit::ChosenType() const {
  const QVariant id = VentTypeEdit->GetSelectedObject();
  return id.isValid() ? KvPolFindVentilationType(id.toInt()) : nullptr;
}

void TFr_kv_PolVentilationEdit::LoadFromItem() {
  TFr_kv_PolObjectEdit::LoadFromItem();
  auto* vent = dynamic_cast<TkvPolVentilation*>(PolObject());
  if (!vent) return;
  VentTypeEdit->SelectObject(QVariant(vent->GetTypeID()));
  // A stored type that is not in the list is shown as the first one, and a later save writes that
  // one.
  if (VentTypeEdit->GetItemIndex() < 0) VentTypeEdit->SetItemIndex(0);
  ConsumptionCoeff->SetValueText(vent->GetConsumption());
  // The first box is kg/s, the second m³/s; the stored flag picks between them.
  if (vent->GetOldConsumptionUnit())
    ConsumptionCoeff->SetChecked(true);
  else
    ConsumptionCoeff->SetChecked2(true);
  if (vent->IsVertical()) {
    VentHeight->SetValueText(kvDouble(vent->GetVerticalHeight()));
    OperatingFace->Button1()->setText(QStringLiteral("Левая"));
    OperatingFace->Button2()->setText(QStringLiteral("Правая"));
    // Face codes for a vertical object are 2 for left and 3 for right; a code other than 2 is
    // shown as right.
    OperatingFace->SetFirstChecked(vent->GetOperatingFace() == 2);
    OperatingFace->SetSecondChecked(vent->GetOperatingFace() != 2);
    // Set before Bind below, whose fill searches the rooms with this copy.
    Preview()->SetHeight(vent->GetVerticalHeight());
  } else {
    OperatingFace->Button1()->setText(QStringLiteral("Нижняя"));
    OperatingFace->Button2()->setText(QStringLiteral("Верхняя"));
    // Face codes for a horizontal object are 0 for lower and 1 for upper; a code other than 0 is
    // shown as upper.
    OperatingFace->SetFirstChecked(vent->GetOperatingFace() == 0);
    OperatingFace->SetSecondChecked(vent->GetOperatingFace() != 0);
  }
  // the frame places the buttons at their own sizes
  OperatingFace->Button1()->adjustSize();
  OperatingFace->Button2()->adjustSize();
  OperatingFace->Realign();
  RoomEdit->SetReadOnly(ReadOnly());
  RoomEdit->Rooms = Drawing() ? Drawing()->GetRooms() : nullptr;
  RoomEdit->Bind(Preview(), vent->GetRoom());
  VentHeight->setVisible(vent->IsVertical());
  // Selecting the type above raised no activated signal, so the flow row's visibility is settled
  // here.
  VentTypeEditComboBoxChange();
}

void TFr_kv_PolVentilationEdit::VentTypeEditComboBoxChange() {
  const TkvPolVentilationType* type = ChosenType();
  // Flow applies to forced types; without a type the row is hidden as well.
  ConsumptionCoeff->setVisible(type && type->Forced);
}

void TFr_kv_PolVentilationEdit::VentHeightEditChange() {
  // Loading sets the text and so triggers this too, at a time when the other rows are not yet
  // filled.
  if (Loading()) return;
  if (IsVerticalObject()) {
    const kvDouble height = KvPolEditNumber(VentHeight);
    TkvGraphicObject* graphic = PolObject()->GetGraphic();
    // An object without a graphic or points counts as length 0, which gives area 0.
    const double length = graphic && graphic->HasPoints() ? graphic->GetPoints()->GetLength(false) : 0.0;
    // The area of a standing strip is its length times its height: 4 m by 0.5 m shows 2. An empty
    // height clears the area instead of showing zero.
    KvPolShowMeasure(Square, height.IsNull() ? kvDouble() : kvDouble(length * height.Value()));
  }
  // Reuses the level path, which ends by refilling the room list.
  ZChanged();
}

void TFr_kv_PolVentilationEdit::ZChanged() {
  TFr_kv_PolObjectEdit::ZChanged();
  // Before the first load there is no room table, and filling a bound picker without one throws.
  if (RoomEdit->Rooms) RoomEdit->FillRooms();
}

bool TFr_kv_PolVentilationEdit::SaveToItem() {
  // A refused base save stops here, before the ventilation's own values are touched.
  if (!TFr_kv_PolObjectEdit::SaveToItem()) return false;
  auto* vent = dynamic_cast<TkvPolVentilation*>(PolObject());
  if (!vent) return true;
  vent->SetTypeRow(ChosenType());
  // a hidden flow is written as it stands
  vent->SetConsumption(KvPolEditNumber(ConsumptionCoeff));
  // The first box is kg/s, so a set flag means kg/s, the reverse of the step in LoadFromItem.
  vent->SetOldConsumptionUnit(ConsumptionCoeff->IsChecked());
  if (vent->IsVertical()) {
    const kvDouble height = KvPolEditNumber(VentHeight);
    // An empty height is stored as 0, not as null.
    vent->SetVerticalHeight(height.IsNull() ? 0.0 : height.Value());
    // The same codes LoadFromItem reads: 2 left, 3 right; below, 0 lower and 1 upper.
    vent->SetOperatingFace(OperatingFace->GetFirstChecked() ? 2 : 3);
  } else {
    vent->SetOperatingFace(OperatingFace->GetFirstChecked() ? 0 : 1);
  }
  vent->SetRoom(RoomEdit->GetSelectedRoom());
  return true;
}
