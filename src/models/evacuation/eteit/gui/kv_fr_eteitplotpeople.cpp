/*
 * Builds a six-column grid of people and turns each person into its cells. The constructor fixes
 * the column order and LoadItemData adds the cells in that same order, so the two must change
 * together. The refresh action is taken over: it runs ArrangePeoplesOnPlot, which hands the work
 * to the table that GetPeopleTable finds.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitplotpeople.h"

#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit_rows.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

TFr_kv_EteIt_PeoplesTableView::TFr_kv_EteIt_PeoplesTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_EteIt_PeoplesTableView"));
  SetTitle(QStringLiteral("Люди на участке"));
  EditorClass = &TFr_kv_EteIt_PeopleEdit::staticMetaObject;
  // Slots 1, 2 and 3 caption adding, editing and viewing, in that order.
  EditCaptions[1] = QStringLiteral("Добавление человека");
  EditCaptions[2] = QStringLiteral("Редактирование параметров человека");
  EditCaptions[3] = QStringLiteral("Просмотр параметров человека");

  TGridColumns* columns = GetGrid()->Columns();
  columns->BeginUpdate();
  const struct {
    const char16_t* Caption;
    TColumnDataType Type;
  } captions[] = {
      {u"Имя человека", cdtText},
      {u"Координата, м", cdtFloat},
      {u"Группа\r\nмобильности", cdtText},
      {u"Ширина\r\na, м", cdtFloat},
      {u"Толщина\r\nc, м", cdtFloat},
      {u"Площадь\r\nгоризонтальной\r\nпроекции, м²", cdtFloat},
  };
  for (const auto& c : captions)
    columns->AddCaptionDataType(QString::fromUtf16(c.Caption), c.Type)->SetAutoSize(casBoth);
  columns->EndUpdate();

  ActRefresh->setText(QStringLiteral("Расставить людей"));
  ActRefresh->setToolTip(QStringLiteral("Расставить людей по участку"));
  ActRefresh->OnExecute = [this](TkvAction*) { ArrangePeoplesOnPlot(); };

  GetGrid()->OnGetCellBrushColor = [](TkvGridView*, TGridDrawState state, TGridColumn*, TGridItem* item,
                                      TGridColors& colors) {
    // Fixed cells and selected rows keep their usual colours, so a selected person shows no yellow
    // even when caught in a crowd.
    if (state & (gdFixed | gdSelected)) return;
    auto* row = dynamic_cast<TDBGridItem*>(item);
    // A row bound to no person leaves this null and the default colour stands.
    auto* person = row ? dynamic_cast<T_kv_People*>(row->DBItem()) : nullptr;
    if (person && person->Outcome().InCrowd) colors.BrushColor = CrowdColor;
  };
  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
  UpdateActionState();
}

// Null when the view has no table or one of another kind; callers must check.
T_kv_PeopleTable* TFr_kv_EteIt_PeoplesTableView::GetPeopleTable() const {
  return dynamic_cast<T_kv_PeopleTable*>(GetTable());
}

void TFr_kv_EteIt_PeoplesTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* person = dynamic_cast<T_kv_People*>(item);
  // An item that is no person gets the base view's cells instead of a half-filled row.
  if (!person) {
    TFr_kv_DataBaseTableView::LoadItemData(item, cells);
    return;
  }
  cells->Add(person->Name());
  cells->Add(person->x.ToText());
  cells->Add(kv_eteit_rows::GroupName(person->GetMobilityGroupID()));
  cells->Add(person->GetA().ToText());
  cells->Add(person->GetC().ToText());
  cells->Add(person->GetPeopleProjection().ToText());
}

void TFr_kv_EteIt_PeoplesTableView::ArrangePeoplesOnPlot() {
  // Without a people table the action does nothing.
  if (T_kv_PeopleTable* table = GetPeopleTable()) table->Arrange();
}
