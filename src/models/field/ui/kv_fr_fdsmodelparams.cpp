/*
 * Builds the fire-load editor on top of the base's catalogue controls: a material box with a check
 * box, and three material fields below it. LoadFromItem fills the controls from the item, the
 * three handlers keep entry, material, check box and shown defaults in step while the user works,
 * and SaveToItem writes the result back. The handlers set off one another, so FInMaterialChange
 * and FInCheckChange mark changes made by code. The parameter editor at the end only supplies this
 * fire-load editor to its base.
 */
#include "models/field/ui/kv_fr_fdsmodelparams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/kv_cat_combustiblesubstances.h"
#include "models/field/fds/kv_fdscombustible.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_fdsmodelparams_impl {
const QString DefaultCaption = QStringLiteral("По умолчанию");
}  // namespace kv_fr_fdsmodelparams_impl

// ---------------------------------------------------------------- fire load

TFr_kv_FdsModelCombustibleEdit::TFr_kv_FdsModelCombustibleEdit(QWidget* parent)
    : TFr_kv_CombustibleInstanceEdit(parent) {
  using namespace kv_fr_fdsmodelparams_impl;
  setObjectName(QStringLiteral("Fr_kv_FdsModelCombustibleEdit"));
  // the solver has no halved flame speed
  LinearSpeedOption = false;
  CombustibleTypeButtonClick();
  // this frame's handler in place of the base's
  CombustibleItems->Link()->OnChange = [this](QComboBox*) { CombustibleItemsComboBoxChange(); };

  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  const int titleWidth = KvScaled(TitleWidth, this);

  Material = new TFr_kv_DBComboBoxCheckBox(content);
  Material->setObjectName(QStringLiteral("Material"));
  Material->SetTitle(QStringLiteral("Материал горючей нагрузки:"));
  Material->SetTitleWidth(titleWidth);
  Material->ComboBox()->setMaxVisibleItems(25);
  Material->CheckBox()->setText(DefaultCaption);
  // A new caption does not resize the widget by itself, so the width is taken from the size hint
  // again.
  Material->CheckBox()->resize(Material->CheckBox()->sizeHint().width(), Material->CheckBox()->height());
  Material->ToolBarPanel()->show();
  Material->SetButtonsVisible(true, false, true);
  Material->Link()->OnChange = [this](QComboBox*) { MaterialComboBoxChange(); };
  // clicked, unlike toggled, is not emitted when code calls setChecked, so setting the box during
  // a load does not come here.
  connect(Material->CheckBox(), &QCheckBox::clicked, this, [this] { MaterialCheckBoxClick(); });
  rows->addWidget(Material);

  MaterialPanel = new QGroupBox(QStringLiteral("Параметры материала"), content);
  MaterialPanel->setObjectName(QStringLiteral("MaterialPanel"));
  auto* panelRows = new QVBoxLayout(MaterialPanel);
  panelRows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  panelRows->setSpacing(0);
  const auto edit = [&](const QString& name, const QString& title, int kind) {
    auto* row = new TFr_kv_CheckBoxedEdit(MaterialPanel);
    row->setObjectName(name);
    row->SetTitle(title);
    row->SetTitleWidth(titleWidth - KvScaled(4, this));
    row->SetValueKind(kind);
    // Hidden until UpdateMaterialDefaults finds a chosen material to offer defaults from.
    row->CheckBox()->setVisible(false);
    panelRows->addWidget(row);
    return row;
  };
  MaterialA = edit(QStringLiteral("MaterialA"), QStringLiteral("Поправочный коэффициент A:"), 2);
  MaterialMf = edit(QStringLiteral("MaterialMf"), QStringLiteral("Молярная масса(г./моль):"), 2);
  MaterialName = edit(QStringLiteral("MaterialName"), QStringLiteral("Наименование материала (для отчёта):"), 0);
  rows->addWidget(MaterialPanel);
  rows->addStretch(1);

  ShowDefaultCheckBoxes(false);
  const int width = KvScaled(FrameWidth, this);
  // heightForWidth gives -1 when the content has no width-dependent height; max then keeps the
  // present height.
  resize(width, std::max(height(), content->heightForWidth(width)));
}

TkvFdsCombustible* TFr_kv_FdsModelCombustibleEdit::GetFdsItem() const {
  return dynamic_cast<TkvFdsCombustible*>(Instance);
}

TkvCombustibleMaterial* TFr_kv_FdsModelCombustibleEdit::GetSelectedMaterial() const {
  return dynamic_cast<TkvCombustibleMaterial*>(Material->GetSelectedItem());
}

void TFr_kv_FdsModelCombustibleEdit::LoadFromItem() {
  // Drops the defaults of the item shown before. It runs ahead of the early return, so an item of
  // another class does not keep them either.
  for (TFr_kv_CheckBoxedEdit* row : {MaterialA, MaterialMf, MaterialName}) row->SetDefault(QString(), QString(), false);
  TFr_kv_CombustibleInstanceEdit::LoadFromItem();
  TkvFdsCombustible* item = GetFdsItem();
  if (!item) return;
  TkvCombustibleSubstanceTable* catalogue = Catalogue ? Catalogue : GetCombustibleSubstances(true);
  // The table goes in before the id is selected from it.
  Material->SetTable(catalogue ? catalogue->MaterialTable() : nullptr);
  Material->SelectById(item->GetBaseMaterialID());
  MaterialName->SetText(item->MaterialName);
  MaterialA->SetDoubleValue(item->A);
  MaterialMf->SetDoubleValue(item->Mf);
  // The check state is not stored in the item: it is worked out from the loaded entry and
  // material, so both must be selected by now.
  SetMaterialChecked(IsDefaultMaterial());
  UpdateMaterialDefaults();
}

bool TFr_kv_FdsModelCombustibleEdit::SaveToItem() {
  TFr_kv_CombustibleInstanceEdit::SaveToItem();
  auto* item = Object().Checked<TkvFdsCombustible>();
  // Both numbers are read before the first material field is written, so a number that raises
  // leaves the item's material, name, A and Mf as they were.
  const kvDouble a = MaterialA->GetValue();
  const kvDouble mf = MaterialMf->GetValue();
  item->SetBaseMaterialID(Material->GetSelectedId());
  item->MaterialName = MaterialName->GetText();
  item->A = a;
  item->Mf = mf;
  return true;
}

void TFr_kv_FdsModelCombustibleEdit::CheckNumbers() const {
  TFr_kv_CombustibleInstanceEdit::CheckNumbers();
  // The values are dropped; the calls are made for the error an unreadable number raises.
  MaterialA->GetValue();
  MaterialMf->GetValue();
}

void TFr_kv_FdsModelCombustibleEdit::ShowDefaultCheckBoxes(bool visible) {
  TFr_kv_CombustibleInstanceEdit::ShowDefaultCheckBoxes(visible);
  // Returns when there is nothing to change: a hidden box (true) asked to hide (false) differs and
  // leaves, a hidden box asked to show (true) goes on. The null test covers calls made before the
  // constructor has created Material.
  if (!Material || Material->CheckBox()->isHidden() != visible) return;
  Material->CheckBox()->setVisible(visible);
  Material->Realign();
}

bool TFr_kv_FdsModelCombustibleEdit::IsDefaultMaterial() const {
  const QString material = Material->GetSelectedId();
  TkvCombustibleSubstance* entry = GetSelectedSubstance();
  // With an entry the ids are compared without case, so "ab1" matches "AB1", and an entry without
  // a base material matches an empty choice.
  if (!entry) return material.isEmpty();
  return material.compare(entry->GetBaseMaterialID(), Qt::CaseInsensitive) == 0;
}

void TFr_kv_FdsModelCombustibleEdit::UpdateMaterialDefaults() {
  TkvCombustibleMaterial* material = GetSelectedMaterial();
  for (TFr_kv_CheckBoxedEdit* row : {MaterialA, MaterialMf, MaterialName}) {
    if (row->CheckBox()->isHidden() != bool(material)) continue;
    row->CheckBox()->setVisible(material);
    row->Realign();
  }
  if (!material) return;
  // The rule differs between a load (0) and a change by the user (3); during a load the fields
  // have just received the item's own values.
  const int rule = Loading() ? 0 : 3;
  MaterialName->SetDefaultValueMode(material->GetName(), rule);
  MaterialA->SetDefaultValueMode(material->A.ToText(), rule);
  MaterialMf->SetDefaultValueMode(material->Mf.ToText(), rule);
}

// Callers raise FInMaterialChange around this, so the box's change handler refreshes the defaults
// but leaves the check box alone.
void TFr_kv_FdsModelCombustibleEdit::SelectDefaultMaterial() {
  TkvCombustibleSubstance* entry = GetSelectedSubstance();
  const QString id = entry ? entry->GetBaseMaterialID() : QString();
  Material->SelectById(id);
  // also when the box kept its row and raised no change
  UpdateMaterialDefaults();
}

void TFr_kv_FdsModelCombustibleEdit::SetMaterialChecked(bool checked) {
  // The earlier value is put back rather than false, so a nested call does not lift the guard of
  // an outer one.
  const bool inside = FInCheckChange;
  FInCheckChange = true;
  Material->SetChecked(checked);
  FInCheckChange = inside;
}

void TFr_kv_FdsModelCombustibleEdit::MaterialComboBoxChange() {
  if (Loading()) return;
  // Done for changes made by code too; only the check box below is left out for them.
  UpdateMaterialDefaults();
  if (FInMaterialChange) return;
  FInMaterialChange = true;
  SetMaterialChecked(IsDefaultMaterial());
  FInMaterialChange = false;
}

void TFr_kv_FdsModelCombustibleEdit::CombustibleItemsComboBoxChange() {
  if (Loading() || !Instance) return;
  // While checked, the material moves to the new entry's own before the base's fields are updated.
  // While unchecked, the material picked by hand stays.
  if (Material->IsChecked() && !FInMaterialChange) {
    FInMaterialChange = true;
    SelectDefaultMaterial();
    FInMaterialChange = false;
  }
  UpdateFromCatalogue(false);
}

// Clearing the box does not change the material. With entry material M1 chosen, an attempt to
// clear it checks it again; with M2 chosen the box is clear, and checking it selects M1. So the
// way to clear it is to pick another material.
void TFr_kv_FdsModelCombustibleEdit::MaterialCheckBoxClick() {
  if (Loading() || FInCheckChange || FInMaterialChange) return;
  if (!Material->IsChecked()) {
    // stays checked while the chosen material is the entry's own
    SetMaterialChecked(IsDefaultMaterial());
    return;
  }
  FInMaterialChange = true;
  SelectDefaultMaterial();
  FInMaterialChange = false;
}

// ---------------------------------------------------------------- parameters

TFr_kv_FdsModelParamsEdit::TFr_kv_FdsModelParamsEdit(QWidget* parent) : TFr_kv_PolModelCustomParamsEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_FdsModelParamsEdit"));
  // While the base's constructor runs, virtual calls do not reach this class, so the FDS editor
  // can be created only from here.
  RecreateCombustibleEdit();
}

TFr_kv_CombustibleInstanceEdit* TFr_kv_FdsModelParamsEdit::CreateCombustibleEdit() {
  return new TFr_kv_FdsModelCombustibleEdit(CombustiblePanel);
}
