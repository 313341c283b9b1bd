/*
 * Lists the people of all plots of one calculation in a grid and lets the user edit, view or
 * delete a person or edit that person's plot. SetCalculation() leads to Fill(), which walks the
 * plots and stores in each grid row a plain pointer to its person; SelectedPerson() reads that
 * pointer back for the actions. The grid owns none of these people, so it has to be filled again
 * whenever people are removed or replaced. After an edit or a deletion the plot is synchronised
 * from its people. Update() keeps the actions and the grid's visibility in line with selection and
 * read-only state.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitpeopleview.h"

#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_convert.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotpeople.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "platform/sysutils.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"

namespace kv_fr_eteitpeopleview_impl {

const QString DeleteQuestion = QStringLiteral("Вы действительно хотите удалить человека %s с участка %s");

QString NumberText(const kvDouble& value) { return value.IsNull() ? QString() : FloatToText(value.Value()); }

// The short name of the group in the catalogue as it stands (empty before it is read).
QString GroupName(const kvInt& group) {
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  return group.IsNull() || !groups->IsActive() ? QString() : groups->GetShortName(group.Value());
}

}  // namespace kv_fr_eteitpeopleview_impl

TkvEteItCalculationPeoplesView::TkvEteItCalculationPeoplesView(QWidget* parent) : TFr_kv_TableControl(parent) {
  setObjectName(QStringLiteral("EteItCalculationPeoplesView"));
  SetTitle(QStringLiteral("Параметры людей"));
  // The inherited actions carry general texts; this gives them wording about people, in the
  // tooltip as well.
  const auto caption = [](TkvAction* action, const QString& text) {
    action->setText(text);
    action->setToolTip(text);
  };
  caption(ActEdit, QStringLiteral("Редактировать параметры человека"));
  caption(ActView, QStringLiteral("Просмотреть параметры человека"));
  caption(ActDelete, QStringLiteral("Удалить человека"));
  ActEditPlot = new TkvAction(QStringLiteral("ActEditPlot"), QStringLiteral("Параметры участка"),
                              QStringLiteral("Параметры участка"), 19, QKeySequence(), this);
  BtnEditPeople = AddToolButton(QStringLiteral("BtnEditPeople"), ActEdit);
  BtnViewPeople = AddToolButton(QStringLiteral("BtnViewPeople"), ActView);
  BtnEditPlot = AddToolButton(QStringLiteral("BtnEditPlot"), ActEditPlot);
  BtnDelete = AddToolButton(QStringLiteral("BtnDelete"), ActDelete);
  BtnReload = AddToolButton(QStringLiteral("BtnReload"), ActRefresh);
  ActEdit->OnExecute = [this](TkvAction*) { ActEditExecute(); };
  ActView->OnExecute = [this](TkvAction*) { ActViewExecute(); };
  ActEditPlot->OnExecute = [this](TkvAction*) { ActEditPlotExecute(); };
  ActDelete->OnExecute = [this](TkvAction*) { ActDeleteExecute(); };
  ActRefresh->OnExecute = [this](TkvAction*) { Refresh(); };
  DefaultAction = ActEdit;

  TkvGridView* grid = TableControl();
  TGridColumns* columns = grid->Columns();
  columns->BeginUpdate();
  // FillRow() adds its cells in this order, so a column added or moved here needs the same change
  // there.
  for (const char16_t* text : {u"Имя человека", u"Участок", u"Координата, м", u"Группа\r\nмобильности",
                               u"Ширина\r\na, м", u"Толщина\r\nc, м", u"Площадь\r\nгоризонтальной\r\nпроекции, м²"})
    columns->AddCaption(QString::fromUtf16(text))->SetAutoSize(casBoth);
  columns->EndUpdate();
  grid->SetOptions(grid->Options() | goRowSelect);
  // The actions depend on the current row, so each change of selection has to enable or disable
  // them anew.
  grid->OnSelected = [this](TkvGridView*) { Update(); };
  grid->OnGetCellBrushColor = [](TkvGridView*, TGridDrawState state, TGridColumn*, TGridItem* item,
                                 TGridColors& colors) {
    // Header and selected cells keep their usual colours, so the crowd colour does not hide the
    // selection.
    if (state & (gdFixed | gdSelected))
      return;
    auto* person = item ? static_cast<T_kv_People*>(item->Data()) : nullptr;
    if (person && person->Outcome().InCrowd)
      colors.BrushColor = TFr_kv_EteIt_PeoplesTableView::CrowdColor;
  };
  // Starts with the grid hidden and the actions disabled, since no calculation is set yet.
  ClearTable();
}

// Parts of the control are still destroyed after this body; the flag makes Update() return at once
// if one of them triggers it on the way.
TkvEteItCalculationPeoplesView::~TkvEteItCalculationPeoplesView() { FDestroying = true; }

void TkvEteItCalculationPeoplesView::SetCalculation(TkvEteItModel* calculation) {
  if (calculation == FCalculation)
    return;
  // The rows point to people of the old calculation, so they are dropped before FCalculation
  // changes.
  ClearTable();
  FCalculation = calculation;
  Fill();
}

void TkvEteItCalculationPeoplesView::FillRow(int index, T_kv_People* person) {
  using namespace kv_fr_eteitpeopleview_impl;
  TGridItem* row = TableControl()->Items()->GetItem(index);
  row->SetData(person);
  TGridItemStrings* cells = row->SubItems();
  cells->BeginUpdate();
  cells->Clear();
  // The plot is asked for only when the person belongs to a people table; otherwise the plot cell
  // stays empty, but it is still added so that the later cells keep their columns.
  T_kv_EteItPlot* plot = person->GetPeopleTable() ? person->GetPlot() : nullptr;
  cells->Add(person->Name());
  cells->Add(plot ? plot->GetName() : QString());
  cells->Add(NumberText(person->x));
  cells->Add(GroupName(person->GetMobilityGroupID()));
  cells->Add(NumberText(person->GetA()));
  cells->Add(NumberText(person->GetC()));
  cells->Add(NumberText(person->GetPeopleProjection()));
  cells->EndUpdate();
}

void TkvEteItCalculationPeoplesView::Fill() {
  TkvGridView* grid = TableControl();
  if (!FCalculation || !FCalculation->Plots) {
    ClearTable();
    return;
  }
  TGridItems* items = grid->Items();
  items->BeginUpdate();
  try {
    items->Clear();
    T_kv_EteItPlotTable* plots = FCalculation->Plots;
    for (int p = 0; p < plots->GetCount(); ++p) {
      // A plot without a people table is skipped by the loop condition and adds no rows.
      T_kv_PeopleTable* people = plots->GetEteItPlot(p)->GetPeople();
      for (int i = 0; people && i < people->GetCount(); ++i) {
        items->Add();
        FillRow(items->Count() - 1, people->GetPeople(i));
      }
    }
  } catch (...) {
    // Closes the update bracket before the exception goes on, or the grid would stay locked with a
    // partly built list.
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
  grid->setVisible(HasRows());
  Update();
}

void TkvEteItCalculationPeoplesView::Refresh() {
  TkvGridView* grid = TableControl();
  // The index is read before Fill() clears the items. After deleting row 2 of 5 the next person
  // moves up to index 2 and becomes current; after deleting the last row, index 4, only 4 rows
  // remain and index 3 is taken.
  const int index = grid->SelectedIndex();
  Fill();
  const int count = grid->Items()->Count();
  if (count > 0 && index >= 0)
    grid->SetSelectedIndex(index < count ? index : count - 1);
  Update();
}

T_kv_People* TkvEteItCalculationPeoplesView::SelectedPerson() const {
  TGridItem* row = TableControl()->Selected();
  return row ? static_cast<T_kv_People*>(row->Data()) : nullptr;
}

void TkvEteItCalculationPeoplesView::ClearTable() {
  TableControl()->Items()->Clear();
  TableControl()->hide();
  Update();
}

void TkvEteItCalculationPeoplesView::Update() {
  if (FDestroying)
    return;
  // Refreshing needs just a calculation, so it also works with an empty grid; the other actions
  // need a current person, and editing and deleting also need write access.
  const bool shown = FCalculation != nullptr;
  const bool current = shown && SelectedPerson();
  ActEdit->setEnabled(current && !ReadOnly());
  ActView->setEnabled(current);
  ActEditPlot->setEnabled(current);
  ActDelete->setEnabled(current && !ReadOnly());
  ActRefresh->setEnabled(shown);
  TFr_kv_TableControl::Update();
  // the base shows an empty grid when told not to hide it; this one never shows empty
  TableControl()->setVisible(HasRows());
}

void TkvEteItCalculationPeoplesView::ReadOnlyChanged() {
  // The default action follows the mode, so in read-only state it opens the viewer instead of a
  // disabled editor.
  DefaultAction = ReadOnly() ? ActView : ActEdit;
  Update();
}

void TkvEteItCalculationPeoplesView::ActEditExecute() {
  T_kv_People* person = SelectedPerson();
  if (!person)
    return;
  // In read-only state the form shows the person without changes to take over, so its result is
  // ignored; a cancelled form ends here too.
  const bool readOnly = ReadOnly();
  if (!ShowObjectEditForm(QString(), &TFr_kv_EteIt_PeopleEdit::staticMetaObject,
                          TkvEditObject(static_cast<TCollectionItem*>(person)), readOnly) ||
      readOnly)
    return;
  // Only this row is rewritten, which keeps the selection and the other rows; the number of people
  // cannot have changed by editing one person.
  FillRow(TableControl()->SelectedIndex(), person);
  if (T_kv_EteItPlot* plot = person->GetPlot())
    plot->SyncFromPeople();
}

void TkvEteItCalculationPeoplesView::ActViewExecute() {
  if (T_kv_People* person = SelectedPerson())
    ShowObjectEditForm(QString(), &TFr_kv_EteIt_PeopleEdit::staticMetaObject,
                       TkvEditObject(static_cast<TCollectionItem*>(person)), true);
}

void TkvEteItCalculationPeoplesView::ActEditPlotExecute() {
  T_kv_People* person = SelectedPerson();
  T_kv_EteItPlot* plot = person && person->GetPeopleTable() ? person->GetPlot() : nullptr;
  // Editing a plot can change its name and its people, and so many rows at once; the whole grid is
  // filled again rather than a single row.
  if (plot && ShowObjectEditForm(QString(), &TFr_kv_PlotEdit::staticMetaObject,
                                 TkvEditObject(static_cast<TCollectionItem*>(plot)), ReadOnly()))
    Refresh();
}

void TkvEteItCalculationPeoplesView::ActDeleteExecute() {
  using namespace kv_fr_eteitpeopleview_impl;
  T_kv_People* person = SelectedPerson();
  if (ReadOnly() || !person)
    return;
  // The plot is looked up while the person still belongs to its table; after Delete() the person
  // can no longer be asked, yet the plot is still needed for the synchronisation.
  T_kv_EteItPlot* plot = person->GetPeopleTable() ? person->GetPlot() : nullptr;
  if (!QuestionYesNo(Format(DeleteQuestion, {person->Name(), plot ? plot->GetName() : QString()})))
    return;
  person->Delete(false);
  if (plot)
    plot->SyncFromPeople();
  // Until this call the grid row still holds the pointer to the deleted person, so nothing may
  // read the selection between Delete() and here.
  Refresh();
}
