/*
 * Builds and runs the form behind every kind of combustible editor: the pool-fire radiation
 * composite, the shared rows, and the load and save around them. A kind's constructor creates its
 * rows through the Add helpers and ends with FinishRows, which lines up their titles. A load
 * resolves the item to an entry, either the item itself or a working copy filled from a substance,
 * and hands it to the kind's ShowEntry. A save fills a scratch entry from the controls, then
 * copies it into the edited entry and, in substance mode, on into the substance. FEntry,
 * FWorkingCopy and FSubstance carry that choice of target between load and save.
 */
#include "models/industrial/gui/kv_fr_indcombustibleedit.h"

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indsubstance.h"
#include "platform/sysutils.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_temperature.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_textlimit.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_indcombustibleedit_impl {

constexpr int kFrameWidth = 620;
constexpr int kFrameHeight = 560;
constexpr int kTitleWidth = 300;
constexpr int kMemoHeight = 64;
constexpr int kButtonsHeight = 22;

}  // namespace kv_fr_indcombustibleedit_impl

// Moves the decimal exponent in the number's text instead of multiplying, because a factor such as
// 10^-3 has no exact binary form and would add rounding noise to the shown digits. With 101325 and
// -3 the text is 1.01325e+05, the exponent becomes 2, and 1.01325e2 reads back as 101.325.
kvDouble KvShiftDecimal(const kvDouble& value, int power) {
  if (value.IsNull()) return kvDouble();
  const double v = value.Value();
  // Infinity and NaN have no exponent in their text to move, and zero needs no shifting, so these
  // take the plain product.
  if (!std::isfinite(v) || v == 0.0) return kvDouble(v * std::pow(10.0, power));
  char text[64];
  // Without a precision argument to_chars writes the fewest digits that read back to the same
  // double, at most a couple of dozen characters, so the buffer is ample and the error code needs
  // no check.
  const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
  const QByteArray shortest(text, int(written.ptr - text));
  const int e = shortest.indexOf('e');
  const QByteArray shifted = shortest.left(e) + 'e' + QByteArray::number(shortest.mid(e + 1).toInt() + power);
  bool ok = false;
  const double result = shifted.toDouble(&ok);
  // If the shifted text does not parse, for instance because the exponent leaves the range of a
  // double, the plain product is returned instead.
  return kvDouble(ok ? result : v * std::pow(10.0, power));
}

// ---------------------------------------------------------------- pool-fire composite

TFr_kv_JetRadiationDensityEdit::TFr_kv_JetRadiationDensityEdit(QWidget* parent) : TFr_kv_CustomEditor(parent) {
  // The three radio buttons must share this frame as parent, since Qt makes radio buttons
  // exclusive among siblings; Mode relies on exactly one being checked.
  JetRadiationDensityContainer = new QFrame(this);
  JetRadiationDensityContainer->setObjectName(QStringLiteral("JetRadiationDensityContainer"));
  ButtonCalculate = new QRadioButton(QStringLiteral("рассчитать"), JetRadiationDensityContainer);
  ButtonCalculate->setObjectName(QStringLiteral("ButtonCalculate"));
  ButtonSetValue = new QRadioButton(QStringLiteral("задать"), JetRadiationDensityContainer);
  ButtonSetValue->setObjectName(QStringLiteral("ButtonSetValue"));
  ButtonFromTable = new QRadioButton(QStringLiteral("вещество из таблицы"), JetRadiationDensityContainer);
  ButtonFromTable->setObjectName(QStringLiteral("ButtonFromTable"));
  // Checked before the toggled signals are connected, so construction does not trigger a layout
  // here.
  ButtonCalculate->setChecked(true);

  IsOilProduct = new QCheckBox(QStringLiteral("нефть/нефтепродукт"), JetRadiationDensityContainer);
  IsOilProduct->setObjectName(QStringLiteral("IsOilProduct"));

  JetRDValue = new TFr_kv_CheckBoxedEdit(JetRadiationDensityContainer);
  JetRDValue->setObjectName(QStringLiteral("JetRDValue"));
  JetRDValue->SetTitle(QStringLiteral("Значение"));
  JetRDValue->SetValueKind(2);
  JetRDValue->SetDefaultValueUnit(QStringLiteral("40"), QStringLiteral("кВт/м²"), true);

  Table = new TStringGrid(JetRadiationDensityContainer);
  Table->setObjectName(QStringLiteral("Table"));
  Table->SetColCount(6);
  Table->SetRowCount(3);
  // No fixed column, one fixed row: row 0 is the header, and the fuels occupy rows 1 and 2, the
  // same numbers ChosenRow returns.
  Table->SetFixedCols(0);
  Table->SetFixedRows(1);
  Table->SetOptions(Table->Options() | sgoRowSelect);
  Table->SetDefaultColWidth(KvScaled(35, this));
  Table->SetColWidths(0, KvScaled(150, this));
  const QStringList header = {QStringLiteral("Топливо"), QStringLiteral("10"), QStringLiteral("20"),
                              QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50")};
  for (int col = 0; col < header.size(); ++col) Table->SetCells(col, 0, header.at(col));
  Table->SetRow(1);

  for (QRadioButton* button : {ButtonCalculate, ButtonSetValue, ButtonFromTable})
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      // A change of mode toggles two buttons, one off and one on; reacting to the one switched on
      // gives a single layout per change.
      if (on) Realign();
    });
  SetOnArrangeControls([this](TFr_kv_CustomEditor*, TkvEditorArea& area) { ArrangeComposite(area); });
}

// QStringList::value yields an empty string past the end, so a short list leaves blank cells and
// anything beyond six entries is ignored.
void TFr_kv_JetRadiationDensityEdit::SetTableRows(const QStringList& first, const QStringList& second) {
  for (int col = 0; col < 6; ++col) {
    Table->SetCells(col, 1, first.value(col));
    Table->SetCells(col, 2, second.value(col));
  }
}

TFr_kv_JetRadiationDensityEdit::TMode TFr_kv_JetRadiationDensityEdit::Mode() const {
  if (ButtonSetValue->isChecked()) return jmSetValue;
  if (ButtonFromTable->isChecked()) return jmFromTable;
  return jmCalculate;
}

void TFr_kv_JetRadiationDensityEdit::SetMode(TMode mode) {
  // A value other than the two named here falls back to the calculate button, as Mode does when
  // neither of those is checked.
  QRadioButton* button = mode == jmSetValue ? ButtonSetValue : mode == jmFromTable ? ButtonFromTable : ButtonCalculate;
  button->setChecked(true);
  // Needed when the button was already checked, because setChecked then emits no toggled signal
  // and the layout would not be refreshed.
  Realign();
}

int TFr_kv_JetRadiationDensityEdit::ChosenRow() const { return std::max(1, Table->Row()); }

// Clamped to the fuel rows so that the header cannot be chosen: 0 becomes 1 and 5 becomes 2.
void TFr_kv_JetRadiationDensityEdit::SetChosenRow(int row) { Table->SetRow(std::clamp(row, 1, 2)); }

void TFr_kv_JetRadiationDensityEdit::SetReadOnly(bool value) {
  TFr_kv_CustomEditor::SetReadOnly(value);
  // The element type is spelled out because the pointers have different widget classes and would
  // not deduce to one list type.
  for (QWidget* control : std::initializer_list<QWidget*>{ButtonCalculate, ButtonSetValue, ButtonFromTable,
                                                           IsOilProduct, Table})
    control->setEnabled(!value);
  // The value editor gets the flag through its own SetReadOnly rather than being disabled as a
  // whole, so it can treat its text and box itself.
  JetRDValue->SetReadOnly(value);
}

// Layout callback: reads Left, Top and Width from the area and reports the needed height back in
// Height. If KvScaled leaves sizes unchanged, calculate mode gives top 24, bottom 46 and a height
// of 56.
void TFr_kv_JetRadiationDensityEdit::ArrangeComposite(TkvEditorArea& area) {
  using namespace kv_fr_indcombustibleedit_impl;
  QFrame* panel = JetRadiationDensityContainer;
  const int width = std::max(0, area.Width);
  // the buttons in a row, then the one control the checked button asks for
  const int gap = KvScaled(8, this);
  int x = 0;
  const int buttonsHeight = KvScaled(kButtonsHeight, this);
  for (QRadioButton* button : {ButtonCalculate, ButtonSetValue, ButtonFromTable}) {
    const int w = button->sizeHint().width();
    button->setGeometry(x, 0, w, buttonsHeight);
    x += w + gap;
  }
  const TMode mode = Mode();
  // Visibility is set from the mode on each layout, so a mode change needs nothing more than
  // Realign.
  IsOilProduct->setVisible(mode == jmCalculate);
  JetRDValue->setVisible(mode == jmSetValue);
  Table->setVisible(mode == jmFromTable);
  const int top = buttonsHeight + 2;
  const int left = KvScaled(2, this);
  int bottom = top;
  if (mode == jmCalculate) {
    IsOilProduct->setGeometry(left, top, IsOilProduct->sizeHint().width(), buttonsHeight);
    bottom = top + buttonsHeight;
  } else if (mode == jmSetValue) {
    const int w = std::max(0, width - 2 * left);
    JetRDValue->setGeometry(left, top, w, JetRDValue->heightForWidth(w));
    // QRect::bottom is the last row inside the rectangle, hence the added one to get the first
    // free row below it.
    bottom = JetRDValue->geometry().bottom() + 1;
  } else {
    // Sums the real row heights plus one pixel per row and 4 more, so the table shows without
    // scrolling; three rows of 20 give 4 + 3 * 21 = 67.
    int tableHeight = 4;
    for (int row = 0; row < Table->RowCount(); ++row) tableHeight += Table->RowHeights(row) + 1;
    Table->setGeometry(left, top, std::max(0, width - 2 * left), tableHeight);
    bottom = top + tableHeight;
  }
  const int height = bottom + 10;
  panel->setGeometry(area.Left, area.Top, width, height);
  area.Height = height;
}

// ---------------------------------------------------------------- shared frame

TFr_kv_CombustibleEdit::TFr_kv_CombustibleEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  Container()->setObjectName(QStringLiteral("Container"));
  QVBoxLayout* rows = ContainerRows();
  rows->setSpacing(0);
}

TFr_kv_CombustibleEdit::~TFr_kv_CombustibleEdit() {
  // the base's SetObject(none) would find the copy already gone
  SetObject(TkvEditObject());
  FEntry = nullptr;
  FSubstance = nullptr;
}

// Puts the widget at the end of the scrolled column. Plain labels fail the cast and stay out of
// FRows, so FinishRows touches nothing but editors that have a title.
void TFr_kv_CombustibleEdit::AddRow(QWidget* row) {
  ContainerRows()->addWidget(row);
  if (auto* editor = qobject_cast<TFr_kv_CustomEditor*>(row)) FRows << editor;
}

TFr_kv_Edit* TFr_kv_CombustibleEdit::AddNumber(const QString& name, const QString& title) {
  auto* edit = new TFr_kv_Edit(ContainerWidget());
  edit->setObjectName(name);
  edit->SetTitle(title);
  edit->SetValueKind(2);
  AddRow(edit);
  return edit;
}

TFr_kv_CheckBoxedEdit* TFr_kv_CombustibleEdit::AddDefaultNumber(const QString& name, const QString& title,
                                                                const QString& value, const QString& unit,
                                                                bool apply) {
  auto* edit = new TFr_kv_CheckBoxedEdit(ContainerWidget());
  edit->setObjectName(name);
  edit->SetTitle(title);
  edit->SetValueKind(2);
  if (unit.isEmpty())
    edit->SetDefaultValueApply(value, apply);
  else
    edit->SetDefaultValueUnit(value, unit, apply);
  // Remembered so that ShowCreationDefaults can fill this field again after a load that left it
  // empty.
  if (apply) FCreationDefaults << edit;
  AddRow(edit);
  return edit;
}

// A number the program can work out itself: the checked box, labelled with the given text, stands
// for a calculated value, which the fluid editors store as null.
TFr_kv_CheckBoxedEdit* TFr_kv_CombustibleEdit::AddCalculatedNumber(const QString& name, const QString& title,
                                                                   const QString& box) {
  auto* edit = new TFr_kv_CheckBoxedEdit(ContainerWidget());
  edit->setObjectName(name);
  edit->SetTitle(title);
  edit->SetValueKind(2);
  edit->SetDefaultMode(TFr_kv_CheckBoxedEdit::dmDisable);
  edit->CheckBox()->setText(box);
  AddRow(edit);
  return edit;
}

TFr_kv_TemperatureEdit* TFr_kv_CombustibleEdit::AddTemperature(const QString& name, const QString& title) {
  auto* edit = new TFr_kv_TemperatureEdit(ContainerWidget());
  edit->setObjectName(name);
  edit->SetTitle(title);
  AddRow(edit);
  return edit;
}

QLabel* TFr_kv_CombustibleEdit::AddNote(const QString& name, const QString& text) {
  auto* label = new QLabel(text, ContainerWidget());
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setContentsMargins(KvScaled(4, this), KvScaled(2, this), KvScaled(4, this), KvScaled(2, this));
  AddRow(label);
  return label;
}

void TFr_kv_CombustibleEdit::AddNameRows(int descriptionLength) {
  using namespace kv_fr_indcombustibleedit_impl;
  QWidget* content = ContainerWidget();
  // the name sits above the scroll box
  CombustibleName = new TFr_kv_Edit(this);
  CombustibleName->setObjectName(QStringLiteral("CombustibleName"));
  CombustibleName->SetTitle(QStringLiteral("Наименование горючей нагрузки:"));
  CombustibleName->SetRequired(true);
  KvLimitTextLength(CombustibleName->Edit(), KvMaxNameLength);
  // Inserted at the top of the frame's own layout, outside the scrolled container, so the name
  // stays in view while the rows scroll.
  if (auto* frameRows = qobject_cast<QBoxLayout*>(layout()))
    frameRows->insertWidget(0, CombustibleName);
  // Registered by hand because AddRow would move the editor into the scrolled column; its title
  // must still line up with the others.
  FRows << CombustibleName;
  connect(CombustibleName->Edit(), &QLineEdit::textChanged, this, [this] { NameChanged(); });

  Description = new TFr_kv_MemoEdit(content);
  Description->setObjectName(QStringLiteral("Description"));
  Description->SetTitle(QStringLiteral("Описание:"));
  Description->setMinimumHeight(KvScaled(kMemoHeight, this));
  // A length of zero or less means no limit.
  if (descriptionLength > 0)
    connect(Description->Memo(), &QPlainTextEdit::textChanged, this, [this, descriptionLength] {
      // Replacing the text fires textChanged again, but the nested call finds the length equal to
      // the limit and stops. The length counts UTF-16 units, as QString does.
      if (Description->Memo()->toPlainText().size() > descriptionLength)
        Description->Memo()->setPlainText(Description->Memo()->toPlainText().left(descriptionLength));
    });
  // Added without AddRow, so the memo's title takes no part in the common title width.
  ContainerRows()->addWidget(Description);

  LongName = new TFr_kv_Edit(content);
  LongName->setObjectName(QStringLiteral("LongName"));
  LongName->SetTitle(QStringLiteral("Краткое наименование (для отчёта):"));
  LongName->SetRequired(true);
  KvLimitTextLength(LongName->Edit(), KvMaxNameLength);
  AddRow(LongName);

  CombustibleClass = new TFr_kv_ComboBox(content);
  CombustibleClass->setObjectName(QStringLiteral("CombustibleClass"));
  CombustibleClass->SetTitle(QStringLiteral("Класс горючего вещества:"));
  CombustibleClass->SetDropDownList(true);
  // The position in this list is the class code: loads set the index from the entry and saves
  // write the index back.
  CombustibleClass->SetItemTexts(CombustibleClassNames());
  CombustibleClass->SetItemIndex(0);
  AddRow(CombustibleClass);
}

// Must run after the last row is added, since later rows would miss the common width and land
// below the stretch. The width is the largest title plus a margin, but at least the default:
// unscaled, a widest line of 330 gives 336, and the frame grows from 620 to 656.
void TFr_kv_CombustibleEdit::FinishRows() {
  using namespace kv_fr_indcombustibleedit_impl;
  int titleWidth = KvScaled(kTitleWidth, this);
  for (TFr_kv_CustomEditor* row : FRows) {
    int widest = 0;
    // Titles may hold line breaks, so each line is measured on its own; measuring the whole string
    // would widen the column needlessly.
    for (const QString& line : row->GetTitle().split(QLatin1Char('\n')))
      widest = std::max(widest, row->Title()->fontMetrics().horizontalAdvance(line));
    titleWidth = std::max(titleWidth, widest + KvScaled(6, this));
  }
  for (TFr_kv_CustomEditor* row : FRows) row->SetTitleWidth(titleWidth);
  ContainerRows()->addStretch(1);
  resize(KvScaled(kFrameWidth, this) + titleWidth - KvScaled(kTitleWidth, this), KvScaled(kFrameHeight, this));
}

void TFr_kv_CombustibleEdit::WatchDensity(TFr_kv_Edit* edit) {
  connect(edit->Edit(), &QLineEdit::textChanged, this, [this, edit] { DensityChanged(edit); });
}

void TFr_kv_CombustibleEdit::NameChanged() {
  if (OnNameChange) OnNameChange(CombustibleName);
}

void TFr_kv_CombustibleEdit::DensityChanged(TFr_kv_Edit* edit) {
  // Filling the controls also changes the text, so changes made during a load are not reported as
  // edits.
  if (!OnDensityChange || Loading()) return;
  OnDensityChange(this, edit->GetDouble());
}

// Returns either the item itself, leaving copy empty, or a new entry owned by copy; the caller
// tells the two cases apart by testing copy. A null item or a foreign kind ends in the exception.
T_kv_Combustible* TFr_kv_CombustibleEdit::EntryToShow(const TkvDBItem* item,
                                                     std::unique_ptr<T_kv_Combustible>& copy) const {
  // The const is dropped because LoadFromItem edits the result later; LoadFromOther passes it to
  // ShowEntry, which takes it as const.
  if (item && IsOwnKind(item)) return const_cast<T_kv_Combustible*>(static_cast<const T_kv_Combustible*>(item));
  if (const auto* substance = dynamic_cast<const T_kv_CombustibleInstance*>(item)) {
    copy.reset(NewEntry());
    CopyFromSubstance(substance, copy.get());
    return copy.get();
  }
  throw Exception(NotOwnKindMessage());
}

void TFr_kv_CombustibleEdit::LoadFromItem() {
  // Cleared before the item is resolved: if EntryToShow throws, FEntry stays null and a later save
  // is refused instead of writing to the previous entry.
  FWorkingCopy.reset();
  FEntry = nullptr;
  FSubstance = nullptr;
  TkvDBItem* item = GetItem();
  std::unique_ptr<T_kv_Combustible> copy;
  T_kv_Combustible* entry = EntryToShow(item, copy);
  if (copy) {
    // Moving the pointer does not move the object, so entry remains valid.
    FWorkingCopy = std::move(copy);
    FSubstance = dynamic_cast<T_kv_CombustibleInstance*>(item);
  }
  FEntry = entry;
  Description->setVisible(!FSubstance);
  ShowEntry(FEntry);
  ShowCreationDefaults();
}

void TFr_kv_CombustibleEdit::LoadFromOther(const TkvEditObject& other) {
  if (!other) return;
  std::unique_ptr<T_kv_Combustible> copy;
  // A copy made from a substance lives until this method returns, which is enough because FEntry
  // and FSubstance are left alone.
  ShowEntry(EntryToShow(other.As<TkvDBItem>(), copy));
  ShowCreationDefaults();
}

void TFr_kv_CombustibleEdit::ShowCreationDefaults() {
  // A new piece of equipment, or a catalogue entry without the value, would otherwise show an
  // empty field that the validation refuses while its default box offers the answer.
  for (TFr_kv_CheckBoxedEdit* edit : FCreationDefaults) {
    // A value that came from the entry wins; the default fills empty fields alone.
    if (!edit->GetText().isEmpty()) continue;
    edit->ApplyDefaultValue();
    edit->UpdateCheckState();
  }
}

bool TFr_kv_CombustibleEdit::SaveToItem() {
  if (!FEntry) throw Exception(NotOwnKindMessage());
  // everything is gathered and checked on a scratch copy first: a refusal, wherever it
  // comes from, leaves the edited entry as it was
  std::unique_ptr<T_kv_Combustible> scratch(NewEntry());
  // Starts from the edited entry rather than a blank one, so the controls are laid over its
  // present state.
  scratch->AssignItem(FEntry);
  scratch->SetCombustibleClass(CombustibleClass->GetItemIndex());
  StoreCommon(scratch.get());
  StoreValues(scratch.get());
  // First write to the edited entry. Reading the controls above can throw, and until here such an
  // exception has touched the scratch copy alone.
  FEntry->SetName(CombustibleName->GetText());
  FEntry->AssignItem(scratch.get());
  // In substance mode FEntry is the working copy, so the result must still be carried to the real
  // substance.
  if (FSubstance) CopyToSubstance(FEntry, FSubstance);
  return true;
}

void TFr_kv_CombustibleEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

void TFr_kv_CombustibleEdit::ShowCommon(const T_kv_Combustible* entry) {
  CombustibleName->SetText(entry->GetName());
  Description->SetText(entry->Description);
  LongName->SetText(entry->LongName);
  CombustibleClass->SetItemIndex(entry->GetCombustibleClass());
  MolarMass->SetDoubleValue(entry->MolarMass);
  HeatOfCombustion->SetDoubleValue(entry->HeatOfCombustion);
  // The order matters: SetDoubleValue works with the J/kg value, then the text is replaced by
  // MJ/kg, so 45000000 shows as 45.
  HeatOfCombustion->SetValueText(KvShiftDecimal(entry->HeatOfCombustion, -6));
  FireballGenerationTime->SetDoubleValue(entry->FireballGenerationTime);
  FireballGenerationTime->UpdateCheckState();
  CoeffZValue->SetDoubleValue(entry->CoeffZValue);
  CoeffZValue->UpdateCheckState();
  IgnitionConcentration->SetDoubleValue(entry->IgnitionConcentration);
}

void TFr_kv_CombustibleEdit::StoreCommon(T_kv_Combustible* entry) {
  // The description is hidden in substance mode, so its text is not taken as an edit.
  if (!FSubstance) entry->Description = Description->GetText();
  entry->LongName = LongName->GetText();
  entry->MolarMass = MolarMass->GetValue();
  entry->HeatOfCombustion = KvShiftDecimal(HeatOfCombustion->GetValue(), 6);
  entry->FireballGenerationTime = FireballGenerationTime->GetValue();
  entry->CoeffZValue = CoeffZValue->GetValue();
  entry->IgnitionConcentration = IgnitionConcentration->GetValue();
}
