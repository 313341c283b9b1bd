/*
 * Lists mobility groups in a typed grid and undoes edits that were not stored. The constructor
 * defines ten columns, and LoadItemData adds ten cells in the same order, so the two must be
 * changed together. EditItem wraps the base view's dialog: it copies the group beforehand and,
 * unless the outcome says the change was kept, puts the copy back into the same object.
 */
#include "calc/gui/kv_fr_mobilitygrouptableview.h"

#include "calc/gui/kv_fr_mobilitygroupitemedit.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_convert.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

TFr_kv_MobilityGroupTableView::TFr_kv_MobilityGroupTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  // the name of the menu's tab: also the title of a dialog that hosts the view
  SetTitle(QStringLiteral("Группы мобильности"));
  EditorClass = &TFr_kv_MobilityGroupItemEdit::staticMetaObject;
  EditCaptions[1] = QStringLiteral("Добавление группы мобильности");
  EditCaptions[2] = QStringLiteral("Редактирование группы мобильности");
  EditCaptions[3] = QStringLiteral("Просмотр группы мобильности");

  TGridColumns* columns = GetGrid()->Columns();
  columns->BeginUpdate();
  // Each caption carries its data type; the order here is the order of the cells in LoadItemData.
  const struct {
    const char16_t* Caption;
    TColumnDataType Type;
  } captions[] = {
      {u"Идентификатор", cdtInteger},
      {u"Наименование", cdtText},
      {u"Описание", cdtText},
      {u"Плозадь проекции\r\nпо умолчанию, м?", cdtFloat},
      {u"Горизонтальный", cdtText},
      {u"Проём", cdtText},
      {u"Лестница\r\nвниз", cdtText},
      {u"Дестница\r\nвверх", cdtText},
      {u"Пандус\r\nвниз", cdtText},
      {u"Пандус\r\nвверх", cdtText},
  };
  for (const auto& c : captions)
    columns->AddCaptionDataType(QString::fromUtf16(c.Caption), c.Type)->SetAutoSize(casBoth);
  columns->EndUpdate();
  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
  UpdateActionState();
}

TkvMobilityGroup* TFr_kv_MobilityGroupTableView::SelectedGroup() const {
  // Gives none when nothing is selected or the selected item is no group.
  return dynamic_cast<TkvMobilityGroup*>(GetSelectedItem());
}

void TFr_kv_MobilityGroupTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* group = dynamic_cast<TkvMobilityGroup*>(item);
  if (!group) {
    TFr_kv_DataBaseTableView::LoadItemData(item, cells);
    return;
  }
  cells->Add(QString::number(group->GroupID));
  cells->Add(group->ShortName);
  cells->Add(group->Description);
  // The null test comes first because an unknown area has no value to format; it gives an empty
  // cell, not a zero.
  cells->Add(group->FDef.IsNull() ? QString() : FloatToText(group->FDef.Value()));
  // Pointers let one loop read the six flags in the order of the last six columns.
  for (const kvBool* flag : {&group->PassHorizontal, &group->PassDoorway, &group->PassStairsDown,
                             &group->PassStairsUp, &group->PassRampDown, &group->PassRampUp})
    cells->Add(BoolToText(flag->Value()));
}

void TFr_kv_MobilityGroupTableView::EditItem(TkvDBItem* item, int& result, bool& post) {
  auto* group = dynamic_cast<TkvMobilityGroup*>(item);
  // a new row that is not stored leaves the table anyway
  if (!group || group->HasState(TkvDBItem::isNew)) {
    TFr_kv_DataBaseTableView::EditItem(item, result, post);
    return;
  }
  // A separate copy is needed because the dialog edits the group object itself.
  TkvMobilityGroup before;
  before.AfterConstruction();
  before.AssignItem(group);
  // Read before the dialog can alter it: a group that already had unsaved changes must still count
  // as modified after the undo.
  const bool modified = group->HasState(TkvDBItem::isModified);
  TFr_kv_DataBaseTableView::EditItem(item, result, post);
  // Only result 2 keeps the edit; any other outcome goes on to the undo below.
  if (result == 2)
    return;
  // If a group named "A" was renamed "B" and not stored, the name returns to "A" here. The values
  // go back first, then the modified flag, and the notice comes last so that listeners read the
  // restored state.
  group->InLoad([&] { group->AssignItem(&before); });
  group->SetState(TkvDBItem::isModified, modified);
  group->NotifyChanged(true);
}
