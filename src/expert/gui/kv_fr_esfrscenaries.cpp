/*
 * Shows the non-evacuation scenarios as grid rows and edits one of them at a time in a modal form.
 * The number shown and the list of scenarios held are kept apart: rows are built only for the
 * first FCount scenarios, and each row carries a raw pointer to its scenario. Calculate stores the
 * three factors, lets kvfr::CalculateScenarios work on the scenarios and rewrites the cells; the
 * two maxima then wait for the caller to read them. A confirmed edit refills its row and calls
 * OnChange, so the derived columns are brought up to date only when Calculate is called again.
 */
#include "expert/gui/kv_fr_esfrscenaries.h"

#include "core/kv_errorlist.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_textlimit.h"
#include "ui/kv_uiscale.h"

#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kv_fr_esfrscenaries_impl {

// A null count gives an empty cell, which keeps "not entered" apart from an entered 0.
QString CountText(const kvInt& value) { return value.IsNull() ? QString() : QString::number(value.Value()); }

}  // namespace kv_fr_esfrscenaries_impl

TFr_kv_EsFRScenaries::TFr_kv_EsFRScenaries(QWidget* parent) : TFr_kv_TableControl(parent) {
  setObjectName(QStringLiteral("Scenaries"));
  SetHideWhenEmpty(false);
  SetTitle(QString());
  // the scenarios are only edited here: no export or search
  for (TkvToolButton* button : {BtnExportToWord, BtnExportToExcel, BtnStartSearch}) {
    button->Action()->setVisible(false);
    button->hide();
  }
  BtnEdit = AddToolButton(QStringLiteral("BtnEdit"), ActEdit);
  ActEdit->OnUpdate = [this](TkvAction* a) { ActEditUpdate(a); };
  ActEdit->OnExecute = [this](TkvAction* a) { ActEditExecute(a); };
  TkvGridView* grid = TableControl();
  grid->OnItemDblClick = [this](TkvGridView*, TGridItem*) { ActEdit->Execute(); };
  grid->OnSelected = [this](TkvGridView*) { Update(); };
  const QString br = QStringLiteral("\r\n");
  const struct {
    QString Caption;
    TColumnDataType Type;
  } columns[] = {
      {QStringLiteral("Название сценария") + br + QStringLiteral("(Для отчёта)"), cdtText},
      {QStringLiteral("Количество людей") + br + QStringLiteral("в сценарии,") + br + QStringLiteral("(Ni), чел"),
       cdtInteger},
      {QStringLiteral("Количество не") + br + QStringLiteral("эвакуировавшихся людей") + br +
           QStringLiteral("в сценарии,") + br + QStringLiteral("(Nнеэв,i), чел"),
       cdtInteger},
      {QStringLiteral("Максимальное количество") + br + QStringLiteral("не эвакуировавшихся") + br +
           QStringLiteral("людей в сценарии") + br + QStringLiteral("(Nнеэв,max,i), чел.». "),
       cdtFloat},
      {QStringLiteral("Вероятности") + br + QStringLiteral("эвакуации") + br + QStringLiteral("людей") + br +
           QStringLiteral("(Pэ,i)"),
       cdtFloat},
      {QStringLiteral("Индивидуальный") + br + QStringLiteral("риск сценария,") + br + QStringLiteral("(Qв,i)"),
       cdtFloat},
  };
  // The order of the columns is a contract with FillRow, which adds its cells by position: name,
  // people, not evacuated, maximum not evacuated, probability, risk.
  for (const auto& column : columns)
    grid->Columns()->AddCaptionDataType(column.Caption, column.Type)->SetAutoSize(casBoth);
  UpdateHeight();
  Update();
}

// FScenarios is a member of this class and is destroyed before the base class part, so the rows
// must go here, while their pointers still lead to live scenarios.
TFr_kv_EsFRScenaries::~TFr_kv_EsFRScenaries() {
  FDestroying = true;
  // rows point at the scenarios
  TableControl()->Items()->Clear();
}

// The list grows but is not cut. Going from 5 to 3 and back to 5 brings the fourth and fifth
// scenarios back with what was entered in them.
void TFr_kv_EsFRScenaries::SetCount(int n) {
  if (n == FCount) return;
  FCount = n;
  while (FScenarios.Count() < n) FScenarios.Add();
  RebuildRows();
}

void TFr_kv_EsFRScenaries::Calculate(double percent, double rescue, double frequency) {
  FPercent = percent;
  FRescue = rescue;
  FFrequency = frequency;
  RecalculateRows();
}

// Rewrites the existing rows in place, without adding or removing any, so the selection's rows
// stay and the height needs no new calculation.
void TFr_kv_EsFRScenaries::RecalculateRows() {
  FMaxRisk = 0;
  FMaxEvacuationProbability = 0;
  TkvGridView* grid = TableControl();
  grid->BeginUpdate();
  const kvfr::TkvFRScenarioMaxima maxima = kvfr::CalculateScenarios(FScenarios, FCount, FPercent, FRescue, FFrequency);
  FMaxRisk = maxima.Risk;
  FMaxEvacuationProbability = maxima.EvacuationProbability;
  // Row i stands for scenario i. The second bound keeps the loop within the shown scenarios if the
  // grid holds more rows than FCount.
  for (int i = 0; i < grid->Items()->Count() && i < FCount; ++i)
    FillRow(grid->Items()->GetItem(i), FScenarios.GetItem(i));
  grid->EndUpdate();
}

QString TFr_kv_EsFRScenaries::ToText() const { return kvfr::ScenariosToText(FScenarios, FCount); }

// The rows are dropped before parsing, because ScenariosFromText works on the very list their
// pointers lead into.
void TFr_kv_EsFRScenaries::FromText(const QString& text) {
  FCount = 0;
  TableControl()->Items()->Clear();
  FCount = kvfr::ScenariosFromText(FScenarios, text);
  RebuildRows();
}

// The const_cast is needed because the row stores a mutable pointer: ActEditExecute casts it back
// to TkvFRCScenario and the editor writes through it. The pointer type here and there must stay
// the same.
void TFr_kv_EsFRScenaries::FillRow(TGridItem* row, const kvfr::TkvFRCScenario* scenario) {
  row->SetData(const_cast<kvfr::TkvFRCScenario*>(scenario));
  TGridItemStrings* cells = row->SubItems();
  cells->BeginUpdate();
  cells->Clear();
  cells->Add(scenario->Name);
  cells->Add(kv_fr_esfrscenaries_impl::CountText(scenario->PeopleCount));
  cells->Add(kv_fr_esfrscenaries_impl::CountText(scenario->NotEvacuated));
  cells->Add(kv_fr_esfrscenaries_impl::CountText(scenario->MaxNotEvacuated));
  cells->Add(scenario->EvacuationProbability.ToText());
  cells->Add(scenario->Risk.ToText());
  cells->EndUpdate();
}

void TFr_kv_EsFRScenaries::RebuildRows() {
  TkvGridView* grid = TableControl();
  grid->BeginUpdate();
  grid->Items()->Clear();
  for (int i = 0; i < FCount && i < FScenarios.Count(); ++i) FillRow(grid->Items()->Add(), FScenarios.GetItem(i));
  grid->EndUpdate();
  UpdateHeight();
  Update();
}

void TFr_kv_EsFRScenaries::UpdateHeight() {
  // setFixedHeight can lead to resizeEvent, which calls this method again; the flag stops that
  // recursion.
  if (FSizing) return;
  FSizing = true;
  TkvGridView* grid = TableControl();
  // the header's height and the grid's place count as laid out now, not as last painted
  grid->RunLayout();
  if (layout()) layout()->activate();
  const int top = grid->mapTo(this, QPoint(0, 0)).y();
  // Grid offset, header row, then two rows more than there are scenarios, each with one pixel for
  // its line, and a scaled reserve. With top 30, header 80, row height 20, three scenarios and
  // scale 1 it is 30 + 80 + 5 * 21 + 21 = 236.
  const int height = top + grid->RowHeight(0) + (FCount + 2) * (grid->DefaultRowHeight() + 1) + KvScaled(21, this);
  if (height != this->height()) setFixedHeight(height);
  FSizing = false;
}

void TFr_kv_EsFRScenaries::resizeEvent(QResizeEvent* event) {
  TFr_kv_TableControl::resizeEvent(event);
  UpdateHeight();
}

void TFr_kv_EsFRScenaries::showEvent(QShowEvent* event) {
  TFr_kv_TableControl::showEvent(event);
  UpdateHeight();
}

void TFr_kv_EsFRScenaries::ActEditUpdate(TkvAction* sender) {
  sender->setEnabled(TableControl()->Items()->Count() > 0);
}

void TFr_kv_EsFRScenaries::ActEditExecute(TkvAction*) {
  TkvGridView* grid = TableControl();
  // Without a selection the current row is taken; if there is still none, nothing is opened.
  if (!grid->Selected()) grid->SelectCurrentRow();
  TGridItem* row = grid->Selected();
  if (!row) return;
  EditScenario(QStringLiteral("Редактирование сценария"), static_cast<kvfr::TkvFRCScenario*>(row->Data()), ReadOnly(),
               row);
}

void TFr_kv_EsFRScenaries::EditScenario(const QString& caption, kvfr::TkvFRCScenario* scenario, bool readOnly,
                                        TGridItem* row) {
  if (!scenario) return;
  // A form that is not confirmed leaves the row as it is and does not call OnChange.
  if (!ShowObjectEditForm(caption, &TFr_kv_EsFRCSScenarioEdit::staticMetaObject, scenario, readOnly)) return;
  TkvGridView* grid = TableControl();
  grid->BeginUpdate();
  if (row) {
    FillRow(row, scenario);
    grid->EndUpdate();
  } else {
    FillRow(grid->Items()->Add(), scenario);
    grid->EndUpdate();
    UpdateHeight();
  }
  // Called after the row is refilled and the grid is out of its update block, so the handler may
  // recalculate and rewrite the same rows.
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------

TFr_kv_EsFRCSScenarioEdit::TFr_kv_EsFRCSScenarioEdit(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_EsFRCSScenarioEdit"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);
  const auto add = [&](const QString& name, const QString& title) {
    auto* edit = new TFr_kv_Edit(this);
    edit->setObjectName(name);
    edit->SetTitle(title);
    rows->addWidget(edit);
    return edit;
  };
  NameEdit = add(QStringLiteral("NameEdit"), QStringLiteral("Название сценария (Для отчёта):"));
  KvLimitTextLength(NameEdit->Edit());
  NameEdit->SetRequired(true);
  PeopleCount = add(QStringLiteral("PeopleCount"), QStringLiteral("Количество людей в сценарии, чел:"));
  PeopleCountNotEvacuated = add(QStringLiteral("PeopleCountNotEvacuated"),
                                QStringLiteral("Количество не эвакуировавшихся людей в сценарии, чел:"));
  int titleWidth = 0;
  // Two passes: the first finds the widest caption, the second gives that width to all three
  // editors so that their input fields line up.
  for (TFr_kv_Edit* edit : {NameEdit, PeopleCount, PeopleCountNotEvacuated})
    titleWidth = std::max(titleWidth, edit->FitCaptionWidth(-1));
  for (TFr_kv_Edit* edit : {NameEdit, PeopleCount, PeopleCountNotEvacuated}) edit->SetTitleWidth(titleWidth);
  rows->addStretch(1);
  const int width = KvScaled(620, this);
  // The height only grows to what the rows need; a larger existing height is kept.
  resize(width, std::max(height(), rows->minimumSize().height()));
}

void TFr_kv_EsFRCSScenarioEdit::LoadFromObject() {
  auto* scenario = Object().Checked<kvfr::TkvFRCScenario>();
  NameEdit->SetText(scenario->Name);
  PeopleCount->SetIntValue(scenario->PeopleCount);
  PeopleCountNotEvacuated->SetIntValue(scenario->NotEvacuated);
}

// The base checks run first and their failure is kept in the result. A null number counts as 0, so
// an empty people count with 1 not evacuated is an error, while 10 and 10, or two empty fields,
// pass this comparison.
bool TFr_kv_EsFRCSScenarioEdit::CheckErrors(TkvErrorList* errorList) {
  bool result = TFr_kv_ObjectEdit::CheckErrors(errorList);
  const int people = PeopleCount->GetIntSafe().IsNull() ? 0 : PeopleCount->GetIntSafe().Value();
  const int notEvacuated =
      PeopleCountNotEvacuated->GetIntSafe().IsNull() ? 0 : PeopleCountNotEvacuated->GetIntSafe().Value();
  if (people < notEvacuated) {
    errorList->AddSectionError(PeopleCountNotEvacuated->GetValidationName(),
                               QStringLiteral("Количество не эвакуировавшихся людей превышает количество людей в сценарии."),
                               PeopleCountNotEvacuated, elFatal);
    result = false;
  }
  return result;
}

// Writes only the name and the two entered counts; the maximum, probability and risk keep their
// values until the table is calculated again.
bool TFr_kv_EsFRCSScenarioEdit::SaveToObject() {
  auto* scenario = Object().Checked<kvfr::TkvFRCScenario>();
  scenario->Name = NameEdit->GetText();
  scenario->PeopleCount = PeopleCount->GetText();
  scenario->NotEvacuated = PeopleCountNotEvacuated->GetText();
  return true;
}

void TFr_kv_EsFRCSScenarioEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }
