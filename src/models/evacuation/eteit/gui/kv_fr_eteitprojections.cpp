/*
 * Lists the catalogue of typical projections, one row for each item. The constructor declares six
 * columns and the row editor, and LoadItemData adds six cells in the same order, so a new column
 * needs a change in both places. SelectedProjection gives the chosen row in its own type, or null.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitprojections.h"

#include "core/kv_convert.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitprojectionsitemedit.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_eteitprojections_impl {
// Unset and zero must stay apart: a null value gives an empty cell, while a stored 0 is written
// out as a number.
QString NumberText(const kvDouble& value) { return value.IsNull() ? QString() : FloatToText(value.Value()); }
}  // namespace kv_fr_eteitprojections_impl

TFr_kv_TypicalPeopleProjectionsTableView::TFr_kv_TypicalPeopleProjectionsTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Справочник площадей проекции групп мобильности"));
  EditorClass = &TFr_kv_TypicalPeopleProjectionsItemEdit::staticMetaObject;
  // All four slots get one text, so the dialog title is the same whichever slot is used.
  for (int kind = 0; kind < 4; ++kind)
    EditCaptions[kind] = QStringLiteral("Редактирование площади проекции группы мобильности");

  TGridColumns* columns = GetGrid()->Columns();
  columns->BeginUpdate();
  columns->AddCaption(QStringLiteral("Название"))->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("Мобильная группа"));
  for (const char16_t* caption : {u"Максимальная\nширина\na, м", u"Максимальная\nтолщина\nc, м",
                                  u"Площадь\nгоризонтальной\nпроекции\nf, м²/м²"})
    columns->AddCaptionDataType(QString::fromUtf16(caption), cdtFloat);
  columns->AddCaption(QStringLiteral("Описание\n"))->SetAutoSize(casBoth);
  columns->EndUpdate();
  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
  UpdateActionState();
}

T_kv_TypicalPeopleProjection* TFr_kv_TypicalPeopleProjectionsTableView::SelectedProjection() const {
  return dynamic_cast<T_kv_TypicalPeopleProjection*>(GetSelectedItem());
}

void TFr_kv_TypicalPeopleProjectionsTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  using kv_fr_eteitprojections_impl::NumberText;
  auto* row = dynamic_cast<T_kv_TypicalPeopleProjection*>(item);
  // Items of another class go to the base view, which fills the cells its own way.
  if (!row) {
    TFr_kv_DataBaseTableView::LoadItemData(item, cells);
    return;
  }
  cells->Add(row->name);
  cells->Add(row->name_mobility_group);
  // Here a stands before c to match the headings; the row editor shows them the other way round.
  cells->Add(NumberText(row->a));
  cells->Add(NumberText(row->c));
  cells->Add(NumberText(row->people_projection));
  cells->Add(row->description);
}
