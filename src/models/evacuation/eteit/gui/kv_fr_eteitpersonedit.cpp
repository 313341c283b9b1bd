/*
 * Fills the form for one person on a plot, reacts to its controls and stores the result. Loading
 * shows what the person's getters return, while a null or empty own field ticks the matching box,
 * meaning that the value comes from the plot. Typing a number or picking an entry clears that box;
 * ticking it again brings the plot's value back on screen. Saving turns a ticked box into a null
 * or empty field and an unticked one into an own value. The change handlers do nothing while
 * Loading() holds, and FSelecting marks selections made by the form itself.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/kv_cat_mobilitygroups.h"
#include "platform/sysutils.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit_rows.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitprojections.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_eteitpersonedit_impl {
const QString FromPlot = QStringLiteral("Из участка (%s)");
const QString FromPlotUnit = QStringLiteral("Из участка (%s %s)");
}  // namespace kv_fr_eteitpersonedit_impl

TFr_kv_EteIt_PeopleEdit::TFr_kv_EteIt_PeopleEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  using namespace kv_eteit_rows;
  setObjectName(QStringLiteral("Fr_kv_EteIt_PeopleEdit"));
  setWindowTitle(QStringLiteral("Параметры человека"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  const int titleWidth = KvScaled(TitleWidth, this);

  PeopleName = new TFr_kv_Edit(content);
  Place(PeopleName, rows, QStringLiteral("PeopleName"), QStringLiteral("Имя человека:"), titleWidth);
  X = new TFr_kv_Edit(content);
  Place(X, rows, QStringLiteral("X"), QStringLiteral("Координата на участке:"), titleWidth);
  X->SetValueKind(2);
  TypicalProjections = AddCombo(content, rows, QStringLiteral("TypicalProjections"), QStringLiteral("Типовые проекции:"),
                                titleWidth);
  TypicalProjections->TableViewClass = &TFr_kv_TypicalPeopleProjectionsTableView::staticMetaObject;
  MobilityGroup = AddCombo(content, rows, QStringLiteral("MobilityGroup"), QStringLiteral("Группа мобильности:"),
                           titleWidth);
  A = AddNumber(content, rows, QStringLiteral("A"), QStringLiteral("Ширина человека a, м:"), titleWidth);
  C = AddNumber(content, rows, QStringLiteral("C"), QStringLiteral("Толщина человека c, м:"), titleWidth);
  PeopleProjection = AddNumber(content, rows, QStringLiteral("PeopleProjection"),
                               QStringLiteral("Площадь горизонтальной проекции, м²:"), titleWidth);
  SetBodyRanges(A, C, PeopleProjection);

  TypicalProjections->Link()->OnChange = [this](QComboBox*) { TypicalProjectionsComboBoxChange(); };
  MobilityGroup->Link()->OnChange = [this](QComboBox*) { MobilityGroupComboBoxChange(); };
  connect(TypicalProjections->CheckBox(), &QCheckBox::toggled, this, [this] { TypicalProjectionsCheckBoxClick(); });
  connect(MobilityGroup->CheckBox(), &QCheckBox::toggled, this, [this] { MobilityGroupCheckBoxClick(); });
  for (TFr_kv_CheckBoxedEdit* edit : {A, C, PeopleProjection}) {
    // Qt emits textEdited for the user's typing only, not for text set from code, so a number
    // shown by the form does not untick its own box.
    connect(edit->Edit(), &QLineEdit::textEdited, this, [this, edit] { FromPlotValueChanged(edit); });
    connect(edit->CheckBox(), &QCheckBox::toggled, this, [this, edit] { CalcValueCheckboxClick(edit); });
  }
  const int width = KvScaled(FrameWidth, this);
  // The content may need more height than FrameHeight at this width; heightForWidth gives -1 when
  // the layout has no such dependency, and then FrameHeight wins.
  resize(width, std::max(KvScaled(FrameHeight, this), content->heightForWidth(width)));
}

T_kv_People* TFr_kv_EteIt_PeopleEdit::Person() const { return Object().As<T_kv_People>(); }

void TFr_kv_EteIt_PeopleEdit::LoadFromItem() {
  using namespace kv_eteit_rows;
  using namespace kv_fr_eteitpersonedit_impl;
  T_kv_People* person = Object().Checked<T_kv_People>();
  T_kv_EteItPlot* plot = person->GetPlot();

  // Passing true loads the catalogue. It has to come before GroupName and SelectGroup below, which
  // only look groups up and find nothing in a catalogue that is not there.
  MobilityGroup->SetTable(GetMobilityGroups(true));
  TypicalProjections->SetTable(kv_eteit_rows::TypicalProjections());
  TypicalProjections->SelectById(person->GetTypicalProjectionID());

  PeopleName->SetText(person->Name());
  X->SetDoubleValue(person->x);
  // The text and the box have different sources: the getter supplies the number, the raw field
  // decides the tick. A null field therefore still shows a number if the getter has one, with the
  // box ticked.
  ShowValue(PeopleProjection, person->GetPeopleProjection(), person->people_projection.IsNull());
  ShowValue(A, person->GetA(), person->a.IsNull());
  ShowValue(C, person->GetC(), person->c.IsNull());
  SelectGroup(MobilityGroup, person->GetMobilityGroupID());

  // A person without a plot gets null values for the captions here; only ticking a box later
  // insists on a plot.
  const kvDouble plotA = plot ? plot->GetA() : kvDouble();
  const kvDouble plotC = plot ? plot->GetC() : kvDouble();
  const kvDouble plotP = plot ? plot->GetPeopleProjection() : kvDouble();
  A->SetCaptionFormat(FromPlotUnit, plotA.ToText(), QStringLiteral("м"));
  C->SetCaptionFormat(FromPlotUnit, plotC.ToText(), QStringLiteral("м"));
  PeopleProjection->SetCaptionFormat(FromPlotUnit, plotP.ToText(), QStringLiteral("м²"));

  MobilityGroup->SetCheckBoxCaptionFormat(FromPlot, GroupName(plot ? plot->GetMobilityGroupID() : kvInt()));
  MobilityGroup->SetChecked(person->id_mobility_group.IsNull());
  TypicalProjections->SetCheckBoxCaptionFormat(
      FromPlot, TypicalProjectionName(plot ? plot->GetTypicalProjectionID() : QString()));
  TypicalProjections->SetChecked(person->id_typical_pp.isEmpty());

  // Has to follow the caption calls, because the common width is measured from the captions as
  // they are now.
  FitCheckBoxes({TypicalProjections, MobilityGroup, A, C, PeopleProjection});

  TDoubleLimits& range = X->DoubleLimits();
  // The limits are held by reference and outlive one load, so they are reset before the new plot's
  // range goes in. On a plot 12 long both 0 and 12 are accepted; with no plot or no length the
  // upper bound is 0.
  range = TDoubleLimits();
  range.Check = true;
  range.SetRange(0, true, plot && !plot->GetLength().IsNull() ? plot->GetLength().Value() : 0, true);
}

bool TFr_kv_EteIt_PeopleEdit::SaveToItem() {
  using namespace kv_eteit_rows;
  T_kv_People* person = Object().Checked<T_kv_People>();
  person->id_typical_pp = TypicalProjections->GetSelectedIdUnlessChecked();
  person->SetMobilityGroupID(MobilityGroup->IsChecked() ? kvInt() : SelectedGroup(MobilityGroup));
  person->SetNameText(PeopleName->GetText());
  person->SetX(X->GetValue());
  // With the box ticked the number on screen is not stored. If 0.4 is shown from the plot, the
  // field becomes null, and the next load ticks the box again.
  person->people_projection = PeopleProjection->IsChecked() ? kvDouble() : PeopleProjection->GetValue();
  person->a = A->IsChecked() ? kvDouble() : A->GetValue();
  person->c = C->IsChecked() ? kvDouble() : C->GetValue();
  person->Changed();
  return true;
}

void TFr_kv_EteIt_PeopleEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

void TFr_kv_EteIt_PeopleEdit::TypicalProjectionsComboBoxChange() {
  using namespace kv_eteit_rows;
  if (Loading()) return;
  // A choice by the user makes the projection the person's own. When the form selects the plot's
  // projection, FSelecting is set and the tick stays.
  if (!FSelecting) TypicalProjections->SetChecked(false);
  TProjectionValues values;
  if (!ReadProjection(TypicalProjections->GetSelectedItem(), values)) return;
  // FSelecting goes in by reference: it is raised while the group is being selected, so
  // MobilityGroupComboBoxChange leaves at once, and then returns to the value it had.
  ShowProjection(values, MobilityGroup, PeopleProjection, A, C, FSelecting);
}

void TFr_kv_EteIt_PeopleEdit::MobilityGroupComboBoxChange() {
  if (Loading() || FSelecting) return;
  MobilityGroup->SetChecked(false);
}

void TFr_kv_EteIt_PeopleEdit::FromPlotValueChanged(TFr_kv_CheckBoxedEdit* editor) {
  if (Loading() || editor->IsUpdating()) return;
  editor->SetChecked(false);
}

void TFr_kv_EteIt_PeopleEdit::CalcValueCheckboxClick(TFr_kv_CustomEditor* editor) {
  if (Loading()) return;
  // This comparison is also what makes the static_cast below valid, since the three editors listed
  // are all TFr_kv_CheckBoxedEdit. An editor newly connected to this handler must be added here
  // too.
  if (editor != A && editor != C && editor != PeopleProjection) throw Exception(QStringLiteral("Неизвестный редактор"));
  T_kv_People* person = Person();
  auto* edit = static_cast<TFr_kv_CheckBoxedEdit*>(editor);
  // Only ticking replaces the text. Unticking leaves the plot's number in the field as the
  // starting point of an own value.
  if (!person || !edit->IsChecked()) return;
  T_kv_EteItPlot* plot = person->GetPlot();
  if (!plot) throw Exception(QString::fromUtf8(KvEteItPersonWithoutPlot));
  if (edit == A)
    edit->SetText(plot->GetA().ToText());
  else if (edit == C)
    edit->SetText(plot->GetC().ToText());
  else
    edit->SetText(plot->GetPeopleProjection().ToText());
}

void TFr_kv_EteIt_PeopleEdit::TypicalProjectionsCheckBoxClick() {
  T_kv_People* person = Person();
  if (Loading() || !person || !TypicalProjections->IsChecked()) return;
  T_kv_EteItPlot* plot = person->GetPlot();
  // Without the flag, TypicalProjectionsComboBoxChange would take this selection for the user's
  // and clear the box that has just been ticked.
  FSelecting = true;
  TypicalProjections->SelectById(plot ? plot->GetTypicalProjectionID() : QString());
  FSelecting = false;
}

void TFr_kv_EteIt_PeopleEdit::MobilityGroupCheckBoxClick() {
  T_kv_People* person = Person();
  if (Loading() || !person || !MobilityGroup->IsChecked()) return;
  T_kv_EteItPlot* plot = person->GetPlot();
  FSelecting = true;
  // A null group, or one the catalogue lacks, selects nothing, so the combo box then keeps its
  // former entry.
  kv_eteit_rows::SelectGroup(MobilityGroup, plot ? plot->GetMobilityGroupID() : kvInt());
  FSelecting = false;
}
