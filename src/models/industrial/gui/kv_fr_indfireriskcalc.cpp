/*
 * Builds the fire risk dialog in code and moves values between its editors and a T_kv_FireRisk
 * record. Execute loads the record, runs the dialog modally and, once it is accepted, writes the
 * editors back and has the record compute the risk. In between, handlers keep dependent controls
 * in step: building type and count drive the yearly fire probability, protection boxes show or
 * hide their effectiveness editors, and building type with warning system picks the default
 * evacuation start. Combo box positions serve directly as indexes into KvBuildingTypes, and
 * loading depends on order because setting one box can change another.
 */
#include "models/industrial/gui/kv_fr_indfireriskcalc.h"

#include "core/kv_convert.h"
#include "models/industrial/gui/kv_indplaneditors.h"
#include "models/industrial/kv_indfirerisk.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

// The constructor fills the BuildingType combo box in this order, and a combo index is later used
// as an index here, so the two must stay aligned. Row 0 has to remain the undefined type, because
// index 0 is treated as no type. The rows with a non-zero Id have a YearProbability of 0, so
// PerUnit() holds for them and their probability comes from UnitFrequency times the count. The row
// with the empty name is what stops the loops.
const TBuildingType KvBuildingTypes[] = {
    {0, "Не определено", 0, 0, "", 0},
    {20, "Электростанции", 0, 2.2e-05, "кв. м.", 4},
    {21, "Склады химической продукции", 0, 1.2e-05, "кв. м.", 4},
    {22, "Склады многономенклатурной продукции", 0, 9e-05, "кв. м.", 4},
    {23, "Инструментально-механические цеха", 0, 6e-06, "кв. м.", 4},
    {24, "Цеха по обработке синтетического каучука и искусственных волокон", 0, 2.7e-05, "кв. м.", 4},
    {25, "Литейные и плавильные цеха", 0, 1.9e-05, "кв. м.", 4},
    {26, "Цеха по переработке мясных и рыбных продуктов", 0, 1.5e-05, "кв. м.", 4},
    {27, "Цеха горячей прокатки металлов", 0, 1.9e-05, "кв. м.", 4},
    {28, "Текстильные производства", 0, 1.5e-05, "кв. м.", 4},
    {0, "", 0, 0, "", 0},
};

// The defined building types above use group 4, so their defaults are 6, 3 or 1.5 minutes. The
// group 0 row ends the search before its times are read, which is why they can stay unset.
const TDefaultEvacuationTime KvDefaultEvacuationTimes[] = {
    {1, 9.0, 6.0, 4.0},
    {2, 6.0, 3.0, 2.0},
    {3, 6.0, 3.0, 1.0},
    {4, 6.0, 3.0, 1.5},
    {0, kvDouble(), kvDouble(), kvDouble()},
};

namespace kv_fr_indfireriskcalc_impl {

const QString sDefaultCaption = QStringLiteral("По умолчанию (%s)");

QLabel* SectionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

// Creates one titled editor and appends it to the given layout. Qt's parent owns the widget, so
// callers keep the pointer but must not delete it. Titles are decoded as UTF-8 because they hold
// Cyrillic text.
template <class T>
T* Row(QVBoxLayout* rows, QWidget* parent, const char* name, const char* title) {
  auto* row = new T(parent);
  row->setObjectName(QString::fromLatin1(name));
  row->SetTitle(QString::fromUtf8(title));
  rows->addWidget(row);
  return row;
}

// A protection system's box with what belongs to it placed beside the box, left to right:
// the effectiveness editor embedded in the box's frame takes the rest of the row.
class TkvIndSystemBox : public TFr_kv_CheckBox {
public:
  using TFr_kv_CheckBox::TFr_kv_CheckBox;
  std::vector<QWidget*> Beside;

  // The base class places the check box first; the widgets in Beside then follow it in list order.
  // With area.Left 260, area.Width 400 and a check box 20 wide, the first one starts at 260 + 20 +
  // 8 = 288.
  void ArrangeControls(TkvEditorArea& area) override {
    TFr_kv_CheckBox::ArrangeControls(area);
    int left = area.Left + CheckBox()->sizeHint().width() + 8;
    const int right = area.Left + area.Width;
    for (QWidget* widget : Beside) {
      // isHidden() is true just for widgets hidden explicitly, so the layout also works before the
      // dialog is on screen, when isVisible() would still be false.
      if (widget->isHidden()) continue;
      if (auto* editor = qobject_cast<TFr_kv_CustomEditor*>(widget)) {
        // The editor takes the whole remaining width, 660 - 288 = 372 in the example above, and
        // left is not advanced. It must therefore be the last visible entry in Beside, or the next
        // widget would overlap it. The width is clamped to 0 when the row is too narrow.
        editor->setGeometry(left, 0, std::max(0, right - left), editor->heightForWidth(std::max(0, right - left)));
        continue;
      }
      widget->adjustSize();
      widget->move(left, area.Top + (area.Height - widget->height()) / 2);
      // the label stands 3 pixels left of the combo box that follows it
      left += widget->width() + (qobject_cast<QLabel*>(widget) ? 3 : 8);
    }
  }
};

// Creates the effectiveness editor as a child of the system's box and appends it to Beside, so it
// lands after whatever the box already lists there. It starts hidden; ShowEffectiveness reveals it
// when the box is checked.
TFr_kv_CheckBoxedEdit* Effectiveness(TkvIndSystemBox* box, const char* name, const char* deflt) {
  auto* edit = new TFr_kv_CheckBoxedEdit(box);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetTitle(QStringLiteral("Эффективность:"));
  edit->FitCaptionWidth(0);
  edit->SetValueKind(2);
  edit->SetDefaultValueFormat(sDefaultCaption, QString::fromUtf8(deflt), true, QString());
  edit->SetOwnerCheckBox(box);
  edit->hide();
  box->Beside.push_back(edit);
  return edit;
}

// Plain and check-boxed editors share this path. The cast picks out those with a check box, whose
// tick has to be brought in line after the value is set from code.
void LoadNumber(TFr_kv_Edit* edit, const kvDouble& value) {
  edit->SetDoubleValue(value);
  if (auto* boxed = dynamic_cast<TFr_kv_CheckBoxedEdit*>(edit)) boxed->UpdateCheckState();
}

}  // namespace kv_fr_indfireriskcalc_impl
using namespace kv_fr_indfireriskcalc_impl;

// An unset result is distinct from a typed 0, so a field left blank reaches the record as unset
// and not as a zero.
kvDouble KvIndEditNumber(const TFr_kv_Edit* edit) {
  double value = 0;
  const QString text = edit->GetText();
  return !text.isEmpty() && TryTextToFloat(text, value) ? kvDouble(value) : kvDouble();
}

// Rounds by printing and parsing back. In scientific form, precision 9 means one digit before the
// point and nine after it: 3.99999999999989e-05 is printed as 4.000000000e-05 and read back as
// 4e-05. Unset, non-finite and zero values are returned as they are, and so is the input if either
// conversion fails.
kvDouble KvIndShownRisk(const kvDouble& value) {
  if (value.IsNull() || !std::isfinite(value.Value()) || value.Value() == 0) return value;
  // ten significant digits: more than any input carries, fewer than where the error begins
  char text[40];
  // std::to_chars writes no terminating zero, so the parse below must stop at written.ptr.
  const auto written = std::to_chars(text, text + sizeof text, value.Value(), std::chars_format::scientific, 9);
  double rounded = value.Value();
  if (written.ec != std::errc() || std::from_chars(text, written.ptr, rounded).ec != std::errc()) return value;
  return kvDouble(rounded);
}

// Signals are connected while the widgets are built, and the initial values are set at the end,
// when the controls that the update methods touch exist.
Tf_ia_FireRiskCalculator::Tf_ia_FireRiskCalculator(QWidget* parent) : T_kv_Form(parent) {
  setObjectName(QStringLiteral("f_ia_FireRiskCalculator"));
  setWindowTitle(QStringLiteral("Калькулятор пожарного риска"));
  setFixedWidth(709);
  auto* rows = new QVBoxLayout(this);
  ObjectName = Row<TFr_kv_Edit>(rows, this, "ObjectName", "Наименование объекта:");
  BuildingType = Row<TFr_kv_ComboBox>(rows, this, "BuildingType", "Тип объекта:");
  BuildingType->SetDropDownList(true);
  BuildingType->ComboBox()->setMaxVisibleItems(20);
  for (int i = 0; KvBuildingTypes[i].Name[0]; ++i)
    BuildingType->GetItems().AddObject(QString::fromUtf8(KvBuildingTypes[i].Name), i);
  // QComboBox emits activated for a user's choice, not for an index set by code. Code that changes
  // the index has to apply the type itself, as SelectBuildingType does.
  connect(BuildingType->ComboBox(), &QComboBox::activated, this, [this] { BuildingTypeChange(); });

  rows->addWidget(SectionLabel(QStringLiteral("Определение частоты возникновения пожаров в здании в течение года"), this));
  ProbBuilding = Row<TFr_kv_CheckBoxedEdit>(rows, this, "ProbBuilding", "Вероятность пожара:");
  ProbBuilding->SetValueKind(2);
  PanelCount = new QWidget(this);
  PanelCount->setObjectName(QStringLiteral("PanelCount"));
  auto* countRows = new QVBoxLayout(PanelCount);
  countRows->setContentsMargins(0, 0, 0, 0);
  PersonCount = Row<TFr_kv_Edit>(countRows, PanelCount, "PersonCount", "Количество:");
  PersonCount->SetValueKind(1);
  ProbUnit = Row<TFr_kv_ComboBox>(countRows, PanelCount, "ProbUnit", "В расчёта на:");
  ProbUnit->SetDropDownList(true);
  ProbUnit->SetItemTexts({QStringLiteral(" кв. м."), QStringLiteral("учреждение")});
  // The count and its unit sit in one panel so that SetBuildingType can show or hide both
  // together. It stays hidden until a per-unit type is applied.
  rows->addWidget(PanelCount);
  PanelCount->hide();
  connect(PersonCount->Edit(), &QLineEdit::textChanged, this, [this] { PersonCountEditChange(); });

  rows->addWidget(SectionLabel(QStringLiteral("Системы противопожарной защиты объекта"), this));
  auto* aupt = Row<TkvIndSystemBox>(rows, this, "HasAupt", "АУПТ:");
  HasAupt = aupt;
  ProbAupt = Effectiveness(aupt, "ProbAupt", "0.9");
  auto* sps = Row<TkvIndSystemBox>(rows, this, "HasSps", "СПС:");
  HasSps = sps;
  ProbSps = Effectiveness(sps, "ProbSps", "0.8");
  auto* soue = Row<TkvIndSystemBox>(rows, this, "HasSoue", "СОУЭ:");
  HasSoue = soue;
  SoueTypeLabel = new QLabel(QStringLiteral("Тип СОУЭ"), soue);
  SoueTypeLabel->setObjectName(QStringLiteral("SoueTypeLabel"));
  SoueType = new QComboBox(soue);
  SoueType->setObjectName(QStringLiteral("SoueType"));
  SoueType->addItems({QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III"), QStringLiteral("IV"), QStringLiteral("V")});
  SoueTypeLabel->hide();
  SoueType->hide();
  // This assignment replaces the whole list, so it must come before Effectiveness() appends the
  // editor below. The other way round, the editor would drop out of the row.
  soue->Beside = {SoueTypeLabel, SoueType};
  connect(SoueType, &QComboBox::activated, this, [this] { SoueTypeComboBoxChange(); });
  ProbSoue = Effectiveness(soue, "ProbSoue", "0.8");
  auto* pdz = Row<TkvIndSystemBox>(rows, this, "HasPdz", "ПДЗ:");
  HasPdz = pdz;
  ProbPdz = Effectiveness(pdz, "ProbPdz", "0.8");
  // toggled fires for changes made by code as well as by the user, so loading a record runs these
  // handlers too.
  connect(HasAupt->CheckBox(), &QCheckBox::toggled, this, [this] { HasAuptClick(); });
  connect(HasSps->CheckBox(), &QCheckBox::toggled, this, [this] { HasSpsClick(); });
  connect(HasSoue->CheckBox(), &QCheckBox::toggled, this, [this] { HasSoueClick(); });
  connect(HasPdz->CheckBox(), &QCheckBox::toggled, this, [this] { HasPdzClick(); });

  rows->addWidget(SectionLabel(QStringLiteral("Определение вероятности эвакуации людей"), this));
  EmergencyExits = Row<TFr_kv_CheckBox>(rows, this, "EmergencyExits", "Наличие аварийных выходов:");
  DefaultEvacuationProbability =
      Row<TFr_kv_CheckBox>(rows, this, "DefaultEvacuationProbability", "Принять вероятность эвакуации равной 0.999:");
  connect(DefaultEvacuationProbability->CheckBox(), &QCheckBox::toggled, this,
          [this] { DefaultEvacuationProbabilityCheckBoxClick(); });
  PanelEvacuationProbability = new QWidget(this);
  PanelEvacuationProbability->setObjectName(QStringLiteral("PanelEvacuationProbability"));
  auto* timeRows = new QVBoxLayout(PanelEvacuationProbability);
  timeRows->setContentsMargins(0, 0, 0, 0);
  TimeToEvacuate = Row<TFr_kv_Edit>(timeRows, PanelEvacuationProbability, "TimeToEvacuate",
                                    "Расчётное время эвакуации людей, мин:");
  TimeEvacuationStarts = Row<TFr_kv_CheckBoxedEdit>(timeRows, PanelEvacuationProbability, "TimeEvacuationStarts",
                                                    "Время начала эвакуации, мин:");
  TimeToBlock = Row<TFr_kv_Edit>(timeRows, PanelEvacuationProbability, "TimeToBlock",
                                 "Время от начала эвакуации до блокирования \r\nэвакуационных путей без учёта коэффициента 0.8, мин:");
  // The cast gives the list a single element type; the braces could not be deduced from mixed
  // pointer types.
  for (TFr_kv_Edit* edit : {TimeToEvacuate, static_cast<TFr_kv_Edit*>(TimeEvacuationStarts), TimeToBlock}) edit->SetValueKind(2);
  rows->addWidget(PanelEvacuationProbability);

  IndRiskPanel = new QWidget(this);
  IndRiskPanel->setObjectName(QStringLiteral("IndRiskPanel"));
  auto* riskRows = new QVBoxLayout(IndRiskPanel);
  riskRows->setContentsMargins(0, 0, 0, 0);
  riskRows->addWidget(SectionLabel(QStringLiteral("Результат"), IndRiskPanel));
  IndRisk = Row<TFr_kv_Edit>(riskRows, IndRiskPanel, "IndRisk", "Потенциальный риск:");
  rows->addWidget(IndRiskPanel);
  IndRiskPanel->hide();

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  BtnCalculate = new QPushButton(QStringLiteral("Рассчитать"), this);
  BtnCalculate->setObjectName(QStringLiteral("BtnCalculate"));
  BtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  buttons->addWidget(BtnCalculate);
  buttons->addWidget(BtnClose);
  rows->addLayout(buttons);
  // The button just closes the dialog with Accepted. Saving and calculating happen in Execute
  // after exec() returns.
  connect(BtnCalculate, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);

  KvIndFitTitles(this, 260);
  BuildingType->SetItemIndex(0);
  ProbBuilding->SetDefaultValueFormat(sDefaultCaption, QStringLiteral("0.04"), false, QString());
  UpdateDefaultEvacuationStart();
  IndRisk->SetReadOnly(true);
  ObjectName->SetReadOnly(true);
  ProbUnit->SetReadOnly(true);
  Fit();
}

// The child widgets are deleted by the base destructors, when this class's members are already
// gone. The lambdas use this form as their context object, so disconnecting each child from it
// removes them.
Tf_ia_FireRiskCalculator::~Tf_ia_FireRiskCalculator() {
  // no handler runs for a half-destroyed form
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// Activating the layout applies pending show and hide changes first, so the height is fitted to
// the current rows.
void Tf_ia_FireRiskCalculator::Fit() {
  if (layout()) layout()->activate();
  FitFormHeight(this);
}

// Keeps a plain pointer to the record without owning it, so the record must outlive the dialog
// run. A null record returns false before anything is shown, and a rejected dialog leaves the
// record unwritten.
bool Tf_ia_FireRiskCalculator::Execute(T_kv_FireRisk* fireRisk) {
  FFireRisk = fireRisk;
  if (!fireRisk) return false;
  LoadFromFireRisk();
  if (exec() != QDialog::Accepted) return false;
  SaveToFireRisk();
  return true;
}

void Tf_ia_FireRiskCalculator::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  // This switches the form's controls in bulk, so the fields that must never be typed into are
  // locked again below, even when value is false.
  SetDynamicControlsReadOnly(this, value, true);
  SoueType->setEnabled(!value);
  IndRisk->SetReadOnly(true);
  ObjectName->SetReadOnly(true);
  ProbUnit->SetReadOnly(true);
  // While the count panel is in use the probability is a computed value and stays locked.
  // isVisibleTo() asks whether the panel would show with the form, so the answer is right before
  // the dialog opens.
  ProbBuilding->SetReadOnly(value || PanelCount->isVisibleTo(this));
}

// Applies a type to the dependent fields; null means undefined. Applying the current type again
// does nothing, so the probability is not overwritten in that case.
void Tf_ia_FireRiskCalculator::SetBuildingType(const TBuildingType* type) {
  if (type == FType) return;
  FType = type;
  const bool perUnit = type && type->PerUnit();
  PanelCount->setVisible(perUnit);
  if (type && type->Id != 0) {
    ProbBuilding->SetValueText(kvDouble(type->YearProbability));
    // Item 0 is the per-unit entry, and its text is replaced by the unit of the chosen type.
    ProbUnit->GetItems().Put(0, QString::fromUtf8(type->Unit));
  }
  ProbBuilding->SetReadOnly(FReadOnly || perUnit);
  if (perUnit) {
    if (PersonCount->GetText().isEmpty()) PersonCount->SetText(QStringLiteral("0"));
    ProbUnit->SetItemIndex(0);
    // Needed even after the count was set: if its text did not change, no textChanged arrives to
    // trigger the calculation.
    UpdateProbBuildingFromCount();
  } else {
    // No selection marks a probability that is not per unit. SaveToFireRisk turns index 0 into
    // UsePersonProbability and anything else into false.
    ProbUnit->SetItemIndex(-1);
  }
}

// For a power station, 1000 square metres give 1000 * 2.2e-05 = 0.022 a year. An unset count is
// taken as 0. Without a per-unit type the method leaves the entered probability alone.
void Tf_ia_FireRiskCalculator::UpdateProbBuildingFromCount() {
  if (!FType || !FType->PerUnit()) return;
  const kvInt count = PersonCount->GetIntSafe();
  ProbBuilding->SetValueText(kvDouble((count.IsNull() ? 0 : count.Value()) * FType->UnitFrequency));
  ProbBuilding->UpdateCheckState();
}

// An Id that is not in the table falls back to row 0, the undefined type, and clears the applied
// type.
void Tf_ia_FireRiskCalculator::SelectBuildingType(qint32 id) {
  int index = 0;
  for (int i = 0; KvBuildingTypes[i].Name[0]; ++i)
    if (KvBuildingTypes[i].Id == id) {
      index = i;
      break;
    }
  BuildingType->SetItemIndex(index);
  SetBuildingType(index == 0 ? nullptr : &KvBuildingTypes[index]);
}

void Tf_ia_FireRiskCalculator::BuildingTypeChange() {
  const int index = BuildingType->GetItemIndex();
  SetBuildingType(index <= 0 ? nullptr : &KvBuildingTypes[index]);
  UpdateDefaultEvacuationStart();
  Fit();
}

// The warning system becomes a number from 1 to 5, or 0 when its box is unchecked. For group 4
// with type III selected, index 2 + 1 = 3 is above 2, so SoueHigh gives 1.5 minutes. An undefined
// building has group 0, matches no row and shows 0.
void Tf_ia_FireRiskCalculator::UpdateDefaultEvacuationStart() {
  const int soue = HasSoue->GetChecked() ? SoueType->currentIndex() + 1 : 0;
  const int index = BuildingType->GetItemIndex();
  const int group = index > 0 ? KvBuildingTypes[index].Group : 0;
  double value = 0;
  for (int i = 0; KvDefaultEvacuationTimes[i].Group != 0; ++i) {
    const TDefaultEvacuationTime& row = KvDefaultEvacuationTimes[i];
    if (row.Group != group) continue;
    value = (soue == 0 ? row.WithoutSoue : soue <= 2 ? row.SoueLow : row.SoueHigh).Value();
    break;
  }
  const QString text = FloatToText(value);
  TimeEvacuationStarts->SetDefaultValueFormat(QStringLiteral("По умолчанию (%s %s)"), text, false, QStringLiteral("мин"));
  TimeEvacuationStarts->Realign();
}

void Tf_ia_FireRiskCalculator::ShowEffectiveness(TFr_kv_CheckBox* box, TFr_kv_CheckBoxedEdit* edit) {
  const bool shown = box->GetChecked();
  edit->setVisible(shown);
  // The default goes in just when the field is empty, so a loaded or typed value survives
  // unchecking and checking the box.
  if (shown && edit->GetText().isEmpty()) edit->ApplyDefaultValue();
  if (shown) edit->UpdateCheckState();
  // Realigning follows the visibility change because ArrangeControls skips hidden widgets.
  box->Realign();
  Fit();
}

void Tf_ia_FireRiskCalculator::HasAuptClick() { ShowEffectiveness(HasAupt, ProbAupt); }
void Tf_ia_FireRiskCalculator::HasSpsClick() { ShowEffectiveness(HasSps, ProbSps); }
void Tf_ia_FireRiskCalculator::HasPdzClick() { ShowEffectiveness(HasPdz, ProbPdz); }

void Tf_ia_FireRiskCalculator::HasSoueClick() {
  ShowEffectiveness(HasSoue, ProbSoue);
  const bool checked = HasSoue->GetChecked();
  SoueTypeLabel->setVisible(checked);
  SoueType->setVisible(checked);
  // The label and combo box changed after ShowEffectiveness had realigned the row, so it is laid
  // out once more.
  HasSoue->Realign();
  // Checking this box also checks HasSps, whose own handler then shows its editor. Unchecking it
  // leaves HasSps as it is.
  if (checked) HasSps->CheckBox()->setChecked(true);
  UpdateDefaultEvacuationStart();
}

void Tf_ia_FireRiskCalculator::SoueTypeComboBoxChange() { UpdateDefaultEvacuationStart(); }

void Tf_ia_FireRiskCalculator::DefaultEvacuationProbabilityCheckBoxClick() {
  PanelEvacuationProbability->setVisible(!DefaultEvacuationProbability->GetChecked());
  Fit();
}

void Tf_ia_FireRiskCalculator::PersonCountEditChange() {
  if (PersonCount->IsUpdating()) return;
  UpdateProbBuildingFromCount();
}

// Numbers are loaded before the boxes, so that ShowEffectiveness fills in defaults just for fields
// the record left empty.
void Tf_ia_FireRiskCalculator::LoadFromFireRisk() {
  T_kv_FireRisk* risk = FFireRisk;
  LoadNumber(ProbSoue, risk->ProbSoue);
  LoadNumber(TimeToEvacuate, risk->TimeToEvacuate);
  LoadNumber(TimeToBlock, risk->TimeToBlock);
  LoadNumber(TimeEvacuationStarts, risk->TimeEvacuationStarts);
  LoadNumber(ProbSps, risk->ProbSps);
  // No editor shows this value; it is kept here and written back unchanged on saving.
  FProbPerson = risk->ProbPerson;
  LoadNumber(ProbPdz, risk->ProbPdz);
  LoadNumber(ProbBuilding, risk->ProbBuilding);
  LoadNumber(ProbAupt, risk->ProbAupt);
  PersonCount->SetIntValue(risk->PersonCount);
  // the boxes' own handlers run as for a click: the editors and the panel follow them
  HasAupt->CheckBox()->setChecked(risk->HasAupt);
  HasPdz->CheckBox()->setChecked(risk->HasPdz);
  // Must come before HasSps. Checking this box switches HasSps on, and the next line then restores
  // the stored state, for example when the record has HasSoue set and HasSps clear.
  HasSoue->CheckBox()->setChecked(risk->HasSoue);
  HasSps->CheckBox()->setChecked(risk->HasSps);
  DefaultEvacuationProbability->CheckBox()->setChecked(risk->DefaultEvacuationProbability);
  EmergencyExits->CheckBox()->setChecked(risk->EmergencyExits);
  // A box already in the stored state emits no toggled signal, so the editors are brought up to
  // date explicitly.
  ShowEffectiveness(HasAupt, ProbAupt);
  ShowEffectiveness(HasSps, ProbSps);
  ShowEffectiveness(HasSoue, ProbSoue);
  ShowEffectiveness(HasPdz, ProbPdz);
  DefaultEvacuationProbabilityCheckBoxClick();
  ProbUnit->SetItemIndex(0);
  // The count has to be loaded by now, because applying a per-unit type multiplies it into the
  // probability.
  SelectBuildingType(risk->IdBuildingType.IsNull() ? 0 : risk->IdBuildingType.Value());
  const int soue = risk->WarningSystemTypeIndex;
  // A stored index outside the list falls back to the first type. Setting it here emits no
  // activated signal, hence the explicit update that follows.
  SoueType->setCurrentIndex(soue >= 0 && soue < SoueType->count() ? soue : 0);
  UpdateDefaultEvacuationStart();
  IndRiskPanel->setVisible(!risk->IndRisk.IsNull());
  // Rounding affects the display alone; SaveToFireRisk does not read this field back.
  IndRisk->SetValueText(KvIndShownRisk(risk->IndRisk));
  if (ProbBuilding->GetText().isEmpty()) ProbBuilding->SetText(QStringLiteral("0"));
  Fit();
}

void Tf_ia_FireRiskCalculator::SaveToFireRisk() {
  T_kv_FireRisk* risk = FFireRisk;
  risk->ProbUnit = ProbUnit->GetText();
  risk->ProbSoue = KvIndEditNumber(ProbSoue);
  risk->TimeToEvacuate = KvIndEditNumber(TimeToEvacuate);
  risk->TimeToBlock = KvIndEditNumber(TimeToBlock);
  risk->TimeEvacuationStarts = KvIndEditNumber(TimeEvacuationStarts);
  risk->ProbSps = KvIndEditNumber(ProbSps);
  risk->ProbPerson = FProbPerson;
  risk->ProbPdz = KvIndEditNumber(ProbPdz);
  risk->ProbBuilding = KvIndEditNumber(ProbBuilding);
  risk->ProbAupt = KvIndEditNumber(ProbAupt);
  risk->HasAupt = HasAupt->GetChecked();
  risk->HasPdz = HasPdz->GetChecked();
  risk->HasSoue = HasSoue->GetChecked();
  risk->HasSps = HasSps->GetChecked();
  risk->DefaultEvacuationProbability = DefaultEvacuationProbability->GetChecked();
  risk->EmergencyExits = EmergencyExits->GetChecked();
  risk->UsePersonProbability = ProbUnit->GetItemIndex() == 0;
  // By now exec() has returned and the dialog is closed, so isVisible() would be false.
  // isVisibleTo() still tells whether the panel is in use; if not, the count is stored as 0.
  risk->PersonCount = PanelCount->isVisibleTo(this) ? PersonCount->GetIntSafe() : kvInt(0);
  risk->WarningSystemTypeIndex = SoueType->currentIndex();
  const int index = BuildingType->GetItemIndex();
  risk->IdBuildingType = KvBuildingTypes[index < 0 ? 0 : index].Id;
  // Runs last, after the inputs above have been written, so the risk is computed from the new
  // values.
  risk->CalculateIndividualRisk();
}
