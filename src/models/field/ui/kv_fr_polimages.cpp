/*
 * Lists the drawing's underlays in a grid and edits one of them in a form. The form copies the
 * item's values into its controls in LoadFromItem and back in SaveToItem; in between, changes live
 * only in the controls, and each floor row carries a pointer to its floor. The grid fills its rows
 * through LoadGridItem and LoadItemData, and a click in its first column changes the item at once,
 * without the form.
 */
#include "models/field/ui/kv_fr_polimages.h"

#include "core/gui/kv_data.h"
#include "core/kv_convert.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_polmap.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titledwrappers.h"
#include "ui/kv_gridview.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Null for a null item and for one of another type, so callers test the result.
TkvPolImage* ImageOf(TkvDBItem* item) { return dynamic_cast<TkvPolImage*>(item); }

}  // namespace

// ---------------------------------------------------------------- TFr_kv_PolImageEdit

TFr_kv_PolImageEdit::TFr_kv_PolImageEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  ImageName = new TFr_kv_Edit(content);
  ImageName->setObjectName(QStringLiteral("ImageName"));
  ImageName->SetTitle(QStringLiteral("Наименование:"));
  ImageName->SetRequired(true);
  AlwaysDraw = new TFr_kv_CheckBox(content);
  AlwaysDraw->setObjectName(QStringLiteral("AlwaysDraw"));
  AlwaysDraw->SetTitle(QStringLiteral("Всегда отображать:"));
  ZCoord = new TFr_kv_Edit(content);
  ZCoord->setObjectName(QStringLiteral("ZCoord"));
  ZCoord->SetTitle(QStringLiteral("Уровень относительно нулевой отметки, м:"));
  ZCoord->SetValueKind(2);  // a level may lie below zero
  ZCoord->SetRequired(true);
  DrawLayers = new TFr_kv_TitledCheckListBox(content);
  DrawLayers->setObjectName(QStringLiteral("DrawLayers"));
  DrawLayers->SetTitle(QStringLiteral("Отображать на этажах:"));
  for (QWidget* row : std::initializer_list<QWidget*>{ImageName, AlwaysDraw, ZCoord}) rows->addWidget(row);
  rows->addWidget(DrawLayers, 1);
  Container()->setWidgetResizable(true);
}

void TFr_kv_PolImageEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  DrawLayers->SetReadOnly(ReadOnly());
}

void TFr_kv_PolImageEdit::LoadFromItem() {
  auto* image = Object().Checked<TkvPolImage>();
  ImageName->SetText(image->GetName());
  AlwaysDraw->SetChecked(image->GetAlwaysDraw());
  ZCoord->SetDoubleValue(image->GetPosition()->GetPoint().Z);
  TkvCheckListBox* list = DrawLayers->GetCheckListBox();
  list->clear();
  TkvPolMap* map = image->GetPolMap();
  TkvPolLayerTable* floors = map ? map->GetFloors() : nullptr;
  // the floor the picture lies on shows it anyway
  for (int i = 0; floors && i < floors->GetCount(); ++i) {
    TkvPolLayer* floor = floors->GetFloor(i);
    if (!floor || floor->ContainsGraphic(image->GetImage(), false)) continue;
    list->addItem(floor->GetDisplayName());
    const int index = list->count() - 1;
    // SaveToItem reads this pointer back. A floor skipped above has no row, so saving leaves its
    // link to the underlay untouched.
    list->SetItemData(index, reinterpret_cast<qintptr>(floor));
    list->SetChecked(index, image->HasFloor(floor));
  }
}

bool TFr_kv_PolImageEdit::SaveToItem() {
  auto* image = Object().Checked<TkvPolImage>();
  image->BeginUpdate();
  try {
    image->SetName(ImageName->GetText());
    image->SetAlwaysDraw(AlwaysDraw->GetChecked());
    // Only Z comes from the form: a point at (4, 7, 0) with 3 typed in becomes (4, 7, 3).
    TPoint3 position = image->GetPosition()->GetPoint();
    position.Z = ZCoord->GetDouble();
    image->GetPosition()->SetPoint(position);
    TkvCheckListBox* list = DrawLayers->GetCheckListBox();
    // Every listed floor is set one way or the other, so a cleared tick also removes a link made
    // earlier.
    for (int i = 0; i < list->count(); ++i) {
      auto* floor = reinterpret_cast<TkvPolLayer*>(list->GetItemData(i));
      if (list->IsChecked(i))
        image->AddFloor(floor);
      else
        image->RemoveFloor(floor);
    }
    image->DoChanged();
  } catch (...) {
    // BeginUpdate has to be paired on this path too, or the item would stay in its update state.
    image->EndUpdate();
    throw;
  }
  image->EndUpdate();
  return true;
}

// ---------------------------------------------------------------- TFr_kv_PolImagesTableView

TFr_kv_PolImagesTableView::TFr_kv_PolImagesTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolImagesTableView"));
  SetTitle(QStringLiteral("Подложки чертежа"));
  for (TkvToolButton* button : {BtnAdd, BtnRefresh, BtnCopy, BtnPaste}) button->hide();
  T_kv_DataBaseGrid* grid = GetGrid();
  // Without the shared data object the state pictures are left out, but the text in the first cell
  // still shows the flag.
  if (KvData()) grid->SetStateImages(&KvData()->TreeViewStateImages);
  TGridColumns* columns = grid->Columns();
  columns->BeginUpdate();
  // The column order must match the cells that LoadItemData adds. This column also takes its
  // picture from the row state set in LoadGridItem.
  columns->AddCaptionDataType(QStringLiteral("Всегда\r\nотображать"), cdtItemState)->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("Наименование"))->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("Уровень Z"))->SetAutoSize(casBoth);
  columns->EndUpdate();
  columns->GetItem(0)->OnItemClick = [this](TkvGridView*, TGridColumn*, TGridItem* item, int, int) {
    AlwaysDrawClick(dynamic_cast<TDBGridItem*>(item));
  };
  EditorClass = &TFr_kv_PolImageEdit::staticMetaObject;
  EditCaptions[1] = QStringLiteral("Добавление подложки");
  EditCaptions[2] = QStringLiteral("Редактирование параметров подложки");
  EditCaptions[3] = QStringLiteral("Просмотр параметров подложки");
  grid->show();
}

// Flips the flag on the item itself and takes the selection off its picture. A read-only list and
// a row without an underlay ignore the click. The row's cells are not rewritten here.
void TFr_kv_PolImagesTableView::AlwaysDrawClick(TDBGridItem* row) {
  TkvPolImage* image = row ? ImageOf(row->DBItem()) : nullptr;
  if (!image || ReadOnly()) return;
  image->SetAlwaysDraw(!image->GetAlwaysDraw());
  if (TkvDBImage* graphic = image->GetImage()) graphic->SetSelected(false);
}

// An item of another type is left to the base. For an underlay the old cells are cleared first,
// since LoadItemData only appends: a second load would otherwise give six cells instead of three.
void TFr_kv_PolImagesTableView::LoadGridItem(QObject* sender, TDBGridItem* row) {
  TkvPolImage* image = ImageOf(row->DBItem());
  if (!image) {
    TFr_kv_DataBaseTableView::LoadGridItem(sender, row);
    return;
  }
  row->SetState(image->GetAlwaysDraw() ? kvsiChecked : kvsiUnchecked);
  row->SubItems()->Clear();
  LoadItemData(image, row->SubItems());
}

void TFr_kv_PolImagesTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  TkvPolImage* image = ImageOf(item);
  if (!image) return;
  cells->Add(BoolToText(image->GetAlwaysDraw()));
  cells->Add(image->GetName());
  cells->Add(FloatToText(image->GetPosition()->GetPoint().Z));
}
