/*
 * Edits an opening of the field drawing: its orientation, how it closes, and the two rooms it
 * joins. It builds on the volume editor, so a change of level or height arrives through ZChanged
 * and rebuilds the room lists, while the option buttons go through UpdateDoorsControls, which
 * shows the fields that fit the choice. RefreshRooms works from the stored outline or from the
 * typed level, depending on its argument, and tries to keep the current room choice. SaveToItem
 * reads everything back from the controls, and CheckErrors refuses the same room on both sides.
 */
#include "models/field/ui/kv_fr_polobjembrasure.h"

#include "ui/kv_uiscale.h"

#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/ui/kv_fr_polobjroom.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_radio.h"
#include "ui/kv_fr_temperature.h"
#include "ui/kv_fr_textedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv_fr_polobjembrasure_impl {

TFr_kv_RadioButton* NewChoice(QWidget* parent, const QString& name, const QString& title, const QString& first,
                              const QString& second) {
  auto* radio = new TFr_kv_RadioButton(parent);
  radio->setObjectName(name);
  radio->SetTitle(title);
  radio->Button1()->setText(first);
  radio->Button2()->setText(second);
  // the frame places the buttons at their own sizes
  radio->Button1()->adjustSize();
  radio->Button2()->adjustSize();
  return radio;
}

TFr_kv_ComboBox* NewRoomList(QWidget* parent, const QString& name, const QString& title) {
  auto* combo = new TFr_kv_ComboBox(parent);
  combo->setObjectName(name);
  combo->SetTitle(title);
  combo->SetDropDownList(true);
  return combo;
}

const QString& OutsideText() {
  static const QString text = QStringLiteral("На улицу");
  return text;
}

}  // namespace kv_fr_polobjembrasure_impl

TFr_kv_PolEmbrasureEdit::TFr_kv_PolEmbrasureEdit(QWidget* parent) : TFr_kv_PolVolumeEdit(parent) {
  QWidget* content = ContainerWidget();
  Orientation = kv_fr_polobjembrasure_impl::NewChoice(content, QStringLiteral("Orientation"),
                                                      QStringLiteral("Ориентация проёма:"),
                                                      QStringLiteral("Вертикальный"), QStringLiteral("Горизонтальный"));
  AlwaysOpen = new TFr_kv_CheckBox(content);
  AlwaysOpen->setObjectName(QStringLiteral("AlwaysOpen"));
  AlwaysOpen->SetTitle(QStringLiteral("Проём всегда открыт:"));
  // The closing fields share one parent so that an always-open opening can hide them all at once.
  DoorPanel = new QWidget(content);
  DoorPanel->setObjectName(QStringLiteral("DoorPanel"));
  auto* panelRows = new QVBoxLayout(DoorPanel);
  panelRows->setContentsMargins(0, 0, 0, 0);
  panelRows->setSpacing(0);
  EmbrasureType =
      kv_fr_polobjembrasure_impl::NewChoice(DoorPanel, QStringLiteral("EmbrasureType"), QStringLiteral("Тип проёма:"),
                                            QStringLiteral("Дверь"), QStringLiteral("Окно"));
  CloseTime = new TFr_kv_Edit(DoorPanel);
  CloseTime->setObjectName(QStringLiteral("CloseTime"));
  CloseTime->SetTitle(QStringLiteral("Время закрытия проёма, с:"));
  CloseTime->SetValueKind(2);
  OpeningTemperature = new TFr_kv_TemperatureEdit(DoorPanel);
  OpeningTemperature->setObjectName(QStringLiteral("OpeningTemperature"));
  OpeningTemperature->SetTitle(QStringLiteral("Температура разрушения стекла:"));
  OpeningTemperature->SetDoubleValue(kvTemperature(350, kvTemperature::unitCelsius));
  OpeningTemperature->SetDefaultTemperature(QString(), kvTemperature(350, kvTemperature::unitCelsius));
  DoorHorizontalLevel = new TFr_kv_CheckBoxedEdit(DoorPanel);
  DoorHorizontalLevel->setObjectName(QStringLiteral("DoorHorizontalLevel"));
  DoorHorizontalLevel->SetTitle(QStringLiteral("Уровень закрытия проёма (от пола), м:"));
  DoorHorizontalLevel->SetValueKind(2);
  for (QWidget* row :
       std::initializer_list<QWidget*>{EmbrasureType, CloseTime, OpeningTemperature, DoorHorizontalLevel})
    panelRows->addWidget(row);
  FromRoomCombo = kv_fr_polobjembrasure_impl::NewRoomList(content, QStringLiteral("FromRoomCombo"),
                                                          QStringLiteral("Помещение проёма:"));
  ToRoomCombo = kv_fr_polobjembrasure_impl::NewRoomList(content, QStringLiteral("ToRoomCombo"),
                                                        QStringLiteral("Помещение куда ведёт проём:"));
  Square->SetTitle(QStringLiteral("Площадь проекции, м²:"));
  // Replaces the order set by the volume editor's constructor and moves the computed Square and
  // Volume to the end.
  SetRowOrder({NameEdit, Orientation, NewCaption(QStringLiteral("GeometryCaption"), QStringLiteral("Геометрия проёма")),
               VolumeHeight, ZOverLayer, Z,
               NewCaption(QStringLiteral("CloseCaption"), QStringLiteral("Параметры закрытия проёма")), AlwaysOpen,
               DoorPanel, NewCaption(QStringLiteral("RoomsCaption"), QStringLiteral("Помещения проёма")), FromRoomCombo,
               ToRoomCombo, NewCaption(QStringLiteral("StatsCaption"), QStringLiteral("Статистика")), Square, Volume});
  for (QRadioButton* button :
       {Orientation->Button1(), Orientation->Button2(), EmbrasureType->Button1(), EmbrasureType->Button2()})
    connect(button, &QRadioButton::toggled, this, [this, button] {
      // Switching a pair makes both buttons emit toggled; reacting only to the one now checked
      // runs the update once per choice.
      if (button->isChecked()) UpdateDoorsControls();
    });
  connect(AlwaysOpen->CheckBox(), &QCheckBox::toggled, this, [this] { UpdateDoorsControls(); });
  // room for the door panel and the two room lists
  resize(width(), KvScaled(480, this));
}

bool TFr_kv_PolEmbrasureEdit::IsVerticalChosen() const { return Orientation->GetFirstChecked(); }

// Gives null when the selected item's data is not a TkvPolRoom; SaveToItem passes that null on as
// the opening's room.
TkvPolRoom* TFr_kv_PolEmbrasureEdit::ChosenRoom(const TFr_kv_ComboBox* combo) const {
  return dynamic_cast<TkvPolRoom*>(KvPolRoomOfVariant(combo->GetSelectedObject()));
}

void TFr_kv_PolEmbrasureEdit::LoadFromItem() {
  TFr_kv_PolVolumeEdit::LoadFromItem();
  auto* opening = dynamic_cast<TkvPolEmbrasure*>(PolObject());
  if (!opening) return;
  Orientation->SetFirstChecked(opening->GetVertical());
  Orientation->SetSecondChecked(!opening->GetVertical());
  AlwaysOpen->SetChecked(opening->GetAlwaysOpen());
  CloseTime->SetValueText(opening->GetCloseTime());
  // A null temperature shows as empty text, which UpdateDoorsControls replaces with the default
  // when the opening is a window that can close.
  if (opening->GetOpeningTemperature().IsNull())
    OpeningTemperature->SetText(QString());
  else
    OpeningTemperature->SetValueText(opening->GetOpeningTemperature());
  DoorHorizontalLevel->SetValueText(opening->GetClosingLevel());
  EmbrasureType->SetFirstChecked(!opening->GetWindow());
  EmbrasureType->SetSecondChecked(opening->GetWindow());
  // Must follow the orientation buttons, because the room search depends on them. It is called
  // here directly since UpdateDoorsControls leaves the lists alone while Loading().
  RefreshRooms(false);
  UpdateDoorsControls();
}

void TFr_kv_PolEmbrasureEdit::UpdateDoorsControls() {
  const bool alwaysOpen = AlwaysOpen->GetChecked();
  DoorPanel->setVisible(!alwaysOpen);
  // Overrides the range set by the volume editor: a height of 0.1 is accepted for a horizontal
  // opening but not for a vertical one.
  VolumeHeight->DoubleLimits().SetRange(IsVerticalChosen() ? 0.25 : 0.001, true, 100, true);
  // Comes before the early return because orientation affects the room search even for an opening
  // that is always open.
  if (!Loading()) RefreshRooms(false);
  if (alwaysOpen) return;
  const bool door = EmbrasureType->GetFirstChecked();
  // A door closes by time, a window by the glass temperature, so just one of these two rows is
  // shown.
  CloseTime->setVisible(door);
  OpeningTemperature->setVisible(!door);
  if (!door && OpeningTemperature->GetText().isEmpty()) OpeningTemperature->ApplyDefaultTemperature(true);
  // Visibility has to be settled before UpdateCloseLevel, which returns early when this edit is
  // hidden.
  DoorHorizontalLevel->setVisible(!IsVerticalChosen());
  UpdateCloseLevel();
}

void TFr_kv_PolEmbrasureEdit::UpdateCloseLevel() {
  // isHidden tests the widget's own state, so this also works before the frame appears on screen,
  // when isVisible would still be false.
  if (IsVerticalChosen() || DoorPanel->isHidden() || DoorHorizontalLevel->isHidden()) return;
  const kvDouble height = KvPolEditNumber(VolumeHeight);
  if (height.IsNull()) return;
  const QString half = FloatToText(TkvPolEmbrasure::GetDefaultClosingLevel(height.Value()));
  if (Loading())
    DoorHorizontalLevel->SetDefaultValue(half);
  else
    DoorHorizontalLevel->SetDefaultValueMode(half, 3);
  DoorHorizontalLevel->SetRequired(true);
  // The closing level may lie anywhere from 0 up to the opening's height, ends included: a height
  // of 2 allows 0 to 2. Both this range and the default depend on the height, so they are renewed
  // whenever it changes.
  DoorHorizontalLevel->DoubleLimits().SetRange(0, true, height.Value(), true);
}

// The base call recomputes the volume and, through ZChanged, rebuilds the room lists; the closing
// level then follows the new height.
void TFr_kv_PolEmbrasureEdit::VolumeHeightEditChange() {
  TFr_kv_PolVolumeEdit::VolumeHeightEditChange();
  if (!Loading()) UpdateCloseLevel();
}

// Rebuilds both lists with the rooms the opening touches. With validate the outline is taken at
// the typed level; without it the object's stored outline is used. The height comes from the edit
// in both cases.
void TFr_kv_PolEmbrasureEdit::RefreshRooms(bool validate) {
  auto* opening = dynamic_cast<TkvPolEmbrasure*>(PolObject());
  if (!opening) return;
  // Returns before the lists are cleared, so an invalid height or level leaves the previous rooms
  // and choices in place.
  if (validate && (!VolumeHeight->Validate(nullptr, false) || !Z->Validate(nullptr, false))) return;
  // Read before the lists are cleared. A selection in the list wins over the room stored in the
  // opening, which is used when nothing is selected.
  TkvPolRoom* rememberedFrom = FromRoomCombo->GetItemIndex() >= 0 ? ChosenRoom(FromRoomCombo) : opening->GetFirstRoom();
  TkvPolRoom* rememberedTo = ToRoomCombo->GetItemIndex() >= 0 ? ChosenRoom(ToRoomCombo) : opening->GetSecondRoom();
  FromRoomCombo->GetItems().Clear();
  ToRoomCombo->GetItems().Clear();
  const kvDouble height = KvPolEditNumber(VolumeHeight);
  // Owns the outline built from the typed level and is declared out here so that the points live
  // until the search is done; outline only borrows them.
  std::unique_ptr<TkvPoints> typed;
  TkvPoints* outline = nullptr;
  if (validate) {
    typed = GetOutlineAtZ();
    outline = typed.get();
  } else if (TkvGraphicObject* graphic = opening->GetGraphic()) {
    outline = graphic->GetPoints();
  }
  const std::vector<TkvPolRoom*> rooms = outline ? FindTouchingRooms(opening->GetRoomTable(), IsVerticalChosen(),
                                                                     outline, height.IsNull() ? 0.0 : height.Value())
                                                 : std::vector<TkvPolRoom*>();
  // Both lists get the same rooms in the same order, which the index arithmetic at the end relies
  // on.
  for (TkvPolRoom* room : rooms) {
    FromRoomCombo->GetItems().AddObject(room->GetName(), KvPolRoomVariant(room));
    ToRoomCombo->GetItems().AddObject(room->GetName(), KvPolRoomVariant(room));
  }
  // Both lists stay empty and disabled, so neither has a selection.
  if (rooms.empty()) {
    FromRoomCombo->ComboBox()->setEnabled(false);
    ToRoomCombo->ComboBox()->setEnabled(false);
    return;
  }
  FromRoomCombo->ComboBox()->setEnabled(!ReadOnly());
  FromRoomCombo->SelectObject(KvPolRoomVariant(rememberedFrom));
  // Falls back to the first room when the remembered one no longer touches the opening.
  if (FromRoomCombo->GetItemIndex() < 0) FromRoomCombo->SetItemIndex(0);
  const int fromIndex = FromRoomCombo->GetItemIndex();
  QComboBox* to = ToRoomCombo->ComboBox();
  // With a single room there is no second one to lead to, so the outside entry is the only choice
  // and the list is locked.
  if (to->count() <= 1) {
    ToRoomCombo->GetItems().Clear();
    ToRoomCombo->GetItems().AddObject(kv_fr_polobjembrasure_impl::OutsideText(), QVariant());
    ToRoomCombo->SetItemIndex(0);
    to->setEnabled(false);
    return;
  }
  to->setEnabled(!ReadOnly());
  // Inserting at 0 shifts the rooms by one: room i of the first list is now entry i + 1 here.
  to->insertItem(0, kv_fr_polobjembrasure_impl::OutsideText(), QVariant());
  // The same room on both sides would fail CheckErrors, so it is dropped and another is picked
  // below.
  if (rememberedTo && rememberedTo == ChosenRoom(FromRoomCombo)) rememberedTo = nullptr;
  int index = -1;
  if (rememberedTo) {
    ToRoomCombo->SelectObject(KvPolRoomVariant(rememberedTo));
    index = ToRoomCombo->GetItemIndex();
  }
  // Picks the room after the chosen one, or the one before it at the end of the list. With rooms
  // A, B, C this list holds outside, A, B, C. Choosing A (0) gives entry 2, B; choosing C (2)
  // would need entry 4 of 4, so entry 2, B, is used again.
  if (index < 0) index = fromIndex + 2 < to->count() ? fromIndex + 2 : fromIndex;
  ToRoomCombo->SetItemIndex(index);
}

bool TFr_kv_PolEmbrasureEdit::CheckErrors(TkvErrorList* errorList) {
  bool result = TFr_kv_PolVolumeEdit::CheckErrors(errorList);
  TkvPolRoom* from = ChosenRoom(FromRoomCombo);
  // A null first room is no clash, so two null rooms pass. The result turns false even when there
  // is no errorList to receive the message.
  if (from && from == ChosenRoom(ToRoomCombo)) {
    if (errorList)
      errorList->AddError(QStringLiteral("Помещение проёма и помещение куда ведёт проём совпадают."), elFatal,
                          ToRoomCombo);
    result = false;
  }
  return result;
}

// The base moves the preview first; the rooms are then searched at the typed level, provided the
// level and the height are valid.
void TFr_kv_PolEmbrasureEdit::ZChanged() {
  TFr_kv_PolVolumeEdit::ZChanged();
  RefreshRooms(true);
}

bool TFr_kv_PolEmbrasureEdit::SaveToItem() {
  if (!TFr_kv_PolVolumeEdit::SaveToItem()) return false;
  auto* opening = dynamic_cast<TkvPolEmbrasure*>(PolObject());
  // The name, level and height are already saved by the base, so this still counts as success.
  if (!opening) return true;
  opening->SetFirstRoom(ChosenRoom(FromRoomCombo));
  opening->SetSecondRoom(ChosenRoom(ToRoomCombo));
  opening->SetVertical(Orientation->GetFirstChecked());
  opening->SetAlwaysOpen(AlwaysOpen->GetChecked());
  // The closing fields are stored whatever the type or visibility, so switching from door to
  // window does not discard the closing time.
  opening->SetCloseTime(KvPolEditNumber(CloseTime));
  opening->SetWindow(EmbrasureType->GetSecondChecked());
  // Stays default-constructed when the edit holds no number; the Celsius unit is set in either
  // case.
  kvTemperature glass;
  if (!KvPolEditNumber(OpeningTemperature).IsNull()) glass = OpeningTemperature->GetCelsius();
  glass.SetUnit(kvTemperature::unitCelsius);
  opening->SetOpeningTemperature(glass);
  opening->SetClosingLevel(KvPolEditNumber(DoorHorizontalLevel));
  return true;
}
