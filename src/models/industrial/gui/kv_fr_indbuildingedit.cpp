/*
 * Builds the two editors and carries values between their controls and the edited object:
 * LoadFromObject fills the controls, SaveToObject writes them back. In both, a change of text made
 * by the code must not be taken for typing, so a counter, FFilling, is raised around such changes
 * and the change handlers return while it is above 0. The building editor holds the typed and the
 * calculated fire risk apart from the text shown. The residential editor remembers which of
 * population and density leads and derives the other from the area, also after the outline was
 * edited on the second tab.
 */
#include "models/industrial/gui/kv_fr_indbuildingedit.h"

#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "models/industrial/gui/kv_fr_indfireriskcalc.h"
#include "models/industrial/gui/kv_fr_indplancoordsedit.h"
#include "models/industrial/gui/kv_indplaneditors.h"
#include "models/industrial/kv_indfirerisk.h"
#include "models/industrial/kv_indkinds.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_textlimit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

const char* const kvIndErrNotBuilding = "Объект \"%s\" не является зданием.";
const char* const kvIndErrNotResidential = "Объект \"%s\" не является селитебной зоной.";

namespace kv_fr_indbuildingedit_impl {

const QString sAutoCaption = QStringLiteral("Автоматически");
const QString sAutoHint = QStringLiteral("Рассчитывать значение автоматически");
const QString sCoordinates = QStringLiteral("Координаты");

// The page must already have a vertical box layout, as Page() gives it, since the cast is
// unchecked. Rows appear in the order of the calls.
template <class T>
T* Row(QWidget* page, const char* name, const char* title) {
  auto* row = new T(page);
  row->setObjectName(QString::fromLatin1(name));
  row->SetTitle(QString::fromUtf8(title));
  static_cast<QVBoxLayout*>(page->layout())->addWidget(row);
  return row;
}

QWidget* Page(QTabWidget* pages, const char* name, const char* caption) {
  auto* page = new QWidget(pages);
  page->setObjectName(QString::fromLatin1(name));
  new QVBoxLayout(page);
  pages->addTab(page, QString::fromUtf8(caption));
  return page;
}

TFr_kv_ObjectCoordinatesEdit* CoordinatesPage(QWidget* page, const char* title) {
  auto* coordinates = new TFr_kv_ObjectCoordinatesEdit(page);
  coordinates->SetTitle(QString::fromUtf8(title));
  page->layout()->addWidget(coordinates);
  return coordinates;
}

TFr_kv_CheckBoxedEdit* AutoValue(QWidget* page, const char* name, const char* title) {
  auto* edit = Row<TFr_kv_CheckBoxedEdit>(page, name, title);
  edit->SetValueKind(2);
  edit->CheckBox()->setText(sAutoCaption);
  edit->CheckBox()->setToolTip(sAutoHint);
  return edit;
}

// Null, 0 and negative numbers all mean that no value of the user's own is set, which the callers
// turn into a ticked automatic box.
bool NotPositive(const kvDouble& value) { return value.IsNull() || value.Value() <= 0; }

// The controls' signals reach no half-destroyed frame (an edit losing the focus as it goes).
void DisconnectChildren(QObject* frame) {
  for (QObject* child : frame->findChildren<QObject*>()) QObject::disconnect(child, nullptr, frame, nullptr);
}

// No point list counts as 0 points, so an object without an outline fails the test for three
// points instead of reaching a null pointer.
int PointCount(const TFr_kv_ObjectCoordinatesEdit* coordinates) {
  return coordinates->Points() ? coordinates->Points()->GetCount() : 0;
}

}  // namespace kv_fr_indbuildingedit_impl
using namespace kv_fr_indbuildingedit_impl;

// ---- TFr_kv_BuildingEdit

TFr_kv_BuildingEdit::TFr_kv_BuildingEdit(QWidget* parent)
    : TFr_kv_ObjectEdit(parent), FFireRisk(std::make_unique<T_kv_FireRisk>()) {
  setObjectName(QStringLiteral("Fr_kv_BuildingEdit"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(PageControl);
  TabMainParams = Page(PageControl, "TabMainParams", "Основные параметры");
  EditName = Row<TFr_kv_Edit>(TabMainParams, "EditName", "Наименование:");
  Code = Row<TFr_kv_Edit>(TabMainParams, "Code", "Шифр:");
  UsingAccidentRisk = Row<TFr_kv_CheckBox>(TabMainParams, "UsingAccidentRisk", "Учитывать риск аварии:");
  AccidentRiskValue = AutoValue(TabMainParams, "AccidentRiskValue", "Риск аварии:");
  UsingFireRisk = Row<TFr_kv_CheckBox>(TabMainParams, "UsingFireRisk", "Учитывать риск пожара:");
  FireRiskValue = Row<TFr_kv_Edit>(TabMainParams, "FireRiskValue", "Риск пожара:");
  FireRiskValue->SetValueKind(2);
  QToolButton* calculator =
      FireRiskValue->AddButton(QStringLiteral("Калькулятор"), [this] { BtnOpenFireRiskCalculatorClick(); });
  calculator->setObjectName(QStringLiteral("BtnOpenFireRiskCalculator"));
  calculator->setFixedWidth(95);
  calculator->setToolTip(QStringLiteral("Открыть калькулятор пожарного риска"));
  UsingNeighborRisk = Row<TFr_kv_CheckBox>(TabMainParams, "UsingNeighborRisk", "Учитывать риск от соседнего оборудования:");
  NeighborRiskValue = AutoValue(TabMainParams, "NeighborRiskValue", "Риск от соседнего оборудования:");
  static_cast<QVBoxLayout*>(TabMainParams->layout())->addStretch(1);
  KvIndFitTitles(TabMainParams);
  TabCoordinates = Page(PageControl, "TabCoordinates", "Координаты");
  Coordinates = CoordinatesPage(TabCoordinates, "Координаты здания");

  for (TFr_kv_Edit* edit : {static_cast<TFr_kv_Edit*>(AccidentRiskValue), FireRiskValue,
                            static_cast<TFr_kv_Edit*>(NeighborRiskValue)}) {
    TDoubleLimits& limits = edit->DoubleLimits();
    limits.SetRange(0, true, 1, true);
    limits.Check = true;
    limits.MessageText.clear();
  }
  connect(FireRiskValue->Edit(), &QLineEdit::textChanged, this, [this] { FireRiskValueEditChange(); });
  // While typing, the text is only recorded. Once the edit is finished it is shown afresh, so a
  // field left empty or at 0 goes back to the calculated risk.
  connect(FireRiskValue->Edit(), &QLineEdit::editingFinished, this,
          [this] { ShowRiskValue(FireRiskValue, FCalcResult, FFireTyped); });
  for (TFr_kv_CheckBoxedEdit* edit : {AccidentRiskValue, NeighborRiskValue}) {
    connect(edit->Edit(), &QLineEdit::textChanged, this, [this, edit] { AutoValueEditChange(edit); });
    connect(edit->CheckBox(), &QCheckBox::toggled, this, [this, edit] { AutoValueCheckBoxClick(edit); });
  }
  for (TFr_kv_CheckBox* box : {UsingAccidentRisk, UsingFireRisk, UsingNeighborRisk})
    connect(box->CheckBox(), &QCheckBox::toggled, this, [this] {
      if (!Loading()) ShowValueEdits();
    });
}

TFr_kv_BuildingEdit::~TFr_kv_BuildingEdit() { DisconnectChildren(this); }

T_kv_Building* TFr_kv_BuildingEdit::Building() const {
  return KvIndEditedAs<T_kv_Building>(Object(), QString::fromUtf8(kvIndErrNotBuilding));
}

// Runs body with the change handlers muted. The mute is a counter because calls nest:
// LoadFromObject fills one edit inside another, taking it 0, 1, 2, 1, 0, and a plain flag would be
// cleared by the inner call. On an exception both the edit's update state and the counter are
// restored before it is passed on; otherwise later typing would be ignored.
void TFr_kv_BuildingEdit::Filling(TFr_kv_Edit* edit, const std::function<void()>& body) {
  ++FFilling;
  edit->BeginUpdate();
  try {
    body();
  } catch (...) {
    edit->EndUpdate();
    --FFilling;
    throw;
  }
  edit->EndUpdate();
  --FFilling;
}

void TFr_kv_BuildingEdit::ShowRiskValue(TFr_kv_Edit* edit, const kvDouble& fallback, const kvDouble& preferred) {
  // a typed value is shown as typed; only the calculated one is cleared of binary error
  edit->SetValueText(preferred.IsNull() || preferred.Value() == 0 ? KvIndShownRisk(fallback) : preferred);
}

void TFr_kv_BuildingEdit::LoadFromObject() {
  T_kv_Building* building = Building();
  Coordinates->SetObject(nullptr);
  // Null goes in first, so that this call is a change of object even when the same building is
  // loaded again.
  Coordinates->SetObject(building);
  EditName->SetText(building->GetName());
  Code->SetText(building->GetCode());
  UsingAccidentRisk->SetChecked(building->UsingAccidentRisk);
  UsingFireRisk->SetChecked(building->UsingFireRisk);
  UsingNeighborRisk->SetChecked(building->UsingNeighborRisk);
  // The calculator works on this copy, so its inputs reach the building only through SaveToObject.
  FFireRisk->AssignFrom(building->FireRisk());
  FCalcResult = FFireRisk->IndRisk;
  FFireTyped = building->FireRiskValueOvr;
  Filling(FireRiskValue, [&] { ShowRiskValue(FireRiskValue, FCalcResult, FFireTyped); });
  Filling(AccidentRiskValue, [&] {
    Filling(NeighborRiskValue, [&] {
      if (building->HasResults()) {
        // With results present, the building's own fire risk replaces the text shown just before.
        // FFilling is already raised by the two outer calls, so this text isn't recorded in
        // FFireTyped as if the user had typed it.
        FireRiskValue->SetValueText(building->FireRiskValue);
        ShowRiskValue(AccidentRiskValue, building->AccidentRiskValue, building->AccidentRiskValueOvr);
        ShowRiskValue(NeighborRiskValue, building->NeighborRiskValue, building->NeighborRiskValueOvr);
      } else {
        AccidentRiskValue->SetValueText(building->AccidentRiskValueOvr);
        NeighborRiskValue->SetValueText(building->NeighborRiskValueOvr);
      }
      // The boxes are set while the handlers are still muted; ticking one would otherwise run
      // AutoValueCheckBoxClick and wipe the computed value just shown. An override of 0.2 leaves
      // the box clear, while null or 0 ticks it.
      AccidentRiskValue->CheckBox()->setChecked(NotPositive(building->AccidentRiskValueOvr));
      NeighborRiskValue->CheckBox()->setChecked(NotPositive(building->NeighborRiskValueOvr));
    });
  });
  ShowValueEdits();
}

// A switched-off risk is only hidden. Its value stays in the edit and is still written by
// SaveToObject.
void TFr_kv_BuildingEdit::ShowValueEdits() {
  AccidentRiskValue->setVisible(UsingAccidentRisk->GetChecked());
  FireRiskValue->setVisible(UsingFireRisk->GetChecked());
  NeighborRiskValue->setVisible(UsingNeighborRisk->GetChecked());
}

bool TFr_kv_BuildingEdit::SaveToObject() {
  T_kv_Building* building = Building();
  building->SetName(EditName->GetText());
  building->SetCode(Code->GetText());
  building->UsingFireRisk = UsingFireRisk->GetChecked();
  building->UsingAccidentRisk = UsingAccidentRisk->GetChecked();
  building->UsingNeighborRisk = UsingNeighborRisk->GetChecked();
  // The typed value is saved, not the text of the edit, because that text may be the calculated
  // risk, which must not become an override.
  building->FireRiskValueOvr = FFireTyped;
  // A ticked box stores null, even if the edit shows a computed number. LoadFromObject reads that
  // null as automatic and ticks the box again.
  building->AccidentRiskValueOvr = AccidentRiskValue->IsChecked() ? kvDouble() : KvIndEditNumber(AccidentRiskValue);
  building->NeighborRiskValueOvr = NeighborRiskValue->IsChecked() ? kvDouble() : KvIndEditNumber(NeighborRiskValue);
  Coordinates->Apply();
  building->FireRisk()->AssignFrom(FFireRisk.get());
  return true;
}

bool TFr_kv_BuildingEdit::CheckErrors(TkvErrorList* errorList) {
  TFr_kv_ObjectEdit::CheckErrors(errorList);
  if (PointCount(Coordinates) < 3)
    errorList->AddSectionError(sCoordinates, QStringLiteral("Помещение должно содержать не менее 3-х точек."), Coordinates,
                               elFatal);
  // Either source is enough: a calculated or a typed risk. The value is required only while the
  // fire risk is taken into account.
  if (UsingFireRisk->GetChecked() && FCalcResult.IsNull() && FFireTyped.IsNull())
    errorList->AddSectionError(FireRiskValue->GetValidationName(), QStringLiteral("Не задан риск пожара."), FireRiskValue,
                               elFatal);
  // Errors already in the list on entry count too, so the result speaks for the whole list, not
  // just for this frame.
  return errorList->Count() == 0;
}

void TFr_kv_BuildingEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  // the calculator also shows its inputs read-only
  FireRiskValue->ExtraButton()->setEnabled(true);
  Coordinates->SetReadOnly(ReadOnly());
}

void TFr_kv_BuildingEdit::BtnOpenFireRiskCalculatorClick() {
  std::unique_ptr<Tf_ia_FireRiskCalculator> calculator = std::make_unique<Tf_ia_FireRiskCalculator>(this);
  calculator->ObjectName->SetText(EditName->GetText());
  calculator->SetReadOnly(ReadOnly());
  // If the dialog isn't accepted, the calculated and the typed value both stay as they were.
  if (!calculator->Execute(FFireRisk.get())) return;
  FCalcResult = FFireRisk->IndRisk;
  // ShowRiskValue prefers a typed number, so it has to go for the new result to show. With 0.3
  // typed and 0.1 calculated, the edit would otherwise keep showing 0.3.
  FFireTyped.SetNull();
  Filling(FireRiskValue, [&] { ShowRiskValue(FireRiskValue, FCalcResult, FFireTyped); });
}

void TFr_kv_BuildingEdit::FireRiskValueEditChange() {
  if (FFilling || FireRiskValue->IsUpdating()) return;
  FFireTyped = KvIndEditNumber(FireRiskValue);
}

// Typing 0.2 clears the automatic box; emptying the field ticks it. Ticking runs
// AutoValueCheckBoxClick, which empties the text. If that change comes back here, the box is
// already ticked, so toggled isn't emitted again and the exchange ends.
void TFr_kv_BuildingEdit::AutoValueEditChange(TFr_kv_CheckBoxedEdit* edit) {
  if (FFilling || edit->IsUpdating()) return;
  edit->CheckBox()->setChecked(NotPositive(KvIndEditNumber(edit)));
}

void TFr_kv_BuildingEdit::AutoValueCheckBoxClick(TFr_kv_CheckBoxedEdit* edit) {
  if (FFilling || edit->IsUpdating()) return;
  // Clearing the box leaves the text alone, so a computed value on display becomes the starting
  // point for the user's own.
  if (edit->IsChecked()) edit->SetText(QString());
}

// ---- Tf_ResidentialEdit

Tf_ResidentialEdit::Tf_ResidentialEdit(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  setObjectName(QStringLiteral("f_ResidentialEdit"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  Pages->setMinimumHeight(190);
  layout->addWidget(Pages);
  TabMain = Page(Pages, "TabMain", "Параметры");
  EditName = Row<TFr_kv_Edit>(TabMain, "EditName", "Наименование:");
  KvLimitTextLength(EditName->Edit(), 255);
  Code = Row<TFr_kv_Edit>(TabMain, "Code", "Шифр:");
  KvLimitTextLength(Code->Edit(), 255);
  Square = Row<TFr_kv_Edit>(TabMain, "Square", "Площадь, м²:");
  Population = Row<TFr_kv_Edit>(TabMain, "Population", "Население, чел:");
  Density = Row<TFr_kv_Edit>(TabMain, "Density", "Плотность чел./км²:");
  for (TFr_kv_Edit* edit : {Square, Population, Density}) edit->SetValueKind(2);
  AbovePremises = Row<TFr_kv_CheckBox>(TabMain, "AbovePremises", "Выше предприятия:");
  static_cast<QVBoxLayout*>(TabMain->layout())->addStretch(1);
  KvIndFitTitles(TabMain);
  TabCoordinates = Page(Pages, "TabCoordinates", "Координаты");
  Coordinates = CoordinatesPage(TabCoordinates, "Координаты селитебной зоны");
  // The area is derived from the outline and never typed.
  Square->SetReadOnly(true);
  connect(Population->Edit(), &QLineEdit::textChanged, this, [this] { PopulationEditChange(); });
  connect(Density->Edit(), &QLineEdit::textChanged, this, [this] { DensityEditChange(); });
  connect(Pages, &QTabWidget::currentChanged, this, [this] { PagesChange(); });
}

Tf_ResidentialEdit::~Tf_ResidentialEdit() { DisconnectChildren(this); }

T_kv_ResidentialArea* Tf_ResidentialEdit::Area() const {
  return KvIndEditedAs<T_kv_ResidentialArea>(Object(), QString::fromUtf8(kvIndErrNotResidential));
}

void Tf_ResidentialEdit::LoadFromObject() {
  T_kv_ResidentialArea* area = Area();
  // Population and density are both shown as stored. Without the counter, setting the first would
  // recompute the second.
  ++FFilling;
  EditName->SetText(area->GetName());
  Code->SetText(area->GetCode());
  Square->SetValueText(kvDouble(area->GetArea()));
  Population->SetValueText(area->Population);
  Density->SetValueText(area->Density);
  AbovePremises->SetChecked(area->AbovePremises);
  FDensitySet = area->DensitySet;
  --FFilling;
  Coordinates->SetObject(nullptr);
  Coordinates->SetObject(area);
}

bool Tf_ResidentialEdit::SaveToObject() {
  T_kv_ResidentialArea* area = Area();
  area->SetName(EditName->GetText());
  area->SetCode(Code->GetText());
  area->Population = KvIndEditNumber(Population);
  area->Density = KvIndEditNumber(Density);
  area->AbovePremises = AbovePremises->GetChecked();
  area->DensitySet = FDensitySet;
  Coordinates->Apply();
  return true;
}

// The base's checks come first, then the outline: fewer than three points enclose no area, so that
// is a fatal error.
bool Tf_ResidentialEdit::CheckErrors(TkvErrorList* errorList) {
  TFr_kv_ObjectEdit::CheckErrors(errorList);
  if (PointCount(Coordinates) < 3)
    errorList->AddSectionError(sCoordinates, QStringLiteral("Селитебная зона должна содержать не менее 3-х точек."),
                               Coordinates, elFatal);
  return errorList->Count() == 0;
}

void Tf_ResidentialEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  Coordinates->SetReadOnly(ReadOnly());
  // Repeated after the general call, which passes on the frame's own state: the area stays locked
  // in an editable frame as well.
  Square->SetReadOnly(true);
  FMode = rmPopulation;
}

// The area is in square metres and the density per square kilometre: 500000 m² is 0.5 km², so 1000
// people give 2000. An area of 0 gives density 0 instead of a division by zero. The counter stops
// the new density from coming back through DensityEditChange and making itself the leading value.
void Tf_ResidentialEdit::DensityFromPopulation() {
  const double km2 = KvIndEditNumber(Square).Value() / 1000000.0;
  const kvDouble population = KvIndEditNumber(Population);
  ++FFilling;
  Density->SetValueText(kvDouble(km2 > 0 ? population.Value() / km2 : 0.0));
  --FFilling;
}

// The reverse of DensityFromPopulation: 2000 per km² on 0.5 km² gives 1000 people. An area of 0
// gives a population of 0.
void Tf_ResidentialEdit::PopulationFromDensity() {
  const double km2 = KvIndEditNumber(Square).Value() / 1000000.0;
  ++FFilling;
  Population->SetValueText(kvDouble(KvIndEditNumber(Density).Value() * km2));
  --FFilling;
}

void Tf_ResidentialEdit::PopulationEditChange() {
  if (FFilling || Population->IsUpdating()) return;
  // The value typed last leads from now on, so a later change of area keeps the population and
  // recomputes the density. DensityEditChange sets the opposite.
  FMode = rmPopulation;
  FDensitySet = false;
  DensityFromPopulation();
}

void Tf_ResidentialEdit::DensityEditChange() {
  if (FFilling || Density->IsUpdating()) return;
  FMode = rmDensity;
  FDensitySet = true;
  PopulationFromDensity();
}

// Coming back to the first tab takes over the outline edited on the other one. An unchanged area
// returns early and leaves both numbers alone. If it grows from 500000 to 1000000 m² with 1000
// people at 2000 per km², a leading population halves the density to 1000, while a leading density
// doubles the population to 2000.
void Tf_ResidentialEdit::PagesChange() {
  if (Pages->currentWidget() != TabMain || !Coordinates->Points()) return;
  const kvDouble old = KvIndEditNumber(Square);
  const double square = Coordinates->Points()->GetCount() < 3 ? 0.0 : Coordinates->Points()->GetArea();
  ++FFilling;
  // The new area must be in the edit before the recalculation, since both methods read it from
  // there.
  Square->SetValueText(kvDouble(square));
  --FFilling;
  if (!old.IsNull() && old.Value() == square) return;
  if (FMode == rmPopulation)
    DensityFromPopulation();
  else
    PopulationFromDensity();
}
