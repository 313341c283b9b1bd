/*
 * Lets the user give one set of people parameters, and in some modes a head count, to several
 * plots at once. LoadFromObject gathers the plots, their total area and their calculation, and
 * ShowParameters fills the controls. A ticked box means the value comes from the calculation;
 * typing or choosing another value unticks it, and ticking it again brings the calculation's value
 * back. SaveToObject then writes to the gathered plots as the mode demands. The mode must be set
 * before loading, because both steps depend on it, and FSelecting keeps selections made by the
 * code from passing for the user's.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitallocate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_classfactory.h"
#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit_rows.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitprojections.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "platform/sysutils.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

const char* const KvAllocateBadMode = "Режим не обрабатывается";
const char* const KvAllocateNoCalculation = "Участки не связаны с расчётом.";

namespace kv_fr_eteitallocate_impl {

const QString FromCalc = QStringLiteral("Из расчёта");
const QString Overflow = QStringLiteral(
    "Введенное количество людей превышает максимальное возможное число людей на выбранных участках.\r\n"
    "Измените геометрию людей или их количество.");

// Raises for an unknown mode, which SetMode uses as its check of the argument.
QString Caption(int mode) {
  switch (mode) {
    case kv_eteit_alloc::amCount:
      return QStringLiteral("Задать количество людей на участках");
    case kv_eteit_alloc::amDistribute:
      return QStringLiteral("Распределить людей по участкам");
    case kv_eteit_alloc::amMaximum:
      return QStringLiteral("Распределить максимальное количество людей на участках");
    case kv_eteit_alloc::amMaximumByArea:
      return QStringLiteral("Распределить максимальное количество людей на участках с учётом площади на человека");
    case kv_eteit_alloc::amParameters:
      return QStringLiteral("Задать параметры людей на участках");
    default:
      throw Exception(QString::fromUtf8(KvAllocateBadMode));
  }
}

// The plot's calculation without raising: none for a plot outside any.
IkvEteItCalculation* CalculationOf(const T_kv_EteItPlot* plot) {
  // The calculation reached through the plot's table wins; the plot's own pointer is the fallback
  // when there is no table or the table has no calculation.
  if (T_kv_EteItPlotTable* table = plot->GetEteItPlotTable())
    if (IkvEteItCalculation* calc = table->GetCalculation())
      return calc;
  return plot->Calculation;
}

// Empty or unreadable text counts as 0 instead of raising, so callers can use it before the fields
// have passed validation.
double TypedDouble(const TFr_kv_Edit* edit) {
  double value = 0;
  return TryTextToFloat(edit->GetText(), value) ? value : 0;
}

double ValueOf(const kvDouble& value) { return value.IsNull() ? 0 : value.Value(); }

}  // namespace kv_fr_eteitallocate_impl

TFr_kv_EteIt_AllocatePeople::TFr_kv_EteIt_AllocatePeople(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  using namespace kv_eteit_rows;
  namespace impl = kv_fr_eteitallocate_impl;
  // The controls are built in the state of amCount: its caption, CountEdit shown and PeopleSquare
  // hidden. SetMode changes the frame from there.
  setObjectName(QStringLiteral("Fr_kv_EteIt_AllocatePeople"));
  setWindowTitle(impl::Caption(kv_eteit_alloc::amCount));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  Label1 = new QLabel(QStringLiteral("Параметры людей"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setContentsMargins(KvScaled(4, this), KvScaled(4, this), 0, KvScaled(2, this));
  rows->addWidget(Label1);

  TypicalProjections =
      AddCombo(this, rows, QStringLiteral("TypicalProjections"), QStringLiteral("Типовые проекции:"), 0);
  TypicalProjections->TableViewClass = &TFr_kv_TypicalPeopleProjectionsTableView::staticMetaObject;
  MobilityGroup = AddCombo(this, rows, QStringLiteral("MobilityGroup"), QStringLiteral("Группа мобильности:"), 0);
  A = AddNumber(this, rows, QStringLiteral("A"), QStringLiteral("Максимальная ширина человека a, м:"), 0);
  PeopleProjection = AddNumber(this, rows, QStringLiteral("PeopleProjection"),
                               QStringLiteral("Площадь горизонтальной проекции, м²:"), 0);
  C = AddNumber(this, rows, QStringLiteral("C"), QStringLiteral("Максимальная толщина человека c, м:"), 0);
  // The lower bound itself is excluded for both sizes: 0.01 is refused, 0.011 is accepted.
  for (TFr_kv_CheckBoxedEdit* body : {A, C}) {
    TDoubleLimits& limits = body->DoubleLimits();
    limits.Check = true;
    limits.SetLower(0.01);
    limits.LowerInclusive = false;
  }
  // Here both ends belong to the range, so 0.022 and 1.58 are themselves valid.
  TDoubleLimits& projection = PeopleProjection->DoubleLimits();
  projection.Check = true;
  projection.SetRange(0.022, true, 1.58, true);

  CountEdit = new TFr_kv_Edit(this);
  Place(CountEdit, rows, QStringLiteral("CountEdit"), QStringLiteral("Количество людей:"), 0);
  CountEdit->SetValueKind(1);
  // Zero is within the limits, but Distribute still refuses to run with it; the modes that set a
  // count per plot accept it.
  CountEdit->IntLimits().Check = true;
  CountEdit->IntLimits().SetLower(0);
  CountEdit->IntLimits().LowerInclusive = true;
  CountEdit->SetRequired(true);
  PeopleSquare = new TFr_kv_Edit(this);
  Place(PeopleSquare, rows, QStringLiteral("PeopleSquare"), QStringLiteral("Площадь на  1 человека, м²:"), 0);
  PeopleSquare->SetValueKind(2);
  PeopleSquare->DoubleLimits().Check = true;
  PeopleSquare->DoubleLimits().SetLower(0);
  PeopleSquare->DoubleLimits().LowerInclusive = false;
  PeopleSquare->SetRequired(true);
  PeopleSquare->hide();
  rows->addStretch(1);

  const std::initializer_list<TFr_kv_CustomEditor*> editors = {TypicalProjections, MobilityGroup, A, PeopleProjection,
                                                               C, CountEdit, PeopleSquare};
  // The widest caption sets the title width of all the editors, so that their fields start at the
  // same position: widths of 120 and 180 give 180 to both. The hidden PeopleSquare is measured
  // too, which keeps the layout the same in each mode.
  int titles = 0;
  for (TFr_kv_CustomEditor* editor : editors)
    titles = std::max(titles, editor->FitCaptionWidth(-1));
  for (TFr_kv_CustomEditor* editor : editors)
    editor->SetTitleWidth(titles);
  // The boxes are ticked before the signals are connected below; at this point there is no
  // calculation to take values from.
  for (TFr_kv_DBComboBoxCheckBox* combo : {TypicalProjections, MobilityGroup}) {
    combo->CheckBox()->setText(impl::FromCalc);
    combo->SetChecked(true);
  }
  for (TFr_kv_CheckBoxedEdit* edit : {A, PeopleProjection, C}) {
    edit->CheckBox()->setText(impl::FromCalc);
    edit->SetChecked(true);
  }
  FitCheckBoxes({TypicalProjections, MobilityGroup, A, PeopleProjection, C});

  // From here on, changes in the combos and edits untick their box, and ticking a box restores the
  // calculation's value. These handlers set each other off, so each has guards at its start that
  // stop the chain.
  TypicalProjections->Link()->OnChange = [this](QComboBox*) { TypicalProjectionsComboBoxChange(); };
  MobilityGroup->Link()->OnChange = [this](QComboBox*) { MobilityGroupComboBoxChange(); };
  connect(TypicalProjections->CheckBox(), &QCheckBox::toggled, this, [this] { TypicalProjectionsCheckBoxClick(); });
  connect(MobilityGroup->CheckBox(), &QCheckBox::toggled, this, [this] { MobilityGroupCheckBoxClick(); });
  for (TFr_kv_CheckBoxedEdit* edit : {A, PeopleProjection, C}) {
    connect(edit->Edit(), &QLineEdit::textChanged, this, [this, edit] { EditValueChanged(edit); });
    connect(edit->CheckBox(), &QCheckBox::toggled, this, [this, edit] { ValueCheckBoxClick(edit); });
  }
  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
}

TFr_kv_EteIt_AllocatePeople::~TFr_kv_EteIt_AllocatePeople() {
  // the combos let go of the catalogues, which outlive the dialog
  TypicalProjections->SetTable(nullptr);
  MobilityGroup->SetTable(nullptr);
}

// Has to run before LoadFromObject, which fills in the count only in amCount.
void TFr_kv_EteIt_AllocatePeople::SetMode(int mode) {
  if (mode == FMode)
    return;
  // The caption is fetched before FMode changes: an unknown mode raises here and leaves the frame
  // in its former mode.
  const QString caption = kv_fr_eteitallocate_impl::Caption(mode);
  FMode = mode;
  setWindowTitle(caption);
  CountEdit->setVisible(mode == kv_eteit_alloc::amCount || mode == kv_eteit_alloc::amDistribute);
  PeopleSquare->setVisible(mode == kv_eteit_alloc::amMaximumByArea);
}

void TFr_kv_EteIt_AllocatePeople::LoadFromObject() {
  namespace impl = kv_fr_eteitallocate_impl;
  // The results of an earlier load are dropped first, since the loop below only appends and adds
  // up.
  FPlots.clear();
  FCalculation = nullptr;
  FTotalArea = 0;
  for (TkvDBItem* item : Object().Checked<TkvEteItPlotList>()->Items) {
    if (!item)
      continue;
    auto* plot = CheckObjectClass<T_kv_EteItPlot>(item);
    // Doorways hold no people here: they are left out of FPlots and of the total area, so no mode
    // writes to them.
    if (plot->IsDoorway())
      continue;
    // The first plot that has a calculation supplies it for the whole dialog; later plots are not
    // compared with it.
    if (!FCalculation)
      FCalculation = impl::CalculationOf(plot);
    FPlots.push_back(plot);
    FTotalArea += plot->GetArea();
  }
  // This also catches a selection made up of doorways only, since the loop then never looks for a
  // calculation. The code after it may therefore rely on FCalculation.
  if (!FCalculation)
    throw Exception(QString::fromUtf8(KvAllocateNoCalculation));
  // A count is offered only when the plots agree on it, with empty plots after the first ignored.
  // Counts 5, 0, 5 show 5; 5, 3 reset n to 0 and leave the field alone, as do 0, 4, because the
  // first plot's 0 differs from 4. Once n is 0 it cannot become positive again.
  if (FMode == kv_eteit_alloc::amCount && !FPlots.empty()) {
    int n = FPlots.front()->people_count.Value();
    for (size_t i = 1; i < FPlots.size(); ++i) {
      const int count = FPlots[i]->people_count.Value();
      if (count > 0 && count != n)
        n = 0;
    }
    if (n > 0)
      CountEdit->SetText(QString::number(n));
  }
  TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  MobilityGroup->SetTable(groups);
  // At least one row is asked for, even when the catalogue is empty or absent.
  MobilityGroup->ComboBox()->setMaxVisibleItems(std::max(1, groups ? groups->GetCount() : 1));
  // The namespace is spelled out because the member TypicalProjections would hide the function of
  // the same name.
  TypicalProjections->SetTable(kv_eteit_rows::TypicalProjections());
  ShowParameters();
  // The rollback inside ShowParameters only restores the flag's previous value, so it is cleared
  // here to let the combo handlers respond to the user.
  FSelecting = false;
}

void TFr_kv_EteIt_AllocatePeople::ShowParameters() {
  using namespace kv_eteit_rows;
  // Plots are compared by what their getters return, not by their stored fields. If all five
  // values agree, they are shown, and the first plot's stored fields decide the boxes: an empty
  // field means a ticked box. A single plot always agrees with itself, as the loop does not run.
  T_kv_EteItPlot* first = FPlots.empty() ? nullptr : FPlots.front();
  bool same = first != nullptr;
  for (size_t i = 1; same && i < FPlots.size(); ++i) {
    T_kv_EteItPlot* plot = FPlots[i];
    same = plot->GetMobilityGroupID().Value() == first->GetMobilityGroupID().Value() &&
           plot->GetTypicalProjectionID() == first->GetTypicalProjectionID() &&
           plot->GetA().Value() == first->GetA().Value() && plot->GetC().Value() == first->GetC().Value() &&
           plot->GetPeopleProjection().Value() == first->GetPeopleProjection().Value();
  }
  // Selecting rows below would otherwise look like a user's choice to the combo handlers, which
  // would untick the boxes.
  const QScopedValueRollback programmatic(FSelecting, true);
  if (same) {
    SelectGroup(MobilityGroup, first->GetMobilityGroupID());
    MobilityGroup->SetChecked(first->id_mobility_group.IsNull());
    TypicalProjections->SelectById(first->GetTypicalProjectionID());
    TypicalProjections->SetChecked(first->id_typical_pp.isEmpty());
    ShowValue(A, first->GetA(), first->a.IsNull());
    ShowValue(C, first->GetC(), first->c.IsNull());
    ShowValue(PeopleProjection, first->GetPeopleProjection(), first->people_projection.IsNull());
  } else {
    // With differing plots the calculation's values are shown and every box is ticked. Confirming
    // without changes then passes no values of their own for the plots.
    SelectGroup(MobilityGroup, FCalculation->GetMobilityGroupID());
    MobilityGroup->SetChecked(true);
    TypicalProjections->SelectById(FCalculation->GetTypicalProjectionID());
    TypicalProjections->SetChecked(true);
    ShowValue(A, FCalculation->GetA(), true);
    ShowValue(C, FCalculation->GetC(), true);
    ShowValue(PeopleProjection, FCalculation->GetPeopleProjection(), true);
  }
}

// A ticked box leaves its field of the result unset, which stands for "take it from the
// calculation"; only unticked editors contribute a value. This mirrors ShowParameters, where an
// empty stored field ticks the box.
TkvEteItPeopleParams TFr_kv_EteIt_AllocatePeople::ReadParams() const {
  TkvEteItPeopleParams params;
  if (!MobilityGroup->IsChecked())
    params.MobilityGroup = kv_eteit_rows::SelectedGroup(MobilityGroup);
  params.TypicalProjection = TypicalProjections->GetSelectedIdUnlessChecked();
  if (!C->IsChecked())
    params.C = C->GetValue();
  if (!A->IsChecked())
    params.A = A->GetValue();
  if (!PeopleProjection->IsChecked())
    params.PeopleProjection = PeopleProjection->GetValue();
  return params;
}

void TFr_kv_EteIt_AllocatePeople::ApplyParams(T_kv_EteItPlot* plot) { kv_eteit_alloc::ApplyParams(plot, ReadParams()); }

// Reads the controls anew at each call. Distribute goes round this method and reads them once for
// all its plots.
void TFr_kv_EteIt_AllocatePeople::SetPlotCount(T_kv_EteItPlot* plot, int n) {
  kv_eteit_alloc::SetPlotCount(plot, ReadParams(), n);
}

int TFr_kv_EteIt_AllocatePeople::MaxPeople(const T_kv_EteItPlot* plot) const {
  namespace impl = kv_fr_eteitallocate_impl;
  // Only this mode uses the typed area per person; the others, amDistribute included, derive the
  // limit from the body sizes.
  if (FMode == kv_eteit_alloc::amMaximumByArea)
    return kv_eteit_alloc::MaxPeopleByArea(plot, impl::TypedDouble(PeopleSquare));
  // The sizes come from the dialog and not from the plot, because the new parameters have not been
  // written to the plot yet. A ticked box takes the calculation's number, an unticked one the
  // typed text, and a missing number becomes 0.
  const double a = A->IsChecked() && FCalculation ? impl::ValueOf(FCalculation->GetA()) : impl::TypedDouble(A);
  const double c = C->IsChecked() && FCalculation ? impl::ValueOf(FCalculation->GetC()) : impl::TypedDouble(C);
  return kv_eteit_alloc::MaxPeopleBySize(plot, a, c);
}

bool TFr_kv_EteIt_AllocatePeople::SaveToObject() {
  switch (FMode) {
    case kv_eteit_alloc::amCount: {
      // The same number goes to each plot and not a share of it: 10 entered for three plots passes
      // 10 three times, while amDistribute splits the 10 among them.
      const kvInt n = CountEdit->GetInt();
      for (T_kv_EteItPlot* plot : FPlots)
        SetPlotCount(plot, n.Value());
      return true;
    }
    case kv_eteit_alloc::amDistribute:
      return Distribute();
    case kv_eteit_alloc::amMaximum:
    case kv_eteit_alloc::amMaximumByArea:
      // MaxPeople is worked out before SetPlotCount touches the plot, so each limit rests on the
      // plot as it was and on the sizes in the dialog.
      for (T_kv_EteItPlot* plot : FPlots)
        SetPlotCount(plot, MaxPeople(plot));
      return true;
    case kv_eteit_alloc::amParameters: {
      // No count is involved in this mode; the parameters are the same for all the plots, so they
      // are read once.
      const TkvEteItPeopleParams params = ReadParams();
      for (T_kv_EteItPlot* plot : FPlots)
        kv_eteit_alloc::SetPlotParameters(plot, params);
      return true;
    }
    default:
      throw Exception(QString::fromUtf8(KvAllocateBadMode));
  }
}

bool TFr_kv_EteIt_AllocatePeople::Distribute() {
  const int n = CountEdit->GetInt().Value();
  // With nobody to place, the plots stay untouched and the save reports failure without a message.
  if (n == 0)
    return false;
  // Sorting reorders FPlots itself and must come before the slots are built, because slot j is
  // matched with plot j by index when the results are written.
  kv_eteit_alloc::SortForDistribution(FPlots);
  std::vector<kv_eteit_alloc::TSlot> slots;
  slots.reserve(FPlots.size());
  // Each slot starts with the plot's area, its limit and nobody assigned; the distribution fills
  // in Assigned.
  for (T_kv_EteItPlot* plot : FPlots)
    slots.push_back({plot->GetArea(), MaxPeople(plot), 0});
  // A positive result means that some people found no room. Nothing has been written to the plots
  // by then, so returning here leaves their counts and parameters as they were.
  if (kv_eteit_alloc::Distribute(n, slots, FTotalArea) > 0) {
    ShowErrorListCaption(Caption(), kv_fr_eteitallocate_impl::Overflow);
    return false;
  }
  const TkvEteItPeopleParams params = ReadParams();
  for (size_t j = 0; j < FPlots.size(); ++j)
    kv_eteit_alloc::SetPlotCount(FPlots[j], params, slots[j].Assigned);
  return true;
}

bool TFr_kv_EteIt_AllocatePeople::CheckErrors(TkvErrorList* errorList) {
  namespace impl = kv_fr_eteitallocate_impl;
  // The base check's return value is not needed: its findings land in the same list, and the final
  // count covers them along with anything the list already held.
  TFr_kv_ObjectEdit::CheckErrors(errorList);
  // Visibility is asked relative to the frame, so the answer depends on the mode and not on
  // whether the dialog is already on screen.
  if (PeopleSquare->isVisibleTo(this)) {
    const double s = impl::TypedDouble(PeopleSquare);
    const QString section = PeopleSquare->GetValidationName();
    if (impl::TypedDouble(PeopleProjection) > s)
      errorList->AddSectionError(
          section, QStringLiteral("Площадь на одного человека меньше площади горизонтальной проекции."), PeopleSquare,
          elFatal);
    // Equality passes: with sizes 0.5 and 0.25 the rectangle is 0.125, so an area of 0.125 is
    // accepted and 0.1 is an error. An empty size counts as 0, which makes the product 0 and keeps
    // this test silent.
    if (impl::TypedDouble(A) * impl::TypedDouble(C) > s)
      errorList->AddSectionError(
          section,
          QStringLiteral("Площадь на одного человека меньше площади прямоугольника длина человека * ширина человека."),
          PeopleSquare, elFatal);
  }
  return errorList->Count() == 0;
}

void TFr_kv_EteIt_AllocatePeople::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

void TFr_kv_EteIt_AllocatePeople::TypicalProjectionsComboBoxChange() {
  if (Loading() || FSelecting)
    return;
  // Unticking fires the box's handler, which returns at once because it acts only on a ticked box;
  // the user's selection therefore stays.
  TypicalProjections->SetChecked(false);
  kv_eteit_rows::TProjectionValues values;
  // A chosen projection also fills the group and the sizes. Without a readable row these keep
  // their values, though the box is already unticked.
  if (kv_eteit_rows::ReadProjection(TypicalProjections->GetSelectedItem(), values))
    kv_eteit_rows::ShowProjection(values, MobilityGroup, PeopleProjection, A, C, FSelecting);
}

void TFr_kv_EteIt_AllocatePeople::MobilityGroupComboBoxChange() {
  if (Loading() || FSelecting)
    return;
  MobilityGroup->SetChecked(false);
}

void TFr_kv_EteIt_AllocatePeople::TypicalProjectionsCheckBoxClick() {
  if (Loading() || !FCalculation || !TypicalProjections->IsChecked())
    return;
  // Without the flag, selecting the calculation's row would run the combo handler, which would
  // untick the box the user has just ticked.
  const QScopedValueRollback programmatic(FSelecting, true);
  TypicalProjections->SelectById(FCalculation->GetTypicalProjectionID());
}

void TFr_kv_EteIt_AllocatePeople::MobilityGroupCheckBoxClick() {
  if (Loading() || !FCalculation || !MobilityGroup->IsChecked())
    return;
  // Same guard as for the projections: the selection must not reach MobilityGroupComboBoxChange as
  // a user's choice.
  const QScopedValueRollback programmatic(FSelecting, true);
  kv_eteit_rows::SelectGroup(MobilityGroup, FCalculation->GetMobilityGroupID());
}

void TFr_kv_EteIt_AllocatePeople::ValueCheckBoxClick(TFr_kv_CustomEditor* editor) {
  // The check has to precede the static_cast, which is valid only for these three editors.
  if (editor != A && editor != C && editor != PeopleProjection)
    throw Exception(QStringLiteral("Неизвестный редактор"));
  auto* edit = static_cast<TFr_kv_CheckBoxedEdit*>(editor);
  // Unticking changes nothing in the text, so the user goes on from the number already shown.
  if (Loading() || !FCalculation || !edit->IsChecked())
    return;
  if (edit == A)
    edit->SetText(FCalculation->GetA().ToText());
  else if (edit == C)
    edit->SetText(FCalculation->GetC().ToText());
  else
    edit->SetText(FCalculation->GetPeopleProjection().ToText());
}

void TFr_kv_EteIt_AllocatePeople::EditValueChanged(TFr_kv_CheckBoxedEdit* editor) {
  // Text set while loading or while the editor reports an update of its own is not typing, so it
  // leaves the box ticked.
  if (Loading() || editor->IsUpdating())
    return;
  editor->SetChecked(false);
}

// ---------------------------------------------------------------- the dialog

std::unique_ptr<Tkv_ObjectEditForm> MakeAllocatePeopleForm(int mode) {
  auto form = std::make_unique<Tkv_ObjectEditForm>(nullptr);
  form->EnterConfirms = true;
  form->Buttons->BtnYes->setText(QStringLiteral("Выполнить"));
  // The class has to be known before CreateFrame builds the frame, and the frame has to exist
  // before its mode can be set.
  form->FrameClass = &TFr_kv_EteIt_AllocatePeople::staticMetaObject;
  form->CreateFrame(true);
  // Done here, before the caller runs Execute, so that loading and saving already see the final
  // mode.
  CheckObjectClass<TFr_kv_EteIt_AllocatePeople>(form->Frame())->SetMode(mode);
  return form;
}

// False for a null or empty list, without building a form; otherwise the result of the form's
// Execute. The form is destroyed on return, while the plots stay with the caller.
bool ShowAllocatePeopleDialog(TkvEteItPlotList* plots, int mode) {
  if (!plots || plots->Items.empty())
    return false;
  std::unique_ptr<Tkv_ObjectEditForm> form = MakeAllocatePeopleForm(mode);
  return form->Execute(plots);
}
