/*
 * Edits one catalogue entry of a combustible load and holds the number handling that the instance
 * editor shares. LoadFromItem fills the rows from the bound entry and SaveToItem writes them back;
 * between the two, the type boxes and the material list decide which rows show. Q is kept in
 * joules in the entry and shown in megajoules, so it passes through MegajoulesOf on loading and
 * JoulesOf on saving. A liquid entry has no speed of its own and is stored with a marker in
 * LinSpeed.
 */
#include "calc/gui/kv_fr_combustiblesubstanceedit.h"

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <algorithm>
#include <initializer_list>

#include "calc/kv_cat_combustiblesubstances.h"
#include "platform/sysutils.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_combustiblesubstanceedit_impl {

const QString NotASubstance = QStringLiteral("Элемент не является горючей нагрузкой.");
const QString NoMaterial = QStringLiteral("Не выбран");

constexpr int kMemoHeight = 64;

// value × 10^power, rounded once from the shortest decimal text of value.
double ShiftDecimal(double value, int power) {
  // These values skip the text route: infinity and NaN are written without an exponent, so there
  // would be no 'e' to split at.
  if (!std::isfinite(value) || value == 0.0) return value * std::pow(10.0, power);
  char text[64];
  // The shortest text that reads back as the same double has at most 17 significant digits, so 64
  // characters are plenty.
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  const QByteArray shortest(text, int(written.ptr - text));
  const int e = shortest.indexOf('e');
  // Only the exponent changes, the digits stay. For 13.8 and power 6 the text "1.38e+01" becomes
  // "1.38e7", read as 13800000. Multiplying by 10^-6 instead would round twice, as that factor has
  // no exact binary form, and could leave stray digits in the row.
  const QByteArray shifted = shortest.left(e) + 'e' + QByteArray::number(shortest.mid(e + 1).toInt() + power);
  bool ok = false;
  const double result = shifted.toDouble(&ok);
  // If the shifted text cannot be read as a double, for instance because it overflows, plain
  // multiplication gives the result.
  return ok ? result : value * std::pow(10.0, power);
}

}  // namespace kv_fr_combustiblesubstanceedit_impl

TFr_kv_CombustibleSubstanceEdit::TFr_kv_CombustibleSubstanceEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  using namespace kv_fr_combustiblesubstanceedit_impl;
  setObjectName(QStringLiteral("Fr_kv_CombustibleSubstanceEdit"));
  Container()->setObjectName(QStringLiteral("Container"));
  QWidget* content = ContainerWidget();
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);

  const int editorGap = KvScaled(EditorLeft - TitleWidth, this);
  // one title column: the stored form's width, wider when a title needs it (no wrapped units)
  QList<TFr_kv_CustomEditor*> titled;
  // Besides adding the row, this records it in titled, which later gives all these rows one title
  // width. A row added without it keeps its own title width, as Description does.
  const auto place = [&](auto* editor, const QString& name, const QString& title) {
    editor->setObjectName(name);
    editor->SetTitle(title);
    editor->InternalPadding().SetLeft(editorGap);
    rows->addWidget(editor);
    titled << editor;
    return editor;
  };
  const auto number = [&](const QString& name) {
    TFr_kv_Edit* edit = place(new TFr_kv_Edit(content), name, NumberTitle(name));
    edit->SetValueKind(2);
    return edit;
  };

  NameEdit = place(new TFr_kv_Edit(content), QStringLiteral("NameEdit"), QStringLiteral("Наименование:"));
  NameEdit->SetRequired(true);

  // The memo bypasses place because its long title is not part of the title column.
  Description = new TFr_kv_MemoEdit(content);
  Description->setObjectName(QStringLiteral("Description"));
  Description->SetTitle(QStringLiteral("Описание (рекомендуем в данном поле указывать источник):"));
  Description->setMinimumHeight(
      kv_fr_fill::FrameHeightFor(Description, KvScaled(FrameWidth, this), KvScaled(kMemoHeight, this)));
  rows->addWidget(Description);

  CombustibleType = place(new TFr_kv_CheckBox2(content), QStringLiteral("CombustibleType"), QStringLiteral("Тип:"));
  CombustibleType->CheckBox1()->setText(QStringLiteral("Твёрдая"));
  CombustibleType->CheckBox2()->setText(QStringLiteral("Жидкая"));
  // the boxes are as wide as their captions at the desktop's font
  for (QCheckBox* box : {CombustibleType->CheckBox1(), CombustibleType->CheckBox2()})
    box->resize(box->sizeHint().width(), box->height());
  // Exactly one type is meant to be on: SaveToItem asks only for the first box and takes
  // everything else as liquid.
  CombustibleType->SetExclusive(true);
  CombustibleType->SetOneRequired(true);
  CombustibleType->Realign();

  LinSpeed = number(QStringLiteral("LinSpeed"));
  StabilisationTime = place(new TFr_kv_Edit(content), QStringLiteral("StabilisationTime"),
                            QStringLiteral("Время стабилизации горения поверхности жидкости, с"));
  StabilisationTime->SetValueKind(2);
  Q = number(QStringLiteral("Q"));
  PsiUd = number(QStringLiteral("PsiUd"));
  Dm = number(QStringLiteral("Dm"));
  LO2 = number(QStringLiteral("LO2"));
  LCo2 = number(QStringLiteral("LCo2"));
  LCo = number(QStringLiteral("LCo"));
  LHcl = number(QStringLiteral("LHcl"));

  Material = place(new TFr_kv_DBComboBox(content), QStringLiteral("Material"),
                   QStringLiteral("FDS - Материал горючей нагрузки:"));
  Material->ComboBox()->setMaxVisibleItems(25);
  // The empty item stands for "no material" and carries a null id; MaterialComboBoxChange then
  // finds no material and hides the panel.
  Material->Link()->SetEmptyItem(NoMaterial, QVariant(), true);
  Material->Link()->SetFollowTable(false);
  Material->SetButtonsVisible(true, false, true);
  // after the frame's own change handling, which moves the link first
  Material->Link()->OnChange = [this](QComboBox*) { MaterialComboBoxChange(); };

  PanelMaterial = new QFrame(content);
  PanelMaterial->setObjectName(QStringLiteral("PanelMaterial"));
  auto* panelRows = new QVBoxLayout(PanelMaterial);
  panelRows->setContentsMargins(0, 0, 0, 0);
  panelRows->setSpacing(0);
  MaterialCaption = new QLabel(QStringLiteral("Параметры материала"), PanelMaterial);
  MaterialCaption->setObjectName(QStringLiteral("MaterialCaption"));
  MaterialCaption->setAlignment(Qt::AlignCenter);
  panelRows->addWidget(MaterialCaption);
  // These rows only display the chosen material. They are locked, filled by MaterialComboBoxChange
  // and not read by SaveToItem, but they join titled so that their editors line up with the rows
  // above.
  const auto materialRow = [&](const QString& name, const QString& title) {
    auto* edit = new TFr_kv_Edit(PanelMaterial);
    edit->setObjectName(name);
    edit->SetTitle(title);
    edit->InternalPadding().SetLeft(editorGap);
    edit->SetValueKind(2);
    edit->SetReadOnly(true);
    panelRows->addWidget(edit);
    titled << edit;
    return edit;
  };
  MaterialA = materialRow(QStringLiteral("MaterialA"), QStringLiteral("FDS - Поправочный коэффициент A:"));
  MaterialMf = materialRow(QStringLiteral("MaterialMf"), QStringLiteral("FDS - Молярная масса (г./моль):"));
  rows->addWidget(PanelMaterial);
  PanelMaterial->hide();

  // The widest title has to be known before a width is set, so this takes two passes. If the
  // longest title needs 400 pixels and the scaled column is narrower, each row gets 400 plus the
  // scaled gap of 4.
  int titleWidth = KvScaled(TitleWidth, this);
  for (TFr_kv_CustomEditor* editor : titled)
    titleWidth = std::max(titleWidth, editor->Title()->fontMetrics().horizontalAdvance(editor->GetTitle()) + KvScaled(4, this));
  for (TFr_kv_CustomEditor* editor : titled) editor->SetTitleWidth(titleWidth);

  // Connected only now because the handler uses LinSpeed and StabilisationTime, which are null
  // until their rows are built. The direct call afterwards sets the first visibility.
  for (QCheckBox* box : {CombustibleType->CheckBox1(), CombustibleType->CheckBox2()})
    connect(box, &QCheckBox::toggled, this, [this] { CombustibleTypeCheckBox1Click(); });
  CombustibleTypeCheckBox1Click();

  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
}

// Gives null when the bound object is not of this type; LoadFromItem turns that into an exception.
TkvCombustibleSubstance* TFr_kv_CombustibleSubstanceEdit::GetSubstance() const {
  return Object().As<TkvCombustibleSubstance>();
}

// The general call covers the controls of the whole editor, so the two material rows are locked
// again after it. In the other order, leaving read-only mode could open them for typing.
void TFr_kv_CombustibleSubstanceEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  MaterialA->SetReadOnly(true);
  MaterialMf->SetReadOnly(true);
}

void TFr_kv_CombustibleSubstanceEdit::LoadFromItem() {
  using namespace kv_fr_combustiblesubstanceedit_impl;
  TkvCombustibleSubstance* s = GetSubstance();
  if (!s) throw Exception(NotASubstance);
  // The table comes first, since the id is looked up among its items. The handler is called
  // directly so that the panel is right even if the selection did not change.
  Material->SetTable(s->GetMaterialTable());
  Material->SelectById(s->GetBaseMaterialID());
  MaterialComboBoxChange();

  NameEdit->SetText(s->GetName());
  Description->SetText(s->Description);
  LoadNumbers({Q, PsiUd, Dm, LO2, LCo, LCo2, LHcl}, s);
  StabilisationTime->SetDoubleValue(s->TSt);

  // the speed row takes the value's range too (bounds, text, check flag)
  const bool liquid = s->IsLiquid();
  LinSpeed->SetDoubleValue(s->LinSpeed);
  // The marker of a liquid entry must not show up as a speed when the user switches the type to
  // solid. Emptying the text makes them enter a real one.
  if (liquid) LinSpeed->SetText(QString());
  if (liquid)
    CombustibleType->SetChecked2(true);
  else
    CombustibleType->SetChecked1(true);
  // A box that was already checked emits no toggled signal, so visibility is brought up to date
  // here in any case.
  CombustibleTypeCheckBox1Click();

  // an empty speed would be read back as a spill by the older catalogue the models use
  LinSpeed->SetRequired(true);
  StabilisationTime->SetRequired(true);
  // Set after SetDoubleValue, which brings the value's own range along and could replace these
  // bounds. Zero is allowed, a negative time is not.
  StabilisationTime->DoubleLimits().SetLower(0.0);
  StabilisationTime->DoubleLimits().LowerInclusive = true;
}

// Rows that do not apply to the type are not read, so their leftover or empty text cannot disturb
// the save. A solid entry with 300 still in the hidden time row stores 0, and a liquid one stores
// the marker in place of a speed.
bool TFr_kv_CombustibleSubstanceEdit::SaveToItem() {
  TkvCombustibleSubstance* s = Object().Checked<TkvCombustibleSubstance>();
  s->SetBaseMaterialID(Material->GetSelectedId());
  s->SetName(NameEdit->GetText());
  s->Description = Description->GetText();
  SaveNumbers({Q, PsiUd, Dm, LO2, LCo, LCo2, LHcl}, s);
  s->TSt = StabilisationTime->isHidden() ? kvDouble(0.0) : StabilisationTime->GetValue();
  s->LinSpeed = CombustibleType->IsChecked1() ? LinSpeed->GetValue() : kvDouble(TkvCombustibleSubstance::LiquidLinSpeed);
  return true;
}

// The two rows exclude each other: the speed belongs to a solid load, the stabilisation time to a
// liquid one.
void TFr_kv_CombustibleSubstanceEdit::CombustibleTypeCheckBox1Click() {
  SetVisibleBelow(LinSpeed, CombustibleType, CombustibleType->IsChecked1());
  SetVisibleBelow(StabilisationTime, CombustibleType, CombustibleType->IsChecked2());
}

// The cast gives null for the empty item, and then both texts are cleared before the panel is
// hidden, so no values of the previous material remain in it.
void TFr_kv_CombustibleSubstanceEdit::MaterialComboBoxChange() {
  auto* material = dynamic_cast<TkvCombustibleMaterial*>(Material->GetSelectedItem());
  MaterialA->SetText(material ? material->A.ToText() : QString());
  MaterialMf->SetText(material ? material->Mf.ToText() : QString());
  SetVisibleBelow(PanelMaterial, Material, material != nullptr);
}

// The key is compared with case, and TFr_kv_CombustibleInstanceEdit uses the same table. Its row
// names must match these keys exactly.
QString TFr_kv_CombustibleSubstanceEdit::NumberTitle(const QString& name) {
  static const struct {
    const char16_t* Name;
    const char16_t* Title;
  } titles[] = {
      {u"LinSpeed", u"Линейная скорость распространения пламени (V),  м/с:"},
      {u"Q", u"Низшая теплота сгорания материала (Q),  МДж/кг:"},
      {u"PsiUd", u"Удельная массовая скорость выгорания (Ψ), кг/(м²*с):"},
      {u"Dm", u"Дымообразующая способность (Dm), Нп*м²/кг:"},
      {u"LO2", u"Количество поглощающегося O2 при сгорании 1 кг вещества (O2), кг/кг:"},
      {u"LCo2", u"Количество выделяющегося CO2 при сгорании 1 кг вещества (CO2), кг/кг:"},
      {u"LCo", u"Количество выделяющегося CO при сгорании 1 кг вещества (CO), кг/кг:"},
      {u"LHcl", u"Количество выделяющегося HCl при сгорании 1 кг вещества (HCl), кг/кг:"},
  };
  for (const auto& t : titles)
    if (name == QStringView(t.Name)) return QString::fromUtf16(t.Title);
  return QString();
}

// LinSpeed is not among these rows, because each editor treats the speed by the load's type.
void TFr_kv_CombustibleSubstanceEdit::LoadNumbers(const NumberRows& rows, const TkvCombustibleSubstance* s) {
  rows.PsiUd->SetDoubleValue(s->PsiUd);
  rows.Dm->SetDoubleValue(s->Dm);
  rows.LO2->SetDoubleValue(s->LO2);
  rows.LCo->SetDoubleValue(s->LCo);
  rows.LCo2->SetDoubleValue(s->LCo2);
  rows.LHcl->SetDoubleValue(s->LHcl);
  // Q's range holds in either unit (its bound is 0)
  rows.Q->SetDoubleValue(s->Q);
  // Must follow SetDoubleValue, which sets the range but also puts the joules into the text: for
  // 13800000 the row has to end up with 13.8.
  rows.Q->SetText(MegajoulesText(s->Q));
}

// GetValue can raise on text it cannot convert, and the fields assigned before that keep their new
// values. Q comes last and is turned back into joules.
void TFr_kv_CombustibleSubstanceEdit::SaveNumbers(const NumberRows& rows, TkvCombustibleSubstance* s) {
  s->PsiUd = rows.PsiUd->GetValue();
  s->Dm = rows.Dm->GetValue();
  s->LO2 = rows.LO2->GetValue();
  s->LCo = rows.LCo->GetValue();
  s->LCo2 = rows.LCo2->GetValue();
  s->LHcl = rows.LHcl->GetValue();
  s->Q = JoulesOf(rows.Q->GetValue());
}

QString TFr_kv_CombustibleSubstanceEdit::MegajoulesText(const kvDouble& joules) { return MegajoulesOf(joules).ToText(); }

// A null stays null, so an empty row is not saved as zero.
kvDouble TFr_kv_CombustibleSubstanceEdit::JoulesOf(const kvDouble& megajoules) {
  if (megajoules.IsNull()) return kvDouble();
  return kvDouble(kv_fr_combustiblesubstanceedit_impl::ShiftDecimal(megajoules.Value(), 6));
}

// The inverse of JoulesOf: 13800000 is written as "1.38e+07", shifted to "1.38e1" and read as
// 13.8, which JoulesOf turns back into 13800000. Loading and saving an untouched row therefore
// does not make such a value drift.
kvDouble TFr_kv_CombustibleSubstanceEdit::MegajoulesOf(const kvDouble& joules) {
  if (joules.IsNull()) return kvDouble();
  return kvDouble(kv_fr_combustiblesubstanceedit_impl::ShiftDecimal(joules.Value(), -6));
}
