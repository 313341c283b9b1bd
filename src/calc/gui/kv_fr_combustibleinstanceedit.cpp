/*
 * Builds one column of rows for the load of a model object and keeps three things in step: the
 * bound instance, the rows and the chosen catalogue entry. SetObject fixes the typed pointer,
 * LoadFromItem fills the rows and SaveToItem writes them back. A catalogue choice made outside a
 * load runs through UpdateFromCatalogue into CopyFromCatalogue, which offers the entry's values as
 * defaults. CombustibleTypeButtonClick then decides which speed rows show, so it runs after each
 * step that may change the type or the speed text. Number conversion is shared with
 * TFr_kv_CombustibleSubstanceEdit, which keeps the units of Q the same in both editors.
 */
#include "calc/gui/kv_fr_combustibleinstanceedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "calc/gui/kv_fr_combustiblesubstanceedit.h"
#include "calc/gui/kv_fr_combustiblesubstancetableview.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "core/kv_convert.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_radio.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_combustibleinstanceedit_impl {
const QString DefaultCaption = QStringLiteral("По умолчанию");

bool SameCaption(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace kv_fr_combustibleinstanceedit_impl

TFr_kv_CombustibleInstanceEdit::TFr_kv_CombustibleInstanceEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_CombustibleInstanceEdit"));
  Container()->setObjectName(QStringLiteral("Container"));
  QWidget* content = ContainerWidget();
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);

  const int titleWidth = KvScaled(TitleWidth, this);
  // Through the base class only: a generic lambda let the compiler fold the rows' copies
  // into one and read a radio row as an edit row.
  const auto place = [&](TFr_kv_CustomEditor* editor, const QString& name, const QString& title) {
    editor->setObjectName(name);
    editor->SetTitle(title);
    editor->SetTitleWidth(titleWidth);
    rows->addWidget(editor);
  };
  // The name serves as object name and as key for the title, so a name NumberTitle does not know
  // would give a row with an empty title.
  const auto number = [&](const QString& name) {
    auto* edit = new TFr_kv_CheckBoxedEdit(content);
    place(edit, name, TFr_kv_CombustibleSubstanceEdit::NumberTitle(name));
    edit->SetValueKind(2);
    return edit;
  };

  CombustibleItems = new TFr_kv_DBComboBox(content);
  place(CombustibleItems, QStringLiteral("CombustibleItems"), QStringLiteral("Горючая нагрузка:"));
  CombustibleItems->ComboBox()->setMaxVisibleItems(25);
  CombustibleItems->TableViewClass = &TFr_kv_CombustibleSubstanceTableView::staticMetaObject;
  CombustibleItems->DialogYesCaption = QStringLiteral("Выбрать");
  // after the frame's own change handling, which moves the link first
  CombustibleItems->Link()->OnChange = [this](QComboBox*) { CombustibleItemsComboBoxChange(); };

  ParamsCaption = new QLabel(QStringLiteral("Параметры горючей нагрузки"), content);
  ParamsCaption->setObjectName(QStringLiteral("ParamsCaption"));
  ParamsCaption->setAlignment(Qt::AlignCenter);
  ParamsCaption->setContentsMargins(KvScaledMargins(0, 4, 0, 4, this));
  rows->addWidget(ParamsCaption);

  CombustibleName = new TFr_kv_CheckBoxedEdit(content);
  place(CombustibleName, QStringLiteral("CombustibleName"), QStringLiteral("Наименование горючей нагрузки:"));
  CombustibleName->SetRequired(true);
  CombustibleType = new TFr_kv_CheckBoxedRadioButton(content);
  place(CombustibleType, QStringLiteral("CombustibleType"), QStringLiteral("Тип горючей нагрузки:"));
  CombustibleType->Button1()->setText(QStringLiteral("Твёрдая"));
  CombustibleType->Button2()->setText(QStringLiteral("Жидкая"));
  // A switch from one button to the other toggles both and can run the handler twice; that does no
  // harm, because it works from the current state only.
  for (QRadioButton* button : {CombustibleType->Button1(), CombustibleType->Button2()}) {
    button->resize(button->sizeHint().width(), button->height());
    connect(button, &QRadioButton::toggled, this, [this] { CombustibleTypeButtonClick(); });
  }
  // Each pair holds the address of a member and its name, so the loop creates the row and stores
  // it in the member. The order of the list is the order on screen.
  for (auto [row, name] : {std::pair{&LinSpeed, "LinSpeed"}, {&Dm, "Dm"}, {&PsiUd, "PsiUd"}, {&Q, "Q"}, {&LCo, "LCo"},
                            {&LCo2, "LCo2"}, {&LO2, "LO2"}, {&LHcl, "LHcl"}})
    *row = number(QString::fromLatin1(name));
  // the Windows line break of the caption is Qt's "\n"
  IsLinearSpeedCrop210min = new TFr_kv_CheckBox(content);
  place(IsLinearSpeedCrop210min, QStringLiteral("IsLinearSpeedCrop210min"),
        QStringLiteral("Уменьшить линейную скорость распространения пламени \r\nв 2 раза на первые 10 минут пожара:")
            .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

  // Virtual calls made in a constructor stay in this class, so an override in a derived editor
  // does not run here.
  ShowDefaultCheckBoxes(false);
  FitDefaultCheckBoxes();
  // sized to the content with every row shown (wrapped titles included), at least the
  // stored form
  const int width = KvScaled(FrameWidth, this);
  resize(width, std::max(KvScaled(FrameHeight, this), content->heightForWidth(width)));
  // Comes after the resize because it can hide the speed rows, whose height has to be counted
  // above.
  CombustibleTypeButtonClick();
}

// CombustibleType is a row of another class and is missing here, so ShowDefaultCheckBoxes and
// FitDefaultCheckBoxes treat its check box separately.
QList<TFr_kv_CheckBoxedEdit*> TFr_kv_CombustibleInstanceEdit::EditRows() const {
  return {CombustibleName, LinSpeed, Dm, PsiUd, Q, LCo, LCo2, LO2, LHcl};
}

// Instance is set before the base class takes the object, so a load started from there finds the
// new pointer. An empty object leaves Instance null, which LoadFromItem and UpdateFromCatalogue
// accept.
void TFr_kv_CombustibleInstanceEdit::SetObject(const TkvEditObject& object) {
  Instance = object ? object.Checked<TkvCombustibleInstance>() : nullptr;
  TFr_kv_DataBaseItemEdit::SetObject(object);
}

void TFr_kv_CombustibleInstanceEdit::SetCatalogue(TkvCombustibleSubstanceTable* table) {
  if (table == Catalogue) return;
  Catalogue = table;
  CombustibleItems->SetTable(table);
}

TkvCombustibleSubstance* TFr_kv_CombustibleInstanceEdit::GetSelectedSubstance() const {
  return dynamic_cast<TkvCombustibleSubstance*>(CombustibleItems->GetSelectedItem());
}

void TFr_kv_CombustibleInstanceEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

// The catalogue entry is selected first and its defaults are applied last, in the mode that only
// remembers them, so the instance's own values stay in the rows.
void TFr_kv_CombustibleInstanceEdit::LoadFromItem() {
  TkvCombustibleInstance* i = Instance;
  if (!i) return;
  CombustibleItems->SelectById(i->SourceID);
  // the defaults of whatever was shown before belong to no entry of this load
  for (TFr_kv_CheckBoxedEdit* row : EditRows()) row->SetDefault(QString(), QString(), false);

  CombustibleName->SetText(i->GetName());
  // Loaded apart from the other numbers because the speed is not among the rows LoadNumbers
  // handles. For a liquid load this puts the marker into the row, which is hidden below.
  LinSpeed->SetDoubleValue(i->LinSpeed);
  // Q takes its range like the other numbers, in MJ/kg
  TFr_kv_CombustibleSubstanceEdit::LoadNumbers({Q, PsiUd, Dm, LO2, LCo, LCo2, LHcl}, i);

  const bool liquid = i->IsLiquid();
  CombustibleType->SetSecondChecked(liquid);
  CombustibleType->SetFirstChecked(!liquid);
  IsLinearSpeedCrop210min->SetChecked(i->LinearSpeedHalved.Value());
  CombustibleTypeButtonClick();
  UpdateFromCatalogue(true);
}

// Conversion of a row can raise after SourceID and the name are already written; CheckNumbers
// exists so that an owner can find this out beforehand.
bool TFr_kv_CombustibleInstanceEdit::SaveToItem() {
  TkvCombustibleInstance* i = Object().Checked<TkvCombustibleInstance>();
  i->SourceID = CombustibleItems->GetSelectedId();
  i->SetName(CombustibleName->GetText());
  // The rows in braces are matched by position and share one pointer type, so swapping two of them
  // would compile and store values in the wrong fields.
  TFr_kv_CombustibleSubstanceEdit::SaveNumbers({Q, PsiUd, Dm, LO2, LCo, LCo2, LHcl}, i);
  // For a liquid load the hidden speed row is not read: whatever text it still holds, the liquid
  // marker is stored.
  i->LinSpeed =
      CombustibleType->GetFirstChecked() ? LinSpeed->GetValue() : kvDouble(TkvCombustibleSubstance::LiquidLinSpeed);
  // isHidden tells the row's own state, not whether the whole editor is on screen, so a save does
  // not depend on the editor being visible.
  i->LinearSpeedHalved =
      LinearSpeedOption && !IsLinearSpeedCrop210min->isHidden() && IsLinearSpeedCrop210min->GetChecked();
  return true;
}

// The values are dropped on purpose; only the raising matters. The speed is tried for a solid load
// alone, as in SaveToItem, so text left in the hidden row cannot block a liquid one.
void TFr_kv_CombustibleInstanceEdit::CheckNumbers() const {
  for (TFr_kv_CheckBoxedEdit* row : {Q, PsiUd, Dm, LO2, LCo, LCo2, LHcl}) row->GetValue();
  if (CombustibleType->GetFirstChecked()) LinSpeed->GetValue();
}

// With no entry chosen, the solid type becomes the default choice. The boxes are fitted last
// because the new defaults can change their captions and so their widths.
void TFr_kv_CombustibleInstanceEdit::UpdateFromCatalogue(bool loading) {
  TkvCombustibleSubstance* entry = GetSelectedSubstance();
  ShowDefaultCheckBoxes(Instance && entry);
  if (!Instance) return;
  if (entry)
    CopyFromCatalogue(loading ? 0 : 3);
  else
    CombustibleType->SetDefaultChoiceAuto(CombustibleType->Button1()->text());
  FitDefaultCheckBoxes();
}

void TFr_kv_CombustibleInstanceEdit::ShowDefaultCheckBoxes(bool visible) {
  const auto show = [visible](TFr_kv_CustomEditor* row, QCheckBox* box) {
    // Equal to "already as wanted": with visible true and a box that is not hidden, false != true
    // holds and the row is left alone, which saves a needless realign.
    if (box->isHidden() != visible) return;
    box->setVisible(visible);
    row->Realign();
  };
  for (TFr_kv_CheckBoxedEdit* row : EditRows()) show(row, row->CheckBox());
  show(CombustibleType, CombustibleType->CheckBox());
}

void TFr_kv_CombustibleInstanceEdit::CopyFromCatalogue(int applyMode) {
  using namespace kv_fr_combustibleinstanceedit_impl;
  TkvCombustibleSubstance* s = GetSelectedSubstance();
  if (!s) return;

  // Mend: the type follows the entry only where the rows do (never while loading, else
  // when the user kept the previous default), so a load whose type was changed by hand
  // keeps its type and flame speed when it is opened again.
  const QString entryType = s->IsLiquid() ? CombustibleType->Button2()->text() : CombustibleType->Button1()->text();
  const QString shown = CombustibleType->GetSelectedCaption();
  // Has to be worked out before SetDefaultChoiceAuto replaces the previous default. With default
  // "Твёрдая" and "Твёрдая" shown, a liquid entry switches the type; had the user picked "Жидкая"
  // against that default, a new entry would leave it.
  const bool untouched =
      shown.isEmpty() || !CombustibleType->HasDefault() || SameCaption(shown, CombustibleType->DefaultCaption());
  if (applyMode == 3 && untouched) CombustibleType->SelectByCaption(entryType);
  // One of the two types must be on, since the visible rows and the saved speed depend on it;
  // solid is the fallback.
  if (!CombustibleType->GetFirstChecked() && !CombustibleType->GetSecondChecked())
    CombustibleType->SetFirstChecked(true);
  CombustibleType->SetDefaultChoiceAuto(entryType);

  CombustibleName->SetDefaultValueMode(s->GetName(), applyMode);
  // The name row's box carries the bare words, without the value.
  CombustibleName->CheckBox()->setText(DefaultCaption);
  Q->SetDefaultValueMode(TFr_kv_CombustibleSubstanceEdit::MegajoulesText(s->Q), applyMode);
  LinSpeed->SetDefaultValueMode(s->LinSpeed.ToText(), applyMode);
  Dm->SetDefaultValueMode(s->Dm.ToText(), applyMode);
  LCo->SetDefaultValueMode(s->LCo.ToText(), applyMode);
  LCo2->SetDefaultValueMode(s->LCo2.ToText(), applyMode);
  LO2->SetDefaultValueMode(s->LO2.ToText(), applyMode);
  LHcl->SetDefaultValueMode(s->LHcl.ToText(), applyMode);
  // A null rate is passed on as it is and not divided. With halving on, an entry's 0.02 is offered
  // as 0.01; the entry itself is not changed.
  const kvDouble psi = HalveBurningRate && !s->PsiUd.IsNull() ? kvDouble(s->PsiUd.Value() / 2.0) : s->PsiUd;
  PsiUd->SetDefaultValueMode(psi.ToText(), applyMode);
  // a liquid entry's -1 may have been written into the hidden speed row
  CombustibleTypeButtonClick();
}

void TFr_kv_CombustibleInstanceEdit::CombustibleItemsComboBoxChange() {
  // LoadFromItem selects the entry itself and then calls UpdateFromCatalogue(true). Reacting here
  // as well would apply the defaults in mode 3 and write them into rows during the load.
  if (Loading() || !Instance) return;
  UpdateFromCatalogue(false);
}

void TFr_kv_CombustibleInstanceEdit::CombustibleTypeButtonClick() {
  const bool solid = CombustibleType->GetFirstChecked();
  SetVisibleBelow(LinSpeed, CombustibleType, solid);
  double speed = 0;
  // Text that is no number is left for the user to correct. A marker such as "-1" parses as
  // negative and is emptied, so it never stands as the speed of a solid load.
  if (solid && TryTextToFloat(LinSpeed->GetText(), speed) && speed < 0) LinSpeed->SetText(QString());
  SetVisibleBelow(IsLinearSpeedCrop210min, LHcl, LinearSpeedOption && solid);
}

// The widest caption must be known before a box is resized, hence two passes: hints of 120, 180
// and 150 make all these boxes 180 wide. The type row's box keeps to its own caption.
void TFr_kv_CombustibleInstanceEdit::FitDefaultCheckBoxes() {
  int width = 0;
  for (TFr_kv_CheckBoxedEdit* row : EditRows()) width = std::max(width, row->CheckBox()->sizeHint().width());
  for (TFr_kv_CheckBoxedEdit* row : EditRows()) {
    if (row->CheckBox()->width() == width) continue;
    row->CheckBox()->resize(width, row->CheckBox()->height());
    row->Realign();
  }
  QCheckBox* typeBox = CombustibleType->CheckBox();
  if (typeBox->width() != typeBox->sizeHint().width()) {
    typeBox->resize(typeBox->sizeHint().width(), typeBox->height());
    CombustibleType->Realign();
  }
}
