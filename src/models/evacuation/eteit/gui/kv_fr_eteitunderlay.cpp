/*
 * Edits one underlay picture: loading copies its name, its flag for all floors and its ticked
 * floors into the controls, and saving writes them back. The list of floors is rebuilt from the
 * picture's map on each load, and each entry carries its floor's pointer, which is how SaveToItem
 * gets from a tick back to a floor. The list must therefore still belong to the edited picture,
 * and its floors must still exist, when saving starts.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitunderlay.h"

#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titledwrappers.h"

#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

TFr_kv_EteItImageEdit::TFr_kv_EteItImageEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_EteItImageEdit"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  NameEdit = new TFr_kv_Edit(content);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->SetTitle(QStringLiteral("Наименование:"));
  AlwaysDraw = new TFr_kv_CheckBox(content);
  AlwaysDraw->setObjectName(QStringLiteral("AlwaysDraw"));
  AlwaysDraw->SetTitle(QStringLiteral("Отображать на всех этажах:"));
  Layer = new TFr_kv_Edit(content);
  Layer->setObjectName(QStringLiteral("Layer"));
  Layer->SetTitle(QStringLiteral("Этаж:"));
  Layer->SetReadOnly(true);
  DrawLayers = new TFr_kv_TitledCheckListBox(content);
  DrawLayers->setObjectName(QStringLiteral("DrawLayers"));
  DrawLayers->SetTitle(QStringLiteral("Отображать на этажах:"));
  // The widest of the three captions sets the title width for all: 80, 120 and 60 would give 120,
  // so the fields line up.
  int titles = 0;
  for (TFr_kv_CustomEditor* editor : std::initializer_list<TFr_kv_CustomEditor*>{NameEdit, AlwaysDraw, Layer})
    titles = std::max(titles, editor->FitCaptionWidth(-1));
  for (TFr_kv_CustomEditor* editor : std::initializer_list<TFr_kv_CustomEditor*>{NameEdit, AlwaysDraw, Layer}) {
    editor->SetTitleWidth(titles);
    // Layer takes part in the measuring but is added later, below the stretching list.
    if (editor != Layer) rows->addWidget(editor);
  }
  rows->addWidget(DrawLayers, 1);
  rows->addWidget(Layer);
  Container()->setWidgetResizable(true);
}

void TFr_kv_EteItImageEdit::LoadFromItem() {
  auto* image = Object().Checked<T_kv_EteItImage>();
  NameEdit->SetText(image->GetName());
  TkvEteItLayer* own = image->GetLayer();
  Layer->SetText(own ? own->GetDisplayName() : QString());
  AlwaysDraw->SetChecked(image->GetAlwaysDraw());
  TkvCheckListBox* list = DrawLayers->GetCheckListBox();
  // Filling the list is not a user's edit, so its signals are held back until the function
  // returns.
  const QSignalBlocker quiet(list);
  list->setUpdatesEnabled(false);
  list->clear();
  T_kv_EteIt_Map* map = image->GetMap();
  for (int i = 0; map && i < map->GetFloorCount(); ++i) {
    TkvEteItLayer* floor = map->GetEteItFloor(i);
    // Skipped floors make list rows differ from floor numbers: with floors 0 to 2 and the picture
    // on floor 1, floor 2 sits in row 1. Hence the pointer in the item data.
    if (!floor || floor == own) continue;
    list->addItem(floor->GetDisplayName());
    const int index = list->count() - 1;
    list->SetItemData(index, reinterpret_cast<qintptr>(floor));
    list->SetChecked(index, image->HasDrawLayer(floor));
  }
  list->setUpdatesEnabled(true);
}

bool TFr_kv_EteItImageEdit::SaveToItem() {
  auto* image = Object().Checked<T_kv_EteItImage>();
  image->SetName(NameEdit->GetText());
  image->SetAlwaysDraw(AlwaysDraw->GetChecked());
  TkvCheckListBox* list = DrawLayers->GetCheckListBox();
  // Ticks are written whatever AlwaysDraw says, so the choice of floors is kept while the picture
  // is drawn on all of them.
  for (int i = 0; i < list->count(); ++i) {
    auto* floor = reinterpret_cast<TkvEteItLayer*>(list->GetItemData(i));
    if (list->IsChecked(i))
      image->AddDrawLayer(floor);
    else
      image->RemoveDrawLayer(floor);
  }
  return true;
}

void TFr_kv_EteItImageEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(Container(), ReadOnly(), true);
  DrawLayers->SetReadOnly(ReadOnly());
  // Must come last: the call for the whole container also reaches this field and could open it for
  // editing.
  Layer->SetReadOnly(true);
}
