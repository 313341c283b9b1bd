/*
 * Shows the accident situations of an object in a grid and edits one of them in a form. The column
 * table sets up the grid, and LoadItemData fills each row by position, so the two must keep the
 * same order. When the current row changes, the data link's handler refills a second grid with
 * that situation's damage probabilities, provided its panel is shown. The form is registered with
 * the grid as its editor class; it copies the fields of a T_kv_Situation into its edits and writes
 * them back on saving.
 */
#include "models/industrial/gui/kv_fr_indsituations.h"

#include "core/gui/kv_data.h"
#include "core/kv_convert.h"
#include "models/industrial/gui/kv_fr_indfireriskcalc.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indsituations.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_textlimit.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace kv_fr_indsituations_impl {

const QString SitLF = QStringLiteral("\n");
// U+00AD is built from its code because the character is hard to see in source text. The frequency
// caption uses it where the exponents need a minus.
const QString SitSHY = QString(QChar(0x00AD));

// Name is the plain Latin key by which columns are found; Caption is the text on screen and may
// contain line breaks.
struct SitTColumnDef {
  const char* Name;
  QString Caption;
};

// The order here is a contract with LoadItemData, which adds cells without naming columns. A
// column inserted or moved here needs the same change there, or the values after it land under
// wrong captions.
const std::vector<SitTColumnDef>& SitColumns() {
  // Built on the first call, once even with several threads, and then returned by reference.
  static const std::vector<SitTColumnDef> columns = {
      {"Code", QStringLiteral("Шифр")},
      {"TypeDisplayName", QStringLiteral("Тип аварии")},
      {"IsOn", QStringLiteral("Вкл")},
      {"OpeningDiameter", QStringLiteral("Диаметр") + SitLF + QStringLiteral("отверстия,") + SitLF + QStringLiteral("м")},
      {"Outflow", QStringLiteral("Коэффициент") + SitLF + QStringLiteral("истечения")},
      {"Multiplier", QStringLiteral("Множитель/к-во")},
      {"Frequency", QStringLiteral("Частота") + SitLF + QStringLiteral("возникновения,") + SitLF + QStringLiteral("год") + SitSHY +
                        QStringLiteral("¹м") + SitSHY + QStringLiteral("¹")},
      {"SafeRadiusFlame", QStringLiteral("R, м") + SitLF + QStringLiteral("(пламя)")},
      {"SafeRadiusHeatWave", QStringLiteral("R, м") + SitLF + QStringLiteral("(тепловое") + SitLF + QStringLiteral("излучение)")},
      {"SafeRadiusFlash", QStringLiteral("R, м") + SitLF + QStringLiteral("(вспышка)")},
      {"SafeRadiusFireball", QStringLiteral("R, м") + SitLF + QStringLiteral("(огненный шар)")},
      {"SafeRadiusHorizontalJet",
       QStringLiteral("R, м") + SitLF + QStringLiteral("(горизонтальный") + SitLF + QStringLiteral("факел)")},
      {"SafeRadiusVerticalJet", QStringLiteral("R, м") + SitLF + QStringLiteral("(вертикальный") + SitLF + QStringLiteral("факел)")},
      {"SafeRadiusPressure", QStringLiteral("R, м") + SitLF + QStringLiteral("(ударная волна)")},
      {"SafeRadiusSplinters", QStringLiteral("R, м") + SitLF + QStringLiteral("(осколки)")},
      {"EquipmentRadiusHeat", QStringLiteral("R, м") + SitLF + QStringLiteral("(прогрев оборудования)")},
      {"EquipmentRadiusShockwave", QStringLiteral("R, м") + SitLF + QStringLiteral("(разрушение оборудования)")},
  };
  return columns;
}

// The relations the server uses for the jet lengths, drawn as the original picture showed them.
QPixmap SitFormulaPicture() {
  // A QPixmap needs a running QGuiApplication, so this may be called from a widget's constructor
  // but not from a static initialiser.
  QPixmap picture(297, 51);
  // A new pixmap has undefined contents, so it has to be filled before text is drawn on it.
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  // Three text rows of 16 pixels start at 2, 18 and 34, so the last ends at 50 and just fits the
  // height of 51. Nothing is calculated here; the relations are only drawn as text.
  painter.drawText(QRect(4, 2, 289, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("φ = 0,25 / (10³·d + 10⁶·d³)"));
  painter.drawText(QRect(4, 18, 289, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("L = H / (1 + φ·H)"));
  painter.drawText(QRect(4, 34, 289, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("L ≤ 100 м"));
  return picture;
}

}  // namespace kv_fr_indsituations_impl
using namespace kv_fr_indsituations_impl;

// Turns a missing probability into an empty cell. A value of -1 gives an empty string, and 0.25 is
// printed. NullValue is compared exactly, so it is recognised only if it was stored unchanged.
QString FormatDamageProbability(float value) {
  if (value < 0 || value == TkvDamageProbability::NullValue) return QString();
  return FloatToText(value);
}

// ---------------------------------------------------------------- the grid

const QStringList& TFr_kv_SituationsTableView::SwitchColumnNames() {
  // Each name must match one in SitColumns letter for letter, because the constructor looks it up
  // case-sensitively; a misspelt name would just leave its column without a switch. The two
  // equipment radii are not in the list, so their columns cannot be switched.
  static const QStringList names = {
      QStringLiteral("SafeRadiusFlame"),         QStringLiteral("SafeRadiusHeatWave"),
      QStringLiteral("SafeRadiusFlash"),         QStringLiteral("SafeRadiusFireball"),
      QStringLiteral("SafeRadiusHorizontalJet"), QStringLiteral("SafeRadiusVerticalJet"),
      QStringLiteral("SafeRadiusPressure"),      QStringLiteral("SafeRadiusSplinters")};
  return names;
}

TFr_kv_SituationsTableView::TFr_kv_SituationsTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_SituationsTableView"));
  BtnRefresh->setVisible(false);
  BtnCopy->setVisible(false);
  BtnPaste->setVisible(false);

  T_kv_DataBaseGrid* grid = GetGrid();
  // Without the data module the grid simply gets no images; the indexes below are set either way
  // and refer to positions in this image list.
  if (TKvData* data = KvData()) grid->SetColumnImages(&data->TreeViewStateImages);
  grid->SetColumnImageIndexNonChecked(2);
  grid->SetColumnImageIndexChecked(3);
  TGridColumns* columns = grid->Columns();
  columns->BeginUpdate();
  const QStringList& switches = SwitchColumnNames();
  for (const SitTColumnDef& def : SitColumns()) {
    TGridColumn* column = columns->AddNameCaption(QString::fromLatin1(def.Name), def.Caption);
    column->SetAutoSize(casBoth);
    // Only for the switchable columns does a click on the header image flip the checked state.
    if (switches.contains(column->Name())) column->SetImageClickAction(ciaChangeChacked);
  }
  columns->EndUpdate();
  // Only the class description is stored; no form is created at this point.
  EditorClass = &TFr_kv_SituationEdit::staticMetaObject;
  EditCaptions[0] = QStringLiteral("Редактирование параметров ситуации");

  SetTitle(QStringLiteral("Ситуации объекта"));
  // the formula box above the titled grid
  FormulaPanel = new QFrame(this);
  FormulaPanel->setObjectName(QStringLiteral("FormulaPanel"));
  auto* formulaRow = new QHBoxLayout(FormulaPanel);
  formulaRow->setContentsMargins(4, 2, 4, 2);
  CustomJetFormula = new QCheckBox(QStringLiteral("Рассчитывать длину факелов по соотношениям:"), FormulaPanel);
  CustomJetFormula->setObjectName(QStringLiteral("CustomJetFormula"));
  Image = new QLabel(FormulaPanel);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setPixmap(SitFormulaPicture());
  formulaRow->addWidget(CustomJetFormula);
  formulaRow->addWidget(Image);
  formulaRow->addStretch(1);
  // Index 0 puts the formula box above whatever the base class has already placed in the frame's
  // layout.
  FrameLayout()->insertWidget(0, FormulaPanel);

  // the probabilities below the grid, hidden
  ProbabilityPanel = new QFrame(Container);
  ProbabilityPanel->setObjectName(QStringLiteral("ProbabilityPanel"));
  auto* probRows = new QVBoxLayout(ProbabilityPanel);
  probRows->setContentsMargins(0, 0, 0, 0);
  LabelProb = new QLabel(QStringLiteral("Вероятности поражения для выбранной ситуации"), ProbabilityPanel);
  LabelProb->setObjectName(QStringLiteral("LabelProb"));
  QFont bold = LabelProb->font();
  bold.setBold(true);
  LabelProb->setFont(bold);
  LabelProb->setStyleSheet(QStringLiteral("color: green"));
  ProbabilityGrid = new TkvGridView(ProbabilityPanel);
  ProbabilityGrid->setObjectName(QStringLiteral("ProbabilityGrid"));
  probRows->addWidget(LabelProb);
  probRows->addWidget(ProbabilityGrid, 1);
  Container->layout()->addWidget(ProbabilityPanel);
  // While the panel is hidden CurrentSituationChanged leaves the grid empty, so code that shows
  // the panel has to call that method afterwards to fill it for the row already selected.
  ProbabilityPanel->setVisible(false);
  // These nine captions are matched by position with the cells added in CurrentSituationChanged:
  // the name first, then eight probabilities. The vertical jet comes before the horizontal one
  // here, the reverse of the main grid.
  for (const QString& caption :
       {QStringLiteral("Точка"), QStringLiteral("тепловым") + SitLF + QStringLiteral("излучением"),
        QStringLiteral("волной") + SitLF + QStringLiteral("давления"), QStringLiteral("осколками"),
        QStringLiteral("огненным") + SitLF + QStringLiteral("шаром"), QStringLiteral("вертикальным") + SitLF + QStringLiteral("факелом"),
        QStringLiteral("горизонтальным") + SitLF + QStringLiteral("факелом"), QStringLiteral("пламенем"),
        QStringLiteral("пожаром-") + SitLF + QStringLiteral("вспышкой")})
    ProbabilityGrid->Columns()->AddCaption(caption)->SetAutoSize(casBoth);

  TkvGridViewDataLink* link = GetDataLink();
  // The link has a single handler slot, so any handler already there is kept and called first;
  // plain assignment would cut it off.
  auto previous = link->OnCurrentChanged;
  link->OnCurrentChanged = [this, previous](TkvDataLink* sender) {
    if (previous) previous(sender);
    CurrentSituationChanged();
  };
  UpdateActionState();
}

TFr_kv_SituationsTableView::~TFr_kv_SituationsTableView() {
  // The handler captures this. Removing it before the table is detached keeps a change of the
  // current row from calling into an object that is being destroyed.
  GetDataLink()->OnCurrentChanged = nullptr;
  SetTable(nullptr);
}

// Searches the columns by name, ignoring case; an unknown name counts as not checked.
bool TFr_kv_SituationsTableView::ColumnChecked(const QString& name) const {
  TGridColumns* columns = GetGrid()->Columns();
  for (int i = 0; i < columns->Count(); ++i)
    if (columns->GetItem(i)->Name().compare(name, Qt::CaseInsensitive) == 0) return columns->GetItem(i)->Checked();
  return false;
}

// The name has to belong to an existing column, for example one from SwitchColumnNames.
void TFr_kv_SituationsTableView::SetColumnChecked(const QString& name, bool checked) {
  GetGrid()->Columns()->FindColumn(name)->SetChecked(checked);
}

// Cells are added strictly in the order of SitColumns: four handled one by one, then thirteen
// numbers from the loop, seventeen in all. An item that is not a situation gets no cells.
void TFr_kv_SituationsTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* situation = dynamic_cast<T_kv_Situation*>(item);
  if (!situation) return;
  cells->BeginUpdate();
  cells->Add(situation->Code());
  cells->Add(situation->GetTypeCaption());
  cells->Add(situation->IsOn.Value() ? QStringLiteral("Да") : QStringLiteral("Нет"));
  const kvDouble& opening = situation->OpeningDiameter;
  // A negative diameter marks a situation without an opening size, so -1 gives an empty cell while
  // 0.025 is shown as a number. Null is tested first, so Value is read only when there is one.
  // LoadFromItem uses the same rule to hide the edit.
  cells->Add(!opening.IsNull() && opening.Value() < 0 ? QString() : opening.ToText());
  // The list holds addresses of the situation's own fields, so the numbers are not copied and stay
  // valid for the whole loop.
  for (const kvDouble* value :
       {&situation->Outflow, &situation->Multiplier, &situation->Frequency, &situation->SafeRadiusFlame,
        &situation->SafeRadiusHeatWave, &situation->SafeRadiusFlash, &situation->SafeRadiusFireball,
        &situation->SafeRadiusHorizontalJet, &situation->SafeRadiusVerticalJet, &situation->SafeRadiusPressure,
        &situation->SafeRadiusSplinters, &situation->EquipmentRadiusHeat, &situation->EquipmentRadiusShockwave})
    cells->Add(value->ToText());
  cells->EndUpdate();
}

void TFr_kv_SituationsTableView::SetReadOnly(bool value) {
  // Repeating the current mode does nothing, so the check box and the header images are touched
  // only on a real change.
  if (value == ReadOnly()) return;
  TFr_kv_DataBaseTableView::SetReadOnly(value);
  CustomJetFormula->setEnabled(!value);
  GetGrid()->SetCanClickOnColumnImage(!value);
}

void TFr_kv_SituationsTableView::CurrentSituationChanged() {
  if (!ProbabilityGrid) return;
  // Cleared before any of the tests below, so rows of the previous situation do not remain when
  // the new one has nothing to show.
  ProbabilityGrid->Items()->Clear();
  // isVisibleTo asks whether the panel would appear once this frame is shown. isVisible would
  // answer false whenever the frame itself sits on a hidden page, and the grid would stay empty.
  if (!ProbabilityPanel->isVisibleTo(this)) return;
  // dynamic_cast of a null pointer gives null, so having no current row and having a row of
  // another type end in the same early return.
  auto* situation = dynamic_cast<T_kv_Situation*>(GetDataLink()->GetCurrent());
  if (!situation || situation->DamageProbabilities.Length() == 0) return;
  ProbabilityGrid->BeginUpdate();
  const TkvDProbCollection& probabilities = situation->DamageProbabilities;
  for (int i = 0; i < probabilities.Length(); ++i) {
    const TkvDamageProbability& entry = probabilities[i];
    TGridItem* row = ProbabilityGrid->Items()->Add();
    TGridItemStrings* cells = row->SubItems();
    // An entry without an object still gets an empty name cell; skipping it would shift the
    // probabilities one column to the left.
    cells->Add(entry.Object ? entry.Object->GetName() : QString());
    for (float value : {entry.ProbHeatWave, entry.ProbPressure, entry.ProbSplinters, entry.ProbFireball,
                        entry.ProbVerticalJet, entry.ProbHorizontalJet, entry.ProbFlame, entry.ProbFlash})
      cells->Add(FormatDamageProbability(value));
  }
  ProbabilityGrid->EndUpdate();
}

// ---------------------------------------------------------------- one situation

TFr_kv_SituationEdit::TFr_kv_SituationEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_SituationEdit"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  // Names, titles and stacks one row, so the order of the calls is the order on screen. The
  // generic parameter returns the pointer with its own type, which lets plain, boxed and check-box
  // rows be assigned without casts.
  auto edit = [&](auto* row, const char* name, const QString& title) {
    row->setObjectName(QString::fromLatin1(name));
    row->SetTitle(title);
    rows->addWidget(row);
    return row;
  };
  Type = edit(new TFr_kv_Edit(content), "Type", QStringLiteral("Тип:"));
  KvLimitTextLength(Type->Edit(), 255);
  Code = edit(new TFr_kv_Edit(content), "Code", QStringLiteral("Шифр:"));
  KvLimitTextLength(Code->Edit(), 255);
  IsOn = edit(new TFr_kv_CheckBox(content), "IsOn", QStringLiteral("Включить:"));
  OpeningDiameter = edit(new TFr_kv_Edit(content), "OpeningDiameter", QStringLiteral("Диаметр отверстия, м:"));
  Outflow = edit(new TFr_kv_CheckBoxedEdit(content), "Outflow", QStringLiteral("Коэффициент истечения:"));
  Multiplier = edit(new TFr_kv_Edit(content), "Multiplier", QStringLiteral("Множитель/количество:"));
  Frequency = edit(new TFr_kv_Edit(content), "Frequency", QStringLiteral("Частота возникновения, год-1м-1:"));
  // A braced list in a range-for needs elements of one type, so the boxed edit is cast to its
  // base.
  for (TFr_kv_Edit* number : {OpeningDiameter, static_cast<TFr_kv_Edit*>(Outflow), Multiplier, Frequency})
    number->SetValueKind(2);
  Type->SetReadOnly(true);
  Code->SetReadOnly(true);
  // The 0.8 is fixed text given to the edit, so it does not follow a default kept elsewhere.
  Outflow->SetDefaultValueFormat(QStringLiteral("По умолчанию (%s)"), QStringLiteral("0.8"), false, QString());
  resize(KvScaled(420, this), KvScaled(220, this));
}

void TFr_kv_SituationEdit::LoadFromItem() {
  auto* situation = Object().Checked<T_kv_Situation>();
  Type->SetText(situation->GetTypeCaption());
  Code->SetText(situation->Code());
  Multiplier->SetDoubleValue(situation->Multiplier);
  Outflow->SetDoubleValue(situation->Outflow);
  OpeningDiameter->SetDoubleValue(situation->OpeningDiameter);
  Frequency->SetDoubleValue(situation->Frequency);
  IsOn->SetChecked(situation->IsOn.Value());
  const kvDouble& opening = situation->OpeningDiameter;
  // Decided anew on each load, so an edit hidden for one situation returns for the next. Null and
  // 0 keep it visible, letting a missing diameter be entered; -1 hides it.
  OpeningDiameter->setVisible(opening.IsNull() || opening.Value() >= 0);
}

// Writes to the situation directly and returns true in every case, so no value is refused here.
// Type and Code are display only and are not written back.
bool TFr_kv_SituationEdit::SaveToItem() {
  auto* situation = Object().Checked<T_kv_Situation>();
  situation->Multiplier.Assign(KvIndEditNumber(Multiplier));
  situation->Outflow.Assign(KvIndEditNumber(Outflow));
  // Saved even when the edit is hidden. That is why LoadFromItem fills it regardless of the sign:
  // the negative mark has to survive the trip through the edit.
  situation->OpeningDiameter.Assign(KvIndEditNumber(OpeningDiameter));
  situation->Frequency.Assign(KvIndEditNumber(Frequency));
  situation->IsOn = IsOn->GetChecked();
  return true;
}

void TFr_kv_SituationEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  // The call above applies one mode to the form's controls, so leaving read-only would unlock
  // these two as well. They are locked again afterwards, and the order matters.
  Code->SetReadOnly(true);
  Type->SetReadOnly(true);
}
